// Row lists, tuple unification and the transposition of list tables.
#include "core/tab_oper/transpose.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scheme/segments.hpp"
#include "tagops_test_util.hpp"

namespace {

using namespace tagops_test;
using test_builders::quiet_kind_and_text_of_failure;
using Types::Tabment;
namespace S = test_builders::schemes;

// Builds collections through the scheme-aware library function, in contrast to the helper C, which
// wraps the elements with Coll_t directly.
Tabment Coll(Types::collsym c, const Types::scheme& s, const std::vector<Tabment>& l) {
  return Scheme_util::tbtl2tbt(c, s, l);
}

// No rows give an empty string and one empty row gives "[]", so the two cases stay distinct in the
// comparisons.
std::string rows_text(const Tab_oper::row_list& rows) {
  std::string r;
  for (const auto& row : rows) {
    r += "[";
    for (std::size_t i = 0; i < row.size(); ++i) r += (i ? " " : "") + show(row[i]);
    r += "]";
  }
  return r;
}

const Types::scheme ab = S::T({S::I("a"), S::I("b")});
// Tuples hidden behind a tag are where the two splits differ: one opens the tag to reach the
// cells, the other keeps the tagged tuple as one cell.
const Tabment tagged_tuples =
    Coll(Types::List, S::I("r"), {G("r", T({Z(1), Z(2)})), G("r", T({Z(3), Z(4)}))});

TEST(Splits, ColumnAndComponent) {
  struct Case {
    Tabment t;
    std::string col;
    std::string comp;
  };
  const Tabment s1 = Coll(Types::S1, ab, {T({G("a", Z(1)), G("b", Z(2))})});
  const Tabment alt = Types::Alternate_t({ab}, T({Z(1), Z(2)}));
  // Both splits give one row per element, and no rows for an empty operand. They part where a
  // tuple sits inside a wrapper: for the S1 and the alternate, the column split yields the cells 1
  // and 2, while the component split keeps the whole operand as a single cell. A tag around a
  // plain value stays in both. The Set is given in descending order and comes out ascending.
  const std::vector<Case> cases{
      {Types::Empty_t, "", ""},
      {Coll(Types::List, S::I("ZAHL"), {}), "", ""},
      {Z(5), "[5]", "[5]"},
      {T({Z(1), Z(2), Z(3)}), "[1 2 3]", "[1 2 3]"},
      {Coll(Types::Set, ab, {T({G("a", Z(3)), G("b", Z(4))}), T({G("a", Z(1)), G("b", Z(2))})}),
       "[a(1) b(2)][a(3) b(4)]", "[a(1) b(2)][a(3) b(4)]"},
      {tagged_tuples, "[1 2][3 4]", "[r((1, 2))][r((3, 4))]"},
      {Coll(Types::List, S::I("w"), {G("w", Z(1)), G("w", Z(2))}), "[w(1)][w(2)]", "[w(1)][w(2)]"},
      {s1, "[a(1) b(2)]", "[" + show(s1) + "]"},
      {alt, "[1 2]", "[" + show(alt) + "]"},
      // A collection of collections: the inner elements' cells in one row.
      {Coll(Types::List, S::C(Types::List, S::I("ZAHL")),
            {Coll(Types::List, S::I("ZAHL"), {Z(1), Z(2)}), Coll(Types::List, S::I("ZAHL"), {})}),
       "[1 2][]", "[1 2][]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows_text(Tab_oper::col_split_t(c.t)), c.col) << show(c.t);
    EXPECT_EQ(rows_text(Tab_oper::comp_split(c.t)), c.comp) << show(c.t);
  }
}

TEST(RowsToTabment, Shapes) {
  using rows = Tab_oper::row_list;
  // A single row becomes no collection: one cell stands for itself, several form a tuple, and none
  // gives the empty tuple.
  EXPECT_EQ(show(Tab_oper::listlist2tbt_t(rows{{Z(1)}})), "1");
  EXPECT_EQ(show(Tab_oper::listlist2tbt_t(rows{{Z(1), Z(2), Z(3)}})), "(1, 2, 3)");
  EXPECT_EQ(show(Tab_oper::listlist2tbt_t(rows{{}})), "()");
  // The element scheme comes from the first row alone, so the list keeps ZAHL although its second
  // element is a WORT.
  EXPECT_EQ(show(Tab_oper::listlist2tbt_t(rows{{Z(1)}, {W("x")}, {Z(3)}})),
            "List<ZAHL>[1; 'x'; 3]");
  // The first row has one cell, so one cell is taken from each later row and the 9 is lost.
  EXPECT_EQ(show(Tab_oper::listlist2tbt_t(rows{{Z(1)}, {Z(2), Z(9)}, {Z(3)}})),
            "List<ZAHL>[1; 2; 3]");
  EXPECT_EQ(show(Tab_oper::listlist2tbt_t(rows{{Z(1), Z(2)}, {Z(3), Z(4)}})),
            "List<[ZAHL; ZAHL]>[(1, 2); (3, 4)]");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab_oper::listlist2tbt_t({}); }), "Failure: hd");
  // An empty later row has no first cell to take, so it fails like a missing first row.
  EXPECT_EQ(quiet_kind_and_text_of_failure([] {
              Tab_oper::listlist2tbt_t(rows{{Z(1)}, {}});
            }),
            "Failure: hd");
  EXPECT_EQ(show(Tab_oper::listlist2tbtAlt_t({})), "_");
  // The second form takes the first row's scheme and types the texts anew.
  EXPECT_EQ(show(Tab_oper::listlist2tbtAlt_t(rows{{Tx("12"), W("x")}, {Tx("3"), W("y")}})),
            "List<[ZAHL; WORT]>[(12, 'x'); (3, 'y')]");
}

