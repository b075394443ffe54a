// Number texts, ratio reduction, order numbers, base type names and
// literal typing.
#include "core/value/numbers.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util_generic.hpp"
#include "core/util/timed_func.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "numbers_test_show.hpp"

namespace {

using namespace numbers_test;
using Types::value;

// Gives the digits of 10^n, so 0 gives "1" and 3 gives "1000". n must not be negative: the cast
// would turn it into a huge length.
std::string pow10_text(int n) { return "1" + std::string(static_cast<size_t>(n), '0'); }

// ------------------------------------------------------------ ratio texts

TEST(RatioTexts, Reading) {
  struct ratio_case {
    std::string text;
    std::string ratio;
  };
  // A decimal becomes its digits without the point over a power of ten, and nothing is reduced:
  // 0.5 is 5/10. A negative exponent adds to the denominator, so 1.5e-007 is 15 over 10^(1+7). A
  // positive one multiplies the numerator, so 2.5e+003 is 25000/10.
  const std::vector<ratio_case> cases = {
      {"7", "7/1"},
      {"0.5", "5/10"},
      {"-0.25", "-25/100"},
      {"2.", "2/1"},
      {"3/4", "3/4"},
      {"-6/8", "-6/8"},
      {"1/0", "1/0"},
      {"1'000/3", "1000/3"},
      // The sign of a negative denominator goes to the numerator.
      {"3/-4", "-3/4"},
      {"-6/-8", "6/8"},
      // Exponents as the float printer writes them, and as users type them.
      {"1.5e-007", "15/" + pow10_text(8)},
      {"2.5e+003", "25000/10"},
      {"1e+020", pow10_text(20) + "/1"},
      {"1.5e3", "15000/10"},
      {"1.5e+3", "15000/10"},
      {"1.5e-3", "15/10000"},
      {"1.5e30", "15" + std::string(30, '0') + "/10"},
  };
  for (const auto& c : cases) {
    // Exponent texts are decimal texts only; ratio_of_string reads them when
    // they also hold a point.
    const bool exponent = c.text.find('e') != std::string::npos;
    const auto r = exponent ? Value_util::ratio_of_float(c.text) : Value_util::ratio_of_string(c.text);
    EXPECT_EQ(show(r), c.ratio) << c.text;
  }
  EXPECT_EQ(show(Value_util::ratio_of_string("1.5e3")), "15000/10");
}

TEST(RatioTexts, ReadingFailures) {
  struct failure_case {
    std::string text;
    std::string failure;
  };
  // For "a/b" the failure that surfaces names the denominator. For "1.x" it names "1x", because
  // the point is dropped before the digits are read. The huge exponent is refused with a message
  // of its own instead of giving a ratio.
  const std::vector<failure_case> cases = {
      {"a/b", "Failure: {strint_of_string}[strint] {chars_of_string}[strint] b"},
      {"1.5e", "Invalid_argument: String.sub / Bytes.sub"},
      {"1.5e+", "Failure: int_of_string"},
      {"1.x", "Failure: {strint_of_string}[strint] {chars_of_string}[strint] 1x"},
      {"1.0e999999999", "Failure: ratio_of_float: exponent out of range"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { Value_util::ratio_of_string(c.text); }), c.failure) << c.text;
  }
  // ratio_of_float needs a point or an exponent; a plain integer text has neither, though
  // ratio_of_string takes one.
  EXPECT_EQ(failure_of([] { Value_util::ratio_of_float("15"); }), "Not_found: ");
}

TEST(RatioTexts, NumberValuesAsRatiosAndFloats) {
  using namespace Types;
  // Gives the message alone, without the kind that failure_of puts in front.
  const auto fehler_text = [](const std::function<void()>& call) {
    return test_builders::text_of_failure(call, "no failure");
  };
  const ratio seven = Value_util::ratio_of_v(Int_v(Velk_int::big_int_of_int(7)));
  EXPECT_EQ(Strint::string_of_strint(seven.num) + "/" + Strint::string_of_strint(seven.den), "7/1");
  EXPECT_TRUE(generic_equal(Value_util::ratio_of_v(Float_v(3.0)), Value_util::ratio_of_float("3.")));
  // The ratio follows the decimal text 0.1, that is 1/10, and not the exact binary value of the
  // double.
  EXPECT_TRUE(generic_equal(Value_util::ratio_of_v(Float_v(0.1)), Value_util::ratio_of_float("0.1")));
  EXPECT_DOUBLE_EQ(Value_util::float_of_v(Ratio_v(Velk_int::big_int_of_int(1), Velk_int::big_int_of_int(4))), 0.25);
  EXPECT_EQ(fehler_text([] { Value_util::float_of_v(String_v("1")); }), "float_of_v nicht definiert");
  EXPECT_EQ(fehler_text([] { Value_util::ratio_of_v(Bool_v(true)); }), "ratio_of_v nicht definiert");
}

