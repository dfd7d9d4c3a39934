#!/usr/bin/env bash
# Installs what is missing, builds, and starts Ferrowick on the sample log
# (or on the files given as arguments).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${FERROWICK_BUILD_DIR:-$root/build}"
if (( $# == 0 )); then
    set -- "$root/resources/sample-php-error.log"
fi
exec "$build/src/app/ferrowick" "$@"
