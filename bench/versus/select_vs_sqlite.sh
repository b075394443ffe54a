#!/usr/bin/env bash
# Times the selection and forget statements against sqlite3 and Debian's
# python3 on the same rows: row i is (A = i, B = "name" followed by i mod
# 1000, C = i mod 100), a set in the table file.
#
# Three figures per tool:
#   statement  the filter alone on rows already in memory (velk: the
#              benchmark build/bench/syntree_bench, which builds the set in
#              memory before the clock starts; sqlite3: CREATE TABLE AS SELECT
#              on the imported table; python3: a list comprehension or set over
#              the loaded tuples);
#   end to end the file read and the statement (velk: velk-run on the .tab
#              file; sqlite3: create, import and the statement; python3: read,
#              split and the statement). velk's table reader dominates here.
#   paired     select one row and select half end to end, velk-run (the
#              program ending with the answer 0, so no writer runs) and
#              sqlite3 in memory (.import, CREATE TABLE AS SELECT) run RUNS
#              times alternately: the median wall times, the median of the
#              per-pair ratios, and each statement alone (the run minus the
#              read or .import of its pair), the tables as the reader gives
#              them.
#
#   bench/versus/select_vs_sqlite.sh [ROWS [BUILD_DIR [RUNS]]]   (default 1000000 build 5)
set -euo pipefail

rows=${1:-1000000}
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/syntree_bench
run=$build/velk-run
python=/usr/bin/python3

need_tool sqlite3
for x in "$bench" "$run"; do
  if [ ! -x "$x" ]; then
    echo "missing $x: build first (cmake --build $build --target syntree_bench velk-run)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v n="$rows" 'BEGIN {
  print "<META!\nTABMENT ! A,B,C m\nA ! ZAHL\nB ! WORT\nC ! ZAHL\n!META>\nA        ,B         ,C   m\n"
  for (i = 0; i < n; i++) printf "%-10d%-11s%d\n", i, "name" (i % 1000), i % 100
}' >"$work/rows.tab"
awk -v n="$rows" 'BEGIN { print "a,b,c"; for (i = 0; i < n; i++) printf "%d,name%d,%d\n", i, i % 1000, i % 100 }' \
  >"$work/rows.csv"

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
timed() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  secs "$t0" "$t1"
}

# velk: the statements in memory, as the runner runs them.
velk_ms() {
  "$bench" --benchmark_filter="$1/$rows/1/" --benchmark_format=csv 2>/dev/null |
    awk -F, -v b="$1" 'index($1, b) { print $3 }'
}
velk_half=$(awk -v m="$(velk_ms BM_SelectHalf)" 'BEGIN { printf "%.3f", m / 1000 }')
velk_one=$(awk -v m="$(velk_ms BM_SelectOne)" 'BEGIN { printf "%.3f", m / 1000 }')
velk_forget=$(awk -v m="$(velk_ms BM_ForgetKey)" 'BEGIN { printf "%.3f", m / 1000 }')

# sqlite3: the import once, then each statement on the imported table.
sqlite3 "$work/r.db" <<EOF
CREATE TABLE r(a INTEGER, b TEXT, c INTEGER);
.mode csv
.import --skip 1 $work/rows.csv r
EOF
sql() { sqlite3 "$work/r.db" "DROP TABLE IF EXISTS s; CREATE TABLE s AS $1"; }
sqlite_half=$(timed sql "SELECT * FROM r WHERE c < 50;")
sqlite_one=$(timed sql "SELECT * FROM r WHERE a = 4711;")
sqlite_forget=$(timed sql "SELECT DISTINCT b, c FROM r;")
rm -f "$work/e.db"
sqlite_e2e=$(timed sqlite3 "$work/e.db" \
  "CREATE TABLE r(a INTEGER, b TEXT, c INTEGER);" ".mode csv" ".import --skip 1 $work/rows.csv r" \
  "SELECT * FROM r WHERE a = 4711;")

# python3: the rows read into tuples, then each statement timed inside.
read -r py_half py_one py_forget py_e2e < <("$python" - "$work/rows.csv" <<'EOF'
import sys, time
t0 = time.perf_counter()
with open(sys.argv[1]) as f:
    next(f)
    rows = [(int(a), b, int(c)) for a, b, c in (line.rstrip("\n").split(",") for line in f)]
t1 = time.perf_counter()
half = [r for r in rows if r[2] < 50]
t2 = time.perf_counter()
one = [r for r in rows if r[0] == 4711]
t3 = time.perf_counter()
forgotten = {(b, c) for a, b, c in rows}
t4 = time.perf_counter()
print("%.3f %.3f %.3f %.3f" % (t2 - t1, t3 - t2, t4 - t3, (t1 - t0) + (t3 - t2)))
EOF
)

