// Sequence and permutation generators, and random lists.
#include "core/tab_oper/gen.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/tab_oper/rand.hpp"
#include "core/value/numbers.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// Gives the message without the kind of failure. That is enough for the refusals below, whose
// texts already name the generator that refused.
std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}
// Puts the kind in front of the message, as in "Failure: int_of_string", so a test can tell a
// Types.Fehler from an Invalid_argument or a Failure.
std::string failure_of(const std::function<void()>& f) {
  return test_builders::quiet_kind_and_text_of_failure(f);
}

const Tabment ab = Li(I("WORT"), {W("a"), W("b")});
const Tabment abc = Li(I("WORT"), {W("a"), W("b"), W("c")});
// An empty list still carries its element scheme, so the expected results can read
// List(List(WORT)) with no element to take the type from.
const Tabment no_words = Li(I("WORT"), {});

TEST(ListsT, AllSequencesOfOneLength) {
  // The leftmost position changes slowest, so length 2 runs aa, ab, ba, bb. A length of zero or
  // below yields the one empty sequence, while an empty list asked for length 2 yields no sequence
  // at all.
  const std::vector<Op2_case> cases{
      {"length 2", ab, Z(2),
       "List(List(WORT)){List(WORT){'a'; 'a'}; List(WORT){'a'; 'b'}; "
       "List(WORT){'b'; 'a'}; List(WORT){'b'; 'b'}}"},
      {"length 0", ab, Z(0), "List(List(WORT)){List(WORT){}}"},
      {"negative length", ab, Z(-3), "List(List(WORT)){List(WORT){}}"},
      {"empty list", no_words, Z(2), "List(List(WORT)){}"},
      {"one value", Li(I("WORT"), {W("x")}), Z(3), "List(List(WORT)){List(WORT){'x'; 'x'; 'x'}}"},
      {"equal values count by position", Li(I("WORT"), {W("a"), W("a")}), Z(1),
       "List(List(WORT)){List(WORT){'a'}; List(WORT){'a'}}"},
      {"tags looked through", Tg("l", Tg("m", ab)), Tg("n", Z(1)),
       "List(List(WORT)){List(WORT){'a'}; List(WORT){'b'}}"},
  };
  check_op2(lists_t, cases);
  // The form shows what the printed text hides: L with the number of elements, or O for a list of
  // exactly one. Length 2 over two values gives 2 * 2 = 4 sequences.
  const Tabment r = lists_t(ab, Z(2));
  EXPECT_EQ(form(r), "L4");
  EXPECT_EQ(form(r.coll_contents().list().elems[0]), "L2");
  // The form O turns up on both levels: here for the inner list of a sequence of length 1, next
  // for the outer list of length 0, whose single element is the empty sequence.
  EXPECT_EQ(form(lists_t(ab, Z(1)).coll_contents().list().elems[0]), "O");
  EXPECT_EQ(form(lists_t(ab, Z(0))), "O");
  EXPECT_EQ(form(lists_t(Li(I("WORT"), {W("a"), W("a")}), Z(2))), "L4");
}

TEST(VlistsT, SequencesUpToALength) {
  // Shorter sequences come first, and within one length the order is that of lists_t: 1 + 2 + 4 =
  // 7 entries up to length 2. An empty list gives nothing, not even the empty sequence.
  check_op2(vlists_t, {
                          {"up to 2", ab, Z(2),
                           "List(List(WORT)){List(WORT){}; List(WORT){'a'}; List(WORT){'b'}; "
                           "List(WORT){'a'; 'a'}; List(WORT){'a'; 'b'}; List(WORT){'b'; 'a'}; "
                           "List(WORT){'b'; 'b'}}"},
                          {"length 0", ab, Z(0), "List(List(WORT)){List(WORT){}}"},
                          {"negative length", ab, Z(-1), "List(List(WORT)){List(WORT){}}"},
                          {"empty list", no_words, Z(2), "List(List(WORT)){}"},
                          {"one value", Li(I("WORT"), {W("x")}), Z(2),
                           "List(List(WORT)){List(WORT){}; List(WORT){'x'}; List(WORT){'x'; 'x'}}"},
                      });
  // Lengths 0 to 3 add up to 1 + 2 + 4 + 8 = 15.
  EXPECT_EQ(form(vlists_t(ab, Z(3))), "L15");
}

