#!/usr/bin/env bash
# Cold start of the window role: time from launching `quorvanel` to its main
# window's first frame on screen, and the window process's resident memory
# once it has settled. Median of RUNS launches, each with a fresh home, under
# the caller's X server (run it through scripts/with-session).
#
#   scripts/with-session bench/ui/window_cold_start.sh [runs]
#
# Exit status 1 when a target is missed.
set -euo pipefail

RUNS=${1:-10}
PROGRAM="${BUILD_DIR:-build}/app/quorvanel"
START_TARGET_MS=1000
RSS_TARGET_MB=150
SETTLE_S=2

[ -n "${DISPLAY:-}" ] || { echo "needs an X server: run through scripts/with-session" >&2; exit 2; }
export QT_QPA_PLATFORM=xcb
export QT_LOGGING_RULES="com.quorvanel.Startup.debug=true"
export QUORVANEL_SKIP_WEBSITE_SETUP=1
export QUORVANEL_KEYCHAIN=file

starts=()
rss=()
for run in $(seq "$RUNS"); do
    home=$(mktemp -d)
    log="$home/log"
    begin=$(date +%s%N)
    QUORVANEL_HOME="$home" "$PROGRAM" 2>"$log" &
    pid=$!
    shown=""
    for _ in $(seq 400); do
        if grep -q "step: window shown" "$log"; then shown=$(date +%s%N); break; fi
        sleep 0.005
    done
    [ -n "$shown" ] || { echo "run $run: no window within 2 s" >&2; kill "$pid"; exit 1; }
    starts+=($(( (shown - begin) / 1000000 )))
    sleep "$SETTLE_S"
    rss+=($(awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/$pid/status"))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    # Quitting leaves an agent behind, as it should; it is ours to stop here.
    if [ -f "$home/data/enforcer.pid" ]; then
        kill "$(cut -d' ' -f1 "$home/data/enforcer.pid")" 2>/dev/null || true
    fi
    rm -rf "$home"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
start_median=$(median "${starts[@]}")
rss_median=$(median "${rss[@]}")
echo "cold start to first frame: median ${start_median} ms over ${RUNS} runs (target <= ${START_TARGET_MS} ms): ${starts[*]}"
echo "window process RSS after ${SETTLE_S} s: median ${rss_median} MiB (target <= ${RSS_TARGET_MB} MiB): ${rss[*]}"
[ "$start_median" -le "$START_TARGET_MS" ] && [ "$rss_median" -le "$RSS_TARGET_MB" ]
