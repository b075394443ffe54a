#!/usr/bin/env bash
# Times an HTML page of a table of ROWS rows (five columns: a text that needs
# escaping, an integer, a float, a word, an integer) twice in one run: by the
# HTML writer of the form "html" (build/bench/html_bench) and by Debian's
# python3 writing the same rows as an indented HTML table with html.escape,
# one element per line and a class on every cell, as a user would script it.
# Also runs the writer on a tenth and on three times the rows to show how the
# time grows. Prints the times, the output rates and the ratio.
#
#   bench/versus/html_vs_python.sh [ROWS [BUILD_DIR]]   (default 100000 build)
set -euo pipefail

rows=${1:-100000}
. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/html_bench
python=/usr/bin/python3
need_tool "$python"
need_built "$bench"

# Writer: real time in ms and page bytes of one size, from the benchmark's JSON.
writer() {
  "$bench" --benchmark_filter="BM_html_list/$1\$" --benchmark_min_time=1 --benchmark_format=json 2>/dev/null |
    "$python" -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.1f %d" % (b["real_time"], b["page_bytes"]))'
}

py=$("$python" - "$rows" <<'EOF'
import html, sys, time
n = int(sys.argv[1])
rows = [("n%d & <co>" % k, k, (k % 997) / 8.0, "c%d" % (k % 31), k % 7) for k in range(n)]
kinds = ("TEXT", "ZAHL", "PZAHL", "WORT", "ZAHL")
names = ("name", "count", "share", "code", "rest")
best = None
for _ in range(3):
    t0 = time.perf_counter()
    esc = html.escape
    out = ['<html xmlns="http://www.w3.org/1999/xhtml">\n    <body class="ALL">\n',
           '        <table class=" TBT-F TBT">\n            <tr class=" TBT-F TBT">\n']
    out += ['                <th class="%s TBT-F TBT">%s</th>\n' % (c, c) for c in names]
    out.append('            </tr>\n')
    for r in rows:
        out.append('            <tr class=" TBT-F TBT">\n')
        for name, kind, v in zip(names, kinds, r):
            out.append('                <td class="%s %s TBT-F TBT">%s</td>\n' % (name, kind, esc(str(v))))
        out.append('            </tr>\n')
    out.append('        </table>\n    </body>\n</html>\n')
    page = "".join(out)
    t = (time.perf_counter() - t0) * 1000
    best = t if best is None or t < best else best
print("%.1f %d" % (best, len(page.encode())))
EOF
)

read -r small_ms small_bytes <<<"$(writer $((rows / 10)))"
read -r velk_ms velk_bytes <<<"$(writer "$rows")"
read -r big_ms big_bytes <<<"$(writer $((rows * 3)))"
read -r py_ms py_bytes <<<"$py"

rate() { awk -v b="$1" -v ms="$2" 'BEGIN { printf "%.1f MB/s", b / 1e6 / (ms / 1000) }'; }
echo "rows $rows"
echo "HTML writer:    $velk_ms ms for $velk_bytes bytes ($(rate "$velk_bytes" "$velk_ms"))"
echo "python3:        $py_ms ms for $py_bytes bytes ($(rate "$py_bytes" "$py_ms"))"
awk -v a="$velk_ms" -v b="$py_ms" 'BEGIN { printf "time ratio writer/python3: %.2f\n", a / b }'
echo "growth: $((rows / 10)) rows $small_ms ms, $rows rows $velk_ms ms, $((rows * 3)) rows $big_ms ms"
awk -v s="$small_ms" -v m="$velk_ms" -v b="$big_ms" \
  'BEGIN { printf "time per row (us): %.2f, %.2f, %.2f\n", s * 10000 / '"$rows"', m * 1000 / '"$rows"', b * 1000 / (3 * '"$rows"') }'
