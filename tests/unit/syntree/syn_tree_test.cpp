#include "syntree/syn_tree.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/types/velk_int.hpp"
#include "../test_builders.hpp"

using namespace Types;
using namespace Syn_tree;
using namespace test_builders::schemes;

namespace {

// An annotation that remembers the order in which it was made.
struct tick : annotation {
  explicit tick(int n) : n(n) {}
  int n;
};
struct ticker {
  std::shared_ptr<int> made = std::make_shared<int>(0);
  annot_maker maker() const {
    return [m = made] { return std::make_shared<tick>((*m)++); };
  }
};
int tick_of(const stree& t, nref n) { return annot_of<tick>(t, n).n; }

annot_maker plain() {
  return [] { return std::make_shared<tick>(0); };
}

stree tree(const dtd& d, const std::vector<std::string>& paths = {}) {
  std::vector<mpath> p;
  for (const std::string& s : paths) p.push_back(Scheme_util::mpath_from_string(s));
  return build(d, p, plain());
}

std::string kind_text(const stree& t, nref n) {
  const stree_element& e = t[n];
  switch (e.kind) {
    case st_kind::Empty_st: return "E";
    case st_kind::Value_st: return e.name;
    case st_kind::Tuple_st: return "T";
    case st_kind::Coll_st: return test_builders::sym_text(e.collsym);
    case st_kind::Alternate_st: return "A";
    case st_kind::Tag_st: return "<" + e.name + ">";
  }
  return "?";
}

// The slots of a tree in id order: "id kind parent", a recursion end with
// "->target", an empty slot as "-".
std::string shape(const stree& t) {
  std::string out;
  for (size_t id = 0; id < t.nodes.size(); ++id) {
    if (id > 0) out += " | ";
    const nref n = t.nodes[id];
    if (n == placeholder) {
      out += "-";
      continue;
    }
    const common& c = t[n].com;
    out += std::to_string(c.id) + " " + kind_text(t, n) + " " + std::to_string(c.parentid);
    if (c.rec_target != -1) out += "->" + std::to_string(c.rec_target);
  }
  return out;
}

nref id_of(const stree& t, int64_t id) { return t.by_id(id); }

Tabment zahl(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// The recursive rule A: a number and optionally another A.
const dtd rec_a = {{"TABMENT", I("A")}, {"A", T({I("ZAHL"), Q(I("A"))})}};

// ------------------------------------------------------------- building

TEST(SynTreeBuild, NumberingKindsAndSlots) {
  struct Case {
    const char* what;
    dtd d;
    std::string expected;
    bool recursive = false;
  };
  const std::vector<Case> cases = {
      {"empty scheme", {{"TABMENT", Empty_s}}, "0 E 0"},
      {"rule at the root", {{"TABMENT", I("A")}, {"A", I("ZAHL")}}, "0 <A> 0 | 1 ZAHL 0"},
      {"tuple of values", {{"TABMENT", T({I("ZAHL"), I("TEXT")})}}, "0 T 0 | 1 ZAHL 0 | 2 TEXT 0"},
      {"a rule used twice",
       {{"TABMENT", T({I("A"), I("A")})}, {"A", M(I("ZAHL"))}},
       "0 T 0 | 1 <A> 0 | 2 Set 1 | 3 ZAHL 2 | 4 <A> 0 | 5 Set 4 | 6 ZAHL 5"},
      {"alternate and MIXE", {{"TABMENT", A({Mixe_s, I("BOOL")})}}, "0 A 0 | 1 MIXE 0 | 2 BOOL 0"},
      {"undefined rule", {{"TABMENT", C(List, I("X"))}}, "0 List 0 | 1 <X> 0"},
      {"recursive rule", rec_a, "0 <A> 0 | 1 T 0 | 2 ZAHL 1 | 3 S1 1 | 4 <A> 3->0", true},
  };
  for (const Case& c : cases) {
    const stree t = tree(c.d);
    EXPECT_EQ(shape(t), c.expected) << c.what;
    EXPECT_EQ(t.recursive, c.recursive) << c.what;
  }
}

TEST(SynTreeBuild, SharedChildrenAndUndefinedTags) {
  // The recursion end shares its target's child.
  const stree r = tree(rec_a);
  EXPECT_EQ(next_single(r, id_of(r, 4)), next_single(r, id_of(r, 0)));

  // The empty child of an undefined tag has the tag's common record and no
  // slot of its own.
  const stree u = tree({{"TABMENT", C(List, I("X"))}});
  const nref x = id_of(u, 1);
  const nref child = next_single(u, x);
  EXPECT_EQ(u[child].kind, st_kind::Empty_st);
  EXPECT_EQ(u[child].com.id, 1);
  EXPECT_EQ(u[child].com.parentid, 0);
  EXPECT_NE(child, id_of(u, 1));

  // The maker is called once for the placeholder (first), once per node
  // after the nodes below it, and once for the undefined tag's child.
  ticker k;
  const stree t = build({{"TABMENT", T({I("X"), I("ZAHL")})}}, {}, k.maker());
  EXPECT_EQ(*k.made, 5);
  EXPECT_EQ(tick_of(t, placeholder), 0);
  EXPECT_EQ(tick_of(t, next_single(t, id_of(t, 1))), 1);
  EXPECT_EQ(tick_of(t, id_of(t, 1)), 2);
  EXPECT_EQ(tick_of(t, id_of(t, 2)), 3);
  EXPECT_EQ(tick_of(t, id_of(t, 0)), 4);
}

TEST(SynTreeBuild, PathsUnfoldRecursionFurther) {
  // With a path that tells the second A from the first the rule is unfolded
  // once more before an end repeats a path state.
  const stree t = tree(rec_a, {"/A/A/ZAHL"});
  EXPECT_EQ(shape(t),
            "0 <A> 0 | 1 T 0 | 2 ZAHL 1 | 3 S1 1 | 4 <A> 3 | 5 T 4 | 6 ZAHL 5 | 7 S1 5 | 8 <A> 7 | 9 T 8 | "
            "10 ZAHL 9 | 11 S1 9 | 12 <A> 11->8");
  EXPECT_EQ(next_single(t, id_of(t, 12)), next_single(t, id_of(t, 8)));
}

TEST(SynTreeBuild, Failures) {
  EXPECT_EQ(test_builders::quiet_text_of_failure([] { tree({{"TABMENT", T({I("ZAHL"), Mix_s})}}); }),
            "::build_paths");
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { tree({{"A", I("ZAHL")}}); }), "");
  EXPECT_EQ(test_builders::text_of_failure(
                [] { tree(rec_a, {"./A"}); }, "no failure"),
            "error in test_mpath_opentags");
  // Rules that double at every level stop at the node limit.
  dtd d{{"TABMENT", I("R0")}};
  for (int i = 0; i < 24; ++i)
    d.emplace_back("R" + std::to_string(i), T({I("R" + std::to_string(i + 1)), I("R" + std::to_string(i + 1))}));
  d.emplace_back("R24", I("ZAHL"));
  EXPECT_EQ(test_builders::text_of_failure([&] { tree(d); }), "Schemabaum zu gross: mehr als 200000 Knoten (die Regeln verzweigen sich zu stark)");
}

