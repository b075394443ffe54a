// The set algebra: value equality and atomic values, membership and
// inclusion, difference, any-collections, union, flattening, product and
// intersection, and the one-pass forms of the union chains and of the
// matching of elements against the step-by-step rules they stand for.
#include "core/tab_oper/sets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "../test_builders.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/sets_detail.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/types/contents.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}
std::string quiet_fehler_of(const std::function<void()>& f) {
  return test_builders::quiet_text_of_failure(f, "");
}

const scheme Z_s = I("ZAHL");
Tabment S(std::vector<Tabment> l) { return Tr(Set, Z_s, l); }
Tabment B(std::vector<Tabment> l) { return Tr(Bag, Z_s, l); }
Tabment L(std::vector<Tabment> l) { return Li(Z_s, std::move(l)); }

// The symbol the union operator passes: that of the left collection when
// both are collections (or both tagged collections), List otherwise.
Tabment union_op(const Tabment& a, const Tabment& b) {
  const auto tagged_coll = [](const Tabment& t) {
    return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Coll_t;
  };
  if (a.kind() == tbt_kind::Coll_t && b.kind() == tbt_kind::Coll_t)
    return union_t_def1(a.coll_sym(), a, b);
  if (tagged_coll(a) && tagged_coll(b))
    return union_t_def1(a.tag_tbt().coll_sym(), a.tag_tbt(), b.tag_tbt());
  return union_t_def1(List, a, b);
}

// ------------------------------------------------------- equality

TEST(EqVT, ComparesValuesBothWaysAndStructuresInStep) {
  struct Case {
    const char* name;
    Tabment a, b;
    bool want;
  };
  const std::vector<Case> cases = {
      {"int and float", Z(2), P(2.0), true},
      {"texts in other case", Txt("Haus"), Txt("haus"), true},
      {"words in other case", W("Haus"), W("haus"), false},
      {"text and word", Txt("Haus"), W("haus"), true},
      {"tags ignored", Tg("a", Z(1)), Tg("b", Z(1)), true},
      {"tag and bare", Tg("a", Z(1)), Z(1), true},
      {"empty and tagged empty", Empty_t, Tg("a", Empty_t), true},
      {"empty and empty collection", Empty_t, L({}), false},
      {"empty and alternate", Empty_t, Al({Z_s}, Z(1)), false},
      {"tuples of other lengths", Tu({Z(1), Z(2)}), Tu({Z(1)}), false},
      {"set and list ascending", S({Z(2), Z(1)}), L({Z(1), Z(2)}), true},
      {"set and list descending", S({Z(2), Z(1)}), L({Z(2), Z(1)}), false},
      {"bag twice and list", B({Z(1), Z(1)}), L({Z(1), Z(1)}), true},
      {"collections of other sizes", L({Z(1)}), L({Z(1), Z(2)}), false},
  };
  for (const Case& k : cases) EXPECT_EQ(eq_v_t(k.a, k.b), k.want) << k.name;
  EXPECT_THROW(eq_v_t(R(1, 2), Txt("a")), Type_mis);
  EXPECT_EQ(fehler_of([] { eq_v_t(Z(1), Tu({Z(1), Z(2)})); }), "eq_v_t nicht definiert");
  // Every pair of a tuple is compared: an unequal pair does not hide a
  // pair that cannot be compared.
  EXPECT_EQ(fehler_of([] {
              eq_v_t(Tu({Z(1), Z(1)}), Tu({Tu({Z(1), Z(1)}), Z(2)}));
            }),
            "eq_v_t nicht definiert");
}

TEST(AtomicValue, StripsTagsAndSingleTuplesAndListsCollections) {
  EXPECT_EQ(str(atomic_value(Tu({Tg("a", Z(5))}))), "5");
  EXPECT_EQ(str(atomic_value(S({Tu({Tg("x", Z(1))})}))), "List(E){1}");
  EXPECT_EQ(str(atomic_value(Tu({Tg("a", Z(1)), Tu({Txt("b")})}))), "[1; \"b\"]");
  Trace::flush();
  testing::internal::CaptureStderr();
  EXPECT_EQ(fehler_of([] {
              atomic_value(Tu({Z(1), Al({Z_s, I("TEXT")}, Z(1))}));
            }),
            "unzulaessiges Argument fuer atomic_value");
  Trace::flush();
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Tab_tree::count(get_atomic_value_tree(B({Z(3), Z(3)}))), 1);
  EXPECT_TRUE(Tab_tree::is_empty(get_atomic_value_tree(Empty_t)));
  EXPECT_EQ(fehler_of([] { get_atomic_value_tree(Z(1)); }),
            "unzulaessiges Argument fuer atomic_valuestree");
}

// ------------------------------------------- membership and inclusion

TEST(Inclusion, SetBagAndListInclusion) {
  const tabments one_twice{Z(1), Z(1)}, one{Z(1)}, l123{Z(1), Z(2), Z(3)};
  EXPECT_TRUE(inclu_set_t(one_twice, one));
  EXPECT_FALSE(inclu_bag_t(one_twice, one));
  EXPECT_TRUE(inclu_list_t({Z(1), Z(3)}, l123));
  EXPECT_FALSE(inclu_list_t({Z(3), Z(1)}, l123));
  EXPECT_FALSE(inclu_list_t(one_twice, {Z(1), Z(2)}));
  for (const auto& f : {inclu_set_t, inclu_bag_t, inclu_list_t}) {
    EXPECT_TRUE(f({}, {}));
    EXPECT_TRUE(f({}, l123));
    EXPECT_FALSE(f(one, {}));
  }
  EXPECT_TRUE(mem_set_t(Z(2), {Z(1), P(2.0)}));
  EXPECT_TRUE(mem_set_t(Txt("a"), {Txt("A")}));
  EXPECT_EQ(str(Li(Z_s, omit_one_ts(Z(1), {Z(2), Z(1), Z(1)}))), "List(ZAHL){2; 1}");
  EXPECT_TRUE(omit_until_t(Z(9), l123).empty());
  EXPECT_EQ(omit_until_t(Z(1), l123).size(), 2u);
  EXPECT_FALSE(oneinclu_l({}, {Int_v(Strint::one())}));
  EXPECT_FALSE(oneinclu_l_t({Z(1)}, {}));
  EXPECT_TRUE(oneinclu_l_t({Z(3), Z(1)}, {P(1.0)}));
  // A scan stops at its answer: an element it cannot compare fails only
  // when the scan reaches it.
  EXPECT_EQ(fehler_of([] { mem_set_t(Z(1), {Tu({Z(1), Z(2)}), Z(1)}); }), "eq_v_t nicht definiert");
  EXPECT_TRUE(mem_set_t(Z(1), {Z(1), Tu({Z(1), Z(2)})}));
}

