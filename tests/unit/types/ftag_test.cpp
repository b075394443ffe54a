// Format tags, the format configuration and the number formatter.
#include "core/types/ftag.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "../test_builders.hpp"

namespace {

using Ftag::format_config;
using Ftag::format_tag;
using Ftag::format_tag_kind;
using Types::value;

// Takes the digits as text, so a test can use integers beyond the machine range.
value I(const std::string& s) { return Types::Int_v(Velk_int::big_int_of_string(s)); }
value F(double x) { return Types::Float_v(x); }
value R(const std::string& n, const std::string& d) {
  return Types::Ratio_v(Velk_int::big_int_of_string(n), Velk_int::big_int_of_string(d));
}

// Tags are applied from left to right to one empty configuration, so their order counts: of
// _NORM10E followed by _NORM10M the later one stays as the style.
format_config cfg(const std::vector<std::string>& tags) {
  format_config c = Ftag::empty_format_config();
  for (const auto& t : tags) Ftag::adjust_fmt_ftag(c, t);
  return c;
}

std::string fmt(const std::vector<std::string>& tags, const value& v) {
  return Ftag::string_of_fmt_val(cfg(tags), v);
}

// Examples of the formatter: each row is one value written under
// no tags, _APO3, _ROUND 2, _MANT 3 with _NORM10M, _NORM10E and _NORM10M.
TEST(FtagFormat, WorkedExampleTable) {
  // The position of a tag list here is the position of its text in every row below. A new column
  // therefore needs one more text in each row, or the loop reads past the end of texts.
  const std::vector<std::vector<std::string>> columns = {
      {}, {"_APO3"}, {"_ROUND2"}, {"_MANT3", "_NORM10M"}, {"_NORM10E"}, {"_NORM10M"}};
  struct row {
    value v;
    std::vector<std::string> texts;
  };
  // Digits are cut off, not rounded: 1234.5678 gives 1234.56 under _ROUND2. The NORM10 forms move
  // the point by multiples of three, so 0.5 turns into 500 with exponent -3, written "-3m500." or
  // "500.e-3".
  const std::vector<row> rows = {
      {I("0"), {"0", "0", "0", "0.000", "0.", "0."}},
      {I("1234"), {"1234", "1'234", "1234", "1230.", "1234.", "1234."}},
      {I("1234567"), {"1234567", "1'234'567", "1234567", "6m1.23", "1.234567e6", "6m1.234567"}},
      {I("-1234567"),
       {"-1234567", "-1'234'567", "-1234567", "6m-1.23", "-1.234567e6", "6m-1.234567"}},
      {F(1.0), {"1.", "1.", "1.00", "1.00", "1.", "1."}},
      {F(0.5), {"0.5", "0.5", "0.50", "-3m500.", "500.e-3", "-3m500."}},
      {F(-0.25), {"-0.25", "-0.25", "-0.25", "-3m-250.", "-250.e-3", "-3m-250."}},
      {F(3.14159), {"3.14159", "3.141'59", "3.14", "3.14", "3.14159", "3.14159"}},
      {F(1234.5678),
       {"1234.5678", "1'234.567'8", "1234.56", "3m1.23", "1.2345678e3", "3m1.2345678"}},
      {F(0.001234), {"0.001234", "0.001'234", "0.00", "-3m1.23", "1.234e-3", "-3m1.234"}},
      {F(0.00001234),
       {"1.234e-005", "1.234e-005", "1.23e-005", "-6m12.3", "12.34e-6", "-6m12.34"}},
      {F(1e20), {"1.e+020", "1.e+020", "1.00e+020", "18m100.", "100.e18", "18m100."}},
      {F(123456789012.0),
       {"123456789012.", "123'456'789'012.", "123456789012.00", "9m123.", "123.456789012e9",
        "9m123.456789012"}},
  };
  for (const auto& r : rows) {
    for (size_t c = 0; c < columns.size(); ++c) {
      // The message names the row by its text without tags and the column by its index, which
      // together find the failing cell.
      EXPECT_EQ(fmt(columns[c], r.v), r.texts[c]) << r.texts[0] << " in column " << c;
    }
  }
}

TEST(FtagFormat, FurtherExamplesAndEdges) {
  struct example {
    std::vector<std::string> tags;
    value v;
    std::string text;
  };
  // Rows worth noting: _MANT3 keeps the size of an integer by filling with zeros, 1234567 to
  // 1230000; _MANT2 cuts both parts of a ratio, -1234/5678 to -1200/5600; and 2.999 under _ROUND2
  // stays at 2.99.
  const std::vector<example> cases = {
      {{"_APO4"}, I("1234567"), "123'4567"},
      {{"_MANT3"}, I("1234567"), "1230000"},
      {{"_MANT3"}, F(1234.5678), "1230."},
      {{"_ROUND0"}, F(3.14159), "3."},
      {{"_APO3", "_ROUND2"}, F(1234.5678), "1'234.56"},
      {{"_APO3"}, R("1234", "5678"), "1'234/5'678"},
      {{}, R("-123", "4"), "-123/4"},
      {{"_MANT2"}, R("-1234", "5678"), "-1200/5600"},
      {{"_ROUND2"}, R("1234", "5"), "1234/5"},
      {{"_ROUND2"}, F(2.999), "2.99"},
      {{"_ROUND2"}, I("7"), "7"},
      {{"_MANT6", "_NORM10M"}, F(1.5), "1.50000"},
      {{"_NORM10E"}, I("123456"), "123456."},
      {{"_NORM10M"}, I("0"), "0."},
      {{}, F(0.0), "0."},
      {{}, F(-0.0), "-0."},
      {{"_APO3"}, I("-123456"), "-123'456"},
      // Non-finite floats keep their plain words under any configuration.
      {{"_APO3", "_ROUND2"}, F(INFINITY), "inf"},
      {{"_NORM10E"}, F(-INFINITY), "-inf"},
      {{"_MANT3"}, F(NAN), "nan"},
      // A negative digit count (rounding to tens) keeps the integer digits
      // and writes no decimals.
      {{"_ROUND-1"}, F(1230.0), "1230."},
      {{"_ROUND-2"}, F(1230.5), "1230."},
      {{"_MANT-1"}, F(1234.5), "1234."},
      {{"_MANT-1"}, I("1234"), "1234"},
      // Values without digits ignore the configuration.
      {{"_APO3"}, Types::Bar, "|"},
      {{"_APO3"}, Types::Bool_v(false), "no"},
      {{"_APO3"}, Types::Onr_v("1.2.10"), "1.2.10"},
      {{"_ROUND2"}, Types::String_v("1234.5"), "1234.5"},
  };
  // Some rows expect the same text, "1230." for one, so the message alone may not single out the
  // row; the tags and the value have to be looked up as well.
  for (const auto& c : cases) EXPECT_EQ(fmt(c.tags, c.v), c.text) << c.text;

  // string_of_fmt_val lets text values through, as the String_v row shows, while string_of_fmt_nmr
  // takes numbers only and reports anything else as a Failure with this exact text.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>(
                [] { Ftag::string_of_fmt_nmr(format_config{}, Types::Stringi_v("x")); }),
            "<string_of_fmt_nmr>: Numeric value expected.");
}

