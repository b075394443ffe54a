// Jpg_jpeg: the decode driver. The segments are handled in file order; the
// image data of each scan is read block by block into the coefficients of
// its components. Once every component is read, the picture is made of the
// coefficients: the inverse transform, the upsampling and the colour
// conversion, in bands of MCU rows that helper threads make side by side
// when the picture is large. The reading itself is one sequence of bits and
// stays on the calling thread.
//
// Colour: the first component is the luminance, the second Cb and the third
// Cr (the JFIF order, which djpeg follows). A component at full resolution
// keeps the transform's floating-point samples up to the colour
// conversion, where each sample is limited to the range of 8-bit samples
// and each channel rounded to the nearest integer. A subsampled component
// is rounded to 8-bit samples and brought to full resolution as libjpeg
// does by default: the triangle filter for 2:1 horizontally (when more than
// two samples wide), 2:1 vertically, and both; plain repetition for the
// other factors.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/util/parallel.hpp"

#include "io/jpg/jpg_jpeg.hpp"
#include "io/jpg/jpg_jpeg_internal.hpp"

namespace Jpg_jpeg {

using Jpegdata::jpegdata;
using Jpegdata::plane;

namespace {

const double cr_to_r = 2.0 * (1.0 - 0.299);  // 1.4020000000000001

[[noreturn]] void cut_short() { bad_jpeg("the image data ends before the last block: the file is cut short"); }

// A centred sample limited to the range of 8-bit samples.
inline double limit(double x) { return x < -128.0 ? -128.0 : x > 127.0 ? 127.0 : x; }

inline void to_rgb(double l0, double cr0, double cb0, uint8_t* out) {
  const double l = limit(l0), cr = limit(cr0), cb = limit(cb0);
  const double r = cr_to_r * cr + l;
  const double b = 1.772 * cb + l;
  const double g = ((l - 0.114 * b) - 0.299 * r) / 0.587;
  out[0] = static_cast<uint8_t>(clamp(r + 128.0));
  out[1] = static_cast<uint8_t>(clamp(g + 128.0));
  out[2] = static_cast<uint8_t>(clamp(b + 128.0));
}

// to_rgb over a line, N pixels at a time with the same operations lane by
// lane (VEC: N doubles, IVEC: N 32-bit integers), the rest one by one.
template <class VEC, class IVEC, int N>
__attribute__((always_inline)) inline void rgb_line(const double* l, const double* cr, const double* cb, int w,
                                                    uint8_t* out) {
  VEC lo, hi, zero, top, half;
  for (int k = 0; k < N; ++k) {
    lo[k] = -128.0;
    hi[k] = 127.0;
    zero[k] = 0.0;
    top[k] = 255.0;
    half[k] = 0.5;
  }
  int x = 0;
  for (; x + N <= w; x += N, out += 3 * N) {
    VEC c[3];  // l, cr, cb, limited
    std::memcpy(&c[0], l + x, sizeof(VEC));
    std::memcpy(&c[1], cr + x, sizeof(VEC));
    std::memcpy(&c[2], cb + x, sizeof(VEC));
    for (VEC& v : c) {
      v = v < lo ? lo : v;
      v = v > hi ? hi : v;
    }
    VEC rgb[3];
    rgb[0] = cr_to_r * c[1] + c[0];
    rgb[2] = 1.772 * c[2] + c[0];
    rgb[1] = ((c[0] - 0.114 * rgb[2]) - 0.299 * rgb[0]) / 0.587;
    IVEC n[3];
    for (int ch = 0; ch < 3; ++ch) {
      const VEC v = rgb[ch] + 128.0;
      n[ch] = __builtin_convertvector(v > top ? top : v < zero ? zero : v + half, IVEC);
    }
    if constexpr (std::endian::native == std::endian::little) {
      // Each pixel's three bytes in one word, stored four bytes at a time:
      // the fourth is the next pixel's first, written over by its store.
      const IVEC px = n[0] | n[1] << 8 | n[2] << 16;
      for (int i = 0; i < N - 1; ++i) {
        const auto w = static_cast<uint32_t>(px[i]);
        std::memcpy(out + 3 * i, &w, 4);
      }
      const auto w = static_cast<uint32_t>(px[N - 1]);
      std::memcpy(out + 3 * (N - 1), &w, 3);
    } else {
      for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < N; ++i) out[3 * i + ch] = static_cast<uint8_t>(n[ch][i]);
    }
  }
  for (; x < w; ++x, out += 3) to_rgb(l[x], cr[x], cb[x], out);
}

typedef double v2 __attribute__((vector_size(16)));
typedef int32_t v2i __attribute__((vector_size(8)));

void rgb_line_v2(const double* l, const double* cr, const double* cb, int w, uint8_t* out) {
  rgb_line<v2, v2i, 2>(l, cr, cb, w, out);
}

#if defined(__x86_64__)
typedef double v4 __attribute__((vector_size(32)));
typedef int32_t v4i __attribute__((vector_size(16)));

__attribute__((target("avx"))) void rgb_line_v4(const double* l, const double* cr, const double* cb, int w,
                                                 uint8_t* out) {
  rgb_line<v4, v4i, 4>(l, cr, cb, w, out);
}

typedef double v8 __attribute__((vector_size(64)));
typedef int32_t v8i __attribute__((vector_size(32)));

__attribute__((target("avx512f"))) void rgb_line_v8(const double* l, const double* cr, const double* cb, int w,
                                                     uint8_t* out) {
  rgb_line<v8, v8i, 8>(l, cr, cb, w, out);
}

using rgb_line_fn = void (*)(const double*, const double*, const double*, int, uint8_t*);

rgb_line_fn pick_rgb_line() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return rgb_line_v8;
  return __builtin_cpu_supports("avx") ? rgb_line_v4 : rgb_line_v2;
}