// ------------------------------------------------------- difference

TEST(Except, RemovesOneElementPerMatch) {
  EXPECT_EQ(str(except_t_def1(Bag, B({Z(1), Z(1), Z(2)}), L({Z(1)}))), "Bag(ZAHL){1; 2}");
  EXPECT_EQ(str(except_t_def1(Set, S({Z(1), Z(2), Z(3)}), S({Z(2)}))), "Set(ZAHL){1; 3}");
  EXPECT_EQ(str(except_t_def1(List, L({Z(1), Z(2)}), Empty_t)), "_");
  EXPECT_EQ(str(except_t_def1(List, Empty_t, L({Z(1)}))), "_");
  EXPECT_EQ(str(except_t_def1(List, L({Z(1), Z(2)}), L({}))), "List(ZAHL){1; 2}");
  const Tabment one = except_t_def1(List, L({Z(1), Z(2)}), Z(2));
  EXPECT_EQ(str(one), "List(ZAHL){1}");
  EXPECT_EQ(form(one), "O");
  EXPECT_EQ(str(except_t_def1(List, L({Z(1), Z(2)}), P(2.0))), "List(ZAHL){1}");
  EXPECT_EQ(str(except_t_def1(List, Li(I("TEXT"), {Txt("a"), Txt("B")}), Txt("b"))),
            "List(TEXT){\"a\"}");
}

TEST(Ele2coll, MakesCollectionsOfOperands) {
  const Tabment l = L({Z(1), Z(2)});
  EXPECT_EQ(ele2coll_t(l, Set).node(), l.node());
  EXPECT_EQ(str(ele2coll_t(B({Z(1), Z(1)}), Set)), "Set(ZAHL){1; 1}");
  EXPECT_EQ(str(ele2coll_t(Tg("t", l), Set)), "Set(ZAHL){1; 2}");
  EXPECT_EQ(str(ele2coll_t(Li(S1, Z_s, {Z(1)}), Bag)), "Bag(S1(ZAHL)){S1(ZAHL){1}}");
  EXPECT_EQ(str(ele2coll_t(Tg("t", Z(1)), Bag)), "Bag(t){t:1}");
  EXPECT_EQ(str(ele2coll_t(Empty_t, Bag)), "_");
}

TEST(AnyCollections, AppendAndConvert) {
  Tabment any = Coll_t(Any, Mix_s, Empty_c);
  any = unionany_t(any, Txt("a"));
  EXPECT_EQ(form(any), "O");
  any = unionany_t(any, Z(1));
  any = unionany_t(any, Empty_t);
  EXPECT_EQ(str(any), "Any(MIX){\"a\"; 1; _}");
  EXPECT_EQ(fehler_of([] { unionany_t(L({Z(1)}), Z(2)); }), "unionany_t *");
  EXPECT_EQ(fehler_of([] { unionany_t(Tg("t", Coll_t(Any, Mix_s, Empty_c)), Z(2)); }),
            "unionany_t *");

  const Tabment mixed = Coll_t(Any, Mix_s, List_c(clist{2, {Txt("a"), Z(1)}}));
  EXPECT_EQ(str(any2list_t(mixed)), "List(TEXT){\"a\"; 1}");
  EXPECT_EQ(str(any2set_t(mixed)), "Set(MIX){1; \"a\"}");
  EXPECT_EQ(str(any2bag_t(mixed)), "Bag(TEXT){1; \"a\"}");
  const Tabment twice = any2set_t(Coll_t(Any, Mix_s, List_c(clist{2, {Z(4), Z(4)}})));
  EXPECT_EQ(str(twice), "Set(MIX){4}");
  EXPECT_EQ(form(twice), "O");
  EXPECT_EQ(str(any2bag_t(Coll_t(Any, Mix_s, One_c(Z(4))))), "Bag(ZAHL){4}");
  for (const auto& f : {any2list_t, any2set_t, any2bag_t}) {
    EXPECT_EQ(fehler_of([&] { f(L({})); }), "any2list ");
    EXPECT_EQ(fehler_of([&] { f(S({Z(1), Z(2)})); }), "any2list ");
    EXPECT_EQ(fehler_of([&] { f(Z(1)); }), "any2list ");
  }
}

// -------------------------------------------------------------- union

