# shellcheck shell=bash
# Sourced by the scripts that show the real program: a private X server.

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

# wait_for_window NAME: waits until a window of that name is mapped
# (xwininfo when present), then one second more for its first paint.
wait_for_window() {
    local name="$1"
    for _ in $(seq 100); do
        if ! command -v xwininfo >/dev/null; then sleep 3; return 0; fi
        if xwininfo -root -tree 2>/dev/null | grep -q "\"$name\""; then sleep 1; return 0; fi
        sleep 0.1
    done
    echo "no window named $name appeared" >&2
    return 1
}
