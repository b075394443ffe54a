// Tests of the block decoding: the zigzag order, the inverse DCT and its
// exact sums, coded magnitudes, one block from its bits, and the colour
// conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "../test_builders.hpp"
#include "io/jpg/jpg_jpeg_internal.hpp"
#include "jpg_fixture.hpp"

using jpg_fixture::hex;
using test_builders::quiet_kind_and_text_of_failure;
using namespace Jpg_jpeg;

namespace {

// Bits written as '0' and '1' (other characters skipped), padded with ones
// to whole bytes as the end of a scan is.
std::string bits(const std::string& b) {
  std::string out;
  int n = 0, byte = 0;
  for (const char c : b) {
    if (c != '0' && c != '1') continue;
    byte = byte << 1 | (c - '0');
    if (++n == 8) {
      out += static_cast<char>(byte);
      n = byte = 0;
    }
  }
  if (n > 0) out += static_cast<char>(byte << (8 - n) | ((1 << (8 - n)) - 1));
  return out;
}

// The plain double sum of the inverse DCT, in the order that fixes it.
matrix8 direct_sum(const matrix8& f) {
  const matrix8& t = cosine_table();
  matrix8 s{};
  for (int b = 0; b < 8; ++b)
    for (int a = 0; a < 8; ++a) {
      double sum = 0.0;
      for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) sum = sum + ((f[u][v] * t[u][b]) * t[v][a]);
      s[a][b] = sum / 4.0;
    }
  return s;
}

bool same_bits(const matrix8& a, const matrix8& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

matrix8 idct_of(const std::vector<std::pair<int, int64_t>>& coefficients) {
  coeff_store c = newidct();
  for (const auto& [k, v] : coefficients) c.c[k] = v;
  return perform_idct(rearrange_using_zigzag(c));
}

// A state with a DC table 0 (00: 0, 01: 1, 10: 12), an AC table 0
// (000: end of block, 001: 01, 010: F0, 011: 53, 100: 0B) and the
// quantisation table q[k] = k + 1.
struct block_state {
  Jpegdata::jpegdata d = Jpegdata::newJPEGdata();
  Jpegdata::quant_matrix q{};
  block_state() {
    processHuffmanContent(d, hex("00 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 0c"
                                 "10 00 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 f0 53 0b"));
    for (int k = 0; k < 64; ++k) q[k / 8][k % 8] = k + 1;
  }
  std::pair<matrix8, int64_t> block(const std::string& b, int64_t d0, uint64_t* left = nullptr) {
    const std::string data = bits(b);
    Bitstream::bitstream r(data);
    auto out = buildMatrix(d, r, 0, 16, q, d0);
    if (left) *left = r.bits_left();
    return out;
  }
};

}  // namespace

// ------------------------------------------------------ zigzag and IDCT

TEST(JpgIdct, ConstantTables) {
  const auto& z = zigzag();
  EXPECT_EQ(z[0], (std::array<int, 8>{0, 1, 5, 6, 14, 15, 27, 28}));
  EXPECT_EQ(z[1], (std::array<int, 8>{2, 4, 7, 13, 16, 26, 29, 42}));
  EXPECT_EQ(z[7], (std::array<int, 8>{35, 36, 48, 49, 57, 58, 62, 63}));
  const matrix8& t = cosine_table();
  for (int n = 0; n < 8; ++n) EXPECT_EQ(t[0][n], 0.7071067811865475);
  EXPECT_EQ(t[1][0], 0.9807852804032304);
  EXPECT_EQ(t[4][0], 0.7071067811865476);
  EXPECT_EQ(normcoeff(0), 0.7071067811865475);
  for (const int k : {1, 7, -3}) EXPECT_EQ(normcoeff(k), 1.0);
}

TEST(JpgIdct, DcOnlyBlocks) {
  struct Case {
    int64_t dc;
    double sample;
  } cases[] = {{80, 9.999999999999998}, {1016, 126.99999999999997}, {-1024, -127.99999999999997}, {0, 0.0}};
  for (const Case& c : cases) {
    const matrix8 s = idct_of({{0, c.dc}});
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 8; ++b) EXPECT_EQ(s[a][b], c.sample) << c.dc;
  }
}