TEST(Union, TheWorkedExamples) {
  check_op2(union_op,
            {
                {"sets", S({Z(1), Z(2)}), S({Z(2), Z(3)}), "Set(ZAHL){1; 2; 3}"},
                {"bags", B({Z(1)}), B({Z(1)}), "Bag(ZAHL){1; 1}"},
                {"lists", L({Z(1), Z(2)}), L({Z(2)}), "List(ZAHL){1; 2; 2}"},
                {"list and set", L({Z(1)}), S({Z(2), Z(1)}), "List(ZAHL){1; 1; 2}"},
                {"set and list", S({Z(3)}), L({Z(2), Z(1)}), "Set(ZAHL){1; 2; 3}"},
                {"set and value", S({Z(1), Z(2)}), Z(3), "List(ZAHL){1; 2; 3}"},
                {"two values", Z(1), Txt("x"), "List(ZAHL){1; \"x\"}"},
                {"two pairs", Tu({Tg("a", Z(1)), Tg("b", Z(2))}), Tu({Z(3), Z(4)}),
                 "List([a; b]){[a:1; b:2]; [a:3; b:4]}"},
                {"with Empty_t", S({Z(1)}), Empty_t, "Set(ZAHL){1}"},
                {"Empty_t with a collection", Empty_t, S({Z(1), Z(2)}), "List(ZAHL){2; 1}"},
                {"Empty_t twice", Empty_t, Empty_t, "List(E){_}"},
                {"empty scheme", Coll_t(Bag, Empty_s, Empty_c), L({Z(1), Z(2)}), "Bag(ZAHL){1; 2}"},
                {"tagged sets", Tg("x", S({Z(1)})), Tg("y", S({Z(2)})), "Set(ZAHL){1; 2}"},
                {"tagged pairs", Tg("p", Tu({Z(1), Z(2)})), Tg("q", Tu({Z(3), Z(4)})),
                 "List([ZAHL; ZAHL]){[1; 2]; [3; 4]}"},
            });
  // The failures come with their text alone: no dump of the operands on the
  // console.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fehler_of([] { union_op(Empty_t, Z(1)); }), "union_t nicht definiert");
  EXPECT_EQ(fehler_of([] {
              union_op(Tr(Set, Ts({Z_s, Z_s}), {Tu({Z(1), Z(2)})}), S({Z(1)}));
            }),
            "Beide Kollektionen haben unterschiedliche Komponentenanzahlen");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Newname, NamesAfterTheScheme) {
  EXPECT_EQ(str(newname(I("x"), Z(1))), "x:1");
  EXPECT_EQ(str(newname(Z_s, Z(1))), "1");
  EXPECT_EQ(str(newname(Z_s, Tg("y", Z(1)))), "ZAHL:1");
  EXPECT_EQ(str(newname(Cs(List, I("v")), S({Z(2), Z(1)}))), "List(v){v:1; v:2}");
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] {
              newname(Ts({Z_s, Z_s}), Tu({Z(1), Z(2), Z(3)}));
            }),
            "List.map2");
  EXPECT_EQ(quiet_fehler_of([] { newname(Empty_s, Empty_t); }), "newname * * ");
}

TEST(Flatten, UnitesTheElements) {
  const Tabment ll = Li(Cs(List, Z_s), {L({Z(1), Z(2)}), L({Z(3)})});
  EXPECT_EQ(str(flatten_t(ll)), "List(ZAHL){1; 2; 3}");
  EXPECT_EQ(str(flatten_t(Tr(Set, Cs(Set, Z_s), {S({Z(1), Z(2)}), S({Z(2), Z(3)})}))),
            "Set(ZAHL){1; 2; 3}");
  EXPECT_EQ(str(flatten_t(Li(Cs(Set, Z_s), {S({Z(1), Z(2)}), S({Z(2), Z(3)})}))),
            "List(ZAHL){1; 2; 2; 3}");
  const Tabment single = L({Z(5), Z(6)});
  EXPECT_EQ(flatten_t(Li(Cs(List, Z_s), {single})).node(), single.node());
  EXPECT_EQ(str(flatten_t(Li(Cs(List, Cs(List, Z_s)), {}))), "Set(List(ZAHL)){}");
  EXPECT_EQ(str(flatten_t(L({Z(1), Z(2), Z(3)}))), "List(ZAHL){1; 2; 3}");
  EXPECT_EQ(fehler_of([] { flatten_t(Z(1)); }), "flatten_t **");
}

TEST(Cart, PairsInOrder) {
  EXPECT_EQ(str(cart_t_def1(List, L({Z(1), Z(2)}), L({Z(3), Z(4)}))),
            "List([ZAHL; ZAHL]){[1; 3]; [1; 4]; [2; 3]; [2; 4]}");
  EXPECT_EQ(str(cart_t_def1(Set, Tr(Set, Ts({Z_s, Z_s}), {Tu({Z(1), Z(2)})}), S({Z(7), Z(8)}))),
            "Set([ZAHL; ZAHL; ZAHL]){[1; 2; 7]; [1; 2; 8]}");
  EXPECT_EQ(str(cart_t_def1(List, L({}), L({Z(1)}))), "List([ZAHL; ZAHL]){}");
  EXPECT_EQ(str(cart_t_def1(List, L({Z(1)}), Empty_t)), "_");
}

TEST(Intersect, MatchesOneElementEach) {
  EXPECT_EQ(str(intersect_t_def1(Bag, B({Z(1), Z(1), Z(2)}), L({Z(1), Z(1), Z(1)}))),
            "Bag(ZAHL){1; 1}");
  EXPECT_EQ(str(intersect_t_def1(List, L({Z(3), Z(1), Z(2)}), S({Z(1), Z(2)}))),
            "List(ZAHL){1; 2}");
  EXPECT_EQ(str(intersect_t_def1(List, Empty_t, S({Z(1)}))), "_");

  const scheme ab = Ts({I("a"), I("b")});
  const Tabment a =
      Tr(Set, ab, {Tu({Tg("a", Z(1)), Tg("b", Z(2))}), Tu({Tg("a", Z(3)), Tg("b", Z(4))})});
  const Tabment b = Tr(Bag, Ts({Z_s, Z_s}), {Tu({Z(1), Z(2)}), Tu({Z(1), Z(2)})});
  EXPECT_EQ(str(intersect0_t(a, b)), "Set([a; b]){[a:1; b:2]}");
  EXPECT_EQ(fehler_of([] { intersect0_t(Li(S1, Z_s, {Z(1)}), S({Z(1)})); }),
            "unzulaessiges Argument fuer intersect_t");
  EXPECT_EQ(fehler_of([&] { intersect0_t(a, Z(1)); }),
            "unzulaessiges Argument fuer atomic_valuestree");
  EXPECT_EQ(str(intersect0_t(a, Tg("t", Empty_t))), "Set([a; b]){}");
  EXPECT_EQ(str(intersect0_t(Empty_t, a)), "_");
}

