/*
 * Checks the walks that rewrite a tabment: tuples to comma text and back, counts to bars, and the
 * removal of tags and of empty elements. Most tests build a small tabment, run one walk and
 * compare the printed result, so tags, schemes and element order are all part of the expectation.
 * The omit walks also share an oper_ctx, whose replacement list carries the schemes given up in
 * one place over to empty collections in another. The remaining tests cover cost and limits: deep
 * nesting, a run budget that expires, and the failure raised beyond the depth limit.
 */
#include "core/tab_oper/tuples.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/stats.hpp"
#include "core/tab_oper/tagging.hpp"
#include "core/value/numbers.hpp"
#include "core/types/tab_tree.hpp"
#include "core/util/run_limits.hpp"
#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// Gives an empty string when f returns, so comparing with "" asserts that no failure was raised.
// Only a Velk::Fehler is caught; a failure of another kind leaves the test as an exception.
std::string fehler_of(const std::function<void()>& f) { return test_builders::text_of_failure(f, ""); }

// A comma tag begins with RGB or ends in TUP, in capitals. RGBA and POINTTUP pass, while XRGB and
// TUPX have the letters at the wrong end.
TEST(CommaTags, Names) {
  for (const char* n : {"RGB", "RGBA", "POINTTUP", "TUP", "RGBTUP"})
    EXPECT_TRUE(is_comma_tag(n)) << n;
  for (const char* n : {"RG", "UP", "rgb", "Tup", "XRGB", "TUPX", ""})
    EXPECT_FALSE(is_comma_tag(n)) << n;
}

