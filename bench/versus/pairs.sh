# Shared by the speed tables (speed_table.sh, speed_users.sh and
# speed_general.sh; sourced after bench/lib.sh, never run): the paired runs
# of Velk and its anchor, the check that both gave the same numbers, the
# table's lines, and the data and the picture the tables read.
#
# A table script sets, before it calls these:
#   work    its working directory (bench_workdir), programs in $work/prog
#   run     the velk-run measured
#   pt      the timer (pairs_timer)
#   runs    the pairs per row
#   py      Debian's /usr/bin/python3
#   sizes   the row counts of its sized rows (for `sized`)
# and calls pairs_start once before the first row.
#
# How a pair is measured: whole processes through bench/micro/proc_time
# (wall time to the microsecond, processor time, peak resident memory),
# Velk and the anchor one right after the other, the one that goes first
# taking turns; a row's figure is the median of the per-pair ratios.

# pairs_timer BUILD: the timer, bench/proc_time of BUILD, else of this
# tree's build (a build without the benchmarks can be measured), or
# PROC_TIME when set.
pairs_timer() {
  local t=${PROC_TIME:-$1/bench/proc_time}
  [ -x "$t" ] || t=$bench_root/build/bench/proc_time
  echo "$t"
}

# pairs_start: the working directory, the machine's load and the clock at
# the start of the table.
pairs_start() {
  bench_workdir
  p=$work/prog
  mkdir -p "$p"
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  started=$(date +%s)
}

# wanted NAME [SIZE]: whether ONLY and SKIP let the row (at this size) run.
wanted() {
  local name=$1 size=${2:-} w names=0 sized=0 hit_name=0 hit_size=0 skip=" ${SKIP:-} "
  case "$skip" in *" $name "*) return 1 ;; esac
  if [ -n "$size" ]; then case "$skip" in *" $size "*) return 1 ;; esac; fi
  for w in ${ONLY:-}; do
    case $w in
      [0-9]*) sized=1; [ "$w" = "$size" ] && hit_size=1 ;;
      *) names=1; [ "$w" = "$name" ] && hit_name=1 ;;
    esac
  done
  ((names == 0 || hit_name == 1)) || return 1
  [ -z "$size" ] || ((sized == 0 || hit_size == 1)) || return 1
  return 0
}

note() { echo "[$(date +%T) load $(cut -d' ' -f1 /proc/loadavg)] $*" >&2; }

load1() { cut -d' ' -f1 /proc/loadavg; }

# ------------------------------------------------------------ the timing

# timed FILE COMMAND...: one run, its "wall user sys peak status" appended
# to FILE; the caller redirects its input and output.
timed() {
  local f=$1
  shift
  "$pt" -o "$f" "$@" 2>>"$work/stderr" || true
}

# velk_in FILE DIR PROGRAM [FORM [META]]: velk-run on DIR with the program
# $p/PROGRAM.velk, its answer to out.v
velk_in() {
  timed "$1" "$run" "${4:-tab}" 100 "${5:-no}" "$2" <"$p/$3.velk" >"$work/out.v"
}

declare -A R     # R[key] = "velk_s anchor_s ratio cpu_ratio peak_kib failed [extra]"
declare -A L     # L[key] = the median 1-minute load at the pairs' starts
declare -A DIFF  # DIFF[key] = how the two answers differ

# pair KEY VELK_FN ANCHOR_FN [PAIRS]: PAIRS (default RUNS) pairs; VELK_FN
# and ANCHOR_FN each run once per call, appending to the file they are
# given.
pair() {
  local key=$1 vf=$2 af=$3 n=${4:-$runs} r loads=""
  : >"$work/t.v"
  : >"$work/t.a"
  for ((r = 0; r < n; r++)); do
    loads+="$(load1) "
    if ((r % 2 == 0)); then
      "$vf" "$work/t.v"
      "$af" "$work/t.a"
    else
      "$af" "$work/t.a"
      "$vf" "$work/t.v"
    fi
  done
  R[$key]=$(paste -d' ' "$work/t.v" "$work/t.a" | awk "$awk_median"'
    { t["v", ++n["v"]] = $1; t["a", ++n["a"]] = $6
      t["r", ++n["r"]] = $6 > 0 ? $1 / $6 : 0
      t["c", ++n["c"]] = ($7 + $8) > 0 ? ($2 + $3) / ($7 + $8) : 0
      if ($4 > pk) pk = $4
      if ($5 != 0 || $10 != 0) bad++ }
    END { printf "%.4f %.4f %.4f %.4f %d %d\n", median("v"), median("a"), median("r"), median("c"), pk, bad }')
  L[$key]=$(echo "$loads" | median)
  note "$key: ${R[$key]}"
}

# ------------------------------------------------------ the same answers

# numbers FILE: the numbers of an answer, line by line in sorted order: the
# rows' order, separators, words around numbers and the writing of a float
# ("450." or "450.0") drop out, what was computed stays.
numbers() {
  awk '{ s = ""
         while (match($0, /[0-9]+(\.[0-9]*)?/)) {
           x = substr($0, RSTART, RLENGTH)
           s = s (index(x, ".") ? sprintf("%.10g", x) : x) " "
           $0 = substr($0, RSTART + RLENGTH) }
         if (s != "") print s }' "$1" | LC_ALL=C sort
}