velk_read=$(timed "$run" tab 100 no "$work" < <(printf 'rows.tab\n0\n'))
velk_e2e=$(timed "$run" tab 100 no "$work" < <(printf 'rows.tab\nsel A = 4711\n'))

# Paired end-to-end runs: velk-run and sqlite3 alternately.
printf 'rows.tab\n0\n' >"$work/read.velk"
printf 'rows.tab\nsel A = 4711\n0\n' >"$work/one.velk"
printf 'rows.tab\nsel C < 50\n0\n' >"$work/half.velk"
for w in read one half; do
  {
    printf 'CREATE TABLE r(a INTEGER, b TEXT, c INTEGER);\n.mode csv\n.import --skip 1 %s r\n' "$work/rows.csv"
    case $w in
      one) echo 'CREATE TABLE s AS SELECT * FROM r WHERE a = 4711;' ;;
      half) echo 'CREATE TABLE s AS SELECT * FROM r WHERE c < 50;' ;;
    esac
  } >"$work/$w.sql"
done
declare -A pv ps
for ((i = 0; i < runs; i++)); do
  for w in read one half; do
    pv[$w]+="$(timed "$run" tab 100 no "$work" <"$work/$w.velk") "
    ps[$w]+="$(timed bash -c 'sqlite3 <"$0"' "$work/$w.sql") "
  done
done
med() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
pairs() { paste -d' ' <(tr ' ' '\n' <<<"$1" | grep -v '^$') <(tr ' ' '\n' <<<"$2" | grep -v '^$'); }
ratio() { pairs "$1" "$2" | awk '{ print ($2 > 0) ? $1 / $2 : 0 }' | med; }
alone() { pairs "$1" "$2" | awk '{ print $1 - $2 }' | med; }

echo "rows: $rows"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (the times vary with it)"
printf "%-34s %8s %8s %8s\n" "" velk sqlite3 python3
printf "%-34s %8s %8s %8s\n" "select half (statement)" "$velk_half" "$sqlite_half" "$py_half"
printf "%-34s %8s %8s %8s\n" "select one row (statement)" "$velk_one" "$sqlite_one" "$py_one"
printf "%-34s %8s %8s %8s\n" "forget A, rows merge (statement)" "$velk_forget" "$sqlite_forget" "$py_forget"
printf "%-34s %8s %8s %8s\n" "read + select one row" "$velk_e2e" "$sqlite_e2e" "$py_e2e"
printf "%-34s %8s\n" "velk read alone" "$velk_read"
awk -v v="$velk_half" -v s="$sqlite_half" -v p="$py_half" -v vo="$velk_one" -v so="$sqlite_one" -v po="$py_one" \
    -v vf="$velk_forget" -v sf="$sqlite_forget" -v pf="$py_forget" 'BEGIN {
  printf "ratio velk / sqlite3, python3 (select half): %.2f, %.2f\n", v / s, v / p
  printf "ratio velk / sqlite3, python3 (select one):  %.2f, %.2f\n", vo / so, vo / po
  printf "ratio velk / sqlite3, python3 (forget):      %.2f, %.2f\n", vf / sf, vf / pf
}'
echo "paired end to end, $runs runs each (target: select one and half below 1):"
printf "  %-32s %8s %8s %7s\n" "" velk sqlite3 ratio
for w in read one half; do
  case $w in read) l="read (sqlite3 .import)" ;; one) l="read + select one row" ;; half) l="read + select half" ;; esac
  printf "  %-32s %8.3f %8.3f %7.2f\n" "$l" "$(med <<<"${pv[$w]}")" "$(med <<<"${ps[$w]}")" "$(ratio "${pv[$w]}" "${ps[$w]}")"
done
printf "  %-32s %8.3f %8.3f\n" "select one row alone" "$(alone "${pv[one]}" "${pv[read]}")" "$(alone "${ps[one]}" "${ps[read]}")"
printf "  %-32s %8.3f %8.3f\n" "select half alone" "$(alone "${pv[half]}" "${pv[read]}")" "$(alone "${ps[half]}" "${ps[read]}")"