// The variant is picked on first use, not at start.
void rgb_line_best(const double* l, const double* cr, const double* cb, int w, uint8_t* out) {
  static const rgb_line_fn best = pick_rgb_line();
  best(l, cr, cb, w, out);
}
#else
const auto rgb_line_best = rgb_line_v2;
#endif

}  // namespace

void detail::rgb_line(const double* l, const double* cr, const double* cb, int w, uint8_t* out) {
  rgb_line_best(l, cr, cb, w, out);
}

namespace {

// The lines of one component at the picture's resolution, centred on 0.
class component_rows {
 public:
  component_rows(const plane& p, int max_h, int max_v, int width)
      : p_(p), he_(max_h / p.h), ve_(max_v / p.v), width_(width) {
    if (p.bytes) {
      line_.resize(static_cast<std::size_t>(width) + 1);
      colsum_.resize(static_cast<std::size_t>(p.used_width) + 2);
    }
  }

  const double* line(int y) {
    if (!p_.bytes) return p_.line(y);
    const int dw = p_.used_width;
    if (he_ == 2 && ve_ == 2 && dw > 2) {
      h2v2(y);
    } else if (he_ == 2 && ve_ == 1 && dw > 2) {
      h2v1(y);
    } else if (he_ == 1 && ve_ == 2) {
      h1v2(y);
    } else {
      const uint8_t* in = in_line(y / ve_);
      for (int x = 0; x < width_; ++x) line_[x] = in[x / he_] - 128.0;
    }
    return line_.data();
  }

 private:
  const uint8_t* in_line(int y) const { return p_.line8(std::clamp(y, 0, p_.used_height - 1)); }
  // The nearer and the farther input line of output line y (2:1 vertically).
  std::pair<const uint8_t*, const uint8_t*> near_far(int y) const {
    const int in = y / 2;
    return {in_line(in), in_line(y % 2 == 0 ? in - 1 : in + 1)};
  }
  void put(int x, int v) {
    if (x < width_) line_[x] = v - 128.0;
  }
  void h2v2(int y) {
    const auto [n, f] = near_far(y);
    const int dw = p_.used_width;
    // colsum_[k + 1] is the column sum of input column k; the ends repeat.
    for (int k = 0; k < dw; ++k) colsum_[k + 1] = 3 * n[k] + f[k];
    colsum_[0] = colsum_[1];
    colsum_[dw + 1] = colsum_[dw];
    // The line holds width + 1 >= 2 dw samples: no output falls outside.
    const int* cs = colsum_.data();
    double* out = line_.data();
    for (int k = 0; k < dw; ++k) {
      const int c = 3 * cs[k + 1];
      out[2 * k] = ((c + cs[k] + 8) >> 4) - 128.0;
      out[2 * k + 1] = ((c + cs[k + 2] + 7) >> 4) - 128.0;
    }
  }
  void h2v1(int y) {
    const uint8_t* in = in_line(y);
    const int dw = p_.used_width;
    double* out = line_.data();
    for (int k = 0; k < dw; ++k) {
      const int c = 3 * in[k];
      out[2 * k] = ((c + in[std::max(k - 1, 0)] + 1) >> 2) - 128.0;
      out[2 * k + 1] = ((c + in[std::min(k + 1, dw - 1)] + 2) >> 2) - 128.0;
    }
  }
  void h1v2(int y) {
    const auto [n, f] = near_far(y);
    const int bias = y % 2 == 0 ? 1 : 2;
    for (int x = 0; x < width_; ++x) put(x, (3 * n[x] + f[x] + bias) >> 2);
  }

