#!/usr/bin/env bash
# The setup window's opening, measured on the program itself: starts it under
# Xvfb (with openbox) on an installation of N units made by the setup save
# (bench_make_installation), clicks Configurações › Unidades and times the
# click until the window is on screen, once per start. Prints each time and
# the median, with the load.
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
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
if ! xdpyinfo >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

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
  until grep -qs "System starting" "$log"; do sleep 0.05; done
  main=$(xdotool search --sync --onlyvisible --name "Vexor - Mondrel" | head -1)
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  sleep 1
  # The menu "Configurações", then its item "Unidades" (1366x768, the window maximised).
  xdotool mousemove 97 27 click 1
  sleep 0.7
  t0=$EPOCHREALTIME
  xdotool mousemove 108 69 click 1
  xdotool search --sync --onlyvisible --name "Configurações de unidades" >/dev/null 2>&1
  t1=$EPOCHREALTIME
  times+=("$(echo "$t1 - $t0" | bc)")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "units $units, load $(cut -d' ' -f1-3 /proc/loadavg): ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "median %.3f s\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
