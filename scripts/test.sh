#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite against real
# services (Secret Service, sshd on 127.0.0.1), in a throwaway home.
# FERROWICK_TEST_ARGS are passed to ctest (e.g. "-R engine").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --test

export FERROWICK_BUILD_DIR="${FERROWICK_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" -DFERROWICK_WERROR=ON

work="$(mktemp -d /tmp/ferrowick-test.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config,data,cache,runtime}
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
export FERROWICK_TEST_WORK="$work"
unset DISPLAY WAYLAND_DISPLAY

# A private session bus for the keyring; everything started inside ends with it.
dbus-run-session -- "$root/scripts/test-session.sh" "$root"
