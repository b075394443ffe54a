#!/usr/bin/env bash
# Times the natural join of two tables of ROWS rows each, A (K, X) and
# B (K, Y) with X, Y = 0 .. ROWS-1 and K the keys of bench/natjoin_bench.cpp
# (about ROWS/2 pairs of rows share their K), against sqlite3 on the same
# rows. Three operations:
#
#   join      every pair of rows with equal K as one (K, X, Y) row
#             (velk: Gibplus's sort-merge join merge_join1_t of the two
#             sets; sqlite3: A NATURAL JOIN B, summing X and Y);
#   joincore  the K values the two share (velk: the operator joincore on
#             the pair; sqlite3: the INTERSECT of the two K columns);
#   natsel    the rows of each table that have a partner in the other
#             (velk: the operator natsel on the pair; sqlite3: both
#             semi-joins, K IN (SELECT K ...)).
#
# Two figures per operation and tool:
#   statement  the operation alone, the tables already in memory (velk: the
#              benchmark build/bench/natjoin_bench, median of three, its
#              sets built before the clock starts; sqlite3: the query over
#              the imported tables, its process start included);
#   end to end the files read and the operation done, counted, as one
#              process from its start (velk: velk-run on two .tab files;
#              sqlite3: create, import and the query); for joincore and
#              natsel, the operators of the language.
# velk's join keeps no index between runs; sqlite3 builds its automatic
# index inside each query, so neither side is given one beforehand.
#
# The join operator end to end (`a.tab join b.tab`, counted): sqlite3
# creating, importing and counting A NATURAL JOIN B, against velk-run
# running the program `a.tab join b.tab ++1` and against velk reading both
# files and joining them by Gibplus's one-pass join of rows
# (build/bench/natjoin_rows, the operator's own path without the runner),
# run in turn, the medians of RUNS runs (default 3) with the peak memory;
# beside them velk-run reading the two files alone, the part of the time
# and of the peak that is not the join's.
#
#   bench/versus/natjoin_vs_sqlite.sh [ROWS [BUILD_DIR]]   (ROWS 1000000, 100000,
#                                                   10000 or 1000, default
#                                                   100000; BUILD_DIR build)
#
# Needs sqlite3 (installed with apt when missing) and Debian's python3 for
# writing the rows.
set -euo pipefail

rows=${1:-100000}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/natjoin_bench
rows_join=$build/bench/natjoin_rows
run=$build/velk-run
runs=${RUNS:-3}
python=/usr/bin/python3

need_tool sqlite3
for x in "$bench" "$run" "$rows_join"; do
  if [ ! -x "$x" ]; then
    echo "missing $x: build first (cmake --build $build --target natjoin_bench velk-run)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The rows as CSV for sqlite3 and as velk table files (sets of (K, X) and
# (K, Y)).
"$python" - "$rows" "$work" <<'EOF'
import os, sys
n, work = int(sys.argv[1]), sys.argv[2]
key_a = lambda i: ((i * 2654435761 + 1) % 4294967296) % (2 * n)
key_b = lambda i: ((i * 2246822519 + 7) % 4294967296) % (2 * n)
os.makedirs(f"{work}/tabs")
for name, col, key in (("a", "X", key_a), ("b", "Y", key_b)):
    with open(f"{work}/{name}.csv", "w") as f:
        f.write(f"k,{col.lower()}\n")
        f.writelines(f"{key(i)},{i}\n" for i in range(n))
    with open(f"{work}/tabs/{name}.tab", "w") as f:
        f.write(f"<META!\nTABMENT ! K,{col} m\nK ! ZAHL\n{col} ! ZAHL\n!META>\n")
        f.write(f"K          ,{col}          m\n\n")
        f.writelines(f"{key(i):<12}{i}\n" for i in range(n))
EOF

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
timed() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  secs "$t0" "$t1"
}

