// Normal form, collection tests, inner component tests, rule expansion,
// star names and narrow schemes.
#include "core/scheme/scheme_norm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "scheme_comp_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

using namespace Types_util;
using namespace Scheme_util;
using namespace scheme_test;

namespace {

using names = std::vector<std::string>;

// -------------------------------------------------------------- normal form

TEST(SchemeNorm, NormalForm) {
  const scheme a = I("a"), b = I("b"), c = I("c");
  // In the expected texts square brackets mean a tuple and angle brackets an alternative. After
  // round brackets, m stands for Set, l for List and ? for S1. E vanishes from a tuple but stays
  // in an alternative, nested containers of the same sort are opened, and a single member replaces
  // its container. Thus in [a,[[b],E,c]] the inner [b] becomes b, E goes, and [b,c] is opened into
  // [a,b,c]. Repeated members such as <a,a> are kept.
  const struct {
    scheme in;
    const char* want;
  } cases[] = {
      {T({}), "E"},
      {T({Empty_s, Empty_s}), "E"},
      {T({a}), "a"},
      {T({T({a, b}), c}), "[a,b,c]"},
      {T({Empty_s, T({Empty_s, a})}), "a"},
      {T({a, T({T({b}), Empty_s, c})}), "[a,b,c]"},
      {A({Empty_s, a}), "<E,a>"},
      {A({a, a}), "<a,a>"},
      {A({A({a, b}), c}), "<a,b,c>"},
      {A({a}), "a"},
      {A({}), "E"},
      {T({A({a}), b}), "[a,b]"},
      {T({Mixe_s, Empty_s}), "MIXE"},
      {set(T({})), "(E)m"},
      {C(List, T({T({a}), Empty_s})), "(a)l"},
      {A({T({a, b}), A({T({}), c})}), "<[a,b],E,c>"},
      // Normal members first, then one to drop, open or normalise.
      {T({a, b, Empty_s}), "[a,b]"},
      {T({a, b, T({c, a})}), "[a,b,c,a]"},
      {T({a, b, C(List, T({c, Empty_s})), a}), "[a,b,(c)l,a]"},
      {A({a, b, A({c})}), "<a,b,c>"},
      {A({a, b, Empty_s}), "<a,b,E>"},
      {A({a, T({b, T({c})})}), "<a,[b,c]>"},
  };
  for (const auto& k : cases) {
    const scheme n = normal_s(k.in);
    EXPECT_EQ(show(n), k.want) << show(k.in);
    // Normalising a second time must change nothing, otherwise the result was not yet a normal
    // form.
    EXPECT_TRUE(equal_s(normal_s(n), n)) << show(k.in);
  }
  // an input already in normal form comes back as the same node
  const scheme nf = set(T({a, A({b, c})}));
  EXPECT_EQ(normal_s(nf).node(), nf.node());
  for (const scheme& n : {T({a, set(T({b, c})), A({a, b})}), A({a, T({b, c})})})
    EXPECT_EQ(normal_s(n).node(), n.node()) << show(n);

  // Both rules share the name R. Each is normalised separately, and neither order nor number
  // changes, so repeated names are not merged.
  const dtd d = {{"R", T({a})}, {"R", T({})}};
  const dtd nd = normal_dtd(d);
  ASSERT_EQ(nd.size(), 2u);
  EXPECT_EQ(nd[0].first, "R");
  EXPECT_EQ(show(nd[0].second), "a");
  EXPECT_EQ(show(nd[1].second), "E");
  EXPECT_TRUE(normal_dtd({}).empty());
}

TEST(SchemeNorm, EqualS) {
  const scheme a = I("a"), b = I("b");
  // Equality is by structure, without normalising: a tuple of one differs from its member, the
  // order in an alternative matters, and so do upper and lower case. The last row has a tuple that
  // is the beginning of a longer one.
  const struct {
    scheme x, y;
    bool want;
  } cases[] = {
      {T({a}), a, false},
      {A({a, b}), A({b, a}), false},
      {T({}), T({}), true},
      {I("a"), I("A"), false},
      {T({a, b}), A({a, b}), false},
      {set(a), set(I("a")), true},
      {set(a), C(Bag, a), false},
      {Mixe_s, Mix_s, false},
      {Empty_s, Empty_s, true},
      {T({a, set(b)}), T({a, set(b), a}), false},
  };
  for (const auto& k : cases) EXPECT_EQ(equal_s(k.x, k.y), k.want) << show(k.x) << " " << show(k.y);
}

// --------------------------------------------------------- collection tests

TEST(SchemeNorm, CollectionTests) {
  const scheme z = I("ZAHL");
  // red removes one outer collection, so a set of sets keeps its inner set. S1 and tuples come
  // back unchanged.
  EXPECT_EQ(show(red(set(z))), "ZAHL");
  EXPECT_EQ(show(red(s1(z))), "(ZAHL)?");
  EXPECT_EQ(show(red(set(set(z)))), "(ZAHL)m");
  EXPECT_EQ(show(red(T({z}))), "[ZAHL]");

  // Each direct member must be a collection other than S1. The empty tuple meets this trivially,
  // and a set inside an inner tuple does not count.
  EXPECT_TRUE(is_true_coll_tup(T({})));
  EXPECT_FALSE(is_true_coll_tup(T({set(z), s1(z)})));
  EXPECT_TRUE(is_true_coll_tup(T({set(z), C(List, z)})));
  EXPECT_FALSE(is_true_coll_tup(A({set(z)})));
  EXPECT_FALSE(is_true_coll_tup(T({T({set(z)})})));
  EXPECT_FALSE(is_true_coll_tup(s1(z)));

  // Tuples may be nested, but a collection makes the scheme non-elementary, and S1 counts as one
  // here.
  EXPECT_TRUE(is_elementary(Empty_s));
  EXPECT_TRUE(is_elementary(T({})));
  EXPECT_TRUE(is_elementary(T({z, T({I("x")})})));
  EXPECT_FALSE(is_elementary(T({z, s1(z)})));
  EXPECT_FALSE(is_elementary(Mixe_s));

  // S1 is a collection but not a true one. Several functions below differ in just this point.
  EXPECT_TRUE(is_coll(s1(z)));
  EXPECT_FALSE(is_true_coll(s1(z)));
  EXPECT_TRUE(is_el_type(z, s1(z)));
  EXPECT_FALSE(is_el_type(T({z}), s1(z)));

  EXPECT_EQ(coll_symb(C(Bag_minus, z)), Bag_minus);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Not_Coll>([&] { coll_symb(z); }), "coll_symb");

