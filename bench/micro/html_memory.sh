#!/usr/bin/env bash
# The peak memory of writing a table of ROWS rows (default 1,000,000: an
# integer, a word and a decimal per row, read from a CSV file) in the answer
# forms csv, html, web and xml, each in a process of its own
# (build/bench/write_bench), and the ratio of each peak to the csv form's.
# The goal for html (and xml): within twice the csv form's peak. Every peak
# holds the table read and the answer text; the answer of html is about
# sixteen times that of csv. text/csv is the answer text alone against the
# csv form's peak: no writer that hands over its answer as one text can
# peak below the table read plus that.
#
#   bench/micro/html_memory.sh [ROWS [BUILD_DIR]]   (default 1000000 build)
set -euo pipefail

rows=${1:-1000000}
. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/write_bench
need_built "$bench"
bench_workdir
cd "$work"
/usr/bin/python3 - "$rows" <<'PY'
import random, sys
r = random.Random(2)
with open("rows.csv", "w") as f:
    f.write("a;b;c\n")
    for _ in range(int(sys.argv[1])):
        f.write("%d;w%d;%d,5\n" % (r.randint(0, 1000), r.randint(0, 50), r.randint(0, 100)))
PY

printf '%-6s %12s %9s %8s %10s %9s\n' form bytes seconds peak_MB peak/csv text/csv
csv_kb=
for form in csv html web xml; do
  line=$(/usr/bin/time -f '%M' -o "$work/rss" "$bench" rows.csv 1 no "$form" | grep -v '^read')
  kb=$(cat "$work/rss")
  [ -z "$csv_kb" ] && csv_kb=$kb
  read -r _ bytes _ _ s _ <<<"$line"
  awk -v f="$form" -v b="$bytes" -v s="$s" -v kb="$kb" -v c="$csv_kb" \
    'BEGIN { printf "%-6s %12d %9.3f %8.0f %10.2f %9.2f\n", f, b, s, kb / 1024, kb / c, b / 1024 / c }'
done
