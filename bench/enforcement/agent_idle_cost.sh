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
#   ON_SWAY=1  with BLOCK: the agent runs on a headless sway of its own (two
#       outputs; as a temporary user when run as root, since sway refuses
#       root). A blocked foot is started, killed and shielded on both
#       outputs; the memory with the shields up is reported, then the block
#       is lifted (the shields go with it) before the span is measured.
#   SHIELD_UP=1  with AFTER_SHIELD or ON_SWAY: the span is measured while the
#       shields stay up (nothing is closed or lifted), against the shields'
#       own targets: CPU <= 2 %, RSS <= 80 MiB. Reduce motion and the winter
#       season follow the caller's environment (QUORVANEL_REDUCE_MOTION).
set -eu

SECONDS_TO_MEASURE=${1:-60}
[ $# -gt 0 ] && shift
if [ $# -eq 0 ]; then
    set -- "${BUILD_DIR:-build}/app/quorvanel" --quorvanel-enforcer
fi
CPU_TARGET=0.5   # percent of one core
[ -n "${SHIELD_UP:-}" ] && CPU_TARGET=2
RSS_TARGET=80    # MiB
WARM_UP=5

HOME_DIR=$(mktemp -d)
cleanup() {
    [ -n "${AGENT_PID:-}" ] && kill "$AGENT_PID" 2>/dev/null || true
    [ -n "${AGENT_PID:-}" ] && wait "$AGENT_PID" 2>/dev/null || true
    [ -n "${SWAY_PID:-}" ] && kill "$SWAY_PID" 2>/dev/null || true
    [ -n "${SWAY_PID:-}" ] && wait "$SWAY_PID" 2>/dev/null || true
    if [ -n "${SWAY_USER:-}" ]; then
        pkill -KILL -u "$SWAY_USER" 2>/dev/null || true
        userdel "$SWAY_USER" 2>/dev/null || true
    fi
    rm -rf "$HOME_DIR"
}
trap cleanup EXIT INT TERM

export QUORVANEL_HOME="${QUORVANEL_HOME:-$HOME_DIR}"
export QUORVANEL_KEYCHAIN="${QUORVANEL_KEYCHAIN:-file}"
BUILD=${BUILD_DIR:-build}
if [ -n "${ON_SWAY:-}" ]; then
    [ -n "${BLOCK:-}" ] || { echo "ON_SWAY needs BLOCK"; exit 2; }
    command -v sway >/dev/null && command -v foot >/dev/null || { echo "ON_SWAY needs sway and foot"; exit 2; }
    SWAY_DIR="$HOME_DIR/sway"
    mkdir -m 700 "$SWAY_DIR"
    as_sway=""
    if [ "$(id -u)" = 0 ]; then
        SWAY_USER="qv-bench-$$"
        useradd --system --no-create-home --shell /usr/sbin/nologin "$SWAY_USER"
        chown "$SWAY_USER" "$SWAY_DIR"
        chmod 711 "$HOME_DIR"
        as_sway="setpriv --reuid=$(id -u "$SWAY_USER") --regid=$(id -g "$SWAY_USER") --clear-groups --"
    fi
    {
        echo "output HEADLESS-1 mode 800x600 position 0 0"
        echo "output HEADLESS-2 mode 800x600 position 800 0"
        echo "exec sh -c 'env > $SWAY_DIR/session.tmp && mv $SWAY_DIR/session.tmp $SWAY_DIR/session.env'"
    } >"$SWAY_DIR/config"
    chmod 644 "$SWAY_DIR/config"
    # shellcheck disable=SC2086
    env -i PATH="$PATH" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_HEADLESS_OUTPUTS=2 XDG_RUNTIME_DIR="$SWAY_DIR" HOME="$SWAY_DIR" SWAYSOCK="$SWAY_DIR/sway.sock" \
        $as_sway sway -c "$SWAY_DIR/config" >"$HOME_DIR/sway.out" 2>&1 &
    SWAY_PID=$!
    waited=0
    until [ -f "$SWAY_DIR/session.env" ]; do
        sleep 0.2; waited=$((waited + 1))
        [ "$waited" -lt 150 ] || { echo "sway did not come up:"; cat "$HOME_DIR/sway.out"; exit 2; }
    done
    WAYLAND_DISPLAY=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$SWAY_DIR/session.env")
    export WAYLAND_DISPLAY SWAYSOCK="$SWAY_DIR/sway.sock" XDG_RUNTIME_DIR="$SWAY_DIR"
    unset DISPLAY QT_QPA_PLATFORM
elif [ -n "${AFTER_SHIELD:-}" ]; then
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

# Waits up to <tries> x <pause> s for the agent's output to say <pattern>,
# running [nudge ...] before each look; otherwise says <failure>, shows that
# output and ends the run.
await_agent() {
    pattern=$1 tries=$2 pause=$3 failure=$4
    shift 4
    waited=0
    until grep -q "$pattern" "$HOME_DIR/agent.out"; do
        [ $# -eq 0 ] || "$@"
        sleep "$pause"; waited=$((waited + 1))
        [ "$waited" -lt "$tries" ] || { echo "$failure:"; cat "$HOME_DIR/agent.out"; exit 2; }
    done
}

# Starts <program> as a launcher starts a blocklisted app and waits until the
# agent has killed it.
launch_blocked() {
    GIO_LAUNCHED_DESKTOP_FILE=/nonexistent/org.example.app0.desktop sh -c \
        'GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec "$@"' sh "$@" >/dev/null 2>&1 &
    await_agent "killing org.example.app0\|BLOCKING org.example.app0" 50 0.2 "the blocked program was not killed"
}

if [ -n "${ON_SWAY:-}" ]; then
    launch_blocked foot
    sleep 5
    echo "with the shields up: RSS $(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$AGENT_PID/status") MiB," \
        "PSS $(awk '/^Pss:/ { printf "%.1f", $2 / 1024 }' "/proc/$AGENT_PID/smaps_rollup") MiB"
fi
if [ -n "${ON_SWAY:-}" ] && [ -z "${SHIELD_UP:-}" ]; then
    # Nothing blocked any more: the shields go by themselves.
    "$BUILD/bench/enforcement/enforcement_agent_store_seed" 0 0 0
    await_agent "no longer blocked\|enforcement OFF" 80 0.5 "the shields did not go"
    sleep 3
    # The shields draw in software: a GPU driver (Mesa, LLVM) mapped now was
    # loaded for nothing and stays resident for good.
    echo "after the shields: GPU driver code resident $(awk '
        /^[0-9a-f]+-[0-9a-f]+ / { driver = ($6 ~ /libLLVM|_dri\.so|libgallium|libEGL_mesa/) }
        /^Rss:/ && driver { kib += $2 }
        END { printf "%.1f", kib / 1024 }' "/proc/$AGENT_PID/smaps") MiB"
fi

if [ -n "${AFTER_SHIELD:-}" ]; then
    launch_blocked xmessage blocked
    sleep 2
fi
if [ -n "${AFTER_SHIELD:-}" ] && [ -z "${SHIELD_UP:-}" ]; then
    await_agent "shield closed" 20 0.5 "the shield did not close" xdotool key Return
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
    -v rss="$PEAK_RSS" -v scenario="block ${BLOCK:-none}${AFTER_SHIELD:+, after a shield}${ON_SWAY:+, on sway after shields}${SHIELD_UP:+ (shields up)}" -v cpuTarget="$CPU_TARGET" -v rssTarget="$RSS_TARGET" 'BEGIN {
    wall = (n1 - n0) / 1e9
    cpu = 100 * (t1 - t0) / hz / wall
    mib = rss / 1024
    printf "agent idle (" scenario ") over %.1f s: CPU %.3f %% of one core (target <= %.1f %%), peak RSS %.1f MiB (target <= %d MiB)\n",
        wall, cpu, cpuTarget, mib, rssTarget
    exit (cpu <= cpuTarget && mib <= rssTarget) ? 0 : 1
}'
