// Tests of whole pictures: pictures that cjpeg makes from PPM and PGM
// images written here (gradients, noise, saturated colours, sizes that are
// not multiples of 8, grey and colour, 4:4:4 and 4:2:0, restart intervals,
// optimised tables, several scans) decode within 2 of djpeg per channel;
// pictures become Tabments; .jpg files load by name; bad and unsupported
// files are Fehler.
//
// cjpeg and djpeg come from Debian's libjpeg-turbo-progs
// (scripts/install-deps.sh installs it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <random>
#include <sstream>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/types/lazy_list.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/run_limits.hpp"
#include "expression/expression.hpp"
#include "io/jpg/io_util.hpp"
#include "io/jpg/jpg.hpp"
#include "jpg_fixture.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"

using test_builders::quiet_kind_and_text_of_failure;
using namespace Types;

namespace {

using rgb = std::array<int, 3>;
using image = std::function<rgb(int x, int y)>;

// A fresh working directory, removed afterwards.
class in_temp_dir : public test_builders::In_scratch_dir {};

void write(const std::string& name, const std::string& content) { std::ofstream(name, std::ios::binary) << content; }

// The image as PPM, or as PGM (the red channel) when grey.
std::string pnm(int w, int h, bool grey, const image& f) {
  std::string out = (grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const rgb c = f(x, y);
      for (int ch = 0; ch < (grey ? 1 : 3); ++ch) out += static_cast<char>(c[ch]);
    }
  return out;
}

// Runs a command of the shell; fails the test when it fails.
void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command << " failed (cjpeg and djpeg come with libjpeg-turbo-progs)";
}

// The JPEG that cjpeg makes of the image with its options.
std::string cjpeg(const std::string& options, int w, int h, bool grey, const image& f) {
  write("in.pnm", pnm(w, h, grey, f));
  run("cjpeg " + options + " in.pnm > made.jpg");
  return Io_util::file2string("made.jpg");
}

// djpeg's picture of a JPEG: width, height and three bytes per pixel.
Jpegdata::picture djpeg(const std::string& jpeg) {
  write("ref.jpg", jpeg);
  run("djpeg -pnm ref.jpg > ref.pnm");
  std::istringstream in(Io_util::file2string("ref.pnm"));
  std::string magic;
  int maxval = 0;
  Jpegdata::picture p;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  p.rgb.clear();
  for (const char c : body)
    for (int k = 0; k < (magic == "P5" ? 3 : 1); ++k) p.rgb.push_back(static_cast<uint8_t>(c));
  return p;
}

// The largest difference of a channel between our picture and djpeg's.
int largest_difference(const std::string& jpeg) {
  const Jpegdata::picture ours = Jpg_jpeg::decode(jpeg);
  const Jpegdata::picture ref = djpeg(jpeg);
  EXPECT_EQ(ours.width, ref.width);
  EXPECT_EQ(ours.height, ref.height);
  if (ours.rgb.size() != ref.rgb.size()) return 256;
  int d = 0;
  for (std::size_t i = 0; i < ours.rgb.size(); ++i) d = std::max(d, std::abs(ours.rgb[i] - ref.rgb[i]));
  return d;
}

rgb gradient(int x, int y) { return {(x * 255) / 40, (y * 255) / 24, ((x + y) * 255) / 64}; }

image noise(uint64_t seed) {
  return [seed](int x, int y) {
    std::mt19937_64 r(seed * 1000003 + static_cast<uint64_t>(y) * 4099 + static_cast<uint64_t>(x));
    return rgb{static_cast<int>(r() % 256), static_cast<int>(r() % 256), static_cast<int>(r() % 256)};
  };
}

// Noise from a hash of the place, quick enough for large pictures.
rgb hashed_noise(int x, int y) {
  uint64_t z = static_cast<uint64_t>(y) << 32 | static_cast<uint32_t>(x);
  z = (z ^ (z >> 31)) * 0x9e3779b97f4a7c15u;
  z ^= z >> 29;
  return {static_cast<int>(z & 255), static_cast<int>((z >> 8) & 255), static_cast<int>((z >> 16) & 255)};
}

