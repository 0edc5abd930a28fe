#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test. Needs no display: GUI tests use the offscreen platform.
# The fuzz targets are built too, and each of their seeds is a test
# (scripts/fuzz.sh fuzzes them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${VEXOR_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)
# The benchmarks are left to the plain build (README): compiling them here
# cost a minute and a half of CI's twenty on two cores, and they run no test.
scripts/configure-checks.sh "$build" -DVEXOR_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# Each test program runs its cases a share at a time in one process (see
# cmake/VexorTestCases.cmake and the README), every case still reported, and
# failed, by its own name on GoogleTest's own result. Much of a share's time goes to waiting on child processes, peers
# and timers rather than on a core: twice as many at once as there are cores
# keeps the cores busy.
ctest --test-dir "$build" --output-on-failure -j "$((2 * jobs))" --timeout 300
