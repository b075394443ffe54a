#!/usr/bin/env bash
# Times the union of two generated sets of N integers each, written as
# program text and run by velk-run, beside python3 doing the same with its
# own sets. The sets are 0 .. N-1 and N/2 .. 3N/2-1 (they overlap by half).
#
# Two programs per tool, each run end to end (start, generating, counting):
#   sets   builds both sets and counts each;
#   union  builds both sets, unites them and counts the union.
# The difference of the two is the time the union itself takes. Every
# figure is the best of RUNS runs (the machine may be shared).
#
#   bench/versus/union_text_vs_python.sh [N [RUNS [BUILD_DIR]]]   (default 1000000 3 build)
set -euo pipefail

n=${1:-1000000}
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${3:-}")
run=$build/velk-run
python=/usr/bin/python3

if [ ! -x "$run" ]; then
  echo "missing $run: build first (cmake --build $build --target velk-run)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
h=$((n / 2))
last=$((n - 1))
hlast=$((h + n - 1))

a="({0} +coll (0 ... $last ! 1))"
b="({$h} +coll ($h ... $hlast ! 1))"
echo "($a ++1), ($b ++1)" >"$work/sets.velk"
echo "($a +coll $b) ++1" >"$work/union.velk"
cat >"$work/sets.py" <<EOF
a = set(range(0, $n))
b = set(range($h, $h + $n))
print(len(a), len(b))
EOF
cat >"$work/union.py" <<EOF
a = set(range(0, $n))
b = set(range($h, $h + $n))
print(len(a | b))
EOF

now() { date +%s.%N; }
# The best wall time in seconds of RUNS runs of the command, its input
# from the file given first.
best() {
  local in=$1 t0 t1 b=""
  shift
  for _ in $(seq "$runs"); do
    t0=$(now)
    "$@" <"$in" >"$work/out" 2>&1
    t1=$(now)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { t = z - a; if (b == "" || t < b) b = t; printf "%.3f", b }')
  done
  echo "$b"
}

velk_sets=$(best "$work/sets.velk" "$run" tab 80 both)
velk_union=$(best "$work/union.velk" "$run" tab 80 both)
if ! grep -q "$((n + h))" "$work/out"; then
  echo "velk-run gave an unexpected answer:" >&2
  cat "$work/out" >&2
  exit 1
fi
py_sets=$(best /dev/null "$python" "$work/sets.py")
py_union=$(best /dev/null "$python" "$work/union.py")

printf '%-28s %10s %10s\n' "n=$n, best of $runs (s)" "velk" "python3"
printf '%-28s %10s %10s\n' "two sets, counted" "$velk_sets" "$py_sets"
printf '%-28s %10s %10s\n' "their union, counted" "$velk_union" "$py_union"
awk -v vs="$velk_sets" -v vu="$velk_union" -v ps="$py_sets" -v pu="$py_union" \
  'BEGIN { printf "%-28s %10.3f %10.3f\n", "difference (the union)", vu - vs, pu - ps }'
