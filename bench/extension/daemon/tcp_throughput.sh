#!/usr/bin/env bash
# Bulk TCP throughput to port 443 over loopback with the content-filter
# daemon running (1,000,000-domain list) against the same without it, in
# one run. Each side has a private network namespace; runs alternate and
# the medians are compared. Target: ratio >= 0.95.
#
#   bench/extension/daemon/tcp_throughput.sh [build dir] [seconds per run] [rounds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-2}
rounds=${3:-5}
daemon=$build/extension/daemon/quorvanel-content-filter
bulk=$build/bench/extension/daemon/qv_bulk_tcp
if [ "$(id -u)" -ne 0 ]; then
  echo "tcp_throughput: needs root (network namespaces, netfilter queue); skipped"
  exit 0
fi
for f in "$daemon" "$bulk"; do
  [ -x "$f" ] || { echo "tcp_throughput: $f is not built" >&2; exit 1; }
done

base=qvbench-base-$$
filtered=qvbench-filter-$$
work=$(mktemp -d)
daemon_pid=""
cleanup() {
  if [ -n "$daemon_pid" ]; then kill "$daemon_pid" 2>/dev/null || true; wait "$daemon_pid" 2>/dev/null || true; fi
  ip netns del "$base" 2>/dev/null || true
  ip netns del "$filtered" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for ns in "$base" "$filtered"; do
  ip netns add "$ns"
  ip netns exec "$ns" ip link set lo up
done

# A million registrable names; the flows under test are not on the list.
awk 'BEGIN { srand(1); for (i = 0; i < 1000000; i++) { n = ""; l = 5 + int(rand() * 10);
       for (j = 0; j < l; j++) n = n sprintf("%c", 97 + int(rand() * 26)); print n ".com" } }' >"$work/domains.txt"
mkdir -p "$work/state"
printf 'quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=0\ndomainsLength=0\n\n' >"$work/state/configuration"

ip netns exec "$filtered" "$daemon" --queue-num 77 --state-dir "$work/state" --socket "$work/control.sock" \
  --domain-file "$work/domains.txt" --seats-dir "$work" 2>"$work/daemon.log" &
daemon_pid=$!
for _ in $(seq 100); do
  ip netns exec "$filtered" iptables -S QUORVANEL-FILTER >/dev/null 2>&1 && grep -q "Filter started" "$work/daemon.log" && break
  sleep 0.1
done
grep -q "Filter started" "$work/daemon.log" || { echo "daemon did not start:"; cat "$work/daemon.log"; exit 1; }

run() { ip netns exec "$1" "$bulk" 443 "$seconds"; }
without=()
with=()
for r in $(seq "$rounds"); do
  without+=("$(run "$base")")
  with+=("$(run "$filtered")")
  echo "round $r: without ${without[-1]} MB/s, with ${with[-1]} MB/s"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m_without=$(median "${without[@]}")
m_with=$(median "${with[@]}")
ratio=$(awk -v a="$m_with" -v b="$m_without" 'BEGIN { printf "%.3f", a / b }')
echo "median without daemon: $m_without MB/s"
echo "median with daemon:    $m_with MB/s"
echo "ratio: $ratio (target >= 0.95)"
grep -c BLOCK "$work/daemon.log" >/dev/null && { echo "unexpected BLOCK lines in the daemon log"; exit 1; } || true