  const plane& p_;
  int he_, ve_, width_;
  std::vector<int> colsum_;
  std::vector<double> line_;
};

// The geometry of a plane with samples of its own for `strips` strips.
plane strip_copy(const plane& p, int strips) {
  plane c;
  c.h = p.h;
  c.v = p.v;
  c.width = p.width;
  c.used_width = p.used_width;
  c.used_height = p.used_height;
  c.blocks_x = p.blocks_x;
  c.blocks_y = p.blocks_y;
  c.strip_rows = p.strip_rows;
  c.strips_total = p.strips_total;
  c.strips_kept = strips;
  c.bytes = p.bytes;
  const std::size_t n = static_cast<std::size_t>(strips) * p.strip_rows * p.width;
  if (p.bytes)
    c.samples8 = Jpegdata::make_buffer<uint8_t>(n);
  else
    c.samples = Jpegdata::make_buffer<double>(n);
  return c;
}

// The samples of the blocks of the plane `from` (coefficients) in block
// rows [by0, by1) into the samples of `to`, a plane of the same geometry.
void transform_rows(const plane& from, const plane& to, int by0, int by1) {
  by1 = std::min(by1, from.blocks_y);
  double f[64];
  double block[64];
  for (int by = by0; by < by1; ++by)
    for (int bx = 0; bx < from.blocks_x; ++bx) {
      uint64_t mask = 0;
      detail::coefficients_of(from.block(bx, by), from.q, f, mask);
      if (to.bytes) {
        detail::idct_into(f, mask, block, 8);
        for (int b = 0; b < 8; ++b) {
          uint8_t* line = to.line8(by * 8 + b) + bx * 8;
          for (int a = 0; a < 8; ++a) line[a] = static_cast<uint8_t>(clamp(block[8 * b + a] + 128.0));
        }
      } else {
        detail::idct_into(f, mask, to.line(by * 8) + bx * 8, to.width);
      }
    }
}

// What making a band of `band` strips needs besides the planes' blocks:
// samples of each plane (a strip of a full-resolution plane; the band's
// strips of a subsampled plane with one more on each side, which its
// upsampling reads) and the line makers. Made before the helpers start and
// passed from band to band, so that no helper allocates (memory that a
// helper gives back makes the kernel stop every thread of the process).
struct band_scratch {
  std::vector<plane> own;
  std::vector<component_rows> rows;

  band_scratch(const jpegdata& d, int band) {
    own.reserve(d.planes.size());
    for (const plane& p : d.planes) own.push_back(strip_copy(p, p.bytes ? std::min(p.strips_total, band + 2) : 1));
    rows.reserve(own.size());
    for (const plane& p : own) rows.emplace_back(p, d.max_h, d.max_v, d.width);
  }
};

// Makes the picture lines of the MCU rows [k0, k1) into out (three bytes a
// pixel, from the band's first line on).
void make_band(const jpegdata& d, int k0, int k1, uint8_t* out, band_scratch& sc) {
  const int w = d.width;
  for (std::size_t i = 0; i < d.planes.size(); ++i) {
    const plane& p = d.planes[i];
    if (p.bytes) transform_rows(p, sc.own[i], std::max(0, k0 - 1) * p.v, std::min(p.strips_total, k1 + 1) * p.v);
  }
  for (int k = k0; k < k1; ++k) {
    for (std::size_t i = 0; i < d.planes.size(); ++i) {
      const plane& p = d.planes[i];
      if (!p.bytes) transform_rows(p, sc.own[i], k * p.v, (k + 1) * p.v);
    }
    const int y0 = k * 8 * d.max_v;
    const int y1 = std::min(d.height, y0 + 8 * d.max_v);
    for (int y = y0; y < y1; ++y) {
      if (sc.rows.size() == 1) {
        const double* l = sc.rows[0].line(y);
        for (int x = 0; x < w; ++x, out += 3) out[0] = out[1] = out[2] = static_cast<uint8_t>(clamp(l[x] + 128.0));
      } else {
        const double* l = sc.rows[0].line(y);
        const double* b = sc.rows[1].line(y);
        const double* r = sc.rows[2].line(y);
        detail::rgb_line(l, r, b, w, out);
        out += static_cast<std::size_t>(w) * 3;
      }
    }
  }
}

// How the picture is cut into bands, and the scratch for as many bands at
// once as threads make them.
struct band_plan {
  bool wide = false;  // on helper threads
  unsigned threads = 1;
  int strips = 0, band = 0, bands = 0, band_lines = 0;
  std::size_t line_bytes = 0;
  std::vector<std::unique_ptr<band_scratch>> scratch;
  std::vector<band_scratch*> unused;
  std::mutex unused_lock;

