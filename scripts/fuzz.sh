#!/usr/bin/env bash
# Builds the libFuzzer targets, with libFuzzer's coverage in every library,
# and fuzzes them, as many at once as there are cores, within about the given
# total seconds of wall-clock time (default 240). Each target starts from its
# checked-in seeds in fuzz/corpus/<target>/, runs every seed, and fuzzes its
# share of the time, never less than a few seconds: more targets or fewer
# cores stretch the run rather than skip a target.
set -euo pipefail
cd "$(dirname "$0")/.."
budget=${1:-240}
min_seconds=3
jobs=$(nproc)
# A folder of its own: the coverage slows every test of the test command's
# build, which only replays the seeds.
build=${VEXOR_FUZZ_BUILD_DIR:-build-fuzz}
scripts/configure-checks.sh "$build" -DVEXOR_FUZZ_COVERAGE=ON -DVEXOR_BUILD_TESTS=OFF -DVEXOR_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_all -j "$jobs"

# Everything a run writes (new inputs, logs, the targets' own scratch files)
# stays under one folder in $TMPDIR, removed at the end whatever happens.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

targets=()
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] && targets+=("$f")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz target was built" >&2
  exit 1
fi
seconds=$((budget * jobs / ${#targets[@]}))
[ "$seconds" -lt "$min_seconds" ] && seconds=$min_seconds
echo "== ${#targets[@]} targets, $jobs at a time, ${seconds} s each"

# One target: its own corpus and scratch folders, its log, its exit status.
run_one() {
  local f=$1 name seeds corpus largest max_len rc=0
  name=$(basename "$f")
  seeds=fuzz/corpus/$name
  corpus=$work/$name
  mkdir -p "$corpus" "$work/$name.tmp"
  # Inputs may grow to twice the largest seed (a database file is several
  # pages), never below libFuzzer's usual 4096 bytes.
  largest=0
  [ -d "$seeds" ] && largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -n 1)
  max_len=$((2 * ${largest:-0}))
  [ "$max_len" -lt 4096 ] && max_len=4096
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  TMPDIR=$work/$name.tmp "$f" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=0 \
    "${dirs[@]}" >"$work/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$work/$name.rc"
}

start=$SECONDS
running=0
for f in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$f" &
  running=$((running + 1))
done
wait

status=0
for f in "${targets[@]}"; do
  name=$(basename "$f")
  rc=$(cat "$work/$name.rc" 2>/dev/null || echo "no status")
  if [ "$rc" = 0 ]; then
    echo "== $name: ok"
  else
    echo "== $name: FAILED ($rc)"
    tail -n 60 "$work/$name.log"
    status=1
  fi
done
echo "== fuzzing took $((SECONDS - start)) s"
exit $status
