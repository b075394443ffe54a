// The walks around the join: the element mapping that keeps unchanged
// collections (a set whose tree holds equal elements is built anew, as the
// contents builders build it; a descending set keeps them), omit_inner_tags_t giving back what it does
// not change, and the join over such operands and over rows of mixed
// kinds, -0 beside 0, NaN and riding lists, against the element-by-element
// rules with every fast way off.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/joinop.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tagging.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/segments.hpp"
#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// The join by its rules alone, every fast way off.
Tabment join_by_rules(const Tabment& a0, const Tabment& b0) {
  return test_builders::general_way([&] {
    oper_ctx ctx;
    const Tabment a = omit_inner_tags_t(ctx, a0);
    const Tabment b = omit_inner_tags_t(ctx, b0);
    join_t_::state rules;
    rules.by_rows = false;
    return norm_t(join_t_::hilf(a, b, rules));
  });
}

std::string failure_or_text(const std::function<Tabment()>& f) {
  std::string shown;
  const std::string failure =
      test_builders::quiet_kind_and_text_of_failure([&] { shown = str(f()); });
  return failure == "no failure" ? shown : failure;
}

TEST(JoinWalks, ASetTreeHoldingEqualElementsIsBuiltAnew) {
  const scheme zahl = I("ZAHL");
  const Tabment bag = Tr(Bag, zahl, {Z(2), Z(1), Z(2)});
  const Tabment odd_set = Coll_t(Set, zahl, bag.coll_contents());
  // What the contents builders give for it.
  const std::string rebuilt = str(Coll_t(
      Set, zahl, Types_util::tabc_map_cont([](const Tabment& x) { return x; }, Set, bag.coll_contents())));
  ASSERT_EQ(rebuilt, "Set(ZAHL){1; 2}");
  oper_ctx ctx;
  EXPECT_EQ(str(norm_t(odd_set)), rebuilt);
  EXPECT_EQ(str(omit_inner_tags_t(ctx, odd_set)), rebuilt);
  EXPECT_EQ(str(untagall_t(odd_set)), rebuilt);
  EXPECT_EQ(str(replace_empty_c_s(ctx, odd_set)), rebuilt);
  // Nested in a row of a list, too.
  const Tabment nested = Li(Ts({zahl, Cs(Set, zahl)}), {Tu({Z(7), odd_set})});
  EXPECT_EQ(str(omit_inner_tags_t(ctx, nested)), "List([ZAHL; Set(ZAHL)]){[7; Set(ZAHL){1; 2}]}");
  // A bag keeps its equal elements; a proper set and bag come back as the
  // very nodes.
  // A descending set holds its equal elements as a bag does (as the table
  // reader and the selection build it): no walk drops one of them.
  const Tabment set = Tr(Set, zahl, {Z(3), Z(1), Z(2)});
  const Tabment minus_set = Tr(Set_minus, zahl, {Z(-1), Z(2), Z(-1)});
  ASSERT_EQ(minus_set.coll_contents().tree_count(), 3);
  EXPECT_EQ(str(replace_empty_c_s(ctx, minus_set)), str(minus_set));
  for (const Tabment& t : {bag, set, minus_set}) {
    EXPECT_EQ(norm_t(t).node(), t.node()) << str(t);
    EXPECT_EQ(omit_inner_tags_t(ctx, t).node(), t.node()) << str(t);
  }
}

TEST(JoinWalks, OmitInnerTagsGivesBackWhatItDoesNotChange) {
  oper_ctx ctx;
  const scheme row_s = Ts({I("K"), I("X")});
  const Tabment rows = Tr(Set, row_s, {Tu({Tg("K", Txt("b")), Tg("X", Z(1))}),
                                       Tu({Tg("K", Txt("a")), Tg("X", Z(2))})});
  EXPECT_EQ(omit_inner_tags_t(ctx, rows).node(), rows.node());
  // A tag over a collection goes, and the empty collections of the same
  // scheme take the new element scheme.
  const Tabment inner = Li(I("Q"), {Tg("Q", Z(1))});
  const Tabment tagged = Li(Ts({I("ID"), Cs(List, I("Q"))}),
                            {Tu({Tg("ID", Z(1)), Tg("L", Li(I("Q"), {}))}),
                             Tu({Tg("ID", Z(2)), Tg("L", inner)})});
  oper_ctx general;
  const std::string want = test_builders::general_way([&] { return str(omit_inner_tags_t(general, tagged)); });
  EXPECT_EQ(str(omit_inner_tags_t(ctx, tagged)), want);
}

