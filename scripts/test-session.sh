#!/usr/bin/env bash
# Runs inside the private D-Bus session of test.sh: starts the services, runs
# ctest, stops the services.
set -euo pipefail
root="$1"
build="$FERROWICK_BUILD_DIR"

# Unlocked keyring with an empty password, so no prompt can ever wait.
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

services=()
stop_services() {
    for (( i=${#services[@]}-1; i>=0; i-- )); do
        "${services[$i]}" stop || true
    done
}
trap stop_services EXIT

if [[ -x "$root/scripts/test-sshd.sh" ]]; then
    # Exports FERROWICK_TEST_SSH_* for the remote tests.
    source "$root/scripts/test-sshd.sh" start
    services+=("$root/scripts/test-sshd.sh")
fi

cd "$build"
# shellcheck disable=SC2086
ctest --output-on-failure --timeout 600 -j "$(nproc)" ${FERROWICK_TEST_ARGS:-}
