// Cross tables, total tables and their minus and hierarchical variants, with
// the aggregate-column helpers they share.

#include "core/stroke/cross.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tab_oper/norm_test_util.hpp"
#include "../test_builders.hpp"
#include "core/stroke/driver.hpp"
#include "core/stroke/total.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"

namespace {

using namespace tab_test;
using test_builders::quiet_kind_and_text_of_failure;

// The aggregation operand carrying an aggregation scheme.
Tabment spec(const scheme& s) { return Coll_t(S1, s, Empty_c); }
// The aggregate names stand in the scheme of an empty S1 collection, so the operand carries names
// and no values. The result columns spell them in capitals, SUM and CNT.
const Tabment sum_cnt = spec(Ts({I("Sum"), I("Cnt")}));
const Tabment sum_only = spec(I("Sum"));

Tabment row3(const std::string& n, int64_t a, int64_t b) {
  return Tu({Tg("Name", Txt(n)), Tg("W1", Z(a)), Tg("W2", Z(b))});
}
const scheme nww = Ts({I("Name"), I("W1"), I("W2")});
const Tabment crossed = Tr(Set, nww, {row3("a", 1, 2), row3("b", 3, 4)});

// The amount is passed as a ready value, so that rows can hold integers or decimals.
Tabment row2(const std::string& n, Tabment amount) { return Tu({Tg("Name", Txt(n)), Tg("Amount", amount)}); }
const scheme na = Ts({I("Name"), I("Amount")});
const Tabment amounts = Li(List, na, {row2("a", Z(1)), row2("b", Z(2))});

// Regions, each with a set of rows (Land, W).
Tabment region(const std::string& r, std::vector<std::pair<std::string, int64_t>> rows) {
  // The set of rows sits directly in the region's tuple, without a tag of its own. The minus tests
  // depend on this, since a tagged inner table is cut differently.
  std::vector<Tabment> l;
  for (const auto& [land, w] : rows) l.push_back(Tu({Tg("Land", Txt(land)), Tg("W", Z(w))}));
  return Tu({Tg("Region", Txt(r)), Tr(Set, Ts({I("Land"), I("W")}), l)});
}
const scheme regions_s = Ts({I("Region"), Cs(Set, Ts({I("Land"), I("W")}))});
// W adds up to 1 + 2 = 3 in N and to 4 in S, 7 overall; the nested expectations below are built
// from these numbers.
const Tabment regions =
    Li(List, regions_s, {region("N", {{"x", 1}, {"y", 2}}), region("S", {{"z", 4}})});

// ------------------------------------------------ aggregate columns

TEST(AggregateColumns, SchemeTests) {
  const dtd d{{"TABMENT", Empty_s}, {"A", I("ZAHL")}, {"B", I("PZAHL")}, {"T", I("TEXT")}, {"S", I("BAR")}};
  // Names inside a collection are found too. The doubled Sum is listed once, and Cnt comes first
  // although Sum is met before it.
  EXPECT_EQ(join(Stroke::aggs_n(Ts({I("Name"), I("Sum"), Cs(List, I("Cnt")), I("Sum")})), ","), "Cnt,Sum");
  EXPECT_TRUE(Stroke::aggs_n(Ts({I("A"), I("B")})).empty());
  EXPECT_EQ(Stroke::anznum(Ts({I("A"), I("A"), I("S"), I("T"), I("X")}), d), 3);

  EXPECT_FALSE(Stroke::new_aggcols_s(Ts({I("T"), I("A"), I("MIX_IS_NOT_CONSULTED")}), d));
  EXPECT_FALSE(Stroke::new_aggcols_s(Ts({I("T"), I("A"), Mix_s}), d));  // one numeric leaf: no scheme test
  // An optional number counts as a second numeric column beside A, whereas the set of numbers in
  // the next check does not.
  EXPECT_TRUE(Stroke::new_aggcols_s(Ts({I("T"), I("A"), Cs(S1, I("B"))}), d));
  EXPECT_FALSE(Stroke::new_aggcols_s(Ts({I("A"), Cs(Set, I("B"))}), d));

  const scheme leaves = Cs(List, I("A"));
  struct Case {
    scheme s;
    bool want;
  };
  // A list and a set of numbers beside the plain L are enough. A single collection, a list of
  // lists next to a list, an optional number next to a list, or three lists without a plain column
  // are not.
  const std::vector<Case> lists{
      {Ts({I("L"), leaves}), false},
      {Ts({I("L"), leaves, Cs(Set, I("B"))}), true},
      {Ts({I("L"), Cs(List, leaves), leaves}), false},
      {Ts({I("L"), leaves, Cs(S1, I("B"))}), false},
      {Ts({leaves, leaves, leaves}), false},
  };
  for (const Case& c : lists) EXPECT_EQ(Stroke::new_aggcolsl_s(c.s, d), c.want) << str(c.s);

  const scheme set_of_rows = Cs(Set, Ts({I("A"), I("B")}));
  // One scheme separates the three tests: a set of rows passes the total test and fails the other
  // two. The cross test accepts a bag or S1 of a single name and an empty component, but no mixed
  // part.
  EXPECT_TRUE(Stroke::deepest_total_s(set_of_rows));
  EXPECT_FALSE(Stroke::deepest_totals1_s(set_of_rows));
  EXPECT_FALSE(Stroke::deepest_cross_s(set_of_rows));
  EXPECT_TRUE(Stroke::deepest_cross_s(Ts({I("A"), Cs(Bag, I("B")), Ts({Empty_s, Cs(S1, I("C"))})})));
  EXPECT_FALSE(Stroke::deepest_totals1_s(Ts({I("A"), Cs(Bag, I("B"))})));
  EXPECT_FALSE(Stroke::deepest_cross_s(Ts({I("A"), Mixe_s})));
}

TEST(AggregateColumns, OptionalColumnsGoToTheInnermostRows) {
  const std::vector<std::string> labels{"SUM", "CNT"};
  // Each label becomes one optional column, appended at the end of the row tuple in the order of
  // the labels.
  EXPECT_EQ(str(Stroke::scheme_plusaggcols_s(Cs(Set, Ts({I("Name"), I("W")})), labels)),
            "Set([Name; W; S1(SUM); S1(CNT)])");
  // The outer row with Region gets no columns of its own, since its set holds rows further in.
  EXPECT_EQ(str(Stroke::scheme_plusaggcols_s(Ts({I("Region"), Cs(Set, Ts({I("Land"), I("W")}))}), labels)),
            "[Region; Set([Land; W; S1(SUM); S1(CNT)])]");
  // The elements are single values and not tuples, so there is no row to append to and the labels
  // have no effect.
  EXPECT_EQ(str(Stroke::scheme_plusaggcols_s(Cs(Set, I("W")), labels)), "Set(W)");
  EXPECT_EQ(str(Stroke::scheme_plusaggcols_s(Cs(Set, Ts({I("Name"), I("W")})), {})), "Set([Name; W])");
}

TEST(AggregateColumns, CellsAndCorners) {
  const Tabment t = Li(List, na, {row2("a", Z(1)), row2("b", Z(5))});
  const dtd d = Scheme_util::dtd_t(t);
  // A text column cannot be averaged, so its cell shows the aggregate's name as a word. The
  // numeric column gets the value: the maximum of 1 and 5 is 5, the count 2.
  EXPECT_EQ(str(Stroke::agg1("Op1_avg", t, Empty_s, d, "Name")), "Name:'avg'");
  EXPECT_EQ(str(Stroke::agg1("Op1_max", t, Empty_s, d, "Amount")), "Amount:5");
  EXPECT_EQ(str(Stroke::agg1("Op1_cnt", t, Empty_s, d, "Amount")), "Amount:2");
  // A column without a rule is aggregated.
  EXPECT_EQ(str(Stroke::agg1("Op1_sum", t, Empty_s, {}, "Amount")), "Amount:6");
  // An unknown operation fails when it is applied to a column, with the operation's full name in
  // the message.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::agg1("Op1_linreg", t, Empty_s, d, "Amount"); }),
            "Types.Fehler: Op1_linreg ist keine zulaessige Aggregation");

