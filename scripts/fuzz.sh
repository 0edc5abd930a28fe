#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/deps.sh clang libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXOR_BUILD_FUZZ=ON -DVEXOR_BUILD_TESTS=OFF -DVEXOR_BUILD_BENCH=OFF
cmake --build build-fuzz --target fuzz_all -j "$(nproc)"
status=0
for f in build-fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  echo "== $(basename "$f")"
  corpus=$(mktemp -d)
  if ! "$f" -max_total_time="$seconds" -max_len=4096 -print_final_stats=0 "$corpus" 2>"$corpus.log"; then
    tail -n 60 "$corpus.log"
    status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
