#!/usr/bin/env bash
# What a change of the domain list costs against the running daemon
# (1,000,000 names), done as the application does it: the domain file
# written anew (a new file renamed over the old one), a LOAD, then one SAVE
# of the changed list, filter left on. Each round adds one name and drops
# the one the round before added. Measured per round:
#   - in use: from the start of the change until a flow to the added name
#     is dropped; the SAVE's own reply time;
#   - the daemon's CPU for the change (the file watcher's look at the file
#     included), less what the probing flows cost it in as long;
#   - the daemon's peak memory during the change over its memory before,
#     and its memory once the change has settled;
#   - that filtering never stops: a name listed before and after is asked
#     for over and over through the change, and must never be answered.
# Targets: CPU <= 150 ms, peak <= 1.5 times the list's set, memory back
# near its resting size.
#
#   bench/extension/daemon/list_change.sh [build dir] [rounds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-6}
. "$(dirname "$0")/filter_netns.sh"
require_root_and_programs list_change
work=$(mktemp -d)

cat >"$work/server.py" <<'PY'
import socket, threading
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("0.0.0.0", 80))
listener.listen(512)
def serve(conn):
    try:
        conn.settimeout(5)
        if conn.recv(4096):
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
    except OSError:
        pass
    conn.close()
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
PY
bench_servers() {
  ip netns exec "$1" python3 "$work/server.py" &
  server_pids+=($!)
}

filter_netns_up
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
PYTHONPATH=$(dirname "$0") ip netns exec "$filtered_client" python3 - "$work" "$daemon_pid" "$server_address" "$rounds" <<'PY'
import os, socket, statistics, sys, threading, time
from daemon_control import Daemon

work, pid, address, rounds = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
daemon = Daemon(f"{work}/control.sock", pid)
path = f"{work}/domains.txt"
base = open(path, "rb").read()
ticks = os.sysconf("SC_CLK_TCK")

def daemon_cpu():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks

def memory_mb(key):
    return daemon.memory()[key]

def write_file(text):
    with open(path + ".new", "wb") as f:
        f.write(text)
    os.rename(path + ".new", path)

# True when the server answered: the flow was let through.
def answered(name):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(1)
    try:
        s.connect((address, 80))
        s.sendall(b"GET / HTTP/1.1\r\nHost: " + name + b"\r\n\r\n")
        return bool(s.recv(64))
    except OSError:
        return False
    finally:
        s.close()

kept = b"always-listed.example"
def text_with(added):
    return base + kept + b"\n" + added + b"\n"

class Prober(threading.Thread):
    """Asks for the name listed throughout, over and over."""
    def __init__(self):
        super().__init__(daemon=True)
        self.stop = False
        self.asked = 0
        self.passed = 0
    def run(self):
        while not self.stop:
            self.asked += 1
            self.passed += answered(kept)
            time.sleep(0.005)

def settle():
    time.sleep(1.5)  # past the file watcher's quiet time and its once-a-second look

# The list as the application hands it over at start: file and SAVE alike.
text = text_with(b"added-0.example")
write_file(text)
print("initial SAVE:", daemon.save(text))
settle()
assert not answered(kept), "the listed name is answered before any change"

# What the probing flows cost the daemon on their own.
prober = Prober()
prober.start()
cpu, t = daemon_cpu(), time.monotonic()
time.sleep(3)
probe_cpu_per_s = (daemon_cpu() - cpu) / (time.monotonic() - t)
resting = memory_mb("VmRSS")
print(f"daemon at rest: {resting:.0f} MB; probing costs it {probe_cpu_per_s * 1000:.1f} ms CPU a second")

results = []
for r in range(1, rounds + 1):
    added = b"added-%d.example" % r
    text = text_with(added)
    assert answered(added), "the name to add is dropped before the change"
    passed_before = prober.passed
    asked_before = prober.asked
    before = memory_mb("VmRSS")
    daemon.reset_peak()
    cpu = daemon_cpu()
    start = time.monotonic()
    write_file(text)
    daemon.load()
    t = time.monotonic()
    reply = daemon.save(text, updated_at=b"%.2f" % time.time())
    saved = time.monotonic()
    save_ms = (saved - t) * 1000
    while answered(added) and time.monotonic() - start < 10:
        pass
    in_use_ms = (time.monotonic() - start) * 1000
    settle()
    elapsed = time.monotonic() - start
    cpu_ms = (daemon_cpu() - cpu - probe_cpu_per_s * elapsed) * 1000
    peak = memory_mb("VmHWM")
    after = memory_mb("VmRSS")
    leaked = prober.passed - passed_before
    results.append((in_use_ms, save_ms, cpu_ms, peak - before, after, leaked))
    print(f"round {r}: {reply}; in use after {in_use_ms:.0f} ms (SAVE answered in {save_ms:.0f} ms); "
          f"daemon CPU {cpu_ms:.0f} ms; memory {before:.0f} MB before, peak +{peak - before:.0f} MB, "
          f"{after:.0f} MB after; listed name answered {leaked} of {prober.asked - asked_before} times")
prober.stop = True
prober.join()

med = lambda i: statistics.median(x[i] for x in results)
print(f"median: in use after {med(0):.0f} ms, SAVE {med(1):.0f} ms, daemon CPU {med(2):.0f} ms, "
      f"peak +{med(3):.0f} MB over {resting:.0f} MB at rest, {med(4):.0f} MB after")
leaks = sum(x[5] for x in results)
print("filtering never stopped" if leaks == 0 else f"FILTERING STOPPED: the listed name was answered {leaks} times")
sys.exit(1 if leaks else 0)
PY
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
