#!/usr/bin/env bash
# A gib into an any-set (at the top or inside groups) takes each row in
# O(log n): 100,000 rows of 40,000 keys take about a second, and so do
# rows of few keys. The limit
# leaves wide room for a loaded machine; each runs with the fast ways on
# and off, and the answer is the same both ways.
#
#   gib_anyset_growth.sh VELK_RUN
set -u
velk_run=$1
limit=20
n=100000
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
awk -v n=$n 'BEGIN {
  print "<META!"; print "TABMENT ! G,K,V,W l"; print "G ! ZAHL"; print "K ! ZAHL"; print "V ! WORT"; print "W ! TEXT"; print "!META>"
  print "G    ,K        ,V    ,W l"; print ""
  for (i = 1; i <= n; i++) printf "%-6d%-10dv%-5dw%d\n", i % 2, (i * 7919) % 40000, i % 97, i % 13
}' >"$dir/rows.tab"
. "$(dirname "$0")/growth_both_ways.sh"
failed=0
# The last two make groups of thousands of rows (G: two keys; W: 13), each
# row appended to its group's list without a walk over the rows before.
for gib in 'gib (K, V) s' 'gib (K, W, V) s' 'gib (G, (K, V s)) m' 'gib (G, (K s)) m' 'gib (G) s' 'gib (W, G) s'; do
  both_ways "$gib" "$(printf 'rows.tab\n%s\n++1\n' "$gib")"
done
exit $failed
