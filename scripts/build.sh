#!/usr/bin/env bash
# Configures (once) and builds Ferrowick in build/ (or $FERROWICK_BUILD_DIR).
# Extra arguments go to the first configure, e.g. -DFERROWICK_SANITIZE=ON.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FERROWICK_BUILD_DIR:-$root/build}"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" --parallel "$(nproc)"
