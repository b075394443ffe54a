/*
 * Checks operators that replace, repeat, generate, split and collect tabments. Operands are built
 * with the short constructors of the test utilities, and results are compared as printed text.
 * Where the inner representation matters, form is checked as well, because two tabments held
 * differently can print alike. Failures are compared by their message, and by exception type where
 * it is not the usual one. The larger groups run from tables of named cases, so a failed check
 * prints the name of its case.
 */
#include "core/tab_oper/seq.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// The message of the Fehler that f raises, or "" when it raises none.
std::string fehler_of(const std::function<void()>& f) { return test_builders::text_of_failure(f, ""); }

TEST(IfT, ReplacesBooleans) {
  const Tabment a = Txt("a"), b = Txt("b");
  // The second operand is the condition followed by the value for false; the first operand of if_t
  // is the value for true.
  const auto pair = [](Tabment c, Tabment y) { return Tu({std::move(c), std::move(y)}); };
  EXPECT_EQ(str(if_t(Z(1), pair(Bo(true), Z(2)))), "1");
  EXPECT_EQ(str(if_t(Z(1), pair(Bo(false), Z(2)))), "2");
  EXPECT_EQ(str(if_t(Z(1), pair(Empty_t, Z(2)))), "_");
  // The condition gives the shape of the result: each boolean is replaced in place, and
  // collections and tuples around it stay.
  EXPECT_EQ(str(if_t(a, pair(Li(I("BOOL"), {Bo(true), Bo(false), Bo(true)}), b))),
            "List(TEXT){\"a\"; \"b\"; \"a\"}");
  // The element scheme follows the value put in, here ZAHL, and not the unused text. In the empty
  // list below nothing is replaced, so its scheme remains BOOL.
  EXPECT_EQ(str(if_t(Z(1), pair(Li(Set, I("BOOL"), {Bo(true)}), Txt("x")))), "Set(ZAHL){1}");
  EXPECT_EQ(str(if_t(Z(1), pair(Tg("c", Tu({Bo(true), Bo(false)})), Z(0)))), "[1; 0]");
  EXPECT_EQ(str(if_t(Z(1), pair(Li(I("BOOL"), {}), Z(0)))), "List(BOOL){}");
  // The flush before the capture keeps earlier trace text out of it, and the one after the call
  // brings the call's own text in before it is read. A wrong condition must print something as
  // well as fail.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fehler_of([&] { if_t(a, pair(Z(5), b)); }), "keine Bedingung");
  Trace::flush();
  EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
  EXPECT_EQ(fehler_of([&] { if_t(a, Tu({Bo(true)})); }), "if_t nicht definiert");
}

TEST(MalT, RepeatsATabment) {
  EXPECT_EQ(str(mal_t(Txt("x"), Z(3))), "List(TEXT){\"x\"; \"x\"; \"x\"}");
  EXPECT_EQ(str(mal_t(Txt("x"), Z(0))), "List(TEXT){}");
  // One repeat is held in the form O, unlike the four bars below, which are held as a list, L4.
  EXPECT_EQ(form(mal_t(Txt("x"), Z(1))), "O");
  // The count may stand under a tag.
  const Tabment bars = mal_t(Br(), Tg("n", Z(4)));
  EXPECT_EQ(str(bars), "List(BAR){|; |; |; |}");
  EXPECT_EQ(form(bars), "L4");
  EXPECT_EQ(str(mal_t(Txt("x"), Empty_t)), "_");
  // An empty operand on either side gives an empty result. It wins over the check of the count,
  // since the same text count fails in the next line.
  EXPECT_EQ(str(mal_t(Empty_t, Txt("three"))), "_");
  EXPECT_EQ(fehler_of([] { mal_t(Txt("x"), Txt("three")); }), "*l nicht definiert");
  // A negative count raises Invalid_argument and not Fehler, so the expected type is named
  // explicitly.
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] { mal_t(Txt("x"), Z(-1)); }), "Array.make");
  // Counts beyond the generator limit fail before any memory is taken.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { mal_t(Txt("x"), Z(max_generated() + 1)); }), "*l: mehr als 10000000 Elemente");
}

