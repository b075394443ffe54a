// Colour words and the chart meta header.
#include "core/tab_oper/chart_meta.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/util/trace.hpp"

using namespace Types;
using namespace Chart_meta;

namespace {

using test_builders::schemes::I;
using test_builders::schemes::M;
using test_builders::schemes::T;

// The order check runs over the whole table by key, so the two names tested after it are also the
// smallest and the largest key.
TEST(Colours, Table) {
  ASSERT_EQ(rgb_table().size(), 130u);
  EXPECT_TRUE(std::is_sorted(rgb_table().begin(), rgb_table().end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  EXPECT_EQ(rgb_table().front().first, "aliceblue");
  EXPECT_EQ(rgb_table().back().first, "yellowgreen");
  // Parts are fractions from 0 to 1, not bytes from 0 to 255. The key is printed with a failure
  // because the loop would otherwise not tell which colour broke the range.
  for (const auto& [key, c] : rgb_table()) {
    for (const double x : {c31(c), c32(c), c33(c)}) {
      EXPECT_GE(x, 0.0) << key;
      EXPECT_LE(x, 1.0) << key;
    }
  }
}

// The lookup ignores case, as the three spellings of aliceblue show. Some colours are found under
// a shortened key, such as "darkviole", and that exact spelling is what a caller has to pass.
TEST(Colours, Lookup) {
  const double k = 1.0 / 255;
  const struct {
    const char* name;
    rgb want;
  } cases[] = {
      {"AliceBlue", {0.941176470588, 0.972549019608, 1}},
      {"ALICEBLUE", {0.941176470588, 0.972549019608, 1}},
      {"aliceblue", {0.941176470588, 0.972549019608, 1}},
      {"darkred", {0.545, 0, 0}},
      {"silver", {0.898039215686, 0.898039215686, 0.898039215686}},
      {"darkviole", {0.580392156863, 0, 0.827450980392}},
      {"ltgoldenrodyello", {0.980392156863, 0.980392156863, 0.823529411765}},
      {"medspringgreen", {0, 0.980392156863, 0.603921568627}},
      {"green", {0, 1, 0}},
      {"grey", {0.745098039216, 0.745098039216, 0.745098039216}},
      {"maroon", {0.690196078431, 0.188235294118, 0.376470588235}},
      {"purple", {0.627450980392, 0.125490196078, 0.941176470588}},
  };
  // The triples are compared for equality, not within a tolerance, so a literal has to carry the
  // digits of the table: darkred matches 0.545.
  for (const auto& c : cases) EXPECT_EQ(wort2rgb(c.name, rgb_table()), c.want) << c.name;
  // the stored parts are the X11 components over 255, to twelve digits
  EXPECT_NEAR(c31(wort2rgb("purple", rgb_table())), 160 * k, 1e-12);

  // A longer spelling does not fall back to a shortened key: "darkviole" is found above,
  // "darkviolet" is not. The empty name, an inner blank and a non-ASCII letter end in Not_found
  // too, whose text is expected to be empty.
  for (const char* name : {"darkviolet", "lightgoldenrodyellow", "mediumspringgreen", "",
                           "alice blue", "\xC3\xA4lice", "navy"})
    EXPECT_EQ(test_builders::text_of_failure<Velk::Not_found>([&] { wort2rgb(name, rgb_table()); }), "") << name;
  EXPECT_EQ(c32(std::tuple<int, int, int>{1, 2, 3}), 2);
}

// Record #0 holds the number of fields and of levels, #1 the title, each #2 a field's position,
// name, base type and level, and each #3 a level and its number of fields. For A beside a repeated
// (B,C) that gives 3 fields on 2 levels: level 0 holds one field, level 1 two. A field that
// follows a repeated part opens a level of its own, so A, M(B), C has levels 0, 1 and 2, whereas
// an S1 collection opens none.
TEST(ChartMeta, Header) {
  // The rules supply the base type printed in each #2 record. ZAHL and MIXE have no rule here and
  // are printed as their own type.
  const dtd d{{"X", I("WORT")}, {"A", I("WORT")}, {"B", I("WORT")},
              {"Y", I("ZAHL")}, {"C", I("ZAHL")}, {"M", Mixe_s}};
  const scheme a = I("A"), b = I("B"), c = I("C");
  const struct {
    scheme data;
    const char* want;
  } cases[] = {
      {M(T({I("X"), I("Y")})), "#0 2 1 #1 T #2 1 X WORT 0 #2 2 Y ZAHL 0 #3 0 2 "},
      {T({a, M(T({b, c}))}),
       "#0 3 2 #1 T #2 1 A WORT 0 #2 2 B WORT 1 #2 3 C ZAHL 1 #3 0 1 #3 1 2 "},
      {T({a, b}), "#0 2 1 #1 T #2 1 A WORT 0 #2 2 B WORT 0 #3 0 2 "},
      {T({M(a), M(b)}), "#0 2 2 #1 T #2 1 A WORT 0 #2 2 B WORT 1 #3 0 1 #3 1 1 "},
      {T({a, M(b), c}),
       "#0 3 3 #1 T #2 1 A WORT 0 #2 2 B WORT 1 #2 3 C ZAHL 2 #3 0 1 #3 1 1 #3 2 1 "},
      {M(T({M(T({a, b})), c})),
       "#0 3 2 #1 T #2 1 A WORT 0 #2 2 B WORT 0 #2 3 C ZAHL 1 #3 0 2 #3 1 1 "},
      {M(M(a)), "#0 1 1 #1 T #2 1 A WORT 0 #3 0 1 "},
      {I("ZAHL"), "#0 1 1 #1 T #2 1 ZAHL ZAHL 0 #3 0 1 "},
      {Empty_s, "#0 0 0 #1 T #3 0 0 "},
      {T({a, Coll_s(S1, b), Mixe_s, I("M")}),
       "#0 4 1 #1 T #2 1 A WORT 0 #2 2 B WORT 0 #2 3 MIXE MIXE 0 #2 4 M MIXE 0 #3 0 4 "},
  };
  for (const auto& k : cases) EXPECT_EQ(write_meta(I("T"), k.data, d), k.want);
  // the title may hold blanks
  EXPECT_EQ(write_scheme(T({a, M(T({b, c}))})), "#1 A,(B,C m) ");
  // The record ends with a blank, which lets records be joined without a separator.
  EXPECT_EQ(wkoll(2, "1 X WORT 0"), "#2 1 X WORT 0 ");
}

// Both calls get empty rules, and yet the failure comes from the alternate scheme and not from A,
// which has no rule. The printed text is compared too, since the refused scheme is written out
// before the failure is raised.
TEST(ChartMeta, Failures) {
  const scheme alt = Alternate_s({I("A"), I("B")});
  using test_builders::printed_failure;
  using test_builders::Printed_failure;
  // an alternate member is written, then refused
  EXPECT_EQ(printed_failure([&] { write_meta(I("T"), T({I("A"), alt}), {}); }),
            (Printed_failure{"write_f0", "(A|B)\n"}));
  // an alternate data scheme fails in the level records first
  EXPECT_EQ(printed_failure([&] { write_meta(I("T"), alt, {}); }),
            (Printed_failure{"first_ele_comps_s nicht definiert", "(A|B)\n"}));
  // a field whose rule is no base type
  EXPECT_EQ(test_builders::text_of_failure([] { write_fields(I("A"), {{"A", T({I("B"), I("C")})}}); }),
            "write_fields 1");
}

}  // namespace
