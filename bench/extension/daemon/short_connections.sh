#!/usr/bin/env bash
# Short TLS connections per second (connect, full handshake, two bytes,
# close) with the content-filter daemon running (1,000,000-domain list)
# against the same without it, in one run. Each side is a client and a
# server namespace joined by a veth link; the side that runs first
# alternates and the medians are compared, for each number of client
# threads in turn: several at once (the default 4), and one connection at a
# time (1), where every moment a connection waits for the daemon shows.
# Target: ratio >= 0.8 for each, one at a time included, at any load.
# QV_BENCH_BURNERS=N adds N busy loops for the run (a load of its own).
#
#   bench/extension/daemon/short_connections.sh [build dir] [seconds per run] [rounds] ["client threads ..."]
set -euo pipefail
# QV_BENCH_PORT: the server's port (443 unless set; every TCP port is read).
port=${QV_BENCH_PORT:-443}
build=$(cd "${1:-build}" && pwd)
seconds=${2:-2}
rounds=${3:-6}
thread_counts=${4:-"4 1"}
tool=$build/bench/extension/daemon/qv_short_tls
. "$(dirname "$0")/filter_netns.sh"
require_root_and_programs short_connections "$tool"
work=$(mktemp -d)
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/key.pem" \
  -out "$work/cert.pem" -days 2 -subj /CN=bench >/dev/null 2>&1

bench_servers() {
  ip netns exec "$1" "$tool" server "$port" "$work/cert.pem" "$work/key.pem" &
  server_pids+=($!)
}
measure() { ip netns exec "$1" "$tool" client "$server_address" "$port" "$seconds" "$threads"; }

filter_netns_up
start_burners
sleep 0.3
for threads in $thread_counts; do
  if [ "$threads" -eq 1 ]; then
    echo "client threads: 1 (one connection at a time)"
  else
    echo "client threads: $threads"
  fi
  compare_sides "$rounds" conn/s 0.8
done
