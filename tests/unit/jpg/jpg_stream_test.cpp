// Tests of the JPEG stream structure: cutting into segments, the header
// segments (frame, quantisation and Huffman tables), the code trees, the bit
// and byte readers, and the debug printers.
#include <gtest/gtest.h>

#include <random>

#include "../test_builders.hpp"
#include "io/jpg/bytestream.hpp"
#include "io/jpg/jpg.hpp"
#include "jpg_fixture.hpp"
#include "core/util/trace.hpp"

using jpg_fixture::cut;
using jpg_fixture::hex;
using test_builders::quiet_kind_and_text_of_failure;
using namespace Jpg_jpeg;

namespace {

// Leaves print as two hex digits and an empty place as `_`, so `[07,09]` is a root with symbol
// 0x07 under bit 0 and 0x09 under bit 1.
std::string tree_text(const Mbintree::bintree& t) { return Mbintree::string_of_bintree(Jpegdata::bytechar, t); }

// The tree of a Huffman table content (after the length field).
Mbintree::bintree table_tree(const std::string& content_hex) {
  // The state is thrown away after the call, so only the returned tree counts. `at(0)` throws if
  // the content yields no table, which makes a bad test string fail loudly.
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  return processHuffmanContent(d, hex(content_hex)).at(0);
}

}  // namespace

// ------------------------------------------------------------- segments

TEST(JpgSegments, CutByMarkersLengthsAndStuffing) {
  // The expected text gives marker/length/content in hex, with ` | ` between segments. A marker
  // without a length field carries two blanks there, hence `2020` (0x20 is a blank). Image data
  // has neither marker nor length, hence the leading `//`.
  struct Case {
    const char* data;
    const char* segments;
  } cases[] = {
      {"", ""},
      {"ff d8 ff d9", "ffd8/2020/ | ffd9/2020/"},
      // Stuffed bytes stand for one 0xFF each, also at the start of the data.
      {"ab ff 00 cd ff d9", "//abffcd | ffd9/2020/"},
      {"ff 00 12 ff d9", "//ff12 | ffd9/2020/"},
      // A restart marker is a segment of its own between the image data.
      {"12 34 ff d3 56 ff d9", "//1234 | ffd3/2020/ | //56 | ffd9/2020/"},
      // Fill bytes before a marker are passed over.
      {"ff ff ff d9", "ffd9/2020/"},
      // Comments and application segments are cut by their length, so their
      // content is never taken for markers or image data.
      {"ff fe 00 05 ff d9 00 ff d9", "fffe/0005/ffd900 | ffd9/2020/"},
      {"ff e1 00 04 ab cd ff d9", "ffe1/0004/abcd | ffd9/2020/"},
      {"ff db 00 02 ff d9", "ffdb/0002/ | ffd9/2020/"},
      // Nothing after the end of the image is read; a lone 0xFF at the end
      // of the data is dropped.
      {"ff d9 ff db 00", "ffd9/2020/"},
      {"12 ff", "//12"},
  };
  for (const Case& c : cases) EXPECT_EQ(cut(hex(c.data)), c.segments) << c.data;
}

// The length field counts its own two bytes, so 2 is the smallest valid value and means empty
// content. In the last case 0x0010 is 16, which leaves 14 content bytes announced while only `01
// 02` follow.
TEST(JpgSegments, LengthsOutsideTheDataAreFehler) {
  struct Case {
    const char* data;
    const char* failure;
  } cases[] = {
      {"ff db", "Types.Fehler: JPEG: the stream ends inside the length of segment ff db"},
      {"ff d8 ff c4 00", "Types.Fehler: JPEG: the stream ends inside the length of segment ff c4"},
      {"ff db 00 01", "Types.Fehler: JPEG: segment ff db has the length 1, below 2"},
      {"ff db 00 00 ff d9", "Types.Fehler: JPEG: segment ff db has the length 0, below 2"},
      {"ff db 00 10 01 02", "Types.Fehler: JPEG: segment ff db is cut short: 14 bytes announced, 2 left"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { segmentize(hex(c.data)); }), c.failure) << c.data;
}