rgb saturated(int x, int y) {
  static const rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  return colours[(x / 4 + y / 4) % 6];
}

// The elements of a picture's Tabment as "X RGB Y" texts.
std::vector<std::string> elements(const Tabment& t) {
  std::vector<std::string> out;
  for (const Tabment& e : Types_util::tabc_to_list(t.coll_contents())) {
    const auto& c = e.tuple();
    const auto& ch = c[1].tag_tbt().tuple();
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.17g %s %s %s %.17g", c[0].tag_tbt().el().as_float(),
                  Velk_int::string_of_big_int(ch[0].el().as_int()).c_str(),
                  Velk_int::string_of_big_int(ch[1].el().as_int()).c_str(),
                  Velk_int::string_of_big_int(ch[2].el().as_int()).c_str(), c[2].tag_tbt().el().as_float());
    out.push_back(buf);
  }
  return out;
}

}  // namespace

// ------------------------------------------------------ against djpeg

using JpgAgainstDjpeg = in_temp_dir;

TEST_F(JpgAgainstDjpeg, PicturesMadeByCjpegDecodeWithinTwo) {
  struct Case {
    const char* what;
    const char* options;
    int w, h;
    bool grey;
    image f;
  } cases[] = {
      {"gradient 4:4:4", "-sample 1x1", 41, 25, false, gradient},
      {"gradient 4:2:0", "-sample 2x2", 41, 25, false, gradient},
      {"noise 4:4:4", "-sample 1x1", 40, 24, false, noise(1)},
      {"noise 4:2:0", "-sample 2x2", 40, 24, false, noise(2)},
      {"noise 4:2:0, 13 x 11", "-sample 2x2", 13, 11, false, noise(3)},
      {"noise 4:2:0, 1 x 1", "-sample 2x2", 1, 1, false, noise(4)},
      {"noise 4:2:0, 3 x 17", "-sample 2x2", 3, 17, false, noise(5)},
      {"saturated 4:4:4", "-sample 1x1", 33, 17, false, saturated},
      {"saturated 4:2:0", "-sample 2x2", 33, 17, false, saturated},
      {"grey gradient", "", 19, 13, true, gradient},
      {"grey noise", "", 9, 7, true, noise(6)},
      {"noise 4:4:4, quality 100", "-sample 1x1 -quality 100", 24, 16, false, noise(7)},
      {"gradient 4:2:0, quality 100", "-sample 2x2 -quality 100", 24, 16, false, gradient},
      {"noise 4:2:0, optimised tables", "-sample 2x2 -optimize", 24, 16, false, noise(8)},
      {"noise 4:4:4, restart every row", "-sample 1x1 -restart 1", 30, 20, false, noise(9)},
      {"noise 4:2:0, restart every 2 MCUs", "-sample 2x2 -restart 2B", 30, 20, false, noise(10)},
  };
  for (const Case& c : cases) EXPECT_LE(largest_difference(cjpeg(c.options, c.w, c.h, c.grey, c.f)), 2) << c.what;
}

TEST_F(JpgAgainstDjpeg, OneScanPerComponent) {
  write("scans.txt", "0;\n1;\n2;\n");
  EXPECT_LE(largest_difference(cjpeg("-sample 2x2 -scans scans.txt", 21, 19, false, noise(11))), 2);
}

TEST_F(JpgAgainstDjpeg, TheBuiltInSample) { EXPECT_LE(largest_difference(Jpg::hacksample()), 2); }

TEST_F(JpgAgainstDjpeg, ColoursAreRedGreenBlueInTheJfifOrder) {
  // The second component is Cb and the third Cr, as djpeg reads them:
  // pure red stays (254, 0, 0), white is 255 (not 254).
  const Tabment red = Jpg::jpg2tbt(cjpeg("-sample 1x1", 8, 8, false, [](int, int) { return rgb{254, 0, 0}; }));
  EXPECT_EQ(elements(red)[0], "0 254 0 0 0");
  const Jpegdata::picture white = Jpg_jpeg::decode(cjpeg("", 16, 16, false, [](int, int) { return rgb{255, 255, 255}; }));
  for (const uint8_t c : white.rgb) ASSERT_EQ(c, 255);
}

