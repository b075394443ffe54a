/*
 * Checks the text helpers: trimming, reading and printing numbers, digit grouping, markers,
 * splitting, replacing and lazy character sequences. Most tests walk a table of inputs and
 * expected outputs, with failures checked by exception type and message. Number reading and
 * printing are also compared with the C library over fixed lists and over pseudo-random values,
 * whose constant seeds make a failure repeatable. Texts are byte strings, so several cases pin
 * down whether a helper works on bytes or on whole UTF-8 characters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/util/util.hpp"
#include "../test_builders.hpp"

namespace {

using S = std::vector<std::string>;
const double inf = std::numeric_limits<double>::infinity();

TEST(UtilChars, TrimmingTreatsOnlyTabLineFeedAndSpaceAsWhitespace) {
  struct Case {
    std::string in, trim, left, right;
  };
  // CR, the no-break space, vertical tab and form feed all stay. The last row splits its literals
  // because a hex escape takes in all hex digits that follow, and the letter a is one.
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\n ", "", "", ""},
      {"\tx ", "x", "x ", "\tx"},
      {" a\r\n", "a\r", "a\r\n", " a\r"},
      {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},
      {"\x0b" "a\x0c", "\x0b" "a\x0c", "\x0b" "a\x0c", "\x0b" "a\x0c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::trim(c.in), c.trim) << c.in;
    EXPECT_EQ(Util::left_trim(c.in), c.left) << c.in;
    EXPECT_EQ(Util::right_trim(c.in), c.right) << c.in;
  }
  EXPECT_TRUE(Util::is_blanko(""));
  EXPECT_TRUE(Util::is_blanko(" \t\n"));
  EXPECT_FALSE(Util::is_blanko("\r"));
  // On a text of blanks only, the two searches run off opposite ends: the first gives the length,
  // the last gives -1.
  EXPECT_EQ(Util::get_pos_first_non_whitespace("  "), 2);
  EXPECT_EQ(Util::get_pos_last_non_whitespace("  "), -1);
  EXPECT_EQ(Util::index_minus("a-b-"), 1);
  EXPECT_EQ(Util::index_minus("ab"), -1);
  EXPECT_EQ(Util::index_minus(""), -1);
  const std::string u = "b\xc3\xa4r";
  // The umlaut takes two bytes and explode cuts by byte, hence four parts for three letters.
  EXPECT_EQ(Util::explode(u).size(), 4u);
  EXPECT_EQ(Util::implode(Util::explode(u)), u);
}

TEST(UtilString, IntOfString) {
  struct Case {
    std::string in;
    int64_t out;
  };
  // Integers have 63 bits, from -2^62 to 2^62 - 1. Decimal texts must lie in that range, but hex
  // texts may fill all 63 bits and wrap to negative: 0x7fffffffffffffff is -1 and
  // 0x4000000000000000 is the smallest value.
  const Case good[] = {
      {"1'000", 1000},   {"1_000", 1000}, {"0x1F", 31}, {"0X1f", 31}, {"-0b101", -5}, {"0u12", 12},
      {"+7", 7},         {"0o17", 15},    {"1_", 1},    {"0", 0},     {"-0", 0},
      {"4611686018427387903", 4611686018427387903LL},
      {"-4611686018427387904", -4611686018427387903LL - 1},
      {"0x7fffffffffffffff", -1},
      {"0x3fffffffffffffff", 4611686018427387903LL},
      {"0x4000000000000000", -4611686018427387903LL - 1},
  };
  for (const auto& c : good) EXPECT_EQ(Util::int_of_string(c.in), c.out) << c.in;
  // An underscore may end a number but not begin it, and blanks are refused on both sides. The
  // explicit length keeps the NUL inside the text; without it the string would stop at 1.
  const std::string bad[] = {" 7", "7 ", "", "'", "1.0", "_1", "-", "0x", "0b2", "4611686018427387904",
                             "-4611686018427387905", "0x8000000000000000", "99999999999999999999",
                             std::string("1\0" "2", 3), "--1", "1e3"};
  for (const auto& s : bad) {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Util::int_of_string(s); }), "int_of_string") << s;
  }
}

TEST(UtilString, FloatOfStringAndSpecialWords) {
  struct Case {
    std::string in;
    double out;
  };
  // Unlike for integers, a leading blank is accepted, though a trailing one is not. Hex floats
  // take a binary exponent: 0x1.8p1 is 1.5 times 2, which is 3.
  const Case good[] = {
      {"1'234.5", 1234.5}, {"1_0.5", 10.5}, {" 2.5", 2.5}, {"5.", 5.0},  {".5", 0.5},
      {"Infinity", inf},   {"-INF", -inf},  {"0x1.8p1", 3.0}, {"-0x10", -16.0}, {"1e3", 1000.0},
      {"+.5e-1", 0.05},    {"0x.", 0.0},
  };
  for (const auto& c : good) EXPECT_EQ(Util::float_of_string(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(Util::float_of_string("nan")));
  const std::string bad[] = {"2.5 ", ".", "", "'", "_", "abc", "1,5", "0x", "0x1p", "0x1.2.3",
                             std::string("1\0", 2)};
  for (const auto& s : bad) {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Util::float_of_string(s); }), "float_of_string")
        << s;
  }

  EXPECT_TRUE(std::isnan(Util::f_of_str("NaN")));
  EXPECT_EQ(Util::f_of_str("-infinity"), -inf);
  EXPECT_EQ(Util::f_of_str("1'5"), 15.0);
  // INF is no key of the table checked below and still gives infinity. A text that is no number
  // fails with the message of float_of_string.
  EXPECT_EQ(Util::f_of_str("INF"), inf);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Util::f_of_str("x"); }), "float_of_string");
  // The table itself: exact, case-sensitive keys.
  EXPECT_EQ(Util::s2f().size(), 6u);
  for (const char* absent : {"Infinity", "INF", "+inf", "-nan"}) EXPECT_EQ(Util::s2f().count(absent), 0u) << absent;
}

// Decimal texts read to the very double strtod reads them to (sign of zero
// included), whether or not the text can be read without strtod: a table at
// the edges (2^53, 10^22, 19 and 20 digits, leading zeros, signs, no digit on
// one side of the point, overflow, underflow, texts that are no number), then
// many drawn at random.
TEST(UtilString, DecimalTextsReadAsStrtodReadsThem) {
  const auto same = [](const std::string& t) {
    char* end = nullptr;
    const double want = std::strtod(t.c_str(), &end);
    // strtod stops at the first character it cannot use, so 1e+ is read as 1 with the rest left
    // over, and such a text must be refused. The empty text needs its own test, since there the
    // stop position equals the end.
    if (end != t.c_str() + t.size() || t.empty()) {
      EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Util::float_of_string(t); }), "float_of_string")
          << t;
      return;
    }
    const double got = Util::float_of_string(t);
    // Comparing the bytes tells -0.0 from 0.0, which == would treat as equal.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << ": " << got << " against " << want;
  };
  for (const char* t :
       {"0", "-0", "-0.0", "+0.000", "-.0e5", "007.50", "205.03", "0.1", "0.3", "-0.059", "1.", ".5", "-.5e+2", "1E2",
        "9007199254740992", "9007199254740993", "-9007199254740993", "9007199254740992.5", "900719925474099.25",
        "1e22", "1e23", "1e-22", "1.5e-23", "123e20", "0.000000000000000000000000123", "1234567890123456789",
        "12345678901234567890", "0.1234567890123456789", "0.30000000000000004", "4.9e-324", "2e-400", "1e400",
        "-1e400", "2.2250738585072014e-308", "0e999999999", "1e", "1e+", "1.2.3", "--1", "+-1", "1-", "e5", ".",
        "-", "1e5x", "0x10", "1 ", " 1", "inf", "nan"})
    same(t);
  uint64_t r = 88172645463325252ULL;
  const auto next = [&r](uint64_t n) {
    // A xorshift step never leaves zero, so the starting state must not be zero.
    r ^= r << 13;
    r ^= r >> 7;
    r ^= r << 17;
    return r % n;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    if (next(3) == 0) t += next(2) ? '-' : '+';
    const uint64_t digits = 1 + next(22);
    // The point goes before digit number point, counted from 0. The two values digits and digits +
    // 1 are never reached by the loop and give a text without a point; with 3 digits, 0 to 2 place
    // one and 3 or 4 do not.
    const uint64_t point = next(digits + 2);
    for (uint64_t d = 0; d < digits; ++d) {
      if (d == point) t += '.';
      // The first digit is forced to zero about half the time, so that leading zeros are well
      // covered.
      t += static_cast<char>('0' + (d == 0 && next(2) ? 0 : next(10)));
    }
    // The cast comes before the subtraction because an unsigned value would wrap below zero; the
    // exponents run from -30 to 30.
    if (next(3) == 0) t += "e" + std::to_string(static_cast<int64_t>(next(61)) - 30);
    same(t);
  }
}

TEST(UtilString, StrOfF) {
  struct Case {
    double in;
    const char* out;
  };
  // Twelve significant digits are kept, a whole number ends in a point, and an exponent has at
  // least three digits. Minus zero keeps its sign, whereas a NaN loses it.
  const Case cases[] = {
      {3.0, "3."},        {-0.0, "-0."},          {100.0, "100."},         {0.1, "0.1"},
      {1e20, "1e+020"},   {1.5e-7, "1.5e-007"},   {123456789012345.0, "1.23456789012e+014"},
      {1e100, "1e+100"},  {-2.5, "-2.5"},         {inf, "inf"},           {-inf, "-inf"},
      {std::nan(""), "nan"}, {-std::nan(""), "nan"}, {1e-5, "1e-005"},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::str_of_f(c.in), c.out) << c.out;
  // The text reads back to the same number up to twelve digits.
  for (const double x : {1.0 / 3.0, -2.718281828459045, 6.02214076e23, 1e-300, inf, -inf}) {
    const double back = Util::f_of_str(Util::str_of_f(x));
    // Infinity is compared directly because dividing it by itself would give NaN. For the others
    // the ratio may be off by 1e-11, which leaves room for rounding to twelve digits.
    if (std::isinf(x)) {
      EXPECT_EQ(back, x);
    } else {
      EXPECT_NEAR(back / x, 1.0, 1e-11) << x;
    }
  }
  EXPECT_TRUE(std::isnan(Util::f_of_str(Util::str_of_f(std::nan("")))));
}

// The float text is printf's "%.12g" with the exponent's three digits and
// a whole number's point, byte for byte, at the edges of its notations
// (exponents -5 and -4, 11 and 12), where the twelfth digit rounds up into
// a new power of ten, at the extremes of doubles and over many numbers.
TEST(UtilString, StrOfFIsThePrintfText) {
  const auto by_printf = [](double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", x);
    std::string t(buf);
    if (const std::size_t e = t.find('e'); e != std::string::npos) {
      // e + 2 skips the letter and the sign to reach the first exponent digit. For 1e+20 that
      // leaves two digits, so one zero goes in and the text becomes 1e+020.
      if (t.size() - (e + 2) < 3) t.insert(e + 2, 3 - (t.size() - (e + 2)), '0');
    } else if (t.find_first_not_of("-0123456789") == std::string::npos) {
      t += '.';
    }
    return t;
  };
  std::vector<double> xs{-1e20,      1e20,         1e-4,        -1e-4,        0.99999e-4,   1e-5,
                         9.99999999999e-5, 99999999999.9, 999999999999.0, 999999999999.5, 1e12,
                         -999999999999.5,  123456789012.0, 1234567890123.0, 0.1 + 0.2, 1.0000000000005,
                         2.5e-308,   5e-324,       -5e-324,     1.7976931348623157e308, 0.5,  1.5,
                         2.675,      1e15 + 0.3,   -0.0,        0.0,          1e21,         1e-7,
                         100.0,      1e11,         1e-100,      6.02214076e23};
  uint64_t s = 88172645463325252ULL;
  for (int i = 0; i < 20000; ++i) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    double x = 0;
    // Taking the random bits as a double spreads the values over the whole range of exponents,
    // which random decimals would hardly reach. Patterns that are infinite or NaN are left out.
    std::memcpy(&x, &s, sizeof x);
    if (std::isfinite(x)) xs.push_back(x);
    // Numbers of a few decimals, as prices are.
    xs.push_back(static_cast<double>(static_cast<int64_t>(s % 2000000) - 1000000) / 100.0);
  }
  for (const double x : xs) ASSERT_EQ(Util::str_of_f(x), by_printf(x)) << x;
}

TEST(UtilString, LeadingZerosAndGrouping) {
  // The last zero stays when nothing else follows it, so 000 gives 0, but a zero before a decimal
  // point goes.
  const std::pair<std::string, std::string> zeros[] = {
      {"007", "7"}, {"000", "0"}, {"-007", "-7"}, {"-0", "-0"}, {"0.5", ".5"}, {"", ""}, {"70", "70"}};
  for (const auto& [in, out] : zeros) EXPECT_EQ(Util::remove_nullenvorn(in), out) << in;

  struct Case {
    int64_t n;
    std::string in, vorn, hinten;
  };
  // Counting from the front leaves the short group at the end, counting from the back leaves it at
  // the start. The minus sign counts as a character: -123456 has seven, so the back version puts a
  // mark directly after the sign.
  const Case cases[] = {
      {3, "1234567", "123'456'7", "1'234'567"}, {3, "-123456", "-12'345'6", "-'123'456"},
      {3, "123", "123", "123"},                 {4, "123456789", "1234'5678'9", "1'2345'6789"},
      {1, "abc", "a'b'c", "a'b'c"},             {2, "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::insert_hochkomma_von_vorn(c.n, c.in), c.vorn) << c.in;
    EXPECT_EQ(Util::insert_hochkomma_von_hinten(c.n, c.in), c.hinten) << c.in;
  }
  // The swiss variants group by three, the china variants by four.
  EXPECT_EQ(Util::insert_hochkomma_von_hinten_swiss("1000000"), "1'000'000");
  EXPECT_EQ(Util::insert_hochkomma_von_vorn_swiss("1000000"), "100'000'0");
  EXPECT_EQ(Util::insert_hochkomma_von_hinten_china("123456789"), "1'2345'6789");
  EXPECT_EQ(Util::insert_hochkomma_von_vorn_china("123456789"), "1234'5678'9");
  // A width below 1 would never finish cutting: refused, for empty texts too.
  for (const int64_t n : {0, -1}) {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Util::insert_hochkomma_von_vorn(n, "123"); }), "Gruppenbreite fuer Hochkommas muss mindestens 1 sein");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Util::insert_hochkomma_von_hinten(n, ""); }), "Gruppenbreite fuer Hochkommas muss mindestens 1 sein");
  }
}

TEST(UtilString, CharactersAndMarkers) {
  EXPECT_EQ(Util::remove_last_blank("a  "), "a");
  // Only spaces are removed, so a tab at the end also protects the space before it.
  EXPECT_EQ(Util::remove_last_blank("a \t"), "a \t");
  EXPECT_EQ(Util::remove_last_blank("   "), "");
  EXPECT_EQ(Util::index("abc", 'c'), 2);
  EXPECT_EQ(Util::index("abc", 'x'), -1);
  EXPECT_EQ(Util::char_omit("a-b-c", '-'), "abc");
  EXPECT_EQ(Util::ohne_und("a&b&"), "ab");
  EXPECT_EQ(Util::remove_hochkomma("1'0'0"), "100");

  EXPECT_EQ(Util::char_omit_utf8("b\xc3\xa4r", "\xc3\xa4"), "br");
  EXPECT_EQ(Util::char_omit_u("bar", 'a'), "br");
  // The byte C3 is just the first half of the umlaut and matches no whole character, so nothing is
  // removed.
  EXPECT_EQ(Util::char_omit_u("b\xc3\xa4r", '\xc3'), "b\xc3\xa4r");
  // The text ends in the middle of a two-byte character, and cutting out the missing byte fails.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::char_omit_utf8("ab\xc3", "a"); }), "String.sub / Bytes.sub");

  struct Marker {
    std::string in;
    bool star, q;
    std::string no_star, no_q;
  };
  // Only one marker is taken off the end, so a** becomes a* and still counts as starred.
  const Marker markers[] = {
      {"a**", true, false, "a*", "a**"}, {"name?", false, true, "name?", "name"}, {"name", false, false, "name", "name"},
  };
  for (const auto& m : markers) {
    EXPECT_EQ(Util::stern(m.in), m.star) << m.in;
    EXPECT_EQ(Util::quest(m.in), m.q) << m.in;
    EXPECT_EQ(Util::ohne_stern(m.in), m.no_star) << m.in;
    EXPECT_EQ(Util::ohne_quest(m.in), m.no_q) << m.in;
  }
  EXPECT_EQ(Util::ohne_stern(""), "");
  EXPECT_EQ(Util::ohne_quest(""), "");
  // Testing for a marker needs a last character and throws on an empty text, while the removing
  // functions above return it unchanged.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([] { Util::stern(""); }), "String.sub / Bytes.sub");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::quest(""); }), "String.sub / Bytes.sub");
}

TEST(UtilString, Splitting) {
  struct Case {
    std::string in;
    S utf8, commas;
  };
  // splitonchar_utf8 drops an empty last piece and keeps blanks. split keeps the empty piece,
  // removes blanks and does not cut inside parentheses: f(a, b), c gives f(a,b) and c. A surplus
  // closing parenthesis does not stop later cuts, but an unclosed one holds the commas after it.
  const Case cases[] = {
      {"a,b,,c", {"a", "b", "", "c"}, {"a", "b", "", "c"}},
      {"a,", {"a"}, {"a", ""}},
      {",a", {"", "a"}, {"", "a"}},
      {"", {}, {}},
      {"   ", {"   "}, {}},
      {"a, b", {"a", " b"}, {"a", "b"}},
      {"f(a, b), c", {"f(a", " b)", " c"}, {"f(a,b)", "c"}},
      {"a)),b", {"a))", "b"}, {"a))", "b"}},
      {"(a,b", {"(a", "b"}, {"(a,b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::splitonchar_utf8(c.in, ","), c.utf8) << c.in;
    EXPECT_EQ(Util::split(c.in), c.commas) << c.in;
  }
  // join puts the separator between each two parts, none at the ends.
  EXPECT_EQ(Util::join({"a", "", "b"}, ";\n"), "a;\n;\nb");
  EXPECT_EQ(Util::join({"a"}, ","), "a");
  EXPECT_EQ(Util::join({}, ","), "");
  // Separators may be several bytes long. The literal is split before b, which would otherwise be
  // read as part of the hex escape.
  EXPECT_EQ(Util::splitoncharlist_utf8("a\xc3\xa4" "b;c", {"\xc3\xa4", ";"}), (S{"a", "b", "c"}));
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::splitonchar_utf8("a,\xe2\x82", ","); }), "String.sub / Bytes.sub");
}

TEST(UtilString, SubstringsSearchAndReplace) {
  EXPECT_EQ(Util::string_end("abc", 1), "bc");
  // A start equal to the length is allowed and gives the empty text; one further is an error.
  EXPECT_EQ(Util::string_end("abc", 3), "");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::string_end("abc", 4); }), "String.sub / Bytes.sub");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::string_end("abc", -1); }), "String.sub / Bytes.sub");

  struct Find {
    std::string p, s;
    int64_t i, out;
  };
  // The result counts from the beginning of s, not from i. An empty pattern returns i itself, even
  // outside the text, whereas any other pattern gives -1 for a start that is out of range.
  const Find finds[] = {
      {"ab", "xaab", 0, 2}, {"ab", "xaab", 3, -1}, {"", "abc", 7, 7}, {"", "abc", -2, -2},
      {"a", "abc", -1, -1}, {"c", "abc", 3, -1},   {"abcd", "abc", 0, -1},
  };
  for (const auto& f : finds) EXPECT_EQ(Util::findsub(f.p, f.s, f.i), f.out) << f.p << " in " << f.s;

  struct Repl {
    std::string s, t, u, out;
  };
  // Removal goes on until no match is left: taking the inner ab out of aabb joins a new ab, which
  // goes too.
  const Repl minus[] = {
      {"aabb", "ab", "", ""}, {"xabyab", "ab", "", "xy"}, {"abc", "", "", "abc"}, {"abc", "x", "", "abc"},
  };
  for (const auto& r : minus) EXPECT_EQ(Util::minus_str(r.s, r.t), r.out) << r.s << " - " << r.t;
  // In the second row aab turns into ab and then into b. Searching again would never end where the
  // replacement contains the pattern, as with a replaced by aa.
  const Repl plus[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"aab", "ab", "b", "b"},            // the replacement and its neighbours are searched again
      {"abc", "", "x", "abc"},            // an empty pattern leaves the text unchanged
      {"aa", "a", "aa", "aaaa"},          // a replacement holding the pattern: one pass
      {"xax", "a", "bab", "xbabx"},
      {"", "a", "b", ""},
  };
  for (const auto& r : plus) EXPECT_EQ(Util::minusplus_str(r.s, r.t, r.u), r.out) << r.s << " " << r.t << "->" << r.u;
}

TEST(UtilString, TimeAndSequences) {
  // Hour, minute and second without leading zeros.
  const std::string now = Util::time();
  const S parts = Util::split_simple(now, ':');
  ASSERT_EQ(parts.size(), 3u) << now;
  // A seconds value of 60 is allowed for a leap second.
  const int64_t limits[] = {23, 59, 60};
  for (std::size_t i = 0; i < 3; ++i) {
    // Stripping leading zeros must change nothing, which holds for a single 0 as well.
    EXPECT_EQ(Util::remove_nullenvorn(parts[i]), parts[i]) << now;
    const int64_t v = Util::int_of_string(parts[i]);
    EXPECT_TRUE(v >= 0 && v <= limits[i]) << now;
  }
  EXPECT_EQ(Util::str_of_c('x'), "x");

  const Util::Seq<char> q = Util::explode_seq("hello");
  EXPECT_EQ(Util::implode_seq(q), "hello");
  EXPECT_EQ(Util::str_of_cseq(q), "hello");  // the sequence can be walked again
  EXPECT_EQ(Util::str_of_cseq(Util::cseq_of_str("")), "");

  std::string tested;
  // The lambda writes to tested by reference when rest is consumed, so tested has to live at least
  // as long as rest is in use.
  const auto rest = Util::seq_skip_until([&](char c) { tested.push_back(c); return c == 'l'; }, q);
  EXPECT_EQ(tested, "");  // nothing is tested before the result is consumed
  EXPECT_EQ(Util::implode_seq(rest), "llo");
  // Testing stops at the first l; the remaining characters are passed on without being tested.
  EXPECT_EQ(tested, "hel");
  EXPECT_EQ(Util::implode_seq(Util::seq_skip_until([](char) { return false; }, q)), "");
}

}  // namespace
