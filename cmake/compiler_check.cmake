# Run by the build check tests of ferrule_add_compiler_check: compiles with another compiler
# than the build's, syntax only, every translation unit of this build that the given targets
# are made of (their sources and those of every library they link, as `ninja -t inputs` lists
# the objects), each with its own compile command from compile_commands.json. The test build
# compiles with clang and the release build with g++ (the fuzz build with clang again), so a
# construct that one takes and the other refuses fails here, in the test run, instead of
# only in the other build.
#
#   cmake -DBUILD_DIR=<build> -DCHECK_DIR=<folder> -DTARGETS=<a,b,...> -DCOMPILER=<c++>
#         -DWHAT=<what the check names> -DPACKAGE=<Debian package> -DJOBS=<n> -DNINJA=<ninja>
#         -P compiler_check.cmake
#
# The units go to a ninja file of their own in CHECK_DIR (one step each, with its depfile), so
# a later run checks only what changed. One compiler's precompiled header is not the other's:
# each unit includes a copy of its header text instead. Without the compiler the test skips
# with the reason (GoogleTest's form, which scripts/test-summary lists); under CI=true it
# fails.

if(NOT COMPILER OR NOT EXISTS "${COMPILER}")
  set(reason "${WHAT} not found (scripts/install-deps installs the Debian package ${PACKAGE})")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "missing under CI=true: ${reason}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_CURRENT_LIST_FILE}:${CMAKE_CURRENT_LIST_LINE}: Skipped")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${reason}")
  return()
endif()

# The objects the entries are linked from.
string(REPLACE "," ", " shown "${TARGETS}")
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
  # The compiler and its output go; so do the precompiled header and its warning. g++ names
  # the header text with -include (and finds the compiled one beside it); clang is given
  # both, each behind -Xclang: "-Xclang -include-pch -Xclang <pch> -Xclang -include -Xclang
  # <text>".
  list(REMOVE_AT words ${at})
  math(EXPR at "${at} - 1")
  list(REMOVE_AT words ${at} 0)
  list(REMOVE_ITEM words "-c" "-Winvalid-pch")
  set(line "")
  set(take "")
  foreach(word IN LISTS words)
    if(word STREQUAL "-Xclang")
      continue()
    elseif(take STREQUAL "pch")
      set(take "")
      continue()
    elseif(take STREQUAL "header")
      string(MD5 key "${word}")
      set(copy ${CHECK_DIR}/headers/${key}.hxx)
      if(NOT EXISTS ${copy} OR ${word} IS_NEWER_THAN ${copy})
        configure_file(${word} ${copy} COPYONLY)
      endif()
      set(word ${copy})
      set(take "")
    elseif(word STREQUAL "-include-pch")
      set(take "pch")
      continue()
    elseif(word STREQUAL "-include")
      set(take "header")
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

shell_word(compiler "${COMPILER}")
file(WRITE ${CHECK_DIR}/build.ninja.new
  "rule check\n"
  "  command = cd $dir && ${compiler} -fsyntax-only -MD -MF $out.d -MT $out $flags && touch $out\n"
  "  depfile = $out.d\n"
  "  deps = gcc\n"
  "  description = ${WHAT}, syntax only: $in\n"
  "${steps}")
# Rewritten only when it changed, so that ninja's log of what it checked stays valid.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CHECK_DIR}/build.ninja.new ${CHECK_DIR}/build.ninja)
execute_process(COMMAND ${NINJA} -C ${CHECK_DIR} -j ${JOBS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${WHAT} does not compile every unit of ${shown} (see above)")
endif()
message(STATUS "${WHAT} compiles the ${checked} units of ${shown}")