// The names depend on the two marker bytes alone. A pair that does not start with 0xFF is called
// image data, but an empty marker is not: it gets `<?>`, like the markers without a name here.
TEST(JpgSegments, MarkerNamesAndNumbers) {
  EXPECT_EQ(get_marker_name(hex("ff c0")), "Start of Frame");
  EXPECT_EQ(get_marker_name(hex("ff c4")), "Define Huffman Table");
  EXPECT_EQ(get_marker_name(hex("ff e0")), "Application Default Header");
  EXPECT_EQ(get_marker_name(hex("12 34")), "Image Data");
  EXPECT_EQ(get_marker_name(hex("ff c2")), "<?>");
  EXPECT_EQ(get_marker_name(hex("ff 00")), "<?>");
  EXPECT_EQ(get_marker_name(""), "<?>");
  // The length is read with the high byte first: 1 * 256 + 2 = 258. An empty length, as image data
  // has it, counts as 0 and does not fail.
  EXPECT_EQ(int_of_segwidth(hex("01 02")), 258);
  EXPECT_EQ(int_of_segwidth(""), 0);
  EXPECT_EQ(str_splitat(2, "abc"), (std::pair<std::string, std::string>{"ab", "c"}));
  // A split point past the end is clamped and gives the whole text and an empty rest; only a
  // negative one fails.
  EXPECT_EQ(str_splitat(5, "abc"), (std::pair<std::string, std::string>{"abc", ""}));
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { str_splitat(-1, "abc"); }),
            "Invalid_argument: String.sub / Bytes.sub");
}

// -------------------------------------------------------------- frame

TEST(JpgFrame, HeaderFillsTheState) {
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  EXPECT_EQ(d.width, 0);
  // A fresh state already holds a picture of one pixel although its width and height are 0. The
  // picture's size therefore does not tell whether a frame has been read.
  EXPECT_EQ(d.pixels.width * d.pixels.height, 1);
  // The content is the sample precision (08), the height (00 02), the width (00 06) and the
  // component count (03), then three bytes per component: id, sampling factors, quantisation
  // table. The height comes before the width.
  const frame_header f = processSOF(d, hex("08 00 02 00 06 03 01 22 00 02 11 01 03 11 01"));
  EXPECT_EQ(f.height, 2);
  EXPECT_EQ(f.width, 6);
  ASSERT_EQ(f.components.size(), 3u);
  // Both sampling factors stay packed in one byte, the horizontal one in the high four bits: 0x22
  // is 2x2. The debug printers show the same byte in decimal, as 34.
  EXPECT_EQ(f.components[0].sampling, 0x22);
  EXPECT_EQ(f.components[2].component_id, 3);
  EXPECT_EQ(f.components[2].quant_selector, 1);
  EXPECT_EQ(d.width, 6);
  EXPECT_EQ(d.height, 2);
  EXPECT_EQ(d.quant_mapping.size(), 3u);
  // The header alone makes the state allocate the picture: 6 * 2 pixels with 3 values each, 36 in
  // all. This is why the size checks in the next tests have to come before any image data is read.
  EXPECT_EQ(d.pixels.rgb.size(), 6u * 2 * 3);
}

