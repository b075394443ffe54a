#include "core/types/types.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/types/cmp_rows.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util_generic.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;

Tabment I(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
Tabment F(double f) { return El_tab(Float_v(f)); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }
value Z(const std::string& s) { return Int_v(Strint::strint_of_string(s)); }

TEST(TypesConstants, IntegerBounds) {
  EXPECT_EQ(Strint::string_of_strint(zahl_max()), std::string(99, '9'));
  EXPECT_EQ(Strint::string_of_strint(zahl_min()), "-" + std::string(99, '9'));
  const Strint::t big98 = Strint::strint_of_string(std::string(98, '9'));
  EXPECT_GT(Strint::compare(zahl_max(), big98), 0);
  EXPECT_LT(Strint::compare(zahl_min(), Strint::inv(big98)), 0);
}

TEST(TypesConstants, BaseTypesAndPaths) {
  EXPECT_EQ(base_types(),
            (std::vector<std::string>{"TEXT", "WORT", "ZAHL", "PZAHL", "RATIO", "BOOL", "BAR", "ONR"}));
  ASSERT_EQ(base_schemes().size(), base_types().size());
  for (std::size_t i = 0; i < base_types().size(); ++i)
    EXPECT_TRUE(generic_equal(base_schemes()[i], Inj(base_types()[i])));
  EXPECT_EQ(mixe_base_types().front(), "MIXE");
  EXPECT_EQ(std::vector<std::string>(mixe_base_types().begin() + 1, mixe_base_types().end()), base_types());
  EXPECT_DOUBLE_EQ(pi, 3.141592653589793);
  EXPECT_DOUBLE_EQ(e, 2.718281828459045);

  // A path of the same content is equal but not the shared sentinel.
  const mpath same = std::make_shared<std::vector<mstep>>(1, mstep{mstep_kind::Mleaf, ""});
  EXPECT_TRUE(generic_equal(same, empty_mpath()));
  EXPECT_NE(same.get(), empty_mpath().get());
}

TEST(TypesFailures, KindsAreDistinct) {
  // a handler for one kind lets every other kind pass
  EXPECT_EQ(test_builders::kind_and_text_of_failure([] {
              test_builders::text_of_failure<Found_entry_exception>([] { throw Fehler("Tabelle leer"); });
            }),
            "Types.Fehler: Tabelle leer");
  EXPECT_EQ(test_builders::kind_and_text_of_failure(
                [] { test_builders::text_of_failure<Fehler>([] { throw Found_entry_exception(); }); }),
            "Types.Found_entry_exception: ");
}

// Every row: a strictly before b under the generic order.
TEST(GenericOrder, ConstructorOrder) {
  const scheme zs = Inj("ZAHL");
  struct Case {
    const char* what;
    Tabment a, b;
  };
  const std::vector<Case> cases = {
      {"Empty_t first", Empty_t, I(-5)},
      {"Bar before any number", El_tab(Bar), I(-5)},
      {"Int_v before Float_v whatever the numbers", I(1000), F(-1.0)},
      {"Float_v before Ratio_v", F(9.0), El_tab(Ratio_v(Velk_int::big_int_of_int(1), Velk_int::big_int_of_int(2)))},
      {"false before true", El_tab(Bool_v(false)), El_tab(Bool_v(true))},
      {"String_v before Stringi_v", S("z"), El_tab(Stringi_v("a"))},
      {"texts by bytes, upper case first", S("B"), S("a")},
      {"negative integers first", I(-1), I(0)},
      {"digits from the least significant: 21 before 12", I(21), I(12)},
      {"a digit list that is a prefix first: 1 before 11", I(1), I(11)},
      {"not by magnitude: 10 before 9", I(10), I(9)},
      {"El_tab before Tuple_t", S("zzz"), Tuple_t({})},
      {"tuples: prefix first", Tuple_t({I(1)}), Tuple_t({I(1), I(0)})},
      {"Tuple_t before Coll_t", Tuple_t({I(9)}), Coll_t(Set, zs, Empty_c)},
      {"collections by symbol first", Coll_t(Set, zs, One_c(I(9))), Coll_t(Bag, zs, Empty_c)},
      {"Empty_c before One_c", Coll_t(List, zs, Empty_c), Coll_t(List, zs, One_c(I(0)))},
      {"One_c before List_c", Coll_t(List, zs, One_c(I(9))), Coll_t(List, zs, List_c(clist{2, {I(0), I(0)}}))},
      {"List_c by count first", Coll_t(List, zs, List_c(clist{2, {I(9), I(9)}})),
       Coll_t(List, zs, List_c(clist{3, {I(0), I(0), I(0)}}))},
      {"Coll_t before Alternate_t", Coll_t(Set, zs, Empty_c), Alternate_t({}, Empty_t)},
      {"Alternate_t before Tag0", Alternate_t({zs}, I(1)), Tag0("a", Empty_t)},
      {"tags by name, then contents", Tag0("a", I(9)), Tag0("b", I(0))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generic_compare(c.a, c.b), -1) << c.what;
    EXPECT_EQ(generic_compare(c.b, c.a), 1) << c.what;
    EXPECT_FALSE(generic_equal(c.a, c.b)) << c.what;
  }
}

TEST(GenericOrder, SchemesSymbolsAndPaths) {
  EXPECT_LT(generic_compare(Empty_s, Mixe_s), 0);
  EXPECT_LT(generic_compare(Mixe_s, Mix_s), 0);
  EXPECT_LT(generic_compare(Mix_s, Inj("A")), 0);
  EXPECT_LT(generic_compare(Inj("ZZZ"), Coll_s(Set, Empty_s)), 0);
  EXPECT_LT(generic_compare(Coll_s(Bag, Inj("A")), Coll_s(List, Empty_s)), 0);
  EXPECT_LT(generic_compare(Tuple_s({Inj("A")}), Alternate_s({})), 0);
  EXPECT_TRUE(generic_equal(Tuple_s({Inj("A"), Coll_s(S1, Inj("B"))}), Tuple_s({Inj("A"), Coll_s(S1, Inj("B"))})));
  EXPECT_LT(generic_compare(Set, List_minus), 0);

  // Paths are arrays: the shorter first, whatever the steps.
  const mpath longer = std::make_shared<std::vector<mstep>>(
      std::vector<mstep>{{mstep_kind::Mempty, ""}, {mstep_kind::Mleaf, "a"}});
  const mpath shorter = std::make_shared<std::vector<mstep>>(std::vector<mstep>{{mstep_kind::Mleaf, "z"}});
  EXPECT_LT(generic_compare(shorter, longer), 0);
  EXPECT_LT(generic_compare(mstep{mstep_kind::Mdotdesc, ""}, mstep{mstep_kind::Mchild, ""}), 0);
}

TEST(GenericOrder, NanAndHeldDigits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Tabment n = F(nan);
  EXPECT_EQ(generic_compare(n, F(nan)), 0);
  EXPECT_EQ(generic_compare(n, n), 0);
  EXPECT_EQ(generic_compare(n, F(-1e300)), -1);
  EXPECT_FALSE(generic_equal(n, F(nan)));
  EXPECT_FALSE(generic_equal(n, n));  // holds NaN: not equal even to itself
  EXPECT_TRUE(generic_equal(Tuple_t({F(0.0)}), Tuple_t({F(-0.0)})));

  // Integers are compared as held: a text kept as written differs.
  EXPECT_FALSE(generic_equal(Z("-0042"), Z("-42")));
  EXPECT_TRUE(generic_equal(Z("42"), Int_v(Velk_int::big_int_of_int(42))));
}

// Every kind of value through copies, moves and assignments: the value and
// its kind stay, a copy of a ratio or a text shares its record (one count
// more, given back with the copy), a moved-from float, ratio or text is Bar,
// and an accessor of another kind fails. Integers on both sides of the
// bounds of the ones held in the word keep their digits.
TEST(Values, KindsSurviveCopiesAndMoves) {
  EXPECT_EQ(sizeof(value), 8u);
  const std::string long_text(40, 'x');
  const value cases[] = {
      Bar,
      Z("42"),
      Z("-0042"),
      Z("123456789012345678901234567890"),
      Z("4611686018427387903"),   // 2^62 - 1, the greatest held in the word
      Z("-4611686018427387904"),  // -2^62, the least
      Z("4611686018427387904"),   // 2^62: a record of its own
      Z("-4611686018427387905"),
      Float_v(-2.5),
      Ratio_v(Velk_int::big_int_of_int(1), Strint::strint_of_string("98765432109876543210")),
      Bool_v(true),
      String_v(""),
      String_v(long_text),
      Stringi_v("Wort"),
      Onr_v("1.2.3"),
  };
  for (const value& v : cases) {
    const int k = static_cast<int>(v.kind());
    const uint32_t held = v.box() ? v.box()->rc_.load() : 0;
    {
      value copy = v;
      EXPECT_TRUE(generic_equal(copy, v) || v.kind() == value_kind::Float_v) << k;
      EXPECT_EQ(generic_compare(copy, v), 0) << k;
      EXPECT_EQ(copy.box(), v.box()) << k;
      if (v.box()) {
        EXPECT_EQ(v.box()->rc_.load(), held + 1) << k;
      }
      value moved = std::move(copy);
      EXPECT_EQ(generic_compare(moved, v), 0) << k;
      if (v.box() || v.kind() == value_kind::Float_v) {
        EXPECT_EQ(copy.kind(), value_kind::Bar) << k;
      }
      value other = String_v("before");
      other = moved;
      EXPECT_EQ(generic_compare(other, v), 0) << k;
      other = Bool_v(false);
      other = std::move(moved);
      EXPECT_EQ(generic_compare(other, v), 0) << k;
      const value& same = other;
      other = same;
      EXPECT_EQ(generic_compare(other, v), 0) << k;
    }
    if (v.box()) {
      EXPECT_EQ(v.box()->rc_.load(), held) << k;
    }
    if (v.kind() != value_kind::Int_v) {
      EXPECT_THROW(v.as_int(), Never) << k;
    }
    if (v.kind() < value_kind::String_v) {
      EXPECT_THROW(v.as_text(), Never) << k;
    }
  }
  EXPECT_EQ(cases[12].as_text(), long_text);
  EXPECT_EQ(Strint::string_of_strint(cases[9].as_ratio().den), "98765432109876543210");
  EXPECT_EQ(Strint::string_of_strint(cases[2].as_int()), "-0042");
  for (int i = 4; i <= 7; ++i) {
    EXPECT_EQ(cases[i].kind(), value_kind::Int_v);
    int64_t held = 0;
    EXPECT_EQ(Strint::inline_value(cases[i].as_int(), held), i <= 5) << i;
  }
  EXPECT_EQ(Strint::string_of_strint(cases[7].as_int()), "-4611686018427387905");
  EXPECT_EQ(cases[8].as_float(), -2.5);
  EXPECT_TRUE(cases[10].as_bool());
  EXPECT_FALSE(Bool_v(false).as_bool());
  EXPECT_EQ(Stringi_v("w").kind(), value_kind::Stringi_v);
  EXPECT_EQ(Onr_v("1").kind(), value_kind::Onr_v);
  EXPECT_THROW(cases[0].as_bool(), Never);
  EXPECT_THROW(cases[8].as_ratio(), Never);
  EXPECT_THROW(cases[9].as_float(), Never);
  EXPECT_THROW(cases[10].as_float(), Never);
  // An element of a small kind and a reader's cell are as small as their
  // fields.
  EXPECT_EQ(sizeof(El_node), 16u);
}

TEST(GenericOrder, TreeContentsByStructure) {
  const ctree asc = Tab_tree::list_to_ctree({I(1), I(2), I(3)}, Set);
  const ctree shuffled = Tab_tree::list_to_ctree({I(2), I(1), I(3)}, Set);
  // Same elements, different shapes: the structure decides.
  EXPECT_FALSE(generic_equal(asc, shuffled));
  EXPECT_NE(generic_compare(Tree_c(asc), Tree_c(shuffled)), 0);
  EXPECT_TRUE(generic_equal(Tree_c(asc), Tree_c(Tab_tree::list_to_ctree({I(1), I(2), I(3)}, Set))));
  EXPECT_LT(tree_detail::generic_compare(tab_tree{}, asc.tree), 0);
}

// Util's list functions reach the model's overloads by argument lookup.
TEST(GenericOrder, FoundFromUtilTemplates) {
  const std::vector<Tabment> a{I(1), Tuple_t({S("x")})};
  const std::vector<Tabment> b{I(1), Tuple_t({S("y")})};
  EXPECT_EQ(Util::generic_compare(a, b), -1);
  EXPECT_FALSE(Util::generic_equal(a, b));
  const dtd d1{{"TABMENT", Inj("A")}};
  const dtd d2{{"TABMENT", Coll_s(Set, Inj("A"))}};
  EXPECT_EQ(Util::generic_compare(d1, d2), -1);
  EXPECT_TRUE(Util::generic_equal(d1, dtd{{"TABMENT", Inj("A")}}));
  EXPECT_FALSE(Util::generic_equal(std::vector<Tabment>{F(std::nan(""))}, std::vector<Tabment>{F(std::nan(""))}));
  EXPECT_EQ(Util::generic_compare(std::vector<collsym>{Bag}, std::vector<collsym>{Set}), 1);
}

Tabment nested_tags(int depth) {
  Tabment t = I(1);
  for (int i = 0; i < depth; ++i) t = Tag0("a", t);
  return t;
}

Tabment nested_sets(int depth) {
  Tabment t = I(1);
  for (int i = 0; i < depth; ++i) t = Coll_t(Set, Inj("X"), Tree_c(ctree{2, Set, Tab_tree::list_to_ctree({I(0), t}, Set).tree}));
  return t;
}

// Deep data from outside ends the walk with Stack_overflow instead of
// overflowing the stack, and is freed without deep recursion.
TEST(DeepData, WalksAreBounded) {
  const Tabment ok_a = nested_tags(1000);
  const Tabment ok_b = nested_tags(1000);
  EXPECT_EQ(generic_compare(ok_a, ok_b), 0);
  EXPECT_EQ(Cmp_tab::cmp_tabment(ok_a, ok_b), 0);

  const Tabment deep_a = nested_tags(1'000'000);
  const Tabment deep_b = nested_tags(1'000'000);
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { generic_compare(deep_a, deep_b); }), "generic_compare");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { generic_equal(deep_a, deep_b); }), "generic_compare");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Cmp_tab::cmp_tabment(deep_a, deep_b); }), "cmp_tabment");

  const Tabment sets_a = nested_sets(2 * max_depth);
  const Tabment sets_b = nested_sets(2 * max_depth);
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Cmp_tab::cmp_tabment(sets_a, sets_b); }), "cmp_tabment");

  Tabment tuples = I(1);
  for (int i = 0; i < 2 * max_depth; ++i) tuples = Tuple_t({tuples});
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Tab_tree::type_t(tuples); }), "type_t");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Cmp_tab::ppflat(tuples); }), "ppflat");
}

