#!/usr/bin/env bash
# Installs the Debian packages that Ferrowick needs to build, run and test.
# Only missing packages are installed; a second run installs nothing.
# --test adds what the tests and screenshots need, --dark the dark desktop theme.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
    qtkeychain-qt6-dev libsecret-1-0 libssh-dev libpcre2-dev libbenchmark-dev
    fonts-dejavu-core adwaita-icon-theme libicu-dev
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(
        dbus dbus-daemon gnome-keyring libsecret-tools
        openssh-server openssh-client
        xvfb xauth x11-utils imagemagick xdotool at-spi2-core
        iproute2 iptables procps psmisc
    )
fi
# The dark desktop theme of scripts/screenshot.sh --dark.
if [[ "${1:-}" == "--dark" ]]; then
    packages+=(qt6-gtk-platformtheme gnome-themes-extra)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if (( ${#missing[@]} == 0 )); then
    exit 0
fi

sudo=""
if (( EUID != 0 )); then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