TEST(FtagFormat, DefaultFormatEntryPoints) {
  const format_config apo = cfg({"_APO3"});
  // A null format means no formatting, so the digits come back without marks; with a pointer to a
  // configuration the same integer gets them.
  EXPECT_EQ(Types_util::get_string_by_fmt_opt(nullptr, I("1234567")), "1234567");
  EXPECT_EQ(Types_util::get_string_by_fmt_opt(&apo, I("1234567")), "1'234'567");
  EXPECT_EQ(Types_util::get_string_by_format(apo, F(1234.5)), "1'234.5");
}

// Integers without a format take a short way; it must give what the digit
// layout gives, which the explicit integer style still takes. Integers are
// held as written, leading zeros and a lone sign included.
TEST(FtagFormat, PlainIntegersMatchTheDigitLayout) {
  format_config bigint;
  bigint.float_style = "bigint";
  for (const char* s : {"0", "7", "-7", "1234567", "-1234567", "0042", "-0042", "000", "-0", "-000", "+5",
                        "+0", "99999999999999999999999999", "-0000000000000000000000012"}) {
    SCOPED_TRACE(s);
    const value v = Types::Int_v(Strint::strint_of_string(s));
    EXPECT_EQ(Ftag::string_of_fmt_nmr(format_config{}, v), Ftag::string_of_fmt_nmr(bigint, v));
  }
  // The loop only shows that the two ways agree. This line fixes the text itself: leading zeros go
  // and the sign stays.
  EXPECT_EQ(Ftag::string_of_fmt_nmr(format_config{}, Types::Int_v(Strint::strint_of_string("-0042"))), "-42");
}

