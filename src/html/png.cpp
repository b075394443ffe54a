// PNG and Base64 encoders. A PNG file here is: the signature, the IHDR
// chunk, one IDAT chunk holding a zlib stream of stored blocks, and the IEND
// chunk. A row of w pixels is 1 + 4w bytes (filter byte 0, then RGBA); a
// stored block holds at most 65535 bytes, so a row wider than 16383 pixels
// is written as several blocks. Only the very last block of the picture has
// the final-block bit.
#include "html/png.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"

namespace Png {

namespace {

// The largest stored deflate block.
constexpr int64_t max_block = 65535;

std::atomic<int64_t> limit_width{10000};
std::atomic<int64_t> limit_height{10000};

const std::array<uint32_t, 256>& crc_table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The writer of one chunk's data: appends bytes, keeps the chunk's CRC and,
// for the pixel bytes, the stream's Adler-32.
struct Chunk_writer {
  std::string& out;
  uint32_t reg = 0xFFFFFFFFu;
  uint32_t a = 1;
  uint32_t b = 0;

  // Appends the chunk type (or other fixed bytes that the CRC covers).
  void fixed(std::string_view s) {
    for (const char c : s) crc_byte(static_cast<uint8_t>(c));
  }
  void crc_byte(uint8_t byte) {
    out.push_back(static_cast<char>(byte));
    reg = acc_crc(reg, byte);
  }
  void adler_byte(uint8_t byte) {
    crc_byte(byte);
    a += byte;
    if (a >= 65521) a -= 65521;
    b += a;
    if (b >= 65521) b -= 65521;
  }
  void crc_dword(uint32_t v) {
    crc_byte(static_cast<uint8_t>(v >> 24));
    crc_byte(static_cast<uint8_t>(v >> 16));
    crc_byte(static_cast<uint8_t>(v >> 8));
    crc_byte(static_cast<uint8_t>(v));
  }
  void end() { write_dword(out, ~reg); }
};

// Bytes of the IDAT data: zlib header, per row its blocks (5 header bytes
// each) and its 1 + 4w data bytes, and the Adler-32 trailer.
int64_t idat_length(int64_t w, int64_t h) {
  const int64_t row = 1 + 4 * w;
  const int64_t blocks = (row + max_block - 1) / max_block;
  return 2 + h * (5 * blocks + row) + 4;
}

// One row: its filter byte and pixels, split into stored blocks.
void write_row(Chunk_writer& cw, std::span<const int64_t> pixels, int64_t w, int64_t y,
               bool last_row) {
  const int64_t row = 1 + 4 * w;
  int64_t written = 0;  // bytes of the row so far
  int64_t x = 0;        // next pixel
  int channel = 0;      // next byte of pixel x (0..3)
  while (written < row) {
    const int64_t len = std::min(max_block, row - written);
    const bool final_block = last_row && written + len == row;
    cw.crc_byte(final_block ? 1 : 0);
    cw.crc_byte(static_cast<uint8_t>(len & 0xFF));
    cw.crc_byte(static_cast<uint8_t>(len >> 8));
    cw.crc_byte(static_cast<uint8_t>(~len & 0xFF));
    cw.crc_byte(static_cast<uint8_t>((~len >> 8) & 0xFF));
    for (int64_t k = 0; k < len; ++k, ++written) {
      if (written == 0) {
        cw.adler_byte(0);  // filter type: none
        continue;
      }
      const auto p = static_cast<uint64_t>(pixels[static_cast<size_t>(y * w + x)]);
      uint8_t byte = 255;
      if (channel == 0) byte = static_cast<uint8_t>(p >> 16);
      if (channel == 1) byte = static_cast<uint8_t>(p >> 8);
      if (channel == 2) byte = static_cast<uint8_t>(p);
      cw.adler_byte(byte);
      if (++channel == 4) {
        channel = 0;
        ++x;
      }
    }
  }
}

}  // namespace

// ------------------------------------------------------------ size limit

picture_limit get_picture_limit() { return {limit_width.load(), limit_height.load()}; }

void set_picture_limit(picture_limit l) {
  limit_width.store(l.width);
  limit_height.store(l.height);
}

void check_picture_size(int64_t w, int64_t h) {
  const picture_limit l = get_picture_limit();
  if (w >= 1 && h >= 1 && w <= l.width && h <= l.height) return;
  throw Velk::Fehler("Bildgroesse " + std::to_string(w) + " x " + std::to_string(h) +
                     " nicht zugelassen (1 x 1 bis " + std::to_string(l.width) + " x " +
                     std::to_string(l.height) + ")");
}

// ------------------------------------------------------------ byte steps

uint32_t crc(int n) { return crc_table()[static_cast<size_t>(n & 0xFF)]; }

uint32_t acc_crc(uint32_t reg, uint8_t byte) {
  return crc_table()[(reg ^ byte) & 0xFF] ^ (reg >> 8);
}

std::pair<uint32_t, uint32_t> acc_adler(std::pair<uint32_t, uint32_t> ab, uint8_t byte) {
  const uint32_t a = (ab.first + byte) % 65521;
  return {a, (ab.second + a) % 65521};
}

void output_byte(std::string& out, int64_t n) { out.push_back(static_cast<char>(n & 0xFF)); }

void output_string(std::string& out, std::string_view s) { out.append(s); }

void write_dword(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void write_png_chnl(std::string& out, std::span<const int64_t> pixels, int64_t w, int64_t h) {
  check_picture_size(w, h);
  if (static_cast<uint64_t>(pixels.size()) < static_cast<uint64_t>(w) * static_cast<uint64_t>(h))
    Raise::index_out_of_bounds();
  const int64_t idat = idat_length(w, h);
  if (idat > std::numeric_limits<int32_t>::max())
    throw Velk::Fehler("Bild zu gross fuer eine PNG-Datei: " + std::to_string(w) + " x " +
                       std::to_string(h));

  output_string(out, std::string_view("\x89PNG\r\n\x1a\n", 8));

  write_dword(out, 13);
  Chunk_writer header{out};
  header.fixed("IHDR");
  header.crc_dword(static_cast<uint32_t>(w));
  header.crc_dword(static_cast<uint32_t>(h));
  for (const uint8_t b : {8, 6, 0, 0, 0}) header.crc_byte(b);
  header.end();

  write_dword(out, static_cast<uint32_t>(idat));
  Chunk_writer data{out};
  data.fixed("IDAT");
  data.fixed(std::string_view("\x78\x01", 2));
  for (int64_t y = 0; y < h; ++y) write_row(data, pixels, w, y, y == h - 1);
  data.crc_dword(data.b << 16 | data.a);
  data.end();

  output_string(out, std::string_view("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
}

// ------------------------------------------------------------ encoders

std::string png(std::span<const int64_t> pixels, int64_t w, int64_t h) {
  check_picture_size(w, h);
  std::string out;
  out.reserve(static_cast<size_t>(w * h * 4 + h * 6 + 1024));
  write_png_chnl(out, pixels, w, h);
  return out;
}

std::string encodeb64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                       static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    out.push_back(alphabet[v >> 18]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
  if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
  out.push_back(alphabet[v >> 18]);
  out.push_back(alphabet[(v >> 12) & 63]);
  out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
  out.push_back('=');
  return out;
}

std::string pngb64(std::span<const int64_t> pixels, int64_t w, int64_t h) {
  return encodeb64(png(pixels, w, h));
}

std::string toBase64Char(int i) {
  if (i < 0 || i > 63) Raise::index_out_of_bounds();
  return std::string(1, alphabet[i]);
}

void init() { crc_table(); }

}  // namespace Png
