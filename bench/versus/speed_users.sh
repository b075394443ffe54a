#!/usr/bin/env bash
# The users' table in one command: the programs users write, near the
# benchmark's but not it (other files, names, widths, key counts, value
# ranges and constants), each against what a user would pick instead,
# measured from outside as the speed table measures (bench/versus/pairs.sh),
# beside its target.
#
#   bench/versus/speed_users.sh [BUILD_DIR [RUNS]]   (default build 5)
#   QUICK=1 bench/versus/speed_users.sh              (a try in a few
#                    minutes: a tenth of the rows, a 640 x 480 picture,
#                    3 pairs; no measurement)
#
#   ONLY="row ..."   measure only these rows (names below); SKIP="row ..."
#                    leaves rows out. Either may also name a size, so
#                    ONLY="sort 100000" reruns the sort at 100,000 rows.
#   SIZES="..."      every sized row at these row counts (default 1000000)
#   GROWTH="S M B"   the three row counts of `growth` (1000000 4000000
#                    10000000)
#   PICTURE="W H"    the picture's size (2048 1536, 3 MP)
#   PIC_RUNS         pairs of the picture rows (3: a gib of a picture's
#                    colours takes Velk a minute and more)
#   PROC_TIME        the timer (default: bench/proc_time of BUILD_DIR, else
#                    of this tree's build/)
#
# How it measures: as speed_table.sh (whole processes through proc_time,
# RUNS pairs of Velk and its anchor with the first taking turns, the median
# of the per-pair ratios; python3 with idiomatic streaming code, csv.reader
# row by row into a dict; sqlite3 in memory with its .import counted; the
# numbers of both answers compared after the last pair, "DIFF" when they
# differ). Every row writes its answer to a file, or prints a count where
# it says "counted".
#
# The data (bench/gen/user_rows.awk): wide.tab, wide.csv and wide.json hold
# the same rows of eight columns NR, ZONE (a word, 373 keys), ORT (a text
# with blanks, 640 keys), SHOP (an integer, 5,000 keys), QTY (1 .. 60),
# PRICE (a decimal, 0.05 .. 799.95), RATE (a decimal, 0.00 .. 0.35), DAY;
# items.tab (ITEM, a word of 2,500 keys, and AMOUNT, 0 .. 9,999,990, the
# benchmark's shape on other rows); the union's files of (ID, TAG) rows, each
# row twice; the picture of bench/gen/picture.py.
#
# The rows (name: Velk / anchor):
#   wide8      wide.tab, gib (ZONE, QTY) m QTY := QTY ! ++ / python3 csv.reader
#              into a dict over wide.csv
#   textkey    the same keyed by ORT (TEXT) / python3
#   intkey     the same keyed by SHOP (ZAHL) / python3
#   decsum     gib (ZONE, PRICE) m PRICE := PRICE ! ++ / python3 (float sums)
#   decsumsql  the same / sqlite3 SELECT zone, sum(price) GROUP BY zone
#   decavg     gib (ZONE, P) m P := PRICE ! ++: / python3
#   decavgsql  the same / sqlite3 avg(price)
#   csvsum     wide.csv, the gib of wide8 / python3 csv.reader
#   jsonsum    wide.json, the gib of wide8 / python3 json.load
#   seltext    sel ORT = "Am Feld 17" / python3, the matching rows written
#   seldec     sel PRICE >= 760.5 / python3
#   sel3       sel QTY > 50 & RATE < 0.1 & DAY <= 100 / python3
#   selcomp    V := QTY * PRICE, sel V > 40000.0 / python3
#   decext     V := QTY * PRICE, gib (ZONE, V) m V := V ! ++ / python3
#   decextsql  the same / sqlite3 SELECT zone, sum(qty * price) GROUP BY zone
#   csvext     the program of decext over wide.csv / python3 (as decext)
#   jsonext    the same over wide.json / python3 json.load
#   hsqext     the same over wide.hsq (the rows of wide.tab as an .hsq text
#              under its META rules) / python3 over wide.csv
#   selconst   V := PRICE + 1.5, sel V > 700.0 (keeps an eighth of the
#              rows) / python3, the matching rows written
#   sort       gib (PRICE, NR, ZONE) m (the rows in the order of a set) /
#              sqlite3 SELECT price, nr, zone ORDER BY price, nr, zone
#   unionset   a.tab +coll b.tab, counted (sets whose files repeat every
#              line) / python3: a set of each file's lines, |, len
#   unionbag   ba.tab +coll bb.tab, counted (the same rows as bags) /
#              python3: a Counter of each file's lines, +, the total count
#   harmless   items.tab, sel AMOUNT >= 0 (keeps every row), then gib (ITEM,
#              AMOUNT) m AMOUNT := AMOUNT ! ++ / the gib alone (both Velk)
#   picsel     pic.jpg, sel RGB nth 1 > 200, ++1 (counted) / djpeg -pnm piped
#              into a ten-line C loop over the pixels (cc -O2, compiled here)
#   picsum     pic.jpg, gib S S := RGB nth 1 ! ++ / djpeg and the C loop
#   piccolours pic.jpg, gib (RGB, N) m N := X ! ++1 / djpeg and the C loop
#              (a count per colour, written)
#   picscheme  pic.jpg in meta "only": its scheme alone / rdjpgcom -verbose
#              (the file's header); the target is Velk's own median time
#   growth     the gib of harmless without its sel at the three counts of
#              GROWTH: Velk's time per row at 4M and at 10M over its time per
#              row at 1M, per round of the six runs (Velk and python3 at
#              each count), and a flat peak (at most 1.1 times the peak at
#              1M); python3's figures and Velk's peaks beside it
#
# The picture's table in Velk ends in one closing element (254, 254, 254);
# the C loop counts it too. Velk's JPEG decoder and djpeg may differ by a
# few units in a channel (bench/versus/jpg_vs_djpeg.sh), so the picture
# rows check their program otherwise: on a small picture, the C loop run
# over the pixels Velk decoded must give Velk's answer.
#
# Progress goes to standard error; the table comes at the end. On 8 shared
# cores at a load of 15 to 25 the whole table takes about 16 minutes (the
# gib of the picture's colours alone five), QUICK=1 under a minute.
#
# Needs sqlite3, djpeg, cjpeg, rdjpgcom, cc, Debian's /usr/bin/python3, and
# a Release build with velk-run (and bench/proc_time, or this tree's).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/pairs.sh"
build=$(bench_build "${1:-}")
if [ -n "${QUICK:-}" ]; then
  runs=${2:-3}
  scale=10
  growth_sizes=${GROWTH:-100000 400000 1000000}
  picture=${PICTURE:-640 480}