TEST(Unify, TuplesWithCollections) {
  const Tabment l23 = Coll(Types::List, S::I("ZAHL"), {Z(2), Z(3)});
  const Tabment set23 = Coll(Types::Set, S::I("ZAHL"), {Z(2), Z(3)});
  const Tabment s1 = Coll(Types::S1, S::I("ZAHL"), {Z(2)});
  const Tabment any = Coll(Types::Any, S::I("ZAHL"), {Z(2)});
  const auto unify = [](const Tabment& t, bool header) {
    return show(Tab_oper::unify_tup_t(t, header));
  };
  // A List in the tuple makes the tagged value beside it a one-element List as well. With the
  // header flag the first component is left out of this, so a(1) stays bare.
  EXPECT_EQ(unify(T({G("a", Z(1)), l23}), false), "(List<a>[a(1)], List<ZAHL>[2; 3])");
  EXPECT_EQ(unify(T({G("a", Z(1)), l23}), true), "(a(1), List<ZAHL>[2; 3])");
  // A Set counts as a list here: it is turned into a List itself, and so is its neighbour. An S1
  // instead passes on its own symbol.
  EXPECT_EQ(unify(T({G("a", Z(1)), set23}), false), "(List<a>[a(1)], List<ZAHL>[2; 3])");
  EXPECT_EQ(unify(T({G("a", Z(1)), s1}), false), "(S1<a>[a(1)], S1<ZAHL>[2])");
  EXPECT_EQ(unify(T({G("a", Z(1)), G("b", Z(2))}), false), "(a(1), b(2))");
  // A collection behind a tag, an Any, or a collection inside a nested tuple does not trigger the
  // wrapping, so these tuples stay as they are.
  EXPECT_EQ(unify(T({G("a", Z(1)), G("b", l23)}), false), "(a(1), b(List<ZAHL>[2; 3]))");
  EXPECT_EQ(unify(T({G("a", Z(1)), any}), false), "(a(1), Any<ZAHL>[2])");
  EXPECT_EQ(unify(T({T({G("a", Z(1)), l23})}), false), "((a(1), List<ZAHL>[2; 3]))");
  // In a list, every element is judged by itself; the element scheme is
  // rewritten.
  const Tabment mixed = Coll(Types::List, S::T({S::I("a"), S::C(Types::List, S::I("ZAHL"))}),
                             {T({G("a", Z(1)), l23}), T({G("a", Z(2)), G("b", Z(3))})});
  // The second element holds no collection and keeps its bare values, while the shared element
  // scheme still becomes a pair of lists.
  EXPECT_EQ(unify(mixed, false),
            "List<[List(a); List(ZAHL)]>[(List<a>[a(1)], List<ZAHL>[2; 3]); (a(2), b(3))]");
  const auto fails = [](const Tabment& t, bool header) {
    return quiet_kind_and_text_of_failure([&] { Tab_oper::unify_tup_t(t, header); });
  };
  // Wrapping needs a named value, because the name becomes the scheme of the new collection. The
  // untagged 1 has none and is refused.
  EXPECT_EQ(fails(T({Z(1), l23}), false), "Types.Fehler: replace2l *");
  EXPECT_EQ(fails(T({G("a", Z(1)), s1, any}), false), "Types.Fehler: replace2s1 *");
  // The elements are plain numbers, so the failure here comes from rewriting the element scheme,
  // whose first part is not a name.
  EXPECT_EQ(
      fails(Coll(Types::List, S::T({Types::Mixe_s, S::C(Types::List, S::I("ZAHL"))}), {Z(1), Z(2)}),
            false),
      "Types.Fehler: replace2l_s *");
  // The header flag splits off the first component, which an empty tuple does not have.
  EXPECT_EQ(fails(T({}), true), "Failure: tl");
}