TEST(JpgIdct, FirstHorizontalFrequencyChangesAlongTheLine) {
  const matrix8 s = idct_of({{1, 100}});
  for (int a = 0; a < 8; ++a)
    for (int b = 1; b < 8; ++b) EXPECT_EQ(s[a][b], s[a][0]);
  EXPECT_GT(s[0][0], s[7][0]);
  EXPECT_EQ(s[0][0], -s[7][0]);
}

TEST(JpgIdct, SumsAreThoseOfTheDirectDoubleSumBitForBit) {
  // The transform works on the non-zero coefficients only and several
  // samples at a time; its results must be those of the plain sum.
  std::mt19937_64 rng(39);
  for (int it = 0; it < 3000; ++it) {
    matrix8 f{};
    const int nonzero = static_cast<int>(rng() % 65);
    for (int k = 0; k < nonzero; ++k)
      f[rng() % 8][rng() % 8] = static_cast<double>(static_cast<int64_t>(rng() % 4095) - 2047) * (1 + rng() % 30);
    ASSERT_TRUE(same_bits(perform_idct(f), direct_sum(f))) << "block " << it;
  }
}

// -------------------------------------------------------- coded numbers

TEST(JpgBlock, CodedMagnitudes) {
  const std::tuple<int, int64_t, int64_t> numbers[] = {{0, 0, 0},  {1, 0, -1},  {1, 1, 1},    {3, 2, -5},
                                                       {3, 5, 5}, {8, 0, -255}, {8, 255, 255}, {11, 0, -2047}};
  for (const auto& [s, v, value] : numbers) EXPECT_EQ(decodenumber(s, v), value) << s << " " << v;
  const std::tuple<int64_t, int64_t, int64_t> powers[] = {{2, 0, 1}, {2, -1, 0}, {0, 0, 0}, {0, 5, 0}, {3, 4, 81}};
  for (const auto& [b, e, p] : powers) EXPECT_EQ(Jpg_jpeg::pow(b, e), p) << b << "^" << e;
}

// ------------------------------------------------------------ one block

TEST(JpgBlock, DcPredictionAndEndOfBlock) {
  block_state st;
  // DC symbol 0 keeps the prediction; the first AC symbol ends the block.
  auto [s, d] = st.block("00 000", 10);
  EXPECT_EQ(d, 10);
  EXPECT_TRUE(same_bits(s, idct_of({{0, 10}})));
  // DC symbol 1 with the bit 0: the difference -1.
  auto [s2, d2] = st.block("01 0 000", 10);
  EXPECT_EQ(d2, 9);
  EXPECT_TRUE(same_bits(s2, idct_of({{0, 9}})));
}

TEST(JpgBlock, RunsOfZerosAndTheEndOfTheBlock) {
  block_state st;
  // F0 at position 1 passes over 16 positions; 01 with the bit 1 then
  // stores 1 x q[17] at position 17.
  auto [s, d] = st.block("00 010 001 1 000", 0);
  EXPECT_TRUE(same_bits(s, idct_of({{17, 18}})));
  // Three F0 reach position 49, thirteen 01 fill 49 to 61; 53 at 62 reads
  // its three value bits, stores nothing and ends the block.
  std::string b = "00 010 010 010";
  std::vector<std::pair<int, int64_t>> expected;
  for (int k = 49; k < 62; ++k) {
    b += " 001 1";
    expected.push_back({k, k + 1});
  }
  b += " 011 101 00000000";
  uint64_t left = 0;
  auto [s2, d2] = st.block(b, 0, &left);
  EXPECT_TRUE(same_bits(s2, idct_of(expected)));
  EXPECT_EQ(left, 8u + 3u);  // the eight zeros and the three bits of padding
}

TEST(JpgBlock, TheNewestTableOfAnIdIsUsed) {
  block_state st;
  processHuffmanContent(st.d, hex("00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"));  // 0: symbol 1
  auto [s, d] = st.block("0 1 000", 5);
  EXPECT_EQ(d, 6);
}

