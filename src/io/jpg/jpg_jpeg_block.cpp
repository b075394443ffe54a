// Jpg_jpeg: decoding the blocks of a scan: Huffman symbols, the DC
// difference with its prediction, the AC coefficients with their runs of
// zeros, and the dequantisation.
#include "io/jpg/jpg_jpeg.hpp"
#include "io/jpg/jpg_jpeg_internal.hpp"

namespace Jpg_jpeg {

using Mbintree::bintree;
using Mbintree::bintree_kind;

namespace {

[[noreturn]] void unknown_code() { bad_jpeg("the image data holds a code that its Huffman table does not have"); }

}  // namespace

int getbitncodefromhufft(const bintree& t, Bitstream::bitstream& bits) {
  const bintree* at = &t;
  while (true) {
    switch (at->kind()) {
      case bintree_kind::Leaf_b: return at->leaf();
      case bintree_kind::Empty_b: unknown_code();
      case bintree_kind::Node_b: at = Bitstream::take1_bitstream(bits) == 0 ? &at->left() : &at->right();
    }
  }
}

int decode_symbol(const Jpegdata::huffman_table& t, Bitstream::bitstream& bits) {
  // Near the end of the data the look-ahead would read padding: walk the
  // tree bit by bit there, so that running out of data is told as such.
  if (bits.bits_left() < 8) return getbitncodefromhufft(t.tree, bits);
  const uint32_t e = t.first8[bits.peek(8)];
  if (e & Jpegdata::huffman_table::leaf_entry) {
    bits.skip(static_cast<int>((e >> 8) & 15));
    return static_cast<int>(e & 0xff);
  }
  if (e == 0) unknown_code();
  bits.skip(8);
  return getbitncodefromhufft(t.deep[e & 0xffff], bits);
}

int64_t pow(int64_t b, int64_t e) {
  if (b == 0 || e < 0) return 0;
  uint64_t r = 1;  // wraps like machine integers on overflow
  for (int64_t i = 0; i < e; ++i) r *= static_cast<uint64_t>(b);
  return static_cast<int64_t>(r);
}

int64_t decodenumber(int s, int64_t v) {
  const int64_t p = s >= 1 && s <= 62 ? int64_t{1} << (s - 1) : pow(2, s - 1);
  return v >= p ? v : static_cast<int64_t>(static_cast<uint64_t>(v) - 2 * static_cast<uint64_t>(p) + 1);
}

namespace detail {

std::array<int, 64> quant_vector(const Jpegdata::quant_matrix& m) {
  std::array<int, 64> q{};
  for (int k = 0; k < 64; ++k) q[k] = m[k / 8][k % 8];
  return q;
}

namespace {

// The most bits one block can take: a DC code and 11 value bits, and 63 AC
// codes with 10 value bits each (larger sizes fail before their bits are
// read), each code at most 16 bits.
constexpr uint64_t most_block_bits = 16 + 11 + 63 * (16 + 10);

// read_block, `far` from the end: with most_block_bits left the block
// cannot reach the end, and nothing is checked. Otherwise, while 32 bits
// are left a code (at most 16 bits) and its value bits (at most 16) cannot
// run past the end: the look-up tables serve; nearer the end, and for
// codes longer than the tables, each symbol and value is read as
// decode_symbol and take_short read it, so that running out of data is
// told as such.
//
// `far`, the reader is a copy of the caller's that nothing else can reach,
// so that the compiler keeps it in registers: the stores of the
// coefficients could otherwise be stores into the reader, and each would
// make it load the reader again. The rare codes longer than the tables
// are read through the caller's reader (the copy goes there and back).
template <bool far>
int read_block_from(Bitstream::bitstream& caller_bits, const Jpegdata::huffman_table& dc,
                    const Jpegdata::huffman_table& ac, const std::array<int, 64>& q, int64_t& d,
                    Jpegdata::plane::block_coefs& rec, int16_t* values) {
  constexpr int fb = Jpegdata::huffman_table::fast_bits;
  Bitstream::bitstream own = caller_bits;
  Bitstream::bitstream& bits = far ? own : caller_bits;
  // decode_symbol through the caller's reader.
  const auto slow_symbol = [&](const Jpegdata::huffman_table& t) {
    if constexpr (!far) {
      return decode_symbol(t, bits);
    } else {
      caller_bits = own;
      const int sym = decode_symbol(t, caller_bits);
      own = caller_bits;
      return sym;
    }
  };
  const auto value_bits = [&bits](int n) -> int64_t {
    if constexpr (far) {
      bits.ready32();
      const uint32_t v = bits.look(n);
      bits.drop(n);
      return v;
    } else {
      return Bitstream::take_short(bits, n);
    }
  };
  rec.ac = values;
  int s;
  if (far || bits.bits_left() >= 32) {
    bits.ready32();
    const uint32_t e = dc.fast[bits.look(fb)];
    if (e != 0) {
      bits.drop(static_cast<int>(e >> 8));
      s = static_cast<int>(e & 0xff);
    } else {
      s = slow_symbol(dc);
    }
  } else {
    s = slow_symbol(dc);
  }
  if (s > 11) bad_jpeg("a DC difference of " + std::to_string(s) + " bits (at most 11)");
  const int64_t diff = s == 0 ? 0 : decodenumber(s, value_bits(s));
  d += diff;
  rec.dc = d * q[0];
  uint64_t mask = rec.dc != 0 ? 1 : 0;
  int16_t* out = values;
  int k = 1;
  while (k < 64) {
    int r;
    if (far || bits.bits_left() >= 32) {
      bits.ready32();
      const uint32_t w = bits.look(fb);
      const int32_t e = ac.coef[w];
      if (e != 0) {
        // A symbol with its value: the run, then the coefficient.
        bits.drop(e & 31);
        k += (e >> 8) & 15;
        if (k >= 64) break;
        const int32_t v = e >> 16;
        if (v != 0 && q[k] != 0) {
          *out++ = static_cast<int16_t>(v);
          mask |= uint64_t{1} << k;
        }
        ++k;
        continue;
      }
      const uint32_t f = ac.fast[w];
      if (f != 0) {
        bits.drop(static_cast<int>(f >> 8));
        r = static_cast<int>(f & 0xff);
      } else {
        r = slow_symbol(ac);
      }
    } else {
      r = slow_symbol(ac);
    }
    if (r == 0) break;
    int size = r;
    if (r > 15) {
      k += r >> 4;
      size = r & 15;
    }
    if (size > 10) bad_jpeg("an AC coefficient of " + std::to_string(size) + " bits (at most 10)");
    const int64_t v = size == 0 ? 0 : value_bits(size);
    if (k >= 64) break;
    // At most 10 bits: -1023 to 1023.
    const int64_t c = decodenumber(size, v);
    if (c != 0 && q[k] != 0) {
      *out++ = static_cast<int16_t>(c);
      mask |= uint64_t{1} << k;
    }
    ++k;
  }
  rec.mask = mask;
  if constexpr (far) caller_bits = own;
  return static_cast<int>(out - values);
}

}  // namespace

int read_block(Bitstream::bitstream& bits, const Jpegdata::huffman_table& dc, const Jpegdata::huffman_table& ac,
               const std::array<int, 64>& q, int64_t& d, Jpegdata::plane::block_coefs& rec, int16_t* values) {
  if (bits.bits_left() >= most_block_bits) return read_block_from<true>(bits, dc, ac, q, d, rec, values);
  return read_block_from<false>(bits, dc, ac, q, d, rec, values);
}

void coefficients_of(const Jpegdata::plane::block_coefs& rec, const std::array<int, 64>& q, double* f,
                     uint64_t& mask) {
  const std::array<int, 64>& nat = natural_of_zigzag();
  mask = 0;
  if (rec.mask & 1) {
    f[0] = static_cast<double>(rec.dc);
    mask = 1;
  }
  const int16_t* v = rec.ac;
  for (uint64_t m = rec.mask & ~uint64_t{1}; m != 0; m &= m - 1) {
    const int k = __builtin_ctzll(m);
    const int n = nat[k];
    f[n] = static_cast<double>(int64_t{*v++} * q[k]);
    mask |= uint64_t{1} << n;
  }
}

void decode_coefficients(Bitstream::bitstream& bits, const Jpegdata::huffman_table& dc,
                         const Jpegdata::huffman_table& ac, const std::array<int, 64>& q, int64_t& d,
                         double* f, uint64_t& mask) {
  Jpegdata::plane::block_coefs rec{};
  int16_t values[63];
  read_block(bits, dc, ac, q, d, rec, values);
  coefficients_of(rec, q, f, mask);
}

}  // namespace detail

std::pair<matrix8, int64_t> buildMatrix(const Jpegdata::jpegdata& d, Bitstream::bitstream& bits, int dc_id,
                                        int ac_id, const Jpegdata::quant_matrix& q, int64_t d0) {
  const Jpegdata::huffman_table& dc = getfromdata(dc_id, d.huffman_tables);
  const Jpegdata::huffman_table& ac = getfromdata(ac_id, d.huffman_tables);
  double f[64] = {};
  uint64_t mask = 0;
  int64_t pred = d0;
  detail::decode_coefficients(bits, dc, ac, detail::quant_vector(q), pred, f, mask);
  coeff_store store = newidct();
  const std::array<int, 64>& nat = detail::natural_of_zigzag();
  for (int k = 0; k < 64; ++k) store.c[k] = static_cast<int64_t>(f[nat[k]]);
  return {perform_idct(rearrange_using_zigzag(store)), pred};
}

}  // namespace Jpg_jpeg
