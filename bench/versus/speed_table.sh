#!/usr/bin/env bash
# The whole speed table in one command: every workload where Velk is held to
# what a user would pick instead, measured from outside, beside its target.
#
#   bench/versus/speed_table.sh [BUILD_DIR [RUNS]]   (default build 5)
#   QUICK=1 bench/versus/speed_table.sh              (a try in a few
#                    minutes: a tenth of the rows, a 640 x 480 picture,
#                    300 server requests, 3 pairs; no measurement)
#
#   ONLY="row ..."   measure only these rows (names below); SKIP="row ..."
#                    leaves rows out. Either may also name a size, so
#                    ONLY="join 100000" reruns the join at 100,000 rows.
#   SIZES="..."      every sized row at these row counts (default: each
#                    at the counts its target names: group-sum at 100k,
#                    the join at 100k and 1M, the others at 1M)
#   LINEAR="S B"     the two row counts of `linear` (1000000 4000000)
#   PICTURE="W H"    the picture's size (2048 1536, 3 MP)
#   SERVER_REQUESTS  requests of the one client in a server round (1500;
#                    each of the eight clients sends half as many)
#   PROC_TIME        the timer (default: bench/proc_time of BUILD_DIR, else
#                    of this tree's build/, so that a build without the
#                    benchmarks can be measured)
#
# How it measures, the same for every row (the pairs, the check of the
# answers and the table's lines are bench/versus/pairs.sh, which the users'
# table, speed_users.sh, shares):
#   - whole processes: every figure is a process from its start to its end
#     (bench/micro/proc_time: wall time to the microsecond, processor time,
#     peak resident memory), reading its input files and writing its answer
#     to a file (or, where the row says "counted", only printing a count);
#   - pairs: Velk and the anchor run one right after the other, RUNS times,
#     the one that goes first taking turns, so both see the same load;
#   - the figure of a row is the median of the per-pair ratios (Velk's time
#     over the anchor's; below 1 is faster); beside it the median times, the
#     median of the per-pair ratios of processor time (user + system) and
#     Velk's largest peak memory, also in bytes per row (per pixel);
#   - the anchors at their natural best: sqlite3 in memory (as `sqlite3`
#     without a file), its import counted where Velk's read is, with the
#     index its user would create for a join (CREATE INDEX on the join
#     column, counted); Debian's /usr/bin/python3 with idiomatic streaming
#     code (csv.reader row by row into a dict or set, no pandas);
#   - the machine's load (/proc/loadavg) before and after, and its cores;
#     per row the median of the 1-minute load at the start of each pair.
#
# The rows (name: Velk / anchor; what both do):
#   groupsum   gib (KEY, VAL) m VAL := VAL ! ++ with 100,000 keys / sqlite3
#              .import + SELECT key, sum(val) GROUP BY key; both write the groups
#   gibsum     the same with 1,000 keys / python3 csv.reader into a dict; both write
#   gibavg     gib (C, N, D) m N := C ! ++1 D := A ! ++: (100 keys) / python3
#              csv.reader into a dict; both write the groups
#   gibavgsql  the same / sqlite3 .import + SELECT c, count(*), avg(a) GROUP BY c
#   ext        X := A + C, counted / sqlite3 .import + CREATE TABLE AS SELECT
#              a, b, c, a + c, then count(*) of it
#   extcsv     X := A + C written as csv / python3 csv.reader -> csv.writer; both
#              write every row to a file
#   selone     sel A = 4711 / python3 csv.reader, the matching row; both write it
#   selhalf    sel C < 50, counted / sqlite3 .import + SELECT count(*) WHERE c < 50
#   join       a.tab join b.tab, counted / sqlite3 .import of both, CREATE INDEX
#              on b(k), SELECT count(*) FROM a NATURAL JOIN b
#   union      a.tab +coll b.tab, counted (two one-column files of ROWS
#              integers, half shared) / python3: a set from each file, |, len
#   jpg        pic.jpg ++1 (3 MP baseline JPEG) / djpeg -pnm to a file
#   startup    the program `1` / sqlite3 :memory: "SELECT 1;" (the target is
#              Velk's own median, at most 15 ms)
#   pixels     pic.jpg, sel Y > 7.5, ++1 (a selection over every pixel's row;
#              one by X and Y is counted from the pixels' places, without
#              making them) / djpeg
#   hsqread    big.hsq ++1 (written by `save`: no META) / big.tab ++1
#              (Velk's own .tab reader is the anchor)
#   hsqwrite   big.tab, save w.hsq, ++1 / big.tab ++1: the file's size over
#              the difference of the pair, in MB/s
#   linear     the gibsum program at 4M rows / at 1M rows: Velk's time per row
#              at 4M over its time per row at 1M, per round of the four runs
#              (velk 1M, velk 4M, sqlite3 1M, sqlite3 4M); sqlite3's .import
#              + GROUP BY measured the same way beside it
#   server     bench/server/server_load.py with the small golden programs:
#              requests per second of 8 clients over 1 client, both against
#              a fresh server, the two taking turns
#
# The answers of the two sides are compared after the last pair (the
# numbers in them, each read as a number, so that "450." and "450.0" agree;
# a word key k17 counts as its number 17): "DIFF" in the result column
# means they differ, that is, the two did not do the same work. Progress
# goes to standard error; the table comes at the end. On 8 shared cores at a
# load of 20 the whole table takes about ten minutes, QUICK=1 one or two.
#
# The write rate of hsqwrite counts the whole `save`: the file is written
# to a temporary file, flushed to the disk (fsync) and renamed, so on a
# busy disk the flush can outweigh the writing.
#
# Needs sqlite3, djpeg and cjpeg, Debian's /usr/bin/python3, and a Release
# build with velk, velk-run and bench/proc_time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/pairs.sh"
build=$(bench_build "${1:-}")
quick=${QUICK:-}
if [ -n "$quick" ]; then
  runs=${2:-3}
  scale=10
  linear_sizes=${LINEAR:-100000 400000}
  picture=${PICTURE:-640 480}
  server_requests=${SERVER_REQUESTS:-300}
