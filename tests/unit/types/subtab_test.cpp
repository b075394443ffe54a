// Walks over sub-Tabments and the small value accessors.
#include "core/types/subtab.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/value/value_text.hpp"
#include "../test_builders.hpp"

using namespace Types;
using namespace Types_util;
using namespace Value_util;

namespace {

Tabment Z(int n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
Tabment Tg(const std::string& n, Tabment t) { return Tag0(n, std::move(t)); }
// Equal elements are merged while the tree is built, so the set may hold fewer elements than the
// list.
Tabment set_of(std::vector<Tabment> l) {
  return Coll_t(Set, Inj("ZAHL"), Tree_c(Tab_tree::list_to_ctree(l, Set)));
}
// Keeps equal elements. Its builder asserts on the symbol Set, so sets go through set_of.
Tabment coll_tree(collsym c, std::vector<Tabment> l) {
  return Coll_t(c, Inj("ZAHL"), Tree_c(Tab_tree::list_to_ctree_bag(l, c)));
}
std::string show(const Tabment& t) { return Types_print::pptbt(t); }

// The visit order, each sub-Tabment by its short text.
std::vector<std::string> visits(const Tabment& t) {
  std::vector<std::string> out;
  subtab_iter([&](const Tabment& x) { out.push_back(show(x)); }, t);
  return out;
}

TEST(Subtab, IterVisitsInPreOrder) {
  const Tabment tag = Tg("A", Z(2));
  const Tabment t = Tuple_t({Z(1), tag});
  // The walk goes down before it goes on: the tuple, then 1, then the tag A, and only after it the
  // 2 inside A.
  EXPECT_EQ(visits(t), (std::vector<std::string>{show(t), show(Z(1)), show(tag), show(Z(2))}));

  // Collections in their iteration order: trees ascending, m- and b- descending.
  const std::vector<Tabment> three{Z(2), Z(3), Z(1)};
  // Neither order is that of the list, which starts with 2, so a walk in insertion order would
  // fail every case.
  const struct {
    collsym c;
    std::vector<int> order;
  } cases[] = {{Bag, {1, 2, 3}}, {AnySet, {1, 2, 3}}, {Bag_minus, {3, 2, 1}}};
  for (const auto& k : cases) {
    const Tabment coll = coll_tree(k.c, three);
    std::vector<std::string> want{show(coll)};
    for (int n : k.order) want.push_back(show(Z(n)));
    EXPECT_EQ(visits(coll), want);
  }
  // A list is not sorted: it gives 2, 3, 1 as stored. The leading 3 in List_c is the element
  // count.
  const Tabment list = Coll_t(List, Inj("ZAHL"), List_c({3, {Z(2), Z(3), Z(1)}}));
  EXPECT_EQ(visits(list),
            (std::vector<std::string>{show(list), show(Z(2)), show(Z(3)), show(Z(1))}));
  const Tabment alt = Alternate_t({Inj("ZAHL")}, Z(7));
  EXPECT_EQ(visits(alt), (std::vector<std::string>{show(alt), show(Z(7))}));
  EXPECT_EQ(visits(Empty_t).size(), 1u);
}

TEST(Subtab, ExistsStopsAtTheFirstHit) {
  const Tabment t = Tuple_t({Z(1), Tg("A", Z(2)), set_of({Z(5), Z(6)})});
  int asked = 0;
  // The comma expression counts the call and then says yes. The first Tabment asked is the whole
  // tuple, so one call is enough.
  EXPECT_TRUE(subtab_exists([&](const Tabment&) { return ++asked, true; }, t));
  EXPECT_EQ(asked, 1);

  const auto is = [](int n) {
    return [n](const Tabment& x) {
      // el() is asked only where the kind is El_tab; tuples, tags and collections simply do not
      // match.
      return x.kind() == tbt_kind::El_tab && eq_cmp_fast(x.el(), Z(n).el());
    };
  };
  // The 2 lies under a tag and the 6 in the set at the end, so finding them takes a walk through
  // each kind of container.
  EXPECT_TRUE(subtab_exists(is(2), t));
  EXPECT_TRUE(subtab_exists(is(6), t));
  EXPECT_FALSE(subtab_exists(is(9), t));
  EXPECT_FALSE(subtab_exists(is(1), Tuple_t({})));
}

TEST(Subtab, Replace) {
  const Tabment t = Tuple_t({Z(1), Tg("A", Z(2)), set_of({Z(5), Z(6)})});
  const Tabment same = subtab_replace([](const Tabment&) { return Descend(); }, t);
  EXPECT_TRUE(eq_tabment(same, t)) << show(same);
  // Keep at the root hands back the very node passed in, so the pointers are compared; for Descend
  // above only equal content is asked.
  EXPECT_EQ(subtab_replace([](const Tabment&) { return Keep(); }, t).node(), t.node());

  // Every number becomes 0: the set merges its two elements into one.
  const auto zero = [](const Tabment& x) {
    return x.kind() == tbt_kind::El_tab ? Replace(Z(0)) : Descend();
  };
  const Tabment z = subtab_replace(zero, t);
  EXPECT_EQ(show(z), show(Tuple_t({Z(0), Tg("A", Z(0)), Coll_t(Set, Inj("ZAHL"), One_c(Z(0)))})));

  // Keep stops the descent; Replace puts its Tabment in unchanged;
  // Replace_descend rebuilds inside the Tabment it puts in.
  const auto by_tag = [&](const Tabment& x) {
    if (x.kind() == tbt_kind::Tag0 && x.tag_name() == "A") return Keep();
    if (x.kind() == tbt_kind::Tag0 && x.tag_name() == "R") return Replace(Tg("S", Z(1)));
    if (x.kind() == tbt_kind::Tag0 && x.tag_name() == "D") return Replace_descend(Tg("S", Z(1)));
    return zero(x);
  };
  // The three tags take three ways: A keeps its 2, R turns into S with the 1 untouched, D turns
  // into S whose 1 is then visited and becomes 0.
  const Tabment in = Tuple_t({Tg("A", Z(2)), Tg("R", Z(3)), Tg("D", Z(4))});
  EXPECT_EQ(show(subtab_replace(by_tag, in)),
            show(Tuple_t({Tg("A", Z(2)), Tg("S", Z(1)), Tg("S", Z(0))})));
}

TEST(Subtab, DeepTabmentsEndWithStackOverflow) {
  Tabment t = Z(1);
  // The nesting makes each recursive walk below fail, and the text of the failure names the walk.
  for (int i = 0; i < 20000; ++i) t = Tg("A", t);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { subtab_iter([](const Tabment&) {}, t); }), "subtab_iter");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { subtab_exists([](const Tabment&) { return false; }, t); }), "subtab_exists");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { subtab_replace([](const Tabment&) { return Descend(); }, t); }), "subtab_replace");
  // get_value looks through the tags without recursion.
  ASSERT_TRUE(get_value(t).has_value());
}