// --------------------------------- one-pass forms against the steps

// The rules taken literally: membership and removal scans.
tabments match_by_steps(const tabments& la, const tabments& lb, bool keep) {
  tabments work = lb, r;
  for (const Tabment& h : la) {
    const bool m = mem_set_t(h, work);
    if (m) work = omit_one_ts(h, work);
    if (m == keep) r.push_back(h);
  }
  return r;
}

std::string texts(const tabments& l) { return str(Li(Empty_s, l)); }

// Random rows: integers, texts in both cases, or tagged pairs of them;
// then pairs with decimals (0.0 beside -0.0, NaN), pairs under tags that
// differ from row to row, and pairs with integers beyond 63 bits.
struct Rows {
  std::mt19937_64 rng{7};
  int kind = 0;
  static constexpr int kinds = 6;
  Tabment row() {
    const int n = static_cast<int>(rng() % 6);
    switch (kind) {
      case 0:
        return Z(n);
      case 1:
        return Txt(std::string(1, static_cast<char>((rng() % 2 ? 'a' : 'A') + n)));
      case 3: {
        const double d[] = {0.0, -0.0, 1.5, std::numeric_limits<double>::quiet_NaN()};
        return Tu({Tg("k", Z(n % 3)), Tg("d", P(d[rng() % (rng() % 5 == 0 ? 4 : 3)]))});
      }
      case 4:
        return Tu({Tg(rng() % 4 == 0 ? "j" : "k", Z(n % 3)), Tg("v", Txt(n % 2 ? "x" : "X"))});
      case 5:
        return Tu({Tg("k", n % 2 ? Zs("98765432109876543210") : Z(n % 3)), Tg("v", W(n % 4 ? "w" : "W"))});
      default:
        return Tu({Tg("k", Z(n % 3)), Tg("v", Txt(n % 2 ? "x" : "X"))});
    }
  }
  scheme row_scheme() const {
    return kind == 0 ? Z_s : kind == 1 ? I("TEXT") : Ts({I("k"), I("v")});
  }
  tabments rows(std::size_t n) {
    tabments l;
    for (std::size_t i = 0; i < n; ++i) l.push_back(row());
    return l;
  }
};

TEST(OnePass, MatchingByKeysGivesTheScansAnswer) {
  Rows g;
  for (int kind = 0; kind < Rows::kinds; ++kind) {
    g.kind = kind;
    for (int round = 0; round < 20; ++round) {
      const tabments la = g.rows(g.rng() % 12), lb = g.rows(g.rng() % 12);
      EXPECT_EQ(texts(except_l(la, lb)), texts(match_by_steps(la, lb, false))) << kind;
      EXPECT_EQ(texts(intersect0_l(la, lb)), texts(match_by_steps(la, lb, true))) << kind;
      // The same with the typed keys off (the canonical texts count).
      test_builders::general_way([&] {
        EXPECT_EQ(texts(except_l(la, lb)), texts(match_by_steps(la, lb, false))) << kind;
        EXPECT_EQ(texts(intersect0_l(la, lb)), texts(match_by_steps(la, lb, true))) << kind;
      });
    }
  }
  // Lists the keys cannot serve are scanned: their failures stay.
  EXPECT_EQ(texts(except_l({Z(1), R(1, 2)}, {R(2, 4)})), "List(E){1}");
  EXPECT_EQ(fehler_of([] { except_l({Z(1)}, {Tu({Z(1), Z(2)})}); }), "eq_v_t nicht definiert");
}

TEST(OnePass, UnionChainsGiveTheStepsResultTreeForTree) {
  Rows g;
  for (const collsym c : {Set, Bag, List, Set_minus, AnySet}) {
    for (int kind = 0; kind < 3; ++kind) {
      g.kind = kind;
      for (int round = 0; round < 10; ++round) {
        tabments heads;
        const std::size_t n = 1 + g.rng() % 5;
        for (std::size_t i = 0; i < n; ++i) {
          const tabments l = g.rows(g.rng() % 5);
          heads.push_back(i % 2 ? Li(Bag, g.row_scheme(), l) : Tr(Set, g.row_scheme(), l));
        }
        const Tabment last = g.rng() % 2 ? g.row() : Tr(Bag, g.row_scheme(), g.rows(3));
        Tabment steps = last;
        for (std::size_t i = heads.size(); i-- > 0;) steps = union_t_def1(c, heads[i], steps);
        const Tabment fold = union_fold_t(c, heads, last);
        EXPECT_TRUE(generic_equal(fold, steps)) << sym_text(c) << " " << kind << "\n"
                                                << Types_print::pptbt(fold) << "\n"
                                                << Types_print::pptbt(steps);
      }
    }
  }
}

