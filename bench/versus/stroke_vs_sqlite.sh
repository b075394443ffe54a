#!/usr/bin/env bash
# Times the grouping of (key, value) rows into each key with the list of its
# values twice: with sqlite3 (CREATE TABLE, .import, GROUP BY key with
# group_concat) and with the restructuring benchmark (build/bench/stroke_bench),
# on the same rows: row i has the value i and the key drawn by std::mt19937_64
# seeded with 42, modulo the number of keys. Prints both times and the ratio.
#
#   bench/versus/stroke_vs_sqlite.sh [ROWS [KEYS [BUILD_DIR]]]   (default 1000000 100000 build)
set -euo pipefail

rows=${1:-1000000}
keys=${2:-100000}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${3:-}")
bench=$build/bench/stroke_bench

need_tool sqlite3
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