TEST(SynTreeBuild, OptionsOfTheRebuildingStatements) {
  build_options o;
  o.empty_child_of_undefined_tag = false;
  o.statement = "Erweiterung: ";
  const auto with = [&o](const dtd& d) { return build(d, {}, plain(), o); };
  // Without the empty child an undefined tag has no child, and the walks
  // pass it by.
  const stree u = with({{"TABMENT", C(List, T({I("X"), I("ZAHL")}))}});
  EXPECT_EQ(shape(u), "0 List 0 | 1 T 0 | 2 <X> 1 | 3 ZAHL 1");
  EXPECT_TRUE(u[id_of(u, 2)].children.empty());
  std::vector<std::string> seen;
  opentags open;
  iter_whole([&](nref n) { seen.push_back(kind_text(u, n)); }, u, u.root, open);
  EXPECT_EQ(seen, (std::vector<std::string>{"List", "T", "<X>", "ZAHL"}));
  EXPECT_EQ(test_builders::text_of_failure([&] { descend_single(u, id_of(u, 2), "no child"); }, "none"),
            "no child");
  // A statement's own failure at mixed schemes, or an empty node.
  const dtd mixed{{"TABMENT", T({I("ZAHL"), Mixe_s})}};
  o.on_mixed = [](const scheme&) { throw Fehler("build_paths"); };
  EXPECT_EQ(test_builders::text_of_failure([&] { with(mixed); }, "no failure"), "build_paths");
  o.on_mixed = [](const scheme&) {};
  EXPECT_EQ(shape(with(mixed)), "0 T 0 | 1 ZAHL 0 | 2 E 0");
  // The bound text names the statement.
  dtd d{{"TABMENT", I("R0")}};
  for (int i = 0; i < 24; ++i)
    d.emplace_back("R" + std::to_string(i), T({I("R" + std::to_string(i + 1)), I("R" + std::to_string(i + 1))}));
  EXPECT_EQ(test_builders::text_of_failure([&] { with(d); }), "Erweiterung: Schemabaum zu gross: mehr als 200000 Knoten (die Regeln verzweigen sich zu stark)");
}

TEST(SynTreeBuild, RuleTablesAndMixedSchemes) {
  const auto recursive = [](const dtd& d, const std::function<bool(const scheme&)>& at_mixed) {
    return test_builders::text_of_failure(
        [&] {
          const rule_tables t = rule_tables_of(d, at_mixed);
          std::string r;
          for (const rule& x : d) r += x.first + (t.recursive.count(x.first) != 0 ? "+" : "-");
          throw Fehler(r);
        },
        "none");
  };
  const auto raise = [](const scheme&) -> bool { throw Fehler("mixed"); };
  EXPECT_EQ(recursive({{"A", C(List, I("B"))}, {"B", C(List, I("A"))}, {"C", I("A")}}, nullptr), "A+B+C-");
  // A name met again on the way is not entered twice; a base type never.
  EXPECT_EQ(recursive({{"A", T({I("B"), I("ZAHL")})}, {"B", T({I("B"), I("A")})}}, nullptr), "A+B+");
  EXPECT_EQ(recursive({{"A", T({I("A"), Mix_s})}}, raise), "A+");
  EXPECT_EQ(recursive({{"A", T({Mixe_s, I("A")})}}, raise), "mixed");
  EXPECT_EQ(recursive({{"A", T({Mixe_s, I("A")})}}, nullptr), "A+");
  // The last of a name's rules counts.
  EXPECT_EQ(recursive({{"A", I("A")}, {"A", I("ZAHL")}}, nullptr), "A-A-");
}

