#!/usr/bin/env bash
# Instructions and mispredicted branches of one whole-host decision, counted
# by cachegrind (no hardware counters needed, and no noise from a busy
# machine): the cached four-label benchmark run twice, the difference
# divided by the extra decisions.
#   bench/extension/daemon/decision_instructions.sh <build dir>
set -euo pipefail
bench="${1:-build}/bench/extension/daemon/qv_filter_match_bench"
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 1; }
count() {
  valgrind --tool=cachegrind --cache-sim=no --branch-sim=yes --cachegrind-out-file=/dev/null \
    "$bench" --benchmark_filter="^BM_IsBlockedFourLabelCached/iterations:$1\$" 2>&1 >/dev/null |
    awk '/I +refs:/ { gsub(",", "", $4); i = $4 } /Mispredicts:/ { gsub(",", "", $3); m = $3 } END { print i, m }'
}
read -r i1 m1 < <(count 1000)
read -r i2 m2 < <(count 201000)
awk -v i1="$i1" -v i2="$i2" -v m1="$m1" -v m2="$m2" \
  'BEGIN { printf "per decision: %.0f instructions, %.2f mispredicted branches\n", (i2 - i1) / 200000, (m2 - m1) / 200000 }'
