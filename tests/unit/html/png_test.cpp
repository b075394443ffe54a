// The PNG and Base64 encoders. The files are also read back by Debian's
// pngcheck and by the PNG decoder of python3-png (/usr/bin/python3), which
// report the pixels they see.
#include "html/png.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"

namespace {

namespace fs = std::filesystem;

// Gives the n bytes from offset "from" as two-digit groups separated by blanks. A range that runs
// past the end is cut short, so a file that is too short shows up as a text mismatch and not as an
// invalid read.
std::string hex(const std::string& bytes, size_t from, size_t n) {
  std::string out;
  // Two digits, a blank and the terminating zero fill exactly four characters.
  char buf[4];
  for (size_t i = from; i < from + n && i < bytes.size(); ++i) {
    // Without the cast a byte such as 0x89 would be negative where char is signed and would print
    // as FFFFFF89, cut off by the small buffer.
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(bytes[i]));
    out += buf;
  }
  // Drops the last blank. The test is needed because pop_back on an empty string is undefined, and
  // the string is empty when "from" lies beyond the end.
  if (!out.empty()) out.pop_back();
  return out;
}

// Standard output of a command, and its exit status.
std::pair<std::string, int> run(const std::string& cmd) {
  std::string out;
  // Error output is merged into the same pipe, so that the message of a failing tool appears in
  // the test report.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {"", -1};
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Called only after the pipe has been read to its end; it waits for the command and delivers its
  // status.
  const int status = pclose(p);
  // A command ended by a signal has no exit code and is reported as -1, the same value as a pipe
  // that could not be opened.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The pixels as the Debian decoder reads them: "w h", then per row its runs
// of equal RGBA pixels as "rrggbbaa*count".
const char decoder[] = R"(
import sys, png
w, h, rows, info = png.Reader(filename=sys.argv[1]).asRGBA8()
print(w, h)
for row in rows:
    px = ['%02x%02x%02x%02x' % tuple(row[i:i + 4]) for i in range(0, len(row), 4)]
    runs, i = [], 0
    while i < len(px):
        j = i
        while j < len(px) and px[j] == px[i]:
            j += 1
        runs.append('%s*%d' % (px[i], j - i))
        i = j
    print(' '.join(runs))
)";

// Each test gets a new fixture and so its own scratch directory. SetUp places the decoder script
// there, and check() then writes a picture beside it and runs both tools on it, so check() depends
// on SetUp having run.
class ReadBack : public testing::Test {
 protected:
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
  // script before Python opens it. The same holds for the picture file in check().
  void SetUp() override { std::ofstream(dir_ / "decode.py") << decoder; }

  // pngcheck's verdict and the decoder's pixels of the bytes.
  std::string check(const std::string& name, const std::string& bytes) {
    const fs::path f = dir_ / name;
    std::ofstream(f, std::ios::binary) << bytes;
    const auto [verdict, status] = run("pngcheck -q " + f.string());
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a string.
    EXPECT_EQ(status, 0) << "pngcheck: " << verdict;
    const auto [pixels, st2] =
        run("/usr/bin/python3 " + (dir_ / "decode.py").string() + " " + f.string());
    EXPECT_EQ(st2, 0) << pixels;
    return pixels;
  }

