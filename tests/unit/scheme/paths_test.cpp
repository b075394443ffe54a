// Path expressions: reading, printing and editing them, matching them
// against open tags, path tests on schemes and data, rule tables of a dtd,
// the content test and collection-symbol signs.
#include "core/scheme/path_expr.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

using namespace Types;
using namespace Types_util;
using namespace Scheme_util;

namespace {

using names = std::vector<std::string>;
using MK = mstep_kind;

mpath P(const std::string& s) { return mpath_from_string(s); }
std::string show(const mpath& p) { return string_from_mpath(p); }
// Builds a path straight from its steps. The tests need this for shapes the reader refuses, such
// as no steps at all or a last step that is not a leaf.
mpath steps(std::vector<mstep> l) { return std::make_shared<std::vector<mstep>>(std::move(l)); }

scheme I(const std::string& n) { return Inj(n); }
scheme set(const scheme& s) { return Coll_s(Set, s); }
// S1 is the optional collection. It holds at most one element and is printed with a question mark,
// as in a,b? further down.
scheme opt(const scheme& s) { return Coll_s(S1, s); }
scheme T(std::vector<scheme> l) { return Tuple_s(std::move(l)); }

Tabment txt(const std::string& s) { return El_tab(String_v(s)); }
Tabment tag(const std::string& n, const Tabment& t) { return Tag0(n, t); }
// The element scheme is TEXT whatever x is, so a tagged x does not agree with it. The tests using
// this helper depend on the contents and the collection symbol, not on that scheme.
Tabment coll1(collsym c, const Tabment& x) { return Coll_t(c, I("TEXT"), One_c(x)); }

// The failure text of f, which must fail with E.
template <class E>
std::string fails(const std::function<void()>& f) {
  // The placeholder differs from every failure text expected here, so a call that returns normally
  // cannot be mistaken for one that failed with an empty text.
  return test_builders::text_of_failure<E>(f, "<no failure>");
}

// -------------------------------------------------------------- text form

TEST(PathText, ReadsStepsAndPrintsBack) {
  // The kind of a step records the separator that follows its name: a/b//c gives child a, desc b,
  // leaf c. A leading slash, ./ or .// becomes a step of its own with an empty name. Each surplus
  // slash closes an empty name, so a///b has a nameless child step in the middle. The names .. and
  // .a, and a lone dot, are ordinary names.
  const struct {
    const char* text;
    std::vector<mstep> want;
  } cases[] = {
      {"a", {{MK::Mleaf, "a"}}},
      {"/a", {{MK::Mslash, ""}, {MK::Mleaf, "a"}}},
      {"./a", {{MK::Mdot, ""}, {MK::Mleaf, "a"}}},
      {".//a", {{MK::Mdotdesc, ""}, {MK::Mleaf, "a"}}},
      {"a/b//c", {{MK::Mchild, "a"}, {MK::Mdesc, "b"}, {MK::Mleaf, "c"}}},
      {"a///b", {{MK::Mdesc, "a"}, {MK::Mchild, ""}, {MK::Mleaf, "b"}}},
      {"//a", {{MK::Mslash, ""}, {MK::Mchild, ""}, {MK::Mleaf, "a"}}},
      {"../a", {{MK::Mchild, ".."}, {MK::Mleaf, "a"}}},
      {".", {{MK::Mleaf, "."}}},
      {".a", {{MK::Mleaf, ".a"}}},
      {"a/b*", {{MK::Mchild, "a"}, {MK::Mleaf, "b*"}}},
  };
  for (const auto& c : cases) {
    const mpath p = P(c.text);
    // The sizes must agree before the loop, which indexes both lists by the length of the expected
    // one.
    ASSERT_EQ(p->size(), c.want.size()) << c.text;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*p)[i].kind, c.want[i].kind) << c.text << " step " << i;
      EXPECT_EQ((*p)[i].name, c.want[i].name) << c.text << " step " << i;
    }
    EXPECT_EQ(show(p), c.text);
    EXPECT_FALSE(is_simple_mpath(p)) << c.text;
  }
  // A lone descendant step counts as simple, while the single leaf a from the table does not. The
  // reader cannot produce this path, since a// is refused.
  EXPECT_TRUE(is_simple_mpath(steps({{MK::Mdesc, "a"}})));
  EXPECT_EQ(get_leaf_from_mpath(P("x//a/b")), "b");
  EXPECT_TRUE(mpath_is_tabment(P("/TABMENT")));
  EXPECT_FALSE(mpath_is_tabment(P("TABMENT/a")));
  // What counts is the first step, Mdot or Mdotdesc. In .a/b the dot belongs to the name of a
  // child step, so that path is not relative.
  EXPECT_TRUE(mpath_is_relative_to_sel(P("./a")));
  EXPECT_TRUE(mpath_is_relative_to_sel(P(".//a")));
  EXPECT_FALSE(mpath_is_relative_to_sel(P(".a/b")));
}

