#include "core/types/cmp_tab.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace Types;

Strint::t N(int64_t n) { return Velk_int::big_int_of_int(n); }
value Iv(int64_t n) { return Int_v(N(n)); }
value Rv(int64_t p, int64_t q) { return Ratio_v(N(p), N(q)); }
Tabment I(int64_t n) { return El_tab(Iv(n)); }
// An integer kept as its text is written ("-0").
value strint_value(const std::string& text) { return Int_v(Strint::strint_of_string(text)); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }

// ---- the value order ----------------------------------------------------------

TEST(ValueOrder, AcrossKinds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    value a, b;
    int want;
  };
  const std::vector<Case> cases = {
      // numbers numerically across kinds
      {Iv(2), Float_v(1.5), 1},
      {Float_v(0.5), Rv(1, 2), 0},
      {Rv(1, 2), Iv(1), -1},
      {Iv(3), Rv(6, 2), 0},
      {Rv(2, 3), Rv(3, 4), -1},
      {Rv(-1, 2), Float_v(-0.75), 1},
      {Float_v(nan), Float_v(nan), 0},
      {Float_v(nan), Float_v(-1e300), -1},
      {Iv(-5), Float_v(nan), 1},
      // NaN below every text, word and order number (equal to none, not even
      // "nan"), as it is below every number: NaN < 1 < "eva" holds round
      {Float_v(nan), String_v("eva"), -1},
      {Float_v(nan), Stringi_v("nan"), -1},
      {Float_v(nan), String_v(""), -1},
      {Stringi_v("!"), Float_v(nan), 1},
      {Onr_v("0.1"), Float_v(nan), 1},
      {Float_v(nan), Bool_v(false), -1},
      // a negative zero (read from -0) is below zero, equal to the float zero
      {strint_value("-0"), Iv(0), -1},
      {strint_value("-0"), Iv(-1), 1},
      {strint_value("-0"), Float_v(0.0), 0},
      // numbers against texts as texts
      {Iv(10), String_v("10"), 0},
      {Iv(9), String_v("10"), 1},
      {Float_v(2.0), String_v("2."), 0},
      {Float_v(1e20), String_v("1e+020"), 0},
      {String_v("abc"), Iv(5), 1},
      {Stringi_v("ABC"), Iv(5), 1},
      {Iv(5), Stringi_v("A"), -1},
      // texts folded, words exact
      {String_v("abc"), String_v("ABC"), 0},
      {String_v("abc"), Stringi_v("ABC"), 0},
      {Stringi_v("abc"), Stringi_v("ABC"), 1},
      {String_v("\xc3\x84"), String_v("\xc3\xa4"), -1},  // Ä and ä are not folded
      {String_v("ab"), String_v("abc"), -1},
      // the fixed kind order for the rest
      {Bar, Iv(-100), -1},
      {Bar, Bar, 0},
      {Bool_v(false), Bool_v(true), -1},
      {Bool_v(false), Float_v(1e300), 1},
      {Bool_v(true), String_v(""), -1},
      {Bool_v(true), Onr_v("1"), -1},
      {Rv(100, 1), String_v("a"), -1},
      {Onr_v("1"), Rv(1, 1), 1},
      // anything against an order number, part by part
      {Onr_v("1.2"), Onr_v("1.10"), -1},
      {Onr_v("1.10"), Onr_v("1.10.1"), -1},
      {Onr_v("1.2."), Onr_v("1.2"), 0},
      {Onr_v(""), Onr_v("0"), -1},
      {Float_v(2.0), Onr_v("2"), 0},
      {Iv(3), Onr_v("2.9"), 1},
      {String_v("1.0x1f"), Onr_v("1.31"), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cmp_tab::cmp_value(c.a, c.b), c.want)
        << Cmp_tab::str_of_value(c.a) << " vs " << Cmp_tab::str_of_value(c.b);
    EXPECT_EQ(Cmp_tab::cmp_value(c.b, c.a), -c.want)
        << Cmp_tab::str_of_value(c.b) << " vs " << Cmp_tab::str_of_value(c.a);
  }
}

