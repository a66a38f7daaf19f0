#!/usr/bin/env bash
# Time and memory of the daemon's control socket under the largest requests
# a peer may send (64 MiB of domain text): one SAVE and one LOAD, a small
# SAVE while a slow peer takes a LOAD, 16 peers that send LOAD and never
# read, and 16 concurrent 64 MiB SAVEs. The daemon runs in a network
# namespace of its own with its own state folder (root).
#
#   bench/extension/daemon/control_requests.sh [build dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
daemon=$build/extension/daemon/quorvanel-content-filter
if [ "$(id -u)" -ne 0 ]; then
  echo "control_requests: needs root (network namespace, netfilter queue); skipped"
  exit 0
fi
[ -x "$daemon" ] || { echo "control_requests: $daemon is not built" >&2; exit 1; }

work=$(mktemp -d)
ns=qvbench-control-$$
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
mkdir -p "$work/state"
: >"$work/domains.txt"
ip netns exec "$ns" "$daemon" --queue-num 79 --state-dir "$work/state" --socket "$work/control.sock" \
  --domain-file "$work/domains.txt" --seats-dir "$work" 2>"$work/daemon.log" &
pid=$!
for _ in $(seq 100); do [ -S "$work/control.sock" ] && break; sleep 0.1; done
[ -S "$work/control.sock" ] || { echo "daemon did not start:"; cat "$work/daemon.log"; exit 1; }

PYTHONPATH=$(dirname "$0") python3 - "$work/control.sock" "$pid" <<'PY'
import sys, threading, time
from daemon_control import Daemon

daemon = Daemon(sys.argv[1], int(sys.argv[2]))
memory, reset_peak, connect, save, load, status = (
    daemon.memory, daemon.reset_peak, daemon.connect, daemon.save, daemon.load, daemon.status)
text = b"".join(b"site%07d.example\n" % i for i in range(64 * 1024 * 1024 // 20))[: 64 * 1024 * 1024]
text = text[: text.rfind(b"\n") + 1]

def timed(f, *a):
    t = time.monotonic()
    r = f(*a)
    return time.monotonic() - t, r

names = text.count(b"\n")
print(f"domain text: {len(text) / 2**20:.1f} MiB, {names} names")
print(f"daemon at start: {memory()} MB")
t, r = timed(save, text)
print(f"SAVE 64 MiB: {t:.2f} s ({r}); daemon {memory()} MB")
reset_peak()
t, (header, got) = timed(load)
print(f"LOAD 64 MiB: {t:.2f} s ({got == len(text)}, {got} bytes); daemon {memory()} MB")

# A peer that takes the LOAD slowly (64 KiB every 20 ms): a small save
# meanwhile waits for nothing of it.
slow = threading.Thread(target=load, args=(0.02,))
slow.start()
time.sleep(0.5)
t, r = timed(save, b"small.example\n", 0)
print(f"small SAVE during a slow LOAD: {t * 1000:.0f} ms ({r})")
t, r = timed(save, text)
print(f"SAVE 64 MiB again: {t:.2f} s ({r})")

# 16 peers send LOAD and never read.
reset_peak()
abandoned = []
for _ in range(16):
    s = connect()
    s.sendall(b"LOAD\n")
    abandoned.append(s)
start = time.monotonic()
served = None
while time.monotonic() - start < 300:
    try:
        if status().startswith("STATUS"):
            served = time.monotonic() - start
            break
    except OSError:
        pass
    time.sleep(0.05)
print(f"16 abandoned LOADs: another peer's STATUS served after {served:.2f} s" if served is not None
      else "16 abandoned LOADs: STATUS not served within 300 s")
freed = None
while time.monotonic() - start < 300:
    try:
        answered = status().startswith("STATUS")
    except OSError:
        answered = False
    if answered:
        # Each abandoned connection the daemon let go reads as closed.
        open_ones = 0
        for a in abandoned:
            a.setblocking(False)
            try:
                while a.recv(1 << 20):
                    pass
            except BlockingIOError:
                open_ones += 1
            except OSError:
                pass
        if open_ones == 0:
            freed = time.monotonic() - start
            break
    time.sleep(0.2)
print(f"16 abandoned LOADs let go after {freed:.2f} s; peak {memory()['VmHWM']} MB" if freed is not None
      else "16 abandoned LOADs still held after 300 s")
for a in abandoned:
    a.close()
time.sleep(1)
print(f"daemon after the abandoned LOADs: {memory()} MB")

reset_peak()
replies = [None] * 16
def saver(i):
    replies[i] = save(text)
t = time.monotonic()
threads = [threading.Thread(target=saver, args=(i,)) for i in range(16)]
for th in threads:
    th.start()
for th in threads:
    th.join()
t = time.monotonic() - t
peak = memory()["VmHWM"]
time.sleep(1)
print(f"16 concurrent 64 MiB SAVEs: {t:.1f} s, {replies.count('OK')} OK, {replies.count('ERR busy')} ERR busy, "
      f"others {[r for r in replies if r not in ('OK', 'ERR busy')]}; peak {peak} MB; afterwards {memory()} MB")
PY