# close_numbers A B: whether the number lists A and B (of `numbers`) agree
# line by line, each number within a relative 1e-9: a float that one side
# writes to twelve digits and `numbers` rounds again to ten can land one
# unit off the other side's.
close_numbers() {
  [ -s "$1" ] && [ -s "$2" ] || return 1
  awk 'NR == FNR { a[FNR] = $0; n = FNR; next }
       { m = split(a[FNR], x, " ")
         if (FNR > n || split($0, y, " ") != m) bad = 1
         for (i = 1; i <= m && !bad; i++) {
           d = x[i] - y[i]; s = x[i] < 0 ? -x[i] : x[i]
           if (d > 1e-9 * s || -d > 1e-9 * s) bad = 1 } }
       END { exit bad || FNR != n }' "$1" "$2"
}

# same_answer KEY [VELK_OUT [ANCHOR_OUT]]: the two answers (by default those
# of the last pair, out.v and out.a) must hold the same numbers.
same_answer() {
  local key=$1 fv=${2:-$work/out.v} fa=${3:-$work/out.a}
  numbers "$fv" >"$work/numbers.v"
  numbers "$fa" >"$work/numbers.a"
  if [ ! -s "$fv" ]; then
    DIFF[$key]="velk gave no answer"
    note "$key: velk gave no answer"
  elif ! cmp -s "$work/numbers.v" "$work/numbers.a" && ! close_numbers "$work/numbers.v" "$work/numbers.a"; then
    # The numbers are already in files: head reads the start of each without
    # cutting off a writer, which would end the script under pipefail.
    DIFF[$key]="velk $(head -c 60 "$work/numbers.v" | tr '\n' '/'), anchor $(head -c 60 "$work/numbers.a" | tr '\n' '/')"
    note "$key: the answers differ: ${DIFF[$key]}"
  fi
}

# ------------------------------------------------------ data and scripts

# benchmark_rows N KEYS TAB CSV: the benchmark's rows (bench/gen/rows.awk),
# N rows with KEYS word keys, as table text and as CSV.
benchmark_rows() {
  awk -v n="$1" -v keys="$2" -v tab="$3" -v csv="$4" -f "$bench_root/bench/gen/rows.awk"
}

# make_picture W H JPG: the picture of bench/gen/picture.py, W x H pixels,
# saved as a baseline JPEG (quality 85, 4:2:0) by cjpeg.
make_picture() {
  [ -f "$3" ] && return 0
  note "making the picture ($1 x $2)"
  mkdir -p "$(dirname "$3")"
  "$py" "$bench_root/bench/gen/picture.py" "$1" "$2" "$work/picture.ppm"
  cjpeg -quality 85 -sample 2x2 "$work/picture.ppm" >"$3"
  rm -f "$work/picture.ppm"
}

# sql NAME TABLE COLUMNS CSV_BASENAME STATEMENT...: the sqlite3 script
# $p/NAME.sql.in: the import of the CSV file (its directory left open as
# CSVDIR), then the statements.
sql() {
  local name=$1 table=$2 cols=$3 csv=$4
  shift 4
  {
    printf 'CREATE TABLE %s(%s);\n.mode csv\n.import --skip 1 CSVDIR/%s %s\n.mode list\n' "$table" "$cols" "$csv" "$table"
    printf '%s\n' "$@"
  } >"$p/$name.sql.in"
}
# sql_for NAME DIR: the script of NAME reading the CSV files of DIR
sql_for() {
  sed "s|CSVDIR|$2|" "$p/$1.sql.in" >"$p/$1.$(basename "$2").sql"
  echo "$p/$1.$(basename "$2").sql"
}

