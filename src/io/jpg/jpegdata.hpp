// Jpegdata: the state record of one JPEG decode. The header segments fill
// it in file order (tables, frame, restart interval, scan header); the image
// data is decoded with what it holds at that point into the sample planes of
// the components, and the picture is made from the planes at the end.
//
// The table lists keep every table read, oldest first; a lookup searches
// from the back, so the newest table of an id shadows the older ones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/util/heap_setup.hpp"
#include "io/jpg/mbintree.hpp"

namespace Jpegdata {

// A quantisation table: value k (in the stored zigzag order) at row k div 8,
// column k mod 8.
using quant_matrix = std::array<std::array<int, 8>, 8>;

// One component of the frame header, each member one byte of it: the
// identifier, the sampling byte (horizontal factor in the high four bits,
// vertical in the low four) and the quantisation table selector.
struct component {
  int component_id = 0;
  int sampling = 0;
  int quant_selector = 0;
};

// A Huffman table: its code tree, and the look-ups derived from the tree.
// An entry of first8 (by the next eight bits) is 0 when no code begins with
// those bits, leaf_entry | length << 8 | symbol for a code of 1 to 8 bits,
// or deep_entry | i for the subtree deep[i] that the eight bits lead to.
// An entry of fast (by the next fast_bits bits) is length << 8 | symbol for
// a code of 1 to fast_bits bits, else 0. An entry of coef (by the same
// bits) covers an AC symbol with its value bits when both fit in them:
// value << 16 | run << 8 | bits taken, with the value as coded (-1023 to
// 1023) and the run of zeros before it; 0 otherwise.
struct huffman_table {
  static constexpr int fast_bits = 10;
  Mbintree::bintree tree;
  std::array<uint32_t, 256> first8{};
  std::vector<Mbintree::bintree> deep;
  std::array<uint16_t, 1 << fast_bits> fast{};
  std::array<int32_t, 1 << fast_bits> coef{};
  static constexpr uint32_t leaf_entry = 1u << 16;
  static constexpr uint32_t deep_entry = 1u << 17;
};

// An allocator that leaves new elements uninitialised: the picture store
// is written whole, strip by strip, before anything reads it.
template <class T>
struct uninitialised_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = uninitialised_allocator<U>;
  };
  uninitialised_allocator() = default;
  template <class U>
  uninitialised_allocator(const uninitialised_allocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

// A buffer of n elements of a trivial type, not initialised, given back
// with its size: the run's count of its memory then gets back exactly what
// the buffer took (an array given back without its size counts what the
// heap rounded it up to).
template <class T>
struct sized_delete {
  std::size_t n = 0;
  void operator()(T* p) const noexcept { ::operator delete(static_cast<void*>(p), n * sizeof(T)); }
};
template <class T>
using buffer = std::unique_ptr<T[], sized_delete<T>>;
// Every buffer is written whole soon after it is made: its pages are
// mapped at once (Heap_setup::map_now).
template <class T>
buffer<T> make_buffer(std::size_t n) {
  buffer<T> b(static_cast<T*>(::operator new(n * sizeof(T))), sized_delete<T>{n});
  Heap_setup::map_now(b.get(), n * sizeof(T));
  return b;
}

// The decoded picture: width x height pixels, line by line from the top and
// each line from the left, three bytes (red, green, blue) per pixel.
struct picture {
  int width = 1;
  int height = 1;
  std::vector<uint8_t, uninitialised_allocator<uint8_t>> rgb = {0, 0, 0};
};

// One component of the frame: the coefficients that its scan reads, and
// the samples that the picture is made of. The scan only reads the blocks'
// coefficients; once every component is read, the inverse transform, the
// upsampling and the colour conversion run band by band (bands of MCU
// rows, on helper threads for large pictures).
//
// Block (bx, by) is number bx + by * (width / 8); only the blocks that a
// scan reads are written (an interleaved scan reads the whole MCU grid, a
// scan of this component alone the blocks_x x blocks_y that hold picture
// samples, which are all the picture is made of).
//
// The samples are made band by band into planes of the same geometry that
// hold a few strips: a component at the frame's full resolution keeps the
// transform's samples (centred on 0) for the strip being made; a subsampled
// one keeps them rounded to 8-bit samples (0 to 255) for the band and one
// strip on each side, which is all its upsampling reads. Samples are not
// initialised: every block is written before the picture is made of them.
struct plane {
  int h = 1, v = 1;                     // sampling factors
  int width = 0;                        // samples per line (whole MCUs)
  int used_width = 0, used_height = 0;  // the samples that fall inside the picture
  int blocks_x = 0, blocks_y = 0;       // blocks holding picture samples
  int strip_rows = 8;                   // lines per strip: 8 v
  int strips_total = 0;                 // strips of the frame
  int strips_kept = 0;                  // strips the samples hold (ring of strips)
  bool bytes = false;                   // 8-bit samples (subsampled) or doubles
  buffer<double> samples;
  buffer<uint8_t> samples8;
  // The coefficients as read, per block: the dequantised DC, the mask of
  // the coefficients that are non-zero once dequantised (bit k for zigzag
  // position k, bit 0 the DC) and the AC values of the mask in zigzag
  // order as coded (-1023 to 1023, two bytes each where the dequantised
  // ones took four: a picture's coefficients are most of the memory its
  // reading writes), held in chunks that never move. `q` holds the
  // quantisation values (zigzag order) that dequantise them: those of the
  // scan that read the plane.
  struct block_coefs {
    uint64_t mask;
    int64_t dc;
    const int16_t* ac;
  };
  buffer<block_coefs> blocks;
  std::array<int, 64> q{};
  std::vector<buffer<int16_t>> ac_chunks;
  int16_t* ac_free = nullptr;  // the free part of the newest chunk
  int16_t* ac_end = nullptr;
  bool scanned = false;                 // a scan of it has begun
  bool complete = false;                // a scan has filled all its blocks

  std::size_t blocks_per_line() const { return static_cast<std::size_t>(width) / 8; }
  block_coefs& block(int64_t bx, int64_t by) const {
    return blocks[static_cast<std::size_t>(bx) + static_cast<std::size_t>(by) * blocks_per_line()];
  }
  std::size_t offset(int y) const {
    const int slot = (y / strip_rows) % strips_kept;
    return (static_cast<std::size_t>(slot) * strip_rows + y % strip_rows) * static_cast<std::size_t>(width);
  }
  double* line(int y) const { return samples.get() + offset(y); }
  uint8_t* line8(int y) const { return samples8.get() + offset(y); }
};

// A component of the running scan: its position in the frame and the ids of
// its DC table (class 0) and AC table (16 + table number).
struct scan_component {
  int comp = 0;
  int dc_id = 0;
  int ac_id = 16;
};

// The running scan: its components, the MCU grid, the next MCU and the DC
// predictions (one per scan component).
struct scan_state {
  bool active = false;
  std::vector<scan_component> comps;
  int64_t mcus_x = 0, mcus_y = 0;
  int64_t next_mcu = 0;
  std::array<int64_t, 4> pred{};
};

// The size from which a picture is made on helper threads by default.
// Below it the helpers gain little (a 640 x 480 picture is made in about
// 3 ms), and on a busy machine a helper that waits for a processor holds up
// the whole step: pictures under a megapixel came out slower with helpers
// there, larger ones faster.
inline constexpr int64_t parallel_pixels = int64_t{1} << 20;

struct jpegdata {
  std::vector<std::pair<int, huffman_table>> huffman_tables;
  std::vector<std::pair<int, quant_matrix>> quant_tables;
  std::vector<component> quant_mapping;  // the frame's components in frame order
  int width = 0;
  int height = 0;
  picture pixels;
  // What the decoder keeps between segments besides the record proper.
  std::size_t stream_bytes = 0;  // size of the whole stream (bounds the frame); 0: unknown
  int restart_interval = 0;      // MCUs between restart markers; 0: none
  int max_h = 1, max_v = 1;      // largest sampling factors of the frame
  std::vector<plane> planes;     // one per frame component
  scan_state scan;
  bool made = false;             // the picture of the frame is made
  // Where the lines go as they are made (width, height, first line, end
  // line, pixels); when set, `pixels` is not filled.
  std::function<void(int, int, int, int, const uint8_t*)> sink;
  // How the picture is made (Jpg_jpeg::decode_plan): pictures of fewer
  // pixels on the calling thread alone; MCU rows per band, 0 chosen by the
  // size.
  int64_t parallel_from = parallel_pixels;
  int band_rows = 0;
  // The picture is made on request (Jpg_jpeg::make_picture of the coded
  // stream), not once its last block is read: until then the state holds
  // the blocks' coefficients and no pixels.
  bool defer = false;
};

// A fresh state: no tables, no components, width and height 0, a picture of
// one black pixel.
jpegdata newJPEGdata();

// The state as text (width, height, the Huffman trees and quantisation
// tables newest first, the components); prints "<string_of_jpegdata>" on
// standard output first. The pixels are not shown.
std::string string_of_jpegdata(const jpegdata& d);
// Prints string_of_jpegdata and a line feed on standard output.
void println_jpegdata(const jpegdata& d);

// The printers the state printer uses: a symbol byte as two lower-case hex
// digits, and an integer matrix as one line per row (a tab, each value as
// "%3i " and a line feed).
std::string bytechar(int byte);
std::string string_of_iaa(const quant_matrix& m);

}  // namespace Jpegdata
