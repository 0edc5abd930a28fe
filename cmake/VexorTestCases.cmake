# Run after a test program is linked (cmake -P): lists its cases and writes
# the CTest file that registers them (see vexor_tests in VexorTargets.cmake).
#
# Starting a sanitized test program costs more than most of its cases, so
# the cases run a share at a time in one process (run_test_cases.py), and
# each case is still a test of its own that prints that case's output and
# passes or fails with it. A case named by OWN_PROCESS (gtest filter
# patterns) runs alone in its own process, as every case once did.
#
# Inputs (-D): EXE, WORK_DIR, CTEST_FILE, RESULTS_DIR, RUNNER, PYTHON,
# TARGET, SHARE, CASE_TIMEOUT, OWN_PROCESS (patterns joined by ':').
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORK_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${EXE} failed (${_result}):\n${_listing}\n${_errors}")
endif()

# gtest filter patterns to regular expressions.
set(_own_res)
if(OWN_PROCESS)
  string(REPLACE ":" ";" _patterns "${OWN_PROCESS}")
  foreach(_p IN LISTS _patterns)
    string(REGEX REPLACE "([][.+^$()|\\\\{}])" "\\\\\\1" _re "${_p}")
    string(REPLACE "*" ".*" _re "${_re}")
    string(REPLACE "?" "." _re "${_re}")
    list(APPEND _own_res "^${_re}$")
  endforeach()
endif()

string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_grouped)
set(_alone)
set(_disabled)
set(_suite)
foreach(_line IN LISTS _lines)
  if(_line STREQUAL "")
    continue()
  endif()
  # Values after '#' are comments (a parameter's or a type's print).
  string(REGEX REPLACE " *#.*$" "" _name "${_line}")
  if(NOT _line MATCHES "^ ")
    # A suite's line ends in '.'; any other is the program's own talk.
    if(_name MATCHES "\\.$")
      string(REGEX REPLACE "\\.$" "" _suite "${_name}")
    endif()
    continue()
  endif()
  string(STRIP "${_name}" _name)
  set(_full "${_suite}.${_name}")
  if(_full MATCHES "(^|[./])DISABLED_")
    list(APPEND _disabled "${_full}")
    continue()
  endif()
  set(_own OFF)
  foreach(_re IN LISTS _own_res)
    if(_full MATCHES "${_re}")
      set(_own ON)
      break()
    endif()
  endforeach()
  if(_own)
    list(APPEND _alone "${_full}")
  else()
    list(APPEND _grouped "${_full}")
  endif()
endforeach()

set(_skip [==[SKIP_REGULAR_EXPRESSION [=[\[  SKIPPED \]]=]]==])
set(_env "ENVIRONMENT QT_QPA_PLATFORM=offscreen")
# Written by run_test_cases.py as the last line of each case.
set(_pass [==[PASS_REGULAR_EXPRESSION "\n== case passed" FAIL_REGULAR_EXPRESSION "\n== case FAILED"]==])
set(_script "")

# Alone: the program itself, one case per process.
foreach(_full IN LISTS _alone _disabled)
  string(APPEND _script
    "add_test([=[${_full}]=] [=[${EXE}]=] [=[--gtest_filter=${_full}]=] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([=[${_full}]=] PROPERTIES WORKING_DIRECTORY [=[${WORK_DIR}]=] ${_env} ${_skip})\n")
  if(_full IN_LIST _disabled)
    string(APPEND _script "set_tests_properties([=[${_full}]=] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()

# Grouped: shares of about SHARE cases in listing order (a suite's cases stay
# together), as even as that count allows.
list(LENGTH _grouped _count)
file(REMOVE_RECURSE "${RESULTS_DIR}")
if(_count GREATER 0)
  math(EXPR _shares "(${_count} + ${SHARE} - 1) / ${SHARE}")
  set(_index 0)
  foreach(_share RANGE 1 ${_shares})
    math(EXPR _end "${_count} * ${_share} / ${_shares}")
    math(EXPR _size "${_end} - ${_index}")
    set(_dir "${RESULTS_DIR}/${_share}")
    set(_runner "${TARGET} run ${_share}/${_shares}")
    set(_fixture "${TARGET}.${_share}")
    set(_cases "")
    set(_checks "")
    math(EXPR _last "${_size} - 1")
    foreach(_i RANGE 0 ${_last})
      math(EXPR _at "${_index} + ${_i}")
      list(GET _grouped ${_at} _full)
      string(APPEND _cases "${_full}\n")
      # The case's output as the runner left it, which ends in the passing
      # line only if the case passed: one short program per case (starting
      # a process is the cost being saved).
      string(APPEND _checks
        "add_test([=[${_full}]=] cat [=[${_dir}/${_i}.log]=])\n"
        "set_tests_properties([=[${_full}]=] PROPERTIES FIXTURES_REQUIRED [=[${_fixture}]=] ${_skip} ${_pass})\n")
    endforeach()
    file(WRITE "${RESULTS_DIR}/${_share}.cases" "${_cases}")
    # The runner stops a case after CASE_TIMEOUT seconds itself; its own
    # limit only catches the runner.
    math(EXPR _limit "${CASE_TIMEOUT} * 2 + 60 * ${_size}")
    string(APPEND _script
      "add_test([=[${_runner}]=] [=[${PYTHON}]=] [=[${RUNNER}]=] --cases [=[${RESULTS_DIR}/${_share}.cases]=] --results [=[${_dir}]=] --case-timeout ${CASE_TIMEOUT} [=[${EXE}]=])\n"
      "set_tests_properties([=[${_runner}]=] PROPERTIES FIXTURES_SETUP [=[${_fixture}]=] WORKING_DIRECTORY [=[${WORK_DIR}]=] ${_env} TIMEOUT ${_limit})\n"
      "${_checks}")
    set(_index ${_end})
  endforeach()
endif()

file(WRITE "${CTEST_FILE}" "${_script}")