TEST(PermutationsT, OrderingsByPosition) {
  // Each position in turn goes first, and the remaining ones follow in their given order before
  // they are swapped, which makes 3! = 6 orderings.
  EXPECT_EQ(str(permutations_t(abc)),
            "List(List(WORT)){List(WORT){'a'; 'b'; 'c'}; List(WORT){'a'; 'c'; 'b'}; "
            "List(WORT){'b'; 'a'; 'c'}; List(WORT){'b'; 'c'; 'a'}; List(WORT){'c'; 'a'; 'b'}; "
            "List(WORT){'c'; 'b'; 'a'}}");
  EXPECT_EQ(str(permutations_t(Li(I("WORT"), {W("x")}))), "List(List(WORT)){List(WORT){'x'}}");
  // The empty list has no ordering here, not one empty ordering.
  EXPECT_EQ(str(permutations_t(no_words)), "List(List(WORT)){}");
  EXPECT_EQ(str(permutations_t(Tg("t", ab))),
            "List(List(WORT)){List(WORT){'a'; 'b'}; List(WORT){'b'; 'a'}}");
  // Equal values are told apart by their positions: (a, a) has two orderings.
  EXPECT_EQ(str(permutations_t(Li(I("WORT"), {W("a"), W("a")}))),
            "List(List(WORT)){List(WORT){'a'; 'a'}; List(WORT){'a'; 'a'}}");
  // Telling equal values apart gives 5! = 120 orderings; counting by value would give only 5! /
  // (2! * 2!) = 30.
  const Tabment five = Li(I("ZAHL"), {Z(1), Z(1), Z(2), Z(2), Z(3)});
  EXPECT_EQ(form(permutations_t(five)), "L120");
}

TEST(Generators, RefuseWhatIsNoListAndInteger) {
  const Tabment set = Tr(Set, I("WORT"), {W("a"), W("b")});
  EXPECT_EQ(fehler_of([&] { lists_t(set, Z(2)); }), "impossible lists_t");
  // The length must be of integer kind: the decimal 2.0 is refused although it is whole.
  EXPECT_EQ(fehler_of([&] { lists_t(ab, P(2.0)); }), "impossible lists_t");
  EXPECT_EQ(fehler_of([&] { lists_t(ab, Empty_t); }), "impossible lists_t");
  EXPECT_EQ(fehler_of([&] {
              // The symbol decides: the same words under Any are refused, although under List they
              // are accepted.
              lists_t(Li(Any, I("WORT"), {W("a"), W("b")}), Z(1));
            }),
            "impossible lists_t");
  EXPECT_EQ(fehler_of([&] { vlists_t(W("a"), Z(1)); }), "impossible vlists_t");
  EXPECT_EQ(fehler_of([&] { permutations_t(set); }), "impossible permutations_t");
  EXPECT_EQ(fehler_of([&] { permutations_t(Z(1)); }), "impossible permutations_t");
  // Twenty digits do not fit 64 bits. The operand is a proper integer value, so this fails in the
  // conversion and with another kind than the refusals above, hence failure_of.
  EXPECT_EQ(failure_of([&] { lists_t(ab, Zs("99999999999999999999")); }), "Failure: int_of_string");
}

