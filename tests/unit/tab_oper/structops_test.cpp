// The positional join, the pivot, column-counted and matrix products, the
// exponent forms, colours and points, character positions, names, the small
// structural operators and the triangle area.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/colours.hpp"
#include "core/tab_oper/expform.hpp"
#include "core/tab_oper/matrix.hpp"
#include "core/tab_oper/pivot.hpp"
#include "core/tab_oper/posjoin.hpp"
#include "core/tab_oper/smallops.hpp"
#include "core/tab_oper/triangle.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/segments.hpp"
#include "tagops_test_util.hpp"

namespace {

using namespace tagops_test;
using test_builders::quiet_kind_and_text_of_failure;
using Types::Tabment;
namespace S = test_builders::schemes;

Tabment Coll(Types::collsym c, const Types::scheme& s, const std::vector<Tabment>& l) {
  return Scheme_util::tbtl2tbt(c, s, l);
}
// The element scheme is stated and not derived from the values, so Zl({}) is an empty list that
// still knows its elements are ZAHL.
Tabment Zl(const std::vector<int64_t>& l) {
  std::vector<Tabment> r;
  for (const int64_t x : l) r.push_back(Z(x));
  return Coll(Types::List, S::I("ZAHL"), r);
}
// Joins the failure's kind and text into one string such as "Types.Fehler: index_t *". Comparisons
// are exact, so the blanks inside and at the end of some messages belong to the expectation.
template <class F>
std::string fails(F&& f) {
  return quiet_kind_and_text_of_failure(f);
}

// ------------------------------------------------------- positional join

TEST(Posjoin, PairsByPosition) {
  const auto pj = [](const Tabment& x, const Tabment& y) {
    return show(Tab_oper::posjoin_t(x, y));
  };
  const Tabment words = Coll(Types::List, S::I("WORT"), {W("a"), W("b"), W("c")});
  // The shorter operand sets the length: the 3 has no partner and is dropped.
  EXPECT_EQ(pj(Zl({1, 2, 3}), Zl({4, 5})), "List<[ZAHL; ZAHL]>[(1, 4); (2, 5)]");
  // Rows that are tuples are flattened into the result, so (1, 2) joined with 5 is a row of three
  // and not a pair.
  EXPECT_EQ(
      pj(Coll(Types::List, S::T({S::I("ZAHL"), S::I("ZAHL")}), {T({Z(1), Z(2)}), T({Z(3), Z(4)})}),
         Zl({5, 6})),
      "List<[ZAHL; ZAHL; ZAHL]>[(1, 2, 5); (3, 4, 6)]");
  EXPECT_EQ(pj(Zl({}), Zl({1, 2})), "List<[ZAHL; ZAHL]>[]");
  // The first operand gives the result its symbol. The Set was given 3, 1, 2 but is paired in
  // sorted order, so 1 meets 'a'.
  EXPECT_EQ(pj(Coll(Types::Set, S::I("ZAHL"), {Z(3), Z(1), Z(2)}), words),
            "Set<[ZAHL; WORT]>[(1, 'a'); (2, 'b'); (3, 'c')]");
  EXPECT_EQ(pj(G("t", Zl({1})), G("u", Zl({2}))), "List<[ZAHL; ZAHL]>[(1, 2)]");
  // Empty_t is neutral on either side, unlike an empty list, which leaves no rows. When an operand
  // is not a collection there are no positions to pair, and the two values simply form a tuple.
  EXPECT_EQ(pj(Types::Empty_t, Zl({1})), "List<ZAHL>[1]");
  EXPECT_EQ(pj(Zl({1}), Types::Empty_t), "List<ZAHL>[1]");
  EXPECT_EQ(pj(Zl({1}), Z(5)), "(List<ZAHL>[1], 5)");
  EXPECT_EQ(pj(Z(3), Z(5)), "(3, 5)");
  // The lists in a tuple are joined one after another, so three lists give rows of three. One list
  // alone, or an argument that is no tuple, comes back as it is.
  EXPECT_EQ(show(Tab_oper::dposjoin_t(T({Zl({1, 2}), Zl({3, 4}), Zl({5, 6})}))),
            "List<[ZAHL; ZAHL; ZAHL]>[(1, 3, 5); (2, 4, 6)]");
  EXPECT_EQ(show(Tab_oper::dposjoin_t(T({Zl({1})}))), "List<ZAHL>[1]");
  EXPECT_EQ(show(Tab_oper::dposjoin_t(Zl({1}))), "List<ZAHL>[1]");
  EXPECT_EQ(show(Tab_oper::dposjoin_t(T({}))), "()");
}

// -------------------------------------------------------------- products

TEST(Pivot, TupleTimesList) {
  // The expected rows are built with mult_t, so the test pins how the products are collected and
  // not the multiplication itself. They are (2, 3), (4, 6) and (6, 9).
  const Tabment pivot = T({Z(2), Z(3)});
  const Tabment expected = Coll(Types::List, S::T({S::I("ZAHL"), S::I("ZAHL")}),
                                {Tab_oper::mult_t(pivot, Z(1)), Tab_oper::mult_t(pivot, Z(2)),
                                 Tab_oper::mult_t(pivot, Z(3))});
  EXPECT_EQ(show(Tab_oper::mult_pivot_t(pivot, Zl({1, 2, 3}))), show(expected));
  // The operands may come in either order; the rows are the same.
  EXPECT_EQ(show(Tab_oper::mult_pivot_t(Zl({1, 2, 3}), pivot)), show(expected));
  EXPECT_EQ(show(Tab_oper::mult_pivot_t(pivot, Zl({}))), "List<[ZAHL; ZAHL]>[]");
  // A result with one row must be stored in the One_c form, which the printed text would not show.
  EXPECT_EQ(Tab_oper::mult_pivot_t(pivot, Zl({4})).coll_contents().kind(), Types::tabc_kind::One_c);
  // Without a list this is an ordinary product, 3 * 4 = 12, and the tag of the second operand is
  // lost.
  EXPECT_EQ(show(Tab_oper::mult_pivot_t(Z(3), G("n", Z(4)))), "12");
  EXPECT_EQ(show(Tab_oper::mult_pivot_t(G("p", pivot), G("l", Zl({1})))),
            "List<[ZAHL; ZAHL]>[(2, 3)]");
  // An empty second operand gives an empty result even though a Set is refused in the next case.
  EXPECT_EQ(show(Tab_oper::mult_pivot_t(Coll(Types::Set, S::I("ZAHL"), {Z(1)}), Types::Empty_t)),
            "_");
  // The collection has to be a List and its partner a tuple. Ordinary tags around either are
  // looked through, as shown above, but the tag _APO3 is not.
  EXPECT_EQ(fails([&] { Tab_oper::mult_pivot_t(pivot, Coll(Types::Set, S::I("ZAHL"), {Z(1)})); }),
            "Types.Fehler:  *pivot nicht definiert ");
  EXPECT_EQ(fails([&] { Tab_oper::mult_pivot_t(Zl({1}), Z(2)); }),
            "Types.Fehler:  *pivot nicht definiert ");
  EXPECT_EQ(fails([&] { Tab_oper::mult_pivot_t(G("_APO3", pivot), Zl({1})); }),
            "Types.Fehler:  *pivot nicht definiert ");
}

TEST(Multpivo, ValuesAndVectors) {
  const auto m = [](const Tabment& a, const Tabment& b) {
    return show(Tab_oper::multpivo_t(a, b));
  };
  // Ratios are reduced: -1/2 times 2/3 is -2/6, so -1/3. A whole result stays a ratio, 1/1, and a
  // zero product is 0/1 without a sign.
  EXPECT_EQ(m(R(-1, 2), R(2, 3)), "-1/3");
  EXPECT_EQ(m(R(2, 3), R(3, 2)), "1/1");
  EXPECT_EQ(m(R(0, 1), R(-1, 2)), "0/1");
  // When one side is no number, the first operand is returned unchanged, whichever side it is.
  EXPECT_EQ(m(Z(3), Tx("x")), "3");
  EXPECT_EQ(m(Tx("x"), Z(3)), "\"x\"");
  // The first operand's tag is kept and the second's is dropped, so swapping the operands changes
  // the result's form from n(6) to 6.
  EXPECT_EQ(m(G("n", Z(3)), Z(2)), "n(6)");
  EXPECT_EQ(m(Z(2), G("n", Z(3))), "6");
  EXPECT_EQ(m(Z(2), F(1.5)), "3.f");
  const Types::scheme abc = S::T({S::I("ZAHL"), S::I("ZAHL"), S::I("ZAHL")});
  // Each row is multiplied component by component with the vector: (1, 2, 3) with (2, 3, 4) gives
  // (2, 6, 12). There is no summing, unlike in the matrix product below.
  const Tabment l = Coll(Types::List, abc, {T({Z(1), Z(1), Z(1)}), T({Z(1), Z(2), Z(3)})});
  EXPECT_EQ(m(l, T({Z(2), Z(3), Z(4)})), "List<[ZAHL; ZAHL; ZAHL]>[(2, 3, 4); (2, 6, 12)]");
  // Two bare tuples are cut to the shorter one: 1 * 5 and 2 * 6, with the 3 unused. Rows of a list
  // are stricter, as the next case fails on two factors for three components.
  EXPECT_EQ(m(T({Z(1), Z(2), Z(3)}), T({Z(5), Z(6)})), "(5, 12)");
  EXPECT_EQ(fails([&] {
              Tab_oper::multpivo_t(l, T({Z(2), Z(3)}));
            }),
            "Types.Fehler: vec_mult1 in multpivo_t nicht definiert");
  EXPECT_EQ(fails([] {
              Tab_oper::multpivo_t(Z(1), T({Z(2), Z(3)}));
            }),
            "Types.Fehler: vec_mult1 in multpivo_t nicht definiert");
  // The operands are not interchangeable: a list times a tuple works above, a tuple times a list
  // is refused.
  EXPECT_EQ(fails([] {
              Tab_oper::multpivo_t(T({Z(1), Z(2)}), Zl({1, 2}));
            }),
            "Types.Fehler: Multiplikation multpivo_t nicht definiert ");
}

// Builds one row whose values are tagged x and y. The tags make it visible from which operand the
// product takes its names.
Tabment xy(int64_t x, int64_t y) { return T({G("x", Z(x)), G("y", Z(y))}); }
const Types::scheme xy_s = S::T({S::I("x"), S::I("y")});

TEST(Multmat, RowsTimesColumns) {
  // The first row (1, 2) meets the columns (5, 7) and (6, 8): 5 + 14 = 19 and 6 + 16 = 22. The
  // second row gives 15 + 28 = 43 and 18 + 32 = 50.
  const Tabment a = Coll(Types::List, xy_s, {xy(1, 2), xy(3, 4)});
  const Tabment b = Coll(Types::List, xy_s, {xy(5, 6), xy(7, 8)});
  EXPECT_EQ(show(Tab_oper::multmat_t(a, b)), "List<[x; y]>[(x(19), y(22)); (x(43), y(50))]");
  // A tuple stands for a single row, and the result is a bare tuple, not a list of one. The row is
  // untagged, so the names x and y come from the second matrix, whose outer tag t is ignored.
  EXPECT_EQ(show(Tab_oper::multmat_t(T({Z(1), Z(2)}), G("t", b))), "(x(19), y(22))");
  // A list of plain numbers acts as one column: 1 * 5 + 2 * 6 = 17 and 3 * 5 + 4 * 6 = 39. The
  // result is again a list of plain numbers.
  EXPECT_EQ(show(Tab_oper::multmat_t(Coll(Types::List, S::T({S::I("ZAHL"), S::I("ZAHL")}),
                                          {T({Z(1), Z(2)}), T({Z(3), Z(4)})}),
                                     Zl({5, 6}))),
            "List<ZAHL>[17; 39]");
  EXPECT_EQ(show(Tab_oper::multmat_t(T({Z(1), Z(2)}), Zl({5, 6}))), "17");
  EXPECT_EQ(show(Tab_oper::multmat_t(Types::Empty_t, b)), "_");
  EXPECT_EQ(show(Tab_oper::multmat_t(a, Types::Empty_t)), "_");
  // Shapes that do not fit name both sizes.
  const Tabment three = Coll(Types::List, S::T({S::I("ZAHL"), S::I("ZAHL"), S::I("ZAHL")}),
                             {T({Z(1), Z(2), Z(3)}), T({Z(4), Z(5), Z(6)})});
  // The columns of the first matrix must equal the rows of the second, here 3 against 2. The
  // message gives sizes as rows x columns.
  EXPECT_EQ(fails([&] { Tab_oper::multmat_t(three, b); }),
            "Types.Fehler: Matrixprodukt nicht definiert: erste Matrix 2x3, zweite Matrix 2x2");
}

TEST(ExpForms, PowersAndComplexProduct) {
  // The exponent comes first and the base second, so 2 and 3 give 3 squared, 9. Tags and tuples
  // follow the exponent: the exponents 1, 2, 3 on base 2 give (2, 4, 8).
  EXPECT_EQ(show(Tab_oper::eb_t(Z(2), Z(3))), "9");
  EXPECT_EQ(show(Tab_oper::eb_t(T({Z(1), Z(2), Z(3)}), Z(2))), "(2, 4, 8)");
  EXPECT_EQ(show(Tab_oper::eb_t(G("e", Z(2)), G("b", Z(3)))), "e(9)");
  // Two lists are combined element by element, 3 to the 1 and 5 to the 2, so their lengths must
  // agree; otherwise the failure comes from the mapping function. A missing base leaves the
  // exponent as the result.
  EXPECT_EQ(show(Tab_oper::eb_t(Zl({1, 2}), Zl({3, 5}))), "List<ZAHL>[3; 25]");
  EXPECT_EQ(show(Tab_oper::eb_t(Z(2), Types::Empty_t)), "2");
  EXPECT_EQ(fails([] { Tab_oper::eb_t(Zl({1, 2}), Zl({3})); }), "Invalid_argument: tabc_map2_cont");
  EXPECT_EQ(fails([] { Tab_oper::eb_t(Z(1), T({Z(2)})); }),
            "Types.Fehler: Potenz eb (ExponentBasis) nicht definiert");
  // The number is scaled by a power of ten: 1.5 * 10 to the 3 = 1500.
  EXPECT_EQ(show(Tab_oper::em_t(Z(3), F(1.5))), "1500.f");
  // Both forms compute 2 * 3 squared = 18. The outer arguments are both 2 here, so these two lines
  // do not show which of them is the exponent.
  EXPECT_EQ(show(Tab_oper::mbe_t(Z(2), Z(3), Z(2))), "18");
  EXPECT_EQ(show(Tab_oper::ebm_t(Z(2), Z(3), Z(2))), "18");
  // As complex numbers, 1 + 2i times 3 + 4i has the real part 3 - 8 = -5 and the imaginary part 4
  // + 6 = 10. Both operands must be untagged pairs.
  EXPECT_EQ(show(Tab_oper::multkomplex_t(T({Z(1), Z(2)}), T({Z(3), Z(4)}))), "(-5, 10)");
  EXPECT_EQ(fails([] {
              Tab_oper::multkomplex_t(G("c", T({Z(1), Z(2)})), T({Z(3), Z(4)}));
            }),
            "Types.Fehler: *i nicht definiert");
  EXPECT_EQ(fails([] {
              Tab_oper::multkomplex_t(T({Z(1), Z(2)}), T({Z(3), Z(4), Z(5)}));
            }),
            "Types.Fehler: *i nicht definiert");
}

// ------------------------------------------------------ colours, points

TEST(Colours, WordsAndRgbTags) {
  EXPECT_EQ(show(Tab_oper::rgb_t(W("AliceBlue"))), show(Tab_oper::rgb_t(W("aliceblue"))));
  // The components are scaled from 0..255 to 0..1: 240 / 255 is about 0.941 and 248 / 255 about
  // 0.973, hence the tolerance, while 255 / 255 is exactly 1.
  const Tabment c = Tab_oper::rgb_t(W("aliceblue"));
  ASSERT_EQ(c.kind(), Types::tbt_kind::Tuple_t);
  EXPECT_NEAR(c.tuple()[0].el().as_float(), 0.941, 0.001);
  EXPECT_NEAR(c.tuple()[1].el().as_float(), 0.973, 0.001);
  EXPECT_EQ(c.tuple()[2].el().as_float(), 1.0);
  // A colour name is looked up when it is a WORT. The TEXT "red" and an unknown word pass through
  // unchanged, without a failure.
  EXPECT_EQ(show(Tab_oper::rgb_t(Tx("red"))), "\"red\"");
  EXPECT_EQ(show(Tab_oper::rgb_t(W("nocolour"))), "'nocolour'");
  // The elements are ordered by their new values, so blue with its leading 0 precedes red,
  // although the scheme still reads WORT.
  const Tabment set = Tab_oper::rgb_t(Coll(Types::Set, S::I("WORT"), {W("red"), W("blue")}));
  EXPECT_EQ(show(set), "Set<WORT>[(0.f, 0.f, 1.f); (1.f, 0.f, 0.f)]");
  // The tags r and g inside RGB are removed so that it holds three plain numbers; the tag n
  // outside is kept.
  EXPECT_EQ(show(Tab_oper::clean_rgb_t(
                T({G("RGB", T({G("r", F(0.5)), G("g", F(1.0)), F(0.0)})), G("n", Z(1))}))),
            "(RGB((0.5f, 1.f, 0.f)), n(1))");
}

TEST(Points, OnlyNumbers) {
  // The dtd is taken from the value, which is how only_numbers_s can tell that the name x stands
  // for a number.
  const auto d = [](const Tabment& t) { return Scheme_util::dtd_t(t); };
  const Types::scheme s = S::T({S::I("x"), S::I("w")});
  const Tabment t =
      Coll(Types::List, s, {T({G("x", Z(1)), G("w", W("a"))}), T({G("x", Z(2)), G("w", W("b"))})});
  // The column w holds words and is dropped. One column remains, so the rows are no longer tuples
  // and the scheme shrinks to x.
  EXPECT_EQ(show(Tab_oper::only_points(t)), "List<x>[x(1); x(2)]");
  EXPECT_FALSE(Tab_oper::only_numbers_s(S::I("ZAHL"), d(t)));
  // RGBA is accepted although the value contains no such tag.
  EXPECT_TRUE(Tab_oper::only_numbers_s(S::T({S::I("x"), S::I("RGBA")}), d(t)));
  // A bare ZAHL is no numeric name: the elements stay, the scheme goes.
  EXPECT_EQ(show(Tab_oper::only_points(Zl({1, 2}))), "List<E>[1; 2]");
  // In a tuple the boolean is left out, while the number and the RGB tag with its three components
  // stay.
  EXPECT_EQ(show(Tab_oper::only_points(T({Z(1), B(true), G("RGB", T({F(0.5), F(1.0), F(0.0)}))}))),
            "(1, RGB((0.5f, 1.f, 0.f)))");
  EXPECT_EQ(fails([] { Tab_oper::only_numbers_s(Types::Mixe_s, {}); }),
            "Types.Fehler: only_numbers_s *");
}

// ---------------------------------------------------------- small ones

TEST(CharacterPosition, FirstAndLast) {
  // Positions count from 1. A missing character gives no failure: for haus the forward search
  // gives 4, the length, and the backward search gives 1. A caller therefore cannot take the
  // number as proof that the character occurs.
  const auto idx = [](const Tabment& t, const std::string& c) {
    return show(Tab_oper::index_t(t, W(c)));
  };
  const auto ridx = [](const Tabment& t, const std::string& c) {
    return show(Tab_oper::rindex_t(t, W(c)));
  };
  EXPECT_EQ(idx(Tx("banana"), "a"), "2");
  EXPECT_EQ(ridx(Tx("banana"), "a"), "6");
  EXPECT_EQ(idx(Tx("haus"), "x"), "4");
  EXPECT_EQ(ridx(Tx("haus"), "x"), "1");
  EXPECT_EQ(idx(Tx(""), "x"), "0");
  EXPECT_EQ(ridx(Tx(""), "x"), "1");
  // Characters are counted, not bytes: b is in position 2 although the umlaut before it takes two
  // bytes in UTF-8.
  EXPECT_EQ(idx(Tx("äbc"), "b"), "2");
  // A number is searched in its printed form, so the point in 12.5 is at 3. Collections and tuples
  // are mapped element by element with their tags and schemes kept.
  EXPECT_EQ(idx(F(12.5), "."), "3");
  EXPECT_EQ(idx(Coll(Types::List, S::I("TEXT"), {Tx("ab"), Tx("b")}), "b"), "List<TEXT>[2; 1]");
  EXPECT_EQ(idx(T({Tx("ab"), G("t", Tx("xb"))}), "b"), "(2, t(2))");
  EXPECT_EQ(idx(Types::Empty_t, "b"), "_");
  // The character must be given as a WORT of length one; a TEXT and a longer word fail with
  // different messages. The backward search also refuses the umlaut, which is a single character
  // but more than one byte.
  EXPECT_EQ(fails([] { Tab_oper::index_t(Tx("a"), Tx("a")); }), "Types.Fehler: index_t *");
  EXPECT_EQ(fails([] { Tab_oper::index_t(Tx("a"), W("ab")); }), "Types.Fehler: index_t **");
  EXPECT_EQ(fails([] { Tab_oper::rindex_t(Tx("a"), W("ä")); }), "Types.Fehler: rindex_t **");
}

TEST(Names, ListsReplacementAndNumberTags) {
  const Tabment people = Coll(Types::Set, S::T({S::I("NAME"), S::I("AGE")}),
                              {T({G("NAME", Tx("a")), G("AGE", Z(3))})});
  EXPECT_EQ(show(Tab_oper::namel_t(people)), "List<WORT>['NAME'; 'AGE']");
  // Names are not merged: the tag A and the list of A beside it give one entry each.
  EXPECT_EQ(
      show(Tab_oper::namel_t(T({G("A", Z(1)), Coll(Types::List, S::I("A"), {G("A", Z(2))})}))),
      "List<WORT>['A'; 'A']");
  // An outer tag is opened and not listed itself, so P is missing below and A("x") gives TEXT. A
  // plain value answers with the name of its scheme.
  EXPECT_EQ(show(Tab_oper::names_tt(people)), "List<WORT>['NAME'; 'AGE']");
  EXPECT_EQ(show(Tab_oper::names_tt(G("P", people))), "List<WORT>['NAME'; 'AGE']");
  EXPECT_EQ(show(Tab_oper::names_tt(Types::Empty_t)), "List<WORT>[]");
  EXPECT_EQ(show(Tab_oper::names_tt(Z(1))), "List<WORT>['ZAHL']");
  EXPECT_EQ(show(Tab_oper::names_tt(G("A", Tx("x")))), "List<WORT>['TEXT']");

  const auto replace = [](const Tabment& t, const std::vector<std::string>& names) {
    // Components of a tuple tagged # receive the names by position, and a tag they already have is
    // replaced: x(2) becomes B(2). The shorter of the two sequences sets the length, so surplus
    // names are ignored and surplus components are dropped.
    return show(Tab_oper::replace_doppelkreuz_t(t, names));
  };
  EXPECT_EQ(replace(G("#", T({Z(1), G("x", Z(2))})), {"A", "B"}), "(A(1), B(2))");
  EXPECT_EQ(replace(G("#", T({Z(1), Z(2)})), {"A", "B", "C"}), "(A(1), B(2))");
  EXPECT_EQ(replace(G("#", T({Z(1), Z(2), Z(3)})), {"A", "B"}), "(A(1), B(2))");
  EXPECT_EQ(replace(G("#", Z(1)), {"A"}), "A(1)");
  // Each element of the list starts again with the first name, and the element scheme changes from
  // # to A along with the values. With no names at all there is no first one to take, which fails
  // with hd.
  EXPECT_EQ(replace(Coll(Types::List, S::I("#"), {G("#", Z(1)), G("#", Z(2))}), {"A"}),
            "List<A>[A(1); A(2)]");
  EXPECT_EQ(fails([] { Tab_oper::replace_doppelkreuz_t(G("#", Z(1)), {}); }), "Failure: hd");

  const auto tags = [](const Tabment& t) {
    // A trailing blank follows each name, so an empty result is an empty string. A tag counts if a
    // number lies below it, also through further tags, as PERSON does; outer tags come before
    // inner ones. A repeated name is listed once, and _APO3 is left out although it does not hide
    // the number from n.
    std::string r;
    for (const std::string& n : Tab_oper::numbertags_n(t)) r += n + " ";
    return r;
  };
  EXPECT_EQ(tags(people), "AGE ");
  EXPECT_EQ(tags(G("PERSON", T({G("NAME", Tx("a")), G("AGE", Z(3))}))), "PERSON AGE ");
  EXPECT_EQ(tags(T({G("a", Z(1)), G("b", Z(2)), G("a", Z(3))})), "b a ");
  EXPECT_EQ(tags(G("_APO3", Z(1))), "");
  EXPECT_EQ(tags(G("n", G("_APO3", Z(1)))), "n ");
}

TEST(SmallOperators, OptionalsTuplesCommasAndLists) {
  // The value is wrapped in an S1 collection with its own scheme. An S1 and Empty_t are already
  // optional and come back as they are, whereas a tuple is refused.
  EXPECT_EQ(show(Tab_oper::toquest_t(Z(5))), "S1<ZAHL>[5]");
  EXPECT_EQ(show(Tab_oper::toquest_t(G("A", Tx("x")))), "S1<A>[A(\"x\")]");
  const Tabment s1 = Coll(Types::S1, S::I("ZAHL"), {Z(1)});
  EXPECT_EQ(show(Tab_oper::toquest_t(s1)), show(s1));
  EXPECT_EQ(show(Tab_oper::toquest_t(Types::Empty_t)), "_");
  EXPECT_EQ(fails([] { Tab_oper::toquest_t(T({Z(1)})); }), "Types.Fehler: toquest*");

  // The answer is the word si or no. One tag around the tuple is looked through, but a second one
  // already gives no.
  EXPECT_EQ(show(Tab_oper::istup_t(T({Z(1), Z(2)}))), "si");
  EXPECT_EQ(show(Tab_oper::istup_t(G("t", T({Z(1), Z(2)})))), "si");
  EXPECT_EQ(show(Tab_oper::istup_t(G("s", G("t", T({Z(1)}))))), "no");
  EXPECT_EQ(show(Tab_oper::istup_t(Zl({1}))), "no");
  EXPECT_EQ(show(Tab_oper::istup_t(Types::Empty_t)), "no");

  // The decimal point of the printed float becomes a comma and the result is a word, so 3. turns
  // into '3,'. 1e+20 prints without a point and keeps its text; a ZAHL is not touched. In the Set,
  // '10,5' precedes '9,5' because words are now compared, not numbers.
  const auto komma = [](const Tabment& t) { return show(Tab_oper::kommazahl_t(t)); };
  EXPECT_EQ(komma(F(2.5)), "'2,5'");
  EXPECT_EQ(komma(F(3.0)), "'3,'");
  EXPECT_EQ(komma(F(0.1)), "'0,1'");
  EXPECT_EQ(komma(F(1e20)), "'1e+20'");
  EXPECT_EQ(komma(F(1.5e20)), "'1,5e+20'");
  EXPECT_EQ(komma(Z(3)), "3");
  EXPECT_EQ(komma(Coll(Types::Set, S::I("PZAHL"), {F(10.5), F(9.5)})), "Set<PZAHL>['10,5'; '9,5']");

  // The three lists become elements of one List and are not merged into 1, 2, 3. An argument that
  // is no tuple is returned unchanged.
  EXPECT_EQ(show(Tab_oper::union2_t(T({Zl({1}), Zl({2}), Zl({3})}))),
            "List<E>[List<ZAHL>[1]; List<ZAHL>[2]; List<ZAHL>[3]]");
  EXPECT_EQ(show(Tab_oper::union2_t(Zl({1}))), "List<ZAHL>[1]");
}

// ------------------------------------------------------- set operators

TEST(SetOperators, SymbolsAndTagsOfTheOperands) {
  // Takes the collection symbol as a parameter, because which operand's symbol survives is what
  // many of the cases test.
  const auto coll = [](Types::collsym c, const std::vector<int64_t>& l) {
    std::vector<Tabment> r;
    for (const int64_t x : l) r.push_back(Z(x));
    return Coll(c, S::I("ZAHL"), r);
  };
  const Tabment s12 = coll(Types::Set, {1, 2});
  const Types::scheme pair = S::T({S::I("ZAHL"), S::I("ZAHL")});
  const Tabment pairs = Coll(Types::Set, pair, {T({Z(1), Z(2)}), T({Z(3), Z(4)})});
  using op = Tabment (*)(const Tabment&, const Tabment&);
  const op un = Tab_oper::union_t, in = Tab_oper::intersect_t, ca = Tab_oper::cart_t,
           ex = Tab_oper::except_t;
  // Repeated elements are counted in bags: intersecting 1, 1, 2 with 1, 1, 1 leaves two ones, and
  // taking a single 1 from 1, 1, 2 leaves 1, 2. An operand that is no collection acts as one
  // element, and as first operand it gives the result the symbol List. The product flattens its
  // rows, so (1, 2) with 5 becomes a row of three.
  const struct {
    op f;
    Tabment a, b;
    const char* result;
  } cases[] = {
      // Union: the first operand's symbol when both are collections.
      {un, s12, coll(Types::Set, {2, 3}), "Set<ZAHL>[1; 2; 3]"},
      {un, s12, coll(Types::List, {3, 1}), "Set<ZAHL>[1; 2; 3]"},
      {un, coll(Types::List, {1}), coll(Types::Set, {2, 1}), "List<ZAHL>[1; 1; 2]"},
      {un, coll(Types::Bag, {1}), coll(Types::Bag, {1}), "Bag<ZAHL>[1; 1]"},
      // Two tagged collections lose both tags; one tag sends both to the
      // worker as they are, with the symbol List.
      {un, G("A", s12), G("B", coll(Types::Set, {3})), "Set<ZAHL>[1; 2; 3]"},
      {un, G("A", s12), coll(Types::Set, {3}), "List<ZAHL>[1; 2; 3]"},
      {un, s12, Z(3), "List<ZAHL>[1; 2; 3]"},
      {un, Z(1), Z(2), "List<ZAHL>[1; 2]"},
      // Intersection, product, difference: a's symbol, a's tag put back.
      {in, G("A", s12), coll(Types::List, {2, 3}), "A(Set<ZAHL>[2])"},
      {in, coll(Types::Bag, {1, 1, 2}), coll(Types::List, {1, 1, 1}), "Bag<ZAHL>[1; 1]"},
      {in, coll(Types::List, {3, 1, 2}), s12, "List<ZAHL>[1; 2]"},
      {in, T({Z(1), Z(2)}), pairs, "List<[ZAHL; ZAHL]>[(1, 2)]"},
      {in, s12, Types::Empty_t, "_"},
      {ca, coll(Types::List, {1, 2}), coll(Types::List, {3, 4}),
       "List<[ZAHL; ZAHL]>[(1, 3); (1, 4); (2, 3); (2, 4)]"},
      {ca, G("A", coll(Types::List, {1, 2})), coll(Types::List, {3}),
       "A(List<[ZAHL; ZAHL]>[(1, 3); (2, 3)])"},
      // The second operand reaches the worker with its tag.
      {ca, coll(Types::List, {1}), G("B", Z(2)), "List<[ZAHL; B]>[(1, B(2))]"},
      {ca, pairs, coll(Types::Set, {5}), "Set<[ZAHL; ZAHL; ZAHL]>[(1, 2, 5); (3, 4, 5)]"},
      {ca, Types::Empty_t, s12, "_"},
      {ex, coll(Types::Set, {1, 2, 3}), G("B", coll(Types::List, {2})), "Set<ZAHL>[1; 3]"},
      {ex, coll(Types::Bag, {1, 1, 2}), coll(Types::List, {1}), "Bag<ZAHL>[1; 2]"},
      {ex, G("A", s12), s12, "A(Set<ZAHL>[])"},
      {ex, Z(1), coll(Types::Set, {1}), "List<ZAHL>[]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(c.f(c.a, c.b)), c.result) << show(c.a) << " " << show(c.b);

  // The worker's failures pass through.
  EXPECT_EQ(fails([&] { Tab_oper::union_t(pairs, s12); }),
            "Types.Fehler: Beide Kollektionen haben unterschiedliche Komponentenanzahlen");
  // Union has no rule for Empty_t beside a plain number, while intersection and product above
  // answer an empty operand with an empty result.
  EXPECT_EQ(fails([] { Tab_oper::union_t(Types::Empty_t, Z(1)); }),
            "Types.Fehler: union_t nicht definiert");
}

// -------------------------------------------------------------- triangle

TEST(Triangle, Area) {
  const auto area = [](const Tabment& t) { return show(Tab_oper::areatriangle_t(t)); };
  const auto pt = [](int64_t x, int64_t y) { return T({Z(x), Z(y)}); };
  const Types::scheme p2 = S::T({S::I("ZAHL"), S::I("ZAHL")});
  // Three plain numbers are side lengths: with half the perimeter s = 6, the area is the root of 6
  // * 3 * 2 * 1 = 36, so 6.
  EXPECT_EQ(area(Zl({3, 4, 5})), "6.f");
  // Three tuples are corner points instead. The legs measure 4 and 3, so the area is again 6, and
  // adding a zero third coordinate does not change it.
  EXPECT_EQ(area(Coll(Types::List, p2, {pt(0, 0), pt(4, 0), pt(0, 3)})), "6.f");
  EXPECT_EQ(area(T({T({Z(0), Z(0), Z(0)}), T({Z(4), Z(0), Z(0)}), T({Z(0), Z(3), Z(0)})})), "6.f");
  // With 1 + 2 = 3 the triangle is flat and has area 0. Sides 1, 2 and 10 cannot meet at all,
  // which gives an empty result, not a failure.
  EXPECT_EQ(area(Zl({1, 2, 3})), "0.f");
  EXPECT_EQ(area(Zl({1, 2, 10})), "_");
  EXPECT_EQ(area(Types::Empty_t), "_");
  EXPECT_EQ(area(G("t", Types::Empty_t)), "_");
  EXPECT_EQ(area(G("t", G("u", Zl({3, 4, 5})))), "6.f");
  EXPECT_EQ(area(Coll(Types::List, p2, {pt(0, 0), pt(4, 0)})), "_");
  // A first point of two coordinates: only two of every point count.
  EXPECT_EQ(area(T({pt(0, 0), T({Z(4), Z(0), Z(9)}), T({Z(0), Z(3), Z(9)})})), "6.f");
  // An empty list is refused with this text although Empty_t gives an empty result. Empty_t is
  // also accepted under one tag but not under two, and points of four coordinates fail in the same
  // way.
  const std::string dims = "Types.Fehler: only length, points with 2 or 3 Dimensions are allowed a";
  EXPECT_EQ(fails([] { Tab_oper::areatriangle_t(Zl({})); }), dims);
  EXPECT_EQ(fails([&] { Tab_oper::areatriangle_t(G("t", G("u", Types::Empty_t))); }), dims);
  EXPECT_EQ(fails([&] {
              const Tabment p4 = T({Z(0), Z(0), Z(0), Z(0)});
              Tab_oper::areatriangle_t(T({p4, p4, p4}));
            }),
            dims);
  // Two points in a tuple fail because the third component is looked up directly; the same two
  // points in a List gave an empty result above.
  EXPECT_EQ(fails([&] {
              Tab_oper::areatriangle_t(T({pt(0, 0), pt(4, 0)}));
            }),
            "Types.Fehler: i-te Komponente existiert nicht1");
}

}  // namespace
