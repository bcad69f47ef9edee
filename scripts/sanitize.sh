#!/usr/bin/env bash
# `make sanitize`: the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in its own build folder, then run through ctest. Re-running rebuilds only what changed.
set -euo pipefail
BUILD=${1:-build-sanitize}
JOBS=${2:-$(nproc)}
cd "$(dirname "$0")/.."

# g++ leaves a double converted to an integer it cannot hold out of "undefined"; the
# numeric fields and the engine's NUMBER columns make that conversion everywhere.
CHECKS="-fsanitize=address,undefined,float-cast-overflow"
SAN="$CHECKS -fno-sanitize-recover=all -fno-omit-frame-pointer"

# Every report aborts the process that made it, so ctest counts it as a failed test;
# a report that only printed a line would pass unnoticed in a green run.
export ASAN_OPTIONS="detect_leaks=${LEAKS:-1}:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

start=$(date +%s)
# -O1 and line tables only: the instrumented build costs about half of -O2 -g to compile,
# and reports still name the file and line of every frame.
cmake -S . -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="$SAN" \
  -DCMAKE_EXE_LINKER_FLAGS="$CHECKS" \
  -DCMAKE_SHARED_LINKER_FLAGS="$CHECKS" \
  -DCMAKE_MODULE_LINKER_FLAGS="$CHECKS" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
# (PRE_TEST: tests are listed when ctest runs, not during the build, so the listing runs
# under the same sanitizer settings as the tests themselves.)
cmake --build "$BUILD" -j "$JOBS"
built=$(date +%s)
status=0
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS") || status=$?
end=$(date +%s)
echo "make sanitize: build $((built - start)) s, tests $((end - built)) s"
exit $status
