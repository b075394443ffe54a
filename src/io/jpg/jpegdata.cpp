// Jpegdata: the decoder state record and its printer.
#include "core/util/trace.hpp"
#include "io/jpg/jpegdata.hpp"

#include <cstdio>
#include <ostream>

namespace Jpegdata {

// Makes the empty decoder state and renders a filled one as text, with bytechar printing the
// Huffman trees' symbols and string_of_iaa the quantisation matrices.
jpegdata newJPEGdata() { return jpegdata{}; }

std::string bytechar(int byte) {
  static const char digits[] = "0123456789abcdef";
  // The mask keeps both digit indices within 0 to 15, even for a negative value: -1 gives "ff".
  const int b = byte & 0xff;
  return std::string{digits[b >> 4], digits[b & 15]};
}

std::string string_of_iaa(const quant_matrix& m) {
  std::string out;
  char buf[24];
  for (const auto& row : m) {
    out += '\t';
    for (const int x : row) {
      std::snprintf(buf, sizeof buf, "%3i ", x);
      out += buf;
    }
    out += '\n';
  }
  return out;
}

std::string string_of_jpegdata(const jpegdata& d) {
  Trace::out_text() << "<string_of_jpegdata>" << std::endl;
  std::string out = "Width: " + std::to_string(d.width) + "\nHeight: " + std::to_string(d.height) + "\n";
  // Tables shadowed by a newer one of the same id are printed too.
  for (auto it = d.huffman_tables.rbegin(); it != d.huffman_tables.rend(); ++it)
    out += "Huffmantable ID: " + std::to_string(it->first) + "->\n" +
           Mbintree::string_of_bintree(bytechar, it->second.tree) + "\n";
  for (auto it = d.quant_tables.rbegin(); it != d.quant_tables.rend(); ++it)
    out += "Quant ID: " + std::to_string(it->first) + "->\n" + string_of_iaa(it->second) + "\n";
  out += "QuantMapping:\n";
  // Three ints of up to 11 characters, two blanks, the line feed and the final zero need 37 bytes.
  char buf[48];
  for (const component& c : d.quant_mapping) {
    std::snprintf(buf, sizeof buf, "%3i %3i %3i\n", c.component_id, c.sampling, c.quant_selector);
    out += buf;
  }
  return out;
}

// The text is built before it is written, so the marker line comes out first.
void println_jpegdata(const jpegdata& d) { Trace::out_text() << string_of_jpegdata(d) << std::endl; }

}  // namespace Jpegdata