else
  runs=${2:-5}
  scale=1
  linear_sizes=${LINEAR:-1000000 4000000}
  picture=${PICTURE:-2048 1536}
  server_requests=${SERVER_REQUESTS:-1500}
fi
sized_rows="groupsum gibsum gibavg gibavgsql ext extcsv selone selhalf join union hsqread hsqwrite"
# row_sizes ROW: the row counts ROW is measured at.
row_sizes() {
  local n
  if [ -n "${SIZES:-}" ]; then echo "$SIZES"; return; fi
  case $1 in
    groupsum) n="100000" ;;
    join) n="100000 1000000" ;;
    *) n="1000000" ;;
  esac
  for x in $n; do echo $((x / scale)); done | xargs
}
sizes=$(for row in $sized_rows; do row_sizes "$row"; done | tr ' ' '\n' | sort -nu | xargs)
read -r lin_small lin_big <<<"$linear_sizes"
read -r pic_w pic_h <<<"$picture"
run=$build/velk-run
pt=$(pairs_timer "$build")
py=/usr/bin/python3

need_tool sqlite3 djpeg cjpeg "$py"
need_built "$run" "$build/velk" "$pt"
pairs_start

# ---------------------------------------------------------------- the data

# make_data N SET: one set of files of the sized rows in $work/nN, made
# once: ext (A, B, C as rows.tab and rows.csv), g1k and g100k (the
# benchmark rows with 1,000 and 100,000 keys), join (a.tab, b.tab and their
# CSV), union (two one-column files), hsq (g1k's big.tab saved as big.hsq).
make_data() {
  local n=$1 set=$2 d=$work/n$1
  [ -e "$d/$set.made" ] && return 0
  [ "$set" = hsq ] && make_data "$n" g1k
  note "making the rows for $n: $set"
  mkdir -p "$d/$set"
  case $set in
    ext)  # (A = i, B = "name" i mod 1000, C = i mod 100), a set
      awk -v n="$n" -v tab="$d/ext/rows.tab" -v csv="$d/rows.csv" 'BEGIN {
        print "<META!\nTABMENT ! A,B,C m\nA ! ZAHL\nB ! WORT\nC ! ZAHL\n!META>\nA        ,B         ,C   m\n" > tab
        print "a,b,c" > csv
        for (i = 0; i < n; i++) {
          printf "%-10d%-11s%d\n", i, "name" (i % 1000), i % 100 > tab
          printf "%d,name%d,%d\n", i, i % 1000, i % 100 > csv
        }
      }'
      ;;
    g1k | g100k)  # the benchmark rows: a word key and a number
      benchmark_rows "$n" "$([ "$set" = g1k ] && echo 1000 || echo 100000)" "$d/$set/big.tab" "$d/$set.csv"
      ;;
    join)  # A (K, X) and B (K, Y), about half of the rows with a partner
      "$py" - "$n" "$d" <<'EOF'
