#!/usr/bin/env bash
# Configures the one build that the tests and the fuzz targets share: clang
# with AddressSanitizer and UndefinedBehaviorSanitizer, line tables only (enough for every stack trace),
# precompiled headers shared between targets and unity builds (each target
# compiled a batch of sources at a time; see cmake/VexorTargets.cmake), and
# the project's libraries shared, so that the many test programs stay small.
# Clang builds this tree in about half the time GCC takes, and sharing the
# build spares compiling every library a second time for the fuzz targets.
# Usage: configure-checks.sh <build folder> [more CMake options]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
scripts/deps.sh clang libclang-rt-14-dev
# A folder configured for another compiler cannot switch in place.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DVEXOR_SANITIZE=ON -DVEXOR_WERROR=ON -DVEXOR_BUILD_FUZZ=ON -DVEXOR_PRECOMPILE_HEADERS=ON -DVEXOR_UNITY_BUILD=ON \
  -DVEXOR_SHARED_LIBS=ON "$@"
