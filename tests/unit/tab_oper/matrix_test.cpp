// Component selection, letter lists, positional selection, equality, rows
// as lists, and the matrix operators.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "../thread_time.hpp"
#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/matrix.hpp"
#include "core/tab_oper/select.hpp"
#include "tagops_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tagops_test;
using test_builders::quiet_text_of_failure;
using Types::Tabment;
namespace S = test_builders::schemes;

std::string show_list(const std::vector<Tabment>& l) {
  std::string r;
  // The separator depends on whether r is still empty, so none leads the text. An empty vector
  // gives an empty string, which the check on the empty tuple relies on.
  for (const Tabment& x : l) r += (r.empty() ? "" : " ") + show(x);
  return r;
}

// A List of rows, every column of the scheme type.
Tabment M(const std::string& type, const std::vector<std::vector<Tabment>>& rows) {
  std::vector<Tabment> l;
  for (const auto& r : rows) l.push_back(T(r));
  // The first row alone fixes the number of columns in the scheme, and no rows means no columns.
  // The type is a label that is not compared with the cells, which lets the tests below mix kinds
  // of cells under "x".
  const std::size_t cols = rows.empty() ? 0 : rows.front().size();
  return C(Types::List, S::T(std::vector<Types::scheme>(cols, S::I(type))), l);
}

Tabment Zm(const std::vector<std::vector<int64_t>>& rows) {
  std::vector<std::vector<Tabment>> r;
  for (const auto& row : rows) {
    r.emplace_back();
    for (const int64_t x : row) r.back().push_back(Z(x));
  }
  return M("ZAHL", r);
}

// ------------------------------------------------------- by name, letters

TEST(Comp, SelectsByName) {
  const auto comp = [](const Tabment& a, const std::string& n) { return show(Tab_oper::comp_t(a, N(n))); };
  EXPECT_EQ(comp(T({G("city", Tx("x")), G("age", Z(3))}), "age"), "age(3)");
  EXPECT_EQ(comp(T({Z(1), Tx("x")}), "ZAHL"), "1");
  // Tags met on the way down are put back in reverse: a(b(7)) comes out as b(a(7)).
  EXPECT_EQ(comp(G("a", G("b", Z(7))), "ZAHL"), "b(a(7))");
  EXPECT_EQ(comp(G("a", T({Tx("x"), G("b", Z(7))})), "b"), "b(7)");
  // A tagged component is matched by its outer tag. The search does not go beneath p to find q,
  // although a tag around the whole tuple, as in the line above, is passed.
  EXPECT_EQ(comp(T({G("p", G("q", Z(5))), Z(2)}), "q"), "_");
  // An S1 collection inside a tuple is opened and its element found, while the Set in the next
  // check yields the empty value even though its element carries the tag.
  EXPECT_EQ(comp(T({Tx("x"), C(Types::S1, S::I("a"), {G("a", Z(1))})}), "a"), "a(1)");
  EXPECT_EQ(comp(C(Types::Set, S::I("a"), {G("a", Z(1))}), "a"), "_");
  EXPECT_EQ(comp(Types::Alternate_t({S::I("a")}, G("a", Z(1))), "a"), "a(1)");
  EXPECT_EQ(comp(Types::Empty_t, "a"), "_");
  EXPECT_EQ(quiet_text_of_failure([] { Tab_oper::comp_t(Z(1), G("x", Z(1))); }),
            " das zweite Argument muss ein Name sein");
  // The first name becomes the outermost tag.
  EXPECT_EQ(show(Tab_oper::tagiter(Z(1), {"a", "b"})), "a(b(1))");
}

