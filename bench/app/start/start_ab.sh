#!/usr/bin/env bash
# Two builds of the program started side by side, as start_program.sh starts
# one: each on installations of 0 (the baseline) and more units made by its
# own bench_make_installation, under Xvfb with openbox, both pinned to the
# same cores. The starts alternate between the builds within each pass (the
# order turning every pass), so that both meet the same load. Prints per
# build and size the median wall time to the ready line, the process's and
# the main thread's CPU time up to it, B/A of each and in how many passes B
# took longer than A.
# Usage: start_ab.sh -a build A -b build B [-c cores] [-d display] [-n passes] [-r root] [units...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../../support/program.sh
. "$here/../../support/program.sh"
cores=2,3
display=:77
passes=6
root=/tmp/vexor-start-ab
ab_options "$0 -a build -b build [-c cores] [-d display] [-n passes] [-r root] [units...]" "$@"
shift "$ab_taken"
counts=("${@:-0 1000}")
read -r -a counts <<<"${counts[*]}"
names=(A B)
require_tools taskset Xvfb xdpyinfo openbox
ticks=$(getconf CLK_TCK)

export DISPLAY=$display
trap_end_started
start_display "$display" openbox

# One start of build $1 on installation $2: `once` gets the wall seconds,
# process CPU seconds and main-thread CPU seconds up to the ready line.
start_once() {
  local program=${builds[$1]}/src/app/vexormondrel home=$2
  local log="$home/share/Vexor/Mondrel/Memórias/Log.txt"
  rm -f "$log"
  local t0=$EPOCHREALTIME
  # taskset runs the program in its own process: the pid is the program's.
  launch_program taskset "$home" -c "$cores" "$program" /l
  wait_program_up "$log" || exit 1
  local t1=$EPOCHREALTIME
  local all main
  all=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  main=$(awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat")
  stop_program 30
  once=$(awk -v a="$t0" -v b="$t1" -v c="$all" -v m="$main" -v t="$ticks" \
    'BEGIN { printf "%.3f %.2f %.2f\n", b - a, c / t, m / t }')
}

declare -A results
for x in 0 1; do
  for n in "${counts[@]}"; do
    home="$root/${names[$x]}/units-$n"
    if [ ! -f "$home/made" ]; then
      rm -rf "$home"
      "${builds[$x]}/bench/app/start/bench_make_installation" "$home" "$n"
      touch "$home/made"
    fi
    # The first start of a version checks every file: not what is measured.
    start_once "$x" "$home"
  done
done
for ((i = 0; i < passes; i++)); do
  order=(0 1)
  [ $((i % 2)) -eq 1 ] && order=(1 0)
  for n in "${counts[@]}"; do
    for x in "${order[@]}"; do
      start_once "$x" "$root/${names[$x]}/units-$n"
      results[$x,$n]+="$once"$'\n'
    done
  done
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg); cores $cores; $passes passes"
printf '%6s  ' units
ab_header
for n in "${counts[@]}"; do
  printf '%6s  ' "$n"
  ab_summary "${results[0,$n]}" "${results[1,$n]}"
done
