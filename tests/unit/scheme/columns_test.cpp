// Column numbers and levels, and column ranges.
#include "core/scheme/columns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"

#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"

using namespace Types;
using namespace Types_util;
using namespace Scheme_util;

namespace {

using test_builders::schemes::I;
using test_builders::schemes::M;
using test_builders::schemes::T;
using test_builders::schemes::Q;
std::string show(const scheme& s) { return string_of_scheme5(s); }

// Compares the failure's text and what was printed before it in one go. A case that leaves out the
// printed text thereby demands that nothing was printed.
template <class F>
void expect_fehler(F f, const std::string& msg, const std::string& printed = "") {
  EXPECT_EQ(test_builders::printed_failure(f), (test_builders::Printed_failure{msg, printed}));
}

TEST(ColumnNumbers, Prefixes) {
  // Three is a least width, not a fixed one: 1000 keeps its four digits. The sign is padded like a
  // digit, so -5 becomes 00-5.
  const struct {
    int64_t n;
    const char* text;
  } cases[] = {{7, "007"}, {42, "042"}, {100, "100"}, {1000, "1000"}, {0, "000"}, {-5, "00-5"}};
  for (const auto& k : cases) EXPECT_EQ(str_of_int3(k.n), k.text);

  // Only the first three characters are read as the number, and what follows them may be missing.
  EXPECT_EQ(int_of_colu("007ZAHL"), 7);
  EXPECT_EQ(int_of_colu("123"), 123);
  // The message with one star stands for a text of fewer than three characters.
  expect_fehler([] { int_of_colu("07"); }, "int_of_colu*", "07\n");
  // three code points, not three bytes
  expect_fehler([] { int_of_colu("\xC3\xA4\xC3\xA4"); }, "int_of_colu*", "\xC3\xA4\xC3\xA4\n");
  // Long enough, but 0a7 is no number: this is the message with two stars, a different failure
  // from the one for short texts.
  expect_fehler([] { int_of_colu("0a7X"); }, "int_of_colu **", "0a7X\n");
  // The literal is split because a hex escape takes in all hex digits behind it; unsplit, the 12
  // would belong to the escape.
  expect_fehler([] { int_of_colu("\xC3\xA4" "12X"); }, "int_of_colu **", "\xC3\xA4" "12X\n");

  // Prefixes sit on three depths, so ohnenum has to reach into M and Q, while the mixed scheme
  // passes unchanged.
  const scheme numbered = T({I("001A"), M(T({I("002B"), Q(I("003C"))})), Mixe_s});
  EXPECT_TRUE(equal_s(ohnenum(numbered), T({I("A"), M(T({I("B"), Q(I("C"))})), Mixe_s})));
  EXPECT_EQ(deepnum(numbered), 1);
  // The number comes from the first column, also through a nesting: 4 from 004B, not 6 from 006D.
  // A first member without a number gives 0, even with 001A behind it.
  EXPECT_EQ(deepnum(T({M(T({I("004B"), I("005C")})), I("006D")})), 4);
  EXPECT_EQ(deepnum(Alternate_s({I("012X")})), 12);
  EXPECT_EQ(deepnum(Empty_s), 0);
  EXPECT_EQ(deepnum(T({Mixe_s, I("001A")})), 0);
}

TEST(ColumnLevels, ComponentsAndTwins) {
  const scheme a = I("A"), b = I("B"), c = I("C");
  // The order of members does not count (B, A is found in A, B, C), and a tuple of one equals its
  // member. The empty scheme is a component of the others, but A is none of it.
  const struct {
    scheme s1, s2;
    bool want;
  } cases[] = {
      {Empty_s, T({a, b}), true},  {Empty_s, a, true},        {a, T({a, b}), true},
      {T({b, a}), T({a, b, c}), true}, {T({a, c}), T({a, b}), false},
      {T({a, b}), a, false},       {a, a, true},              {a, b, false},
      {T({a}), a, true},           {a, Empty_s, false},       {T({a, b}), Empty_s, false},
      {M(a), T({a, M(a)}), true},
  };
  for (const auto& k : cases) EXPECT_EQ(is_comp_s(k.s1, k.s2), k.want) << show(k.s1) << show(k.s2);

  // A, B on the outer level; C, D inside the nested set; E after it
  const scheme s = M(T({a, b, M(T({c, I("D")})), I("E")}));
  const struct {
    const char* x;
    const char* y;
    bool want;
  } twins[] = {{"A", "B", true}, {"C", "D", true}, {"A", "C", false},
               {"A", "E", false}, {"D", "E", false}, {"A", "Z", false}};
  for (const auto& k : twins) EXPECT_EQ(twins_s(k.x, k.y, s), k.want) << k.x << k.y;
  // Q opens no level of its own, unlike M: A and the optional B are still twins.
  EXPECT_TRUE(twins_s("A", "B", T({a, Q(b)})));
  // The pair is found in the second alternative, one level down.
  EXPECT_TRUE(twins_s("C", "D", Alternate_s({M(a), M(T({c, I("D")}))})));
  EXPECT_FALSE(twins_s("A", "A", Empty_s));
}

TEST(ColumnRanges, Expansion) {
  const scheme a = I("A"), b = I("B"), c = I("C"), d = I("D"), e = I("E"), f = I("F");
  // Ranges are filled from this column order. C is optional here, so the cases show that a
  // filled-in column brings its form along.
  const scheme ref = T({a, b, Q(c), d, e});
  // A range is a start column followed by a member that is two dots and the end column. The target
  // stays as written when the end is missing, when the end is unknown to the reference, or when a
  // nested member stands before the start.
  const struct {
    scheme target;
    scheme want;
  } cases[] = {
      // the example: A ..D F gives A B ?C D F
      {T({a, I("..D"), f}), T({a, b, Q(c), d, f})},
      // a one-column run takes the form the input gives the column
      {T({Q(a), I("..A")}), a},
      {T({a, I("..A")}), a},
      {T({f, I("..")}), T({f, I("..")})},
      {T({a, I("..Z")}), T({a, I("..Z")})},
      // a range whose end stands before its start finds no run at all
      {T({d, I("..A")}), Empty_s},
      {T({M(f), a, I("..D")}), T({M(f), a, I("..D")})},
      {M(T({f, b, I("..E")})), M(T({f, b, Q(c), d, e}))},
      {Alternate_s({T({a, I("..B")}), f}), Alternate_s({T({a, b}), f})},
      {T({f, a, I("..B"), c, I("..D")}), T({f, a, b, Q(c), d})},
  };
  for (const auto& k : cases) {
    // Only the wanted scheme is normalised; the result is compared as it comes.
    const scheme got = eli_dotdot_s(ref, k.target);
    EXPECT_TRUE(equal_s(got, normal_s(k.want))) << show(k.target) << " gave " << show(got);
  }

  // a run in an optional start keeps the input's forms inside
  const scheme ref2 = T({Q(a), b, Q(c)});
  EXPECT_TRUE(equal_s(eli_dotdot_s(ref2, T({Q(a), I("..C")})), T({Q(a), b, Q(c)})));

  // rules are tried in order while ranges remain
  const dtd input{{"TABMENT", M(I("ROW"))}, {"ROW", ref}, {"X", T({f, I("G")})}};
  EXPECT_TRUE(containsdotdot_dtd({{"T", T({a, I("..D")})}}));
  EXPECT_FALSE(containsdotdot_dtd(input));
  // Two dots without an end name do not count as a range.
  EXPECT_FALSE(containsdotdot_s(T({a, I("..")})));
  EXPECT_TRUE(containsdotdot_s(Alternate_s({a, M(T({b, I("..X")}))})));
  // The input's first rule has neither B nor E, so the ranges are filled from ROW and X further
  // down. No rule has a Q, so the last range stays.
  const dtd target{{"TABMENT", M(T({b, I("..E")}))}, {"Y", T({f, I("..G")})}, {"Z", T({a, I("..Q")})}};
  const dtd got = eli_dotdot_dtd_dtd(input, target);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].first, "Y");
  EXPECT_TRUE(equal_s(got[0].second, M(T({b, Q(c), d, e})))) << show(got[0].second);
  EXPECT_TRUE(equal_s(got[1].second, T({f, I("G")}))) << show(got[1].second);
  EXPECT_TRUE(equal_s(got[2].second, T({a, I("..Q")}))) << show(got[2].second);
}

