#!/usr/bin/env bash
# A registrar's file cut to half after a clean stop, tried on the program
# itself: the registrar simulator of the tests answers on one end of a socat
# pair, at the line time of 9600 baud; the program polls the registrar's four
# meters under Xvfb (with openbox) until their rows are all stored, is closed,
# the file is cut to half, and the program starts again. Prints the rows the
# repair left and the rows stored every 20 s until the simulator's are all
# back (or the limit passes), with the load.
# Usage: read_back_after_cut.sh [-b build folder] [-d display] [-r root] [-l limit seconds]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../../../.."
# shellcheck source=SCRIPTDIR/../../../support/program.sh
. "$src/bench/support/program.sh"
build="$src/build-bench"
display=:81
root=/tmp/vexor-cut-bench
limit=1800
while getopts b:d:r:l: opt; do
  case $opt in
    b) build=$OPTARG ;;
    d) display=$OPTARG ;;
    r) root=$OPTARG ;;
    l) limit=$OPTARG ;;
    *) exit 2 ;;
  esac
done
program="$build/src/app/vexormondrel"
maker="$build/bench/units/vexor/repair/bench_make_registrar_site"
require_built "$build" "$program" "$maker"
require_tools socat xdotool openbox Xvfb xdpyinfo
/usr/bin/python3 -c 'import pymodbus' 2>/dev/null || { echo "missing pymodbus (python3-pymodbus)" >&2; exit 1; }

export DISPLAY=$display
trap_end_started
rm -rf "$root"
mkdir -p "$root"
socat pty,raw,echo=0,link="$root/ptyA" pty,raw,echo=0,link="$root/ptyB" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -e "$root/ptyA" ] && [ -e "$root/ptyB" ] && break; sleep 0.1; done
"$maker" "$root" "$(readlink -f "$root/ptyA")" || { echo "the site could not be made" >&2; exit 1; }
mkfifo "$root/simin"
/usr/bin/python3 "$src/tests/units/vexor/sim/registrar_sim.py" --device "$(readlink -f "$root/ptyB")" \
  --map "$root/registers.bin" --address 1 <"$root/simin" >"$root/sim.out" 2>&1 &
pids+=($!)
exec 9>"$root/simin"
for _ in $(seq 100); do grep -qs ready "$root/sim.out" && break; sleep 0.1; done
echo "linetime 9600" >&9
start_display "$display" openbox

db="$root/share/Vexor/Mondrel/Memórias/000042.mdb"
rows() {
  /usr/bin/python3 - "$db" <<'PY'
import sqlite3, sys
try:
    c = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True, timeout=5)
    print(sum(c.execute(f'SELECT COUNT(*) FROM "Medidor {m} - medições"').fetchone()[0] for m in range(1, 5)))
except Exception:
    print(-1)
PY
}
start_program() { ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} launch_program "$program" "$root"; }
# Waits until the meters hold every row of the simulator; false past the limit.
wait_all() {
  local began=$1 n
  while :; do
    n=$(rows)
    echo "  $(($(date +%s) - began)) s: $n rows, $((want - n)) missing"
    [ "$n" = "$want" ] && return 0
    [ $(($(date +%s) - began)) -gt "$limit" ] && return 1
    sleep 20
  done
}
want=$((4 * 38 * 96))
echo "load $(cat /proc/loadavg)"
echo "first start: the first download"
start_program
began=$(date +%s)
wait_all "$began" || { echo "the first download did not end in $limit s"; exit 1; }

# A clean stop: the main window closed, or the process asked to end.
window=$(xdotool search --onlyvisible --name "Vexor - Mondrel" | head -1)
[ -n "$window" ] && xdotool windowclose "$window" 2>/dev/null
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
stop_program 10
grep -h "ShutDownOk" "$root/config/Vexor/Mondrel/settings.conf" 2>/dev/null
size=$(stat -c %s "$db")
truncate -s $((size / 2)) "$db"
echo "file cut from $size to $((size / 2)) bytes; second start"
start_program
began=$(date +%s)
sleep 10
if wait_all "$began"; then
  echo "every row back after $(($(date +%s) - began)) s"
else
  echo "rows still missing after $limit s"
fi
echo "load $(cat /proc/loadavg)"
