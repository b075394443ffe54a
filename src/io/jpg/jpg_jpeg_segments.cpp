// Jpg_jpeg: cutting a JPEG stream into its marker segments and its
// entropy-coded data.
//
// Markers without a length field: start and end of image (FF D8, FF D9),
// the restart markers (FF D0 to FF D7) and FF 01. Every other marker FF xx
// (xx neither 00 nor FF) has a length field and is cut by it, so the
// contents of comments and application segments are never taken for image
// data. The cut stops after the end-of-image marker.
#include <cstring>

#include "core/util/heap_setup.hpp"
#include "core/util/raisers.hpp"
#include "io/jpg/jpg_jpeg.hpp"
#include "io/jpg/jpg_jpeg_internal.hpp"

namespace Jpg_jpeg {

void bad_jpeg(const std::string& what) { throw Velk::Fehler("JPEG: " + what); }

namespace {

const std::string two_blanks = "  ";

std::string hex2(uint8_t a, uint8_t b) { return Jpegdata::bytechar(a) + " " + Jpegdata::bytechar(b); }

bool without_length(uint8_t m) { return m == 0x01 || (m >= 0xd0 && m <= 0xd9); }

// The entropy-coded bytes from pos on, stuffing removed; pos ends at the
// 0xFF that begins the next marker, or at the end of the data. A 0xFF as
// the last byte of the data is dropped.
// The entropy-coded bytes from pos on, each FF 00 as one 0xFF, handing
// each stretch to put (from, count); pos ends after them.
template <class PUT>
void walk_image_data(std::string_view data, std::size_t& pos, PUT&& put) {
  while (pos < data.size()) {
    const void* ff = std::memchr(data.data() + pos, 0xff, data.size() - pos);
    const std::size_t at = ff ? static_cast<std::size_t>(static_cast<const char*>(ff) - data.data()) : data.size();
    put(data.data() + pos, at - pos);
    pos = at;
    if (at >= data.size()) break;
    if (at + 1 >= data.size()) {
      pos = data.size();
      break;
    }
    if (static_cast<uint8_t>(data[at + 1]) != 0x00) break;
    put(data.data() + at, 1);
    pos = at + 2;
  }
}

// The entropy-coded bytes from pos on as the stream holds them (a 0xFF as
// the last byte of the data left out) and their count without the
// stuffing; pos ends after them.
std::pair<std::string_view, std::size_t> stuffed_image_data(std::string_view data, std::size_t& pos) {
  const std::size_t start = pos;
  std::size_t n = 0;
  walk_image_data(data, pos, [&n](const char*, std::size_t k) { n += k; });
  std::size_t stop = pos;
  if (stop == data.size() && stop > start && static_cast<uint8_t>(data[stop - 1]) == 0xff) --stop;
  return {data.substr(start, stop - start), n};
}

// The bytes without the stuffing, copied once into a block of their size
// whose pages are mapped at once (Heap_setup::map_now).
std::string unstuffed(std::string_view stuffed, std::size_t n) {
  std::string out;
  out.reserve(n);
  Heap_setup::map_now(out.data(), n);
  std::size_t pos = 0;
  walk_image_data(stuffed, pos, [&out](const char* p, std::size_t k) { out.append(p, k); });
  return out;
}

}  // namespace

std::string get_marker_name(std::string_view m) {
  if (m.size() != 2) return "<?>";
  const auto a = static_cast<uint8_t>(m[0]);
  const auto b = static_cast<uint8_t>(m[1]);
  if (a != 0xff) return "Image Data";
  switch (b) {
    case 0xc0: return "Start of Frame";
    case 0xc4: return "Define Huffman Table";
    case 0xd8: return "Start of Image";
    case 0xd9: return "End of Image";
    case 0xda: return "Start of Scan";
    case 0xdb: return "Quantization Table";
    case 0xe0: return "Application Default Header";
    default: return "<?>";
  }
}

std::pair<std::string, std::string> str_splitat(long n, std::string_view s) {
  if (n < 0) Raise::sub();
  const std::size_t k = static_cast<std::size_t>(n) < s.size() ? static_cast<std::size_t>(n) : s.size();
  return {std::string(s.substr(0, k)), std::string(s.substr(k))};
}

int64_t int_of_segwidth(std::string_view s) {
  int64_t acc = 0;
  for (const char c : s) acc = acc * 256 + static_cast<uint8_t>(c);
  return acc;
}

std::vector<detail::piece> detail::cut_pieces(std::string_view data) {
  std::vector<piece> out;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const auto a = static_cast<uint8_t>(data[pos]);
    const auto b = pos + 1 < data.size() ? static_cast<uint8_t>(data[pos + 1]) : 0x00;
    const bool marker = a == 0xff && pos + 1 < data.size() && b != 0x00;
    if (!marker) {
      const auto [bytes, n] = stuffed_image_data(data, pos);
      if (n > 0) out.push_back(piece{{}, true, bytes, n});
      continue;
    }
    if (b == 0xff) {  // a fill byte before a marker
      ++pos;
      continue;
    }
    std::string m(data.substr(pos, 2));
    pos += 2;
    if (without_length(b)) {
      out.push_back(piece{segment{std::move(m), two_blanks, ""}, false, {}, 0});
      if (b == 0xd9) break;
      continue;
    }
    if (data.size() - pos < 2) bad_jpeg("the stream ends inside the length of segment " + hex2(a, b));
    std::string len(data.substr(pos, 2));
    pos += 2;
    const int64_t l = int_of_segwidth(len);
    if (l < 2) bad_jpeg("segment " + hex2(a, b) + " has the length " + std::to_string(l) + ", below 2");
    const auto n = static_cast<std::size_t>(l - 2);
    if (n > data.size() - pos)
      bad_jpeg("segment " + hex2(a, b) + " is cut short: " + std::to_string(n) + " bytes announced, " +
               std::to_string(data.size() - pos) + " left");
    out.push_back(piece{segment{std::move(m), std::move(len), std::string(data.substr(pos, n))}, false, {}, 0});
    pos += n;
  }
  return out;
}

std::vector<segment> segmentize(std::string_view data) {
  std::vector<segment> out;
  for (detail::piece& p : detail::cut_pieces(data))
    out.push_back(p.image ? segment{"", "", unstuffed(p.stuffed, p.size)} : std::move(p.seg));
  return out;
}

}  // namespace Jpg_jpeg