else
  runs=${2:-5}
  scale=1
  growth_sizes=${GROWTH:-1000000 4000000 10000000}
  picture=${PICTURE:-2048 1536}
fi
pic_runs=${PIC_RUNS:-$((runs < 3 ? runs : 3))}
sizes=${SIZES:-$((1000000 / scale))}
read -r g_small g_mid g_big <<<"$growth_sizes"
read -r pic_w pic_h <<<"$picture"
run=$build/velk-run
pt=$(pairs_timer "$build")
py=/usr/bin/python3

need_tool sqlite3 djpeg cjpeg rdjpgcom cc "$py"
need_built "$run" "$pt"
pairs_start

# ---------------------------------------------------------------- the data

# make_data N SET: the files of SET (wide, items, union) at N rows in
# $work/nN, made once; the .tab files in $work/nN/SET, read from there.
make_data() {
  local n=$1 set=$2 d=$work/n$1
  [ -e "$d/$set.made" ] && return 0
  note "making the rows for $n: $set"
  mkdir -p "$d/$set"
  awk -v kind="$set" -v n="$n" -v dir="$d" -f "$bench_root/bench/gen/user_rows.awk"
  : >"$d/$set.made"
}

# make_hsq DIR: DIR/wide.hsq, the rows of DIR/wide/wide.tab as an .hsq text
# under the same META rules (the texts in quotes), made once.
make_hsq() {
  [ -e "$1/wide.hsq" ] && return 0
  awk '{ print } $0 == "!META>" { exit }' "$1/wide/wide.tab" >"$1/wide.hsq"
  awk -F, -v OFS=' ' 'NR > 1 { $3 = "\"" $3 "\""; print }' "$1/wide.csv" >>"$1/wide.hsq"
}