// Texts are compared a word at a time: every length around the word's size,
// the first unequal byte at every place (before, inside and in the last
// word read, which overlaps the one before), bytes above 127 as unsigned,
// and letters unequal only in case before a later difference, which the
// folded order passes over and the exact one stops at.
TEST(ValueOrder, TextsByteByByteAtEveryPlace) {
  const auto reference = [](const std::string& a, const std::string& b, bool folded) {
    const auto f = [folded](char c) {
      const auto u = static_cast<unsigned char>(c);
      return folded && u >= 'A' && u <= 'Z' ? u + 32 : static_cast<unsigned>(u);
    };
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (f(a[i]) != f(b[i])) return f(a[i]) < f(b[i]) ? -1 : 1;
    return (a.size() > b.size()) - (a.size() < b.size());
  };
  const auto sign = [](int c) { return (c > 0) - (c < 0); };
  for (std::size_t n = 0; n <= 20; ++n) {
    const std::string base = std::string("Ostdorf 12 Sueddorf 99").substr(0, n);
    std::vector<std::string> others = {base, base + "x", base.substr(0, n == 0 ? 0 : n - 1)};
    for (std::size_t at = 0; at < n; ++at) {
      for (const char c : {'\x01', '~', '\xe4', 'A', 'z'}) {
        std::string o = base;
        o[at] = c;
        others.push_back(o);
      }
      // a letter unequal in case only, then a real difference further on
      std::string o = base;
      const char up = o[at] >= 'a' && o[at] <= 'z' ? static_cast<char>(o[at] - 32) : o[at];
      o[at] = up;
      others.push_back(o);
      if (at + 1 < n) {
        o[n - 1] = '\xff';
        others.push_back(o);
        o[n - 1] = '\x01';
        others.push_back(o);
      }
    }
    for (const std::string& o : others) {
      EXPECT_EQ(sign(Cmp_tab::cmp_folded(base, o)), reference(base, o, true)) << base << " | " << o;
      EXPECT_EQ(sign(Cmp_tab::cmp_folded(o, base)), reference(o, base, true)) << o << " | " << base;
      EXPECT_EQ(Cmp_tab::cmp_value(Stringi_v(base), Stringi_v(o)), reference(base, o, false)) << base << " | " << o;
      EXPECT_EQ(Cmp_tab::cmp_value(String_v(o), Stringi_v(base)), reference(o, base, true)) << o << " | " << base;
    }
  }
}

TEST(ValueOrder, Failures) {
  using test_builders::printed_failure;
  using test_builders::Printed_failure;
  // the left text fails first
  EXPECT_EQ(printed_failure([] { Cmp_tab::cmp_onr("1..2.", "x"); }),
            (Printed_failure{"kein ONR-Wort (1)", "1..2\n"}));
  // beyond 63 bits
  EXPECT_EQ(printed_failure([] { Cmp_tab::cmp_onr("1", "4611686018427387904"); }),
            (Printed_failure{"kein ONR-Wort (2)", "4611686018427387904\n"}));
  EXPECT_EQ(Cmp_tab::cmp_onr("-4611686018427387904", "1"), -1);
}

// The value order is total where an order number meets a text that is
// none: order numbers first (compared as before), then the other texts as
// texts; nothing is written. Pairs that compared before keep their order.
TEST(ValueOrder, OrderNumbersBesideOtherWords) {
  struct Case {
    value a, b;
    int want;
  };
  const std::vector<Case> cases = {
      {Onr_v("1.2.3"), Stringi_v("X"), -1},
      {Onr_v("1.2.3"), String_v("abc"), -1},
      {Onr_v("1.2.3"), Stringi_v("-3"), 1},  // -3 is an order number of one part
      {Onr_v("9.9"), Stringi_v("1.x"), -1},
      {Onr_v("1.x"), Onr_v("1.y"), -1},      // neither an order number: as texts
      {Onr_v("1.x"), Onr_v(""), 1},
      {Onr_v("1"), Int_v(Strint::strint_of_string("4611686018427387904")), -1},
      {Onr_v("1"), Float_v(1e20), -1},       // the float text 1e+020 is no order number
      {Onr_v("1.10"), Stringi_v("1.2"), 1},  // as before
      {Iv(3), Onr_v("2.9"), 1},
  };
  for (const Case& c : cases) {
    Trace::flush();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Cmp_tab::cmp_value(c.a, c.b), c.want)
        << Cmp_tab::str_of_value(c.a) << " vs " << Cmp_tab::str_of_value(c.b);
    EXPECT_EQ(Cmp_tab::cmp_value(c.b, c.a), -c.want)
        << Cmp_tab::str_of_value(c.b) << " vs " << Cmp_tab::str_of_value(c.a);
    Trace::flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  // A set of them is built, the words after the order numbers.
  const ctree c = Tab_tree::list_to_ctree({El_tab(Stringi_v("X")), El_tab(Onr_v("1.2.3")), El_tab(Stringi_v("-3")),
                                           El_tab(Onr_v("1.10")), El_tab(Stringi_v("X"))},
                                          Set);
  std::string texts;
  for (const Tabment& e : Cmp_tab::celements(c)) texts += Cmp_tab::str_of_value(e.el()) + " ";
  EXPECT_EQ(texts, "-3 1.2.3 1.10 X ");
}

