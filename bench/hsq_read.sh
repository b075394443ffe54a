#!/usr/bin/env bash
# Reading a .hsq file of ROWS rows: the hsq part of bench/compare.sh on its
# own. The rows (1,000 keys) are made as compare.sh makes them, written as
# .hsq by velk-run itself, and read RUNS times (answer 1); the table gives
# the minimum and median wall time, the largest peak memory (/usr/bin/time),
# the rate and the peak as a multiple of the file size.
#
#   bench/hsq_read.sh [ROWS [RUNS [BUILD_DIR]]]   (default 1000000 3 build)
set -euo pipefail

rows=${1:-1000000}
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
build=${3:-$here/../build}
velk=$build/velk-run
if [ ! -x "$velk" ]; then
  echo "no velk-run at $velk: build first (cmake --build $build)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keys=1000
mkdir -p "$work/tab" "$work/hsq"
awk -v n="$rows" -v keys="$keys" -v tab="$work/tab/big.tab" -f "$here/rows.awk"
printf 'big.tab\n' >"$work/write.velk"
printf 'big.hsq\n1\n' >"$work/read.velk"
"$velk" hsq 100 both "$work/tab" <"$work/write.velk" >"$work/hsq/big.hsq"
bytes=$(stat -c %s "$work/hsq/big.hsq")

times=()
peak=0
for ((r = 0; r < runs; r++)); do
  /usr/bin/time -o "$work/time.out" -f "%e %M" "$velk" tab 100 no "$work/hsq" <"$work/read.velk" >"$work/out.txt" 2>/dev/null || true
  line=$(tail -1 "$work/time.out")
  times+=("${line% *}")
  m=${line#* }
  ((m > peak)) && peak=$m
done
sorted=$(printf '%s\n' "${times[@]}" | sort -g)
min=$(echo "$sorted" | head -1)
med=$(echo "$sorted" | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
echo "== velk read .hsq: $rows rows, $bytes bytes, $runs runs; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v b="$bytes" -v min="$min" -v med="$med" -v k="$peak" 'BEGIN {
  printf "min %.2f s, median %.2f s, %.1f MB/s, peak %.0f MB = %.1f x file\n", min, med, b / 1e6 / med, k / 1024, k * 1024 / b
}'