  // Set(ZAHL) has the wanted element and is replaced by it. S1 stays, although its element is ZAHL
  // as well, and the List is kept and searched inside.
  EXPECT_EQ(show(red2(T({set(z), s1(z), C(List, set(z))}), z)), "[ZAHL,(ZAHL)?,(ZAHL)l]");
  EXPECT_EQ(show(red2(A({set(set(z))}), set(z))), "<(ZAHL)m>");  // replaced level not searched

  // Empty_s gives no entry, while a scheme that is neither empty nor a tuple becomes a list of
  // one.
  EXPECT_TRUE(tup2list_s(Empty_s).empty());
  EXPECT_EQ(show(tup2list_s(Mix_s)), "{MIX}");
  EXPECT_EQ(show(tup2list_s(T({z, z}))), "{ZAHL ZAHL}");
}

TEST(SchemeNorm, CollectionSearches) {
  const scheme z = I("ZAHL");
  EXPECT_TRUE(is_inn_coll_s(set(z), T({I("a"), C(List, set(z))})));
  EXPECT_FALSE(is_inn_coll_s(set(z), T({I("a"), C(Bag, z)})));
  EXPECT_TRUE(is_inn_coll_s(set(z), T({set(z), Mix_s})));  // found before Mix_s
  // The same members in the other order: Mixe_s is met before the match and ends the search with a
  // failure.
  EXPECT_EQ(fehler_of([&] { is_inn_coll_s(set(z), T({Mixe_s, set(z)})); }), "is_inn_coll_s");

  EXPECT_TRUE(contains_m_or_b_s(C(List, C(Bag, z))));
  // List and Any do not count, while Set, Bag and Set_minus do. Mixe_s is passed over, but Mix_s
  // fails.
  EXPECT_FALSE(contains_m_or_b_s(C(List, C(Any, z))));
  EXPECT_TRUE(contains_m_or_b_s(T({Mixe_s, set(z)})));
  EXPECT_TRUE(contains_m_or_b_s(A({C(Set_minus, z)})));
  EXPECT_EQ(fehler_of([&] { contains_m_or_b_s(T({Mix_s, set(z)})); }), "contais_m_b");

  EXPECT_EQ(max_true_Coll_num(T({set(z), set(z)})), 2);
  EXPECT_EQ(max_true_Coll_num(set(set(z))), 2);
  EXPECT_EQ(max_true_Coll_num(s1(z)), 0);
  // The branches are added although this is an alternative. The Set gives 1, and the List with an
  // S1 and a Set inside gives 1 + 0 + 1, so the sum is 3.
  EXPECT_EQ(max_true_Coll_num(A({set(z), C(List, s1(set(z)))})), 3);  // the sum
  EXPECT_EQ(max_Coll_num(s1(z)), 1);
  EXPECT_EQ(max_Coll_num(T({Mix_s})), 0);
}

TEST(SchemeNorm, ContainsTrueCollT) {
  const Tabment inner = coll(Set, I("ZAHL"), {num(1)});
  // An empty Set already counts. An S1 counts when it holds a Set or has more than one element, so
  // the row with 1 and 2 is true and the row with 1 alone is false. The tuple row shows that the
  // search passes through a tag and an alternative.
  const struct {
    Tabment t;
    bool want;
  } cases[] = {
      {coll(Set, I("ZAHL"), {}), true},
      {coll(S1, I("ZAHL"), {}), false},
      {coll(S1, I("x"), {inner}), true},
      {coll(S1, I("ZAHL"), {num(1)}), false},
      {coll(S1, I("ZAHL"), {num(1), num(2)}), true},
      {Tuple_t({num(1), Tag0("a", Alternate_t({}, inner))}), true},
      {Tuple_t({num(1), Empty_t}), false},
  };
  for (const auto& k : cases) EXPECT_EQ(contains_true_coll_t(k.t), k.want);
}