// The limit counts sequences and their values together. Length 19 over two values makes 524288
// sequences with 9961472 values, 10485760 in all, although the values alone would stay below
// 10000000.
TEST(Generators, RefuseResultsAboveTheLimit) {
  const Tabment one = Li(I("WORT"), {W("x")});
  // The count of a result is checked before anything is built, also where
  // it does not fit a machine integer.
  EXPECT_EQ(fehler_of([&] { lists_t(ab, Z(4611686018427387903)); }),
            "lists_t: mehr als 10000000 Elemente");
  // One value makes just one sequence of a given length, so this refusal has to come from the
  // number of values inside it.
  EXPECT_EQ(fehler_of([&] { lists_t(one, Z(4611686018427387903)); }),
            "lists_t: mehr als 10000000 Elemente");
  EXPECT_EQ(fehler_of([&] { vlists_t(ab, Z(4611686018427387903)); }),
            "vlists_t: mehr als 10000000 Elemente");
  EXPECT_EQ(fehler_of([&] { vlists_t(one, Z(4611686018427387903)); }),
            "vlists_t: mehr als 10000000 Elemente");
  // Equal words still count by position, so the result would have 100000! orderings, far beyond
  // what a 64-bit integer holds.
  std::vector<Tabment> many(100000, W("a"));
  EXPECT_EQ(fehler_of([&] { permutations_t(Li(I("WORT"), many)); }),
            "permutations_t: mehr als 10000000 Elemente");
  // 2^19 sequences and their 19 values each: just above the limit.
  EXPECT_EQ(fehler_of([&] { lists_t(ab, Z(19)); }), "lists_t: mehr als 10000000 Elemente");
}

// Each inner vector arrives with the last chosen value first and is turned round, so c, b, a
// becomes a, b, c. The outer order stays as given.
TEST(Vtrans1, InnerListsInTheOrderOfChoosing) {
  EXPECT_EQ(str(vtrans1(I("WORT"), {{W("c"), W("b"), W("a")}})),
            "List(List(WORT)){List(WORT){'a'; 'b'; 'c'}}");
  const Tabment two = vtrans1(I("WORT"), {{W("b"), W("a")}, {W("c")}});
  EXPECT_EQ(str(two), "List(List(WORT)){List(WORT){'a'; 'b'}; List(WORT){'c'}}");
  EXPECT_EQ(form(two), "L2");
  // With no rows at all, the scheme passed in is the only source of the result's type.
  EXPECT_EQ(str(vtrans1(I("WORT"), {})), "List(List(WORT)){}");
}

// ------------------------------------------------------------ random lists

int64_t int_of(const Tabment& t) { return Velk_int::int_of_big_int(t.el().as_int()); }

// Draws are random, so the tests check ranges and types; exact texts are compared only where the
// bounds or the count leave one possible result. Both integer bounds are inclusive.
TEST(RandListT, IntegersBetweenTheBounds) {
  const Tabment l = rand_list_t("", Z(1), Z(6), Z(10));
  EXPECT_EQ(str(l.coll_scheme()), "ZAHL");
  EXPECT_EQ(form(l), "L10");
  for (const Tabment& x : l.coll_contents().list().elems) {
    EXPECT_GE(int_of(x), 1);
    EXPECT_LE(int_of(x), 6);
  }
  EXPECT_EQ(str(rand_list_t("", Z(5), Tg("t", Z(5)), Z(3))), "List(ZAHL){5; 5; 5}");
  // With a count of zero nothing is drawn, so an upper bound below the lower one does no harm;
  // with a count of 2 the same bounds fail, as the failure cases show.
  EXPECT_EQ(str(rand_list_t("", Z(6), Z(1), Z(0))), "List(ZAHL){}");
  EXPECT_EQ(str(rand_list_t("", P(0.0), P(1.0), Z(0))), "List(PZAHL){}");
  const Tabment named = rand_list_t("w", Z(1), Z(6), Z(2));
  EXPECT_EQ(str(named.coll_scheme()), "w");
  for (const Tabment& x : named.coll_contents().list().elems) EXPECT_EQ(x.tag_name(), "w");
}