TEST(JpgBlock, BadCodesAndSizesAreFehler) {
  block_state st;
  struct Case {
    const char* bits;
    const char* failure;
  } cases[] = {
      {"10 000000000000 000", "Types.Fehler: JPEG: a DC difference of 12 bits (at most 11)"},
      {"00 100 00000000000", "Types.Fehler: JPEG: an AC coefficient of 11 bits (at most 10)"},
      {"11 000", "Types.Fehler: JPEG: the image data holds a code that its Huffman table does not have"},
      {"00 111 000", "Types.Fehler: JPEG: the image data holds a code that its Huffman table does not have"},
      {"", "Invalid_argument: index out of bounds"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { st.block(c.bits, 0); }), c.failure) << c.bits;
    // The same with more data after them, where the look-up tables read
    // the codes, and with enough for any block, where nothing checks the
    // end.
    if (*c.bits == '\0') continue;
    for (const std::size_t more : {64, 2000})
      EXPECT_EQ(quiet_kind_and_text_of_failure([&] { st.block(std::string(c.bits) + std::string(more, '0'), 0); }),
                c.failure)
          << c.bits << " and " << more << " bits more";
  }
  const std::string data = bits("00 000");
  Bitstream::bitstream r(data);
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { buildMatrix(st.d, r, 0, 17, st.q, 0); }),
            "Types.Fehler: getfromdata failed:17.");
}

namespace {

// The codes of a tree's symbols as texts of '0' and '1'.
void codes_of(const Mbintree::bintree& t, const std::string& prefix, std::map<int, std::string>& out) {
  switch (t.kind()) {
    case Mbintree::bintree_kind::Empty_b: return;
    case Mbintree::bintree_kind::Leaf_b: out[t.leaf()] = prefix; return;
    case Mbintree::bintree_kind::Node_b:
      codes_of(t.left(), prefix + "0", out);
      codes_of(t.right(), prefix + "1", out);
  }
}

// A table of the symbols with codes of the lengths given, in that order.
Jpegdata::huffman_table table_of(const std::vector<int>& symbols, const std::vector<int>& lengths) {
  std::array<int, 16> counts{};
  std::vector<std::vector<int>> by_length(16);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    ++counts[lengths[i] - 1];
    by_length[lengths[i] - 1].push_back(symbols[i]);
  }
  return make_huffman_table(createHuffmanBinTree(counts, by_length));
}

// One block read bit by bit through the code trees: the coefficients by
// zigzag position, dequantised.
std::array<int64_t, 64> block_bit_by_bit(Bitstream::bitstream& r, const Jpegdata::huffman_table& dc,
                                         const Jpegdata::huffman_table& ac, const std::array<int, 64>& q,
                                         int64_t& pred) {
  std::array<int64_t, 64> c{};
  const int s = getbitncodefromhufft(dc.tree, r);
  pred += s == 0 ? 0 : decodenumber(s, static_cast<int64_t>(Bitstream::take_bitstream(r, s)));
  c[0] = pred * q[0];
  for (int k = 1; k < 64; ++k) {
    const int sym = getbitncodefromhufft(ac.tree, r);
    if (sym == 0) break;
    if (sym > 15) k += sym >> 4;
    const int size = sym & 15;
    const auto v = static_cast<int64_t>(Bitstream::take_bitstream(r, size));
    if (k >= 64) break;
    c[k] = decodenumber(size, v) * q[k];
  }
  return c;
}

}  // namespace

