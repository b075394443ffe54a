// Jpg_jpeg internals shared by the block decoder and the inverse transform:
// the natural position of each zigzag position and the inverse transform
// of a block's non-zero coefficients written straight into a sample plane;
// and the stream cut into pieces as the decoder reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "io/jpg/bitstream.hpp"
#include "io/jpg/jpegdata.hpp"
#include "io/jpg/jpg_jpeg.hpp"

namespace Jpg_jpeg::detail {

// A piece of the stream: a marker segment (`seg`), or entropy-coded bytes
// as the stream holds them, still stuffed (`image`: `stuffed`, a view of
// the stream, and `size`, their count without the stuffing; never 0).
struct piece {
  segment seg;
  bool image = false;
  std::string_view stuffed;
  std::size_t size = 0;
};
// The pieces of the stream, cut and checked as segmentize cuts it.
std::vector<piece> cut_pieces(std::string_view data);
// Reads entropy-coded bytes as processImgData does, through the reader.
void read_image_data(Jpegdata::jpegdata& d, Bitstream::bitstream bits);

// natural[k] = 8 r + c for the (r, c) with Z[r][c] = k.
const std::array<int, 64>& natural_of_zigzag();

// The samples of the coefficients f (natural order, f[8u + v]) whose bits
// are set in mask (bit 8u + v), written to out[b * stride + a]. Terms of
// zero coefficients add nothing (the sum never becomes -0.0), so the
// results are those of the full double sum, bit for bit.
void idct_into(const double* f, uint64_t mask, double* out, std::ptrdiff_t stride);

// Reads one block's coefficients into rec: the DC difference added to the
// prediction d (updated) and dequantised by q[0], the AC coefficients that
// are non-zero once dequantised by q (zigzag order), whose values as coded
// go to values (room for 63); returns their count.
int read_block(Bitstream::bitstream& bits, const Jpegdata::huffman_table& dc, const Jpegdata::huffman_table& ac,
               const std::array<int, 64>& q, int64_t& d, Jpegdata::plane::block_coefs& rec, int16_t* values);

// The coefficients of a block as read, dequantised by q (zigzag order): f
// receives them in natural order, mask the non-zero ones (bit 8u + v); f is
// written only where mask is set.
void coefficients_of(const Jpegdata::plane::block_coefs& rec, const std::array<int, 64>& q, double* f,
                     uint64_t& mask);

// read_block and coefficients_of of one block.
void decode_coefficients(Bitstream::bitstream& bits, const Jpegdata::huffman_table& dc,
                         const Jpegdata::huffman_table& ac, const std::array<int, 64>& q, int64_t& d,
                         double* f, uint64_t& mask);

// The pixels of w samples of each component, as rgb_of_lcrcb makes them,
// several at a time where the machine allows.
void rgb_line(const double* l, const double* cr, const double* cb, int w, uint8_t* out);

// The quantisation values in zigzag order.
std::array<int, 64> quant_vector(const Jpegdata::quant_matrix& m);

}  // namespace Jpg_jpeg::detail