TEST(RatioTexts, FloatOfRatioIsCorrectlyRounded) {
  // The parts are passed as decimal texts so that they can be longer than any machine integer.
  const auto f = [](const std::string& n, const std::string& d) {
    return Value_util::float_of_ratio(Velk_int::big_int_of_string(n), Velk_int::big_int_of_string(d));
  };
  // Parts that are exact doubles: one IEEE division is correctly rounded.
  const std::vector<std::pair<int64_t, int64_t>> exact = {
      {1, 4}, {1, 3}, {2, 3}, {-1, 3}, {7, -10}, {123456789, 1000}, {9007199254740991, 3},
      {1, 9007199254740993 - 2}};
  // No part here exceeds 2^53 - 1 in size, so both casts are exact and the division is the one
  // place where the expected value is rounded.
  for (const auto& [n, d] : exact) {
    EXPECT_EQ(f(std::to_string(n), std::to_string(d)), static_cast<double>(n) / static_cast<double>(d))
        << n << "/" << d;
  }
  // Parts far beyond 63 bits (a ratio read from 1e-20, powers of ten).
  EXPECT_EQ(f("1", pow10_text(20)), 1e-20);
  // The text reads as 10 over 10^21, unreduced, and must still give the double nearest to 1e-20.
  const auto r = Value_util::ratio_of_string("1.0e-20");
  EXPECT_EQ(Value_util::float_of_ratio(r.num, r.den), 1e-20);
  // Either part alone would overflow a double, yet the quotient is 10; dividing two converted
  // doubles would give infinity by infinity.
  EXPECT_EQ(f(pow10_text(400), pow10_text(399)), 10.0);
  EXPECT_EQ(f("1", pow10_text(300)), 1e-300);
  // Quotients outside the double range end at infinity or at zero and do not fail.
  EXPECT_EQ(f(pow10_text(400), "1"), HUGE_VAL);
  EXPECT_EQ(f("1", pow10_text(400)), 0.0);
  // Parts of millions of digits: settled by their lengths when far apart,
  // refused when the quotient would need their whole values.
  const std::string huge = pow10_text(11000000);
  // The numerator has 11000001 digits, above the limit of 10000000 named in the failure below, but
  // dividing by 7 leaves no doubt that the result overflows.
  EXPECT_EQ(f(huge, "7"), HUGE_VAL);
  EXPECT_EQ(f("-7", huge), -0.0);
  // -0.0 compares equal to 0.0, so the line before cannot see the sign; signbit checks it.
  EXPECT_TRUE(std::signbit(f("-7", huge)));
  // Both parts have the same length, so their lengths do not tell the quotient.
  EXPECT_EQ(test_builders::text_of_failure([&] { f(huge, huge); }),
            "Zahl zu gross fuer diese Rechnung (mehr als 10000000 Ziffern)");
  // Ties go to the even neighbour; the remainder breaks apparent ties.
  EXPECT_EQ(f("9007199254740993", "1"), 9007199254740992.0);
  // 2^53 + 3 lies midway between ...994 and ...996; the mantissa of ...996 is even, so this tie
  // goes up, where the one before went down.
  EXPECT_EQ(f("9007199254740995", "1"), 9007199254740996.0);
  // The quotient is 2^53 + 1 plus 10^-22. That tiny remainder lifts it off the tie, so it rounds
  // up to ...994 and not down to ...992.
  EXPECT_EQ(f("90071992547409930000000000000000000001", "10000000000000000000000"),
            9007199254740994.0);
  // Subnormal results are rounded once, at their own precision.
  const std::string two_1074 = Strint::string_of_strint(Velk_int::power_int_positive_int(2, 1074));
  const std::string two_1075 = Strint::string_of_strint(Velk_int::power_int_positive_int(2, 1075));
  // 2^-1074 is the smallest positive double.
  EXPECT_EQ(f("1", two_1074), std::ldexp(1.0, -1074));
  // Half of the smallest double is a tie between 0 and 1 unit, and 0 is even.
  EXPECT_EQ(f("1", two_1075), 0.0);
  // 3/2^1075 is 1.5 units of 2^-1074, a tie between 1 and 2 units; it goes to the even 2. Rounding
  // first to 53 bits and then again could go wrong in this range.
  EXPECT_EQ(f("3", two_1075), std::ldexp(2.0, -1074));
  // Zero denominators and numerators.
  EXPECT_EQ(f("1", "0"), HUGE_VAL);
  EXPECT_EQ(f("-1", "0"), -HUGE_VAL);
  // 0/0 has no value and gives NaN, while a zero over a negative number keeps the sign as -0.
  EXPECT_TRUE(std::isnan(f("0", "0")));
  EXPECT_TRUE(std::signbit(f("0", "-5")));
}