// Decimals without a format take a short way from their shortest digits;
// every text must be the one the digit layout gives (which the explicit
// float style still takes), the text of Util::str_of_f, and for the files
// read back the twelve digits where they read back, else the shortest.
namespace {

// Gathers the inputs for the comparison below: chosen edge values, neighbours of the powers of
// ten, and pseudo-random numbers. Repeated values do no harm, as each one is checked by itself.
std::vector<double> decimals_of_every_kind() {
  // Many of these sit where rounding to twelve digits changes the form. 999999999999.4 still fits
  // as 999999999999, while 999999999999.5 rounds up to 1e12 and needs an exponent. Likewise
  // 0.000099999999999995 rounds up to 1e-4, the border to the small exponents.
  std::vector<double> xs = {0.0, -0.0, 1.0, -1.0, 0.5, 100.0, 1e11, 1e12, 1e-4, 1e-5, 9.99995e-5, 0.1, 0.7,
                            123456789012.0, 1234567890123.0, 999999999999.0, 999999999999.5, 999999999999.4,
                            99999999999.95, 0.000099999999999995, 1e20, 1.5e20, -2.5e-7, 1e100, 1e-100, 1e300,
                            1e-300, 10.7037959322668, 2.0 / 3.0, 1.0 / 3.0, 0.30000000000000004, 9007199254740993.0,
                            std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(), 2.2250738585072009e-308, 1e-310,
                            4.9406564584124654e-320};
  // Around every power of ten: the neighbours below and above.
  for (int e = -320; e <= 308; ++e) {
    const double p = std::pow(10.0, e);
    // The multiples just under ten test whether rounding at the twelfth digit carries into the
    // next power: 9.9999999999949 stays below, 9.999999999995 lies at the border. For e = 308 the
    // larger products overflow, so infinity is among the values too.
    for (const double y : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308), 5 * p, 9.99999999999 * p,
                           9.999999999995 * p, 9.9999999999949 * p, 1.00000000000049 * p})
      xs.push_back(y);
  }
  // Prices and quantities as the tables hold them, and every bit pattern.
  uint64_t r = 88172645463325252ULL;
  // A xorshift generator with a fixed start, so every run draws from the same sequence and a
  // failure can be repeated. The state must not be zero, because it would then stay zero.
  const auto next = [&r] {
    r ^= r << 13;
    r ^= r >> 7;
    r ^= r << 17;
    return r;
  };
  for (int i = 0; i < 20000; ++i) {
    // Two decimals from 0 to 19999.99, then three decimals from -9000 to 10999.999. The
    // subtraction in the second leaves small binary errors, so its shortest text can be longer
    // than three decimals.
    xs.push_back(static_cast<double>(next() % 2000000) / 100.0);
    xs.push_back(static_cast<double>(next() % 20000000) / 1000.0 - 9000.0);
    xs.push_back(static_cast<double>(next() % 1000000000000000ULL) * std::pow(10.0, static_cast<int>(next() % 40) - 25));
    double bits = 0;
    const uint64_t b = next();
    std::memcpy(&bits, &b, sizeof bits);
    // Random bits can also form infinities and NaN. NaN has to stay out, because it never equals
    // itself and the reading back in all_digits_by_reading_back would reject its text. Its text is
    // checked in the fixed table instead.
    if (std::isfinite(bits)) xs.push_back(bits);
    // A value below 2^52 fills only the fraction bits and leaves sign and exponent at zero, so the
    // double is subnormal or zero. Random full patterns would hardly ever give one.
    const uint64_t sub = next() % (uint64_t{1} << 52);
    std::memcpy(&bits, &sub, sizeof bits);
    xs.push_back(bits);
  }
  return xs;
}

