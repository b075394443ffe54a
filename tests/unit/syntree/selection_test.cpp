#include "syntree/selection_statement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "parser/velk_parser.hpp"
#include "tabment_text.hpp"
#include "core/util/trace.hpp"

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using namespace tabment_text;

namespace {

// The selection statement of a one-line program.
tc_selection3_r statement(const std::string& line) {
  tree_com s = Velk_parser::parse_string(line + "\n");
  while (s.kind() == tc_kind::TCBlock) s = s.as<tc_block_r>().body.front();
  return s.as<tc_selection3_r>();
}

std::string select(const Tabment& t, const std::string& line, bool full = true) {
  const tc_selection3_r r = statement(line);
  const env e = Syntax_util::make_env();
  return text(Selection::sel_common3(e, t, r.paths, r.cond, r.keep, full));
}

// Countries with their cities: a set of (L, a set of (S, E)).
Tabment city(const std::string& s, int64_t e) { return U({G("S", W(s)), G("E", Z(e))}); }
const scheme city_s = T({I("S"), I("E")});
Tabment country(const std::string& l, std::vector<Tabment> cities) {
  return U({G("L", W(l)), coll(Set, city_s, std::move(cities))});
}
const scheme country_s = T({I("L"), M(city_s)});
Tabment world(collsym c = Set) {
  return coll(c, country_s,
              {country("at", {city("graz", 3), city("wien", 20)}), country("de", {city("berlin", 37), city("bonn", 3)}),
               country("fr", {city("lyon", 5)})});
}

// The marks of every node in id order: d reads data, l level, f reads
// below, s level below.
std::string marks(const dtd& d, const std::string& line) {
  const tc_selection3_r r = statement(line);
  const Syn_tree::stree t = Selection::build_path(d, true, r.paths, r.cond);
  std::string out;
  for (size_t id = 0; id < t.nodes.size(); ++id) {
    const auto& a = Syn_tree::annot_of<Selection::annot_sel>(t, t.nodes[id]);
    out += std::to_string(id) + ":" + (a.sdoes_change_expr ? "d" : "") + (a.sis_sel_level ? "l" : "") +
           (a.sfollow_change_expr ? "f" : "") + (a.sfollow_sel_level ? "s" : "") + " ";
  }
  return out;
}

TEST(SelectionMarks, LevelsGivenOrDerived) {
  const dtd d = Scheme_util::true_dtd_t(world());
  // 0 Set, 1 T, 2 <L>, 3 WORT, 4 Set, 5 T, 6 <S>, 7 WORT, 8 <E>, 9 ZAHL
  EXPECT_EQ(marks(d, "sel E > 10"), "0:lfs 1:fs 2: 3: 4:lf 5:f 6: 7: 8:d 9: ");
  EXPECT_EQ(marks(d, "sel L ! E > 10"), "0:lf 1:f 2: 3: 4:f 5:f 6: 7: 8:d 9: ");
  EXPECT_EQ(marks(d, "sel S ! L = \"at\""), "0:fs 1:fs 2:d 3: 4:l 5: 6: 7: 8: 9: ");
  // A set of plain numbers inside the rows: only it becomes a level.
  const dtd numbers = {{"TABMENT", M(T({I("K"), M(I("ZAHL"))}))}, {"K", I("WORT")}};
  EXPECT_EQ(marks(numbers, "sel ZAHL > 1"), "0:fs 1:fs 2: 3: 4:lf 5:d ");
  // An optional is never a level.
  const dtd opt = {{"TABMENT", M(Q(T({I("K"), I("V")})))}, {"K", I("WORT")}, {"V", I("ZAHL")}};
  EXPECT_EQ(marks(opt, "sel V > 1"), "0:lf 1:f 2:f 3: 4: 5:d 6: ");
  EXPECT_EQ(marks(opt, "sel K ! V > 1"), "0:lf 1:f 2:f 3: 4: 5:d 6: ");
  // Below a recursion end the start's marks apply; the end takes over its
  // follow flags.
  const dtd rec = {{"TABMENT", I("N")}, {"N", T({I("V"), C(List, I("N"))})}, {"V", I("ZAHL")}};
  // 0 <N>, 1 T, 2 <V>, 3 ZAHL, 4 List, 5 <N> (end)
  EXPECT_EQ(marks(rec, "sel V > 1"), "0:fs 1:fs 2:d 3: 4:lfs 5:fs ");
}

TEST(SelectionWalk, MitAndSans) {
  struct Case {
    const char* what;
    Tabment t;
    std::string line;
    std::string expected;
  };
  const std::string all = "Set{[L; Set([S; E])]}[(L:at, Set{[S; E]}[(S:graz, E:3), (S:wien, E:20)]), "
                          "(L:de, Set{[S; E]}[(S:berlin, E:37), (S:bonn, E:3)]), (L:fr, Set{[S; E]}[(S:lyon, E:5)])]";
  const std::vector<Case> cases = {
      {"levels from the condition", world(), "sel E > 10",
       "Set{[L; Set([S; E])]}[(L:at, Set{[S; E]}[(S:wien, E:20)]), (L:de, Set{[S; E]}[(S:berlin, E:37)])]"},
      {"the outer level alone keeps whole countries", world(), "sel L ! E > 10",
       "Set{[L; Set([S; E])]}[(L:at, Set{[S; E]}[(S:graz, E:3), (S:wien, E:20)]), "
       "(L:de, Set{[S; E]}[(S:berlin, E:37), (S:bonn, E:3)])]"},
      {"the inner level alone", world(), "sel S ! E > 10",
       "Set{[L; Set([S; E])]}[(L:at, Set{[S; E]}[(S:wien, E:20)]), (L:de, Set{[S; E]}[(S:berlin, E:37)]), "
       "(L:fr, Set{[S; E]}[])]"},
      {"a condition that holds at the outer element only keeps it with an empty inner level",
       coll(Set, T({I("L"), M(T({I("L"), I("E")}))}),
            {U({G("L", W("fr")), coll(Set, T({I("L"), I("E")}), {U({G("L", W("x")), G("E", Z(5))})})}),
             U({G("L", W("de")), coll(Set, T({I("L"), I("E")}), {U({G("L", W("y")), G("E", Z(3))})})})}),
       "sel L = \"fr\"", "Set{[L; Set([L; E])]}[(L:fr, Set{[L; E]}[])]"},
      {"nothing matches", world(), "sel E > 100", "Set{[L; Set([S; E])]}[]"},
      {"sans removes every outer element holding a match", world(), "sel- E > 30",
       "Set{[L; Set([S; E])]}[(L:at, Set{[S; E]}[(S:graz, E:3), (S:wien, E:20)]), "
       "(L:fr, Set{[S; E]}[(S:lyon, E:5)])]"},
      {"sans on the inner level", world(), "sel- S ! E > 4",
       "Set{[L; Set([S; E])]}[(L:at, Set{[S; E]}[(S:graz, E:3)]), (L:de, Set{[S; E]}[(S:bonn, E:3)]), "
       "(L:fr, Set{[S; E]}[])]"},
      {"sans with the condition true at the level itself", G("T", coll(List, I("ZAHL"), {Z(1), Z(2)})),
       "sel- ZAHL ! 1 = 1", "T:List{ZAHL}[]"},
      {"a set merges what became equal", coll(Set, country_s, {country("x", {city("a", 1), city("b", 2)}),
                                                             country("x", {city("a", 1), city("c", 3)})}),
       "sel S ! E < 2", "Set{[L; Set([S; E])]}[(L:x, Set{[S; E]}[(S:a, E:1)])]"},
      {"a list keeps both", coll(List, country_s, {country("x", {city("a", 1), city("b", 2)}),
                                                   country("x", {city("a", 1), city("c", 3)})}),
       "sel S ! E < 2",
       "List{[L; Set([S; E])]}[(L:x, Set{[S; E]}[(S:a, E:1)]), (L:x, Set{[S; E]}[(S:a, E:1)])]"},
      {"an optional is walked through", G("T", coll(S1, I("ZAHL"), {Z(1)})), "sel ZAHL > 5", "T:S1{ZAHL}[1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(select(c.t, c.line), c.expected) << c.what;
  EXPECT_EQ(select(world(), "sel E > 0"), all);
}

TEST(SelectionWalk, UnchangedPartsAreShared) {
  const Tabment t = coll(List, T({I("L"), C(List, city_s)}),
                         {U({G("L", W("at")), coll(List, city_s, {city("graz", 3), city("wien", 20)})})});
  const tc_selection3_r r = statement("sel E > 0");
  const env e = Syntax_util::make_env();
  const Tabment kept = Selection::sel_common3(e, t, r.paths, r.cond, true, true);
  EXPECT_EQ(kept.node(), t.node());
}

TEST(SelectionWalk, RecursiveData) {
  // Nodes of a tree, each with a value and a list of child nodes; the data
  // nests deeper than the unfolded scheme tree.
  const auto node = [](auto&& self, int64_t v, int depth) -> Tabment {
    std::vector<Tabment> kids;
    if (depth < 4) kids = {self(self, v * 10 + 1, depth + 1), self(self, v * 10 + 2, depth + 1)};
    return G("N", U({G("V", Z(v)), coll(List, I("N"), kids)}));
  };
  const Tabment t = node(node, 1, 2);
  EXPECT_EQ(text(t), "N:(V:1, List{N}[N:(V:11, List{N}[N:(V:111, List{N}[]), N:(V:112, List{N}[])]), "
                     "N:(V:12, List{N}[N:(V:121, List{N}[]), N:(V:122, List{N}[])])])");
  // At every depth a child survives when it or one of its descendants
  // holds the value.
  EXPECT_EQ(select(t, "sel V = 111"), "N:(V:1, List{N}[N:(V:11, List{N}[N:(V:111, List{N}[])])])");
}

TEST(SelectionRelative, GroupsAndFailures) {
  // Two positions of level collections: the cities of every country tag,
  // and the streets of every city tag.
  const auto town = [](const std::string& name, std::vector<int64_t> streets) {
    std::vector<Tabment> l;
    for (const int64_t s : streets) l.push_back(G("N", Z(s)));
    return G("C", U({G("S", W(name)), coll(List, I("N"), l)}));
  };
  const Tabment t = G("K", coll(List, I("C"), {town("a", {1, 5}), town("b", {2})}));
  Trace::flush();
  testing::internal::CaptureStdout();
  // The relative path is read below the tag that encloses each level.
  const std::string r = select(t, "sel S N ! .//N > 1");
  Trace::flush();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, "K:List{C}[C:(S:a, List{N}[N:5]), C:(S:b, List{N}[N:2])]");
  EXPECT_EQ(out,
            "{get_sel_levels}[selection] Warning: unexpected x in Inj(x): C\n"
            "new_nas:/K/C\n"
            "new_nas_prefix:/K/\n"
            "{get_sel_levels}[selection] Warning: unexpected x in Inj(x): N\n"
            "new_nas:/K/C/N\n"
            "new_nas_prefix:/K/C/\n"
            "sel_level:/K/Csel_level:/K/C/N");

  // No level collection named: the input unchanged, nothing printed.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(select(t, "sel Q ! .//N > 1"), text(t));
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { select(t, "sel ./N > 1"); }),
            "selection level required for relative paths");
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] { select(world(), "sel L ! ./E > 1"); }),
            "relative Pfade: die Auswahlebene ist von keinem Tag umschlossen");
}

