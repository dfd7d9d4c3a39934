#!/usr/bin/env bash
# Configures (once) and builds Ferrowick in build/ (or $FERROWICK_BUILD_DIR).
# Extra arguments go to the first configure, e.g. -DFERROWICK_SANITIZE=ON.
# FERROWICK_BUILD_TARGETS limits the build to some targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FERROWICK_BUILD_DIR:-$root/build}"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
targets=()
if [[ -n "${FERROWICK_BUILD_TARGETS:-}" ]]; then
    read -r -a names <<< "$FERROWICK_BUILD_TARGETS"
    targets=(--target "${names[@]}")
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