// The walk that f ends with Stack_overflow on a thread with a small stack
// (1 MiB: small enough that the walks' levels below the depth limit need
// more of it than is left above its reserve, however lean their frames).
std::string overflow_on_small_stack(const std::function<void()>& f) {
  return test_builders::text_of_failure<Stack_overflow>([&] { test_builders::on_stack(std::size_t{1} << 20, f); });
}

// A thread with a small stack stops before its stack runs out.
TEST(DeepData, SmallStacksAreRespected) {
  const Tabment a = nested_sets(max_depth - 1);
  const Tabment b = nested_sets(max_depth - 1);
  EXPECT_EQ(overflow_on_small_stack([&] { Cmp_tab::cmp_tabment(a, b); }), "cmp_tabment");
  EXPECT_EQ(overflow_on_small_stack([&] { generic_compare(a, b); }), "generic_compare");
}

// A tuple's members live in its own node and read like a constant list:
// the same handles (the same nodes) as given, in order, for 0, 1 and many.
TEST(TupleMembers, ReadInPlace) {
  const Tabment a = I(1), b = S("x"), c = F(2.5);
  std::vector<Tabment> many;
  for (int i = 0; i < 100; ++i) many.push_back(I(i));
  const std::vector<std::vector<Tabment>> cases{{}, {a}, {a, b, c}, many};
  for (const std::vector<Tabment>& given : cases) {
    SCOPED_TRACE(given.size());
    const Tabment made[] = {Tuple_t(given), Tuple_t(std::vector<Tabment>(given)), Tuple_t(Tuple_t(given).tuple())};
    for (const Tabment& t : made) {
      const tuple_members& m = t.tuple();
      EXPECT_EQ(&m, &t.tuple());  // read in place, not a copy
      ASSERT_EQ(m.size(), given.size());
      EXPECT_EQ(m.empty(), given.empty());
      EXPECT_EQ(m.end() - m.begin(), static_cast<std::ptrdiff_t>(given.size()));
      std::size_t i = 0;
      for (const Tabment& x : m) EXPECT_EQ(x.node(), given[i++].node());
      i = given.size();
      for (auto it = m.rbegin(); it != m.rend(); ++it) EXPECT_EQ(it->node(), given[--i].node());
      if (!given.empty()) {
        EXPECT_EQ(m.front().node(), given.front().node());
        EXPECT_EQ(m.back().node(), given.back().node());
        EXPECT_EQ(&m[0], m.data());
      }
      const std::vector<Tabment> copy(m);
      EXPECT_TRUE(generic_equal(Tuple_t(copy), t));
      EXPECT_EQ(m.vec().size(), given.size());
    }
  }
  const Tabment t = Tuple_t({a, b});
  const Tabment same = t;
  EXPECT_EQ(same.node(), t.node());
  EXPECT_NE(Tuple_t(t.tuple()).node(), t.node());
  EXPECT_NE(Cmp_tab::cmp_tabment(Tuple_t({a, b}), Tuple_t({a, c})), 0);
  EXPECT_EQ(generic_compare(Tuple_t({}), Tuple_t({a})), -1);
  EXPECT_EQ(test_builders::text_of_failure<Never>([&] { (void)a.tuple(); }),
            "Types: Tabment accessor on wrong constructor");
  EXPECT_EQ(test_builders::text_of_failure<Never>([&] { (void)Empty_t.tuple(); }),
            "Types: Tabment accessor on wrong constructor");
}

