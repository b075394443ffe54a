#!/usr/bin/env bash
# Times N single-row inserts into a RAM table and then N keyed updates of
# its rows (build/bench/ram_bench, one call of Update::insert_t or
# Update::update_t per row, as the statements "insert" and "update" make
# them) against what a user would pick instead for the same work:
#   sqlite3   an in-memory table (nr INTEGER PRIMARY KEY, wert INTEGER), one
#             INSERT and one UPDATE ... WHERE nr = i statement per row, in
#             one transaction each;
#   python3   a dict from nr to wert, one assignment per row.
# Prints the seconds of each and the ratios velk / other (below 1: velk is
# faster).
#
#   bench/versus/ram_vs_sqlite.sh [N [BUILD_DIR]]   (default 100000 build)
set -euo pipefail

n=${1:-100000}
. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/ram_bench
python=/usr/bin/python3

need_tool sqlite3 "$python"
need_built "$bench"
bench_workdir

# velk: the CPU seconds of the benchmark of n calls.
velk_secs() {
  "$bench" --benchmark_filter="BM_$1/$n/" --benchmark_color=false 2>/dev/null |
    awk -v name="BM_$1/$n/" 'index($1, name) == 1 {
      v = $4; u = $5
      if (u == "ms") v /= 1000; else if (u == "us") v /= 1e6; else if (u == "ns") v /= 1e9
      printf "%.3f", v }'
}

awk -v n="$n" 'BEGIN {
  print "CREATE TABLE t(nr INTEGER PRIMARY KEY, wert INTEGER);\nINSERT INTO t VALUES(0, 0);\nBEGIN;"
  for (i = 1; i <= n; i++) printf "INSERT INTO t VALUES(%d, %d);\n", i, i
  print "COMMIT;"
}' >"$work/insert.sql"
{
  cat "$work/insert.sql"
  echo "BEGIN;"
  awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "UPDATE t SET wert = %d WHERE nr = %d;\n", i + 1, i }'
  echo "COMMIT;"
} >"$work/update.sql"

v_ins=$(velk_secs insert)
v_upd=$(velk_secs update)
s_ins=$(bench_wall sqlite3 :memory: <"$work/insert.sql")
s_all=$(bench_wall sqlite3 :memory: <"$work/update.sql")
s_upd=$(awk -v a="$s_all" -v b="$s_ins" 'BEGIN { printf "%.3f", a - b }')
read -r p_ins p_upd < <("$python" - "$n" <<'EOF'
import sys, time
n = int(sys.argv[1])
d = {0: 0}
t0 = time.perf_counter()
for i in range(1, n + 1):
    d[i] = i
t1 = time.perf_counter()
for i in range(1, n + 1):
    d[i] = i + 1
t2 = time.perf_counter()
print("%.3f %.3f" % (t1 - t0, t2 - t1))
EOF
)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
printf '%-8s %10s %10s %10s %14s %14s\n' "$n rows" velk sqlite3 python3 velk/sqlite3 velk/python3
printf '%-8s %10s %10s %10s %14s %14s\n' insert "$v_ins" "$s_ins" "$p_ins" "$(ratio "$v_ins" "$s_ins")" "$(ratio "$v_ins" "$p_ins")"
printf '%-8s %10s %10s %10s %14s %14s\n' update "$v_upd" "$s_upd" "$p_upd" "$(ratio "$v_upd" "$s_upd")" "$(ratio "$v_upd" "$p_upd")"
