#!/usr/bin/env bash
# Bulk TCP throughput (to port 443 unless QV_BENCH_PORT is set) with the content-filter daemon running
# (1,000,000-domain list) against the same without it, in one run. Each
# side is a client and a server namespace joined by a veth link; the side
# that runs first alternates and the medians are compared. Target: ratio >= 0.95.
#
#   bench/extension/daemon/tcp_throughput.sh [build dir] [seconds per run] [rounds]
set -euo pipefail
# QV_BENCH_PORT: the server's port (443 unless set; every TCP port is read).
port=${QV_BENCH_PORT:-443}
build=$(cd "${1:-build}" && pwd)
seconds=${2:-2}
rounds=${3:-6}
bulk=$build/bench/extension/daemon/qv_bulk_tcp
. "$(dirname "$0")/filter_netns.sh"
require_root_and_programs tcp_throughput "$bulk"
work=$(mktemp -d)

bench_servers() {
  ip netns exec "$1" "$bulk" server "$port" &
  server_pids+=($!)
}
measure() { ip netns exec "$1" "$bulk" client "$server_address" "$port" "$seconds"; }

filter_netns_up
sleep 0.3
# Only a connection's first data packet goes through the daemon; the kernel
# passes the rest by the connection's verdict mark, so this is the cost of
# the rules on every packet, not of the daemon's reading.
echo "one bulk connection: its first data packet is queued, the rest pass by the verdict mark (rule cost, not reading)"
compare_sides "$rounds" MB/s 0.95
