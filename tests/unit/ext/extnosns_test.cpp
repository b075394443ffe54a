// The engine that finds the position of an extension from the names its
// expression reads: levels and anchors, the boolean split, twins, the
// adjusted schemes and the placement of the new value.
#include "ext/extnosns.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/scheme/scheme_text.hpp"
#include "core/types/contents.hpp"
#include "ext/ext.hpp"
#include "ext_helpers.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using namespace tabment_text;
using ext_helpers::outcome;
using ext_helpers::run_line;

using Ext_nosns = ext_helpers::Unit;

// Rows (N, Z, V l): a name, a number and a list of numbers.
Tabment nzv() {
  return coll(
      Set, T({I("N"), I("Z"), C(List, I("V"))}),
      {U({G("N", W("a")), G("Z", Z(1)), coll(List, I("V"), {G("V", Z(10)), G("V", Z(11))})}),
       U({G("N", W("b")), G("Z", Z(2)), coll(List, I("V"), {G("V", Z(20))})})});
}

TEST_F(Ext_nosns, NewValuesGoBeforeCollectionsOrAfterEverything) {
  const struct {
    Tabment input;
    std::string line;
    std::string expected;
  } cases[] = {
      // a value without collections goes before the first part holding one
      {nzv(), "X := Z + 1",
       "Set{[N; Z; X; List(V)]}[(N:a, Z:1, X:2, List{V}[V:10, V:11]), (N:b, Z:2, X:3, "
       "List{V}[V:20])]"},
      // a value with collections after all parts
      {nzv(), "X := Z, [1 2]",
       "Set{[N; Z; List(V); X]}[(N:a, Z:1, List{V}[V:10, V:11], X:(Z:1, List{ZAHL}[1, 2])), "
       "(N:b, Z:2, List{V}[V:20], X:(Z:2, List{ZAHL}[1, 2]))]"},
      // elements that are tags of a value: (tag, new)
      {coll(Set, I("S"), {G("S", Z(1)), G("S", Z(2))}), "X := S * 3",
       "Set{[S; X]}[(S:1, X:3), (S:2, X:6)]"},
      // elements that are tags of a tuple: the value goes inside the tag
      {coll(Set, I("R"),
            {G("R", U({G("A", Z(1)), G("B", Z(2))})), G("R", U({G("A", Z(3)), G("B", Z(4))}))}),
       "X := A + B", "Set{R}[R:(A:1, B:2, X:3), R:(A:3, B:4, X:7)]"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_line(c.input, c.line), c.expected) << c.line;

  // elements that are lists: (new, list) without collections, (list, new) with
  const Tabment lists =
      coll(Set, C(List, I("V")),
           {coll(List, I("V"), {G("V", Z(1)), G("V", Z(2))}), coll(List, I("V"), {G("V", Z(5))})});
  EXPECT_EQ(run_line(lists, "X := Vl ++"),
            "Set{[X; List(V)]}[(X:3, List{V}[V:1, V:2]), (X:5, List{V}[V:5])]");
  EXPECT_EQ(run_line(lists, "X := Vl"),
            "Set{[List(V); X]}[(List{V}[V:5], X:List{V}[V:5]), (List{V}[V:1, V:2], X:List{V}[V:1, "
            "V:2])]");
}

TEST_F(Ext_nosns, OptionalReadsMakeTheNewValueOptional) {
  // B is optional in every row: the value is optional from the first try
  const Tabment t = coll(List, T({I("A"), Q(I("B"))}),
                         {U({G("A", Z(1)), coll(S1, I("B"), {G("B", Z(5))})}),
                          U({G("A", Z(2)), coll(S1, I("B"), {})})});
  EXPECT_EQ(run_line(t, "X := B + A"),
            "List{[A; S1(B); S1(X)]}[(A:1, S1{B}[B:5], S1{X}[X:6]), (A:2, S1{B}[], S1{X}[])]");
  EXPECT_EQ(run_line(t, "X := A + 1"),
            "List{[A; S1(B); X]}[(A:1, S1{B}[B:5], X:2), (A:2, S1{B}[], X:3)]");
  // an optional element needs a name
  EXPECT_EQ(run_line(t, ":= B + A"), "Fehler: give the left hand side a name 1");
  EXPECT_EQ(run_line(t, ":= A + 1"),
            "List{[A; S1(B); ZAHL]}[(A:1, S1{B}[B:5], 2), (A:2, S1{B}[], 3)]");
}

TEST_F(Ext_nosns, TwinsOfTheExtendedLevelGetPlaceholders) {
  // K holds a set of W below P and below Q; the expression reads P's W only
  const auto k = [](int64_t z, std::vector<Tabment> ws) {
    return G("K", U({G("Z", Z(z)), coll(Set, I("W"), std::move(ws))}));
  };
  const Tabment t = U({G("P", k(1, {G("W", Z(2)), G("W", Z(3))})), G("Q", k(4, {G("W", Z(5))}))});
  EXPECT_EQ(run_line(t, "X := P/K/W + 1"),
            "(P:K:(Z:1, Set{[W; S1(X)]}[(W:2, S1{X}[X:3]), (W:3, S1{X}[X:4])]), "
            "Q:K:(Z:4, Set{[W; S1(X)]}[(W:5, S1{X}[])]))");
}

TEST_F(Ext_nosns, BooleanConditionsAreSplitIntoTheirArguments) {
  // A in one set, X and Y in another
  const Tabment a =
      coll(Set, I("A"), {G("A", El_tab(Bool_v(true))), G("A", El_tab(Bool_v(false)))});
  const Tabment xy = coll(Set, T({I("X"), I("Y")}), {U({G("X", Z(1)), G("Y", Z(5))})});
  const Tabment t = U({a, xy});
  // each comparison is an anchor at its own level
  EXPECT_EQ(run_line(U({coll(Set, I("X"), {G("X", Z(7))}), coll(Set, I("Y"), {G("Y", Z(1))})}),
                     "R := (X > 3) & (Y < 5)"),
            "(Set{[X; R]}[(X:7, R:no)], Set{[Y; R]}[(Y:1, R:no)])");
  // a boolean name, then a further attempt for X and Y; every anchor gives
  // its level one value (each is computed with the names of the other level
  // unbound, so some come out empty and the new element is optional)
  EXPECT_EQ(run_line(t, "R := A & (X + Y > 3)"),
            "(Set{[A; S1(R)]}[(A:no, S1{R}[R:no]), (A:si, S1{R}[R:no])], Set{[X; Y; S1(R)]}[(X:1, "
            "Y:5, S1{R}[])])");
  // an argument that is also read inside the other argument would hand the
  // same names over again
  const Tabment b = coll(Set, I("B"), {G("B", Z(2))});
  EXPECT_EQ(run_line(U({a, b}), "R := A & (A + B > 3)"),
            "Fehler: I can't determine the position to extend. Please use at/leftat");
  EXPECT_EQ(run_line(U({a, b}), "R := A + B > 3"),
            "Fehler: I can't determine the position to extend. Please use at/leftat");
}

TEST_F(Ext_nosns, RecursionEndsAreFollowedWhenTheirTargetChanges) {
  // K holds a set of K before a set of Z: the recursion end inside the
  // first set comes before the level of Z in the walk over the nodes
  const Tabment inner = G("K", U({coll(Set, I("K"), {}), coll(Set, I("Z"), {G("Z", Z(2))})}));
  const Tabment outer = G("K", U({coll(Set, I("K"), {inner}), coll(Set, I("Z"), {G("Z", Z(1))})}));
  const Tabment t = coll(Set, I("K"), {outer});
  EXPECT_EQ(run_line(t, "X := Z * 10"),
            "Set{K}[K:(Set{K}[K:(Set{K}[], Set{[Z; X]}[(Z:2, X:20)])], Set{[Z; X]}[(Z:1, X:10)])]");
}

TEST_F(Ext_nosns, SchemesAndDataOfAnotherShapeAreFailures) {
  const Tabment mixed = U({G("A", Z(1)), coll(List, Mixe_s, {Z(1), W("x")})});
  EXPECT_EQ(run_line(mixed, "X := A + 1"), "Fehler: ..adjust_scheme");
  const Tabment t =
      coll(List, T({I("A"), I("B")}),
           {U({G("A", Z(1)), G("B", Z(2))}), U({G("A", Z(3)), G("B", Z(4)), G("C", Z(5))})});
  const dtd d{{"TABMENT", C(List, T({I("A"), I("B")}))}, {"A", I("ZAHL")}, {"B", I("ZAHL")}};
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  const ext_helpers::extension x = ext_helpers::extension_of("X := A + B");
  EXPECT_EQ(outcome([&] { return Extnosns::ext_boolt_new_no_sns(false, e, x.name, x.expr, d, t); }),
            "Types.Fehler: error in ext_boolt0: a tuple of 3 components where the scheme has 2");
  EXPECT_EQ(outcome([&] {
              return Extnosns::ext_boolt_new_no_sns(false, e, x.name, x.expr, {{"K", I("A")}}, t);
            }),
            "Not_found: ");
}

TEST_F(Ext_nosns, GibAggregatesGetTheirColumns) {
  const Tabment t = coll(Set, T({I("K"), I("V")}),
                         {U({G("K", W("a")), G("V", Z(1))}), U({G("K", W("a")), G("V", Z(3))}),
                          U({G("K", W("b")), G("V", Z(5))})});
  EXPECT_EQ(run_line(t, "gib (K, N, D) m N := K ! ++1 D := V ! ++:"),
            "Set{[K; N; D]}[(K:a, N:2, D:2.), (K:b, N:1, D:5.)]");
  EXPECT_EQ(run_line(t, "gib (K, M) m M := V * 2 ! median"),
            "Set{[K; M]}[(K:a, M:4.), (K:b, M:10.)]");
}

}  // namespace

