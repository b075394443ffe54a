// Texts to values and conversions between base types.
#include "core/value/value_convert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numbers_test_show.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace numbers_test;
using Types::value;

// ------------------------------------------------------------ text to value

TEST(TextToValue, StrictReading) {
  // One expected text serves either outcome: show writes a value as its kind and content, such as
  // "Int 1000", while failure_of writes the kind of failure and its message.
  struct strict_case {
    std::string text;
    std::string name;
    std::string result;  // the value, or the failure
  };
  // The type name must match in its exact spelling, so "zahl" fails just as the unknown "FOO"
  // does. A fraction stays as written, 6/8 and not 3/4, but a negative denominator hands its sign
  // to the numerator. MIXE takes its type from the text: 1.5 becomes Float, 1.2.10 Onr and "a b"
  // Text.
  const std::vector<strict_case> cases = {
      {"1'000", "ZAHL", "Int 1000"},
      {"007", "ZAHL", "Int 7"},
      {"12a", "ZAHL", "Types.Fehler: Fehler: 12a ist keine ganze Zahl"},
      // The whole text must be the integer: no leading zeros before a sign.
      {"0-99", "ZAHL", "Types.Fehler: Fehler: 0-99 ist keine ganze Zahl"},
      {"0+5", "ZAHL", "Types.Fehler: Fehler: 0+5 ist keine ganze Zahl"},
      {"1,5", "PZAHL", "Types.Fehler: Fehler: 1,5 ist keine Dezimalzahl mit Punkt"},
      {"1.5", "PZAHL", "Float 1.5"},
      {" 1.5", "PZAHL", "Float 1.5"},
      {"1.5", "RATIO", "Types.Fehler: Fehler: 1.5 ist kein Bruch"},
      {"6/8", "RATIO", "Ratio 6/8"},
      {"6/-8", "RATIO", "Ratio -6/8"},
      {"6/x", "RATIO", "Types.Fehler: Fehler: 6/x ist kein Bruch"},
      {"+/-180", "RATIO", "Types.Fehler: Fehler: +/-180 ist kein Bruch"},
      {"0-1/2", "RATIO", "Types.Fehler: Fehler: 0-1/2 ist kein Bruch"},
      {"ja", "BOOL", "Types.Fehler: Fehler: ja ist weder si noch no"},
      {"si", "BOOL", "Bool si"},
      {"no", "BOOL", "Bool no"},
      {"", "WORT", "Types.Fehler: Fehler:  enthält Leerzeichen"},
      {" \t\n", "WORT", "Types.Fehler: Fehler:  \t\n enthält Leerzeichen"},
      {"a b", "WORT", "Wort a b"},
      {"", "TEXT", "Text "},
      {"||", "BAR", "Types.Fehler: Fehler: || ist kein Strich"},
      {"|", "BAR", "Bar"},
      {"5", "ONR", "Onr 5"},
      {"1.2.10", "ONR", "Onr 1.2.10"},
      {"1.5", "MIXE", "Float 1.5"},
      {"1.2.10", "MIXE", "Onr 1.2.10"},
      {"a b", "MIXE", "Text a b"},
      {"7", "FOO", "Types.Fehler: text2value"},
      {"7", "zahl", "Types.Fehler: text2value"},
  };
  for (const auto& c : cases) {
    std::string got;
    // failure_of answers "no failure" when the call returns, and got is filled just in that case.
    // The next line therefore compares got after a success and the failure text otherwise.
    const std::string failure = failure_of([&] { got = show(Value_util::text2value(c.text, c.name)); });
    EXPECT_EQ(failure == "no failure" ? got : failure, c.result) << c.text << " as " << c.name;
  }

  // Trace output still pending from earlier calls is flushed before the capture starts, and that
  // of the refused call before the capture is read. Without the first flush older lines could land
  // in the capture; without the second the expected "1.2.a" could be missing.
  Trace::flush();
  testing::internal::CaptureStdout();
  const std::string refused = failure_of([] { Value_util::text2value("1.2.a", "ONR"); });
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.2.a\n");
  EXPECT_EQ(refused, "Types.Fehler: Fehler: 1.2.a ist keine velk Nummer");
}