// ----------------------------------------------------- pictures as Tabments

// ------------------------------------------------- made in bands

using JpgBands = in_temp_dir;

// The picture is the same byte for byte whether it is made on this thread
// in one piece or on helper threads in bands of any size, and whether it is
// kept whole or handed over band by band. The band edges fall where the
// upsampling reads the lines of the neighbouring MCU row.
TEST_F(JpgBands, EveryPlanGivesTheSamePixels) {
  write("scans.txt", "0;\n1;\n2;\n");
  struct Case {
    const char* what;
    const char* options;
    int w, h;
    bool grey;
    image f;
  } cases[] = {
      {"4:2:0, 701 x 389", "-sample 2x2", 701, 389, false, hashed_noise},
      {"4:4:4, 99 x 77", "-sample 1x1", 99, 77, false, hashed_noise},
      {"grey, 83 x 61", "", 83, 61, true, hashed_noise},
      {"4:2:0, restart every 2 MCUs", "-sample 2x2 -restart 2B", 90, 70, false, hashed_noise},
      {"2:1 across", "-sample 2x1", 57, 45, false, gradient},
      {"2:1 down", "-sample 1x2", 57, 45, false, hashed_noise},
      {"one scan per component", "-sample 2x2 -scans scans.txt", 45, 39, false, noise(12)},
  };
  const Jpg_jpeg::decode_plan alone{INT64_MAX, 0};
  const Jpg_jpeg::decode_plan plans[] = {{0, 1}, {0, 2}, {0, 3}, {0, 0}, {}};
  const auto lines_of = [](const std::string& jpeg, const Jpg_jpeg::decode_plan& plan) {
    std::vector<uint8_t> out;
    int next = 0;
    Jpg_jpeg::decode_lines(
        jpeg,
        [&](int w, int, int y0, int y1, const uint8_t* rgb) {
          EXPECT_EQ(y0, next);
          next = y1;
          out.insert(out.end(), rgb, rgb + static_cast<std::size_t>(w) * (y1 - y0) * 3);
        },
        plan);
    return out;
  };
  for (const Case& c : cases) {
    const std::string jpeg = cjpeg(c.options, c.w, c.h, c.grey, c.f);
    const Jpegdata::picture want = Jpg_jpeg::decode(jpeg, alone);
    ASSERT_EQ(want.rgb.size(), static_cast<std::size_t>(c.w) * c.h * 3) << c.what;
    for (const Jpg_jpeg::decode_plan& plan : plans) {
      const Jpegdata::picture got = Jpg_jpeg::decode(jpeg, plan);
      EXPECT_TRUE(got.rgb == want.rgb) << c.what << ", bands of " << plan.band_rows;
    }
    const std::vector<uint8_t> whole(want.rgb.begin(), want.rgb.end());
    for (const Jpg_jpeg::decode_plan& plan : {alone, plans[0], plans[3]})
      EXPECT_TRUE(lines_of(jpeg, plan) == whole) << c.what << " by lines, bands of " << plan.band_rows;
  }
}

using JpgTabment = in_temp_dir;

TEST_F(JpgTabment, TheBuiltInSample) {
  const Tabment t = Jpg::jpg2tbt(Jpg::readfile("hacksample.jpg"));
  ASSERT_EQ(t.kind(), tbt_kind::Coll_t);
  EXPECT_EQ(t.coll_sym(), List);
  const std::vector<std::string> e = elements(t);
  ASSERT_EQ(e.size(), 13u);  // 6 columns of 2 pixels and the closing element
  EXPECT_EQ(e[0], "0 240 8 0 0");
  EXPECT_EQ(e[1], "0 240 8 0 0.01");
  EXPECT_EQ(e[6], "0.029999999999999999 44 213 106 0");  // the 7th: column 3, lowest pixel
  EXPECT_EQ(e[12], "0.080000000000000002 254 254 254 -0.050000000000000003");
}