TEST(Subtab, ValueAccess) {
  const value v = Stringi_v("w");
  // get_value passes A and then B to reach the text. A tuple is not looked through, even with a
  // single component.
  const auto got = get_value(Tg("A", Tg("B", El_tab(v))));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->as_text(), "w");
  EXPECT_FALSE(get_value(Tuple_t({El_tab(v)})).has_value());
  EXPECT_FALSE(get_value(Empty_t).has_value());

  const value five = Int_v(Strint::strint_of_string("5"));
  // Kinds must agree before contents count: 5 and 5.0 differ in both directions. Within a kind,
  // NaN differs from itself, and 1/2 differs from 2/4 because the parts are compared as given.
  const struct {
    value a, b;
    bool want;
  } cases[] = {
      {five, Int_v(Strint::strint_of_string("5")), true},
      {five, Float_v(5.0), false},
      {Float_v(5.0), five, false},
      {Bar, Bar, true},
      {Float_v(0.5), Float_v(0.5), true},
      {Float_v(std::nan("")), Float_v(std::nan("")), false},
      {String_v("a"), Stringi_v("a"), false},
      {String_v("a"), String_v("a"), true},
      {Ratio_v(Strint::strint_of_string("1"), Strint::strint_of_string("2")),
       Ratio_v(Strint::strint_of_string("2"), Strint::strint_of_string("4")), false},
  };
  for (const auto& k : cases) EXPECT_EQ(eq_cmp_fast(k.a, k.b), k.want);

  EXPECT_EQ(value_to_value_type(Bar), value_kind::Bar);
  EXPECT_EQ(value_to_value_type(five), value_kind::Int_v);
  EXPECT_EQ(value_to_value_type(Onr_v("1.2.3")), value_kind::Onr_v);
}

}  // namespace