// Floats against integers and ratios of any size, exactly: no machine
// conversion to fail beyond 63 bits, and no rounding of the integer.
TEST(ValueOrder, FloatsAgainstIntegersExactly) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto big = [](const std::string& s) { return Int_v(Strint::strint_of_string(s)); };
  const auto ratio = [](const std::string& p, const std::string& q) {
    return Ratio_v(Strint::strint_of_string(p), Strint::strint_of_string(q));
  };
  struct Case {
    value a, b;
    int want;
  };
  const std::vector<Case> cases = {
      {Float_v(1.5), big("12345678901234567890"), -1},
      {Float_v(1.5e19), big("12345678901234567890"), 1},
      {Float_v(-1.5), big("-4611686018427387905"), 1},
      {Float_v(12345678901234567168.0), big("12345678901234567168"), 0},
      {Float_v(12345678901234567168.0), big("12345678901234567169"), -1},
      // 2^53 + 1 is no float: the nearest float is less.
      {Float_v(9007199254740992.0), big("9007199254740993"), -1},
      {Float_v(-0.5), Iv(0), -1},
      {Float_v(0.0), Iv(0), 0},
      {Float_v(inf), big("1" + std::string(400, '0')), 1},
      {Float_v(-inf), big("-1" + std::string(400, '0')), -1},
      {Float_v(nan), big("12345678901234567890"), -1},
      {Float_v(0.1), Rv(1, 10), 1},  // the float 0.1 lies above one tenth
      {Float_v(0.5), Rv(-1, -2), 0},
      {Float_v(1e-300), ratio("1", "1" + std::string(400, '0')), 1},
      {Float_v(2.5), ratio("50000000000000000000", "20000000000000000000"), 0},
      {Float_v(1e300), Rv(1, 0), -1},  // a zero denominator is the float division's infinity
      {Float_v(nan), Rv(0, 0), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cmp_tab::cmp_value(c.a, c.b), c.want)
        << Cmp_tab::str_of_value(c.a) << " vs " << Cmp_tab::str_of_value(c.b);
    EXPECT_EQ(Cmp_tab::cmp_value(c.b, c.a), -c.want)
        << Cmp_tab::str_of_value(c.b) << " vs " << Cmp_tab::str_of_value(c.a);
  }
  // A set of such values is built, in their numeric order.
  const ctree c = Tab_tree::list_to_ctree(
      {El_tab(big("12345678901234567890")), El_tab(Float_v(1.5)), El_tab(Iv(2)), El_tab(Float_v(1.5))}, Set);
  EXPECT_EQ(Cmp_tab::ppflat(Tuple_t(Cmp_tab::celements(c))), "[1.5f;2;12345678901234567890;]");
}

TEST(ValueOrder, SplitAndTexts) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> splits = {
      {"1.2.10", {"1", "2", "10"}}, {"1..2", {"1", "", "2"}}, {".5", {"", "5"}},
      {"1.2.", {"1.2"}},            {"7", {"7"}},             {"", {""}},
  };
  for (const auto& [s, parts] : splits) EXPECT_EQ(Cmp_tab::split_str(s), parts) << s;

  EXPECT_EQ(Cmp_tab::str_of_value(Rv(1, 3)), "1/3");
  EXPECT_EQ(Cmp_tab::str_of_value(Bool_v(false)), "no");
  EXPECT_EQ(Cmp_tab::str_of_value(Bar), "|");
  EXPECT_EQ(Cmp_tab::str_of_value(Float_v(3.0)), "3.");
  EXPECT_EQ(Cmp_tab::str_of_value(Float_v(-2.5e-7)), "-2.5e-007");
  EXPECT_EQ(Cmp_tab::str_of_value(Float_v(0.1)), "0.1");
}

