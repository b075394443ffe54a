# Shared by the measurement scripts of bench/ (sourced, never run): where
# the tree and the build are, the checks for the tools a script compares
# against, and the timing: wall seconds and peak memory (/usr/bin/time) of
# one run, collected under a name, and the median of the runs. Scripts that
# compare two commands run them in pairs, one right after the other, so
# that both see the same load of the machine.
#
# No function here installs anything: scripts/install-deps.sh does.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The anchors run as on a user's machine: python3 writes through its buffer.
# A PYTHONUNBUFFERED left in the environment (some shells and containers set
# it) makes every print a system call and an anchor writing many lines two
# to three times slower than its natural best.
unset PYTHONUNBUFFERED

# bench_build [DIR]: the build directory, absolute (default: build/ of the
# tree).
bench_build() {
  (cd "${1:-$bench_root/build}" && pwd)
}

# need_tool TOOL...: each must be on the PATH (or an executable path).
need_tool() {
  local t
  for t in "$@"; do
    if ! command -v "$t" >/dev/null 2>&1; then
      echo "missing: $t (scripts/install-deps.sh installs it)" >&2
      exit 1
    fi
  done
}

# need_built FILE...: each must be an executable of the build.
need_built() {
  local f
  for f in "$@"; do
    if [ ! -x "$f" ]; then
      echo "missing $f: build first (cmake --build BUILD_DIR --target $(basename "$f"))" >&2
      exit 1
    fi
  done
}

# bench_workdir: a fresh directory in $work, removed when the script ends.
bench_workdir() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# median: the median of the numbers on standard input (blank-separated).
median() {
  tr ' ' '\n' | grep -v '^$' | sort -g |
    awk '{ a[NR] = $1 } END { if (NR == 0) print 0; else print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# awk_median: the awk function median(k), the median of the numbers
# t[k, 1] .. t[k, n[k]] that an awk program collects per name k; put it in
# front of the program: awk "$awk_median"'...'.
awk_median='
  function median(k,   i, j, x, c) {
    c = n[k]
    for (i = 1; i <= c; i++) a[i] = t[k, i]
    for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
    return c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
  }
'

# bench_timed NAME COMMAND...: one run of COMMAND (its output dropped); its
# wall seconds are added to the runs of NAME and its peak resident memory
# (KiB) raises the peak of NAME. A failing command counts as run.
declare -A bench_times bench_peaks
bench_timed() {
  local name=$1 out
  shift
  out=$(mktemp)
  /usr/bin/time -o "$out" -f "%e %M" "$@" >/dev/null 2>/dev/null || true
  local line
  line=$(tail -1 "$out")
  rm -f "$out"
  bench_times[$name]+="${line% *} "
  local m=${line#* } p=${bench_peaks[$name]:-0}
  ((m > p)) && p=$m
  bench_peaks[$name]=$p
  return 0
}

# bench_median NAME: the median wall seconds of the runs of NAME.
bench_median() { echo "${bench_times[$1]:-}" | median; }

# bench_peak_mb NAME: the highest peak of the runs of NAME, in MB.
bench_peak_mb() { awk -v k="${bench_peaks[$1]:-0}" 'BEGIN { printf "%.0f", k / 1024 }'; }

# bench_wall COMMAND...: the wall seconds of one run (output dropped),
# printed with three decimals.
bench_wall() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