  const std::vector<Tabment> one = Stroke::totalaggdiagonale_l({Tg("SUM", Z(3))});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(str(one[0]), "[S1(SUM){SUM:3}]");
  // Every row of the diagonal has the full width: the second one fills CNT and leaves SUM as an
  // empty S1. These are the right-hand ends of the sum and cnt rows of a cross table.
  const std::vector<Tabment> two = Stroke::totalaggdiagonale_l({Tg("SUM", Z(3)), Tg("CNT", Z(2))});
  EXPECT_EQ(str(two[1]), "[S1(SUM){}; S1(CNT){CNT:2}]");
  EXPECT_TRUE(Stroke::totalaggdiagonale_l({}).empty());

  EXPECT_TRUE(Stroke::first_n(0).empty());
  // first_n counts up from 1, while numbers_s gives its names counting down, so the two run in
  // opposite directions.
  EXPECT_EQ(Stroke::first_n(3), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(join(Stroke::numbers_s(1), ","), "_1");
  EXPECT_EQ(join(Stroke::numbers_s(3), ","), "_3,_2,_1");
}

// The lists of one level's columns are taken once and shared by all
// aggregates; this holds only if restructuring into a tuple of column lists
// gives the tuple of the single lists.
TEST(AggregateColumns, ColumnListsAreTheComponentsOfTheTupleRestructuring) {
  // The last level has a row without an Amount, so the equality is also checked where a column has
  // a gap.
  const std::vector<Tabment> levels{crossed, amounts, regions,
                                    Li(List, na, {row2("a", P(0.1)), Tu({Tg("Name", Txt("b"))}), row2("c", P(0.2))})};
  for (const Tabment& x : levels) {
    const std::vector<std::string> names = Scheme_util::names_s(x.coll_scheme());
    std::vector<scheme> lists;
    std::vector<Tabment> single;
    for (const std::string& n : names) {
      lists.push_back(Cs(List, I(n)));
      single.push_back(Stroke::gib_s(x, Cs(List, I(n))));
    }
    // The left side restructures once into all the lists, the right side puts together one
    // restructuring per column.
    EXPECT_EQ(str(Stroke::gib_s(x, Ts(lists))), str(Tu(single))) << str(x);
  }
}

// ------------------------------------------------------ cross tables

TEST(Cross, WorkedExample) {
  // Row a sums to 1 + 2 = 3, the text Name being passed over, but its count of 3 includes Name.
  // Below, W1 gives 1 + 3 = 4 and W2 gives 2 + 4 = 6, with 4 + 6 = 10 in the corner. The cnt row
  // has 2 and 2, with 4 in the corner. A corner value stands only under its own aggregate; the
  // other column stays empty.
  EXPECT_EQ(str(Stroke::cross_t(crossed, sum_cnt)),
            "List([Name; W1; W2; S1(SUM); S1(CNT)]){"
            "[Name:\"a\"; W1:1; W2:2; S1(SUM){SUM:3}; S1(CNT){CNT:3}]; "
            "[Name:\"b\"; W1:3; W2:4; S1(SUM){SUM:7}; S1(CNT){CNT:3}]; "
            "[Name:'sum'; W1:4; W2:6; S1(SUM){SUM:10}; S1(CNT){}]; "
            "[Name:'cnt'; W1:2; W2:2; S1(SUM){}; S1(CNT){CNT:4}]}");
  // The source is a set but the result is a list of four: two data rows followed by the sum and
  // cnt rows.
  EXPECT_EQ(form(Stroke::cross_t(crossed, sum_cnt)), "L4");
}

TEST(Cross, Levels) {
  const Tabment texts = Tr(Set, I("TEXT"), {Txt("a"), Txt("b")});
  // This list and the next both add up to zero, one in integers and one in decimals, and the two
  // are treated differently.
  const Tabment w = Li(List, I("W"), {Tg("W", Z(5)), Tg("W", Z(-5))});
  const Tabment wf = Li(List, I("W"), {Tg("W", P(0.5)), Tg("W", P(-0.5))});
  const Tabment one = Li(List, na, {row2("a", Z(7))});
  const Tabment text_rows = Li(List, Ts({I("A"), I("B")}), {Tu({Tg("A", Txt("x")), Tg("B", Txt("y"))})});
  // The second component is Empty_t, a row in which column B has no cell.
  const Tabment with_empty = Li(List, Ts({I("A"), I("B")}), {Tu({Tg("A", Z(1)), Empty_t})});
  // An integer sum of 0 adds no row: 5 and -5 stay two rows, and rows of texts get SUM:0 at the
  // side but no sum row below. A decimal sum does add one: 0.5 and -0.5 are followed by 0. as a
  // third row. A name in the operand that is no aggregate, such as Name, is ignored, and empty
  // input stays empty.
  const std::vector<Op2_case> cases{
      {"empty", Empty_t, sum_cnt, "_"},
      {"empty set", Li(Set, na, {}), sum_cnt, "List([Name; Amount; S1(SUM); S1(CNT)]){}"},
      {"texts", texts, sum_only, "List(TEXT){\"a\"; \"b\"}"},
      // Plain values have no rule, so their column is aggregated.
      {"texts with ex", texts, spec(I("Ex")), "List(TEXT){\"a\"; \"b\"; TEXT:no}"},
      {"sum integer 0", w, sum_only, "List(W){W:5; W:-5}"},
      {"sum float 0", wf, sum_only, "List(W){W:0.5; W:-0.5; W:0.}"},
      {"one row", one, sum_only, "List([Name; Amount; S1(SUM)]){[Name:\"a\"; Amount:7; S1(SUM){SUM:7}]; "
                                 "[Name:'sum'; Amount:7; S1(SUM){SUM:7}]}"},
      {"text rows, sum", text_rows, sum_only, "List([A; B; S1(SUM)]){[A:\"x\"; B:\"y\"; S1(SUM){SUM:0}]}"},
      {"text rows, cnt", text_rows, spec(I("Cnt")),
       "List([A; B; S1(CNT)]){[A:\"x\"; B:\"y\"; S1(CNT){CNT:2}]; [A:'cnt'; B:'cnt'; S1(CNT){CNT:_}]}"},
      {"empty component", with_empty, sum_only, "List([A; B; S1(SUM)]){[A:1; _; S1(SUM){}]; [A:1; B:0; S1(SUM){SUM:1}]}"},
      {"no aggregates", crossed, spec(I("Name")),
       "List([Name; W1; W2]){[Name:\"a\"; W1:1; W2:2]; [Name:\"b\"; W1:3; W2:4]}"},
      {"sum then avg", amounts, spec(Ts({I("Sum"), I("Avg")})),
       "List([Name; Amount; S1(SUM); S1(AVG)]){[Name:\"a\"; Amount:1; S1(SUM){SUM:1}; S1(AVG){AVG:1.}]; "
       "[Name:\"b\"; Amount:2; S1(SUM){SUM:2}; S1(AVG){AVG:2.}]; "
       "[Name:'sum'; Amount:3; S1(SUM){SUM:3}; S1(AVG){}]; [Name:'avg'; Amount:1.5; S1(SUM){}; S1(AVG){AVG:1.5}]}"},
  };
  check_op2(Stroke::cross_t, cases);
}

TEST(Cross, NestedLevelsGetSubtotalsAndGrandTotals) {
  // Each region's set becomes a list ending in its subtotal, 3 for N and 4 for S. The closing row
  // has the word 'sum' for Region and, as its inner table, a single row with the grand total 7.
  // The S1(SUM) column appears on the inner rows alone.
  EXPECT_EQ(str(Stroke::cross_t(regions, sum_only)),
            "List([Region; Set([Land; W; S1(SUM)])]){"
            "[Region:\"N\"; List([Land; W; S1(SUM)]){[Land:\"x\"; W:1; S1(SUM){SUM:1}]; "
            "[Land:\"y\"; W:2; S1(SUM){SUM:2}]; [Land:'sum'; W:3; S1(SUM){SUM:3}]}]; "
            "[Region:\"S\"; List([Land; W; S1(SUM)]){[Land:\"z\"; W:4; S1(SUM){SUM:4}]; "
            "[Land:'sum'; W:4; S1(SUM){SUM:4}]}]; "
            "[Region:'sum'; Set([Land; W; S1(SUM)]){[Land:'sum'; W:7; S1(SUM){SUM:7}]}]}");
}

TEST(Cross, RepeatedNamesComeBack) {
  // The inner table reuses the outer column name W: each W is totalled on its
  // own (the outer row sums the outer W only).
  const scheme s = Ts({I("W"), Cs(List, I("W"))});
  const Tabment t = Li(List, s, {Tu({Tg("W", Z(1)), Li(List, I("W"), {Tg("W", Z(2)), Tg("W", Z(3))})})});
  // The inner W gives 2 + 3 = 5, both as subtotal and in the closing row, while the outer W of
  // that row stays 1. Were the two mixed, the outer cell would show 6.
  EXPECT_EQ(str(Stroke::total_t(t, sum_only)),
            "List([W; List(W)]){[W:1; List(W){W:2; W:3; W:5}]; [W:1; List(W){W:5}]}");
}

TEST(Cross, Failures) {
  const std::vector<scheme> ab{I("A"), I("B")};
  const Tabment alt = Li(List, As(ab), {Al(ab, Tg("A", Z(1))), Al(ab, Tg("B", Z(2)))});
  struct Case {
    Tabment t, spec;
    const char* cross;
    const char* total;
  };
  // An operand that is not an S1 collection, be it a tag or a set, is refused with the same text
  // by both functions. Alternatives met in the data give a text of their own in each. Linreg,
  // unlike an ordinary name, is not ignored: it fails as an aggregation that is not allowed.
  const std::vector<Case> cases{
      {crossed, Tg("X", Empty_t), "Types.Fehler: sagg0*", "Types.Fehler: sagg0*"},
      {crossed, Li(Set, I("Sum"), {}), "Types.Fehler: sagg0*", "Types.Fehler: sagg0*"},
      {Tu({Tg("X", Z(1)), alt}), sum_only, "Types.Fehler: cross hilf2 **", "Types.Fehler: total hilf2 **"},
      {crossed, spec(I("Linreg")), "Types.Fehler: Op1_linreg ist keine zulaessige Aggregation",
       "Types.Fehler: Op1_linreg ist keine zulaessige Aggregation"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::cross_t(c.t, c.spec); }), c.cross) << str(c.t);
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::total_t(c.t, c.spec); }), c.total) << str(c.t);
  }
  // Alternatives inside S1 collections and inside levels summing to 0 are not walked.
  EXPECT_EQ(str(Stroke::total_t(Tu({Z(1), Li(S1, I("A"), {alt})}), sum_only)), "[1; S1(A){" + str(alt) + "}]");
}

