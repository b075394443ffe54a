// Paths through edge tables ("wege", "wegecyc") and trees from node tables
// ("tree"): the worked examples, the accepted forms of tables and starts,
// the failures, and that cycles end, also far deeper than the stack allows
// recursion.
#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/select.hpp"
#include "core/types/tab_tree.hpp"
#include "paths/paths.hpp"
#include "paths_builders.hpp"

namespace {

using namespace Types;
using namespace paths_builders;
using test_builders::text_of_failure;

const scheme edge_scheme = Tuple_s({Inj("VON"), Coll_s(List, Inj("NACH"))});

// The edge set of (node, successors) rows.
Tabment edges(const std::vector<std::pair<std::string, std::vector<std::string>>>& rows,
              collsym c = Set) {
  std::vector<Tabment> l;
  for (const auto& [n, succ] : rows) l.push_back(T({G("VON", W(n)), Lw("NACH", succ)}));
  return C(c, edge_scheme, l);
}

// A set held as a counted list, as no reader makes it but operators may.
Tabment as_list_contents(const Tabment& set) {
  const std::vector<Tabment> l = Types_util::tabc_to_list(set.coll_contents());
  return Coll_t(Set, set.coll_scheme(), List_c(clist{static_cast<int64_t>(l.size()), l}));
}

Tabment S(const std::string& s) { return El_tab(String_v(s)); }
Tabment F(double f) { return El_tab(Float_v(f)); }

std::string wege(const Tabment& e, const Tabment& start) { return bare(Paths::paths_t(e, start)); }
std::string wegecyc(const Tabment& e, const Tabment& start, const Tabment& stop) {
  return bare(Paths::paths_cyc_t(e, T({start, stop})));
}
std::string fails(const std::function<void()>& f) { return text_of_failure(f, "no failure"); }

// A start list of words.
Tabment starts(const std::vector<std::string>& l) {
  std::vector<Tabment> w;
  for (const std::string& x : l) w.push_back(W(x));
  return C(List, Inj("WORT"), w);
}

// Runs f on a thread with a small stack: a walk that recursed per node
// would overflow it.
void on_small_stack(const std::function<void()>& f) { test_builders::on_stack(std::size_t{128} << 10, f); }

// ------------------------------------------------------------------ wege

TEST(Wege, WorkedExampleListsEveryPathDepthFirstTheLastVisitedFirst) {
  const Tabment e = edges({{"A", {"B", "C"}}, {"B", {"D"}}});
  EXPECT_EQ(wege(e, W("A")), "l{l{C},l{B,D},l{B}}");
  // The node scheme is the successor scheme of the table.
  EXPECT_EQ(test_builders::scheme_text(Tab_tree::type_t(Paths::paths_t(e, W("A")))),
            "List(List(NACH))");
}

TEST(Wege, PathsFromOneStart) {
  const Tabment chain = edges({{"A", {"B"}}, {"B", {"C"}}});
  const Tabment fan = edges({{"A", {"B", "C", "D"}}, {"X", {}}});
  const Tabment with_tuple =
      Coll_t(Set, Tuple_s({Inj("VON"), Coll_s(List, Tuple_s({Inj("NACH"), Inj("W")}))}),
             contents(Set, {T({G("VON", W("A")), C(List, Tuple_s({Inj("NACH"), Inj("W")}),
                                                   {T({G("NACH", W("B")), G("W", I(7))})})}),
                            T({G("VON", W("B")), Lw("NACH", {"C"})})}));
  const struct {
    Tabment table;
    std::string start;
    std::string paths;
  } cases[] = {
      {chain, "A", "l{l{B,C},l{B}}"},                        // prefixes are paths
      {chain, "Z", "l{}"},                                   // no tuple
      {fan, "X", "l{}"},                                     // no successors
      {fan, "A", "l{l{D},l{C},l{B}}"},                       // one path per successor, reversed
      {Tag0("E", Tag0("F", chain)), "A", "l{l{B,C},l{B}}"},  // tags removed
      {with_tuple, "A", "l{l{(B,7),C},l{(B,7)}}"},           // a tuple node stays whole
  };
  for (const auto& c : cases) EXPECT_EQ(wege(c.table, W(c.start)), c.paths) << c.start;
}

TEST(Wege, EveryFormOfTheEdgeSetIsSearched) {
  // A set of one tuple is held as that tuple alone, a set may be held as a
  // list, and an edge table in list form becomes a set first.
  const Tabment one = edges({{"A", {"B"}}});
  ASSERT_EQ(one.coll_contents().kind(), tabc_kind::One_c);
  EXPECT_EQ(wege(one, W("A")), "l{l{B}}");
  EXPECT_EQ(wege(edges({}), W("A")), "l{}");
  const Tabment e = edges({{"A", {"B"}}, {"B", {"C"}}, {"C", {}}});
  EXPECT_EQ(wege(as_list_contents(e), W("A")), "l{l{B,C},l{B}}");
  EXPECT_EQ(wege(edges({{"A", {"B"}}, {"B", {"C"}}}, List), W("A")), "l{l{B,C},l{B}}");
}

TEST(Wege, StartLists) {
  const Tabment e = edges({{"A", {"B"}}, {"B", {"C"}}});
  EXPECT_EQ(show(Paths::paths_t(e, starts({"B"}))), "l{(<VON>B,l{l{<NACH>C}})}");
  EXPECT_EQ(wege(e, starts({"A", "C"})), "l{(A,l{l{B,C},l{B}}),(C,l{})}");
  EXPECT_EQ(test_builders::scheme_text(Tab_tree::type_t(Paths::paths_t(e, starts({"A", "C"})))),
            "List([VON; List(List(NACH))])");
}

TEST(Wege, RefusedOperands) {
  const Tabment e = edges({{"A", {"B"}}, {"B", {"C"}}});
  const Tabment in_list = edges({{"A", {"B"}}, {"B", {"C"}}}, List);
  const Tabment unnamed = C(Set, Tuple_s({Coll_s(S1, Inj("X")), Coll_s(List, Inj("NACH"))}),
                            {T({C(S1, Inj("X"), {W("A")}), Lw("NACH", {"B"})}),
                             T({C(S1, Inj("X"), {W("B")}), Lw("NACH", {})})});
  const Tabment with_atom =
      C(Set, edge_scheme, {T({G("VON", W("A")), Lw("NACH", {"B"})}), W("zz")});
  const Tabment tree_succ = C(Set, Tuple_s({Inj("VON"), Coll_s(Set, Inj("NACH"))}),
                              {T({G("VON", W("A")), C(Set, Inj("NACH"), {W("B"), W("C")})}),
                               T({G("VON", W("B")), C(Set, Inj("NACH"), {})})});
  const struct {
    Tabment table;
    Tabment start;
    std::string text;
  } cases[] = {
      {e, T({W("A"), W("B")}), "impossible paths_t"},
      {e, Empty_t, "impossible paths_t"},
      {e, Tag0("VON", W("A")), "impossible paths_t"},
      {e, C(Set, Inj("VON"), {W("A")}), "impossible paths_t"},
      {e, C(List, Inj("VON"), {}), "impossible paths_t"},
      {e, C(List, Tuple_s({Inj("A"), Inj("B")}), {T({W("A"), W("B")})}), "impossible paths_t"},
      {C(Bag, edge_scheme, {T({G("VON", W("A")), Lw("NACH", {"B"})})}), W("A"),
       "impossible paths_t"},
      {in_list, starts({"A"}), "path_t 44"},
      {in_list, starts({"A", "B"}), "path_t 44b"},
      {unnamed, starts({"A"}), "path_t 33"},
      {unnamed, starts({"A", "B"}), "path_t 33b"},
      {with_atom, W("Q"), "sel66"},  // any element, on the first lookup
      {tree_succ, W("A"), "list66"},
      {e, Lw("VON", {"A"}), "impossible paths_t"},  // a tagged start in a list
      {e, starts({"A", "Z"}), "no failure"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fails([&] { Paths::paths_t(c.table, c.start); }), c.text) << show(c.start);
}

TEST(Wege, CyclesEndWhereAPathComesBackToARowItFollows) {
  const struct {
    Tabment table;
    std::string paths;
  } cases[] = {
      {edges({{"A", {"B"}}, {"B", {"A"}}}), "l{l{B,A},l{B}}"},  // back to the start
      {edges({{"A", {"A"}}, {"X", {}}}), "l{l{A}}"},            // a loop
      {edges({{"A", {"B"}}, {"B", {"C"}}, {"C", {"B"}}}), "l{l{B,C,B},l{B,C},l{B}}"},
      {edges({{"A", {"B", "C"}}, {"B", {"D"}}, {"C", {"D"}}, {"D", {}}}),  // no cycle: D twice
       "l{l{C,D},l{C},l{B,D},l{B}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(wege(c.table, W("A")), c.paths);
}

TEST(Wege, AChainOfThousandsOfNodesNeedsNoDeepStack) {
  const int n = 1000;
  std::vector<Tabment> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back(T({G("VON", I(i)), C(List, Inj("NACH"), {G("NACH", I((i + 1) % n))})}));
  const Tabment e = C(Set, Tuple_s({Inj("VON"), Coll_s(List, Inj("NACH"))}), rows);
  Tabment r;
  on_small_stack([&] { r = Paths::paths_t(e, I(0)); });
  const std::vector<Tabment> paths = Types_util::tabc_to_list(r.coll_contents());
  ASSERT_EQ(paths.size(), static_cast<std::size_t>(n));
  // The longest comes back to the start and ends there.
  EXPECT_EQ(show(Types_util::tabc_to_list(paths.front().coll_contents()).back()), "<NACH>0");
}

// sel66 as the filter defines it: every element tested in pre-order, the
// matches put into a set tree, its root taken.
Tabment naive_sel66(const tabc& ct, const Tabment& k) {
  const ctree t = Types_util::tabc_to_ctree(Set, ct);
  const ctree f = Tab_tree::cfilter(
      [&k](const Tabment& x) {
        if (x.kind() != tbt_kind::Tuple_t || x.tuple().empty()) throw Fehler("sel66");
        return Paths::tbt2bool_def1(Tab_oper::equal_t(k, x.tuple().front()));
      },
      t);
  return f.tree ? f.tree->elem : Empty_t;
}

TEST(Wege, TheIndexedLookupFindsWhatTheFilterFinds) {
  std::mt19937 rnd(7);
  const std::vector<Tabment> keys{I(1),   I(2),         I(3),      W("1"),  W("a"),
                                  W("A"), S("a"),       S("B"),    S("c"),  W("C"),
                                  F(2.0), G("X", I(3)), T({I(2)}), Empty_t, El_tab(Bar)};
  // Rounds of integers, of integers and texts, of words and texts that
  // differ in case, of words alone; some first components tagged.
  const auto first_of = [&rnd](int round, int i) {
    const int v = static_cast<int>(rnd() % 4);
    const std::string letter(1, static_cast<char>((rnd() % 2 ? 'a' : 'A') + v));
    switch (round % 4) {
      case 0:
        return i % 3 == 0 ? S(letter) : I(v);
      case 1:
        return i % 2 == 0 ? S(letter) : W(letter);
      case 2:
        return W(letter);
      default:
        return I(v);
    }
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<Tabment> rows;
    for (int i = 0; i < 12; ++i) {
      Tabment first = first_of(round, i);
      if (round % 5 == 0 && i % 2 == 0) first = G("T", first);
      rows.push_back(T({first, I(i)}));  // equal first components in distinct rows
    }
    const tabc ct = contents(Set, rows);
    for (const Tabment& k : keys) {
      Tabment want;
      const std::string want_fail =
          text_of_failure<Velk::Exn>([&] { want = naive_sel66(ct, k); }, "");
      Tabment got;
      const std::string got_fail =
          text_of_failure<Velk::Exn>([&] { got = Paths::sel66(ct, k); }, "");
      ASSERT_EQ(got_fail, want_fail) << round << " " << show(k);
      ASSERT_EQ(got.node(), want.node())
          << round << " " << show(k) << " " << show(got) << " " << show(want);
    }
  }
}

// --------------------------------------------------------------- wegecyc

TEST(Wegecyc, WorkedExampleEndsAtTheStopObject) {
  const Tabment e = edges({{"A", {"B"}}, {"B", {"C"}}, {"C", {"A"}}});
  EXPECT_EQ(wegecyc(e, W("A"), W("A")), "l{l{B,C,A},l{B,C},l{B}}");
}

TEST(Wegecyc, PathsWithAStop) {
  const Tabment acyclic = edges({{"A", {"B", "C"}}, {"B", {"D"}}, {"D", {}}});
  const Tabment set_succ =
      C(Set, Tuple_s({Inj("VON"), Coll_s(Set, Inj("NACH"))}),
        {T({G("VON", W("A")), C(Set, Inj("NACH"), {G("NACH", W("C")), G("NACH", W("B"))})}),
         T({G("VON", W("B")), C(Set, Inj("NACH"), {})})});
  const struct {
    Tabment table;
    std::string start, stop, paths;
  } cases[] = {
      {acyclic, "A", "Z", "l{l{C},l{B,D},l{B}}"},    // as wege when nothing stops
      {acyclic, "A", "B", "l{l{C},l{B}}"},           // a successor that stops
      {edges({{"A", {"B"}}}), "A", "Z", "l{l{B}}"},  // one tuple
      {edges({}), "A", "Z", "l{}"},
      {as_list_contents(edges({{"A", {"B"}}, {"B", {"C"}}})), "A", "Z", "l{l{B,C},l{B}}"},
      {set_succ, "A", "Z", "l{l{C},l{B}}"},  // a set followed in its order
      {edges({{"A", {"B"}}, {"B", {"C"}}, {"C", {"B"}}}), "A", "Z", "l{l{B,C,B},l{B,C},l{B}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(wegecyc(c.table, W(c.start), W(c.stop)), c.paths) << c.stop;
  EXPECT_EQ(bare(Paths::paths_cyc_t(acyclic, T({starts({"A", "B"}), W("D")}))),
            "l{(A,l{l{C},l{B,D},l{B}}),(B,l{l{D}})}");
}

TEST(Wegecyc, RefusedOperands) {
  const Tabment e = edges({{"A", {"B"}}, {"B", {"C"}}});
  const Tabment atom_succ =
      C(Set, Tuple_s({Inj("VON"), Inj("NACH")}),
        {T({G("VON", W("A")), G("NACH", W("B"))}), T({G("VON", W("B")), G("NACH", W("C"))})});
  const struct {
    Tabment operand;
    Tabment table;
    std::string text;
  } cases[] = {
      {T({W("A"), W("B"), W("C")}), e, "Input muss insgesamt 3 Objekte beinhalten"},
      {T({Empty_t, W("B")}), e, "Input muss insgesamt 3 Objekte beinhalten"},
      {W("A"), e, "Input muss insgesamt 3 Objekte beinhalten"},
      {T({C(Set, Inj("VON"), {W("A")}), W("Z")}), e, "impossible paths_cyc_t"},
      {T({starts({"A"}), W("Z")}), edges({{"A", {"B"}}, {"B", {}}}, List), "path_cyc_t 44"},
      {T({W("A"), W("Z")}), atom_succ, ":list77:"},
      {T({W("*"), W("Z")}), e, ":sel77:"},  // the word "*" selects every row
  };
  for (const auto& c : cases)
    EXPECT_EQ(fails([&] { Paths::paths_cyc_t(c.table, c.operand); }), c.text) << show(c.operand);
}

// ------------------------------------------------------------------ tree

const scheme kcw = Tuple_s({Inj("K"), Coll_s(Set, Tuple_s({Inj("C"), Inj("W")}))});

Tabment node(int64_t k, const std::vector<std::pair<int64_t, int64_t>>& children) {
  std::vector<Tabment> l;
  for (const auto& [c, w] : children) l.push_back(T({G("C", I(c)), G("W", I(w))}));
  return T({G("K", I(k)), C(Set, Tuple_s({Inj("C"), Inj("W")}), l)});
}

TEST(Tree, WorkedExampleNestsEveryChildUnderItsParent) {
  const Tabment src =
      C(Set, kcw, {node(1, {{2, 5}, {3, 7}}), node(2, {{4, 1}}), node(3, {}), node(4, {})});
  EXPECT_EQ(show(Paths::tree_t(src, I(1))),
            "(<K>1,m{(<C>(<K>2,m{(<C>(<K>4,m{}),<W>1)}),<W>5),(<C>(<K>3,m{}),<W>7)})");
}

TEST(Tree, Trees) {
  const Tabment flat =
      C(Set, Tuple_s({Inj("VON"), Inj("NACH")}),
        {T({G("VON", I(1)), G("NACH", I(2))}), T({G("VON", I(2)), G("NACH", I(3))})});
  const Tabment dag =
      C(Set, kcw, {node(1, {{2, 1}, {3, 1}}), node(2, {{4, 1}}), node(3, {{4, 2}}), node(4, {})});
  const struct {
    Tabment source;
    Tabment start;
    std::string tree;
  } cases[] = {
      {C(Set, kcw, {node(1, {{2, 5}}), node(3, {})}), I(9), "_"},             // no such key
      {C(Set, kcw, {node(1, {{2, 5}}), node(3, {})}), I(1), "(1,m{(_,5)})"},  // a child without row
      {flat, Tag0("NACH", I(1)), "(1,(2,_))"},                                // a chain
      {C(Set, kcw, {node(1, {{2, 5}})}), I(1), "(1,m{(_,5)})"},               // one tuple
      {C(List, kcw, {node(1, {{2, 5}}), node(2, {}), node(2, {})}), I(1), "(1,m{((2,m{}),5)})"},
      {dag, I(1), "(1,m{((2,m{((4,m{}),1)}),1),((3,m{((4,m{}),2)}),1)})"},  // 4 under both
  };
  for (const auto& c : cases)
    EXPECT_EQ(bare(Paths::tree_t(c.source, c.start)), c.tree) << show(c.start);
}

TEST(Tree, Refusals) {
  const Tabment flat =
      C(Set, Tuple_s({Inj("VON"), Inj("NACH")}),
        {T({G("VON", I(1)), G("NACH", I(2))}), T({G("VON", I(2)), G("NACH", I(3))})});
  const Tabment untagged =
      C(Set, kcw,
        {T({G("K", I(1)), C(Set, Tuple_s({Inj("C"), Inj("W")}), {T({G("C", I(2)), I(5)})})}),
         node(2, {})});
  const Tabment cycle = C(Set, kcw, {node(1, {{2, 1}}), node(2, {{3, 1}}), node(3, {{1, 1}})});
  const Tabment self = C(Set, kcw, {node(1, {{1, 1}}), node(2, {})});
  const struct {
    Tabment source;
    Tabment start;
    std::string text;
  } cases[] = {
      {flat, I(1), "elimtup_s nicht definiert"},
      {I(1), I(1), "Quelltabelle nicht richtig strukturiert"},
      {untagged, I(1), "ersetze"},
      {cycle, I(1), "tree: Zyklus bei Knoten 1"},
      {cycle, I(2), "tree: Zyklus bei Knoten 2"},
      {self, I(1), "tree: Zyklus bei Knoten 1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fails([&] { Paths::tree_t(c.source, c.start); }), c.text) << show(c.source);
  EXPECT_EQ(fails([&] { Paths::finde(I(1), C(Bag, kcw, {node(1, {})})); }),
            "finde nicht definiert");
}

}  // namespace