TEST(JoinWalks, JoinsOverTheEdgesGiveTheRulesResult) {
  // Keys of mixed kinds, -0 beside 0, NaN, duplicate keys, an odd set tree
  // and a list riding along, as sets, bags and lists on either side.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Tabment> keys = {Z(1), P(1.0), P(0.0), P(-0.0), Txt("1"), W("a"), Txt("a"), P(nan), Z(1)};
  const Tabment riding = Li(I("Q"), {Tg("Q", Z(5)), Tg("Q", Z(6))});
  std::vector<Tabment> left_rows, left_riding, right_rows;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    left_rows.push_back(Tu({Tg("K", keys[i]), Tg("X", Z(static_cast<int64_t>(i)))}));
    left_riding.push_back(Tu({Tg("K", keys[i]), Tg("X", Z(static_cast<int64_t>(i))), riding}));
    right_rows.push_back(Tu({Tg("K", keys[keys.size() - 1 - i]), Tg("Y", Z(static_cast<int64_t>(i % 3)))}));
  }
  std::vector<Tabment> lefts, rights;
  for (const collsym c : {Set, Bag, List}) {
    lefts.push_back(Scheme_util::tbtl2tbt(c, Tab_tree::type_t(left_rows.front()), left_rows));
    rights.push_back(Scheme_util::tbtl2tbt(c, Tab_tree::type_t(right_rows.front()), right_rows));
  }
  lefts.push_back(Li(Tab_tree::type_t(left_riding.front()), left_riding));
  lefts.push_back(Li(Tab_tree::type_t(left_rows.front()), {}));
  rights.push_back(Li(Tab_tree::type_t(right_rows.front()), {}));
  // A set whose tree holds equal rows.
  const Tabment bag_b = rights[1];
  rights.push_back(Coll_t(Set, bag_b.coll_scheme(), bag_b.coll_contents()));
  for (const Tabment& a : lefts) {
    for (const Tabment& b : rights) {
      const std::string got = failure_or_text([&] {
        oper_ctx ctx;
        return join_t(ctx, a, b);
      });
      EXPECT_EQ(got, failure_or_text([&] { return join_by_rules(a, b); })) << str(a) << "\n" << str(b);
    }
  }
}

TEST(JoinWalks, KnownValueRowsComeBackAsTheWalksWouldGiveThem) {
  // Collections whose builder noted their rows as rows of single values
  // (a reader's nested orders): the replacement of empty schemes and the
  // scheme correction pass over their rows, and give what they give for
  // the same collection unnoted, down to the form of its contents. A set
  // whose tree holds equal elements is still built anew.
  const scheme zahl = I("ZAHL");
  const scheme pair_s = Ts({I("SKU"), I("QTY")});
  const Tabment bag = Tr(Bag, zahl, {Z(2), Z(1), Z(2)});
  const std::vector<Tabment> tables{
      Li(pair_s, {Tu({Tg("SKU", W("a5")), Tg("QTY", Z(14))}), Tu({Tg("SKU", W("a6")), Tg("QTY", Z(7))})}),
      Li(I("MIXE"), {Tu({Tg("A", Z(2)), Tg("B", Txt("b"))}), Tu({Tg("A", Z(1)), Tg("B", Txt("a"))})}),
      Li(I("MIXE"), {Tg("A", P(-0.0)), Tg("A", P(std::nan(""))), Tg("A", P(0.0))}),
      Li(Set, zahl, {Z(2), Z(1), Z(2)}),
      Tr(Set, zahl, {Z(3), Z(1), Z(2)}),
      Tr(Bag, I("MIXE"), {Tu({Z(2), Txt("x")}), Tu({Z(1), Txt("y")}), Tu({Z(2), Txt("x")})}),
      Coll_t(Set, zahl, bag.coll_contents()),
      Coll_t(List, zahl, Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree({Z(2), Z(1)}, Set))),
  };
  oper_ctx ctx;
  for (const Tabment& t : tables) {
    const Tabment known = Types_util::with_value_rows_known(t);
    ASSERT_TRUE(known.coll_knows(coll_facts::value_rows)) << str(t);
    // Alone, in a row, and as the rows' nested column.
    for (const Tabment& x : {known, Tu({Z(9), known}), Li(Cs(t.coll_sym(), t.coll_scheme()), {known})}) {
      EXPECT_EQ(str(replace_empty_c_s(ctx, x)),
                str(test_builders::general_way([&] { return replace_empty_c_s(ctx, x); })))
          << str(x);
      EXPECT_EQ(str(correct_schemes_t(x)), str(test_builders::general_way([&] { return correct_schemes_t(x); })))
          << str(x);
    }
    EXPECT_EQ(form(replace_empty_c_s(ctx, known)), form(test_builders::general_way([&] {
                return replace_empty_c_s(ctx, known);
              }))) << str(t);
    EXPECT_EQ(form(correct_schemes_t(known)), form(test_builders::general_way([&] {
                return correct_schemes_t(known);
              }))) << str(t);
  }
  // A list of known rows that nothing changes comes back as the very node.
  const Tabment orders = Types_util::with_value_rows_known(tables.front());
  EXPECT_EQ(replace_empty_c_s(ctx, orders).node(), orders.node());
  EXPECT_EQ(correct_schemes_t(orders).node(), orders.node());
}

}  // namespace
