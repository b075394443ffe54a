#!/usr/bin/env bash
# The general way's table in one command: programs that leave the shapes of
# the fast ways (a gib of max and min, selections by like, textindex, or and
# not, joins on text keys, the set operators on rows with texts, big
# integers, the xml and html answers, rows nested into lists, nested .json,
# an .hsq with a list column, counts after a selection, a product of three
# columns summed, decimals over .json, a picture's channels named by their
# type), each against what a user would pick instead, measured as the speed
# table measures (bench/versus/pairs.sh), with the fast ways on and once
# more with every way off (VELK_FAST_OFF=all) as a second line.
#
#   bench/versus/speed_general.sh [BUILD_DIR [RUNS]]   (default build 5)
#   QUICK=1 bench/versus/speed_general.sh              (a try: a tenth of
#                    the rows, smaller growth sizes, a 640 x 480 picture,
#                    3 pairs; no measurement)
#
#   ONLY="row ..."   measure only these rows (names below); SKIP="row ..."
#                    leaves rows out. Either may also name a size.
#   SIZES="..."      every sized row at these row counts (default 1000000)
#   OFF=0            the rows with the ways on alone (OFF=only: off alone)
#   LIMIT            seconds a run of Velk may take (150); a run stopped
#                    there shows as "LIMIT" and its time as the limit, and
#                    the row's other pairs reuse that run instead of waiting
#                    again (the anchor still runs in every pair)
#   FLATTEN="S M B"  the customers of the growth of `flatten` (5000 20000
#                    80000: 1x, 4x, 16x; QUICK 1250 5000 20000)
#   NATJOIN="S M B"  the customers of the growth of `natjoin` (500 2000
#                    8000; QUICK 250 1000 4000)
#   GROWTH_ROWS="S M B"  the rows of the growth of the join, the difference,
#                    the intersection and the gib into a descending list
#                    (62500 250000 1000000; QUICK 6250 25000 100000)
#   GROWTH_RUNS      pairs of the growth rows at each size (3)
#   PICTURE="W H"    the picture's size (2048 1536, 3 MP); PIC_RUNS (3)
#   PROC_TIME        the timer (default: bench/proc_time of BUILD_DIR, else
#                    of this tree's build/)
#
# How it measures: as speed_table.sh and speed_users.sh (whole processes
# through proc_time, RUNS pairs of Velk and its anchor with the first taking
# turns, the median of the per-pair ratios; python3 with idiomatic streaming
# code; sqlite3 in memory with its .import counted and the index a user
# would make for a join; the numbers of both answers compared after the
# last pair, "DIFF" when they differ). The anchor runs in the pairs of both
# lines of a row. Every row writes its answer to a file, or prints a count
# where it says "counted".
#
# The data (bench/gen/general_rows.awk): sales.tab, .csv and .json hold the
# same rows of eight columns ID, CITY (a TEXT with a blank, 900 keys), SKU
# (a word, 5,000 keys), QTY, UNIT and DISC (decimals of two and three
# places), TAX, WEEK; cities.csv a third of the cities with a REGION and a
# POP; ka.tab and kb.tab two sets keyed by a TEXT NAME (a third of ka's
# keys have a partner); da.tab and db.tab two sets of (LOT TEXT, N, W)
# rows sharing two thirds; big.tab 60 word keys with integers of 20 to 38
# digits; cust.json and cust.hsq customers with a nested list of 0 to 5
# orders (2.5 on average) and regions.tab their cities' regions.
#
# The rows (name: Velk / anchor):
#   gibmax     sales.tab, gib (SKU, HI, LO) m HI := UNIT ! max LO := DISC ! min
#              / python3 csv.reader into a dict of [max, min]
#   sellike    sel CITY like "*dorf 7*" / python3 ("dorf 7" in city); both
#              write the rows
#   selindex   sel SKU textindex "77" > 0 / python3 ("77" in sku)
#   selor      sel QTY > 38 or UNIT < 4.0 / python3
#   selnot     sel (WEEK < 50) not / python3
#   jointext   sales.csv join cities.csv (a TEXT key), written / sqlite3
#              .import of both, CREATE INDEX on cities(city), SELECT * FROM
#              sales NATURAL JOIN cities
#   tabjoin    ka.tab join kb.tab (sets, TEXT keys), counted / sqlite3 with
#              CREATE INDEX on kb(name), count(*) of the NATURAL JOIN
#   diff       da.tab -coll db.tab, counted / python3: set of each file's
#              lines, -, len
#   inter      da.tab :coll db.tab, counted / python3: &, len
#   bigsum     big.tab, gib (GRP, S) m S := N ! ++ / python3 int sums in a dict
#   xmlout     sales.tab in the form xml / python3 csv.reader writing the same
#              elements (xml.sax.saxutils.escape)
#   htmlout    sales.tab in the form html / python3 writing the same table
#              (html.escape), the page's head taken from Velk's
#   giblist    sales.tab, gib (CITY, (ID, QTY l)) m in the form json / python3
#              a dict of lists, json.dump; both answers read back by python3
#              and compared as city -> its (ID, QTY) pairs
#   jsongib    cust.json (SIZE * 2 / 5 customers, 1,000 cities, about SIZE
#              orders), gib (CITY, Q) m Q := QTY ! ++ / python3 json.load
#   selcnttext sales.tab, sel CITY = "Westdorf 53", ++1 / python3 count
#   selcntdec  sel UNIT < 3.5, ++1 / python3 count
#   selcntcomp V := QTY * UNIT, sel V > 9500.0, ++1 / python3 count
#   dec3sum    V := QTY * UNIT * DISC, gib S S := V ! ++ / python3 sum
#   json8      sales.json, gib (WEEK, U, D) m U := UNIT ! ++ D := DISC ! ++ /
#              python3 json.load
#   piczahl    pic.jpg, sel ZAHL > 250 (a pixel with any channel above 250),
#              ++1 (counted) / djpeg -pnm piped into a C loop over the pixels
#   piczsum    pic.jpg, gib S m S := ZAHL ! ++ (every channel summed) /
#              djpeg and the C loop
#   selcols    sales.tab, sel UNIT < QTY (two columns compared) / python3
#   selavg     sel WEEK < 10, gib (CITY, A, N) m A := UNIT ! ++: N := ID ! ++1
#              / python3 a dict of [sum, count]
#   gibkey     K := ID rest 100, gib (K, S) m S := UNIT ! ++ (a computed
#              key) / python3 int(id) % 100 into a dict
#   selwordor  sel SKU = "sku17" or SKU = "sku420" or SKU = "sku4999" (a
#              word column, three texts) / python3 (sku in (...))
#   seljson    sales.json, sel UNIT > 240.0 / python3 json.load
#   selcsv     sales.csv, sel TAX = 0.19 & WEEK > 45 / python3 csv.reader
#   selcsvout  sales.tab, sel DISC < 0.05 in the form csv / python3
#              csv.writer
#   seljsonout sales.tab, sel WEEK = 7 in the form json / python3 a list of
#              dicts, json.dump
#   gibcsv     sales.csv, gib (SKU, N, Q) m N := ID ! ++1 Q := QTY ! ++ /
#              python3 csv.reader into a dict
#   ext2gib    V := QTY * UNIT, T := V * TAX, gib (TAX, WEEK, S) m S := T !
#              ++ (two keys) / python3 a dict keyed by (tax, week)
#   sortdesc   gib (UNIT, ID) m- (a set in descending order) / sqlite3
#              .import, SELECT unit, id ORDER BY unit DESC, id DESC
#   gibstats   gib (WEEK, M, V) m M := UNIT ! median V := QTY ! variance /
#              python3 csv.reader into a dict of two lists, each group's
#              median by sorting and its variance by two passes
#   extselgib  V := UNIT - DISC, sel V > 50.0 (keeps about four fifths),
#              gib (CITY, S) m S := V ! ++ / python3 a dict keyed by city
#   gibsetsum  gib S m S := QTY ! ++ (no keys, into a set of the one column)
#              / python3 sum
#   gibdescsum gib (CITY, S) m- S := QTY ! ++ (a descending set of sums) /
#              python3 a dict, its keys in reverse order
#   selselcnt  sel UNIT > 100.0, sel QTY < 10, ++1 (two selections counted)
#              / python3 count
#   extkeepcnt V := UNIT * QTY, sel V > 100.0 (keeps most rows), ++1 /
#              python3 count
#   selextgib  sel WEEK < 40 (keeps three quarters), V := QTY * UNIT, gib
#              (CITY, S) m S := V ! ++ / python3 a dict keyed by city
#   gibkeys    gib (WEEK, CITY) m (keys alone, no aggregate) / python3 a set
#              of (week, city), sorted
#   extcnt     V := QTY * UNIT, ++1 (a column, then the rows counted) /
#              python3 count
#   nestset    gib (CITY, (SKU) m) m (a set of words per key) / python3 a
#              dict of sets, each sorted
#   nestsum    gib (WEEK, (CITY, S) m) m S := QTY ! ++ (sums per key inside
#              a group) / python3 a dict of dicts
#
# The growth rows, each at the three sizes of its own (the names ONLY and
# SKIP take):
#   flatten    cust.json, gib (ID, SKU, QTY, CITY) l in the form hsq / python3
#              json.load writing a line per order, at the customers of FLATTEN
#   natjoin    cust.hsq join regions.tab in the form hsq (the orders' list
#              rides along) / python3 reading the .hsq's lines and a dict of
#              regions.csv, writing the same lines, at the customers of NATJOIN
#   tabjoin-growth  the row tabjoin at the rows of GROWTH_ROWS / sqlite3
#   diff-growth     the row diff at the rows of GROWTH_ROWS / python3 sets
#   inter-growth    the row inter at the rows of GROWTH_ROWS / python3 sets
#   gibdesc-growth  sales.tab, gib (ID, SKU) l- (a list in descending order),
#              ++1 (counted) at the rows of GROWTH_ROWS / python3 a list of
#              (id, sku) pairs, reversed, its length
#   tabnest-growth  sales.tab, gib (WEEK, (SKU, QTY l)) m in the form tab (a
#              long list in each element of a set) at the rows of
#              GROWTH_ROWS / python3 a dict of lists by week, printed
#              week by week
#   anyset-growth  sales.tab, gib (SKU, WEEK) s in the form tab (an any-set
#              whose elements carry the rest of their rows as a list) at the
#              rows of GROWTH_ROWS / python3 a dict of lists by (sku, week),
#              printed key by key
#
# A growth row prints each size against python3 and then Velk's time per
# row at 4x and 16x over its time per row at 1x (the medians of its times
# at each size; a step that sorts or hashes stays near 1, one that compares
# every pair grows with the rows): the target is O(n log n), at most 1.5.
#
# The picture's table in Velk ends in one closing element (254, 254, 254);
# the C loop counts it too. The picture rows check their programs on a
# small picture: the C loop run over the pixels Velk decoded must give
# Velk's answer.
#
# Targets: at most 1.5 times the anchor with the ways on, at most 5 with
# every way off; growth at most 1.5; the pictures at most 10 times djpeg
# with the C loop and 64 bytes per pixel.
#
# Needs sqlite3, djpeg, cjpeg, cc, timeout, Debian's /usr/bin/python3, and
# a Release build with velk-run (and bench/proc_time, or this tree's).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
. "$here/pairs.sh"
build=$(bench_build "${1:-}")
if [ -n "${QUICK:-}" ]; then
  runs=${2:-3}
  scale=10
  flatten_sizes=${FLATTEN:-1250 5000 20000}
  natjoin_sizes=${NATJOIN:-250 1000 4000}
  growth_sizes=${GROWTH_ROWS:-6250 25000 100000}
  picture=${PICTURE:-640 480}
