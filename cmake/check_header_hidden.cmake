# Run by the tests of ferrule_check_header_hidden: compiles the probe (syntax only) with the
# include folders of the given targets, which must fail because its header cannot be found
# (any other outcome fails the test).
file(STRINGS ${INCLUDES} dirs)
set(flags "")
foreach(dir IN LISTS dirs)
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${PROBE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} can be included where it must not be")
endif()
# g++ and clang word it differently.
string(FIND "${output}" "${HEADER}: No such file or directory" missing)
string(FIND "${output}" "'${HEADER}' file not found" notFound)
if(missing EQUAL -1 AND notFound EQUAL -1)
  message(FATAL_ERROR "the probe failed for another reason than a hidden ${HEADER}:\n${output}")
endif()