// ------------------------------------------------------ total tables

TEST(Total, Levels) {
  // Both columns hold texts, so there is nothing to sum or count and no aggregate row is added.
  const Tabment texts = Li(List, na, {Tu({Tg("Name", Txt("a")), Tg("Amount", Txt("b"))})});
  // Total tables add rows but no S1 columns. An aggregate named twice still gives one row. Single
  // values and S1 collections come back unchanged. A tag around the whole table is dropped,
  // whereas a tagged table inside a list keeps its tag, gets its own subtotal 3 and adds a closing
  // T:3. For Ex, an empty bag of numbers gains the row ZAHL:no, but an empty list of tuples stays
  // empty.
  const std::vector<Op2_case> cases{
      {"worked example", amounts, sum_cnt,
       "List([Name; Amount]){[Name:\"a\"; Amount:1]; [Name:\"b\"; Amount:2]; [Name:'sum'; Amount:3]; "
       "[Name:'cnt'; Amount:2]}"},
      {"as a set", Tr(Set, na, {row2("b", Z(2)), row2("a", Z(1))}), sum_cnt,
       "List([Name; Amount]){[Name:\"a\"; Amount:1]; [Name:\"b\"; Amount:2]; [Name:'sum'; Amount:3]; "
       "[Name:'cnt'; Amount:2]}"},
      {"sum named twice", amounts, spec(Ts({I("Sum"), I("Sum")})),
       "List([Name; Amount]){[Name:\"a\"; Amount:1]; [Name:\"b\"; Amount:2]; [Name:'sum'; Amount:3]}"},
      {"no aggregates", Tr(Set, I("ZAHL"), {Z(1), Z(2)}), spec(I("A")), "List(ZAHL){1; 2}"},
      {"texts only", texts, sum_cnt, "List([Name; Amount]){[Name:\"a\"; Amount:\"b\"]}"},
      {"texts with all", Li(List, Ts({I("Name"), I("W")}), {Tu({Tg("Name", Txt("a")), Tg("W", W("b"))})}),
       spec(I("All")), "List([Name; W]){[Name:\"a\"; W:'b']; [Name:'all'; W:'all']}"},
      {"empty bag with ex", Li(Bag, I("ZAHL"), {}), spec(I("Ex")), "List(ZAHL){ZAHL:no}"},
      {"empty list", Li(List, na, {}), spec(I("Ex")), "List([Name; Amount]){}"},
      {"optional", Li(S1, I("ZAHL"), {Z(3)}), sum_only, "S1(ZAHL){3}"},
      {"value", Z(3), sum_only, "3"},
      {"named collection at the top", Tg("T", amounts), sum_only,
       "List([Name; Amount]){[Name:\"a\"; Amount:1]; [Name:\"b\"; Amount:2]; [Name:'sum'; Amount:3]}"},
      {"named collection inside", Li(List, I("T"), {Tg("T", Li(List, I("ZAHL"), {Z(1), Z(2)}))}), sum_only,
       "List(T){T:List(ZAHL){1; 2; 3}; T:3}"},
      // The row of plain numbers holds the bare sum: a tag named after the
      // value's own type made the rule ZAHL ! ZAHL, which no table could show.
      {"plain numbers", Tr(Set, I("ZAHL"), {Z(1), Z(2)}), sum_cnt, "List(ZAHL){1; 2; 3; 2}"},
      {"plain decimals adding to 0.", Li(List, I("PZAHL"), {P(0.5), P(-0.5)}), sum_only,
       "List(PZAHL){0.5; -0.5; 0.}"},
      {"lists of plain numbers", Li(List, Cs(List, I("ZAHL")), {Li(List, I("ZAHL"), {Z(1), Z(2)}), Li(List, I("ZAHL"), {Z(3)})}), sum_only,
       "List(List(ZAHL)){List(ZAHL){1; 2; 3}; List(ZAHL){3; 3}; List(ZAHL){6}}"},
      // A mean of integers is no integer: its tag stays.
      {"average of plain numbers", Li(List, I("ZAHL"), {Z(1), Z(2)}), spec(I("Avg")), "List(ZAHL){1; 2; ZAHL:1.5}"},
      {"nested", regions, sum_only,
       "List([Region; Set([Land; W])]){[Region:\"N\"; List([Land; W]){[Land:\"x\"; W:1]; [Land:\"y\"; W:2]; "
       "[Land:'sum'; W:3]}]; [Region:\"S\"; List([Land; W]){[Land:\"z\"; W:4]; [Land:'sum'; W:4]}]; "
       "[Region:'sum'; Set([Land; W]){[Land:'sum'; W:7]}]}"},
  };
  check_op2(Stroke::total_t, cases);
  // The empty bag ends up with exactly one element, the Ex row.
  EXPECT_EQ(form(Stroke::total_t(Li(Bag, I("ZAHL"), {}), spec(I("Ex")))), "O");
}

