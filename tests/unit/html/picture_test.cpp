// Point pictures: the series read from a Tabment, colours, and the raster
// the series are painted into.
#include <gtest/gtest.h>

#include <map>

#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/util/util.hpp"
#include "html_builders.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace Htmlprint;
using namespace html_builders;

// ------------------------------------------------------------ series

std::string series_text(const Tabment& t) {
  std::string out;
  for (const yline& s : tbt2ylinelist(t)) {
    out += str_of_color(s.first) + ":";
    for (const point& p : s.second) out += " " + Util::str_of_f(p.first) + "->" + ppctree(p.second);
    out += "\n";
  }
  return out;
}

Tabment pairs(std::vector<std::pair<int, int>> xy) {
  std::vector<Tabment> rows;
  for (const auto& [x, y] : xy) rows.push_back(Tp({Tg("X", I(x)), Tg("Y", I(y))}));
  return Lst(Ts({N("X"), N("Y")}), rows);
}

Tabment rgb(int r, int g, int b) { return Tg("RGB", Tp({I(r), I(g), I(b)})); }

TEST(Series, ShapesOfPictures) {
  const struct {
    Tabment t;
    std::string series;
  } cases[] = {
      {Empty_t, ""},
      {Tp({}), ""},
      {pairs({{1, 2}, {3, 4}}), "#: 1.->[2.] 3.->[4.]\n"},
      // Colours carry on to the following collections until the next one.
      {Tp({rgb(0, 0, 255), pairs({{1, 1}}), pairs({{2, 2}}), rgb(255, 0, 0), pairs({{3, 3}})}),
       "rgb(0,0,255): 1.->[1.]\nrgb(0,0,255): 2.->[2.]\nrgb(255,0,0): 3.->[3.]\n"},
      // Rows led by colours are single-point series; the rest one series.
      {Lst(Empty_s, {Tp({rgb(255, 0, 0), I(1), I(5)}), Tp({I(2), I(6)}), Tp({I(3), I(7)})}),
       "rgb(255,0,0): 1.->[5.]\n#: 2.->[6.] 3.->[7.]\n"},
      {Lst(Empty_s, {Tp({rgb(255, 0, 0), pairs({{1, 1}})})}), "rgb(255,0,0): 1.->[1.]\n#:\n"},
      // A row: an empty tuple, a text ending its values, nested numbers, an RGB tag inside.
      {Lst(Empty_s, {Tp({}), Tp({I(1), I(2), S("t"), I(3)}),
                     Tp({I(4), Tp({I(5), Lst(N("ZAHL"), {I(6)})})})}),
       "#: 0.->e 1.->[2.] 4.->[5.;6.]\n"},
      {Lst(Empty_s, {Tp({I(1), I(5), Tg("RGB", W("255,0,0")), I(7), I(8)})}),
       "#: 1.->[5.;{rgb(255,0,0):[7.;8.]}]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(series_text(c.t), c.series) << c.series;
}

TEST(Series, PicturesThatCannotBeDrawn) {
  const auto failure = [](const Tabment& t) {
    return test_builders::quiet_text_of_failure<FormatException>([&] { tbt2ylinelist(t); });
  };
  EXPECT_EQ(failure(I(1)),
            "Ein Bild erfordert ein Tupel von Kollektionen eventuell mit RGB-Werten");
  EXPECT_EQ(failure(Lst(N("ZAHL"), {I(1), I(2)})), "expected coll");
  EXPECT_EQ(failure(Lst(Empty_s, {Tp({S("a"), I(1)})})), "nur ZAHL, PZAHL oder RATIO zugelassen");
  EXPECT_EQ(failure(Tp({Tg("RGB", Tp({I(1), I(2)})), pairs({{1, 1}})})), "expected color tuple");
  EXPECT_EQ(failure(Tp({Tg("RGB", Tp({S("a"), I(2), I(3)})), pairs({{1, 1}})})),
            "Farben muessen Tripel von Zahlen (0 ..255) oder Zahlen mit Punkt (0.  bis 1.) sein ");
  // Rows led by colours after a plain row: the colour is read as an x value.
  EXPECT_EQ(failure(Lst(Empty_s, {Tp({I(1), I(2)}), Tp({rgb(1, 2, 3), I(3), I(4)})})),
            "nur ZAHL, PZAHL oder RATIO zugelassen");
  // An RGB tag before a single value is data.
  EXPECT_EQ(failure(Tp({rgb(1, 2, 3), I(4)})),
            "Ein Bild erfordert ein Tupel von Kollektionen eventuell mit RGB-Werten");
}

TEST(Colours, PackingOfColourDescriptions) {
  EXPECT_EQ(int_of_color(getcolor(Tp({I(255), I(128), I(0)}))), 0xFF8000);
  EXPECT_EQ(int_of_color(getcolor(Tp({F(1.0), F(0.5), F(0.0)}))), 0xFF7F00);
  EXPECT_EQ(int_of_color(getcolor(W("255,0,0"))), 0xFF0000);
  EXPECT_EQ(int_of_color(getcolor(Tp({Empty_t, Tg("g", I(255)), F(2.0)}))), 0x00FF00 + 510);
  EXPECT_EQ(int_of_color(No_color), 0);
  EXPECT_EQ(str_of_color(No_color), "#");
  const Tabment four = Tp({I(1), I(2), I(3), I(4)});
  EXPECT_EQ(test_builders::printed_failure<FormatException>([&] { getcolor(four); }),
            (test_builders::Printed_failure{"expected color tuple", "color?\n" + Types_print::pptbt(four) + "\n"}));
}

// ------------------------------------------------------------ raster

struct picture {
  int64_t w = 0;
  int64_t h = 0;
  std::map<std::pair<int64_t, int64_t>, uint32_t>
      painted;  // (column, row) -> colour, white left out
};

// Reads the picture back from the data address of the img element: the
// Base64 text, then the stored blocks of the PNG that Png writes.
picture read_picture(const xml_tree& img) {
  const std::string src(img.attrs()[0].second);
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(src.substr(0, prefix.size()), prefix);
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (const char c : src.substr(prefix.size())) {
    if (c == '=') break;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    acc = acc << 6 | static_cast<uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>(acc >> bits & 0xFF));
    }
  }
  const auto u = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(i)));
  };
  const auto dword = [&](size_t i) {
    return u(i) << 24 | u(i + 1) << 16 | u(i + 2) << 8 | u(i + 3);
  };
  picture p;
  p.w = dword(16);
  p.h = dword(20);
  std::string raw;
  size_t pos = 43;  // after the zlib header
  for (;;) {
    const bool last = u(pos) & 1;
    const size_t len = u(pos + 1) | u(pos + 2) << 8;
    raw += bytes.substr(pos + 5, len);
    pos += 5 + len;
    if (last) break;
  }
  const size_t row = static_cast<size_t>(1 + 4 * p.w);
  for (int64_t y = 0; y < p.h; ++y)
    for (int64_t x = 0; x < p.w; ++x) {
      const size_t i = static_cast<size_t>(y) * row + 1 + 4 * static_cast<size_t>(x);
      const uint32_t c = static_cast<unsigned char>(raw[i]) << 16 |
                         static_cast<unsigned char>(raw[i + 1]) << 8 |
                         static_cast<unsigned char>(raw[i + 2]);
      if (c != 0xFFFFFF) p.painted[{x, y}] = c;
    }
  return p;
}

