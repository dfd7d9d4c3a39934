#!/usr/bin/env bash
# A private OpenSSH server on 127.0.0.1 for the remote tests and benchmarks.
#
#   source scripts/test-sshd.sh start   starts it and exports FERROWICK_TEST_SSH_*
#   scripts/test-sshd.sh start          the same, printing the export lines instead
#   scripts/test-sshd.sh stop           stops it (and every extra instance) and cleans up
#   scripts/test-sshd.sh instance NAME KEYTYPE [PORT]
#                                       starts one more server with a fresh host key of
#                                       KEYTYPE (ed25519, ecdsa, rsa), on PORT or a free
#                                       port; prints "PORT PID". Its files are in
#                                       $FERROWICK_TEST_SSH_DIR/instances/NAME.
#
# Needs root (it creates the test user and runs sshd). Each start creates a test user
# of its own (ferrowick-test-XXXXXXXX, home in the server's folder), so that several
# test runs side by side never change each other's password or lock each other out.
# The user logs in with a random password that only the exported variables hold; it
# is deleted on stop. The server listens on 127.0.0.1 only.

ferrowick_sshd_user_prefix=ferrowick-test-

ferrowick_sshd_fail() {
    echo "test-sshd: $*" >&2
    return 1
}

ferrowick_sshd_listening() {
    [[ -n "$(ss -Hltn "sport = :$1" 2>/dev/null)" ]]
}

# Below the kernel's ephemeral range: a port that a test found free with bind(0),
# or the source port of a connection, is never one of ours, and a server started
# again on its port finds it free.
ferrowick_sshd_free_port() {
    local port low _high last=32767
    if read -r low _high < /proc/sys/net/ipv4/ip_local_port_range && (( low > 20100 )); then
        last=$(( low - 1 ))
    fi
    for _ in $(seq 1 50); do
        port=$(shuf -i "20000-$last" -n 1)
        if ! ferrowick_sshd_listening "$port"; then
            echo "$port"
            return 0
        fi
    done
    ferrowick_sshd_fail "no free port found"
}

# Writes the configuration of one server in DIR and starts it on PORT.
# Prints the pid; fails when it does not listen within 5 seconds.
ferrowick_sshd_launch() {
    local dir="$1" port="$2" state="$3" user
    user=$(cat "$state/user") || ferrowick_sshd_fail "no test user in $state" || return 1
    cat > "$dir/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
PermitEmptyPasswords no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile $state/authorized_keys
StrictModes no
PermitRootLogin no
AllowUsers $user
MaxAuthTries 6
MaxStartups 100
MaxSessions 50
LoginGraceTime 60
UseDNS no
PrintMotd no
PrintLastLog no
PermitTTY yes
X11Forwarding no
AllowTcpForwarding no
AllowAgentForwarding no
LogLevel VERBOSE
EOF
    rm -f "$dir/sshd.pid"
    /usr/sbin/sshd -t -f "$dir/sshd_config" || ferrowick_sshd_fail "invalid sshd configuration in $dir" || return 1
    # sshd re-executes itself, so it needs its absolute path.
    /usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" </dev/null >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        if [[ -s "$dir/sshd.pid" ]] && ferrowick_sshd_listening "$port"; then
            echo "$pid"
            return 0
        fi
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    return 1
}

# Starts a server with a new host key of KEYTYPE in DIR, on PORT or on a free
# port (retried if another process takes it first). Prints "PORT PID".
ferrowick_sshd_start_in() {
    local dir="$1" keytype="$2" port="${3:-}" state="$4"
    mkdir -p "$dir"
    chmod 700 "$dir"
    rm -f "$dir/host_key" "$dir/host_key.pub"
    ssh-keygen -q -t "$keytype" -N '' -C "ferrowick-test-host" -f "$dir/host_key" >/dev/null \
        || ferrowick_sshd_fail "cannot make a $keytype host key" || return 1
    local pid attempt
    if [[ -n "$port" ]]; then
        # A port given back by a server that was just stopped: wait until it is free.
        for _ in $(seq 1 100); do
            ferrowick_sshd_listening "$port" || break
            sleep 0.05
        done
        pid=$(ferrowick_sshd_launch "$dir" "$port" "$state") \
            || ferrowick_sshd_fail "sshd did not start on port $port (see $dir/sshd.log)" || return 1
    else
        for attempt in 1 2 3 4 5; do
            port=$(ferrowick_sshd_free_port) || return 1
            if pid=$(ferrowick_sshd_launch "$dir" "$port" "$state"); then
                break
            fi
            pid=""
        done
        [[ -n "$pid" ]] || ferrowick_sshd_fail "sshd did not start (see $dir/sshd.log)" || return 1
    fi
    echo "$port $pid"
}