// ------------------------------------------------------ minus variants

TEST(Minus, TotalKeepsTheAggregateRows) {
  const Tabment texts = Li(List, I("Name"), {Tg("Name", Txt("a")), Tg("Name", Txt("b"))});
  // The number of rows kept is the number of names in the operand, repeats included. With Sum
  // given twice, two rows are kept although one sum row exists, so data row b survives; a list of
  // texts likewise keeps its last row. Regions hold their set directly, so the groups stay and the
  // cut happens inside. In the named inner tables the collection is hidden behind T, so just the
  // closing row remains: R is 1 + 2 = 3 and T is 1 + 2 + 3 + 4 = 10.
  const std::vector<Op2_case> cases{
      {"sum and cnt", amounts, sum_cnt, "List([Name; Amount]){[Name:'sum'; Amount:3]; [Name:'cnt'; Amount:2]}"},
      {"sum twice", amounts, spec(Ts({I("Sum"), I("Sum")})),
       "List([Name; Amount]){[Name:\"b\"; Amount:2]; [Name:'sum'; Amount:3]}"},
      {"texts only", texts, spec(I("Sum")), "List(Name){Name:\"b\"}"},
      {"one row", Li(Set, na, {row2("a", Z(1))}), spec(Ts({I("Sum"), I("Cnt"), I("Max")})),
       "List([Name; Amount]){[Name:'sum'; Amount:1]; [Name:'cnt'; Amount:1]; [Name:'max'; Amount:1]}"},
      {"one row of texts", Li(Set, I("Name"), {Tg("Name", Txt("a"))}), spec(Ts({I("Sum"), I("Cnt"), I("Max")})),
       "Set(Name){Name:\"a\"}"},
      {"no rows", Li(Set, na, {}), sum_cnt, "Set([Name; Amount]){}"},
      {"set of values", Tr(Set, I("ZAHL"), {Z(1), Z(2)}), sum_cnt, "List(ZAHL){3; 2}"},
      {"groups", regions, sum_only,
       "List([Region; Set([Land; W])]){[Region:\"N\"; List([Land; W]){[Land:'sum'; W:3]}]; "
       "[Region:\"S\"; List([Land; W]){[Land:'sum'; W:4]}]; [Region:'sum'; Set([Land; W]){[Land:'sum'; W:7]}]}"},
      {"named inner tables", Li(List, Ts({I("R"), I("T")}),
                                {Tu({Tg("R", Z(1)), Tg("T", Li(List, I("ZAHL"), {Z(1), Z(2)}))}),
                                 Tu({Tg("R", Z(2)), Tg("T", Li(List, I("ZAHL"), {Z(3), Z(4)}))})}),
       sum_only, "List([R; T]){[R:3; T:10]}"},
  };
  check_op2(Stroke::totalminus_t, cases);
  // A collection of collections keeps only its own aggregate rows (the grand
  // totals), as a list.
  const Tabment lists = Li(Set, Cs(List, I("ZAHL")), {Li(List, I("ZAHL"), {Z(1), Z(2)}), Li(List, I("ZAHL"), {Z(3)})});
  EXPECT_EQ(str(Stroke::totalminus_t(lists, sum_only)), "List(List(ZAHL)){List(ZAHL){6}}");
  // Three names ask for the last three rows, but texts gain no aggregate rows and there are just
  // two. A single row of texts, as in the table above, comes back unchanged instead.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::totalminus_t(texts, spec(Ts({I("Sum"), I("Cnt"), I("Max")}))); }),
            "Invalid_argument: List.nth");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::totalminus_t(amounts, Tg("X", Empty_t)); }),
            "Types.Fehler: sagg0*");
}

