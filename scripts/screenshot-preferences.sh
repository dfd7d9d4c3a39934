#!/usr/bin/env bash
# Draws the preferences window on each of its three tabs, with a few rows, in a
# private X server (Xvfb) and saves screenshots/preferences-<tab>.png.
# Settings and keyring are throwaway ones. FERROWICK_BUILD_DIR selects the
# build (default build/). Run from scripts/screenshot.sh (FERROWICK_SCREENSHOT_DIR
# set), it draws on that script's display and saves into its folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FERROWICK_BUILD_DIR:-$root/build}"
shots="${FERROWICK_SCREENSHOT_DIR:-$root/screenshots}"
program="$build/tests/preferences/screenshot_preferences"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target screenshot_preferences
mkdir -p "$shots"

work="$(mktemp -d /tmp/ferrowick-prefs-shot.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/throwaway-home.sh
source "$root/scripts/throwaway-home.sh"
throwaway_home "$work"
unset WAYLAND_DISPLAY SESSION_MANAGER
export QT_QPA_PLATFORM=xcb

# A private session bus with an unlocked keyring, so no password prompt can wait.
with_keyring='eval "$(printf "\n" | gnome-keyring-daemon --unlock --components=secrets)"; export GNOME_KEYRING_CONTROL; exec "$@"'
if [[ -n "${FERROWICK_SCREENSHOT_DIR:-}" && -n "${DISPLAY:-}" ]]; then
    dbus-run-session -- bash -c "$with_keyring" _ "$program" "$shots"
else
    command -v xvfb-run >/dev/null || { echo "missing xvfb-run: run scripts/install-deps.sh --test" >&2; exit 1; }
    unset DISPLAY
    dbus-run-session -- bash -c "$with_keyring" _ \
        xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$program" "$shots"
fi
