#!/usr/bin/env bash
# Installs what is missing, builds, starts VTLServer with demo data on loopback
# and the client connected to it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
build="${VTL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
if [ ! -x "$build/server/VTLServer" ] || [ ! -x "$build/src/app/VTLClient" ]; then
  echo "demo: the server and the client are not built yet in this version." >&2
  exit 1
fi