# ------------------------------------------------------------ the programs

velk_prog() {  # velk_prog NAME LINE...: $p/NAME.velk
  local name=$1
  shift
  printf '%s\n' "$@" >"$p/$name.velk"
}
velk_prog wide8 wide.tab 'gib (ZONE, QTY) m QTY := QTY ! ++'
velk_prog textkey wide.tab 'gib (ORT, QTY) m QTY := QTY ! ++'
velk_prog intkey wide.tab 'gib (SHOP, QTY) m QTY := QTY ! ++'
velk_prog decsum wide.tab 'gib (ZONE, PRICE) m PRICE := PRICE ! ++'
velk_prog decavg wide.tab 'gib (ZONE, P) m P := PRICE ! ++:'
velk_prog csvsum wide.csv 'gib (ZONE, QTY) m QTY := QTY ! ++'
velk_prog jsonsum wide.json 'gib (ZONE, QTY) m QTY := QTY ! ++'
velk_prog seltext wide.tab 'sel ORT = "Am Feld 17"'
velk_prog seldec wide.tab 'sel PRICE >= 760.5'
velk_prog sel3 wide.tab 'sel QTY > 50 & RATE < 0.1 & DAY <= 100'
velk_prog selcomp wide.tab 'V := QTY * PRICE' 'sel V > 40000.0'
velk_prog decext wide.tab 'V := QTY * PRICE' 'gib (ZONE, V) m V := V ! ++'
velk_prog csvext wide.csv 'V := QTY * PRICE' 'gib (ZONE, V) m V := V ! ++'
velk_prog jsonext wide.json 'V := QTY * PRICE' 'gib (ZONE, V) m V := V ! ++'
velk_prog hsqext wide.hsq 'V := QTY * PRICE' 'gib (ZONE, V) m V := V ! ++'
velk_prog selconst wide.tab 'V := PRICE + 1.5' 'sel V > 700.0'
velk_prog sort wide.tab 'gib (PRICE, NR, ZONE) m'
velk_prog unionset 'a.tab +coll b.tab' '++1'
velk_prog unionbag 'ba.tab +coll bb.tab' '++1'
velk_prog harmless items.tab 'sel AMOUNT >= 0' 'gib (ITEM, AMOUNT) m AMOUNT := AMOUNT ! ++'
velk_prog itemsgib items.tab 'gib (ITEM, AMOUNT) m AMOUNT := AMOUNT ! ++'
velk_prog picsel pic.jpg 'sel RGB nth 1 > 200' '++1'
velk_prog picsum pic.jpg 'gib S S := RGB nth 1 ! ++'
velk_prog piccolours pic.jpg 'gib (RGB, N) m N := X ! ++1'
velk_prog picscheme pic.jpg
velk_prog pixels pic.jpg

wide_cols="nr INTEGER, zone TEXT, ort TEXT, shop INTEGER, qty INTEGER, price REAL, rate REAL, day INTEGER"
sql decsum r "$wide_cols" wide.csv 'SELECT zone, sum(price) FROM r GROUP BY zone;'
sql decavg r "$wide_cols" wide.csv 'SELECT zone, avg(price) FROM r GROUP BY zone;'
sql decext r "$wide_cols" wide.csv 'SELECT zone, sum(qty * price) FROM r GROUP BY zone;'
sql sort r "$wide_cols" wide.csv 'SELECT price, nr, zone FROM r ORDER BY price, nr, zone;'

