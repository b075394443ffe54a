/*
 * Checks the conversions of whole tables to another base type: to integers, floats, words, texts,
 * ratios, order numbers and tallies, and the repair of column types after loading. A conversion
 * walks tags, tuples and collections and changes both the values and the base types named in the
 * schemes. Results are compared as printed text and failures as kind plus text. Expected formatted
 * texts are computed by formatted, so they follow the format functions themselves. The repair
 * first types each cell from its text and then turns a first column that mixes order numbers with
 * numbers into order numbers.
 */
#include "core/tab_oper/convert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/types/ftag.hpp"
#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using Tab_oper::pzahl_t;
using Tab_oper::wort_t;
using Tab_oper::zahl_t;

// The text of the failure f raises, prefixed by its kind.
std::string failure_of(const std::function<void()>& f) {
  // Used for values that are expected to pass as well: it then yields "no failure".
  return test_builders::quiet_kind_and_text_of_failure(f);
}

// Shared by several tables below; want is either the printed result or, in the failure tables,
// kind and text of the failure.
struct Case {
  Tabment in;
  std::string want;
};

// A list of n bars, which the number conversions read as the count n; barl_t goes the other way.
Tabment tally(int n) {
  std::vector<Tabment> l(static_cast<std::size_t>(n), Br());
  return Li(I("BAR"), l);
}

// The text of v under the format that the tag names build, one after another.
std::string formatted(const value& v, const std::vector<std::string>& tags) {
  // The formats are added in the order of the tags from the outside in. Without tags f stays unset
  // and the value gets its unformatted text.
  Types_util::fmt_opt f;
  for (const auto& t : tags) f = Types_util::add_ftag_to_format_opt(f, t);
  return Types_util::get_string_by_fmt_opt(f.get(), v);
}

