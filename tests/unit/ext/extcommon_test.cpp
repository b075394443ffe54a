// The shared services of column extension: the name tests with "*" and
// "?", scheme extension by a new component, the result-type probe and the
// rebuild step the extension walks share.
#include "ext/extcommon.hpp"

#include <string>
#include <vector>

#include "core/scheme/path_expr.hpp"
#include "syntree/syn_tree.hpp"
#include "ext_helpers.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using namespace tabment_text;
using ext_helpers::Unit;
using test_builders::scheme_text;

using Ext_common = Unit;

TEST_F(Ext_common, NameTestsCrossOneCollectionPerMarker) {
  const dtd plain{{"TABMENT", I("r")}, {"r", T({I("x"), I("y")})}};
  const dtd rec{{"TABMENT", I("x")}, {"x", T({I("y"), M(I("x"))})}};
  const struct {
    bool optional_marker;
    std::vector<std::string> names;
    dtd d;
    scheme s;
    bool expected;
  } cases[] = {
      {false, {"x"}, plain, I("x"), false},  // no marker: skipped
      {false, {"x*"}, plain, I("x"), true},
      {true, {"x?"}, plain, I("x"), true},
      {false, {"x*"}, plain, M(I("x")), false},  // the set is crossed by no marker
      {false, {"x**"}, plain, M(I("x")), true},  // one further marker crosses it
      {false, {"x*"}, plain, Q(I("x")), true},   // S1 levels are passed
      {false, {"x*"}, plain, I("r"), true},      // through the rule of r
      {false, {"y*"}, rec, I("q"), false},       // no rule: nothing
      {false, {"x*"}, rec, T({I("z"), I("w")}), false},
      {false, {"ZAHL*"}, plain, Mixe_s, true},
      {false, {"x"}, plain, Mix_s, false},  // no marked name: the scheme is not read
      {false, {}, plain, I("x"), false},
  };
  for (const auto& c : cases) {
    const bool r = c.optional_marker ? Extcommon::is_comp7(c.names, c.d, c.s)
                                     : Extcommon::is_comp5(c.names, c.d, c.s);
    EXPECT_EQ(r, c.expected) << (c.names.empty() ? "" : c.names.front()) << " in "
                             << scheme_text(c.s);
  }
  EXPECT_EQ(
      test_builders::text_of_failure([&] { Extcommon::is_comp5({"x*"}, plain, Mix_s); }, "none"),
      "is_comp2_dtd");
}

TEST_F(Ext_common, PathTestsReadTheMarkerOnTheLeaf) {
  const dtd d{{"TABMENT", M(I("K"))}, {"K", T({I("x"), I("y")})}};
  const auto paths = [](std::vector<std::string> l) {
    std::vector<mpath> out;
    for (const std::string& s : l) out.push_back(Scheme_util::mpath_from_string(s));
    return out;
  };
  Scheme_util::opentags open{"K"};
  const scheme elem = T({I("x"), I("y")});
  EXPECT_FALSE(Extcommon::is_comp5_mpath(open, {}, d, elem));
  EXPECT_FALSE(Extcommon::is_comp5_mpath(open, paths({"x"}), d, elem));  // no marker: skipped
  EXPECT_TRUE(Extcommon::is_comp5_mpath(open, paths({"x*"}), d, elem));
  EXPECT_TRUE(Extcommon::is_comp5_mpath(open, paths({"K/x*"}), d, elem));
  EXPECT_FALSE(Extcommon::is_comp5_mpath(open, paths({"L/x*"}), d, elem));
  EXPECT_FALSE(Extcommon::is_comp7_mpath(open, paths({"x*"}), d, elem));
  EXPECT_TRUE(Extcommon::is_comp7_mpath(open, paths({"y?"}), d, Q(I("y"))));
  EXPECT_EQ(open, Scheme_util::opentags{"K"});
}