TEST(ToanyT, MarksAnyAndUnwrapsOptional) {
  // An Any collection gets the element scheme FLUSS in place of its own and keeps its elements. An
  // S1 collection dissolves into its element, or into Empty_t when it has none, also below tags
  // and tuples. Other collections pass unchanged.
  EXPECT_EQ(str(toany_t(Li(Any, I("ZAHL"), {Z(1), Z(2)}))), "Any(FLUSS){1; 2}");
  EXPECT_EQ(str(toany_t(Li(S1, I("ZAHL"), {Z(7)}))), "7");
  EXPECT_EQ(str(toany_t(Li(S1, I("ZAHL"), {}))), "_");
  EXPECT_EQ(str(toany_t(Tu({Tg("t", Li(S1, I("ZAHL"), {Z(7)})), Z(1)}))), "[t:7; 1]");
  EXPECT_EQ(str(toany_t(Tr(Set, I("ZAHL"), {Z(2), Z(1)}))), "Set(ZAHL){1; 2}");
}

TEST(SmallOperators, FailWithTheirOwnMessages) {
  EXPECT_EQ(fehler_of([] { subtext_t(Txt("abc"), Z(1)); }), "subtext_t nicht definiert");
  EXPECT_EQ(fehler_of([] { subtext2_t(Txt("abc"), Tu({Z(1)})); }), "subtext2_t nicht definiert");
  EXPECT_EQ(fehler_of([] { fill_polygon_t(Z(1)); }), "fill_polygon not implemented");
}

// The pair is a start counted from 1 and a length: from the second letter, three letters. Read as
// start and end, (2, 3) would give only "al".
TEST(SmallOperators, SubtextTakesItsPair) {
  // subtext "Hallo" (2, 3) is "all".
  EXPECT_EQ(str(subtext_t(Txt("Hallo"), Tu({Z(2), Z(3)}))), str(Txt("all")));
}