TEST(RandListT, DecimalsAndRatios) {
  const Tabment d = rand_list_t("", P(0.0), P(1.0), Z(3));
  for (const Tabment& x : d.coll_contents().list().elems) {
    EXPECT_GE(x.el().as_float(), 0.0);
    EXPECT_LT(x.el().as_float(), 1.0);
  }
  // An integer lower bound lets the upper bound decide the type.
  EXPECT_EQ(str(rand_list_t("", Z(1), P(2.0), Z(2)).coll_scheme()), "PZAHL");
  // A ratio as lower bound makes the result RATIO even beside an integer upper bound. The range is
  // checked on the quotient as a double.
  const Tabment r = rand_list_t("", R(1, 2), Z(1), Z(50));
  EXPECT_EQ(str(r.coll_scheme()), "RATIO");
  for (const Tabment& x : r.coll_contents().list().elems) {
    const double f = Velk_int::float_of_big_int(x.el().as_ratio().num) /
                     Velk_int::float_of_big_int(x.el().as_ratio().den);
    EXPECT_GE(f, 0.5);
    EXPECT_LE(f, 1.0);
    // Reduced: the numerator is odd or the denominator is.
    EXPECT_EQ(str(El_tab(Value_util::reduce_fraction(x.el()))), str(x));
  }
  EXPECT_EQ(str(rand_list_t("", R(0, 1), R(0, 1), Z(2))), "List(RATIO){0/1; 0/1}");
  // Draws of a tiny range print with a power of ten ("1e-013"), and still
  // become exact ratios.
  const Tabment tiny = rand_list_t("", R(0, 1), P(1e-12), Z(20));
  for (const Tabment& x : tiny.coll_contents().list().elems)
    EXPECT_EQ(x.el().kind(), value_kind::Ratio_v);
}

TEST(RandListT, Failures) {
  struct Case {
    const char* name;
    Tabment a, b, c;
    std::string want;
  };
  // The expected texts include the kind, which differs by the check that fails. The order of
  // checks shows too: a decimal count beside a text lower bound is reported as list_n, and beside
  // an integer one as a wrong third input.
  const std::vector<Case> cases{
      {"tuple bound", Tu({Z(1), Z(2)}), Z(3), Z(1),
       "Types.Fehler: Falscher Inputwert fuer rand_list_t: nur Zahlen erlaubt"},
      {"text lower, decimal count", Txt("a"), Z(1), P(2.0), "Types.Fehler: list_n nicht definiert"},
      {"decimal count", Z(1), Z(6), P(2.0),
       "Types.Fehler: Der dritte Inputwert muss eine ganze Zahl sein"},
      {"ratio count", Z(1), Z(6), R(1, 2),
       "Types.Fehler: Der dritte Inputwert muss eine ganze Zahl sein"},
      {"integer lower, text upper", Z(1), Txt("a"), Z(2),
       "Types.Fehler: do_rand_list: nur Zahlen erlaubt"},
      {"decimal lower, text upper", P(1.0), Txt("a"), Z(2),
       "Types.Fehler: float_of_v nicht definiert"},
      {"negative count", Z(1), Z(6), Z(-1), "Invalid_argument: Array.make"},
      {"upper below lower", Z(6), Z(1), Z(2), "Invalid_argument: Random.int"},
      {"range too wide", Z(0), Z(1 << 30), Z(1), "Invalid_argument: Random.int"},
      {"count above the limit", Z(1), Z(6), Z(4611686018427387903),
       "Types.Fehler: rand_list_t: mehr als 10000000 Elemente"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(failure_of([&] { rand_list_t("", k.a, k.b, k.c); }), k.want) << k.name;
  // An Empty_t upper bound is no failure in this call, which gives Empty_t back, but the next
  // call, with "x" as first argument, fails.
  EXPECT_EQ(str(rand_list_t("", Z(1), Empty_t, Z(2))), "_");
  EXPECT_EQ(fehler_of([] { rand_list_t("x", Z(1), Empty_t, Z(2)); }), "rand_list_t ::");
}

}  // namespace