TEST(SelectionLevels, LastNameOnly) {
  // With the full level test off, a level is named by its last name alone.
  const Tabment t = G("K", coll(List, I("C"), {G("C", U({G("S", W("a")), G("N", Z(1))})),
                                                G("C", U({G("S", W("b")), G("N", Z(7))}))}));
  const tc_selection3_r r = statement("sel X/C ! N > 5");
  const env e = Syntax_util::make_env();
  EXPECT_EQ(text(Selection::sel33(e, t, r.paths, r.cond, true)), "K:List{C}[C:(S:b, N:7)]");
  EXPECT_EQ(text(Selection::sel23(e, t, r.paths, r.cond, true)), text(t));
}

}  // namespace

namespace {

// Rows of cells of two forms: the condition holds at a row when it holds
// with the names bound at the row, at one of its parts or at the value of a
// tagged part. ZAHL names the value under A at the row and each number at
// its own part.
TEST(SelectionCells, TheConditionHoldsAtTheRowOrAtAPart) {
  const Tabment t =
      coll(List, T({I("A"), I("ZAHL")}),
           {U({G("A", Z(1)), Z(7)}), U({G("A", Z(6)), Z(2)}), U({G("A", Z(1)), Z(2)}),
            U({G("A", El_tab(Float_v(6.5))), Z(1)})});
  EXPECT_EQ(select(t, "sel ZAHL > 5"), "List{[A; ZAHL]}[(A:1, 7), (A:6, 2)]");
  EXPECT_EQ(select(t, "sel- ZAHL > 5"), "List{[A; ZAHL]}[(A:1, 2), (A:6.5, 1)]");
  EXPECT_EQ(select(t, "sel A > 5"), "List{[A; ZAHL]}[(A:6, 2), (A:6.5, 1)]");
  EXPECT_EQ(select(t, "sel- A + ZAHL = 3"), "List{[A; ZAHL]}[(A:1, 7), (A:6, 2), (A:6.5, 1)]");
}

// Rows with a colour, a tag over a tuple of values, as a picture's pixels
// have: a condition on the cells beside it, on the colour as a whole, or on
// the numbers inside it (which the binder finds inside the tuple, at the
// row or at the colour's part) keeps what it keeps at rows without such
// parts.
TEST(SelectionCells, RowsWithATaggedTupleOfValues) {
  const auto px = [](double x, std::vector<Tabment> rgb, double y) {
    return U({G("X", El_tab(Float_v(x))), G("RGB", U(std::move(rgb))), G("Y", El_tab(Float_v(y)))});
  };
  const Tabment t = coll(List, T({I("X"), I("RGB"), I("Y")}),
                         {px(0.5, {Z(1), Z(2), Z(3)}, 7.6), px(0.5, {Z(9), Z(2), Z(3)}, 7.4),
                          px(0.51, {Z(1), Z(2), Z(3)}, 8.0), px(0.52, {Z(250), Z(0), Z(7)}, 1.0)});
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"sel Y > 7.5", "List{[X; RGB; Y]}[(X:0.5, RGB:(1, 2, 3), Y:7.6), (X:0.51, RGB:(1, 2, 3), Y:8.)]"},
      {"sel- Y > 7.5", "List{[X; RGB; Y]}[(X:0.5, RGB:(9, 2, 3), Y:7.4), (X:0.52, RGB:(250, 0, 7), Y:1.)]"},
      {"sel X + Y < 8", "List{[X; RGB; Y]}[(X:0.5, RGB:(9, 2, 3), Y:7.4), (X:0.52, RGB:(250, 0, 7), Y:1.)]"},
      {"sel ZAHL > 5", "List{[X; RGB; Y]}[(X:0.5, RGB:(9, 2, 3), Y:7.4), (X:0.52, RGB:(250, 0, 7), Y:1.)]"},
      {"sel- ZAHL = 1", "List{[X; RGB; Y]}[(X:0.5, RGB:(9, 2, 3), Y:7.4), (X:0.52, RGB:(250, 0, 7), Y:1.)]"},
  };
  // Known to be of one form, the rows are not compared with the first.
  const Tabment known = Coll_t_known(List, t.coll_scheme(), t.coll_contents(), coll_facts::one_form);
  for (const auto& [line, want] : cases) {
    EXPECT_EQ(select(t, line), want) << line;
    EXPECT_EQ(select(known, line), want) << line;
  }
}

}  // namespace

