#!/usr/bin/env bash
# Measures the CPU time that the real program spends while it only waits, in a
# private X server with throwaway settings and keyring:
#   - a local log open (the sample log);
#   - a remote log over SSH that sends nothing more: a remote favourite on the
#     private test sshd, handed over at launch (its glow pulses meanwhile).
# Each figure is the process's utime+stime from /proc/<pid>/stat over
# FERROWICK_IDLE_SECONDS (default 10) once the window has settled, as a share
# of one core, followed by a GOAL line like the benchmarks'. A screenshot of
# each state goes to screenshots/idle-*.png.
#
#   scripts/measure-idle-cpu.sh [PROGRAM]     (default build/src/app/ferrowick)
#
# Needs root for the private sshd (scripts/test-sshd.sh) and the packages of
# scripts/install-deps.sh --test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-${FERROWICK_BUILD_DIR:-$root/build}/src/app/ferrowick}"
seconds="${FERROWICK_IDLE_SECONDS:-10}"
goal_percent=5

if [[ "${1:-}" != --in-session ]]; then
    [[ -x "$program" ]] || { echo "no program at $program: run scripts/build.sh" >&2; exit 1; }
    (( EUID == 0 )) || { echo "must run as root (private sshd)" >&2; exit 1; }
    for tool in Xvfb xwininfo import dbus-run-session gnome-keyring-daemon; do
        command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --test" >&2; exit 1; }
    done
    work="$(mktemp -d /tmp/ferrowick-idle.XXXXXX)"
    status=0
    FERROWICK_IDLE_WORK="$work" FERROWICK_IDLE_PROGRAM="$(realpath "$program")" \
        dbus-run-session -- "$0" --in-session || status=$?
    rm -rf "$work"
    exit "$status"
fi

# --- inside a private D-Bus session
program="$FERROWICK_IDLE_PROGRAM"
work="$FERROWICK_IDLE_WORK"
shots="$root/screenshots"
mkdir -p "$shots"
pids=()
cleanup() {
    if declare -F stop_processes >/dev/null; then stop_processes; fi
    "$root/scripts/test-sshd.sh" stop >/dev/null 2>&1 || true
}
trap cleanup EXIT

# Unlocked keyring with an empty password, so no prompt can ever wait.
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# shellcheck source=scripts/private-display.sh
source "$root/scripts/private-display.sh"
start_program_display "$work"
pids+=("$private_display_pid")
source "$root/scripts/test-sshd.sh" start 2>/dev/null

# The remote log, readable by the test user, and a favourite naming it on the
# test server (its password in the record, as older settings held it).
remote_log="$FERROWICK_TEST_SSH_SHARE/remote.log"
head -n 50 "$root/resources/sample-php-error.log" > "$remote_log"
chmod 644 "$remote_log"
server_id="$(cat /proc/sys/kernel/random/uuid)"
favorite_id="$(cat /proc/sys/kernel/random/uuid)"
servers="[{\"id\":\"$server_id\",\"name\":\"Serveur de test\",\"host\":\"$FERROWICK_TEST_SSH_HOST\",\"port\":$FERROWICK_TEST_SSH_PORT,\"username\":\"$FERROWICK_TEST_SSH_USER\",\"password\":\"$FERROWICK_TEST_SSH_PASSWORD\"}]"
favorites="[{\"id\":\"$favorite_id\",\"name\":\"Distant\",\"path\":\"$remote_log\",\"serverId\":\"$server_id\"}]"
ini_value() { # QSettings' INI form of a byte array
    local text="@ByteArray($1)"
    printf '"%s"' "${text//\"/\\\"}"
}
mkdir -p "$XDG_CONFIG_HOME/Ferrowick"
{
    echo "[General]"
    echo "Favorites=$(ini_value "$favorites")"
    echo "RemoteServers=$(ini_value "$servers")"
} > "$XDG_CONFIG_HOME/Ferrowick/Ferrowick.conf"

ticks() { # utime + stime of a process, in clock ticks
    local stat
    stat="$(cat "/proc/$1/stat")"
    read -r -a fields <<< "${stat##*) }"
    echo $(( fields[11] + fields[12] ))
}
hz="$(getconf CLK_TCK)"

# measure NAME LABEL FILE: starts the program on FILE, lets it settle, then
# prints its share of one core over the measuring time.
measure() {
    local name="$1" label="$2" file="$3"
    "$program" "$file" >"$work/$name.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    window_named "Ferrowick" >/dev/null
    sleep 3
    import -window root "$shots/idle-$name.png"
    local before after
    before="$(ticks "$pid")"
    sleep "$seconds"
    after="$(ticks "$pid")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    unset 'pids[${#pids[@]}-1]'
    local percent
    percent="$(awk -v t="$(( after - before ))" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }')"
    echo "$label: $percent % of one core over $seconds s ($(( after - before )) ticks at $hz Hz)"
    local met=missed
    awk -v p="$percent" -v g="$goal_percent" 'BEGIN { exit !(p < g) }' && met=met
    goals+=("GOAL idle_cpu_$name $percent $goal_percent % $met")
}

goals=()
measure local "local log open" "$root/resources/sample-php-error.log"
measure remote "remote log streaming nothing (glow on)" "$remote_log"
grep -h "Remote Streaming\|Erreur\|SSH" "$work/remote.log" | head -n 5 || true
printf '%s\n' "${goals[@]}"