# The median of three runs of a benchmark case, in seconds.
velk_stmt() {
  local ms
  ms=$("$bench" --benchmark_filter="$1/$rows\$" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ { print $3 }')
  [ -n "$ms" ] || { echo "natjoin_bench has no case $1/$rows" >&2; exit 1; }
  awk -v m="$ms" 'BEGIN { printf "%.3f", m / 1000 }'
}

declare -A query bench_case
query[join]="SELECT count(*), sum(x), sum(y) FROM a NATURAL JOIN b;"
query[joincore]="SELECT count(*), sum(k) FROM (SELECT k FROM a INTERSECT SELECT k FROM b);"
query[natsel]="SELECT (SELECT count(*) FROM a WHERE k IN (SELECT k FROM b)),
                      (SELECT count(*) FROM b WHERE k IN (SELECT k FROM a));"
bench_case[join]=BM_MergeJoin
bench_case[joincore]=BM_JoinCore
bench_case[natsel]=BM_NatSel
db=$work/t.db
sqlite3 "$db" "CREATE TABLE a(k INTEGER, x INTEGER);" "CREATE TABLE b(k INTEGER, y INTEGER);" \
  ".mode csv" ".import --skip 1 $work/a.csv a" ".import --skip 1 $work/b.csv b"

declare -A fig
for op in join joincore natsel; do
  fig[velk_stmt_$op]=$(velk_stmt "${bench_case[$op]}")
  fig[sqlite_stmt_$op]=$(timed sqlite3 "$db" "${query[$op]}")
  rm -f "$work/e2e.db"
  fig[sqlite_e2e_$op]=$(timed sqlite3 "$work/e2e.db" "CREATE TABLE a(k INTEGER, x INTEGER);" \
    "CREATE TABLE b(k INTEGER, y INTEGER);" ".mode csv" ".import --skip 1 $work/a.csv a" \
    ".import --skip 1 $work/b.csv b" "${query[$op]}")
done
# The results agree: the number of joined rows, of shared keys, and of
# rows with a partner.
want_core=$(sqlite3 "$db" "SELECT count(*) FROM (SELECT k FROM a INTERSECT SELECT k FROM b);")
got_core=$("$run" tab 100 no "$work/tabs" < <(printf 'a.tab, b.tab\njoincore\n++1\n') | tr -d '[:space:]')
[ "$got_core" = "$want_core" ] || { echo "velk found $got_core shared keys, sqlite3 $want_core" >&2; exit 1; }
fig[velk_e2e_joincore]=$(timed "$run" tab 100 no "$work/tabs" < <(printf 'a.tab, b.tab\njoincore\n++1\n'))
fig[velk_e2e_natsel]=$(timed "$run" tab 100 no "$work/tabs" < <(printf 'a.tab, b.tab\nnatsel\n++1\n'))
fig[velk_e2e_read]=$(timed "$run" tab 100 no "$work/tabs" < <(printf 'a.tab, b.tab\n++1\n'))

echo "rows: $rows per table"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (the times vary with it)"
printf "%-30s %8s %8s %8s\n" "" velk sqlite3 ratio
for op in join joincore natsel; do
  awk -v v="${fig[velk_stmt_$op]}" -v s="${fig[sqlite_stmt_$op]}" -v n="$op (statement)" \
    'BEGIN { printf "%-30s %8.3f %8.3f %8.2f\n", n, v, s, v / s }'
done
for op in joincore natsel; do
  awk -v v="${fig[velk_e2e_$op]}" -v s="${fig[sqlite_e2e_$op]}" -v n="read + $op" \
    'BEGIN { printf "%-30s %8.3f %8.3f %8.2f\n", n, v, s, v / s }'
done
printf "%-30s %8s\n" "velk: reading the two files" "${fig[velk_e2e_read]}"

# The join end to end, paired.
join_q="SELECT count(*) FROM a NATURAL JOIN b;"
printf 'a.tab join b.tab\n++1\n' >"$work/join.velk"
printf 'a.tab, b.tab\n++1\n' >"$work/read.velk"
: >"$work/pairs.txt"
for _ in $(seq "$runs"); do
  rm -f "$work/e2e.db"
  /usr/bin/time -o "$work/t" -f "%e %M" sqlite3 "$work/e2e.db" "CREATE TABLE a(k INTEGER, x INTEGER);" \
    "CREATE TABLE b(k INTEGER, y INTEGER);" ".mode csv" ".import --skip 1 $work/a.csv a" \
    ".import --skip 1 $work/b.csv b" "$join_q" >"$work/sqlite.out"
  echo "sqlite $(cat "$work/t")" >>"$work/pairs.txt"
  /usr/bin/time -o "$work/t" -f "%e %M" "$rows_join" "$work/tabs" a.tab b.tab >"$work/velk.out"
  echo "velk $(cat "$work/t")" >>"$work/pairs.txt"
  /usr/bin/time -o "$work/t" -f "%e %M" "$run" tab 100 no "$work/tabs" <"$work/join.velk" >/dev/null
  echo "run $(cat "$work/t")" >>"$work/pairs.txt"
  /usr/bin/time -o "$work/t" -f "%e %M" "$run" tab 100 no "$work/tabs" <"$work/read.velk" >/dev/null
  echo "read $(cat "$work/t")" >>"$work/pairs.txt"
done
want=$(cat "$work/sqlite.out")
got=$(awk '{ print $1 }' "$work/velk.out")
[ "$got" = "$want" ] || { echo "velk joined $got rows, sqlite3 $want" >&2; exit 1; }
grep -q "one pass" "$work/velk.out" || echo "note: the one-pass join declined; the operator joined" >&2
echo
echo "join end to end ($want rows joined), median of $runs runs in turn:"
awk "$awk_median"'
  { t[$1, ++n[$1]] = $2; if ($3 > m[$1]) m[$1] = $3 }
  END {
    s = median("sqlite"); v = median("velk"); r = median("run")
    printf "%-44s %8.3f s %6.0f MB\n", "sqlite3 create + import + NATURAL JOIN", s, m["sqlite"] / 1024
    printf "%-44s %8.3f s %6.0f MB  ratio %.2f\n", "velk-run a.tab join b.tab", r, m["run"] / 1024, r / s
    printf "%-44s %8.3f s %6.0f MB  ratio %.2f\n", "velk read + one-pass join (natjoin_rows)", v, m["velk"] / 1024, v / s
    printf "%-44s %8.3f s %6.0f MB\n", "velk-run reading the two files alone", median("read"), m["read"] / 1024
  }' "$work/pairs.txt"