else
  runs=${2:-5}
  scale=1
  flatten_sizes=${FLATTEN:-5000 20000 80000}
  natjoin_sizes=${NATJOIN:-500 2000 8000}
  growth_sizes=${GROWTH_ROWS:-62500 250000 1000000}
  picture=${PICTURE:-2048 1536}
fi
pic_runs=${PIC_RUNS:-$((runs < 3 ? runs : 3))}
growth_runs=${GROWTH_RUNS:-$((runs < 3 ? runs : 3))}
sizes=${SIZES:-$((1000000 / scale))}
limit=${LIMIT:-150}
off_mode=${OFF:-1}
read -r pic_w pic_h <<<"$picture"
run=$build/velk-run
pt=$(pairs_timer "$build")
py=/usr/bin/python3

need_tool sqlite3 djpeg cjpeg cc timeout "$py"
need_built "$run" "$pt"
pairs_start

# ---------------------------------------------------------------- the data

# make_data N KIND [CITIES]: the files of KIND at N rows in $work/KIND-N,
# made once; the .tab, .hsq and .json files Velk reads in $work/KIND-N/KIND.
make_data() {
  local n=$1 kind=$2 d=$work/$2-$1
  [ -e "$d/made" ] && return 0
  note "making the rows: $kind $n"
  mkdir -p "$d/$kind"
  awk -v kind="$kind" -v n="$n" -v cities="${3:-}" -v dir="$d" -f "$bench_root/bench/gen/general_rows.awk"
  : >"$d/made"
}