// ---------------------------------------------------- inner component tests

TEST(SchemeNorm, InnerComponentsOfData) {
  const Tabment nums = coll(Set, I("ZAHL"), {num(1), num(2)});
  // The value holds a text and a list of r, whose tuple contains the set of numbers. The names
  // ZAHL and r therefore lie at different depths.
  const Tabment data = Tuple_t({txt("x"), coll(List, I("r"), {Tag0("r", Tuple_t({nums}))})});
  // Each name in the list must occur, so q alone makes ZAHL and q false, and an empty list is true
  // even for Empty_t. The empty set of ZAHL gives false: here elements count, not the declared
  // scheme. The tree_contents row asks the same of a collection whose contents are built as a
  // tree.
  const struct {
    names ns;
    Tabment t;
    bool want;
  } cases[] = {
      {{}, Empty_t, true},
      {{"ZAHL", "r"}, data, true},
      {{"ZAHL", "q"}, data, false},
      {{"TEXT"}, data, true},
      {{"ZAHL"}, coll(Set, I("ZAHL"), {}), false},
      {{"ZAHL"}, coll(Set, I("ZAHL"), {num(3)}), true},
      {{"ZAHL"}, Coll_t(Set, I("ZAHL"), tree_contents(Set, {num(1), num(2), num(3)})), true},
      {{"PZAHL"}, Alternate_t({}, El_tab(Float_v(1.5))), true},
  };
  for (const auto& k : cases) EXPECT_EQ(is_inn_comp(k.ns, k.t), k.want);
  EXPECT_TRUE(is_inn_comp_single("r", data));
}

TEST(SchemeNorm, TopLevelComponents) {
  const Tabment nums = coll(Set, I("ZAHL"), {num(1)});
  // The search stays outside a Set, but enters an S1 that has an element, as well as tags and
  // alternatives. A tag also answers to its own name, even around Empty_t.
  EXPECT_TRUE(is_comp2("TEXT", Tuple_t({txt("a"), nums})));
  EXPECT_FALSE(is_comp2("ZAHL", Tuple_t({txt("a"), nums})));
  EXPECT_TRUE(is_comp2("ZAHL", Tuple_t({txt("a"), coll(S1, I("ZAHL"), {num(1)})})));
  EXPECT_FALSE(is_comp2("ZAHL", coll(S1, I("ZAHL"), {})));
  EXPECT_TRUE(is_comp2("t", Tag0("t", Empty_t)));
  EXPECT_TRUE(is_comp2("ZAHL", Alternate_t({}, Tag0("t", num(1)))));
  // An S1 with two elements makes the search fail. In the next line TEXT is found first, so the
  // same S1 does no harm there.
  EXPECT_EQ(fehler_of([&] { is_comp2("x", coll(S1, I("ZAHL"), {num(1), num(2)})); }), "is_comp2");
  EXPECT_TRUE(is_comp2("TEXT", Tuple_t({txt("a"), coll(S1, I("ZAHL"), {num(1), num(2)})})));

  // Both S1 layers are passed, a Set is not, and one fitting branch of an alternative is enough.
  // Mix_s after the match is not reached, while without a match it fails.
  EXPECT_TRUE(is_comp2_s("x", T({I("a"), s1(s1(I("x")))})));
  EXPECT_FALSE(is_comp2_s("x", T({I("a"), set(I("x"))})));
  EXPECT_TRUE(is_comp2_s("x", A({I("a"), I("x")})));
  EXPECT_TRUE(is_comp2_s("a", T({I("a"), Mix_s})));
  EXPECT_EQ(fehler_of([] { is_comp2_s("x", T({I("a"), Mix_s})); }), "is_comp2_s");

  const scheme x = I("x"), y = I("y"), z = I("z");
  // Each member of the first tuple, freed of one S1, must be a member of the second. (x)? becomes
  // x and is found, w is not.
  EXPECT_TRUE(is_s1_comp_s(T({s1(x), y}), T({x, y, z})));
  EXPECT_FALSE(is_s1_comp_s(T({s1(x), I("w")}), T({x, y, z})));
  EXPECT_FALSE(is_s1_comp_s(s1(s1(x)), T({x, y})));  // one level only
  // A collection is accepted when both schemes are equal. Compared with a different scheme it
  // fails instead of answering false.
  EXPECT_TRUE(is_s1_comp_s(set(x), set(x)));
  EXPECT_EQ(fehler_of([&] { is_s1_comp_s(set(x), T({x, y, z})); }), "is_s1_comp_s nicht definiert");

  // A and C have the same right side, and the search by scheme returns the first of them. An
  // unknown scheme gives an empty name.
  const dtd d = {{"A", set(x)}, {"B", y}, {"C", set(x)}};
  EXPECT_EQ(tag_s(set(x), d), "A");
  EXPECT_EQ(name_s(y, d), "B");
  EXPECT_EQ(tag_s(z, d), "");
}

