/*
 * Checks the operators that condense a tabment: joining values to a text, counting strokes,
 * maximum and minimum, typed sums and products, and counts. The tables pair an input with the
 * expected print and run it through related operators side by side, so a row also shows where two
 * of them differ. Failures go through failure_of, which names the exception type where it is not
 * Fehler. The last test nests input just beyond the depth limit and checks which walk reports it.
 */
#include "core/tab_oper/aggregates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;

// E cannot be deduced from the argument, so it defaults to Fehler and is written out at calls that
// expect another exception type.
template <class E = Velk::Fehler>
std::string failure_of(const std::function<void()>& f) {
  return test_builders::quiet_text_of_failure<E>(f);
}

struct case1 {
  Tabment t;
  std::string want;
};
// Two operands with one expected print. The table of bad shapes in ElementWiseFailures leaves want
// empty, because its expected texts are the same for the whole table.
struct case2 {
  Tabment a, b;
  std::string want;
};
struct named {
  Tabment t;
  std::string name, want;
};

// ------------------------------------------------------- text aggregates

TEST(TextAggregates, JoinWithSeparator) {
  // The set is joined in its sorted order, and tags vanish. An empty text takes no separator with
  // it: "a", "" and "b" give "a-b", not "a--b". Other values enter as they print, so the fourth
  // row holds "si" for true and "|" for a stroke.
  const case2 cases[]{
      {Tr(Set, I("ZAHL"), {Z(3), Z(1), Z(2)}), Txt(", "), "\"1, 2, 3\""},
      {Li(I("TEXT"), {Txt("a"), Txt(""), Txt("b")}), Txt("-"), "\"a-b\""},
      {Tg("preis", Z(12)), Txt("-"), "\"12\""},
      {Tu({Z(1), Tg("a", P(2.5)), Bo(true), Br(), R(1, 2)}), W("/"), "\"1/2.5/si/|/1/2\""},
      // A one-element collection inside a tuple is spliced by the normal form.
      {Tu({Txt("x"), Li(I("ZAHL"), {Z(7)})}), Txt("+"), "\"x+7\""},
  };
  for (const auto& k : cases)
    EXPECT_EQ(str(Tab_oper::plusplustext2_t(k.a, k.b)), k.want) << str(k.a) << " sep " << str(k.b);

  // The form without a separator. Empty_t stays "_", whereas an empty list becomes an empty text.
  const case1 plain[]{
      {Li(I("MIXE"), {W("ab"), Z(12)}), "\"ab12\""},
      {Bo(true), "\"si\""},
      {Bo(false), "\"no\""},
      {Empty_t, "_"},
      {Li(I("ZAHL"), {}), "\"\""},
  };
  for (const auto& k : plain) EXPECT_EQ(str(Tab_oper::plusplustext_t(k.t)), k.want) << str(k.t);
}

TEST(TextAggregates, JoiningWalkAndStep) {
  // textsep_t puts the separator before a number even at the front, so 1 and 2 give "-1-2" where
  // the texts a and b give "a-b". An empty list ends as an empty word and an empty tuple as an
  // empty text. In the row with 5 the separator is itself a list; that does no harm, as there is
  // nothing to separate.
  const case2 cases[]{
      {Li(I("ZAHL"), {Z(1), Z(2)}), Txt("-"), "\"-1-2\""},
      {Li(I("TEXT"), {W("a"), Txt("b")}), Txt("-"), "\"a-b\""},
      {Li(I("ZAHL"), {}), Txt("-"), "''"},
      {Tu({}), Txt("-"), "\"\""},
      {Z(5), Li(I("ZAHL"), {}), "\"5\""},
      {Tu({Txt("a"), Tu({Txt("b"), Txt("c")})}), Txt("-"), "\"a-b-c\""},
      {Tu({Txt("a"), Empty_t, Txt("c")}), Txt("-"), "_"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::textsep_t(k.a, k.b)), k.want) << str(k.a);

  // The digit in the message tells which argument had the wrong shape: 1 for a collection met
  // among the elements, 2 for a structure as the text gathered so far, and 0 for a separator that
  // is no single value.
  EXPECT_EQ(failure_of([] { Tab_oper::textsep_t(Li(I("MIXE"), {Txt("x"), Li(Set, I("ZAHL"), {})}), Txt("-")); }),
            "plustextsep0_t 1:");
  EXPECT_EQ(failure_of([] { Tab_oper::plustextsep0_t(Li(I("ZAHL"), {}), Txt("x"), Txt("-")); }),
            "plustextsep0_t 2:");
  EXPECT_EQ(failure_of([] { Tab_oper::textsep_t(Li(I("ZAHL"), {Z(1), Z(2)}), Li(I("TEXT"), {Txt("-")})); }),
            "plustextsep0_t 0:");
}

