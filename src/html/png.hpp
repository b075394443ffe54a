// Png: the bytes of a PNG file for a raster of packed colours, and Base64
// text for any byte string.
//
// The image data is not compressed: a zlib stream of stored deflate blocks,
// one per picture row (rows longer than a stored block can hold are split
// over several blocks), with the CRC-32 of every chunk and the Adler-32 of
// the stream computed while the bytes are appended. Every pixel is opaque
// (RGBA, 8 bits per channel). The CRC table and the Base64 alphabet are
// constants built once; the picture size limit is a process-wide setting
// fixed at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace Png {

// ------------------------------------------------------------ size limit

// The largest picture that png writes; a larger one is refused with Fehler.
struct picture_limit {
  int64_t width = 10000;
  int64_t height = 10000;
};
picture_limit get_picture_limit();
// Changes the limit; meant for start-up (and tests), before workers run.
void set_picture_limit(picture_limit l);
// Fehler "Bildgroesse W x H nicht zugelassen (1 x 1 bis LW x LH)" unless
// 1 <= w <= limit width and 1 <= h <= limit height.
void check_picture_size(int64_t w, int64_t h);

// ------------------------------------------------------------ encoders

// The PNG file of the raster: `pixels` row after row from the top, entry
// y * w + x holding 0xRRGGBB (higher bits ignored). Fehler for a size the
// limit refuses; Invalid_argument "index out of bounds" when the raster has
// fewer than w * h entries.
std::string png(std::span<const int64_t> pixels, int64_t w, int64_t h);
// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks).
std::string encodeb64(std::string_view bytes);
// encodeb64 of png.
std::string pngb64(std::span<const int64_t> pixels, int64_t w, int64_t h);
// The alphabet character at index 0..63.
std::string toBase64Char(int i);

// ------------------------------------------------------------ byte steps

// Appends the whole PNG file (as png writes it) to out.
void write_png_chnl(std::string& out, std::span<const int64_t> pixels, int64_t w, int64_t h);
void output_byte(std::string& out, int64_t n);
void output_string(std::string& out, std::string_view s);
// Four bytes, most significant first.
void write_dword(std::string& out, uint32_t v);
// The CRC-32 table entry of n (0..255).
uint32_t crc(int n);
uint32_t acc_crc(uint32_t reg, uint8_t byte);
// The Adler-32 pair (a, b) after one more byte.
std::pair<uint32_t, uint32_t> acc_adler(std::pair<uint32_t, uint32_t> ab, uint8_t byte);

// Builds the constant tables; called once at start-up (they are also built
// on first use).
void init();

}  // namespace Png