TEST(SchemeNorm, FirstElement) {
  const scheme z = I("ZAHL");
  const std::vector<Tabment> asc = {num(1), num(2), num(3)};
  // The tree is built in ascending order for both kinds. Set returns the first element, 1, and
  // Set_minus the last, 3. Comparing nodes shows that the stored element itself is returned.
  EXPECT_EQ(element(Coll_t(Set, z, tree_contents(Set, asc))).node(), asc[0].node());
  EXPECT_EQ(element(Coll_t(Set_minus, z, tree_contents(Set_minus, asc))).node(), asc[2].node());
  // A List keeps its given order, so 5 comes first although 4 is smaller.
  EXPECT_EQ(element(coll(List, z, {num(5), num(4)})).el().as_int(), num(5).el().as_int());
  EXPECT_EQ(element(coll(S1, z, {num(7)})).el().as_int(), num(7).el().as_int());
  EXPECT_EQ(fehler_of([&] { element(coll(Set, z, {})); }), "element-Operation:Tabelle leer");
  // Trace text still waiting from earlier must be out before the capture starts, or it would end
  // up in the compared line. The second flush brings out the text of the failing call before the
  // capture is read.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fehler_of([] { element(Tuple_t({num(1), txt("a")})); }),
            "element-Operation:Tabelle keine Kollektion");
  Trace::flush();
  const std::string line = testing::internal::GetCapturedStdout();
  EXPECT_EQ(line, "ZAHL,TEXT\n");
  EXPECT_EQ(line.back(), '\n');
}

// ------------------------------------------------------ rule expansion

dtd persons() {
  // The rules cover the cases the expansions treat differently: names for a single base type
  // (name, age), a tuple of base types (pair), a rule with Mix_s and a tuple of one member (one).
  return {{"TABMENT", set(I("person"))},
          {"person", T({I("name"), I("age")})},
          {"name", I("TEXT")},
          {"age", I("ZAHL")},
          {"pair", T({I("ZAHL"), I("TEXT")})},
          {"m", Mix_s},
          {"one", T({set(I("person"))})}};
}

TEST(SchemeNorm, RuleExpansion) {
  const dtd d = persons();
  // TABMENT becomes (person)m, and person becomes [name,age]. The names name and age stay, since
  // their rules are single base types.
  EXPECT_EQ(show(replace2_s(I("TABMENT"), d)), "([name,age])m");
  EXPECT_EQ(show(repla_s(I("TABMENT"), d)), "([name,age])m");
  // replace_s takes one step, so person stays. The next line shows that a name without a rule is
  // kept, and that Mixe_s and Mix_s become E without the alternative around it collapsing.
  EXPECT_EQ(show(replace_s(I("TABMENT"), d)), "(person)m");
  EXPECT_EQ(show(replace_s(T({I("nobody"), Mixe_s, A({Mix_s})}), d)), "[nobody,E,<E>]");
  // replace2_s keeps pair as a name, while repla_s writes out its tuple of base types. They also
  // part on Mix_s: the first returns MIX, the second fails.
  EXPECT_EQ(show(replace2_s(I("pair"), d)), "pair");
  EXPECT_EQ(show(repla_s(I("pair"), d)), "[ZAHL,TEXT]");
  EXPECT_EQ(show(replace2_s(I("m"), d)), "MIX");
  EXPECT_EQ(fehler_of([&] { repla_s(I("m"), d); }), "repla_s");
  EXPECT_EQ(show(replace_s(Mixe_s, d)), "E");
  EXPECT_EQ(show(replace2_s(Mixe_s, d)), "MIXE");
  EXPECT_EQ(show(replace2_s(I("one"), d)), "([name,age])m");  // normalised
  EXPECT_EQ(show(repla_s(I("one"), d)), "[([name,age])m]");   // not normalised

  // Each a is replaced once. The inserted (a)m contains a itself and is not searched again,
  // otherwise this would not end.
  EXPECT_EQ(show(replace3_s(T({I("a"), set(I("b")), I("a")}), "a", set(I("a")))), "[(a)m,(b)m,(a)m]");
  EXPECT_EQ(fehler_of([] { replace3_s(T({I("a"), Mixe_s}), "a", Empty_s); }), "replace3_s");
  // The name is replaced by the right side of its rule, one step deep. The inserted tuple stays
  // nested, and a name without a rule remains.
  EXPECT_EQ(show(replace4_s(T({I("person"), I("x")}), "person", d)), "[[name,age],x]");
  EXPECT_EQ(show(replace4_s(I("x"), "x", d)), "x");
  EXPECT_EQ(fehler_of([&] { replace4_s(Mix_s, "a", d); }), "replace4_s");

  EXPECT_EQ(show(final_scheme(I("TABMENT"), d)), "([name,age])m");

  // The search goes through collections and tuples, and in a dtd through rules after the first. An
  // empty alternative counts too.
  EXPECT_TRUE(contains_alternate_s(set(A({I("a")}))));
  EXPECT_FALSE(contains_alternate_s(Mix_s));
  EXPECT_FALSE(contains_alternate_dtd(d));
  EXPECT_TRUE(contains_alternate_dtd({{"a", I("b")}, {"b", T({A({})})}}));
}