namespace {

// The tree of a set or bag in pre-order with the heights: the shape that
// the text of the table does not show.
void pre_order(const tab_tree& t, std::string& out) {
  if (!t) {
    out += ".";
    return;
  }
  out += "(" + text(t->elem) + "/" + std::to_string(t->height);
  pre_order(t->left, out);
  pre_order(t->right, out);
  out += ")";
}

std::string selected(const Tabment& t, const std::string& line) {
  const tc_selection3_r r = statement(line);
  const Tabment s = Selection::sel_common3(Syntax_util::make_env(), t, r.paths, r.cond, r.keep, true);
  std::string out = text(s);
  if (s.kind() == tbt_kind::Coll_t && s.coll_contents().kind() == tabc_kind::Tree_c)
    pre_order(s.coll_contents().tree().tree, out += " ");
  return out;
}

}  // namespace

// A set or bag of rows of single values known as such keeps its rows
// without comparing them: the table, and the shape of its tree, are those
// of the same rows not known as such. Rows of decimals take the ordinary
// way either way.
TEST(SelectionCells, KnownRowsKeepTheTreeOfInsertion) {
  std::vector<Tabment> ints, words, decimals;
  for (int64_t i = 0; i < 300; ++i) {
    const int64_t a = (i * 7919) % 311;
    ints.push_back(U({G("A", Z(a)), G("B", W("w" + std::to_string(i % 5)))}));
    words.push_back(U({G("A", Z(a % 40)), G("B", W(i % 2 ? "x" : "X"))}));
    decimals.push_back(U({G("A", El_tab(Float_v(static_cast<double>(a) / 4))), G("B", W("w"))}));
  }
  const scheme s = T({I("A"), I("B")});
  for (const collsym c : {Set, Bag})
    for (const auto* rows : {&ints, &words, &decimals}) {
      const Tabment plain = coll(c, s, *rows);
      const Tabment known = Types_util::with_value_rows_known(plain);
      ASSERT_TRUE(known.coll_knows(coll_facts::value_rows));
      for (const char* line : {"sel A < 150", "sel- A < 150", "sel A = 3", "sel A > 1000", "sel B = \"x\""})
        EXPECT_EQ(selected(known, line), selected(plain, line)) << line << " " << static_cast<int>(c);
    }
}