TEST_F(Ext_common, SchemeExtensionPlacesTheComponentBesideEveryPlace) {
  const scheme a = I("a");
  const struct {
    std::string name;
    bool left;
    scheme s;
    std::string expected;
  } cases[] = {
      {"x", false, I("x"), "[x; a]"},
      {"x", true, I("x"), "[a; x]"},
      {"x", false, T({I("x"), I("y")}), "[x; a; y]"},
      {"x", false, M(I("x")), "Set([x; a])"},
      {"x*", false, M(T({I("x"), I("y")})), "[Set([x; y]); a]"},
      {"x*", false, M(C(Bag, I("x"))), "Set([Bag(x); a])"},
      {"x?", true, Q(I("x")), "[a; S1(x)]"},
      {"x?", true, Q(T({I("x"), I("y")})), "S1([x; y])"},
      {"z", false, T({T({I("x"), Empty_s}), I("y")}), "[x; y]"},  // flattened, Empty_s dropped
      {"x", false, A({I("x"), I("y")}), "<[x; a] | y>"},
      {"x", false, Empty_s, "E"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scheme_text(Extcommon::ext2_s(a, c.name, c.left, c.s)), c.expected)
        << c.name << " " << c.expected;
  EXPECT_EQ(
      test_builders::text_of_failure([&] { Extcommon::ext2_s(a, "x", false, Mixe_s); }, "none"),
      "ext2_s in extcommon");
  // an empty name fails at the first collection, where its marker is read
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Extcommon::ext2_s(a, "", false, M(I("x"))); }), "String.sub / Bytes.sub");
  EXPECT_EQ(scheme_text(Extcommon::ext2_s(a, "", false, I("x"))), "x");

  EXPECT_EQ(scheme_text(Extcommon::ext_names_s(a, {"x", "x"}, false, T({I("x"), I("y")}))),
            "[x; a; a; y]");
  EXPECT_EQ(scheme_text(Extcommon::ext_names_s(a, {}, false, T({I("x"), I("y")}))), "[x; y]");
  EXPECT_EQ(scheme_text(Extcommon::update1p_s("x", T({I("x"), I("y")}))), "[S1(x); y]");
  EXPECT_EQ(scheme_text(Extcommon::update1p_s("x", Extcommon::update1p_s("x", I("x")))),
            "S1(S1(x))");
  EXPECT_EQ(test_builders::text_of_failure([&] { Extcommon::update1p_s("x", Mix_s); }, "none"),
            "update1_p_s in extcommon");

  const std::vector<std::vector<std::string>> l{{"p", "q", "r"}, {"s"}, {"t", "q", "u"}};
  EXPECT_EQ(Extcommon::filter2(l), (std::vector<std::vector<std::string>>{{"s"}, {"t", "q", "u"}}));
}

// The type of the first non-empty value of an expression over the data.
std::string probe(const std::string& expression, const Tabment& t,
                  const std::string& leaf = "@@@") {
  const ex x = ext_helpers::statement(expression).as<tc_ex_r>().expr;
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  return test_builders::result_or_failure(
      [&] { return scheme_text(Extcommon::type_e3(e, x, Scheme_util::dtd_t(t), leaf, t)); });
}

TEST_F(Ext_common, ProbeFindsTheTypeOfTheFirstValue) {
  const Tabment rows = coll(Set, T({I("A"), I("B")}),
                            {U({G("A", Z(1)), G("B", W("x"))}), U({G("A", Z(2)), G("B", W("y"))})});
  EXPECT_EQ(probe("7", Empty_t), "ZAHL");
  EXPECT_EQ(probe("7", rows), "ZAHL");          // found at the root
  EXPECT_EQ(probe("7", Z(3)), "E");             // an untagged value is not tested ...
  EXPECT_EQ(probe("7", Z(3), "ZAHL"), "ZAHL");  // ... unless it is of the position's type
  EXPECT_EQ(probe("B", rows), "B");             // a tagged value keeps its tag
  EXPECT_EQ(probe("A + 1", rows), "A");
  EXPECT_EQ(probe("Q", rows), "E");  // empty everywhere
  // a failure ends the probe, although a later element would give a value
  EXPECT_EQ(probe("A myop.nix", rows), "Types.Fehler: function .NIX not defined");
}

TEST_F(Ext_common, ProbeClosesTheCollectionsItLeavesEarly) {
  // The probe ends inside the inner lists; the walk that follows must count
  // the positions from its own start.
  const Tabment nested =
      coll(Set, T({I("N"), C(List, I("V"))}),
           {U({G("N", W("a")), coll(List, I("V"), {G("V", Z(10)), G("V", Z(11))})}),
            U({G("N", W("b")), coll(List, I("V"), {G("V", Z(20)), G("V", Z(21))})})});
  EXPECT_EQ(ext_helpers::run_line(nested, "P := V pos"),
            "Set{[N; List([V; P])]}[(N:a, List{[V; P]}[(V:10, P:1), (V:11, P:2)]), "
            "(N:b, List{[V; P]}[(V:20, P:1), (V:21, P:2)])]");
}

// The shared rebuild step of the extension walks over a small marked tree:
// a tuple of the tags A and B, or a set of A.
struct Rebuild : Unit {
  Syn_tree::stree tree_of(const scheme& top) {
    return Syn_tree::build(dtd{{"TABMENT", top}}, {},
                           [] { return std::make_shared<Syn_tree::rebuild_annot>(); });
  }
  Extcommon::rebuild_walk walk(const Syn_tree::stree& tree, const char* mismatch,
                               bool keep_value_tags) {
    return {e, d, open, tree, "single", "tuple", "alternate", mismatch, keep_value_tags};
  }
  const env e = Runvelk::toplevel_env(std::nullopt, Empty_t);
  const dtd d{};
  Scheme_util::opentags open;
};

