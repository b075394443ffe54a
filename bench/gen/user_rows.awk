# Rows of the shapes users' programs read, for bench/versus/speed_users.sh;
# none of them is the benchmark's (other names, widths, key counts, value
# ranges). A fixed generator (s * 69069 + 1 mod 2^32, exact in doubles)
# makes the same rows on every machine.
#   awk -v kind=wide -v n=ROWS -v dir=DIR -f bench/gen/user_rows.awk
#       DIR/wide/wide.tab (aligned, with its META block), DIR/wide.csv and
#       DIR/wide.json (a list of objects) of the same n rows of eight columns:
#       NR      ZAHL   1 .. n, every row its own
#       ZONE    WORT   zone0 .. zone372
#       ORT     TEXT   "Am Feld 0" .. "Am Feld 639" (a text with blanks)
#       SHOP    ZAHL   1000 .. 5999
#       QTY     ZAHL   1 .. 60
#       PRICE   PZAHL  0.05 .. 799.95, two decimals
#       RATE    PZAHL  0.00 .. 0.35, two decimals
#       DAY     ZAHL   1 .. 365
#   awk -v kind=items -v n=ROWS -v dir=DIR -f ...
#       DIR/items/items.tab (a header line, no META: ITEM, a word of 2,500
#       keys, and AMOUNT, 0 .. 9,999,990, so that most amounts are distinct)
#       and DIR/items.csv of the same rows
#   awk -v kind=union -v n=ROWS -v dir=DIR -f ...
#       two files of n rows (ID, TAG) in which every row comes twice, the
#       second file's IDs overlapping half of the first's: DIR/union/a.tab and
#       b.tab read as sets, DIR/union/ba.tab and bb.tab the same rows read
#       as bags, DIR/ua.txt and ub.txt the same rows as lines "ID TAG"
function next_draw() {
  s = (s * 69069 + 1) % 4294967296
  return int(s / 256)
}
function wide(   i, cents, zone, ort, shop, qty, price, rate, day, tab, csv, json) {
  tab = dir "/wide/wide.tab"
  csv = dir "/wide.csv"
  json = dir "/wide.json"
  print "<META!\nTABMENT ! NR,ZONE,ORT,SHOP,QTY,PRICE,RATE,DAY l" > tab
  print "NR ! ZAHL\nZONE ! WORT\nORT ! TEXT\nSHOP ! ZAHL\nQTY ! ZAHL" > tab
  print "PRICE ! PZAHL\nRATE ! PZAHL\nDAY ! ZAHL\n!META>" > tab
  # the header's names stand where their columns begin
  printf "%-9s,%-7s,%-12s,%-5s,%-3s,%-7s,%-5s,%s\n\n", "NR", "ZONE", "ORT", "SHOP", "QTY", "PRICE", "RATE", "DAY l" > tab
  print "nr,zone,ort,shop,qty,price,rate,day" > csv
  print "[" > json
  for (i = 1; i <= n; i++) {
    zone = "zone" (next_draw() % 373)
    ort = "Am Feld " (next_draw() % 640)
    shop = 1000 + next_draw() % 5000
    qty = 1 + next_draw() % 60
    cents = 5 + next_draw() % 79991
    price = sprintf("%d.%02d", int(cents / 100), cents % 100)
    rate = sprintf("0.%02d", next_draw() % 36)
    day = 1 + next_draw() % 365
    printf "%-10d%-8s%-13s%-6d%-4d%-8s%-6s%d\n", i, zone, ort, shop, qty, price, rate, day > tab
    printf "%d,%s,%s,%d,%d,%s,%s,%d\n", i, zone, ort, shop, qty, price, rate, day > csv
    printf "{\"nr\": %d, \"zone\": \"%s\", \"ort\": \"%s\", \"shop\": %d, \"qty\": %d, \"price\": %s, \"rate\": %s, \"day\": %d}%s\n",
      i, zone, ort, shop, qty, price, rate, day, (i < n ? "," : "") > json
  }
  print "]" > json
}
function items(   i, item, amount, tab, csv) {
  tab = dir "/items/items.tab"
  csv = dir "/items.csv"
  print "ITEM    ,AMOUNT l" > tab
  print "item,amount" > csv
  for (i = 0; i < n; i++) {
    item = "it" (next_draw() % 2500)
    amount = next_draw() % 9999991
    printf "%-8s %d\n", item, amount > tab
    printf "%s,%d\n", item, amount > csv
  }
}
function union(   f, i, id, half, off, line, mult, set, bag, txt) {
  half = int(n / 2)
  for (f = 0; f < 2; f++) {
    off = f ? int(n / 4) : 0
    mult = f ? 7907 : 7919
    set = dir "/union/" (f ? "b" : "a") ".tab"
    bag = dir "/union/b" (f ? "b" : "a") ".tab"
    txt = dir "/u" (f ? "b" : "a") ".txt"
    print "ID        ,TAG m\n" > set
    print "ID        ,TAG b\n" > bag
    for (i = 0; i < n; i++) {
      id = off + (i * mult) % half
      line = sprintf("%-10d %s", id, "t" (id % 89))
      print line > set
      print line > bag
      print id " t" (id % 89) > txt
    }
    close(set); close(bag); close(txt)
  }
}
BEGIN {
  s = 4711
  if (kind == "wide") wide()
  else if (kind == "items") items()
  else if (kind == "union") union()
  else { print "user_rows.awk: kind is wide, items or union" > "/dev/stderr"; exit 1 }
}