TEST(Transpose, RowsAndNames) {
  using rows = Tab_oper::row_list;
  // The first row sets the number of columns: the 5 has no column and is dropped, a shorter later
  // row fails, and an empty first row gives no rows at all.
  EXPECT_EQ(rows_text(Tab_oper::transpose(rows{{Z(1), Z(2)}, {Z(3), Z(4), Z(5)}})), "[1 3][2 4]");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] {
              Tab_oper::transpose(rows{{Z(1), Z(2), Z(3)}, {Z(4), Z(5)}});
            }),
            "Failure: tl");
  EXPECT_EQ(rows_text(Tab_oper::transpose(rows{{}, {Z(1)}})), "");
  // Naming: a value is tagged, a tag renamed (a format tag kept inside), a
  // collection of named elements renamed with its elements.
  const Tabment fmt = G("_ROUND2", F(1.5));
  const Tabment named = Coll(Types::List, S::I("w"), {G("w", Z(1)), Z(2)});
  EXPECT_EQ(
      rows_text(Tab_oper::newtypesll({"n", "m", "k", "j"}, rows{{Z(1), G("x", Z(2)), fmt, named}})),
      "[n(1) m(2) k(_ROUND2(1.5f)) List<j>[j(1); j(2)]]");
  // Names and cells are paired one to one, so a row longer than the list of names is an error.
  EXPECT_EQ(quiet_kind_and_text_of_failure([] {
              Tab_oper::newtypesll({"n"}, rows{{Z(1), Z(2)}});
            }),
            "Invalid_argument: List.map2");
}

std::string transpose(const Tabment& t, bool header = false) {
  return show(header ? Tab_oper::transpose1_t(t) : Tab_oper::transpose_t(t));
}

Tabment abc(int64_t a, int64_t b, int64_t c) {
  return T({G("a", Z(a)), G("b", Z(b)), G("c", Z(c))});
}