// The text the files kept: the twelve digits where strtod reads them back
// as x, else std::to_chars's shortest with a point and three exponent digits.
std::string all_digits_by_reading_back(double x) {
  format_config layout;
  layout.float_style = "float";
  const std::string twelve = Ftag::string_of_fmt_nmr(layout, F(x));
  // The comparison is exact on purpose. 10.7037959322668 has the twelve-digit text 10.7037959323,
  // which reads back as another double, so the shortest text is needed.
  if (std::strtod(twelve.c_str(), nullptr) == x) return twelve;
  char buf[64];
  // to_chars writes no terminating zero, hence the string is built from the returned end. The
  // shortest text of a double takes at most 24 characters, so the buffer is ample.
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  const std::string t(buf, r.ptr);
  const size_t e = t.find('e');
  std::string mant = t.substr(0, e);
  // to_chars leaves out the point when there are no decimals, but the texts here always carry one:
  // "1234567890123" becomes "1234567890123.".
  if (mant.find('.') == std::string::npos) mant += '.';
  if (e == std::string::npos) return mant;
  std::string exp = t.substr(e + 1);
  const char sign = exp.front() == '-' ? '-' : '+';
  // The sign has to come off before the padding, or the zeros would land in front of it. From
  // "1.2345678901234e-07" the exponent "-07" becomes "07", then "007", and the result ends in
  // "e-007".
  if (exp.front() == '-' || exp.front() == '+') exp.erase(0, 1);
  while (exp.size() < 3) exp.insert(0, "0");
  return mant + "e" + sign + exp;
}

}  // namespace

TEST(FtagFormat, PlainDecimalsMatchTheDigitLayout) {
  format_config layout;
  layout.float_style = "float";
  // Counts the failures, not the values looked at. The loop stops at the twenty-first, so that one
  // broken rule does not flood the output.
  size_t checked = 0;
  for (const double x : decimals_of_every_kind()) {
    const std::string want = Ftag::string_of_fmt_nmr(layout, F(x));
    const std::string got = Ftag::string_of_fmt_nmr(format_config{}, F(x));
    // One condition covers four functions: the plain text and default_float_text against the
    // layout, twelve_digit_text against Util::str_of_f, and the full digits against the reading
    // back. The message prints both sides of the pairs, so it shows which one differs.
    if (got != want || Ftag::default_float_text(x) != want || Ftag::twelve_digit_text(x) != Util::str_of_f(x) ||
        Ftag::float_text_all_digits(x) != all_digits_by_reading_back(x)) {
      char shown[40];
      // Seventeen significant digits identify a double exactly, so the failing value can be typed
      // in again from the message.
      std::snprintf(shown, sizeof shown, "%.17g", x);
      ADD_FAILURE() << shown << ": " << got << " / " << want << "; " << Ftag::twelve_digit_text(x) << " / "
                    << Util::str_of_f(x) << "; " << Ftag::float_text_all_digits(x) << " / "
                    << all_digits_by_reading_back(x);
      if (++checked > 20) break;
    }
  }
  // The texts themselves, where the layout differs from "%.12g".
  for (const auto& [x, plain, all] : std::vector<std::tuple<double, std::string, std::string>>{
           {1e20, "1.e+020", "1.e+020"},
           {-0.0, "-0.", "-0."},
           {1e-5, "1.e-005", "1.e-005"},
           {123456789012.0, "123456789012.", "123456789012."},
           {1234567890123.0, "1.23456789012e+012", "1234567890123."},
           {10.7037959322668, "10.7037959323", "10.7037959322668"},
           {std::numeric_limits<double>::denorm_min(), "4.94065645841e-324", "4.94065645841e-324"},
           {std::nan(""), "nan", "nan"},
           {-HUGE_VAL, "-inf", "-inf"}}) {
    // The columns part where twelve digits lose something: 1234567890123 is written as
    // 1.23456789012e+012 here but keeps its last digit in the other text. The smallest subnormal
    // keeps its twelve digits in both, because they already read back.
    EXPECT_EQ(Ftag::string_of_fmt_nmr(format_config{}, F(x)), plain);
    EXPECT_EQ(Ftag::float_text_all_digits(x), all);
  }
}