TEST_F(JpgTabment, ColumnsFromTheLeftEachFromItsLowestPixelUp) {
  // A column of 12 pixels, darker downwards: Y counts from the lowest pixel
  // and is a running sum of 0.01.
  const std::string one_column = cjpeg("-sample 1x1 -quality 100", 1, 12, false, [](int, int y) {
    return rgb{255 - 20 * y, 0, 20 * y};
  });
  const std::vector<std::string> e = elements(Jpg::jpg2tbt(one_column));
  ASSERT_EQ(e.size(), 13u);
  EXPECT_EQ(e[0].substr(0, 3), "0 3");    // the lowest pixel first (red 35)
  EXPECT_EQ(e[11].substr(0, 4), "0 25");  // the top one last (red 255)
  EXPECT_EQ(e[6].substr(e[6].rfind(' ') + 1), "0.060000000000000005");
  EXPECT_EQ(e[10].substr(e[10].rfind(' ') + 1), "0.099999999999999992");
  EXPECT_EQ(e[12], "0.029999999999999999 254 254 254 -0.050000000000000003");

  const std::string one_pixel = cjpeg("-sample 1x1", 1, 1, false, [](int, int) { return rgb{10, 20, 30}; });
  const std::vector<std::string> p = elements(Jpg::jpg2tbt(one_pixel));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1], "0.029999999999999999 254 254 254 -0.050000000000000003");

  // Every pixel of a wider picture lands at its column and line: a small
  // one, and one with the colour set of large pictures whose width is no
  // multiple of the bands its colours are read in.
  for (const auto& [width, height] : {std::pair{7, 5}, std::pair{301, 241}}) {
    const std::string wide = cjpeg("-sample 2x2", width, height, false, hashed_noise);
    const Jpegdata::picture pic = Jpg_jpeg::decode(wide);
    const std::vector<std::string> w = elements(Jpg::jpg2tbt("wide.jpg", wide));
    ASSERT_EQ(w.size(), static_cast<std::size_t>(width * height + 1));
    for (int col = 0; col < width; ++col)
      for (int j = 0; j < height; ++j) {
        const uint8_t* px = pic.rgb.data() + ((height - 1 - j) * width + col) * 3;
        const std::string rgb_text = " " + std::to_string(px[0]) + " " + std::to_string(px[1]) + " " +
                                     std::to_string(px[2]) + " ";
        ASSERT_NE(w[static_cast<std::size_t>(col * height + j)].find(rgb_text), std::string::npos)
            << width << " x " << height << ": " << col << " " << j;
      }
  }
}

TEST_F(JpgTabment, SchemeSourceAndMetaText) {
  const Tabment t = Jpg::jpg2tbt(Jpg::hacksample());
  EXPECT_EQ(test_builders::scheme_text(t.coll_scheme()), "[X; RGB; Y]");
  EXPECT_EQ(Types_print::ppflat(Jpg::jpg2tbt("pic.jpg", Jpg::hacksample())), Types_print::ppflat(t));
  EXPECT_EQ(Jpg::of_input("only", t),
            "TABMENT ! X,RGB,Y l\nX ! PZAHL\nRGB ! ZAHL,ZAHL,ZAHL\nY ! PZAHL\n\n\n");
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { Jpg::of_input("normal", t); }), "tbt2jpg nicht definiert");
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { Jpg::tbt2jpg(t); }), "tbt2jpg nicht definiert");
}

// The holders of every node of a Tabment: the handle t, and each member,
// tag and collection slot that holds a node, every node visited once
// (elements held in their handles have none).
void count_holders(const Tabment& t, std::map<const Tbt_node*, uint32_t>& holders) {
  if (!Tabment::is_node(t.word()) || holders[t.node()]++ > 0) return;
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      for (const Tabment& m : t.tuple()) count_holders(m, holders);
      break;
    case tbt_kind::Tag0: count_holders(t.tag_tbt(), holders); break;
    case tbt_kind::Coll_t:
      for (const Tabment& e : Types_util::tabc_to_list(t.coll_contents())) count_holders(e, holders);
      break;
    default: break;
  }
}

