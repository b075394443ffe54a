// Components of schemes and Tabments, names of a dtd, S1 removal and the
// component membership tests.
#include "core/scheme/scheme_comp.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "scheme_comp_test_util.hpp"
#include "core/util/trace.hpp"

using namespace Scheme_util;
using namespace scheme_test;

namespace {

using names = std::vector<std::string>;

// ---------------------------------------------------------- count, position

TEST(SchemeComp, CountAndPosition) {
  // A nested tuple is one component of the tuple around it, so [[a,b],c] below has 2, not 3.
  const scheme ab = T({I("a"), I("b")});
  EXPECT_EQ(comp_no(Empty_s), 0);
  EXPECT_EQ(comp_no(T({})), 0);
  EXPECT_EQ(comp_no(T({I("a")})), 1);
  EXPECT_EQ(comp_no(set(I("a"))), 1);
  EXPECT_EQ(comp_no(T({ab, I("c")})), 2);  // the inner tuple counts once

  // Positions start at 0, and a bare name is its own component 0. A position outside the range,
  // negative ones included, answers Empty_s and raises nothing.
  EXPECT_EQ(show(nthcomp_s(Empty_s, 0)), "E");
  EXPECT_EQ(show(nthcomp_s(I("a"), 0)), "a");
  EXPECT_EQ(show(nthcomp_s(I("a"), 1)), "E");
  EXPECT_EQ(show(nthcomp_s(ab, 1)), "b");
  EXPECT_EQ(show(nthcomp_s(ab, -1)), "E");
  EXPECT_EQ(show(nthcomp_s(ab, 2)), "E");

  // The count runs from the front and stops at the first collection, so a and b count here and the
  // c behind the set does not.
  EXPECT_EQ(first_el_comps_anz_s(T({I("a"), I("b"), set(I("x")), I("c")})), 2);
  EXPECT_EQ(first_el_comps_anz_s(I("a")), 1);
  EXPECT_EQ(first_el_comps_anz_s(set(I("a"))), 0);
  EXPECT_EQ(first_el_comps_anz_s(T({I("a"), Mix_s})), 1);  // a member only ends the count
  EXPECT_EQ(fehler_of([] { first_el_comps_anz_s(Mixe_s); }), "first_el_comps_anz_s");
}

// S1 adds no level wherever it stands: a list inside S1 gives 1, and so does a set of S1. Other
// collections add one per nesting, even with a tuple between them, as the bag inside the set
// shows.
TEST(SchemeComp, CollectionLevels) {
  const scheme z = I("ZAHL");
  EXPECT_EQ(collsno(s1(C(List, z))), 1);
  EXPECT_EQ(collsno(T({})), 0);
  EXPECT_EQ(collsno(set(T({z, C(Bag, I("WORT"))}))), 2);
  EXPECT_EQ(collsno(set(s1(z))), 1);
  EXPECT_EQ(collsno(Mix_s), 0);
  // The plain ZAHL in front does not hide the alternate: each tuple member is looked at, and an
  // alternate has no level count.
  EXPECT_EQ(fehler_of([&] { collsno(T({z, A({z})})); }), "collsno nicht definiert");
}

TEST(SchemeComp, CompNoOfMixWritesZeroThenFails) {
  // The flush before the capture keeps earlier trace output out of it; the one before the read
  // brings the text written by the call into it. Leaving out either makes the comparison depend on
  // what ran before.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fehler_of([] { comp_no(Mix_s); }), "comp_no nicht definiert");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\n");
  Trace::flush();
  testing::internal::CaptureStdout();
  // nthcomp_s asks comp_no for the range first, so Mix_s fails with comp_no's text and the same
  // written zero, even for position 0.
  EXPECT_EQ(fehler_of([] { nthcomp_s(Mix_s, 0); }), "comp_no nicht definiert");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\n");
}

// ------------------------------------------------------------- extractors

TEST(SchemeComp, ExtractorsOverSchemes) {
  // a name, a set of a tuple, an S1 of a tuple, an S1 of a name; nested tuple walked
  const scheme s = T({I("n"), set(T({I("x"), I("y")})), T({s1(T({I("p"), I("q")})), s1(I("o"))})});
  // The set is left out, the nested tuple is opened, and both S1 members stay whole. The next
  // calls narrow this: ele_comps_s drops the S1 of a tuple, s1_comps_sl also drops the plain n,
  // and ele_names_s takes the S1 off o.
  EXPECT_EQ(show(el_comps_l(s)), "{n ([p,q])? (o)?}");
  EXPECT_EQ(show(el_comps2_l(s)), "{n ([p,q])? (o)?}");
  EXPECT_EQ(show(ele_comps_s(s)), "{n (o)?}");
  EXPECT_EQ(show(s1_comps_sl(s)), "{(o)?}");
  EXPECT_EQ(ele_names_s(s), (names{"n", "o"}));
  // S1 does not count as a collection for these three, and the set comes back unopened with its
  // tuple inside.
  EXPECT_EQ(show(coll_comps_s(s)), "{([x,y])m}");
  EXPECT_EQ(show(coll_comps_l(s)), "{([x,y])m}");
  EXPECT_EQ(show(coll_comps2_s(s)), "{([x,y])m}");
  EXPECT_EQ(show(el_comps_l(Empty_s)), "{}");

  // s1_comps_l looks inside collections, s1_comps_sl does not
  const scheme deep = set(T({I("k"), s1(I("A"))}));
  EXPECT_EQ(s1_comps_l(deep), names{"A"});
  EXPECT_EQ(show(s1_comps_sl(deep)), "{}");
  // The outer S1 holds a set, not a name, so it yields no name itself but is still searched down
  // to B. The plain c is not under an S1 and is left out.
  EXPECT_EQ(s1_comps_l(T({s1(set(s1(I("B")))), I("c")})), names{"B"});

  // Mixe_s
  EXPECT_EQ(show(el_comps_l(Mixe_s)), "{MIXE}");
  EXPECT_EQ(ele_names_s(Mixe_s), names{"MIXE"});
}

TEST(SchemeComp, ExtractorFailures) {
  using F = std::function<void(const scheme&)>;
  // Each row holds an extractor, a scheme it must refuse and the exact text of the failure. The
  // refusals differ between close relatives: el_comps2_l rejects Mixe_s, which el_comps_l accepts
  // above. The two dtd versions get an empty dtd, so the scheme alone causes the failure.
  const struct {
    F f;
    scheme s;
    const char* text;
  } cases[] = {
      {[](const scheme& s) { el_comps_l(s); }, Mix_s, "el_comps_l"},
      {[](const scheme& s) { el_comps_l(s); }, T({I("a"), A({I("b")})}), "el_comps_l"},
      {[](const scheme& s) { el_comps2_l(s); }, Mixe_s, "el_comps2_l"},
      {[](const scheme& s) { ele_comps_s(s); }, T({I("a"), Mixe_s}), "ele_comps_s"},
      {[](const scheme& s) { s1_comps_sl(s); }, Mixe_s, "s1_comps_sl"},
      {[](const scheme& s) { s1_comps_l(s); }, set(Mix_s), "s1_comps_l"},
      {[](const scheme& s) { ele_names_s(s); }, Mix_s, "ele_names_s nicht definiert"},
      {[](const scheme& s) { coll_comps_s(s); }, Mixe_s, "coll_comps_s"},
      {[](const scheme& s) { coll_comps_l(s); }, A({}), "coll_comps_l"},
      {[](const scheme& s) { coll_comps2_s(s); }, Mix_s, "coll_comps2_s"},
      {[](const scheme& s) { ele_comps_dtd_s({}, s); }, Mixe_s, "ele_comps_dtd_s"},
      {[](const scheme& s) { coll_comps_dtd_s({}, s); }, A({}), "coll_comps_dtd_s"},
  };
  // fehler_of gives "" when nothing is raised, so an extractor that starts to accept its scheme
  // fails here too.
  for (const auto& c : cases) EXPECT_EQ(fehler_of([&] { c.f(c.s); }), c.text) << show(c.s);
}

TEST(SchemeComp, ExtractorsThroughDtd) {
  // The rules are recursive: person holds kids, and kids is a set of person. Expansion still ends
  // because a collection is not entered. From person, name and age stay as they are, nick keeps
  // its S1, addr dissolves into street and city without its S1, and kids gives no element
  // component.
  const dtd d = {
      {"TABMENT", set(I("person"))},
      {"person", T({I("name"), I("age"), s1(I("nick")), s1(I("addr")), I("kids")})},
      {"name", I("TEXT")},
      {"age", I("ZAHL")},
      {"nick", I("WORT")},
      {"addr", T({I("street"), I("city")})},
      {"street", I("TEXT")},
      {"city", Mixe_s},
      {"kids", set(I("person"))},
  };
  // the name rule: value-type rules give the component itself, others their rule's components
  EXPECT_EQ(show(ele_comps_dtd_s(d, I("person"))), "{name age (nick)? street city}");
  // Neither name has a rule in this dtd, and such a name contributes nothing instead of failing.
  EXPECT_EQ(show(ele_comps_dtd_s(d, T({I("ZAHL"), I("unknown")}))), "{}");
  EXPECT_EQ(show(ele_comps_dtd_s(d, set(I("name")))), "{}");
  // The kids rule is followed to its set of person, which is returned as found; entering it would
  // lead back to person.
  EXPECT_EQ(show(coll_comps_dtd_s(d, I("person"))), "{(person)m}");
  EXPECT_EQ(show(coll_comps_dtd_s(d, I("TABMENT"))), "{(person)m}");
  // An S1 around a tuple is looked through: age gives no collection, and the set of x is found.
  EXPECT_EQ(show(coll_comps_dtd_s(d, s1(T({I("age"), set(I("x"))})))), "{(x)m}");
}

TEST(SchemeComp, ExtractorsOverTabments) {
  const Tabment n = num(1);
  const Tabment tagged_el = Tag0("a", n);
  const Tabment tagged_tup = Tag0("t", Tuple_t({num(2), Tag0("b", num(3))}));
  const Tabment s1_one = coll(S1, I("ZAHL"), {num(4)});
  const Tabment s1_tup = coll(S1, T({I("ZAHL"), I("x")}), {Tuple_t({num(5), num(6)})});
  const Tabment a_set = coll(Set, I("ZAHL"), {num(7), num(8)});
  const Tabment t = Tuple_t({n, tagged_el, tagged_tup, Tuple_t({s1_one, s1_tup}), a_set, Empty_t});

  auto count = [](const std::vector<Tabment>& l) { return l.size(); };
  // The tag t dissolves into its two members, which with n, a, and the two S1 collections makes 6.
  // The set and the empty Tabment drop out.
  EXPECT_EQ(count(el_comps_tl(t)), 6u);
  {
    const auto l = el_comps_tl(t);
    // Comparing nodes checks that the extractor hands back the very parts of t, which a comparison
    // of values would not show.
    EXPECT_EQ(l[0].node(), n.node());
    EXPECT_EQ(l[1].node(), tagged_el.node());
    EXPECT_EQ(l[2].node(), tagged_tup.tag_tbt().tuple()[0].node());
    EXPECT_EQ(l[3].node(), tagged_tup.tag_tbt().tuple()[1].node());
    EXPECT_EQ(l[4].node(), s1_one.node());
    EXPECT_EQ(l[5].node(), s1_tup.node());
  }
  {
    const auto l = ele_comps_tl(t);  // tags are not entered; S1 of a tuple scheme dropped
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].node(), n.node());
    EXPECT_EQ(l[1].node(), tagged_el.node());
    EXPECT_EQ(l[2].node(), tagged_tup.node());
    EXPECT_EQ(l[3].node(), s1_one.node());
  }
  {
    const auto l = ele_comps_deep_tl(t);  // bare values dropped, tags entered
    // Of the bare values, 1 at the top and 2 inside t are gone, while b inside t is reached
    // through the tag.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].node(), tagged_el.node());
    EXPECT_EQ(l[1].node(), tagged_tup.tag_tbt().tuple()[1].node());
    EXPECT_EQ(l[2].node(), s1_one.node());
  }
  EXPECT_TRUE(ele_comps_deep_tl(n).empty());
  EXPECT_EQ(ele_comps_tl(n).size(), 1u);

  // a tag around an S1 collection gives the collection, around a set nothing
  const Tabment tag_s1 = Tag0("o", s1_one);
  EXPECT_EQ(ele_comps_tl(tag_s1).front().node(), s1_one.node());
  EXPECT_TRUE(ele_comps_tl(Tag0("o", a_set)).empty());
  // A tagged empty Tabment counts as a component, unlike the untagged one at the end of t.
  EXPECT_EQ(ele_comps_tl(Tag0("e", Empty_t)).size(), 1u);

  // collections: coll_comps_t looks through one-element S1, not through tags
  const Tabment inner_set = coll(Set, I("ZAHL"), {num(1), num(2)});
  const Tabment s1_with_set = coll(S1, T({I("ZAHL"), set(I("ZAHL"))}), {Tuple_t({num(0), inner_set})});
  EXPECT_EQ(coll_comps_t(s1_with_set).front().node(), inner_set.node());
  // This pair is the difference between the two: coll_comps_t stops at a tag, coll_comps_tl goes
  // through it to the set.
  EXPECT_TRUE(coll_comps_t(Tag0("s", a_set)).empty());
  EXPECT_EQ(coll_comps_tl(Tag0("s", a_set)).front().node(), a_set.node());
  EXPECT_TRUE(coll_comps_tl(Tag0("e", n)).empty());
  EXPECT_TRUE(coll_comps_t(coll(S1, I("ZAHL"), {})).empty());
  const Tabment s1_many = coll(S1, I("ZAHL"), {num(1), num(2)});
  // Only an S1 of one element is looked through. With two elements it is itself returned as the
  // collection.
  EXPECT_EQ(coll_comps_t(s1_many).front().node(), s1_many.node());

  // packed forms
  EXPECT_EQ(ele_comps_t(a_set).kind(), tbt_kind::Empty_t);
  EXPECT_EQ(ele_comps_t(Tuple_t({n, a_set})).node(), n.node());
  EXPECT_EQ(ele_comps_t(t).kind(), tbt_kind::Tuple_t);
  EXPECT_EQ(ele_comps_deep_t(tagged_el).node(), tagged_el.node());

  // alternates are refused
  const Tabment alt = Alternate_t({I("ZAHL")}, n);
  using F = std::function<void(const Tabment&)>;
  const std::pair<F, const char*> refusing[] = {
      {[](const Tabment& x) { el_comps_tl(x); }, "el_comps_tl"},
      {[](const Tabment& x) { ele_comps_tl(x); }, "ele_comps_tl"},
      {[](const Tabment& x) { ele_comps_deep_tl(x); }, "ele_comps_deep_tl"},
      {[](const Tabment& x) { coll_comps_tl(x); }, "coll_comps_tl"},
      {[](const Tabment& x) { coll_comps_t(x); }, "coll_comps_t"},
  };
  // The alternate stands second, so the refusal must come even after a member that is accepted.
  for (const auto& [f, text] : refusing) EXPECT_EQ(fehler_of([&] { f(Tuple_t({n, alt})); }), text);
}