TEST(FtagFormat, StylesAndSegments) {
  // The digits are split at the point with an exponent beside them: 0.00001234 is held as 1.234
  // with exponent -5. The text below prints that exponent as unsigned 64-bit, and
  // 18446744073709551611 is 2^64 - 5.
  Ftag::segmented_number s = Ftag::seg_nr_v(F(0.00001234));
  EXPECT_EQ(Ftag::string_of_seg_nr(s),
            "segmented_number{ sign=\"+\"; left=\"1\"; right=\"234\"; "
            "exp=18446744073709551611; }");
  // Forcing the exponent to 0 moves the point, not the value: five places to the left put four
  // zeros before the 1, and the left part becomes empty. The following change to enotation undoes
  // this and restores -5.
  Ftag::adjust_seg_nr_style(s, "exp=0");
  EXPECT_EQ(s.left, "");
  EXPECT_EQ(s.right, "00001234");
  EXPECT_EQ(Ftag::get_offset(s), 5);
  Ftag::adjust_seg_nr_style(s, "enotation");
  EXPECT_EQ(s.exp, -5);
  // A handler receives each run of digits and may change it. This one returns them as they are, so
  // the texts below show the work of the style alone.
  const Ftag::handler id = [](std::pair<int64_t, int64_t>, const std::string& d) { return d; };
  EXPECT_EQ(Ftag::str_of_adj_nr("enotation", id, id, s), "1.234e-005");

  Ftag::segmented_number z = Ftag::seg_nr_v(I("120"));
  // 120 becomes 1.2 with exponent 2; the trailing zero is dropped and the exponent is filled up to
  // three digits.
  Ftag::adjust_seg_nr_style(z, "enotation");
  EXPECT_EQ(Ftag::str_of_adj_nr("enotation", id, id, z), "1.2e+002");

  // An unknown style warns and leaves the number as it was, then writes it
  // as a float.
  Ftag::segmented_number u = Ftag::seg_nr_v(I("42"));
  // Flushing before the capture keeps earlier trace output from slipping into the captured text.
  // The second flush, before the text is fetched, brings out the warnings that may still be
  // buffered.
  Trace::flush();
  testing::internal::CaptureStdout();
  Ftag::adjust_seg_nr_style(u, "fancy");
  const std::string text = Ftag::str_of_adj_nr("fancy", id, id, u);
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "fancy\nWarning: format string not valid: \"fancy\"\n"
            "Warning: Unkown number format: \"fancy\".\n");
  EXPECT_EQ(text, "42.");

  EXPECT_EQ(Ftag::clean_leading_zeros("000"), "");
  EXPECT_EQ(Ftag::clean_trailing_zeros("1200"), "12");
  EXPECT_EQ(Ftag::count_leading_zeros("0012"), 2);
  // Counting from the front leaves the short group at the end, as decimals need it; counting from
  // the back leaves it at the start, as integer digits need it.
  EXPECT_EQ(Ftag::insert_hochkomma_von_vorn(3, "1234567"), "123'456'7");
  EXPECT_EQ(Ftag::insert_hochkomma_von_hinten(3, "1234567"), "1'234'567");
}

// ------------------------------------------------------------------ tags

