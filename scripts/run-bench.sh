#!/usr/bin/env bash
# `make bench`: every benchmark of bench/, one after the other (they share the machine).
# A benchmark that runs past BENCH_TIMEOUT seconds (default 1200) is stopped and named, the
# others still run, and the command fails at the end.
set -euo pipefail
BUILD=${1:-build}
LIMIT=${BENCH_TIMEOUT:-1200}
failed=()
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  start=$(date +%s)
  rc=0
  timeout --signal=TERM --kill-after=30 "$LIMIT" "$b" --benchmark_counters_tabular=true || rc=$?
  if [ "$rc" -ne 0 ]; then
    if [ "$rc" -eq 124 ]; then echo "!! $(basename "$b") stopped after $LIMIT s"; else echo "!! $(basename "$b") exit status $rc"; fi
    failed+=("$(basename "$b")")
  fi
  echo "   ($(( $(date +%s) - start )) s)"
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