// Fractions are cut toward zero: -3.7 and -7/2 both give -3. Leading zeros and the grouping mark
// in 1'000 are accepted in texts. A tally collapses to its count, while another collection is
// converted element by element. Tag names such as A in a scheme stay, and so does an alternate
// scheme, although its value changes.
TEST(ZahlT, ValuesAndStructures) {
  const std::vector<Case> cases{
      {P(-3.7), "-3"},
      {P(-0.5), "0"},
      {R(-7, 2), "-3"},
      {Txt("0012"), "12"},
      {Txt("1'000"), "1000"},
      {W("-5"), "-5"},
      {O("7"), "7"},
      {Br(), "1"},
      {Bo(true), "1"},
      {Bo(false), "0"},
      {P(-4611686018427387904.0), "-4611686018427387904"},
      {tally(3), "3"},
      {tally(1), "1"},
      {tally(0), "0"},
      {Tr(Set, I("BOOL"), {Bo(true), Bo(false)}), "Set(ZAHL){0; 1}"},
      {Al({I("PZAHL"), I("TEXT")}, P(2.5)), "<PZAHL | TEXT>(2)"},
      {Tu({Tg("a", P(1.5)), Li(Ts({I("A"), I("TEXT")}), {Tu({Tg("A", Txt("4")), Txt("5")})})}),
       "[a:1; List([A; ZAHL]){[A:4; 5]}]"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(zahl_t(k.in)), k.want) << str(k.in);
  const Tabment big = Zs("123456789012345678901234567890");
  // A value that is already an integer is returned as the same node, so its size does not matter.
  EXPECT_EQ(zahl_t(big).node(), big.node());
}

// A float has to lie from -2^62 up to but not including 2^62: -4611686018427387904 is converted
// above, and the positive counterpart fails here. The message quotes the value's own text, so it
// depends on how floats are printed.
TEST(ZahlT, Failures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases{
      {Txt("12a"), "Types.Fehler: 12a ist keine ganze Zahl"},
      {W(""), "Types.Fehler:  ist keine ganze Zahl"},
      {P(nan), "Types.Fehler: nan ist keine ganze Zahl"},
      {P(inf), "Types.Fehler: inf ist keine ganze Zahl"},
      {P(-1e30), "Types.Fehler: -1e+030 ist keine ganze Zahl"},
      {P(4611686018427387904.0), "Types.Fehler: 4.61168601843e+018 ist keine ganze Zahl"},
      // The scheme is converted before any element is looked at.
      {Li(Mixe_s, {Txt("x"), Z(1)}), "Types.Fehler: to_new_type_t 1 "},
  };
  for (const Case& k : cases) EXPECT_EQ(failure_of([&] { zahl_t(k.in); }), k.want) << str(k.in);
}

// Unlike zahl_t, this conversion limits the size of an integer: the twenty digits fail in
// int_of_string with a Failure and not with a Fehler. A ratio with denominator zero raises
// nothing.
TEST(PzahlT, ValuesTalliesAndFailures) {
  const std::vector<Case> cases{
      {Z(3), "3."},
      {R(1, 4), "0.25"},
      {Br(), "1."},
      {Bo(false), "0."},
      {Txt("2.5"), "2.5"},
      {tally(3), "3."},
      {tally(0), "0."},
      {Li(Set, I("ZAHL"), {Z(1), Z(2)}), "Set(PZAHL){1.; 2.}"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(pzahl_t(k.in)), k.want) << str(k.in);
  const Tabment twenty = Zs("12345678901234567890");
  EXPECT_EQ(failure_of([&] { pzahl_t(twenty); }), "Failure: int_of_string");
  EXPECT_EQ(failure_of([&] { pzahl_t(R(1, 0)); }), "no failure");
  EXPECT_EQ(failure_of([&] { pzahl_t(Txt("abc")); }), "Failure: float_of_string");
}

// Conversion to a chosen base type. In a scheme only base type names are replaced, so the tag name
// A stays between the two WORT.
TEST(ToNewTypeT, SchemesFormatsAndOrder) {
  // Alternative schemes are converted here, unlike zahl_t.
  EXPECT_EQ(str(Tab_oper::to_new_type_t(Al({I("PZAHL"), I("A")}, P(2.5)), "ZAHL")),
            "<ZAHL | A>(2)");
  EXPECT_EQ(str(Tab_oper::onr_t(Li(I("TEXT"), {Txt("1.2.3"), Z(4)}))), "List(ONR){#1.2.3; #4}");
  EXPECT_EQ(str(Tab_oper::to_new_type_s(Cs(Set, Ts({I("ZAHL"), I("A"), I("TEXT")})), "WORT")),
            "Set([WORT; A; WORT])");
  // Elements are converted before the scheme: the element's failure wins.
  EXPECT_EQ(failure_of([] { Tab_oper::ratio_t(Li(Mixe_s, {Z(1), Bo(true)})); }),
            "Types.Fehler: to_ratio");
  EXPECT_EQ(failure_of([] { Tab_oper::ratio_t(Li(Mixe_s, {Z(1), Z(2)})); }),
            "Types.Fehler: to_new_type_t 1 ");

  // A format reaches a value only through a chain of tags.
  const value pi = Float_v(3.14159265);
  // The format tag stays in the result and the value below it becomes a formatted text.
  const Tabment direct = Tab_oper::text_t(Tg("_ROUND2", El_tab(pi)));
  EXPECT_EQ(str(direct), "_ROUND2:\"" + formatted(pi, {"_ROUND2"}) + "\"");
  // Makes sure that the format changes the text at all; otherwise the check above would also pass
  // with the format ignored.
  EXPECT_NE(formatted(pi, {"_ROUND2"}), Value_util::string_of_value(pi));
  // The tuple breaks the chain of tags, so both members get their unformatted text.
  EXPECT_EQ(str(Tab_oper::text_t(Tg("_ROUND2", Tu({El_tab(pi), Z(1)})))),
            "_ROUND2:[\"" + formatted(pi, {}) + "\"; \"1\"]");
  EXPECT_EQ(str(Tab_oper::text_t(Tg("_ROUND2", Tg("x", El_tab(pi))))),
            "_ROUND2:x:\"" + formatted(pi, {"_ROUND2", "x"}) + "\"");
}

// Blanks, tabs and line breaks each become "_", so a text turned into a word is one unbroken
// token.
TEST(WortT, WordsOfValues) {
  const std::vector<Case> cases{
      {Txt("a b"), "'a_b'"},
      {Txt("a\tb\nc"), "'a_b_c'"},
      {Bo(true), "'si'"},
      {Z(-5), "'-5'"},
      {R(1, 2), "'1/2'"},
      {Br(), "'|'"},
      {P(2.0), "'2.'"},
      {Li(Set, I("ZAHL"), {Z(1), Z(2)}), "Set(WORT){'1'; '2'}"},
      {Al({I("ZAHL"), I("TEXT")}, Z(1)), "<ZAHL | TEXT>('1')"},
      {Tg("n", Z(1)), "n:'1'"},
      // A name with "_" in front that is no format tag keeps its part as it is.
      {Tg("_x", Tu({Z(1), Txt("a b")})), "_x:[1; \"a b\"]"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(wort_t(k.in)), k.want) << str(k.in);
  // Order numbers and words come back as the same node. A word that already holds a blank keeps
  // it, as the replacement is made only when a text is converted.
  for (const Tabment& t : {O("1.2"), W("a b")}) EXPECT_EQ(wort_t(t).node(), t.node());

  // wort_t uses up the format tag: the result is the bare formatted word, whereas text_t above
  // keeps the tag around it.
  const value x = Float_v(1.23456);
  EXPECT_EQ(str(wort_t(Tg("_ROUND2", El_tab(x)))), "'" + formatted(x, {"_ROUND2"}) + "'");
}

TEST(FtagToWort, FormatTagsGoAndTheirFormatsStayBelowThem) {
  // Two different numbers, so that the expected words show which part received which format.
  const value a = Int_v(Velk_int::big_int_of_int(1234567));
  const value b = Int_v(Velk_int::big_int_of_int(7654321));
  // The inner tag changes the format of its own part only, not of the
  // part beside it that shares the outer format.
  const Tabment t = Tg("_ROUND2", Tu({Tg("_APO3", El_tab(a)), El_tab(b), Tg("n", El_tab(b))}));
  const std::string wa = formatted(a, {"_ROUND2", "_APO3"});
  const std::string wb = formatted(b, {"_ROUND2"});
  // A literal anchors the computed text: _APO3 has to group 1234567 by threes, whatever formatted
  // returns.
  EXPECT_EQ(wa, "1'234'567");
  EXPECT_EQ(str(Tab_oper::ftag_to_wort(t)), "['" + wa + "'; '" + wb + "'; n:'" + wb + "']");
  // Without a format tag nothing is converted and the same node comes back, so the number stays a
  // number.
  const Tabment plain = Tu({Z(1), Tg("n", Txt("a"))});
  EXPECT_EQ(Tab_oper::ftag_to_wort(plain).node(), plain.node());
}

// The printed text looks alike for each way of holding a list, so the form is checked beside it: E
// for none, O for one, L and the count for more.
TEST(Bars, TalliesOfNaturalNumbers) {
  const struct {
    Tabment in;
    std::string want, form;
  } cases[]{
      {Z(0), "List(BAR){}", "E"},
      {Z(1), "List(BAR){|}", "O"},
      {Z(3), "List(BAR){|; |; |}", "L3"},
      {Br(), "List(BAR){|}", "O"},
  };
  for (const auto& k : cases) {
    const Tabment r = Tab_oper::barl_t(k.in);
    EXPECT_EQ(str(r), k.want);
    EXPECT_EQ(form(r), k.form);
  }
  // The elements become tallies but the scheme of the set still names ZAHL.
  EXPECT_EQ(str(Tab_oper::barl_t(Tr(Set, I("ZAHL"), {Z(1), Z(2)}))),
            "Set(ZAHL){List(BAR){|}; List(BAR){|; |}}");
  EXPECT_EQ(str(Tab_oper::barl_t(Tu({Tg("n", Z(2)), Txt("a")}))), "[n:List(BAR){|; |}; \"a\"]");
  // Values that are not integers pass through as the same node instead of failing.
  for (const Tabment& t : {Txt("a"), P(2.5), Empty_t})
    EXPECT_EQ(Tab_oper::barl_t(t).node(), t.node());
  // The name becomes the tag of each bar and also the element scheme of the list.
  EXPECT_EQ(str(Tab_oper::barsna_t("x", Z(2))), "List(x){x:|; x:|}");
  EXPECT_EQ(Tab_oper::hbars("", 0).size(), 0u);

  // A negative count is refused here, whereas bar_t makes an empty list of it. A count too large
  // for int_of_string raises a Failure instead of a Fehler.
  const std::vector<Case> fails{
      {Z(-2), "Types.Fehler:  keine natrliche Zahl"},
      {Zs("12345678901234567890"), "Failure: int_of_string"},
  };
  for (const Case& k : fails) EXPECT_EQ(failure_of([&] { Tab_oper::barl_t(k.in); }), k.want);
  EXPECT_EQ(failure_of([] { Tab_oper::barsna_t("", Txt("3")); }),
            "Types.Fehler: falsches Argument von barsna");
}

// Rows as they look after loading: the scheme promises two TEXT columns, so each inner vector
// needs two cells. The cells are moved out of the argument.
Tabment rows(std::vector<std::vector<Tabment>> rs) {
  std::vector<Tabment> l;
  for (auto& r : rs) l.push_back(Tu(std::move(r)));
  return Li(Ts({I("TEXT"), I("TEXT")}), std::move(l));
}

TEST(CorrectTypesT, RepairAfterLoading) {
  const std::vector<Case> cases{
      {rows({{Txt("1"), Txt("x")}, {Txt("1.5"), Txt("2")}, {Txt("1.5.2"), Txt("3")}}),
       "List(MIX){[#1; 'x']; [#1.5; 2]; [#1.5.2; 3]}"},
      {rows({{Txt("1"), Txt("x")}, {Txt("2"), Txt("y")}}), "List([ZAHL; WORT]){[1; 'x']; [2; 'y']}"},
      {rows({{Txt("1.2.3"), Txt("x")}, {Txt("abc"), Txt("y")}}),
       "List(MIX){[#1.2.3; 'x']; ['abc'; 'y']}"},
      {Li(I("TEXT"), {Txt("2.0"), Txt("0.1"), Txt("1.1.1")}), "List(ONR){#2.0; #0.1; #1.1.1}"},
      {Li(Set, I("TEXT"), {Txt("7")}), "Set(ZAHL){7}"},
      {Li(Cs(List, I("TEXT")), {Li(I("TEXT"), {Txt("1"), Txt("1.2.3")}), Li(I("TEXT"), {Txt("2"), Txt("3")})}),
       "List(MIX){List(ONR){#1; #1.2.3}; List(ZAHL){2; 3}}"},
      {Li(I("TEXT"), {Txt("x"), Txt("y y")}), "List(TEXT){'x'; \"y y\"}"},
      {Tg("t", Tu({W("si"), Txt("1/2")})), "t:[si; 1/2]"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(Tab_oper::correct_types_t(k.in)), k.want) << str(k.in);
  // Without rows there are no cells to judge by, so the collection comes back as the same node.
  const Tabment empty = Li(Set, Ts({I("A"), I("B")}), {});
  EXPECT_EQ(Tab_oper::correct_types_t(empty).node(), empty.node());
}

// A first column of order numbers among numbers keeps every cell's text:
// "1.10" is not the decimal 1.1 printed back.
TEST(CorrectTypesT, OrderNumbersKeepTheTextOfTheirCells) {
  const struct {
    std::vector<Tabment> cells;
    std::string want;
  } cases[]{
      {{Txt("1.10"), Txt("2.0.1"), Txt("1.0"), Txt("3")}, "List(ONR){#1.10; #2.0.1; #1.0; #3}"},
      {{Txt("007"), Txt("1.2.3"), Txt("0.000001")}, "List(ONR){#007; #1.2.3; #0.000001}"},
      // texts that are no order numbers as written: the number's own text
      {{Txt("1.5e3"), Txt("1'000"), Txt("+5"), Txt("1."), Txt("1.2.3")},
       "List(ONR){#1500; #1000; #5; #1; #1.2.3}"},
      // values typed before: their own text, as ever
      {{P(2.0), P(1.1), O("1.10")}, "List(ONR){#2; #1.1; #1.10}"},
  };
  // The result has to come from the original cell text where that is a written order number: 1.0
  // and 007 would lose a zero if they were printed back from the number.
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::correct_types_t(Li(I("TEXT"), k.cells))), k.want);
  // the column under a name, in front of a second column
  const Tabment named = Li(Ts({I("NR"), I("TEXT")}), {Tu({Tg("NR", Txt("1.10")), Txt("x")}),
                                                      Tu({Tg("NR", Txt("2.0.1")), Txt("y")})});
  EXPECT_EQ(str(Tab_oper::correct_types_t(named)), "List([NR; WORT]){[NR:#1.10; 'x']; [NR:#2.0.1; 'y']}");
  // Inside the elements of a list of lists, each inner list on its own; the
  // schemes are those of the cells typed one by one.
  const Tabment nested = Li(Cs(List, I("TEXT")), {Li(I("TEXT"), {Txt("1.10"), Txt("1.2.3")}),
                                                 Li(I("TEXT"), {Txt("2.50"), Txt("3")})});
  // The second inner list holds no order number, so 2.50 becomes the float 2.5. The inner schemes
  // then differ, which makes the outer one MIX.
  EXPECT_EQ(str(Tab_oper::correct_types_t(nested)), "List(MIX){List(ONR){#1.10; #1.2.3}; List(PZAHL){2.5; 3}}");
  const Tabment bare = rows({{Txt("1.10"), Txt("x")}, {Txt("1.5.2"), Txt("3")}});
  EXPECT_EQ(str(Tab_oper::correct_types_t(bare)), "List(MIX){[#1.10; 'x']; [#1.5.2; 3]}");
  // what float2onr_t alone gives after the element repair, but for the texts
  EXPECT_EQ(str(Tab_oper::float2onr_t(Tab_oper::correct_types_t_def1(bare))), "List(MIX){[#1.1; 'x']; [#1.5.2; 3]}");

  // A written order number consists of digit groups joined by single dots, and one group is
  // enough. An empty group, a sign, an exponent or a grouping mark rules the text out.
  const struct {
    std::string text;
    bool onr;
  } written[]{{"1.10", true}, {"2.0.1", true}, {"007", true}, {"5", true}, {"", false}, {"1.", false},
              {".5", false},  {"1..2", false}, {"-1.2", false}, {"1.5e3", false}, {"1'000", false}};
  for (const auto& w : written) EXPECT_EQ(Tab_oper::is_written_onr(w.text), w.onr) << w.text;
  // The given text replaces only the first value, below its tag; the second column is untouched.
  EXPECT_EQ(str(Tab_oper::onrs1_written_t(Tu({Tg("NR", P(1.1)), Txt("x")}), "1.10")), "[NR:#1.10; \"x\"]");
  // "+5" is no written order number, so the value's own text 5 is used instead.
  EXPECT_EQ(str(Tab_oper::onrs1_written_t(Z(5), "+5")), "#5");
}

// The order number in the first row asks for the same in the second, but an empty set there has no
// value to convert. The refused part is printed in constructor form before the failure is raised,
// and both are checked.
TEST(CorrectTypesT, OrderNumberRepairFailsOnAFirstPartWithoutValue) {
  const Tabment t = Li(Ts({Cs(Set, I("ZAHL")), I("ZAHL")}),
                       {Tu({O("1.2"), Z(1)}), Tu({Li(Set, I("ZAHL"), {}), Z(2)})});
  EXPECT_EQ(test_builders::printed_failure([&] { Tab_oper::float2onr_t(t); }),
            (test_builders::Printed_failure{"onrs1 nicht definiert", "Coll_t (Set,Inj \"ZAHL\", Empty_c )\n\n"}));
  EXPECT_EQ(failure_of([&] { Tab_oper::float2onr_t(t); }), "Types.Fehler: onrs1 nicht definiert");
  // A bare text is refused as well: onrs1_t needs a value that has been typed before.
  EXPECT_EQ(failure_of([] { Tab_oper::onrs1_t(Txt("1")); }), "Types.Fehler: onrs1 nicht definiert");
}

// The search goes down through tags and the first member of each tuple and stops at the first
// thing it meets. An empty value or a collection in that place gives "", and the members behind it
// are not tried.
TEST(CorrectTypesT, FirstValueTypes) {
  EXPECT_EQ(Tab_oper::first_valtype(Tg("a", Tu({Tu({P(1.5)}), Z(1)}))), "PZAHL");
  EXPECT_EQ(Tab_oper::first_valtype(Tu({Empty_t, Z(1)})), "");
  EXPECT_EQ(Tab_oper::first_valtype(Li(I("ZAHL"), {Z(1)})), "");
  const std::vector<std::string> want{"ONR", "ZAHL", ""};
  // Each type is listed once. ZAHL occurs before and after ONR and is placed by its last
  // occurrence, so ONR comes first.
  EXPECT_EQ(Tab_oper::first_valtypes({Z(1), O("1.2"), Z(3), Tu({})}), want);
}

// The names are matched to the walks by index, so a new walk needs its name at the same position.
// text_t reports to_new_type_t, the walk it runs on.
TEST(DeepData, EveryWalkEndsWithStackOverflow) {
  const std::vector<std::function<Tabment(const Tabment&)>> walks{
      zahl_t, pzahl_t, wort_t, Tab_oper::ftag_to_wort, Tab_oper::text_t, Tab_oper::barl_t,
      Tab_oper::correct_types_t, Tab_oper::float2onr_t, Tab_oper::onrs1_t};
  // the walk each names when it reaches the limit
  const std::vector<std::string> names{"ZAHL",          "PZAHL",  "wort_t",          "ftag_to_wort", "to_new_type_t",
                                       "barl_t",        "correct_types_t", "float2onr_t", "onrs1_t"};
  on_worker_stack([&] {
    const Tabment deep = deep_tags(Types::max_depth + 10, Z(1));
    // The second shape nests collections instead of tags, so that both ways down are shown to
    // count toward the limit. The deep part is the last element, behind a plain 0.
    Tabment nested = Z(1);
    for (int i = 0; i < Types::max_depth + 10; ++i) nested = Li(I("X"), {Z(0), nested});
    // onrs1_t, the last, refuses a collection before it goes deeper.
    for (std::size_t i = 0; i < walks.size(); ++i) {
      EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { walks[i](deep); }), names[i]) << i;
      if (i + 1 < walks.size()) {
        EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { walks[i](nested); }), names[i]) << i;
      }
    }
  });
}

}  // namespace