std::string layout(const picture& p) {
  std::string out = std::to_string(p.w) + "x" + std::to_string(p.h) + ":";
  for (const auto& [xy, c] : p.painted) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " (%lld,%lld)=%06X", static_cast<long long>(xy.first),
                  static_cast<long long>(xy.second), c);
    out += buf;
  }
  return out;
}

TEST(Raster, SizesAndPixelPlaces) {
  const struct {
    Tabment t;
    std::string layout;
  } cases[] = {
      {Empty_t, "800x2:"},
      {Lst(Empty_s, {Tp({I(3)})}), "800x2:"},
      {pairs({{4, 9}}), "800x2: (0,1)=000000"},
      {pairs({{0, 5}, {1, 5}, {2, 5}}),
       "800x801: (0,800)=000000 (396,800)=000000 (792,800)=000000"},
      {pairs({{0, 0}, {10, 5}}), "800x401: (0,400)=000000 (792,4)=000000"},
      {pairs({{0, 0}, {5, 10}}), "200x401: (0,400)=000000 (198,4)=000000"},
      // All negative values span exactly those values.
      {pairs({{-10, -20}, {-5, -10}}), "200x401: (0,400)=000000 (198,4)=000000"},
      // The later series wins where two paint the same cell.
      {Tp({rgb(255, 0, 0), pairs({{0, 0}, {10, 5}}), rgb(0, 0, 255), pairs({{10, 5}})}),
       "800x401: (0,400)=FF0000 (792,4)=0000FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(layout(read_picture(tbt2svg(c.t))), c.layout) << c.layout;
  // One line when written: the img tag with its data address alone.
  const std::string line = xml2string(tbt2svg(pairs({{1, 1}})));
  EXPECT_EQ(line.substr(0, 32), "<img src=\"data:image/png;base64,");
  EXPECT_EQ(line.substr(line.size() - 4), "\"/>\n");
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(Raster, ExtentOfSeries) {
  const std::vector<yline> l{
      {No_color,
       {{2.0, List_ct({Val_ct(3), Color_ct(Rgb(1, 0, 0), Val_ct(-1))})}, {5.0, Empty_ct()}}}};
  const extent e = mmxy(l);
  EXPECT_EQ(e.minx, 2.0);
  EXPECT_EQ(e.maxx, 5.0);
  EXPECT_EQ(e.miny, -1.0);
  EXPECT_EQ(e.maxy, 3.0);
}

}  // namespace