# ------------------------------------------------------------ the programs

velk_prog() {  # velk_prog NAME LINE...: $p/NAME.velk
  local name=$1
  shift
  printf '%s\n' "$@" >"$p/$name.velk"
}
velk_prog gibmax sales.tab 'gib (SKU, HI, LO) m HI := UNIT ! max LO := DISC ! min'
velk_prog sellike sales.tab 'sel CITY like "*dorf 7*"'
velk_prog selindex sales.tab 'sel SKU textindex "77" > 0'
velk_prog selor sales.tab 'sel QTY > 38 or UNIT < 4.0'
velk_prog selnot sales.tab 'sel (WEEK < 50) not'
velk_prog jointext 'sales.csv join cities.csv'
velk_prog tabjoin 'ka.tab join kb.tab' '++1'
velk_prog diff 'da.tab -coll db.tab' '++1'
velk_prog inter 'da.tab :coll db.tab' '++1'
velk_prog bigsum big.tab 'gib (GRP, S) m S := N ! ++'
velk_prog xmlout sales.tab
velk_prog htmlout sales.tab
velk_prog giblist sales.tab 'gib (CITY, (ID, QTY l)) m'
velk_prog jsongib cust.json 'gib (CITY, Q) m Q := QTY ! ++'
velk_prog selcnttext sales.tab 'sel CITY = "Westdorf 53"' '++1'
velk_prog selcntdec sales.tab 'sel UNIT < 3.5' '++1'
velk_prog selcntcomp sales.tab 'V := QTY * UNIT' 'sel V > 9500.0' '++1'
velk_prog dec3sum sales.tab 'V := QTY * UNIT * DISC' 'gib S S := V ! ++'
velk_prog json8 sales.json 'gib (WEEK, U, D) m U := UNIT ! ++ D := DISC ! ++'
velk_prog flatten cust.json 'gib (ID, SKU, QTY, CITY) l'
velk_prog natjoin 'cust.hsq join regions.tab'
velk_prog piczahl pic.jpg 'sel ZAHL > 250' '++1'
velk_prog piczsum pic.jpg 'gib S m S := ZAHL ! ++'
velk_prog pixels pic.jpg
velk_prog selcols sales.tab 'sel UNIT < QTY'
velk_prog selavg sales.tab 'sel WEEK < 10' 'gib (CITY, A, N) m A := UNIT ! ++: N := ID ! ++1'
velk_prog gibkey sales.tab 'K := ID rest 100' 'gib (K, S) m S := UNIT ! ++'
velk_prog selwordor sales.tab 'sel SKU = "sku17" or SKU = "sku420" or SKU = "sku4999"'
velk_prog seljson sales.json 'sel UNIT > 240.0'
velk_prog selcsv sales.csv 'sel TAX = 0.19 & WEEK > 45'
velk_prog selcsvout sales.tab 'sel DISC < 0.05'
velk_prog seljsonout sales.tab 'sel WEEK = 7'
velk_prog gibcsv sales.csv 'gib (SKU, N, Q) m N := ID ! ++1 Q := QTY ! ++'
velk_prog ext2gib sales.tab 'V := QTY * UNIT' 'T := V * TAX' 'gib (TAX, WEEK, S) m S := T ! ++'
velk_prog sortdesc sales.tab 'gib (UNIT, ID) m-'
velk_prog gibstats sales.tab 'gib (WEEK, M, V) m M := UNIT ! median V := QTY ! variance'
velk_prog extselgib sales.tab 'V := UNIT - DISC' 'sel V > 50.0' 'gib (CITY, S) m S := V ! ++'
velk_prog selextgib sales.tab 'sel WEEK < 40' 'V := QTY * UNIT' 'gib (CITY, S) m S := V ! ++'
velk_prog gibsetsum sales.tab 'gib S m S := QTY ! ++'
velk_prog gibdescsum sales.tab 'gib (CITY, S) m- S := QTY ! ++'
velk_prog selselcnt sales.tab 'sel UNIT > 100.0' 'sel QTY < 10' '++1'
velk_prog extkeepcnt sales.tab 'V := UNIT * QTY' 'sel V > 100.0' '++1'
velk_prog gibdesc sales.tab 'gib (ID, SKU) l-' '++1'
velk_prog tabnest sales.tab 'gib (WEEK, (SKU, QTY l)) m'
velk_prog anyset sales.tab 'gib (SKU, WEEK) s'
velk_prog gibkeys sales.tab 'gib (WEEK, CITY) m'
velk_prog extcnt sales.tab 'V := QTY * UNIT' '++1'
velk_prog nestset sales.tab 'gib (CITY, (SKU) m) m'
velk_prog nestsum sales.tab 'gib (WEEK, (CITY, S) m) m S := QTY ! ++'

