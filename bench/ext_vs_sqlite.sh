#!/usr/bin/env bash
# Times gib with a count and an average per key (aggregates that need
# computed columns, so column extension runs twice before the grouping)
# against sqlite3's GROUP BY with count(*) and avg() on the same rows, and
# shows how the extension of a table by a computed column grows with the
# number of rows.
#
# Row i is (A = i, B = "name" followed by i mod 1000, C = i mod 100), a set in
# the table file (the rows of bench/select_vs_sqlite.sh).
#
#   statement   the statement alone on rows already in memory (velk: the
#               benchmark build/bench/ext_bench, which builds the set before
#               the clock starts; sqlite3: the query on the imported table)
#   end to end  the file read and the statement (velk: velk-run on the .tab
#               file; sqlite3: create, import and the query). velk's table
#               reader takes most of this time; "velk read alone" shows it.
#
#   bench/ext_vs_sqlite.sh [ROWS [BUILD_DIR]]   (ROWS 250000, 500000 or 1000000; default 1000000)
set -euo pipefail

rows=${1:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-$here/../build}
bench=$build/bench/ext_bench
run=$build/velk-run

if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "installing sqlite3" >&2
  apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sqlite3 >/dev/null
fi
for x in "$bench" "$run"; do
  if [ ! -x "$x" ]; then
    echo "missing $x: build first (cmake --build $build --target ext_bench velk-run)" >&2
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
# The real time of one benchmark case in seconds; with a third argument
# "cpu" its processor time and its real time.
velk_s() {
  "$bench" --benchmark_filter="^$1/$2/100/" --benchmark_format=csv 2>/dev/null |
    awk -F, -v b="$1/$2/" -v cpu="${3:-}" 'index($1, b) {
      if (cpu == "") printf "%.3f", $3 / 1000; else printf "%.3f %.3f\n", $4 / 1000, $3 / 1000 }'
}

query="SELECT c, count(*), avg(a) FROM r GROUP BY c ORDER BY c;"

# sqlite3 end to end: create, import and the query in one run.
sqlite_e2e=$(timed sqlite3 "$work/e.db" "CREATE TABLE r(a INTEGER, b TEXT, c INTEGER);" ".mode csv" \
  ".import --skip 1 $work/rows.csv r" "$query")
# sqlite3: the query alone on the table imported above.
sqlite_stmt=$(timed sqlite3 "$work/e.db" "$query")

program='rows.tab\ngib (C, N, D) m N := C ! ++1 D := A ! ++:\n'
velk_e2e=$(timed "$run" tab 100 no "$work" < <(printf "$program"))
velk_read=$(timed "$run" tab 100 no "$work" < <(printf 'rows.tab\n0\n'))
velk_stmt=$(velk_s BM_GibCntAvg "$rows")
velk_sum=$(velk_s BM_GibSum "$rows")

# The same groups from both.
"$run" csv 100 no "$work" < <(printf "$program") | awk -F';' 'NF >= 3 && $1 ~ /^[0-9]+$/ { print $1, $2 }' \
  >"$work/velk.groups"
sqlite3 "$work/e.db" "SELECT c, count(*) FROM r GROUP BY c ORDER BY c;" | tr '|' ' ' >"$work/sqlite.groups"
if cmp -s "$work/velk.groups" "$work/sqlite.groups"; then same="same counts per key"; else same="COUNTS DIFFER"; fi

echo "rows: $rows, 100 keys ($same)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (the times vary with it)"
printf "%-40s %8s %8s\n" "" velk sqlite3
printf "%-40s %8s %8s\n" "count and average per key (statement)" "$velk_stmt" "$sqlite_stmt"
printf "%-40s %8s %8s\n" "read + count and average per key" "$velk_e2e" "$sqlite_e2e"
printf "%-40s %8s\n" "velk read alone" "$velk_read"
printf "%-40s %8s\n" "velk gib with a plain sum (no extension)" "$velk_sum"
awk -v v="$velk_stmt" -v s="$sqlite_stmt" -v ve="$velk_e2e" -v se="$sqlite_e2e" 'BEGIN {
  printf "ratio velk / sqlite3 (statement):  %.2f\n", v / s
  printf "ratio velk / sqlite3 (end to end): %.2f\n", ve / se
}'

# Extension of the table by a computed column, X := A + C, per row; the
# processor time is the steadier figure on a loaded machine.
echo "extension by a computed column (X := A + C), in memory:"
for n in 250000 500000 1000000; do
  read -r cpu real < <(velk_s BM_ExtendColumn "$n" cpu)
  awk -v n="$n" -v c="$cpu" -v r="$real" 'BEGIN {
    printf "  %8d rows  cpu %7.3f s %6.0f ns per row   real %7.3f s\n", n, c, c * 1e9 / n, r }'
done
