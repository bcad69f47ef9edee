#!/usr/bin/env bash
# `make bench`: every benchmark of bench/, one after the other (they share the machine).
set -euo pipefail
BUILD=${1:-build}
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