TEST(OnePass, UnionOfPlainRowsIsTheRuleTakenLiterally) {
  // Rule 3 of the union: the elements of a named after a's scheme, then
  // those of b untagged and named, into a collection by tbtl2tbt.
  Rows g;
  for (const collsym c : {Set, Bag, List, Set_minus, Any}) {
    for (int kind = 0; kind < 3; ++kind) {
      g.kind = kind;
      for (int round = 0; round < 10; ++round) {
        const Tabment a = Tr(Set, g.row_scheme(), g.rows(g.rng() % 8));
        const Tabment b = round % 2 ? Tr(Bag, g.row_scheme(), g.rows(g.rng() % 8))
                                    : Li(List, g.row_scheme(), g.rows(g.rng() % 8));
        tabments l;
        for (const Tabment& x : Scheme_util::tbt2list(a)) l.push_back(newname(a.coll_scheme(), x));
        for (const Tabment& x : Scheme_util::tbt2list(untagall_t(b)))
          l.push_back(newname(a.coll_scheme(), x));
        const Tabment want = Scheme_util::tbtl2tbt(c, a.coll_scheme(), l);
        const Tabment got = union_t_def1(c, a, b);
        EXPECT_TRUE(generic_equal(got, want)) << sym_text(c) << " " << kind << "\n"
                                              << Types_print::pptbt(got) << "\n"
                                              << Types_print::pptbt(want);
      }
    }
  }
}

// The trees the set operators build from element lists have the shape that
// inserting the elements one by one gives (the shape can be read), whether
// the insertions compare the elements or their places in two merged runs.
TEST(OnePass, ResultTreesHaveTheShapeOfOneByOneInsertion) {
  std::mt19937_64 rng{11};
  const auto ints = [&rng](std::size_t n, int range) {
    tabments l;
    for (std::size_t i = 0; i < n; ++i) l.push_back(Z(static_cast<int>(rng() % range)));
    return l;
  };
  // Texts that differ only in letter case are equal in the Tabment order:
  // the first one inserted stays.
  const auto texts_of = [&rng](std::size_t n) {
    tabments l;
    for (std::size_t i = 0; i < n; ++i)
      l.push_back(Txt(std::string(1, static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 20))));
    return l;
  };
  const auto range = [](int from, int to, int step) {
    tabments l;
    for (int i = from; i < to; i += step) l.push_back(Z(i));
    return l;
  };
  const auto by_insertion = [](const tabments& l, bool set, collsym c) {
    return set ? Tab_tree::list_to_ctree(l, c) : Tab_tree::list_to_ctree_bag(l, c);
  };
  const auto ascending = [](tabments l) {
    std::stable_sort(l.begin(), l.end(), [](const Tabment& x, const Tabment& y) {
      return Cmp_tab::cmp_tabment(x, y) < 0;
    });
    return l;
  };
  for (const auto& [set, c] : {std::pair{true, Set}, {true, Set_minus}, {false, Bag}}) {
    std::vector<tabments> cases = {ints(2000, 1000000), ints(2000, 50), texts_of(300)};
    tabments up, down;
    for (int i = 0; i < 1500; ++i) up.push_back(Z(i)), down.push_back(Z(1500 - i));
    cases.push_back(up);
    cases.push_back(down);
    for (const tabments& l : cases)
      EXPECT_TRUE(generic_equal(sets_detail::tree_of(l, set, c), by_insertion(l, set, c)))
          << sym_text(c) << " " << l.size();
    // Two ascending runs, as a union of two sets meets them; runs out of
    // order are inserted as they come.
    for (const auto& [x, y] :
         {std::pair{ascending(ints(1500, 3000)), ascending(ints(1000, 3000))},
          {ascending(ints(700, 40)), ascending(ints(900, 40))},
          {ascending(texts_of(200)), ascending(texts_of(150))},
          {ascending(ints(500, 100)), tabments{}},
          {tabments{}, ascending(ints(500, 100))},
          {ints(300, 1000), ascending(ints(300, 1000))},
          // the second run beyond the first, after equal or between
          // elements: insertions at the end follow insertions inside
          {range(0, 2000, 1), range(1000, 4000, 1)},
          {range(0, 3000, 2), range(1, 5001, 3)},
          {range(100, 200, 1), range(0, 1000, 7)}}) {
      tabments l = x;
      l.insert(l.end(), y.begin(), y.end());
      EXPECT_TRUE(generic_equal(sets_detail::tree_of_two_runs(l, x.size(), set, c),
                                by_insertion(l, set, c)))
          << sym_text(c) << " " << x.size() << "+" << y.size();
    }
  }
}

TEST(OnePass, SetOperatorsOnLargeSetsAreTheRulesTakenLiterally) {
  // Sets built in a scattered order, as the table readers build them; the
  // union of texts keeps the left one of two that differ in letter case.
  const auto scattered = [](int from, int n, bool text) {
    tabments l;
    for (int i = 0; i < n; ++i) {
      const int k = from + (i * 7919) % n;
      l.push_back(text ? Txt((k % 2 ? "W" : "w") + std::to_string(k)) : Z(k));
    }
    return l;
  };
  for (const bool text : {false, true}) {
    const scheme s = text ? I("TEXT") : Z_s;
    for (const collsym c : {Set, Bag}) {
      // More elements than the union checks at a time, in both trees.
      const Tabment a = Tr(c, s, scattered(0, 9000, text));
      const Tabment b = Tr(Set, s, scattered(4500, 9000, text));
      tabments l = Scheme_util::tbt2list(a);
      for (const Tabment& x : Scheme_util::tbt2list(b)) l.push_back(x);
      EXPECT_TRUE(generic_equal(union_t_def1(c, a, b), Scheme_util::tbtl2tbt(c, s, l)))
          << sym_text(c) << " " << text;
      const tabments la = Scheme_util::tbt2list(a), lb = Scheme_util::tbt2list(b);
      EXPECT_TRUE(
          generic_equal(except_t_def1(c, a, b), Scheme_util::tbtl2tbt(c, s, except_l(la, lb))));
      EXPECT_TRUE(generic_equal(intersect_t_def1(c, a, b),
                                Scheme_util::tbtl2tbt(c, s, intersect0_l(la, lb))));
    }
  }
}