// Sampling byte 0x51 means 5x1. With 0x32 and 0x21 the largest horizontal factor is 3, which 2
// does not divide. 65535 x 65535 is 4,294,836,225 pixels, more than a signed 32-bit product can
// hold, so that case also guards the arithmetic of the limit.
TEST(JpgFrame, UnreadableFramesAreFehler) {
  struct Case {
    const char* content;
    const char* failure;
  } cases[] = {
      {"08 00 02 00", "JPEG: the frame header is cut short"},
      {"08 00 02 00 06 03 01 22 00 02 11 01", "JPEG: the frame header is cut short: 3 components announced"},
      {"0c 00 02 00 06 01 01 11 00", "JPEG: samples of 12 bits are not supported, only 8"},
      {"08 00 02 00 06 00", "JPEG: 0 components are not supported, only 1 (grey) or 3 (YCbCr)"},
      {"08 00 02 00 06 04 01 11 00 02 11 00 03 11 00 04 11 00",
       "JPEG: 4 components are not supported, only 1 (grey) or 3 (YCbCr)"},
      {"08 00 02 00 00 01 01 11 00", "JPEG: the frame has the width 0"},
      {"08 00 00 00 06 01 01 11 00", "JPEG: a frame height given after the scan (height 0) is not supported"},
      {"08 00 02 00 06 03 01 51 00 02 11 01 03 11 01", "JPEG: the sampling factors 5x1 of component 1 are outside 1 to 4"},
      {"08 00 10 00 10 03 01 32 00 02 21 01 03 11 01",
       "JPEG: the sampling factors 2x1 of component 2 do not divide the largest ones (3x2): not supported"},
      {"08 ff ff ff ff 01 01 11 00", "JPEG: a picture of 65535 x 65535 pixels is larger than the limit of 50000000 pixels"},
  };
  for (const Case& c : cases) {
    // A new state per case keeps whatever a rejected header left behind from influencing the next
    // one.
    Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
    EXPECT_EQ(test_builders::quiet_text_of_failure([&] { processSOF(d, hex(c.content)); }), c.failure) << c.content;
  }
}

TEST(JpgFrame, ThePictureMustFitTheStream) {
  // 1000 x 1000 grey pixels are 15,625 blocks of at least two bits each:
  // 3,907 bytes at least.
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  // The size is set by hand because `processSOF` is called directly here. 15,625 blocks of two
  // bits are 31,250 bits or 3,906.25 bytes, so the bound is rounded up and 3906 is just too small.
  d.stream_bytes = 3906;
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { processSOF(d, hex("08 03 e8 03 e8 01 01 11 00")); }),
            "JPEG: a frame of 1000 x 1000 pixels needs at least 3907 bytes of image data, the stream has 3906 bytes "
            "in all");
  // The bound itself is accepted, and the same state can take a header after having rejected one.
  d.stream_bytes = 3907;
  EXPECT_EQ(processSOF(d, hex("08 03 e8 03 e8 01 01 11 00")).width, 1000);
}

// ------------------------------------------------------ quantisation tables

TEST(JpgQuant, EveryTableOfASegmentIsRead) {
  // The first byte of a table has the precision in its high four bits and the table number in the
  // low four. `10` is thus a table of 16-bit values with number 0, the same number as `t0`.
  std::string t0 = "00", t1 = "01", wide = "10";
  for (int k = 0; k < 64; ++k) {
    t0 += " " + jpg_fixture::unhex(std::string(1, static_cast<char>(k + 1)));
    t1 += " 07";
    wide += " 01 " + jpg_fixture::unhex(std::string(1, static_cast<char>(k)));  // 256 + k
  }
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  // The three strings are joined without a blank between them, so `hex` has to pair digits
  // regardless of spacing. The tables take 65, 65 and 129 bytes, and the reader must step by the
  // right size to find the third.
  const auto ms = processQuantizationContent(d, hex(t0 + t1 + wide));
  ASSERT_EQ(ms.size(), 3u);
  ASSERT_EQ(d.quant_tables.size(), 3u);
  // Value k in stored order at row k div 8, column k mod 8.
  EXPECT_EQ(ms[0][0][0], 1);
  // Stored value 8 is the first of the second row and was written as 8 + 1 = 9. The rows are plain
  // runs of eight in stored order; no zigzag reordering happens at this point.
  EXPECT_EQ(ms[0][1][0], 9);
  EXPECT_EQ(ms[0][7][7], 64);
  EXPECT_EQ(ms[1][3][4], 7);
  // A table of 16-bit values keeps its table number as id.
  EXPECT_EQ(d.quant_tables[2].first, 0);
  EXPECT_EQ(ms[2][0][0], 256);
  EXPECT_EQ(ms[2][7][7], 256 + 63);
  // Of two tables with one id, the newer one is found.
  EXPECT_EQ(getfromdata(0, d.quant_tables)[0][0], 256);
  // An id without a table is a failure that names the id, not an empty or default table.
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { getfromdata(5, d.quant_tables); }), "getfromdata failed:5.");
}

