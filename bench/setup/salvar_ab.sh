#!/usr/bin/env bash
# The Salvar of the setup window, measured side by side on two builds of the
# program as start_ab.sh measures the start: each build on its own
# installation of N units with a facility of every meter among them (made by
# its own bench_make_installation), under Xvfb with openbox, both pinned to
# the same cores, alternating within each pass (the order turning every
# pass). Each Salvar is timed from the click until the program's windows
# are its main window alone again once a window of the save's own (its
# progress, the reload's panel) has shown (and none back within 0.3 s):
# a build may hide the setup window before it saves. With the process's and
# the main thread's CPU time over it.
# What the Salvar changes, after the units: "none" (the default) clicks it
# as the window opened; "one" first adds a letter to the name of the first
# unit of the list, as the user types it; "all" sets the times of every unit
# file to now once the window has read them, so that none is as the window
# saw it: the Salvar opens each again and the reload checks each again (no
# row of theirs differs).
# Prints per build the medians, B/A of each and in how many passes B took
# longer than A.
# Usage: salvar_ab.sh -a build A -b build B [-c cores] [-d display] [-n passes] [-r root] [units [none|one|all]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../support/program.sh
. "$here/../support/program.sh"
cores=2,3
display=:78
passes=6
root=/tmp/vexor-salvar-ab
ab_options "$0 -a build -b build [-c cores] [-d display] [-n passes] [-r root] [units]" "$@"
shift "$ab_taken"
units=${1:-1000}
change=${2:-none}
case $change in
  none | one | all) ;;
  *) echo "what the Salvar changes: none, one or all, not \"$change\"" >&2; exit 2 ;;
esac
names=(A B)
require_tools taskset Xvfb xdpyinfo openbox xdotool
ticks=$(getconf CLK_TCK)

export DISPLAY=$display
trap_end_started
start_display "$display" openbox

cpu_all() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
cpu_main() { awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat"; }

# Waits until the process has taken no CPU tick for half a second; prints
# the time of its last tick. Fails after two minutes.
wait_quiet() {
  local last now at=$EPOCHREALTIME quiet=0 limit=$((SECONDS + 120))
  last=$(cpu_all)
  while [ "$quiet" -lt 50 ]; do
    [ $SECONDS -le $limit ] || { echo "the program did not go quiet" >&2; return 1; }
    sleep 0.01
    now=$(cpu_all)
    if [ "$now" != "$last" ]; then
      last=$now
      at=$EPOCHREALTIME
      quiet=0
    else
      quiet=$((quiet + 1))
    fi
  done
  echo "$at"
}

# Waits until the program's only visible window is its main window $1 and
# stays so for 0.3 s, once a window other than it and the setup window $2
# has shown; prints when that began. Fails after two minutes.
wait_main_alone() {
  local since='' now shown w saving='' limit=$((SECONDS + 120))
  while :; do
    [ $SECONDS -le $limit ] || { echo "the Salvar did not end" >&2; return 1; }
    now=$EPOCHREALTIME
    shown=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tr '\n' ' ') || true
    for w in $shown; do
      [ "$w" = "$1" ] || [ "$w" = "$2" ] || saving=1
    done
    if [ -n "$saving" ] && [ "$shown" = "$1 " ]; then
      [ -n "$since" ] || since=$now
      if awk -v a="$since" -v b="$now" 'BEGIN { exit !(b - a >= 0.3) }'; then
        echo "$since"
        return 0
      fi
    else
      since=
    fi
    sleep 0.02
  done
}

# One Salvar on build $1's installation $2: `once` gets the wall seconds,
# process CPU seconds and main-thread CPU seconds it took.
salvar_once() {
  local program=${builds[$1]}/src/app/vexormondrel home=$2
  local log="$home/share/Vexor/Mondrel/Memórias/Log.txt"
  rm -f "$log"
  launch_program taskset "$home" -c "$cores" "$program" /l
  wait_program_up "$log" || exit 1
  local main
  main=$(visible_window "Vexor - Mondrel" 60)
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  wait_quiet >/dev/null || exit 1
  # The menu "Configurações", its item "Unidades" (1366x768, the window
  # maximised), then the window's "Salvar".
  xdotool mousemove 97 27 click 1
  sleep 0.7
  xdotool mousemove 108 69 click 1
  local setup
  setup=$(visible_window "Configurações de unidades" 120)
  wait_quiet >/dev/null || exit 1
  case $change in
    one)
      # The first unit of the list, then the end of its "Identificação".
      xdotool mousemove 130 132 click 1
      sleep 0.5
      xdotool mousemove 715 148 click 1
      sleep 0.3
      xdotool key End type "x"
      wait_quiet >/dev/null || exit 1
      ;;
    all)
      find "$home/share/Vexor/Mondrel/Memórias" -maxdepth 1 -name '*.mdb' ! -name 'Configurações.mdb' \
        ! -name 'Instalação-*' -exec touch {} +
      ;;
  esac
  local all0 main0 t0 t1
  all0=$(cpu_all)
  main0=$(cpu_main)
  t0=$EPOCHREALTIME
  xdotool mousemove 877 638 click 1
  local t1 all1 main1
  t1=$(wait_main_alone "$main" "$setup") || exit 1
  all1=$(cpu_all)
  main1=$(cpu_main)
  stop_program 30
  once=$(awk -v a="$t0" -v b="$t1" -v c="$((all1 - all0))" -v m="$((main1 - main0))" -v t="$ticks" \
    'BEGIN { printf "%.3f %.2f %.2f\n", b - a, c / t, m / t }')
}

declare -A results
for x in 0 1; do
  home="$root/${names[$x]}/units-$units"
  if [ ! -f "$home/made" ]; then
    rm -rf "$home"
    "${builds[$x]}/bench/app/start/bench_make_installation" "$home" "$units" facility
    touch "$home/made"
  fi
  # The first start of a version checks every file, and the first Salvar
  # writes what the maker left to it: neither is measured.
  salvar_once "$x" "$home"
done
for ((i = 0; i < passes; i++)); do
  order=(0 1)
  [ $((i % 2)) -eq 1 ] && order=(1 0)
  for x in "${order[@]}"; do
    salvar_once "$x" "$root/${names[$x]}/units-$units"
    results[$x]+="$once"$'\n'
  done
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg); cores $cores; $passes passes; $units units; changing $change"
ab_header
ab_summary "${results[0]}" "${results[1]}"