TEST(SynTreeMarks, FollowMarksReachRecursionEnds) {
  // rec_a: 0 <A> | 1 T | 2 ZAHL | 3 S1 | 4 <A> end -> 0.
  const stree t = build(rec_a, {}, [] { return std::make_shared<rebuild_annot>(); });
  const auto follows = [&t] {
    std::string r;
    for (nref n : t.nodes) r += marks_of(t, n).follow ? "f" : ".";
    return r;
  };
  mark_follow(t, [](nref) { return false; });
  EXPECT_EQ(follows(), ".....");
  // A change at ZAHL follows its ancestors, the root among them, and so the
  // recursion end and its ancestors.
  mark_follow(t, [&t](nref n) { return t[n].com.id == 2; });
  EXPECT_EQ(follows(), "ff.ff");
  // New schemes of collections and alternates, and the typed descent.
  const stree a = build({{"TABMENT", A({I("ZAHL"), M(I("ZAHL"))})}}, {},
                        [] { return std::make_shared<rebuild_annot>(); });
  opentags o;
  // Only the element scheme of the collection changes.
  mark_new_schemes(a, o, [&a](nref n, const scheme& s, size_t) {
    return a[n].kind == st_kind::Coll_st ? Q(s) : s;
  });
  EXPECT_FALSE(marks_of(a, a.root).scheme_changed);
  EXPECT_EQ(marks_of(a, a.root).new_schemes.size(), 2u);
  EXPECT_TRUE(marks_of(a, id_of(a, 2)).scheme_changed);
  EXPECT_TRUE(generic_equal(marks_of(a, id_of(a, 2)).new_schemes.front(), Q(I("ZAHL"))));
  mark_typed_children(a, [&a](nref n) { return path_type(a, n); });
  EXPECT_EQ(typed_child(a, a.root, M(I("ZAHL"))), std::optional<nref>(id_of(a, 2)));
  EXPECT_EQ(typed_child(a, a.root, I("TEXT")), std::nullopt);
}

// ---------------------------------------------------------------- walks

// TABMENT ! ZAHL, A with A ! TEXT.
const dtd tup_a = {{"TABMENT", T({I("ZAHL"), I("A")})}, {"A", I("TEXT")}};

TEST(SynTreeWalks, WholeWalkAndOpenTags) {
  const stree t = tree(tup_a);
  opentags o;
  std::vector<std::string> seen;
  iter_whole(
      [&](nref n) {
        std::string tags;
        for (const std::string& s : o) tags += s;
        seen.push_back(kind_text(t, n) + "[" + tags + "]");
      },
      t, t.root, o);
  EXPECT_EQ(seen, (std::vector<std::string>{"T[]", "ZAHL[]", "<A>[A]", "TEXT[A]"}));
  EXPECT_TRUE(o.empty());

  const auto fail_at_text = [&](nref n) {
    if (t[n].kind == st_kind::Value_st && t[n].name == "TEXT") throw Fehler("stop");
  };
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { iter_whole(fail_at_text, t, t.root, o); }), "stop");
  EXPECT_TRUE(o.empty());
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { iter_whole(fail_at_text, t, t.root, o, false); }), "stop");
  EXPECT_EQ(o, (opentags{"A"}));

  // A recursion end is visited, its child is not.
  const stree r = tree(rec_a);
  int visits = 0;
  iter_whole([&](nref) { ++visits; }, r, r.root, o);
  EXPECT_EQ(visits, 5);

  // The depth counter is one higher inside a set, not inside an S1.
  const stree s = tree({{"TABMENT", T({M(I("ZAHL")), Q(I("TEXT"))})}});
  int depth = 0;
  std::vector<int> depths;
  iter_whole([&](nref) { depths.push_back(depth); }, s, s.root, o, true, &depth);
  EXPECT_EQ(depths, (std::vector<int>{0, 0, 1, 0, 0}));
}

TEST(SynTreeWalks, LevelWalk) {
  for (const collsym c : {Set, S1}) {
    const stree t = tree({{"TABMENT", T({I("ZAHL"), C(c, I("TEXT"))})}});
    opentags o;
    std::vector<std::string> seen;
    iter_level([&](nref n) { seen.push_back(kind_text(t, n)); }, t, t.root, o);
    const std::vector<std::string> expected =
        c == Set ? std::vector<std::string>{"T", "ZAHL", "Set"} : std::vector<std::string>{"T", "ZAHL", "S1", "TEXT"};
    EXPECT_EQ(seen, expected);
  }
}

TEST(SynTreeWalks, AncestorsFatherAndRecursionEnds) {
  const stree t = tree({{"TABMENT", M(T({I("ZAHL"), I("A")}))}, {"A", I("TEXT")}});
  // 0 Set, 1 T, 2 ZAHL, 3 <A>, 4 TEXT
  const auto walk = [&](int64_t id, int64_t false_at) {
    std::vector<int64_t> tested;
    for_all_previous_paths_until_false(
        [&](nref a) {
          tested.push_back(t[a].com.id);
          return t[a].com.id != false_at;
        },
        t, id_of(t, id));
    return tested;
  };
  EXPECT_EQ(walk(0, -1), (std::vector<int64_t>{}));
  EXPECT_EQ(walk(1, -1), (std::vector<int64_t>{0}));
  EXPECT_EQ(walk(4, -1), (std::vector<int64_t>{3, 1, 0}));
  EXPECT_EQ(walk(4, 3), (std::vector<int64_t>{3}));
  std::vector<int64_t> with_self;
  for_this_and_all_previous_paths_until_false(
      [&](nref a) {
        with_self.push_back(t[a].com.id);
        return true;
      },
      t, id_of(t, 2));
  EXPECT_EQ(with_self, (std::vector<int64_t>{2, 1, 0}));
  EXPECT_EQ(get_father(t, id_of(t, 4)), id_of(t, 3));
  EXPECT_EQ(get_father(t, t.root), t.root);
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] { get_father(t, placeholder); }), "index out of bounds");

  int calls = 0;
  for_all_rec_ends([&](nref, nref) { ++calls; }, t);
  EXPECT_EQ(calls, 0);
  const stree r = tree(rec_a);
  std::vector<std::pair<int64_t, int64_t>> ends;
  for_all_rec_ends([&](nref e, nref s) { ends.emplace_back(r[e].com.id, r[s].com.id); }, r);
  EXPECT_EQ(ends, (std::vector<std::pair<int64_t, int64_t>>{{4, 0}}));

  opentags o{"x", "y"};
  add_to_open_tag(o, t, id_of(t, 3));
  EXPECT_EQ(o, (opentags{"x", "y", "A"}));
  remove_open_tag(o, t, id_of(t, 2));  // not a tag: nothing
  remove_open_tag(o, t, id_of(t, 3));
  remove_open_tag(o, t, id_of(t, 3));  // removes the last entry, whatever it is
  EXPECT_EQ(o, (opentags{"x"}));
  opentags three{"a", "b", "c"};
  reset_opentags(2, three);
  EXPECT_EQ(three, (opentags{"a", "b"}));
  opentags one{"a"};
  reset_opentags(2, one);
  EXPECT_EQ(one, (opentags{"a"}));
}