# py_group NAME KEY SUM: python3 summing SUM per KEY over the rows of
# wide.csv, unpacked into their eight names
py_group() {
  cat >"$p/$1.py" <<EOF
import csv, sys
sums = {}
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for nr, zone, ort, shop, qty, price, rate, day in rows:
        sums[$2] = sums.get($2, 0) + $3
for key in sorted(sums):
    print(key, sums[key])
EOF
}
py_group wide8 zone 'int(qty)'
py_group textkey ort 'int(qty)'
py_group intkey 'int(shop)' 'int(qty)'
py_group decsum zone 'float(price)'
py_group decext zone 'int(qty) * float(price)'
py_group csvext zone 'int(qty) * float(price)'
py_group hsqext zone 'int(qty) * float(price)'
py_group csvsum zone 'int(qty)'
cat >"$p/jsonext.py" <<'EOF'
import json, sys
sums = {}
with open(sys.argv[1]) as f:
    for row in json.load(f):
        sums[row["zone"]] = sums.get(row["zone"], 0) + row["qty"] * row["price"]
for key in sorted(sums):
    print(key, sums[key])
EOF
cat >"$p/decavg.py" <<'EOF'
import csv, sys
groups = {}
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for nr, zone, ort, shop, qty, price, rate, day in rows:
        g = groups.get(zone)
        if g is None:
            groups[zone] = [1, float(price)]
        else:
            g[0] += 1
            g[1] += float(price)
for zone in sorted(groups):
    n, s = groups[zone]
    print(zone, s / n)
EOF
cat >"$p/jsonsum.py" <<'EOF'
import json, sys
sums = {}
with open(sys.argv[1]) as f:
    for row in json.load(f):
        sums[row["zone"]] = sums.get(row["zone"], 0) + row["qty"]
for key in sorted(sums):
    print(key, sums[key])
EOF
# py_select NAME CONDITION [BEFORE]: python3 writing the rows of wide.csv
# that CONDITION keeps; BEFORE computes a column v written after them
py_select() {
  local before=${3:-} extra=""
  [ -n "$before" ] && extra=", v"
  cat >"$p/$1.py" <<EOF
import csv, sys
out = sys.stdout
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for row in rows:
        nr, zone, ort, shop, qty, price, rate, day = row
        ${before:-pass}
        if $2:
            print(*row$extra, file=out)
EOF
}
py_select seltext 'ort == "Am Feld 17"'
py_select seldec 'float(price) >= 760.5'
py_select sel3 'int(qty) > 50 and float(rate) < 0.1 and int(day) <= 100'
py_select selcomp 'v > 40000.0' 'v = int(qty) * float(price)'
py_select selconst 'v > 700.0' 'v = float(price) + 1.5'
cat >"$p/unionset.py" <<'EOF'
import sys
def read(path):
    with open(path) as f:
        return set(f)
print(len(read(sys.argv[1]) | read(sys.argv[2])))
EOF
cat >"$p/unionbag.py" <<'EOF'
import sys
from collections import Counter
def read(path):
    with open(path) as f:
        return Counter(f)
print(sum((read(sys.argv[1]) + read(sys.argv[2])).values()))
EOF
cat >"$p/items.py" <<'EOF'
import csv, sys
sums = {}
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for item, amount in rows:
        sums[item] = sums.get(item, 0) + int(amount)
for key in sorted(sums):
    print(key, sums[key])
EOF

