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
for f in "$program" "$maker"; do
  [ -x "$f" ] || { echo "missing $f (build it in $build)" >&2; exit 1; }
done
ticks=$(getconf CLK_TCK)

xvfb=
if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
fi
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# One start: prints wall seconds, process CPU seconds and main-thread CPU
# seconds up to the ready line, then quits the program as SIGTERM does.
start_once() {
  local home=$1
  local log="$home/share/Vexor/Mondrel/Memórias/Log.txt"
  rm -f "$log"
  local t0=$EPOCHREALTIME
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/share DISPLAY=$display \
    QT_QPA_PLATFORM=xcb "$program" /l >/dev/null 2>&1 &
  pid=$!
  local limit=$((SECONDS + 300))
  until grep -qs "System starting" "$log"; do
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -gt $limit ]; then
      echo "the program did not come up ($home)" >&2
      exit 1
    fi
    sleep 0.01
  done
  local t1=$EPOCHREALTIME
  local all main
  all=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  main=$(awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat")
  kill -TERM "$pid"
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  awk -v a="$t0" -v b="$t1" -v c="$all" -v m="$main" -v t="$ticks" \
    'BEGIN { printf "%.3f %.2f %.2f\n", b - a, c / t, m / t }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A first results
for n in "${counts[@]}"; do
  home="$root/units-$n"
  if [ ! -f "$home/made" ]; then
    rm -rf "$home"
    "$maker" "$home" "$n"
    touch "$home/made"
  fi
  first[$n]=$(start_once "$home")
done
for ((i = 0; i < starts; i++)); do
  for n in "${counts[@]}"; do results[$n]+="$(start_once "$root/units-$n")"$'\n'; done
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