// ------------------------------------------- cursors, samples and schemes

TEST(SynTreeCursors, CursorsSamplesAndSchemes) {
  const stree t = tree({{"TABMENT", T({A({I("ZAHL"), I("TEXT")}), T({}), C(Bag, I("ZAHL")), I("B")})},
                        {"B", M(I("C"))},
                        {"C", I("ONR")}});
  // 0 T, 1 A, 2 ZAHL, 3 TEXT, 4 T, 5 Bag, 6 ZAHL, 7 <B>, 8 Set, 9 <C>, 10 ONR
  ASSERT_EQ(shape(t), "0 T 0 | 1 A 0 | 2 ZAHL 1 | 3 TEXT 1 | 4 T 0 | 5 Bag 0 | 6 ZAHL 5 | 7 <B> 0 | 8 Set 7 | "
                      "9 <C> 8 | 10 ONR 9");
  EXPECT_EQ(next_alternate(t, id_of(t, 1), El_tab(String_v("x"))), id_of(t, 3));
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { next_alternate(t, id_of(t, 1), El_tab(Bool_v(true))); }), "");
  EXPECT_EQ(test_builders::assert_source([&] { next_alternate(t, id_of(t, 0), El_tab(String_v("x"))); }), "\"syntree/syn_tree\"");
  EXPECT_TRUE(next_tuple(t, id_of(t, 4)).empty());
  EXPECT_EQ(test_builders::assert_source([&] { next_tuple(t, id_of(t, 5)); }), "\"syntree/syn_tree\"");
  EXPECT_EQ(test_builders::assert_source([&] { next_single(t, id_of(t, 0)); }), "\"syntree/syn_tree\"");
  EXPECT_EQ(next_single(t, id_of(t, 7)), id_of(t, 8));

  EXPECT_TRUE(generic_equal(dummy_tab(t, id_of(t, 5)), Coll_t(Bag, I("ZAHL"), Empty_c)));
  EXPECT_TRUE(generic_equal(dummy_tab(t, id_of(t, 1)), Alternate_t({I("ZAHL"), I("TEXT")}, Empty_t)));
  EXPECT_TRUE(generic_equal(dummy_tab(t, id_of(t, 7)), Tag0("B", Empty_t)));
  EXPECT_TRUE(generic_equal(dummy_tab(t, id_of(t, 4)), Tuple_t({})));
  EXPECT_TRUE(generic_equal(dummy_tab(t, id_of(t, 2)), zahl(0)));
  EXPECT_TRUE(generic_equal(dummy_tab(t, id_of(t, 3)), El_tab(String_v(""))));
  EXPECT_TRUE(generic_equal(dummy_tab(t, id_of(t, 10)), El_tab(Onr_v("0"))));

  EXPECT_TRUE(generic_equal(path_type(t, id_of(t, 8)), M(I("C"))));
  EXPECT_TRUE(generic_equal(path_type(t, id_of(t, 0)),
                            T({A({I("ZAHL"), I("TEXT")}), T({}), C(Bag, I("ZAHL")), I("B")})));

  // The rules of a subtree: each tag name once, first occurrence first; a
  // recursion end adds nothing.
  const stree r = tree({{"TABMENT", M(I("A"))}, {"A", T({I("ZAHL"), M(I("A"))})}});
  const dtd d = to_dtd(r, r.root);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].first, "TABMENT");
  EXPECT_TRUE(generic_equal(d[0].second, M(I("A"))));
  EXPECT_EQ(d[1].first, "A");
  EXPECT_TRUE(generic_equal(d[1].second, T({I("ZAHL"), M(I("A"))})));
}

TEST(SynTreeCursors, Printer) {
  const stree t = tree(tup_a);
  const std::string text = print_text([](const annotation& a) { return std::to_string(static_cast<const tick&>(a).n); },
                                      t, t.root);
  EXPECT_EQ(text, Types_print::ppscheme(T({I("ZAHL"), I("A")})) + ": (0,0,-1);(0)\n" +
                      " " + Types_print::ppscheme(I("ZAHL")) + ": (1,0,-1);(0)\n" +
                      " " + Types_print::ppscheme(I("A")) + ": (2,0,-1);(0)\n" +
                      "  " + Types_print::ppscheme(I("TEXT")) + ": (3,2,-1);(0)\n");
}

// ------------------------------------------------------------ reparenting