// The two kinds of comma tag differ in what they accept. An RGB tag wants three components and
// drops tags inside them, so [1; a:2; 3] becomes '1,2,3'. A TUP tag takes a pair as well, but a
// tagged component keeps the whole tuple as it is. Under RGB, a component that is itself a tuple
// also prevents the change.
TEST(Tup2csvT, TuplesBecomeCommaText) {
  struct Case {
    const char* name;
    Tabment t;
    std::string want;
  };
  const std::vector<Case> cases{
      {"RGB triple", Tg("RGB", Tu({P(0.5), P(0.25), P(1)})), "RGB:'0.5,0.25,1.'"},
      {"RGB strips inner tags", Tg("RGBX", Tu({Z(1), Tg("a", Z(2)), Z(3)})), "RGBX:'1,2,3'"},
      {"TUP with a tagged component stays", Tg("PTUP", Tu({Z(1), Tg("a", Z(2))})), "PTUP:[1; a:2]"},
      {"TUP of values", Tg("PTUP", Tu({Z(1), Txt("b"), R(1, 2), Bo(true), Br()})),
       "PTUP:'1,b,1/2,si,|'"},
      {"empty component", Tg("RGB", Tu({Z(1), Empty_t, Z(2)})), "RGB:'1,0.,2'"},
      // A name that merely begins like a colour keeps its tuple.
      {"RGB pair", Tg("RGB", Tu({Z(1), Z(2)})), "RGB:[1; 2]"},
      {"RGB over structure", Tg("RGBCOLOR", Tu({Z(1), Tu({Z(2), Z(3)}), Z(4)})), "RGBCOLOR:[1; [2; 3]; 4]"},
      {"two-letter tag", Tg("UP", Tu({Z(1), Z(2)})), "UP:[1; 2]"},
      {"inside a collection",
       Li(I("RGB"), {Tg("RGB", Tu({Z(1), Z(2), Z(3)})), Tg("RGB", Tu({Z(0), Z(0), Z(0)}))}),
       "List(RGB){RGB:'1,2,3'; RGB:'0,0,0'}"},
      {"walk goes on inside", Tg("RGB", Li(I("CTUP"), {Tg("CTUP", Tu({Z(1), Z(2)}))})),
       "RGB:List(CTUP){CTUP:'1,2'}"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(tup2csv_t(c.t)), c.want) << c.name;
}

// Only words are converted: the printed form shows a word in single quotes and a text in double
// quotes, and the text "1,2" stays whole even under a TUP tag. A single piece still gives a tuple,
// so '7' becomes [7].
TEST(Csv2tupT, CommaTextBecomesTuples) {
  struct Case {
    const char* name;
    Tabment t;
    std::string want;
  };
  // For the empty piece the expected string is built with suggest_El_tab(""), so the case follows
  // whatever that function makes of an empty string instead of fixing its printed form here.
  const std::vector<Case> cases{
      {"colour name in any case", Tg("RGB", W("ReD")), "RGB:[1.; 0.; 0.]"},
      {"unknown colour stays", Tg("RGB", W("nocolour")), "RGB:'nocolour'"},
      {"three integers", Tg("RGB", W("1,2,3")), "RGB:[1; 2; 3]"},
      {"one piece under TUP", Tg("PTUP", W("7")), "PTUP:[7]"},
      {"empty piece", Tg("PTUP", W("1,,2")),
       str(Tg("PTUP", Tu({Z(1), Value_util::suggest_El_tab(""), Z(2)})))},
      {"TEXT is never split", Tg("PTUP", Txt("1,2")), "PTUP:\"1,2\""},
      {"other tag", Tg("P", W("1,2")), "P:'1,2'"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(csv2tup_t(c.t)), c.want) << c.name;
  // Elements that become equal merge in a set.
  const Tabment set = Tr(Set, I("PTUP"), {Tg("PTUP", W("1,2")), Tg("PTUP", Tu({Z(1), Z(2)}))});
  // The comma text and the tuple are two different elements before the walk. Afterwards both are
  // PTUP:[1; 2], and the changed form shows that the set was rebuilt and not just mapped element
  // by element.
  EXPECT_EQ(form(set), "T2");
  EXPECT_EQ(form(csv2tup_t(set)), "O");
  // Comma text read back gives the tuple again.
  const Tabment t = Tg("PTUP", Tu({Z(1), Z(2)}));
  EXPECT_EQ(str(csv2tup_t(tup2csv_t(t))), str(t));
}

// A collection counts by its elements, so {1, 2, 3} gives three bars. An empty collection gives an
// empty bar list, whereas Empty_t stays Empty_t.
TEST(Tallies, CountsAsBars) {
  EXPECT_EQ(str(cntstrich_t(Tr(Set, I("ZAHL"), {Z(1), Z(2), Z(3)}))), "List(BAR){|; |; |}");
  EXPECT_EQ(str(cntstrich_t(W("fuenf"))), "List(BAR){|; |; |; |; |}");
  EXPECT_EQ(str(cntstrich_t(Li(I("ZAHL"), {}))), "List(BAR){}");
  EXPECT_EQ(str(cntstrich_t(Empty_t)), "_");
  // Only the numbers under the named tag change: C:2 becomes two bars and C:0 an empty bar list,
  // while N and the scheme List([N; C]) stay as they were.
  const Tabment rows = Li(Ts({I("N"), I("C")}), {Tu({Tg("N", Txt("a")), Tg("C", Z(2))}),
                                                 Tu({Tg("N", Txt("b")), Tg("C", Z(0))})});
  EXPECT_EQ(str(int2bars_t(rows, {"C"})),
            "List([N; C]){[N:\"a\"; C:List(BAR){|; |}]; [N:\"b\"; C:List(BAR){}]}");
  // The value under N is a text, which has no count, so naming that tag raises a failure and does
  // not skip the row.
  EXPECT_EQ(fehler_of([&] { int2bars_t(rows, {"N"}); }), "*l nicht definiert");
  // With both A and B named, B directly under A is accepted and its tag disappears from the
  // result, leaving the bars under A. A tuple between the two tags is refused, as the last check
  // shows.
  EXPECT_EQ(fehler_of([] { int2bars_t(Tg("A", Tg("B", Z(2))), {"A", "B"}); }), "");
  EXPECT_EQ(str(int2bars_t(Tg("A", Tg("B", Z(2))), {"A", "B"})), "A:List(BAR){|; |}");
  EXPECT_EQ(fehler_of([] {
              int2bars_t(Tg("A", Tu({Tg("B", Z(2))})), {"A", "B"});
            }),
            "*l nicht definiert");
}

// The two lookups differ for Op1_cnt: on {3, 4, "a"} the plain count is 3, while the cnt2 variant
// leaves out the text and gives 2. For Op1_sum both return the same function, which the test can
// check by comparing pointers.
TEST(AggT, LookupByName) {
  const Tabment mixed = Li(I("MIXE"), {Z(3), Z(4), Txt("a")});
  EXPECT_EQ(str(agg_t("Op1_cnt")(mixed)), "3");
  EXPECT_EQ(str(agg_cnt2_t("Op1_cnt")(mixed)), "2");
  EXPECT_EQ(agg_t("Op1_sum"), &sum_t);
  EXPECT_EQ(agg_cnt2_t("Op1_sum"), agg_t("Op1_sum"));
  EXPECT_NE(agg_t("Op1_mad"), agg_t("Op1_variance"));
  EXPECT_EQ(agg_t("Op1_variance"), &varianz_t);
  for (const char* n :
       {"Op1_sum", "Op1_prod", "Op1_min", "Op1_max", "Op1_avg", "Op1_median", "Op1_variance",
        "Op1_mad", "Op1_cnt", "Op1_all", "Op1_ex", "Op1_divdiv", "Op1_minusminus"})
    EXPECT_NE(agg_t(n), nullptr) << n;
  // Names must match exactly: a capital, a trailing blank or a longer name is refused, and so is
  // the empty name. The loop variable is a std::string because the expected message is joined to
  // it with +.
  for (const std::string n : {"Op1_Sum", "Op1_sum ", "Op1_summe", ""})
    EXPECT_EQ(fehler_of([&] { agg_t(n); }), n + " ist keine zulaessige Aggregation");
  EXPECT_EQ(fehler_of([] { agg_cnt2_t("x"); }), "x ist keine zulaessige Aggregation");
}

// A tag goes when it stands over a tuple, another name tag or Empty_t, and stays over a value or a
// format tag. The last case shows the replacement list at work: PERSON gave way to [NAME; AGE] in
// the first list, so the empty List(PERSON) takes that scheme, while OTHER was never replaced and
// stays.
TEST(OmitInnerTags, KeepsTagsAboveValues) {
  oper_ctx ctx;
  struct Case {
    const char* name;
    Tabment t;
    std::string want;
  };
  const Tabment person = Tg("PERSON", Tu({Tg("NAME", Txt("n")), Tg("AGE", Z(5))}));
  const std::vector<Case> cases{
      {"tag over a tuple", person, "[NAME:\"n\"; AGE:5]"},
      {"tag over a tag", Tg("A", Tg("B", Z(1))), "B:1"},
      {"tag over a format tag", Tg("A", Tg("_APO3", Tu({Tg("C", Z(1))}))), "A:_APO3:[C:1]"},
      {"tag over Empty_t", Tu({Tg("A", Empty_t), Z(1)}), "[_; 1]"},
      {"set of tagged tuples", Tr(Set, I("PERSON"), {person}),
       "Set([NAME; AGE]){[NAME:\"n\"; AGE:5]}"},
      {"empty collections follow",
       Tu({Li(I("PERSON"), {person}), Li(I("PERSON"), {}), Li(I("OTHER"), {})}),
       "[List([NAME; AGE]){[NAME:\"n\"; AGE:5]}; List([NAME; AGE]){}; List(OTHER){}]"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(omit_inner_tags_t(ctx, c.t)), c.want) << c.name;
  // Every call starts with an empty replacement list.
  minibibo_add(ctx, I("OTHER"), I("STALE"));
  // If the pair added above survived into this call, the empty list would print as List(STALE){}.
  EXPECT_EQ(str(omit_inner_tags_t(ctx, Li(I("OTHER"), {}))), "List(OTHER){}");
}

// Rows whose tagged nested lists lose their tags, some of them empty, in a
// list, a set and a bag: the result holds nothing that the replacement of
// the empty collections' schemes would still change, and an empty list
// whose scheme the walk replaced elsewhere takes the new scheme.
TEST(OmitInnerTags, NestedListsInRowsLeaveNothingToReplace) {
  const scheme order_s = Ts({I("SKU"), I("QTY")});
  // Row i gets i % 3 order lines, so rows 0, 3, 6 and 9 hold empty lists. Row 5, for example, gets
  // a5 with quantity 0 and a6 with quantity 1.
  const auto orders = [&](int i) {
    std::vector<Tabment> l;
    for (int k = 0; k < i % 3; ++k) l.push_back(Tu({Tg("SKU", Txt("a" + std::to_string(i + k))), Tg("QTY", Z(k))}));
    return Li(order_s, l);
  };
  const Tabment person = Tg("PERSON", Tu({Tg("NAME", Txt("n")), Tg("AGE", Z(5))}));
  for (const collsym c : {List, Set, Bag}) {
    std::vector<Tabment> rows;
    for (int i = 0; i < 12; ++i) rows.push_back(Tu({Tg("ID", Z(i)), Tg("CITY", Txt("c")), Tg("ORDERS", orders(i))}));
    const Tabment table = c == List ? Li(Ts({I("ID"), I("CITY"), I("ORDERS")}), rows)
                                    : Tr(c, Ts({I("ID"), I("CITY"), I("ORDERS")}), rows);
    oper_ctx ctx;
    const Tabment got = omit_inner_tags_t(ctx, Tg("C", table));
    // Uses the same ctx, which still holds the pairs the walk collected. Getting the very same
    // node back means that no scheme was left to replace; comparing printed text would not notice
    // a needless rebuild.
    EXPECT_EQ(replace_empty_c_s(ctx, got).node(), got.node()) << str(got);
    const std::string s = str(got);
    // The name must be gone both as a tag on the nested lists and as a component of the row
    // scheme.
    EXPECT_EQ(s.find("ORDERS"), std::string::npos) << s;
    // Row 1 has one order line, a1 with quantity 0, and row 0 has none. Both must show the new
    // scheme, though row 0 has no element to take it from.
    EXPECT_NE(s.find("[ID:1; CITY:\"c\"; List([SKU; QTY]){[SKU:\"a1\"; QTY:0]}]"), std::string::npos) << s;
    EXPECT_NE(s.find("[ID:0; CITY:\"c\"; List([SKU; QTY]){}]"), std::string::npos) << s;
  }
  // The empty list of the second row has the scheme that the first row's
  // list gave up.
  const Tabment rows = Li(Ts({I("ID"), I("P")}), {Tu({Tg("ID", Z(1)), Tg("P", Li(I("PERSON"), {person}))}),
                                                 Tu({Tg("ID", Z(2)), Tg("P", Li(I("PERSON"), {}))})});
  oper_ctx ctx;
  EXPECT_EQ(str(omit_inner_tags_t(ctx, rows)),
            "List([ID; List([NAME; AGE])]){[ID:1; List([NAME; AGE]){[NAME:\"n\"; AGE:5]}]; "
            "[ID:2; List([NAME; AGE]){}]}");
}

// A list nested thousands deep: the walk takes a step per level (the
// replacement list was searched pair by pair, each comparison as deep as the
// data, which took minutes), and the empty namesakes at the top, one of
// them with a scheme of its own nodes, take the new scheme.
TEST(OmitInnerTags, DeepNesting) {
  test_builders::on_worker_stack([] {
    const int depth = 8000;
    // The list around x, nested n deep, and its element scheme at the top.
    const auto nest = [](Tabment x, int n, scheme* top) {
      // The scheme is read before each wrapping, so after the last round *top is the element
      // scheme of the outermost list, which is what an empty namesake has to be built with. With n
      // = 0 it would remain unset.
      for (int i = 0; i < n; ++i) {
        *top = Tab_tree::type_t(x);
        x = Li(*top, {x});
      }
      return x;
    };
    // Builds an equal scheme out of fresh collection nodes, sharing just the innermost scheme, so
    // a lookup cannot recognise it by node identity alone. The symbols are collected from the
    // outside in and applied in reverse; loops replace recursion because the chain is thousands of
    // levels long.
    const auto copy_of = [](const scheme& s) {
      std::vector<collsym> syms;
      const scheme* x = &s;
      for (; x->kind() == scheme_kind::Coll_s; x = &x->coll_elem()) syms.push_back(x->coll_sym());
      scheme c = *x;
      for (auto it = syms.rbegin(); it != syms.rend(); ++it) c = Cs(*it, c);
      return c;
    };
    scheme old_s, new_s;
    const Tabment t = nest(Tg("P", Tu({Tg("A", Z(1)), Z(2)})), depth, &old_s);
    const Tabment want = nest(Tu({Tg("A", Z(1)), Z(2)}), depth, &new_s);
    oper_ctx ctx;
    const auto t0 = std::chrono::steady_clock::now();
    // The first empty list shares its scheme with the data, the second has the copied one. Both
    // must come out with new_s.
    const Tabment got = omit_inner_tags_t(ctx, Tu({t, Li(old_s, {}), Li(copy_of(old_s), {})}));
    // A coarse bound: it separates a walk with one step per level from a quadratic one and is no
    // measure of speed.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20.0);
    EXPECT_TRUE(generic_equal(got, Tu({want, Li(new_s, {}), Li(new_s, {})})));
  });
}

// A long walk stops at the run's limits.
TEST(OmitInnerTags, StopsAtTheRunsLimit) {
  const Tabment row = Li(I("ZAHL"), {Z(1)});
  // Built before the scope opens, so only the walk is charged to the 1 ms budget. Two million rows
  // are far more than it can visit in that time.
  const Tabment t = Li(Cs(List, I("ZAHL")), std::vector<Tabment>(2000000, row));
  oper_ctx ctx;
  EXPECT_THROW(
      {
        const Run_limits::Scope run(Run_limits::budget{std::chrono::milliseconds(1), int64_t{1} << 40});
        omit_inner_tags_t(ctx, t);
      },
      Run_limits::Stopped);
}

// Name tags stay even over a tuple, unlike with omit_inner_tags_t. The second case again needs the
// replacement list: _APO3 gives way to ZAHL in the filled list, and the empty list beside it
// follows.
TEST(OmitFormatTags, DropsOnlyFormatTags) {
  oper_ctx ctx;
  EXPECT_EQ(str(omit_format_tags_t(ctx, Tg("NAME", Tg("_APO3", Z(5))))), "NAME:5");
  EXPECT_EQ(
      str(omit_format_tags_t(ctx, Tu({Li(I("_APO3"), {Tg("_APO3", Z(1))}), Li(I("_APO3"), {})}))),
      "[List(ZAHL){1}; List(ZAHL){}]");
  EXPECT_EQ(str(omit_format_tags_t(ctx, Tg("A", Tu({Z(1)})))), "A:[1]");
}

// Empty_t is removed only as an element of a collection, which may end up empty. In a tuple it
// holds a position and under a tag it is the content, so there it stays.
TEST(ElimEmptyT, DropsEmptyElements) {
  EXPECT_EQ(str(elim_empty_t_t(Li(I("ZAHL"), {Z(1), Empty_t, Z(2)}))), "List(ZAHL){1; 2}");
  EXPECT_EQ(str(elim_empty_t_t(Tu({Z(1), Empty_t}))), "[1; _]");
  EXPECT_EQ(str(elim_empty_t_t(Tg("A", Empty_t))), "A:_");
  EXPECT_EQ(str(elim_empty_t_t(Tg("A", Li(I("ZAHL"), {Empty_t})))), "A:List(ZAHL){}");
}

// The failure kind is named explicitly because the default, Velk::Fehler, is not the one expected
// here. The text names the walk that gave up, which is not always the function called: csv2tup_t
// reports tup2csv_t, and omit_format_tags_t reports omit_inner_tags_t.
TEST(DeepData, WalksStopWithStackOverflow) {
  oper_ctx ctx;
  const Tabment deep = deep_tags(Types::max_depth + 10, Z(1));
  on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { tup2csv_t(deep); }), "tup2csv_t");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { csv2tup_t(deep); }), "tup2csv_t");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { int2bars_t(deep, {"b"}); }), "int2bars_t");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { omit_format_tags_t(ctx, deep); }), "omit_inner_tags_t");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { elim_empty_t_t(Tg("a", Tu({deep}))); }), "elim_empty_t_t");
  });
}

}  // namespace