TEST(Letters, ListsOfWords) {
  // Splitting goes by UTF-8 character and not by byte, so "äb" gives two entries. Numbers are
  // split as printed: 120 gives three digits and 1/2 includes the slash. In the last case the
  // scheme changes along with the values, ZAHL becoming List(WORT), while the named column t keeps
  // its name.
  const std::vector<std::pair<Tabment, std::string>> cases{
      {Tx("äb"), "List<WORT>['ä'; 'b']"},
      {Z(120), "List<WORT>['1'; '2'; '0']"},
      {R(1, 2), "List<WORT>['1'; '/'; '2']"},
      {Tx(""), "List<WORT>[]"},
      {T({Tx("x"), G("t", Tx("yz"))}), "(List<WORT>['x'], t(List<WORT>['y'; 'z']))"},
      // Bytes that start no character, and a character cut off at the end.
      {Tx("\xff" "a\xe2\x82"), "List<WORT>['\xff'; 'a'; '\xe2\x82']"},
      {C(Types::List, S::T({S::I("ZAHL"), S::I("t")}), {T({Z(12), G("t", Tx("a"))})}),
       "List<[List(WORT); t]>[(List<WORT>['1'; '2'], t(List<WORT>['a']))]"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(show(Tab_oper::letterl_t(in)), want);
  // A list of scheme Mixe_s is refused, although the number in it could be split on its own.
  EXPECT_EQ(quiet_text_of_failure([] { Tab_oper::letterl_t(C(Types::List, Types::Mixe_s, {Z(1)})); }),
            "letter0 *");
}

TEST(Positions, ListHelpers) {
  using V = std::vector<std::string>;
  const V abc{"a", "b", "c"};
  // The positions act as a set here: the order of abc is kept and the repeated 1 counts once.
  // Negative positions count from the end, and those outside the list (0, 4 and -4 for three
  // elements) are dropped without an error.
  EXPECT_EQ(Tab_oper::sub_list({3, 1, 1}, abc), (V{"a", "c"}));
  EXPECT_EQ(Tab_oper::sub_list({-1}, abc), (V{"c"}));
  EXPECT_EQ(Tab_oper::sub_list({0, 4, -4}, abc), V{});
  // The result is an index counted from 0 for a length of 5. Position 2 becomes 1 and -1 becomes
  // 4, the last element; 0 becomes 5, one past the end, so it cannot hit an element.
  EXPECT_EQ(Tab_oper::eli_neg(0, 5), 5);
  EXPECT_EQ(Tab_oper::eli_neg(-1, 5), 4);
  EXPECT_EQ(Tab_oper::eli_neg(2, 5), 1);
  // Integers are gathered from any depth in iteration order and the text is skipped. The Set_minus
  // built from 3 and 4 iterates descending and therefore adds 4 before 3.
  EXPECT_EQ(Tab_oper::ints(T({Z(1), Tx("x"), G("a", Z(-2)), Ct(Types::Set_minus, S::I("ZAHL"), {Z(3), Z(4)})})),
            (std::vector<int64_t>{1, -2, 4, 3}));
  // A number too large for a machine integer fails and is not cut down to fit.
  EXPECT_EQ(quiet_text_of_failure<Velk::Failure>([] { Tab_oper::ints(Zs("99999999999999999999")); }),
            "int_of_string");
}

// ------------------------------------------------------------ positions

TEST(Positions, Nth) {
  const Tabment abc = T({W("a"), W("b"), W("c")});
  const Tabment list = C(Types::List, S::I("ZAHL"), {Z(10), Z(20), Z(30)});
  // Positions count from 1, or from the end when negative. A list answers a position outside its
  // range with the empty value; the failures below show that a tuple and a text raise an error
  // instead. Atoms are read by character: 345 at position 2 gives the word '4', not a number, and
  // "äbc" at -3 gives 'ä', so the two bytes of that letter count as one.
  const std::vector<std::tuple<Tabment, Tabment, std::string>> cases{
      {abc, Types::Empty_t, "_"},
      {Types::Empty_t, Z(1), "_"},
      {abc, Z(-1), "'c'"},
      {abc, G("pos", Z(2)), "'b'"},
      {list, Z(-1), "30"},
      {list, Z(0), "_"},
      {list, Z(4), "_"},
      {list, Z(-4), "_"},
      {Z(345), Z(2), "'4'"},
      {Tx("äbc"), Z(-3), "'ä'"},
      {G("t", abc), Z(1), "'a'"},
      {Types::Alternate_t({S::I("ZAHL")}, list), Z(2), "20"},
      // Trees count ascending, also when they iterate descending.
      {Ct(Types::Set_minus, S::I("ZAHL"), {Z(1), Z(2), Z(3)}), Z(1), "1"},
  };
  for (const auto& [t, p, want] : cases) EXPECT_EQ(show(Tab_oper::nth_t(t, p)), want) << show(t) << " " << show(p);

  // For a tuple of three, the message ends in 1 for positions 0 and 4 and in 2 for -4, so the two
  // ends of the range are told apart. One tag on the position is accepted above, but two are not.
  const std::vector<std::tuple<Tabment, Tabment, std::string>> failures{
      {abc, Z(0), "i-te Komponente existiert nicht1"},
      {abc, Z(4), "i-te Komponente existiert nicht1"},
      {abc, Z(-4), "i-te Komponente existiert nicht2"},
      {Tx("ab"), Z(0), "i nicht im Bereich des Strings"},
      {Tx("ab"), Z(-3), "i nicht im Bereich des Strings"},
      {abc, F(1.0), "nth ****"},
      {abc, Tx("1"), "nth ****"},
      {abc, G("a", G("b", Z(1))), "nth ****"},
  };
  for (const auto& [t, p, want] : failures)
    EXPECT_EQ(quiet_text_of_failure([&] { Tab_oper::nth_t(t, p); }), want) << show(p);
  EXPECT_EQ(quiet_text_of_failure([] { Tab_oper::bigz(F(1.0)); }), "bigz nicht definiert");
  // bigz goes through several tags, unlike the position argument of nth_t.
  EXPECT_EQ(Strint::string_of_strint(Tab_oper::bigz(G("a", G("b", Z(7))))), "7");
}

TEST(Positions, NthsAndFromTheEnd) {
  const Tabment abc = T({W("a"), W("b"), W("c")});
  const Tabment list = C(Types::List, S::I("ZAHL"), {Z(10), Z(20), Z(30)});
  const auto pos = [](std::vector<Tabment> l) { return C(Types::List, S::I("ZAHL"), std::move(l)); };
  // The selectors are stored as function values, so all four share one loop. On an atom the chosen
  // characters are joined again, with 12345 at {1, 3} giving the number 13. On a list every
  // requested position yields an entry: {3, 5, 3} gives 30, an empty value for the missing fifth,
  // and 30 again. The minus forms count from the end, so position 3 of {10, 20, 30} is 10.
  const std::vector<std::tuple<std::function<Tabment(const Tabment&, const Tabment&)>, Tabment, Tabment,
                               std::string>>
      cases{
          {Tab_oper::nths_t, Z(12345), pos({Z(1), Z(3)}), "13"},
          {Tab_oper::nths_t, Tx("abc"), pos({Z(3), Z(1)}), "'ca'"},
          {Tab_oper::nths_t, G("t", abc), pos({Z(1), Z(3)}), "t(('a', 'c'))"},
          {Tab_oper::nths_t, list, pos({}), "List<ZAHL>[]"},
          {Tab_oper::nths_t, list, pos({Z(2)}), "List<ZAHL>[20]"},
          {Tab_oper::nths_t, list, pos({Z(3), Z(5), Z(3)}), "List<ZAHL>[30; _; 30]"},
          {Tab_oper::nths_t, list, Ct(Types::Set, S::I("ZAHL"), {Z(1), Z(3)}), "List<ZAHL>[10; 30]"},
          {Tab_oper::nths_t, C(Types::S1, S::I("ZAHL"), {Z(10)}), pos({Z(1), Z(1)}), "List<S1(ZAHL)>[10; 10]"},
          {Tab_oper::nth_minus_t, abc, Z(1), "'c'"},
          {Tab_oper::nth_minus_t, list, Z(3), "10"},
          {Tab_oper::nths_minus_t, abc, pos({Z(1), Z(2)}), "('c', 'b')"},
          {Tab_oper::nths_minus_t, Tx("xyz"), pos({Z(1)}), "'z'"},
      };
  for (const auto& [f, t, p, want] : cases) EXPECT_EQ(show(f(t, p)), want) << show(t) << " " << show(p);
  // The plural form needs a collection of positions. A bare number is refused, even though nth_t
  // takes it.
  EXPECT_EQ(quiet_text_of_failure([&] { Tab_oper::nths_t(abc, Z(1)); }), "tbt2list");
  EXPECT_EQ(quiet_text_of_failure([&] { Tab_oper::nths_t(abc, pos({F(1.5)})); }), "nth ****");
  // An empty position selects no character of an atom.
  EXPECT_EQ(test_builders::assert_source([&] { Tab_oper::nths_t(Tx("ab"), pos({Z(1), Types::Empty_t})); }), "\"core/tab_oper/select\"");
}

TEST(Positions, FirstAndLast) {
  // Nested lists show that the cut happens on every level: primo_t keeps the first inner list and
  // of that the 1, ultimo_t the last inner list and of that the 4.
  const Tabment lists = C(Types::List, S::C(Types::List, S::I("ZAHL")),
                          {C(Types::List, S::I("ZAHL"), {Z(1), Z(2)}), C(Types::List, S::I("ZAHL"), {Z(3), Z(4)})});
  // First and last follow the iteration order. A Set_minus runs downwards, so its first element is
  // 3, whereas nth_t at position 1 of the same values gives 1.
  const Tabment minus = Ct(Types::Set_minus, S::I("ZAHL"), {Z(1), Z(2), Z(3)});
  const Tabment set = Ct(Types::Set, S::I("ZAHL"), {Z(1), Z(2), Z(3)});
  const Tabment any = Ct(Types::AnySet, S::I("x"), {lists, C(Types::List, S::I("ZAHL"), {Z(5), Z(6)})});
  EXPECT_EQ(show(Tab_oper::primo_t(lists)), "List<List(ZAHL)>[List<ZAHL>[1]]");
  EXPECT_EQ(show(Tab_oper::ultimo_t(lists)), "List<List(ZAHL)>[List<ZAHL>[4]]");
  EXPECT_EQ(show(Tab_oper::primo_t(minus)), "Set_minus<ZAHL>[3]");
  EXPECT_EQ(show(Tab_oper::ultimo_t(minus)), "Set_minus<ZAHL>[1]");
  EXPECT_EQ(show(Tab_oper::primo_t(set)), "Set<ZAHL>[1]");
  EXPECT_EQ(show(Tab_oper::ultimo_t(set)), "Set<ZAHL>[3]");
  // Counts the elements after primo_t: both remain, so an AnySet is not reduced to a single
  // element. The mapping through show serves just to obtain a list whose size can be read.
  EXPECT_EQ(Types_util::tabc_map([](const Tabment& x) { return show(x); },
                                 Tab_oper::primo_t(any).coll_contents()).size(),
            2u);
  // A tuple is handled component by component. The empty list stays empty, the atom passes
  // through, and the alternate keeps its wrapper while the set inside is cut to 3.
  EXPECT_EQ(show(Tab_oper::ultimo_t(T({G("t", C(Types::List, S::I("ZAHL"), {})), Z(1),
                                       Types::Alternate_t({S::I("ZAHL")}, set)}))),
            "(t(List<ZAHL>[]), 1, Alt<ZAHL>{Set<ZAHL>[3]})");
}

// ------------------------------------------------------------- equality

TEST(Equality, ByShape) {
  const Tabment coll = C(Types::List, S::I("ZAHL"), {Z(1), Z(2)});
  // The answer depends on the shapes. Empty_t against an atom is "no", but against another
  // Empty_t, a tuple or a collection it is "_". Numbers compare by value across kinds, so 2, 2.0
  // and 4/2 are equal, and texts ignore case. A tag or an empty tuple component does not disturb
  // the comparison, which makes (1, _) equal to 1. Alternates compare by content, whatever their
  // schemes list.
  const std::vector<std::tuple<Tabment, Tabment, std::string>> cases{
      {Types::Empty_t, Types::Empty_t, "_"},
      {Types::Empty_t, Z(1), "no"},
      {Z(1), Types::Empty_t, "no"},
      {T({Z(1), Z(2)}), Types::Empty_t, "_"},
      {Types::Empty_t, coll, "_"},
      {Z(2), F(2.0), "si"},
      {Z(2), R(4, 2), "si"},
      {R(1, 2), F(0.5), "si"},
      {Tx("Hallo"), Tx("hALLO"), "si"},
      {Z(2), Z(3), "no"},
      {G("a", Z(1)), Z(1), "si"},
      {T({Z(1), coll}), T({Z(1), C(Types::List, S::I("ZAHL"), {Z(1), Z(2)})}), "si"},
      {T({Z(1), Z(2)}), T({Z(1), Z(2), Z(3)}), "no"},
      {T({Z(1), Types::Empty_t}), Z(1), "si"},
      {Types::Alternate_t({S::I("a"), S::I("b")}, Z(1)), Types::Alternate_t({S::I("c"), S::I("d")}, Z(1)), "si"},
      {T({Z(1), Z(2)}), coll, "no"},
      {coll, Z(1), "no"},
  };
  for (const auto& [a, b, want] : cases) EXPECT_EQ(show(Tab_oper::equal_t(a, b)), want) << show(a) << " = " << show(b);
  // A ratio and a text cannot be ordered, so this raises a type error where other mismatches
  // answer "no".
  EXPECT_EQ(quiet_text_of_failure<Velk::Type_mis>([] { Tab_oper::equal_t(R(1, 2), Tx("x")); }),
            "kleiner gleich (Value)");
}

TEST(Rows, AsLists) {
  // Nested tuples are flattened in order and the tag on 4 is dropped. The matrix functions rely on
  // this to turn a row into plain cells.
  EXPECT_EQ(show_list(Tab_oper::tup2list(T({Z(1), T({Z(2), Z(3)}), G("x", Z(4))}))), "1 2 3 4");
  EXPECT_EQ(show_list(Tab_oper::tup2list(T({}))), "");
  const auto rows = [](const Tabment& t) {
    std::string r;
    for (const auto& row : Tab_oper::coll2listlist(t)) r += "[" + show_list(row) + "]";
    return r;
  };
  EXPECT_EQ(rows(Zm({{1, 2}, {3, 4}})), "[1 2][3 4]");
  // An atom counts as one row with one cell and a tuple as one row, so both can stand in for a
  // matrix.
  EXPECT_EQ(rows(Z(7)), "[7]");
  EXPECT_EQ(rows(G("r", T({Z(1), Z(2)}))), "[1 2]");
  // A collection in place of a row cannot be flattened. The error comes from tup2list, which is
  // applied to each row; the next check shows it refusing an empty cell too.
  EXPECT_EQ(quiet_text_of_failure([] {
              Tab_oper::coll2listlist(C(Types::List, S::I("x"), {C(Types::List, S::I("ZAHL"), {Z(1), Z(2)})}));
            }),
            "tup2list");
  EXPECT_EQ(quiet_text_of_failure([] { Tab_oper::tup2list(T({Z(1), Types::Empty_t})); }), "tup2list");
  // These two are refused as a whole, before any row is looked at, as the name in the message
  // shows.
  for (const Tabment& bad : {Types::Empty_t, Types::Alternate_t({}, Z(1))})
    EXPECT_EQ(quiet_text_of_failure([&] { Tab_oper::coll2listlist(bad); }), "coll2listlist");
  EXPECT_EQ(Tab_oper::aa2ll(std::vector<std::vector<int>>{{1}, {2, 3}}), (std::vector<std::vector<int>>{{1}, {2, 3}}));
}

// -------------------------------------------------------------- matrices

std::string general_failure(const std::function<void()>& f) {
  // Pins the exception type as well as the text, so that a failure of another kind with the same
  // message does not pass.
  return quiet_text_of_failure<Velk::Failure>(f);
}

TEST(Matrix, Determinant) {
  // A tabment that is not square gives the empty value and no error. The first case is 1*4 - 2*3 =
  // -2, and the ratios stay exact: 1/10 - 1/12 = 1/60. In the case with the trailing 6, the six
  // atoms are cut into rows of two, which makes three rows and no square. In the last case each
  // row has three atoms once flattened: 1*1 - 2*0 + 3*(0 - 1) = -2.
  const std::vector<std::pair<Tabment, std::string>> cases{
      {Zm({{1, 2}, {3, 4}}), "-2"},
      {C(Types::List, S::I("ZAHL"), {Z(5)}), "5"},
      {Z(9), "9"},
      {T({Z(1), Z(2)}), "_"},
      {Zm({{1, 2, 3}, {4, 5, 6}}), "_"},
      {Types::Empty_t, "_"},
      {G("m", Zm({{2, 0}, {0, 3}})), "6"},
      {Zm({{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}), "6"},
      {M("RATIO", {{R(1, 2), R(1, 3)}, {R(1, 4), R(1, 5)}}), "1/60"},
      {M("PZAHL", {{F(1.5), F(2.0)}, {F(3.0), F(4.0)}}), "0.f"},
      // Rows are read in ascending order from a set.
      {Ct(Types::Set, S::T({S::I("ZAHL"), S::I("ZAHL")}), {T({Z(1), Z(2)}), T({Z(3), Z(4)})}), "-2"},
      // Rows cut anew by the first row's length; nested tuples count their atoms.
      {C(Types::List, S::I("x"), {T({Z(1), Z(2)}), T({Z(3), Z(4), Z(5)}), Z(6)}), "_"},
      {C(Types::List, S::I("x"), {T({Z(1), T({Z(2), Z(3)})}), T({Z(0), Z(1), Z(0)}), T({Z(1), Z(0), Z(1)})}),
       "-2"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(show(Tab_oper::det_t(t)), want) << show(t);

  // Exact for entries of any size.
  const Tabment big = M("ZAHL", {{Zs("100000000000000000000"), Z(1), Z(0)},
                                 {Z(0), Zs("100000000000000000000"), Z(1)},
                                 {Z(1), Z(0), Zs("100000000000000000000")}});
  // With a = 10^20 the determinant is a*a*a + 1, that is 10^60 + 1. Floating point would lose the
  // final 1.
  EXPECT_EQ(show(Tab_oper::det_t(big)), "1000000000000000000000000000000000000000000000000000000000001");

  // Four atoms cannot be cut into rows of three, which is an error, unlike a clean cut that merely
  // is not square.
  EXPECT_EQ(general_failure([] { Tab_oper::det_t(C(Types::List, S::I("x"), {T({Z(1), Z(2), Z(3)}), Z(1)})); }),
            "list2imat :length incompatible");
  EXPECT_EQ(general_failure([] { Tab_oper::det_t(C(Types::List, S::I("x"), {})); }), "hd");
}

// The cofactor expansion along the first row in the Tabment arithmetic, as
// plainly as it is defined: the reference the fast determinant must meet.
Tabment expand(const std::vector<std::vector<Tabment>>& m) {
  // The matrix must be square and have at least one row. The cost grows with the factorial of n,
  // which is why the comparison below stops at six rows.
  const std::size_t n = m.size();
  if (n == 1) return m[0][0];
  // The two-row case is written out and keeps the recursion from going down to single cells.
  if (n == 2) return Tab_oper::minus_t(Tab_oper::mult_t(m[0][0], m[1][1]), Tab_oper::mult_t(m[0][1], m[1][0]));
  Tabment acc = Z(0);
  for (std::size_t j = 0; j < n; ++j) {
    std::vector<std::vector<Tabment>> sub;
    for (std::size_t i = 1; i < n; ++i) {
      sub.emplace_back();
      // The minor leaves out row 0, since i starts at 1, and column j.
      for (std::size_t k = 0; k < n; ++k)
        if (k != j) sub.back().push_back(m[i][k]);
    }
    // The sign enters as an integer factor, +1 for even j and -1 for odd, so the whole term runs
    // through the Tabment arithmetic. That way mixed kinds and texts give whatever result this
    // arithmetic defines for them.
    const Tabment term = Tab_oper::mult_t(Tab_oper::mult_t(Z(j % 2 == 0 ? 1 : -1), m[0][j]), expand(sub));
    acc = Tab_oper::plus_t(acc, term);
  }
  return acc;
}

TEST(Matrix, DeterminantMeetsTheExpansion) {
  // The fixed seed makes repeated runs draw the same matrices. All four cell makers share this
  // generator by reference, so adding a draw in one changes the matrices that follow.
  std::mt19937 gen(7);
  // Cells lie between -9 and 9. The ratio maker turns a draw into a denominator with 1 + (d + 9) %
  // 5, which ranges from 1 to 5 and so cannot be zero.
  std::uniform_int_distribution<int> d(-9, 9);
  // Integers; integers with ratios; integers with floats; with a text.
  const std::vector<std::function<Tabment()>> cells{
      [&] { return Z(d(gen)); },
      [&] { return d(gen) > 3 ? R(d(gen), 1 + (d(gen) + 9) % 5) : Z(d(gen)); },
      [&] { return d(gen) > 3 ? F(d(gen) / 4.0) : Z(d(gen)); },
      [&] { return d(gen) > 7 ? Tx("x") : Z(d(gen)); },
  };
  for (std::size_t kind = 0; kind < cells.size(); ++kind)
    for (std::size_t n = 3; n <= 6; ++n) {
      std::vector<std::vector<Tabment>> m(n);
      for (auto& row : m)
        for (std::size_t j = 0; j < n; ++j) row.push_back(cells[kind]());
      // The comparison is between printed forms, so the kind of the result must agree and not just
      // its value. The scheme is "x" because the cells of one matrix may differ in kind.
      EXPECT_EQ(show(Tab_oper::det_t(M("x", m))), show(expand(m))) << "kind " << kind << ", n " << n;
    }
}

TEST(Matrix, LargeDeterminantsAreFast) {
  // A 40 x 40 integer matrix: unit lower triangle times upper triangle with
  // the diagonal 1 .. 40, so the determinant is 40!.
  const int n = 40;
  std::vector<std::vector<Tabment>> m(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      int64_t s = 0;
      // Adds up row i of the lower factor times column j of the upper one. Beyond min(i, j) one of
      // the factors is zero, so the sum can stop there. For i = j = 1 the terms are 1*1 and 1*2,
      // giving 3.
      for (int k = 0; k <= std::min(i, j); ++k) s += (k == i ? 1 : (i + k) % 3) * (k == j ? k + 1 : (j + 2 * k) % 5);
      m[i].push_back(Z(s));
    }
  // The clock starts once the integer matrix is built; the limit below covers both determinants
  // and the building of the float matrix.
  const double start = Test_time::thread_seconds();
  EXPECT_EQ(show(Tab_oper::det_t(M("ZAHL", m))), "815915283247897734345611269596115894272000000000");
  // A 20 x 20 float matrix (the identity scaled by 0.5).
  std::vector<std::vector<Tabment>> f(20);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) f[i].push_back(F(i == j ? 0.5 : 0.0));
  // 0.5 to the power 20, about 9.5367e-7. Powers of two are exact in binary, so no rounding
  // disturbs the text.
  EXPECT_EQ(show(Tab_oper::det_t(M("PZAHL", f))), "9.53674316406e-007f");
  EXPECT_LT(Test_time::thread_seconds() - start, 5.0);
  // Past ten rows, cells other than integers, ratios and floats (and
  // ratios mixed with floats) are not expanded.
  for (const Tabment& odd : {Tx("x"), R(1, 2)}) {
    // Starts from the 20 x 20 float matrix and cuts it to 13 x 13. The rows only shrink, so the
    // fill value 1.0 is not used; the single changed cell at [3][4] is what makes the call fail.
    std::vector<std::vector<Tabment>> g = f;
    g.resize(13);
    for (auto& row : g) row.resize(13, F(1.0));
    g[3][4] = odd;
    EXPECT_EQ(general_failure([&] { Tab_oper::det_t(M("x", g)); }), "get_det :matrix too large");
  }
}

TEST(Matrix, Inverse) {
  // Integers divide into floats, and the bare columns say so (a scheme of
  // ZAHL over decimals put ZAHL into the META block of the written table).
  EXPECT_EQ(show(Tab_oper::mat_inverse(Zm({{2, 0}, {0, 2}}))), "List<[PZAHL; PZAHL]>[(0.5f, 0.f); (0.f, 0.5f)]");
  // Ratios stay exact, under their column name.
  EXPECT_EQ(show(Tab_oper::mat_inverse(M("RATIO", {{R(1, 1), R(2, 1)}, {R(3, 1), R(4, 1)}}))),
            "List<[RATIO; RATIO]>[(RATIO(-2/1), RATIO(1/1)); (RATIO(3/2), RATIO(-1/2))]");
  // Named columns come back named; a top tag is taken off first.
  const Tabment named = G("m", C(Types::List, S::T({S::I("a"), S::I("b")}),
                                 {T({G("a", R(2, 1)), G("b", R(1, 1))}), T({G("a", R(1, 1)), G("b", R(1, 1))})}));
  // The determinant is 2*1 - 1*1 = 1, so the inverse holds 1, -1, -1 and 2 without further
  // division.
  EXPECT_EQ(show(Tab_oper::mat_inverse(named)), "List<[a; b]>[(a(1/1), b(-1/1)); (a(-1/1), b(2/1))]");
  // One column: one row holding 1 divided by the first cell.
  EXPECT_EQ(show(Tab_oper::mat_inverse(C(Types::List, S::I("ZAHL"), {Z(2), Z(5)}))), "List<[PZAHL]>[(0.5f)]");

  // A 4 x 4 ratio matrix times its inverse is the identity.
  const Tabment m4 = M("RATIO", {{R(2, 1), R(1, 2), R(0, 1), R(1, 1)},
                                 {R(1, 3), R(3, 1), R(1, 1), R(0, 1)},
                                 {R(0, 1), R(1, 1), R(4, 1), R(1, 5)},
                                 {R(1, 1), R(0, 1), R(1, 7), R(5, 1)}});
  // Thirds, fifths and sevenths have no exact float form, so getting exactly 0/1 and 1/1
  // everywhere shows that the inverse and the product both stay in ratios.
  const Tabment prod = Tab_oper::mat_mult(m4, Tab_oper::mat_inverse(m4));
  EXPECT_EQ(show(prod),
            "List<[RATIO; RATIO; RATIO; RATIO]>["
            "(RATIO(1/1), RATIO(0/1), RATIO(0/1), RATIO(0/1)); (RATIO(0/1), RATIO(1/1), RATIO(0/1), RATIO(0/1)); "
            "(RATIO(0/1), RATIO(0/1), RATIO(1/1), RATIO(0/1)); (RATIO(0/1), RATIO(0/1), RATIO(0/1), RATIO(1/1))]");

  // 1*4 - 2*2 = 0, so there is no inverse and the call fails.
  EXPECT_EQ(general_failure([] { Tab_oper::mat_inverse(Zm({{1, 2}, {2, 4}})); }),
            "get_inverse :Determinant of the matrix is not 0");
  // An inverse cannot answer with the empty value: a matrix that is not square is an error here,
  // while det_t returns "_" for the same input. Empty_t, checked below, differs in the same way.
  EXPECT_EQ(general_failure([] { Tab_oper::mat_inverse(Zm({{1, 2, 3}, {4, 5, 6}})); }),
            "get_inverse :matrix is not square");
  EXPECT_EQ(general_failure([] { Tab_oper::mat_inverse(C(Types::List, S::I("x"), {T({Z(1), Z(2), Z(3)}), Z(1)})); }),
            "list2fmat :length incompatible");
  EXPECT_EQ(quiet_text_of_failure([] { Tab_oper::mat_inverse(Types::Empty_t); }), "coll2listlist");
}

TEST(Matrix, SumProductTranspose) {
  EXPECT_EQ(show(Tab_oper::mat_plus(Zm({{1, 2}, {3, 4}}), Zm({{10, 20}, {30, 40}}))),
            "List<[ZAHL; ZAHL]>[(11, 22); (33, 44)]");
  // Two rows of three times three rows of two gives two rows of two. The first cell is 1*1 + 2*0 +
  // 3*1 = 4.
  EXPECT_EQ(show(Tab_oper::mat_mult(Zm({{1, 2, 3}, {4, 5, 6}}), Zm({{1, 0}, {0, 1}, {1, 1}}))),
            "List<[ZAHL; ZAHL]>[(4, 5); (10, 11)]");
  EXPECT_EQ(show(Tab_oper::get_transpose_t(Zm({{1, 2, 3}, {4, 5, 6}}))),
            "List<[ZAHL; ZAHL; ZAHL]>[(1, 4); (2, 5); (3, 6)]");
  // The column counts agree, but one row against two is still refused, as both dimensions must
  // match.
  EXPECT_EQ(general_failure([] { Tab_oper::mat_plus(Zm({{1, 2}}), Zm({{1, 2}, {3, 4}})); }),
            "add_imat : dimensions incompatible");
  // A product needs as many columns on the left as rows on the right; here it is three against
  // two.
  EXPECT_EQ(general_failure([] { Tab_oper::mat_mult(Zm({{1, 2, 3}, {4, 5, 6}}), Zm({{1, 2, 3}, {4, 5, 6}})); }),
            "mul_imat : dimensions incompatible");
  // The list has no rows, so the failure comes from the scheme alone: its second column, Mixe_s,
  // has no name to return.
  EXPECT_EQ(quiet_text_of_failure([] {
              Tab_oper::get_colname(C(Types::List, S::T({S::I("a"), Types::Mixe_s}), {}));
            }),
            "::get_s_name");
}

TEST(Matrix, IntegerTests) {
  // Parts without a value do not count against the test: the empty set and Empty_t pass, and the
  // tag is looked through. In the next check 2.0 fails because of its kind, although its value is
  // whole.
  EXPECT_TRUE(Tab_oper::is_only_int(T({Z(1), G("a", Z(2)), C(Types::Set, S::I("ZAHL"), {}), Types::Empty_t})));
  EXPECT_FALSE(Tab_oper::is_only_int(T({Z(1), F(2.0)})));
  EXPECT_FALSE(Tab_oper::is_only_int(C(Types::List, S::I("BAR"), {Types::El_tab(Types::Bar)})));
  // Integers become floats at any depth, beneath the tag and inside the list, while the ratio 1/2
  // is left as it is.
  EXPECT_EQ(show(Tab_oper::float_of_int_tab(T({Z(1), G("a", C(Types::List, S::I("ZAHL"), {Z(2), R(1, 2)}))}))),
            "(1.f, a(List<ZAHL>[2.f; 1/2]))");
}

}  // namespace