sales_cols="id INTEGER, city TEXT, sku TEXT, qty INTEGER, unit REAL, disc REAL, tax REAL, week INTEGER"
sql jointext sales "$sales_cols" sales.csv \
  'CREATE TABLE cities(city TEXT, region TEXT, pop INTEGER);' '.mode csv' \
  '.import --skip 1 CSVDIR/cities.csv cities' '.mode list' \
  'CREATE INDEX cities_city ON cities(city);' 'SELECT * FROM sales NATURAL JOIN cities;'
sql tabjoin ka "name TEXT, x INTEGER" ka.csv \
  'CREATE TABLE kb(name TEXT, y INTEGER);' '.mode csv' '.import --skip 1 CSVDIR/kb.csv kb' '.mode list' \
  'CREATE INDEX kb_name ON kb(name);' 'SELECT count(*) FROM ka NATURAL JOIN kb;'
sql sortdesc sales "$sales_cols" sales.csv 'SELECT unit, id FROM sales ORDER BY unit DESC, id DESC;'

# py_rows NAME BODY...: python3 over the rows of sales.csv, unpacked into
# their eight names; BODY runs per row (after it, the lines of END)
py_rows() {
  local name=$1 body=$2 end=${3:-}
  cat >"$p/$name.py" <<EOF
import csv, sys
out = sys.stdout
acc = {}
n = 0
s = 0.0
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for row in rows:
        id_, city, sku, qty, unit, disc, tax, week = row
$(printf '%s\n' "$body" | sed 's/^/        /')
$end
EOF
}
py_rows gibmax '
u = float(unit)
d = float(disc)
g = acc.get(sku)
if g is None:
    acc[sku] = [u, d]
else:
    if u > g[0]:
        g[0] = u
    if d < g[1]:
        g[1] = d' '
for k in sorted(acc):
    print(k, *acc[k])'