TEST(PathText, Failures) {
  // Each of these texts stops after a separator, which leaves no name for the leaf step. The empty
  // text is a separate case with its own message.
  for (const char* t : {"/", "a/", "./", "a//", ".//"})
    EXPECT_EQ(fails<Invalid_argument>([&] { P(t); }), "path ends with slash") << t;
  EXPECT_EQ(fails<Invalid_argument>([] { P(""); }), "path with length zero");

  // Two malformed shapes for the functions that work on the leaf: one has no last step, the other
  // has a last step of the wrong kind. Most of the functions below report the two with different
  // texts.
  const mpath empty = steps({});
  const mpath open = steps({{MK::Mchild, "a"}});
  EXPECT_EQ(fails<Fehler>([&] { get_leaf_from_mpath(empty); }), "ungueltiger mpath. Struktur leer");
  EXPECT_EQ(fails<Fehler>([&] { get_leaf_from_mpath(open); }),
            "ungueltiger mpath. Struktur unvollstaendig");
  // The texts are compared in full, and the star and quest functions share them: add_star_to_mpath
  // reports under the name add_quest_to_mpath. The text alone therefore does not tell which
  // function was called.
  EXPECT_EQ(fails<Fehler>([&] { add_star_to_mpath(empty); }), "add_quest_to_mpath: mpath empty");
  EXPECT_EQ(fails<Fehler>([&] { add_quest_to_mpath(open); }), "add_quest_to_mpath: mpath invalid");
  EXPECT_EQ(fails<Fehler>([&] { has_star_mpath(empty); }), "has_quest_mpath: mpath empty");
  EXPECT_EQ(fails<Fehler>([&] { has_quest_mpath(open); }), "add_quest_to_mpath: mpath invalid");
  // The marker is the last character of the leaf name. An empty name has no such character, so
  // testing for a marker and removing one both fail on the index.
  const mpath no_name = steps({{MK::Mleaf, ""}});
  EXPECT_EQ(fails<Invalid_argument>([&] { has_quest_mpath(no_name); }), "index out of bounds");
  EXPECT_EQ(fails<Invalid_argument>([&] { new_mpath_from_mpath_without_star(no_name); }),
            "index out of bounds");
  EXPECT_EQ(fails<Invalid_argument>([&] { mpath_is_relative_to_sel(empty); }),
            "index out of bounds");
  // The second argument is the leaf name to be shortened by its last character; an empty one has
  // nothing to drop.
  EXPECT_EQ(fails<Invalid_argument>([&] { new_mpath_from_mpath_without_last(P("a"), ""); }),
            "String.sub / Bytes.sub");
}

// ----------------------------------------------------------- leaf markers

TEST(PathMarkers, AddTestAndRemove) {
  // The reader gives the star no step of its own. It stays in the leaf name b*, and the marker
  // tests look there.
  const mpath p = P("a/b*");
  EXPECT_TRUE(has_star_mpath(p));
  EXPECT_FALSE(has_quest_mpath(p));

  // the copying forms leave their argument alone; the in-place form does not
  const mpath q = P("x/y");
  EXPECT_EQ(show(add_quest_to_mpath(q)), "x/y?");
  EXPECT_EQ(show(add_star_to_mpath(q)), "x/y*");
  EXPECT_EQ(show(q), "x/y");
  // A path is a shared pointer to its steps, so the const on q protects the pointer and not the
  // steps. Every holder of the same path sees the changed leaf.
  add_char_to_mpath_leaf(q, "?");
  EXPECT_EQ(show(q), "x/y?");

  const mpath stripped = new_mpath_from_mpath_without_quest(q);
  EXPECT_EQ(show(stripped), "x/y");
  EXPECT_EQ(show(q), "x/y?");
  // without a marker: an equal copy, not the same array
  const mpath plain = P("a//b");
  const mpath copy = new_mpath_from_mpath_without_star(plain);
  EXPECT_NE(copy.get(), plain.get());
  EXPECT_TRUE(generic_equal(copy, plain));
  // only one marker is removed
  EXPECT_EQ(show(new_mpath_from_mpath_without_star(P("a**"))), "a*");
}

// ---------------------------------------------------------- derived paths

TEST(PathDerived, ParentPath) {
  // The leaf goes together with the separator in front of it, so a/b and a//b both give a. A
  // leading ./ or .// leaves a dot. For a and /a nothing would remain, and the path is returned
  // unchanged.
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"x/a//b", "x/a"}, {"a/b", "a"}, {"a//b", "a"}, {"./a", "."},
      {".//a", "."},     {"a", "a"},   {"/a", "/a"},  {"/x/a", "/x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(new_mpath_from_mpath_without_leaf(P(c.in))), c.want) << c.in;
  // nothing left: the very same path
  const mpath p = P("/a");
  EXPECT_EQ(new_mpath_from_mpath_without_leaf(p).get(), p.get());
  // the parent is read back as a path: its last name became the leaf
  EXPECT_EQ(new_mpath_from_mpath_without_leaf(P("a/b//c"))->back().kind, MK::Mleaf);
}