TEST(TextRatio, TextsToWordsRatiosToFloats) {
  // The walk goes through tags, tuples, alternates and collections and changes the values alone:
  // the set still carries the scheme TEXT although its elements are now words.
  const case1 cases[]{
      {R(1, 4), "0.25"},
      {Txt("a b"), "'a_b'"},
      {Z(7), "7"},
      {Empty_t, "_"},
      {Tr(Set, I("TEXT"), {Txt("x y"), Txt("z")}), "Set(TEXT){'x_y'; 'z'}"},
      {Tu({Tg("a", R(1, 2)), Al({I("TEXT"), I("ZAHL")}, Txt("p q"))}), "[a:0.5; <TEXT | ZAHL>('p_q')]"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::textratio_t(k.t)), k.want) << str(k.t);
  // The numerator is 1 followed by 30 zeros, too large for a machine integer, and the conversion
  // to a float raises instead of rounding.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Tab_oper::textratio_t(El_tab(Ratio_v(Velk_int::big_int_of_string("1" + std::string(30, '0')),
                                                    Strint::one()))); }), "int_of_string");
}

TEST(NatOfBars, StrokeCounts) {
  // A list of strokes gives its length, an empty collection 0, and a single stroke 1, also under
  // one tag.
  const case1 cases[]{
      {Li(I("BAR"), {Br(), Br(), Br(), Br()}), "4"},
      {Br(), "1"},
      {Tg("s", Br()), "1"},
      {Li(Bag, I("BAR"), {}), "0"},
      // Element type named by a tag whose rule is BAR.
      {Li(I("s"), {Tg("s", Br()), Tg("s", Br())}), "2"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::nat_of_bars_t(k.t)), k.want) << str(k.t);

  // A list of plain numbers gives the first text, the other bad inputs the second. A bag of four
  // strokes is among them although the list of four above counts 4, and so is a stroke below two
  // tags.
  const std::string one = "Falsches Argument fuer nat_of_bars 1", two = "Falsches Argument fuer nat_of_bars 2";
  const case1 bad[]{
      {Tr(Bag, I("BAR"), {Br(), Br(), Br(), Br()}), two},
      {Li(I("ZAHL"), {Z(1), Z(2)}), one},
      {Empty_t, two},
      {Z(3), two},
      {Tg("s", Tg("t", Br())), two},
      {Li(Ts({I("BAR"), I("BAR")}), {Tu({Br(), Br()}), Tu({Br(), Br()})}), two},
  };
  for (const auto& k : bad) EXPECT_EQ(failure_of([&] { Tab_oper::nat_of_bars_t(k.t); }), k.want) << str(k.t);
}

// ---------------------------------------------------- maximum and minimum