TEST(RatioTexts, Reduction) {
  struct reduce_case {
    value in;
    std::string out;
  };
  // A zero numerator gives 0/1 whatever the denominator, even for 0/0. The sign ends up in the
  // numerator, and two minus signs cancel. Values that are no ratios come back unchanged.
  const std::vector<reduce_case> cases = {
      {R("0", "5"), "Ratio 0/1"},   {R("0", "0"), "Ratio 0/1"},  {R("6", "8"), "Ratio 3/4"},
      {R("-6", "8"), "Ratio -3/4"}, {R("1", "-2"), "Ratio -1/2"}, {R("6", "-8"), "Ratio -3/4"},
      {R("-6", "-8"), "Ratio 3/4"}, {I("4"), "Int 4"},           {F(0.5), "Float 0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(Value_util::reduce_fraction(c.in)), c.out) << c.out;
  // With a numerator other than zero, a zero denominator reaches the gcd, which refuses it.
  EXPECT_EQ(failure_of([] { Value_util::reduce_fraction(R("5", "0")); }),
            "Failure: <velk_int>{gcd_big_int} 0 is not a valid input.");

  // kuerzen_z takes the two parts directly and has no case of its own for zero: 0/5 fails in the
  // gcd, where reduce_fraction gives 0/1.
  const auto k = [](const std::string& n, const std::string& d) {
    return show(Value_util::kuerzen_z(Velk_int::big_int_of_string(n), Velk_int::big_int_of_string(d)));
  };
  EXPECT_EQ(k("6", "8"), "3/4");
  EXPECT_EQ(k("-6", "8"), "-3/4");
  EXPECT_EQ(k("6", "-8"), "-3/4");
  EXPECT_EQ(k("25", pow10_text(2)), "1/4");
  EXPECT_EQ(failure_of([&] { k("0", "5"); }),
            "Failure: <velk_int>{gcd_big_int} 0 is not a valid input.");
}

// ----------------------------------------------------------- grouped texts

TEST(GroupedTexts, Floats) {
  struct float_case {
    int64_t w;
    double x;
    std::string text;
  };
  // Groups count from the point outward: leftward in the integer part and, at width 3, rightward
  // in the fraction, so 0.1234567 ends in a lone 7. Width 5 leaves a float ungrouped. No
  // apostrophe follows a minus sign, and an exponent is not grouped. The 17-digit value shows 12
  // significant digits, since grouping works on the printed text.
  const std::vector<float_case> cases = {
      {3, 1234567.25, "1'234'567.25"},
      {3, 0.1234567, "0.123'456'7"},
      {4, 1234567.25, "123'4567.25"},
      {3, 2.0, "2."},
      {4, 2.0, "2."},
      {5, 1234567.25, "1234567.25"},
      {3, -1234567.25, "-1'234'567.25"},
      {3, -123456.5, "-123'456.5"},
      {3, 1.5e20, "1.5e+020"},
      {3, 12345678901234567.0, "1.234'567'890'12e+016"},
      // Texts of the float printer without a point.
      {3, 1e20, "1e+020"},
      {4, 1e-7, "1e-007"},
      {3, INFINITY, "inf"},
      {3, -INFINITY, "-inf"},
      {4, NAN, "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value_util::string_of_float_local(c.w, c.x), c.text) << c.text;
  // The two named forms group as widths 3 and 4 do.
  EXPECT_EQ(Value_util::string_of_float_swiss(1234.5), "1'234.5");
  EXPECT_EQ(Value_util::string_of_float_china(12345.5), "1'2345.5");
}

TEST(GroupedTexts, IntegersAndValues) {
  EXPECT_EQ(Value_util::string_of_big_int_swiss(Velk_int::big_int_of_string("1234567")), "1'234'567");
  EXPECT_EQ(Value_util::string_of_big_int_china(Velk_int::big_int_of_string("-1234567")), "-123'4567");
  // Six digits fill two groups exactly, the case where a grouping that counted the minus as a
  // digit would write "-'123'456".
  EXPECT_EQ(Value_util::string_of_big_int_swiss(Velk_int::big_int_of_string("-123456")), "-123'456");
  // Width 5 does group an integer, though the same width leaves the float on the next line alone.
  EXPECT_EQ(Value_util::string_of_loc_val(5, I("1234567")), "12'34567");
  EXPECT_EQ(Value_util::string_of_loc_val(5, F(1234567.25)), "1234567.25");
  // Numerator and denominator are grouped each by itself, and the sign stays in front.
  EXPECT_EQ(Value_util::string_of_loc_val(3, R("-1234", "5678")), "-1'234/5'678");
  // Even texts that look like numbers are refused: the kind of the value decides, not its content.
  for (const value& v : {Types::Bar, Types::Bool_v(true), Types::String_v("1"),
                         Types::Stringi_v("1"), Types::Onr_v("1.2")}) {
    EXPECT_EQ(failure_of([&] { Value_util::string_of_loc_val(3, v); }), "Types.Fehler: string_of_loc_val:");
  }
}

// ------------------------------------------------------------ order numbers

TEST(OrderNumbers, TestAndConversion) {
  struct onr_case {
    std::string text;
    bool is_onr;
  };
  // An order number needs at least one point with digits on both sides of each. A leading minus is
  // allowed here, whereas the typing of literals below takes "-1.2.10" as a word.
  const std::vector<onr_case> cases = {{"1.2", true},   {"1.2.10", true}, {"1.2.", false},   {"1.2.3.", false}, {"1.2.3", true},
                                       {"1..2", false}, {"5", false},     {"1.a", false},
                                       {"", false},     {"-1.2", true}};
  for (const auto& c : cases) EXPECT_EQ(Value_util::string_is_onr(c.text), c.is_onr) << c.text;

  struct to_onr_case {
    value in;
    std::string out;
  };
  // The conversion is wider than the test above: a lone "5" is accepted, and so are numbers. A
  // whole float loses its point, so 3.0 gives 3. A value that is already an Onr comes back
  // unchecked, even "x".
  const std::vector<to_onr_case> conversions = {
      {Types::String_v("5"), "Onr 5"},   {Types::Stringi_v("1.2.10"), "Onr 1.2.10"},
      {F(3.0), "Onr 3"},                 {F(1.25), "Onr 1.25"},
      {I("-5"), "Onr -5"},               {Types::Onr_v("x"), "Onr x"},
  };
  for (const auto& c : conversions) EXPECT_EQ(show(Value_util::to_onr_v(c.in)), c.out) << c.out;

  // The flushes keep earlier trace output out of the capture and bring the refused text into it.
  Trace::flush();
  testing::internal::CaptureStdout();
  const std::string refused = failure_of([] { Value_util::to_onr_v(Types::String_v("1.2.a")); });
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.2.a\n");
  EXPECT_EQ(refused, "Types.Fehler: keine ONR");
  // These kinds fail with another message than a refused text, and without a check of the trace.
  for (const value& v : {Types::Bar, R("1", "2"), Types::Bool_v(true)}) {
    EXPECT_EQ(failure_of([&] { Value_util::to_onr_v(v); }), "Types.Fehler: to_onr_v");
  }
}

TEST(OrderNumbers, ToRatio) {
  struct ratio_case {
    value in;
    std::string out;
  };
  // Just the ratio is reduced, 6/8 to 3/4; the float stays 15/10 and the order number 12/10. A
  // Bool and a word that is no number come back as they are, and Bar counts as 1/1.
  const std::vector<ratio_case> cases = {
      {Types::Bar, "Ratio 1/1"},
      {I("7"), "Ratio 7/1"},
      {F(1.5), "Ratio 15/10"},
      {F(1e20), "Ratio " + pow10_text(20) + "/1"},
      {R("6", "8"), "Ratio 3/4"},
      {Types::Bool_v(true), "Bool si"},
      {Types::Stringi_v("abc"), "Wort abc"},
      {Types::String_v("3/4"), "Ratio 3/4"},
      {Types::Onr_v("1.2"), "Ratio 12/10"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(Value_util::to_ratio_v(c.in)), c.out) << c.out;
  // Infinity prints as "inf", with neither point nor exponent to split at, so it fails instead of
  // coming back unchanged.
  EXPECT_EQ(failure_of([] { Value_util::to_ratio_v(F(INFINITY)); }), "Not_found: ");
}

// ---------------------------------------------------------- literal typing

TEST(LiteralTyping, Guesses) {
  struct guess_case {
    std::string text;
    std::string guess;
  };
  // An integer on both sides of a small e or m makes a ZAHL, so 2e3 is an integer, while 2E3 is
  // left to the float reader. A decimal on the mantissa side makes a PZAHL. A second e, as in
  // 2e3e4, leaves a word.
  const std::vector<guess_case> cases = {
      {"42", "ZAHL"},     {"1'000", "ZAHL"},  {"+5", "ZAHL"},     {"1.5", "PZAHL"},
      {"1.", "PZAHL"},    {".5", "PZAHL"},    {"inf", "PZAHL"},   {"NaN", "PZAHL"},
      {"1.2.10", "ONR"},  {"-1.2.10", "WORT"}, {"1/2", "RATIO"},  {"a/b", "WORT"},
      {"1/2/3", "WORT"},   {"a b", "TEXT"},    {"|", "BAR"},       {"si", "BOOL"},
      {"no", "BOOL"},     {"", "WORT"},       {"2e3", "ZAHL"},    {"3m2", "ZAHL"},
      {"1.5e3", "PZAHL"}, {"3m1.5", "PZAHL"}, {"1.5e-2", "PZAHL"}, {"2e3e4", "WORT"},
      {"2E3", "PZAHL"},   {"e3", "WORT"},     {"abc", "WORT"},    {"1\t2", "WORT"},
      // Only a text that is a number as a whole is typed as one: the
      // integer reader alone takes "0-99" as -99 (it drops leading zeros up
      // to a sign), the float reader "_1" as 1 and "\t5" as 5.
      {"004", "ZAHL"},    {"+2", "ZAHL"},     {"0-99", "WORT"},   {"0+5", "WORT"},
      {"00-99", "WORT"},  {"0-359", "WORT"},  {"+/-180", "WORT"}, {"1/+", "WORT"},
      {"0-1.2", "WORT"},  {"_1", "WORT"},     {"'5'", "WORT"},    {"\t5", "WORT"},
      {"1'000.5", "PZAHL"},
  };
  for (const auto& c : cases) {
    // suggestType answers with a sample value of the guessed type, and suggest2str turns that into
    // the type name.
    EXPECT_EQ(Value_util::suggest2str(Value_util::suggestType(c.text)), c.guess) << c.text;
  }
  // The guesses carry fixed contents.
  EXPECT_EQ(show(Value_util::suggestType("7")), "Int 0");
  EXPECT_EQ(show(Value_util::suggestType("7.5")), "Float 0");
  EXPECT_EQ(show(Value_util::suggestType("1/2")), "Ratio 0/1");
  // The text is "no" but the sample is si: a guess tells the type and must not be used as the
  // value.
  EXPECT_EQ(show(Value_util::suggestType("no")), "Bool si");
  EXPECT_EQ(show(Value_util::suggestType("1.2.3")), "Onr 1");
  EXPECT_EQ(show(Value_util::suggestType("x y")), "Text ");
  // The basic typing does not know the power forms, so 2e3 is a float here and a ZAHL for
  // suggestType.
  EXPECT_EQ(show(Value_util::suggestBasicType("2e3")), "Float 0");

  // The test looks at the shape alone: 2e-3 passes although norm10_zahl2value refuses its negative
  // power below.
  EXPECT_TRUE(Value_util::is_norm10_zahl("2e-3"));
  // An integer mantissa belongs to the integer form, so this one refuses it.
  EXPECT_FALSE(Value_util::is_norm10_pzahl("2e3"));
  EXPECT_TRUE(Value_util::is_norm10m_pzahl("3m1.5"));
  EXPECT_FALSE(Value_util::is_norm10e_zahl("2 e3"));
}

TEST(LiteralTyping, PowersAndNorm10Values) {
  EXPECT_EQ(Value_util::pow(10, 0), 1);
  EXPECT_EQ(Value_util::pow(10, 3), 1000);
  // The sign of the exponent is ignored, so 2 to the -3 gives 8, not a fraction.
  EXPECT_EQ(Value_util::pow(2, -3), 8);
  EXPECT_EQ(Value_util::pow(-3, 3), -27);
  EXPECT_EQ(Value_util::pow(2, 62), Velk_int::min_int);  // wraps at 63 bits

  struct norm10_case {
    std::string text;
    std::string value;
  };
  // The power stands before m but after e: 3m2 and 2e3 are both 2 * 10^3. The result is a big
  // integer, so 1e30 keeps all its digits.
  const std::vector<norm10_case> ints = {
      {"3m2", "Int 2000"}, {"2e3", "Int 2000"}, {"-2e0", "Int -2"}, {"1e30", "Int " + pow10_text(30)}};
  for (const auto& c : ints) EXPECT_EQ(show(Value_util::norm10_zahl2value(c.text)), c.value) << c.text;
  // As with integers, the power comes first in the m form: -2m2.5 is 2.5 * 10^-2. In 3m1.5e2 the
  // mantissa carries an exponent of its own, giving 150 * 10^3. Results out of range become
  // infinity or zero.
  const std::vector<std::pair<std::string, double>> floats = {
      {"3m1.5", 1500.0}, {"1.5e3", 1500.0}, {"1.5e-2", 0.015}, {"-2m2.5", 0.025},
      {"1.5e20", 1.5e20}, {"0.1e-2", 0.001}, {"1.5e400", HUGE_VAL}, {"1.5e-400", 0.0},
      {"3m1.5e2", 150000.0}};
  for (const auto& [text, x] : floats) {
    EXPECT_EQ(Value_util::norm10_pzahl2value(text).as_float(), x) << text;
  }
  // A decimal written with an exponent reads as the float reader reads the
  // same text (the CSV and JSON readers): the nearest double, not the one
  // nearest to its mantissa scaled.
  for (const char* text : {"4.0029999999191546e-06", "4.0029999999191546e-006", "9.999999999999999e22",
                           "1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-324", "-8.881784197001252e-16",
                           "1'234.5678e-3", "0.30000000000000004e1"}) {
    // The comparison is exact, since an error in the last bit is what this loop looks for; the
    // list includes the limits of the double range.
    EXPECT_EQ(Value_util::norm10_pzahl2value(text).as_float(), Util::float_of_string(text)) << text;
    EXPECT_EQ(Value_util::suggested_value(text).as_float(), Util::float_of_string(text)) << text;
  }
  // For the m form too, the result is the double nearest to the shifted decimal.
  EXPECT_EQ(Value_util::norm10_pzahl2value("3m4.0029999999191546").as_float(), 4002.9999999191546);
  // A text with neither m nor e has no second part to take.
  EXPECT_EQ(failure_of([] { Value_util::norm10_zahl2value("abc"); }), "Failure: nth");
  EXPECT_EQ(failure_of([] { Value_util::norm10_pzahl2value("abc"); }), "Failure: nth");
  // An integer cannot hold a negative power, so the integer reader fails rather than switch to a
  // float.
  EXPECT_EQ(failure_of([] { Value_util::norm10_zahl2value("2e-3"); }),
            "Failure: {pot}[strint] Negative power is not defined for big_int.");
  // The power is refused by its size, before a number of a billion digits would have to be built.
  EXPECT_EQ(failure_of([] { Value_util::norm10_zahl2value("2e999999999"); }),
            "Failure: norm10_zahl2value: exponent out of range");
}

TEST(LiteralTyping, ElementsFromLiterals) {
  // The totals are shared by the whole process; clearing them lets the count at the end see this
  // test alone.
  Util::clear_tft();
  struct literal_case {
    std::string text;
    std::string value;
  };
  // Unlike the guesses, these carry the real contents. 0.014999999999999999 is the double nearest
  // to 0.015 shown with 17 digits. In 0/-180 the minus moves to the numerator, where a zero drops
  // it.
  const std::vector<literal_case> cases = {
      {"si", "Bool si"},         {"no", "Bool no"},          {"1.2.10", "Onr 1.2.10"},
      {"1'000", "Int 1000"},     {"1.5", "Float 1.5"},       {"6/8", "Ratio 6/8"},
      {"3/-4", "Ratio -3/4"},    {"a b", "Text a b"},        {"abc", "Wort abc"},
      {"|", "Bar"},              {"2e3", "Int 2000"},        {"3m1.5", "Float 1500"},
      {"1.5e-2", "Float 0.014999999999999999"}, {"004", "Int 4"}, {"+2", "Int 2"},
      {"0/-180", "Ratio 0/180"},
  };
  for (const auto& c : cases) {
    const Types::Tabment t = Value_util::suggest_El_tab(c.text);
    // The assertion ends the test before el() is asked of another kind of table.
    ASSERT_EQ(t.kind(), Types::tbt_kind::El_tab);
    EXPECT_EQ(show(t.el()), c.value) << c.text;
  }
  const auto totals = Util::timed_function_totals();
  // All typings of the loop add up under a single label. The size is asserted first because the
  // next line indexes the list.
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].first, "suggestType L286");
}


// ------------------------------------------- the readers without failure

namespace reference {

// The typing as the readers with failures give it: the guess asks each
// reader in turn and learns "not this type" from its failure. The readers
// without failure must give the same guess and the same value for every text.
template <class F>
bool reads(F&& f) {
  // The last argument is the answer when f returns; a Velk::Failure is turned into false.
  return test_builders::failure_as<Velk::Failure>(
      f, [](const Velk::Failure&) { return false; }, true);
}

bool has(const std::string& s, char c) { return s.find(c) != std::string::npos; }

// A number is typed only where the whole text writes it: an integer is a
// sign and digits grouped by apostrophes; a decimal has no blank after its
// sign and no apostrophe or underscore beside anything but digits.
bool integer_written(const std::string& s) {
  // Each apostrophe must have digits on both sides, so 1'000 passes while '5' and 1''0 do not. The
  // pattern is static so that it is built once for the thousands of texts.
  static const std::regex whole("[+-]?[0-9]+('[0-9]+)*");
  return std::regex_match(s, whole);
}
bool decimal_written(const std::string& s) {
  static const std::regex blank_first("[+-]?[ \t\n\v\f\r].*");
  // Finds a mark at either end of the text or beside a character that is no digit, as in _1, inf_
  // and 1''0; 1'000.5 passes.
  static const std::regex loose_mark("(^|[^0-9])['_]|['_]($|[^0-9])");
  return !std::regex_match(s, blank_first) && !std::regex_search(s, loose_mark);
}
bool fraction_written(const std::string& s) {
  // The split is at the first slash. A second one stays in the right part, where integer_written
  // refuses it: 1/2/3 leaves "2/3".
  const size_t slash = s.find('/');
  return slash != std::string::npos && integer_written(s.substr(0, slash)) && integer_written(s.substr(slash + 1));
}

// Declared ahead because shape, defined next, types both sides of the letter with it.
std::string basic(const std::string& s);

// Takes a text with exactly one such letter and no blank, whose two sides have the given basic
// types. For 2e3 these are ZAHL and ZAHL; an empty side types as WORT and so fails.
bool shape(const std::string& s, char letter, const char* before, const char* after) {
  if (has(s, ' ')) return false;
  const size_t p = s.find(letter);
  if (p == std::string::npos || s.find(letter, p + 1) != std::string::npos) return false;
  return basic(s.substr(0, p)) == before && basic(s.substr(p + 1)) == after;
}

std::string basic(const std::string& s) {
  if (has(s, ' ')) return "TEXT";
  std::string rest;
  bool digit = false;
  for (const char c : s) {
    digit = digit || (c >= '0' && c <= '9');
    // Signs, apostrophes and underscores are left out and case is dropped, so that the prefix test
    // below also sees -Inf and in'f as possible numbers.
    if (c != '\'' && c != '_' && c != '+' && c != '-') rest.push_back(static_cast<char>(std::tolower(c)));
  }
  // Without a digit or one of the two special words no number is possible, so the text is settled
  // here. The empty text ends here too, which is why s[0] can be read further down.
  if (!digit && rest.rfind("inf", 0) != 0 && rest.rfind("nan", 0) != 0) {
    if (s == "|") return "BAR";
    if (s == "si" || s == "no") return "BOOL";
    return "WORT";
  }
  // An order number is recognised by dropping its points: 1.2.10 becomes 1210, an integer.
  // Unsigned texts of this kind fall back to ONR, others to WORT, once no number reader has taken
  // them.
  std::string no_points;
  for (const char c : s)
    if (c != '.') no_points += c;
  const bool signed_text = !s.empty() && (s[0] == '+' || s[0] == '-');
  const std::string fallback =
      integer_written(no_points) && reads([&] { Velk_int::big_int_of_string(no_points); }) && !signed_text
          ? "ONR"
          : "WORT";
  // With a slash the fallback is WORT, since the slash stays in no_points and no integer is
  // written there.
  if (has(s, '/'))
    return fraction_written(s) && reads([&] { Value_util::ratio_of_string(s); }) ? "RATIO" : fallback;
  // A number only where its reader takes the whole text: an integer of any
  // size; a decimal, but not a text in base 16.
  if (integer_written(s) && reads([&] { Velk_int::big_int_of_string(s); })) return "ZAHL";
  const size_t sign = s[0] == '-' || s[0] == '+' ? 1 : 0;
  // The length is tested first, so the two characters after the sign exist when they are read.
  const bool hex = s.size() > sign + 1 && s[sign] == '0' && (s[sign + 1] == 'x' || s[sign + 1] == 'X');
  // The written form is checked before the reader is asked, because the reader accepts more, such
  // as "_1".
  if (!hex && decimal_written(s) && reads([&] { Util::f_of_str(s); })) return "PZAHL";
  return fallback;
}

// An integer norm10 literal whose power its conversion computes.
bool zahl10(const std::string& s) {
  // Tries the m form first, since it decides on which side of the letter the power stands.
  const bool m = shape(s, 'm', "ZAHL", "ZAHL");
  if (!m && !shape(s, 'e', "ZAHL", "ZAHL")) return false;
  const size_t p = s.find(m ? 'm' : 'e');
  const std::string exp = m ? s.substr(0, p) : s.substr(p + 1);
  // A negative power or one above 100000 is not an integer literal here, since the conversion
  // would refuse it or build a giant number. Such a text goes on to the other forms. The minus is
  // looked for first, so the comparison needs an upper bound alone.
  return exp.find('-') == std::string::npos && Strint::compare(Velk_int::big_int_of_string(exp),
                                                               Velk_int::big_int_of_int(100000)) <= 0;
}

// The value text of the literal, or the failure it raises.
std::string literal(const std::string& s) {
  // The order decides: the integer power form first, then the decimal one, then the basic type. A
  // text like 2e3 would otherwise be taken by the float reader.
  const bool zahl10 = reference::zahl10(s);
  const bool pzahl10 = shape(s, 'm', "ZAHL", "PZAHL") || shape(s, 'e', "PZAHL", "ZAHL");
  const std::string guess = zahl10 ? "ZAHL" : pzahl10 ? "PZAHL" : basic(s);
  // The value is built inside a lambda so that a failure of a reader is caught below and becomes
  // part of the compared text.
  const auto value = [&] {
    if (guess == "BAR") return show(Types::Bar);
    if (guess == "ZAHL")
      return show(zahl10 ? Value_util::norm10_zahl2value(s) : Types::Int_v(Velk_int::big_int_of_string(s)));
    if (guess == "PZAHL")
      return show(pzahl10 ? Value_util::norm10_pzahl2value(s) : Types::Float_v(Util::float_of_string(s)));
    if (guess == "RATIO") {
      // The parts are taken unreduced, so 6/8 must stay 6/8 in the tested typing as well.
      auto [n, d] = Value_util::ratio_of_string(s);
      return show(Types::Ratio_v(n, d));
    }
    if (guess == "BOOL") return show(Types::Bool_v(s == "si"));
    if (guess == "TEXT") return show(Types::String_v(s));
    if (guess == "ONR") return show(Types::Onr_v(s));
    return show(Types::Stringi_v(s));
  };
  return test_builders::result_or<Velk::Exn>(
      value, [](const Velk::Exn& e) { return "failure " + test_builders::kind_and_text(e); });
}

}  // namespace reference

// Failures are written just as reference::literal writes them, so the two texts can be compared
// directly.
std::string typed(const std::string& s) {
  return test_builders::result_or<Velk::Exn>(
      [&] { return show(Value_util::suggested_value(s)); },
      [](const Velk::Exn& e) { return "failure " + test_builders::kind_and_text(e); });
}

// Texts of every shape the readers tell apart: signs, points, slashes,
// apostrophes, underscores, prefixes, exponents, the special words; then
// random texts over the characters that matter.
std::vector<std::string> number_shaped_texts() {
  // The list includes both sides of the 63-bit limits, 2^62 - 1 and 2^62 with either sign, digits
  // outside ASCII, which must not count as digits, and a byte that is an incomplete UTF-8
  // sequence.
  std::vector<std::string> l = {
      "", "0", "-0", "+0", "00", "-00", "007", "-007", "42", "-42", "+42", "1'000", "1_000", "_1",
      "1'0'0", "'", "-", "+", "--5", "-0-5", "0-99", "0+5", "00-99", "+/-180", "0/-180", "'5'", "1''0", "4611686018427387903", "4611686018427387904",
      "-4611686018427387904", "-4611686018427387905", "999999999999999999", "1000000000000000000",
      "123456789012345678901234567890", "0x1F", "0X1f", "-0x10", "0o17", "0b101", "0u12", "0x", "0x.p1",
      "0x1.8p3", "0x1p", "1.5", "-1.5", ".5", "1.", ".", "1.2.10", "-1.2.10", "1..2", "1/2", "-6/8",
      "3/-4", "1/0", "a/b", "1/2/3", "1'0/2'0", "/2", "1/", "inf", "-inf", "Inf", "infinity", "NaN",
      "nan", "-nan", "in'f", "inf_", "nanx", "|", "si", "no", "a b", "abc", "k654", "x1", "1\t2",
      "2e3", "3m2", "1.5e3", "3m1.5", "1.5e-2", "2e3e4", "2E3", "e3", "2e-3", "-2e0", "1e30",
      "1e999999999", "2m-1", "1.5e400", "1e", "m", "1m", "m1", "1.2e3.4", "0e0", "inf e1",
      "infe1", "nane2", "1e+5", "1_0e2", "12'3m4", "١٢", "ü5", "5\xC3", "1\n", "\t5",
  };
  const std::string alphabet = "0123456789.-+/'_eEmxp| sinaf";
  // A fixed seed gives the same texts in each run, so a failing text can be found again.
  uint64_t seed = 12345;
  for (int k = 0; k < 10000; ++k) {
    // The multiplication wraps at 64 bits, which unsigned arithmetic defines. The shift takes the
    // upper bits because the low bits of such a generator repeat after short periods. Lengths run
    // from 0 to 6, so empty texts occur as well.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const size_t len = (seed >> 33) % 7;
    std::string s;
    for (size_t i = 0; i < len; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      s += alphabet[(seed >> 33) % alphabet.size()];
    }
    l.push_back(s);
  }
  return l;
}

// Turns a reader that fails into one that answers nullopt, the form of the readers under test. T
// must be named by the caller, since it cannot be deduced from f.
template <class T, class F>
std::optional<T> caught(F&& f) {
  return test_builders::result_or<Velk::Failure>(
      [&]() -> std::optional<T> { return f(); },
      [](const Velk::Failure&) -> std::optional<T> { return std::nullopt; });
}

TEST(NumberReaders, WithoutFailureAgreeWithTheReaders) {
  for (const std::string& s : number_shaped_texts()) {
    EXPECT_EQ(Value_util::int_of_text(s), caught<int64_t>([&] { return Util::int_of_string(s); })) << s;
    // Plain equality is not enough: NaN differs from itself and -0 equals 0. So two NaNs count as
    // the same and signs of zero are compared; two empty answers also agree.
    const auto same_float = [&](std::optional<double> a, std::optional<double> b) {
      if (a.has_value() != b.has_value()) return false;
      return !a || (std::isnan(*a) ? std::isnan(*b) : *a == *b && std::signbit(*a) == std::signbit(*b));
    };
    EXPECT_TRUE(same_float(Value_util::float_of_text(s), caught<double>([&] { return Util::float_of_string(s); })))
        << s;
    EXPECT_TRUE(same_float(Value_util::f_of_text(s), caught<double>([&] { return Util::f_of_str(s); }))) << s;
    const auto big = Value_util::big_int_of_text(s);
    const auto ref = caught<Strint::t>([&] { return Velk_int::big_int_of_string(s); });
    // Both must agree on whether there is a value before either is dereferenced.
    ASSERT_EQ(big.has_value(), ref.has_value()) << s;
    if (big) {
      EXPECT_EQ(show(Types::Int_v(*big)), show(Types::Int_v(*ref))) << s;
    }
    if (s.find('/') != std::string::npos) {
      // A fraction only where both sides are integers written whole.
      const auto r = Value_util::fraction_of_text(s);
      // The written form is checked first because ratio_of_string alone takes looser texts, such
      // as 0.5 in the part of a fraction without a slash.
      const auto rr = reference::fraction_written(s)
                          ? caught<Types::ratio>([&] { return Value_util::ratio_of_string(s); })
                          : std::nullopt;
      ASSERT_EQ(r.has_value(), rr.has_value()) << s;
      if (r) {
        EXPECT_EQ(show(*r), show(*rr)) << s;
      }
    }
  }
}

TEST(LiteralTyping, OnePassTypingAgreesWithTheGuessingReaders) {
  for (const std::string& s : number_shaped_texts()) {
    // The expected text comes from the slow reference, which learns the type by trying the
    // readers; the typing under test must match it in kind and content.
    const std::string want = reference::literal(s);
    EXPECT_EQ(typed(s), want) << s;
    // A text is typed as a number only when that number's reader takes it:
    // typing never fails on a text.
    EXPECT_NE(want.rfind("failure", 0), 0u) << s << ": " << want;
    // EXPECT_NE above does not end the test, so this keeps a text already reported from failing
    // again in the calls below.
    if (want.rfind("failure", 0) != 0) {
      EXPECT_EQ(show(Value_util::suggest_El_tab(s).el()), want) << s;
      // The nested choice repeats the order used in reference::literal; changing one without the
      // other would make the guess and the value disagree.
      EXPECT_EQ(Value_util::suggest2str(Value_util::suggestType(s)),
                reference::zahl10(s)
                    ? "ZAHL"
                    : reference::shape(s, 'm', "ZAHL", "PZAHL") || reference::shape(s, 'e', "PZAHL", "ZAHL")
                          ? "PZAHL"
                          : reference::basic(s))
          << s;
    }
  }
}

// A typing step made inside a timed pass of the same label is not timed
// again: the pass reads the clock, its cells do not.
TEST(LiteralTyping, TypingInsideATimedPassIsPartOfIt) {
  // Earlier tests type texts too, so their totals must go before this one counts entries.
  Util::clear_tft();
  const Types::Tabment t = Value_util::timed_typing([] {
    Types::Tabment last;
    for (int k = 0; k < 1000; ++k) last = Value_util::suggest_El_tab(std::to_string(k));
    // Checked inside the pass, after a thousand typings: none of them may close the label that the
    // pass opened.
    EXPECT_TRUE(Timed_func::detail::label_open(Value_util::typing_label));
    return last;
  });
  // The pass hands back what its callable returns, here the table of the last text, 999.
  EXPECT_EQ(show(t.el()), "Int 999");
  // The label must be closed again once the pass ends, or later typings would count as part of it
  // and go untimed.
  EXPECT_FALSE(Timed_func::detail::label_open(Value_util::typing_label));
  const auto totals = Util::timed_function_totals();
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].first, "suggestType L286");
}

}  // namespace
