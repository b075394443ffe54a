#!/usr/bin/env bash
# Computed columns and selections over ROWS rows, side by side with sqlite3
# (and Debian's python3 for the grouping), every figure a ratio of paired
# runs in this one run:
#
#   gib count and average   velk-run: gib (C, N, D) m N := C ! ++1 D := A ! ++:
#                           (two computed columns before the grouping)
#                           sqlite3: .import, SELECT c, count(*), avg(a) GROUP BY c
#                           python3: the csv module and a dict
#   computed column         velk-run: X := A + C
#                           sqlite3: .import, CREATE TABLE s AS SELECT a, b, c, a + c
#   select one row / half   velk-run: sel A = 4711 / sel C < 50
#                           sqlite3: .import, CREATE TABLE s AS SELECT * ... WHERE
#   read alone              velk-run: the table file alone; sqlite3: .import alone
#
# Each velk-run program ends with the answer 0, so no writer runs; sqlite3
# works in memory, as `sqlite3` without a file does. Row i is (A = i, B =
# "name" followed by i mod 1000, C = i mod 100), a set in the .tab file, the
# same rows as CSV for sqlite3 and python3.
#
# Every pair runs RUNS times, velk-run and the other tool alternately, so
# both see the same load; the table gives each tool's median wall time, the
# median of the per-pair ratios of wall time and of processor time (user
# and system; the steadier figure on a loaded machine), and velk-run's
# largest peak memory (/usr/bin/time). "statement" lines are the paired
# differences to the read alone (velk-run) and to the .import alone
# (sqlite3), in wall time. The memory lines give
# what a computed column adds to gib's peak, in bytes per row.
#
#   bench/versus/ext_vs_sqlite.sh [ROWS [RUNS [BUILD_DIR]]]   (default 1000000 5 build)
#
# Needs sqlite3, /usr/bin/python3, /usr/bin/time and a Release build.
set -euo pipefail

rows=${1:-1000000}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${3:-}")
run=$build/velk-run
py=/usr/bin/python3

for tool in sqlite3 /usr/bin/time "$py"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "missing: $tool (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
if [ ! -x "$run" ]; then
  echo "missing $run: build first (cmake --build $build --target velk-run)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v n="$rows" 'BEGIN {
  print "<META!\nTABMENT ! A,B,C m\nA ! ZAHL\nB ! WORT\nC ! ZAHL\n!META>\nA        ,B         ,C   m\n"
  for (i = 0; i < n; i++) printf "%-10d%-11s%d\n", i, "name" (i % 1000), i % 100
}' >"$work/rows.tab"
awk -v n="$rows" 'BEGIN { print "a,b,c"; for (i = 0; i < n; i++) printf "%d,name%d,%d\n", i, i % 1000, i % 100 }' \
  >"$work/rows.csv"

# ------------------------------------------------------------- the commands

velk() {  # velk NAME STATEMENTS: a velk-run program on rows.tab
  printf 'rows.tab\n%b0\n' "$2" >"$work/$1.velk"
}
velk read ''
velk gib 'gib (C, N, D) m N := C ! ++1 D := A ! ++:\n'
velk gib1 'gib (C, N) m N := C ! ++1\n'
velk gib0 'gib (C, A) m A := A ! ++\n'
velk ext 'X := A + C\n'
velk one 'sel A = 4711\n'
velk half 'sel C < 50\n'

sql() {  # sql NAME STATEMENT: sqlite3's import followed by the statement
  {
    printf 'CREATE TABLE r(a INTEGER, b TEXT, c INTEGER);\n.mode csv\n.import --skip 1 %s r\n.mode list\n' \
      "$work/rows.csv"
    printf '%s\n' "$2"
  } >"$work/$1.sql"
}
sql read ''
sql gib 'SELECT c, count(*), avg(a) FROM r GROUP BY c ORDER BY c;'
sql ext 'CREATE TABLE s AS SELECT a, b, c, a + c AS x FROM r;'
sql one 'CREATE TABLE s AS SELECT * FROM r WHERE a = 4711;'
sql half 'CREATE TABLE s AS SELECT * FROM r WHERE c < 50;'

cat >"$work/gib.py" <<'EOF'
import csv, sys
groups = {}
with open(sys.argv[1], newline="") as f:
    r = csv.reader(f)
    next(r)
    for a, b, c in r:
        g = groups.get(c)
        if g is None:
            groups[c] = [1, int(a)]
        else:
            g[0] += 1
            g[1] += int(a)
for c in sorted(groups, key=int):
    n, s = groups[c]
    print(c, n, s / n)
EOF

# The same groups from velk-run and sqlite3.
printf 'rows.tab\ngib (C, N, D) m N := C ! ++1 D := A ! ++:\n' >"$work/check.velk"
"$run" csv 100 no "$work" <"$work/check.velk" | awk -F';' 'NF >= 3 && $1 ~ /^[0-9]+$/ { print $1, $2 }' \
  >"$work/velk.groups"
