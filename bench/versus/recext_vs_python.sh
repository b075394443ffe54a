#!/usr/bin/env bash
# Times the recursive extension over a tree read from an XML file against
# Debian's python3 doing the same with xml.etree (read the file, number
# every node after its children, the children in order), at 10,000 and
# 100,000 nodes, to show that the time grows linearly with the tree.
#
# The tree (bench/gen/recext_tree.py): node i hangs below a node drawn among the
# 2000 nodes before it, <K><N>name</N> children </K>; about 20 levels deep at
# 10,000 nodes and 130 at 100,000.
#
#   statement   the statement alone on the tree already read (velk: the
#               benchmark build/bench/recext_bench, which reads the file
#               before the clock starts; python3: the numbering walk alone)
#   end to end  the file read and the statement (velk: velk-run, whose
#               answer is a single number; python3: parse and walk); the
#               least of three runs
#
#   bench/versus/recext_vs_python.sh [BUILD_DIR]
set -euo pipefail

. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${1:-}")
bench=$build/bench/recext_bench
run=$build/velk-run
need_tool python3
need_built "$bench" "$run"
bench_workdir

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# The seconds of one run; for velk-run the last argument is the program.
timed() {
  local t0 t1
  t0=$(now)
  if [ "$1" = "$run" ]; then "${@:1:$#-1}" <"${!#}" >/dev/null; else "$@" >/dev/null; fi
  t1=$(now)
  secs "$t0" "$t1"
}
# The least of three runs (the machine may be shared).
least() { printf '%s\n' "$@" | sort -g | head -1; }
best3() { least "$("$@")" "$("$@")" "$("$@")"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# python3: prints the seconds of the walk alone, after reading the file.
cat >"$work/number.py" <<'PY'
import sys, time
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
t0 = time.perf_counter()
nr = 0
stack = [(k, False) for k in reversed(root.findall('K'))]
while stack:
    k, done = stack.pop()
    if done:
        nr += 1
        e = ET.Element('NR')
        e.text = str(nr)
        k.insert(1, e)
        continue
    stack.append((k, True))
    stack.extend((c, False) for c in reversed(k.findall('K')))
print('%.3f' % (time.perf_counter() - t0))
PY

printf '%-8s %6s | %9s %9s %9s | %9s %9s %7s\n' nodes depth "velk stm" "py stm" "velk/py" "velk e2e" "py e2e" "velk/py"
for n in 10000 100000; do
  mkdir -p "$work/$n"
  depth=$(python3 "$bench_root/bench/gen/recext_tree.py" "$n" "$work/$n/baum.xml")
  printf 'baum.xml\nNR := 1 next NR pred + 1 at N\n0\n' >"$work/program.velk"
  velk_e2e=$(best3 timed "$run" tab 100 no "$work/$n" "$work/program.velk")
  py_e2e=$(best3 timed python3 "$work/number.py" "$work/$n/baum.xml")
  py_stmt=$(best3 python3 "$work/number.py" "$work/$n/baum.xml")
  velk_stmt=$("$bench" --benchmark_filter="^BM_RecextNumber/$n/" --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_RecextNumber/ { printf "%.3f", $3 / 1000 }')
  printf '%-8s %6s | %9s %9s %9s | %9s %9s %7s\n' "$n" "$depth" "$velk_stmt" "$py_stmt" \
    "$(ratio "$velk_stmt" "$py_stmt")" "$velk_e2e" "$py_e2e" "$(ratio "$velk_e2e" "$py_e2e")"
done
echo "(seconds; the statement: NR := 1 next NR pred + 1 at N)"