py_select() { py_rows "$1" "if $2:
    print(*row, file=out)"; }
py_select sellike '"dorf 7" in city'
py_select selindex '"77" in sku'
py_select selor 'int(qty) > 38 or float(unit) < 4.0'
py_select selnot 'not int(week) < 50'
py_count() { py_rows "$1" "${3:-}if $2:
    n += 1" 'print(n)'; }
py_count selcnttext 'city == "Westdorf 53"'
py_count selcntdec 'float(unit) < 3.5'
py_count selcntcomp 'v > 9500.0' 'v = int(qty) * float(unit)
'
py_rows dec3sum 's += int(qty) * float(unit) * float(disc)' 'print(s)'
py_rows gibsetsum 'n += int(qty)' 'print(n)'
py_rows gibdescsum 'acc[city] = acc.get(city, 0) + int(qty)' '
for k in sorted(acc, reverse=True):
    print(k, acc[k])'
py_count selselcnt 'float(unit) > 100.0 and int(qty) < 10'
py_count extkeepcnt 'v > 100.0' 'v = float(unit) * int(qty)
'
py_rows gibkeys 'acc[(int(week), city)] = None' '
for week, city in sorted(acc):
    print(week, city, file=out)'
py_count extcnt 'True' 'v = int(qty) * float(unit)
'
py_rows nestset 'acc.setdefault(city, set()).add(sku)' '
for city in sorted(acc):
    for sku in sorted(acc[city]):
        print(city, sku, file=out)'
py_rows nestsum 'g = acc.setdefault(int(week), {})
g[city] = g.get(city, 0) + int(qty)' '
for week in sorted(acc):
    g = acc[week]
    for city in sorted(g):
        print(week, city, g[city], file=out)'
py_select selcols 'float(unit) < int(qty)'
py_select selwordor 'sku in ("sku17", "sku420", "sku4999")'
py_select selcsv 'float(tax) == 0.19 and int(week) > 45'
py_rows selavg '
if int(week) < 10:
    g = acc.get(city)
    if g is None:
        acc[city] = [float(unit), 1]
    else:
        g[0] += float(unit)
        g[1] += 1' '
for k in sorted(acc):
    print(k, acc[k][0] / acc[k][1], acc[k][1])'
py_rows gibkey '
k = int(id_) % 100
acc[k] = acc.get(k, 0.0) + float(unit)' '
for k in sorted(acc):
    print(k, acc[k])'
py_rows gibcsv '
g = acc.get(sku)
if g is None:
    acc[sku] = [1, int(qty)]
else:
    g[0] += 1
    g[1] += int(qty)' '
for k in sorted(acc):
    print(k, *acc[k])'
py_rows ext2gib '
k = (float(tax), int(week))
acc[k] = acc.get(k, 0.0) + int(qty) * float(unit) * float(tax)' '
for k in sorted(acc):
    print(*k, acc[k])'
py_rows extselgib '
v = float(unit) - float(disc)
if v > 50.0:
    acc[city] = acc.get(city, 0.0) + v' '
for k in sorted(acc):
    print(k, acc[k])'
py_rows selextgib '
if int(week) < 40:
    acc[city] = acc.get(city, 0.0) + int(qty) * float(unit)' '
for k in sorted(acc):
    print(k, acc[k])'
py_rows gibstats '
g = acc.get(week)
if g is None:
    g = acc[week] = ([], [])
g[0].append(float(unit))
g[1].append(int(qty))' '
for k in sorted(acc, key=int):
    u, q = acc[k]
    u.sort()
    h = len(u) // 2
    med = u[h] if len(u) % 2 else (u[h - 1] + u[h]) / 2
    if len(q) > 1:
        mean = sum(q) / len(q)
        var = sum((x - mean) ** 2 for x in q) / (len(q) - 1)
        print(k, med, var)
    else:
        print(k, med)'
# selcsvout.py writes the rows it keeps through csv.writer, seljsonout.py
# each as a dict by json.dumps, one a line (as Velk's answer holds one a
# line) in a json list
py_rows selcsvout 'if float(disc) < 0.05:
    w.writerow(row)'
sed -i 's/^out = sys.stdout$/out = sys.stdout\nw = csv.writer(out)/' "$p/selcsvout.py"
py_rows seljsonout 'if int(week) == 7:
    out.write(sep + json.dumps({"ID": int(id_), "CITY": city, "SKU": sku, "QTY": int(qty), "UNIT": float(unit),
                                "DISC": float(disc), "TAX": float(tax), "WEEK": int(week)}))
    sep = ",\n"' 'out.write("\n]\n" if sep != "[\n" else "[]\n")'
sed -i 's/^out = sys.stdout$/import json\nout = sys.stdout\nsep = "[\\n"/' "$p/seljsonout.py"
cat >"$p/seljson.py" <<'EOF'
import json, sys
out = sys.stdout
with open(sys.argv[1]) as f:
    for row in json.load(f):
        if row["unit"] > 240.0:
            print(*row.values(), file=out)
EOF
py_rows giblist 'acc.setdefault(city, []).append({"ID": int(id_), "QTY": int(qty)})' '
import json
json.dump([{"CITY": k, "ROWS": v} for k, v in acc.items()], out)'
cat >"$p/xmlout.py" <<'EOF'
import csv, sys
from xml.sax.saxutils import escape
out = sys.stdout
print("<SALES>", file=out)
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for id_, city, sku, qty, unit, disc, tax, week in rows:
        print("  <ID>%s</ID>\n  <CITY>%s</CITY>\n  <SKU>%s</SKU>\n  <QTY>%s</QTY>\n  <UNIT>%s</UNIT>\n"
              "  <DISC>%s</DISC>\n  <TAX>%s</TAX>\n  <WEEK>%s</WEEK>"
              % (id_, escape(city), escape(sku), qty, unit, disc, tax, week), file=out)
print("</SALES>", file=out)
EOF
# htmlout.py: the page Velk writes around the rows (argv[2], "@ROWS@" where
# the rows go) with a row of cells for each line of the .csv
cat >"$p/htmlout.py" <<'EOF'
import csv, sys
from html import escape
out = sys.stdout
with open(sys.argv[2]) as f:
    head, foot = f.read().split("@ROWS@\n")
names = ("ID", "CITY", "SKU", "QTY", "UNIT", "DISC", "TAX", "WEEK")
kinds = ("ZAHL", "TEXT", "WORT", "ZAHL", "PZAHL", "PZAHL", "PZAHL", "ZAHL")
out.write(head)
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for row in rows:
        out.write('            <tr class=" TBT-F TBT">\n%s            </tr>\n' % "".join(
            '                <td class="%s %s TBT-F TBT">%s</td>\n' % (name, kind, escape(v))
            for name, kind, v in zip(names, kinds, row)))
out.write(foot)
EOF
cat >"$p/json8.py" <<'EOF'
import json, sys
sums = {}
with open(sys.argv[1]) as f:
    for row in json.load(f):
        g = sums.get(row["week"])
        if g is None:
            sums[row["week"]] = [row["unit"], row["disc"]]
        else:
            g[0] += row["unit"]
            g[1] += row["disc"]
for key in sorted(sums):
    print(key, *sums[key])
EOF
cat >"$p/jsongib.py" <<'EOF'
import json, sys
sums = {}
with open(sys.argv[1]) as f:
    for c in json.load(f):
        sums[c["city"]] = sums.get(c["city"], 0) + sum(o["qty"] for o in c["orders"])
for key in sorted(sums):
    print(key, sums[key])
EOF
cat >"$p/flatten.py" <<'EOF'
import json, sys
out = sys.stdout
with open(sys.argv[1]) as f:
    for c in json.load(f):
        for o in c["orders"]:
            print(c["id"], o["sku"], o["qty"], '"%s"' % c["city"], file=out)
EOF
cat >"$p/natjoin.py" <<'EOF'
import csv, sys
out = sys.stdout
with open(sys.argv[2], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    region = dict(rows)
keep = False
with open(sys.argv[1]) as f:
    for line in f:
        if line.startswith(" "):
            if keep:
                out.write(line)
        elif line[0].isdigit():
            id_, city = line.rstrip().split(" ", 1)
            r = region.get(city.strip('"'))
            keep = r is not None
            if keep:
                print(id_, city, r, file=out)
EOF
cat >"$p/bigsum.py" <<'EOF'
import csv, sys
sums = {}
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    for grp, n in rows:
        sums[grp] = sums.get(grp, 0) + int(n)
for key in sorted(sums):
    print(key, sums[key])
EOF
py_rows gibdesc 'acc.setdefault(0, []).append((int(id_), sku))' '
rows = acc.get(0, [])
rows.reverse()
print(len(rows))'
py_rows tabnest 'acc.setdefault(int(week), []).append((sku, qty))' '
for week in sorted(acc):
    first = True
    for sku, qty in acc[week]:
        print(week if first else "", sku, qty, file=out)
        first = False'
py_rows anyset 'acc.setdefault((sku, int(week)), []).append((id_, city, qty, unit, disc, tax))' '
for key in sorted(acc):
    first = True
    for r in acc[key]:
        print(*(key if first else ("", "")), *r, file=out)
        first = False'
for op in diff inter; do
  cat >"$p/$op.py" <<EOF
import sys
def read(path):
    with open(path) as f:
        return set(f)
print(len(read(sys.argv[1]) $([ $op = diff ] && echo - || echo '&') read(sys.argv[2])))
EOF
done

# The C loop of the picture rows: the pixels djpeg decoded (a PPM on
# standard input) and Velk's closing element (254, 254, 254); "a" counts
# the pixels with any channel above 250, "t" sums every channel.
cat >"$p/zahlloop.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
  int w, h, max;
  if (argc < 2 || scanf("P6 %d %d %d", &w, &h, &max) != 3 || getchar() == EOF) return 1;
  size_t n = (size_t)w * h;
  unsigned char *px = malloc(3 * n + 3);
  if (px == NULL || fread(px, 3, n, stdin) != n) return 1;
  px[3 * n] = px[3 * n + 1] = px[3 * n + 2] = 254;
  n++;
  long long sum = 0;
  if (argv[1][0] == 'a')
    for (size_t i = 0; i < n; i++) sum += px[3 * i] > 250 || px[3 * i + 1] > 250 || px[3 * i + 2] > 250;
  else
    for (size_t i = 0; i < 3 * n; i++) sum += px[i];
  printf("%lld\n", sum);
  return 0;
}
EOF
cc -O2 -o "$work/zahlloop" "$p/zahlloop.c"

# ---------------------------------------------------------------- the runs

declare -A LIMITED  # LIMITED[key] = 1 when a run of Velk met LIMIT

# velk_timed KEY FILE DIR PROGRAM FORM: one run of velk-run under LIMIT, with
# the ways on or off as $off says; after a run that met the limit the
# row's later runs append that run's line again
velk_timed() {
  local key=$1 f=$2 dir=$3 prog=$4 form=$5 status
  if [ -n "${LIMITED[$key]:-}" ]; then
    tail -1 "$f" >"$f.again"
    cat "$f.again" >>"$f"
    return 0
  fi
  if [ "$off" = 1 ]; then
    timed "$f" env VELK_FAST_OFF=all timeout "$limit" "$run" "$form" 100 no "$dir" <"$p/$prog.velk" >"$work/out.v"
  else
    timed "$f" env -u VELK_FAST_OFF timeout "$limit" "$run" "$form" 100 no "$dir" <"$p/$prog.velk" >"$work/out.v"
  fi
  status=$(tail -1 "$f" | awk '{ print $5 }')
  if [ "$status" = 124 ]; then
    LIMITED[$key]=1
    note "$key: velk-run met the limit of $limit s"
  fi
}

sqlite_do() { timed "$1" sqlite3 <"$sqlfile" >"$work/out.a"; }
py_do() { timed "$1" "$py" "$p/$pyprog" "${pyargs[@]}" >"$work/out.a"; }
v_row() { velk_timed "$key" "$1" "$vdir" "$vprog" "$vform"; }
loop_do() { timed "$1" sh -c 'djpeg -pnm "$0" | "$1" "$2"' "$pic" "$work/zahlloop" "$loopmode" >"$work/out.a"; }

# ways ROW KEY ANCHOR_FN [PAIRS]: the pairs of KEY with the ways on and
# of KEY/off with them off (as OFF says), each answer checked
ways() {
  local row=$1 k=$2 af=$3 n=${4:-$runs} o
  for o in 0 1; do
    case "$off_mode:$o" in 0:1 | only:0) continue ;; esac
    off=$o
    key=$k$([ $o = 1 ] && echo /off || true)
    pair "$key" v_row "$af" "$n"
    [ -n "${LIMITED[$key]:-}" ] || check_answer "$row" "$key"
  done
}

# check_answer ROW KEY: the last pair's two answers hold the same numbers,
# or for giblist the same pairs under each city
check_answer() {
  case $1 in
    giblist)
      if ! "$py" - "$work/out.v" "$work/out.a" <<'EOF'; then
import json, sys
def pairs(path, rows):
    with open(path) as f:
        return {g["CITY"]: sorted((r["ID"], r["QTY"]) for r in g[rows]) for g in json.load(f)}
sys.exit(pairs(sys.argv[1], "#2") != pairs(sys.argv[2], "ROWS"))
EOF
        DIFF[$2]="the cities' lists differ"
        note "$2: the cities' lists differ"
      fi
      ;;
    pic*) ;;
    *) same_answer "$2" ;;
  esac
}