namespace {

std::string selected_or_failure(const Tabment& t, const std::string& line) {
  try {
    return selected(t, line);
  } catch (const Velk::Exn& e) {
    return std::string(e.identity()) + ": " + e.text();
  }
}

Tabment F(double d) { return El_tab(Float_v(d)); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }

}  // namespace

// Rows of several forms in one collection (integers, decimals with NaN and
// -0 beside 0, a text beside words, an empty value, a tuple under a tag):
// the binding by the places of each form keeps the rows (and the shape of
// a set's or bag's tree) as the condition bound at every row keeps them, in
// lists, sets and bags, for plain comparisons, computed values, not, or,
// like and the type path.
TEST(SelectionCells, RowsOfSeveralFormsAsBoundAtEveryRow) {
  const std::vector<Tabment> rows = {
      U({G("A", Z(1)), G("B", W("x"))}),       U({G("A", F(2.5)), G("B", W("y"))}),
      U({G("A", F(std::nan(""))), G("B", W("z"))}), U({G("A", F(-0.0)), G("B", W("x"))}),
      U({G("A", Z(0)), G("B", W("y"))}),       U({G("A", Z(4)), G("B", S("x"))}),
      U({G("A", Z(5)), G("B", Empty_t)}),      U({G("A", Z(6)), G("B", U({Z(1), Z(7)}))}),
      U({G("A", Z(1)), G("B", W("x"))}),
  };
  const scheme s = T({I("A"), I("B")});
  const std::vector<const char*> lines = {
      "sel A > 1",       "sel- A > 1",        "sel A = 0",         "sel A < 0 or B = \"x\"",
      "sel (A >= 2) not", "sel B like \"x*\"", "sel A + 1 > 3",     "sel ZAHL > 1",
      "sel- ZAHL = 1",   "sel A * 2 = B",     "sel A = 0 & B = \"y\"",
  };
  // What the condition bound at every row keeps, per symbol and line.
  const std::vector<std::vector<const char*>> want = {
      {
          "List{[A; B]}[(A:2.5, B:y), (A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))]",
          "List{[A; B]}[(A:1, B:x), (A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:1, B:x)]",
          "List{[A; B]}[(A:-0., B:x), (A:0, B:y)]",
          "List{[A; B]}[(A:1, B:x), (A:nan, B:z), (A:-0., B:x), (A:4, B:x), (A:1, B:x)]",
          "List{[A; B]}[(A:1, B:x), (A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:1, B:x)]",
          "List{[A; B]}[(A:1, B:x), (A:-0., B:x), (A:4, B:x), (A:1, B:x)]",
          "List{[A; B]}[(A:2.5, B:y), (A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))]",
          "List{[A; B]}[(A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))]",
          "List{[A; B]}[(A:2.5, B:y), (A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:4, B:x), (A:5, B:E)]",
          "List{[A; B]}[]",
          "List{[A; B]}[(A:0, B:y)]",
      },
      {
          "Set{[A; B]}[(A:2.5, B:y), (A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))] ((A:4, B:x)/3((A:2.5, B:y)/1..)((A:5, B:E)/2.((A:6, B:(1, 7))/1..)))",
          "Set{[A; B]}[(A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:1, B:x)] ((A:-0., B:x)/3((A:nan, B:z)/1..)((A:0, B:y)/2.((A:1, B:x)/1..)))",
          "Set{[A; B]}[(A:-0., B:x), (A:0, B:y)] ((A:-0., B:x)/2.((A:0, B:y)/1..))",
          "Set{[A; B]}[(A:nan, B:z), (A:-0., B:x), (A:1, B:x), (A:4, B:x)] ((A:-0., B:x)/3((A:nan, B:z)/1..)((A:1, B:x)/2.((A:4, B:x)/1..)))",
          "Set{[A; B]}[(A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:1, B:x)] ((A:-0., B:x)/3((A:nan, B:z)/1..)((A:0, B:y)/2.((A:1, B:x)/1..)))",
          "Set{[A; B]}[(A:-0., B:x), (A:1, B:x), (A:4, B:x)] ((A:-0., B:x)/3.((A:1, B:x)/2.((A:4, B:x)/1..)))",
          "Set{[A; B]}[(A:2.5, B:y), (A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))] ((A:4, B:x)/3((A:2.5, B:y)/1..)((A:5, B:E)/2.((A:6, B:(1, 7))/1..)))",
          "Set{[A; B]}[(A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))] ((A:4, B:x)/3.((A:5, B:E)/2.((A:6, B:(1, 7))/1..)))",
          "Set{[A; B]}[(A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:2.5, B:y), (A:4, B:x), (A:5, B:E)] ((A:-0., B:x)/4((A:nan, B:z)/1..)((A:2.5, B:y)/3((A:0, B:y)/1..)((A:4, B:x)/2.((A:5, B:E)/1..))))",
          "Set{[A; B]}[]",
          "Set{[A; B]}[(A:0, B:y)]",
      },
      {
          "Bag{[A; B]}[(A:2.5, B:y), (A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))] ((A:4, B:x)/3((A:2.5, B:y)/1..)((A:5, B:E)/2.((A:6, B:(1, 7))/1..)))",
          "Bag{[A; B]}[(A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:1, B:x), (A:1, B:x)] ((A:-0., B:x)/4((A:nan, B:z)/1..)((A:0, B:y)/3.((A:1, B:x)/2.((A:1, B:x)/1..))))",
          "Bag{[A; B]}[(A:-0., B:x), (A:0, B:y)] ((A:-0., B:x)/2.((A:0, B:y)/1..))",
          "Bag{[A; B]}[(A:nan, B:z), (A:-0., B:x), (A:1, B:x), (A:1, B:x), (A:4, B:x)] ((A:-0., B:x)/4((A:nan, B:z)/1..)((A:1, B:x)/3.((A:1, B:x)/2.((A:4, B:x)/1..))))",
          "Bag{[A; B]}[(A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:1, B:x), (A:1, B:x)] ((A:-0., B:x)/4((A:nan, B:z)/1..)((A:0, B:y)/3.((A:1, B:x)/2.((A:1, B:x)/1..))))",
          "Bag{[A; B]}[(A:-0., B:x), (A:1, B:x), (A:1, B:x), (A:4, B:x)] ((A:1, B:x)/3((A:-0., B:x)/1..)((A:1, B:x)/2.((A:4, B:x)/1..)))",
          "Bag{[A; B]}[(A:2.5, B:y), (A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))] ((A:4, B:x)/3((A:2.5, B:y)/1..)((A:5, B:E)/2.((A:6, B:(1, 7))/1..)))",
          "Bag{[A; B]}[(A:4, B:x), (A:5, B:E), (A:6, B:(1, 7))] ((A:4, B:x)/3.((A:5, B:E)/2.((A:6, B:(1, 7))/1..)))",
          "Bag{[A; B]}[(A:nan, B:z), (A:-0., B:x), (A:0, B:y), (A:2.5, B:y), (A:4, B:x), (A:5, B:E)] ((A:-0., B:x)/4((A:nan, B:z)/1..)((A:2.5, B:y)/3((A:0, B:y)/1..)((A:4, B:x)/2.((A:5, B:E)/1..))))",
          "Bag{[A; B]}[]",
          "Bag{[A; B]}[(A:0, B:y)]",
      },
  };
  const collsym syms[] = {List, Set, Bag};
  for (size_t k = 0; k < 3; ++k) {
    const Tabment t = coll(syms[k], s, rows);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(selected_or_failure(t, lines[i]), want[k][i]) << lines[i] << " " << k;
  }
}
