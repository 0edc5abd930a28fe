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
# shellcheck source=SCRIPTDIR/../support/program.sh
. "$here/../support/program.sh"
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
require_built "$build" "$program" "$maker"
require_tools xdotool openbox Xvfb xdpyinfo
export DISPLAY=$display
trap_end_started
start_display "$display" openbox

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
  launch_program "$program" "$home" /l
  wait_program_up "$log" || exit 1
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
  stop_program 3
done
echo "units $units, load $(cut -d' ' -f1-3 /proc/loadavg): ${times[*]}"
printf 'median %.3f s\n' "$(printf '%s\n' "${times[@]}" | median)"