TEST(TextToValue, LenientReading) {
  struct lenient_case {
    std::string name;
    std::string text;
    std::string result;
  };
  // This reading falls back where the strict one refuses: an unknown type name gives Bar and an
  // unknown word gives Bool no. WORT turns blanks and tabs into underscores, where text2value
  // keeps "a b". RATIO still fails without a slash or with a part that is no integer.
  const std::vector<lenient_case> cases = {
      {"BOOL", "yes", "Bool no"},
      {"BOOL", "si", "Bool si"},
      {"WORT", "a b\tc", "Wort a_b_c"},
      {"TEXT", "a b", "Text a b"},
      {"XYZ", "7", "Bar"},
      {"BAR", "anything", "Bar"},
      {"ZAHL", "-007", "Int -7"},
      {"PZAHL", "inf", "Float inf"},
      {"PZAHL", "1'5", "Float 15"},
      {"RATIO", "6/8", "Ratio 6/8"},
      {"RATIO", "1/-2", "Ratio -1/2"},
      {"RATIO", "5", "Not_found: "},
      {"RATIO", "a/2", "Failure: {strint_of_string}[strint] {chars_of_string}[strint] a"},
      {"ONR", "x.y", "Onr x.y"},
      {"MIXE", "a b", "Wort a b"},
  };
  for (const auto& c : cases) {
    std::string got;
    // string2value takes the type name first and the text second, the reverse of text2value. Both
    // are strings, so swapped arguments would still compile.
    const std::string failure = failure_of([&] { got = show(Value_util::string2value(c.name, c.text)); });
    EXPECT_EQ(failure == "no failure" ? got : failure, c.result) << c.name << " " << c.text;
  }
}

// ------------------------------------------------------------- converters

std::string attempt(value (*conv)(const value&), const value& v) {
  // Both outcomes become one text, so a row can list failures beside values.
  std::string got;
  const std::string failure = failure_of([&] { got = show(conv(v)); });
  return failure == "no failure" ? got : failure;
}

// One row per source value: its conversion to TEXT, WORT, ZAHL, PZAHL,
// RATIO and BOOL.
TEST(Converters, BySourceAndTarget) {
  // to_text and to_wort take a format before the value. The lambdas bind it to null, and since
  // they capture nothing the unary plus below can turn them into plain function pointers like the
  // other converters.
  const auto text = [](const value& v) { return Value_util::to_text(nullptr, v); };
  const auto wort = [](const value& v) { return Value_util::to_wort(nullptr, v); };
  // The order here is the order of the results in each row; a new target needs a new column in
  // every row and a higher loop bound below.
  value (*const targets[])(const value&) = {+text, +wort, Value_util::to_zahl, Value_util::to_pzahl, Value_util::to_ratio,
                                            Value_util::to_bool};
  struct row {
    value v;
    std::vector<std::string> results;
  };
  const std::string no_bool = "Types.Fehler: ist kein Boolwert";
  const std::string no_ratio = "Types.Fehler: to_ratio";
  // A target that does not apply often hands the value back: text stays text under ZAHL and PZAHL.
  // Floats and ratios are cut toward zero, so -2.7 gives -2 and -7/2 gives -3. A float becomes a
  // ratio by its short decimal text, hence -27/10 although the stored double is
  // -2.7000000000000002.
  const std::vector<row> rows = {
      {Types::Bar, {"Text |", "Wort |", "Int 1", "Bar", no_ratio, no_bool}},
      {I("1"), {"Text 1", "Wort 1", "Int 1", "Float 1", "Ratio 1/1", "Bool si"}},
      {I("0"), {"Text 0", "Wort 0", "Int 0", "Float 0", "Ratio 0/1", "Bool no"}},
      {I("2"), {"Text 2", "Wort 2", "Int 2", "Float 2", "Ratio 2/1",
                "Types.Fehler: 2 ist kein Boolwert"}},
      {F(-2.7), {"Text -2.7", "Wort -2.7", "Int -2", "Float -2.7000000000000002", "Ratio -27/10",
                 "Types.Fehler: -2.7 ist kein Boolwert"}},
      {F(2.0), {"Text 2.", "Wort 2.", "Int 2", "Float 2", "Ratio 2/1",
                "Types.Fehler: 2. ist kein Boolwert"}},
      {F(-0.0), {"Text -0.", "Wort -0.", "Int 0", "Float -0", "Ratio 0/1", "Bool no"}},
      {F(1.0), {"Text 1.", "Wort 1.", "Int 1", "Float 1", "Ratio 1/1", "Bool si"}},
      {R("7", "2"), {"Text 7/2", "Wort 7/2", "Int 3", "Float 3.5", "Ratio 7/2", no_bool}},
      {R("-7", "2"), {"Text -7/2", "Wort -7/2", "Int -3", "Float -3.5", "Ratio -7/2", no_bool}},
      {R("1", "4"), {"Text 1/4", "Wort 1/4", "Int 0", "Float 0.25", "Ratio 1/4", no_bool}},
      {Types::Bool_v(true), {"Text si", "Wort si", "Bool si", "Bool si", no_ratio, "Bool si"}},
      {Types::String_v("a b"), {"Text a b", "Wort a_b", "Text a b", "Text a b",
                                "Failure: {strint_of_string}[strint] {chars_of_string}[strint] a b",
                                "Types.Fehler: a bist kein Wahrheitswert"}},
      {Types::String_v("3/4"), {"Text 3/4", "Wort 3/4", "Text 3/4", "Text 3/4", "Ratio 3/4",
                                "Types.Fehler: 3/4ist kein Wahrheitswert"}},
      {Types::String_v("12"), {"Text 12", "Wort 12", "Text 12", "Text 12", "Ratio 12/1",
                               "Types.Fehler: 12ist kein Wahrheitswert"}},
      {Types::Stringi_v("Wahr"), {"Text Wahr", "Wort Wahr", "Wort Wahr", "Wort Wahr",
                                  "Failure: {strint_of_string}[strint] {chars_of_string}[strint] Wahr",
                                  "Bool si"}},
      {Types::Onr_v("1.2"), {"Text 1.2", "Wort 1.2", "Onr 1.2", "Onr 1.2", no_ratio, no_bool}},
  };
  for (const auto& r : rows) {
    for (size_t t = 0; t < 6; ++t) {
      EXPECT_EQ(attempt(targets[t], r.v), r.results[t]) << r.results[0] << " target " << t;
    }
    // to_bar changes none of these values, whatever their kind.
    EXPECT_EQ(show(Value_util::to_bar(r.v)), show(r.v));
  }
}