namespace {

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using namespace tabment_text;
using ext_helpers::run_line;

using Ext_cells = ext_helpers::Unit;

// Rows of cells (tuples of tagged values) of more than one form in a
// table: the values of the walk, an optional column where a value is
// missing, one shared element for a repeated value, and a column whose tag
// is a type name, which the walk unwraps.
TEST_F(Ext_cells, RowsOfCellsOfSeveralForms) {
  const Tabment f = El_tab(Float_v(2.5));
  const Tabment t = coll(List, T({I("A"), I("B"), I("C")}),
                         {U({G("A", Z(1)), G("B", W("x")), G("C", Z(5))}),
                          U({G("A", f), G("B", W("y")), G("C", Z(1))}),
                          U({G("A", Z(4)), G("B", W("x")), G("C", Z(2))})});
  const std::string rows = "List{[A; B; C; X]}[(A:1, B:x, C:5, X:";
  EXPECT_EQ(run_line(t, "X := A + C"), rows + "6), (A:2.5, B:y, C:1, X:3.5), (A:4, B:x, C:2, X:6)]");
  EXPECT_EQ(run_line(t, "X := A * 2"), rows + "2), (A:2.5, B:y, C:1, X:5.), (A:4, B:x, C:2, X:8)]");
  EXPECT_EQ(run_line(t, "X := 10 : (A - 4)"),
            "List{[A; B; C; S1(X)]}[(A:1, B:x, C:5, S1{X}[X:-3.33333333333]), (A:2.5, B:y, C:1, "
            "S1{X}[X:-6.66666666667]), (A:4, B:x, C:2, S1{X}[])]");
  EXPECT_EQ(run_line(t, "X := C * 0 + 1"), rows + "1), (A:2.5, B:y, C:1, X:1), (A:4, B:x, C:2, X:1)]");
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  const ext_helpers::extension x = ext_helpers::extension_of("X := C * 0 + 1");
  const Tabment r = Ext::ext1(e, x.name, x.expr, {}, t, Scheme_util::dtd_t(t), false);
  const std::vector<Tabment>& l = r.coll_contents().list().elems;
  EXPECT_EQ(l[0].tuple()[3].node(), l[2].tuple()[3].node());

  const Tabment z = coll(Set, T({I("A"), I("ZAHL")}),
                         {U({G("A", Z(1)), G("ZAHL", Z(7))}), U({G("A", Z(2)), G("ZAHL", Z(8))})});
  EXPECT_EQ(run_line(z, "X := A + 1"), "Set{[A; ZAHL; X]}[(A:1, 7, X:2), (A:2, 8, X:3)]");
  // ZAHL names the value under A as well: two anchors, two new values
  EXPECT_EQ(run_line(z, "X := ZAHL + 1"), "Set{[A; ZAHL; X; X]}[(A:1, 7, X:2, X:8), (A:2, 8, X:3, X:9)]");
}

// Rows with a tuple of values under a tag (a picture's pixel: X, the
// colour's three numbers, Y): a name of the members' type is bound at each
// member, and at X, as the walk binds it, the new values follow in the
// order of the walk's registrations, and a part not read stays as it was.
TEST_F(Ext_cells, TuplesUnderATagAreBoundAtTheirMembers) {
  const auto pixel = [](int64_t x, std::vector<Tabment> rgb, double y) {
    return U({G("X", Z(x)), G("RGB", U(std::move(rgb))), G("Y", El_tab(Float_v(y)))});
  };
  const Tabment t = coll(List, T({I("X"), I("RGB"), I("Y")}),
                         {pixel(1, {Z(10), Z(20), Z(2)}, 0.5), pixel(2, {Z(30), Z(2), Z(50)}, 0.25),
                          pixel(3, {Z(4), Z(7), Z(6)}, 1.5)});
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {"V := ZAHL + 1",
       "List{[X; RGB; Y; V; V; V; V]}[(X:1, RGB:(10, 20, 2), Y:0.5, V:2, V:11, V:21, V:3), (X:2, "
       "RGB:(30, 2, 50), Y:0.25, V:3, V:31, V:3, V:51), (X:3, RGB:(4, 7, 6), Y:1.5, V:4, V:5, V:8, "
       "V:7)]"},
      {"V := ZAHL * Y",
       "List{[X; RGB; Y; V; V; V; V]}[(X:1, RGB:(10, 20, 2), Y:0.5, V:0.5, V:5., V:10., V:1.), (X:2, "
       "RGB:(30, 2, 50), Y:0.25, V:0.5, V:7.5, V:0.5, V:12.5), (X:3, RGB:(4, 7, 6), Y:1.5, V:4.5, "
       "V:6., V:10.5, V:9.)]"},
      {"V := X + Y",
       "List{[X; RGB; Y; V]}[(X:1, RGB:(10, 20, 2), Y:0.5, V:1.5), (X:2, RGB:(30, 2, 50), Y:0.25, "
       "V:2.25), (X:3, RGB:(4, 7, 6), Y:1.5, V:4.5)]"},
      {"V := RGB nth 2",
       "List{[X; RGB; Y; V]}[(X:1, RGB:(10, 20, 2), Y:0.5, V:20), (X:2, RGB:(30, 2, 50), Y:0.25, V:2), "
       "(X:3, RGB:(4, 7, 6), Y:1.5, V:7)]"},
      // a value missing in one row makes every new value optional
      {"V := 10 : (ZAHL - 2)",
       "List{[X; RGB; Y; S1(V); S1(V); S1(V); S1(V)]}[(X:1, RGB:(10, 20, 2), Y:0.5, S1{V}[V:-10.], "
       "S1{V}[V:1.25], S1{V}[V:0.555555555556], S1{V}[]), (X:2, RGB:(30, 2, 50), Y:0.25, S1{V}[], "
       "S1{V}[V:0.357142857143], S1{V}[], S1{V}[V:0.208333333333]), (X:3, RGB:(4, 7, 6), Y:1.5, "
       "S1{V}[V:10.], S1{V}[V:5.], S1{V}[V:2.], S1{V}[V:2.5])]"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_line(t, c.line), c.expected) << c.line;
}

// A row as the readers make it: tags of numbered names in one node.
Tabment numbered_row(const std::vector<std::pair<std::string, Tabment>>& cells) {
  std::vector<uint16_t> names;
  std::vector<Tabment> elems;
  for (const auto& [n, v] : cells) {
    names.push_back(shared_name(n).number());
    elems.push_back(v);
  }
  return Tag_row_moved(names.data(), elems);
}

std::string rules(const Tabment& t) { return Scheme_util::string_of_dtd(Scheme_util::dtd_t(t)); }

// The same collection without what its builder knew of its elements.
Tabment without_facts(const Tabment& t) {
  if (t.kind() == tbt_kind::Tag0) return Tag0(t.tag_name(), without_facts(t.tag_tbt()));
  return Coll_t(t.coll_sym(), t.coll_scheme(), t.coll_contents());
}

// Rows of tags of numbered names are extended into rows of the same kind:
// the answers are those over rows of plain tags, the rules read off the
// result are those of every row, and the result tells one form only where
// every new row has the first one's names and value kinds.
TEST_F(Ext_cells, RowsOfNumberedTagsKeepTheirFormAndRules) {
  const Tabment f = El_tab(Float_v(2.5));
  const std::vector<std::vector<std::pair<std::string, Tabment>>> rows = {
      {{"A", Z(1)}, {"B", W("x")}, {"C", Z(5)}},
      {{"A", f}, {"B", W("y")}, {"C", Z(1)}},
      {{"A", Z(4)}, {"B", W("x")}, {"C", Z(2)}}};
  const auto table = [&](bool numbered, collsym c, size_t n) {
    std::vector<Tabment> l;
    for (size_t i = 0; i < n; ++i) {
      std::vector<Tabment> tags;
      for (const auto& [name, v] : rows[i]) tags.push_back(G(name, v));
      l.push_back(numbered ? numbered_row(rows[i]) : U(tags));
    }
    return coll(c, T({I("A"), I("B"), I("C")}), l);
  };
  const struct {
    std::string line;
    size_t rows;
    collsym c;
    bool one_form;
  } cases[] = {
      {"X := C + 1", 3, List, false},   // the input's A changes its kind
      {"X := C + 1", 1, List, true},
      {"X := C * 2", 3, Set, false},
      {"X := A + C", 3, List, false},   // the new column widens from ZAHL to PZAHL
      {"X := B", 3, List, false},       // a text column copied
      {"X := 10 : (A - 4)", 3, List, false},  // missing values: an optional column
      {"X := C - 1", 3, Bag, false},
  };
  for (const auto& c : cases) {
    const Tabment plain = table(false, c.c, c.rows);
    const Tabment numbered = table(true, c.c, c.rows);
    EXPECT_EQ(run_line(numbered, c.line), run_line(plain, c.line)) << c.line;
    const env e = Runvelk::toplevel_env(std::nullopt, numbered);
    const ext_helpers::extension x = ext_helpers::extension_of(c.line);
    const Tabment r = Ext::ext1(e, x.name, x.expr, {}, numbered, Scheme_util::dtd_t(numbered), false);
    EXPECT_EQ(r.coll_knows(coll_facts::one_form), c.one_form) << c.line;
    EXPECT_EQ(rules(r), rules(without_facts(r))) << c.line;
  }

  // Rows of one form: the two rows without the float agree in every kind.
  std::vector<Tabment> same{numbered_row(rows[0]), numbered_row(rows[2])};
  const Tabment t = coll(List, T({I("A"), I("B"), I("C")}), same);
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  for (const std::string line : {"X := C + 1", "X := B", "X := A * C", "Y := A : 2"}) {
    const ext_helpers::extension x = ext_helpers::extension_of(line);
    const Tabment r = Ext::ext1(e, x.name, x.expr, {}, t, Scheme_util::dtd_t(t), false);
    EXPECT_TRUE(r.coll_knows(coll_facts::one_form)) << line;
    EXPECT_EQ(rules(r), rules(without_facts(r))) << line;
    // the next extension over the result reads the first row's form alone
    const ext_helpers::extension y = ext_helpers::extension_of("Z := C * 3");
    const Tabment r2 = Ext::ext1(e, y.name, y.expr, {}, r, Scheme_util::dtd_t(r), false);
    EXPECT_EQ(tabment_text::text(r2),
              tabment_text::text(Ext::ext1(e, y.name, y.expr, {}, without_facts(r), Scheme_util::dtd_t(r), false)))
        << line;
  }
  // An empty table stays empty, its rules those of no row.
  const Tabment none = coll(List, T({I("A"), I("B"), I("C")}), {});
  EXPECT_EQ(run_line(none, "X := C + 1"), "List{[A; B; C; X]}[]");
}

// Rows of several forms in one table, rows of tags and plain rows among
// them, a tag named like a value type at one place: each row is extended
// as it would be alone, whatever the rows before it were.
TEST_F(Ext_cells, EachRowIsExtendedAsIfAlone) {
  const auto fl = [](double x) { return El_tab(Float_v(x)); };
  const std::vector<Tabment> rows = {
      numbered_row({{"A", fl(1.5)}, {"ZAHL", Z(7)}, {"C", Z(0)}}),
      numbered_row({{"A", fl(-2.5)}, {"ZAHL", Z(3)}, {"C", Z(0)}}),
      U({G("A", Z(4)), G("ZAHL", Z(1)), G("C", Z(2))}),
      numbered_row({{"A", fl(0.5)}, {"ZAHL", Z(2)}, {"C", Z(9007199254740993)}}),
      U({G("A", fl(2.0)), G("ZAHL", Z(5)), G("C", Z(3))}),
      numbered_row({{"A", W("x")}, {"ZAHL", Z(1)}, {"C", Z(1)}}),
      numbered_row({{"A", fl(3.25)}, {"ZAHL", Z(4)}, {"C", Z(6)}}),
  };
  const scheme s = T({I("A"), I("ZAHL"), I("C")});
  const Tabment t = coll(List, s, rows);
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  for (const std::string line : {"X := A * C", "X := A - 0.5", "X := C + A", "X := A * C * 0.5", "X := ZAHL * A",
                                 "X := A", "X := C * 2"}) {
    const ext_helpers::extension x = ext_helpers::extension_of(line);
    const Tabment r = Ext::ext1(e, x.name, x.expr, {}, t, Scheme_util::dtd_t(t), false);
    const std::vector<Tabment>& got = r.coll_contents().list().elems;
    ASSERT_EQ(got.size(), rows.size()) << line;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Tabment one = coll(List, s, {rows[i]});
      // under the rules of the whole table, which name the same places
      const Tabment alone = Ext::ext1(e, x.name, x.expr, {}, one, Scheme_util::dtd_t(t), false);
      EXPECT_EQ(tabment_text::text(got[i]), tabment_text::text(Types_util::tabc_first(alone.coll_contents())))
          << line << " row " << i;
    }
  }
  EXPECT_EQ(run_line(coll(List, s, {rows[1], rows[0]}), "X := A * C"),
            "List{[A; ZAHL; C; X]}[(A:-2.5, 3, C:0, X:-0.), (A:1.5, 7, C:0, X:0.)]");
}

