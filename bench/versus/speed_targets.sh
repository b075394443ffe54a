#!/usr/bin/env bash
# The speed and memory figures of the workloads where Velk was furthest
# behind what a user would pick instead, in one command: each comparison
# script below runs in turn (every one times Velk and its counterpart in
# paired runs, so each ratio is taken in one run) and its lines are printed
# under the workload's heading and the figure it is meant to reach.
#
#   bench/versus/speed_targets.sh [BUILD_DIR [RUNS]]   (default build 3)
#
# Takes about ten minutes on 8 cores. SKIP="name ..." leaves workloads out
# (names: jpg join100k join1m ext union groupsum hsq writers csv parallel).
set -uo pipefail

. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${1:-}")
runs=${2:-3}
here=$bench_root/bench
skip=" ${SKIP:-} "

section() {
  local name=$1 title=$2 target=$3
  shift 3
  case "$skip" in *" $name "*) return ;; esac
  printf '\n== %s (target: %s)\n' "$title" "$target"
  "$@" 2>&1 | sed 's/^/   /'
}

section jpg "load a 3 MP baseline JPEG and count its pixels" "within 4x djpeg, at most 64 B per pixel" \
  "$here/versus/jpg_vs_djpeg.sh" "$runs" 2048 1536 "$build"
section join100k "natural join of two sets of 100,000 rows" "faster than sqlite3" \
  "$here/versus/natjoin_vs_sqlite.sh" 100000 "$build"
section join1m "natural join of two sets of 1,000,000 rows" "faster than sqlite3, peak at most 300 MB" \
  "$here/versus/natjoin_vs_sqlite.sh" 1000000 "$build"
section ext "gib with computed columns, X := A + C, select one / half of 1,000,000 rows" \
  "each faster than sqlite3; a computed column at most 40 B per row" \
  "$here/versus/ext_vs_sqlite.sh" 1000000 "$runs" "$build"
section union "union of two sets of 1,000,000 integers" "faster than python3, within 2x sqlite3" \
  "$here/versus/setops_vs_python.sh" 1000000 "$build"
section groupsum "gib group-sum, 100,000 rows with 100,000 keys" "faster than sqlite3" \
  "$here/versus/stroke_vs_sqlite.sh" 100000 100000 "$build" "$runs"
section hsq "read and write .hsq of 1,000,000 rows" "read within 2x the .tab reader, write at least 50 MB/s" \
  "$here/versus/hsq_read.sh" 1000000 "$runs" "$build"
section writers "write xml / html of 1,000,000 rows" "peak within 2x the csv writer's" \
  "$here/micro/html_memory.sh" 1000000 "$build"
section csv "read a \";\" CSV of 1,000,000 rows (and JSON / CSV of 100 MB against python3)" \
  "peak at most 10x the file" \
  "$here/versus/json_csv_compare.sh" 100 "$build"
section parallel "8 concurrent gib runs of 1,000,000 rows through the server; small runs with 8 clients" \
  "within 1.25x of 8 velk-run processes; at least 3x the throughput of one client" \
  /usr/bin/python3 "$here/server/server_parallel.py" "$build"
