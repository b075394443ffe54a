// Value texts, conversions and the comparisons of values and Tabments.
#include "core/value/value_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "../test_builders.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "../scheme/scheme_comp_test_util.hpp"
#include "core/types/types_print.hpp"

using namespace Types_util;
using namespace Value_util;
using namespace scheme_test;

namespace {

// Checks how values are written as text, converted, typed and compared, first as single values and
// then inside Tabments. Short builders make integers, ratios and elements, and most tests loop
// over a table of inputs with the wanted result. Refused inputs are checked by the text of the
// failure they raise, which also tells which function refused. Value comparisons come before
// Tabment comparisons because the latter rest on them: a mismatch between two elements surfaces
// with the message of le_value.
value I_(int n) { return Int_v(big(std::to_string(n))); }
value R_(int p, int q) { return Ratio_v(big(std::to_string(p)), big(std::to_string(q))); }
Tabment el(const value& v) { return El_tab(v); }

// Runs f and returns the text of the Type_mis it raises ("" when none).
template <class F>
std::string type_mis_of(F&& f) {
  return test_builders::text_of_failure<Velk::Type_mis>(f, "");
}

// ------------------------------------------------------------ value texts

TEST(ValueText, Texts) {
  // A whole float keeps its point, so 3.0 reads "3." and cannot be mistaken for the integer 3.
  // Integers of any length are written in full.
  const struct {
    value v;
    const char* want;
  } cases[] = {
      {Bar, "|"},
      {Bool_v(true), "si"},
      {Bool_v(false), "no"},
      {R_(1, 3), "1/3"},
      {R_(-1, 3), "-1/3"},
      {Float_v(3.0), "3."},
      {Float_v(0.1), "0.1"},
      {Float_v(-2.0), "-2."},
      {I_(-42), "-42"},
      {Int_v(big("123456789012345678901234567890")), "123456789012345678901234567890"},
      {String_v("a b"), "a b"},
      {Stringi_v("Wort"), "Wort"},
      {Onr_v("1.2"), "1.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(string_of_value(c.v), c.want);
  EXPECT_EQ(string_of_val(el(I_(7))), "7");
  // Only a single element has a value text; a tuple, even an empty one, is refused.
  EXPECT_EQ(fehler_of([] { string_of_val(Tuple_t({})); }), "string_of_val nicht definiert");

  const char* names[] = {"Set", "Bag", "List", "S1", "Any", "AnySet", "Set_minus", "Bag_minus", "List_minus"};
  // The cast ties each name to the enumerator's position, from Set at 0 to List_minus at 8.
  // Inserting or reordering enumerators breaks this loop.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(string_of_coll_sym5(static_cast<collsym>(i)), names[i]);
}

TEST(ValueText, ShortestFloatTextsReadBackEqual) {
  // The system's notation stays; only floats that twelve digits do not
  // carry get the digits they need.
  const std::pair<double, const char*> cases[] = {
      {19.0, "19."},
      {2.5, "2.5"},
      {-0.0, "-0."},
      {1e20, "1e+020"},
      {1e-7, "1e-007"},
      {0.1, "0.1"},
      {10.7037959322668, "10.7037959322668"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789012345678.0, "1.2345678901234568e+017"},
      {1234567890123456.0, "1234567890123456."},
      {-2.0 / 3.0 * 1e-30, "-6.666666666666667e-031"},
      {5e-324, "4.94065645841e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {HUGE_VAL, "inf"},
  };
  // Exponents have at least three digits, as in 1e+020. 1.0 / 3.0 needs sixteen digits to read
  // back and 0.1 + 0.2 needs seventeen. 5e-324 keeps its twelve-digit text, since that already
  // reads back as the same double.
  for (const auto& [x, text] : cases) EXPECT_EQ(str_of_f_shortest(x), text) << text;
  // Random doubles of every magnitude: the text reads back as the double,
  // and where twelve digits carry it, it is str_of_f's text.
  uint64_t seed = 7;
  // The start value is fixed, so every run tests the same doubles. The multiplication wraps
  // around, which is well defined for unsigned integers.
  for (int k = 0; k < 20000; ++k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    double x;
    // Copying the raw bits spreads the samples over the whole exponent range, which scaling random
    // integers would not do.
    std::memcpy(&x, &seed, sizeof x);
    // Some bit patterns are NaN or infinity. A NaN would fail the equality below whatever its
    // text.
    if (!std::isfinite(x)) continue;
    // Raw bit patterns seldom have a short decimal form, so every other sample is cut to six
    // decimals to exercise the twelve-digit branch. A huge x may turn infinite here; its text
    // "inf" is one strtod also reads.
    if (k % 2 == 0) x = std::round(x * 1e6) / 1e6;  // many with few digits
    const std::string t = str_of_f_shortest(x);
    EXPECT_EQ(std::strtod(t.c_str(), nullptr), x) << t;
    const std::string twelve = Util::str_of_f(x);
    // Extra digits are allowed only where twelve lose something: 0.1 + 0.2 would read back as 0.3,
    // so it needs more, while 2.5 must keep its twelve-digit text.
    if (std::strtod(twelve.c_str(), nullptr) == x) {
      EXPECT_EQ(t, twelve);
    }
  }
}

TEST(ValueText, Conversions) {
  // The type name picks the target: PZAHL makes a float of an integer, and TEXT makes a String_v
  // of a boolean. ZAHL leaves a text as it is.
  const value two = normals("PZAHL", I_(2));
  ASSERT_EQ(two.kind(), value_kind::Float_v);
  EXPECT_EQ(two.as_float(), 2.0);
  EXPECT_EQ(normals("PZAHL", Float_v(1.5)).as_float(), 1.5);
  // The message names float_of_value, which shows that normals passes the ratio on to it and that
  // ratios are not converted.
  EXPECT_EQ(fehler_of([] { normals("PZAHL", R_(1, 2)); }), "float_of_value nicht definiert");
  EXPECT_EQ(fehler_of([] { float_of_value(Bar); }), "float_of_value nicht definiert");
  const value x = normals("ZAHL", String_v("x"));
  EXPECT_EQ(x.kind(), value_kind::String_v);
  EXPECT_EQ(x.as_text(), "x");
  const value no = normals("TEXT", Bool_v(false));
  EXPECT_EQ(no.kind(), value_kind::String_v);
  EXPECT_EQ(no.as_text(), "no");
  // beyond the signed 63-bit range the machine conversion refuses
  EXPECT_THROW(float_of_value(Int_v(big("99999999999999999999"))), Velk::Failure);
}

TEST(ValueText, TypesOfValues) {
  // Mixed lists get a type that covers all their elements. An integer with a float gives PZAHL, an
  // integer with a boolean or ratio falls back to WORT, and a String_v makes the whole list TEXT.
  const struct {
    std::vector<Tabment> l;
    const char* want;
  } cases[] = {
      {{el(I_(1)), el(I_(2))}, "ZAHL"},
      {{el(I_(1)), el(Float_v(2.5))}, "PZAHL"},
      {{el(Bool_v(true)), el(I_(1))}, "WORT"},
      {{el(R_(1, 2)), el(I_(1))}, "WORT"},
      {{el(Stringi_v("w")), el(String_v("t"))}, "TEXT"},
      {{el(String_v("t")), el(I_(1)), el(Float_v(1.0))}, "TEXT"},
      {{el(Onr_v("1.2"))}, "ONR"},
  };
  for (const auto& c : cases) EXPECT_EQ(type_of_vals(c.l), c.want);
  EXPECT_EQ(fehler_of([] { type_of_vals({}); }), "type_of_vals nicht definiert");
  EXPECT_EQ(fehler_of([] { type_of_vals({Empty_t}); }), "type_of_vals nicht definiert");
  // With a second element present the failure comes from type_of_val instead, so the two messages
  // separate an unusable list from an unusable element.
  EXPECT_EQ(fehler_of([] { type_of_vals({Empty_t, el(I_(1))}); }), "type_of_val nicht definiert");
  EXPECT_EQ(type_of_val(el(Bar)), "BAR");

  const auto f = val_zahls2pzahls({el(I_(3)), el(I_(-1))});
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].el().as_float(), 3.0);
  EXPECT_EQ(f[1].el().as_float(), -1.0);
  EXPECT_TRUE(val_zahls2pzahls({}).empty());
  // One float among the integers is enough to refuse the whole list, even though it already has
  // the target type.
  EXPECT_EQ(fehler_of([] { val_zahls2pzahls({el(I_(1)), el(Float_v(1.0))}); }), "valzahl2pzahls");

  // Both functions write the same value texts and differ only in the kind of the result, String_v
  // here and Stringi_v below.
  const auto s = strings_of_vals({el(Bool_v(true)), el(R_(1, 2))});
  EXPECT_EQ(s[0].el().kind(), value_kind::String_v);
  EXPECT_EQ(s[0].el().as_text(), "si");
  EXPECT_EQ(s[1].el().as_text(), "1/2");
  const auto w = stringis_of_vals({el(Float_v(2.0))});
  EXPECT_EQ(w[0].el().kind(), value_kind::Stringi_v);
  EXPECT_EQ(w[0].el().as_text(), "2.");
  EXPECT_EQ(fehler_of([] { strings_of_vals({Empty_t}); }), "string_of_val nicht definiert");
}

// ---------------------------------------------------- value comparisons

TEST(ValueCompare, LessOrEqual) {
  // NaN is not less than or equal to anything, nor is anything to it, so both orders are tested.
  const double nan = std::nan("");
  // Against numbers Bar counts as 1: it is at most 3/2 but not at most 0 or 1/2. Order numbers
  // compare part by part, so 1.2 comes before 1.10 because 2 is less than 10, though plain text
  // would say the opposite. Two Stringi_v compare with case, but a String_v on either side folds
  // A-Z first.
  const struct {
    value a, b;
    bool want;
  } cases[] = {
      {Bar, I_(1), true},
      {Bar, I_(0), false},
      {Bar, Bar, true},
      {Bar, Float_v(1.0), true},
      {Bar, R_(3, 2), true},
      {Bar, R_(1, 2), false},
      {Bar, Bool_v(true), false},
      {I_(1), R_(1, -2), false},  // negative denominator
      {I_(-1), R_(1, -2), true},
      {R_(1, 2), I_(1), true},
      {R_(1, 2), R_(2, 3), true},
      {R_(1, -2), R_(1, 3), true},
      {R_(2, 3), R_(1, 2), false},
      {R_(1, 2), Float_v(0.5), true},
      {Float_v(0.5), R_(1, 2), true},
      {I_(2), Float_v(1.5), false},
      {Float_v(nan), Float_v(1.0), false},
      {Float_v(1.0), Float_v(nan), false},
      {String_v("abc"), Stringi_v("ABC"), true},
      {Stringi_v("abc"), Stringi_v("ABC"), false},
      {Stringi_v("ABC"), Stringi_v("abc"), true},
      {String_v("Ä"), String_v("ä"), true},  // only A-Z fold: "\xC3\x84" < "\xC3\xA4"
      {String_v("ä"), String_v("Ä"), false},
      {Bool_v(false), Bool_v(true), true},
      {Bool_v(true), Bool_v(false), false},
      {Bool_v(true), Bool_v(true), true},
      {I_(5), Bool_v(true), true},  // "5" against "true"
      {Bool_v(true), Bar, true},
      {Bool_v(false), I_(5), false},  // "false" against "5"
      {I_(10), String_v("9"), true},  // texts "10" and "9"
      {I_(10), Stringi_v("A"), true},
      {Stringi_v("B"), I_(1), false},  // folded "b" against "1"
      {Float_v(2.0), Onr_v("2"), true},
      {Onr_v("1.2"), Onr_v("1.10"), true},
      {Onr_v("1.10"), Onr_v("1.2"), false},
      {Onr_v("1.2"), Bool_v(true), true},  // plain texts
      {I_(1), Onr_v("1.0"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(le_value(c.a, c.b), c.want) << string_of_value(c.a) << " <= " << string_of_value(c.b);
  // Equality follows the same folding, so texts differing only in ASCII case are equal once a
  // String_v takes part.
  EXPECT_TRUE(eq_v(String_v("abc"), Stringi_v("ABC")));
  EXPECT_FALSE(eq_v(I_(1), I_(2)));
}

// A float meets an integer or ratio of any size exactly: nothing beyond 63
// bits fails, and no integer is rounded to the float it is compared with.
TEST(ValueCompare, FloatsAgainstLargeIntegers) {
  // This value lies above 9223372036854775807, the largest signed 64-bit integer, so a machine
  // conversion cannot hold it.
  const value huge = Int_v(big("12345678901234567890"));
  EXPECT_TRUE(le_value(Float_v(1.5), huge));
  EXPECT_FALSE(le_value(huge, Float_v(1.5)));
  EXPECT_TRUE(less_value(Float_v(1.5), huge));
  // Both comparisons must be false for the check to pass; the second one has NaN on the left.
  EXPECT_FALSE(less_value(huge, Float_v(-1e300)) || less_value(Float_v(std::nan("")), huge));
  EXPECT_TRUE(le_value(Ratio_v(big("12345678901234567890"), big("3")), Float_v(1e19)));
  EXPECT_TRUE(eq_v(Float_v(12345678901234567168.0), Int_v(big("12345678901234567168"))));
  // 9007199254740992 is 2^53, and the next integer has no double of its own. Converting it to a
  // float would round it to 2^53 and make the two look equal.
  EXPECT_FALSE(eq_v(Float_v(9007199254740992.0), Int_v(big("9007199254740993"))));
}

// Ratios of more than half a million digits above and below compare
// exactly: the cross products only a comparison needs have no digit limit.
TEST(ValueOrder, RatiosOfManyDigitsCompare) {
  // The ratios are (T+1)/(T+3) and (T+2)/(T+3) with T = 10^600000. As doubles both would be 1.0,
  // so only exact cross products, about 1.2 million digits long, can tell them apart.
  const Strint::t big_ten = Strint::pot(big("10"), big("600000"));
  const value a = Ratio_v(Strint::add(big_ten, big("1")), Strint::add(big_ten, big("3")));
  const value b = Ratio_v(Strint::add(big_ten, big("2")), Strint::add(big_ten, big("3")));
  EXPECT_TRUE(le_value(a, b));
  EXPECT_FALSE(le_value(b, a));
  EXPECT_TRUE(less_value(a, b));
}

TEST(ValueCompare, RefusedPairs) {
  // The order of a pair matters: Bar may stand left of a number, but a number left of Bar is
  // refused.
  const std::pair<value, value> le_refused[] = {
      {I_(1), Bar},           {String_v("x"), R_(1, 2)}, {R_(1, 2), Stringi_v("x")},
      {Bar, String_v("x")},   {Onr_v("1"), Bar},         {Float_v(1.0), Bar},
      {Stringi_v("a"), Bar},
  };
  for (const auto& [a, b] : le_refused) {
    const std::string text = test_builders::quietly(
        [&] { return test_builders::kind_and_text_of_failure([&] { le_value(a, b); }); });
    // An Onr_v beside a Bar fails in a different way. The number in the message follows the
    // position of the Bar: (2) here, where it stands on the right, and (1) below, where it stands
    // on the left.
    if (a.kind() == value_kind::Onr_v)
      EXPECT_EQ(text, "Types.Fehler: kein ONR-Wort (2)");  // a text that is no order number
    else
      EXPECT_EQ(text, "Types.Type_mis: kleiner gleich (Value)")
          << string_of_value(a) << " " << string_of_value(b);
  }
  // Trace text still buffered from earlier comparisons must go out before the capture starts, or
  // it would count as output of this one.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fehler_of([] { le_value(Bar, Onr_v("1.2")); }), "kein ONR-Wort (1)");
  // The trace is buffered, so without this second flush the captured text could still lack the
  // line checked next.
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "|\n");
}

TEST(ValueCompare, Less) {
  const struct {
    value a, b;
    bool want;
  } cases[] = {
      {Bar, Bar, false},
      {I_(1), I_(2), true},
      {I_(2), I_(2), false},
      {I_(1), R_(1, -2), true},  // denominators taken as positive: 1·2 < 1
      {R_(1, 2), I_(1), true},
      {R_(1, 2), R_(1, 3), false},
      {Float_v(0.5), R_(2, 3), true},
      {I_(1), Float_v(1.0), false},
      {I_(10), String_v("9"), true},
      {I_(1), Stringi_v("A"), true},
      {String_v("A"), I_(1), false},
      {Stringi_v("B"), Float_v(1.5), false},
      {String_v("a"), Stringi_v("B"), true},
      {Stringi_v("a"), Stringi_v("B"), false},
      {Bool_v(false), Bool_v(true), true},
      {Bool_v(true), Bool_v(true), false},
      {Onr_v("1.2"), Onr_v("1.10"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(less_value(c.a, c.b), c.want) << string_of_value(c.a) << " < " << string_of_value(c.b);
  // The strict comparison accepts fewer pairs than le_value: Bar against 1 and 1 against a boolean
  // are refused here but have an answer there. Bar against Bar is still accepted and gives false.
  const std::pair<value, value> refused[] = {
      {Bar, I_(1)}, {I_(1), Bar}, {I_(1), Bool_v(true)}, {R_(1, 2), String_v("a")}, {Onr_v("1"), I_(1)},
  };
  for (const auto& [a, b] : refused) EXPECT_EQ(type_mis_of([&] { less_value(a, b); }), "kleiner (Value)");
}

// ------------------------------------------------- Tabment comparisons

TEST(TabmentCompare, Equality) {
  const scheme z = I("ZAHL");
  const Tabment set12 = coll(Set, z, {el(I_(1)), el(I_(2))});
  // The symbol of a collection counts but its scheme does not, so a Set never equals a Bag with
  // the same elements. Alternates do compare their schemes. Tree contents equal listed contents
  // when the elements match in order.
  const struct {
    Tabment a, b;
    bool want;
  } cases[] = {
      {Empty_t, Empty_t, true},
      {el(I_(3)), el(Float_v(3.0)), true},
      {el(String_v("A")), el(Stringi_v("a")), true},
      {Tag0("a", el(I_(1))), Tag0("b", el(I_(1))), false},
      {Tag0("a", el(I_(1))), Tag0("a", el(I_(1))), true},
      {set12, coll(Set, I("PZAHL"), {el(I_(1)), el(I_(2))}), true},  // schemes not compared
      {set12, coll(Bag, z, {el(I_(1)), el(I_(2))}), false},
      {set12, coll(Set, z, {el(I_(1)), el(I_(2)), el(I_(3))}), false},
      {set12, coll(Set, z, {el(I_(1))}), false},
      {coll(Set, z, {}), coll(Set, z, {}), true},
      {set12, Coll_t(Set, z, tree_contents(Set, {el(I_(1)), el(I_(2))})), true},
      {coll(List, z, {el(I_(2)), el(I_(1))}), Coll_t(List, z, tree_contents(List, {el(I_(1)), el(I_(2))})),
       false},
      {Tuple_t({el(I_(1)), set12}), Tuple_t({el(I_(1)), set12}), true},
      {Tuple_t({el(I_(1))}), Tuple_t({el(I_(1)), el(I_(2))}), false},
      {Alternate_t({z}, el(I_(1))), Alternate_t({z}, el(I_(1))), true},
      {Alternate_t({z}, el(I_(1))), Alternate_t({I("TEXT")}, el(I_(1))), false},
      {Empty_t, el(I_(1)), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eq_tabment(c.a, c.b), c.want) << Cmp_tab::ppflat(c.a) << " = " << Cmp_tab::ppflat(c.b);
    // The Tabment variant wraps the answer in a Bool_v element and must agree with the plain one.
    EXPECT_EQ(eq_tabment_t(c.a, c.b).el().as_bool(), c.want);
  }
  // Equality can fail instead of returning false: 1 against Bar raises the mismatch of le_value,
  // because the integer stands on the left.
  EXPECT_EQ(type_mis_of([] { eq_tabment(el(I_(1)), el(Bar)); }), "kleiner gleich (Value)");
}

TEST(TabmentCompare, LessOrEqual) {
  const scheme z = I("ZAHL");
  // A lone element is compared with the first component of a tuple: 2 against (3, 0) is true.
  // Tuples and collections are ordered element by element, and a proper prefix comes first, so (1)
  // precedes (1, 0) and an empty set precedes a filled one. Tag names, collection schemes and the
  // schemes of alternates do not affect the result.
  const struct {
    Tabment a, b;
    bool want;
  } cases[] = {
      {el(I_(2)), Tuple_t({el(I_(3)), el(I_(0))}), true},
      {Tuple_t({el(I_(4)), el(I_(0))}), el(I_(3)), false},
      {Tag0("z", el(I_(1))), Tag0("a", el(I_(2))), true},
      {Tuple_t({el(I_(1)), el(I_(5))}), Tuple_t({el(I_(1)), el(I_(4))}), false},
      {Tuple_t({el(I_(1))}), Tuple_t({el(I_(1)), el(I_(0))}), true},
      {Tuple_t({el(I_(1)), el(I_(0))}), Tuple_t({el(I_(1))}), false},
      {Empty_t, Empty_t, true},
      {coll(Set, z, {el(I_(1)), el(I_(3))}), coll(Bag, I("x"), {el(I_(1)), el(I_(2))}), false},
      {coll(Set, z, {}), coll(Set, z, {el(I_(1))}), true},
      // a Set_minus tree is read descending: {3, 1} against {2}
      {Coll_t(Set_minus, z, tree_contents(Set_minus, {el(I_(1)), el(I_(3))})), coll(Set, z, {el(I_(2))}),
       false},
      {Alternate_t({}, el(I_(1))), Alternate_t({z}, el(I_(2))), true},
  };
  for (const auto& c : cases) EXPECT_EQ(le_tabment(c.a, c.b), c.want) << Cmp_tab::ppflat(c.a) << " <= " << Cmp_tab::ppflat(c.b);

  // Different shapes are refused unless one side is a tuple with a first component to compare; the
  // empty tuple has none.
  const std::pair<Tabment, Tabment> refused[] = {
      {Empty_t, el(I_(1))},
      {el(I_(1)), Tuple_t({})},
      {coll(Set, z, {}), el(I_(1))},
      {Alternate_t({}, el(I_(1))), el(I_(1))},
  };
  for (const auto& [a, b] : refused)
    EXPECT_EQ(type_mis_of([&] { le_tabment(a, b); }), "kleiner gleich (tabment)");

  EXPECT_TRUE(less_tabment(el(I_(1)), el(I_(2))));
  // 2 and 2.0 are equal across kinds, so neither is strictly less.
  EXPECT_FALSE(less_tabment(el(I_(2)), el(Float_v(2.0))));
}

TEST(TabmentCompare, Lists) {
  const auto n = [](int i) { return el(I_(i)); };
  // Every element equal to a removed one goes, so both copies of 2 disappear and two elements
  // remain.
  const auto r = minus_tabment({n(1), n(2), n(2), n(3)}, {n(2)});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(eq_tabmentlist(r, {n(1), n(3)}));
  EXPECT_FALSE(eq_tabmentlist(r, {n(1)}));
  // A float meets a text through its own value text, "2." for 2.0, so the text must contain the
  // point to match.
  EXPECT_TRUE(in_tabment({n(1), el(String_v("2."))}, el(Float_v(2.0))));
  EXPECT_FALSE(in_tabment({n(1), el(String_v("2"))}, el(Float_v(2.0))));  // "2" and "2." differ
  EXPECT_FALSE(in_tabment({}, n(1)));
  // mem_t takes the element first and the list second, the reverse of in_tabment. The text "10"
  // matches the integer 10 because their texts agree.
  EXPECT_TRUE(mem_t(el(String_v("10")), {n(9), n(10)}));
  EXPECT_FALSE(mem_t(n(11), {n(9), n(10)}));

  // Only the first element is kept, and an empty list stays empty instead of failing.
  const auto one = s1_list(std::vector<Tabment>{n(4), n(5)});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(eq_tabment(one[0], n(4)));
  EXPECT_TRUE(s1_list(std::vector<Tabment>{}).empty());
}

}  // namespace