  explicit band_plan(const jpegdata& d) {
    strips = d.planes[0].strips_total;
    wide = int64_t{d.width} * d.height >= d.parallel_from && Util::parallel_width() > 1;
    threads = wide ? Util::parallel_width() : 1;
    // Several bands per thread, so that a slower thread holds up little;
    // one strip each when handed to a sink on this thread alone.
    band = d.band_rows;
    if (band <= 0) band = wide ? std::max(1, strips / static_cast<int>(2 * threads)) : d.sink ? 1 : strips;
    band = std::min(band, strips);
    bands = (strips + band - 1) / band;
    band_lines = band * 8 * d.max_v;
    line_bytes = static_cast<std::size_t>(d.width) * 3;
    for (unsigned i = 0; i < std::min<unsigned>(threads, static_cast<unsigned>(bands)); ++i)
      scratch.push_back(std::make_unique<band_scratch>(d, band));
    for (const auto& sc : scratch) unused.push_back(sc.get());
  }
  // Makes band b into out with scratch that no other thread uses.
  void make(const jpegdata& d, int b, uint8_t* out) {
    band_scratch* sc;
    {
      const std::lock_guard<std::mutex> hold(unused_lock);
      sc = unused.back();
      unused.pop_back();
    }
    make_band(d, b * band, std::min(strips, (b + 1) * band), out, *sc);
    const std::lock_guard<std::mutex> hold(unused_lock);
    unused.push_back(sc);
  }
  uint8_t* place_of(jpegdata& d, int b) const {
    return d.pixels.rgb.data() + static_cast<std::size_t>(b) * band_lines * line_bytes;
  }
};

// Marks the picture made and gives back the planes' coefficients.
void release(jpegdata& d) {
  d.made = true;
  for (plane& p : d.planes) {
    p.blocks.reset();
    p.ac_chunks.clear();
    p.ac_free = p.ac_end = nullptr;
  }
}

// Makes the picture of the planes' coefficients band by band (bands of MCU
// rows), side by side on helper threads when the picture is large. With a
// sink the bands are handed over in order, as many at a time as threads
// make them. The coefficients are given back unless they are to be kept
// (a coded stream's, which may be made again after a failure).
void make_picture(jpegdata& d, bool keep = false) {
  if (!d.sink) d.pixels.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
  band_plan plan(d);
  const int group = d.sink ? static_cast<int>(plan.threads) : plan.bands;
  std::vector<uint8_t, Jpegdata::uninitialised_allocator<uint8_t>> held;
  if (d.sink) held.resize(static_cast<std::size_t>(std::min(group, plan.bands)) * plan.band_lines * plan.line_bytes);
  for (int g0 = 0; g0 < plan.bands; g0 += group) {
    const int g1 = std::min(plan.bands, g0 + group);
    Util::parallel_for(
        static_cast<std::size_t>(g1 - g0),
        [&](std::size_t n) {
          const int b = g0 + static_cast<int>(n);
          plan.make(d, b, d.sink ? held.data() + n * plan.band_lines * plan.line_bytes : plan.place_of(d, b));
        },
        plan.threads);
    if (d.sink)
      for (int b = g0; b < g1; ++b) {
        const int y0 = b * plan.band_lines;
        const int y1 = std::min(d.height, y0 + plan.band_lines);
        d.sink(d.width, d.height, y0, y1,
               held.data() + static_cast<std::size_t>(b - g0) * plan.band_lines * plan.line_bytes);
      }
  }
  if (!keep) release(d);
}

// The tables, the quantisation values and the plane of one scan component.
// The scan keeps what it changes with every block (the free room for AC
// values, the predictions, the next MCU) at hand and puts it back in the
// state at the end of each stretch of data.
struct block_source {
  const Jpegdata::huffman_table* dc;
  const Jpegdata::huffman_table* ac;
  std::array<int, 64> q;
  plane* p;
  int16_t* ac_free;
  int16_t* ac_end;
};

// The newest table of an id, or none.
template <class T>
const T* newest(int id, const std::vector<std::pair<int, T>>& l) {
  for (auto it = l.rbegin(); it != l.rend(); ++it)
    if (it->first == id) return &it->second;
  return nullptr;
}

// The Huffman table (id: class in the high four bits, number in the low
// four) that the scan gives the component.
const Jpegdata::huffman_table& huffman_table_of(const jpegdata& d, const Jpegdata::component& c, int id) {
  if (const auto* t = newest(id, d.huffman_tables)) return *t;
  bad_jpeg("segment ff da (scan header) gives component " + std::to_string(c.component_id) + " " +
           (id >> 4 == 0 ? "DC" : "AC") + " table " + std::to_string(id & 15) +
           ", which no segment ff c4 before it defines");
}

// The quantisation table that the frame header gives the component.
const Jpegdata::quant_matrix& quant_table_of(const jpegdata& d, const Jpegdata::component& c) {
  if (const auto* t = newest(c.quant_selector, d.quant_tables)) return *t;
  bad_jpeg("the frame header gives component " + std::to_string(c.component_id) + " quantisation table " +
           std::to_string(c.quant_selector) + ", which no segment ff db before the scan defines");
}

// Room for the AC values of one more block.
constexpr std::ptrdiff_t ac_chunk = 64 * 1024;

inline void read_block_of(Bitstream::bitstream& bits, block_source& src, int64_t& pred, int64_t bx, int64_t by) {
  if (src.ac_end - src.ac_free < 63) {
    src.p->ac_chunks.push_back(Jpegdata::make_buffer<int16_t>(ac_chunk));
    src.ac_free = src.p->ac_chunks.back().get();
    src.ac_end = src.ac_free + ac_chunk;
  }
  src.ac_free += detail::read_block(bits, *src.dc, *src.ac, src.q, pred, src.p->block(bx, by), src.ac_free);
}

}  // namespace

