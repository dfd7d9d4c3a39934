#!/usr/bin/env bash
# Starts the real program on the sample log in a private X server (Xvfb) and
# saves screenshots/main-window.png, then opens its preferences with Ctrl+,
# as a user would and saves screenshots/preferences.png (the "Général" tab).
# Settings, keyring and runtime folders are throwaway ones, so the user's own
# are never touched.
# FERROWICK_BUILD_DIR selects the build (default build/); the program is
# built first when it is missing.
# --dark takes the same two under GTK's dark Adwaita theme (Qt's gtk3 platform
# theme) and saves them as main-window-dark.png and preferences-dark.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
suffix=""
if [[ "${1:-}" == "--dark" ]]; then
    suffix="-dark"
    for package in qt6-gtk-platformtheme gnome-themes-extra; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || { echo "missing $package: run scripts/install-deps.sh --dark" >&2; exit 1; }
    done
    export GTK_THEME=Adwaita:dark QT_QPA_PLATFORMTHEME=gtk3
fi
build="${FERROWICK_BUILD_DIR:-$root/build}"
program="$build/src/app/ferrowick"
shots="$root/screenshots"
if [[ ! -x "$program" ]]; then
    "$root/scripts/build.sh"
fi
for tool in Xvfb import xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --test" >&2; exit 1; }
done
mkdir -p "$shots"

work="$(mktemp -d /tmp/ferrowick-shot.XXXXXX)"
pids=()
cleanup() {
    if declare -F stop_processes >/dev/null; then stop_processes; fi
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/private-display.sh
source "$root/scripts/private-display.sh"
start_program_display "$work"
pids+=("$private_display_pid")

"$program" "$root/resources/sample-php-error.log" >"$work/ferrowick.log" 2>&1 &
pids+=($!)
main="$(window_named "Ferrowick")"
import -window "$main" "$shots/main-window$suffix.png"
echo "saved $shots/main-window$suffix.png"

# The preferences, opened from the keyboard on the General tab (the first
# launch of a fresh home shows it).
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers ctrl+comma
preferences="$(window_named "Général")"
import -window "$preferences" "$shots/preferences$suffix.png"
echo "saved $shots/preferences$suffix.png"

# Further shots (the preferences window's tabs) come from their own script,
# run on the same display.
if [[ -z "$suffix" && -x "$root/scripts/screenshot-preferences.sh" ]]; then
    FERROWICK_SCREENSHOT_DIR="$shots" FERROWICK_BUILD_DIR="$build" \
        "$root/scripts/screenshot-preferences.sh"
fi