TEST(SchemeNorm, RecursionOfDtd) {
  // node names itself inside a Set, while label leads to a base type and so is not recursive.
  const dtd g = {{"node", T({I("label"), set(I("node"))})}, {"label", I("TEXT")}};
  EXPECT_TRUE(recursive("node", g));
  EXPECT_FALSE(recursive("label", g));
  EXPECT_TRUE(recursive_dtd(g));
  // The result is sorted and contains the names below the start. node is in it because its own
  // rule leads back to it; in the persons example further down TABMENT is missing, as no rule
  // refers to it.
  EXPECT_EQ(deep_names_n(g, {"node"}), (names{"TEXT", "label", "node"}));
  // A recursive name is left as it is, since expanding it would have no end.
  EXPECT_EQ(show(final_scheme(I("node"), g)), "node");
  EXPECT_TRUE(deep_names_n(g, {"nothing"}).empty());
  EXPECT_TRUE(deep_names_n(g, {}).empty());
  EXPECT_EQ(deep_names_n(persons(), {"TABMENT"}),
            (names{"TEXT", "ZAHL", "age", "name", "person"}));
  EXPECT_FALSE(recursive_dtd(persons()));

  // two rules of one name: beneath the first one's expansion the second answers
  const dtd twice = {{"a", I("a")}, {"a", I("b")}, {"b", I("TEXT")}};
  EXPECT_EQ(deep_names_n(twice, {"a"}), (names{"TEXT", "a", "b"}));
  EXPECT_TRUE(recursive("a", twice));
  // With the rules swapped, a leads to b, which has no rule here. The second rule of a is not
  // reached, so a is not below itself.
  const dtd once = {{"a", I("b")}, {"a", I("a")}};
  EXPECT_EQ(deep_names_n(once, {"a"}), names{"b"});
  EXPECT_FALSE(recursive("a", once));
}

// The literal walk over the rules, kept as the reference for the answers:
// each expansion of a name drops that name's first rule beneath it.
void literal_walk(const dtd& d, const names& ns, std::set<std::string>& out) {
  for (const auto& n : ns) {
    const auto it = std::find_if(d.begin(), d.end(), [&](const auto& r) { return r.first == n; });
    // A name without a rule has nothing below it. It still gets into the result, because the level
    // above inserts the names of the right side.
    if (it == d.end()) continue;
    const names sub = names_s(it->second);
    // The copy lacks the rule just used, so each level has one rule fewer and the recursion ends
    // even on cycles. The copy is per path: neighbouring names still see the rule.
    dtd rest = d;
    rest.erase(rest.begin() + (it - d.begin()));
    literal_walk(rest, sub, out);
    out.insert(sub.begin(), sub.end());
  }
}

names literal_deep_names(const dtd& d, const names& ns) {
  // The set removes repeats and sorts, which gives the order that deep_names_n is compared with.
  std::set<std::string> out;
  literal_walk(d, ns, out);
  return names(out.begin(), out.end());
}

// Small random dtds over a few names, with repeated rule names and cycles.
TEST(SchemeNorm, DeepNamesAgreeWithLiteralWalk) {
  const names pool = {"a", "b", "c", "d", "e", "TEXT"};
  // The fixed seed makes a failing round repeatable. Taking the remainder of the raw generator
  // output avoids the standard distributions, whose results may differ between libraries.
  std::mt19937 rng(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int round = 0; round < 3000; ++round) {
    dtd d;
    // One to seven rules share five possible names, so six or more rules are certain to repeat
    // one.
    const size_t rules = 1 + pick(7);
    for (size_t i = 0; i < rules; ++i) {
      std::vector<scheme> parts;
      // A width of 0 gives a rule with an empty tuple, a right side without names.
      const size_t width = pick(4);
      for (size_t j = 0; j < width; ++j) {
        const scheme leaf = I(pool[pick(pool.size())]);
        parts.push_back(pick(3) == 0 ? set(leaf) : leaf);
      }
      // Rule names come from the first five pool entries, so TEXT never gets a rule and ends a
      // path.
      d.push_back({pool[pick(5)], T(parts)});
    }
    for (const auto& n : pool) {
      const names want = literal_deep_names(d, {n});
      ASSERT_EQ(deep_names_n(d, {n}), want) << round << " " << n;
      // A name counts as recursive exactly when it occurs among the names below itself.
      ASSERT_EQ(recursive(n, d), std::find(want.begin(), want.end(), n) != want.end());
    }
    ASSERT_EQ(deep_names_n(d, {"a", "c"}), literal_deep_names(d, {"a", "c"})) << round;
    // The whole dtd is recursive when one of its names is, with repeated
    // rule names and with each name's first rule only.
    dtd firsts;
    for (const auto& r : d)
      if (std::none_of(firsts.begin(), firsts.end(), [&](const auto& f) { return f.first == r.first; }))
        firsts.push_back(r);
    for (const dtd* x : {&d, &firsts}) {
      const bool any = std::any_of(x->begin(), x->end(), [&](const auto& r) {
        const names below = literal_deep_names(*x, {r.first});
        return std::find(below.begin(), below.end(), r.first) != below.end();
      });
      ASSERT_EQ(recursive_dtd(*x), any) << round;
    }
  }
}