TEST(PathDerived, ReplaceRelativeStart) {
  // The selection takes the place of the leading dot, and its leaf takes over the dot's separator.
  // With a/b, the path ./c turns leaf b into a child step and gives a/b/c, while .//c turns it
  // into a descendant step and gives a/b//c. Separators inside the selection are kept.
  const struct {
    const char* sel;
    const char* p;
    const char* want;
  } cases[] = {
      {"a/b", "./c", "a/b/c"},         {"a/b", ".//c", "a/b//c"},         {"x", "./y", "x/y"},
      {"/r//s", "./t/u", "/r//s/t/u"}, {"a//b", ".//c//d", "a//b//c//d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(mpath_replace_relative_with(P(c.sel), P(c.p))), c.want) << c.sel << " " << c.p;
  // absolute and floating paths come back as they are
  for (const char* t : {"/a/b", "a/b", ".a"}) {
    const mpath p = P(t);
    EXPECT_EQ(mpath_replace_relative_with(P("s"), p).get(), p.get()) << t;
    // The selection is not examined when the path is not relative, so even an empty one is
    // accepted here. The same empty selection fails below with ./c.
    EXPECT_EQ(mpath_replace_relative_with(steps({}), p).get(), p.get()) << t;
  }
  // The selection consists of the leading slash alone and has no named last step that could take
  // over the separator of the dot.
  EXPECT_EQ(fails<Fehler>([] {
              mpath_replace_relative_with(steps({{MK::Mslash, ""}}), P("./c"));
            }),
            "error in mpath_replace_relative_with/get_nth");
  EXPECT_EQ(fails<Invalid_argument>([] { mpath_replace_relative_with(steps({}), P("./c")); }),
            "index out of bounds");
  // The first step of the path decides whether it is relative, so a path without steps fails on
  // the index whatever the selection is.
  EXPECT_EQ(fails<Invalid_argument>([] { mpath_replace_relative_with(P("a"), steps({})); }),
            "index out of bounds");
}

TEST(PathDerived, LeafChangesAndEquality) {
  // Only the name of the leaf is exchanged. The separator belongs to the step before it, so the
  // double slash survives.
  EXPECT_EQ(show(new_mpath_from_mpath_with_different_leaf(P("/a//b"), "z")), "/a//z");
  // The leaf name b* is passed in, and the result ends in that name without its last character.
  EXPECT_EQ(show(new_mpath_from_mpath_without_last(P("a/b*"), "b*")), "a/b");
  // a path without a leaf step: an equal copy
  const mpath open = steps({{MK::Mchild, "a"}, {MK::Mdesc, "b"}});
  const mpath same = new_mpath_from_mpath_with_different_leaf(open, "z");
  EXPECT_NE(same.get(), open.get());
  EXPECT_TRUE(generic_equal(same, open));

  // Everything before the leaf must agree, both names and separators. The pair x/a and x//b
  // differs because x is a child step in one and a descendant step in the other; a and b have
  // nothing before the leaf and so agree.
  const struct {
    const char* a;
    const char* b;
    bool want;
  } cases[] = {
      {"x/a", "x/b", true},    {"x/a", "x//b", false}, {"a", "b", true},
      {"x/a", "x/y/a", false}, {"/x/a", "x/y", false}, {"./a", "./b", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mpath_equal_without_leaf(P(c.a), P(c.b)), c.want) << c.a << " " << c.b;
}

TEST(PathDerived, DeepestLeavesOfEachGroup) {
  // the row holds a and a set of b: a lies above b
  const dtd d = {{"TABMENT", set(T({I("a"), set(I("b"))}))}, {"a", I("TEXT")}, {"b", I("ZAHL")}};
  // The cases below rest on this answer for plain names, so the test stops here if it does not
  // hold.
  ASSERT_EQ(deepest_names({"a", "b"}, d), (names{"b"}));

  const auto texts = [](const std::vector<mpath>& l) {
    names out;
    for (const auto& p : l) out.push_back(show(p));
    return out;
  };
  const auto run = [&](const names& in) {
    std::vector<mpath> l;
    for (const auto& t : in) l.push_back(P(t));
    return texts(deepest_names_mpath(l, d));
  };
  EXPECT_EQ(run({}), names{});
  EXPECT_EQ(run({"x/a"}), names{"x/a"});
  // the group x/a, x/b shrinks to x/b; groups treated later come first
  EXPECT_EQ(run({"x/a", "y", "x/b"}), (names{"y", "x/b"}));
  // Paths that differ only in the leaf form a group. Here y is the first group and x the second,
  // so the result is turned round compared with the case above.
  EXPECT_EQ(run({"y", "x/a", "x/b"}), (names{"x/b", "y"}));
  // groups of one stay as they are
  EXPECT_EQ(run({"p/a", "q//b", "r"}), (names{"r", "q//b", "p/a"}));
}

// ------------------------------------------------- matching against tags

TEST(PathMatch, AgainstOpenTags) {
  // The tags are listed from the outermost to the innermost, and the leaf must match the innermost
  // one. A path without a leading slash may start at a later tag: a/b passes over x in x, a, b. An
  // absolute path must start at the first tag, so /a/b fails there. An empty name matches only an
  // empty tag.
  const struct {
    const char* p;
    names o;
    bool want;
  } cases[] = {
      {"a", {"x", "y", "a"}, true},
      {"a", {"x", "a", "y"}, false},
      {"a", {}, false},
      {"a/b", {"x", "a", "b"}, true},
      // after b fails against the second a, the walk restarts at the third tag
      {"a/b", {"a", "a", "b"}, false},
      {"/a/b", {"a", "b"}, true},
      {"/a/b", {"x", "a", "b"}, false},
      {"/a//c", {"a", "x", "y", "c"}, true},
      {"/a", {"a", "a"}, false},
      {"a//b", {"x", "a", "y", "b"}, true},
      // the leaf met above the current node is not final
      {"x//b", {"x", "b", "c", "b"}, true},
      {"a/b//c", {"a", "b", "z", "c"}, true},
      {"a/b//c", {"a", "z", "b", "c"}, false},
      {"a///b", {"a", "x", "", "b"}, true},
      {"a///b", {"a", "x", "b"}, false},
  };
  for (const auto& c : cases) {
    // The joined tags serve only to identify the case in a failure message.
    std::string tags;
    for (const auto& t : c.o) tags += t + ",";
    EXPECT_EQ(test_mpath_opentags(P(c.p), c.o), c.want) << c.p << " against " << tags;
  }
  // relative paths must have been made absolute first
  EXPECT_EQ(fails<Fehler>([] {
              test_mpath_opentags(P("./a/b"), {"x", "b"});
            }),
            "error in test_mpath_opentags");
  // a path that still holds its initial empty step matches nothing
  EXPECT_FALSE(test_mpath_opentags(steps({{MK::Mempty, ""}, {MK::Mleaf, "b"}}), {"a", "b"}));
}

TEST(PathMatch, MissingSteps) {
  // The result counts the steps that still have to be opened. For a/b/c under a, the steps b and c
  // are missing, which gives 2; under x nothing has matched, which gives 3. The absolute /a/b
  // gives -1 under x, where it can no longer start. Without open tags a/b/c gives 1.
  const struct {
    const char* p;
    names o;
    int64_t want;
  } cases[] = {
      {"a/b/c", {"a"}, 2},    {"a/b/c", {"a", "b"}, 1}, {"a/b/c", {"a", "b", "c"}, 0},
      {"a/b/c", {"x"}, 3},    {"/a/b", {"x"}, -1},      {"a/b/c", {}, 1},
      {"a", {"x", "y"}, 0},   {"a/b*", {"a"}, 1},       {"a/b?", {"a", "b"}, 0},
      {"a/b", {"a", "b"}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(test_mpath_opentags_extended(P(c.p), c.o), c.want) << c.p << " / " << c.o.size();
  // the markers are looked at first, even without open tags
  EXPECT_EQ(fails<Fehler>([] { test_mpath_opentags_extended(steps({}), {}); }),
            "has_quest_mpath: mpath empty");
  EXPECT_EQ(fails<Invalid_argument>([] {
              test_mpath_opentags_extended(steps({{MK::Mleaf, ""}}), {"a"});
            }),
            "index out of bounds");

  EXPECT_FALSE(opentags_in_list_of_mpaths({"a"}, {}));
  // One matching path is enough, here x/a. In the next line /a fails because x is the outermost
  // tag, and an empty list matches nothing.
  EXPECT_TRUE(opentags_in_list_of_mpaths({"x", "a"}, {P("y"), P("x/a")}));
  EXPECT_FALSE(opentags_in_list_of_mpaths({"x", "a"}, {P("y"), P("/a")}));
}

// Several tests share these rules, and some expected results depend on their order: the base types
// are expected as age, name, the reverse of the rules.
const dtd people = {{"TABMENT", set(I("row"))},
                    {"row", T({I("name"), I("age")})},
                    {"name", I("TEXT")},
                    {"age", I("ZAHL")}};

TEST(PathMatch, CanFollowAll) {
  opentags o;
  // This is the right side of the rule, the set of rows. TABMENT itself is not open during the
  // walk unless the caller puts it into the open tags.
  const scheme root = type_n("TABMENT", people);
  EXPECT_TRUE(can_follow_all(o, {P("row/name")}, people, root));
  EXPECT_TRUE(can_follow_all(o, {P("row/name"), P("age")}, people, root));
  EXPECT_FALSE(can_follow_all(o, {P("row/name"), P("row/x")}, people, root));
  // All paths in the list must be reachable, so an empty list succeeds. The comp2 test on lists
  // asks for at least one path and answers false for an empty list.
  EXPECT_TRUE(can_follow_all(o, {}, people, root));
  EXPECT_TRUE(o.empty());
  // tags already open count: with TABMENT open, /TABMENT/row is reachable
  opentags top{"TABMENT"};
  EXPECT_TRUE(can_follow_all(top, {P("/TABMENT/row/age")}, people, root));
  EXPECT_EQ(top, opentags{"TABMENT"});

  // The mixed scheme in a rule is refused although there is no path to follow, so the failure does
  // not depend on the path list.
  EXPECT_EQ(fails<Fehler>([&] { can_follow_all(o, {}, {{"r", Mixe_s}}, root); }), "is recursive 5");
  // Nothing at or below row matches zz, so the walk goes on to the second component, the mixed
  // scheme, and fails there.
  EXPECT_EQ(fails<Fehler>([&] {
              can_follow_all(o, {P("zz/x")}, people, T({I("row"), Mix_s}));
            }),
            "rec_can_follow_single");
  // a one-name path is followed at the first tag met
  EXPECT_TRUE(can_follow_all(o, {P("x")}, people, T({I("row"), Mix_s})));
  EXPECT_TRUE(o.empty());
  // The name has no rule in the dtd. The lookup failure passes through to the caller, and the open
  // tags must still be empty afterwards.
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { can_follow_all(o, {P("zz/x")}, people, I("nowhere")); }), "");
  EXPECT_TRUE(o.empty());
}

// ---------------------------------------------- path tests on schemes

dtd order_dtd(collsym items) {
  // The parameter decides whether item and price lie inside a true collection. With S1 they count
  // as optional parts of the top level; with Set or List they lie inside.
  return {{"TABMENT", T({I("name"), Coll_s(items, I("item"))})},
          {"name", I("TEXT")},
          {"item", T({I("price")})},
          {"price", I("ZAHL")}};
}

TEST(PathScheme, TopLevelOrInsideACollection) {
  // comp2 asks whether the path is reached without entering a collection, comp4 whether it is
  // reached inside one. S1 does not count as a collection: item/price is comp4 under Set but comp2
  // under S1. A name that occurs nowhere is neither.
  const struct {
    collsym items;
    const char* path;
    bool comp2;
    bool comp4;
  } cases[] = {
      {Set, "name", true, false},
      {Set, "item/price", false, true},
      {Set, "price", false, true},
      {Set, "nothing", false, false},
      {S1, "name", true, false},
      {S1, "item/price", true, false},
      {List, "/TABMENT/item/price", false, true},
  };
  for (const auto& c : cases) {
    const dtd d = order_dtd(c.items);
    const scheme s = type_n("TABMENT", d);
    // The walk starts at the right side of the TABMENT rule, so its tag is opened by hand. Without
    // it the absolute path /TABMENT/item/price could not match.
    opentags o{"TABMENT"};
    EXPECT_EQ(is_comp2_dtd_mpath(o, P(c.path), d, s), c.comp2) << c.path;
    // The first call takes the open tags, the path and the dtd and returns a function; the scheme
    // is passed to that function.
    EXPECT_EQ(is_comp4_dtd_mpath(o, P(c.path), d)(s), c.comp4) << c.path;
    EXPECT_EQ(o, opentags{"TABMENT"}) << c.path;
  }
  const dtd d = order_dtd(Set);
  const scheme s = type_n("TABMENT", d);
  opentags o{"TABMENT"};
  // Of the two paths only name lies outside the set, and one is enough.
  EXPECT_TRUE(is_comp2_dtd_list_of_mpath(o, {P("item/price"), P("name")}, d, s));
  EXPECT_FALSE(is_comp2_dtd_list_of_mpath(o, {}, d, s));
  // Under the mixed scheme Mixe_s comp2 accepts a path with any name, while under the empty scheme
  // it finds nothing. comp4 fails on Mixe_s instead of answering, as checked below.
  EXPECT_TRUE(is_comp2_dtd_mpath(o, P("whatever"), d, Mixe_s));
  EXPECT_FALSE(is_comp2_dtd_mpath(o, P("whatever"), d, Empty_s));
  // bad paths fail only where the leaf is compared
  EXPECT_FALSE(is_comp2_dtd_mpath(o, steps({}), d, Empty_s));
  EXPECT_EQ(fails<Fehler>([&] { is_comp2_dtd_mpath(o, steps({}), d, s); }),
            "ungueltiger mpath. Struktur leer");
  EXPECT_EQ(fails<Fehler>([&] { is_comp4_dtd_mpath(o, P("a"), d)(Mixe_s); }),
            "rec_is_comp4_dtd_mpath");
}

TEST(PathScheme, MixedSchemeIsReported) {
  const dtd d = {{"TABMENT", T({I("a"), opt(Mix_s)})}, {"a", I("TEXT")}};
  const scheme s = type_n("TABMENT", d);
  opentags o{"TABMENT"};
  // Flushing before the capture keeps earlier trace output out of it. The second flush, before the
  // captured text is read, brings in what the walk has traced.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fails<Fehler>([&] { is_comp2_dtd_mpath(o, P("x/b"), d, s); }),
            " Fkt: is_comp2_dtd_mpath");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "mpath:x/b\nscheme:" + string_of_scheme(s) + "\n");
}

// Every walk over a dtd ends on recursive rules: with an answer, or a Fehler.
TEST(PathScheme, RecursiveDtds) {
  // part holds a set of parts; node holds an optional node (no true collection
  // on the way back); a and b lead to each other
  const dtd parts = {
      {"TABMENT", set(I("part"))}, {"part", T({I("id"), set(I("part"))})}, {"id", I("ZAHL")}};
  const dtd nodes = {
      {"TABMENT", I("node")}, {"node", T({opt(I("node")), I("v")})}, {"v", I("TEXT")}};
  const dtd pair = {{"TABMENT", set(I("a"))},
                    {"a", opt(I("b"))},
                    {"b", T({opt(I("a")), I("w")})},
                    {"w", I("TEXT")}};
  enum test { comp2, comp4, follow };
  // The paths named x exist nowhere, so the walk has to stop by itself on the recursive rules. The
  // long paths need the same rule several times: node/node/node/v passes through the optional node
  // twice before it reaches v. A walk that stopped at the first repeated name would miss them.
  const struct {
    test t;
    const dtd& d;
    scheme s;
    const char* path;
    bool want;
  } cases[] = {
      {comp2, parts, I("part"), "x", false},
      {comp2, nodes, I("node"), "x", false},
      {comp2, nodes, I("node"), "node/node/node/v", true},
      {comp2, nodes, I("node"), "v", true},
      {comp2, pair, I("a"), "b/a/b/a/x", false},
      {comp2, pair, I("a"), "a/b/a/b/w", true},
      {comp4, parts, set(I("part")), "x", false},
      {comp4, parts, set(I("part")), "part/id", true},
      {comp4, nodes, I("node"), "x", false},
      {follow, parts, set(I("part")), "part/part/id", true},
      {follow, parts, set(I("part")), "part/x", false},
      {follow, pair, set(I("a")), "/a/b/a/b/w", true},
      {follow, nodes, I("node"), "node//x", false},
  };
  for (const auto& c : cases) {
    opentags o;
    // The answer is turned into text so that a result and a failure can be compared in the same
    // way, and a Fehler in one case is reported for that case.
    const auto answer = [&] {
      const bool got = c.t == comp2   ? is_comp2_dtd_mpath(o, P(c.path), c.d, c.s)
                       : c.t == comp4 ? is_comp4_dtd_mpath(o, P(c.path), c.d)(c.s)
                                      : can_follow_all(o, {P(c.path)}, c.d, c.s);
      return std::string(got ? "true" : "false");
    };
    EXPECT_EQ(test_builders::result_or_failure(answer), c.want ? "true" : "false") << c.t << " " << c.path;
    EXPECT_TRUE(o.empty()) << c.path;
  }
  // The second table holds the recursive names. b is in it because its rule leads to a and from
  // there back to b.
  EXPECT_TRUE(get_hashtbls_name_scheme(pair).second.mem("b"));
  EXPECT_TRUE(get_hashtbls_name_scheme(parts).second.mem("part"));
}

// The open tags are as before when a failure passes through a walk, however
// deep it was.
TEST(PathScheme, OpenTagsRestoredOnFailure) {
  // The mixed scheme lies one rule below the top, inside b, so a walk that looks for zz fails only
  // after it has gone down into b.
  const dtd d = {{"TABMENT", T({I("a"), opt(I("b"))})},
                 {"a", I("TEXT")},
                 {"b", T({I("c"), Mix_s})},
                 {"c", I("TEXT")}};
  const scheme s = type_n("TABMENT", d);
  // The reader produces a dot step only at the start of a path. Placed behind row, it is met only
  // after row has matched an open tag, so the failure comes from inside the walk.
  const mpath late_relative = steps({{MK::Mchild, "row"}, {MK::Mdot, ""}, {MK::Mleaf, "y"}});
  const Tabment data = Tuple_t({tag("a", tag("b", txt("1")))});
  using test_builders::Printed_failure;
  const Printed_failure comp2{" Fkt: is_comp2_dtd_mpath", "mpath:zz\nscheme:a,b?\n"};
  // comp4 passes the element scheme of the set on to comp2, so the failure carries the name of
  // comp2 and the printed scheme is b, not the set.
  const Printed_failure comp4{" Fkt: is_comp2_dtd_mpath", "mpath:zz\nscheme:b\n"};
  const Printed_failure opentag{"error in test_mpath_opentags", ""};
  const std::pair<std::function<void(opentags&)>, Printed_failure> walks[] = {
      {[&](opentags& o) { is_comp2_dtd_mpath(o, P("zz"), d, s); }, comp2},
      {[&](opentags& o) { is_comp4_dtd_mpath(o, P("zz"), d)(set(I("b"))); }, comp4},
      {[&](opentags& o) { can_follow_all(o, {late_relative}, people, set(I("row"))); }, opentag},
      {[&](opentags& o) { mpath_exists_in_tabment(P("./b"), o, data); }, opentag},
      {[&](opentags& o) { is_first_comp_in_list_mpath(o, {data}, P(".//a")); }, opentag},
  };
  // The stack starts with two tags, so a walk that emptied it on failure instead of taking back
  // its own tags would be noticed.
  const opentags before{"TABMENT", "x"};
  int i = 0;
  for (const auto& [w, failure] : walks) {
    opentags o = before;
    // Both the failure text and the output printed on the way are compared. The walks that fail
    // while matching tags are expected to print nothing.
    EXPECT_EQ(test_builders::printed_failure([&] { w(o); }), failure) << "walk " << i;
    EXPECT_EQ(o, before) << "walk " << i;
    ++i;
  }

  // nesting beyond the depth limit ends the walk, and the stack is restored
  Tabment deep = txt("v");
  // The path nowhere matches none of these tags, so the walk keeps descending until it meets the
  // depth limit. The limit is reported as a Stack_overflow failure carrying the name of the
  // function.
  for (int k = 0; k < 20000; ++k) deep = tag("t", deep);
  opentags o = before;
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { mpath_exists_in_tabment(P("nowhere"), o, deep); }), "mpath_exists_in_tabment");
  EXPECT_EQ(o, before);
}

