# A picture as a photograph compresses: smooth waves of colour with noise,
# written as a binary PPM for cjpeg (the speed tables save it as a baseline
# JPEG, quality 85, 4:2:0). The noise comes from a fixed seed, so every
# machine makes the same picture.
#   python3 bench/gen/picture.py WIDTH HEIGHT OUT.ppm
import math
import random
import sys

w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
noise = random.Random(1).randbytes(w * h)
sx = [100 * math.sin(x / 53.0) for x in range(w)]
gd = [90 * math.sin(k / 97.0) for k in range(w + h)]
clip = lambda v: 0 if v < 0 else 255 if v > 255 else int(v)
with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        cy, dy, row = math.cos(y / 71.0), y - 0.6 * h, bytearray(3 * w)
        for x in range(w):
            n = noise[y * w + x] % 25 - 12
            row[3 * x] = clip(128 + sx[x] * cy + n)
            row[3 * x + 1] = clip(128 + gd[x + y] + n)
            row[3 * x + 2] = clip(128 + 110 * math.cos(math.hypot(x - 0.4 * w, dy) / 40.0) + n)
        f.write(row)