TEST(ValueOrder, OlderComparison) {
  EXPECT_EQ(Cmp_tab::cmp_v(Iv(2), Iv(2)), -1);  // at most: never 0
  EXPECT_EQ(Cmp_tab::cmp_v(Iv(3), Float_v(2.0)), 1);
  EXPECT_EQ(Cmp_tab::cmp_v(Float_v(2.0), Float_v(2.0)), 0);
  EXPECT_EQ(Cmp_tab::cmp_v(Bool_v(true), Bool_v(false)), 1);
  EXPECT_EQ(Cmp_tab::cmp_v(Stringi_v("ABC"), Stringi_v("abc")), 0);
  EXPECT_EQ(Cmp_tab::cmp_v(Stringi_v("10"), Iv(9)), -1);
  EXPECT_EQ(Cmp_tab::cmp_v(Iv(2), Onr_v("1.5")), 1);
  EXPECT_EQ(Cmp_tab::cmp_v(String_v("z"), Iv(5)), 1);  // as texts
  EXPECT_EQ(Cmp_tab::cmp_v(Rv(1, 2), Rv(1, 3)), -1);    // as the texts "1/2" and "1/3"
}

// ---- the Tabment order ---------------------------------------------------------

Tabment set_of(std::vector<Tabment> l) {
  const ctree c = Tab_tree::list_to_ctree(l, Set);
  if (c.count == 0) return Coll_t(Set, Inj("ZAHL"), Empty_c);
  if (c.count == 1) return Coll_t(Set, Inj("ZAHL"), One_c(Tab_tree::min_elt(c.tree)));
  return Coll_t(Set, Inj("ZAHL"), Tree_c(c));
}

Tabment list_of(std::vector<Tabment> l) {
  const auto n = static_cast<int64_t>(l.size());
  return Coll_t(List, Inj("ZAHL"), List_c(clist{n, std::move(l)}));
}

TEST(TabmentOrder, EdgeCases) {
  const scheme zahl = Inj("ZAHL");
  struct Case {
    const char* what;
    Tabment a, b;
    int want;
  };
  const std::vector<Case> cases = {
      {"a set before a bag whatever the elements", Coll_t(Set, zahl, One_c(I(9))), Coll_t(Bag, zahl, Empty_c), -1},
      {"the element scheme next", Coll_t(Set, Inj("A"), One_c(I(9))), Coll_t(Set, Inj("B"), One_c(I(1))), -1},
      {"empty before non-empty", Coll_t(Set, zahl, Empty_c), set_of({I(1)}), -1},
      {"{9} before {1, 2}: counts decide between forms", set_of({I(9)}), set_of({I(1), I(2)}), -1},
      {"[3, 1] before [3, 1, 0]", list_of({I(3), I(1)}), list_of({I(3), I(1), I(0)}), -1},
      {"list contents against tree contents, element by element",
       Coll_t(Set, zahl, List_c(clist{2, {I(1), I(2)}})), set_of({I(1), I(2)}), 0},
      {"[{1,2}; 2] after [{1,3}; 1]: a later decided pair wins",
       Tuple_t({set_of({I(1), I(2)}), I(2)}), Tuple_t({set_of({I(1), I(3)}), I(1)}), 1},
      {"[{1,2}; 1] before [{1,3}; 1]: the deep walk decides",
       Tuple_t({set_of({I(1), I(2)}), I(1)}), Tuple_t({set_of({I(1), I(3)}), I(1)}), -1},
      {"tag names: a before b", Tag0("a", I(1)), Tag0("b", I(1)), -1},
      {"inner first, then the name", Tag0("b", I(1)), Tag0("a", I(2)), -1},
      {"equal names: contents decide", Tag0("a", set_of({I(1), I(2)})), Tag0("a", set_of({I(1), I(3)})), -1},
      {"shorter tuple with an equal prefix first", Tuple_t({I(1)}), Tuple_t({I(1), Empty_t}), -1},
      {"10 equals \"10\"", I(10), S("10"), 0},
      {"kind order decides", S("zzz"), Tuple_t({}), -1},
      {"alternates by their schemes", Alternate_t({Inj("A")}, I(9)), Alternate_t({Inj("B")}, I(1)), -1},
      {"alternates then by the chosen Tabment", Alternate_t({Inj("A")}, I(1)), Alternate_t({Inj("A")}, I(2)), -1},
      {"S1 contents compared in the simple stage",
       Coll_t(S1, zahl, One_c(I(1))), Coll_t(S1, zahl, One_c(I(2))), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cmp_tab::cmp_tabment(c.a, c.b), c.want) << c.what;
    EXPECT_EQ(Cmp_tab::cmp_tabment(c.b, c.a), -c.want) << c.what;
  }

  // A set built from 10 and "10" keeps only the one inserted first.
  const ctree s = Tab_tree::list_to_ctree({I(10), S("10")}, Set);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(Cmp_tab::ppflat(Tab_tree::min_elt(s.tree)), "10");
}

