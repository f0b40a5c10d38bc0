# Shared build helpers: warnings, sanitizers and test registration for every subsystem.

set(FERRULE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# Every test runs in the classic locale, and a sanitizer report fails it: every report ends
# the process with SIGABRT, also in a program a test starts as a child, so that it never
# passes for one of that program's exit codes.
# The GUI tests ask SDL for the x11 driver by name: without it SDL falls back to its
# offscreen driver when no display is there. testing/lsan.supp holds the one leak of a
# system library (SDL's D-Bus start-up, once per process).
# intercept_tls_get_addr=0: g++ 12's runtime guesses the size of a loaded library's
# thread-local block from the 16 bytes before it when the block starts 16 bytes past a page
# boundary (an old glibc layout). With today's glibc those bytes are the allocator's chunk
# header, so now and then the leak check scanned a wild range and its tracer died with
# signal 11 after every test had passed (GL drivers load such libraries). Without the
# interception the blocks stay roots as allocations of the dynamic linker, so what a
# thread-local of a loaded library points to is still reachable
# (platform/tests/sanitizer_reports_test.cpp holds both).
# quarantine_size_mb=16: freed blocks wait in a quarantine of 16 MB instead of 256 before
# their memory is used again. The GUI tests free a frame-sized buffer (6 MB) per screenshot and
# picture; with the large quarantine each came back as fresh pages, a fifth of a replay's CPU
# time in page faults. A use after free within the last 16 MB freed is still caught.
set(FERRULE_TEST_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0:quarantine_size_mb=16;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1;LC_ALL=C"
  "SDL_VIDEODRIVER=x11"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/lsan.supp:print_suppressions=0")
# How many test sources of a test program are compiled as one unit (CMake's unity build):
# the GoogleTest, Boost and library headers and their inline and template code are then
# compiled once a batch instead of once a source, most of a cold sanitizer build's time.
# 1 compiles every source on its own (quicker rebuilds while editing one test file), 0 each
# program as one unit. The sources of a batch share one unit, so a test file keeps its
# file-local helpers and tests in `namespace { namespace <file stem> {` (or gives them names
# no other file of its program uses); a source that cannot share a unit gets the source
# property SKIP_UNITY_BUILD_INCLUSION. The test preset compiles each program as one unit (0):
# a third less compile time than batches of 8 (the shared templates are compiled once a
# program), at up to 1.4 GB of memory a unit.
set(FERRULE_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together as one unit (1: each on its own, 0: the whole program)")
# The same for the sources of our own libraries (ferrule_add_library): 1, the default, compiles
# each on its own (quicker rebuilds, and the release build's code as it always was); the test
# preset compiles each library as one unit (0), since each library source there otherwise
# parses the C++ library, Boost and its own headers again under the sanitizers. A library
# source keeps its file-local names in an unnamed namespace that no other source of its
# library repeats, or its folder lists it with ferrule_library_unity_groups (below).
set(FERRULE_LIBRARY_UNITY_BATCH 1 CACHE STRING "Library sources compiled together as one unit (1: each on its own, 0: the whole library)")
# How many CTest entries, GoogleTest shards of its cases, each test program runs as, unless
# its folder names a count of its own (SHARDS below). Every entry starts the program once: a
# GUI program's start (sanitizer runtime, its own X server, an OpenGL context, the fonts) costs
# a few CPU-seconds, and a shard also repeats the set-up of every suite it runs cases of. A
# program whose cases take a few seconds in all runs as one entry (SHARDS 1).
set(FERRULE_TEST_SHARDS 4 CACHE STRING "CTest entries (GoogleTest shards) per test program")

# g++ leaves float-cast-overflow out of "undefined"; a float read from a file and converted
# to an integer is exactly where it matters.
if(FERRULE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # The programs are linked at a fixed address. As position-independent executables each
  # start applied millions of relative relocations (mostly the sanitizers' descriptors of
  # globals and types), about 0.4 s of CPU a process, and a test run starts hundreds of them.
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
  # The default linker is the slowest at a sanitizer program, and the test build links some
  # sixty: lld (scripts/install-deps installs it) beside clang, gold (part of binutils, so
  # always there with g++) beside g++, each in about half its CPU time or less.
  find_program(FERRULE_LLD NAMES ld.lld ld.lld-14)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND FERRULE_LLD)
    add_link_options(-fuse-ld=lld)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_link_options(-fuse-ld=gold)
  endif()
  # g++'s assembler allocates hundreds of MB a sanitizer unit in small pieces, each fresh
  # page faulted in on its own: with glibc's malloc on transparent huge pages (the tunable
  # asks for them with madvise, so it works where the system's setting is "madvise") it
  # assembles a test program's unit in about 40 % less time, with 1 % of the page faults. The
  # tunable is set for the compiler's processes only, through the compiler launcher, in
  # front of any launcher already given (ccache); other C libraries ignore it. (The linker
  # maps its inputs and gains nothing from it, nor does clang, which assembles in itself.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(lang C CXX)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env GLIBC_TUNABLES=glibc.malloc.hugetlb=1
          ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endforeach()
  endif()
endif()

# The fuzz build (clang): every library carries libFuzzer's coverage instrumentation; only
# the fuzz entries link the fuzzing engine (ferrule_add_fuzz_replay), and the target
# ferrule_fuzz_entries builds them all.
if(FERRULE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FERRULE_FUZZ needs clang (the Debian package clang): libFuzzer is part of it")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(ferrule_fuzz_entries)
endif()

# ferrule_add_library(NAME [DEPS target...] [PRIVATE_DEPS target...])
# A static library from every *.cpp directly in the calling folder. Headers are included
# from the repository root ("foundation/error_value.h"). DEPS are public: whoever links the
# library sees their headers too. PRIVATE_DEPS are for the library's own sources only (the C
# and C++ libraries that a facade folder wraps): they are linked into the programs, but their
# headers stay out of every other folder, so the compiler enforces the facade.
function(ferrule_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${ARG_SOURCES})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(NOT FERRULE_LIBRARY_UNITY_BATCH EQUAL 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${FERRULE_LIBRARY_UNITY_BATCH})
  endif()
  target_compile_options(${name} PRIVATE ${FERRULE_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# ferrule_library_unity_groups(TARGET GROUP source... [GROUP source...]...)
# Sources of a library that repeat a file-local name of another of its sources, in groups
# whose sources repeat none of each other's (nor of the library's other sources, when a group
# holds more than one). When the library is compiled as one unit (FERRULE_LIBRARY_UNITY_BATCH
# 0) each group of several sources is a unit of its own beside the unit of the library's
# other sources, so the headers they share are parsed once a group instead of once a source;
# a source alone in its group is compiled on its own. In batches of n (n > 1) every listed
# source is compiled on its own; with 1 the list changes nothing.
function(ferrule_library_unity_groups target)
  set(count 0)
  set(listed "")
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "GROUP")
      math(EXPR count "${count} + 1")
      set(group_${count} "")
    elseif(count EQUAL 0)
      message(FATAL_ERROR "ferrule_library_unity_groups(${target}): '${arg}' comes before the first GROUP")
    else()
      get_filename_component(source ${arg} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND group_${count} ${source})
      list(APPEND listed ${source})
    endif()
  endforeach()
  if(FERRULE_LIBRARY_UNITY_BATCH EQUAL 1)
    return()
  endif()
  if(NOT FERRULE_LIBRARY_UNITY_BATCH EQUAL 0)
    set_source_files_properties(${listed} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    return()
  endif()
  # Unit 0 holds every unlisted source; its unity file keeps the name it has in batch mode.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  set(known "")
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND known ${source})
    if(NOT source IN_LIST listed)
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP 0)
    endif()
  endforeach()
  foreach(source IN LISTS listed)
    if(NOT source IN_LIST known)
      message(FATAL_ERROR "ferrule_library_unity_groups(${target}): ${source} is not a source of ${target}")
    endif()
  endforeach()
  foreach(index RANGE 1 ${count})
    list(LENGTH group_${index} size)
    if(size GREATER 1)
      set_source_files_properties(${group_${index}} PROPERTIES UNITY_GROUP ${index})
    endif()
  endforeach()
endfunction()

# ferrule_add_module(NAME LIBRARY library DEFINE MACRO SOURCES source... [DEPS target...])
# A module of our own that `library` loads with dlopen when it is first needed
# (platform/loadable_module.h): built whenever the library is, its file's path handed to the
# library's sources as the definition MACRO. Only the module links DEPS.
function(ferrule_add_module name)
  cmake_parse_arguments(ARG "" "LIBRARY;DEFINE" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${FERRULE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  add_dependencies(${ARG_LIBRARY} ${name})
  target_compile_definitions(${ARG_LIBRARY} PRIVATE ${ARG_DEFINE}="$<TARGET_FILE:${name}>")
endfunction()

# ferrule_add_executable(NAME SOURCES source... [DEPS target...])
# A program with the project's warnings, linked with the given targets.
function(ferrule_add_executable name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${FERRULE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# ferrule_check_header_hidden(NAME HEADER header DEPS target...)
# A test that a header of a wrapped library cannot be included by code that links only the
# given targets: a probe source that includes it, compiled with the include folders those
# targets hand on (syntax only, outside the build), must fail for want of the file.
function(ferrule_check_header_hidden name)
  if(NOT FERRULE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "HEADER" "DEPS" ${ARGN})
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/${name}_probe.cpp)
  file(WRITE ${probe} "#include <${ARG_HEADER}>\nint ${name}_probe;\n")
  set(includes "")
  foreach(dep IN LISTS ARG_DEPS)
    list(APPEND includes "$<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_probe_includes.txt)
  file(GENERATE OUTPUT ${include_file} CONTENT "$<JOIN:$<REMOVE_DUPLICATES:${includes}>,\n>\n")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DPROBE=${probe} -DINCLUDES=${include_file}
            -DHEADER=${ARG_HEADER} -P ${PROJECT_SOURCE_DIR}/cmake/check_header_hidden.cmake)
  set_tests_properties(${name} PROPERTIES LABELS build_checks)
endfunction()

# ferrule_add_tests(NAME [SHARDS n] [DEPS target...])
# One GoogleTest program from every tests/*_test.cpp of the calling folder (except the GUI
# tests, *_gui_test.cpp and *_x_input_test.cpp), registered with CTest as FERRULE_TEST_SHARDS
# shards (or n), with FERRULE_TEST_ENVIRONMENT, compiled with the shared precompiled headers.
function(ferrule_add_tests name)
  if(NOT FERRULE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(gui|x_input)_test\\.cpp$")
  ferrule_add_test_program(${name} "${srcs}" "${ARG_DEPS}" "${name}" "" "${ARG_SHARDS}")
endfunction()

# ferrule_add_gui_tests(NAME [SHARDS n] [OWN_ENTRIES suite...] [DEPS target...])
# The same for the tests that need a display (tests/*_gui_test.cpp), labelled "gui" as
# well. They run under Xvfb through scripts/test; without a display they fail. Each test
# suite named in OWN_ENTRIES (long replays of recordings) runs as a CTest entry of its own,
# `<program>_<suite>`, and the shards run the rest, so that no shard draws several of them.
function(ferrule_add_gui_tests name)
  if(NOT FERRULE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS;OWN_ENTRIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_gui_test.cpp)
  ferrule_add_test_program(${name} "${srcs}" "${ARG_DEPS}" "${name};gui" "${ARG_OWN_ENTRIES}" "${ARG_SHARDS}")
endfunction()

# ferrule_check_misspelt_entry(PROGRAM SUITE): a test that a GUI test program run as the entry
# of a suite of its own (OWN_ENTRIES) named SUITE, which names none of its suites, fails and
# says why (cmake/check_misspelt_entry.cmake).
function(ferrule_check_misspelt_entry program suite)
  if(NOT TARGET ${program})
    return()
  endif()
  add_test(NAME ${program}_misspelt_entry
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DSUITE=${suite}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_misspelt_entry.cmake)
  set_tests_properties(${program}_misspelt_entry PROPERTIES
    ENVIRONMENT "${FERRULE_TEST_ENVIRONMENT};GTEST_BRIEF=1;FERRULE_ENTRY_NEEDS_TESTS=1" LABELS build_checks)
endfunction()

# ferrule_add_x_input_tests(NAME [SHARDS n] [DEPS target...])
# The tests that drive a window with real X input (tests/*_x_input_test.cpp, xdotool),
# labelled "gui" and "x_input". Such a test process starts an X server of its own before it
# opens a window: on the display the other GUI tests share, every window they show takes
# the keyboard focus, and with it the keys meant for this one.
function(ferrule_add_x_input_tests name)
  if(NOT FERRULE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_x_input_test.cpp)
  ferrule_add_test_program(${name} "${srcs}" "${ARG_DEPS}" "${name};gui;x_input" "" "${ARG_SHARDS}")
endfunction()

# The precompiled headers of the test programs: GoogleTest, GoogleMock and the C++ library
# headers nearly every test includes, and for the GUI test programs also Boost's signals,
# which every toolkit header brings. Each set is compiled once, by a small object library of
# its own, and every test program of its kind reuses it instead of parsing the headers again
# for each of its sources (a few seconds a source in the sanitizer build).
set(FERRULE_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory> <optional>
  <sstream> <string> <vector>)

function(ferrule_test_pch_target out gui)
  if(gui)
    set(pch ferrule_gui_test_pch)
  else()
    set(pch ferrule_test_pch)
  endif()
  if(NOT TARGET ${pch})
    add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    target_compile_options(${pch} PRIVATE ${FERRULE_WARNINGS})
    target_link_libraries(${pch} PRIVATE GTest::gtest GTest::gmock Boost::headers)
    target_precompile_headers(${pch} PRIVATE ${FERRULE_TEST_PCH_HEADERS})
    if(gui)
      target_precompile_headers(${pch} PRIVATE <boost/signals2/signal.hpp>)
    endif()
  endif()
  set(${out} ${pch} PARENT_SCOPE)
endfunction()

# The main of the GUI test programs (testing/gui/main/gui_test_main.cpp): GoogleTest's, with the
# leak check run before the process ends, while the GL driver's threads are still idle, and an X
# server of the process's own started before its first window (testing/gui/private_display.h).
function(ferrule_gui_test_main_target out)
  if(NOT TARGET ferrule_gui_test_main)
    add_library(ferrule_gui_test_main OBJECT ${PROJECT_SOURCE_DIR}/testing/gui/main/gui_test_main.cpp)
    target_compile_options(ferrule_gui_test_main PRIVATE ${FERRULE_WARNINGS})
    target_link_libraries(ferrule_gui_test_main PUBLIC GTest::gtest ferrule_gui_fixtures)
  endif()
  set(${out} ferrule_gui_test_main PARENT_SCOPE)
endfunction()

# ferrule_add_test_program(NAME SOURCES DEPS LABELS [OWN_ENTRIES [SHARDS]]): the CTest entries
# it makes are listed in the program's property FERRULE_CTEST_ENTRIES. SHARDS empty:
# FERRULE_TEST_SHARDS.
function(ferrule_add_test_program name srcs deps labels)
  if(NOT srcs)
    return()
  endif()
  set(own_suites "")
  if(ARGC GREATER 4)
    set(own_suites "${ARGV4}")
  endif()
  set(shards ${FERRULE_TEST_SHARDS})
  if(ARGC GREATER 5 AND NOT "${ARGV5}" STREQUAL "")
    set(shards ${ARGV5})
  endif()
  if(NOT shards MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${name}: the shard count must be a whole number of at least 1, not '${shards}'")
  endif()
  if("gui" IN_LIST labels)
    ferrule_test_pch_target(pch TRUE)
    ferrule_gui_test_main_target(main)
  else()
    ferrule_test_pch_target(pch FALSE)
    set(main GTest::gtest_main)
  endif()
  # Boost::headers for its definitions: a precompiled header is used only by sources compiled
  # with the definitions it was made with.
  ferrule_add_executable(${name} SOURCES ${srcs}
    DEPS ${deps} GTest::gtest ${main} GTest::gmock Threads::Threads Boost::headers)
  target_precompile_headers(${name} REUSE_FROM ${pch})
  if(NOT FERRULE_TEST_UNITY_BATCH EQUAL 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${FERRULE_TEST_UNITY_BATCH})
  endif()
  target_compile_definitions(${name} PRIVATE
    FERRULE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    FERRULE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  # Each program runs as FERRULE_TEST_SHARDS CTest entries, GoogleTest's shards of its cases:
  # a process per case would start the sanitizer runtime and the program over a thousand
  # times, most of a small machine's test time. One case runs with
  # `<program> --gtest_filter=Suite.Case` in the program's build folder.
  set(entries "")
  set(others "")
  foreach(suite IN LISTS own_suites)
    add_test(NAME ${name}_${suite} COMMAND ${name} --gtest_filter=${suite}.*
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # GoogleTest passes a filter that matches no test: the GUI test main fails it instead, so
    # that a misspelt suite name cannot make an entry that passes having run nothing.
    set_tests_properties(${name}_${suite} PROPERTIES
      ENVIRONMENT "${FERRULE_TEST_ENVIRONMENT};GTEST_BRIEF=1;FERRULE_ENTRY_NEEDS_TESTS=1" LABELS "${labels}" TIMEOUT 900)
    list(APPEND entries ${name}_${suite})
    if(others)
      string(APPEND others ":")
    endif()
    string(APPEND others "${suite}.*")
  endforeach()
  set(shard_args "")
  if(others)
    set(shard_args --gtest_filter=-${others})
  endif()
  foreach(shard RANGE 1 ${shards})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${name}_${shard}_of_${shards} COMMAND ${name} ${shard_args}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}_${shard}_of_${shards} PROPERTIES
      ENVIRONMENT "${FERRULE_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};GTEST_BRIEF=1"
      LABELS "${labels}"
      TIMEOUT 900)
    list(APPEND entries ${name}_${shard}_of_${shards})
  endforeach()
  # A GUI program's entries run for minutes, the others' for seconds. A clean checkout has no
  # timings of earlier runs, and CTest would start the entries in the order they were made:
  # the long ones last, each then holding the run's end alone. Estimated costs start the
  # replays first, then the GUI shards (CTest starts the costliest first; a later run in the
  # same build folder uses the times it measured instead).
  if("gui" IN_LIST labels)
    foreach(entry IN LISTS entries)
      if(entry MATCHES "_[0-9]+_of_[0-9]+$")
        set_tests_properties(${entry} PROPERTIES COST 100)
      else()
        set_tests_properties(${entry} PROPERTIES COST 200)
      endif()
    endforeach()
  endif()
  set_property(TARGET ${name} PROPERTY FERRULE_CTEST_ENTRIES ${entries})
endfunction()

# ferrule_add_fuzz_replay(NAME ENTRY source DEPS target... INPUTS path... [FIXTURE name])
# A program from one fuzz entry point (a source that defines LLVMFuzzerTestOneInput and no
# main) and the replay main of fuzz/, registered with CTest to feed it every input of
# the given folders under the sanitizers; a hang fails after two minutes. FIXTURE names the
# CTest fixture that writes inputs first. With FERRULE_FUZZ the program links libFuzzer in
# place of the replay main (run it with a corpus folder: `<name> corpus/ seeds/`), and no
# test is registered.
function(ferrule_add_fuzz_replay name)
  if(NOT FERRULE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "ENTRY;FIXTURE" "DEPS;INPUTS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY FERRULE_FUZZ_TARGETS ${name})
  if(FERRULE_FUZZ)
    ferrule_add_executable(${name} SOURCES ${ARG_ENTRY} DEPS ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(ferrule_fuzz_entries ${name})
    return()
  endif()
  # The replay main is compiled once and linked into every replay program.
  if(NOT TARGET ferrule_fuzz_replay_main)
    add_library(ferrule_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_compile_options(ferrule_fuzz_replay_main PRIVATE ${FERRULE_WARNINGS})
  endif()
  ferrule_add_executable(${name} SOURCES ${ARG_ENTRY} DEPS ${ARG_DEPS} ferrule_fuzz_replay_main)
  add_test(NAME ${name} COMMAND ${name} ${ARG_INPUTS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz_replay TIMEOUT 120 ENVIRONMENT "${FERRULE_TEST_ENVIRONMENT}")
  if(ARG_FIXTURE)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURE})
  endif()
endfunction()

# ferrule_add_compiler_check()
# Called once every folder is in: a test (label build_checks) compiles with the other
# compiler, syntax only, the units of this build that the other compiler builds
# (cmake/compiler_check.cmake). In the test build of clang that is g++ over the programs and
# every library they link (the release preset's build), gxx_compiles_the_programs; in a test
# build of g++, clang over the fuzz entries (the fuzz preset's), clang_compiles_the_fuzz_entries.
# Only in a Ninja test build. It runs four compilers at once and takes four of CTest's slots.
function(ferrule_add_compiler_check)
  if(NOT FERRULE_BUILD_TESTS OR FERRULE_FUZZ OR NOT CMAKE_GENERATOR STREQUAL "Ninja")
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(name gxx_compiles_the_programs)
    set(targets "ferrule,ferrule_cmd")
    find_program(FERRULE_OTHER_CXX NAMES g++ g++-12)
    set(what g++)
    set(package g++)
  else()
    set(name clang_compiles_the_fuzz_entries)
    get_property(targets GLOBAL PROPERTY FERRULE_FUZZ_TARGETS)
    string(REPLACE ";" "," targets "${targets}")
    find_program(FERRULE_OTHER_CXX NAMES clang++ clang++-14)
    set(what clang)
    set(package clang)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCHECK_DIR=${CMAKE_BINARY_DIR}/compiler_check
            -DTARGETS=${targets} -DCOMPILER=${FERRULE_OTHER_CXX} -DWHAT=${what} -DPACKAGE=${package}
            -DJOBS=4 -DNINJA=${CMAKE_MAKE_PROGRAM} -P ${PROJECT_SOURCE_DIR}/cmake/compiler_check.cmake)
  set_tests_properties(${name} PROPERTIES LABELS build_checks PROCESSORS 4 TIMEOUT 900 COST 300)
endfunction()
