#include "core/types/strint.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../test_builders.hpp"

#include "core/types/velk_int.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/run_limits.hpp"

namespace {

using Strint::t;

t S(const std::string& s) { return Strint::strint_of_string(s); }
std::string P(const t& x) { return Strint::string_of_strint(x); }

// The Failure text raised by f, or "" when it does not fail.
std::string failure_of(const std::function<void()>& f) {
  return test_builders::text_of_failure<Velk::Failure>(f, "");
}

const std::string big30 = "123456789012345678901234567890";

TEST(StrintRead, TextsAreKeptAsWritten) {
  const struct {
    const char* in;
    const char* out;
    bool neg;
    std::vector<char> digits;
  } cases[] = {
      {"-0042", "-0042", true, {'2', '4', '0', '0'}},
      {"+17", "17", false, {'7', '1'}},
      {"0", "0", false, {'0'}},
      {"-0", "-0", true, {'0'}},
      {"007", "007", false, {'7', '0', '0'}},
      {"-", "-", true, {}},
      {"+", "", false, {}},
      {"-9223372036854775808", "-9223372036854775808", true, {}},
      {"9223372036854775808", "9223372036854775808", false, {}},
      {"-123456789012345678901234567890", "-123456789012345678901234567890", true, {}},
  };
  for (const auto& c : cases) {
    const t x = S(c.in);
    EXPECT_EQ(P(x), c.out) << c.in;
    EXPECT_EQ(Strint::is_neg(x), c.neg) << c.in;
    if (!c.digits.empty()) {
      EXPECT_EQ(Strint::digit_list(x), c.digits) << c.in;
    }
  }
  EXPECT_EQ(Strint::digits(S("-0042")), 4);
  EXPECT_EQ(Strint::digits(S(big30)), 30);
  EXPECT_EQ(Strint::digits(S("-")), 0);
}

TEST(StrintRead, FailureTexts) {
  const std::string pre = "{strint_of_string}[strint] ";
  const struct {
    const char* in;
    std::string text;
  } cases[] = {
      {"", pre + "Invalid string: "},
      {"12a", pre + "{chars_of_string}[strint] 12a"},
      {"-1-", pre + "{chars_of_string}[strint] 1-"},
      {"+-1", pre + "{chars_of_string}[strint] -1"},
      {" 1", pre + "{chars_of_string}[strint]  1"},
      {"1'000", pre + "{chars_of_string}[strint] 1'000"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of([&] { S(c.in); }), c.text) << c.in;
  EXPECT_EQ(failure_of([] { Strint::sign_of_char('x'); }), "{sign_of_char}[strint] Sign can only be '+' or '-'.");
  EXPECT_EQ(failure_of([] { Strint::failwith("m"); }), "{unknown function}[strint] m");
}

TEST(StrintEquality, IsStructural) {
  EXPECT_EQ(S("42"), Strint::mul(S("6"), S("7")));
  EXPECT_EQ(S(big30), Strint::add(S(big30), Strint::zero()));
  EXPECT_FALSE(S("-0042") == S("-42"));
  EXPECT_FALSE(S("-0") == Strint::zero());
  EXPECT_EQ(S("-0042"), S("-0042"));
  EXPECT_EQ(t(), Strint::zero());
  EXPECT_EQ(sizeof(t), 8u);
}

// Values just inside and just outside the range held in the word, reached
// by reading, by the machine-integer maker and by arithmetic that crosses
// the edge: each has one form (held inline exactly within the range), so
// every route gives a structurally equal value with the same text, and the
// machine-integer conversion takes exactly the values inside.
TEST(StrintInline, EdgesOfTheWordHaveOneForm) {
  const int64_t hi = Strint::inline_max, lo = Strint::inline_min;
  EXPECT_EQ(hi, Velk_int::max_int);
  EXPECT_EQ(lo, Velk_int::min_int);
  const t one = Strint::one(), two = S("2");
  const struct {
    std::string text;
    bool inside;
    std::vector<t> routes;
  } cases[] = {
      {"4611686018427387903", true, {Strint::of_int(hi), Strint::sub(S("4611686018427387904"), one),
                                     Strint::inv(S("-4611686018427387903"))}},
      {"4611686018427387904", false, {Strint::of_int(hi + 1), Strint::add(Strint::of_int(hi), one),
                                      Strint::inv(Strint::of_int(lo)), Strint::div(Strint::of_int(lo), S("-1")),
                                      Strint::mul(S("2147483648"), S("2147483648"))}},
      {"-4611686018427387904", true, {Strint::of_int(lo), Strint::sub(Strint::of_int(-hi), one),
                                      Strint::mul(S("-2147483648"), S("2147483648")),
                                      Strint::sub(S("-4611686018427387905"), S("-1"))}},
      {"-4611686018427387905", false, {Strint::of_int(lo - 1), Strint::sub(Strint::of_int(lo), one),
                                       Strint::add(Strint::of_int(lo), S("-1"))}},
      {"9223372036854775807", false, {Strint::of_int(INT64_MAX), Strint::sub(S("9223372036854775808"), one)}},
      {"-9223372036854775808", false, {Strint::of_int(INT64_MIN), Strint::mul(Strint::of_int(lo), two)}},
      {"-1", true, {Strint::of_int(-1), Strint::sub(Strint::of_int(lo), Strint::add(Strint::of_int(lo), one))}},
      {"0", true, {Strint::of_int(0), Strint::sub(S("4611686018427387904"), S("4611686018427387904")), t()}},
  };
  for (const auto& c : cases) {
    const t read = S(c.text);
    int64_t v = 0;
    EXPECT_EQ(Strint::inline_value(read, v), c.inside) << c.text;
    if (c.inside) {
      EXPECT_EQ(std::to_string(v), c.text);
      EXPECT_EQ(Velk_int::int_of_big_int(read), v) << c.text;
    } else {
      EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Velk_int::int_of_big_int(read); }, ""),
                "int_of_string")
          << c.text;
    }
    for (size_t i = 0; i < c.routes.size(); ++i) {
      const t& x = c.routes[i];
      EXPECT_EQ(P(x), c.text) << c.text << " route " << i;
      EXPECT_TRUE(x == read) << c.text << " route " << i;
      EXPECT_EQ(Strint::inline_value(x, v), c.inside) << c.text << " route " << i;
      EXPECT_EQ(Strint::compare(x, read), 0);
    }
    // Neighbours across the edge order and differ as numbers do.
    EXPECT_EQ(Strint::compare(Strint::add(read, one), read), 1) << c.text;
    EXPECT_FALSE(Strint::add(read, one) == read) << c.text;
  }
  // Texts kept as written stay apart from the canonical values in the word.
  for (const char* raw : {"-0", "04611686018427387903", "-04611686018427387904"}) {
    int64_t v = 0;
    EXPECT_FALSE(Strint::inline_value(S(raw), v)) << raw;
    EXPECT_EQ(P(S(raw)), raw);
  }
  EXPECT_FALSE(S("-0") == Strint::zero());
  EXPECT_EQ(Velk_int::int_of_big_int(S("-04611686018427387904")), lo);
  // Copies and moves keep the value; a moved-from record becomes zero.
  t big = S(big30);
  t copy = big;
  t moved = std::move(big);
  EXPECT_EQ(P(copy), big30);
  EXPECT_EQ(P(moved), big30);
  EXPECT_EQ(P(big), "0");
  const t& same = copy;
  copy = same;
  EXPECT_EQ(P(copy), big30);
  copy = Strint::of_int(7);
  EXPECT_EQ(P(copy), "7");
}