sized_rows="gibmax sellike selindex selor selnot jointext tabjoin diff inter bigsum xmlout htmlout giblist jsongib
  selcnttext selcntdec selcntcomp dec3sum json8 selcols selavg gibkey selwordor seljson selcsv selcsvout seljsonout
  gibcsv ext2gib sortdesc gibstats extselgib selextgib gibsetsum gibdescsum selselcnt extkeepcnt
  gibkeys extcnt nestset nestsum"
for n in $sizes; do
  for row in $sized_rows; do
    wanted "$row" "$n" || continue
    vprog=$row vform=tab
    case $row in
      jointext | json8 | seljson | selcsv | gibcsv) make_data "$n" sales; vdir=$work/sales-$n ;;
      tabjoin) make_data "$n" keys; vdir=$work/keys-$n/keys ;;
      diff | inter) make_data "$n" sets; vdir=$work/sets-$n/sets ;;
      bigsum) make_data "$n" big; vdir=$work/big-$n/big ;;
      jsongib) make_data $((n * 2 / 5)) cust 1000; vdir=$work/cust-$((n * 2 / 5))/cust ;;
      *) make_data "$n" sales; vdir=$work/sales-$n/sales ;;
    esac
    d=$work/sales-$n
    case $row in
      xmlout) vform=xml ;;
      htmlout) vform=html ;;
      giblist | seljsonout) vform=json ;;
      selcsvout) vform=csv ;;
    esac
    case $row in
      jointext | sortdesc) sqlfile=$(sql_for "$row" "$d"); ways "$row" "$row/$n" sqlite_do ;;
      tabjoin) sqlfile=$(sql_for "$row" "$work/keys-$n"); ways "$row" "$row/$n" sqlite_do ;;
      diff | inter) pyprog=$row.py; pyargs=("$work/sets-$n/da.txt" "$work/sets-$n/db.txt"); ways "$row" "$row/$n" py_do ;;
      bigsum) pyprog=$row.py; pyargs=("$work/big-$n/big.csv"); ways "$row" "$row/$n" py_do ;;
      jsongib) pyprog=$row.py; pyargs=("$vdir/cust.json"); ways "$row" "$row/$n" py_do ;;
      json8 | seljson) pyprog=$row.py; pyargs=("$d/sales.json"); ways "$row" "$row/$n" py_do ;;
      htmlout)
        # the page around the rows as Velk writes it, for python3 to copy
        mkdir -p "$work/page"
        awk '/^!META>/ { m = 1 } { print } m && ++k == 5 { exit }' "$d/sales/sales.tab" >"$work/page/sales.tab"
        "$run" html 100 no "$work/page" <"$p/htmlout.velk" | awk '
          /<tr class=" TBT-F TBT">/ && !done { print "@ROWS@"; skip = 1; done = 1 }
          skip && /<\/table>/ { skip = 0 }
          !skip { print }' >"$work/page.html"
        pyprog=$row.py; pyargs=("$d/sales.csv" "$work/page.html"); ways "$row" "$row/$n" py_do ;;
      *) pyprog=$row.py; pyargs=("$d/sales.csv"); ways "$row" "$row/$n" py_do ;;
    esac
  done