// Rules that each name the next rule twice, a cycle back to the top and a
// second rule for one name: the literal walk takes 2^40 steps here.
TEST(SchemeNorm, DeepNamesOnDoublingRulesWithCycle) {
  dtd d;
  const int levels = 40;
  auto nm = [](int i) { return "r" + std::to_string(i); };
  // Each rule names the next one twice, so the number of paths doubles at each of the 40 levels.
  // An answer in reasonable time needs names to be handled once, not once per path.
  for (int i = 0; i < levels; ++i) d.push_back({nm(i), T({I(nm(i + 1)), I(nm(i + 1))})});
  // The first rule of the last name leads back to that name, and beneath it the second rule
  // answers. Without this step neither r0 nor ZAHL would be reachable from here.
  d.push_back({nm(levels), T({I(nm(levels)), I("TEXT")})});
  d.push_back({nm(levels), T({I(nm(0)), I("ZAHL")})});
  const names all = deep_names_n(d, {nm(0)});
  EXPECT_EQ(all.size(), static_cast<size_t>(levels + 3));  // r0..r40, TEXT, ZAHL
  EXPECT_TRUE(recursive(nm(0), d));
  EXPECT_TRUE(recursive(nm(levels), d));
  EXPECT_TRUE(recursive_dtd(d));
}

// ----------------------------------------------------------- star names

dtd orders() {
  // kunde lies under one collection, the Set. posten lies under two, the Set and the List inside
  // it.
  return {{"TABMENT", set(T({I("kunde"), C(List, I("posten"))}))},
          {"kunde", I("TEXT")},
          {"posten", I("ZAHL")}};
}

TEST(SchemeNorm, StarNames) {
  const dtd d = orders();
  // The relation depends on the stars: plain kunde lies above posten but not the reverse, while
  // kunde* and posten** lie above each other. A question mark changes nothing here, and unknown
  // names have no relation.
  const struct {
    std::string a, b;
    bool want;
  } sup[] = {
      {"kunde", "posten", true}, {"posten", "kunde", false}, {"kunde*", "posten**", true},
      {"posten**", "kunde*", true}, {"kunde?", "posten", true}, {"x", "y", false},
  };
  for (const auto& k : sup) EXPECT_EQ(is_sup_stern(k.a, k.b, d), k.want) << k.a << " over " << k.b;

  // A name goes when it lies above another one in the list. kunde* and posten** lie above each
  // other, so the one standing first goes and the result depends on the order. A single name
  // stays.
  const struct {
    names in, want;
  } deepest[] = {
      {{"kunde", "posten"}, {"posten"}},
      {{"posten", "kunde"}, {"posten"}},
      {{"kunde*", "posten**"}, {"posten**"}},
      {{"posten**", "kunde*"}, {"kunde*"}},
      {{"kunde"}, {"kunde"}},
      {{"posten", "kunde", "posten"}, {"posten"}},  // the first occurrence goes first
      {{}, {}},
  };
  for (const auto& k : deepest) EXPECT_EQ(deepest_names(k.in, d), k.want);

  const dtd ab = {{"TABMENT", T({I("a"), I("b")})}};
  // Members of one tuple lie above each other, so of a and b the later b remains. Branches of an
  // alternative do not, so both remain there.
  EXPECT_TRUE(is_sup_stern("a", "b", ab));
  EXPECT_TRUE(is_sup_stern("b", "a", ab));
  EXPECT_EQ(deepest_names({"a", "b"}, ab), names{"b"});
  const dtd alt = {{"TABMENT", A({I("a"), I("b")})}};
  EXPECT_EQ(deepest_names({"a", "b"}, alt), (names{"a", "b"}));
  // without a root rule nothing lies above anything
  EXPECT_FALSE(is_sup_stern("a", "a", {{"R", I("a")}}));
  // One fitting name in the list is enough, so an empty list gives false.
  EXPECT_TRUE(is_sup_sterns("kunde", {"x", "posten"}, d));
  EXPECT_FALSE(is_sup_sterns("kunde", {}, d));

  // found only after expanding the root through a rule that is no value type
  const dtd nested = {{"TABMENT", set(I("row"))}, {"row", T({I("a"), I("b")})}};
  EXPECT_TRUE(is_sup_stern("a", "b", nested));

  const scheme x = I("x");
  // The stars must match the Sets above the name: x* fits one Set but not the bare x, and x** fits
  // two. S1 is passed without a star, and x? is treated like x.
  const struct {
    std::string n;
    scheme s;
    bool want;
  } comp[] = {
      {"x?", x, true}, {"x", set(x), false}, {"x*", set(x), true},
      {"x*", x, false}, {"x", s1(x), true}, {"x**", T({I("y"), set(set(x))}), true},
  };
  for (const auto& k : comp) EXPECT_EQ(is_comp_stern0(k.n, k.s), k.want) << k.n << " " << show(k.s);
  EXPECT_EQ(fehler_of([] { is_comp_stern0("x", T({I("y"), Mixe_s})); }), "is_comp_stern0");
  // The text ohne_quest is not the name of the function called, so the failure comes from a step
  // inside it.
  EXPECT_EQ(fehler_of([] { is_sup_stern0("x", "y", set(Mix_s)); }), "ohne_quest");
  // An empty name is not accepted: it ends as Invalid_argument with the text of a substring
  // operation.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { is_comp_stern0("", set(x)); }), "String.sub / Bytes.sub");

  // a plain name over itself: exactly when it occurs
  EXPECT_TRUE(is_sup_stern0("x", "x", T({I("y"), set(x)})));
  EXPECT_FALSE(is_sup_stern0("x", "x", T({I("y"), set(I("z"))})));
}

