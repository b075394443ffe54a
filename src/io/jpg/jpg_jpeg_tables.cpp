// Jpg_jpeg: the header segments: frame header, quantisation tables, Huffman
// tables with their code trees, restart interval and scan header.
#include <algorithm>

#include "io/jpg/bytestream.hpp"
#include "io/jpg/jpg_jpeg.hpp"

namespace Jpg_jpeg {

using Jpegdata::component;
using Jpegdata::jpegdata;
using Jpegdata::quant_matrix;
using Mbintree::bintree;
using Mbintree::bintree_kind;

namespace {

// The cast through uint8_t matters because char may be signed: a byte 0xff would otherwise become
// -1 and spoil the shifts and masks built on it. The index is not checked, so callers compare the
// size first.
int byte_at(const std::string& s, std::size_t i) { return static_cast<uint8_t>(s[i]); }

// Rounds up for a non-negative a and a positive b: 17 pixels in blocks of 8 give (17 + 7) / 8 = 3.
int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

std::string num(int64_t n) { return std::to_string(n); }

// Sets the state's sampling maxima and the geometry of the planes of the
// frame's components; their coefficients are allocated by their scan. A
// single component is read at its own resolution, whatever its factors.
void make_planes(jpegdata& d, const std::vector<component>& comps) {
  int max_h = 1, max_v = 1;
  const bool single = comps.size() == 1;
  for (const component& c : comps) {
    // The sampling byte holds the horizontal factor in its high four bits and the vertical one in
    // its low four, so 0x21 is 2x1.
    max_h = single ? 1 : std::max(max_h, c.sampling >> 4);
    max_v = single ? 1 : std::max(max_v, c.sampling & 15);
  }
  // An MCU covers 8 * max_h by 8 * max_v pixels, and a partly covered one counts in full: a width
  // of 101 with max_h 2 gives 7 MCUs.
  const int64_t mcus_x = ceil_div(d.width, 8 * max_h);
  const int64_t mcus_y = ceil_div(d.height, 8 * max_v);
  int64_t blocks = 0;
  std::vector<Jpegdata::plane> planes;
  for (const component& c : comps) {
    Jpegdata::plane p;
    p.h = single ? 1 : c.sampling >> 4;
    p.v = single ? 1 : c.sampling & 15;
    // Only whole-number ratios to the largest factor are accepted: 1 and 2 divide 2, while 2
    // beside 3 is refused.
    if (max_h % p.h != 0 || max_v % p.v != 0)
      bad_jpeg("the sampling factors " + num(p.h) + "x" + num(p.v) + " of component " + num(c.component_id) +
               " do not divide the largest ones (" + num(max_h) + "x" + num(max_v) + "): not supported");
    // The used size is the component's share of the picture, the width below is padded to whole
    // MCUs. For a width of 101, h 1 and max_h 2, used_width is 51, blocks_x is 7 and width is 7 *
    // 1 * 8 = 56.
    p.used_width = static_cast<int>(ceil_div(int64_t{d.width} * p.h, max_h));
    p.used_height = static_cast<int>(ceil_div(int64_t{d.height} * p.v, max_v));
    p.blocks_x = static_cast<int>(ceil_div(p.used_width, 8));
    p.blocks_y = static_cast<int>(ceil_div(p.used_height, 8));
    p.width = static_cast<int>(mcus_x * p.h * 8);
    p.strip_rows = 8 * p.v;
    p.strips_total = static_cast<int>(mcus_y);
    p.bytes = p.h != max_h || p.v != max_v;
    // Blocks that only pad the MCU grid are left out, so the sum stays a lower bound and padding
    // cannot make the size check below refuse a stream.
    blocks += int64_t{p.blocks_x} * p.blocks_y;
    planes.push_back(std::move(p));
  }
  // Every block takes at least two bits (a DC code and an AC code), so a
  // stream of n bytes holds at most 4n blocks.
  if (d.stream_bytes > 0 && blocks > 4 * static_cast<int64_t>(d.stream_bytes))
    bad_jpeg("a frame of " + num(d.width) + " x " + num(d.height) + " pixels needs at least " +
             num(ceil_div(blocks, 4)) + " bytes of image data, the stream has " + num(int64_t(d.stream_bytes)) +
             " bytes in all");
  // The planes are built in a local vector and stored only here, so a refusal above leaves the old
  // planes in place.
  d.max_h = max_h;
  d.max_v = max_v;
  d.planes = std::move(planes);
  d.made = false;
}

// Holds the coefficients of every block of the plane's MCU grid.
void allocate(Jpegdata::plane& p) {
  // Unlike blocks_x and blocks_y this includes the padding blocks, since an interleaved scan
  // delivers them too. Each strip is one MCU row and holds p.v rows of blocks.
  const std::size_t n = p.blocks_per_line() * static_cast<std::size_t>(p.strips_total) * p.v;
  p.blocks = Jpegdata::make_buffer<Jpegdata::plane::block_coefs>(n);
}

// Fills the eight-bit look-up below the node reached by the prefix of
// `depth` bits.
void fill_first8(Jpegdata::huffman_table& t, const bintree& node, int depth, uint32_t prefix) {
  switch (node.kind()) {
    // No code starts with this prefix, so its entries keep their initial value.
    case bintree_kind::Empty_b: return;
    case bintree_kind::Leaf_b: {
      if (depth == 0) return;  // a root leaf has no code
      const uint32_t entry = Jpegdata::huffman_table::leaf_entry | static_cast<uint32_t>(depth) << 8 |
                             static_cast<uint32_t>(node.leaf() & 0xff);
      // A code shorter than eight bits owns every entry that begins with it. The code 101 (depth
      // 3, prefix 5) fills 5 << 5 = 160 up to 191, whatever the five bits after it are.
      const uint32_t first = prefix << (8 - depth);
      for (uint32_t i = 0; i < (1u << (8 - depth)); ++i) t.first8[first + i] = entry;
      return;
    }
    case bintree_kind::Node_b:
      // Still a node after eight bits: the codes below are longer. The entry stores the index the
      // subtree is about to get in t.deep, so it must be computed before the push.
      if (depth == 8) {
        t.first8[prefix] = Jpegdata::huffman_table::deep_entry | static_cast<uint32_t>(t.deep.size());
        t.deep.push_back(node);
        return;
      }
      fill_first8(t, node.left(), depth + 1, prefix << 1);
      fill_first8(t, node.right(), depth + 1, prefix << 1 | 1);
  }
}

}  // namespace

// Reads and checks all header fields before it changes the state. The order of the components here
// becomes the shared index of d.quant_mapping and d.planes, which processScanHeader relies on.
frame_header processSOF(jpegdata& d, const std::string& content) {
  if (content.size() < 6) bad_jpeg("the frame header is cut short");
  const int precision = byte_at(content, 0);
  // Two-byte numbers are stored high byte first: 0x01 0xe0 is 480.
  const int height = byte_at(content, 1) << 8 | byte_at(content, 2);
  const int width = byte_at(content, 3) << 8 | byte_at(content, 4);
  const int nf = byte_at(content, 5);
  Bytestream::bytestream r = Bytestream::create_bytestream(content);
  Bytestream::take_bytestream(r, 6);
  // Each component takes three bytes, so three of them need 15 in all. Checking here keeps the
  // loop below from running past the end.
  if (content.size() < 6 + 3 * static_cast<std::size_t>(nf))
    bad_jpeg("the frame header is cut short: " + num(nf) + " components announced");
  std::vector<component> comps;
  for (int i = 0; i < nf; ++i) {
    const std::string c = Bytestream::take_bytestream(r, 3);
    comps.push_back(component{byte_at(c, 0), byte_at(c, 1), byte_at(c, 2)});
  }
  if (precision != 8) bad_jpeg("samples of " + num(precision) + " bits are not supported, only 8");
  if (nf != 1 && nf != 3)
    bad_jpeg(num(nf) + " components are not supported, only 1 (grey) or 3 (YCbCr)");
  if (width == 0) bad_jpeg("the frame has the width 0");
  if (height == 0) bad_jpeg("a frame height given after the scan (height 0) is not supported");
  for (const component& c : comps) {
    const int h = c.sampling >> 4, v = c.sampling & 15;
    // A factor of 0 must not reach make_planes, which takes remainders and quotients by these
    // factors. A single component is checked as well, although its factors are not used there.
    if (h < 1 || h > 4 || v < 1 || v > 4)
      bad_jpeg("the sampling factors " + num(h) + "x" + num(v) + " of component " + num(c.component_id) +
               " are outside 1 to 4");
  }
  for (const component& c : comps)
    if (c.quant_selector > 3)
      bad_jpeg("the frame header gives component " + num(c.component_id) + " quantisation table " +
               num(c.quant_selector) + "; tables are numbered 0 to 3");
  // The product is taken in 64 bits because 65535 * 65535 does not fit a 32-bit int.
  if (int64_t{width} * height > max_pixels)
    bad_jpeg("a picture of " + num(width) + " x " + num(height) + " pixels is larger than the limit of " +
             num(max_pixels) + " pixels");
  d.width = width;
  d.height = height;
  // The old scan refers to planes by index, and make_planes is about to replace them.
  d.scan = Jpegdata::scan_state{};
  // Reads d.width and d.height, so both must be set before this call.
  make_planes(d, comps);
  d.pixels = Jpegdata::picture{width, height, {}};
  // The full picture, three bytes per pixel, is reserved only when neither a sink nor deferral is
  // set.
  if (!d.sink && !d.defer) d.pixels.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // Must copy before the next line moves comps away.
  d.quant_mapping = comps;
  return frame_header{height, width, std::move(comps)};
}

// A segment may hold several tables back to back. Each is appended to d.quant_tables, so a number
// defined again adds an entry instead of overwriting the earlier one.
std::vector<quant_matrix> processQuantizationContent(jpegdata& d, const std::string& content) {
  if (content.empty()) bad_jpeg("segment ff db (quantisation tables) holds no table");
  std::vector<quant_matrix> out;
  std::size_t pos = 0;
  while (pos < content.size()) {
    const int info = byte_at(content, pos++);
    // The high four bits give the entry size, the low four the table number: 0x11 is table 1 with
    // two-byte entries, 128 bytes long.
    const int precision = info >> 4;
    if (precision > 1) bad_jpeg("a quantisation table of precision " + num(precision) + " (only 0 and 1 exist)");
    if ((info & 15) > 3)
      bad_jpeg("segment ff db (quantisation tables) defines table " + num(info & 15) + "; tables are numbered 0 to 3");
    const std::size_t n = precision == 0 ? 64 : 128;
    if (content.size() - pos < n) bad_jpeg("a quantisation table is cut short");
    quant_matrix m{};
    for (int k = 0; k < 64; ++k) {
      const int v = precision == 0 ? byte_at(content, pos + k)
                                   : byte_at(content, pos + 2 * k) << 8 | byte_at(content, pos + 2 * k + 1);
      // Entries stay in stream order, eight to a row: the entry k = 10 lands in row 1, column 2.
      // Nothing here undoes the zigzag order of JPEG.
      m[k / 8][k % 8] = v;
    }
    pos += n;
    d.quant_tables.emplace_back(info & 15, m);
    out.push_back(m);
  }
  return out;
}

// Puts the symbol at the leftmost free place len levels down and returns whether it fitted, with
// the resulting tree. Only the nodes along the path are built anew. Two symbols of length 2 and
// then one of length 3 get the codes 00, 01 and 100, the canonical order JPEG prescribes. Symbols
// must arrive by ascending length.
std::pair<bool, bintree> bitsFromLength(const bintree& t, int symbol, int len) {
  if (len == 0) {
    if (t.kind() == bintree_kind::Empty_b) return {true, Mbintree::Leaf_b(symbol)};
    return {false, t};
  }
  switch (t.kind()) {
    case bintree_kind::Empty_b: {
      auto [placed, sub] = bitsFromLength(Mbintree::Empty_b, symbol, len - 1);
      return {placed, Mbintree::Node_b(std::move(sub), Mbintree::Empty_b)};
    }
    // A leaf above the wanted level blocks it, since no code may begin with another code.
    case bintree_kind::Leaf_b: return {false, t};
    case bintree_kind::Node_b: break;
  }
  // While the right side is empty the left may still have room, so it is tried first, and the
  // right side is opened only when the left refuses.
  if (t.right().kind() == bintree_kind::Empty_b) {
    auto [p, left] = bitsFromLength(t.left(), symbol, len - 1);
    if (p) return {true, Mbintree::Node_b(std::move(left), Mbintree::Empty_b)};
    auto [p2, right] = bitsFromLength(Mbintree::Empty_b, symbol, len - 1);
    return {p2, Mbintree::Node_b(std::move(left), std::move(right))};
  }
  // The right side was opened because the left was full, and a full side has no room for longer
  // codes either, so only the right is searched.
  auto [p, right] = bitsFromLength(t.right(), symbol, len - 1);
  return {p, Mbintree::Node_b(t.left(), std::move(right))};
}

// Walks the lengths upwards, as bitsFromLength needs. Index l stands for codes of l + 1 bits, and
// the shorter of counts and symbols ends each loop.
bintree createHuffmanBinTree(const std::array<int, 16>& counts, const std::vector<std::vector<int>>& symbols) {
  bintree t;
  for (int l = 0; l < 16; ++l) {
    if (static_cast<std::size_t>(l) >= symbols.size()) break;
    for (int i = 0; i < counts[l] && static_cast<std::size_t>(i) < symbols[l].size(); ++i)
      t = bitsFromLength(t, symbols[l][i], l + 1).second;
  }
  return t;
}

// Derives the look-ups from the tree: first8 with its deep subtrees, fast for whole codes within
// fast_bits, and coef for codes whose value bits fit in as well.
Jpegdata::huffman_table make_huffman_table(bintree tree) {
  using table = Jpegdata::huffman_table;
  table t;
  t.tree = std::move(tree);
  fill_first8(t, t.tree, 0, 0);
  constexpr int fb = table::fast_bits;
  for (uint32_t bits = 0; bits < (1u << fb); ++bits) {
    const bintree* at = &t.tree;
    int len = 0;
    // Follows the pattern from its highest bit, as the stream delivers it. The limit on len keeps
    // the shift count from going negative.
    while (at->kind() == bintree_kind::Node_b && len < fb) {
      at = (bits >> (fb - 1 - len) & 1) == 0 ? &at->left() : &at->right();
      ++len;
    }
    // A root leaf has no code: its symbol is not looked up by bits.
    if (at->kind() != bintree_kind::Leaf_b || len == 0) continue;
    const int symbol = at->leaf() & 0xff;
    t.fast[bits] = static_cast<uint16_t>(len << 8 | symbol);
    const int size = symbol & 15, run = symbol >> 4;
    // With size 0 no value bits follow, and with len + size above fast_bits some lie outside the
    // pattern. In both cases coef keeps its initial entry.
    if (size == 0 || len + size > fb) continue;
    // The shift drops the bits after the value, the mask drops the code before it.
    const auto v = static_cast<int64_t>(bits >> (fb - len - size) & ((1u << size) - 1));
    const auto value = static_cast<int32_t>(decodenumber(size, v));
    // Packs the value into the upper 16 bits, the run from bit 8 and the total bits used into the
    // low byte. Value -3, run 2 and 5 bits give 0xfffd0205. Shifting as unsigned keeps the pattern
    // of a negative value.
    t.coef[bits] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | run << 8 | (len + size);
  }
  return t;
}

std::vector<bintree> processHuffmanContent(jpegdata& d, const std::string& content) {
  if (content.empty()) bad_jpeg("segment ff c4 (Huffman tables) holds no table");
  std::vector<bintree> out;
  std::size_t pos = 0;
  while (pos < content.size()) {
    // One byte for class and number, then sixteen counts.
    if (content.size() - pos < 17) bad_jpeg("a Huffman table is cut short");
    // The whole byte is kept as the table's key: AC table 1 is 0x11 = 17, which is why
    // processScanHeader adds 16 to AC numbers.
    const int id = byte_at(content, pos);
    if (id >> 4 > 1)
      bad_jpeg("segment ff c4 (Huffman tables) defines a table of class " + num(id >> 4) +
               "; the classes are 0 (DC) and 1 (AC)");
    if ((id & 15) > 3)
      bad_jpeg("segment ff c4 (Huffman tables) defines " + std::string(id >> 4 == 0 ? "DC" : "AC") + " table " +
               num(id & 15) + "; tables are numbered 0 to 3");
    std::array<int, 16> counts{};
    std::size_t total = 0;
    for (int l = 0; l < 16; ++l) {
      counts[l] = byte_at(content, pos + 1 + l);
      total += counts[l];
    }
    pos += 17;
    if (content.size() - pos < total) bad_jpeg("a Huffman table is cut short: " + num(int64_t(total)) + " symbols announced");
    std::vector<std::vector<int>> symbols(16);
    // The symbols follow grouped by code length: with counts 0, 2, 1 the first two bytes have
    // 2-bit codes and the third a 3-bit code.
    for (int l = 0; l < 16; ++l)
      for (int i = 0; i < counts[l]; ++i) symbols[l].push_back(byte_at(content, pos++));
    bintree tree = createHuffmanBinTree(counts, symbols);
    out.push_back(tree);
    d.huffman_tables.emplace_back(id, make_huffman_table(std::move(tree)));
  }
  return out;
}

void processRestartInterval(jpegdata& d, const std::string& content) {
  if (content.size() < 2) bad_jpeg("the restart interval is cut short");
  d.restart_interval = byte_at(content, 0) << 8 | byte_at(content, 1);
}

void processScanHeader(jpegdata& d, const std::string& content) {
  // processSOF refuses a width of 0, so 0 here means that no frame header was accepted.
  if (d.width == 0) bad_jpeg("a scan header comes before the frame header");
  if (content.empty()) bad_jpeg("the scan header is cut short");
  const int ns = byte_at(content, 0);
  if (ns < 1 || ns > 4) bad_jpeg("a scan of " + num(ns) + " components");
  if (content.size() < 1 + 2 * static_cast<std::size_t>(ns)) bad_jpeg("the scan header is cut short");
  Jpegdata::scan_state s;
  int blocks_per_mcu = 0;
  for (int i = 0; i < ns; ++i) {
    const int id = byte_at(content, 1 + 2 * i);
    const int tables = byte_at(content, 2 + 2 * i);
    int at = -1;
    // The position found, not the id, is stored, as it indexes d.planes too.
    for (std::size_t c = 0; c < d.quant_mapping.size(); ++c)
      if (d.quant_mapping[c].component_id == id) {
        at = static_cast<int>(c);
        break;
      }
    if (at < 0) bad_jpeg("the scan names component " + num(id) + ", which the frame does not have");
    for (const Jpegdata::scan_component& sc : s.comps)
      if (sc.comp == at) bad_jpeg("the scan names component " + num(id) + " twice");
    for (const auto& [kind, table] : {std::pair{"DC", tables >> 4}, std::pair{"AC", tables & 15}})
      if (table > 3)
        bad_jpeg("segment ff da (scan header) gives component " + num(id) + " " + kind + " table " + num(table) +
                 "; tables are numbered 0 to 3");
    s.comps.push_back(Jpegdata::scan_component{at, tables >> 4, 16 + (tables & 15)});
    blocks_per_mcu += d.planes[static_cast<std::size_t>(at)].h * d.planes[static_cast<std::size_t>(at)].v;
  }
  // A scan of one component is not interleaved and leaves out the padding blocks. At a width of 17
  // with h = max_h = 2 it has 3 blocks per row, while an interleaved scan has 2 MCUs of 2 blocks
  // each.
  if (ns == 1) {
    const Jpegdata::plane& p = d.planes[static_cast<std::size_t>(s.comps[0].comp)];
    s.mcus_x = p.blocks_x;
    s.mcus_y = p.blocks_y;
  } else {
    if (blocks_per_mcu > 10) bad_jpeg("a scan of " + num(blocks_per_mcu) + " blocks per MCU (at most 10)");
    s.mcus_x = ceil_div(d.width, 8 * d.max_h);
    s.mcus_y = ceil_div(d.height, 8 * d.max_v);
  }
  for (const Jpegdata::scan_component& sc : s.comps) {
    Jpegdata::plane& p = d.planes[static_cast<std::size_t>(sc.comp)];
    // Each plane takes one scan only. The flag belongs to the plane, and the next frame header
    // brings new planes.
    if (p.scanned)
      bad_jpeg("a second scan of component " + num(d.quant_mapping[static_cast<std::size_t>(sc.comp)].component_id));
    p.scanned = true;
    allocate(p);
  }
  s.active = true;
  d.scan = std::move(s);
}

}  // namespace Jpg_jpeg