TEST(ColumnRanges, LevelsRunsAndFailures) {
  const scheme a = I("A"), b = I("B"), c = I("C");
  EXPECT_TRUE(is_level("A", "B", T({Q(a), b})));
  EXPECT_TRUE(is_level("A", "A", a));
  EXPECT_TRUE(is_level("B", "C", M(T({a, M(T({b, c}))}))));
  // C lies one nesting below A, so the two share no level.
  EXPECT_FALSE(is_level("A", "C", M(T({a, M(T({b, c}))}))));
  // every member is searched, so a mixed scheme below fails even after a hit
  expect_fehler([&] { is_level("B", "C", T({a, T({b, c}), Mixe_s})); }, "is_level *");

  // all_l gives a plain list; wrapping it in a tuple lets it be compared as text.
  const auto run = [](const std::vector<scheme>& l) { return show(T(l)); };
  EXPECT_EQ(run(all_l("A", "..C", T({a, b, c, I("D")}))), run({a, b, c}));
  // the scan goes on behind a run
  EXPECT_EQ(run(all_l("A", "..B", Alternate_s({T({a, b}), T({c, a, b})}))), run({a, b, a, b}));
  EXPECT_EQ(run(all_l("C", "..A", T({a, b, c}))), run({}));
  // A nested set between start and end cannot be part of a run.
  expect_fehler([&] { all_l("A", "..C", T({a, M(b), c})); }, "rest ***");
  expect_fehler([&] { all_l("A", "..C", T({a, Mixe_s})); }, "all_l nicht definiert *", "MIXE\n");
  // This fails although the target holds no range.
  expect_fehler([&] { eli_dotdot_s(a, T({Mix_s, a})); }, "eli_dotdot_s *", "MIX\n");
}

}  // namespace
