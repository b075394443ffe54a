#!/usr/bin/env bash
# Times the join of two tables of ROWS rows with sqlite3 and with this
# system, on the same rows: the first table (k, x) has k = x = 0 .. ROWS-1,
# the second (k, y) has k drawn by std::mt19937_64 seeded with 42 modulo
# ROWS and y = 0 .. ROWS-1 (the rows of bench/join_bench.cpp). Prints the
# times and the ratios:
#   - the join alone: the join benchmark (build/bench/join_bench, tables in
#     memory, warm heap) against sqlite3's join query on the imported tables
#     (its process, the query and the rows written to a file);
#   - end to end: velk-run reading both table files, joining and writing the
#     result as a text table, against sqlite3 creating both tables,
#     importing the CSV files, joining and writing the rows.
# sqlite3 joins with an automatic index on the join column.
#
#   bench/versus/join_vs_sqlite.sh [ROWS [BUILD_DIR]]   (default 100000 build)
set -euo pipefail

rows=${1:-100000}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/join_bench
velk_run=$build/velk-run

need_tool sqlite3
for f in "$bench" "$velk_run"; do
  if [ ! -x "$f" ]; then
    echo "no $f: build first (cmake --build $build --target join_bench velk-run)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The rows, drawn as the benchmark draws them, as CSV and as table text.
cat >"$work/gen.cpp" <<'CPP'
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
int main(int argc, char** argv) {
  const int64_t n = std::atoll(argv[1]);
  const std::string dir = argv[2];
  std::mt19937_64 rng(42);
  FILE* ac = std::fopen((dir + "/a.csv").c_str(), "w");
  FILE* bc = std::fopen((dir + "/b.csv").c_str(), "w");
  FILE* at = std::fopen((dir + "/a.tab").c_str(), "w");
  FILE* bt = std::fopen((dir + "/b.tab").c_str(), "w");
  std::fprintf(ac, "k,x\n");
  std::fprintf(bc, "k,y\n");
  std::fprintf(at, "<META!\nTABMENT ! K,X l\nK ! ZAHL\nX ! ZAHL\n!META>\nK           ,X           l\n\n");
  std::fprintf(bt, "<META!\nTABMENT ! K,Y l\nK ! ZAHL\nY ! ZAHL\n!META>\nK           ,Y           l\n\n");
  for (int64_t i = 0; i < n; ++i) {
    const long long k = static_cast<long long>(rng() % static_cast<uint64_t>(n));
    std::fprintf(ac, "%lld,%lld\n", static_cast<long long>(i), static_cast<long long>(i));
    std::fprintf(bc, "%lld,%lld\n", k, static_cast<long long>(i));
    std::fprintf(at, "%-12lld %lld\n", static_cast<long long>(i), static_cast<long long>(i));
    std::fprintf(bt, "%-12lld %lld\n", k, static_cast<long long>(i));
  }
  std::fclose(ac);
  std::fclose(bc);
  std::fclose(at);
  std::fclose(bt);
}
CPP
g++ -O2 -o "$work/gen" "$work/gen.cpp"
"$work/gen" "$rows" "$work"

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# sqlite3: tables, import and join in one run.
t0=$(now)
sqlite3 "$work/all.db" >"$work/sqlite.out" <<SQL
CREATE TABLE a(k INTEGER, x INTEGER);
CREATE TABLE b(k INTEGER, y INTEGER);
.mode csv
.import --skip 1 $work/a.csv a
.import --skip 1 $work/b.csv b
.mode list
SELECT a.k, a.x, b.y FROM a JOIN b ON a.k = b.k;
SQL
t1=$(now)
sqlite_all=$(secs "$t0" "$t1")
joined=$(wc -l <"$work/sqlite.out")

# sqlite3: the join alone, on the tables imported above.
t0=$(now)
sqlite3 "$work/all.db" "SELECT a.k, a.x, b.y FROM a JOIN b ON a.k = b.k;" >"$work/sqlite2.out"
t1=$(now)
sqlite_join=$(secs "$t0" "$t1")

# velk-run: both table files read, joined and written as a text table.
echo 'a.tab join b.tab' >"$work/join.velk"
t0=$(now)
"$velk_run" tab 80 no "$work" <"$work/join.velk" >"$work/velk.out"
t1=$(now)
velk_all=$(secs "$t0" "$t1")
velk_rows=$(grep -c . "$work/velk.out" || true)

# The join alone: the benchmark's own timing (tables built before the clock
# starts, several calls so that the heap is warm).
join_ms=$("$bench" --benchmark_filter="BM_JoinLists/$rows\$" --benchmark_min_time=2 \
  --benchmark_format=csv 2>/dev/null | awk -F, '/BM_JoinLists/ { print $3 }')
if [ -z "$join_ms" ]; then
  echo "join_bench has no case $rows" >&2
  exit 1
fi
velk_join=$(awk -v m="$join_ms" 'BEGIN { printf "%.3f", m / 1000 }')

echo "rows: $rows per table, joined rows: sqlite3 $joined, velk $velk_rows"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (the times vary with it)"
echo "sqlite3 create+import+join+write: ${sqlite_all} s"
echo "sqlite3 join+write:               ${sqlite_join} s"
echo "velk-run read+join+write:         ${velk_all} s"
echo "join operator (in memory):        ${velk_join} s"
awk -v j="$velk_join" -v a="$velk_all" -v sa="$sqlite_all" -v sj="$sqlite_join" 'BEGIN {
  printf "ratio join operator / sqlite3 join:     %.2f\n", j / sj
  printf "ratio velk-run / sqlite3 (end to end):  %.2f\n", a / sa
}'
