#!/usr/bin/env bash
# Reading, grouping and writing a table of ROWS rows, side by side with what a
# user would pick instead, all in one run on this machine:
#
#   velk-run   reading the .tab file (answer 1), the gib group-sum, writing the
#              rows as tab, csv and hsq, reading them as .hsq (kept as the
#              client saves the answer) and .xml (both written by velk-run
#              itself), and `1 .. N` then `gib ZAHLm`;
#   sqlite3    .import of the same rows as CSV, and .import + GROUP BY;
#   python3    Debian's /usr/bin/python3: the csv module and a dict;
#   xmllint    --noout on the XML file (the XML parser's own reference);
#   set_bench  building the set of 1 .. N directly (build/bench/set_bench).
#
# Every command runs RUNS times; the table gives the minimum and the median
# wall time and the largest peak memory (/usr/bin/time), and the ratios of the
# medians. Two key counts: 1,000 keys and 100,000 keys. The rows: row i has
# the key "k" followed by a number drawn from a fixed generator modulo the
# key count, and the value i * 7919 mod 1,000,003.
#
#   bench/versus/compare.sh [ROWS [RUNS [BUILD_DIR]]]   (default 1000000 5 build)
#
# Needs: sqlite3, xmllint (libxml2-utils), /usr/bin/python3, /usr/bin/time,
# and a Release build with velk-run and bench/set_bench.
set -euo pipefail

rows=${1:-1000000}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${3:-}")
velk=$build/velk-run
set_bench=$build/bench/set_bench
py=/usr/bin/python3

for tool in sqlite3 xmllint /usr/bin/time "$py"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "missing: $tool (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
if [ ! -x "$velk" ]; then
  echo "no velk-run at $velk: build first (cmake --build $build)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------- the rows

# make_rows KEYS DIR: DIR/big.tab (aligned table text with its scheme line)
# and DIR/../big-KEYS.csv (the same rows as CSV with a header line).
make_rows() {
  local keys=$1 dir=$2
  mkdir -p "$dir"
  awk -v n="$rows" -v keys="$keys" -v tab="$dir/big.tab" -v csv="$work/big-$keys.csv" -f "$bench_root/bench/gen/rows.awk"
}

# ------------------------------------------------------------------ timing

declare -A min_s med_s peak_mb