TEST(SynTreeReparent, TagAndTuples) {
  const auto root_annot = std::make_shared<tick>(99);
  const stree e = tree({{"TABMENT", Empty_s}});
  const stree tagged = reparent_tag0(e, "A", root_annot);
  EXPECT_EQ(shape(tagged), "0 <A> 0 | 1 E 0");
  EXPECT_EQ(tick_of(tagged, tagged.root), 99);

  const stree a = tree({{"TABMENT", T({I("ZAHL"), I("TEXT")})}});
  const stree b = tree({{"TABMENT", T({I("BOOL")})}});
  const stree ab = reparent_tuples(a, b, root_annot);
  EXPECT_EQ(shape(ab), "0 T 0 | 1 ZAHL 0 | 2 TEXT 0 | - | 4 BOOL 0");
  EXPECT_EQ(tick_of(ab, placeholder), 99);

  const stree z = tree({{"TABMENT", I("ZAHL")}});
  const stree x = tree({{"TABMENT", I("TEXT")}});
  EXPECT_EQ(shape(reparent_tuples(z, x, root_annot)), "0 T 0 | 1 ZAHL 0 | 2 TEXT 0");

  // The copies share their annotations with the nodes they copy.
  annot_of<tick>(ab, id_of(ab, 2)).n = 7;
  EXPECT_EQ(tick_of(a, id_of(a, 2)), 7);

  EXPECT_EQ(test_builders::assert_source([&] { reparent_tag0(tree(rec_a), "B", root_annot); }), "\"syntree/syn_tree\"");
}

// ----------------------------------------------------------------- search

TEST(SynTreeSearch, FindExistsAndLevelsBelow) {
  const stree t = tree(tup_a);
  opentags o;
  const auto [tags, found] = find([&](nref n) { return t[n].kind == st_kind::Tag_st; }, t, t.root, o);
  EXPECT_EQ(tags, (opentags{"A"}));
  EXPECT_EQ(found, id_of(t, 2));
  EXPECT_TRUE(o.empty());
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { find([](nref) { return false; }, t, t.root, o); }), "");
  EXPECT_TRUE(o.empty());
  EXPECT_FALSE(exists([](nref) { return false; }, t, t.root));
  EXPECT_TRUE(exists([&](nref n) { return t[n].kind == st_kind::Value_st; }, t, t.root));
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { exists([](nref) -> bool { throw Not_found(); }, t, t.root); }), "");

  const auto below = [](const stree& s, int64_t number) {
    std::vector<std::string> seen;
    iter_below([&](nref n) { seen.push_back(kind_text(s, n)); }, s, number);
    return seen;
  };
  const stree set = tree({{"TABMENT", T({I("ZAHL"), M(I("TEXT"))})}});
  const stree s1 = tree({{"TABMENT", T({I("ZAHL"), Q(I("TEXT"))})}});
  EXPECT_EQ(below(set, 3), (std::vector<std::string>{"T", "ZAHL", "Set"}));
  EXPECT_EQ(below(s1, 3), (std::vector<std::string>{"T", "ZAHL", "S1", "TEXT"}));
  EXPECT_TRUE(below(set, 0).empty());
  EXPECT_TRUE(below(set, 42).empty());
  // A cycle through tags and optionals only: the end is marked, nothing
  // through it.
  EXPECT_EQ(below(tree(rec_a), 2), (std::vector<std::string>{"<A>", "T", "ZAHL", "S1", "<A>"}));
}

// ------------------------------------------------ rebuilding and queries

TEST(SynTreeRebuild, VerdictsNumberingAndQueries) {
  const stree t = tree({{"TABMENT", T({I("A"), M(I("ZAHL")), I("X")})}, {"A", I("TEXT")}});
  ASSERT_EQ(shape(t), "0 T 0 | 1 <A> 0 | 2 TEXT 1 | 3 Set 0 | 4 ZAHL 3 | 5 <X> 0");
  int asked = 0;
  const stree kept = rebuild(
      [&](const stree&, nref) {
        ++asked;
        return Keep_stop();
      },
      t);
  EXPECT_EQ(asked, 1);
  // The empty child of the undefined tag gets an id of its own.
  EXPECT_EQ(shape(kept), "0 T 0 | 1 <A> 0 | 2 TEXT 1 | 3 Set 0 | 4 ZAHL 3 | 5 <X> 0 | 6 E 5");
  EXPECT_FALSE(kept.recursive);
  EXPECT_EQ(kept[id_of(kept, 2)].annot, t[id_of(t, 2)].annot);

  std::vector<int64_t> order;
  const stree descended = rebuild(
      [&](const stree& s, nref n) {
        order.push_back(s[n].com.id);
        return Keep_descend();
      },
      t);
  EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 5}));
  EXPECT_EQ(shape(descended), shape(kept));

  // The tag A replaced by a tuple: A's name is open while the verdict runs.
  const stree other = tree({{"TABMENT", T({I("BOOL"), I("ONR")})}});
  opentags o;
  std::vector<std::string> open_at_a;
  const stree replaced = rebuild(
      [&](const stree& s, nref n) {
        if (s[n].kind == st_kind::Tag_st && s[n].name == "A") {
          open_at_a = o;
          return Replace_stop(node_of{&other, other.root});
        }
        return Keep_descend();
      },
      t, o);
  EXPECT_EQ(open_at_a, (opentags{"A"}));
  EXPECT_TRUE(o.empty());
  EXPECT_EQ(shape(replaced), "0 T 0 | 1 T 0 | 2 BOOL 1 | 3 ONR 1 | 4 Set 0 | 5 ZAHL 4 | 6 <X> 0 | 7 E 6");
  EXPECT_EQ(shape(rebuild([&](const stree&, nref) { return Replace_stop(node_of{&other, other.root}); }, t)),
            "0 T 0 | 1 BOOL 0 | 2 ONR 0");
  EXPECT_EQ(test_builders::assert_source([&] { rebuild(dummy_f, tree(rec_a)); }), "\"syntree/syn_tree\"");

  EXPECT_TRUE(generic_equal(scheme_from_stree_element(t, id_of(t, 1)), I("A")));
  EXPECT_TRUE(generic_equal(scheme_from_stree_element(t, t.root), T({I("A"), M(I("ZAHL")), I("X")})));

  EXPECT_EQ(next_in_tree(t, 0), std::optional<int64_t>(1));
  EXPECT_EQ(next_in_tree(t, 1), std::optional<int64_t>(2));
  EXPECT_EQ(next_in_tree(t, 2), std::nullopt);
  EXPECT_EQ(next_in_tree(t, 5), std::optional<int64_t>(5));
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] { next_in_tree(t, 6); }), "index out of bounds");
}