TEST(Minus, CrossCutsOnlyCollectionsOfValues) {
  // The elements here are tuples, so nothing is cut and the result equals the plain cross table.
  EXPECT_EQ(str(Stroke::crossminus_t(crossed, sum_cnt)), str(Stroke::cross_t(crossed, sum_cnt)));
  const scheme s = Ts({I("Name"), Cs(Set, I("W"))});
  const Tabment t = Li(List, s,
                       {Tu({Tg("Name", Txt("a")), Tr(Set, I("W"), {Tg("W", Z(1)), Tg("W", Z(2))})}),
                        Tu({Tg("Name", Txt("b")), Tr(Set, I("W"), {Tg("W", Z(3)), Tg("W", Z(4))})})});
  // The inner sets of plain W are cut to their subtotals, 1 + 2 = 3 and 3 + 4 = 7, but both outer
  // rows stay. The SUM column repeats each row's sum, and the closing row holds 3 + 7 = 10.
  EXPECT_EQ(str(Stroke::crossminus_t(t, sum_only)),
            "List([Name; Set(W); S1(SUM)]){[Name:\"a\"; List(W){W:3}; S1(SUM){SUM:3}]; "
            "[Name:\"b\"; List(W){W:7}; S1(SUM){SUM:7}]; [Name:'sum'; Set(W){W:10}; S1(SUM){SUM:10}]}");
}

