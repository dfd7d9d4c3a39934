#!/usr/bin/env bash
# Runs inside a private D-Bus session of test.sh: starts the services, runs
# ctest in $FERROWICK_BUILD_DIR with the given arguments, stops the services.
set -euo pipefail
root="$1"
shift

if [[ "${FERROWICK_TEST_SECRET_SERVICE:-1}" == 1 ]]; then
    # Unlocked keyring with an empty password, so no prompt can ever wait.
    eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
else
    # No Secret Service at all: password reads and writes fail fast.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$FERROWICK_TEST_WORK/no-such-bus"
fi

# Exports FERROWICK_TEST_SSH_* for the remote tests.
source "$root/scripts/test-sshd.sh" start
trap '"$root/scripts/test-sshd.sh" stop' EXIT

cd "$FERROWICK_BUILD_DIR"
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