import sys
n, d = int(sys.argv[1]), sys.argv[2]
key_a = lambda i: ((i * 2654435761 + 1) % 4294967296) % (2 * n)
key_b = lambda i: ((i * 2246822519 + 7) % 4294967296) % (2 * n)
for name, col, key in (("a", "X", key_a), ("b", "Y", key_b)):
    with open(f"{d}/{name}.csv", "w") as f:
        f.write(f"k,{col.lower()}\n")
        f.writelines(f"{key(i)},{i}\n" for i in range(n))
    with open(f"{d}/join/{name}.tab", "w") as f:
        f.write(f"<META!\nTABMENT ! K,{col} m\nK ! ZAHL\n{col} ! ZAHL\n!META>\n")
        f.write(f"K          ,{col}          m\n\n")
        f.writelines(f"{key(i):<12}{i}\n" for i in range(n))
EOF
      ;;
    union)  # 0 .. n-1 and n/2 .. 3n/2-1, each in a scrambled order
      local f
      for f in a b; do
        awk -v n="$n" -v off="$([ $f = a ] && echo 0 || echo $((n / 2)))" -v tab="$d/union/$f.tab" -v txt="$d/u$f.txt" 'BEGIN {
          print "<META!\nTABMENT ! A m\nA ! ZAHL\n!META>\nA          m\n" > tab
          for (i = 0; i < n; i++) { v = off + (i * 7919) % n; print v > tab; print v > txt }
        }'
      done
      ;;
    hsq)  # the .hsq as `save` writes it (no META), beside its .tab
      printf 'big.tab\nsave big.hsq\n0\n' | "$run" tab 100 no "$d/g1k" >/dev/null
      ;;
  esac
  : >"$d/$set.made"
}

# ------------------------------------------------------------ the programs

printf 'big.tab\ngib (KEY, VAL) m VAL := VAL ! ++\n' >"$p/gibsum.velk"
printf 'rows.tab\ngib (C, N, D) m N := C ! ++1 D := A ! ++:\n' >"$p/gibavg.velk"
printf 'rows.tab\nX := A + C\n++1\n' >"$p/ext.velk"
printf 'rows.tab\nX := A + C\n' >"$p/extcsv.velk"
printf 'rows.tab\nsel A = 4711\n' >"$p/selone.velk"
printf 'rows.tab\nsel C < 50\n++1\n' >"$p/selhalf.velk"
printf 'a.tab join b.tab\n++1\n' >"$p/join.velk"
printf 'a.tab +coll b.tab\n++1\n' >"$p/union.velk"
printf 'pic.jpg ++1\n' >"$p/jpg.velk"
printf '1\n' >"$p/startup.velk"
printf 'pic.jpg\nsel Y > 7.5\n++1\n' >"$p/pixels.velk"
printf 'big.hsq\n++1\n' >"$p/hsq.velk"
printf 'big.tab\n++1\n' >"$p/tab.velk"
printf 'big.tab\nsave w.hsq\n++1\n' >"$p/save.velk"