TEST(JpgQuant, ShortOrUnknownTablesAreFehler) {
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { processQuantizationContent(d, hex("00 01 02 03")); }),
            "JPEG: a quantisation table is cut short");
  // Only one byte follows the table header here, yet the precision is what gets reported: it is
  // checked before the length, which depends on it.
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { processQuantizationContent(d, hex("20 01")); }),
            "JPEG: a quantisation table of precision 2 (only 0 and 1 exist)");
}

// -------------------------------------------------------- Huffman tables

TEST(JpgHuffman, TreesOfTheCodeCounts) {
  // Codes are handed out from the left, shorter lengths first. In the last case the counts 1 and 2
  // give symbol 01 the code 0, then 02 and 03 the codes 10 and 11. A single code of length 2
  // becomes 00 and leaves the other places empty.
  struct Case {
    const char* content;  // class/number, 16 counts, symbols
    const char* tree;
  } cases[] = {
      {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "_"},
      {"00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 09", "[07,09]"},
      // A third code of length 1 has no place: it is dropped.
      {"00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 09 0b", "[07,09]"},
      {"00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05", "[[05,_],_]"},
      {"00 01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 02 03", "[01,[02,03]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_text(table_tree(c.content)), c.tree) << c.content;
}

TEST(JpgHuffman, TheUsualLuminanceDcTableGetsTheStandardCodes) {
  const Mbintree::bintree t =
      table_tree("00 00 01 05 01 01 01 01 01 01 00 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b");
  // The counts are one code of two bits, five of three bits and one for each length from four to
  // nine, together the twelve symbols 0 to 11.
  const std::vector<std::pair<std::vector<int>, int>> codes = {
      {{0, 0}, 0},           {{0, 1, 0}, 1},          {{0, 1, 1}, 2},          {{1, 0, 0}, 3},
      {{1, 0, 1}, 4},        {{1, 1, 0}, 5},          {{1, 1, 1, 0}, 6},       {{1, 1, 1, 1, 0}, 7},
      {{1, 1, 1, 1, 1, 0}, 8}, {{1, 1, 1, 1, 1, 1, 0}, 9}, {{1, 1, 1, 1, 1, 1, 1, 0}, 10},
      {{1, 1, 1, 1, 1, 1, 1, 1, 0}, 11}};
  for (const auto& [bits, symbol] : codes) EXPECT_EQ(Mbintree::getLeaf_bintree(t, bits), symbol);
  // The look-up by eight bits gives the same symbols; the nine-bit code
  // continues in the tree.
  const Jpegdata::huffman_table ht = make_huffman_table(t);
  for (const auto& [bits, symbol] : codes) {
    // Two zero bytes hold the longest code of nine bits and leave at least seven bits of padding,
    // so the look-up by eight bits has enough data for the short codes.
    std::string data(2, '\0');
    // Bit i goes into byte i / 8, highest bit first. The nine-bit code becomes the bytes ff 00,
    // which the plain reader must take as they are and not as a stuffed 0xFF.
    for (std::size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) data[i / 8] = static_cast<char>(data[i / 8] | (0x80 >> (i % 8)));
    Bitstream::bitstream r(data);
    EXPECT_EQ(decode_symbol(ht, r), symbol);
    // Looking at eight bits must not consume eight: after the code 00 the reader still has 14 of
    // its 16 bits.
    EXPECT_EQ(r.bits_left(), 16 - bits.size());
  }
}

TEST(JpgHuffman, EveryTableOfASegmentIsReadAndTheNewestUsed) {
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  // The second table starts directly after the last symbol of the first, so its place depends on
  // the sum of the first table's counts, here 2.
  const auto trees = processHuffmanContent(
      d, hex("00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 09 "
             "11 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05"));
  ASSERT_EQ(trees.size(), 2u);
  ASSERT_EQ(d.huffman_tables.size(), 2u);
  // The whole first byte serves as id, class and number together: 0x11 is 17. Tables of different
  // classes with the same number therefore do not collide.
  EXPECT_EQ(d.huffman_tables[1].first, 17);
  processHuffmanContent(d, hex("00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04"));
  EXPECT_EQ(tree_text(getfromdata(0, d.huffman_tables).tree), "[04,_]");
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { processHuffmanContent(d, hex("00 01 00")); }),
            "JPEG: a Huffman table is cut short");
  EXPECT_EQ(test_builders::quiet_text_of_failure(
                [&] { processHuffmanContent(d, hex("00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07")); }),
            "JPEG: a Huffman table is cut short: 2 symbols announced");
}