TEST(Dot3ListT, Sequences) {
  struct Case {
    const char* name;
    Tabment a, b, c;
    std::string want;
  };
  // The operands are start, end and step. The end belongs to the result only when a step lands on
  // it: 1..10 by 4 stops at 9. A step leading away from the end gives an empty list, and equal
  // start and end give one element, even with step 0. One decimal operand turns the whole list
  // into PZAHL. In the last case the value after ...902 would be ...904, beyond the end ...903, so
  // the list stops there.
  const std::vector<Case> cases{
      {"1..5", Z(1), Z(5), Z(1), "List(ZAHL){1; 2; 3; 4; 5}"},
      {"1..10 step 4", Z(1), Z(10), Z(4), "List(ZAHL){1; 5; 9}"},
      {"10..1 step -3", Z(10), Z(1), Z(-3), "List(ZAHL){10; 7; 4; 1}"},
      {"5..1 step 1", Z(5), Z(1), Z(1), "List(ZAHL){}"},
      {"3..3 step -2", Z(3), Z(3), Z(-2), "List(ZAHL){3}"},
      {"3..3 step 0", Z(3), Z(3), Z(0), "List(ZAHL){3}"},
      {"1/2..2 step 1/2", R(1, 2), Z(2), R(1, 2), "List(RATIO){1/2; 1/1; 3/2; 2/1}"},
      {"ratio end unreduced", R(1, 2), R(4, 2), R(1, 2), "List(RATIO){1/2; 1/1; 3/2; 2/1}"},
      {"ratio wrong sign", R(1, 2), Z(2), R(-1, 2), "List(RATIO){}"},
      {"0..1 step 0.25", P(0), P(1), P(0.25), "List(PZAHL){0.; 0.25; 0.5; 0.75; 1.}"},
      {"0..1 step 0.4", P(0), P(1), P(0.4), "List(PZAHL){0.; 0.4; 0.8}"},
      {"1..3 step 2", P(1), P(3), P(2), "List(PZAHL){1.; 3.}"},
      {"float wrong sign", P(0), P(1), P(-0.6), "List(PZAHL){}"},
      {"float wrong sign, many steps", P(0), P(1), P(-0.25), "List(PZAHL){}"},
      {"float wrong sign, one long step", P(0), P(1), P(-2), "List(PZAHL){}"},
      {"1..2.5 step 1", Z(1), P(2.5), Z(1), "List(PZAHL){1.; 2.}"},
      {"1..2 step 0.5", Z(1), Z(2), P(0.5), "List(PZAHL){1.; 1.5; 2.}"},
      {"tags ignored", Tg("a", Tg("b", Z(1))), Tg("c", Z(3)), Z(1), "List(ZAHL){1; 2; 3}"},
      {"Empty_t beside a tuple", Tu({Z(1), Z(2)}), Empty_t, Z(1), "_"},
      {"machine integer bounds", Zs("4611686018427387900"), Zs("4611686018427387903"), Z(2),
       "List(ZAHL){4611686018427387900; 4611686018427387902}"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(dot3_list_t("", c.a, c.b, c.c)), c.want) << c.name;
  // A non-empty name becomes the tag of each element and the element scheme.
  EXPECT_EQ(str(dot3_list_t("x", Z(1), Z(3), Z(1))), "List(x){x:1; x:2; x:3}");
}

TEST(Dot3ListT, Failures) {
  struct Case {
    const char* name;
    Tabment a, b, c;
    std::string want;
  };
  // Which message appears depends on the kind of the start value and on the operand that does not
  // fit. The size cases cross the limit in different ways: 0 to max_generated() is one element too
  // many, and the whole integer range has 2^63 elements, a count that no longer fits a signed
  // 64-bit integer.
  const std::vector<Case> cases{
      {"float start, text end", P(1.5), Txt("a"), Z(1), "float_of_v nicht definiert"},
      {"integer start, text end", Z(1), Txt("a"), Z(1), "do_list: nur Zahlen erlaubt"},
      {"text start", Txt("a"), Z(1), Z(1), "list_n nicht definiert"},
      {"ratio start, text step", R(1, 2), Z(1), Txt("a"), "ratio_of_v nicht definiert"},
      {"tuple start", Tu({Z(1), Z(2)}), Z(3), Z(1),
       "Falscher Inputwert fuer list_t: nur Zahlen erlaubt"},
      {"integer zero step", Z(1), Z(5), Z(0), "Schrittweite 0 nicht zulaessig"},
      {"ratio zero step", R(1, 2), Z(2), R(0, 1), "Schrittweite 0 nicht zulaessig"},
      {"float zero step", P(0), P(1), P(0), "Schrittweite 0 nicht zulaessig"},
      {"integer list too long", Z(0), Z(max_generated()), Z(1), "list_t: mehr als 10000000 Elemente"},
      {"whole integer range", Zs("-4611686018427387904"), Zs("4611686018427387903"), Z(1),
       "list_t: mehr als 10000000 Elemente"},
      {"ratio list too long", R(0, 1), Z(1), R(1, 100000000), "list_t: mehr als 10000000 Elemente"},
      {"float list too long", P(0), P(1), P(1e-12), "list_t: mehr als 10000000 Elemente"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fehler_of([&] { dot3_list_t("", c.a, c.b, c.c); }), c.want) << c.name;
  // The same kind of operands gives an empty result when the name is empty, as in the table above.
  EXPECT_EQ(fehler_of([] { dot3_list_t("x", Tu({Z(1)}), Empty_t, Z(1)); }), "dot3_list_t ::");
  // Exactly the limit is still allowed; starting at 0 instead of 1 fails above.
  EXPECT_EQ(form(dot3_list_t("", Z(1), Z(max_generated()), Z(1))), "L10000000");
}

TEST(PlusRatioV, ReducedWithPositiveDenominator) {
  const auto r = [](int64_t n, int64_t d) { return R(n, d).el(); };
  // Sums come out reduced and with the sign in the numerator: 1/2 + 1/2 is 1/1, zero is 0/1, and
  // 1/-3 becomes -1/3.
  EXPECT_EQ(str(El_tab(plus_ratio_v(r(1, 2), r(1, 2)))), "1/1");
  EXPECT_EQ(str(El_tab(plus_ratio_v(r(1, 2), r(-1, 2)))), "0/1");
  EXPECT_EQ(str(El_tab(plus_ratio_v(r(1, -3), r(0, 1)))), "-1/3");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { plus_ratio_v(r(1, 2), Z(1).el()); }), "plus_ratio_v nicht definiert");
}

// A record (name, age, set of children, list of cars).
const Tabment kids = Tr(Set, I("KID"), {Tg("KID", Txt("k1"))});
const Tabment cars = Li(I("CAR"), {Tg("CAR", Txt("c1"))});

