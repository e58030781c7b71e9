# Run as a post-build step of each GoogleTest executable (cmake -P): lists its cases
# and writes one ctest per suite, so a suite's cases share one process (and its
# start-up: the sanitizer, Qt, the web engine) instead of paying it per case. The
# cases named in ISOLATED run alone, each in a process of its own.
#
# In: EXE, the executable; CONFIG, a file that sets EMULATOR, the command it runs
#     under (a list); WORKDIR; ISOLATED (a list of Suite.Case); TIMEOUT (seconds);
#     OUT, the ctest file to write.
include(${CONFIG})
execute_process(COMMAND ${EMULATOR} ${EXE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKDIR}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 300)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${EXE} failed (${result}):\n${listing}\n${errors}")
endif()

# Suites in the order the executable lists them; a suite line ends in "." (a typed
# or parameterised suite adds "  # ..." after it), a case line starts with spaces.
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()

# A case kept apart that the executable does not have is a typo that would quietly
# run nothing on its own.
foreach(case IN LISTS ISOLATED)
  set(found -1)
  if(case MATCHES "^(.*)\\.([^.]*)$")
    string(FIND "\n${listing}" "\n${CMAKE_MATCH_1}.\n" in_suite)
    if(in_suite GREATER -1)
      string(SUBSTRING "\n${listing}" ${in_suite} -1 rest)
      string(FIND "${rest}" "\n  ${CMAKE_MATCH_2}\n" found)
    endif()
  endif()
  if(found EQUAL -1)
    message(FATAL_ERROR "${EXE} has no case ${case} to run alone")
  endif()
endforeach()

function(quote out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

set(emulator_args "")
foreach(arg IN LISTS EMULATOR)
  quote(q "${arg}")
  string(APPEND emulator_args " ${q}")
endforeach()
quote(exe_q "${EXE}")
quote(dir_q "${WORKDIR}")

set(script "")
foreach(suite IN LISTS suites)
  set(alone "")
  foreach(case IN LISTS ISOLATED)
    if(case MATCHES "^(.*)\\.[^.]*$" AND CMAKE_MATCH_1 STREQUAL suite)
      list(APPEND alone "${case}")
    endif()
  endforeach()
  set(filter "${suite}.*")
  if(alone)
    list(JOIN alone ":" excluded)
    string(APPEND filter "-${excluded}")
  endif()
  quote(name_q "${suite}")
  quote(filter_q "--gtest_filter=${filter}")
  string(APPEND script "add_test(${name_q}${emulator_args} ${exe_q} ${filter_q})\n"
    "set_tests_properties(${name_q} PROPERTIES WORKING_DIRECTORY ${dir_q} TIMEOUT ${TIMEOUT})\n")
  foreach(case IN LISTS alone)
    quote(case_q "${case}")
    quote(only_q "--gtest_filter=${case}")
    string(APPEND script "add_test(${case_q}${emulator_args} ${exe_q} ${only_q})\n"
      "set_tests_properties(${case_q} PROPERTIES WORKING_DIRECTORY ${dir_q} TIMEOUT ${TIMEOUT})\n")
  endforeach()
endforeach()
file(WRITE "${OUT}" "${script}")
