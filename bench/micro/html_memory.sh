#!/usr/bin/env bash
# The peak memory of answering with a table of ROWS rows (default 1,000,000:
# an integer, a word and a decimal per row, read from a CSV file) in the
# answer forms csv, html, web and xml, and the ratio of each peak to the csv
# form's, in three places, each form in a process of its own:
#   write_bench  the writer alone (build/bench/write_bench: the table read
#                once, then written into an answer sink);
#   velk-run     the whole run of the program "rows.csv" and its answer on
#                standard output;
#   server       the velk server answering the run request (calc.cgi) of
#                that program, its peak resident memory (VmHWM) after the
#                answer was read whole, and the seconds of the request.
# The goal for html (and xml): within twice the csv form's peak. The page
# of html is about sixteen times the csv text (text/csv): an answer larger
# than 8 MB waits in an unnamed temporary file until it is handed on, so no
# place holds a large page whole in memory.
#
#   bench/micro/html_memory.sh [ROWS [BUILD_DIR]]   (default 1000000 build)
set -euo pipefail

rows=${1:-1000000}
. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${2:-}")
bench=$build/bench/write_bench
need_built "$bench" "$build/velk-run" "$build/velk"
bench_workdir
cd "$work"
/usr/bin/python3 - "$rows" <<'PY'
import random, sys
r = random.Random(2)
with open("rows.csv", "w") as f:
    f.write("a;b;c\n")
    for _ in range(int(sys.argv[1])):
        f.write("%d;w%d;%d,5\n" % (r.randint(0, 1000), r.randint(0, 50), r.randint(0, 100)))
PY

row() {  # PLACE FORM BYTES SECONDS KB CSV_KB
  awk -v p="$1" -v f="$2" -v b="$3" -v s="$4" -v kb="$5" -v c="$6" \
    'BEGIN { printf "%-12s %-6s %12d %9.3f %8.0f %10.2f %9.2f\n", p, f, b, s, kb / 1024, kb / c, b / 1024 / c }'
}

printf '%-12s %-6s %12s %9s %8s %10s %9s\n' place form bytes seconds peak_MB peak/csv text/csv
csv_kb=
for form in csv html web xml; do
  line=$(/usr/bin/time -f '%M' -o "$work/rss" "$bench" rows.csv 1 no "$form" | grep -v '^read')
  kb=$(cat "$work/rss")
  [ -z "$csv_kb" ] && csv_kb=$kb
  read -r _ bytes _ _ s _ <<<"$line"
  row write_bench "$form" "$bytes" "$s" "$kb" "$csv_kb"
done

csv_kb=
for form in csv html web xml; do
  t0=$(date +%s.%N)
  bytes=$(echo rows.csv | /usr/bin/time -f '%M' -o "$work/rss" "$build/velk-run" "$form" 100 no . | wc -c)
  t1=$(date +%s.%N)
  kb=$(cat "$work/rss")
  [ -z "$csv_kb" ] && csv_kb=$kb
  row velk-run "$form" "$bytes" "$(echo "$t1 - $t0" | bc)" "$kb" "$csv_kb"
done

csv_kb=
for form in csv html web xml; do
  read -r bytes s kb < <(/usr/bin/python3 - "$build/velk" "$work" "$form" <<'PY'
import socket, subprocess, sys, time
velk, folder, form = sys.argv[1:4]
with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
p = subprocess.Popen([velk, "-p", str(port), "-d", folder], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
p.stdout.readline()
for _ in range(200):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        break
    except OSError:
        time.sleep(0.02)
body = ("%s\n100\nno\nrows.csv\n" % form).encode()
t0 = time.time()
with socket.create_connection(("127.0.0.1", port), timeout=300) as c:
    c.sendall(b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: %d\r\n\r\n" % (port, len(body)) + body)
    n = 0
    while True:
        b = c.recv(1 << 20)
        if not b:
            break
        n += len(b)
t = time.time() - t0
with open("/proc/%d/status" % p.pid) as f:
    hwm = [l.split()[1] for l in f if l.startswith("VmHWM:")][0]
p.kill()
p.wait()
print(n, t, hwm)
PY
)
  [ -z "$csv_kb" ] && csv_kb=$kb
  row server "$form" "$bytes" "$s" "$kb" "$csv_kb"
done