// A tuple holds its members while it lives and lets go of them when it dies;
// a long chain of tuples (and of tags and alternates between them) is freed
// in bounded stack, on a thread with a small stack too.
TEST(TupleMembers, HeldAndFreed) {
  const Tabment shared = S("a text long enough to live on the heap");
  const auto holders = [&] { return shared.node()->rc_.load(); };
  {
    const Tabment t = Tuple_t({shared, shared, I(3)});
    const Tabment u = Tuple_t(t.tuple());
    EXPECT_EQ(holders(), 5u);
  }
  EXPECT_EQ(holders(), 1u);

  test_builders::on_stack(std::size_t{2} << 20, [&] {
    Tabment t = shared;
    for (int i = 0; i < 1'000'000; ++i) {
      switch (i % 3) {
        case 0: t = Tuple_t({I(i), t}); break;
        case 1: t = Tag0("T", Tuple_t({t})); break;
        default: t = Alternate_t({Inj("A")}, t); break;
      }
    }
    EXPECT_EQ(holders(), 2u);
    // Sets nested in sets: each level's contents a tree of its own.
    Tabment sets = shared;
    for (int i = 0; i < 200'000; ++i)
      sets = Coll_t(Set, Inj("X"), Tree_c(ctree{2, Set, Tab_tree::list_to_ctree({I(0), sets}, Set).tree}));
    EXPECT_EQ(holders(), 3u);
    sets = Empty_t;
    EXPECT_EQ(holders(), 2u);
  });
  EXPECT_EQ(holders(), 1u);
}

// A tag and its element made in one block read, compare and print as the
// two nodes they stand for, and the block lives as long as either of them:
// the element may outlive its tag and the other way round.
TEST(TagWithElement, OneBlockForBoth) {
  const shared_name name("SPALTE");
  const std::string text = "a text long enough to live on the heap";
  const Tabment apart = Tag0(name, S(text));
  Tabment el;
  {
    const Tabment both = Tag0_el(name, String_v(text));
    ASSERT_EQ(both.kind(), tbt_kind::Tag0);
    EXPECT_EQ(both.tag_name(), "SPALTE");
    // The name's number: one text, one number; a plain tag's name holds none.
    EXPECT_NE(both.tag_name_no(), 0);
    EXPECT_EQ(both.tag_name_no(), Tag0_el(shared_name("SPALTE"), String_v("x")).tag_name_no());
    EXPECT_NE(both.tag_name_no(), Tag0_el(shared_name("SPALTE2"), String_v("x")).tag_name_no());
    EXPECT_EQ(Tag0("SPALTE", S(text)).tag_name_no(), 0);
    EXPECT_EQ(both.tag_tbt().el().as_text(), text);
    EXPECT_TRUE(generic_equal(both, apart));
    EXPECT_EQ(Cmp_tab::cmp_tabment(both, apart), 0);
    el = both.tag_tbt();  // held past the tag
  }
  EXPECT_EQ(el.el().as_text(), text);
  EXPECT_EQ(el.node()->rc_.load(), 1u);
  el = Tabment();
  {
    Tabment tag = Tag0_el(name, Int_v(Velk_int::big_int_of_int(7)));
    const Tabment inner = tag.tag_tbt();
    tag = Tabment();  // the tag goes first, the element stays
    EXPECT_TRUE(generic_equal(inner, I(7)));
  }
  // Many of them in a tuple and a set, freed with it.
  std::vector<Tabment> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(Tuple_t({Tag0_el(name, Int_v(Velk_int::big_int_of_int(i))), apart}));
  const Tabment t = Tuple_t(std::move(rows));
  EXPECT_EQ(t.tuple().size(), 1000u);
}

}  // namespace