TEST(StrintArith, AddAndSub) {
  const std::string m64 = "-9223372036854775808";
  const struct {
    const char* a;
    const char* b;
    std::string sum, diff;
  } cases[] = {
      {"5", "-5", "0", "10"},
      {"3", "10", "13", "-7"},
      {"100", "1", "101", "99"},
      {"-100", "1", "-99", "-101"},
      {"0", "0", "0", "0"},
      {"9223372036854775807", "1", "9223372036854775808", "9223372036854775806"},
      {m64.c_str(), "-1", "-9223372036854775809", "-9223372036854775807"},
      {m64.c_str(), m64.c_str(), "-18446744073709551616", "0"},
      {"99999999999999999999", "1", "100000000000000000000", "99999999999999999998"},
      {"100000000000000000000", "-1", "99999999999999999999", "100000000000000000001"},
      // Texts kept as written: sums keep leading zeros, and the sign of a
      // mixed-sign sum follows the digit count.
      {"0042", "1", "0043", "41"},
      {"0042", "-100", "58", "0142"},
      {"-0042", "-1", "-0043", "-41"},
      {"-0", "0", "0", "-0"},
      {"-0", "-0", "-0", "0"},
      {"5", "-0", "5", "5"},
      {"-", "+", "", "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(P(Strint::add(S(c.a), S(c.b))), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(P(Strint::sub(S(c.a), S(c.b))), c.diff) << c.a << " - " << c.b;
  }
  EXPECT_FALSE(Strint::is_neg(Strint::add(S("5"), S("-5"))));
}

TEST(StrintArith, Compare) {
  const struct {
    const char* a;
    const char* b;
    int c;
  } cases[] = {
      {"2", "-3", 1},
      {"-2", "-3", 1},
      {"-3", "-2", -1},
      {"-0", "0", -1},
      {"7", "7", 0},
      {"0042", "100", 1},
      {"-0042", "-100", -1},
      {"-00", "-0", 0},
      {"000", "0", 0},
      {"+", "0", 0},
      {"-", "0", -1},
      {"123456789012345678901234567890", "9223372036854775807", 1},
      {"-123456789012345678901234567890", "-9223372036854775808", -1},
      {"123456789012345678901234567891", "123456789012345678901234567890", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Strint::compare(S(c.a), S(c.b)), c.c) << c.a << " vs " << c.b;
    EXPECT_EQ(Strint::compare(S(c.b), S(c.a)), -c.c) << c.b << " vs " << c.a;
  }
}

TEST(StrintArith, Mul) {
  const struct {
    const char* a;
    const char* b;
    std::string prod;
  } cases[] = {
      {"-5", "0", "0"},
      {"0", "-5", "0"},
      {"-0", "-5", "0"},
      {"-00", "7", "0"},
      {"-0042", "3", "-126"},
      {"-0042", "-003", "126"},
      {"4294967296", "4294967296", "18446744073709551616"},
      {"-9223372036854775808", "-1", "9223372036854775808"},
      {"99999999999999999999", "-99999999999999999999", "-9999999999999999999800000000000000000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(P(Strint::mul(S(c.a), S(c.b))), c.prod) << c.a << " * " << c.b;
  EXPECT_FALSE(Strint::is_neg(Strint::mul(S("-5"), S("0"))));
}

TEST(StrintArith, DivMod) {
  const struct {
    const char* a;
    const char* b;
    std::string q, r;
  } cases[] = {
      {"7", "2", "3", "1"},
      {"-7", "2", "-3", "-1"},
      {"7", "-2", "-3", "1"},
      {"-7", "-2", "3", "-1"},
      {"101", "2", "50", "1"},
      {"103", "5", "20", "3"},
      {"0", "-3", "0", "0"},
      {"-6", "3", "-2", "0"},
      {"-9223372036854775808", "-1", "9223372036854775808", "0"},
      {"123456789012345678901234567890", "-987654321", "-124999998873437499901", "574845669"},
      // Texts kept as written go through the long division digit by digit:
      // leading zeros of the dividend reach the quotient, and a divisor with
      // leading zeros counts as larger than its value.
      {"0042", "3", "014", "0"},
      {"-0042", "3", "-014", "0"},
      {"042", "07", "5", "7"},
      {"12345", "05", "231518", "5"},
      {"04", "7", "1", "3"},
      {"-0", "5", "0", "0"},
  };
  for (const auto& c : cases) {
    const auto [q, r] = Strint::div_mod(S(c.a), S(c.b));
    EXPECT_EQ(P(q), c.q) << c.a << " / " << c.b;
    EXPECT_EQ(P(r), c.r) << c.a << " % " << c.b;
    EXPECT_EQ(P(Strint::div(S(c.a), S(c.b))), c.q) << c.a << " div " << c.b;
    EXPECT_EQ(P(Strint::mod_(S(c.a), S(c.b))), c.r) << c.a << " mod " << c.b;
  }
}

TEST(StrintArith, DivisionByZeroFails) {
  const char* zeros[] = {"0", "-0", "000", "+"};
  for (const char* z : zeros) {
    EXPECT_EQ(failure_of([&] { Strint::div(S("5"), S(z)); }), "{div}[strint] Division by 0 is not defined.") << z;
    EXPECT_EQ(failure_of([&] { Strint::mod_(S("5"), S(z)); }), "{mod}[strint] Modulo 0 is not defined.") << z;
    // Repeated subtraction by zero would never end; it is refused instead.
    EXPECT_EQ(failure_of([&] { Strint::div_mod(S("5"), S(z)); }), "{div_mod}[strint] Division by 0 is not defined.")
        << z;
  }
  // A long divisor of leading zeros still divides in one step per digit.
  const std::string dividend = "1" + std::string(300, '0');
  const std::string divisor = std::string(299, '0') + "1";
  const auto [q, r] = Strint::div_mod(S(dividend), S(divisor));
  EXPECT_EQ(P(Strint::add(Strint::mul(q, S("1")), r)), dividend);
}

TEST(StrintArith, Pot) {
  const struct {
    const char* b;
    const char* e;
    std::string r;
  } cases[] = {
      {"-2", "3", "-8"},
      {"10", "0", "1"},
      {"0", "5", "0"},
      {"2", "100", "1267650600228229401496703205376"},
      {"-1", "123456789012345678901234567891", "-1"},
      {"-1", "123456789012345678901234567890", "1"},
      {"1", "123456789012345678901234567890", "1"},
      {"-0", "5", "0"},
      {"-0", "0", "1"},
      {"003", "002", "9"},
  };
  for (const auto& c : cases) EXPECT_EQ(P(Strint::pot(S(c.b), S(c.e))), c.r) << c.b << " ^ " << c.e;
  EXPECT_EQ(failure_of([] { Strint::pot(S("0"), S("0")); }), "{pot}[strint] 0^0 is not defined.");
  EXPECT_EQ(failure_of([] { Strint::pot(S("2"), S("-1")); }), "{pot}[strint] Negative power is not defined for big_int.");
  EXPECT_EQ(failure_of([] { Strint::pot(S("0"), S("-1")); }), "{pot}[strint] Negative power is not defined for big_int.");
  EXPECT_EQ(failure_of([] { Strint::pot(S("2"), S("-0")); }), "{pot}[strint] Negative power is not defined for big_int.");
  // A result beyond memory is refused rather than attempted.
  EXPECT_EQ(failure_of([] { Strint::pot(S("2"), S("100000000000")); }), "{pot}[strint] Result too large.");
}

TEST(StrintSign, InvAbsSanitizeCull) {
  EXPECT_EQ(Strint::inv(Strint::zero()), Strint::zero());
  EXPECT_EQ(P(Strint::inv(S("-0"))), "0");
  EXPECT_EQ(P(Strint::inv(S("0042"))), "-0042");
  EXPECT_EQ(P(Strint::inv(S("-9223372036854775808"))), "9223372036854775808");
  EXPECT_EQ(P(Strint::inv(S("9223372036854775808"))), "-9223372036854775808");
  EXPECT_EQ(P(Strint::abs(S("-0042"))), "0042");
  EXPECT_EQ(P(Strint::abs(S(big30))), big30);
  EXPECT_EQ(P(Strint::abs(S("-" + big30))), big30);
  EXPECT_EQ(P(Strint::sanitize_zero(S("-0"))), "0");
  EXPECT_EQ(P(Strint::sanitize_zero(S("-"))), "0");
  EXPECT_EQ(P(Strint::sanitize_zero(S("-00"))), "-00");
  EXPECT_EQ(P(Strint::cull0s(S("-0042"))), "-42");
  EXPECT_EQ(P(Strint::cull0s(S("000"))), "");
  EXPECT_EQ(P(Strint::cull0s(S("-17"))), "-17");
}

TEST(StrintDigits, DigitListHelpers) {
  using L = Strint::dlist;
  EXPECT_EQ(Strint::chars_of_string("123"), (L{'3', '2', '1'}));
  EXPECT_EQ(Strint::chars_of_string(""), L{});
  EXPECT_EQ(failure_of([] { Strint::chars_of_string("1x"); }), "{chars_of_string}[strint] 1x");
  EXPECT_EQ(Strint::string_of_chars(L{'3', '2', '1'}), "123");
  EXPECT_EQ(Strint::add_ch('9', '8', 1), (std::pair{1, '8'}));
  EXPECT_EQ(Strint::add_ch('2', '3', 0), (std::pair{0, '5'}));
  EXPECT_EQ(Strint::sub_ch('2', '3', -1), (std::pair{-1, '8'}));
  EXPECT_EQ(Strint::sub_ch('5', '3', 0), (std::pair{0, '2'}));
  EXPECT_EQ(Strint::mul_cc_abs('7', '8'), (std::pair{'5', '6'}));
  EXPECT_EQ(Strint::mul_c_abs(L{'9', '9'}, '9'), (L{'1', '9', '8'}));
  EXPECT_EQ(Strint::push0(2, L{'1'}), (L{'0', '0', '1'}));
  EXPECT_EQ(Strint::push0(2, L{'0'}), L{'0'});
  // Partial products keep the place of their tens digit; mul drops it.
  EXPECT_EQ(Strint::mul_abs(L{'3', '2', '1'}, L{'6', '5', '4'}), (L{'8', '8', '0', '6', '5', '0'}));
  EXPECT_EQ(Strint::add_abs(L{'9', '0', '0'}, L{'1'}), (L{'0', '1', '0'}));
  EXPECT_EQ(Strint::sub_abs(L{'0', '0', '1'}, L{'1'}), (L{'9', '9'}));
  EXPECT_EQ(Strint::sub_abs(L{'1'}, L{'0', '0', '1'}), (L{'9', '9'}));
  EXPECT_EQ(Strint::sub_abs(L{'7', '0'}, L{'7'}), L{'0'});
  EXPECT_EQ(Strint::div_mod_abs(L{'1', '0', '1'}, L{'2'}), (std::pair{L{'0', '5'}, L{'1'}}));
  EXPECT_TRUE(Strint::age(L{'0', '0'}, L{'0'}));
  EXPECT_TRUE(Strint::age(L{'1', '0'}, L{'9'}));
  EXPECT_EQ(Strint::abs_compare(L{'2', '4'}, L{'2', '4'}), 0);
  EXPECT_EQ(Strint::abs_compare(L{'1', '4'}, L{'2', '4'}), -1);
  EXPECT_EQ(Strint::collapsezeroes(L{'0', '0'}), L{'0'});
  EXPECT_EQ(Strint::collapsezeroes(L{}, L{'1'}), L{'1'});
  EXPECT_EQ(Strint::collapsezeroes(L{'0', '1'}), (L{'0', '1'}));
  EXPECT_TRUE(Strint::isvalid_number_seq(""));
  EXPECT_FALSE(Strint::isvalid_number_seq("1a"));
  EXPECT_EQ(Strint::doc('7'), 7);
  EXPECT_EQ(Strint::cod(7), '7');
}

// Conversion uses the whole decimal value, correctly rounded, rather than a
// text cut to its first ten digits.
TEST(StrintFloat, WholeValueIsConverted) {
  const struct {
    const char* in;
    double f;
  } cases[] = {
      {"1234567890", 1234567890.0},
      {"12345678901", 12345678901.0},
      {"-12345678901", -12345678901.0},
      {"-0042", -42.0},
      {"9007199254740993", 9007199254740992.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"-123456789012345678901234567890", -1.2345678901234568e29},
  };
  for (const auto& c : cases) EXPECT_EQ(Strint::float_of_strint(S(c.in)), c.f) << c.in;
  EXPECT_TRUE(std::signbit(Strint::float_of_strint(S("-0"))));
}

// The count of digits comes from the number's size, exact on both sides of
// every power of ten, without writing the digits.
TEST(StrintDigits, CountMatchesTheText) {
  std::vector<t> values = {S("0"), S("7"), S("-0042"), S("-9223372036854775808"), S("9223372036854775807")};
  for (const unsigned long k : {1UL, 18UL, 19UL, 20UL, 64UL, 100UL, 5000UL}) {
    const t p = Strint::pot(S("10"), S(std::to_string(k)));
    values.push_back(p);
    values.push_back(Strint::sub(p, Strint::one()));
    values.push_back(Strint::inv(p));
    values.push_back(Strint::add(Strint::inv(p), Strint::one()));
  }
  for (const t& x : values) {
    const std::string text = P(x);
    const int64_t expected = static_cast<int64_t>(text.size()) - (text[0] == '-' ? 1 : 0);
    EXPECT_EQ(Strint::digits(x), expected) << text.substr(0, 30);
  }
}

// A product of more than a million digits is refused with the same Fehler
// as an exact power, before it is computed; one of exactly a million digits
// and the products that only comparisons need (mul_any) still come out.
TEST(StrintArith, ProductDigitLimit) {
  const auto ten_to = [](int64_t k) { return Strint::pot(S("10"), S(std::to_string(k))); };
  const std::string refused = "Multiplikation: Ergebnis zu gross (mehr als 1000000 Ziffern)";
  const auto fehler_of = [](const t& a, const t& b) {
    return test_builders::text_of_failure<Velk::Fehler>([&] { Strint::mul(a, b); }, "");
  };
  const t nines = Strint::sub(ten_to(500000), Strint::one());  // 500000 digits
  const struct {
    t a, b;
    int64_t digits;  // of the product, or -1 when refused
  } cases[] = {
      {ten_to(500000), ten_to(499999), 1000000},
      {Strint::inv(ten_to(999999)), S("9"), 1000000},
      {nines, ten_to(500000), 1000000},  // factors of 1000001 digits together, product of 1000000
      {ten_to(500000), ten_to(500000), -1},
      {ten_to(999999), S("-10"), -1},
      {ten_to(3000000), S("0"), 1},
  };
  for (const auto& c : cases) {
    if (c.digits < 0) {
      EXPECT_EQ(fehler_of(c.a, c.b), refused);
      EXPECT_EQ(Strint::digits(Strint::mul_any(c.a, c.b)), Strint::digits(c.a) + Strint::digits(c.b) - 1);
    } else {
      EXPECT_EQ(Strint::digits(Strint::mul(c.a, c.b)), c.digits);
    }
  }
}

// Numbers beyond the float range read as infinities of their sign.
TEST(StrintFloat, BeyondTheRangeIsInfinite) {
  const t big = Strint::pot(S("2"), S("1024"));
  EXPECT_EQ(Strint::float_of_strint(big), HUGE_VAL);
  EXPECT_EQ(Strint::float_of_strint(Strint::inv(Strint::pot(S("10"), S("400")))), -HUGE_VAL);
  EXPECT_EQ(Strint::float_of_strint(Strint::sub(big, Strint::one())), HUGE_VAL);
  EXPECT_EQ(Strint::float_of_strint(Strint::pot(S("2"), S("1023"))), std::ldexp(1.0, 1023));
}

// Digits with runs of zeros (across the joins of a conversion in halves)
// and a first digit that is not zero.
std::string digit_text(size_t n, unsigned seed) {
  std::string text(n, '0');
  for (size_t i = 0; i < n; i += 3) text[i] = static_cast<char>('1' + (i / 3 + seed) % 9);
  text[0] = '8';
  text.replace(1, 20, std::string(20, '0'));
  if (n > 40) text.replace(n / 2, 30, std::string(30, '0'));
  return text;
}

// GMP's text of an operation on numbers given by their texts.
std::string gmp_text(const std::function<void(mpz_t)>& f) {
  mpz_t z;
  mpz_init(z);
  f(z);
  std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, z);
  s.resize(std::char_traits<char>::length(s.c_str()));
  mpz_clear(z);
  return s;
}

// A number of more than a million digits is kept as its digits: it reads
// and prints back as written, compares and adds digit by digit, and the
// same value computed any other way is equal to it.
TEST(StrintLong, ReadPrintCompareAddSub) {
  const size_t n = 1000500;
  const std::string nines(n, '9');
  const std::string power = "1" + std::string(n, '0');  // nines + 1
  const t a = S(nines);
  EXPECT_EQ(P(a), nines);
  EXPECT_EQ(P(Strint::inv(a)), "-" + nines);
  EXPECT_EQ(Strint::digits(a), static_cast<int64_t>(n));
  EXPECT_EQ(Strint::add(a, Strint::one()), S(power));
  EXPECT_EQ(Strint::sub(S(power), Strint::one()), a);
  EXPECT_EQ(Strint::sub(a, Strint::sub(a, S("5"))), S("5"));
  EXPECT_EQ(Strint::add(Strint::inv(a), S(power)), Strint::one());
  EXPECT_EQ(Strint::sub(Strint::inv(a), a), S("-1" + std::string(n - 1, '9') + "8"));
  // Across the million digits both ways: a sum of two shorter numbers that
  // becomes long, a difference of long numbers that becomes short.
  const std::string million_nines(1000000, '9');
  EXPECT_EQ(Strint::add(S(million_nines), Strint::one()), S("1" + std::string(1000000, '0')));
  EXPECT_EQ(Strint::sub(S("1" + std::string(1000000, '0')), Strint::one()), S(million_nines));
  EXPECT_EQ(P(Strint::sub(S("1" + std::string(1000000, '0')), Strint::one())), million_nines);
  EXPECT_FALSE(a == S(million_nines));

  const t b = S(digit_text(n, 1));
  const t c = S(digit_text(n, 2));  // the same length as b, another digit after the zeros
  const struct {
    t x, y;
    int expected;
  } cases[] = {
      {a, b, 1}, {b, c, digit_text(n, 1) < digit_text(n, 2) ? -1 : 1}, {b, b, 0},
      {a, S(million_nines), 1}, {Strint::inv(a), S(million_nines), -1}, {Strint::inv(a), Strint::inv(b), -1},
      {S(million_nines), b, -1}, {S("-" + million_nines), Strint::inv(b), 1}, {Strint::zero(), Strint::inv(b), 1},
      {S("00" + nines), a, 1},  // a text kept as written counts its leading zeros
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Strint::compare(k.x, k.y), k.expected);
    EXPECT_EQ(Strint::compare(k.y, k.x), -k.expected);
  }
  EXPECT_EQ(Strint::float_of_strint(a), HUGE_VAL);
  EXPECT_EQ(Strint::float_of_strint(Strint::inv(a)), -HUGE_VAL);
}

// A long number divided by a shorter one (of up to a million digits) is
// divided in pieces; the results are GMP's, for every sign.
TEST(StrintLong, DivisionByAShorterNumber) {
  const std::string x = digit_text(1300001, 3);
  mpz_t gx, gy, gq, gr;
  mpz_inits(gx, gy, gq, gr, nullptr);
  mpz_set_str(gx, x.c_str(), 10);
  const struct {
    std::string y;
    std::vector<std::pair<bool, bool>> negated;  // dividend, divisor
  } cases[] = {
      {"7", {{false, false}, {true, false}, {false, true}, {true, true}}},
      {"123456789012345678901234567890", {{true, false}, {false, true}}},
      {digit_text(999999, 4), {{true, true}}},
      {digit_text(65537, 5), {{false, false}}},
  };
  for (const auto& c : cases) {
    mpz_set_str(gy, c.y.c_str(), 10);
    for (const auto& [nx, ny] : c.negated) {
      const auto [q, r] = Strint::div_mod(S((nx ? "-" : "") + x), S((ny ? "-" : "") + c.y));
      if (nx) mpz_neg(gx, gx);
      if (ny) mpz_neg(gy, gy);
      mpz_tdiv_qr(gq, gr, gx, gy);
      EXPECT_EQ(P(q), gmp_text([&](mpz_t z) { mpz_set(z, gq); })) << c.y.size() << " digits " << nx << ny;
      EXPECT_EQ(P(r), gmp_text([&](mpz_t z) { mpz_set(z, gr); })) << c.y.size() << " digits " << nx << ny;
      if (nx) mpz_neg(gx, gx);
      if (ny) mpz_neg(gy, gy);
    }
  }
  mpz_clears(gx, gy, gq, gr, nullptr);
  // Long by long: a smaller dividend is the remainder; equal magnitudes.
  const t a = S(x), b = S("-" + x + "0");
  EXPECT_EQ(Strint::div_mod(a, b), std::make_pair(Strint::zero(), a));
  EXPECT_EQ(Strint::div_mod(a, Strint::inv(a)), std::make_pair(Strint::minus_one(), Strint::zero()));
  EXPECT_EQ(Strint::div_mod(b, b), std::make_pair(Strint::one(), Strint::zero()));
}

// Work that needs the value of a long number converts it in halves (the
// run's limits are checked between them) and is bounded: products by the
// million digits, other work by ten million, powers too.
TEST(StrintLong, WorkIsBoundedAndConvertsInHalves) {
  const auto fehler_of = [](const std::function<void()>& f) {
    return test_builders::text_of_failure<Velk::Fehler>(f, "");
  };
  const size_t step = size_t{1} << 20;
  for (const size_t n : {step + 1, 2 * step + 5}) {
    const std::string x = digit_text(n, 6);
    const std::string expected = gmp_text([&](mpz_t z) {
      mpz_set_str(z, x.c_str(), 10);
      mpz_mul_si(z, z, -3);
    });
    EXPECT_EQ(P(Strint::mul_any(S(x), S("-3"))), expected) << n << " digits";
  }
  const t a = S(digit_text(1000001, 7));
  EXPECT_EQ(Strint::mul_any(a, Strint::one()), a);
  EXPECT_EQ(Strint::mul(a, S("-0")), Strint::zero());
  EXPECT_EQ(fehler_of([&] { Strint::mul(a, Strint::one()); }),
            "Multiplikation: Ergebnis zu gross (mehr als 1000000 Ziffern)");
  EXPECT_EQ(fehler_of([&] { Strint::div_mod(S(std::string(10000001, '7')), S(std::string(1000001, '3'))); }),
            "Zahl zu gross fuer diese Rechnung (mehr als 10000000 Ziffern)");
  EXPECT_EQ(P(Strint::pot(S("10"), S("2500000"))), "1" + std::string(2500000, '0'));
  const t even = S("1" + std::string(1000001, '0'));
  EXPECT_EQ(P(Strint::pot(S("-1"), even)), "1");
  EXPECT_EQ(P(Strint::pot(S("-1"), Strint::add(even, Strint::one()))), "-1");
  EXPECT_EQ(failure_of([] { Strint::pot(S("2"), S("40000000")); }), "{pot}[strint] Result too large.");
  EXPECT_EQ(failure_of([&] { Strint::pot(a, S("11")); }), "{pot}[strint] Result too large.");

  // A conversion of eight million digits stops between its halves.
  const t long_number = S(std::string(8 * step, '7'));
  Run_limits::configure({std::chrono::milliseconds(1), int64_t{1} << 40});
  {
    const Run_limits::Scope run;
    EXPECT_EQ(test_builders::text_of_failure<Run_limits::Stopped>([&] { Strint::mul_any(long_number, S("3")); }),
              "run stopped: its time limit of 1 ms has passed");
  }
  Run_limits::configure({});
}

// GMP's memory counts against the run's budget. GMP cannot unwind, so its
// allocations never throw: the run is marked and ends at its next safe
// point; the big steps check the room before they start.
TEST(StrintLong, GmpMemoryCountsAgainstTheBudget) {
  Run_limits::configure({std::chrono::milliseconds(60000), int64_t{2} << 20});
  {
    const Run_limits::Scope run;
    mpz_t z;
    mpz_init(z);
    mpz_ui_pow_ui(z, 3, 12000000);  // 2.4 MB and its work space
    mpz_clear(z);
    EXPECT_EQ(Run_limits::current_stop(), Run_limits::stop_kind::memory);
    EXPECT_EQ(test_builders::text_of_failure<Run_limits::Stopped>([] { Run_limits::safe_point(); }),
              "not enough memory");
  }
  {
    const Run_limits::Scope run;
    EXPECT_EQ(test_builders::text_of_failure<Run_limits::Stopped>([] { Strint::pot(S("3"), S("20000000")); }),
              "not enough memory");
  }
  Run_limits::configure({});
}

}  // namespace
