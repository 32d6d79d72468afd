# Fails when a plug-in binary exports a symbol of the HID device layer.
# cmake -DNM=<nm> -DBINARY=<file> -P CheckHiddenSymbols.cmake
execute_process(COMMAND "${NM}" -DC --defined-only "${BINARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${BINARY}")
endif()
string(REGEX MATCHALL "[^\n]*(vornax::platform|HidUtil|HidCtrl|VornHid|InstanceCountManager|LinkContext)[^\n]*"
    exported "${symbols}")
if(exported)
    list(JOIN exported "\n" lines)
    message(FATAL_ERROR "${BINARY} exports device-layer symbols:\n${lines}")
endif()
