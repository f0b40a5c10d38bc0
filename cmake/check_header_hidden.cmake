# Run by the tests of ferrule_check_header_hidden: builds the probe target, which must fail
# because its header cannot be found (any other outcome fails the test).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} can be included where it must not be")
endif()
string(FIND "${output}" "${HEADER}: No such file or directory" missing)
if(missing EQUAL -1)
  message(FATAL_ERROR "the probe failed for another reason than a hidden ${HEADER}:\n${output}")
endif()
