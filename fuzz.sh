#!/usr/bin/env bash
# Fuzzes every file reader: ./fuzz.sh [seconds] runs all targets at once, each for the given time
# (default 60 s). Corpora grow in build-fuzz/corpus/<target>/ from the seeds in fuzz/corpus/;
# inputs that crash, leak, time out or exceed the memory limit are saved to fuzz/crashes/<target>/
# (kept there, they become regression cases of ./test.sh once the fault is mended).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
seconds=${1:-60}
# Each input is written to a scratch file: in memory that is many times faster than on disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
./scripts/install-deps.sh
fuzz/build.sh
mkdir -p build-fuzz/logs
pids=()
names=()
for binary in build-fuzz/fuzz_*; do
  name=${binary#build-fuzz/fuzz_}
  mkdir -p "build-fuzz/corpus/$name" "fuzz/crashes/$name"
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    "-artifact_prefix=fuzz/crashes/$name/" "build-fuzz/corpus/$name" "fuzz/corpus/$name" \
    >"build-fuzz/logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FOUND; failed=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/logs/$name.log" | grep -o '[0-9]*$' || true)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "build-fuzz/logs/$name.log" | tail -n 1 || true)
  echo "$name: $status, ${runs:-?} runs, ${coverage:-no coverage line} (log: build-fuzz/logs/$name.log)"
done
exit "$failed"
