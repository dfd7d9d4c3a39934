# shellcheck shell=bash
# Sourced by the scripts that run the program, its tests or its benchmarks away
# from the user's own settings, keyring and runtime folders.

# throwaway_home WORK: makes home, config, data, cache and runtime folders in
# WORK and points HOME and the XDG_* variables at them.
throwaway_home() {
    local work="$1"
    mkdir -p "$work"/{home,config,data,cache,runtime}
    chmod 700 "$work/runtime"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
    export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
}