done

# ---------------------------------------------------------------- growth

# growth ROW SIZES: ROW at each of the three SIZES (customers, or rows)
# against its anchor, GROWTH_RUNS pairs each, ways on and off
growth() {
  local row=$1 sizes=$2 n af
  for n in $sizes; do
    af=py_do vform=tab
    case $row in
      flatten | natjoin)
        make_data "$n" cust
        vdir=$work/cust-$n/cust vprog=$row vform=hsq pyprog=$row.py ;;
      tabjoin-growth)
        make_data "$n" keys
        vdir=$work/keys-$n/keys vprog=tabjoin af=sqlite_do
        sqlfile=$(sql_for tabjoin "$work/keys-$n") ;;
      diff-growth | inter-growth)
        make_data "$n" sets
        vdir=$work/sets-$n/sets vprog=${row%-growth} pyprog=${row%-growth}.py
        pyargs=("$work/sets-$n/da.txt" "$work/sets-$n/db.txt") ;;
      gibdesc-growth)
        make_data "$n" sales
        vdir=$work/sales-$n/sales vprog=gibdesc pyprog=gibdesc.py pyargs=("$work/sales-$n/sales.csv") ;;
      tabnest-growth)
        make_data "$n" sales
        vdir=$work/sales-$n/sales vprog=tabnest pyprog=tabnest.py pyargs=("$work/sales-$n/sales.csv") ;;
      anyset-growth)
        make_data "$n" sales
        vdir=$work/sales-$n/sales vprog=anyset pyprog=anyset.py pyargs=("$work/sales-$n/sales.csv") ;;
    esac
    case $row in
      flatten) pyargs=("$vdir/cust.json") ;;
      natjoin) pyargs=("$vdir/cust.hsq" "$work/cust-$n/regions.csv") ;;
    esac
    ways "$row" "$row/$n" "$af" "$growth_runs"
  done
}
# growth_keys ROW SIZES: the keys ROW/xMID and ROW/xBIG (and /off): Velk's
# median time at that size over K times its median time at the small one
# (K the ratio of the sizes), in the cpu column the same of the anchor's
# times; the peak and failures of the bigger size
growth_keys() {
  local row=$1 sizes=$2 small mid big o b
  read -r small mid big <<<"$sizes"
  for o in "" /off; do
    [ -n "${R[$row/$small$o]:-}" ] || continue
    for b in $mid $big; do
      [ -n "${R[$row/$b$o]:-}" ] || continue
      R[$row/x$b$o]=$(awk -v s="${R[$row/$small$o]}" -v m="${R[$row/$b$o]}" -v k="$(awk -v a="$b" -v c="$small" 'BEGIN { print a / c }')" \
        'BEGIN { split(s, x, " "); split(m, y, " ")
                 printf "%.4f %.4f %.4f %.4f %d %d\n", y[1], k * x[1], y[1] / (k * x[1]), y[2] / (k * x[2]), y[5], y[6] }')
      L[$row/x$b$o]=${L[$row/$b$o]:-}
      [ -z "${LIMITED[$row/$b$o]:-}" ] || LIMITED[$row/x$b$o]=1
    done
  done
}
if wanted flatten; then growth flatten "$flatten_sizes"; growth_keys flatten "$flatten_sizes"; fi
if wanted natjoin; then growth natjoin "$natjoin_sizes"; growth_keys natjoin "$natjoin_sizes"; fi
for row in tabjoin-growth diff-growth inter-growth gibdesc-growth tabnest-growth anyset-growth; do
  if wanted "$row"; then growth "$row" "$growth_sizes"; growth_keys "$row" "$growth_sizes"; fi
done

# ---------------------------------------------------------- picture rows

pixels=$((pic_w * pic_h))
pic=$work/pic/pic.jpg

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
  "$work/zahlloop" "$mode" <"$work/velk_pixels.ppm" >"$work/check.a"
  same_answer "$row" "$work/check.v" "$work/check.a"
  [ -z "${DIFF[$row]:-}" ] || DIFF[$row/off]=${DIFF[$row]}
}
for row in piczahl piczsum; do
  wanted "$row" || continue
  make_picture "$pic_w" "$pic_h" "$pic"
  loopmode=$([ $row = piczahl ] && echo a || echo t)
  check_picture "$row" "$loopmode"
  vdir=$work/pic vprog=$row vform=tab
  ways "$row" "$row" loop_do "$pic_runs"
done

# ------------------------------------------------------------------ table