TEST(Minus, LastElements) {
  const std::vector<Tabment> abc{Txt("a"), Txt("b"), Txt("c")};
  EXPECT_EQ(str(Tu(Stroke::letzten_n(abc, 2))), "[\"b\"; \"c\"]");
  EXPECT_TRUE(Stroke::letzten_n(abc, 0).empty());
  // Asking for more elements than there are is an error; the list is not returned whole.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::letzten_n(abc, 4); }), "Invalid_argument: List.nth");
  const Tabment set = Tr(Set, I("TEXT"), abc);
  // letzten goes into the components of a tuple, cuts the set to its last element as a list, and
  // leaves the plain text alone.
  EXPECT_EQ(str(Stroke::letzten(Tu({set, Txt("x")}), 1)), "[List(TEXT){\"c\"}; \"x\"]");
  // The form of the result follows the number kept: none gives the empty form, one the single
  // form, two a list of two.
  EXPECT_EQ(form(Stroke::letzten(set, 1)), "O");
  EXPECT_EQ(form(Stroke::letzten(set, 0)), "E");
  EXPECT_EQ(form(Stroke::letzten(set, 2)), "L2");
  // A tag is not entered, so the set behind T keeps all three elements. This is why totalminus_t
  // leaves named inner tables uncut.
  EXPECT_EQ(str(Stroke::letzten(Tg("T", set), 1)), str(Tg("T", set)));

  EXPECT_TRUE(Stroke::eq_beg("ab", "abc"));
  // The first text must be a proper beginning of the second; equal texts do not count.
  EXPECT_FALSE(Stroke::eq_beg("ab", "ab"));
  EXPECT_FALSE(Stroke::eq_beg("abc", "ab"));
  // The aggregate name Sum is dropped, and the doubled A is listed once, after B.
  EXPECT_EQ(join(Stroke::normalnames_n(Ts({I("A"), I("Sum"), I("B"), I("A")})), ","), "B,A");
}

