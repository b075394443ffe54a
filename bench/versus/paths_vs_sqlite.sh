#!/usr/bin/env bash
# Times every path from node 0 through an acyclic edge table of NODES nodes
# (the operator wege) against sqlite3 (a recursive query over the edge
# table with an index on its first column) and Debian's python3 (a depth-
# first walk over a dict of successor lists), on the same edges. Every
# tool builds every path as a value of its own (velk: a list of nodes,
# sqlite3: a text, python3: a tuple).
#
# Two shapes: wide, a binary tree (node i leads to 2i+1 and 2i+2; paths of
# about 12 nodes), and deep, a random tree (node i hangs below one of the
# 100 nodes before it; paths of about 100 nodes).
#
# Two figures per tool and shape:
#   statement  the paths alone, the table already in memory (velk: the
#              benchmark build/bench/paths_bench, whose table is built
#              before the clock starts; sqlite3: the query over the
#              imported, indexed table, summing the lengths of the path
#              texts, its process start included; python3: the walk);
#   end to end the file read and the paths, counted, as one process from
#              its start (velk: velk-run on a .tab file; sqlite3: create,
#              import, index and the query; python3: read, dict and walk).
#
#   bench/versus/paths_vs_sqlite.sh [NODES [BUILD_DIR]]   (NODES 10000 or 1000, default
#                                                  10000; BUILD_DIR build)
set -euo pipefail

nodes=${1:-10000}
. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/paths_bench
run=$build/velk-run
python=/usr/bin/python3

need_tool sqlite3 "$python"
need_built "$bench" "$run"
bench_workdir

# The edges of both shapes, as CSV (src,dst) and as a velk table file of
# rows (VON, NACH list).
"$python" - "$nodes" "$work" <<'EOF'
import os, random, sys
n, work = int(sys.argv[1]), sys.argv[2]
for shape in ("wide", "deep"):
    rnd = random.Random(42)
    succ = [[] for _ in range(n)]
    for i in range(1, n):
        lo = max(0, i - 100)
        succ[rnd.randrange(lo, i) if shape == "deep" else (i - 1) // 2].append(i)
    with open(f"{work}/{shape}.csv", "w") as f:
        f.write("src,dst\n")
        for i, l in enumerate(succ):
            for j in l:
                f.write(f"{i},{j}\n")
    os.makedirs(f"{work}/{shape}")
    with open(f"{work}/{shape}/edges.tab", "w") as f:
        f.write("<META!\nTABMENT ! VON,NACHl m\nVON ! ZAHL\nNACH ! ZAHL\n!META>\n")
        f.write("VON       ,NACHl   m\n\n")
        for i, l in enumerate(succ):
            for k, j in enumerate(l):
                f.write(f"{(str(i) if k == 0 else ''):<11}{j}\n")
EOF
# python3: the edges read into a dict of successor lists, then the walk;
# prints the time of the walk alone.
cat >"$work/walk.py" <<'EOF'
import sys, time
succ = {}
with open(sys.argv[1]) as f:
    next(f)
    for line in f:
        a, b = line.rstrip("\n").split(",")
        succ.setdefault(int(a), []).append(int(b))
t0 = time.perf_counter()
paths, stack = [], [(s,) for s in reversed(succ.get(0, []))]
while stack:
    p = stack.pop()
    paths.append(p)
    stack.extend(p + (s,) for s in reversed(succ.get(p[-1], [])))
t1 = time.perf_counter()
print("%.3f" % (t1 - t0))
EOF

timed() { bench_wall "$@"; }

velk_ms() {
  "$bench" --benchmark_filter="BM_Paths/$nodes/$1\$" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ { print $3 }'
}

query="WITH RECURSIVE p(node, path) AS (SELECT dst, CAST(dst AS TEXT) FROM e WHERE src = 0
       UNION ALL SELECT e.dst, p.path || ',' || e.dst FROM p JOIN e ON e.src = p.node)"

declare -A fig
for shape in wide deep; do
  arg=0
  [ "$shape" = deep ] && arg=1
  ms=$(velk_ms $arg)
  [ -n "$ms" ] || { echo "paths_bench has no case for $nodes nodes" >&2; exit 1; }
  fig[velk_stmt_$shape]=$(awk -v m="$ms" 'BEGIN { printf "%.3f", m / 1000 }')
  answer=$("$run" tab 100 no "$work/$shape" < <(printf 'edges.tab\nwege 0\n++1\n') | tr -d '[:space:]')
  [ "$answer" = "$((nodes - 1))" ] || { echo "velk counted $answer paths ($shape)" >&2; exit 1; }
  fig[velk_e2e_$shape]=$(timed "$run" tab 100 no "$work/$shape" < <(printf 'edges.tab\nwege 0\n++1\n'))

  db=$work/$shape.db
  sqlite3 "$db" "CREATE TABLE e(src INTEGER, dst INTEGER);" ".mode csv" \
    ".import --skip 1 $work/$shape.csv e" "CREATE INDEX e_src ON e(src);"
  fig[sqlite_stmt_$shape]=$(timed sqlite3 "$db" "$query SELECT count(*), sum(length(path)) FROM p;")
  rm -f "$work/e2e.db"
  fig[sqlite_e2e_$shape]=$(timed sqlite3 "$work/e2e.db" "CREATE TABLE e(src INTEGER, dst INTEGER);" ".mode csv" \
    ".import --skip 1 $work/$shape.csv e" "CREATE INDEX e_src ON e(src);" "$query SELECT count(*) FROM p;")

  fig[py_stmt_$shape]=$("$python" "$work/walk.py" "$work/$shape.csv")
  fig[py_e2e_$shape]=$(timed "$python" "$work/walk.py" "$work/$shape.csv")
done

echo "nodes: $nodes (paths: $((nodes - 1)) per shape)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (the times vary with it)"
printf "%-28s %8s %8s %8s\n" "" velk sqlite3 python3
for shape in wide deep; do
  printf "%-28s %8s %8s %8s\n" "paths, $shape (statement)" "${fig[velk_stmt_$shape]}" "${fig[sqlite_stmt_$shape]}" \
    "${fig[py_stmt_$shape]}"
  printf "%-28s %8s %8s %8s\n" "read + paths, $shape" "${fig[velk_e2e_$shape]}" "${fig[sqlite_e2e_$shape]}" \
    "${fig[py_e2e_$shape]}"
done
for shape in wide deep; do
  awk -v v="${fig[velk_stmt_$shape]}" -v s="${fig[sqlite_stmt_$shape]}" -v p="${fig[py_stmt_$shape]}" \
      -v ve="${fig[velk_e2e_$shape]}" -v se="${fig[sqlite_e2e_$shape]}" -v pe="${fig[py_e2e_$shape]}" -v n="$shape" 'BEGIN {
    printf "ratio velk / sqlite3, python3 (%s, statement):  %.2f, %.2f\n", n, v / s, v / p
    printf "ratio velk / sqlite3, python3 (%s, end to end): %.2f, %.2f\n", n, ve / se, ve / pe
  }'
done