# The C loop of the picture rows: the pixels djpeg decoded (a PPM on
# standard input) in one pass; "s" counts the pixels whose first channel
# is above 200, "r" sums that channel, "c" counts every colour.
cat >"$p/pixloop.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
static unsigned count[1 << 24];
int main(int argc, char **argv) {
  int w, h, max;
  if (argc < 2 || scanf("P6 %d %d %d", &w, &h, &max) != 3 || getchar() == EOF) return 1;
  size_t n = (size_t)w * h;
  unsigned char *px = malloc(3 * n + 3);
  if (px == NULL || fread(px, 3, n, stdin) != n) return 1;
  px[3 * n] = px[3 * n + 1] = px[3 * n + 2] = 254;  /* Velk's closing element */
  n++;
  long long sum = 0;
  if (argv[1][0] == 's') for (size_t i = 0; i < n; i++) sum += px[3 * i] > 200;
  else if (argv[1][0] == 'r') for (size_t i = 0; i < n; i++) sum += px[3 * i];
  else for (size_t i = 0; i < n; i++) count[px[3 * i] << 16 | px[3 * i + 1] << 8 | px[3 * i + 2]]++;
  if (argv[1][0] != 'c') printf("%lld\n", sum);
  else for (unsigned k = 0; k < 1u << 24; k++) if (count[k]) printf("%u %u %u %u\n", k >> 16, k >> 8 & 255, k & 255, count[k]);
  return 0;
}
EOF
cc -O2 -o "$work/pixloop" "$p/pixloop.c"

# ------------------------------------------------------------- sized rows

sqlite_do() { timed "$1" sqlite3 <"$sqlfile" >"$work/out.a"; }
py_do() { timed "$1" "$py" "$p/$pyprog" "${pyargs[@]}" >"$work/out.a"; }
v_row() { velk_in "$1" "$vdir" "$vprog"; }
v_itemsgib() { timed "$1" "$run" tab 100 no "$vdir" <"$p/itemsgib.velk" >"$work/out.a"; }

sized_rows="wide8 textkey intkey decsum decsumsql decavg decavgsql csvsum jsonsum seltext seldec sel3 selcomp
  decext decextsql csvext jsonext hsqext selconst sort unionset unionbag harmless"
for n in $sizes; do
  d=$work/n$n
  for row in $sized_rows; do
    wanted "$row" "$n" || continue
    key=$row/$n
    vprog=${row%sql}
    case $row in
      union*) make_data "$n" union; vdir=$d/union ;;
      harmless) make_data "$n" items; vdir=$d/items ;;
      csvsum | jsonsum | csvext | jsonext) make_data "$n" wide; vdir=$d ;;
      hsqext) make_data "$n" wide; make_hsq "$d"; vdir=$d ;;
      *) make_data "$n" wide; vdir=$d/wide ;;
    esac
    case $row in
      *sql | sort) sqlfile=$(sql_for "$vprog" "$d"); pair "$key" v_row sqlite_do ;;
      jsonsum | jsonext) pyprog=$row.py; pyargs=("$d/wide.json"); pair "$key" v_row py_do ;;
      unionset | unionbag) pyprog=$row.py; pyargs=("$d/ua.txt" "$d/ub.txt"); pair "$key" v_row py_do ;;
      harmless) pair "$key" v_row v_itemsgib ;;
      *) pyprog=$row.py; pyargs=("$d/wide.csv"); pair "$key" v_row py_do ;;
    esac
    same_answer "$key"
  done
done

# ---------------------------------------------------------- picture rows

pixels=$((pic_w * pic_h))
pic=$work/pic/pic.jpg
loop_do() { timed "$1" sh -c 'djpeg -pnm "$0" | "$1" "$2"' "$pic" "$work/pixloop" "$loopmode" >"$work/out.a"; }
rdjpgcom_do() { timed "$1" rdjpgcom -verbose "$pic" >"$work/out.a"; }