TEST(Converters, BoolWords) {
  // The words are a fixed list and not compared without regard to case: "TRUE" is taken, but
  // "WAHR" is refused below.
  for (const char* w : {"true", "TRUE", "True", "Wahr", "wahr", "si", "1"}) {
    EXPECT_EQ(attempt(Value_util::to_bool, Types::Stringi_v(w)), "Bool si") << w;
  }
  for (const char* w : {"false", "FALSE", "False", "falsch", "Falsch", "no", "0"}) {
    EXPECT_EQ(attempt(Value_util::to_bool, Types::String_v(w)), "Bool no") << w;
  }
  EXPECT_EQ(attempt(Value_util::to_bool, Types::String_v("ja")), "Types.Fehler: jaist kein Wahrheitswert");
  EXPECT_EQ(attempt(Value_util::to_bool, Types::String_v("WAHR")),
            "Types.Fehler: WAHRist kein Wahrheitswert");
}

// Integers and ratios of any size become the float nearest to their value.
TEST(Converters, BigNumbersToFloat) {
  const std::string big = "123456789012345678901234567890";
  EXPECT_EQ(Value_util::to_pzahl(I(big)).as_float(), 1.2345678901234568e29);
  EXPECT_EQ(Value_util::to_pzahl(I("4611686018427387904")).as_float(), 4611686018427387904.0);
  // The value is -(2^53 + 1), halfway between two doubles; the tie goes to the even neighbour
  // -2^53.
  EXPECT_EQ(Value_util::to_pzahl(I("-9007199254740993")).as_float(), -9007199254740992.0);
  // The denominator 10^20 does not fit in 64 bits, so the quotient cannot come from machine
  // integers.
  EXPECT_EQ(Value_util::to_pzahl(R("1", "1" + std::string(20, '0'))).as_float(), 1e-20);
  EXPECT_EQ(Value_util::to_pzahl(Value_util::to_ratio(Types::String_v("1.0e-20"))).as_float(), 1e-20);
  // 10^400 lies beyond the largest double, about 1.8e308, and becomes infinity instead of a
  // failure; so does 1/0 on the next line.
  EXPECT_EQ(Value_util::to_pzahl(I("1" + std::string(400, '0'))).as_float(), HUGE_VAL);
  EXPECT_EQ(Value_util::to_pzahl(R("1", "0")).as_float(), HUGE_VAL);

  // 1e20 exceeds the 64-bit range, so the integer must be built at full size.
  EXPECT_EQ(show(Value_util::to_zahl(F(1e20))), "Int 100000000000000000000");
  EXPECT_EQ(show(Value_util::to_zahl(F(-1.5e19))), "Int -15000000000000000000");
  // Infinity has no integer value; it is replaced by 99 nines with its sign. NaN has no such
  // replacement and fails.
  EXPECT_EQ(show(Value_util::to_zahl(F(INFINITY))), "Int " + std::string(99, '9'));
  EXPECT_EQ(show(Value_util::to_zahl(F(-INFINITY))), "Int -" + std::string(99, '9'));
  EXPECT_EQ(attempt(Value_util::to_zahl, F(NAN)), "Types.Fehler: to_zahl");
  // The same 1/0 that to_pzahl turns into infinity fails here, because the integer comes from a
  // real division.
  EXPECT_EQ(attempt(Value_util::to_zahl, R("1", "0")),
            "Failure: {div}[strint] Division by 0 is not defined.");
}

