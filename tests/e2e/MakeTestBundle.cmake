# Copies a built plug-in bundle and puts another binary in place of its own.
# cmake -DBUNDLE=<shipped bundle or file> -DBINARY=<its binary> -DREPLACEMENT=<binary> -DDEST=<dir>
#       -P MakeTestBundle.cmake
get_filename_component(name "${BUNDLE}" NAME)
file(REMOVE_RECURSE "${DEST}/${name}")
file(MAKE_DIRECTORY "${DEST}")
if(IS_DIRECTORY "${BUNDLE}")
    file(COPY "${BUNDLE}" DESTINATION "${DEST}" USE_SOURCE_PERMISSIONS)
    file(RELATIVE_PATH inside "${BUNDLE}" "${BINARY}")
    file(COPY_FILE "${REPLACEMENT}" "${DEST}/${name}/${inside}")
else()
    file(COPY_FILE "${REPLACEMENT}" "${DEST}/${name}")
endif()
