#!/usr/bin/env bash
# Times the set operators on collections of a million elements twice: with
# the operator benchmark (build/bench/setops_bench: union, difference and
# intersection of the sets 0 .. n-1 and n/2 .. 3n/2-1, the flattening of a
# list of n/10 lists of ten and of a set of 1000 sets of 1000) and with
# python3's own sets and lists on the same numbers. Both time the operation
# alone, the operands being built before the clock starts; for the union,
# intersection and difference also sqlite3 (the compound SELECT on two
# tables of the same numbers, its own `.timer` of the query). Prints the
# times in milliseconds and the ratios, with the machine's load, and the
# union once more with Velk held to one core.
#
#   bench/versus/setops_vs_python.sh [N [BUILD_DIR]]   (default 1000000 build)
set -euo pipefail

n=${1:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/setops_bench

if [ ! -x "$bench" ]; then
  echo "no benchmark at $bench: build first (cmake --build $build --target setops_bench)" >&2
  exit 1
fi

# The operator benchmark's own mean times (ms) per case.
velk=$("$bench" --benchmark_filter="/$n\$" --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"BM_/ { gsub(/"/, "", $1); sub(/\/.*/, "", $1); print $1, $3 }')

# The union again on one core: Velk splits the walk over the operands and
# the making of the result among the machine's cores; python3 uses one.
one_core=""
if command -v taskset >/dev/null 2>&1; then
  one_core=$(taskset -c 0 "$bench" --benchmark_filter="BM_UnionSets/$n\$" --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_/ { print $3 }')
fi

python=$(/usr/bin/python3 - "$n" <<'EOF'
import sys, time, itertools
n = int(sys.argv[1])
a = set(range(0, n))
b = set(range(n // 2, n // 2 + n))
lists = [list(range(i * 10, i * 10 + 10)) for i in range(n // 10)]
sets = [set(range(i * 500, i * 500 + 1000)) for i in range(n // 1000)]

def ms(f):
    t = time.perf_counter()
    f()
    return (time.perf_counter() - t) * 1000

print("BM_UnionSets", ms(lambda: a | b))
print("BM_ExceptSets", ms(lambda: a - b))
print("BM_IntersectSets", ms(lambda: a & b))
print("BM_FlattenListOfLists", ms(lambda: list(itertools.chain.from_iterable(lists))))
print("BM_FlattenSetOfSets", ms(lambda: set().union(*sets)))
EOF
)

# sqlite3: the same two sets as tables, each compound query timed by
# sqlite3 itself (the best of three).
sqlite=""
if command -v sqlite3 >/dev/null 2>&1; then
  db=$(mktemp -u)
  trap 'rm -f "$db"' EXIT
  sqlite3 "$db" "CREATE TABLE a(x INTEGER); CREATE TABLE b(x INTEGER);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < $n - 1)
    INSERT INTO a SELECT i FROM c; INSERT INTO b SELECT x + $n / 2 FROM a;"
  for q in "BM_UnionSets UNION" "BM_ExceptSets EXCEPT" "BM_IntersectSets INTERSECT"; do
    best=$(for _ in 1 2 3; do
      printf '.timer on\nSELECT count(*) FROM (SELECT x FROM a %s SELECT x FROM b);\n' "${q#* }" |
        sqlite3 "$db" | awk '/Run Time/ { print $4 * 1000 }'
    done | sort -g | head -1)
    sqlite+="${q% *} $best"$'\n'
  done
fi

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-24s %10s %10s %10s %8s %8s\n' "case (n=$n)" "velk ms" "python3" "sqlite3" "/python" "/sqlite"
while read -r name v; do
  p=$(awk -v k="$name" '$1 == k { print $2 }' <<<"$python")
  [ -n "$p" ] || continue
  q=$(awk -v k="$name" '$1 == k { print $2 }' <<<"$sqlite")
  awk -v k="$name" -v v="$v" -v p="$p" -v q="$q" 'BEGIN {
    if (q == "") printf "%-24s %10.1f %10.1f %10s %8.2f %8s\n", k, v, p, "-", v / p, "-"
    else printf "%-24s %10.1f %10.1f %10.1f %8.2f %8.2f\n", k, v, p, q, v / p, v / q }'
done <<<"$velk"
if [ -n "$one_core" ]; then
  p=$(awk '$1 == "BM_UnionSets" { print $2 }' <<<"$python")
  awk -v v="$one_core" -v p="$p" 'BEGIN { printf "%-24s %10.1f %10.1f %10s %8.2f\n", "BM_UnionSets (one core)", v, p, "-", v / p }'
fi
