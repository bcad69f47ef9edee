#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, address and undefined-behaviour
# sanitizers over the project's libraries) in build-fuzz/ and runs each for FUZZ_SECONDS
# (default 60) over its seed corpus fuzz/corpus/<target>/. New inputs go to
# build-fuzz/corpus/<target>/, findings to build-fuzz/findings/ (a finding makes the script
# fail; keep it as a regression input).
#
#   FUZZ_SECONDS=300 scripts/run-fuzz.sh [TARGET...]        make fuzz FUZZ_SECONDS=300
set -euo pipefail
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
case "$FUZZ_SECONDS" in
  '' | *[!0-9]*) echo "run-fuzz: FUZZ_SECONDS must be a number of seconds, not '$FUZZ_SECONDS'" >&2; exit 2 ;;
esac
# The seconds have one name, FUZZ_SECONDS; an argument is a target.
for arg in "$@"; do
  case "$arg" in
    *[!0-9]*) ;;
    *) echo "run-fuzz: '$arg' is not a target; the seconds go in FUZZ_SECONDS=$arg" >&2; exit 2 ;;
  esac
done
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build-fuzz"

missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
# The sanitizer and libFuzzer runtimes.
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
for pkg in cmake ninja-build libsqlite3-dev libssl-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$ROOT/scripts/install-deps.sh"

# A build folder left by the fuzz project of earlier versions (fuzz/ alone) is made again.
if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$ROOT" "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD/CMakeCache.txt" "$BUILD/CMakeFiles"
fi
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# The whole project in fuzz mode: its libraries instrumented, only they and the targets built.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVALTO_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null

# The targets and their programs as CMake lists them (fuzz/CMakeLists.txt): "NAME PATH" a line.
declare -A program
while read -r name path; do program[$name]=$path; done <"$BUILD/fuzz-targets.txt"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cut -d' ' -f1 "$BUILD/fuzz-targets.txt"))
for target in "${targets[@]}"; do
  [ -n "${program[$target]:-}" ] || { echo "run-fuzz: no fuzz target $target" >&2; exit 2; }
done
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

mkdir -p "$BUILD/findings"
status=0
for target in "${targets[@]}"; do
  exe=${program[$target]}
  [ -x "$exe" ] || { echo "== $target: not built"; status=1; continue; }
  mkdir -p "$BUILD/corpus/$target" "$ROOT/fuzz/corpus/$target"
  echo "== $target (${FUZZ_SECONDS}s)"
  log="$BUILD/$target.log"
  if ! "$exe" -max_total_time="$FUZZ_SECONDS" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
      -artifact_prefix="$BUILD/findings/$target-" -print_final_stats=1 \
      "$BUILD/corpus/$target" "$ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "   FAILED: see $log and $BUILD/findings/"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ *DONE" "$log" | sed 's/^/   /' || true
done
exit $status