// ------------------------------------------------- path tests on data

TEST(PathData, ExistsOutsideCollections) {
  const Tabment b = tag("b", txt("1"));
  // Tuples, alternatives, tags and S1 are looked through, but a list or set is not entered even
  // when it holds a single element. An empty S1 with element scheme b does not count, because a
  // tagged value must be present. The text b is a value and not a tag.
  const struct {
    const char* name;
    Tabment t;
    const char* path;
    bool want;
  } cases[] = {
      {"plain", Tuple_t({tag("a", txt("x")), b}), "b", true},
      {"nested", tag("a", Tuple_t({txt("x"), b})), "a/b", true},
      {"absolute misses", tag("a", Tuple_t({txt("x"), b})), "/b", false},
      {"behind S1 of one", Tuple_t({coll1(S1, b)}), "b", true},
      {"behind empty S1", Tuple_t({Coll_t(S1, I("b"), Empty_c), tag("c", Empty_t)}), "b", false},
      {"inside a list of one", coll1(List, b), "b", false},
      {"inside a set of one", coll1(Set, b), "b", false},
      {"alternate", Alternate_t({I("b"), I("TEXT")}, b), "b", true},
      {"value only", txt("b"), "b", false},
  };
  for (const auto& c : cases) {
    opentags o;
    EXPECT_EQ(mpath_exists_in_tabment(P(c.path), o, c.t), c.want) << c.name;
    EXPECT_TRUE(o.empty()) << c.name;
  }
}