// Sets and bags of rows of tags (a TEXT and an integer), as the table
// readers make them: where the typed keys find a's rows each below the next,
// the difference and the intersection make the tree of their ascending
// insertion at once and note that its rows ascend (with what a's builder
// knew of them); the answers and tree shapes are those of the ways off and
// of the rule taken literally. A bag with equal rows takes the general
// building, without the note.
// The difference (except) or intersection of a and b: as the operator
// gives it, as the rule taken literally gives it, and with every way off.
struct set_answers {
  Tabment got, rule, off;
};
set_answers answers_of(collsym c, const scheme& s, const Tabment& a, const Tabment& b, bool except) {
  const tabments la = Scheme_util::tbt2list(a), lb = Scheme_util::tbt2list(b);
  const auto op = [&] { return except ? except_t_def1(c, a, b) : intersect_t_def1(c, a, b); };
  set_answers r{op(), Scheme_util::tbtl2tbt(c, s, except ? except_l(la, lb) : intersect0_l(la, lb)), Empty_t};
  const Fast_ways::switched_off all;
  r.off = op();
  return r;
}

TEST(OnePass, DifferenceAndIntersectionOfAscendingRows) {
  const shared_name lot("LOT"), n("N");
  const uint16_t names[] = {lot.number(), n.number()};
  const scheme s = Ts({I("LOT"), I("N")});
  const auto rows = [&](int from, int count, int step) {
    tabments l;
    for (int i = 0; i < count; ++i) {
      const int k = from + ((i * 7919) % count) * step;
      std::vector<Tabment> cells{Txt((k % 2 ? "Los " : "los ") + std::to_string(1000000 + k / 3)), Z(k % 3)};
      l.push_back(Tag_row_moved(names, cells));
    }
    return l;
  };
  const auto known = [&](collsym c, const tabments& l) {
    return Types_util::with_value_rows_known(Tr(c, s, l));
  };
  struct Case {
    const char* what;
    collsym c;
    Tabment a, b;
    bool noted;
  };
  tabments twice = rows(0, 3000, 1);
  const tabments again = rows(0, 500, 2);
  twice.insert(twice.end(), again.begin(), again.end());
  const Case cases[] = {
      {"sets", Set, known(Set, rows(0, 6000, 1)), known(Set, rows(2000, 6000, 1)), true},
      {"sets, every other row", Set, known(Set, rows(0, 6000, 1)), known(Set, rows(0, 3000, 2)), true},
      {"a bag of distinct rows", Bag, known(Bag, rows(0, 5000, 1)), known(Bag, rows(100, 300, 7)), true},
      {"a bag with equal rows", Bag, known(Bag, twice), known(Set, rows(0, 2000, 3)), false},
  };
  for (const Case& k : cases) {
    for (const bool except : {true, false}) {
      const auto [got, rule, off] = answers_of(k.c, s, k.a, k.b, except);
      ASSERT_EQ(got.coll_contents().kind(), tabc_kind::Tree_c) << k.what;
      EXPECT_TRUE(generic_equal(got, rule)) << k.what << " " << except;
      EXPECT_TRUE(generic_equal(got.coll_contents().tree(), off.coll_contents().tree())) << k.what << " " << except;
      EXPECT_TRUE(generic_equal(got.coll_contents().tree(), rule.coll_contents().tree())) << k.what << " " << except;
      EXPECT_EQ(got.coll_knows(coll_facts::ascending), k.noted) << k.what << " " << except;
      EXPECT_EQ(got.coll_knows(coll_facts::value_rows), k.noted) << k.what << " " << except;
      EXPECT_FALSE(off.coll_knows(coll_facts::ascending)) << k.what;
      // The tag walk of a join keeps a set whose rows are known to ascend.
      oper_ctx ctx;
      if (k.noted) {
        EXPECT_EQ(omit_inner_tags_t(ctx, got).node(), got.node()) << k.what;
      }
    }
  }
}