TEST_F(JpgTabment, SharedNodesAreCountedOncePerHolder) {
  // The X, Y, RGB and channel nodes are shared by many elements; each
  // counts exactly its holders, in a small picture and in one large enough
  // for the colour set of large pictures.
  for (const auto& [w, h] : {std::pair{7, 5}, std::pair{300, 240}}) {
    const std::string jpeg = cjpeg("-sample 2x2", w, h, false, hashed_noise);
    std::map<const Tbt_node*, uint32_t> holders;
    const Tabment t = Jpg::jpg2tbt(jpeg);
    ASSERT_EQ(t.coll_contents().list().elems.size(), static_cast<std::size_t>(w * h + 1));
    count_holders(t, holders);
    for (const auto& [node, n] : holders) ASSERT_EQ(node->rc_.load(), n) << w << " x " << h;
  }
}

// The elements of a picture as a reader that makes them one by one from the
// decoded pixels would: (X, RGB, Y) column by column from the left, each
// column from its lowest pixel up, and the closing element.
std::vector<Tabment> elements_at_once(const Jpegdata::picture& pic) {
  std::vector<Tabment> out;
  const auto el_float = [](double v) { return El_tab(Float_v(v)); };
  const auto el_int = [](int v) { return El_tab(Int_v(Velk_int::big_int_of_int(v))); };
  double x = 0.0;
  for (int col = 0; col < pic.width; ++col) {
    if (col > 0) x += 0.01;
    double y = 0.0;
    for (int j = 0; j < pic.height; ++j, y += 0.01) {
      const uint8_t* px = pic.rgb.data() + ((pic.height - 1 - j) * pic.width + col) * 3;
      out.push_back(Tuple_t({Tag0("X", el_float(x)), Tag0("RGB", Tuple_t({el_int(px[0]), el_int(px[1]), el_int(px[2])})),
                             Tag0("Y", el_float(y))}));
    }
  }
  x += 0.01;
  x += 0.02;
  out.push_back(Tuple_t({Tag0("X", el_float(x)), Tag0("RGB", Tuple_t({el_int(254), el_int(254), el_int(254)})),
                         Tag0("Y", el_float(-0.05))}));
  return out;
}

TEST_F(JpgTabment, ElementsMadeOnFirstUseAreThoseMadeAtOnce) {
  // Equal element by element, and sharing what is shared: one X node per
  // column, one Y node per line, one RGB node per colour, one node per
  // channel value (the closing element's three included).
  struct Case {
    int w, h;
    image f;
  } cases[] = {{1, 1, gradient}, {7, 5, hashed_noise}, {40, 24, saturated}, {301, 241, hashed_noise}};
  for (const Case& c : cases) {
    const std::string jpeg = cjpeg("-sample 2x2", c.w, c.h, false, c.f);
    const Jpegdata::picture pic = Jpg_jpeg::decode(jpeg);
    const std::vector<Tabment> want = elements_at_once(pic);
    const Tabment t = Jpg::jpg2tbt(jpeg);
    ASSERT_EQ(Cmp_tab::tabc_len(t.coll_contents()), static_cast<int64_t>(want.size()));
    const std::vector<Tabment>& got = t.coll_contents().list().elems;
    ASSERT_EQ(got.size(), want.size());
    std::map<uint32_t, const Tbt_node*> rgb_nodes;
    std::map<int64_t, const Tbt_node*> channel_nodes;
    const std::size_t h = static_cast<std::size_t>(c.h);
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_TRUE(generic_equal(got[k], want[k])) << c.w << " x " << c.h << ": element " << k;
      const auto& m = got[k].tuple();
      const auto& ch = m[1].tag_tbt().tuple();
      uint32_t colour = 0;
      for (const Tabment& v : ch) {
        const int64_t i = Velk_int::int_of_big_int(v.el().as_int());
        colour = colour << 8 | static_cast<uint32_t>(i);
        const Tbt_node*& seen = channel_nodes[i];
        if (seen == nullptr) seen = v.node();
        ASSERT_EQ(v.node(), seen) << "channel " << i;
      }
      if (k + 1 == got.size()) break;
      const Tbt_node*& rgb_node = rgb_nodes[colour];
      if (rgb_node == nullptr) rgb_node = m[1].node();
      ASSERT_EQ(m[1].node(), rgb_node) << "element " << k;
      if (k % h > 0) { ASSERT_EQ(m[0].node(), got[k - 1].tuple()[0].node()) << "element " << k; }
      if (k % h == 0 && k > 0) { ASSERT_NE(m[0].node(), got[k - 1].tuple()[0].node()) << "element " << k; }
      if (k >= h) { ASSERT_EQ(m[2].node(), got[k - h].tuple()[2].node()) << "element " << k; }
    }
  }
}