namespace {

// Elements whose value needs no record live in their handle: no node, no
// counts, and they answer, compare and print as the elements they stand
// for. Every other element keeps its node. Held and node elements of equal
// values (an integer held and the same integer kept as written) compare
// alike.
TEST(HeldElements, IntegersAndTruthValuesTakeNoNode) {
  const struct {
    value v;
    bool held;
  } cases[] = {
      {Int_v(Velk_int::big_int_of_int(0)), true},
      {Z("4611686018427387903"), true},
      {Z("-4611686018427387904"), true},
      {Z("4611686018427387904"), false},
      {Z("-0042"), false},
      {Bool_v(true), true},
      {Bool_v(false), true},
      {Bar, false},
      {Float_v(1.5), false},
      {Ratio_v(Velk_int::big_int_of_int(1), Velk_int::big_int_of_int(3)), false},
      {String_v("x"), false},
      {Stringi_v("x"), false},
      {Onr_v("1.2"), false},
  };
  const shared_name name("N");
  for (const auto& c : cases) {
    const int k = static_cast<int>(c.v.kind());
    const Tabment e = El_tab(c.v);
    EXPECT_EQ(e.is_held(), c.held) << k;
    EXPECT_EQ(e.kind(), tbt_kind::El_tab) << k;
    EXPECT_EQ(e.el().kind(), c.v.kind()) << k;
    EXPECT_EQ(generic_compare(e.el(), c.v), 0) << k;
    EXPECT_EQ(e.handles(), c.held ? 0u : 1u) << k;
    {
      // Copies of a held element are the same element and count nothing.
      Tabment copy = e;
      const Tabment second = El_tab(c.v);
      EXPECT_EQ(copy.node() == second.node(), c.held) << k;
      EXPECT_EQ(e.handles(), c.held ? 0u : 2u) << k;
      EXPECT_EQ(Cmp_tab::cmp_tabment(copy, second), 0) << k;
      Tabment moved = std::move(copy);
      EXPECT_EQ(copy.kind(), tbt_kind::Empty_t) << k;
      EXPECT_EQ(moved.node(), e.node()) << k;
    }
    EXPECT_EQ(e.handles(), c.held ? 0u : 1u) << k;
    const Tabment tag = Tag0_el(name, c.v);
    EXPECT_EQ(tag.tag_name(), "N");
    EXPECT_EQ(tag.tag_tbt().is_held(), c.held) << k;
    EXPECT_TRUE(generic_equal(tag, Tag0("N", e)) || c.v.kind() == value_kind::Float_v) << k;
    EXPECT_EQ(generic_compare(tag, Tag0("N", e)), 0) << k;
    EXPECT_FALSE(e.coll_knows(coll_facts::value_rows));
    EXPECT_EQ(test_builders::text_of_failure<Never>([&] { (void)e.tag_name(); }),
              "Types: Tabment accessor on wrong constructor");
    EXPECT_EQ(test_builders::text_of_failure<Never>([&] { (void)e.tuple(); }),
              "Types: Tabment accessor on wrong constructor");
  }
  EXPECT_EQ(test_builders::text_of_failure<Never>([&] { (void)Empty_t.el(); }),
            "Types: Tabment accessor on wrong constructor");
  EXPECT_EQ(truth_el(true).node(), El_tab(Bool_v(true)).node());
  EXPECT_TRUE(truth_el(false).el().kind() == value_kind::Bool_v && !truth_el(false).el().as_bool());

  // Held against node elements, and their order among each other.
  const Tabment held = I(-42), written = El_tab(Z("-0042")), big = El_tab(Z("4611686018427387904"));
  EXPECT_EQ(Cmp_tab::cmp_tabment(held, written), Cmp_tab::cmp_value(held.el(), written.el()));
  EXPECT_EQ(Cmp_tab::cmp_tabment(written, held), -Cmp_tab::cmp_tabment(held, written));
  EXPECT_EQ(Cmp_tab::cmp_tabment(held, El_tab(Z("-42"))), 0);
  EXPECT_FALSE(generic_equal(held, written));
  EXPECT_LT(Cmp_tab::cmp_tabment(held, big), 0);
  EXPECT_GT(Cmp_tab::cmp_tabment(big, I(4611686018427387903)), 0);
  EXPECT_LT(Cmp_tab::cmp_tabment(truth_el(false), truth_el(true)), 0);

  // A tuple of held elements holds them by value; Tag0_el of one is a plain
  // tag holding the element.
  const Tabment row = Tuple_t({Tag0_el(name, Int_v(Velk_int::big_int_of_int(7))), Tag0_el(name, Bool_v(true)), I(3)});
  EXPECT_EQ(row.tuple()[0].tag_tbt().el().as_int(), Velk_int::big_int_of_int(7));
  EXPECT_TRUE(row.tuple()[1].tag_tbt().el().as_bool());
  EXPECT_TRUE(row.tuple()[2].is_held());
  EXPECT_TRUE(generic_equal(row, Tuple_t({Tag0("N", I(7)), Tag0("N", El_tab(Bool_v(true))), I(3)})));
}

// A tag of a short shared name holding an element without a node holds the
// name's number instead of the name: it reads, compares and is freed as any
// other tag. Long names, and tags of other elements, keep their name.
TEST(HeldElements, TagsOfNumberedNames) {
  const std::string long_name(numbered_name_bytes + 1, 'L');
  for (const std::string& n : {std::string("SPALTE"), std::string(), long_name}) {
    const shared_name name(n), again(n);
    const Tabment a = Tag0_el(name, Int_v(Velk_int::big_int_of_int(-3)));
    const Tabment b = Tag0(again, truth_el(true));
    const Tabment c = Tag0_el(name, String_v("kept in a node"));
    EXPECT_EQ(a.node()->name_no != 0, n.size() <= numbered_name_bytes) << n.size();
    EXPECT_EQ(a.node()->name_no, b.node()->name_no);  // one number per text
    EXPECT_EQ(c.node()->name_no, 0);
    for (const Tabment* t : {&a, &b, &c}) EXPECT_EQ(t->tag_name(), n);
    EXPECT_TRUE(generic_equal(a, Tag0(n, I(-3))));
    EXPECT_EQ(Cmp_tab::cmp_tabment(b, Tag0(n, truth_el(true))), 0);
    EXPECT_TRUE(a.tag_tbt().is_held());
    EXPECT_EQ(a.handles(), 1u);
  }
}

// Runs on several workers number the same names at once (the table of
// numbered names is the process's own): every tag reads back its name, and
// one text gets one number.
TEST(HeldElements, NamesNumberedByManyThreadsAtOnce) {
  constexpr int threads = 8, names = 200;
  std::vector<std::vector<Tabment>> made(threads);
  std::vector<std::thread> workers;
  for (int k = 0; k < threads; ++k)
    workers.emplace_back([&made, k] {
      for (int i = 0; i < names; ++i) {
        const shared_name name("PARALLEL_" + std::to_string((i + k * 7) % names));
        made[k].push_back(Tag0_el(name, Int_v(Velk_int::big_int_of_int(i))));
      }
    });
  for (std::thread& w : workers) w.join();
  std::vector<uint16_t> number(names, 0);
  for (int k = 0; k < threads; ++k)
    for (int i = 0; i < names; ++i) {
      const int n = (i + k * 7) % names;
      const Tabment& t = made[k][static_cast<std::size_t>(i)];
      EXPECT_EQ(t.tag_name(), "PARALLEL_" + std::to_string(n));
      ASSERT_NE(t.node()->name_no, 0);
      if (number[n] == 0) number[n] = t.node()->name_no;
      EXPECT_EQ(t.node()->name_no, number[n]);
    }
}

// Counts taken by hand work on any handle's word: a node's count goes up
// and down, a held element's word counts nothing, and the last count given
// back frees the node.
TEST(HeldElements, CountsByHand) {
  for (const Tabment& t : {I(5), S("a text long enough to live on the heap"), Empty_t}) {
    const uintptr_t w = t.word();
    const uint32_t before = t.handles();
    Tabment::add_counts(w, 3);
    EXPECT_EQ(t.handles(), Tabment::is_node(w) ? before + 3 : 0u);
    {
      Tabment a = Tabment::adopt(w);
      EXPECT_EQ(a.node(), t.node());
      EXPECT_EQ(a.release(), w);
      EXPECT_EQ(a.kind(), tbt_kind::Empty_t);
    }
    Tabment::drop_counts(w, 3);
    EXPECT_EQ(t.handles(), before);
    t.prefetch();
    Tabment::prefetch(w, true);
  }
  Tabment own = S("freed by the last count");
  const uintptr_t w = own.release();
  Tabment::add_counts(w, 1);
  Tabment::drop_counts(w, 2);  // under the sanitizers: no leak, no use after free
}

}  // namespace