TEST(JpgHuffman, TreeLookupAndPrinter) {
  using namespace Mbintree;
  // Symbol 7 has the code 0 and symbol 9 the code 10, while 11 leads to an empty place.
  const bintree t = Node_b(Leaf_b(7), Node_b(Leaf_b(9), Empty_b));
  EXPECT_EQ(string_of_bintree([](int v) { return std::to_string(v); }, t), "[7,[9,_]]");
  const bintree two = Node_b(Leaf_b(7), Leaf_b(9));
  EXPECT_EQ(getLeaf_bintree(two, {1}), 9);
  // Stopping at an inner node and running into an empty place give the same message, "Too few
  // Bits"; bits left over at a leaf give "Too many Bits".
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { getLeaf_bintree(two, {}); }),
            "Failure: <getLeaf_bintree> Too few Bits!");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { getLeaf_bintree(two, {1, 0}); }),
            "Failure: <getLeaf_bintree> Too many Bits!");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { getLeaf_bintree(t, {1, 1}); }),
            "Failure: <getLeaf_bintree> Too few Bits!");
  // Insertion reports whether the symbol found a place.
  EXPECT_FALSE(bitsFromLength(two, 3, 1).first);
  // An empty tree takes the symbol at its root. A lone leaf refuses it, because an occupied place
  // is not overwritten or split.
  EXPECT_TRUE(bitsFromLength(Empty_b, 3, 0).first);
  EXPECT_FALSE(bitsFromLength(Leaf_b(1), 3, 0).first);
}

// ---------------------------------------------------- bit and byte readers

TEST(JpgReaders, BitsMostSignificantFirst) {
  const std::string a5 = hex("a5");
  Bitstream::bitstream r(a5);
  std::string bits;
  for (int i = 0; i < 8; ++i) bits += static_cast<char>('0' + Bitstream::take1_bitstream(r));
  EXPECT_EQ(bits, "10100101");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Bitstream::take1_bitstream(r); }),
            "Invalid_argument: index out of bounds");
  Bitstream::bitstream r2(a5);
  // 0xa5 is 1010 0101: the first three bits 101 are 5, and the remaining 00101 are 5 again.
  EXPECT_EQ(Bitstream::take_bitstream(r2, 3), 5u);
  EXPECT_EQ(Bitstream::take_bitstream(r2, 5), 5u);
  Bitstream::bitstream empty("");
  // A count of zero or less takes nothing and gives 0, even when no bits are left.
  EXPECT_EQ(Bitstream::take_bitstream(empty, 0), 0u);
  EXPECT_EQ(Bitstream::take_bitstream(empty, -3), 0u);
  const std::string wide = hex("ff 00 ff 00 ff");
  Bitstream::bitstream r3(wide);
  // One call can return more than 32 bits, and the plain reader keeps the 00 after an FF as data.
  EXPECT_EQ(Bitstream::take_bitstream(r3, 40), 0xff00ff00ffu);
}