// ------------------------------------------------ names of a dtd, S1 removal

TEST(SchemeComp, NamesOfDtd) {
  const dtd d = {{"TABMENT", set(T({I("A"), I("B")}))}, {"A", I("TEXT")}};
  // Each rule gives its own name and then the names of its right side, in rule order and with
  // repeats, so A appears twice. namesright_dtd leaves out the rules' own names.
  EXPECT_EQ(names_dtd(d), (names{"TABMENT", "A", "B", "A", "TEXT"}));
  EXPECT_EQ(namesright_dtd(d), (names{"A", "B", "TEXT"}));
  EXPECT_TRUE(names_dtd({}).empty());

  // Both the outer set and the inner list give a name, the inner one first: B, then A.
  EXPECT_EQ(first_name_of_each_coll_dtd({{"R", set(T({I("A"), C(List, I("B"))}))}}),
            (names{"B", "A"}));
  // a set without element components contributes nothing, its inner set is not visited
  EXPECT_TRUE(first_name_of_each_coll_dtd({{"R", set(set(I("A")))}}).empty());
  // last rule first; S1 looked through; all names of the first component
  EXPECT_EQ(first_name_of_each_coll_dtd({{"R", s1(C(Bag, T({s1(I("X")), I("Y")})))},
                                         {"S", C(List, I("Z"))}}),
            (names{"Z", "X"}));
  // The two texts show where Mixe_s is met: outside a collection the walk itself fails, inside one
  // the failure comes from ele_comps_s, which picks the element components.
  EXPECT_EQ(fehler_of([] { first_name_of_each_coll_dtd({{"R", T({I("a"), Mixe_s})}}); }),
            "hilf_s first_name *");
  EXPECT_EQ(fehler_of([] { first_name_of_each_coll_dtd({{"R", set(T({I("a"), Mixe_s}))}}); }),
            "ele_comps_s");
}