TEST_F(JpgTabment, CountingLeavesTheElementsUnmadeAndTheyAreMadeOnce) {
  const std::string jpeg = cjpeg("-sample 2x2", 30, 20, false, hashed_noise);
  const Tabment t = Jpg::jpg2tbt(jpeg);
  const uint64_t made = lazy_lists_made();
  EXPECT_EQ(Cmp_tab::tabc_len(t.coll_contents()), 601);
  EXPECT_EQ(t.coll_contents().list_count(), 601);
  EXPECT_EQ(test_builders::scheme_text(t.coll_scheme()), "[X; RGB; Y]");
  EXPECT_EQ(lazy_lists_made(), made);
  const Tabment* first = &t.coll_contents().list().elems.front();
  EXPECT_EQ(lazy_lists_made(), made + 1);
  EXPECT_EQ(&t.coll_contents().list().elems.front(), first);
  EXPECT_EQ(lazy_lists_made(), made + 1);
}

TEST_F(JpgTabment, ThreadsTakingTheElementsAtOnceShareOneList) {
  const std::string jpeg = cjpeg("-sample 2x2", 200, 150, false, hashed_noise);
  for (int round = 0; round < 3; ++round) {
    const Tabment t = Jpg::jpg2tbt(jpeg);
    const uint64_t made = lazy_lists_made();
    std::vector<const Tabment*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&t, &seen, i] { seen[i] = t.coll_contents().list().elems.data(); });
    for (std::thread& th : threads) th.join();
    for (const Tabment* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(t.coll_contents().list().elems.size(), 30001u);
    EXPECT_EQ(lazy_lists_made(), made + 1);
  }
}

TEST_F(JpgTabment, APictureStoppedWhileItsElementsAreMadeGivesItsMemoryBack) {
  // Lines of one colour each: every colour's node is made in the first
  // column and held by pixels of all columns, so a stop midway leaves every
  // colour with references still to hand out. Noise: nearly every pixel a
  // colour of its own, so a stop midway leaves most colours not yet made.
  // The run's count of the bytes it holds comes back to what it was, and
  // the next reader (with room enough) makes the elements, all of them.
  struct Case {
    const char* what;
    image f;
  } cases[] = {
      {"lines", [](int, int y) { return rgb{y % 256, 255 - y % 256, (7 * y) % 256}; }},
      {"noise", hashed_noise},
  };
  for (const Case& c : cases) {
    const std::string jpeg = cjpeg("-sample 1x1 -quality 100", 400, 300, false, c.f);
    const std::vector<Tabment> want = elements_at_once(Jpg_jpeg::decode(jpeg));
    std::optional<Tabment> t;
    Run_limits::configure({std::chrono::milliseconds(60000), int64_t{8} << 20});
    {
      const Run_limits::Scope run;
      t = Jpg::jpg2tbt(jpeg);
      EXPECT_EQ(Cmp_tab::tabc_len(t->coll_contents()), 120001) << c.what;
      const int64_t held = run.held_bytes();
      EXPECT_EQ(test_builders::text_of_failure<Run_limits::Stopped>([&] { t->coll_contents().list(); }),
                "not enough memory")
          << c.what;
      EXPECT_EQ(run.held_bytes(), held) << c.what;
    }
    Run_limits::configure({});
    const std::vector<Tabment>& got = t->coll_contents().list().elems;
    ASSERT_EQ(got.size(), want.size()) << c.what;
    for (std::size_t k = 0; k < got.size(); ++k) ASSERT_TRUE(generic_equal(got[k], want[k])) << c.what << " " << k;
  }
}

// A program over a picture that only counts its pixels, or those that a
// selection by their places keeps, leaves its elements unmade; one that
// looks at the pixels makes them once.
class JpgRuns : public in_temp_dir {
 protected:
  void SetUp() override {
    Startup::wire();
    Runvelk::init();
    in_temp_dir::SetUp();
  }
};