sqlite3 <"$work/gib.sql" | awk -F'|' '{ print $1, $2 }' >"$work/sqlite.groups"
if cmp -s "$work/velk.groups" "$work/sqlite.groups"; then same="same counts per key"; else same="COUNTS DIFFER"; fi

# ------------------------------------------------------------------ timing

timed() {  # timed OUT COMMAND...: "wall_s peak_kb cpu_s" of one run appended to OUT
  local out=$1
  shift
  /usr/bin/time -o "$work/time.out" -f "%e %M %U %S" "$@" >/dev/null 2>/dev/null || true
  tail -1 "$work/time.out" | awk '{ print $1, $2, $3 + $4 }' >>"$out"
}
velk_run() { timed "$work/v.$1" "$run" tab 100 no "$work" <"$work/$1.velk"; }
sql_run() { timed "$work/s.$1" bash -c 'sqlite3 <"$0"' "$work/$1.sql"; }
py_run() { timed "$work/p.$1" "$py" "$work/gib.py" "$work/rows.csv"; }

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio_of() { paste -d' ' "$1" "$2" | awk '{ print ($2 > 0) ? $1 / $2 : 0 }' | median; }

for ((r = 0; r < runs; r++)); do
  for w in read gib ext one half; do
    velk_run "$w"
    sql_run "$w"
  done
  py_run gib
  velk_run gib1
  velk_run gib0
done

t() { cut -d' ' -f1 "$1" | median; }
peak_mb() { cut -d' ' -f2 "$1" | sort -g | tail -1 | awk '{ printf "%.0f", $1 / 1024 }'; }
col() { cut -d' ' -f1 "$1" >"$1.t"; echo "$1.t"; }
cpu() { cut -d' ' -f3 "$1" >"$1.c"; echo "$1.c"; }

echo "rows: $rows, $runs paired runs each ($same)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (paired runs see the same load)"
printf '%-32s %8s %8s %7s %9s %8s  %s\n' "" "velk s" "other s" "ratio" "cpu ratio" "velk MB" "target"
line() {  # line LABEL VELK OTHER TARGET
  printf '%-32s %8.3f %8.3f %7.2f %9.2f %8s  %s\n' "$1" "$(t "$2")" "$(t "$3")" \
    "$(ratio_of "$(col "$2")" "$(col "$3")")" "$(ratio_of "$(cpu "$2")" "$(cpu "$3")")" "$(peak_mb "$2")" "$4"
}
line "read (sqlite3 .import)" "$work/v.read" "$work/s.read" ""
line "gib count + average / sqlite3" "$work/v.gib" "$work/s.gib" "< 1"
line "gib count + average / python3" "$work/v.gib" "$work/p.gib" "< 1"
line "X := A + C / sqlite3 CTAS" "$work/v.ext" "$work/s.ext" "< 1"
line "select one row / sqlite3 CTAS" "$work/v.one" "$work/s.one" "< 1"
line "select half / sqlite3 CTAS" "$work/v.half" "$work/s.half" "< 1"

# The statements alone: each run minus the read (.import) of its pair.
for w in gib ext one half; do
  paste -d' ' "$(col "$work/v.$w")" "$(col "$work/v.read")" | awk '{ print $1 - $2 }' >"$work/dv.$w"
  paste -d' ' "$(col "$work/s.$w")" "$(col "$work/s.read")" | awk '{ print $1 - $2 }' >"$work/ds.$w"
done
echo "statements alone (run minus the read or .import of its pair):"
stmt() {
  printf '  %-30s %9.3f %9.3f %9.2f\n' "$1" "$(median <"$work/dv.$2")" "$(median <"$work/ds.$2")" \
    "$(paste -d' ' "$work/dv.$2" "$work/ds.$2" | awk '{ print ($2 > 0.001) ? $1 / $2 : 0 }' | median)"
}
stmt "gib count + average" gib
stmt "X := A + C" ext
stmt "select one row" one
stmt "select half" half

# What each computed column adds to the peak of gib, per row.
per_row() { awk -v a="$1" -v b="$2" -v n="$rows" 'BEGIN { printf "%.0f", (a - b) * 1024 / n }'; }
pk() { cut -d' ' -f2 "$1" | sort -g | tail -1; }
echo "memory per computed column (peak difference per row; target at most 40 B):"
echo "  gib with N := C ! ++1 over the plain gib:          $(per_row "$(pk "$work/v.gib1")" "$(pk "$work/v.gib0")") B"
echo "  gib with N and D := A ! ++: over gib with N:       $(per_row "$(pk "$work/v.gib")" "$(pk "$work/v.gib1")") B"
echo "  X := A + C over the read alone:                    $(per_row "$(pk "$work/v.ext")" "$(pk "$work/v.read")") B"
