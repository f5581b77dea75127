#!/usr/bin/env bash
# Installs missing packages, builds and starts Quor NMR (under xvfb-run when there is no display).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
app=build/src/app/quor_nmr
if [ ! -x "$app" ]; then
  echo "The application is not built yet: this will start $app once it exists."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app"
fi
exec "$app"
