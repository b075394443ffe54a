# The benchmark rows: n rows of a word key drawn from a fixed generator modulo
# keys and the value i * 7919 mod 1,000,003, as an aligned table text with its
# scheme line in tab and, when csv is given, as CSV with a header line.
#   awk -v n=ROWS -v keys=KEYS -v tab=FILE [-v csv=FILE] -f bench/gen/rows.awk
BEGIN {
  print "KEY    ,VAL l" > tab
  if (csv != "") print "key,val" > csv
  s = 12345
  for (i = 0; i < n; i++) {
    s = (s * 69069 + 1) % 4294967296  # exact in doubles
    k = "k" (int(s / 256) % keys)
    v = (i * 7919) % 1000003
    printf "%-7s %d\n", k, v > tab
    if (csv != "") printf "%s,%d\n", k, v > csv
  }
}
