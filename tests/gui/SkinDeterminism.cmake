# Runs the skin generator twice and checks that both runs, and the images the build embedded,
# are the same bytes.
foreach(run a b)
    file(REMOVE_RECURSE ${WORK}/${run})
    execute_process(COMMAND ${GENERATOR} --manifest ${MANIFEST} --fonts ${FONTS} --out ${WORK}/${run}
        RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "generator run ${run} failed: ${result}")
    endif()
endforeach()
file(GLOB images RELATIVE ${WORK}/a ${WORK}/a/*)
list(LENGTH images count)
if(NOT count EQUAL 178)
    message(FATAL_ERROR "expected 178 images, got ${count}")
endif()
foreach(image IN LISTS images)
    foreach(other ${WORK}/b/${image} ${EMBEDDED}/${image})
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${image} ${other}
            RESULT_VARIABLE differ)
        if(NOT differ EQUAL 0)
            message(FATAL_ERROR "${image} differs from ${other}")
        endif()
    endforeach()
endforeach()
