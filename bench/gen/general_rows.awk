# Rows for bench/versus/speed_general.sh: programs that leave the shapes of
# the other tables (other columns, text keys with blanks, nested lists, big
# integers, sets of rows with texts). A fixed generator (s * 69069 + 1 mod
# 2^32, exact in doubles) makes the same rows on every machine.
#   awk -v kind=sales -v n=ROWS -v dir=DIR -f bench/gen/general_rows.awk
#       DIR/sales/sales.tab (aligned, with its META block), DIR/sales.csv and
#       DIR/sales.json (a list of flat objects) of the same n rows:
#       ID      ZAHL   1 .. n
#       CITY    TEXT   "Norddorf 0" .. "Hochdorf 99" (900 texts with a blank)
#       SKU     WORT   sku0 .. sku4999
#       QTY     ZAHL   1 .. 40
#       UNIT    PZAHL  0.10 .. 250.09, two decimals
#       DISC    PZAHL  0.000 .. 0.250, three decimals
#       TAX     PZAHL  0.07 or 0.19
#       WEEK    ZAHL   1 .. 52
#     and DIR/cities.csv (CITY, REGION, POP): every third of the 900 cities
#   awk -v kind=keys -v n=ROWS -v dir=DIR -f ...
#       DIR/keys/ka.tab (NAME, X m) and DIR/keys/kb.tab (NAME, Y m), sets of
#       n rows under META rules whose key NAME is a TEXT with blanks ("Kd
#       0001234 a"): ka holds the even numbers below 2n, kb the multiples of
#       3 below 3n (a third of ka's keys have partners), each in a shuffled
#       order; DIR/ka.csv and DIR/kb.csv of the same rows
#   awk -v kind=sets -v n=ROWS -v dir=DIR -f ...
#       DIR/sets/da.tab and DIR/sets/db.tab, sets of n rows (LOT TEXT "Los
#       123", N ZAHL, W PZAHL) under META rules, each row a function of its
#       number; db's numbers start at n / 3, so two thirds are shared;
#       DIR/da.txt and DIR/db.txt hold the same rows as lines
#   awk -v kind=big -v n=ROWS -v dir=DIR -f ...
#       DIR/big/big.tab (GRP, a word of 60 keys, and N, an integer of 20 to
#       38 digits, under META rules) and DIR/big.csv
#   awk -v kind=cust -v n=CUSTOMERS [-v cities=K] -v dir=DIR -f ...
#       n customers (ID, CITY, ORDERS) with 0 to 5 orders each (SKU, a word,
#       QTY 1 .. 20), CITY one of K texts with a blank ("Nordheim 12"; K is
#       n / 2 by default): DIR/cust/cust.json (objects with a nested list),
#       DIR/cust/cust.hsq (the same under META rules, the orders a list
#       column); DIR/cust/regions.tab (CITY, REGION m: the cities whose
#       number is not a multiple of 5) and DIR/regions.csv
function next_draw() {
  s = (s * 69069 + 1) % 4294967296
  return int(s / 256)
}
function city_name(c) {
  return pre[c % 9] "dorf " int(c / 9)
}
function sales(   i, d, city, sku, qty, cents, unit, disc, tax, week, tab, csv, json) {
  tab = dir "/sales/sales.tab"
  csv = dir "/sales.csv"
  json = dir "/sales.json"
  print "<META!\nTABMENT ! ID,CITY,SKU,QTY,UNIT,DISC,TAX,WEEK l" > tab
  print "ID ! ZAHL\nCITY ! TEXT\nSKU ! WORT\nQTY ! ZAHL\nUNIT ! PZAHL" > tab
  print "DISC ! PZAHL\nTAX ! PZAHL\nWEEK ! ZAHL\n!META>" > tab
  printf "%-9s,%-12s,%-8s,%-3s,%-7s,%-6s,%-5s,%s\n\n", "ID", "CITY", "SKU", "QTY", "UNIT", "DISC", "TAX", "WEEK l" > tab
  print "id,city,sku,qty,unit,disc,tax,week" > csv
  print "[" > json
  for (i = 1; i <= n; i++) {
    city = city_name(next_draw() % 900)
    sku = "sku" (next_draw() % 5000)
    qty = 1 + next_draw() % 40
    cents = 10 + next_draw() % 25000
    unit = sprintf("%d.%02d", int(cents / 100), cents % 100)
    disc = sprintf("0.%03d", next_draw() % 251)
    tax = next_draw() % 2 ? "0.19" : "0.07"
    week = 1 + next_draw() % 52
    printf "%-10d%-13s%-9s%-4d%-8s%-7s%-6s%d\n", i, city, sku, qty, unit, disc, tax, week > tab
    printf "%d,%s,%s,%d,%s,%s,%s,%d\n", i, city, sku, qty, unit, disc, tax, week > csv
    printf "{\"id\": %d, \"city\": \"%s\", \"sku\": \"%s\", \"qty\": %d, \"unit\": %s, \"disc\": %s, \"tax\": %s, \"week\": %d}%s\n",
      i, city, sku, qty, unit, disc, tax, week, (i < n ? "," : "") > json
  }
  print "]" > json
  csv = dir "/cities.csv"
  print "city,region,pop" > csv
  for (d = 0; d < 900; d += 3) printf "%s,reg%d,%d\n", city_name(d), d % 23, 1000 + next_draw() % 90000 > csv
}
# keys_file NAME COL MULT: n rows of the keys MULT * j, j in a shuffled order
function keys_file(name, col, mult,   j, k, key, v, tab, csv) {
  tab = dir "/keys/" name ".tab"
  csv = dir "/" name ".csv"
  printf "<META!\nTABMENT ! NAME,%s m\nNAME ! TEXT\n%s ! ZAHL\n!META>\n", col, col > tab
  printf "%-16s,%s m\n\n", "NAME", col > tab
  print "name," tolower(col) > csv
  for (j = 0; j < n; j++) {
    k = (j * 7919) % n
    key = sprintf("Kd %07d a", mult * k)
    v = next_draw() % 1000000
    printf "%-17s%d\n", key, v > tab
    printf "%s,%d\n", key, v > csv
  }
  close(tab); close(csv)
}
# sets_file NAME FIRST: n rows of the numbers FIRST .. FIRST + n - 1, shuffled
function sets_file(name, first,   j, id, lot, tab, txt) {
  tab = dir "/sets/" name ".tab"
  txt = dir "/" name ".txt"
  print "<META!\nTABMENT ! LOT,N,W m\nLOT ! TEXT\nN ! ZAHL\nW ! PZAHL\n!META>" > tab
  printf "%-12s,%-6s,%s\n\n", "LOT", "N", "W m" > tab
  for (j = 0; j < n; j++) {
    id = first + (j * 7919) % n
    lot = "Los " id
    printf "%-13s%-7d%d.%02d\n", lot, id % 1000 * 7, int(id % 400 / 4), id % 4 * 25 > tab
    printf "%s|%d|%d.%02d\n", lot, id % 1000 * 7, int(id % 400 / 4), id % 4 * 25 > txt
  }
  close(tab); close(txt)
}
function big(   i, k, digits, grp, num, tab, csv) {
  tab = dir "/big/big.tab"
  csv = dir "/big.csv"
  print "<META!\nTABMENT ! GRP,N l\nGRP ! WORT\nN ! ZAHL\n!META>" > tab
  printf "%-6s,%s\n\n", "GRP", "N l" > tab
  print "grp,n" > csv
  for (i = 0; i < n; i++) {
    grp = "g" (next_draw() % 60)
    num = 1 + next_draw() % 9
    digits = 20 + next_draw() % 19
    for (k = 1; k < digits; k += 4) num = num sprintf("%04d", next_draw() % 10000)
    printf "%-7s%s\n", grp, num > tab
    printf "%s,%s\n", grp, num > csv
  }
}
function cust(   i, j, c, orders, city, sku, qty, json, hsq, tab, csv, ord) {
  if (cities == "") cities = int(n / 2) > 0 ? int(n / 2) : 1
  json = dir "/cust/cust.json"
  hsq = dir "/cust/cust.hsq"
  print "[" > json
  print "<META!\nTABMENT ! ID,CITY,ORDERS l\nID ! ZAHL\nCITY ! TEXT\nORDERS ! SKU,QTY l\nSKU ! WORT\nQTY ! ZAHL\n!META>" > hsq
  for (i = 1; i <= n; i++) {
    c = next_draw() % cities
    city = pre[c % 9] "heim " int(c / 9)
    orders = next_draw() % 6
    printf "%d \"%s\" \n", i, city > hsq
    ord = ""
    for (j = 0; j < orders; j++) {
      sku = "a" (next_draw() % 800)
      qty = 1 + next_draw() % 20
      ord = ord (j ? ", " : "") sprintf("{\"sku\": \"%s\", \"qty\": %d}", sku, qty)
      printf " %s %d \n", sku, qty > hsq
    }
    printf "{\"id\": %d, \"city\": \"%s\", \"orders\": [%s]}%s\n", i, city, ord, (i < n ? "," : "") > json
  }
  print "]" > json
  tab = dir "/cust/regions.tab"
  csv = dir "/regions.csv"
  print "<META!\nTABMENT ! CITY,REGION m\nCITY ! TEXT\nREGION ! WORT\n!META>" > tab
  printf "%-16s,%s\n\n", "CITY", "REGION m" > tab
  print "city,region" > csv
  for (c = 0; c < cities; c++) {
    if (c % 5 == 0) continue
    city = pre[c % 9] "heim " int(c / 9)
    printf "%-17sr%d\n", city, c % 31 > tab
    printf "%s,r%d\n", city, c % 31 > csv
  }
}
BEGIN {
  s = 1913
  split("Nord Sued Ost West Ober Unter Alt Neu Hoch", p, " ")
  for (i = 1; i <= 9; i++) pre[i - 1] = p[i]
  if (kind == "sales") sales()
  else if (kind == "keys") { keys_file("ka", "X", 2); keys_file("kb", "Y", 3) }
  else if (kind == "sets") { sets_file("da", 0); sets_file("db", int(n / 3)) }
  else if (kind == "big") big()
  else if (kind == "cust") cust()
  else { print "general_rows.awk: kind is sales, keys, sets, big or cust" > "/dev/stderr"; exit 1 }
}
