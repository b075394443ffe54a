#!/usr/bin/env bash
# Decodes one photo-like baseline JPEG of WIDTH x HEIGHT pixels (default
# 1000 x 1000, 4:2:0, quality 85, made by cjpeg from a generated PPM: smooth
# colour waves with noise) with djpeg and with our decoder (build/bench/
# jpg_decode), RUNS times each, alternating, every run a process of its own
# that reads the file and writes the picture as PPM to /dev/null. Prints
# both times per run, their ratio, the largest difference of a channel
# between the two pictures (and how many channels differ by more than 2),
# and in-process figures: our decode into a whole picture, and the
# picture's Tabment with the peak memory (build/bench/jpg_tabment).
#
#   bench/jpg_vs_djpeg.sh [RUNS [WIDTH [HEIGHT [BUILD_DIR]]]]   (default 20 1000 1000 build)
set -euo pipefail

runs=${1:-20}
width=${2:-1000}
height=${3:-1000}
here=$(cd "$(dirname "$0")" && pwd)
build=${4:-$here/../build}
ours=$build/bench/jpg_decode
tabment=$build/bench/jpg_tabment

if ! command -v djpeg >/dev/null 2>&1; then
  echo "installing libjpeg-turbo-progs" >&2
  apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libjpeg-turbo-progs >/dev/null
fi
for tool in "$ours" "$tabment"; do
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
"$tabment" "$work/pic.jpg"