int clamp(double x) {
  if (x > 255.0) return 255;
  if (x < 0.0) return 0;
  return static_cast<int>(x + 0.5);
}

std::array<int, 3> rgb_of_lcrcb(double l, double cr, double cb) {
  uint8_t px[3];
  to_rgb(l, cr, cb, px);
  return {px[0], px[1], px[2]};
}

void processImgData(jpegdata& d, std::string_view content) { detail::read_image_data(d, Bitstream::bitstream(content)); }

void detail::read_image_data(jpegdata& d, Bitstream::bitstream bits) {
  Jpegdata::scan_state& s = d.scan;
  const int64_t total = s.mcus_x * s.mcus_y;
  if (!s.active || s.next_mcu >= total) return;
  int64_t count = total - s.next_mcu;
  if (d.restart_interval > 0) count = std::min<int64_t>(count, d.restart_interval);
  std::vector<block_source> srcs;
  for (const Jpegdata::scan_component& sc : s.comps) {
    const Jpegdata::component& c = d.quant_mapping[static_cast<std::size_t>(sc.comp)];
    plane& p = d.planes[static_cast<std::size_t>(sc.comp)];
    srcs.push_back(block_source{&huffman_table_of(d, c, sc.dc_id), &huffman_table_of(d, c, sc.ac_id),
                                detail::quant_vector(quant_table_of(d, c)), &p, p.ac_free, p.ac_end});
    p.q = srcs.back().q;
  }
  const bool single = srcs.size() == 1;
  const int64_t mcus_x = s.mcus_x;
  int64_t next = s.next_mcu;
  std::array<int64_t, 4> pred = s.pred;
  const auto put_back = [&] {
    s.next_mcu = next;
    s.pred = pred;
    for (const block_source& src : srcs) {
      src.p->ac_free = src.ac_free;
      src.p->ac_end = src.ac_end;
    }
  };
  try {
    for (int64_t n = 0; n < count; ++n) {
      const int64_t mx = next % mcus_x;
      const int64_t my = next / mcus_x;
      if (single) {
        read_block_of(bits, srcs[0], pred[0], mx, my);
      } else {
        for (std::size_t i = 0; i < srcs.size(); ++i) {
          const int h = srcs[i].p->h, v = srcs[i].p->v;
          for (int by = 0; by < v; ++by)
            for (int bx = 0; bx < h; ++bx) read_block_of(bits, srcs[i], pred[i], mx * h + bx, my * v + by);
        }
      }
      ++next;
    }
  } catch (const Velk::Invalid_argument&) {
    put_back();
    cut_short();
  } catch (...) {
    put_back();
    throw;
  }
  put_back();
  if (s.next_mcu < total) return;
  for (const block_source& src : srcs) src.p->complete = true;
  s.active = false;
  if (!d.defer && std::all_of(d.planes.begin(), d.planes.end(), [](const plane& p) { return p.complete; }))
    make_picture(d);
}