// ------------------------------------------------- narrow and broad schemes

TEST(SchemeNorm, NarrowAndBroad) {
  const scheme i = I("i"), st = set(i), bg = C(Bag, i), ls = C(List, i);
  // Narrow means that no tuple has more than one collection beside another. S1 is looked through,
  // so [((i)m)?,(i)b] has two and fails the test. Branches of an alternative are judged one by
  // one. With two collections already seen, the answer is false before Mix_s is reached, while
  // Mix_s in front fails.
  const struct {
    scheme s;
    bool want;
  } narrow[] = {
      {T({i, st}), true},
      {T({st, bg}), false},
      {set(T({i, ls})), true},
      {T({s1(st), bg}), false},
      {T({st, bg, Mix_s}), false},
      {A({st, bg}), true},
      {A({st, T({st, bg})}), false},
      {T({}), true},
      {T({i, s1(i), set(T({i, st}))}), true},
  };
  for (const auto& k : narrow) EXPECT_EQ(narrow_s(k.s), k.want) << show(k.s);
  EXPECT_EQ(fehler_of([&] { narrow_s(T({Mix_s, i})); }), "narrow_s nicht definiert");

  // Members of a tuple are added, an alternative takes its largest branch (1 and 2 give 2), and a
  // collection counts as 1 whatever is inside it.
  EXPECT_EQ(collanz(T({st, st})), 2);
  EXPECT_EQ(collanz(A({st, T({ls, ls})})), 2);
  EXPECT_EQ(collanz(set(T({st, st}))), 1);
  EXPECT_EQ(collanz(A({})), 0);
  EXPECT_EQ(fehler_of([] { collanz(Mixe_s); }), "collanz nicht definiert");

  // The alternative contributes at most one collection, so this is not broad. Below, two
  // collections inside an inner tuple are enough, and the List within S1 counts as one of them.
  EXPECT_FALSE(broad_s(T({i, A({st, bg})})));
  EXPECT_TRUE(broad_s(set(T({ls, ls}))));
  EXPECT_TRUE(broad_s(T({i, set(T({i, st, s1(ls)}))})));
  EXPECT_EQ(fehler_of([] { broad_s(Mix_s); }), "broad_s nicht definiert");
}

TEST(SchemeNorm, MultiplyFirst) {
  const scheme x = I("x"), a = I("a"), b = I("b");
  // The first member is put before each of the other elementary members: x with a and b gives
  // x,a,x,b. With no partner the tuple is empty.
  EXPECT_EQ(show(multiply_first_s(T({x, a, b}))), "[x,a,x,b]");
  EXPECT_EQ(show(multiply_first_s(T({x, a}))), "[x,a]");
  EXPECT_EQ(show(multiply_first_s(T({x}))), "[]");
  // A nested collection is kept as the last member without another x before it, and its own tuple
  // is treated separately.
  EXPECT_EQ(show(multiply_first_s(set(T({x, a, set(T({I("y"), b}))})))), "([x,a,([y,b])m])m");
  // The two blanks before nicht belong to the expected text, since the comparison is exact.
  const char* text = "multiply_first_s  nicht definiert";
  EXPECT_EQ(fehler_of([&] { multiply_first_s(x); }), text);
  EXPECT_EQ(fehler_of([&] { multiply_first_s(T({})); }), text);
  EXPECT_EQ(fehler_of([&] { multiply_first_s(T({x, set(a)})); }), text);  // inside a collection
  EXPECT_EQ(fehler_of([&] { multiply("x", {a, Empty_s}); }), text);
  EXPECT_TRUE(multiply("x", {}).empty());
  // ll wraps each element in a list of its own, so an empty list stays empty.
  EXPECT_TRUE(ll(std::vector<int>{}).empty());
  EXPECT_EQ(ll(std::vector<int>{1, 2}), (std::vector<std::vector<int>>{{1}, {2}}));
}

// ------------------------------------------------------- recursive dtds