TEST(Transpose, Plain) {
  const Types::scheme s = S::T({S::I("a"), S::I("b"), S::I("c")});
  // Columns become rows, and each old row becomes a column named after the first column plus the
  // row number. Column b holds 2 and 5, which gives (a1(2), a2(5)); the names b and c are lost.
  EXPECT_EQ(transpose(Coll(Types::List, s, {abc(1, 2, 3), abc(4, 5, 6)})),
            "List<[a1; a2]>[(a1(1), a2(4)); (a1(2), a2(5)); (a1(3), a2(6))]");
  EXPECT_EQ(transpose(Types::Empty_t), "_");
  // A bare value has no column name, so its type name serves as the tag.
  EXPECT_EQ(transpose(Z(7)), "ZAHL(7)");
  // A single row turns into a list of one column, which keeps the first name without a number; the
  // value of b is renamed to a.
  EXPECT_EQ(transpose(T({G("a", Z(1)), G("b", Z(2))})), "List<a>[a(1); a(2)]");
  // A single column turns into one row, returned as a bare tuple instead of a list with one
  // element.
  EXPECT_EQ(transpose(Coll(Types::List, S::I("w"), {G("w", Z(1)), G("w", Z(2))})),
            "(w1(1), w2(2))");
  // Trailing digits of the first name are removed before numbering, so x12 leads to x1 and x2, not
  // to x121 and x122.
  const auto x12 = [](int64_t v, int64_t w) { return T({G("x12", Z(v)), G("y", Z(w))}); };
  EXPECT_EQ(transpose(Coll(Types::List, S::T({S::I("x12"), S::I("y")}), {x12(1, 2), x12(3, 4)})),
            "List<[x1; x2]>[(x1(1), x2(3)); (x1(2), x2(4))]");
  // Ragged rows: a shorter later row fails, a longer one loses its rest.
  const Types::scheme ragged_s = S::T({S::I("a"), S::I("b")});
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] {
              Tab_oper::transpose_t(
                  Coll(Types::List, ragged_s, {abc(1, 2, 3), T({G("a", Z(4)), G("b", Z(5))})}));
            }),
            "Failure: tl");
  EXPECT_EQ(transpose(Coll(Types::List, ragged_s, {T({G("a", Z(4)), G("b", Z(5))}), abc(1, 2, 3)})),
            "List<[a1; a2]>[(a1(4), a2(1)); (a1(5), a2(2))]");
  // An empty list has no first row to take the cells from, unlike the empty Tabment, which is
  // returned as it is.
  EXPECT_EQ(
      quiet_kind_and_text_of_failure([&] { Tab_oper::transpose_t(Coll(Types::List, s, {})); }),
      "Failure: hd");
  // A first column name of digits only: the base name is empty (the scan of
  // its trailing digits stops at the start of the name).
  const auto n2019 = [](int64_t v) { return T({G("2019", Z(v)), G("y", Z(v + 1))}); };
  EXPECT_EQ(transpose(Coll(Types::List, S::T({S::I("2019"), S::I("y")}), {n2019(1), n2019(5)})),
            "List<[1; 2]>[(1(1), 2(5)); (1(2), 2(6))]");
}

TEST(Transpose, WithHeader) {
  const Types::scheme s = S::T({S::I("land"), S::I("x"), S::I("y")});
  const auto land = [](const Tabment& l, int64_t x, int64_t y) {
    return T({G("land", l), G("x", Z(x)), G("y", Z(y))});
  };
  // The first column supplies the new names in upper case, and the old names x and y become its
  // values as WORT. The row for x therefore collects 1 from de and 3 from fr, and the name land
  // stays on the first column.
  EXPECT_EQ(transpose(Coll(Types::List, s, {land(Tx("de"), 1, 2), land(Tx("fr"), 3, 4)}), true),
            "List<[land; DE; FR]>[(land('x'), DE(1), FR(3)); (land('y'), DE(2), FR(4))]");
  // A blank in a value becomes an underscore so that it can serve as a name. The ü stays lower
  // case, as upper casing changes ASCII letters, and both TEXT and WORT are accepted.
  EXPECT_EQ(
      transpose(Coll(Types::List, s, {land(Tx("new york"), 1, 2), land(W("müller"), 3, 4)}), true),
      "List<[land; NEW_YORK; MüLLER]>[(land('x'), NEW_YORK(1), MüLLER(3)); (land('y'), "
      "NEW_YORK(2), MüLLER(4))]");
  // Numbers in the first column cannot become column names and are refused.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] {
              Tab_oper::transpose1_t(Coll(Types::List, s, {land(Z(7), 1, 2), land(Z(8), 3, 4)}));
            }),
            "Types.Fehler: in erster Spalte dürfen nur Wörter oder Texte stehen");
  // Tagged words alone: no rows are left to convert.
  EXPECT_EQ(
      quiet_kind_and_text_of_failure([] {
        Tab_oper::transpose1_t(Coll(Types::List, S::I("w"), {G("w", W("a")), G("w", W("b"))}));
      }),
      "Failure: hd");
}

}  // namespace