// The debug print of the marked tree of a recursive scheme: every node once
// in pre-order, a block per node indented by its depth, nothing below the
// recursion end (which names the node it repeats).
TEST_F(Ext_nosns, PrintedTreeStopsAtTheRecursionEnd) {
  const dtd d{{"TABMENT", C(List, I("K"))}, {"K", T({I("N"), C(List, I("K"))})}, {"N", I("ZAHL")}};
  const Tabment t = coll(List, I("K"), {G("K", U({G("N", Z(1)), coll(List, I("K"), {})}))});
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  const ext_helpers::extension x = ext_helpers::extension_of("X := N + 1");
  const std::string printed = Extnosns::print_node_path_ext(false, e, x.name, x.expr, d, t);
  std::vector<std::string> heads;
  size_t blocks = 0;
  for (size_t at = 0; at < printed.size();) {
    const size_t end = printed.find('\n', at);
    const std::string line = printed.substr(at, end - at);
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    if (line.compare(indent, 3, "id:") == 0) heads.push_back(std::to_string(indent) + " " + line.substr(indent, line.find(",ext_real") - indent));
    if (line.compare(indent, 4, "----") == 0) ++blocks;
    at = end + 1;
  }
  const std::vector<std::string> expected{
      "0 id:0,parentid:0,rec_parent:-1",  // List(K)
      "1 id:1,parentid:0,rec_parent:-1",  // K
      "2 id:2,parentid:1,rec_parent:-1",  // [N; List(K)]
      "3 id:3,parentid:2,rec_parent:-1",  // N
      "4 id:4,parentid:3,rec_parent:-1",  // ZAHL
      "3 id:5,parentid:2,rec_parent:-1",  // List(K)
      "4 id:6,parentid:5,rec_parent:1",   // K again: the recursion end
  };
  EXPECT_EQ(heads, expected) << printed;
  EXPECT_EQ(blocks, 2 * expected.size());
  EXPECT_NE(printed.find("ext_real:True"), std::string::npos);
}

}  // namespace
