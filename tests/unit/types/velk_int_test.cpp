/*
 * Checks big integers that are held as decimal text: how text is cleaned on the way in, how values
 * cross to machine integers and floats, and how comparison, division, gcd, powers and square roots
 * answer. B builds a number straight from its text and P prints it back, so expected results are
 * compared as strings, where a stray sign or leading zero shows. failure_of turns an expected
 * exception into its text, so refusals are pinned word for word.
 */
#include "core/types/velk_int.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "../test_builders.hpp"

#include "core/util/base/exn.hpp"

namespace {

using namespace Velk_int;

// Skips the cleaning that big_int_of_string does: leading zeros and the minus of "-0" stay in the
// number, and several tests below depend on that.
big_int B(const std::string& s) { return Strint::strint_of_string(s); }
std::string P(const big_int& x) { return string_of_big_int(x); }

// E is the exception type the call is expected to throw; a call that returns normally gives "(no
// failure)", which matches none of the expected texts.
template <class E>
std::string failure_of(const std::function<void()>& f) {
  return test_builders::text_of_failure<E>(f, "(no failure)");
}

TEST(VelkIntText, BigIntOfStringCleansTheText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"1'234'567", "1234567"}, {"-007", "-7"}, {"000", "0"},     {"+007", "+007"},
      {"-0", "-0"},             {"0", "0"},     {"-000", "-0"},   {"'12'", "12"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
  };
  for (const auto& c : cases) {
    const big_int x = big_int_of_string(c.in);
    // "+007" keeps its zeros after the plus sign: it prints as 007.
    const std::string want = c.out[0] == '+' ? std::string(c.out + 1) : std::string(c.out);
    EXPECT_EQ(P(x), want) << c.in;
  }
  // Minus zero keeps its sign through the cleaning, so it stays distinct from "0".
  EXPECT_TRUE(Strint::is_neg(big_int_of_string("-0")));
  EXPECT_EQ(failure_of<Velk::Failure>([] { big_int_of_string(""); }), "{strint_of_string}[strint] Invalid string: ");
  // The text in the failure is 12x, not 0012x: the zeros are stripped before the characters are
  // checked.
  EXPECT_EQ(failure_of<Velk::Failure>([] { big_int_of_string("0012x"); }),
            "{strint_of_string}[strint] {chars_of_string}[strint] 12x");
  // Only the apostrophe works as a digit separator; a blank is refused.
  EXPECT_EQ(failure_of<Velk::Failure>([] { big_int_of_string("1 000"); }),
            "{strint_of_string}[strint] {chars_of_string}[strint] 1 000");
}

TEST(VelkIntMachine, SixtyThreeBitBounds) {
  // Machine integers here have 63 bits, so the range runs from -2^62 to 2^62 - 1.
  EXPECT_EQ(int_of_big_int(B("4611686018427387903")), max_int);
  EXPECT_EQ(int_of_big_int(B("-4611686018427387904")), min_int);
  EXPECT_EQ(int_of_big_int(B("-0042")), -42);
  EXPECT_EQ(int_of_big_int(B("-0")), 0);
  // The first two lie one past each bound. The next two are the 64-bit bounds, which would fit an
  // int64_t but not 63 bits. A lone sign is accepted by B and refused only by the conversion.
  const char* outside[] = {"4611686018427387904", "-4611686018427387905", "9223372036854775807",
                           "-9223372036854775808", "123456789012345678901234567890", "-", "+"};
  for (const char* s : outside) {
    EXPECT_EQ(failure_of<Velk::Failure>([&] { int_of_big_int(B(s)); }), "int_of_string") << s;
    // The float conversion has the same range and the same failure text as the integer one, even
    // for values a double could approximate.
    EXPECT_EQ(failure_of<Velk::Failure>([&] { float_of_big_int(B(s)); }), "int_of_string") << s;
  }
  // A number of more digits than any product may have is still only too
  // large for a machine integer.
  const big_int huge = Strint::pot(B("10"), B("1200000"));
  EXPECT_EQ(failure_of<Velk::Failure>([&] { int_of_big_int(huge); }), "int_of_string");
  // Both values have an exact double, a power of two and a number below 2^53, so comparing with
  // EXPECT_EQ is sound.
  EXPECT_EQ(float_of_big_int(B("-4611686018427387904")), -4611686018427387904.0);
  EXPECT_EQ(float_of_big_int(B("12345678901")), 12345678901.0);
  EXPECT_EQ(P(big_int_of_int(max_int)), "4611686018427387903");
  EXPECT_EQ(P(big_int_of_int(min_int)), "-4611686018427387904");
  EXPECT_EQ(P(big_int_of_int(0)), "0");
}