# measure NAME COMMAND...: runs the command RUNS times (output thrown away)
# and keeps the minimum and median wall time and the largest peak memory.
measure() {
  local name=$1
  shift
  local times=() peak=0 line t m
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -o "$work/time.out" -f "%e %M" "$@" >/dev/null 2>/dev/null || true
    line=$(tail -1 "$work/time.out")
    t=${line% *}
    m=${line#* }
    times+=("$t")
    ((m > peak)) && peak=$m
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -g)
  min_s[$name]=$(echo "$sorted" | head -1)
  med_s[$name]=$(echo "$sorted" | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
  peak_mb[$name]=$(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }')
}

# measure_after BASE NAME COMMAND...: like measure, but each run of the
# command follows a run of the last command given to measure BASE, and the
# median of the differences (this run minus that one) is kept in
# delta_s[NAME]; the two run under the same load of the machine.
declare -A delta_s base_cmd
measure_after() {
  local base=$1 name=$2
  shift 2
  local times=() deltas=() peak=0 line t m b
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -o "$work/time.out" -f "%e %M" bash -c "${base_cmd[$base]}" >/dev/null 2>/dev/null || true
    b=$(tail -1 "$work/time.out")
    b=${b% *}
    /usr/bin/time -o "$work/time.out" -f "%e %M" "$@" >/dev/null 2>/dev/null || true
    line=$(tail -1 "$work/time.out")
    t=${line% *}
    m=${line#* }
    times+=("$t")
    deltas+=("$(awk -v a="$t" -v b="$b" 'BEGIN { printf "%.3f", a - b }')")
    ((m > peak)) && peak=$m
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -g)
  min_s[$name]=$(echo "$sorted" | head -1)
  med_s[$name]=$(echo "$sorted" | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
  peak_mb[$name]=$(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }')
  delta_s[$name]=$(printf '%s\n' "${deltas[@]}" | sort -g |
    awk '{ a[NR] = $1 } END { d = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; if (d < 0.001) d = 0.001; printf "%.3f", d }')
}

row() {  # row NAME [NOTE]
  printf '%-44s %8s %8s %8s  %s\n' "$1" "${min_s[$1]}" "${med_s[$1]}" "${peak_mb[$1]}" "${2:-}"
}

ratio() {  # ratio A B: median of A over median of B
  awk -v a="${med_s[$1]}" -v b="${med_s[$2]}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}

rate() {  # rate BYTES SECONDS: MB/s
  awk -v n="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1f", n / 1e6 / s; else print "-" }'
}

diff_s() {  # diff_s A B: median of A minus median of B (not below 0.001)
  awk -v a="${med_s[$1]}" -v b="${med_s[$2]}" 'BEGIN { d = a - b; if (d < 0.001) d = 0.001; printf "%.3f", d }'
}

# ----------------------------------------------------------------- the runs

run_velk() {  # run_velk FORM META DIR PROGRAM_FILE
  "$velk" "$1" 100 "$2" "$3" <"$4"
}
read_base() { run_velk tab no "$base_dir" "$base_prog"; }
export -f run_velk read_base
export velk

for keys in 1000 100000; do
  dir=$work/d$keys
  make_rows "$keys" "$dir"
  csv=$work/big-$keys.csv
  tab_bytes=$(stat -c %s "$dir/big.tab")

  read_prog=$work/read.velk
  printf 'big.tab\n1\n' >"$read_prog"
  gib_prog=$work/gib.velk
  printf 'big.tab\ngib (KEY, VAL) m VAL := VAL ! ++\n' >"$gib_prog"
  write_prog=$work/write.velk
  printf 'big.tab\n' >"$write_prog"

  measure "velk read .tab ($keys keys)" bash -c 'run_velk tab no "$0" "$1"' "$dir" "$read_prog"
  measure "velk gib group-sum ($keys keys)" bash -c 'run_velk tab no "$0" "$1"' "$dir" "$gib_prog"
  # The read alone: the base of the writers' differences.
  export base_dir=$dir base_prog=$read_prog
  base_cmd[read]=read_base
  measure_after read "velk write tab ($keys keys)" bash -c 'run_velk tab both "$0" "$1"' "$dir" "$write_prog"
  measure_after read "velk write csv ($keys keys)" bash -c 'run_velk csv both "$0" "$1"' "$dir" "$write_prog"
  out_tab=$(run_velk tab both "$dir" "$write_prog" | wc -c)
  out_csv=$(run_velk csv both "$dir" "$write_prog" | wc -c)

  # sqlite3: an in-memory database, as `sqlite3` without a file gives.
  cat >"$work/import.sql" <<EOF
CREATE TABLE r(key TEXT, val INTEGER);
.mode csv
.import --skip 1 $csv r
EOF
  cp "$work/import.sql" "$work/group.sql"
  cat >>"$work/group.sql" <<EOF
.mode list
SELECT key, sum(val) FROM r GROUP BY key;
EOF
  measure "sqlite3 .import ($keys keys)" bash -c 'sqlite3 <"$0"' "$work/import.sql"
  measure "sqlite3 .import + GROUP BY ($keys keys)" bash -c 'sqlite3 <"$0"' "$work/group.sql"

  cat >"$work/group.py" <<'EOF'
import csv, sys
sums = {}
with open(sys.argv[1], newline="") as f:
    r = csv.reader(f)
    next(r)
    for key, val in r:
        sums[key] = sums.get(key, 0) + int(val)
for key in sorted(sums):
    print(key, sums[key])
EOF
  measure "python3 csv + dict ($keys keys)" "$py" "$work/group.py" "$csv"

  echo
  echo "== $rows rows, $keys keys: .tab file $tab_bytes bytes; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-44s %8s %8s %8s\n' "command" "min s" "median s" "peak MB"
  row "velk read .tab ($keys keys)" "$(rate "$tab_bytes" "${med_s["velk read .tab ($keys keys)"]}") MB/s"
  row "velk gib group-sum ($keys keys)"
  row "velk write tab ($keys keys)" "$out_tab bytes out"
  row "velk write csv ($keys keys)" "$out_csv bytes out"
  row "sqlite3 .import ($keys keys)"
  row "sqlite3 .import + GROUP BY ($keys keys)"
  row "python3 csv + dict ($keys keys)"
  echo "ratios (medians):"
  echo "  velk read / sqlite3 .import:                 $(ratio "velk read .tab ($keys keys)" "sqlite3 .import ($keys keys)")"
  echo "  velk gib / sqlite3 .import + GROUP BY:       $(ratio "velk gib group-sum ($keys keys)" "sqlite3 .import + GROUP BY ($keys keys)")"
  echo "  velk gib / python3 csv + dict:               $(ratio "velk gib group-sum ($keys keys)" "python3 csv + dict ($keys keys)")"
  wt=${delta_s["velk write tab ($keys keys)"]}
  wc_=${delta_s["velk write csv ($keys keys)"]}
  echo "  writing tab (median of run minus the read before it): ${wt} s, $(rate "$out_tab" "$wt") MB/s"
  echo "  writing csv (median of run minus the read before it): ${wc_} s, $(rate "$out_csv" "$wc_") MB/s"
done

# --------------------------------------------------- .hsq and .xml of the rows

dir=$work/d1000
hsqdir=$work/hsq
xmldir=$work/xml
mkdir -p "$hsqdir" "$xmldir"
# The .hsq file as the client saves the answer: its META block, a line end,
# its data part (the level name lines are not kept).
run_velk hsq both "$dir" "$write_prog" |
  awk 'BEGIN { part = 0 }
       part == 0 { print; if ($0 == "!META>") part = 1; next }
       part == 1 { if ($0 == "") part = 2; next }
       { print }' >"$hsqdir/big.hsq"
run_velk xml both "$dir" "$write_prog" >"$xmldir/big.xml"
hsq_bytes=$(stat -c %s "$hsqdir/big.hsq")
xml_bytes=$(stat -c %s "$xmldir/big.xml")
printf 'big.hsq\n1\n' >"$work/readhsq.velk"
printf 'big.xml\n1\n' >"$work/readxml.velk"
measure "velk read .hsq" bash -c 'run_velk tab no "$0" "$1"' "$hsqdir" "$work/readhsq.velk"
measure "velk read .xml" bash -c 'run_velk tab no "$0" "$1"' "$xmldir" "$work/readxml.velk"
measure "xmllint --noout" xmllint --noout "$xmldir/big.xml"
measure "velk read .tab (1000 keys)" bash -c 'run_velk tab no "$0" "$1"' "$dir" "$read_prog"
export base_dir=$dir base_prog=$read_prog
measure_after read "velk write hsq" bash -c 'run_velk hsq both "$0" "$1"' "$dir" "$write_prog"
out_hsq=$(run_velk hsq both "$dir" "$write_prog" | wc -c)

echo
echo "== the same rows as .hsq ($hsq_bytes bytes) and .xml ($xml_bytes bytes), written by velk-run"
printf '%-44s %8s %8s %8s\n' "command" "min s" "median s" "peak MB"
row "velk read .hsq" "$(rate "$hsq_bytes" "${med_s["velk read .hsq"]}") MB/s, peak $(awk -v p="${peak_mb["velk read .hsq"]}" -v b="$hsq_bytes" 'BEGIN { printf "%.1f", p * 1048576 / b }') x file"
row "velk read .xml" "$(rate "$xml_bytes" "${med_s["velk read .xml"]}") MB/s, peak $(awk -v p="${peak_mb["velk read .xml"]}" -v b="$xml_bytes" 'BEGIN { printf "%.1f", p * 1048576 / b }') x file"
row "xmllint --noout"
echo "  velk read .xml / xmllint --noout:            $(ratio "velk read .xml" "xmllint --noout")"
echo "  velk read .hsq / velk read .tab:             $(ratio "velk read .hsq" "velk read .tab (1000 keys)") (goal: at most 2)"
wh=${delta_s["velk write hsq"]}
echo "  writing hsq (median of run minus the read before it): ${wh} s, $(rate "$out_hsq" "$wh") MB/s (goal: at least 50)"

# ------------------------------------------- the rows as saved with META rules

# What velk-run writes when it saves the table with its META rules: the .tab
# and .tabh forms, the same file with the rows declared a set, and the .hsqh
# form, each read back (answer 1).
metadir=$work/meta
mkdir -p "$metadir/tab" "$metadir/tabh" "$metadir/set" "$metadir/hsqh"
run_velk tab both "$dir" "$write_prog" >"$metadir/tab/big2.tab"
run_velk tabh both "$dir" "$write_prog" >"$metadir/tabh/big2.tabh"
sed '3s/^BIG ! KEY,VAL l$/BIG ! KEY,VAL m/' "$metadir/tab/big2.tab" >"$metadir/set/big2.tab"
run_velk hsqh both "$dir" "$write_prog" >"$metadir/hsqh/big2.hsqh"
printf 'big2.tab\n1\n' >"$work/readmeta.velk"
printf 'big2.tabh\n1\n' >"$work/readmetah.velk"
printf 'big2.hsqh\n1\n' >"$work/readmetahsqh.velk"
measure "velk read .tab with META" bash -c 'run_velk tab no "$0" "$1"' "$metadir/tab" "$work/readmeta.velk"
measure "velk read .tabh with META" bash -c 'run_velk tab no "$0" "$1"' "$metadir/tabh" "$work/readmetah.velk"
measure "velk read .tab with META, a set" bash -c 'run_velk tab no "$0" "$1"' "$metadir/set" "$work/readmeta.velk"
measure "velk read .hsqh with META" bash -c 'run_velk tab no "$0" "$1"' "$metadir/hsqh" "$work/readmetahsqh.velk"

meta_row() {  # meta_row NAME FILE
  local bytes
  bytes=$(stat -c %s "$2")
  row "$1" "$(rate "$bytes" "${med_s[$1]}") MB/s, peak $(awk -v p="${peak_mb[$1]}" -v b="$bytes" 'BEGIN { printf "%.1f", p * 1048576 / b }') x file, $(ratio "$1" "sqlite3 .import (1000 keys)") x sqlite3 .import"
}
echo
echo "== the rows (1000 keys) as saved with META rules ($(stat -c %s "$metadir/tab/big2.tab") bytes as .tab)"
printf '%-44s %8s %8s %8s\n' "command" "min s" "median s" "peak MB"
meta_row "velk read .tab with META" "$metadir/tab/big2.tab"
meta_row "velk read .tabh with META" "$metadir/tabh/big2.tabh"
meta_row "velk read .tab with META, a set" "$metadir/set/big2.tab"
meta_row "velk read .hsqh with META" "$metadir/hsqh/big2.hsqh"
row "sqlite3 .import (1000 keys)"

# ------------------------------------------------------- a set of 1 .. N

printf '1 .. %s\ngib ZAHLm\n1\n' "$rows" >"$work/set.velk"
printf '1 .. %s\n1\n' "$rows" >"$work/range.velk"
mkdir -p "$work/empty"
measure "velk 1 .. N, gib ZAHLm" bash -c 'run_velk tab no "$0" "$1"' "$work/empty" "$work/set.velk"
measure "velk 1 .. N" bash -c 'run_velk tab no "$0" "$1"' "$work/empty" "$work/range.velk"
measure "python3 sorted(set(range(N)))" "$py" -c "x = sorted(set(range(1, $rows + 1))); print(len(x))"
echo
echo "== a set of the integers 1 .. $rows"
printf '%-44s %8s %8s %8s\n' "command" "min s" "median s" "peak MB"
row "velk 1 .. N, gib ZAHLm"
row "velk 1 .. N"
row "python3 sorted(set(range(N)))"
gib_only=$(diff_s "velk 1 .. N, gib ZAHLm" "velk 1 .. N")
echo "  gib ZAHLm alone (run minus the sequence): $gib_only s"
if [ -x "$set_bench" ] && [ "$rows" = 1000000 ]; then
  # set_bench links the same heap as velk-run (chosen at link time).
  direct_ms=$("$set_bench" --benchmark_filter='BM_SetBuildAscending/1000000$' --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_SetBuildAscending/ { print $3 }')
  direct=$(awk -v m="$direct_ms" 'BEGIN { printf "%.3f", m / 1000 }')
  echo "  set_bench, the same set built directly:   $direct s"
  echo "  gib ZAHLm alone / built directly:         $(awk -v a="$gib_only" -v b="$direct" 'BEGIN { printf "%.2f", a / b }')"
fi
echo "  velk 1 .. N, gib ZAHLm / python3:         $(ratio "velk 1 .. N, gib ZAHLm" "python3 sorted(set(range(N)))")"
