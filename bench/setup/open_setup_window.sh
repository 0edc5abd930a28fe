#!/usr/bin/env bash
# The setup window's opening, measured on the program itself: starts it under
# Xvfb (with openbox) on an installation of N units made by the setup save
# (bench_make_installation), clicks Configurações › Unidades and times the
# click until the window is on screen (looked for every 10 ms), once per
# start. Prints each time and the median, with the load. The program it
# started is ended on every way out.
# Usage: open_setup_window.sh [-b build folder] [-d display] [-n opens] [-r root] [units]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="$here/../../build-bench"
display=:79
opens=5
root=/tmp/vexor-open-bench
while getopts b:d:n:r: opt; do
  case $opt in
    b) build=$OPTARG ;;
    d) display=$OPTARG ;;
    n) opens=$OPTARG ;;
    r) root=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
units=${1:-1000}
program="$build/src/app/vexormondrel"
maker="$build/bench/app/start/bench_make_installation"
for f in "$program" "$maker"; do
  [ -x "$f" ] || { echo "missing $f (build it in $build)" >&2; exit 1; }
done
for tool in xdotool openbox Xvfb; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
export DISPLAY=$display
pids=()
pid=
# The program started last goes on every way out, the failures included:
# asked to quit first, then killed.
stop_program() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
cleanup() {
  stop_program
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if ! xdpyinfo >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

# Waits, polling every 10 ms (xdotool's own --sync looks every half second),
# until a visible window's title matches $1, and prints its id; fails after
# $2 seconds or when the program has gone.
visible_window() {
  local limit=$((SECONDS + $2)) id
  while :; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -gt "$limit" ]; then
      echo "no window \"$1\" on screen" >&2
      return 1
    fi
    sleep 0.01
  done
}

home="$root/units-$units"
if [ ! -f "$home/made" ]; then
  rm -rf "$home"
  "$maker" "$home" "$units"
  touch "$home/made"
fi
log="$home/share/Vexor/Mondrel/Memórias/Log.txt"

times=()
for ((i = 0; i < opens; i++)); do
  rm -f "$log"
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/share QT_QPA_PLATFORM=xcb "$program" /l >/dev/null 2>&1 &
  pid=$!
  limit=$((SECONDS + 300))
  until grep -qs "System starting" "$log"; do
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -gt $limit ]; then
      echo "the program did not come up ($home)" >&2
      exit 1
    fi
    sleep 0.01
  done
  main=$(visible_window "Vexor - Mondrel" 60)
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  sleep 1
  # The menu "Configurações", then its item "Unidades" (1366x768, the window maximised).
  xdotool mousemove 97 27 click 1
  sleep 0.7
  t0=$EPOCHREALTIME
  xdotool mousemove 108 69 click 1
  visible_window "Configurações de unidades" 120 >/dev/null
  t1=$EPOCHREALTIME
  times+=("$(echo "$t1 - $t0" | bc)")
  stop_program
done
echo "units $units, load $(cut -d' ' -f1-3 /proc/loadavg): ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "median %.3f s\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