TEST(TabmentOrder, SimpleCodesAndDeep) {
  const Tabment a = set_of({I(1), I(2)});
  const Tabment b = set_of({I(1), I(3)});
  EXPECT_EQ(Cmp_tab::cmp_tabment_simple(a, b), 1);
  EXPECT_EQ(Cmp_tab::cmp_tabment_simple(a, a), 0);
  EXPECT_EQ(Cmp_tab::cmp_tabment_simple(I(1), I(2)), 2);
  EXPECT_EQ(Cmp_tab::cmp_tabment_simple(Tuple_t({a, I(2)}), Tuple_t({b, I(1)})), 3);
  EXPECT_EQ(Cmp_tab::cmp_tabment_simple(Tuple_t({a, I(1)}), Tuple_t({b, I(1)})), 1);
  EXPECT_EQ(Cmp_tab::cmp_tabment_deep(a, b), -1);
  // The deep comparison looks at contents only, not at symbol or tag name.
  EXPECT_EQ(Cmp_tab::cmp_tabment_deep(Tag0("z", a), Tag0("a", a)), 0);
  EXPECT_EQ(Cmp_tab::cmp_normalise_pervasive(-7), 2);
  EXPECT_EQ(Cmp_tab::cmp_normalise_pervasive(0), 0);
  EXPECT_EQ(Cmp_tab::cmp_normalise_pervasive(5), 3);
}

TEST(TabmentOrder, ContentsHelpers) {
  const tabc list = List_c(clist{2, {I(1), I(2)}});
  const tabc tree = Tree_c(Tab_tree::list_to_ctree({I(5), I(4)}, Set_minus));
  std::string pairs;
  Cmp_tab::tabc_iter2([&](const Tabment& x, const Tabment& y) { pairs += Cmp_tab::ppflat(x) + Cmp_tab::ppflat(y) + " "; },
                      list, tree);
  EXPECT_EQ(pairs, "14 25 ");  // trees ascending, also under Set_minus

  const auto fails = [](const tabc& a, const tabc& b) {
    return test_builders::text_of_failure<Invalid_argument>(
        [&] { Cmp_tab::tabc_iter2([](const Tabment&, const Tabment&) {}, a, b); });
  };
  EXPECT_EQ(fails(One_c(I(1)), list), "tabc_iter2");
  EXPECT_EQ(fails(Empty_c, One_c(I(1))), "tabc_iter2");
  EXPECT_EQ(fails(list, List_c(clist{3, {I(1), I(2), I(3)}})), "tabc_iter2");
  EXPECT_EQ(fails(Empty_c, Empty_c), "no failure");

  EXPECT_EQ(Cmp_tab::tabc_len(Empty_c), 0);
  EXPECT_EQ(Cmp_tab::tabc_len(One_c(I(1))), 1);
  EXPECT_EQ(Cmp_tab::tabc_len(tree), 2);
  EXPECT_EQ(test_builders::assert_source([&] { Cmp_tab::tabc_len(List_c(clist{1, {I(1)}})); }), "\"core/types/cmp_tab\"");

  const ctree c = Tab_tree::list_to_ctree({I(3), I(1), I(2)}, Set);
  std::vector<Tabment> ar(3);
  Cmp_tab::elements_rev_ar(ar, c.tree);
  EXPECT_EQ(Cmp_tab::ppflat(Tuple_t(ar)), "[3;2;1;]");
  EXPECT_EQ(Cmp_tab::ppflat(Tuple_t(Cmp_tab::celements_ar(c))), "[1;2;3;]");
  EXPECT_EQ(Cmp_tab::ppflat(Tuple_t(Cmp_tab::elements_aux({I(9)}, c.tree))), "[1;2;3;9;]");
  std::vector<Tabment> small(2);
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] { Cmp_tab::elements_rev_ar(small, c.tree); }), "index out of bounds");
}