TEST_F(JpgRuns, CountingThePixelsMakesNoElementsReadingThemMakesThemOnce) {
  write("pic.jpg", cjpeg("-sample 2x2", 30, 20, false, hashed_noise));
  struct Case {
    const char* program;
    const char* answer;
    uint64_t made;
  } cases[] = {
      {"pic.jpg ++1", "601", 0},
      {"pic.jpg\nsel X > 0.1\n++1", "381", 0},
      {"pic.jpg\nsel X > 0.1\nsel Y > 0.1\n++1", "171", 1},
  };
  for (const Case& c : cases) {
    const uint64_t made = lazy_lists_made();
    std::string answer = Runvelk::run_string("tab", 80, "no", std::string(c.program) + "\n");
    Runvelk::release_leftovers();
    answer.erase(std::remove_if(answer.begin(), answer.end(), [](char ch) { return std::isspace(ch); }), answer.end());
    EXPECT_EQ(answer, c.answer) << c.program;
    EXPECT_EQ(lazy_lists_made() - made, c.made) << c.program;
  }
}

// ------------------------------------------------------------ files

// Pictures loaded by name go through the table of formats, where the
// start-up attaches the decoder.
class JpgFiles : public in_temp_dir {
 protected:
  void SetUp() override {
    Startup::wire();
    in_temp_dir::SetUp();
  }
};

TEST_F(JpgFiles, LoadedByName) {
  const std::string jpeg = cjpeg("-sample 2x2", 10, 6, false, gradient);
  write("pic.jpg", jpeg);
  write("PIC2.JPG", jpeg);
  const std::string expected = Types_print::ppflat(Jpg::jpg2tbt(jpeg));
  EXPECT_EQ(Types_print::ppflat(Expression::load_file_by_name("pic.jpg")), expected);
  EXPECT_EQ(Types_print::ppflat(Expression::load_file_by_name("PIC2.JPG")), expected);
  EXPECT_EQ(Types_print::ppflat(Expression::load_file_by_content("pic.jpg", jpeg)), expected);
  // The built-in sample's name wins over a file of that name; another
  // spelling is read from the disk.
  write("hacksample.jpg", jpeg);
  write("Hacksample.jpg", jpeg);
  EXPECT_EQ(Types_print::ppflat(Expression::load_file_by_name("hacksample.jpg")),
            Types_print::ppflat(Jpg::jpg2tbt(Jpg::hacksample())));
  EXPECT_EQ(Types_print::ppflat(Expression::load_file_by_name("Hacksample.jpg")), expected);
  EXPECT_EQ(Jpg::readfile("./hacksample.jpg"), jpeg);
}

TEST_F(JpgFiles, MissingFilesAndDirectoriesNameTheFile) {
  std::filesystem::create_directory("dir.jpg");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Expression::load_file_by_name("nosuch.jpg"); }),
            "Sys_error: nosuch.jpg: No such file or directory");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Jpg::file_to_tbt("dir.jpg"); }),
            "Sys_error: dir.jpg: Is a directory");
}

// The picture with byte k after the first marker m (two bytes in hex)
// set to v.
std::string with_byte(std::string jpeg, const std::string& m, std::size_t k, int v) {
  jpeg[jpeg.find(jpg_fixture::hex(m)) + k] = static_cast<char>(v);
  return jpeg;
}

// The picture without its segments of marker m, or with the first one
// replaced by the bytes r.
std::string without_segments(std::string jpeg, const std::string& m, bool all = true, const std::string& r = "") {
  for (std::size_t at; (at = jpeg.find(jpg_fixture::hex(m))) != std::string::npos;) {
    const std::size_t len = static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]);
    jpeg.replace(at, 2 + len, r);
    if (!all) break;
  }
  return jpeg;
}

