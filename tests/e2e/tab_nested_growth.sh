#!/usr/bin/env bash
# A long list nested in the elements of a set (rows grouped by a key into
# lists, sets of lists, lists of lists) is written in the form tab in time
# linear in its rows: 150,000 rows in four groups take a second or two,
# where copying the rest of a group's list at every row took minutes. The
# limit leaves wide room for a loaded machine; each runs with the fast ways
# on and off, and every row has its line.
#
#   tab_nested_growth.sh VELK_RUN
set -u
velk_run=$1
limit=60
n=150000
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
awk -v n=$n 'BEGIN {
  print "<META!"; print "TABMENT ! G,H,K,V l"; print "G ! ZAHL"; print "H ! ZAHL"; print "K ! ZAHL"; print "V ! WORT"
  print "!META>"; print "G    ,H    ,K        ,V l"; print ""
  for (i = 1; i <= n; i++) printf "%-6d%-6d%-10dv%d\n", i % 4, i % 3, i, i % 97
}' >"$dir/rows.tab"
failed=0
for gib in 'gib (G, (K, V l)) m' 'gib (G, (K, V m-)) m' 'gib (G, (K, V l)) b' 'gib (G, (H, (K, V l)) m) m' \
           'gib (G, (H, (K, V l)) l) m' 'gib (G, (K, V) l) s'; do
  for off in "" all; do
    start=$(date +%s.%N)
    printf 'rows.tab\n%s\n' "$gib" | VELK_FAST_OFF=$off timeout $limit "$velk_run" tab 100 no "$dir" >"$dir/answer"
    status=$?
    lines=$(grep -c . "$dir/answer")
    took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
    if [[ $status -ne 0 ]]; then
      echo "FAIL $gib (VELK_FAST_OFF=$off): status $status after $took s (limit $limit s)"
      failed=1
    elif [[ $lines != "$n" ]]; then
      echo "FAIL $gib (VELK_FAST_OFF=$off): $lines lines for $n rows"
      failed=1
    else
      echo "ok $gib (VELK_FAST_OFF=$off): $took s"
    fi
  done
done
exit $failed
