#!/usr/bin/env bash
# The fuzzers as a regression check: builds them, then runs each for a fixed number of inputs
# from its seed corpus (same random seed every time) and replays every crash input kept in
# fuzz/crashes/<target>/. Fails on any finding. Nothing is written into the source tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/fuzz/build.sh"
runs=${FUZZ_RUNS:-2000}
# Each input is written to a scratch file: in memory that is many times faster than on disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
options=(-rss_limit_mb=2048 -timeout=20 -seed=1 "-artifact_prefix=$scratch/")
passed=0
failed=0
for binary in "$root"/build-fuzz/fuzz_*; do
  name=$(basename "$binary"); name=${name#fuzz_}
  mkdir -p "$scratch/$name"
  echo "-- $name: $runs runs from fuzz/corpus/$name"
  ok=1
  if ! "$binary" "${options[@]}" -runs="$runs" "$scratch/$name" "$root/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1; then
    tail -n 60 "$scratch/$name.log"; ok=0
  fi
  crashes=("$root/fuzz/crashes/$name"/*)
  if [ -e "${crashes[0]}" ]; then
    echo "-- $name: ${#crashes[@]} kept crash inputs"
    if ! "$binary" "${options[@]}" "${crashes[@]}" >"$scratch/$name-crashes.log" 2>&1; then
      tail -n 60 "$scratch/$name-crashes.log"; ok=0
    fi
  fi
  if [ "$ok" -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