namespace {

// A row of tags keeps its members' names and elements in its own node: its
// members read, compare and print as the tags they stand for, a member held
// past its row keeps the row's node (and so its element) alive, and the
// elements' own nodes are let go with the last of them.
TEST(RowsOfTags, ReadAsTagsAndLiveAsLongAsAMember) {
  const shared_name a("ROW_A"), b("ROW_B"), c("ROW_C");
  const uint16_t names[] = {a.number(), b.number(), c.number()};
  ASSERT_NE(names[0], 0);
  const Tabment text = S("a text long enough to live on the heap");
  const auto text_holders = [&] { return text.node()->rc_.load(); };
  const Tabment plain = Tuple_t({Tag0("ROW_A", I(-7)), Tag0("ROW_B", text), Tag0("ROW_C", truth_el(false))});
  Tabment kept;
  {
    std::vector<Tabment> elems{I(-7), text, truth_el(false)};
    const Tabment row = Tag_row_moved(names, elems);
    EXPECT_TRUE(elems.empty());
    ASSERT_EQ(row.kind(), tbt_kind::Tuple_t);
    ASSERT_EQ(row.tuple().size(), 3u);
    for (const Tabment& m : row.tuple()) {
      EXPECT_TRUE(m.is_member_tag());
      EXPECT_FALSE(m.is_held());
      EXPECT_EQ(m.kind(), tbt_kind::Tag0);
      EXPECT_THROW(m.el(), Never);
      EXPECT_THROW(m.coll_sym(), Never);
    }
    EXPECT_EQ(row.tuple()[1].tag_name(), "ROW_B");
    EXPECT_EQ(row.tuple()[1].tag_tbt().node(), text.node());
    EXPECT_TRUE(generic_equal(row, plain));
    EXPECT_EQ(Cmp_tab::cmp_tabment(row, plain), 0);
    EXPECT_EQ(Cmp_tab::cmp_tabment(row.tuple()[0], Tag0("ROW_A", I(-6))), -1);
    EXPECT_EQ(text_holders(), 3u);
    kept = row.tuple()[1];  // a member outlives its row
    const Tabment again = Tuple_t(row.tuple());
    EXPECT_TRUE(again.tuple()[0].is_member_tag());
    EXPECT_TRUE(generic_equal(again, row));
  }
  EXPECT_EQ(kept.tag_name(), "ROW_B");
  EXPECT_EQ(kept.tag_tbt().el().as_text(), text.el().as_text());
  EXPECT_EQ(text_holders(), 3u);
  kept = Tabment();
  EXPECT_EQ(text_holders(), 2u);
}

// Pairs of tags of numbered names (made by readers, or members of rows of
// tags) become rows of tags; a pair with any other member stays a tuple of
// its members.
TEST(RowsOfTags, MadeFromNumberedTags) {
  const shared_name a("ROW_A"), b("ROW_B");
  const Tabment x = Tag0_el(a, Int_v(Velk_int::big_int_of_int(1)));
  const Tabment y = Tag0_el(b, String_v("a text long enough to live on the heap"));
  const Tabment row = Tuple_t({x, y});
  EXPECT_TRUE(row.tuple()[0].is_member_tag() && row.tuple()[1].is_member_tag());
  EXPECT_TRUE(generic_equal(row, Tuple_t({Tag0("ROW_A", I(1)), y})));
  const Tabment mixed = Tuple_t({row.tuple()[0], Tag0("OTHER", I(2))});
  EXPECT_TRUE(mixed.tuple()[0].is_member_tag());  // a member kept as it is
  EXPECT_FALSE(mixed.tuple()[1].is_member_tag());
  EXPECT_EQ(mixed.tuple()[0].node(), row.tuple()[0].node());
  // Many rows in a list, freed with it (under the sanitizers: no leak).
  const uint16_t names[] = {a.number(), b.number()};
  std::vector<Tabment> rows, elems;
  for (int i = 0; i < 100000; ++i) {
    elems.push_back(I(i));
    elems.push_back(y.tag_tbt());
    rows.push_back(Tag_row_moved(names, elems));
  }
  const Tabment list = Coll_t(List, Empty_s, List_c(clist{100000, std::move(rows)}));
  EXPECT_EQ(list.coll_contents().list().elems[99999].tuple()[0].tag_tbt().el().as_int(),
            Velk_int::big_int_of_int(99999));
}

// Counts taken by hand on a member's word count its row.
TEST(RowsOfTags, CountsByHand) {
  const shared_name a("ROW_A"), b("ROW_B");
  const uint16_t names[] = {a.number(), b.number()};
  std::vector<Tabment> elems{I(1), I(2)};
  Tabment row = Tag_row_moved(names, elems);
  const uintptr_t w = row.tuple()[1].word();
  Tabment::add_counts(w, 2);
  EXPECT_EQ(row.handles(), 3u);
  Tabment::prefetch(w);
  row = Tabment();  // the counts by hand keep the row
  Tabment m = Tabment::adopt(w);
  EXPECT_EQ(m.tag_name(), "ROW_B");
  EXPECT_TRUE(generic_equal(m.tag_tbt(), I(2)));
  Tabment::drop_counts(w, 1);
}

// A row made in place (Tag_row_maker) is the row Tag_row_moved makes of the
// same elements, of two members (names beside the count) or more; a row
// given up lets go of the elements made so far, and its block serves the
// next row.
TEST(RowsOfTags, MadeInPlace) {
  const shared_name a("ROW_A"), b("ROW_B"), c("ROW_C");
  const uint16_t names[] = {a.number(), b.number(), c.number()};
  const Tabment text = S("a text long enough to live on the heap");
  const auto text_holders = [&] { return text.node()->rc_.load(); };
  for (const std::size_t n : {std::size_t{2}, std::size_t{3}}) {
    const std::vector<Tabment> cells{I(-7), text, truth_el(true)};
    std::vector<Tabment> elems(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(n));
    const Tabment moved = Tag_row_moved(names, elems);
    Tag_row_maker maker(n, names);
    Tabment* e = maker.begin();
    ::new (static_cast<void*>(e)) Tabment(I(-7));
    ::new (static_cast<void*>(e + 1)) Tabment(text);
    EXPECT_EQ(text_holders(), 4u);  // text, cells, moved and the place
    maker.drop(2);  // given up: the place's count is given back
    EXPECT_EQ(text_holders(), 3u);
    e = maker.begin();
    for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(e + i)) Tabment(cells[i]);
    const Tabment row = maker.seal();
    EXPECT_TRUE(generic_equal(row, moved));
    EXPECT_EQ(Cmp_tab::cmp_tabment(row, moved), 0);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(row.tuple()[i].is_member_tag());
      EXPECT_EQ(row.tuple()[i].tag_name_no(), names[i]);
      EXPECT_EQ(row.tuple()[i].tag_name(), moved.tuple()[i].tag_name());
    }
    EXPECT_EQ(row.tuple()[1].tag_tbt().node(), text.node());
    EXPECT_EQ(text_holders(), 4u);  // text, cells, moved and row
  }
  EXPECT_EQ(text_holders(), 1u);
  EXPECT_THROW(Tag_row_maker(1, names), Invalid_argument);
}

