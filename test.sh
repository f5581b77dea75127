#!/usr/bin/env bash
# Installs missing packages, builds, and runs every test twice: a normal build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
jobs=$(nproc)
# ctest runs the tests side by side: idle OpenMP threads must not spin on the shared cores.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== normal build =="
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build =="
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQNMR_SANITIZE=ON
echo "== fuzz regression =="
./fuzz/regression.sh