TEST(JpgReaders, BitsTakenInAnyPiecesAreTheBitsOfTheBytes) {
  // Random bytes of many lengths (a quarter of them 0xFF), taken in pieces
  // of 0 to 32 bits, by take_bitstream and, while 32 bits are left, by the
  // quick look and drop, from the bytes themselves and from the bytes
  // stuffed as a stream holds them (a 00 after each FF): every piece is the
  // bits at its place, and the last bit past the end fails.
  std::mt19937_64 rng(5);
  // Lengths 0 to 79 each come up twice, first as plain bytes and then stuffed. The fixed seed
  // makes a failing round repeatable.
  for (int round = 0; round < 160; ++round) {
    const int len = round / 2;
    const bool stuffed = round % 2 == 1;
    std::string data;
    for (int i = 0; i < len; ++i) data += static_cast<char>(rng() % 4 == 0 ? 0xff : rng() & 0xff);
    std::string in_stream;
    for (const char c : data) {
      in_stream += c;
      if (static_cast<uint8_t>(c) == 0xff) in_stream += '\0';
    }
    // This is the reference the reader is compared with: it computes a bit from its position
    // alone, highest bit of each byte first, and always on the data without stuffing.
    const auto bit_at = [&](uint64_t i) { return static_cast<uint8_t>(data[i / 8]) >> (7 - i % 8) & 1; };
    // The stuffed reader is given the number of data bytes, not the longer length of the stream,
    // so `bits_left` counts the same bits in both modes.
    Bitstream::bitstream r =
        stuffed ? Bitstream::bitstream::stuffed(in_stream, data.size()) : Bitstream::bitstream(data);
    uint64_t at = 0;
    while (true) {
      const int n = static_cast<int>(rng() % 33);
      // The loop ends once a piece would run past the end. Fewer than 32 bits are left then, and
      // they are taken one by one below.
      if (at + n > 8u * len) break;
      uint64_t want = 0;
      for (int i = 0; i < n; ++i) want = want << 1 | bit_at(at + i);
      uint64_t got;
      // The quick way is used only with at least 32 bits left. One `ready32` is enough for a piece
      // of up to 32 bits; `look` is not called for zero bits, whereas `drop(0)` is and must change
      // nothing.
      if (r.bits_left() >= 32 && rng() % 2 == 0) {
        r.ready32();
        got = n == 0 ? 0 : r.look(n);
        r.drop(n);
      } else {
        got = Bitstream::take_bitstream(r, n);
      }
      ASSERT_EQ(got, want) << len << " bytes, " << n << " bits at " << at;
      at += n;
      ASSERT_EQ(r.bits_left(), 8u * len - at);
    }
    for (; at < 8u * len; ++at) ASSERT_EQ(Bitstream::take1_bitstream(r), bit_at(at));
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Bitstream::take1_bitstream(r); }),
              "Invalid_argument: index out of bounds");
  }
}

TEST(JpgReaders, BytesForwardOnly) {
  Bytestream::bytestream r = Bytestream::create_bytestream(hex("01 02 03 04"));
  EXPECT_EQ(Bytestream::take_bytestream(r, 3), hex("01 02 03"));
  EXPECT_EQ(r.pos, 3u);
  // The copy has a position of its own: reading the last byte from it below leaves `r` at 3.
  Bytestream::bytestream copy = Bytestream::copy_bytestream(r);
  // One byte is left and two are asked for. The read fails as a whole and does not move the
  // position, so the reader stays usable.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Bytestream::take_bytestream(r, 2); }),
            "Invalid_argument: String.sub / Bytes.sub");
  EXPECT_EQ(r.pos, 3u);
  EXPECT_EQ(Bytestream::take_bytestream(copy, 1), hex("04"));
  EXPECT_EQ(r.pos, 3u);
}

// --------------------------------------------------------- debug printers