  // Must stay declared before dir_: members are initialised in the order of declaration, and dir_
  // takes its path from this one.
  const test_builders::Scratch_dir scratch_{false, "velk-png"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(ReadBack, OnePixelIsSeventyThreeBytes) {
  const std::vector<int64_t> px{0x123456};
  const std::string b = Png::png(px, 1, 1);
  // 8 bytes of signature, 25 for IHDR, 28 for IDAT and 12 for IEND. The 16 data bytes of IDAT are
  // 2 of zlib header, 5 of block header, 5 for the row and 4 of checksum.
  EXPECT_EQ(b.size(), 73u);
  EXPECT_EQ(hex(b, 0, 8), "89 50 4E 47 0D 0A 1A 0A");
  EXPECT_EQ(
      hex(b, 8, 29),
      "00 00 00 0D 49 48 44 52 00 00 00 01 00 00 00 01 08 06 00 00 00 1F 15 C4 89 00 00 00 10");
  // IDAT: type, zlib header, the one final stored block of LEN 5.
  EXPECT_EQ(hex(b, 37, 16), "49 44 41 54 78 01 01 05 00 FA FF 00 12 34 56 FF");
  EXPECT_EQ(hex(b, 61, 12), "00 00 00 00 49 45 4E 44 AE 42 60 82");
  EXPECT_EQ(check("one.png", b), "1 1\n123456ff*1\n");
}

TEST_F(ReadBack, TwoByTwoIsNinetyOneBytes) {
  const std::vector<int64_t> px{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const std::string b = Png::png(px, 2, 2);
  // 8 + 25 + (12 + 34) + 12: only the IDAT data grows with the picture.
  EXPECT_EQ(b.size(), 91u);
  EXPECT_EQ(hex(b, 33, 4), "00 00 00 22");  // 2 * (4 * 2 + 6) + 6
  EXPECT_EQ(hex(b, 41, 2), "78 01");
  // A row is one filter byte and two pixels of four bytes, so LEN is 9, low byte first, followed
  // by its complement FFF6. The leading 00 says that more blocks follow.
  EXPECT_EQ(hex(b, 43, 5), "00 09 00 F6 FF");
  EXPECT_EQ(hex(b, 48, 9), "00 FF 00 00 FF 00 FF 00 FF");
  // The second row starts a block of its own, at 48 + 9, and its 01 marks the last block.
  EXPECT_EQ(hex(b, 57, 5), "01 09 00 F6 FF");
  EXPECT_EQ(hex(b, 62, 9), "00 00 00 FF FF FF FF FF FF");
  EXPECT_EQ(check("two.png", b), "2 2\nff0000ff*1 00ff00ff*1\n0000ffff*1 ffffffff*1\n");
  // Bits above the colour and negative entries keep their three low bytes.
  const std::vector<int64_t> high{0x7F123456, -1};
  EXPECT_EQ(check("high.png", Png::png(high, 2, 1)), "2 1\n123456ff*1 ffffffff*1\n");
}

TEST_F(ReadBack, RowsWiderThanAStoredBlockAreSplit) {
  const Png::picture_limit saved = Png::get_picture_limit();
  // The limit is a global setting. The default of 10000 would refuse the width used here, and the
  // old value is put back before the checks so that other tests do not see the raised one.
  Png::set_picture_limit({40000, 10});
  const int64_t w = 20000;  // 80001 bytes a row: two stored blocks
  std::vector<int64_t> px(static_cast<size_t>(w * 2), 0xFFFFFF);
  px[0] = 0xFF0000;
  px[static_cast<size_t>(w - 1)] = 0x00FF00;
  // Column 16383 of the second row takes the row bytes 65533 to 65536. A stored block holds at
  // most 65535 bytes, so two of the pixel's bytes end the first block and two begin the next.
  px[static_cast<size_t>(w + 16383)] = 0x0000FF;  // the pixel that crosses the block border
  const std::string b = Png::png(px, w, 2);
  Png::set_picture_limit(saved);
  // 57 bytes of signature and chunk framing, 2 of zlib header, two rows with two block headers
  // each, and 4 of checksum.
  EXPECT_EQ(b.size(), static_cast<size_t>(57 + 2 + 2 * (2 * 5 + 80001) + 4));
  EXPECT_EQ(check("wide.png", b),
            "20000 2\nff0000ff*1 ffffffff*19998 00ff00ff*1\n"
            "ffffffff*16383 0000ffff*1 ffffffff*3616\n");
}

TEST(Limits, PictureSizesAreBounded) {
  const std::vector<int64_t> px(4, 0);
  const auto failure = [&](int64_t w, int64_t h) {
    // Yields "no failure" when the call succeeds, so accepted and refused sizes can be compared in
    // the same way.
    return test_builders::text_of_failure([&] { Png::png(px, w, h); }, "no failure");
  };
  // The vector has only four entries, yet the message is about the size: the limit is checked
  // before any pixel is read.
  EXPECT_EQ(failure(10001, 1), "Bildgroesse 10001 x 1 nicht zugelassen (1 x 1 bis 10000 x 10000)");
  EXPECT_EQ(failure(1, 10001), "Bildgroesse 1 x 10001 nicht zugelassen (1 x 1 bis 10000 x 10000)");
  EXPECT_EQ(failure(0, 1), "Bildgroesse 0 x 1 nicht zugelassen (1 x 1 bis 10000 x 10000)");
  EXPECT_EQ(failure(2, 2), "no failure");
  // The size 3 x 2 is within the limit but needs six entries where four exist, so the failure
  // comes from reading the pixels.
  EXPECT_EQ(
      test_builders::text_of_failure<Velk::Invalid_argument>([&] { Png::png(px, 3, 2); }, "none"),
      "index out of bounds");
  const Png::picture_limit saved = Png::get_picture_limit();
  Png::set_picture_limit({2, 2});
  // The message quotes the limit in force and not a fixed text.
  EXPECT_EQ(failure(3, 1), "Bildgroesse 3 x 1 nicht zugelassen (1 x 1 bis 2 x 2)");
  Png::set_picture_limit(saved);
}

TEST(Base64, GroupsAndPadding) {
  const struct {
    std::string in;
    // The last case passes its length, because a zero byte would otherwise end the string early.
    std::string out;
  } cases[] = {{"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"}};
  for (const auto& c : cases) EXPECT_EQ(Png::encodeb64(c.in), c.out) << c.out;
  // Long input is not wrapped into lines, as the text has to fit in one attribute.
  EXPECT_EQ(Png::encodeb64(std::string(3000, 'x')).find('\n'), std::string::npos);
  EXPECT_EQ(Png::toBase64Char(0) + Png::toBase64Char(62) + Png::toBase64Char(63), "A+/");
  EXPECT_EQ(Png::crc(1), 0x77073096u);
  // Starting from (1, 0), the first sum becomes 1 + 97 = 98 and the second 0 + 98 = 98.
  EXPECT_EQ(Png::acc_adler({1, 0}, 'a'), (std::pair<uint32_t, uint32_t>{98, 98}));
}

}  // namespace