sql groupsum r "key TEXT, val INTEGER" g100k.csv 'SELECT key, sum(val) FROM r GROUP BY key;'
sql gibsum r "key TEXT, val INTEGER" g1k.csv 'SELECT key, sum(val) FROM r GROUP BY key;'
sql gibavg r "a INTEGER, b TEXT, c INTEGER" rows.csv 'SELECT c, count(*), avg(a) FROM r GROUP BY c ORDER BY c;'
sql ext r "a INTEGER, b TEXT, c INTEGER" rows.csv 'CREATE TABLE s AS SELECT a, b, c, a + c AS x FROM r;' \
  'SELECT count(*) FROM s;'
sql selhalf r "a INTEGER, b TEXT, c INTEGER" rows.csv 'SELECT count(*) FROM r WHERE c < 50;'
{
  printf 'CREATE TABLE a(k INTEGER, x INTEGER);\nCREATE TABLE b(k INTEGER, y INTEGER);\n.mode csv\n'
  printf '.import --skip 1 CSVDIR/a.csv a\n.import --skip 1 CSVDIR/b.csv b\n.mode list\n'
  printf 'CREATE INDEX b_k ON b(k);\nSELECT count(*) FROM a NATURAL JOIN b;\n'
} >"$p/join.sql.in"
cat >"$p/gibsum.py" <<'EOF'
import csv, sys
sums = {}
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for key, val in rows:
        sums[key] = sums.get(key, 0) + int(val)
for key in sorted(sums):
    print(key, sums[key])
EOF
cat >"$p/gibavg.py" <<'EOF'
import csv, sys
groups = {}
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for a, b, c in rows:
        g = groups.get(c)
        if g is None:
            groups[c] = [1, int(a)]
        else:
            g[0] += 1
            g[1] += int(a)
for c in sorted(groups, key=int):
    n, s = groups[c]
    print(c, n, s / n)
EOF
cat >"$p/extcsv.py" <<'EOF'
import csv, sys
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    out = csv.writer(sys.stdout)
    out.writerow(next(rows) + ["x"])
    out.writerows((a, b, c, int(a) + int(c)) for a, b, c in rows)
EOF
cat >"$p/selone.py" <<'EOF'
import csv, sys
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for a, b, c in rows:
        if int(a) == 4711:
            print(a, b, c)
EOF
cat >"$p/union.py" <<'EOF'
import sys
def read(path):
    with open(path) as f:
        return {int(line) for line in f}
print(len(read(sys.argv[1]) | read(sys.argv[2])))
EOF

# ------------------------------------------------------------- sized rows

sqlite_do() { timed "$1" sqlite3 <"$sqlfile" >"$work/out.a"; }
py_do() { timed "$1" "$py" "$p/$pyprog" "${pyargs[@]}" >"$work/out.a"; }

v_groupsum() { velk_in "$1" "$d/g100k" gibsum; }
v_gibsum() { velk_in "$1" "$d/g1k" gibsum; }
v_gibavg() { velk_in "$1" "$d/ext" gibavg; }
v_ext() { velk_in "$1" "$d/ext" ext; }
v_extcsv() { velk_in "$1" "$d/ext" extcsv csv; }
v_selone() { velk_in "$1" "$d/ext" selone; }
v_selhalf() { velk_in "$1" "$d/ext" selhalf; }
v_join() { velk_in "$1" "$d/join" join; }
v_union() { velk_in "$1" "$d/union" union; }
v_hsq() { velk_in "$1" "$d/g1k" hsq; }
v_tab() { timed "$1" "$run" tab 100 no "$d/g1k" <"$p/tab.velk" >"$work/out.a"; }
v_save() { velk_in "$1" "$d/g1k" save; }

# the files each row reads
declare -A row_data=([groupsum]=g100k [gibsum]=g1k [gibavg]=ext [gibavgsql]=ext [ext]=ext [extcsv]=ext
  [selone]=ext [selhalf]=ext [join]=join [union]=union [hsqread]=hsq [hsqwrite]=g1k)