// ---------------------------------------------------------- sample Tabment

TEST(SynTreeSample, SampleValuesAndTheOdometer) {
  EXPECT_TRUE(generic_equal(to_dummy_tree(tree({{"TABMENT", I("TEXT")}})), El_tab(String_v("dummy"))));

  const scheme alt = A({I("TEXT"), I("WORT")});
  const Tabment two = to_dummy_tree(tree({{"TABMENT", M(T({I("ZAHL"), alt}))}}));
  const Tabment expected_two =
      Coll_t(Set, T({I("ZAHL"), alt}),
             List_c(clist{2, {Tuple_t({zahl(1), Alternate_t(alt.schemes(), El_tab(String_v("dummy")))}),
                              Tuple_t({zahl(1), Alternate_t(alt.schemes(), El_tab(Stringi_v("dummywort")))})}}));
  EXPECT_TRUE(generic_equal(two, expected_two)) << Types_print::pptbt(two);

  // A holds ZAHL or T, T holds B of TEXT or WORT: the choices of A and B
  // run (0,0), (0,1), (1,0), (1,1).
  const scheme a = A({I("ZAHL"), I("T")});
  const scheme b = A({I("TEXT"), I("WORT")});
  const Tabment four = to_dummy_tree(tree({{"TABMENT", C(List, a)}, {"T", b}}));
  const auto in_a = [&](Tabment x) { return Alternate_t(a.schemes(), std::move(x)); };
  const Tabment expected_four =
      Coll_t(List, a,
             List_c(clist{4,
                          {in_a(zahl(1)), in_a(zahl(1)),
                           in_a(Tag0("T", Alternate_t(b.schemes(), El_tab(String_v("dummy"))))),
                           in_a(Tag0("T", Alternate_t(b.schemes(), El_tab(Stringi_v("dummywort")))))}}));
  EXPECT_TRUE(generic_equal(four, expected_four)) << Types_print::pptbt(four);

  // An optional holds exactly one element; a tag without rule holds nothing;
  // an alternate outside every collection stands as its first alternative.
  const Tabment opt = to_dummy_tree(tree({{"TABMENT", T({Q(alt), I("X"), alt})}}));
  const Tabment expected_opt =
      Tuple_t({Coll_t(S1, alt, One_c(Alternate_t(alt.schemes(), El_tab(String_v("dummy"))))), Tag0("X", Empty_t),
               Alternate_t(alt.schemes(), El_tab(String_v("dummy")))});
  EXPECT_TRUE(generic_equal(opt, expected_opt)) << Types_print::pptbt(opt);
  EXPECT_EQ(test_builders::assert_source([&] { to_dummy_tree(tree(rec_a)); }), "\"syntree/syn_tree\"");
}

// ------------------------------------------------------ annotation adoption

TEST(SynTreeAdopt, MatchedAndFreshAnnotations) {
  ticker k;
  const stree old_tree = build({{"TABMENT", T({I("A"), I("B")})}, {"A", I("ZAHL")}, {"B", I("TEXT")}}, {},
                               k.maker());  // ticks 0 (placeholder) .. 5
  const auto fresh = [&k] { return std::make_shared<tick>(1000 + (*k.made)++); };
  const auto ticks = [](const stree& t) {
    std::vector<int> out;
    for (size_t id = 0; id < t.nodes.size(); ++id) out.push_back(tick_of(t, t.nodes[id]));
    return out;
  };
  const std::vector<int> old_ticks = ticks(old_tree);

  // The same scheme: every node carries the old annotation.
  const stree same = build({{"TABMENT", T({I("A"), I("B")})}, {"A", I("ZAHL")}, {"B", I("TEXT")}}, {}, plain());
  EXPECT_EQ(ticks(adopt_comment(old_tree, same, fresh, "X")), old_ticks);

  // A member of the added name: its tag keeps its own annotation, the nodes
  // inside it get fresh ones, the others the old ones.
  ticker own;
  const stree added = build({{"TABMENT", T({I("A"), I("X"), I("B")})}, {"A", I("ZAHL")}, {"B", I("TEXT")},
                             {"X", I("ZAHL")}},
                            {}, own.maker());
  const stree adopted = adopt_comment(old_tree, added, fresh, "X");
  ASSERT_EQ(shape(adopted), "0 T 0 | 1 <A> 0 | 2 ZAHL 1 | 3 <X> 0 | 4 ZAHL 3 | 5 <B> 0 | 6 TEXT 5");
  const std::vector<int> got = ticks(adopted);
  EXPECT_EQ(got[0], old_ticks[0]);
  EXPECT_EQ(got[1], old_ticks[1]);
  EXPECT_EQ(got[2], old_ticks[2]);
  EXPECT_EQ(got[3], tick_of(added, id_of(added, 3)));
  EXPECT_GE(got[4], 1000);
  EXPECT_EQ(got[5], old_ticks[3]);
  EXPECT_EQ(got[6], old_ticks[4]);

  // An optional of the added name: the optional keeps its own annotation,
  // the nodes inside it are fresh.
  const stree optional = build({{"TABMENT", T({I("A"), Q(I("X")), I("B")})}, {"A", I("ZAHL")}, {"B", I("TEXT")},
                                {"X", I("ZAHL")}},
                               {}, own.maker());
  const std::vector<int> opt = ticks(adopt_comment(old_tree, optional, fresh, "X"));
  EXPECT_EQ(opt[0], old_ticks[0]);
  EXPECT_EQ(opt[3], tick_of(optional, id_of(optional, 3)));
  EXPECT_GE(opt[4], 1000);
  EXPECT_GE(opt[5], 1000);
  EXPECT_EQ(opt[6], old_ticks[3]);

  // An old tree with fewer nodes: the nodes after its end keep their own
  // annotations, and below their tags the annotations are fresh.
  const stree small = build({{"TABMENT", I("ZAHL")}}, {}, k.maker());
  const std::vector<int> longer = ticks(adopt_comment(small, added, fresh, "X"));
  EXPECT_EQ(longer[0], tick_of(added, added.root));
  EXPECT_EQ(longer[1], tick_of(added, id_of(added, 1)));
  EXPECT_GE(longer[2], 1000);
}

