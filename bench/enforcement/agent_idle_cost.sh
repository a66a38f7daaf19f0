#!/bin/sh
# The enforcer agent's cost while idle: CPU (percent of one core) and resident
# memory of a real agent process over a measured span, against the targets.
#
#   bench/enforcement/agent_idle_cost.sh [seconds] [agent command ...]
#
# Without a command it runs the built program as the agent:
#   ${BUILD_DIR:-build}/app/quorvanel --quorvanel-enforcer
# The agent gets a private QUORVANEL_HOME and the offscreen platform unless
# the caller set one. Exit status 1 when a target is missed.
#
# Scenarios (environment):
#   BLOCK="<apps> <schedules> <quick blocks>"  rules in force, e.g. "30 0 0" or
#       "1000 50 100": a manual block of that many apps, plus schedules and
#       quick blocks (written by enforcement_agent_store_seed).
#   AFTER_SHIELD=1  with BLOCK and an X display (scripts/with-session): a
#       blocked program is started, killed and shielded, and the shield is
#       closed with Return (xdotool) before the span is measured.
set -eu

SECONDS_TO_MEASURE=${1:-60}
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
    set -- "${BUILD_DIR:-build}/app/quorvanel" --quorvanel-enforcer
fi
CPU_TARGET=0.5   # percent of one core
RSS_TARGET=80    # MiB
WARM_UP=5

HOME_DIR=$(mktemp -d)
cleanup() {
    [ -n "${AGENT_PID:-}" ] && kill "$AGENT_PID" 2>/dev/null || true
    [ -n "${AGENT_PID:-}" ] && wait "$AGENT_PID" 2>/dev/null || true
    rm -rf "$HOME_DIR"
}
trap cleanup EXIT INT TERM

export QUORVANEL_HOME="${QUORVANEL_HOME:-$HOME_DIR}"
export QUORVANEL_KEYCHAIN="${QUORVANEL_KEYCHAIN:-file}"
BUILD=${BUILD_DIR:-build}
if [ -n "${AFTER_SHIELD:-}" ]; then
    [ -n "${BLOCK:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "AFTER_SHIELD needs BLOCK and DISPLAY"; exit 2; }
    command -v xdotool >/dev/null || { echo "AFTER_SHIELD needs xdotool"; exit 2; }
else
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
if [ -n "${BLOCK:-}" ]; then
    # shellcheck disable=SC2086
    "$BUILD/bench/enforcement/enforcement_agent_store_seed" $BLOCK
fi

"$@" >"$HOME_DIR/agent.out" 2>&1 &
AGENT_PID=$!

TICKS=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$AGENT_PID/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$AGENT_PID/status"; }
alive() { kill -0 "$AGENT_PID" 2>/dev/null; }

sleep "$WARM_UP"
alive || { echo "agent ended during warm-up:"; cat "$HOME_DIR/agent.out"; exit 2; }

if [ -n "${AFTER_SHIELD:-}" ]; then
    # Started as a launcher starts a blocklisted app.
    GIO_LAUNCHED_DESKTOP_FILE=/nonexistent/org.example.app0.desktop sh -c \
        'GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec xmessage blocked' >/dev/null 2>&1 &
    waited=0
    until grep -q "killing org.example.app0" "$HOME_DIR/agent.out"; do
        sleep 0.2; waited=$((waited + 1))
        [ "$waited" -lt 50 ] || { echo "the blocked program was not killed:"; cat "$HOME_DIR/agent.out"; exit 2; }
    done
    sleep 2
    waited=0
    until grep -q "shield closed" "$HOME_DIR/agent.out"; do
        xdotool key Return
        sleep 0.5; waited=$((waited + 1))
        [ "$waited" -lt 20 ] || { echo "the shield did not close:"; cat "$HOME_DIR/agent.out"; exit 2; }
    done
    sleep 3
fi

START_TICKS=$(cpu_ticks)
START_NS=$(date +%s%N)
PEAK_RSS=0
i=0
while [ "$i" -lt "$SECONDS_TO_MEASURE" ]; do
    sleep 1
    alive || { echo "agent ended while measured:"; cat "$HOME_DIR/agent.out"; exit 2; }
    RSS=$(rss_kib)
    [ "$RSS" -gt "$PEAK_RSS" ] && PEAK_RSS=$RSS
    i=$((i + 1))
done
END_TICKS=$(cpu_ticks)
END_NS=$(date +%s%N)
# The sweep's cost grows with the processes of the agent's user: say how many.
AGENT_UID=$(awk '/^Uid:/ { print $2 }' "/proc/$AGENT_PID/status")
ALL_PROCESSES=0
USER_PROCESSES=0
for dir in /proc/[0-9]*; do
    uid=$(stat -c %u "$dir" 2>/dev/null) || continue
    ALL_PROCESSES=$((ALL_PROCESSES + 1))
    [ "$uid" = "$AGENT_UID" ] && USER_PROCESSES=$((USER_PROCESSES + 1))
done
echo "processes at the end: $ALL_PROCESSES, of the agent's user (uid $AGENT_UID): $USER_PROCESSES"

awk -v t0="$START_TICKS" -v t1="$END_TICKS" -v hz="$TICKS" -v n0="$START_NS" -v n1="$END_NS" \
    -v rss="$PEAK_RSS" -v scenario="block ${BLOCK:-none}${AFTER_SHIELD:+, after a shield}" -v cpuTarget="$CPU_TARGET" -v rssTarget="$RSS_TARGET" 'BEGIN {
    wall = (n1 - n0) / 1e9
    cpu = 100 * (t1 - t0) / hz / wall
    mib = rss / 1024
    printf "agent idle (" scenario ") over %.1f s: CPU %.3f %% of one core (target <= %.1f %%), peak RSS %.1f MiB (target <= %d MiB)\n",
        wall, cpu, cpuTarget, mib, rssTarget
    exit (cpu <= cpuTarget && mib <= rssTarget) ? 0 : 1
}'