# both KEY LABEL ROWS [MEM]: the line with the ways on (target 1.5, or 10 and
# MEM bytes per row for a picture) and with them off (target 5)
both() {
  local key=$1 label=$2 rows=$3 mem=${4:-} lim=1.5
  [ -n "$mem" ] && lim=10
  show "$key" "$label" "$rows" "<=" "$lim" "$mem"
  show "$key/off" "  the same, every way off" "$rows" "<=" 5
}
# show KEY ...: the table's line (pairs.sh), LIMIT in place of the result
# where a run of Velk met the limit
show() {
  if [ -n "${LIMITED[$1]:-}" ]; then
    line "$@" | sed 's/ FAILED / LIMIT  /; s/ missed / LIMIT  /; s/ met     / LIMIT   /'
  else
    line "$@"
  fi
}
table_head "Velk general way's table (the ways on; then VELK_FAST_OFF=all; LIMIT $limit s a run)"
for n in $sizes; do
  both "gibmax/$n" "gib max + min per key / python3 csv dict" "$n"
  both "sellike/$n" "sel like \"*dorf 7*\" / python3 csv" "$n"
  both "selindex/$n" "sel textindex > 0 / python3 csv" "$n"
  both "selor/$n" "sel ... or ... / python3 csv" "$n"
  both "selnot/$n" "sel (...) not / python3 csv" "$n"
  both "jointext/$n" "join of two .csv, TEXT key / sqlite3 + idx" "$n"
  both "tabjoin/$n" "a.tab join b.tab, sets, TEXT keys / sqlite3" "$n"
  both "diff/$n" "difference of sets (-coll) / python3 sets" "$n"
  both "inter/$n" "intersection (:coll) / python3 sets" "$n"
  both "bigsum/$n" "big integers summed per key / python3" "$n"
  both "xmlout/$n" "the xml answer / python3 csv + escape" "$n"
  both "htmlout/$n" "the html answer / python3 csv + escape" "$n"
  both "giblist/$n" "gib rows into lists, json / python3 json" "$n"
  both "jsongib/$n" "gib over a nested .json / python3 json" "$n"
  both "selcnttext/$n" "sel TEXT, ++1 / python3 count" "$n"
  both "selcntdec/$n" "sel decimal, ++1 / python3 count" "$n"
  both "selcntcomp/$n" "computed column, sel, ++1 / python3" "$n"
  both "dec3sum/$n" "a * b * c summed, no keys / python3" "$n"
  both "json8/$n" "gib decimals over .json / python3 json" "$n"
  both "selcols/$n" "sel UNIT < QTY (two columns) / python3" "$n"
  both "selavg/$n" "sel, gib ++: and ++1 per key / python3 dict" "$n"
  both "gibkey/$n" "gib by a computed key (rest) / python3 dict" "$n"
  both "selwordor/$n" "sel a word = one of three, or / python3" "$n"
  both "seljson/$n" "sel over .json / python3 json.load" "$n"
  both "selcsv/$n" "sel over .csv, & / python3 csv" "$n"
  both "selcsvout/$n" "sel, the csv answer / python3 csv.writer" "$n"
  both "seljsonout/$n" "sel, the json answer / python3 json.dump" "$n"
  both "gibcsv/$n" "gib ++1 and ++ over .csv / python3 dict" "$n"
  both "ext2gib/$n" "two columns, gib by two keys / python3 dict" "$n"
  both "sortdesc/$n" "gib into m- (descending) / sqlite3 ORDER BY" "$n"
  both "gibstats/$n" "gib median + variance per key / python3" "$n"
  both "extselgib/$n" "column, sel on it, gib / python3 dict" "$n"
  both "selextgib/$n" "sel, a column, gib / python3 dict" "$n"
  both "gibsetsum/$n" "gib S m, no keys, a sum / python3 sum" "$n"
  both "gibdescsum/$n" "gib into m- with sums / python3 dict" "$n"
  both "selselcnt/$n" "two selections, ++1 / python3 count" "$n"
  both "extkeepcnt/$n" "a column, sel keeping most, ++1 / python3" "$n"
  both "gibkeys/$n" "gib of two keys alone / python3 set" "$n"
  both "extcnt/$n" "a column, then ++1 / python3 count" "$n"
  both "nestset/$n" "a set of words per key / python3 sets" "$n"
  both "nestsum/$n" "sums per key in groups / python3 dicts" "$n"
done
for g in "flatten:$flatten_sizes:nested .json flattened into a list / python3" \
  "natjoin:$natjoin_sizes:.hsq with a list join .tab / python3" \
  "tabjoin-growth:$growth_sizes:a.tab join b.tab, counted / sqlite3" \
  "diff-growth:$growth_sizes:difference of sets (-coll) / python3 sets" \
  "inter-growth:$growth_sizes:intersection (:coll) / python3 sets" \
  "gibdesc-growth:$growth_sizes:gib into a list l-, counted / python3 list" \
  "tabnest-growth:$growth_sizes:lists in a set, the tab answer / python3 dict" \
  "anyset-growth:$growth_sizes:gib into an any-set s, tab / python3 dict"; do
  IFS=: read -r row gs label <<<"$g"
  read -r small mid big <<<"$gs"
  for n in $gs; do both "$row/$n" "$label" "$n"; done
  for b in $mid $big; do
    x=$((b / small))
    show "$row/x$b" "  per row ${x}x / 1x (velk-run)" "$b" "<=" 1.5
    show "$row/x$b/off" "  per row ${x}x / 1x, every way off" "$b" "<=" 1.5
  done
done
megapixels=$(awk -v n="$pixels" 'BEGIN { printf "%.1f MP", n / 1e6 }')
both piczahl "$megapixels sel ZAHL > 250, ++1 / djpeg + C" "$pixels" 64
both piczsum "$megapixels gib S m S := ZAHL ! ++ / djpeg+C" "$pixels" 64
table_foot
echo "rows: the file's rows (customers for flatten and natjoin, pixels for the picture); LIMIT: a run of Velk stopped at $limit s"
echo "per row Kx / 1x: velk s is Velk's median at Kx, anchor s K times its median at 1x; cpu: the same ratio of the anchor's times"
echo "pairs: $runs per row, $growth_runs per growth size, $pic_runs per picture row"