// -------------------------------------------------- removing a temporal tag

TEST(SynTreeTemporal, RenameAndRemove) {
  const dtd d = {{"TABMENT", M(I("P"))}, {"P", T({I("N"), C(List, I("P2"))})}, {"N", I("TEXT")}, {"P2", I("ZAHL")}};
  const stree t = tree(d);
  ASSERT_EQ(shape(t), "0 Set 0 | 1 <P> 0 | 2 T 1 | 3 <N> 2 | 4 TEXT 3 | 5 List 2 | 6 <P2> 5 | 7 ZAHL 6");

  // A name that does not occur: the same shape, numbered afresh.
  EXPECT_EQ(shape(remove_temporal(std::nullopt, t, "Q")), shape(t));

  const stree renamed = remove_temporal(std::string("R"), t, "P");
  EXPECT_EQ(shape(renamed), "0 Set 0 | 1 <R> 0 | 2 T 1 | 3 <N> 2 | 4 TEXT 3 | 5 List 2 | 6 <P2> 5 | 7 ZAHL 6");
  EXPECT_TRUE(generic_equal(renamed[renamed.root].elem_scheme, I("R")));

  // Removal: the collection takes the rule scheme of the removed tag.
  const stree removed = remove_temporal(std::nullopt, t, "P");
  EXPECT_EQ(shape(removed), "0 Set 0 | 1 T 0 | 2 <N> 1 | 3 TEXT 2 | 4 List 1 | 5 <P2> 4 | 6 ZAHL 5");
  EXPECT_TRUE(generic_equal(removed[removed.root].elem_scheme, T({I("N"), C(List, I("P2"))})));

  // The root as the temporal tag; a value named like it is left alone.
  const stree rooted = tree({{"TABMENT", I("ZAHL2")}, {"ZAHL2", T({I("ZAHL"), I("ZAHL")})}});
  EXPECT_EQ(shape(remove_temporal(std::nullopt, rooted, "ZAHL2")), "0 T 0 | 1 ZAHL 0 | 2 ZAHL 0");
  EXPECT_EQ(shape(remove_temporal(std::nullopt, rooted, "ZAHL")), shape(rooted));

  // A tag without a rule gives way to its empty child, which gets an id of
  // its own; Inj of the name becomes Empty_s.
  const stree undefined = tree({{"TABMENT", T({C(List, I("X")), I("ZAHL")})}});
  const stree without_x = remove_temporal(std::nullopt, undefined, "X");
  EXPECT_EQ(shape(without_x), "0 T 0 | 1 List 0 | 2 E 1 | 3 ZAHL 0");
  EXPECT_TRUE(generic_equal(without_x[id_of(without_x, 1)].elem_scheme, Empty_s));
  EXPECT_EQ(shape(remove_temporal(std::string("Y"), undefined, "X")), "0 T 0 | 1 List 0 | 2 <Y> 1 | 3 E 2 | 4 ZAHL 0");

  // Recursion ends would be followed without end: refused.
  EXPECT_EQ(test_builders::assert_source([&] { remove_temporal(std::nullopt, tree(rec_a), "B"); }), "\"syntree/syn_tree\"");
  EXPECT_EQ(test_builders::text_of_failure(
                [] { remove_temporal(std::string("R"), tree({{"TABMENT", M(T({I("A"), Mixe_s}))}}), "A"); },
                "no failure"),
            "::replace_s");
}

// ------------------------------------------------------------------ depths

