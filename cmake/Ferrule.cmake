# Shared build helpers: warnings, sanitizers and test registration for every subsystem.

set(FERRULE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# Every test runs in the classic locale, and a sanitizer report fails it.
set(FERRULE_TEST_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LC_ALL=C")

if(FERRULE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ferrule_add_library(NAME [DEPS target...])
# A static library from every *.cpp directly in the calling folder. Headers are included
# from the repository root ("foundation/error_value.h").
function(ferrule_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${ARG_SOURCES})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${FERRULE_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# ferrule_add_tests(NAME [DEPS target...])
# One GoogleTest program from every tests/*_test.cpp of the calling folder, registered with
# CTest per test case. Sanitizer reports fail the run.
function(ferrule_add_tests name)
  if(NOT FERRULE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${FERRULE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    FERRULE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    FERRULE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name}
      ENVIRONMENT "${FERRULE_TEST_ENVIRONMENT}")
endfunction()

# ferrule_add_fuzz_replay(NAME ENTRY source DEPS target... INPUTS path... [FIXTURE name])
# A program from one fuzz entry point (a source that defines LLVMFuzzerTestOneInput and no
# main) and the replay main of testing/fuzz, registered with CTest to feed it every input of
# the given folders under the sanitizers; a hang fails after two minutes. FIXTURE names the
# CTest fixture that writes inputs first. A fuzzing engine links the same entry source in
# place of the replay main.
function(ferrule_add_fuzz_replay name)
  if(NOT FERRULE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "ENTRY;FIXTURE" "DEPS;INPUTS" ${ARGN})
  add_executable(${name} ${ARG_ENTRY} ${PROJECT_SOURCE_DIR}/testing/fuzz/replay_main.cpp)
  target_compile_options(${name} PRIVATE ${FERRULE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  add_test(NAME ${name} COMMAND ${name} ${ARG_INPUTS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz_replay TIMEOUT 120 ENVIRONMENT "${FERRULE_TEST_ENVIRONMENT}")
  if(ARG_FIXTURE)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURE})
  endif()
endfunction()