TEST(VelkIntMachine, BigIntOfFloat) {
  EXPECT_EQ(P(big_int_of_float(3.0)), "3");
  EXPECT_EQ(P(big_int_of_float(-2.0)), "-2");
  // A negative float zero loses its sign here, unlike the text "-0".
  EXPECT_EQ(P(big_int_of_float(-0.0)), "0");
  EXPECT_EQ(P(big_int_of_float(-4611686018427387904.0)), "-4611686018427387904");
  EXPECT_EQ(P(big_int_of_float(1e15)), "1000000000000000");
  const std::string msg = "<big_int_of_float> Floating point numnber is not equal to an integer number.";
  // 2^62 is refused although -2^62 passes above, as the range is not symmetric. Fractions,
  // infinities and NaN all give the same message.
  const double bad[] = {2.5, -0.5, 4611686018427387904.0, 1e300, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), std::nan("")};
  for (const double f : bad) EXPECT_EQ(failure_of<Velk::Invalid_argument>([&] { big_int_of_float(f); }), msg) << f;
}

TEST(VelkIntOps, ComparisonsAndChoice) {
  EXPECT_EQ(sign_big_int(B("-5")), -1);
  EXPECT_EQ(sign_big_int(B("0")), 0);
  // The sign follows the minus in the text, not the value, so minus zero counts as negative.
  EXPECT_EQ(sign_big_int(B("-0")), -1);
  EXPECT_EQ(sign_big_int(B(std::string(40, '7'))), 1);
  EXPECT_TRUE(lt_big_int(B("-3"), B("2")));
  EXPECT_TRUE(le_big_int(B("2"), B("2")));
  EXPECT_TRUE(eq_big_int(B("000"), B("0")));
  // Leading zeros left in by B weigh in the order: 0042 is expected to be at least 100, although
  // 000 equals 0.
  EXPECT_TRUE(ge_big_int(B("0042"), B("100")));
  EXPECT_TRUE(gt_big_int(B("1"), B("-0")));
  // Ties: max keeps the first argument, min the second.
  const big_int a = B("0"), b = B("000");
  EXPECT_EQ(P(max_big_int(a, b)), "0");
  EXPECT_EQ(P(min_big_int(a, b)), "000");
  EXPECT_EQ(P(max_big_int(B("-1"), B("1"))), "1");
  EXPECT_EQ(P(min_big_int(B("-1"), B("1"))), "-1");
  EXPECT_EQ(P(succ_big_int(B("-1"))), "0");
  EXPECT_EQ(P(pred_big_int(B("0"))), "-1");
  EXPECT_EQ(P(minus_big_int(B("0"))), "0");
  EXPECT_EQ(P(abs_big_int(B("-17"))), "17");
  // Division truncates toward zero and the remainder takes the sign of the dividend: -7 = 2 * -3 +
  // -1. Rounding down would give -4 and 1.
  EXPECT_EQ(P(quomod_big_int(B("-7"), B("2")).first), "-3");
  EXPECT_EQ(P(mod_big_int(B("-7"), B("2"))), "-1");
  EXPECT_EQ(failure_of<Velk::Failure>([] { div_big_int(B("1"), B("0")); }), "{div}[strint] Division by 0 is not defined.");
}