TEST(SchemeComp, OmitS1) {
  const struct {
    // The first text is expected from omit_top_s1, which does not enter collections, the second
    // from omit_s1, which does. In the last row both remove the outer S1, but only omit_s1 removes
    // the one inside the set.
    scheme s;
    const char* top;
    const char* all;
  } cases[] = {
      {set(s1(I("A"))), "((A)?)m", "(A)m"},
      {s1(s1(I("A"))), "A", "A"},
      {A({I("A"), I("B")}), "[A,B]", "[A,B]"},
      {T({s1(Empty_s), I("x")}), "[E,x]", "[E,x]"},  // not normalised
      {T({s1(set(s1(I("a")))), Empty_s}), "[((a)?)m,E]", "[(a)m,E]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(omit_top_s1(c.s)), c.top) << show(c.s);
    EXPECT_EQ(show(omit_s1(c.s)), c.all) << show(c.s);
  }
  EXPECT_EQ(fehler_of([] { omit_top_s1(T({Mixe_s})); }), "omit_top_s1");
  EXPECT_EQ(fehler_of([] { omit_s1(set(Mix_s)); }), "omit_s1");
  EXPECT_EQ(show(omit_top_s1(set(Mix_s))), "(MIX)m");  // not looked into
}

// ---------------------------------------------------------- membership tests

TEST(SchemeComp, IsComp) {
  // Every component of x must equal some component of y; order and number do not matter, so [A,A]
  // is in A. Collections must agree in kind as well as content. Empty_s is in anything tried here,
  // even Mix_s, which comp_no refuses.
  const scheme a = I("A"), b = I("B"), c = I("C"), d = I("D");
  const struct {
    scheme x, y;
    bool want;
  } cases[] = {
      {Empty_s, Mix_s, true},
      {T({a, b}), T({b, c, a}), true},
      {T({a, d}), T({b, c, a}), false},
      {a, T({a, b}), true},
      {a, a, true},
      {a, set(a), false},
      {T({a, a}), a, true},
      {T({}), a, true},
      {a, T({T({a, b})}), false},  // nested tuples are not walked
      {set(a), set(a), true},
      {set(a), C(Bag, a), false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(is_comp(k.x, k.y), k.want) << show(k.x) << " in " << show(k.y);
    EXPECT_EQ(is_comp1(k.x, k.y), k.want);
  }
  EXPECT_TRUE(is_comp_ns({"A", "B"}, T({a, b, c})));
  // All the names must be found: A is there, B is not. An empty list of names is therefore met by
  // any scheme, as the next line checks.
  EXPECT_FALSE(is_comp_ns({"A", "B"}, a));
  EXPECT_TRUE(is_comp_ns({}, a));
}

TEST(SchemeComp, IsInnCompS) {
  // Unlike is_comp, this search goes into collections at any depth shown, but x must be a single
  // component. In the row with the alternate, the first set mentions A without yielding it, and
  // the set of A behind it is not tried.
  const scheme a = I("A"), b = I("B"), c = I("C");
  const struct {
    scheme x, y;
    bool want;
  } cases[] = {
      {a, set(T({a, b})), true},
      {set(a), C(List, a), false},
      {set(a), T({b, set(a)}), true},
      {T({a, b}), T({a, b}), false},  // two components
      {a, T({set(b), set(T({a, c}))}), true},
      {a, T({set(A({a, b})), set(a)}), false},  // only the first member holding A is searched
      {set(a), set(set(a)), true},
      {a, Empty_s, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(is_inn_comp_s(k.x, k.y), k.want) << show(k.x) << " in " << show(k.y);

  Trace::flush();
  testing::internal::CaptureStdout();
  // The components of x are counted before the search, so Mix_s fails in comp_no and leaves its
  // zero in the output.
  EXPECT_EQ(fehler_of([] { is_inn_comp_s(Mix_s, I("A")); }), "comp_no nicht definiert");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0\n");
}

}  // namespace