// Every function here that walks a dtd answers, or fails with Fehler, on a
// recursive dtd; none runs away.
TEST(SchemeNorm, RecursiveDtdEndsEverywhere) {
  // A contains itself in a Set and in an S1, while C and D lead to each other through an S1. C and
  // D cannot be reached from TABMENT.
  const dtd d = {{"TABMENT", I("A")},
                 {"A", T({I("B"), set(I("A")), s1(I("A"))})},
                 {"B", I("ZAHL")},
                 {"C", T({I("D"), I("C")})},
                 {"D", s1(I("C"))}};
  const scheme root = I("TABMENT");
  // Each row turns its result into text, so schemes, counts and truth values fit one table. The
  // right sides hold 1 + 3 + 1 + 2 + 1 = 8 names, and the five rule names bring names_dtd to 13.
  // Below TABMENT lie A, B and ZAHL, hence 3. TABMENT is not recursive itself, although it leads
  // to the recursive A, and final_scheme leaves it unexpanded.
  const struct {
    const char* what;
    std::function<std::string()> run;
    const char* want;
  } cases[] = {
      {"ele_comps_dtd_s", [&] { return show(ele_comps_dtd_s(d, root)); }, "{B}"},
      {"ele_comps_dtd_s C", [&] { return show(ele_comps_dtd_s(d, I("C"))); }, "{}"},
      {"coll_comps_dtd_s", [&] { return show(coll_comps_dtd_s(d, root)); }, "{(A)m}"},
      {"coll_comps_dtd_s C", [&] { return show(coll_comps_dtd_s(d, I("C"))); }, "{}"},
      {"names_dtd", [&] { return std::to_string(names_dtd(d).size()); }, "13"},
      {"namesright_dtd", [&] { return std::to_string(namesright_dtd(d).size()); }, "8"},
      {"first_name_of_each_coll_dtd",
       [&] { return std::to_string(first_name_of_each_coll_dtd(d).size()); }, "1"},
      {"normal_dtd", [&] { return show(normal_dtd(d)[1].second); }, "[B,(A)m,(A)?]"},
      {"tag_s", [&] { return tag_s(s1(I("C")), d); }, "D"},
      {"replace_s", [&] { return show(replace_s(root, d)); }, "A"},
      {"replace2_s", [&] { return show(replace2_s(root, d)); }, "[B,(A)m,(A)?]"},
      {"repla_s", [&] { return show(repla_s(root, d)); }, "[B,(A)m,(A)?]"},
      {"repla_s C", [&] { return show(repla_s(I("C"), d)); }, "[(C)?,C]"},
      {"replace4_s", [&] { return show(replace4_s(I("A"), "A", d)); }, "[B,(A)m,(A)?]"},
      {"final_scheme", [&] { return show(final_scheme(root, d)); }, "TABMENT"},
      {"deep_names_n", [&] { return std::to_string(deep_names_n(d, {"TABMENT"}).size()); }, "3"},
      {"recursive", [&] { return std::to_string(recursive("A", d)); }, "1"},
      {"recursive TABMENT", [&] { return std::to_string(recursive("TABMENT", d)); }, "0"},
      {"recursive_dtd", [&] { return std::to_string(recursive_dtd(d)); }, "1"},
      {"contains_alternate_dtd", [&] { return std::to_string(contains_alternate_dtd(d)); }, "0"},
      {"is_sup_stern", [&] { return std::to_string(is_sup_stern("B", "A", d)); }, "1"},
      {"is_sup_stern C", [&] { return std::to_string(is_sup_stern("X", "Y", d)); }, "0"},
      {"is_sup_sterns", [&] { return std::to_string(is_sup_sterns("A", {"B"}, d)); }, "1"},
      {"deepest_names", [&] { return std::to_string(deepest_names({"B", "A"}, d).size()); }, "1"},
  };
  for (const auto& c : cases) {
    // A failing row is turned into text as well, so it shows up as a difference under its label
    // and the remaining rows still run.
    EXPECT_EQ(test_builders::result_or_failure(c.run), c.want) << c.what;
  }
}

// Schemes from outside may be deeper than any real one: the walks give up
// with a failure instead of overrunning the stack.
TEST(SchemeNorm, DeepSchemesFailCleanly) {
  scheme s = I("x");
  for (int i = 0; i < 30000; ++i) s = set(s);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { normal_s(s); }), "Stackoverflow");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { narrow_s(s); }), "Stackoverflow");
  // The plain name x is not looked for below a Set, so is_comp_stern0 would stop at once on s. S1
  // layers are passed and lead the walk all the way down.
  scheme opt = I("x");
  for (int i = 0; i < 30000; ++i) opt = s1(opt);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { is_comp_stern0("x", opt); }), "Stackoverflow");
  // The two schemes differ by one layer, which shows only at the innermost level, so the
  // comparison cannot end early with a difference.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { equal_s(opt, s1(opt)); }), "Stackoverflow");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { omit_s1(s); }), "Stackoverflow");
  // Here the depth comes from the right side of a rule: the start scheme is a single name, and the
  // walk gets deep after expanding it.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { repla_s(I("r"), {{"r", s}}); }), "Stackoverflow");
  // after a failure the depth count is back to zero
  EXPECT_EQ(show(normal_s(T({I("a")}))), "a");
  scheme shallow = I("x");
  // The limit must not reject moderate depth: 1000 nested sets are still counted in full, even
  // after the failures above.
  for (int i = 0; i < 1000; ++i) shallow = set(shallow);
  EXPECT_EQ(max_true_Coll_num(shallow), 1000);
}

}  // namespace