// The typed keys read a row of tags off its elements in place: they take or
// refuse rows, and order them, as they do the same rows made of tag nodes,
// and as the Tabment order does.
TEST(RowsOfTags, TypedKeysAsOfTagNodes) {
  const shared_name a("ROW_A"), b("ROW_B"), c("ROW_C");
  const auto row = [](std::vector<uint16_t> names, std::vector<Tabment> elems) {
    return Tag_row_moved(names.data(), elems);
  };
  const auto as_tag_nodes = [](const Tabment& r) {
    std::vector<Tabment> l;
    for (const Tabment& m : r.tuple()) l.push_back(Tag0(std::string(m.tag_name()), m.tag_tbt()));
    return Tuple_t(std::move(l));
  };
  const uint16_t A = a.number(), B = b.number(), C = c.number();
  std::vector<Tabment> good;
  for (int i = 0; i < 40; ++i)
    good.push_back(row({A, B, C}, {I(i % 7 - 3), S(i % 2 ? "x" + std::to_string(i % 5) : "X" + std::to_string(i % 3)),
                                   F(i % 4 * 0.5 - 0.5)}));
  const auto with = [&good](Tabment x) {
    std::vector<Tabment> l = good;
    l.insert(l.begin() + 17, std::move(x));
    return l;
  };
  // The same rows of three tag nodes of numbered names, as a reader makes
  // rows of more than two cells.
  const auto numbered = [&](const Tabment& r, const shared_name& last) {
    const auto& m = r.tuple();
    return Tuple_t({Tag0_el(a, m[0].tag_tbt().el()), Tag0_el(b, m[1].tag_tbt().el()), Tag0_el(last, m[2].tag_tbt().el())});
  };
  std::vector<Tabment> cells;
  for (const Tabment& r : good) cells.push_back(numbered(r, c));
  const auto among_cells = [&cells](Tabment x) {
    std::vector<Tabment> l = cells;
    l.insert(l.begin() + 5, std::move(x));
    return l;
  };
  const Tabment other_names = row({A, C, B}, {I(1), S("x"), F(1.0)});
  const struct {
    const char* what;
    std::vector<Tabment> rows;
    bool keyed;
  } cases[] = {
      {"rows of tags", good, true},
      {"a row of tag nodes among them", with(as_tag_nodes(good[3])), true},
      {"a row of other names", with(other_names), false},
      {"a text where integers are", with(row({A, B, C}, {S("1"), S("x"), F(1.0)})), false},
      {"a tuple where a value is", with(row({A, B, C}, {I(1), Tuple_t({I(1), I(2)}), F(1.0)})), false},
      {"tag nodes of numbered names", cells, true},
      {"a row of tags among them", among_cells(good[7]), true},
      {"tag nodes of another numbered name", among_cells(numbered(good[7], a)), false},
      {"an integer beyond 63 bits", with(row({A, B, C}, {El_tab(Int_v(Velk_int::big_int_of_string("123456789012345678901234567890"))), S("x"), F(1.0)})), false},
  };
  const std::size_t places[] = {2, 0};
  for (const auto& k : cases) {
    std::vector<Tabment> plain;
    for (const Tabment& r : k.rows) plain.push_back(as_tag_nodes(r));
    const auto keys = Cmp_rows::row_keys::of(k.rows);
    const auto plain_keys = Cmp_rows::row_keys::of(plain);
    const auto by_places = Cmp_rows::row_keys::of_places(k.rows, places);
    const auto plain_by_places = Cmp_rows::row_keys::of_places(plain, places);
    ASSERT_EQ(keys.has_value(), k.keyed) << k.what;
    ASSERT_EQ(plain_keys.has_value(), k.keyed) << k.what;
    ASSERT_EQ(by_places.has_value(), k.keyed) << k.what;
    ASSERT_EQ(plain_by_places.has_value(), k.keyed) << k.what;
    // The rows in two lists, either way round, keyed as the one list.
    const auto half = static_cast<std::ptrdiff_t>(k.rows.size() / 2);
    const std::vector<Tabment> front(k.rows.begin(), k.rows.begin() + half), back(k.rows.begin() + half, k.rows.end());
    const auto two = Cmp_rows::row_keys::of(front, back);
    ASSERT_EQ(two.has_value(), k.keyed) << k.what;
    ASSERT_EQ(Cmp_rows::row_keys::of(back, front).has_value(), k.keyed) << k.what;
    ASSERT_EQ(Cmp_rows::row_keys::of({}, k.rows).has_value(), k.keyed) << k.what;
    if (!k.keyed) continue;
    for (std::size_t i = 0; i < k.rows.size(); ++i)
      for (std::size_t j = 0; j < k.rows.size(); ++j) {
        const int sign = Cmp_tab::cmp_tabment(k.rows[i], k.rows[j]);
        EXPECT_EQ(keys->cmp(i, j), (sign > 0) - (sign < 0)) << k.what << " " << i << " " << j;
        EXPECT_EQ(plain_keys->cmp(i, j), keys->cmp(i, j)) << k.what;
        EXPECT_EQ(by_places->cmp(i, j), plain_by_places->cmp(i, j)) << k.what;
        EXPECT_EQ(two->cmp(i, j), keys->cmp(i, j)) << k.what;
      }
  }
}

}  // namespace

// The lists are built at their first use, once, even when several threads
// ask at the same moment: every caller sees the same objects.
TEST(SharedLists, BuiltOnceOnFirstUse) {
  constexpr int n = 8;
  std::vector<const void*> paths(n), schemes(n), names(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      paths[i] = empty_mpath().get();
      schemes[i] = base_schemes().data();
      names[i] = mixe_base_types().data();
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(paths[i], empty_mpath().get());
    EXPECT_EQ(schemes[i], base_schemes().data());
    EXPECT_EQ(names[i], mixe_base_types().data());
  }
}
