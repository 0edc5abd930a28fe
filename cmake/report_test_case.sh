#!/bin/sh
# Reports one case of a share (see VexorTestCases.cmake): prints the output
# that the share's run of this ctest run left for it and passes, skips or
# fails with it. With no such output (its share was not run in this run, or
# the output was already reported, as on a repeat), runs the case alone.
# Usage: report_test_case.sh RUNS SHARE N COMMAND... (the alone run)
runs=$1 share=$2 n=$3
shift 3
# This run's folder is named after the ctest process, the parent of every
# test of one run, by its id and start time (as run_test_cases.py names it).
read -r stat < "/proc/$PPID/stat" || exec "$@"
start_of() { shift 19; start=$1; }
set -f
start_of ${stat##*)}
at=$runs/run-$PPID-$start/$share/$n
# Reported once (a repeat runs the case again), marked without a process of
# its own.
if [ ! -f "$at.reported" ]; then
  for verdict in pass skip fail; do
    if [ -f "$at.$verdict" ]; then
      : > "$at.reported"
      case $verdict in
        pass) exec cat "$at.pass" ;;
        skip) cat "$at.skip"; exit 77 ;;
        *) cat "$at.fail"; exit 1 ;;
      esac
    fi
  done
fi
exec "$@"
