// Tests of the block decoding: the zigzag order, the inverse DCT and its
// exact sums, coded magnitudes, one block from its bits, and the colour
// conversion.
#include <gtest/gtest.h>

#include <cstring>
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
  for (const Case& c : cases) EXPECT_EQ(quiet_kind_and_text_of_failure([&] { st.block(c.bits, 0); }), c.failure) << c.bits;
  const std::string data = bits("00 000");
  Bitstream::bitstream r(data);
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { buildMatrix(st.d, r, 0, 17, st.q, 0); }),
            "Types.Fehler: getfromdata failed:17.");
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
