# Sourced by the daemon benchmarks (after setting $build): two client/server pairs of network
# namespaces, each pair joined by a veth link (traffic to a site leaves
# through an interface; loopback is not filtered), the content-filter daemon
# with a 1,000,000-domain list in the client side of the second pair, and
# clean-up on exit. Needs $build, $work and `bench_servers` (the function
# that starts the servers of one side: bench_servers NAMESPACE).
#
# After filter_netns_up: $base_client / $filtered_client run the clients,
# $base_server / $filtered_server hold the servers, the server address of
# each side is $server_address.

# Exits 0 unless root, 1 unless each program is built.
require_root_and_programs() { # benchmark name, programs...
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1: needs root (network namespaces, netfilter queue); skipped"
    exit 0
  fi
  local f
  for f in "$build/extension/daemon/quorvanel-content-filter" "${@:2}"; do
    [ -x "$f" ] || { echo "$1: $f is not built" >&2; exit 1; }
  done
}

server_address=10.232.0.2
tag=$$
base_client=qvbench-base-c-$tag
base_server=qvbench-base-s-$tag
filtered_client=qvbench-filter-c-$tag
filtered_server=qvbench-filter-s-$tag
daemon_pid=""
server_pids=()

filter_netns_down() {
  for pid in "${server_pids[@]}" $daemon_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for ns in "$base_client" "$base_server" "$filtered_client" "$filtered_server"; do
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$work"
}

pair_up() { # client namespace, server namespace, link name
  ip netns add "$1"
  ip netns add "$2"
  ip -n "$1" link set lo up
  ip -n "$2" link set lo up
  ip link add "$3" type veth peer name "$3s"
  ip link set "$3" netns "$1"
  ip link set "$3s" netns "$2"
  ip -n "$1" addr add 10.232.0.1/24 dev "$3"
  ip -n "$2" addr add "$server_address/24" dev "$3s"
  ip -n "$1" link set "$3" up
  ip -n "$2" link set "$3s" up
}

filter_netns_up() {
  trap filter_netns_down EXIT
  pair_up "$base_client" "$base_server" "qvb$tag"
  pair_up "$filtered_client" "$filtered_server" "qvf$tag"
  bench_servers "$base_server"
  bench_servers "$filtered_server"

  # A million registrable names; the flows under test are not on the list.
  awk 'BEGIN { srand(1); for (i = 0; i < 1000000; i++) { n = ""; l = 5 + int(rand() * 10);
         for (j = 0; j < l; j++) n = n sprintf("%c", 97 + int(rand() * 26)); print n ".com" } }' >"$work/domains.txt"
  mkdir -p "$work/state"
  printf 'quorvanel-content-filter-configuration 1\nenabled=1\nupdatedAt=0\ndomainsLength=0\n\n' >"$work/state/configuration"
  # In a session of its own, as the installed service runs: the scheduler
  # then shares the processor between the daemon's group and the
  # benchmark's (clients, servers, burners) rather than among all their
  # threads at once, which is what a user's desktop load meets too.
  # QV_BENCH_DAEMON_SHARED_SESSION=1 keeps it in the benchmark's session.
  local own_session=(setsid)
  [ -n "${QV_BENCH_DAEMON_SHARED_SESSION:-}" ] && own_session=()
  "${own_session[@]}" ip netns exec "$filtered_client" "$build/extension/daemon/quorvanel-content-filter" --queue-num 77 \
    --state-dir "$work/state" --socket "$work/control.sock" --domain-file "$work/domains.txt" \
    --seats-dir "$work" 2>"$work/daemon.log" &
  daemon_pid=$!
  for _ in $(seq 100); do
    ip netns exec "$filtered_client" iptables -S QUORVANEL-FILTER >/dev/null 2>&1 &&
      grep -q "Filter started" "$work/daemon.log" && break
    sleep 0.1
  done
  grep -q "Filter started" "$work/daemon.log" || { echo "daemon did not start:"; cat "$work/daemon.log"; exit 1; }
}

# Starts N busy loops (N from $QV_BENCH_BURNERS, none by default) on the
# processors this script may use, so a run can be measured under a load it
# sets itself; they end with the run.
start_burners() {
  local i
  for i in $(seq "${QV_BENCH_BURNERS:-0}"); do
    bash -c 'while :; do :; done' &
    server_pids+=($!)
  done
}

# Runs "measure NAMESPACE" for each side, rounds times, the side that goes
# first alternating; prints each round with its ratio, the medians, their
# ratio, and the least, middle and greatest of the rounds' ratios.
compare_sides() { # rounds, unit, target
  local without=() with=() ratios=() r
  echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  for r in $(seq "$1"); do
    if [ $((r % 2)) -eq 1 ]; then
      without+=("$(measure "$base_client")")
      with+=("$(measure "$filtered_client")")
    else
      with+=("$(measure "$filtered_client")")
      without+=("$(measure "$base_client")")
    fi
    ratios+=("$(awk -v a="${with[-1]}" -v b="${without[-1]}" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
    echo "round $r: without ${without[-1]} $2, with ${with[-1]} $2, ratio ${ratios[-1]}"
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  local m_without m_with
  m_without=$(median "${without[@]}")
  m_with=$(median "${with[@]}")
  echo "median without daemon: $m_without $2"
  echo "median with daemon:    $m_with $2"
  echo "ratio: $(awk -v a="$m_with" -v b="$m_without" 'BEGIN { printf "%.3f", a / b }') (target >= $3)"
  echo "round ratios: min $(printf '%s\n' "${ratios[@]}" | sort -g | head -1) median $(median "${ratios[@]}")" \
    "max $(printf '%s\n' "${ratios[@]}" | sort -g | tail -1); load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  if grep -q BLOCK "$work/daemon.log"; then
    echo "unexpected BLOCK lines in the daemon log"
    exit 1
  fi
}
