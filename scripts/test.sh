#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite against real
# services (Secret Service, sshd on 127.0.0.1), in a throwaway home. Then runs
# it again built with AddressSanitizer+UBSan, and the threaded tests with
# ThreadSanitizer (FERROWICK_SANITIZERS=0 skips both).
# FERROWICK_TEST_ARGS are passed to ctest (e.g. "-R engine").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/throwaway-home.sh
source "$root/scripts/throwaway-home.sh"
"$root/scripts/install-deps.sh" --test

# Tests that run code on threads of our own: the file watcher, the SSH client.
# (The expression engine's worker calls run on a QThreadPool, whose hand-over
# of a task ThreadSanitizer cannot see.)
threaded_tests="engine_tst_MainThreadQueue engine_tst_LocalTailPrefetch engine_tst_TextHandOver engine_tst_LogViewModelFollow engine_tst_LogViewModelRemote remote_tst_SSHClient remote_tst_TestConnection remote_tst_KnownHostKeyStore"

# run_suite BUILD_DIR [CTEST_ARGS...]: one private D-Bus session with a fresh
# keyring and sshd, in a fresh throwaway home.
run_suite() {
    local build="$1"
    shift
    local work
    work="$(mktemp -d /tmp/ferrowick-test.XXXXXX)"
    local status=0
    (
        throwaway_home "$work"
        export FERROWICK_TEST_WORK="$work" FERROWICK_BUILD_DIR="$build"
        unset DISPLAY WAYLAND_DISPLAY
        dbus-run-session -- "$root/scripts/test-session.sh" "$root" "$@"
    ) || status=$?
    rm -rf "$work"
    return "$status"
}

build="${FERROWICK_BUILD_DIR:-$root/build}"
FERROWICK_BUILD_DIR="$build" "$root/scripts/build.sh" -DFERROWICK_WERROR=ON
# shellcheck disable=SC2086
run_suite "$build" ${FERROWICK_TEST_ARGS:-}

if [[ "${FERROWICK_SANITIZERS:-1}" != 0 ]]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
    FERROWICK_BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" \
        -DFERROWICK_WERROR=ON -DFERROWICK_SANITIZE=ON -DFERROWICK_BENCH=OFF
    # shellcheck disable=SC2086
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        run_suite "$root/build-asan" ${FERROWICK_TEST_ARGS:-}

    echo "== ThreadSanitizer (threaded tests)"
    FERROWICK_BUILD_DIR="$root/build-tsan" FERROWICK_BUILD_TARGETS="$threaded_tests" "$root/scripts/build.sh" \
        -DFERROWICK_WERROR=ON -DFERROWICK_TSAN=ON -DFERROWICK_BENCH=OFF
    # Qt is not instrumented: what its own threads (QtDBus's connection) do
    # through its futexes is not taken for our races.
    # Without a Secret Service: libsecret's glib threads synchronise in ways
    # ThreadSanitizer cannot see (uninstrumented), and pass an eventfd between
    # them that no suppression by function can name.
    FERROWICK_TEST_SECRET_SERVICE=0 \
    TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:ignore_noninstrumented_modules=1:die_after_fork=0:halt_on_error=1:second_deadlock_stack=1" \
        run_suite "$root/build-tsan" -R "^(${threaded_tests// /|})\$"
fi