# check_picture ROW MODE: on a small picture, the C loop over the pixels
# Velk decoded (its table written out, the closing element left to the
# loop) must give Velk's answer.
check_picture() {
  local row=$1 mode=$2 small=$work/picsmall
  make_picture 256 192 "$small/pic.jpg"
  if [ ! -f "$work/velk_pixels.ppm" ]; then
    "$run" tab 100 no "$small" <"$p/pixels.velk" | "$py" -c '
import sys
px = [r for r in map(str.split, sys.stdin) if len(r) == 5 and r[1].isdigit()][:-1]
sys.stdout.buffer.write(b"P6\n%d 1\n255\n" % len(px) + bytes(int(c) for r in px for c in r[1:4]))' >"$work/velk_pixels.ppm"
  fi
  "$run" tab 100 no "$small" <"$p/$row.velk" >"$work/check.v"
  "$work/pixloop" "$mode" <"$work/velk_pixels.ppm" >"$work/check.a"
  same_answer "$row" "$work/check.v" "$work/check.a"
}

for row in picsel picsum piccolours; do
  wanted "$row" || continue
  make_picture "$pic_w" "$pic_h" "$pic"
  loopmode=$(case $row in picsel) echo s ;; picsum) echo r ;; *) echo c ;; esac)
  check_picture "$row" "$loopmode"
  vdir=$work/pic vprog=$row
  pair "$row" v_row loop_do "$pic_runs"
done
if wanted picscheme; then
  make_picture "$pic_w" "$pic_h" "$pic"
  v_scheme() { velk_in "$1" "$work/pic" picscheme tab only; }
  pair picscheme v_scheme rdjpgcom_do "$pic_runs"
  grep -q 'RGB ! ZAHL,ZAHL,ZAHL' "$work/out.v" || DIFF[picscheme]="no scheme of the picture"
fi

# ---------------------------------------------------------------- growth

