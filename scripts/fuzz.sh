#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds,
# starting from the target's checked-in seeds in fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/deps.sh clang libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXOR_BUILD_FUZZ=ON -DVEXOR_BUILD_TESTS=OFF -DVEXOR_BUILD_BENCH=OFF
cmake --build build-fuzz --target fuzz_all -j "$(nproc)"

# Everything a run writes (new inputs, logs, the targets' own scratch files)
# stays under one folder in $TMPDIR, removed at the end whatever happens.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for f in build-fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  echo "== $name"
  seeds=fuzz/corpus/$name
  corpus=$work/$name
  mkdir -p "$corpus" "$work/tmp"
  # Inputs may grow to twice the largest seed (a database file is several
  # pages), never below libFuzzer's usual 4096 bytes.
  largest=0
  [ -d "$seeds" ] && largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -n 1)
  max_len=$((2 * ${largest:-0}))
  [ "$max_len" -lt 4096 ] && max_len=4096
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  if ! TMPDIR=$work/tmp "$f" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=0 \
      "${dirs[@]}" 2>"$work/$name.log"; then
    tail -n 60 "$work/$name.log"
    status=1
  fi
done
exit $status
