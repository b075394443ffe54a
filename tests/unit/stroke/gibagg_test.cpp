// gibagg with the naming of its aggregate columns, and the gib variants
// gibtup, tocollsymbol and giball with the scheme of the hierarchical totals.
#include "core/stroke/gibagg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tab_oper/norm_test_util.hpp"
#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"

namespace {

using namespace tab_test;
using test_builders::quiet_kind_and_text_of_failure;

// The target scheme travels as the element scheme of an empty S1 collection, the form in which the
// operators take their second operand.
Tabment spec(const scheme& s) { return Coll_t(S1, s, Empty_c); }
Tabment row(std::vector<std::pair<std::string, Tabment>> cells) {
  std::vector<Tabment> l;
  for (auto& [n, x] : cells) l.push_back(Tg(n, x));
  return Tu(l);
}

// A set of (A TEXT, B ZAHL): (x, 3), (x, 5), (y, 7).
const scheme ab = Ts({I("A"), I("B")});
// Two rows share A "x" and one has "y", so grouping by A gives sums 3 + 5 = 8 and 7, with counts 2
// and 1.
const Tabment xy = Tr(Set, ab, {row({{"A", Txt("x")}, {"B", Z(3)}}), row({{"A", Txt("x")}, {"B", Z(5)}}),
                                row({{"A", Txt("y")}, {"B", Z(7)}})});
// A set of (A TEXT, B ZAHL, C ZAHL).
const Tabment xbc = Tr(Set, Ts({I("A"), I("B"), I("C")}),
                       {row({{"A", Txt("x")}, {"B", Z(1)}, {"C", Z(10)}}), row({{"A", Txt("x")}, {"B", Z(4)}, {"C", Z(20)}}),
                        row({{"A", Txt("y")}, {"B", Z(2)}, {"C", Z(30)}})});

// ------------------------------------------------------------ gibagg

TEST(Gibagg, WorkedExamples) {
  // Sum, Max and Cnt in a target are placeholders. Sum and Max become one column per numeric
  // column, as BSUM and CSUM; Cnt becomes a count named after the first column of a collection's
  // element, here A. For "x" in the three-column data the maxima are 4 and 20 and the sums 1 + 4 =
  // 5 and 10 + 20 = 30. In the last case B stands outside a collection, so nothing carries the
  // count and Cnt drops out.
  const std::vector<Op2_case> cases{
      {"sum and count", xy, spec(Cs(Set, Ts({I("A"), I("Sum"), I("Cnt")}))),
       "Set([A; BSUM; ACNT]){[A:\"x\"; BSUM:8; ACNT:2]; [A:\"y\"; BSUM:7; ACNT:1]}"},
      {"max and sum over two columns", xbc, spec(Cs(Set, Ts({I("A"), I("Max"), I("Sum")}))),
       "Set([A; BMAX; CMAX; BSUM; CSUM]){[A:\"x\"; BMAX:4; CMAX:20; BSUM:5; CSUM:30]; "
       "[A:\"y\"; BMAX:2; CMAX:30; BSUM:2; CSUM:30]}"},
      {"max and count", xy, spec(Cs(Set, Ts({I("A"), I("Max"), I("Cnt")}))),
       "Set([A; BMAX; ACNT]){[A:\"x\"; BMAX:5; ACNT:2]; [A:\"y\"; BMAX:7; ACNT:1]}"},
      {"optional aggregate", xy, spec(Cs(Set, Ts({I("A"), Cs(S1, I("Sum"))}))),
       "Set([A; BSUM]){[A:\"x\"; BSUM:8]; [A:\"y\"; BSUM:7]}"},
      {"no aggregates", xy, spec(Cs(List, I("B"))), "List(B){B:3; B:5; B:7}"},
      {"count without carrier", Tg("B", Z(3)), spec(Ts({I("B"), I("Cnt")})), "B:3"},
  };
  check_op2(Stroke::gibagg_t, cases);
  // The numeric column B is also the count carrier.
  const Tabment bs = Tr(Set, I("B"), {Tg("B", Z(3)), Tg("B", Z(4))});
  // With no grouping column left, the whole set falls into one tuple: 3 + 4 = 7 and two rows.
  EXPECT_EQ(str(Stroke::gibagg_t(bs, spec(Ts({I("Sum"), I("Cnt")})))), "[BSUM:7; BCNT:2]");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::gibagg_t(xy, Tg("X", Empty_t)); }), "Types.Fehler: sagg0*");
}

