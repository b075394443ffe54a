// Jpg_jpeg: the zigzag order and the inverse DCT.
//
// The transform is the direct double sum over all frequency pairs, in a
// fixed order of operations: the samples are truncated to integers later,
// which makes the last bits of the sums visible, so the same pictures must
// give the same sums everywhere. This library is compiled without
// floating-point contraction (no fused multiply-add) for that reason. The
// work per block follows the non-zero coefficients only; a coefficient of
// 0 adds exactly 0.0 to every sum and is left out.
#include <cmath>
#include <cstring>

#include "io/jpg/jpg_jpeg.hpp"
#include "io/jpg/jpg_jpeg_internal.hpp"

namespace Jpg_jpeg {

namespace {

const std::array<std::array<int, 8>, 8> zigzag_rows = {{
    {0, 1, 5, 6, 14, 15, 27, 28},
    {2, 4, 7, 13, 16, 26, 29, 42},
    {3, 8, 12, 17, 25, 30, 41, 43},
    {9, 11, 18, 24, 31, 40, 44, 53},
    {10, 19, 23, 32, 39, 45, 52, 54},
    {20, 22, 33, 38, 46, 51, 55, 60},
    {21, 34, 37, 47, 50, 56, 59, 61},
    {35, 36, 48, 49, 57, 58, 62, 63},
}};

const double sqrt2 = std::sqrt(2.0);
const double inv_sqrt2 = 1.0 / sqrt2;
const double pi = 3.141592653589793;

matrix8 make_cosine_table() {
  matrix8 t{};
  for (int k = 0; k < 8; ++k)
    for (int n = 0; n < 8; ++n) {
      const double ck = k == 0 ? inv_sqrt2 : 1.0;
      t[k][n] = ck * std::cos(((2.0 * n + 1.0) * k * pi) / 16.0);
    }
  return t;
}

// Made on first use: a run that reads no picture never computes it.
const matrix8& cosines() {
  static const matrix8 t = make_cosine_table();
  return t;
}

std::array<int, 64> make_natural() {
  std::array<int, 64> nat{};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) nat[zigzag_rows[r][c]] = 8 * r + c;
  return nat;
}

const std::array<int, 64>& natural() {
  static const std::array<int, 64> n = make_natural();
  return n;
}

// The sums of the non-zero terms, line by line. Each lane of the vector
// types does the same operations in the same order as the plain double
// sum; VEC is a vector of N doubles (N = 2 for SSE2, 4 for AVX, 8 for
// AVX-512).
template <class VEC, int N>
__attribute__((always_inline)) inline void sparse_sums(const double* f, uint64_t mask, double* out, std::ptrdiff_t stride) {
  constexpr int parts = 8 / N;
  const matrix8& cos = cosines();
  VEC acc[8][parts] = {};
  while (mask != 0) {
    const int i = __builtin_ctzll(mask);
    mask &= mask - 1;
    const double fi = f[i];
    const double* tu = cos[i >> 3].data();
    VEC tv[parts];
    std::memcpy(tv, cos[i & 7].data(), sizeof tv);
    for (int b = 0; b < 8; ++b) {
      const double p = fi * tu[b];
      VEC pv;
      for (int k = 0; k < N; ++k) pv[k] = p;
      for (int h = 0; h < parts; ++h) acc[b][h] += pv * tv[h];
    }
  }
  for (int b = 0; b < 8; ++b) {
    VEC line[parts];
    for (int h = 0; h < parts; ++h) line[h] = acc[b][h] / 4.0;
    std::memcpy(out + b * stride, line, sizeof line);
  }
}

typedef double v2 __attribute__((vector_size(16)));

void sparse_sums_v2(const double* f, uint64_t mask, double* out, std::ptrdiff_t stride) {
  sparse_sums<v2, 2>(f, mask, out, stride);
}

#if defined(__x86_64__)
typedef double v4 __attribute__((vector_size(32)));

__attribute__((target("avx"))) void sparse_sums_v4(const double* f, uint64_t mask, double* out,
                                                    std::ptrdiff_t stride) {
  sparse_sums<v4, 4>(f, mask, out, stride);
}

typedef double v8 __attribute__((vector_size(64)));

__attribute__((target("avx512f"))) void sparse_sums_v8(const double* f, uint64_t mask, double* out,
                                                        std::ptrdiff_t stride) {
  sparse_sums<v8, 8>(f, mask, out, stride);
}

using sums_fn = void (*)(const double*, uint64_t, double*, std::ptrdiff_t);

sums_fn pick_sparse_sums() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return sparse_sums_v8;
  return __builtin_cpu_supports("avx") ? sparse_sums_v4 : sparse_sums_v2;
}

// The variant is picked on first use, not at start.
void sparse_sums_best(const double* f, uint64_t mask, double* out, std::ptrdiff_t stride) {
  static const sums_fn best = pick_sparse_sums();
  best(f, mask, out, stride);
}
#else
const auto sparse_sums_best = sparse_sums_v2;
#endif

}  // namespace

const std::array<std::array<int, 8>, 8>& zigzag() { return zigzag_rows; }
const matrix8& cosine_table() { return cosines(); }
double normcoeff(int k) { return k == 0 ? inv_sqrt2 : 1.0; }

coeff_store newidct() { return coeff_store{}; }

matrix8 rearrange_using_zigzag(const coeff_store& s) {
  matrix8 f{};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) f[r][c] = static_cast<double>(s.c[zigzag_rows[r][c]]);
  return f;
}

matrix8 perform_idct(const matrix8& f) {
  double flat[64];
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    flat[i] = f[i / 8][i % 8];
    if (flat[i] != 0.0) mask |= uint64_t{1} << i;
  }
  double lines[64];
  detail::idct_into(flat, mask, lines, 8);
  matrix8 s{};
  for (int b = 0; b < 8; ++b)
    for (int a = 0; a < 8; ++a) s[a][b] = lines[8 * b + a];
  return s;
}

namespace detail {

const std::array<int, 64>& natural_of_zigzag() { return natural(); }

void idct_into(const double* f, uint64_t mask, double* out, std::ptrdiff_t stride) {
  if (mask <= 1) {  // at most the DC term: one value everywhere
    const double c0 = cosines()[0][0];
    const double v = mask == 0 ? 0.0 : ((0.0 + (f[0] * c0) * c0) / 4.0);
    for (int b = 0; b < 8; ++b)
      for (int a = 0; a < 8; ++a) out[b * stride + a] = v;
    return;
  }
  sparse_sums_best(f, mask, out, stride);
}

}  // namespace detail

}  // namespace Jpg_jpeg