TEST(TabmentOrder, Ppflat) {
  EXPECT_EQ(Cmp_tab::ppflat(Tuple_t({I(1), S("a")})), "[1;\"a\";]");
  EXPECT_EQ(Cmp_tab::ppflat(Tag0("n", El_tab(Float_v(2.5)))), "<n>(2.5f)");
  EXPECT_EQ(Cmp_tab::ppflat(Tuple_t({Empty_t, El_tab(Stringi_v("w")), El_tab(Bar), set_of({I(1)}),
                                     Alternate_t({}, I(1))})),
            "[_;'w';v_;{};t_;]");
}

}  // namespace

namespace {

// The order as its two stages define it: the simple comparison, and the
// deep one where it is undecided.
int by_the_stages(const Tabment& a, const Tabment& b) {
  switch (Cmp_tab::cmp_tabment_simple(a, b)) {
    case 0: return 0;
    case 2: return -1;
    case 3: return 1;
    default: return Cmp_tab::cmp_tabment_deep(a, b);
  }
}

}  // namespace

// Rows of cells (values, bare or under tags; tuples of tag nodes and rows
// of tags alike) and single cells compare as the two stages compare them:
// values of every kind, texts equal but for case, -0 beside 0, NaN, big
// integers, equal ratios written otherwise, names of tags deciding last,
// rows of other lengths, and cells beside parts of other forms.
TEST(TabmentOrder, RowsOfCellsAsTheStages) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<value> values = {
      Iv(0), Iv(-3), Iv(7), strint_value("123456789012345678901234567890"), strint_value("-98765432109876543210"),
      Float_v(0.0), Float_v(-0.0), Float_v(nan), Float_v(7.0), Float_v(2.5), Rv(1, 2), Rv(2, 4), Rv(-1, 3),
      String_v("Nord Dorf"), String_v("nord dorf"), String_v("10"), Stringi_v("Apfel"), Stringi_v("apfel"),
      Stringi_v("b"), Bool_v(true)};
  const std::vector<std::string> names = {"K", "L", "k"};
  std::vector<Tabment> cells;
  for (const value& v : values) {
    cells.push_back(El_tab(v));
    for (const std::string& n : names) cells.push_back(Tag0(n, El_tab(v)));
  }
  // A cell beside a part of another form: the walk decides.
  cells.push_back(Tag0("K", set_of({I(1), I(2)})));
  cells.push_back(Tag0("K", set_of({I(1), I(3)})));
  cells.push_back(Empty_t);

  std::vector<Tabment> rows = cells;
  std::mt19937 g(11);
  const auto cell = [&] { return cells[g() % cells.size()]; };
  for (int i = 0; i < 200; ++i) {
    std::vector<Tabment> l;
    for (size_t n = g() % 3 + 1; n > 0; --n) l.push_back(cell());
    rows.push_back(Tuple_t(std::move(l)));
  }
  // Rows of tags: their names' numbers beside their values in one node.
  const uint16_t k = shared_name("K").number();
  const uint16_t l = shared_name("L").number();
  ASSERT_NE(k, 0);
  ASSERT_NE(l, 0);
  for (int i = 0; i < 100; ++i) {
    std::vector<Tabment> elems = {El_tab(values[g() % values.size()]), El_tab(values[g() % values.size()])};
    const uint16_t nos[] = {g() % 2 ? k : l, g() % 2 ? k : l};
    rows.push_back(Tag_row_moved(nos, elems));
  }
  int checked = 0;
  for (size_t i = 0; i < rows.size(); i += 3)
    for (size_t j = 0; j < rows.size(); j += 2) {
      ASSERT_EQ(Cmp_tab::cmp_tabment(rows[i], rows[j]), by_the_stages(rows[i], rows[j]))
          << Cmp_tab::ppflat(rows[i]) << " against " << Cmp_tab::ppflat(rows[j]);
      ++checked;
    }
  EXPECT_GT(checked, 10000);
}
