#!/usr/bin/env bash
# Reading and writing a .hsq file of ROWS rows against the .tab reader on the
# same rows, in one run: the hsq part of bench/versus/compare.sh on its own. The
# rows (1,000 keys) are made as compare.sh makes them; velk-run writes them
# in form hsq, meta mode "both", and the file is kept as the client saves
# such an answer (its META block, a line end, its data lines). Every
# command runs RUNS times, each run of a pair right after the other, under
# the same load of the machine:
#
#   read:  big.hsq (answer 1) and big.tab (answer 1);
#   write: big.tab written as hsq, and big.tab read alone (the writing is
#          the difference of the two).
#
# A second .hsq file holds the same rows as save writes them: the scheme
# line and the data lines, without META rules (its cells typed by look):
#
#   read:  saved.hsq (answer 1), with the same .tab read after it.
#
# Printed: the medians, the rates, the peak memory (/usr/bin/time) and the
# ratios that the goals name: each .hsq read over the .tab read (the median
# of the ratios of the pairs), and the writing rate in MB/s.
#
#   bench/versus/hsq_read.sh [ROWS [RUNS [BUILD_DIR]]]   (default 1000000 5 build)
set -euo pipefail

rows=${1:-1000000}
runs=${2:-5}
. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${3:-}")
velk=$build/velk-run
need_built "$velk"
bench_workdir
keys=1000
mkdir -p "$work/tab" "$work/hsq"
awk -v n="$rows" -v keys="$keys" -v tab="$work/tab/big.tab" -f "$bench_root/bench/gen/rows.awk"
printf 'big.tab\n' >"$work/write.velk"
printf 'big.tab\n1\n' >"$work/readtab.velk"
printf 'big.hsq\n1\n' >"$work/readhsq.velk"
"$velk" hsq 100 both "$work/tab" <"$work/write.velk" >"$work/answer.txt"
# The client's file: the META block, a line end, the data part.
awk 'BEGIN { part = 0 }
     part == 0 { print; if ($0 == "!META>") part = 1; next }
     part == 1 { if ($0 == "") part = 2; next }
     { print }' "$work/answer.txt" >"$work/hsq/big.hsq"
# The file save writes.
mkdir -p "$work/saved"
cp "$work/tab/big.tab" "$work/saved/big.tab"
printf 'big.tab\nsave saved.hsq\n1\n' >"$work/save.velk"
"$velk" tab 100 no "$work/saved" <"$work/save.velk" >/dev/null 2>&1
rm "$work/saved/big.tab"
printf 'saved.hsq\n1\n' >"$work/readsaved.velk"
hsq_bytes=$(stat -c %s "$work/hsq/big.hsq")
saved_bytes=$(stat -c %s "$work/saved/saved.hsq")
tab_bytes=$(stat -c %s "$work/tab/big.tab")
out_bytes=$(stat -c %s "$work/answer.txt")

timed() { bench_timed "$@"; }
for ((r = 0; r < runs; r++)); do
  timed hsq "$velk" tab 100 no "$work/hsq" <"$work/readhsq.velk"
  timed tab "$velk" tab 100 no "$work/tab" <"$work/readtab.velk"
  timed write "$velk" hsq 100 both "$work/tab" <"$work/write.velk"
  timed base "$velk" tab 100 no "$work/tab" <"$work/readtab.velk"
  timed saved "$velk" tab 100 no "$work/saved" <"$work/readsaved.velk"
  timed tab2 "$velk" tab 100 no "$work/tab" <"$work/readtab.velk"
done
# The median of the ratios of the pairs a/b, run r of a with run r of b.
pair_ratio() {
  paste <(tr ' ' '\n' <<<"${bench_times[$1]}" | grep -v '^$') <(tr ' ' '\n' <<<"${bench_times[$2]}" | grep -v '^$') |
    awk '$2 > 0 { print $1 / $2 }' | median
}
ratio_hsq=$(pair_ratio hsq tab)
ratio_saved=$(pair_ratio saved tab2)
saved=$(bench_median saved)
hsq=$(bench_median hsq)
tab=$(bench_median tab)
write=$(bench_median write)
base=$(bench_median base)
echo "== $rows rows ($keys keys), $runs runs: .hsq $hsq_bytes bytes (as the client saves it), saved .hsq $saved_bytes bytes, .tab $tab_bytes bytes; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v h="$hsq" -v t="$tab" -v w="$write" -v b="$base" -v hb="$hsq_bytes" -v tb="$tab_bytes" -v ob="$out_bytes" \
  -v s="$saved" -v sb="$saved_bytes" -v rh="$ratio_hsq" -v rs="$ratio_saved" \
  -v hp="${bench_peaks[hsq]}" -v tp="${bench_peaks[tab]}" -v wp="${bench_peaks[write]}" -v sp="${bench_peaks[saved]}" 'BEGIN {
  printf "velk read .hsq:    median %.2f s, %.1f MB/s, peak %.0f MB = %.1f x file\n", h, hb / 1e6 / h, hp / 1024, hp * 1024 / hb
  printf "velk read saved:   median %.2f s, %.1f MB/s, peak %.0f MB = %.1f x file\n", s, sb / 1e6 / s, sp / 1024, sp * 1024 / sb
  printf "velk read .tab:    median %.2f s, %.1f MB/s, peak %.0f MB = %.1f x file\n", t, tb / 1e6 / t, tp / 1024, tp * 1024 / tb
  d = w - b; if (d < 0.001) d = 0.001
  printf "velk write hsq:    median %.2f s, less the read of .tab (%.2f s): %.3f s for %d bytes, peak %.0f MB\n", w, b, d, ob, wp / 1024
  printf "ratios (median of the pairs): read .hsq / read .tab = %.2f, read saved .hsq / read .tab = %.2f (goal: at most 2); write hsq = %.0f MB/s (goal: at least 50)\n", rh, rs, ob / 1e6 / d
}'
