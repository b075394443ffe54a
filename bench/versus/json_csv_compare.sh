#!/usr/bin/env bash
# Times reading a JSON file and a CSV file of about 100 MB (written by
# bench/gen/gen_json_csv.py) with Velk's readers (the .json and .csv loading of a
# program, through build/bench/json_csv_read) and with /usr/bin/python3's json
# and csv modules, in one run. Each reading runs REPEAT times (default 3),
# Velk and python3 taking turns; the best time counts. Prints per file and
# reader the seconds of the reading, MB/s, the peak memory of the process and
# its ratio to the file size, and the speed ratio Velk / python3; then the
# peak of reading two CSV files of 1,000,000 rows against the file size, and
# the bytes per row it takes above the process itself.
#
#   bench/versus/json_csv_compare.sh [MEGABYTES [BUILD_DIR]]   (default 100 build)
set -euo pipefail

mb=${1:-100}
. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${2:-}")
reader=$build/bench/json_csv_read
need_tool /usr/bin/python3
need_built "$reader"
bench_workdir
/usr/bin/python3 "$bench_root/bench/gen/gen_json_csv.py" "$work" "$mb"
cd "$work"

# Peak resident memory of a command in kB, its standard output in $out.
measure() {
  out=$(/usr/bin/time -f '%M' -o "$work/rss" "$@")
  rss=$(cat "$work/rss")
}

py_json='import json, sys, time
t = time.perf_counter()
with open(sys.argv[1], encoding="utf-8") as f:
    d = json.load(f)
print("%.3f %d" % (time.perf_counter() - t, len(d)))'
py_csv='import csv, sys, time
t = time.perf_counter()
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    d = list(csv.reader(f, delimiter=";"))
print("%.3f %d" % (time.perf_counter() - t, len(d) - 1))'

printf '%-10s %-8s %9s %9s %10s %8s %12s\n' file reader seconds MB/s rows peak_MB peak/size
repeat=${REPEAT:-3}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
for file in daten.json daten.csv; do
  bytes=$(stat -c %s "$file")
  if [ "$file" = daten.json ]; then code=$py_json; else code=$py_csv; fi
  velk_s=; py_s=; velk_rss=0; py_rss=0
  for _ in $(seq "$repeat"); do
    measure "$reader" "$file"
    read -r s velk_rows _ <<<"$out"
    velk_s=$(best "$velk_s" "$s")
    [ "$rss" -gt "$velk_rss" ] && velk_rss=$rss
    measure /usr/bin/python3 -c "$code" "$file"
    read -r s py_rows <<<"$out"
    py_s=$(best "$py_s" "$s")
    [ "$rss" -gt "$py_rss" ] && py_rss=$rss
  done
  for r in velk:$velk_s:$velk_rows:$velk_rss python3:$py_s:$py_rows:$py_rss; do
    IFS=: read -r name s rows kb <<<"$r"
    awk -v f="$file" -v n="$name" -v s="$s" -v b="$bytes" -v r="$rows" -v kb="$kb" 'BEGIN {
      printf "%-10s %-8s %9.3f %9.1f %10d %8.0f %12.1f\n", f, n, s, b / 1e6 / s, r, kb / 1024, kb * 1024 / b }'
  done
  awk -v a="$velk_s" -v b="$py_s" -v f="$file" 'BEGIN { printf "%s: python3 time / Velk time = %.2f\n", f, b / a }'
done

# The memory of reading CSV files of 1,000,000 rows, against the goal of a
# peak of at most ten times the file; per row, the peak less that of the
# process reading a file of one row (its code and libraries).
printf 'a;b\n1;2\n' >one.csv
measure "$reader" one.csv
base_kb=$rss
printf '\n%-10s %9s %10s %8s %12s %6s %10s\n' file seconds rows peak_MB peak/size goal B/row
for file in zwei.csv drei.csv; do
  bytes=$(stat -c %s "$file")
  measure "$reader" "$file"
  read -r s rows _ <<<"$out"
  awk -v f="$file" -v s="$s" -v b="$bytes" -v r="$rows" -v kb="$rss" -v base="$base_kb" 'BEGIN {
    printf "%-10s %9.3f %10d %8.0f %12.1f %6s %10.0f\n", f, s, r, kb / 1024, kb * 1024 / b, "10",
      (kb - base) * 1024 / r }'
done
