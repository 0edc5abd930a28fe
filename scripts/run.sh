#!/usr/bin/env bash
# Builds the program and starts it. Warnings are shown but do not stop the
# build here: the test command and CI keep them as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXOR_BUILD_TESTS=OFF -DVEXOR_BUILD_BENCH=OFF \
  -DVEXOR_WERROR=OFF
cmake --build build --target vexormondrel
exec build/src/app/vexormondrel "$@"