TEST(JpgBlock, LongDataGivesTheBlocksOfTheCodeTrees) {
  // Random blocks under tables with codes of 2 to 16 bits (the look-up
  // tables cover up to 10) and 16-bit quantisation values, read by the
  // decoder and bit by bit through the trees: the same coefficients, the
  // same predictions, the same bits taken, up to the stream's last bits.
  std::mt19937_64 rng(71);
  const Jpegdata::huffman_table dc =
      table_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 12, 16});
  std::vector<int> ac_symbols = {0x00, 0xf0};
  for (int run = 0; run < 16; ++run)
    for (int size = 1; size <= 10; ++size) ac_symbols.push_back(run << 4 | size);
  std::shuffle(ac_symbols.begin() + 2, ac_symbols.end(), rng);
  std::swap(ac_symbols[1], ac_symbols[40]);  // the run of 16 zeros gets a long code
  std::vector<int> ac_lengths;
  for (const auto& [n, len] : {std::pair{2, 2}, {2, 3}, {4, 5}, {8, 7}, {16, 9}, {32, 11}, {64, 13}, {34, 16}})
    ac_lengths.insert(ac_lengths.end(), n, len);
  const Jpegdata::huffman_table ac = table_of(ac_symbols, ac_lengths);
  std::map<int, std::string> dc_codes, ac_codes;
  codes_of(dc.tree, "", dc_codes);
  codes_of(ac.tree, "", ac_codes);
  std::array<int, 64> q{};
  for (int& v : q) v = rng() % 8 == 0 ? 0 : static_cast<int>(1 + rng() % 65535);

  std::string b;
  const auto value_bits = [&](int size) {
    for (int i = 0; i < size; ++i) b += static_cast<char>('0' + rng() % 2);
  };
  constexpr int blocks = 400;
  for (int n = 0; n < blocks; ++n) {
    const int s = static_cast<int>(rng() % 12);
    b += dc_codes.at(s);
    value_bits(s);
    for (int k = 1; k < 64; ++k) {
      const int sym = rng() % 6 == 0 ? 0 : ac_symbols[1 + rng() % (ac_symbols.size() - 1)];
      b += ac_codes.at(sym);
      if (sym == 0) break;
      if (sym > 15) k += sym >> 4;
      value_bits(sym & 15);
      if (k >= 64) break;
    }
  }
  const std::string data = bits(b);
  Bitstream::bitstream fast(data), slow(data);
  int64_t pred_fast = 0, pred_slow = 0;
  const std::array<int, 64>& nat = detail::natural_of_zigzag();
  for (int n = 0; n < blocks; ++n) {
    double f[64];
    uint64_t mask = 0;
    detail::decode_coefficients(fast, dc, ac, q, pred_fast, f, mask);
    const std::array<int64_t, 64> want = block_bit_by_bit(slow, dc, ac, q, pred_slow);
    ASSERT_EQ(pred_fast, pred_slow) << "block " << n;
    ASSERT_EQ(fast.bits_left(), slow.bits_left()) << "block " << n;
    for (int k = 0; k < 64; ++k) {
      const bool set = (mask >> nat[k] & 1) != 0;
      ASSERT_EQ(set, want[k] != 0) << "block " << n << ", position " << k;
      if (set) {
        ASSERT_EQ(f[nat[k]], static_cast<double>(want[k])) << "block " << n << ", position " << k;
      }
    }
  }
  EXPECT_LT(fast.bits_left(), 8u);
}

// ------------------------------------------------------------ colours

TEST(JpgColour, PixelsOfSamples) {
  struct Case {
    double l, cr, cb;
    std::array<int, 3> rgb;
  } cases[] = {
      {9.999999999999998, 0.0, 0.0, {138, 138, 138}},
      {0.0, 50.0, 0.0, {198, 92, 128}},
      {-127.99999999999997, 0.0, 0.0, {0, 0, 0}},
      // Channels are rounded to the nearest value: the white of a block of
      // DC 1016 is 255, and the 110.8 of green here 111.
      {126.99999999999997, 0.0, 0.0, {255, 255, 255}},
      {0.0, 0.0, 50.0, {128, 111, 217}},
      // Samples beyond the 8-bit range are limited first, as djpeg's are.
      {200.0, 0.0, 0.0, {255, 255, 255}},
      {0.0, 300.0, 0.0, {255, 37, 128}},
  };
  for (const Case& c : cases) EXPECT_EQ(rgb_of_lcrcb(c.l, c.cr, c.cb), c.rgb) << c.l << " " << c.cr << " " << c.cb;
  const std::pair<double, int> clamps[] = {{255.5, 255}, {255.0, 255}, {254.99999999999997, 255}, {254.49, 254},
                                           {0.9, 1},     {0.49, 0},    {-0.5, 0},                  {127.5, 128}};
  for (const auto& [x, v] : clamps) EXPECT_EQ(Jpg_jpeg::clamp(x), v) << x;
}

TEST(JpgColour, WholeLinesGiveThePixelsOfSamples) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> sample(-160.0, 160.0);
  for (const int w : {1, 2, 7, 64, 101}) {
    std::vector<double> l(w), cr(w), cb(w);
    for (int x = 0; x < w; ++x) {
      l[x] = sample(rng);
      cr[x] = sample(rng);
      cb[x] = sample(rng);
    }
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * 3);
    detail::rgb_line(l.data(), cr.data(), cb.data(), w, out.data());
    for (int x = 0; x < w; ++x) {
      const auto p = rgb_of_lcrcb(l[x], cr[x], cb[x]);
      ASSERT_EQ((std::array<int, 3>{out[3 * x], out[3 * x + 1], out[3 * x + 2]}), p) << w << " " << x;
    }
  }
}
