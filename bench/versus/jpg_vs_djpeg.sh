#!/usr/bin/env bash
# Decodes one photo-like baseline JPEG of WIDTH x HEIGHT pixels (default
# 2048 x 1536, 3 MP, 4:2:0, quality 85, made by cjpeg from a generated PPM:
# smooth colour waves with noise) with djpeg and with our decoder (build/
# bench/jpg_decode), RUNS times each, alternating, every run a process of
# its own that reads the file and writes the picture as PPM to /dev/null.
# Prints both times per run, their ratio, the largest difference of a
# channel between the two pictures (and how many channels differ by more
# than 2), and in-process figures: our decode into a whole picture (with
# helper threads, and on the calling thread alone), and the picture's
# Tabment with the peak memory (build/bench/jpg_tabment).
#
# End to end: a run that loads the picture and counts its pixels
# (velk-run, `pic.jpg ++1`) against djpeg, paired (one of each in turn),
# the medians of RUNS runs and their ratio, and the run's peak memory per
# pixel.
#
# Then a run that reads every pixel (`pic.jpg`, `sel Y > 7.5`, `++1`: the
# pixels of the upper half), its median time and peak memory per pixel.
#
# With BASE_BUILD set to another build directory (an earlier state of the
# tree), its velk-run takes its turn in each pair as well, and the run's
# time and peak memory are also printed as ratios to that build's.
#
#   [BASE_BUILD=DIR] bench/versus/jpg_vs_djpeg.sh [RUNS [WIDTH [HEIGHT [BUILD_DIR]]]]   (default 10 2048 1536 build)
set -euo pipefail

runs=${1:-10}
width=${2:-2048}
height=${3:-1536}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib.sh"
build=$(bench_build "${4:-}")
ours=$build/bench/jpg_decode
tabment=$build/bench/jpg_tabment
velk_run=$build/velk-run
base_run=
if [ -n "${BASE_BUILD:-}" ]; then
  base_run=$(bench_build "$BASE_BUILD")/velk-run
  [ -x "$base_run" ] || { echo "no $base_run: build the earlier tree first" >&2; exit 1; }
fi

need_tool djpeg
for tool in "$ours" "$tabment" "$velk_run"; do
  [ -x "$tool" ] || { echo "no $tool: build first (cmake --build $build --target jpg_decode jpg_tabment)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$width" "$height" "$work/pic.ppm" <<'PY'
import math, random, sys
w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rnd = random.Random(1)
px = bytearray()
for y in range(h):
    for x in range(w):
        n = rnd.randrange(-12, 13)
        r = 128 + 100 * math.sin(x / 53.0) * math.cos(y / 71.0) + n
        g = 128 + 90 * math.sin((x + y) / 97.0) + n
        b = 128 + 110 * math.cos(math.hypot(x - 0.4 * w, y - 0.6 * h) / 40.0) + n
        px += bytes(max(0, min(255, int(v))) for v in (r, g, b))
open(out, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(px))
PY
cjpeg -quality 85 -sample 2x2 "$work/pic.ppm" >"$work/pic.jpg"

now() { date +%s.%N; }
t_djpeg=0
t_ours=0
for _ in $(seq "$runs"); do
  t0=$(now); djpeg -pnm "$work/pic.jpg" >/dev/null; t1=$(now)
  "$ours" "$work/pic.jpg" /dev/null; t2=$(now)
  t_djpeg=$(awk -v s="$t_djpeg" -v a="$t0" -v b="$t1" 'BEGIN { print s + b - a }')
  t_ours=$(awk -v s="$t_ours" -v a="$t1" -v b="$t2" 'BEGIN { print s + b - a }')
done

djpeg -pnm "$work/pic.jpg" >"$work/djpeg.ppm"
"$ours" "$work/pic.jpg" "$work/ours.ppm"
maxdiff=$(python3 - "$work/djpeg.ppm" "$work/ours.ppm" <<'PY'
import sys
def body(f):
    b = open(f, "rb").read()
    return b[b.index(b"255\n") + 4:]
a, c = body(sys.argv[1]), body(sys.argv[2])
if len(a) != len(c):
    print("sizes differ")
else:
    d = [abs(x - y) for x, y in zip(a, c)]
    print("%d (%.4f%% of the channels differ by more than 2)" % (max(d), 100.0 * sum(v > 2 for v in d) / len(d)))
PY
)

echo "picture: ${width} x ${height}, $(stat -c %s "$work/pic.jpg") bytes; $runs runs each"
awk -v d="$t_djpeg" -v o="$t_ours" -v n="$runs" 'BEGIN {
  printf "djpeg:      %7.2f ms per run\n", 1000 * d / n
  printf "jpg_decode: %7.2f ms per run\n", 1000 * o / n
  printf "ratio:      %7.2f (ours / djpeg)\n", o / d }'
