#!/usr/bin/env bash
# What the window costs while the user only looks at it (or does not): CPU
# (percent of one core) and resident memory of the real program over a
# measured span, in each state a user leaves it in, against the targets. The
# program draws with Qt Quick's software renderer here unless the caller set
# QT_QUICK_BACKEND; each state starts from a fresh QUORVANEL_HOME.
#
#   scripts/with-session bench/ui/window_motion_cost.sh [seconds] [state ...]
#
# States (all by default):
#   home            on Home, in the winter season, the decorations on
#   home-minimised  the same, minimised
#   home-hidden     the same, moved out of sight (unmapped, as on another workspace)
#   home-covered    the same, behind another window that covers the whole screen
#   home-still      on Home with reduce motion (the baseline)
#   home-plain      on Home with the winter switch off (as out of season)
#   progress        the Progress page (its cards over the snow), in season
#   settings        the Settings page, in season
#   onboarding      the introduction's sky, in season
# Exit status 1 when a target is missed.
set -euo pipefail

SECONDS_TO_MEASURE=${1:-30}
[ $# -gt 0 ] && shift
STATES=("$@")
[ ${#STATES[@]} -gt 0 ] || STATES=(home home-minimised home-hidden home-covered home-still home-plain progress settings onboarding)
BUILD=${BUILD_DIR:-build}
PROGRAM=${PROGRAM:-$BUILD/app/quorvanel}
SEED="$BUILD/bench/ui/ui_window_state_seed"
SHOWN_TARGET=5     # percent of one core, any page, decorations animating
UNSEEN_TARGET=0.5  # minimised or hidden: nothing to draw
SETTLE_S=4

[ -n "${DISPLAY:-}" ] || { echo "needs an X server: run through scripts/with-session" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 2; }
export QT_QPA_PLATFORM=xcb
export QT_LOGGING_RULES="com.quorvanel.Startup.debug=true"
export QUORVANEL_SKIP_WEBSITE_SETUP=1
export QUORVANEL_KEYCHAIN=file
TICKS=$(getconf CLK_TCK)

failed=0
echo "load: $(uptime)"
for state in "${STATES[@]}"; do
    home=$(mktemp -d)
    log="$home/log"
    page=home winter=on reduce=0 target=$SHOWN_TARGET
    case "$state" in
        home) ;;
        home-minimised|home-hidden|home-covered) target=$UNSEEN_TARGET ;;
        home-still) reduce=1 ;;
        home-plain) winter=off ;;
        onboarding) page=onboarding ;;
        progress|settings) ;;
        *) echo "unknown state $state" >&2; exit 2 ;;
    esac
    QUORVANEL_HOME="$home" "$SEED" "$page" "$winter"
    : >"$log" # before the program starts, so the wait below never reads a missing file
    QUORVANEL_HOME="$home" QUORVANEL_REDUCE_MOTION=$reduce "$PROGRAM" 2>"$log" &
    pid=$!
    for _ in $(seq 200); do
        grep -q "step: window shown" "$log" && break
        sleep 0.05
    done
    grep -q "step: window shown" "$log" || { echo "$state: no window within 10 s" >&2; cat "$log" >&2; kill "$pid"; exit 2; }
    sleep "$SETTLE_S"
    window=$(xdotool search --pid "$pid" --onlyvisible --name Quorvanel | head -1)
    case "$state" in
        home-minimised) xdotool windowminimize "$window" ;;
        home-hidden) xdotool windowunmap "$window" ;;
        # The window's own shortcuts, as the user switches pages.
        progress|settings)
            xdotool windowactivate --sync "$window" 2>/dev/null || true
            xdotool key --window "$window" "$([ "$state" = progress ] && echo ctrl+2 || echo ctrl+3)"
            ;;
        home-covered)
            read -r screen_w screen_h < <(xdotool getdisplaygeometry)
            xmessage -name qv-cover -geometry "${screen_w}x${screen_h}+0+0" "covering the window" 2>/dev/null &
            cover=$!
            for _ in $(seq 100); do
                cover_window=$(xdotool search --onlyvisible --classname qv-cover 2>/dev/null | head -1) && [ -n "$cover_window" ] && break
                sleep 0.05
            done
            [ -n "${cover_window:-}" ] || { echo "$state: the covering window did not show" >&2; exit 2; }
            xdotool windowmove "$cover_window" 0 0 windowsize "$cover_window" "$screen_w" "$screen_h" windowraise "$cover_window"
            ;;
    esac
    sleep 1
    t0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    n0=$(date +%s%N)
    sleep "$SECONDS_TO_MEASURE"
    t1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    n1=$(date +%s%N)
    rss=$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    if [ -n "${cover:-}" ]; then
        kill "$cover" 2>/dev/null || true
        wait "$cover" 2>/dev/null || true
        cover="" cover_window=""
    fi
    # Quitting leaves an agent behind, as it should; it is ours to stop here.
    if [ -f "$home/data/enforcer.pid" ]; then
        kill "$(cut -d' ' -f1 "$home/data/enforcer.pid")" 2>/dev/null || true
    fi
    rm -rf "$home"
    awk -v s="$state" -v t0="$t0" -v t1="$t1" -v hz="$TICKS" -v n0="$n0" -v n1="$n1" -v rss="$rss" -v target="$target" 'BEGIN {
        wall = (n1 - n0) / 1e9
        cpu = 100 * (t1 - t0) / hz / wall
        printf "%-15s CPU %6.2f %% of one core over %.0f s (target <= %s %%), RSS %s MiB\n", s, cpu, wall, target, rss
        exit cpu <= target ? 0 : 1
    }' || failed=1
done
echo "load: $(uptime)"
exit $failed