// Sets and bags whose builders ordered their rows of single values (as the
// table readers note it) are merged in the order of their trees: the
// answers and trees are those of the rule taken literally and of the ways
// off, also where b's rows carry other tags or texts differ in letter case
// alone. A row the merge cannot compare in place (integers against
// decimals, a NaN, an integer not held inline) leaves the operands to the
// general matching, whose result notes no order.
TEST(OnePass, DifferenceAndIntersectionOfOrderedSetsMerge) {
  const shared_name lot("LOT"), n("N");
  const uint16_t pair_names[] = {lot.number(), n.number()};
  // Row k: a TEXT (letter case by `upper`), an integer or a decimal, and
  // where wide a decimal, under the names given (none: a row of tags).
  const auto row = [&](int k, bool upper, bool wide, const char* names, Tabment second) {
    std::vector<Tabment> cells{Txt((upper && k % 2 ? "LOS " : "Los ") + std::to_string(100000 + k / 2)),
                               std::move(second)};
    if (wide) cells.push_back(P(k % 7 * 0.5));
    if (names == nullptr) return Tag_row_moved(pair_names, cells);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = Tg(std::string(1, names[i]), std::move(cells[i]));
    return Tu(std::move(cells));
  };
  const auto rows = [&](int from, int count, bool upper, bool wide, const char* names, bool decimals = false) {
    tabments l;
    for (int i = 0; i < count; ++i) {
      const int k = from + (i * 7919) % count;
      l.push_back(row(k, upper, wide, names, decimals ? P(k % 3 + (k % 4 == 0 ? 0.5 : 0.0)) : Z(k % 3)));
    }
    return l;
  };
  const auto ordered = [](collsym c, const tabments& l) {
    const Tabment t = Tr(c, Tab_tree::type_t(l.front()), l);
    return Coll_t_known(c, t.coll_scheme(), t.coll_contents(), coll_facts::ascending | coll_facts::value_rows);
  };
  const auto with = [](tabments l, Tabment x) {
    l.push_back(std::move(x));
    return l;
  };
  struct Case {
    const char* what;
    collsym c;
    Tabment a, b;
    bool merged;
  };
  tabments twice = rows(0, 1500, false, true, "LNW");
  const tabments again = rows(0, 300, false, true, "LNW");
  twice.insert(twice.end(), again.begin(), again.end());
  const Case cases[] = {
      {"sets, letter case", Set, ordered(Set, rows(0, 3000, false, true, "LNW")),
       ordered(Set, rows(1000, 3000, true, true, "LNW")), true},
      {"rows of tags", Set, ordered(Set, rows(0, 3000, true, false, nullptr)),
       ordered(Set, rows(0, 1500, false, false, nullptr)), true},
      {"other tags", Set, ordered(Set, rows(0, 3000, false, true, "LNW")),
       ordered(Set, rows(500, 2000, false, true, "XYZ")), true},
      {"a bag with equal rows", Bag, ordered(Bag, twice), ordered(Set, rows(200, 2000, true, true, "LNW")), true},
      {"a set against a bag", Set, ordered(Set, rows(0, 2000, false, true, "LNW")), ordered(Bag, twice), true},
      {"integers and decimals", Set, ordered(Set, rows(0, 2000, false, true, "LNW")),
       ordered(Set, rows(0, 2000, false, true, "LNW", true)), false},
      {"a NaN", Set, ordered(Set, with(rows(0, 2000, false, true, "LNW"), Tu({Tg("L", Txt("Los 100001")), Tg("N", Z(1)), Tg("W", P(std::nan(""))) }))),
       ordered(Set, rows(0, 2000, false, true, "LNW")), false},
      {"a large integer", Set, ordered(Set, rows(0, 2000, false, true, "LNW")),
       ordered(Set, with(rows(0, 2000, false, true, "LNW"), Tu({Tg("L", Txt("Los 100002")), Tg("N", Zs("99999999999999999999")), Tg("W", P(0.5))}))), false},
  };
  for (const Case& k : cases) {
    const scheme s = k.a.coll_scheme();
    for (const bool except : {true, false}) {
      const auto [got, rule, off] = answers_of(k.c, s, k.a, k.b, except);
      // (Texts: a NaN is unequal to itself.)
      EXPECT_EQ(str(got), str(rule)) << k.what << " " << except;
      EXPECT_EQ(str(got), str(off)) << k.what << " " << except;
      if (!k.merged) continue;
      ASSERT_EQ(got.coll_contents().kind(), tabc_kind::Tree_c) << k.what << " " << except;
      EXPECT_TRUE(generic_equal(got.coll_contents().tree(), rule.coll_contents().tree())) << k.what << " " << except;
      EXPECT_TRUE(generic_equal(got.coll_contents().tree(), off.coll_contents().tree())) << k.what << " " << except;
      // The merge notes the order of a set's rows kept (not where the ways are off).
      const bool merging = Fast_ways::on(Fast_ways::way::typed_row_keys);
      EXPECT_EQ(got.coll_knows(coll_facts::ascending), merging && k.c == Set) << k.what << " " << except;
    }
  }
}

// Large collections of tagged rows, as a table's one named column gives
// them: b's rows under the tag a's scheme names go straight into the union,
// rows under another tag are untagged and named after a's scheme.
TEST(OnePass, UnionsOfTaggedRowsAreTheRuleTakenLiterally) {
  const auto scattered = [](const std::string& tag, int from, int n) {
    tabments l;
    for (int i = 0; i < n; ++i) l.push_back(Tg(tag, Z(from + (i * 7919) % n)));
    return l;
  };
  for (const collsym c : {Set, Bag, List}) {
    for (const char* tag_b : {"A", "B"}) {
      const Tabment a = Tr(c == List ? Set : c, I("A"), scattered("A", 0, 9000));
      const Tabment b = Tr(Set, I(tag_b), scattered(tag_b, 4500, 9000));
      tabments l;
      for (const Tabment& x : Scheme_util::tbt2list(a)) l.push_back(newname(a.coll_scheme(), x));
      for (const Tabment& x : Scheme_util::tbt2list(untagall_t(b)))
        l.push_back(newname(a.coll_scheme(), x));
      EXPECT_TRUE(generic_equal(union_t_def1(c, a, b), Scheme_util::tbtl2tbt(c, a.coll_scheme(), l)))
          << sym_text(c) << " " << tag_b;
    }
  }
}