TEST(Converters, NumberTextsFollowTheFormat) {
  // This format puts an apostrophe between groups of three digits. With a null format, as in the
  // last check, the text stays ungrouped.
  const Ftag::format_config apo = Types_util::new_format_of_ftag("_APO3");
  EXPECT_EQ(show(Value_util::to_text(&apo, I("1234567"))), "Text 1'234'567");
  EXPECT_EQ(show(Value_util::to_wort(&apo, F(1234.5))), "Wort 1'234.5");
  EXPECT_EQ(show(Value_util::to_text(nullptr, F(1e20))), "Text 1.e+020");
}

// ----------------------------------------------------------- Tabment level

TEST(Converters, ElementsAndTaggedElements) {
  using Types::El_tab;
  using Types::Tag0;
  const auto el = [](const Types::Tabment& t) { return show(t.el()); };
  // BAR and a name that is no base type, here "NEU", both leave the element as it is.
  EXPECT_EQ(el(Value_util::to_new_el_type(nullptr, El_tab(I("5")), "BAR")), "Int 5");
  EXPECT_EQ(el(Value_util::to_new_el_type(nullptr, El_tab(I("5")), "NEU")), "Int 5");
  EXPECT_EQ(el(Value_util::to_new_el_type(nullptr, El_tab(F(2.5)), "RATIO")), "Ratio 25/10");
  EXPECT_EQ(el(Value_util::to_new_el_type(nullptr, El_tab(Types::String_v("1.2")), "ONR")), "Onr 1.2");
  EXPECT_EQ(el(Value_util::to_new_el_type(nullptr, El_tab(Types::String_v("si")), "BOOL")), "Bool si");

  Trace::flush();
  testing::internal::CaptureStdout();
  // A tuple is no single element, so the call traces the name of the target type and then fails.
  const std::string tuple_fails =
      failure_of([] { Value_util::to_new_el_type(nullptr, Types::Tuple_t({}), "ZAHL"); });
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZAHL\n");
  EXPECT_EQ(tuple_fails, "Types.Fehler: to_new_el_type");

  // The conversion goes below the tag: the tag name stays and the element under it changes from
  // Int 5 to Text 5.
  const Types::Tabment tagged = Value_util::to_new_type(Tag0("a", El_tab(I("5"))), "TEXT");
  ASSERT_EQ(tagged.kind(), Types::tbt_kind::Tag0);
  EXPECT_EQ(tagged.tag_name(), "a");
  EXPECT_EQ(el(tagged.tag_tbt()), "Text 5");

  // A tagged list of BAR with no content takes paths of its own: the failure for TEXT differs from
  // that for ZAHL, and the latter also traces the type name.
  const Types::Tabment bars = Types::Coll_t(Types::List, Types::Inj("BAR"), Types::Empty_c);
  EXPECT_EQ(failure_of([&] { Value_util::to_new_type(Tag0("n", bars), "TEXT"); }),
            "Types.Fehler: to_new_type0");
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(failure_of([&] { Value_util::to_new_type(Tag0("n", bars), "ZAHL"); }),
            "Types.Fehler: to_new_el_type");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZAHL\n");
  // These shapes are refused at the top: an element without a tag, and a tag over an empty table,
  // a tuple, another tag or a set of BAR in place of a list.
  const Types::Tabment others[] = {
      El_tab(I("5")), Tag0("a", Types::Empty_t), Tag0("a", Types::Tuple_t({El_tab(I("5"))})),
      Tag0("a", Tag0("b", El_tab(I("5")))),
      Tag0("a", Types::Coll_t(Types::Set, Types::Inj("BAR"), Types::Empty_c))};
  for (const auto& t : others) {
    EXPECT_EQ(failure_of([&] { Value_util::to_new_type(t, "ZAHL"); }), "Types.Fehler: to_new_type");
  }
}

}  // namespace