TEST(Gibagg, ColumnCopies) {
  // The scheme decides which copies are made. B is listed as numeric and gets its value again as
  // BSUM; A is listed as carrier and gets a 1 as ACNT, so adding up the ones counts the rows.
  const scheme s = Cs(Set, Ts({I("A"), I("Sum"), I("Cnt")}));
  EXPECT_EQ(str(Stroke::doublecols_t(xy, s, {"B"}, {"A"})),
            "Set([A; ACNT; B; BSUM]){[A:\"x\"; ACNT:1; B:3; BSUM:3]; [A:\"x\"; ACNT:1; B:5; BSUM:5]; "
            "[A:\"y\"; ACNT:1; B:7; BSUM:7]}");
  // Numeric and carrier at once; the suffixes follow the last occurrences.
  EXPECT_EQ(str(Stroke::doublecols_t(Tg("B", Z(3)), Ts({I("Max"), I("Cnt"), I("Sum"), I("Max")}), {"B"}, {"B"})),
            "[B:3; BSUM:3; BMAX:3; BCNT:1]");
  // An empty collection keeps its scheme; tags that are neither are walked.
  const Tabment nested = Tg("T", Tu({Li(Set, ab, {}), Tg("B", Z(2))}));
  // The copy is made for the B that has a value. The empty set gains no BSUM column in its scheme.
  EXPECT_EQ(str(Stroke::doublecols_t(nested, I("Sum"), {"B"}, {})), "T:[Set([A; B]){}; B:2; BSUM:2]");
}

TEST(Gibagg, ColumnNames) {
  const dtd d{{"TABMENT", Empty_s}, {"D", Cs(S1, I("ZAHL"))}, {"A", I("TEXT")}, {"B", I("ZAHL")},
              {"M", Cs(List, Mixe_s)}, {"S", I("BAR")}, {"L", Cs(List, I("PZAHL"))}};
  // Numeric covers ZAHL, BAR, MIXE and PZAHL here, also inside a list or S1, but not TEXT. The
  // result is not in rule order: D has the earliest rule and comes last.
  EXPECT_EQ(join(Stroke::numnames_n(d), ","), "M,B,S,L,D");
  // A bare number has no tag, so its type is found under the root name TABMENT.
  EXPECT_EQ(join(Stroke::numnames_n(Scheme_util::dtd_t(Z(1))), ","), "TABMENT");

  const dtd leaves{{"A", I("TEXT")}, {"B", I("ZAHL")}, {"C", I("TEXT")}, {"D", I("ZAHL")}};
  // Each collection level offers its first column: A for the outer set, C for the inner list. B
  // and D come second and are passed over.
  EXPECT_EQ(join(Stroke::plusplus1names_s(Cs(Set, Ts({I("A"), I("B"), Cs(List, Ts({I("C"), I("D")}))})), leaves), ","),
            "A,C");
  // The outer set holds no column of its own, so C is named once, for the inner list.
  EXPECT_EQ(join(Stroke::plusplus1names_s(Cs(Set, Cs(List, I("C"))), leaves), ","), "C");
  // A name whose rule is a collection is walked in its place.
  const dtd named{{"T", Cs(List, Ts({I("C"), I("D")}))}, {"C", I("TEXT")}};
  // A stands outside a collection and is not taken, although it comes first.
  EXPECT_EQ(join(Stroke::plusplus1names_s(Ts({I("A"), I("T")}), named), ","), "C");
  // MIXE inside a collection's element ends in a Fehler, while MIX in a plain tuple trips an
  // assertion.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::plusplus1names_s(Cs(Set, Ts({I("A"), Mixe_s})), leaves); }),
            "Types.Fehler: ele_comps_s");
  // Compares the first 14 characters, the length of "Assert_failure", and so ignores whatever text
  // follows.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::plusplus1names_s(Ts({I("A"), Mix_s}), leaves); })
                .substr(0, 14),
            "Assert_failure");
  // A rule that holds its own name ends instead of walking for ever.
  const dtd rec{{"R", Cs(List, Ts({I("A"), I("R")}))}};
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::plusplus1names_s(I("R"), rec); }).substr(0, 14),
            "Stack_overflow");

  struct Case {
    scheme s;
    const char* want;
  };
  // One aggregate is spread over B and C before the next begins, giving BMAX, CMAX, BSUM, CSUM. An
  // S1 around Sum vanishes, a List around Median stays, and Linreg passes through unchanged.
  const std::vector<Case> cases{
      {Cs(Set, Ts({I("A"), I("Max"), I("Sum")})), "Set([A; BMAX; CMAX; BSUM; CSUM])"},
      {Cs(Set, Ts({I("A"), Cs(S1, I("Sum")), I("Cnt")})), "Set([A; BSUM; CSUM; ACNT])"},
      {Ts({I("A"), I("Linreg"), Cs(List, I("Median"))}), "[A; Linreg; List([BMEDIAN; CMEDIAN])]"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(Stroke::double_s(c.s, {"B", "C"}, {"ACNT"})), c.want) << str(c.s);
  // Without numeric columns and carriers both placeholders vanish, and the tuple left with one
  // part collapses to A.
  EXPECT_EQ(str(Stroke::double_s(Ts({I("A"), I("Cnt"), I("Sum")}), {}, {})), "A");
}