TEST(JpgPrinters, StateAndSegments) {
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  // Trace output is buffered. Flushing before the capture keeps older text out of it, and flushing
  // before the captured text is fetched makes sure the new text is in it.
  Trace::flush();
  testing::internal::CaptureStdout();
  // The description is the return value; the call only traces its own name to standard output.
  const std::string fresh = Jpegdata::string_of_jpegdata(d);
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "<string_of_jpegdata>\n");
  EXPECT_EQ(fresh, "Width: 0\nHeight: 0\nQuantMapping:\n");

  // The segments go into one state in stream order, since a later segment such as the scan relies
  // on the tables and the frame read before it.
  for (const segment& s : segmentize(Jpg::hacksample())) process_segment(d, s);
  Trace::flush();
  testing::internal::CaptureStdout();
  const std::string text = Jpegdata::string_of_jpegdata(d);
  Trace::flush();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(text.substr(0, text.find("Huffmantable ID: 0")),
            "Width: 6\nHeight: 2\n"
            "Huffmantable ID: 17->\n[[08,[00,07]],[[b8,[09,38]],[[39,76],[78,_]]]]\n"
            "Huffmantable ID: 1->\n[07,[0a,_]]\n"
            "Huffmantable ID: 16->\n[00,[[06,08],[[38,88],[b6,_]]]]\n");
  // the tables that follow are long: one row of them stands for the rest
  EXPECT_NE(text.find("Quant ID: 1->\n\t  1   1   1   1   1   1   1   1 \n"), std::string::npos);
  // The columns are component id, packed sampling factors and quantisation table: 34 is 0x22 (2x2)
  // and 17 is 0x11 (1x1).
  EXPECT_EQ(text.substr(text.find("QuantMapping:")), "QuantMapping:\n  1  34   0\n  2  17   1\n  3  17   1\n");

  Trace::flush();
  testing::internal::CaptureStdout();
  // The length 8224 in the expected text is just the two blanks read as a number: 0x2020 = 32 *
  // 256 + 32. The second segment has the form of image data, with an empty marker and length.
  println_segment(segment{hex("ff d8"), "  ", ""});
  println_segment(segment{"", "", hex("ab ff")});
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Marker:\nff d8 (Start of Image)\nLength:\n8224\nContent:\n\n\n"
            "Marker:\n (<?>)\nLength:\n0\nContent:\nab ff\n\n");
}

TEST(JpgPrinters, HandledSegments) {
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  const auto handled = process_segments(d, segmentize(Jpg::hacksample()));
  Trace::flush();
  testing::internal::CaptureStdout();
  println_segments2(handled);
  Trace::flush();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find("QuantizationMatrix")), "###<println_segments2>###\n12\nUnprocessedSegment\nUnprocessedSegment\n");
  // the dump of every segment is long; the segments that matter are picked out
  EXPECT_NE(out.find("StartOfFrame\n\t(h:2,w:6,qtbid:(1, 34, 0); (2, 17, 1); (3, 17, 1))\n"), std::string::npos);
  // This is the tree that the state printer above lists under ID 1.
  EXPECT_NE(out.find("HuffmanTree\n\t([07,[0a,_]])\n"), std::string::npos);
  // The picture is made once the scan is read, so the image data shows it.
  EXPECT_NE(out.find("ImageData\n\t[240   8   0] [167  48   0]"), std::string::npos);
}

TEST(JpgPrinters, TextAndSequenceOperations) {
  // The literal is split before the A because a hex escape would otherwise take it as another
  // digit. Bytes below 0x20 become a blank, those above 0x7F a dot, and 0x7F itself stays.
  EXPECT_EQ(replace32(std::string("\x1f\x7f\x80" "A", 4)), std::string(" \x7f.A"));
  EXPECT_EQ(pad_n(5, "ab"), "ab   ");
  // Padding only lengthens: a text already longer than the width is not cut.
  EXPECT_EQ(pad_n(1, "ab"), "ab");
  const auto text = [](const seq& s) {
    std::string out;
    for (seq_step st = s(); !seq_is_empty(st); st = st.next()) out += *st.elem;
    return out;
  };
  const seq taken = seq_take(2, seq_of_string("abcd"));
  EXPECT_EQ(text(taken), "ab");
  EXPECT_EQ(text(taken), "");  // one counter: a second traversal yields nothing
  const auto [front, back] = seq_splitat(3, seq_of_string("abcd"));
  EXPECT_EQ(text(front), "abc");
  EXPECT_EQ(text(back), "d");
  EXPECT_EQ(transpose(42), 42);
  Trace::flush();
  testing::internal::CaptureStdout();
  // Five printer calls give just two line breaks in all; the characters passed in do not appear in
  // the output.
  doubleprintln(seq_of_string("abc"));
  formattedprintseq(seq_of_string("abc"));
  formattedprintstr("abcdefghij", 3);
  formattedprintlnseq(seq_of_string("abc"));
  formattedprintlnstr("abc");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { formattedprintstr("abc", 0); }),
            "Invalid_argument: formattedprintstr: the width must be at least 1");
}
