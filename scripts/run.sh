#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests or benchmarks,
# which scripts/test.sh and scripts/bench.sh build), and starts Ferrowick on
# the sample log (or on the files given as arguments).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
FERROWICK_BUILD_TARGETS=ferrowick "$root/scripts/build.sh"
build="${FERROWICK_BUILD_DIR:-$root/build}"
if (( $# == 0 )); then
    set -- "$root/resources/sample-php-error.log"
fi
exec "$build/src/app/ferrowick" "$@"