TEST_F(JpgFiles, MalformedTablesNameTheSegmentAndTheCause) {
  // Byte 4 after a table segment's marker is its first table's id; the
  // frame header's component 1 names its quantisation table in byte 12,
  // the scan header's its Huffman tables in byte 6.
  const std::string good = cjpeg("-sample 2x2", 40, 24, false, noise(16));
  const std::string prefix = "Types.Fehler: JPEG pic.jpg: ";
  struct Case {
    const char* what;
    std::string bytes;
    std::string failure;
  } cases[] = {
      {"quantisation table 5", with_byte(good, "ff db", 4, 0x05),
       "segment ff db (quantisation tables) defines table 5; tables are numbered 0 to 3"},
      {"a quantisation segment of length 2", without_segments(good, "ff db", false, jpg_fixture::hex("ff db 00 02")),
       "segment ff db (quantisation tables) holds no table"},
      {"no quantisation tables", without_segments(good, "ff db"),
       "the frame header gives component 1 quantisation table 0, which no segment ff db before the scan defines"},
      {"AC table 4", with_byte(good, "ff c4", 4, 0x14),
       "segment ff c4 (Huffman tables) defines AC table 4; tables are numbered 0 to 3"},
      {"Huffman class 2", with_byte(good, "ff c4", 4, 0x20),
       "segment ff c4 (Huffman tables) defines a table of class 2; the classes are 0 (DC) and 1 (AC)"},
      {"a Huffman segment of length 2", without_segments(good, "ff c4", false, jpg_fixture::hex("ff c4 00 02")),
       "segment ff c4 (Huffman tables) holds no table"},
      {"no Huffman tables", without_segments(good, "ff c4"),
       "segment ff da (scan header) gives component 1 DC table 0, which no segment ff c4 before it defines"},
      {"frame: quantisation table 9", with_byte(good, "ff c0", 12, 9),
       "the frame header gives component 1 quantisation table 9; tables are numbered 0 to 3"},
      {"scan: DC table 9", with_byte(good, "ff da", 6, 0x90),
       "segment ff da (scan header) gives component 1 DC table 9; tables are numbered 0 to 3"},
      {"scan: AC table 2, which is not defined", with_byte(good, "ff da", 6, 0x02),
       "segment ff da (scan header) gives component 1 AC table 2, which no segment ff c4 before it defines"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Jpg::jpg2tbt("pic.jpg", c.bytes); }), prefix + c.failure) << c.what;
}

TEST_F(JpgFiles, BadAndUnsupportedPicturesAreFehler) {
  const std::string good = cjpeg("-sample 2x2", 40, 24, false, noise(13));
  const std::size_t scan = good.find(jpg_fixture::hex("ff da"));
  struct Case {
    const char* what;
    std::string bytes;
    const char* failure;
  } cases[] = {
      {"cut in the image data", good.substr(0, scan + (good.size() - scan) / 2),
       "Types.Fehler: JPEG pic.jpg: the image data ends before the last block: the file is cut short"},
      {"cut in a table", good.substr(0, 30), "Types.Fehler: JPEG pic.jpg: segment ff db is cut short: 65 bytes announced, 6 left"},
      {"no image data", good.substr(0, scan), "Types.Fehler: JPEG pic.jpg: the image data ends before the last block: the file is cut short"},
      {"not a picture", "hello", "Types.Fehler: JPEG pic.jpg: no frame header: not a baseline JPEG picture"},
      {"empty", "", "Types.Fehler: JPEG pic.jpg: no frame header: not a baseline JPEG picture"},
      {"progressive", cjpeg("-progressive", 16, 16, false, noise(14)),
       "Types.Fehler: JPEG pic.jpg: progressive pictures are not supported, only baseline (sequential) ones"},
      {"arithmetic", cjpeg("-arithmetic", 16, 16, false, noise(15)),
       "Types.Fehler: JPEG pic.jpg: arithmetic-coded pictures are not supported, only Huffman-coded baseline ones"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Jpg::jpg2tbt("pic.jpg", c.bytes); }), c.failure) << c.what;
  // Without a file name the text starts with "JPEG: ".
  EXPECT_EQ(test_builders::quiet_text_of_failure([] { Jpg::jpg2tbt("hello"); }),
            "JPEG: no frame header: not a baseline JPEG picture");
  // A picture whose end-of-image marker is missing is whole nonetheless.
  EXPECT_EQ(Jpg_jpeg::decode(good.substr(0, good.size() - 2)).rgb, Jpg_jpeg::decode(good).rgb);
}
