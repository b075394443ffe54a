// Rounding by decimal text, format-tag processing and the flat trace text.
#include "core/value/rounding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "../test_builders.hpp"

using namespace Types;
using namespace Types_util;
using namespace Value_util;

namespace {

// Runs tables of inputs through the rounding, format-tag and flat-text functions and compares the
// results with fixed expectations. Small builders wrap ints, doubles and strings as Tabments. The
// tag tests print both the result and a hand-built expected tree with the same printer, so a
// mismatch shows as two readable texts. Rounded doubles are compared as numbers together with
// their sign, rounded integers as texts. The tests share no state and can run in any order.
Strint::t N(const std::string& s) { return Strint::strint_of_string(s); }
Tabment Z(int n) { return El_tab(Int_v(N(std::to_string(n)))); }
Tabment F(double x) { return El_tab(Float_v(x)); }
Tabment Txt(const std::string& type, const std::string& s) {
  return Tag0(type, El_tab(String_v(s)));
}
std::string show(const Tabment& t) { return Types_print::pptbt(t); }

// The bit pattern decides: -0.0 and 0.0 differ, as do 2.68 and 2.6799999999999997.
void expect_same_double(double got, double want, const std::string& what) {
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs a check of its own. A NaN would fail
  // the second check because it never equals itself.
  EXPECT_EQ(std::signbit(got), std::signbit(want)) << what;
  EXPECT_EQ(got, want) << what << " gave " << got;
}

// A negative count rounds to the left of the point: 567.0 at -3 becomes 1000.0, while -4 leaves
// 0.0. Halves go away from zero, so 2.5 gives 3.0 and -2.5 gives -3.0. A carry may lengthen the
// number, as in 99.95 to 100.0.
TEST(Rounding, Floats) {
  const struct {
    double x;
    int64_t n;
    double want;
  } cases[] = {
      {2.675, 2, 2.67 + 0.01},  // the decision by text, then a float sum
      {1.005, 2, 1.01},
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {-0.4, 0, -0.0},
      {0.125, 2, 0.13},
      {99.95, 1, 100.0},
      {125.0, -1, 130.0},
      {-125.0, -1, -130.0},
      {567.0, -3, 1000.0},
      {567.0, -4, 0.0},
      {-567.0, -4, 0.0},  // the decision character is the minus sign
      {-123.0, -3, -0.0},
      {0.1234567890123456, 15, 0.123456789012},
      {3.14159, 3, 3.142},
      {1.0, 5, 1.0},
      // texts in exponent notation round by their digits as well
      {0.0000123, 6, 0.000012},
      {0.0000123, 4, 0.0},
      {0.0000156, 5, 0.00002},
      {-0.0000156, 5, -0.00002},
      {1e12, 2, 1e12},
      {1e12, -2, 1e12},
      {1.5e15, -15, 2e15},
      {-1.23456789012e20, -19, -1.2e20},
      {-1.5e20, -20, -2e20},
      {1e300, 3, 1e300},
  };
  // The label shows x with six decimals only, so 0.0000156 appears in a failure message as
  // 0.000016.
  for (const auto& k : cases) {
    expect_same_double(round_fi(k.x, k.n), k.want,
                       std::to_string(k.x) + " to " + std::to_string(k.n));
  }
  EXPECT_EQ(Types_print::pptbt(F(round_fi(2.675, 2))), Types_print::pptbt(F(2.6799999999999997)));

  // Infinities and NaN have no decimal digits to round and must pass through for negative, zero
  // and positive counts. NaN needs isnan, since an equality check would fail on it.
  const double inf = std::numeric_limits<double>::infinity();
  for (const int64_t n : {int64_t{-3}, int64_t{0}, int64_t{4}}) {
    EXPECT_EQ(round_fi(inf, n), inf);
    EXPECT_EQ(round_fi(-inf, n), -inf);
    EXPECT_TRUE(std::isnan(round_fi(std::nan(""), n)));
  }
  // extreme counts neither overflow nor allocate
  EXPECT_EQ(round_fi(2.5, std::numeric_limits<int64_t>::max()), 2.5);
  // The smallest int64_t has no positive counterpart, so simply negating this count would
  // overflow.
  EXPECT_EQ(round_fi(2.5, std::numeric_limits<int64_t>::min()), 0.0);

  EXPECT_EQ(round_fbi(2.5, N("0")), 3.0);
  // This count has twenty digits and does not fit an int64_t, so it raises a Failure instead of
  // being clamped.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { round_fbi(2.5, N("99999999999999999999")); }), "int_of_string");
}

// Here both arguments are big integers. 1950 at -2 carries into 2000, and 995 at -1 gains a digit.
// A count too large for a machine integer is accepted, unlike in round_fbi, and gives 0.
TEST(Rounding, Integers) {
  const struct {
    const char* a;
    const char* k;
    const char* want;
  } cases[] = {
      {"1234", "-2", "1200"}, {"1250", "-2", "1300"}, {"1950", "-2", "2000"},
      {"-1250", "-2", "-1300"}, {"12", "-2", "0"},    {"5", "-1", "10"},
      {"56", "-3", "0"},       {"995", "-1", "1000"}, {"-56", "-2", "-100"},
      {"-12", "-2", "-0"},     {"0", "-1", "0"},
      {"123456789012345678901234567890", "-29", "100000000000000000000000000000"},
      {"42", "-99999999999999999999", "0"},
  };
  // Comparing texts keeps "-0" and "0" apart: -12 rounded to hundreds keeps its minus sign.
  for (const auto& k : cases) {
    EXPECT_EQ(Strint::string_of_strint(round_bibi(N(k.a), N(k.k))), k.want) << k.a << " " << k.k;
  }
}

TEST(FormatTags, TypedTexts) {
  // no format tag: the default texts
  const Tabment plain = Tuple_t({Z(12), F(2.5), El_tab(Bar), El_tab(Bool_v(true)),
                                 El_tab(Stringi_v("w")), Empty_t});
  // Each value becomes a text under a tag naming its type, while Empty_t stays as it is.
  EXPECT_EQ(show(process_ftags_t(plain)),
            show(Tuple_t({Txt("ZAHL", "12"), Txt("PZAHL", "2.5"), Txt("BAR", "|"),
                          Txt("BOOL", "si"), Txt("WORT", "w"), Empty_t})));

  // the outer of two format tags decides; other tags stay
  const Tabment nested = Tag0("_ROUND1", Tag0("K", Tag0("_ROUND3", F(1.23456))));
  // _ROUND1 gives 1.2 where the inner _ROUND3 would have given 1.235. Both format tags vanish and
  // K survives.
  EXPECT_EQ(show(process_ftags_t(nested)), show(Tag0("K", Txt("PZAHL", "1.2"))));
  EXPECT_EQ(show(process_ftag_t("_ROUND1", Tag0("_ROUND3", F(1.23456)))),
            show(Txt("PZAHL", "1.2")));
  // _APO3 puts an apostrophe between groups of three digits, counted from the right.
  EXPECT_EQ(show(process_ftags_t(Tag0("_APO3", Z(1234567)))), show(Txt("ZAHL", "1'234'567")));
}

TEST(FormatTags, Collections) {
  const std::vector<Tabment> l{F(1.01), F(1.04), F(2.0)};
  // process_ftags_t keeps every element, a tree of any symbol as a list
  // in ascending order
  for (const collsym c : {Set, Set_minus, Bag_minus}) {
    // Bags and sets have different tree builders, so the symbol picks the one to use.
    const Tabment t = Coll_t(c, Inj("PZAHL"),
                             Tree_c(c == Bag_minus ? Tab_tree::list_to_ctree_bag(l, c)
                                                   : Tab_tree::list_to_ctree(l, c)));
    // One expected list serves all three symbols: the minus variants come out ascending too, yet
    // keep their symbol.
    const Tabment got = process_ftags_t(t);
    EXPECT_EQ(got.coll_sym(), c);
    EXPECT_EQ(show(got),
              show(Coll_t(c, Inj("PZAHL"),
                          List_c({3,
                                  {Txt("PZAHL", "1.01"), Txt("PZAHL", "1.04"),
                                   Txt("PZAHL", "2.")}}))));
  }
  // below a format tag a set may merge values that write alike
  const Tabment set = Coll_t(Set, Inj("PZAHL"), Tree_c(Tab_tree::list_to_ctree(l, Set)));
  // With one decimal, 1.01 and 1.04 both become 1.0, so three elements shrink to two. The list
  // below keeps all three because duplicates are allowed there.
  const Tabment merged = process_ftags_t(Tag0("_ROUND1", set));
  EXPECT_EQ(merged.coll_contents().kind(), tabc_kind::Tree_c);
  EXPECT_EQ(merged.coll_contents().tree().count, 2);
  const Tabment list = Coll_t(List, Inj("PZAHL"), List_c({3, l}));
  EXPECT_EQ(process_ftags_t(Tag0("_ROUND1", list)).coll_contents().list().count, 3);

  // omitting tags keeps everything else
  const Tabment t = Tuple_t({Tag0("_APO3", Z(1)), Tag0("K", Tag0("_MANT2", F(1.5))),
                             Coll_t(List, Inj("ZAHL"), One_c(Tag0("_NORM10E", Z(2))))});
  // Unlike process_ftags_t, this leaves the values themselves untouched: Z(1) stays an integer and
  // does not become a tagged text.
  EXPECT_EQ(show(omit_ftags_t(t)),
            show(Tuple_t({Z(1), Tag0("K", F(1.5)), Coll_t(List, Inj("ZAHL"), One_c(Z(2)))})));
}

// Every element is followed by a semicolon, the last one included. Floats carry an f, so 2.0 reads
// 2.f, and Stringi_v and String_v differ by single and double quotes. Kinds without a notation of
// their own shrink to v_ or t_.
TEST(FormatTags, FlatText) {
  const struct {
    Tabment t;
    const char* want;
  } cases[] = {
      {Tuple_t({Empty_t, El_tab(Stringi_v("w"))}), "[_;'w';]"},
      {Tuple_t({Z(1), Z(2)}), "[1;2;]"},
      {Coll_t(Set, Inj("ZAHL"), Empty_c), "{}"},
      {Coll_t(List, Inj("ZAHL"), List_c({2, {Z(-3), F(2.0)}})), "{-3;2.f;}"},
      {Tag0("A", El_tab(String_v("x y"))), "<A>(\"x y\")"},
      {Tuple_t({El_tab(Bar), El_tab(Bool_v(false)), El_tab(Onr_v("1.2")),
                El_tab(Ratio_v(N("1"), N("2"))), Alternate_t({Inj("A")}, Z(1))}),
       "[v_;v_;v_;v_;t_;]"},
      {F(0.5), "0.5f"},
  };
  for (const auto& k : cases) EXPECT_EQ(ppflat(k.t), k.want);
  // The tuple variant writes the elements without the surrounding brackets, so no elements give an
  // empty text.
  EXPECT_EQ(ppflat_tup({}), "");
  EXPECT_EQ(ppflat_tup({Z(1)}), "1;");
}

}  // namespace