TEST(SegmentHeads, HeadAndRest) {
  struct Case {
    const char* name;
    Tabment t;
    std::string head, rest;
  };
  const Tabment n = Tg("NAME", Txt("n")), a = Tg("AGE", Z(5));
  // The head ends before the first bare collection, and the rest is everything from there on,
  // including later plain components. A tagged or S1 collection does not end the head. A part with
  // one component loses its tuple, a part with none is Empty_t, and a tag around the record is
  // repeated on both parts.
  const std::vector<Case> cases{
      {"two of each", Tu({n, a, kids, cars}), "[NAME:\"n\"; AGE:5]",
       "[Set(KID){KID:\"k1\"}; List(CAR){CAR:\"c1\"}]"},
      {"one of each", Tu({n, kids}), "NAME:\"n\"", "Set(KID){KID:\"k1\"}"},
      {"collection first", Tu({kids, n}), "_", "[Set(KID){KID:\"k1\"}; NAME:\"n\"]"},
      {"no collection", Tu({n, a}), "[NAME:\"n\"; AGE:5]", "_"},
      {"tagged record", Tg("P", Tu({n, kids})), "P:NAME:\"n\"", "P:Set(KID){KID:\"k1\"}"},
      {"tagged value", Tg("P", Z(5)), "P:5", "P:_"},
      {"tagged collection is head", Tu({n, Tg("K", kids)}), "[NAME:\"n\"; K:Set(KID){KID:\"k1\"}]",
       "_"},
      {"optional collection is head", Tu({Li(S1, I("ZAHL"), {Z(1)}), kids}), "S1(ZAHL){1}",
       "Set(KID){KID:\"k1\"}"},
      {"value", Z(1), "1", "_"},
      {"collection", kids, "_", "Set(KID){KID:\"k1\"}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str(first_ele_comps_t(c.t)), c.head) << c.name;
    EXPECT_EQ(str(rest_comps_t(c.t)), c.rest) << c.name;
  }
  EXPECT_EQ(fehler_of([] {
              first_ele_comps_t(Al({I("A"), I("B")}, Z(1)));
            }),
            "first_ele_comps_t nicht definiert");
  EXPECT_EQ(fehler_of([] {
              rest_comps_t(Al({I("A"), I("B")}, Z(1)));
            }),
            "rest_comps_t nicht definiert");
}

TEST(DeepestT, CollectsTheDeepestLevel) {
  const scheme emp = I("EMP");
  const auto dept = [&](const char* name, std::vector<Tabment> emps) {
    return Tu({Tg("DNAME", Txt(name)), Li(emp, std::move(emps))});
  };
  const scheme dept_s = Ts({I("DNAME"), Cs(List, emp)});
  const Tabment e1 = Tg("EMP", Txt("e1")), e2 = Tg("EMP", Txt("e2")), e3 = Tg("EMP", Txt("e3"));
  // e1 is in both departments. Their lists are united under the symbol of the outer Set, so it
  // appears once and the result is in ascending order.
  const Tabment two = Tr(Set, dept_s, {dept("a", {e1, e2}), dept("b", {e3, e1})});
  const Tabment u = deepest_t(two);
  EXPECT_EQ(str(u), "Set(EMP){EMP:\"e1\"; EMP:\"e2\"; EMP:\"e3\"}");
  // With a single department nothing has to be united: its list comes back as it is, with order
  // and repeats kept.
  EXPECT_EQ(str(deepest_t(Tr(Set, dept_s, {dept("a", {e2, e1, e2})}))),
            "List(EMP){EMP:\"e2\"; EMP:\"e1\"; EMP:\"e2\"}");
  EXPECT_EQ(str(deepest_t(Li(I("ZAHL"), {Z(2), Z(1), Z(2)}))), "List(ZAHL){2; 1; 2}");
  // Without elements the result is built from the scheme: the inner element type ZAHL under the
  // outer symbol Set. The tag T is dropped.
  EXPECT_EQ(str(deepest_t(Tg("T", Tr(Set, Cs(List, I("ZAHL")), {})))), "Set(ZAHL){}");
  EXPECT_EQ(fehler_of([] { deepest_t(Z(1)); }), "deepest_t");
  EXPECT_EQ(fehler_of([] { deepest_t(Empty_t); }), "deepest_t");
}

TEST(IsemptyT, OnlyCollectionsAnswer) {
  EXPECT_EQ(str(isempty_t(Li(I("ZAHL"), {}))), "si");
  EXPECT_EQ(str(isempty_t(Tr(Set, I("ZAHL"), {Z(1)}))), "no");
  EXPECT_EQ(str(isempty_t(Z(1))), "_");
  // A tag hides the collection, so even an empty one gets no answer.
  EXPECT_EQ(str(isempty_t(Tg("a", Li(I("ZAHL"), {})))), "_");
}

TEST(DeepData, WalksStopWithStackOverflow) {
  // Ten tags more than Types::max_depth, so each recursive walk must stop with Stack_overflow
  // under its own name instead of exhausting the real stack. For if_t the deep value is the
  // condition, the operand it walks through.
  const Tabment deep = deep_tags(Types::max_depth + 10, Z(1));
  on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { if_t(Z(1), Tu({deep, Z(2)})); }), "if_t");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { toany_t(deep); }), "toany_t");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { first_ele_comps_t(deep); }), "first_ele_comps_t");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { rest_comps_t(deep); }), "rest_comps_t");
  });
}

}  // namespace