TEST(VelkIntOps, InfinityBounds) {
  // The bounds that stand for infinity are ordinary finite numbers of 99 nines.
  EXPECT_EQ(P(greatest_big_int()), std::string(99, '9'));
  EXPECT_EQ(P(least_big_int()), "-" + std::string(99, '9'));
  EXPECT_EQ(P(zero_big_int()), "0");
  EXPECT_EQ(P(unit_big_int()), "1");
}

TEST(VelkIntOps, Gcd) {
  const struct {
    const char* a;
    const char* b;
    const char* g;
  } cases[] = {
      {"-12", "18", "6"},
      {"18", "-12", "6"},
      {"-7", "-7", "7"},
      {"17", "5", "1"},
      {"-0", "5", "5"},
      {"123456789012345678901234567890", "3", "3"},
      {"1000000000000000000000000000000", "250000000000000000000", "250000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(P(gcd_big_int(B(c.a), B(c.b))), c.g) << c.a << ", " << c.b;
  const std::string msg = "<velk_int>{gcd_big_int} 0 is not a valid input.";
  // Zero is refused on either side, with or without extra zeros, while "-0" in the table above is
  // accepted and yields the other argument.
  EXPECT_EQ(failure_of<Velk::Failure>([] { gcd_big_int(B("0"), B("5")); }), msg);
  EXPECT_EQ(failure_of<Velk::Failure>([] { gcd_big_int(B("5"), B("000")); }), msg);
}

TEST(VelkIntOps, Powers) {
  EXPECT_EQ(P(power_int_positive_int(2, 10)), "1024");
  EXPECT_EQ(P(power_int_positive_int(-3, 3)), "-27");
  EXPECT_EQ(P(power_big_int_positive_int(B("10"), 30)), "1" + std::string(30, '0'));
  EXPECT_EQ(P(power_int_positive_big_int(7, B("0"))), "1");
  // The result, -2^63, lies below min_int, so it has to stay a big integer.
  EXPECT_EQ(P(power_big_int_positive_big_int(B("-2"), B("63"))), "-9223372036854775808");
  EXPECT_EQ(failure_of<Velk::Failure>([] { power_int_positive_int(0, 0); }), "{pot}[strint] 0^0 is not defined.");
  EXPECT_EQ(failure_of<Velk::Failure>([] { power_int_positive_int(2, -1); }),
            "{pot}[strint] Negative power is not defined for big_int.");
}

TEST(VelkIntOps, Sqrt) {
  const struct {
    const char* in;
    const char* root;
  } cases[] = {
      {"0", "0"},
      {"1", "1"},
      {"2", "1"},
      {"3", "1"},
      {"15", "3"},
      {"16", "4"},
      {"17", "4"},
      {"99", "9"},
      {"100", "10"},
      {"4611686018427387903", "2147483647"},
      {"152415787532388367504942236884722755800955129", "12345678901234567890123"},
      {"152415787532388367504942236884722755800955128", "12345678901234567890122"},
      {"+", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(P(sqrt_big_int(B(c.in))), c.root) << c.in;
  const std::string msg = "sqrt_big_int: argument must be non-negative";
  EXPECT_EQ(failure_of<Velk::Invalid_argument>([] { sqrt_big_int(B("-1")); }), msg);
  // Minus zero is refused like any negative number, in keeping with its sign of -1.
  EXPECT_EQ(failure_of<Velk::Invalid_argument>([] { sqrt_big_int(B("-0")); }), msg);
  // Squares of numbers around a power of ten, and their neighbours.
  for (int d = 1; d < 60; d += 7) {
    // With d = 1, r is 7 and sq is 49: the root of 49 is 7, of 48 is 6 and of 50 is 7. Larger d
    // repeats this with up to 57 digits.
    const big_int r = Strint::add(Strint::pot(B("10"), big_int_of_int(d)), B("-3"));
    const big_int sq = Strint::mul(r, r);
    EXPECT_EQ(P(sqrt_big_int(sq)), P(r));
    EXPECT_EQ(P(sqrt_big_int(pred_big_int(sq))), P(pred_big_int(r)));
    EXPECT_EQ(P(sqrt_big_int(succ_big_int(sq))), P(r));
  }
}

}  // namespace