TEST(FtagTags, RecognitionAndReading) {
  using K = format_tag_kind;
  // is_tag and reads_as are kept apart because they can disagree: a digit count too large for the
  // machine is still recognised as a tag, but reads as the default format_tag, just like a name
  // that is no tag.
  struct tag_case {
    std::string name;
    bool is_tag;
    format_tag reads_as;
    bool removed_on_change;
  };
  const std::vector<tag_case> cases = {
      {"_APO3", true, {K::Apo, 3}, false},
      {"_APO4", true, {K::Apo, 4}, false},
      {"_APO5", false, {}, false},
      {"_apo3", false, {}, false},
      {"_NORM10E", true, {K::Norm10e, 0}, false},
      {"_NORM10M", true, {K::Norm10m, 0}, false},
      {"_ROUND", false, {}, false},
      {"_ROUND2", true, {K::Trunc, 2}, true},
      {"_ROUND-1", true, {K::Trunc, -1}, true},
      {"_ROUND02", true, {K::Trunc, 2}, true},
      {"_MANT", false, {}, false},
      {"_MANT3", true, {K::Mant, 3}, false},
      // A name that only begins like a tag of a digit count is a name: such
      // names read from files keep their names.
      {"_ROUNDING", false, {}, false},
      {"_ROUNDI", false, {}, false},
      {"_ROUNDS", false, {}, false},
      {"_ROUNDB3", false, {}, false},
      {"_ROUND1'0", false, {}, false},
      {"_ROUND1_", false, {}, false},
      {"_ROUND+1", false, {}, false},
      {"_ROUND-", false, {}, false},
      // A count beyond the machine range keeps the tag, which changes nothing.
      {"_ROUND99999999999999999999", true, {}, true},
      {"_MANTab", false, {}, false},
      {"_ROUNDÄ", false, {}, false},
      {"_MANT\xff", false, {}, false},
      {"NAME", false, {}, false},
      {"", false, {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Types_util::is_format_tag(c.name), c.is_tag) << c.name;
    EXPECT_EQ(Ftag::from_string(c.name), c.reads_as) << c.name;
    // Among these names only the _ROUND tags are removed on change. _MANT shares their form with a
    // digit count but stays.
    EXPECT_EQ(Types_util::is_format_tag_remove_on_change(c.name), c.removed_on_change) << c.name;
  }
  // The name ends inside the beginning of a tag and holds a byte that is not valid UTF-8; the
  // answer must be a plain no.
  EXPECT_FALSE(Types_util::is_format_tag("_MA\xff"));
}

TEST(FtagTags, ConfigurationChangesAndText) {
  struct cfg_case {
    std::vector<std::string> tags;
    std::string text;
  };
  // _MANT and _ROUND share the field trunc_precision. After _MANT3 and _ROUND2 the count is 2, yet
  // round_mant stays true, because the later tag does not reset it. Fields left at their defaults
  // are not printed.
  const std::vector<cfg_case> cases = {
      {{}, "format_config{}"},
      {{"_APO3", "_MANT4", "_NORM10M"},
       "format_config{apo=3;trunc_precision=4;round_mant=true;float_style=norm10m;}"},
      {{"_NORM10E", "_NORM10M"}, "format_config{float_style=norm10m;}"},
      {{"_MANT3", "_ROUND2"}, "format_config{trunc_precision=2;round_mant=true;}"},
      {{"_ROUND-1"}, "format_config{trunc_precision=-1;}"},
      {{"_ROUNDB3", "_XYZ"}, "format_config{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ftag::string_of_fmt_cfg(cfg(c.tags)), c.text);

  format_config odd;
  odd.apo_string = ",";
  EXPECT_EQ(Ftag::string_of_fmt_cfg(odd), "format_config{apo_string=,;}");
}

TEST(FtagTags, Styles) {
  // The checks build on each other, since c is changed step by step; moving one changes what the
  // later ones see. The second argument is the style used when the configuration names none.
  format_config c;
  EXPECT_EQ(Ftag::style_of_format_config(c), "float");
  EXPECT_EQ(Ftag::style_of_format_config(c, "bigint"), "bigint");
  c.trunc_precision = 2;
  EXPECT_EQ(Ftag::outstyle_of_format_config(c, "bigint"), "bigint");
  c.float_style = "bigint";
  // With a precision set, an explicitly chosen bigint style is written out as float, while bigint
  // as a mere fallback stayed bigint two lines before. style_of_format_config still reports the
  // chosen style unchanged.
  EXPECT_EQ(Ftag::outstyle_of_format_config(c, "bigint"), "float");
  EXPECT_EQ(Ftag::style_of_format_config(c), "bigint");
  c.float_style = "norm10e";
  EXPECT_EQ(Ftag::outstyle_of_format_config(c), "norm10e");
}

// The caller owns its configuration: changes through the returned record are
// the caller's changes; a clone is separate.
TEST(FtagTags, Ownership) {
  const Types_util::fmt_opt mine = std::make_shared<format_config>();
  // The copy has to be taken before the first tag is added; the check on before.apo further down
  // shows that the two records share nothing.
  const format_config before = Ftag::clone_fmt(*mine);
  const Types_util::fmt_opt back = Types_util::add_ftag_to_format_opt(mine, "_APO3");
  EXPECT_EQ(back.get(), mine.get());
  EXPECT_EQ(mine->apo, 3);
  EXPECT_FALSE(before.apo.has_value());

  format_config& same = Types_util::add_ftag_to_format(*mine, "_ROUND2");
  EXPECT_EQ(&same, mine.get());

  // Without a configuration to change, a new one is made, even for a name that is no tag. It is
  // then simply empty.
  const Types_util::fmt_opt fresh = Types_util::add_ftag_to_format_opt(nullptr, "_NOTATAG");
  // ASSERT rather than EXPECT, because the next line dereferences the pointer.
  ASSERT_TRUE(fresh);
  EXPECT_EQ(Ftag::string_of_fmt_cfg(*fresh), "format_config{}");
  EXPECT_EQ(Ftag::string_of_fmt_cfg(*Types_util::new_fmt_opt_of_ftag("_APO4")),
            "format_config{apo=4;}");
  EXPECT_EQ(Ftag::string_of_fmt_cfg(Types_util::new_format_of_ftag("_MANT2")),
            "format_config{trunc_precision=2;round_mant=true;}");
  EXPECT_EQ(Ftag::string_of_fmt_cfg(Types_util::get_default_format()), "format_config{}");
}

}  // namespace