# Per round the six runs, Velk and python3 taking turns to go first; per
# round the time per row at the middle and the big count over the time
# per row at the small one, for each of the two.
if wanted growth; then
  for n in $g_small $g_mid $g_big; do make_data "$n" items; done
  : >"$work/g.v"; : >"$work/g.p"
  loads=""
  for ((r = 0; r < runs; r++)); do
    loads+="$(load1) "
    for side in $( ((r % 2)) && echo "p v" || echo "v p"); do
      for n in $g_small $g_mid $g_big; do
        if [ "$side" = v ]; then
          timed "$work/g.v" "$run" tab 100 no "$work/n$n/items" <"$p/itemsgib.velk" >"$work/out.v"
        else
          timed "$work/g.p" "$py" "$p/items.py" "$work/n$n/items.csv" >"$work/out.a"
        fi
      done
    done
  done
  same_answer growthbig
  L[growth]=$(echo "$loads" | median)
  # g.v and g.p: three lines per round (small, middle, big); one line per
  # round: the fields 1-5 small, 6-10 middle, 11-15 big
  for side in v p; do paste -d' ' - - - <"$work/g.$side" >"$work/g.$side.rounds"; done
  for big in mid big; do
    k=$(awk -v s="$g_small" -v b="$([ $big = mid ] && echo "$g_mid" || echo "$g_big")" 'BEGIN { print b / s }')
    c=$([ $big = mid ] && echo 6 || echo 11)
    R[growth$big]=$(paste -d' ' "$work/g.v.rounds" "$work/g.p.rounds" | awk -v k="$k" -v c="$c" "$awk_median"'
      { t["v", ++n["v"]] = $c; t["a", ++n["a"]] = k * $1
        t["r", ++n["r"]] = $c / (k * $1); t["p", ++n["p"]] = $(15 + c) / (k * $16)
        t["c", ++n["c"]] = ($(c + 1) + $(c + 2)) / (k * ($2 + $3))
        if ($(c + 3) > pk) pk = $(c + 3)
        for (i = 5; i <= 30; i += 5) if ($i != 0) bad++ }
      END { printf "%.4f %.4f %.4f %.4f %d %d %.4f\n", median("v"), median("a"), median("r"), median("c"), pk, bad, median("p") }')
    L[growth$big]=${L[growth]}
    note "growth $big: ${R[growth$big]}"
  done
  # a flat peak: at most 1.1 times the largest peak at the small count
  flat_kib=$(awk '{ if ($4 > m) m = $4 } END { printf "%.0f", 1.1 * m }' "$work/g.v.rounds")
  peaks=$(awk '{ for (c = 4; c <= 14; c += 5) if ($c > pk[c]) pk[c] = $c }
    END { printf "%.0f %.0f %.0f", pk[4] / 1024, pk[9] / 1024, pk[14] / 1024 }' "$work/g.v.rounds")
fi

# ------------------------------------------------------------------ table

table_head "Velk users' table"
sized wide8 "gib sum, 8 columns / python3 csv dict" "<" 1
sized textkey "gib sum, TEXT key / python3 csv dict" "<" 1
sized intkey "gib sum, integer key / python3 csv dict" "<" 1
sized decsum "gib decimal sum / python3 csv dict" "<" 1
sized decsumsql "gib decimal sum / sqlite3 (import)" "<" 1
sized decavg "gib decimal average / python3 csv dict" "<" 1
sized decavgsql "gib decimal average / sqlite3 (import)" "<" 1
sized csvsum "gib sum over .csv / python3 csv dict" "<" 1
sized jsonsum "gib sum over .json / python3 json.load" "<" 1
sized seltext "select a text / python3 csv" "<" 1
sized seldec "select a decimal / python3 csv" "<" 1
sized sel3 "select three conditions / python3 csv" "<" 1
sized selcomp "select a computed column / python3 csv" "<" 1
sized decext "decimal column summed / python3 csv dict" "<" 1
sized decextsql "decimal column summed / sqlite3 (import)" "<" 1
sized csvext "the same over .csv / python3 csv dict" "<" 1
sized jsonext "the same over .json / python3 json.load" "<" 1
sized hsqext "the same over .hsq / python3 csv dict" "<" 1
sized selconst "column + decimal, sel keeps 1/8 / python3 csv" "<" 1
sized sort "sort (gib into a set) / sqlite3 ORDER BY" "<" 1.5
sized unionset "union of sets, lines twice / python3 sets" "<" 1
sized unionbag "union of bags, counted / python3 Counter" "<" 1
sized harmless "sel keeping every row + gib / gib alone" "<=" 1.2
megapixels=$(awk -v n="$pixels" 'BEGIN { printf "%.1f MP", n / 1e6 }')
line picsel "$megapixels sel on a channel, counted / djpeg+C" "$pixels" "<=" 10 64
line picsum "$megapixels a channel's sum / djpeg + C loop" "$pixels" "<=" 10 64
line piccolours "$megapixels gib of colours / djpeg + C loop" "$pixels" "<=" 10 64
line picscheme "$megapixels scheme, meta only (s) / rdjpgcom" "$pixels" "<" 0.5 "" 1 " s"
line growthmid "gib, per row $(mega "$g_mid") / $(mega "$g_small") (velk-run)" "$g_mid" "<=" 1.1 "" 3 "" "${flat_kib:-}"
line growthbig "gib, per row $(mega "$g_big") / $(mega "$g_small") (velk-run)" "$g_big" "<=" 1.1 "" 3 "" "${flat_kib:-}"
if [ -n "${R[growthmid]:-}" ]; then
  awk -v m="${R[growthmid]}" -v b="${R[growthbig]}" -v peaks="$peaks" -v s="$(mega "$g_small")" \
    -v mi="$(mega "$g_mid")" -v bi="$(mega "$g_big")" 'BEGIN {
    split(m, fm, " "); split(b, fb, " "); split(peaks, pk, " ")
    printf "  growth: python3 per row %s / %s %.2f, %s / %s %.2f; Velk'"'"'s peaks %s %s MB, %s %s MB, %s %s MB",
      mi, s, fm[7], bi, s, fb[7], s, pk[1], mi, pk[2], bi, pk[3]
    printf " (%s / %s %.2f; flat: <= 1.1)\n", bi, s, (pk[1] > 0 ? pk[3] / pk[1] : 0) }'
fi
table_foot