# ------------------------------------------------------------- the table

# table_head TITLE: the table's first lines and its column heads.
table_head() {
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "$1: $runs pairs per row, whole processes, the median of the per-pair ratios"
  echo "machine: $(nproc) cores; load before $load_before, after $load_after; $(($(date +%s) - started)) s"
  if [ -n "${QUICK:-}" ] || ((runs < 5)); then
    echo "QUICK: small rows or fewer than five pairs; a try, not a measurement"
  fi
  printf '%-44s %8s %9s %9s %11s %6s  %-17s %-7s %7s %6s %5s\n' workload rows "velk s" "anchor s" figure cpu target result "peak MB" "B/row" load
}

# line KEY LABEL ROWS CMP LIMIT [MEM_LIMIT_B_PER_ROW [FIGURE_FIELD [UNIT
# [FLAT_PEAK_KIB]]]]: the row KEY measured, beside its target (CMP LIMIT,
# at most MEM_LIMIT bytes of Velk's peak per row, and a peak of at most
# FLAT_PEAK_KIB); nothing when it was not run.
line() {
  local key=$1 label=$2 rows=$3 cmp=$4 limit=$5 mem=${6:-} field=${7:-3} unit=${8:-} flat=${9:-}
  [ -n "${R[$key]:-}" ] || return 0
  local diff=${DIFF[$key]:-}
  awk -v r="${R[$key]}" -v label="$label" -v rows="$rows" -v cmp="$cmp" -v limit="$limit" -v mem="$mem" \
    -v field="$field" -v unit="$unit" -v flat="$flat" -v diff="$diff" -v load="${L[$key]:-}" 'BEGIN {
    split(r, f, " ")
    fig = f[field]
    ok = (cmp == "<" && fig < limit) || (cmp == "<=" && fig <= limit) || (cmp == ">=" && fig >= limit)
    bpr = rows > 0 && f[5] > 0 ? f[5] * 1024 / rows : 0
    target = cmp " " limit unit
    if (mem != "") { target = target ", <= " mem " B"; if (bpr > mem) ok = 0 }
    if (flat != "") { target = target ", flat peak"; if (f[5] > flat) ok = 0 }
    res = f[6] > 0 ? "FAILED" : diff != "" ? "DIFF" : fig == "-" ? "unclear" : ok ? "met" : "missed"
    rate = f[4] == "-"
    vs = rate ? sprintf("%.0f/s", f[1]) : sprintf("%.3f", f[1])
    as = rate ? sprintf("%.0f/s", f[2]) : sprintf("%.3f", f[2])
    cpu = rate ? "-" : sprintf("%.2f", f[4])
    mb = f[5] > 0 ? sprintf("%.0f", f[5] / 1024) : "-"
    per = bpr > 0 ? sprintf("%.0f", bpr) : "-"
    shown = fig == "-" ? "-" : sprintf(unit == " s" ? "%.3f%s" : unit == " MB/s" ? "%.0f%s" : "%.2f%s", fig, unit)
    printf "%-44s %8s %9s %9s %11s %6s  %-17s %-7s %7s %6s %5s\n", label, (rows > 0 ? rows : "-"), vs, as, shown,
      cpu, target, res, mb, per, load
  }'
}

# sized ROW LABEL CMP LIMIT [ARGS...]: the line of ROW at every size
sized() {
  local row=$1 label=$2 n
  shift 2
  for n in $sizes; do line "$row/$n" "$label" "$n" "$@"; done
}

# mega N: a row count written short (100k, 4M)
mega() { awk -v n="$1" 'BEGIN { printf(n >= 1e6 ? "%gM" : n >= 1e3 ? "%gk" : "%g", n >= 1e6 ? n / 1e6 : n >= 1e3 ? n / 1e3 : n) }'; }

# table_foot: the rows whose answers differed, and the legend.
table_foot() {
  local k
  for k in "${!DIFF[@]}"; do echo "  $k: the answers differ (${DIFF[$k]})"; done
  echo "figure: median of the per-pair ratios velk / anchor (< 1 is faster); cpu: the same of user + system time;"
  echo "B/row: Velk's largest peak over the rows (over the pixels for the picture); load: median 1-minute load at the pairs' starts"
}