TEST(MaxMin, Aggregates) {
  // Texts are passed over when a number is present and give "_" on their own. A stroke counts as
  // 1, so a stroke and 5 have the minimum 1. A truth value makes the order matter: {3, true} has
  // the maximum si, {true, 3} has 3. NaN in front gives way to the 1 that follows it.
  const struct {
    Tabment t;
    std::string max, min;
  } cases[]{
      {Empty_t, "_", "_"},
      {Li(I("ZAHL"), {}), "_", "_"},
      {Tu({}), "_", "_"},
      {Txt("a"), "_", "_"},
      {Br(), "1", "1"},
      {P(2.5), "2.5", "2.5"},
      // Equal values: the later element wins in both.
      {Li(I("MIXE"), {Z(2), P(2.0)}), "2.", "2."},
      {Li(I("MIXE"), {P(2.0), Z(2)}), "2", "2"},
      {Li(I("MIXE"), {Txt("z"), Z(3), Txt("a")}), "3", "3"},
      {Li(I("TEXT"), {Txt("z"), Txt("a")}), "_", "_"},
      {Li(I("MIXE"), {Z(3), Bo(true)}), "si", "3"},
      {Li(I("MIXE"), {Bo(true), Z(3)}), "3", "3"},
      {Li(I("MIXE"), {Br(), Z(5)}), "5", "1"},
      {Tr(Set, I("RATIO"), {R(1, 3), R(1, 2)}), "1/2", "1/3"},
      {Li(I("MIXE"), {Z(1), R(3, 2)}), "3/2", "1"},
      {Tu({Z(4), Tg("a", Li(I("ZAHL"), {Z(9), Z(-2)})), Al({I("ZAHL")}, Z(1))}), "9", "-2"},
      {Li(I("MIXE"), {P(std::nan("")), Z(1)}), "1", "1"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(str(Tab_oper::max_t(k.t)), k.max) << "max " << str(k.t);
    EXPECT_EQ(str(Tab_oper::min_t(k.t)), k.min) << "min " << str(k.t);
  }
  // The same two values with the stroke first give 5 and 1 in the table. With the number first the
  // comparison meets a bare stroke and raises.
  EXPECT_EQ(failure_of<Velk::Type_mis>([] { Tab_oper::max_t(Li(I("MIXE"), {Z(5), Br()})); }),
            "kleiner gleich (Value)");
}

TEST(MaxMin, PairwiseSteps) {
  // Each operand is reduced before the two are compared: [1; 8] against {3} gives 8 and 1. An
  // empty left side leaves the right one to decide, and a text gives way to a number on either
  // side.
  const struct {
    Tabment a, b;
    std::string maxi, mini;
  } cases[]{
      // Equal ratios: the maximum takes the second, the minimum the first.
      {R(1, 2), R(2, 4), "2/4", "1/2"},
      {Txt("b"), Z(1), "1", "1"},
      {Z(1), W("b"), "1", "1"},
      {Tu({Z(1), Z(8)}), Li(I("ZAHL"), {Z(3)}), "8", "1"},
      {Empty_t, Br(), "1", "1"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(str(Tab_oper::maxi_t(k.a, k.b)), k.maxi) << str(k.a) << ", " << str(k.b);
    EXPECT_EQ(str(Tab_oper::mini_t(k.a, k.b)), k.mini) << str(k.a) << ", " << str(k.b);
  }
}

TEST(MaxMin, ElementWise) {
  // These keep the shape and compare part by part: [1; 5] with [4; 4] gives [4; 5] and [1; 4].
  // Unlike the aggregates they order texts too. A _ROUND2 tag on the left is dropped and a tag
  // such as preis stays, while a tag on the right goes.
  const struct {
    Tabment a, b;
    std::string max, min;
  } cases[]{
      {Tu({Z(1), Z(5)}), Z(3), "[3; 5]", "[1; 3]"},
      {Tu({Z(1), Z(5)}), Tu({Z(4), Z(4)}), "[4; 5]", "[1; 4]"},
      {Z(1), Tg("x", Z(2)), "2", "1"},
      {Tg("_ROUND2", P(1.5)), P(2.5), "2.5", "1.5"},
      {Tg("preis", P(1.5)), P(2.5), "preis:2.5", "preis:1.5"},
      {Txt("b"), Txt("a"), "\"b\"", "\"a\""},
      {Li(I("ZAHL"), {Z(1), Z(5)}), Z(3), "List(ZAHL){3; 5}", "List(ZAHL){1; 3}"},
      {Li(I("ZAHL"), {Z(1), Z(5)}), Li(I("ZAHL"), {Z(2), Z(2)}), "List(ZAHL){2; 5}", "List(ZAHL){1; 2}"},
      {Al({I("ZAHL"), I("TEXT")}, Z(1)), Al({I("ZAHL"), I("TEXT")}, Z(2)), "<ZAHL | TEXT>(2)",
       "<ZAHL | TEXT>(1)"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(str(Tab_oper::max2_t(k.a, k.b)), k.max) << str(k.a) << ", " << str(k.b);
    EXPECT_EQ(str(Tab_oper::min2_t(k.a, k.b)), k.min) << str(k.a) << ", " << str(k.b);
  }
}

TEST(MaxMin, ElementWiseFailures) {
  // Both operators must refuse the same shapes, each with its own text. Empty_t is refused here on
  // both sides, though maxi_t and mini_t accept it.
  const case2 shapes[]{
      {Empty_t, Z(1), ""},
      {Z(1), Empty_t, ""},
      {Z(1), Tu({Z(1)}), ""},
      {Tu({Z(1), Z(2)}), Li(I("ZAHL"), {Z(1)}), ""},
      {Li(I("ZAHL"), {Z(1)}), Tu({Z(1), Z(2)}), ""},
      {Al({I("ZAHL"), I("TEXT")}, Z(1)), Al({I("ZAHL"), I("BOOL")}, Z(2)), ""},
  };
  for (const auto& k : shapes) {
    EXPECT_EQ(failure_of([&] { Tab_oper::max2_t(k.a, k.b); }), " max2_t") << str(k.a) << ", " << str(k.b);
    EXPECT_EQ(failure_of([&] { Tab_oper::min2_t(k.a, k.b); }), "min2_t **") << str(k.a) << ", " << str(k.b);
  }
  // Unequal lengths raise, and the text differs for tuples and for lists.
  EXPECT_EQ(failure_of<Velk::Invalid_argument>([] { Tab_oper::max2_t(Tu({Z(1), Z(5)}), Tu({Z(1), Z(2), Z(3)})); }),
            "List.map2");
  EXPECT_EQ(failure_of<Velk::Invalid_argument>(
                [] { Tab_oper::max2_t(Li(I("ZAHL"), {Z(1), Z(5)}), Li(I("ZAHL"), {Z(1), Z(2), Z(3)})); }),
            "tabc_map2_cont");
  EXPECT_EQ(failure_of<Velk::Type_mis>([] { Tab_oper::max2_t(Br(), Txt("a")); }), "kleiner gleich (Value)");
}

// ------------------------------------------------------ typed aggregates

Tabment priced(std::vector<Tabment> prices) {
  // Makes one row [name:itemN; preis:p] per price, with N counting from 0. A price may itself be a
  // list or Empty_t, which the tests use to see how typed aggregates treat such a part.
  std::vector<Tabment> rows;
  for (std::size_t i = 0; i < prices.size(); ++i)
    rows.push_back(Tu({Tg("name", Txt("item" + std::to_string(i))), Tg("preis", prices[i])}));
  return Li(Ts({I("name"), I("preis")}), rows);
}

TEST(TypedAggregates, SumAndProduct) {
  const Tabment mixed = Li(I("MIXE"), {Z(1), P(2.5), Z(3)});
  const Tabment bars = Li(I("BAR"), {Br(), Br(), Br()});
  // The name selects what takes part. From {1, 2.5, 3} ZAHL picks 1 and 3, sum 4 and product 3,
  // and PZAHL picks 2.5; with nothing picked the results are 0 and 1. A list under the chosen tag
  // counts in full: 3 + 2 + 5 = 10 and 3 * 2 * 5 = 30. An Empty_t among the elements empties both
  // results.
  const struct {
    Tabment t;
    std::string name, sum, prod;
  } cases[]{
      {Empty_t, "ZAHL", "_", "_"},
      {Li(I("ZAHL"), {}), "ZAHL", "0", "1"},
      {mixed, "ZAHL", "4", "3"},
      {mixed, "PZAHL", "2.5", "2.5"},
      {mixed, "TEXT", "0", "1"},
      {bars, "BAR", "3", "1"},
      {bars, "ZAHL", "0", "1"},
      {Li(I("MIXE"), {Z(1), Empty_t, Z(2)}), "ZAHL", "_", "_"},
      {priced({Z(3), Z(4)}), "preis", "7", "12"},
      {priced({Z(3), Li(I("ZAHL"), {Z(2), Z(5)})}), "preis", "10", "30"},
      // Tags of other names are walked into.
      {Tu({Z(2), Tg("x", Tu({P(0.5), Z(3)}))}), "ZAHL", "5", "6"},
      {Z(5), "ZAHL", "5", "5"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(str(Tab_oper::sum3_t(k.t, k.name)), k.sum) << "sum " << str(k.t) << " " << k.name;
    EXPECT_EQ(str(Tab_oper::prod3_t(k.t, k.name)), k.prod) << "prod " << str(k.t) << " " << k.name;
  }
}

TEST(TypedAggregates, MaximumAndMinimum) {
  // Here ZAHL does not leave out the float as it does in sum3_t: {3, 2.5} gives "3." and 2.5, both
  // printed as floats. Two texts under ZAHL give the second one for maximum and minimum alike. A
  // lone stroke asked for as ZAHL has no maximum but the minimum 1.
  const struct {
    Tabment t;
    std::string name, max, min;
  } cases[]{
      {Li(I("ZAHL"), {}), "ZAHL", "_", "_"},
      {Li(I("MIXE"), {Z(3), P(2.5)}), "ZAHL", "3.", "2.5"},
      {Li(I("MIXE"), {Z(3), P(2.5)}), "RATIO", "_", "_"},
      {Li(I("TEXT"), {Txt("b"), Txt("a")}), "ZAHL", "\"a\"", "\"a\""},
      {Br(), "BAR", "1", "1"},
      {Br(), "ZAHL", "_", "1"},
      {Li(I("ZAHL"), {Z(4), Z(9), Z(-1)}), "PZAHL", "9", "-1"},
      {priced({Z(3), Z(8), Z(5)}), "preis", "8", "3"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(str(Tab_oper::max3_t(k.t, k.name)), k.max) << "max " << str(k.t) << " " << k.name;
    EXPECT_EQ(str(Tab_oper::min3_t(k.t, k.name)), k.min) << "min " << str(k.t) << " " << k.name;
  }
}

// ----------------------------------------------------------------- counts

TEST(Counts, ValuesAndSizes) {
  const Tabment bag = Tr(Bag, I("ZAHL"), {Z(7), Z(7), Z(8)});
  // valuecnt counts single values at any depth, cnt counts the parts of the outermost structure,
  // and cnt1 is 1 for whatever is not Empty_t. For a single value cnt is the length of its print:
  // 4 for -120, 2 for "3.", 2 for "si". The length is in characters, so Grüße is 5 although it
  // takes 7 bytes in UTF-8. The tuple of a bag, an empty list and a tagged pair has 3 + 0 + 2 = 5
  // values and 3 parts.
  const struct {
    Tabment t;
    std::string valuecnt, cnt, cnt1;
  } cases[]{
      {Empty_t, "_", "_", "_"},
      {Tu({}), "0", "0", "1"},
      {Li(I("ZAHL"), {}), "0", "0", "1"},
      {Tu({Empty_t, Z(3)}), "1", "2", "1"},
      {bag, "3", "3", "1"},
      {Tr(Set, I("ZAHL"), {Z(3), Z(3), Z(4)}), "2", "2", "1"},
      {Z(-120), "1", "4", "1"},
      {P(3.0), "1", "2", "1"},
      {Bo(true), "1", "2", "1"},
      {Br(), "1", "1", "1"},
      {Txt("Grüße"), "1", "5", "1"},
      {Txt(""), "1", "0", "1"},
      {Tu({bag, Li(I("ZAHL"), {}), Tg("a", Tu({Z(1), Z(2)}))}), "5", "3", "1"},
      {Tg("a", Al({I("ZAHL")}, bag)), "3", "3", "1"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(str(Tab_oper::valuecnt_t(k.t)), k.valuecnt) << "valuecnt " << str(k.t);
    EXPECT_EQ(str(Tab_oper::cnt_t(k.t)), k.cnt) << "cnt " << str(k.t);
    EXPECT_EQ(str(Tab_oper::cnt1_t(k.t)), k.cnt1) << "cnt1 " << str(k.t);
  }
}

TEST(Counts, NumbersAndTypedCounts) {
  // Counts the numbers: 1 and 2.5 out of {1, "a", 2.5}. An Empty_t part turns the count into "_",
  // where valuecnt_t just leaves it out.
  const case1 cnt2[]{
      {Tu({Z(1), Empty_t}), "_"},
      {Li(I("MIXE"), {Z(1), Txt("a"), P(2.5)}), "2"},
      {Tr(Bag, I("MIXE"), {Z(1), Txt("a"), P(2.5)}), "2"},
      // Every element of a set counts, also where the counts are equal.
      {Tr(Set, I("ZAHL"), {Z(1), Z(2), Z(3)}), "3"},
      {Tr(Set, Ts({I("ZAHL"), I("TEXT")}), {Tu({Z(1), Txt("a")}), Tu({Z(2), Txt("b")})}), "2"},
      {Tu({Br(), R(1, 2), Bo(true), O("1.2.3"), Tg("a", Z(4))}), "3"},
      {Empty_t, "_"},
  };
  for (const auto& k : cnt2) EXPECT_EQ(str(Tab_oper::cnt2_t(k.t)), k.want) << str(k.t);

  // Counts the values of the named type or tag. The three prices hold one value, two values and
  // nothing, which makes 3, so an Empty_t below the tag does not empty the count.
  const Tabment t = Tu({Z(1), P(2.0), Z(3)});
  const named cnt3[]{
      {t, "ZAHL", "2"},
      {t, "PZAHL", "1"},
      {t, "TEXT", "0"},
      {priced({Z(1), Li(I("ZAHL"), {Z(2), Z(3)}), Empty_t}), "preis", "3"},
      {Tr(Set, I("ZAHL"), {Z(1), Z(2), Z(3)}), "ZAHL", "3"},
      {Empty_t, "ZAHL", "_"},
  };
  for (const auto& k : cnt3) EXPECT_EQ(str(Tab_oper::cnt3_t(k.t, k.name)), k.want) << str(k.t) << " " << k.name;
}

TEST(DeepTabments, WalksAreBounded) {
  // Ten levels beyond the limit are enough to trip a walk. The second element 2 makes each level a
  // real list of two.
  const int n = Types::max_depth + 10;
  const Tabment deep_list = [n] {
    Tabment x = Z(1);
    for (int i = 0; i < n; ++i) x = Li(I("ZAHL"), {x, Z(2)});
    return x;
  }();
  // The walks recurse as far as max_depth before they raise, so they run on the stack that
  // on_worker_stack provides. Several expected names belong to an inner walk and not to the
  // operator called, such as maxi_t for max_t.
  on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::max_t(deep_list); }), "maxi_t");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::cnt2_t(deep_list); }), "cnt2_t");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::valuecnt_t(deep_list); }), "valuecnt_t");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::sum3_t(deep_list, "ZAHL"); }), "typed aggregate");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::plusplustext_t(deep_tags(n, Z(1))); }), "value_to_text_t");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::max2_t(deep_tags(n, Z(1)), Z(2)); }), "max2_t");
    // cnt_t looks through the tags to the pair below and finishes without meeting the limit.
    EXPECT_EQ(str(Tab_oper::cnt_t(deep_tags(n, Tu({Z(1), Z(2)})))), "2");
  });
}

}  // namespace