for n in $sizes; do
  d=$work/n$n
  for row in $sized_rows; do
    case " $(row_sizes "$row") " in *" $n "*) ;; *) continue ;; esac
    wanted "$row" "$n" || continue
    make_data "$n" "${row_data[$row]}"
    key=$row/$n
    case $row in
      groupsum) sqlfile=$(sql_for groupsum "$d"); pair "$key" v_groupsum sqlite_do ;;
      gibsum) pyprog=gibsum.py; pyargs=("$d/g1k.csv"); pair "$key" v_gibsum py_do ;;
      gibavg) pyprog=gibavg.py; pyargs=("$d/rows.csv"); pair "$key" v_gibavg py_do ;;
      gibavgsql) sqlfile=$(sql_for gibavg "$d"); pair "$key" v_gibavg sqlite_do ;;
      ext) sqlfile=$(sql_for ext "$d"); pair "$key" v_ext sqlite_do ;;
      extcsv) pyprog=extcsv.py; pyargs=("$d/rows.csv"); pair "$key" v_extcsv py_do ;;
      selone) pyprog=selone.py; pyargs=("$d/rows.csv"); pair "$key" v_selone py_do ;;
      selhalf) sqlfile=$(sql_for selhalf "$d"); pair "$key" v_selhalf sqlite_do ;;
      join) sqlfile=$(sql_for join "$d"); pair "$key" v_join sqlite_do ;;
      union) pyprog=union.py; pyargs=("$d/ua.txt" "$d/ub.txt"); pair "$key" v_union py_do ;;
      hsqread) pair "$key" v_hsq v_tab ;;
      hsqwrite)
        pair "$key" v_save v_tab
        # the file's bytes over the median of the pairs' differences (the
        # save run less the read run); "-" when the write is lost in the
        # noise of the two runs
        bytes=$(stat -c %s "$d/g1k/w.hsq")
        R[$key]+=" $(paste -d' ' "$work/t.v" "$work/t.a" | awk '{ print $1 - $6 }' | median |
          awk -v b="$bytes" '{ print ($1 > 0.001 ? b / 1e6 / $1 : "-") }')"
        rm -f "$d/g1k/w.hsq"
        continue
        ;;
    esac
    same_answer "$key"
  done
done

# ------------------------------------------------------------- fixed rows

# need_pic: the picture, PICTURE's size (3 MP by default): smooth waves of
# colour with noise, as a photograph compresses (bench/gen/picture.py).
need_pic() { make_picture "$pic_w" "$pic_h" "$work/pic/pic.jpg"; }
pixels=$((pic_w * pic_h))
v_jpg() { velk_in "$1" "$work/pic" jpg; }
v_pixels() { velk_in "$1" "$work/pic" pixels; }
v_startup() { velk_in "$1" "$work/pic" startup; }
djpeg_do() { timed "$1" djpeg -pnm "$work/pic/pic.jpg" >"$work/out.a"; }
sqlite_start() { timed "$1" sqlite3 :memory: "SELECT 1;" >"$work/out.a"; }

if wanted jpg; then need_pic; pair jpg v_jpg djpeg_do; fi
if wanted startup; then need_pic; pair startup v_startup sqlite_start; same_answer startup; fi
if wanted pixels; then need_pic; pair pixels v_pixels djpeg_do; fi