TEST_F(Rebuild, TuplePartsAreWalkedLastFirstAndMismatchesFollowTheOption) {
  const Syn_tree::stree tree = tree_of(T({I("A"), I("B")}));
  const Tabment row = U({G("A", Z(1)), G("B", Z(2)), Z(3)});
  std::vector<size_t> order;
  const auto part = [&](Syn_tree::nref kid, const Tabment&) {
    order.push_back(kid == tree[tree.root].children[0] ? 0 : 1);
    return W("walked");
  };
  // Without a mismatch text the parts beyond the scheme's stay as they are.
  Extcommon::rebuild_walk lenient = walk(tree, nullptr, false);
  EXPECT_EQ(text(U(Extcommon::rebuild_parts(lenient, tree.root, row, 1, part))),
            text(U({W("walked"), W("walked"), Z(3)})));
  EXPECT_EQ(order, (std::vector<size_t>{1, 0}));
  Extcommon::rebuild_walk strict = walk(tree, "bad:", false);
  EXPECT_EQ(test_builders::text_of_failure(
                [&] { Extcommon::rebuild_parts(strict, tree.root, row, 0, part); }, "none"),
            "bad: a tuple of 3 components where the scheme has 2");
  const Syn_tree::nref tag = tree[tree.root].children[0];
  EXPECT_EQ(test_builders::text_of_failure(
                [&] { Extcommon::rebuild_parts(strict, tag, U({Z(1), Z(2)}), 0, part); }, "none"),
            "tuple");
}

TEST_F(Rebuild, TagsKeepTheirNodeUnlessWalkedOrOfAValueName) {
  const Syn_tree::stree tree = tree_of(T({I("A"), I("B")}));
  const Syn_tree::nref a = tree[tree.root].children[0];
  const auto missing = [](Syn_tree::nref n, const scheme&) { return n; };
  Extcommon::rebuild_walk w = walk(tree, nullptr, false);
  std::vector<std::string> open_inside;
  const auto part = [&](Syn_tree::nref, const Tabment&) {
    open_inside = open;
    return Z(10);
  };
  const Tabment t = G("A", Z(1));
  // Not followed: the very same tag, or its content for a value type name.
  EXPECT_EQ(Extcommon::rebuild_step(w, a, t, {}, part, missing).node(), t.node());
  EXPECT_EQ(text(Extcommon::rebuild_step(w, a, G("ZAHL", Z(1)), {}, part, missing)), text(Z(1)));
  Extcommon::rebuild_walk keeping = walk(tree, nullptr, true);
  const Tabment zahl = G("ZAHL", Z(1));
  EXPECT_EQ(Extcommon::rebuild_step(keeping, a, zahl, {}, part, missing).node(), zahl.node());
  // Followed: the content is walked with the tag open, and closed after.
  Syn_tree::marks_of(tree, a).follow = true;
  EXPECT_EQ(text(Extcommon::rebuild_step(w, a, t, {}, part, missing)), text(G("A", Z(10))));
  EXPECT_EQ(open_inside, (std::vector<std::string>{"A"}));
  EXPECT_TRUE(open.empty());
  // A followed tag at a node of another kind.
  Syn_tree::marks_of(tree, tree.root).follow = true;
  EXPECT_EQ(test_builders::text_of_failure(
                [&] { Extcommon::rebuild_step(w, tree.root, t, {}, part, missing); }, "none"),
            "single");
}

TEST_F(Rebuild, CollectionsTakeTheNewSchemeAndWalkOnlyWhenFollowed) {
  const Syn_tree::stree tree = tree_of(M(I("A")));
  const Tabment set = coll(Set, I("A"), {G("A", Z(1)), G("A", Z(2))});
  const ex seven = ext_helpers::statement("7").as<tc_ex_r>().expr;
  const auto missing = [](Syn_tree::nref n, const scheme&) { return n; };
  const auto part = [](Syn_tree::nref, const Tabment& x) { return G("B", x.tag_tbt()); };
  Extcommon::rebuild_walk w = walk(tree, nullptr, false);
  Syn_tree::rebuild_annot& m = Syn_tree::marks_of(tree, tree.root);
  // A node that lost its new scheme (data of another shape) takes the empty one.
  EXPECT_EQ(text(Extcommon::rebuild_step(w, tree.root, set, {&seven}, part, missing)),
            text(coll(Set, Empty_s, {G("A", Z(1)), G("A", Z(2))})));
  m.new_schemes = {I("B")};
  m.follow = true;
  EXPECT_EQ(text(Extcommon::rebuild_step(w, tree.root, set, {&seven}, part, missing)),
            text(coll(Set, I("B"), {G("B", Z(1)), G("B", Z(2))})));
  EXPECT_TRUE(open.empty());
}

}  // namespace
