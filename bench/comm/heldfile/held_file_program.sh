#!/usr/bin/env bash
# One unit file held by another program, tried on the program itself: starts
# it under Xvfb (with openbox) on a station of registrars polled through their
# simulators, each on its own pseudo-terminal (bench_held_file_station), and
# answering in the line time of their speed (-l, 19200 baud unless given), and
# measures the other units' requests (the simulators' logs) and a menu's
# opening (a click on the main menu until its popup is mapped) for a while
# with every file free, then while the engine's shell holds the first unit's
# file in a write transaction and that unit has a new interval to store. After
# the release it checks that the unit stored it. Prints the rates, the
# openings' medians, their ratio and difference, with the load.
# Usage: held_file_program.sh [-b build folder] [-d display] [-s seconds] [-r root] [-l line speed] [units]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../../support/program.sh
. "$here/../../support/program.sh"
build="$here/../../../build-bench"
display=:81
seconds=30
root=/tmp/vexor-held-bench
baud=19200
while getopts b:d:s:r:l: opt; do
  case $opt in
    b) build=$OPTARG ;;
    d) display=$OPTARG ;;
    s) seconds=$OPTARG ;;
    r) root=$OPTARG ;;
    l) baud=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
units=${1:-20}
program="$build/src/app/vexormondrel"
station="$build/bench/comm/heldfile/bench_held_file_station"
sim="$here/../../../tests/units/vexor/sim/registrar_sim.py"
require_built "$build" "$program" "$station"
require_tools socat Xvfb openbox xdotool sqlite3
export DISPLAY=$display
trap_end_started
rm -rf "$root"
mkdir -p "$root/sims"

# A pseudo-terminal pair per unit: the program's end and the simulator's.
ends=() simEnds=()
for ((i = 0; i < units; i++)); do
  socat -d -d pty,raw,echo=0 pty,raw,echo=0 2>"$root/sims/$i.socat" &
  pids+=($!)
  for _ in $(seq 100); do
    n=$(grep -c 'PTY is' "$root/sims/$i.socat" 2>/dev/null || true)
    [ "${n:-0}" -ge 2 ] && break
    sleep 0.05
  done
  mapfile -t pair < <(grep -o '/dev/pts/[0-9]*' "$root/sims/$i.socat")
  ends+=("${pair[0]}")
  simEnds+=("${pair[1]}")
done
"$station" "$root" "${ends[@]}"
simIn=()
for ((i = 0; i < units; i++)); do
  mkfifo "$root/sims/$i.in"
  exec {fd}<>"$root/sims/$i.in"
  simIn+=("$fd")
  /usr/bin/python3 "$sim" --device "${simEnds[$i]}" --map "$root/maps/$i.bin" --address 1 \
    <"$root/sims/$i.in" >"$root/sims/$i.out" 2>/dev/null &
  pids+=($!)
done
for ((i = 0; i < units; i++)); do
  for _ in $(seq 200); do grep -qs '^ready' "$root/sims/$i.out" && break; sleep 0.05; done
  # Each answer takes its time on the line, as on a serial line at this speed.
  echo "linetime $baud" >&"${simIn[$i]}"
done

start_display "$display" openbox
log="$root/share/Vexor/Mondrel/Memórias/Log.txt"
held="$root/share/Vexor/Mondrel/Memórias/000200.mdb"
launch_program "$program" "$root" /l
wait_program_up "$log"
main=$(visible_window "Vexor - Mondrel" 60)
xdotool windowactivate --sync "$main" 2>/dev/null || true
# Every unit's first pass reads and stores its memory.
sleep 15

requests() { cat "$root"/sims/{1..200}.out 2>/dev/null | grep -c '^req' || true; }
popups() { xdotool search --onlyvisible --classname vexormondrel 2>/dev/null | wc -l; }
# A click on the first menu of the main menu bar; the seconds until its popup is mapped.
open_menu() {
  local before t0 t1
  before=$(popups)
  t0=$EPOCHREALTIME
  xdotool mousemove 30 27 click 1
  for _ in $(seq 1000); do [ "$(popups)" -gt "$before" ] && break; sleep 0.005; done
  t1=$EPOCHREALTIME
  xdotool key Escape
  echo "$t1 - $t0" | bc
}
# Requests per second of the other units over the phase, then the menu openings.
phase() {
  local r0 r1 t0 t1 opens=()
  r0=$(requests)
  t0=$EPOCHREALTIME
  local end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ]; do
    opens+=("$(open_menu)")
    sleep 0.7
  done
  r1=$(requests)
  t1=$EPOCHREALTIME
  echo "$(echo "($r1 - $r0) / ($t1 - $t0)" | bc -l) $(printf '%s\n' "${opens[@]}" | median)"
}

read -r rateFree menuFree < <(phase)
rows() { sqlite3 "$held" 'SELECT count(*) FROM "Medidor 1 - medições"' 2>/dev/null || echo "?"; }
rowsBefore=$(rows)
# The shell holds the first unit's file; its registrar writes a new interval.
mkfifo "$root/shell.in"
exec {shell}<>"$root/shell.in"
sqlite3 "$held" <"$root/shell.in" >"$root/shell.out" 2>&1 &
pids+=($!)
echo "BEGIN IMMEDIATE;" >&"$shell"
echo ".print held" >&"$shell"
for _ in $(seq 200); do grep -qs '^held' "$root/shell.out" && break; sleep 0.05; done
cp "$root/maps/0-next.bin" "$root/maps/0.bin"
echo reload >&"${simIn[0]}"
read -r rateHeld menuHeld < <(phase)
echo "ROLLBACK;" >&"$shell"
echo ".quit" >&"$shell"
sleep 10
lines=$(grep -a "Unidade 000200-1" "$log" || true)
rowsAfter=$(rows)

echo "units $units, $seconds s a phase, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'other units: %.1f requests/s free, %.1f held, ratio %.3f\n' "$rateFree" "$rateHeld" \
  "$(echo "$rateHeld / $rateFree" | bc -l)"
printf 'menu: %.3f s free, %.3f s held, difference %+.3f s\n' "$menuFree" "$menuHeld" \
  "$(echo "$menuHeld - $menuFree" | bc -l)"
echo "held unit's log:"
echo "$lines"
echo "held unit's rows: $rowsBefore before the hold, $rowsAfter after the release"
stop_program 30