// ------------------------------------------------------ gib variants

TEST(Gibtup, OneRestructuringPerName) {
  // The first part is a pattern with the placeholder X, the second lists the names put in its
  // place. A and B thus give two restructurings, collected in a tuple.
  const Tabment pair_op = Tu({spec(Cs(Set, I("X"))), spec(ab)});
  EXPECT_EQ(str(Stroke::gibtup_t(xy, pair_op)), "[Set(A){A:\"x\"; A:\"y\"}; Set(B){B:3; B:5; B:7}]");
  EXPECT_EQ(str(Stroke::gibtup_t(Tg("T", xy), pair_op)), "[Set(A){A:\"x\"; A:\"y\"}; Set(B){B:3; B:5; B:7}]");
  // A single name stands for the names of its rule.
  const Tabment p = Tg("P", Tu({Tg("A", Txt("x")), Tg("B", Z(3))}));
  const Tabment holder = Li(List, I("P"), {p});
  EXPECT_EQ(str(Stroke::gibtup_t(holder, Tu({spec(Cs(List, I("X"))), spec(I("P"))}))),
            "[List(A){A:\"x\"}; List(B){B:3}]");
  // The rule of B is the elementary type ZAHL, so X becomes ZAHL and the value comes out without
  // its tag. A single result is not wrapped in a tuple.
  EXPECT_EQ(str(Stroke::gibtup_t(Li(List, I("B"), {Tg("B", Z(3))}), Tu({spec(Cs(List, I("X"))), spec(I("B"))}))),
            "List(ZAHL){3}");
  // Q has no rule in the source, so no restructuring runs and the tuple stays empty.
  EXPECT_EQ(str(Stroke::gibtup_t(xy, Tu({spec(Cs(List, I("X"))), spec(I("Q"))}))), "[]");
  // X is replaced inside the bag and its alternative too; Y is left alone.
  EXPECT_EQ(str(Stroke::replace_x("N", Ts({I("X"), Cs(Bag, As({I("X"), I("Y")}))}))), "[N; Bag(<N | Y>)]");

  // Refused are an operand that is no pair, a second part that is not empty, and a pattern that is
  // MIXE.
  for (const Tabment& bad : {spec(I("A")), Tu({spec(I("X")), Li(S1, I("A"), {Z(1)})}), Tu({spec(Mixe_s), spec(I("A"))})})
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::gibtup_t(xy, bad); }).substr(0, 14), "Assert_failure")
        << str(bad);
}

TEST(Tocollsymbol, EveryTrueCollection) {
  // The operand passes on nothing but its collection symbol, so both its scheme and its contents
  // are empty.
  const Tabment to_set = Coll_t(Set, Empty_s, Empty_c);
  EXPECT_EQ(str(Stroke::tocollsymbol_t(Li(List, I("ZAHL"), {Z(1), Z(1), Z(2)}), to_set)), "Set(ZAHL){1; 2}");
  // Covers a list below a tag and an S1, and a bag inside a list's tuple. S1 must survive while
  // the others become sets, in schemes as well as in data, with 2, 2 and 3, 3 shrinking to one
  // value each.
  const Tabment t = Tu({Tg("T", Li(S1, Cs(List, I("ZAHL")), {Li(List, I("ZAHL"), {Z(2), Z(2)})})),
                        Li(List, Ts({I("A"), Cs(Bag, I("ZAHL"))}), {Tu({Tg("A", Z(1)), Li(Bag, I("ZAHL"), {Z(3), Z(3)})})})});
  EXPECT_EQ(str(Stroke::tocollsymbol_t(t, to_set)),
            "[T:S1(Set(ZAHL)){Set(ZAHL){2}}; Set([A; Set(ZAHL)]){[A:1; Set(ZAHL){3}]}]");
  EXPECT_EQ(str(Stroke::tocollsymbol_s(Ts({Cs(S1, Cs(Bag, I("A"))), As({Cs(List, I("B"))})}), Set)),
            "[S1(Set(A)); <Set(B)>]");
  // A scheme, any contents, or no collection at all makes the operand invalid.
  for (const Tabment& bad : {Coll_t(Set, I("A"), Empty_c), Li(Set, Empty_s, {Z(1)}), Z(1)})
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::tocollsymbol_t(t, bad); }), "Types.Fehler: tocollsymbol *")
        << str(bad);
}

