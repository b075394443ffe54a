// The recursive extension: rule tables, scheme tree, marks and the statement
// as the runner runs it.
#include "recext/recext1.hpp"

#include <memory>
#include <string>
#include <vector>

#include "recext_helpers.hpp"
#include "core/scheme/path_expr.hpp"

namespace {

using namespace Types;
using namespace test_builders::schemes;
using namespace tabment_text;
using ext_helpers::outcome;
using recext_helpers::run_program;

using Recext_unit = ext_helpers::Unit;

std::unique_ptr<Recext1::State> state(const dtd& d, const std::vector<std::string>& at,
                                      Recext1::unit u = Recext1::unit::Recext1) {
  std::vector<mpath> paths;
  for (const std::string& p : at) paths.push_back(Scheme_util::mpath_from_string(p));
  return std::make_unique<Recext1::State>(u, d, paths, "X", false);
}


// A tree of K: each K is its name N and the list of its K.
const dtd tree_dtd{{"TABMENT", C(List, I("K"))}, {"K", T({I("N"), C(List, I("K"))})}, {"N", I("WORT")}};
Tabment node(const std::string& n, std::vector<Tabment> kids) {
  return G("K", U({G("N", W(n)), coll(List, I("K"), std::move(kids))}));
}
Tabment node_of(const std::string& n, Tabment kids) {
  return G("K", U({G("N", W(n)), std::move(kids)}));
}
Tabment tree() {
  return coll(List, I("K"), {node("a1", {node("b1", {}), node("b2", {})}), node("a2", {})});
}

TEST_F(Recext_unit, PathTreeNumbersPositionsInPreOrder) {
  struct expected_node {
    int parentid;
    tbt_kind shape;
    int ext;
    int rec_target;
  };
  const struct {
    dtd d;
    std::vector<std::string> at;
    std::vector<expected_node> nodes;
  } cases[] = {
      {{{"TABMENT", Empty_s}}, {"A"}, {{0, tbt_kind::Empty_t, 0, -1}}},
      {{{"TABMENT", T({I("A"), I("B")})}, {"A", I("ZAHL")}, {"B", I("TEXT")}},
       {"ZAHL"},  // a value node whose type is a leaf name is marked at once
       {{0, tbt_kind::Tuple_t, 0, -1},
        {0, tbt_kind::Tag0, 0, -1},
        {1, tbt_kind::El_tab, 1, -1},
        {0, tbt_kind::Tag0, 0, -1},
        {3, tbt_kind::El_tab, 0, -1}}},
      // the second K stands where the first did for the at-path: a back
      // reference to it, without children of its own
      {tree_dtd,
       {"N"},
       {{0, tbt_kind::Coll_t, 0, -1},
        {0, tbt_kind::Tag0, 0, -1},
        {1, tbt_kind::Tuple_t, 0, -1},
        {2, tbt_kind::Tag0, 0, -1},
        {3, tbt_kind::El_tab, 0, -1},
        {2, tbt_kind::Coll_t, 0, -1},
        {5, tbt_kind::Tag0, 0, 1}}},
      // a rule named twice that is not recursive is unfolded twice
      {{{"TABMENT", T({I("A"), I("A")})}, {"A", I("ZAHL")}},
       {"B"},
       {{0, tbt_kind::Tuple_t, 0, -1},
        {0, tbt_kind::Tag0, 0, -1},
        {1, tbt_kind::El_tab, 0, -1},
        {0, tbt_kind::Tag0, 0, -1},
        {3, tbt_kind::El_tab, 0, -1}}},
  };
  for (const auto& c : cases) {
    auto st = state(c.d, c.at);
    st->build();
    ASSERT_EQ(st->tree.nodes.size(), c.nodes.size());
    for (size_t i = 0; i < c.nodes.size(); ++i) {
      const Recext1::nref n = st->tree.nodes[i];
      const Syn_tree::common& com = st->tree[n].com;
      EXPECT_EQ(com.id, static_cast<int64_t>(i));
      EXPECT_EQ(com.parentid, c.nodes[i].parentid) << i;
      EXPECT_EQ(st->shape(n).kind(), c.nodes[i].shape) << i;
      EXPECT_EQ(st->marks(n).ext, c.nodes[i].ext) << i;
      EXPECT_EQ(com.rec_target, c.nodes[i].rec_target) << i;
    }
    EXPECT_TRUE(st->open_tags.empty());
  }
}

TEST_F(Recext_unit, RecursiveRulesAndMixedSchemes) {
  const auto table = [](const dtd& d, Recext1::unit u) {
    return outcome([&] {
      auto st = state(d, {"A"}, u);
      st->make_tables();
      std::string r;
      for (const rule& x : d) r += x.first + (st->recursive_rules.at(x.first) ? "+" : "-");
      return W(r);
    });
  };
  const auto both = [&](const dtd& d) {
    return table(d, Recext1::unit::Recext1) + " | " + table(d, Recext1::unit::Reconrext1);
  };
  EXPECT_EQ(both({{"A", C(List, I("B"))}, {"B", C(List, I("A"))}}), "A+B+ | A+B+");
  EXPECT_EQ(both({{"A", I("B")}, {"B", C(List, I("B"))}}), "A-B+ | A-B+");
  EXPECT_EQ(both({{"A", T({I("ZAHL"), I("NONE")})}}), "A- | A-");
  EXPECT_EQ(both({{"A", Mixe_s}}), "A- | Types.Fehler: is_recursive 3");
  EXPECT_EQ(both({{"A", Mix_s}}), "Types.Fehler: is_recursive 2: MIX | Types.Fehler: is_recursive 3");
  // a member found recursive ends the test before the mixed one
  EXPECT_EQ(both({{"A", T({I("A"), Mixe_s})}}), "A+ | A+");
}

TEST_F(Recext_unit, MarksOfAPositionMarkedAtOneOccurrenceOnly) {
  // R is named under A and under B; the at-path reaches N only under A.
  const dtd d{{"TABMENT", T({I("A"), I("B")})}, {"A", C(List, I("R"))}, {"B", C(List, I("R"))},
              {"R", I("N")}, {"N", I("ZAHL")}};
  auto st = state(d, {"A/R/N"});
  st->prepare();
  std::vector<int> ext_of_n;
  for (const Recext1::nref n : st->tree.nodes)
    if (st->tree[n].kind == Syn_tree::st_kind::Tag_st && st->tree[n].name == "N")
      ext_of_n.push_back(st->marks(n).ext);
  EXPECT_EQ(ext_of_n, (std::vector<int>{2, 3}));
  EXPECT_TRUE(st->ext_keys.empty());
  EXPECT_EQ(st->opt_keys.size(), 1u);

  // Under A the value sits in an optional of one element, under B the
  // optional stays empty; the lists name the optional component.
  const Tabment t = U({G("A", coll(List, I("R"), {G("R", G("N", Z(1))), G("R", G("N", Z(2)))})),
                       G("B", coll(List, I("R"), {G("R", G("N", Z(3)))}))});
  EXPECT_EQ(run_program(t, "X := 10 next X pred + 1 at A/R/N"),
            "(A:List{R}[R:(N:1, S1{X}[X:10]), R:(N:2, S1{X}[X:11])], "
            "B:List{R}[R:(N:3, S1{X}[])])");
}

TEST_F(Recext_unit, ListOfChildrenBeforeTheNameIsFollowedToTheBottom) {
  // The back reference comes before the marked name in pre-order; it is
  // followed all the same, so that every level is extended.
  const dtd d{{"TABMENT", C(List, I("K"))}, {"K", T({C(List, I("K")), I("N")})}, {"N", I("WORT")}};
  auto st = state(d, {"N"});
  st->prepare();
  const Syn_tree::stree& tree = st->tree;
  Recext1::nref back = Syn_tree::placeholder;
  for (const Recext1::nref n : tree.nodes)
    if (Syn_tree::is_rec_end(tree, n)) back = n;
  ASSERT_NE(back, Syn_tree::placeholder);
  const Recext1::nref target = tree.by_id(tree[back].com.rec_target);
  EXPECT_TRUE(st->marks(back).follow);
  EXPECT_EQ(tree[back].children, tree[target].children);
  EXPECT_EQ(st->next_single(back), tree[target].children.front());

  const auto k = [](std::vector<Tabment> kids, const std::string& n) {
    return G("K", U({coll(List, I("K"), std::move(kids)), G("N", W(n))}));
  };
  const Tabment t = coll(List, I("K"), {k({k({k({}, "c")}, "b")}, "a")});
  EXPECT_EQ(run_program(t, "T := N next T pred + N at N"),
            "List{K}[K:(List{K}[K:(List{K}[K:(List{K}[], N:c, T:abc)], N:b, T:ab)], N:a, "
            "T:a)]");
}

TEST_F(Recext_unit, ValuesFollowTheWalkOrder) {
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      // children before their node: b1, b2, a1, a2
      {"NR := 1 next NR pred + 1 at N",
       "List{K}[K:(N:a1, NR:3, List{K}[K:(N:b1, NR:1, List{K}[]), K:(N:b2, NR:2, "
       "List{K}[])]), K:(N:a2, NR:4, List{K}[])]"},
      {"NR := 1 next NR pred + 1 leftat N",
       "List{K}[K:(NR:3, N:a1, List{K}[K:(NR:1, N:b1, List{K}[]), K:(NR:2, N:b2, "
       "List{K}[])]), K:(NR:4, N:a2, List{K}[])]"},
      // several names travel as one tuple and are spread at the end
      {"NR, D := (1, 0) next ((NR pred + 1), (D pred - 1)) at N",
       "List{K}[K:(N:a1, NR:3, D:-2, List{K}[K:(N:b1, NR:1, D:0, List{K}[]), "
       "K:(N:b2, NR:2, D:-1, List{K}[])]), K:(N:a2, NR:4, D:-3, List{K}[])]"},
      {"NR, D := (1, 0) next preds at N",
       "List{K}[K:(N:a1, NR:1, D:0, List{K}[K:(N:b1, NR:1, D:0, List{K}[]), "
       "K:(N:b2, NR:1, D:0, List{K}[])]), K:(N:a2, NR:1, D:0, List{K}[])]"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_program(tree(), c.line), c.expected) << c.line;
}

TEST_F(Recext_unit, StatementFailures) {
  const Tabment flat = U({G("N", W("a")), coll(List, I("K"), {})});
  const struct {
    Tabment input;
    std::string line;
    std::string expected;
  } cases[] = {
      {tree(), "X := 1 next 2", "Fehler: bitte at benutzen 1"},
      {tree(), "X := 1 nextonr 2", "Fehler: bitte at benutzen 3"},
      {tree(), "X := 1 next 2 at K N", "Fehler:  each name from K N must be of simple type!"},
      {flat, "X := 1 next 2 at N", "Fehler:  each name from N must be in a collection!"},
      // an empty value at a place ends the statement as an unexpected failure
      {tree(), "X := Q next 2 at N",
       "Es ist ein interner Fehler des Systems aufgetreten; bitte melden Sie ihn mit Ihrem Programm den Entwicklern."},
  };
  for (const auto& c : cases) {
    const std::string r = run_program(c.input, c.line);
    EXPECT_EQ(r, c.expected) << c.line;
  }
}

TEST_F(Recext_unit, DescentAndDump) {
  auto st = state(tree_dtd, {"N"});
  st->prepare();
  const struct {
    std::function<void()> f;
    std::string expected;
  } cases[] = {
      {[&] { st->next_single(st->tree.nodes[4]); }, "error in recext1/next_single"},
      {[&] { st->next_tuple(st->tree.nodes[0]); }, "error in recext1/next_tuple"},
      {[&] { st->next_alternate(st->tree.nodes[0], I("K")); }, "error in recext1/next_alternate"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(test_builders::quiet_text_of_failure(c.f, "none"), c.expected);
  const std::string dump = st->print_node_path(st->tree.nodes[3]);
  EXPECT_EQ(dump,
            "----\nTag0 (\"N\",\n   Empty_t\n)\n\n"
            "id:3,parentid:2,ext:1,ext_with:,follow:false,scheme_changed:false\n----\n"
            " ----\n El_tab (Bar)\n\n"
            " id:4,parentid:3,ext:0,ext_with:,follow:false,scheme_changed:false\n ----\n");
}

TEST_F(Recext_unit, DeepTreesEndWithStackOverflowOrAreExtended) {
  // A chain of K, each the only child of the one before: three walk levels
  // per K.
  const auto chain = [](int levels) {
    Tabment t = coll(List, I("K"), {});
    for (int i = levels; i-- > 0;) t = coll(List, I("K"), {node_of(std::to_string(i), t)});
    return t;
  };
  test_builders::on_worker_stack([&] {
    const std::string fine = run_program(chain(1000), "NR := 1 next NR pred + 1 at N");
    // a thousand levels: the start of the answer stands for it
    EXPECT_EQ(fine.find("Stack"), std::string::npos);
    EXPECT_NE(fine.find("K:(N:0, NR:1000, "), std::string::npos) << fine.substr(0, 200);
    EXPECT_NE(run_program(chain(5000), "NR := 1 next NR pred + 1 at N").find("Stackoverflow"),
              std::string::npos);
  });
}

}  // namespace