# Runs a shadow-suite command, again while another run holds the password files' lock.
ferrowick_sshd_retry() {
    for _ in $(seq 1 20); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

# Ends what is left of a test user's processes (its sshd sessions), then deletes it.
ferrowick_sshd_delete_user() {
    local user="$1" pid
    [[ "$user" == "$ferrowick_sshd_user_prefix"* ]] || return 0
    id -u "$user" >/dev/null 2>&1 || return 0
    usermod --lock "$user" >/dev/null 2>&1 || true
    for _ in $(seq 1 50); do
        local pids
        pids=$(ps -o pid= -u "$user" 2>/dev/null || true)
        [[ -z "$pids" ]] && break
        for pid in $pids; do
            kill -KILL "$pid" 2>/dev/null || true
        done
        sleep 0.1
    done
    ferrowick_sshd_retry userdel "$user" >/dev/null 2>&1 || echo "test-sshd: could not delete the test user $user" >&2
}

# Test users of runs that ended without stop (their folder is gone).
ferrowick_sshd_delete_stale_users() {
    local user home
    while IFS=: read -r user _ _ _ _ home _; do
        [[ "$user" == "$ferrowick_sshd_user_prefix"* && "$home" == /tmp/ferrowick-sshd.*/home ]] || continue
        [[ -d "$home" ]] || ferrowick_sshd_delete_user "$user"
    done < <(getent passwd)
}

# Creates this run's test user with its home in STATE and PASSWORD; writes its name
# to STATE/user.
ferrowick_sshd_prepare_user() {
    local state="$1" password="$2" user suffix
    for _ in $(seq 1 10); do
        suffix=$(head -c 64 /dev/urandom | tr -dc 'a-z0-9' | head -c 8)
        user="$ferrowick_sshd_user_prefix$suffix"
        [[ ${#suffix} == 8 ]] && ! id -u "$user" >/dev/null 2>&1 && break
        user=""
    done
    [[ -n "$user" ]] || ferrowick_sshd_fail "no free test user name" || return 1
    mkdir -p "$state/home"
    ferrowick_sshd_retry useradd --no-create-home --home-dir "$state/home" --shell /bin/bash --user-group \
        "$user" || ferrowick_sshd_fail "cannot create the test user" || return 1
    printf '%s\n' "$user" > "$state/user"
    chown "$user:" "$state/home"
    chmod 755 "$state/home"
    # The password goes through standard input, never through arguments.
    printf '%s:%s\n' "$user" "$password" | ferrowick_sshd_retry chpasswd \
        || ferrowick_sshd_fail "cannot set the test user's password" || return 1
}

ferrowick_sshd_start() {
    (( EUID == 0 )) || ferrowick_sshd_fail "must run as root" || return 1
    [[ -x /usr/sbin/sshd ]] || ferrowick_sshd_fail "openssh-server is not installed" || return 1
    mkdir -p -m 0755 /run/sshd

    local state
    state=$(mktemp -d /tmp/ferrowick-sshd.XXXXXX) || return 1
    if ! ferrowick_sshd_start_in_state "$state"; then
        FERROWICK_TEST_SSH_DIR="$state" ferrowick_sshd_stop
        return 1
    fi
}

ferrowick_sshd_start_in_state() {
    local state="$1"
    # The test user reaches share/ inside; nothing else here is readable by it.
    chmod 711 "$state"
    mkdir -p "$state/share" "$state/instances"
    chmod 700 "$state/instances"

    ferrowick_sshd_delete_stale_users
    local password user
    password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
    ferrowick_sshd_prepare_user "$state" "$password" || return 1
    user=$(cat "$state/user")
    chown "$user:" "$state/share"
    chmod 755 "$state/share"

    # Key pair for the OpenSSH client's reference login in the benchmarks.
    ssh-keygen -q -t ed25519 -N '' -C "ferrowick-test-client" -f "$state/client_key" >/dev/null
    cp "$state/client_key.pub" "$state/authorized_keys"
    chmod 644 "$state/authorized_keys"

    local started port pid
    started=$(ferrowick_sshd_start_in "$state/main" ed25519 "" "$state") || return 1
    read -r port pid <<<"$started"
    printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1,2 "$state/main/host_key.pub")" \
        > "$state/known_hosts"

    export FERROWICK_TEST_SSH_HOST=127.0.0.1
    export FERROWICK_TEST_SSH_PORT="$port"
    export FERROWICK_TEST_SSH_USER="$user"
    export FERROWICK_TEST_SSH_PASSWORD="$password"
    export FERROWICK_TEST_SSH_DIR="$state"
    export FERROWICK_TEST_SSH_SHARE="$state/share"
    export FERROWICK_TEST_SSH_PID="$pid"
    export FERROWICK_TEST_SSH_LOG="$state/main/sshd.log"
    export FERROWICK_TEST_SSH_KEY="$state/client_key"
    export FERROWICK_TEST_SSH_KNOWN_HOSTS="$state/known_hosts"
    export FERROWICK_TEST_SSH_SCRIPT
    FERROWICK_TEST_SSH_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
    echo "test-sshd: listening on 127.0.0.1:$port (pid $pid)" >&2
}

ferrowick_sshd_stop_pidfile() {
    local pidfile="$1" pid
    [[ -s "$pidfile" ]] || return 0
    pid=$(cat "$pidfile")
    [[ "$pid" =~ ^[0-9]+$ ]] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
}

ferrowick_sshd_stop() {
    local state="${FERROWICK_TEST_SSH_DIR:-}"
    if [[ -n "$state" && -d "$state" && "$state" == /tmp/ferrowick-sshd.* ]]; then
        local pidfile
        for pidfile in "$state"/instances/*/sshd.pid "$state/main/sshd.pid"; do
            ferrowick_sshd_stop_pidfile "$pidfile"
        done
        if [[ -s "$state/user" ]]; then
            ferrowick_sshd_delete_user "$(cat "$state/user")"
        fi
        rm -rf "$state"
    fi
}

ferrowick_sshd_instance() {
    local name="$1" keytype="$2" port="${3:-}"
    local state="${FERROWICK_TEST_SSH_DIR:-}"
    [[ -n "$state" && -d "$state" ]] || ferrowick_sshd_fail "no running test sshd" || return 1
    [[ "$name" =~ ^[A-Za-z0-9._-]+$ ]] || ferrowick_sshd_fail "bad instance name" || return 1
    case "$keytype" in ed25519|ecdsa|rsa) ;; *) ferrowick_sshd_fail "bad key type" || return 1 ;; esac
    ferrowick_sshd_start_in "$state/instances/$name" "$keytype" "$port" "$state"
}

ferrowick_sshd_main() {
    case "${1:-}" in
        start)
            ferrowick_sshd_start || return 1
            if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
                local var
                for var in HOST PORT USER PASSWORD DIR SHARE PID LOG KEY KNOWN_HOSTS SCRIPT; do
                    var="FERROWICK_TEST_SSH_$var"
                    printf 'export %s=%q\n' "$var" "${!var}"
                done
            fi
            ;;
        stop) ferrowick_sshd_stop ;;
        instance)
            shift
            ferrowick_sshd_instance "$@"
            ;;
        *)
            echo "usage: test-sshd.sh start|stop|instance NAME KEYTYPE [PORT]" >&2
            return 2
            ;;
    esac
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    set -euo pipefail
    ferrowick_sshd_main "$@"
else
    ferrowick_sshd_main "$@" || return 1
fi
