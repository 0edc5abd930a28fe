#!/usr/bin/env bash
# Builds the program as a plain CMake configure does on Debian: the system's
# compiler (GCC), RelWithDebInfo, warnings as errors, each source compiled on
# its own (no unity batches, no precompiled header). What GCC's optimiser
# warns of, or an include that only the checks build's forced header made up
# for, stops here as it would stop a packager. The program only: the tests
# and fuzz targets are the checks build's (clang), and building them with
# GCC as well would take five times as long. This is the one build that
# compiles each source alone (the checks build batches them and forces a
# header in): batching it too would cost about a quarter, but a separate
# syntax-only pass over each source, to still catch a missing include, costs
# about three quarters of this build, since reading the headers is most of
# either.
# Usage: build-gcc.sh [build folder]   (default build-gcc)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-gcc}
scripts/deps.sh
# A folder configured for another compiler or generator cannot switch in place.
cache=$build/CMakeCache.txt
if [ -f "$cache" ] && ! { grep -Eq '^CMAKE_CXX_COMPILER:[A-Z]*=(.*/)?g\+\+$' "$cache" &&
  grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache"; }; then
  rm -rf "$build"
fi
# The options a plain configure leaves at their defaults are named, so that a
# folder configured otherwise before is brought back to them. Its flags less
# the debug information: that changes no warning and costs a fifth of the
# time.
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DVEXOR_WERROR=ON -DVEXOR_SANITIZE=OFF -DVEXOR_UNITY_BUILD=OFF -DVEXOR_PRECOMPILE_HEADERS=OFF \
  -DVEXOR_SHARED_LIBS=OFF
cmake --build "$build" --target vexormondrel -j "$(nproc)"
