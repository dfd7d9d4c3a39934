#!/usr/bin/env bash
# Configures (once) and builds Ferrowick in build/ (or $FERROWICK_BUILD_DIR).
# Extra arguments go to the configure, e.g. -DFERROWICK_SANITIZE=ON (also to
# an existing build folder, so a later -DFERROWICK_WERROR=ON takes effect).
# FERROWICK_BUILD_TARGETS limits the build to some targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FERROWICK_BUILD_DIR:-$root/build}"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
elif (( $# > 0 )); then
    cmake "$build" "$@" >/dev/null
fi
targets=()
if [[ -n "${FERROWICK_BUILD_TARGETS:-}" ]]; then
    read -r -a names <<< "$FERROWICK_BUILD_TARGETS"
    targets=(--target "${names[@]}")
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