void finish_picture(jpegdata& d) {
  if (d.width == 0) bad_jpeg("no frame header: not a baseline JPEG picture");
  for (const plane& p : d.planes)
    if (!p.complete) cut_short();
  if (!d.made && !d.defer) make_picture(d);
}

processed_segment process_segment(jpegdata& d, const segment& s) {
  if (s.marker.empty()) {
    processImgData(d, s.content);
    return image_data{&d};
  }
  if (s.marker.size() != 2 || static_cast<uint8_t>(s.marker[0]) != 0xff) return unprocessed{};
  const auto m = static_cast<uint8_t>(s.marker[1]);
  switch (m) {
    case 0xc0:
    case 0xc1: return processSOF(d, s.content);
    case 0xc2: bad_jpeg("progressive pictures are not supported, only baseline (sequential) ones");
    case 0xc3: bad_jpeg("lossless pictures are not supported, only baseline ones");
    case 0xc5:
    case 0xc6:
    case 0xc7: bad_jpeg("hierarchical pictures are not supported, only baseline ones");
    case 0xc9:
    case 0xca:
    case 0xcb:
    case 0xcd:
    case 0xce:
    case 0xcf: bad_jpeg("arithmetic-coded pictures are not supported, only Huffman-coded baseline ones");
    case 0xc4: return processHuffmanContent(d, s.content);
    case 0xdb: return processQuantizationContent(d, s.content);
    case 0xdd: processRestartInterval(d, s.content); return unprocessed{};
    case 0xda: processScanHeader(d, s.content); return unprocessed{};
    case 0xd9: d.scan.active = false; return unprocessed{};
    default:
      if (m >= 0xd0 && m <= 0xd7) d.scan.pred = {};  // restart: predictions start again at 0
      return unprocessed{};
  }
}

std::vector<processed_segment> process_segments(jpegdata& d, const std::vector<segment>& l) {
  std::vector<processed_segment> out;
  out.reserve(l.size());
  for (const segment& s : l) out.push_back(process_segment(d, s));
  return out;
}

namespace {

void run(jpegdata& d, std::string_view data) {
  d.stream_bytes = data.size();
  // The image data is read as the stream holds it, stuffed: a copy without
  // the stuffing would be a picture's compressed size in fresh memory.
  for (const detail::piece& p : detail::cut_pieces(data)) {
    if (p.image)
      detail::read_image_data(d, Bitstream::bitstream::stuffed(p.stuffed, p.size));
    else
      process_segment(d, p.seg);
  }
  finish_picture(d);
}

}  // namespace

Jpegdata::picture decode(std::string_view data, const decode_plan& plan) {
  jpegdata d = Jpegdata::newJPEGdata();
  d.parallel_from = plan.parallel_from;
  d.band_rows = plan.band_rows;
  run(d, data);
  return std::move(d.pixels);
}

coded read_coded(std::string_view data, const decode_plan& plan) {
  coded c;
  c.d = std::make_unique<jpegdata>(Jpegdata::newJPEGdata());
  c.d->parallel_from = plan.parallel_from;
  c.d->band_rows = plan.band_rows;
  c.d->defer = true;
  run(*c.d, data);
  c.width = c.d->width;
  c.height = c.d->height;
  return c;
}

Jpegdata::picture make_picture(const coded& c) {
  jpegdata& d = *c.d;
  Jpegdata::picture p{d.width, d.height, {}};
  d.pixels.rgb = {};
  try {
    make_picture(d, true);
  } catch (...) {
    d.pixels.rgb = {};
    throw;
  }
  p.rgb = std::move(d.pixels.rgb);
  d.pixels.rgb = {};
  return p;
}

void decode_lines(std::string_view data, const line_sink& sink, const decode_plan& plan) {
  jpegdata d = Jpegdata::newJPEGdata();
  d.sink = sink;
  d.parallel_from = plan.parallel_from;
  d.band_rows = plan.band_rows;
  run(d, data);
}

}  // namespace Jpg_jpeg
