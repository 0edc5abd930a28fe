#!/usr/bin/env bash
# The program's start over many units, measured on the program itself: starts
# it under Xvfb on installations of 0 (the baseline) and more units, made by
# the setup save (bench_make_installation), and waits until the main window
# is up with its menus enabled (the start-up log's "System starting..." line,
# written when the splash hands over). The starts alternate between the
# installations, so that each figure meets the same load as its baseline.
# Per installation it prints the first start of this version (the full
# database check) and the median of the ordinary starts: wall time, CPU time
# of the whole process and of its main thread up to that moment.
# Usage: start_program.sh [-b build folder] [-d display] [-n starts] [-r root] [units...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../../support/program.sh
. "$here/../../support/program.sh"
build="$here/../../../build-bench"
display=:78
starts=6
root=/tmp/vexor-start-bench
while getopts b:d:n:r: opt; do
  case $opt in
    b) build=$OPTARG ;;
    d) display=$OPTARG ;;
    n) starts=$OPTARG ;;
    r) root=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
counts=("${@:-0 1000 10000}")
read -r -a counts <<<"${counts[*]}"
program="$build/src/app/vexormondrel"
maker="$build/bench/app/start/bench_make_installation"
require_built "$build" "$program" "$maker"
ticks=$(getconf CLK_TCK)

export DISPLAY=$display
trap_end_started
start_display "$display"

# One start: sets `once` to the wall seconds, process CPU seconds and
# main-thread CPU seconds up to the ready line, then quits the program as
# SIGTERM does. Not run in a subshell, so that the program it started is
# ended however the script ends.
start_once() {
  local home=$1
  local log="$home/share/Vexor/Mondrel/Memórias/Log.txt"
  rm -f "$log"
  local t0=$EPOCHREALTIME
  launch_program "$program" "$home" /l
  wait_program_up "$log" || exit 1
  local t1=$EPOCHREALTIME
  local all main
  all=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  main=$(awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat")
  stop_program 30
  once=$(awk -v a="$t0" -v b="$t1" -v c="$all" -v m="$main" -v t="$ticks" \
    'BEGIN { printf "%.3f %.2f %.2f\n", b - a, c / t, m / t }')
}

declare -A first results
for n in "${counts[@]}"; do
  home="$root/units-$n"
  if [ ! -f "$home/made" ]; then
    rm -rf "$home"
    "$maker" "$home" "$n"
    touch "$home/made"
  fi
  start_once "$home"
  first[$n]=$once
done
for ((i = 0; i < starts; i++)); do
  for n in "${counts[@]}"; do
    start_once "$root/units-$n"
    results[$n]+="$once"$'\n'
  done
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%8s  %-24s  %-24s  %s\n' units "first start (wall cpu main)" "median start (wall cpu main)" "wall, cpu, main over 0 units"
base=()
for n in "${counts[@]}"; do
  col() { printf '%s' "${results[$n]}" | awk -v k="$1" 'NF { print $k }' | median; }
  w=$(col 1) c=$(col 2) m=$(col 3)
  [ ${#base[@]} -eq 0 ] && base=("$w" "$c" "$m")
  printf '%8s  %-24s  %-24s  %+.2f s, %+.2f s, %+.2f s\n' "$n" "${first[$n]}" "$w $c $m" \
    "$(echo "$w - ${base[0]}" | bc)" "$(echo "$c - ${base[1]}" | bc)" "$(echo "$m - ${base[2]}" | bc)"
done