TEST(PathData, FirstTaggedElements) {
  const Tabment row = tag("a", tag("b", txt("1")));
  // The first element has no tag and the second is a list of two a elements. Path a is found
  // through both, but a/b is not, because the search does not go below the first tag it meets.
  const std::vector<Tabment> rows = {Tuple_t({txt("x")}),
                                     Coll_t(List, I("a"), List_c({2, {row, row}}))};
  opentags o;
  EXPECT_TRUE(is_first_comp_in_list_mpath(o, rows, P("a")));
  EXPECT_FALSE(is_first_comp_in_list_mpath(o, rows, P("a/b")));
  EXPECT_FALSE(is_first_comp_in_list_mpath(o, {}, P("a")));
  EXPECT_TRUE(is_first_comp_in_list_mpaths(o, rows, {P("b"), P("a")}));
  EXPECT_FALSE(is_first_comp_in_list_mpaths(o, rows, {}));
  EXPECT_TRUE(o.empty());
}

// ------------------------------------------------------------ rule tables

TEST(RuleTables, RecursiveRules) {
  // part contains itself, and a and b lead to each other. TABMENT leads to part, but nothing leads
  // back to it, so it is not recursive. ghost has no rule, and building the tables accepts that as
  // well as the mixed scheme in plain.
  const dtd d = {{"TABMENT", set(I("part"))},
                 {"part", T({I("id"), set(I("part"))})},
                 {"id", I("ZAHL")},
                 {"a", I("b")},
                 {"b", opt(I("a"))},
                 {"plain", T({I("TEXT"), I("ghost"), Mix_s})},
                 {"a", I("b")}};
  const auto [rules, rec] = get_hashtbls_name_scheme(d);
  for (const char* n : {"part", "a", "b"}) EXPECT_TRUE(rec.mem(n)) << n;
  for (const char* n : {"TABMENT", "id", "plain", "ghost"}) EXPECT_FALSE(rec.mem(n)) << n;
  // one entry per rule: the two rules a are both recursive
  EXPECT_EQ(rec.count("a"), 2u);
  EXPECT_EQ(rules.count("a"), 2u);
  EXPECT_EQ(rules.find("part").kind(), scheme_kind::Tuple_s);
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { rules.find("ghost"); }), "");

  // the last rule of a name is the one looked up
  const auto [r2, rec2] = get_hashtbls_name_scheme({{"x", I("x")}, {"x", I("TEXT")}});
  EXPECT_EQ(r2.find("x").inj_name(), "TEXT");
  // The first rule alone would make x recursive. The test follows the last one, TEXT, which ends
  // at once.
  EXPECT_FALSE(rec2.mem("x"));
}

