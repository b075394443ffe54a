#!/usr/bin/env bash
# Times the grouping of (key, value) rows into each key with the list of its
# values twice: with sqlite3 (CREATE TABLE, .import, GROUP BY key with
# group_concat) and with the restructuring benchmark (build/bench/stroke_bench),
# on the same rows: row i has the value i and the key drawn by std::mt19937_64
# seeded with 42, modulo the number of keys. Prints both times and the ratio.
#
# Then the gib group-sum end to end, as bench/versus/compare.sh runs it
# (rows of bench/gen/rows.awk: a word key and a number; velk-run reads the
# .tab file, runs gib (KEY, VAL) m VAL := VAL ! ++ and writes the answer as
# tab; sqlite3 imports the same rows as CSV and prints SELECT key, sum(val)
# ... GROUP BY key), RUNS pairs run one right after the other: the medians of
# the wall times, and of the per-pair ratios of wall and of processor time
# (user and system, the steadier figure on a loaded machine). Beside them
# what a run costs that does nothing (velk-run with the program "1",
# sqlite3 with SELECT 1), as pairs too: the start-up inside both figures.
#
#   bench/versus/stroke_vs_sqlite.sh [ROWS [KEYS [BUILD_DIR [RUNS]]]]   (default 1000000 100000 build 5)
set -euo pipefail

rows=${1:-1000000}
keys=${2:-100000}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${3:-}")
runs=${4:-5}
bench=$build/bench/stroke_bench
run=$build/velk-run

need_tool sqlite3
need_built "$run"
if [ ! -x "$bench" ]; then
  echo "no benchmark at $bench: build first (cmake --build $build --target stroke_bench)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The rows of the benchmark, drawn by the same generator.
cat >"$work/gen.cpp" <<'EOF'
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
int main(int argc, char** argv) {
  const int64_t n = std::atoll(argv[1]);
  const uint64_t keys = std::strtoull(argv[2], nullptr, 10);
  std::mt19937_64 rng(42);
  std::printf("k,v\n");
  for (int64_t i = 0; i < n; ++i) {
    const uint64_t k = rng() % keys;
    std::printf("%llu,%lld\n", static_cast<unsigned long long>(k), static_cast<long long>(i));
  }
}
EOF
g++ -O2 -o "$work/gen" "$work/gen.cpp"
"$work/gen" "$rows" "$keys" >"$work/rows.csv"

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# sqlite3: table, import and grouping in one run.
t0=$(now)
sqlite3 "$work/all.db" >"$work/all.out" <<EOF
CREATE TABLE r(k INTEGER, v INTEGER);
.mode csv
.import --skip 1 $work/rows.csv r
.mode list
SELECT k, group_concat(v) FROM r GROUP BY k ORDER BY k;
EOF
t1=$(now)
sqlite_all=$(secs "$t0" "$t1")
groups=$(wc -l <"$work/all.out")

# sqlite3: the grouping alone, on the table imported above.
t0=$(now)
sqlite3 "$work/all.db" "SELECT k, group_concat(v) FROM r GROUP BY k ORDER BY k;" >/dev/null
t1=$(now)
sqlite_group=$(secs "$t0" "$t1")

# The restructuring: the benchmark's own timing of the grouping (the rows are
# built in memory before the clock starts).
stroke_ms=$("$bench" --benchmark_filter="BM_GroupValuesByKey/$rows/$keys/" \
  --benchmark_format=csv 2>/dev/null | awk -F, '/BM_GroupValuesByKey/ { print $3 }')
if [ -z "$stroke_ms" ]; then
  echo "stroke_bench has no case $rows/$keys" >&2
  exit 1
fi
stroke=$(awk -v m="$stroke_ms" 'BEGIN { printf "%.3f", m / 1000 }')

echo "rows: $rows, keys: $keys ($groups groups)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (the times vary with it)"
echo "sqlite3 create+import+group: ${sqlite_all} s"
echo "sqlite3 group only:          ${sqlite_group} s"
echo "stroke (in memory):          ${stroke} s"
awk -v s="$stroke" -v a="$sqlite_all" -v g="$sqlite_group" 'BEGIN {
  printf "ratio stroke / sqlite3 (create+import+group): %.2f\n", s / a
  printf "ratio stroke / sqlite3 (group only):          %.2f\n", s / g
}'

# ------------------------------------------------- gib group-sum end to end

mkdir -p "$work/g"
awk -v n="$rows" -v keys="$keys" -v tab="$work/g/big.tab" -v csv="$work/g/big.csv" -f "$bench_root/bench/gen/rows.awk"
printf 'big.tab\ngib (KEY, VAL) m VAL := VAL ! ++\n' >"$work/gib.velk"
cat >"$work/sum.sql" <<EOF
CREATE TABLE r(key TEXT, val INTEGER);
.mode csv
.import --skip 1 $work/g/big.csv r
.mode list
SELECT key, sum(val) FROM r GROUP BY key;
EOF

# One run: "wall cpu" (seconds, to the millisecond) appended to the file.
timed() {
  local out=$1
  shift
  local TIMEFORMAT='%3R %3U %3S'
  { time "$@" >/dev/null 2>/dev/null; } 2>"$work/time.out" || true
  tail -1 "$work/time.out" | awk '{ print $1, $2 + $3 }' >>"$out"
}
printf '1\n' >"$work/nothing.velk"
: >"$work/v.sum"
: >"$work/s.sum"
: >"$work/v.nothing"
: >"$work/s.nothing"
for ((r = 0; r < runs; r++)); do
  timed "$work/v.sum" "$run" tab 100 no "$work/g" <"$work/gib.velk"
  timed "$work/s.sum" sqlite3 <"$work/sum.sql"
  timed "$work/v.nothing" "$run" tab 100 no "$work/g" <"$work/nothing.velk"
  timed "$work/s.nothing" sqlite3 :memory: "SELECT 1;"
done
col_median() { cut -d' ' -f"$1" "$2" | median; }
pair_ratio() { paste -d' ' "$2" "$3" | awk -v c="$1" '{ a = $c; b = $(c + 2); print (b > 0) ? a / b : 0 }' | median; }
echo "gib group-sum end to end, $rows rows, $keys keys, $runs pairs:"
echo "  velk-run gib (read, group, write tab):   $(col_median 1 "$work/v.sum") s"
echo "  sqlite3 .import + GROUP BY sum:          $(col_median 1 "$work/s.sum") s"
echo "  ratio velk / sqlite3, wall:              $(pair_ratio 1 "$work/v.sum" "$work/s.sum")"
echo "  ratio velk / sqlite3, processor time:    $(pair_ratio 2 "$work/v.sum" "$work/s.sum")"
echo "  a run that does nothing, velk-run / sqlite3: $(col_median 1 "$work/v.nothing") s / $(col_median 1 "$work/s.nothing") s wall," \
  "$(col_median 2 "$work/v.nothing") s / $(col_median 2 "$work/s.nothing") s processor time"