TEST(Giball, NamedComponentsAtAnyDepth) {
  // X components inside X components come after their container.
  const Tabment inner = Tg("X", Z(2));
  // X occurs three times: first in the tuple, inside that first X, and at the end.
  const Tabment t = Tu({Tg("X", Tu({Z(1), inner})), Tg("Y", Z(3)), Tg("X", Z(2))});
  // The inner X:2 appears twice, once within its container and once as an element of its own; the
  // last X:2 follows.
  EXPECT_EQ(str(Stroke::giball_t(t, spec(Cs(List, I("X"))))), "List(X){X:[1; X:2]; X:2; X:2}");
  EXPECT_EQ(str(Stroke::giball_t(t, spec(Cs(Set, I("Y"))))), "Set(Y){Y:3}");
  EXPECT_EQ(str(Stroke::giball_t(Tu({Tg("X", Z(2)), Tg("X", Z(1)), Tg("X", Z(2))}), spec(Cs(Set, I("X"))))),
            "Set(X){X:1; X:2}");
  // With several names the hits stay in source order, so Y:3 falls between the X values, each
  // wrapped in the alternative.
  EXPECT_EQ(str(Stroke::giball_t(t, spec(Cs(List, As({I("X"), I("Y")}))))),
            "List(<X | Y>){<X | Y>(X:[1; X:2]); <X | Y>(X:2); <X | Y>(Y:3); <X | Y>(X:2)}");

  const std::string bad_scheme = "Types.Fehler: giball hat lediglich X1 | X2 | .. Xn l als Inputschema";
  // The carried scheme must be a collection over one name or an alternative of names; a tuple or a
  // bare name is refused.
  for (const scheme& s : {Cs(List, Ts({I("X"), I("Y")})), Cs(Set, Ts({I("X"), I("Y")})), I("X")})
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::giball_t(t, spec(s)); }), bad_scheme) << str(s);
  // A plain number carries no scheme, so this fails with the message about the empty collection
  // instead.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::giball_t(t, Z(1)); }),
            "Types.Fehler: <scheme_of_tbt> must be invoked on an empty collection.");
}

TEST(Extagg, AggregatesAtEveryCollectionLevel) {
  const dtd d{{"A", I("TEXT")}, {"B", I("ZAHL")}, {"C", I("ZAHL")}};
  const scheme sc = Ts({I("Sum"), I("Cnt")});
  struct Case {
    scheme s;
    const char* want;
  };
  // The parts of sc are spliced in flat before a collection, S1 included, and again before a
  // collection nested in it. In a tuple A and C get none of their own, but a name standing alone
  // as the whole scheme does.
  const std::vector<Case> cases{
      {I("A"), "[Sum; Cnt; A]"},
      {Cs(Set, Ts({I("A"), I("B")})), "[Sum; Cnt; Set([A; B])]"},
      {Cs(S1, Ts({I("B"), I("C")})), "[Sum; Cnt; S1([B; C])]"},
      {Ts({I("A"), Cs(List, I("B")), I("C")}), "[A; Sum; Cnt; List(B); C]"},
      {Cs(List, Ts({I("A"), Cs(Set, Ts({I("B"), I("C")}))})),
       "[Sum; Cnt; List([A; Sum; Cnt; Set([B; C])])]"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(Stroke::extagg_s(c.s, sc, d)), c.want) << str(c.s);
  // MIXE beside a column, an alternative inside a list and the empty scheme are refused alike.
  for (const scheme& bad : {Ts({I("A"), Mixe_s}), Cs(List, As({I("A"), I("B")})), Empty_s})
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::extagg_s(bad, sc, d); }), "Types.Fehler: extagg_s *")
        << str(bad);
}

TEST(Gibagg, DeepDataEndsInStackOverflow) {
  on_worker_stack([] {
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([] {
                // Three times the depth limit must end in the overflow exception, whose text names
                // the walk that gave up.
                Stroke::tocollsymbol_t(deep_tags(3 * Types::max_depth, Z(1)),
                                       Coll_t(Set, Empty_s, Empty_c));
              }),
              "tocollsymbol_t.hilf");
    scheme s = I("A");
    // The nesting is built in a loop, and the same scheme then serves both scheme walks below.
    for (int i = 0; i < 3 * Types::max_depth; ++i) s = Cs(List, s);
    EXPECT_EQ(
        test_builders::text_of_failure<Stack_overflow>([&] { Stroke::extagg_s(s, I("Sum"), {}); }),
        "extagg_s");
    EXPECT_EQ(
        test_builders::text_of_failure<Stack_overflow>([&] { Stroke::plusplus1names_s(s, {}); }),
        "plusplus1names_s");
  });
}

}  // namespace