TEST(RuleTables, BaseTypesAndUnknownNames) {
  EXPECT_EQ(get_base_types_from_dtd(people), (names{"age", "name"}));
  // Names found are put in front of the given list, so the last rule, s, comes first and z stays
  // at the end. Empty and mixed schemes count as base types here, as does a set of a tuple of base
  // types.
  EXPECT_EQ(gbtfd({"z"}, {{"e", Empty_s}, {"m", Mixe_s}, {"s", set(T({I("ZAHL"), I("BOOL")}))}}),
            (names{"s", "m", "e", "z"}));
  // With no components there is nothing that could fail to be a base type.
  EXPECT_TRUE(type_contains_only_base_types(T({})));
  EXPECT_FALSE(type_contains_only_base_types(T({I("TEXT"), I("row")})));
  Trace::flush();
  testing::internal::CaptureStdout();
  // A mixed scheme gets no answer here: it is printed to the trace and then reported as a failure,
  // so the output is captured as well.
  EXPECT_EQ(fails<Fehler>([] {
              type_contains_only_base_types(T({I("TEXT"), Mix_s}));
            }),
            "type_contains_only_base_types1");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), string_of_scheme(Mix_s) + "\n");

  // Base types such as ZAHL are left out, and later finds stand in front, which puts b before a.
  // The next line shows that repeated names are kept and that the given list stays at the end.
  EXPECT_EQ(get_all_subtypes_from_scheme({}, T({I("a"), I("ZAHL"), set(I("b"))})),
            (names{"b", "a"}));
  EXPECT_EQ(get_all_subtypes_from_scheme({"z"}, T({I("a"), I("a")})), (names{"a", "a", "z"}));
  EXPECT_EQ(fails<Fehler>([] { get_all_subtypes_from_scheme({}, set(Mixe_s)); }),
            "get_all_subtypes_from_scheme");

  const dtd rows = {{"TABMENT", set(I("row"))}, {"row", T({I("name"), I("name")})}};
  // name is used twice and has no rule, so it is reported once for each use. Adding a rule for it
  // empties the result.
  EXPECT_EQ(get_unknown_types_from_dtd(rows), (names{"name", "name"}));
  dtd complete = rows;
  complete.push_back({"name", I("TEXT")});
  EXPECT_EQ(get_unknown_types_from_dtd(complete), names{});
}