TEST(SynTreeDepths, FirstLevelNodesAndDepths) {
  const stree rows = tree({{"TABMENT", M(T({I("a"), I("b"), I("x")}))}, {"a", I("ZAHL")}, {"b", I("TEXT")}});
  // 0 Set, 1 T, 2 <a>, 3 ZAHL, 4 <b>, 5 TEXT, 6 <x> (no rule)
  EXPECT_EQ(get_first_level_basic_nodes(rows), (std::vector<int64_t>{6, 4, 2}));
  EXPECT_TRUE(get_first_level_basic_nodes(tree({{"TABMENT", Q(I("a"))}, {"a", I("ZAHL")}})).empty());
  EXPECT_TRUE(get_first_level_basic_nodes(tree({{"TABMENT", A({M(I("a")), I("ZAHL")})}, {"a", I("ZAHL")}})).empty());
  EXPECT_TRUE(get_first_level_basic_nodes(tree({{"TABMENT", M(M(I("a")))}, {"a", I("ZAHL")}})).empty());
  EXPECT_TRUE(get_first_level_basic_nodes(tree({{"TABMENT", T({I("a"), M(I("ZAHL"))})}, {"a", I("ZAHL")}})).empty());

  const auto depth = [](const dtd& d) {
    const stree t = tree(d);
    return get_depth(t, t.root);
  };
  EXPECT_EQ(depth({{"TABMENT", I("ZAHL")}}), std::optional<int64_t>(0));
  EXPECT_EQ(depth({{"TABMENT", M(M(I("ZAHL")))}}), std::optional<int64_t>(2));
  EXPECT_EQ(depth({{"TABMENT", Q(I("ZAHL"))}}), std::optional<int64_t>(0));
  EXPECT_EQ(depth({{"TABMENT", T({})}}), std::optional<int64_t>(0));
  EXPECT_EQ(depth(rec_a), std::nullopt);

  const stree s = tree({{"TABMENT", M(T({Q(I("ZAHL")), M(I("TEXT"))}))}});
  // 0 Set, 1 T, 2 S1, 3 ZAHL, 4 Set, 5 TEXT
  const std::vector<int64_t> expected{0, 1, 1, 1, 1, 2};
  for (int64_t id = 0; id < 6; ++id) EXPECT_EQ(get_depth_of_node(s, id_of(s, id)), expected[static_cast<size_t>(id)]);
  const stree r = tree({{"TABMENT", T({I("A"), I("ZAHL")})}, {"A", T({I("ZAHL"), Q(I("A"))})}});
  EXPECT_EQ(get_depth_of_node(r, id_of(r, 6)), Velk_int::min_int);
}

// --------------------------------------------------------- forgetting paths

std::string forgotten(const dtd& d, const std::vector<std::string>& paths) {
  std::vector<mpath> p;
  for (const std::string& s : paths) p.push_back(Scheme_util::mpath_from_string(s));
  return shape(forget_paths_in_stw(tree(d), p));
}

TEST(SynTreeForgetPaths, RemovalAndTidying) {
  // No paths: components that keep nothing go, one-member tuples give way.
  EXPECT_EQ(forgotten({{"TABMENT", T({Empty_s, T({}), M(I("ZAHL"))})}}, {}), "0 Set 0 | 1 ZAHL 0");
  // Everything selected: one empty node with the root's annotation.
  const dtd ab = {{"TABMENT", M(T({I("a"), I("b")}))}, {"a", I("ZAHL")}, {"b", I("TEXT")}};
  EXPECT_EQ(forgotten(ab, {"a", "b"}), "0 E 0");
  // One member kept: the collection holds its tag.
  const stree t = tree(ab);
  const stree one = forget_paths_in_stw(t, {Scheme_util::mpath_from_string("b")});
  EXPECT_EQ(shape(one), "0 Set 0 | 1 <a> 0 | 2 ZAHL 1");
  EXPECT_TRUE(generic_equal(one[one.root].elem_scheme, I("a")));
  EXPECT_EQ(one[one.root].annot, t[t.root].annot);
  // A root tuple with one member left gives way to it.
  EXPECT_EQ(forgotten({{"TABMENT", T({I("a"), I("b")})}, {"a", I("ZAHL")}, {"b", I("TEXT")}}, {"/b"}),
            "0 <a> 0 | 1 ZAHL 0");
  // An alternate of three with two left.
  const stree alt = forget_paths_in_stw(tree({{"TABMENT", A({I("a"), I("b"), I("ZAHL")})}, {"a", I("ZAHL")}, {"b", I("TEXT")}}),
                                        {Scheme_util::mpath_from_string("a")});
  EXPECT_EQ(shape(alt), "0 A 0 | 1 <b> 0 | 2 TEXT 1 | 3 ZAHL 0");
  EXPECT_TRUE(generic_equal(alt[alt.root].alternatives[0], I("b")));
  EXPECT_TRUE(generic_equal(alt[alt.root].alternatives[1], I("ZAHL")));
  // A bare name at any depth; a selected tag inside a selected tag.
  const dtd nested = {{"TABMENT", T({I("a"), M(T({I("a"), I("b")}))})}, {"a", I("ZAHL")}, {"b", T({I("a"), I("ZAHL")})}};
  EXPECT_EQ(forgotten(nested, {"a"}), "0 Set 0 | 1 <b> 0 | 2 ZAHL 1");
  EXPECT_EQ(forgotten(nested, {"b", "a"}), "0 E 0");
}

TEST(SynTreeForgetPaths, GuardsAndTagsWithoutRule) {
  // A kept tag without a rule keeps an empty child of its own.
  EXPECT_EQ(forgotten({{"TABMENT", T({I("X"), I("a")})}, {"a", I("ZAHL")}}, {"a"}), "0 <X> 0 | 1 E 0");
  EXPECT_EQ(forgotten({{"TABMENT", T({I("X"), I("a")})}, {"a", I("ZAHL")}}, {}),
            "0 T 0 | 1 <X> 0 | 2 E 1 | 3 <a> 0 | 4 ZAHL 3");
  // A kept tag whose whole content is forgotten.
  EXPECT_EQ(forgotten({{"TABMENT", T({I("c"), I("d")})}, {"c", I("a")}, {"d", I("ZAHL")}, {"a", I("ZAHL")}}, {"a"}),
            "0 T 0 | 1 <c> 0 | 2 E 1 | 3 <d> 0 | 4 ZAHL 3");
  EXPECT_EQ(test_builders::assert_source([&] { forget_paths_in_stw(tree(rec_a), {}); }), "\"syntree/syn_tree\"");
}

}  // namespace