echo "largest channel difference: $maxdiff"
"$ours" -n "$runs" "$work/pic.jpg"
printf 'on the calling thread alone: '
"$ours" -1 -n "$runs" "$work/pic.jpg"
"$tabment" "$work/pic.jpg"

# End to end, paired: djpeg and a run counting the picture's pixels.
mkdir -p "$work/dir"
cp "$work/pic.jpg" "$work/dir/pic.jpg"
echo 'pic.jpg ++1' >"$work/count.velk"
want=$((width * height + 1))
got=$("$velk_run" tab 80 no "$work/dir" <"$work/count.velk" | tr -d '[:space:]')
[ "$got" = "$want" ] || { echo "velk-run counted $got elements, not $want" >&2; exit 1; }
# paired_runs PROGRAM OUT [djpeg]: RUNS rounds of velk-run on PROGRAM (with
# djpeg first when asked, and the earlier build's velk-run after), one of
# each in turn, as lines "name seconds 0"; then one run of each build for
# its peak memory, as lines "name 0 KiB".
paired_runs() {
  local program=$1 out=$2 with_djpeg=${3:-} t0 t1
  : >"$out"
  for _ in $(seq "$runs"); do
    if [ -n "$with_djpeg" ]; then
      t0=$(now); djpeg -pnm "$work/pic.jpg" >/dev/null; t1=$(now)
      awk -v a="$t0" -v b="$t1" 'BEGIN { printf "djpeg %.4f 0\n", b - a }' >>"$out"
    fi
    t0=$(now); "$velk_run" tab 80 no "$work/dir" <"$program" >/dev/null; t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "velk %.4f 0\n", b - a }' >>"$out"
    if [ -n "$base_run" ]; then
      t0=$(now); "$base_run" tab 80 no "$work/dir" <"$program" >/dev/null; t1=$(now)
      awk -v a="$t0" -v b="$t1" 'BEGIN { printf "base %.4f 0\n", b - a }' >>"$out"
    fi
  done
  /usr/bin/time -o "$work/t" -f "%M" "$velk_run" tab 80 no "$work/dir" <"$program" >/dev/null
  echo "velk 0 $(cat "$work/t")" >>"$out"
  if [ -n "$base_run" ]; then
    /usr/bin/time -o "$work/t" -f "%M" "$base_run" tab 80 no "$work/dir" <"$program" >/dev/null
    echo "base 0 $(cat "$work/t")" >>"$out"
  fi
}

# summary OUT TITLE: the median time and the peak per pixel of velk-run in
# OUT, the ratio to djpeg where OUT has djpeg's times, and to the earlier
# build where it has its runs.
summary() {
  awk -v px="$((width * height))" -v title="$2" "$awk_median"'
    { if ($3 > m[$1]) m[$1] = $3; if ($3 == 0) t[$1, ++n[$1]] = $2 }
    END {
      v = median("velk")
      if (n["djpeg"] > 0) {
        d = median("djpeg")
        printf "end to end (median of %d): djpeg %.4f s, %s %.3f s, ratio %.1f\n", n["velk"], d, title, v, v / d
        printf "velk-run peak memory: %.0f MB, %.0f bytes per pixel\n", m["velk"] / 1024, m["velk"] * 1024 / px
      } else {
        printf "%s (median of %d): %.3f s, peak %.0f MB, %.0f bytes per pixel\n", title, n["velk"], v, m["velk"] / 1024, m["velk"] * 1024 / px
      }
      if (n["base"] > 0) {
        b = median("base")
        printf "earlier build (BASE_BUILD): %.3f s, peak %.0f MB, %.0f bytes per pixel\n", b, m["base"] / 1024, m["base"] * 1024 / px
        if (n["djpeg"] > 0) printf "earlier build / djpeg: %.1f\n", b / d
        printf "this build / earlier build: time %.2f, peak memory %.2f\n", v / b, m["velk"] / m["base"]
      }
    }' "$1"
}

paired_runs "$work/count.velk" "$work/e2e.txt" djpeg
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
summary "$work/e2e.txt" "velk-run pic.jpg ++1"

# A run that reads every pixel: the list's elements are made.
printf 'pic.jpg\nsel Y > 7.5\n++1\n' >"$work/select.velk"
paired_runs "$work/select.velk" "$work/sel.txt"
summary "$work/sel.txt" "every pixel read (sel Y > 7.5, ++1)"