// --------------------------------------------- content test, signs

TEST(Conditions, ContainElements) {
  const Tabment empty_set = Coll_t(Set, I("TEXT"), Empty_c);
  // A value or a tag counts as an element, even a tag around nothing. Tuples, collections and
  // alternatives count only through what they hold: the list of two succeeds because of its second
  // element, although the first is an empty tuple.
  const struct {
    const char* name;
    Tabment t;
    bool want;
  } cases[] = {
      {"empty", Empty_t, false},
      {"value", txt("x"), true},
      {"empty tag", tag("a", Empty_t), true},
      {"no components", Tuple_t({}), false},
      {"tuple of empty collections", Tuple_t({empty_set, Coll_t(List, I("a"), Empty_c)}), false},
      {"set of an empty tuple", Coll_t(Set, T({}), One_c(Tuple_t({}))), false},
      {"list of one empty tag", coll1(List, tag("a", Empty_t)), true},
      {"list of two", Coll_t(List, I("TEXT"), List_c({2, {Tuple_t({}), txt("x")}})), true},
      {"alternate", Alternate_t({I("TEXT")}, Tuple_t({})), false},
  };
  for (const auto& c : cases) EXPECT_EQ(contain_elements(c.t), c.want) << c.name;
}

TEST(Conditions, CollectionSigns) {
  // The answer is true when both symbols name the same kind of collection and just one of them
  // carries the minus. Set and Bag_minus differ in sign but also in kind, so the answer is false.
  const struct {
    collsym a;
    collsym b;
    bool diff_sign;
  } cases[] = {
      {Set, Set, false},        {Bag_minus, Bag, true},          {Set, Bag_minus, false},
      {List, List_minus, true}, {Set_minus, Set, true},          {S1, S1, false},
      {Any, AnySet, false},     {List_minus, List_minus, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(same_coll_sym_diff_sign(c.a, c.b), c.diff_sign) << int(c.a) << " " << int(c.b);
  // Symbols without a minus come back unchanged, among them S1, Any and AnySet.
  for (collsym c : {S1, Any, AnySet, Set, Bag, List}) {
    EXPECT_EQ(coll_sym_without_minus(c), c);
    EXPECT_FALSE(is_coll_sym_negative(c));
  }
  EXPECT_EQ(coll_sym_without_minus(Set_minus), Set);
  EXPECT_EQ(coll_sym_without_minus(Bag_minus), Bag);
  EXPECT_EQ(coll_sym_without_minus(List_minus), List);
  EXPECT_TRUE(is_coll_sym_negative(List_minus));
  EXPECT_TRUE(eq_coll_sym_ignore_minus(Set_minus, Set));
  EXPECT_FALSE(eq_coll_sym_ignore_minus(Set, Bag));
}

}  // namespace
