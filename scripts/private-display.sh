# shellcheck shell=bash
# Sourced by the scripts that show the real program: a private X server.

# stop_processes: stops the processes listed in the caller's `pids`, newest first.
stop_processes() {
    for (( i=${#pids[@]}-1; i>=0; i-- )); do
        kill "${pids[$i]}" 2>/dev/null || true
        wait "${pids[$i]}" 2>/dev/null || true
    done
}

# start_private_display WORK [SIZE]: starts Xvfb on the first free display
# from :99 on, logging to WORK/xvfb.log, exports DISPLAY and sets
# private_display_pid; the caller stops that process.
start_private_display() {
    local work="$1" size="${2:-1280x800}" display=99
    while [[ -e "/tmp/.X11-unix/X$display" || -e "/tmp/.X$display-lock" ]]; do
        display=$((display + 1))
    done
    export DISPLAY=":$display"
    Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    private_display_pid=$!
    for _ in $(seq 50); do
        [[ -e "/tmp/.X11-unix/X$display" ]] && break
        sleep 0.1
    done
}

# window_named NAME: prints the id of the program's top-level window titled
# NAME (Qt may add the application name after a dash) once it is mapped, then
# waits one second more for its first paint.
window_named() {
    local name="$1" id
    for _ in $(seq 100); do
        id="$(xwininfo -root -tree 2>/dev/null \
            | grep -E "\"$name( — Ferrowick)?\": \(\"ferrowick\"" | awk '{ print $1 }' | head -n 1 || true)"
        if [[ -n "$id" ]]; then
            sleep 1
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "no window named $name appeared" >&2
    return 1
}

# start_program_display WORK: a throwaway home in WORK and a private X server
# for the real program (xcb); the caller stops private_display_pid.
start_program_display() {
    local work="$1"
    # shellcheck source=scripts/throwaway-home.sh
    source "$root/scripts/throwaway-home.sh"
    throwaway_home "$work"
    unset WAYLAND_DISPLAY SESSION_MANAGER
    export QT_QPA_PLATFORM=xcb
    start_private_display "$work"
}
