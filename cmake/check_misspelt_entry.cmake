# Run by the test of ferrule_check_misspelt_entry: PROGRAM, a GUI test program, run as the
# entry of its own suite SUITE (a name none of its suites has) must fail and name the filter
# that matched no test.
execute_process(COMMAND ${PROGRAM} --gtest_filter=${SUITE}.*
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "The entry of the suite '${SUITE}', which matches no test, passed:\n${out}${err}")
endif()
if(NOT err MATCHES "No test matches the entry's filter '${SUITE}\\.\\*'")
  message(FATAL_ERROR "The entry of the suite '${SUITE}' failed (${result}) without naming its empty filter:\n${out}${err}")
endif()
