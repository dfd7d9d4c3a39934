#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and runs every bench_*
# executable, printing each figure next to the reference measured in the same run,
# then the goals they recorded. Extra arguments go to every benchmark (e.g.
# --benchmark_filter=Render).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --test
build="${FERROWICK_BENCH_DIR:-$root/build-bench}"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DFERROWICK_BENCH=ON
fi
mapfile -t benches < <(cd "$root/bench" && ls bench_*.cpp 2>/dev/null | sed 's/\.cpp$//')
if (( ${#benches[@]} == 0 )); then
    echo "no benchmarks in $root/bench" >&2
    exit 1
fi
# The program timed by the cold-open bench, and lnav, its reference (the
# bench skips that goal, saying so, when lnav cannot be installed).
cmake --build "$build" --parallel "$(nproc)" --target "${benches[@]}" ferrowick_first_paint
if ! command -v lnav >/dev/null 2>&1; then
    if (( EUID == 0 )) && { apt-get install -y lnav >/dev/null 2>&1 \
        || { apt-get update >/dev/null 2>&1 && apt-get install -y lnav >/dev/null 2>&1; }; }; then
        echo "(lnav installed from Debian for the cold-open bench)"
    else
        echo "(lnav could not be installed: the cold-open bench will skip its goal)"
    fi
fi

export QT_QPA_PLATFORM=offscreen

# A throwaway home, and the private sshd for the SSH streaming benchmark.
work="$(mktemp -d /tmp/ferrowick-bench.XXXXXX)"
# shellcheck source=scripts/throwaway-home.sh
source "$root/scripts/throwaway-home.sh"
throwaway_home "$work"
export FERROWICK_TEST_WORK="$work"
cleanup() {
    "$root/scripts/test-sshd.sh" stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
if (( EUID == 0 )); then
    source "$root/scripts/test-sshd.sh" start
else
    echo "(not root: the SSH streaming benchmark will skip)"
fi
echo "Each figure: ms per run, ref_ms = decoding the same 2 MiB and counting its line feeds,"
echo "x_ref = the figure divided by that reference; floor_ms = reading the same 2 MiB from the"
echo "page cache and counting its line feeds with memchr, x_floor = the figure over that floor."
goals="$work/goals.txt"
: > "$goals"
for bench in "${benches[@]}"; do
    echo
    echo "== $bench"
    "$build/bench/$bench" --benchmark_counters_tabular=true "$@" | tee "$work/$bench.out"
    grep '^GOAL ' "$work/$bench.out" >> "$goals" || true
done
echo
echo "== Goals"
cat "$goals"