# linear: velk and sqlite3 at the small and the big row count (1M and 4M)
# in turn; per round the time per row at the big count over the time per
# row at the small one, for each of the two. "velk s" is the big run,
# "anchor s" the small run scaled to the big count.
if wanted linear; then
  make_data "$lin_small" g1k
  make_data "$lin_big" g1k
  s1=$(sql_for gibsum "$work/n$lin_small")
  s4=$(sql_for gibsum "$work/n$lin_big")
  : >"$work/l.v1"; : >"$work/l.v4"; : >"$work/l.s1"; : >"$work/l.s4"
  loads=""
  for ((r = 0; r < runs; r++)); do
    loads+="$(load1) "
    d=$work/n$lin_small; v_gibsum "$work/l.v1"
    d=$work/n$lin_big; v_gibsum "$work/l.v4"
    timed "$work/l.s1" sqlite3 <"$s1" >"$work/out.a"
    timed "$work/l.s4" sqlite3 <"$s4" >"$work/out.a"
  done
  L[linear]=$(echo "$loads" | median)
  R[linear]=$(paste -d' ' "$work/l.v1" "$work/l.v4" "$work/l.s1" "$work/l.s4" | awk -v k="$((lin_big / lin_small))" "$awk_median"'
    { t["v", ++n["v"]] = $6; t["a", ++n["a"]] = k * $1
      t["r", ++n["r"]] = $6 / (k * $1); t["s", ++n["s"]] = $16 / (k * $11)
      t["c", ++n["c"]] = ($7 + $8) / (k * ($2 + $3))
      if ($9 > pk) pk = $9
      if ($5 != 0 || $10 != 0 || $15 != 0 || $20 != 0) bad++ }
    END { printf "%.4f %.4f %.4f %.4f %d %d %.4f\n", median("v"), median("a"), median("r"), median("c"), pk, bad, median("s") }')
  note "linear: ${R[linear]}"
fi

# server: one client and eight, each round against a fresh server.
if wanted server; then
  : >"$work/srv"
  loads=""
  for ((r = 0; r < runs; r++)); do
    loads+="$(load1) "
    one=0 eight=0 bad=0
    for c in $( ((r % 2)) && echo "8 1" || echo "1 8"); do
      reqs=$server_requests
      ((c > 1)) && reqs=$((server_requests / 2))
      out=$("$py" "$bench_root/bench/server/server_load.py" "$build/velk" "$c" "$reqs" runs 2>&1 || true)
      rate=$(awk '/^time/ { for (i = 1; i <= NF; i++) if ($(i + 1) == "requests/s") print $i }' <<<"$out")
      wrong=$(awk '/^wrong answers/ { print $NF }' <<<"$out")
      [ -n "$rate" ] || rate=0
      [ "${wrong:-1}" = 0 ] || bad=1
      if ((c == 1)); then one=$rate; else eight=$rate; fi
    done
    echo "$eight $one $bad" >>"$work/srv"
  done
  L[server]=$(echo "$loads" | median)
  R[server]=$(awk "$awk_median"'
    { t["v", ++n["v"]] = $1; t["a", ++n["a"]] = $2; t["r", ++n["r"]] = $2 > 0 ? $1 / $2 : 0; bad += $3 }
    END { printf "%.0f %.0f %.4f - 0 %d\n", median("v"), median("a"), median("r"), bad }' "$work/srv")
  note "server: ${R[server]}"
fi

# ------------------------------------------------------------------ table

table_head "Velk speed table"
megapixels=$(awk -v n="$pixels" 'BEGIN { printf "%.1f MP", n / 1e6 }')
sized groupsum "gib group-sum, 100k keys / sqlite3" "<" 1
sized gibsum "gib sum, 1k keys / python3 dict" "<" 1
sized gibavg "gib count + average / python3 dict" "<" 1
sized gibavgsql "gib count + average / sqlite3 (import)" "<" 0.8
sized ext "X := A + C, counted / sqlite3 CTAS" "<" 1
sized extcsv "X := A + C as csv / python3 csv" "<" 1
sized selone "select one row / python3" "<" 1
sized selhalf "select half / sqlite3 count(*)" "<" 1
sized join "natural join / sqlite3 + CREATE INDEX" "<" 1
sized union "union of two files / python3 sets" "<" 1
line jpg "JPEG $megapixels pic.jpg ++1 / djpeg" "$pixels" "<=" 2
line startup "start-up: velk-run 1 (s) / sqlite3 SELECT 1" 0 "<=" 0.015 "" 1 " s"
line pixels "picture walked pixel by pixel / djpeg" "$pixels" "<=" 20 64
sized hsqread "read .hsq saved (no META) / the .tab reader" "<=" 2
sized hsqwrite "write hsq (save), MB/s" ">=" 150 "" 7 " MB/s"
line linear "read + gib, per row $(mega "$lin_big") / $(mega "$lin_small") (velk-run)" "$lin_big" "<=" 1.1
line server "server: small runs/s, 8 clients / 1" 0 ">=" 4
[ -n "${R[linear]:-}" ] && awk -v r="${R[linear]}" -v big="$(mega "$lin_big")" -v small="$(mega "$lin_small")" \
  'BEGIN { split(r, f, " "); printf "  linear: sqlite3 .import + GROUP BY, per row %s / %s: %.2f\n", big, small, f[7] }'
table_foot
