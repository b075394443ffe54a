#!/usr/bin/env bash
# A gib that puts each row first (a descending list, an any-collection, a
# descending set whose keys come in order), at the top or inside groups,
# stays linear in the rows: 100,000 rows take about a second, where
# copying the list at every row took half a minute and more. The limit
# leaves wide room for a loaded machine; each runs with the fast ways on
# and off.
#
#   gib_prepend_growth.sh VELK_RUN
set -u
velk_run=$1
limit=15
n=100000
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
awk -v n=$n 'BEGIN {
  print "<META!"; print "TABMENT ! G,K,V l"; print "G ! ZAHL"; print "K ! ZAHL"; print "V ! WORT"; print "!META>"
  print "G    ,K        ,V l"; print ""
  for (i = 1; i <= n; i++) printf "%-6d%-10dv%d\n", i % 2, i, i % 97
}' >"$dir/rows.tab"
failed=0
for gib in 'gib (K, V) l-' 'gib (K, V) a' 'gib (G, (K, V l-)) m' 'gib (G, (K, V a)) m' 'gib (G, (K, V m-)) m' \
           'gib (G, (K, V b-)) m'; do
  for off in "" all; do
    start=$(date +%s.%N)
    answer=$(printf 'rows.tab\n%s\n++1\n' "$gib" | VELK_FAST_OFF=$off timeout $limit "$velk_run" tab 100 no "$dir")
    status=$?
    took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
    if [[ $status -ne 0 ]]; then
      echo "FAIL $gib (VELK_FAST_OFF=$off): status $status after $took s (limit $limit s)"
      failed=1
    elif [[ $(echo $answer) != "$n" && $(echo $answer) != 2 ]]; then
      echo "FAIL $gib (VELK_FAST_OFF=$off): counted $answer"
      failed=1
    fi
  done
done
exit $failed