// ------------------------------------------------ hierarchical totals

TEST(Hierarchical, TotalsAtEveryLevel) {
  const scheme s = Ts({I("A"), I("B")});
  const Tabment t = Tr(Set, s, {Tu({Tg("A", Txt("x")), Tg("B", Z(3))}), Tu({Tg("A", Txt("y")), Tg("B", Z(4))})});
  // The sum 3 + 4 = 7 stands in front of the set, in a column named after B and the aggregate. The
  // text column A gets none, and the data rows stay as they were.
  const char* want = "[BSUM:7; Set([A; B]){[A:\"x\"; B:3]; [A:\"y\"; B:4]}]";
  EXPECT_EQ(str(Stroke::totalhierar_t(t, sum_only)), want);
  EXPECT_EQ(str(Stroke::totalhierar_t(Tg("T", t), sum_only)), want);
  // The engine numbers the second Sum column of W.
  EXPECT_EQ(str(Stroke::totalhierar_t(regions, sum_only)),
            "[WSUM:7; List([Region; WSUM2; Set([Land; W])]){[Region:\"N\"; WSUM2:3; Set([Land; W]){[Land:\"x\"; W:1]; "
            "[Land:\"y\"; W:2]}]; [Region:\"S\"; WSUM2:4; Set([Land; W]){[Land:\"z\"; W:4]}]}]");
  // The operand must be empty: an S1 that holds a value trips an assertion. Just the first 14
  // characters are compared, the length of "Assert_failure", so the rest of the message may
  // change.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::totalhierar_t(t, Li(S1, I("Sum"), {Z(1)})); }).substr(0, 14),
            "Assert_failure");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Stroke::totalhierar_t(Al({I("A")}, Tg("A", Z(1))), sum_only); }),
            "Types.Fehler: extagg_s *");
}

TEST(Cross, DeepDataEndsInStackOverflow) {
  on_worker_stack([] {
    // The first element is nested three times as deep as Types::max_depth. The depth guard must
    // turn this into an exception that names the function that stopped, before the real stack runs
    // out.
    const Tabment deep = Li(List, I("a"), {deep_tags(3 * Types::max_depth, Z(1)), Tg("a", Z(2))});
    EXPECT_EQ(
        test_builders::text_of_failure<Stack_overflow>([&] { Stroke::cross_t(deep, sum_only); }),
        "cross_t.hilf1");
    // For the same data total_t stops in the summing step, so the text names sum_t.
    EXPECT_EQ(
        test_builders::text_of_failure<Stack_overflow>([&] { Stroke::total_t(deep, sum_only); }),
        "sum_t");
    Tabment tuples = Z(1);
    // Nested tuples are used here because letzten descends through tuples but stops at a tag; deep
    // tags would not make it recurse.
    for (int i = 0; i < 3 * Types::max_depth; ++i) tuples = Tu({tuples});
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Stroke::letzten(tuples, 1); }),
              "letzten");
  });
}

}  // namespace
