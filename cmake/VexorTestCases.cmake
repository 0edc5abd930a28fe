# Run after a test program is linked (cmake -P): lists its cases and writes
# the CTest file that registers them (see vexor_tests in VexorTargets.cmake).
#
# Starting a sanitized test program costs more than most of its cases, so
# the cases run a share at a time in one process: the test "<target> run
# i/n" (run_test_cases.py share). Each case is still a test of its own,
# named Suite.Case, that prints that case's output and passes or fails with
# GoogleTest's own result for it (report_test_case.sh); it runs after its
# share and reads what the share left in the folder of the same ctest run.
# Run without its share (`ctest -R Suite.Case`), or again on a repeat, it
# runs its case alone in a process of its own. The share test fails when any
# of its cases fails and when the process fails or hangs after its cases (a
# leak report at exit, say). A case named by OWN_PROCESS (gtest filter
# patterns) always runs alone, as every case once did.
#
# Inputs (-D): EXE, WORK_DIR, CTEST_FILE, RESULTS_DIR, RUNNER, REPORTER,
# PYTHON, TARGET, SHARE, CASE_TIMEOUT, OWN_PROCESS (patterns joined by ':').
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

set(_env "ENVIRONMENT QT_QPA_PLATFORM=offscreen")
# The runner gives a case CASE_TIMEOUT seconds and the process as long again
# after its last case, and names what outlasted it; ctest's own limit only
# catches the runner.
math(EXPR _alone_limit "${CASE_TIMEOUT} * 2 + 60")
set(_alone_run "[=[${PYTHON}]=] [=[${RUNNER}]=] alone --case-timeout ${CASE_TIMEOUT}")
set(_script "")

# Alone: one case per process.
foreach(_full IN LISTS _alone _disabled)
  string(APPEND _script
    "add_test([=[${_full}]=] ${_alone_run} --case [=[${_full}]=] [=[${EXE}]=])\n"
    "set_tests_properties([=[${_full}]=] PROPERTIES WORKING_DIRECTORY [=[${WORK_DIR}]=] ${_env} SKIP_RETURN_CODE 77 TIMEOUT ${_alone_limit})\n")
  if(_full IN_LIST _disabled)
    string(APPEND _script "set_tests_properties([=[${_full}]=] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()

# Grouped: shares of about SHARE cases in listing order (a suite's cases stay
# together), as even as that count allows. The folders of runs stay (a run
# may be going on): a share's runner removes those of runs that have ended.
list(LENGTH _grouped _count)
file(GLOB _old LIST_DIRECTORIES true "${RESULTS_DIR}/*")
list(FILTER _old EXCLUDE REGEX "/run-[^/]*$")
if(_old)
  file(REMOVE_RECURSE ${_old})
endif()
if(_count GREATER 0)
  math(EXPR _shares "(${_count} + ${SHARE} - 1) / ${SHARE}")
  set(_index 0)
  foreach(_share RANGE 1 ${_shares})
    math(EXPR _end "${_count} * ${_share} / ${_shares}")
    math(EXPR _size "${_end} - ${_index}")
    set(_runner "${TARGET} run ${_share}/${_shares}")
    set(_cases "")
    set(_checks "")
    math(EXPR _last "${_size} - 1")
    foreach(_i RANGE 0 ${_last})
      math(EXPR _at "${_index} + ${_i}")
      list(GET _grouped ${_at} _full)
      string(APPEND _cases "${_full}\n")
      # A short shell script per case (starting a process is the cost being
      # saved); DEPENDS, not a fixture, so that selecting a case alone does
      # not bring its share in.
      string(APPEND _checks
        "add_test([=[${_full}]=] /bin/sh [=[${REPORTER}]=] [=[${RESULTS_DIR}]=] ${_share} ${_i} ${_alone_run} --case [=[${_full}]=] [=[${EXE}]=])\n"
        "set_tests_properties([=[${_full}]=] PROPERTIES DEPENDS [=[${_runner}]=] WORKING_DIRECTORY [=[${WORK_DIR}]=] ${_env} SKIP_RETURN_CODE 77 TIMEOUT ${_alone_limit})\n")
    endforeach()
    file(WRITE "${RESULTS_DIR}/${_share}.cases" "${_cases}")
    # Its own time, past which it stops and fails what has no result yet.
    math(EXPR _deadline "${CASE_TIMEOUT} * 2 + 60 * ${_size}")
    math(EXPR _limit "${_deadline} + 60")
    string(APPEND _script
      "add_test([=[${_runner}]=] [=[${PYTHON}]=] [=[${RUNNER}]=] share --cases [=[${RESULTS_DIR}/${_share}.cases]=] --runs [=[${RESULTS_DIR}]=] --share ${_share} --case-timeout ${CASE_TIMEOUT} --deadline ${_deadline} [=[${EXE}]=])\n"
      "set_tests_properties([=[${_runner}]=] PROPERTIES WORKING_DIRECTORY [=[${WORK_DIR}]=] ${_env} TIMEOUT ${_limit})\n"
      "${_checks}")
    set(_index ${_end})
  endforeach()
endif()

file(WRITE "${CTEST_FILE}" "${_script}")
