# Run by the test clang_compiles_the_fuzz_entries (ferrule_add_clang_check): compiles with
# clang, syntax only, every translation unit of this build that the fuzz entries are made of
# (their sources and those of every library they link, as `ninja -t inputs` lists the
# objects), each with its own compile command from compile_commands.json. The fuzz preset
# compiles these same units with clang, so a construct that g++ takes and clang refuses fails
# here, in the test run, instead of only in the next fuzz build.
#
#   cmake -DBUILD_DIR=<build> -DCHECK_DIR=<folder> -DTARGETS=<a,b,...> -DCLANG=<clang++> -DJOBS=<n>
#         -DNINJA=<ninja> -P clang_check.cmake
#
# The units go to a ninja file of their own in CHECK_DIR (one step each, with its depfile), so
# a later run checks only what changed. The precompiled header of g++ is not clang's: each
# unit includes a copy of its header text instead. Without clang the test skips with the
# reason (GoogleTest's form, which scripts/test-summary lists); under CI=true it fails.

if(NOT CLANG OR NOT EXISTS "${CLANG}")
  set(reason "clang++ not found (scripts/install-deps installs the Debian package clang)")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "missing under CI=true: ${reason}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_CURRENT_LIST_FILE}:${CMAKE_CURRENT_LIST_LINE}: Skipped")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${reason}")
  return()
endif()

# The objects the entries are linked from.
string(REPLACE "," ";" TARGETS "${TARGETS}")
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs ${TARGETS}
                OUTPUT_VARIABLE inputs RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ninja -t inputs failed: ${error}")
endif()
string(REPLACE "\n" ";" inputs "${inputs}")
set(objects "")
foreach(input IN LISTS inputs)
  if(input MATCHES "\\.o$")
    list(APPEND objects "${input}")
  endif()
endforeach()
if(NOT objects)
  message(FATAL_ERROR "no object found for ${TARGETS}")
endif()

# A shell word for ninja's command line: single-quoted, with ninja's '$' doubled.
function(shell_word out word)
  string(REPLACE "'" "'\\''" word "${word}")
  string(REPLACE "$" "$$" word "${word}")
  set(${out} "'${word}'" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${CHECK_DIR}/headers)
file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(steps "")
set(checked 0)
foreach(i RANGE ${last})
  string(JSON command GET "${commands}" ${i} command)
  string(JSON directory GET "${commands}" ${i} directory)
  separate_arguments(words UNIX_COMMAND "${command}")
  list(FIND words "-o" at)
  if(at LESS 0)
    continue()
  endif()
  math(EXPR at "${at} + 1")
  list(GET words ${at} object)
  list(FIND objects "${object}" wanted)
  if(wanted LESS 0)
    continue()
  endif()
  # The compiler and its output go; so do g++'s precompiled header and its warning.
  list(REMOVE_AT words ${at})
  math(EXPR at "${at} - 1")
  list(REMOVE_AT words ${at} 0)
  list(REMOVE_ITEM words "-c" "-Winvalid-pch")
  set(line "")
  set(takeHeader FALSE)
  foreach(word IN LISTS words)
    if(takeHeader)
      string(MD5 key "${word}")
      set(copy ${CHECK_DIR}/headers/${key}.hxx)
      if(NOT EXISTS ${copy} OR ${word} IS_NEWER_THAN ${copy})
        configure_file(${word} ${copy} COPYONLY)
      endif()
      set(word ${copy})
      set(takeHeader FALSE)
    elseif(word STREQUAL "-include")
      set(takeHeader TRUE)
    endif()
    shell_word(quoted "${word}")
    string(APPEND line " ${quoted}")
  endforeach()
  # The step's output, by its full path: the compiler runs in the unit's own folder.
  string(MAKE_C_IDENTIFIER "${object}" stamp)
  set(stamp "${CHECK_DIR}/${stamp}.ok")
  string(REPLACE "$" "$$" stamp "${stamp}")
  string(REPLACE ":" "$:" stamp "${stamp}")
  string(REPLACE " " "$ " stamp "${stamp}")
  shell_word(dir "${directory}")
  list(GET words -1 source)
  string(REPLACE "$" "$$" source "${source}")
  string(REPLACE ":" "$:" source "${source}")
  string(REPLACE " " "$ " source "${source}")
  string(APPEND steps "build ${stamp}: check ${source}\n  dir = ${dir}\n  flags =${line}\n")
  math(EXPR checked "${checked} + 1")
endforeach()

shell_word(compiler "${CLANG}")
file(WRITE ${CHECK_DIR}/build.ninja.new
  "rule check\n"
  "  command = cd $dir && ${compiler} -fsyntax-only -MD -MF $out.d -MT $out $flags && touch $out\n"
  "  depfile = $out.d\n"
  "  deps = gcc\n"
  "  description = clang, syntax only: $in\n"
  "${steps}")
# Rewritten only when it changed, so that ninja's log of what it checked stays valid.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CHECK_DIR}/build.ninja.new ${CHECK_DIR}/build.ninja)
execute_process(COMMAND ${NINJA} -C ${CHECK_DIR} -j ${JOBS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang does not compile every unit of the fuzz entries (see above)")
endif()
message(STATUS "clang compiles the ${checked} units of the fuzz entries")
