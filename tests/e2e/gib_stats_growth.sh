#!/usr/bin/env bash
# A gib of medians, spreads, variances and regressions per key takes each
# row in about O(log n) on every way: 200,000 rows in two groups take about
# two seconds with the ways off (a group's numbers copied at every row took
# minutes). The limit leaves wide room for a loaded machine; each runs with
# the fast ways on and off, and the answer is the same both ways.
#
#   gib_stats_growth.sh VELK_RUN
set -u
velk_run=$1
limit=40
n=200000
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
awk -v n=$n 'BEGIN {
  print "<META!"; print "TABMENT ! G,X,Y l"; print "G ! ZAHL"; print "X ! PZAHL"; print "Y ! PZAHL"; print "!META>"
  print "G    ,X         ,Y l"; print ""
  for (i = 1; i <= n; i++) printf "%-6d%-11.3f%.4f\n", i % 2, (i * 7919) % 40000 / 7.0, (i % 977) / 13.0
}' >"$dir/rows.tab"
. "$(dirname "$0")/growth_both_ways.sh"
failed=0
for gib in 'gib (G, M) m M := X ! median' 'gib (G, V, D) m V := X ! variance D := Y ! mad' \
           'gib (G, R) m R := (X, Y) ! linreg'; do
  both_ways "$gib" "$(printf 'rows.tab\n%s\n' "$gib")"
done
exit $failed
