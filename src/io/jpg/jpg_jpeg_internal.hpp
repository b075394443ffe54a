// Jpg_jpeg internals shared by the block decoder and the inverse transform:
// the natural position of each zigzag position and the inverse transform
// of a block's non-zero coefficients written straight into a sample plane.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "io/jpg/bitstream.hpp"
#include "io/jpg/jpegdata.hpp"

namespace Jpg_jpeg::detail {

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