// Unions of sets and bags of integers held in their handles, whose
// second run may go to the end of the first (then the tree is made at once)
// or not; large ones are walked and made by several threads.
TEST(OnePass, UnionsOfIntegersAreTheRulesTakenLiterally) {
  const auto range = [](int from, int to, int step = 1) {
    tabments l;
    for (int i = from; i < to; i += step) l.push_back(Z(i));
    return l;
  };
  const auto join = [](tabments x, const tabments& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  const struct {
    const char* what;
    tabments a, b;
  } cases[] = {
      {"beyond, after equal ones", range(0, 2000), range(1000, 4000)},
      {"beyond, repeated", range(0, 100), join(range(50, 150), range(120, 200))},
      {"one below the top is new", range(0, 100, 2), join(range(10, 20, 2), range(100, 200))},
      {"all inside", range(0, 500), range(100, 300)},
      {"first empty", {}, range(0, 50)},
      {"second empty", range(0, 50), {}},
      {"interleaved", range(0, 3000, 2), range(1, 3001, 2)},
      {"large, beyond", range(0, 50000), range(25000, 75000)},
      {"large, interleaved", range(0, 70000, 2), range(1, 70001, 2)},
  };
  for (const auto& k : cases) {
    for (const collsym c : {Set, Bag}) {
      for (const collsym bs : {Set, Bag}) {
        if (k.a.size() + k.b.size() > 10000 && bs != c) continue;
        const Tabment a = Tr(c, Z_s, k.a), b = Tr(bs, Z_s, k.b);
        const Tabment want = Scheme_util::tbtl2tbt(c, Z_s, join(Scheme_util::tbt2list(a), Scheme_util::tbt2list(b)));
        EXPECT_TRUE(generic_equal(union_t_def1(c, a, b), want)) << k.what << " " << sym_text(c) << sym_text(bs);
      }
    }
  }
}

TEST(OnePass, LongChainsRunInALoop) {
  // Far more collections than a stack of recursive steps could hold, on the
  // test's own stack; and a chain of nested sets, which is taken step by
  // step.
  std::vector<Tabment> small, nested;
  for (int i = 0; i < 100000; ++i) small.push_back(L({Z(i)}));
  const Tabment f = flatten_t(Li(Cs(List, Z_s), small));
  EXPECT_EQ(Types_util::tabc_to_list(f.coll_contents()).size(), 100000u);
  // The deepest level of many departments unites their lists the same way.
  std::vector<Tabment> departments;
  for (int i = 0; i < 50000; ++i)
    departments.push_back(Tu({Txt("d" + std::to_string(i)), L({Z(i % 1000)})}));
  const Tabment d = deepest_t(Li(Ts({I("TEXT"), Cs(List, Z_s)}), departments));
  EXPECT_EQ(form(d), "T1000");
  for (int i = 0; i < 300; ++i) nested.push_back(Li(Cs(Set, Z_s), {S({Z(i % 7), Z(i)})}));
  const Tabment g = flatten_t(Tr(Bag, Cs(List, Cs(Set, Z_s)), nested));
  EXPECT_EQ(form(g), "T300");
}

// Chains whose rows carry collections of their own (customers with their
// orders): a list chain of rows that naming and untagging give back as they
// are is the operands' elements one after the other, every other chain is
// the steps' result; with the ways on and off alike.
TEST(OnePass, UnionChainsOfRowsWithCollectionsGiveTheStepsResult) {
  const scheme order_s = Ts({I("SKU"), I("QTY")});
  const scheme row_s = Ts({I("ID"), Cs(List, order_s)});
  const auto order = [](int i) { return Tu({Tg("SKU", Txt("a" + std::to_string(i))), Tg("QTY", Z(i % 4))}); };
  const auto orders = [&](int id, int n) {
    tabments l;
    for (int i = 0; i < n; ++i) l.push_back(order(id * 10 + i));
    return l;
  };
  // Row forms: steady (orders none, one or several), and forms the steps
  // rewrite: the orders as a set tree, a tag the scheme does not name, a
  // list under the wrong symbol.
  const auto row = [&](int id, int form) {
    switch (form) {
      case 1: return Tu({Tg("ID", Z(id)), Tr(Set, order_s, orders(id, 3))});
      case 2: return Tu({Tg("ID", Z(id)), Li(order_s, {Tu({Tg("X", Txt("b")), Tg("QTY", Z(1))})})});
      case 3: return Tu({Tg("ID", Z(id)), Li(List_minus, order_s, orders(id, 2))});
      default: return Tu({Tg("ID", Z(id)), Li(order_s, orders(id, id % 4))});
    }
  };
  std::mt19937_64 rng{5};
  for (const bool off : {false, true}) {
    std::optional<Fast_ways::switched_off> ways_off;
    if (off) ways_off.emplace();
    for (const collsym c : {List, List_minus, Set, Bag}) {
      for (int round = 0; round < 24; ++round) {
        const int odd = round % 4 == 3 ? static_cast<int>(1 + rng() % 3) : 0;
        tabments heads;
        const std::size_t n = 1 + rng() % 6;
        for (std::size_t i = 0; i < n; ++i) {
          const int id = static_cast<int>(rng() % 9);
          const int form = i == n / 2 ? odd : 0;
          heads.push_back(i % 2 ? Li(row_s, {row(id, form), row(id + 1, 0)}) : Li(Set, row_s, {row(id, form)}));
        }
        tabments lasts;
        for (int i = 0; i < 3; ++i) lasts.push_back(row(static_cast<int>(rng() % 9), 0));
        const Tabment last = round % 3 == 0 ? row(7, 0) : round % 3 == 1 ? Li(row_s, lasts) : Tr(Bag, row_s, lasts);
        Tabment steps = last;
        for (std::size_t i = heads.size(); i-- > 0;) steps = union_t_def1(c, heads[i], steps);
        const Tabment fold = union_fold_t(c, heads, last);
        EXPECT_TRUE(generic_equal(fold, steps)) << sym_text(c) << " " << round << " " << off << "\n"
                                                << Types_print::pptbt(fold) << "\n"
                                                << Types_print::pptbt(steps);
      }
    }
  }
  // Many customers in a list (a join's flattening) keep their rows, and a
  // chain whose schemes differ still fails as the steps do.
  tabments many;
  for (int i = 0; i < 20000; ++i) many.push_back(Li(row_s, {row(i, 0)}));
  const Tabment f = flatten_t(Li(Cs(List, row_s), many));
  ASSERT_EQ(form(f), "L20000");
  EXPECT_EQ(Types_util::tabc_to_list(f.coll_contents())[123].node(), many[123].coll_contents().one().node());
  const Tabment three = Li(Ts({I("A"), I("B"), I("C")}), {Tu({Tg("A", Z(1)), Tg("B", Z(2)), Tg("C", Z(3))})});
  EXPECT_EQ(quiet_fehler_of([&] { union_fold_t(List, {Li(row_s, {row(1, 0)})}, three); }),
            "Beide Kollektionen haben unterschiedliche Komponentenanzahlen");
}

}  // namespace
