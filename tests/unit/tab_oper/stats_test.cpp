/*
 * Exercises the number collectors, list folds, averages, order statistics and linear regression on
 * small Tabments. The collectors walk a value and return its numbers last first; the statistics
 * reduce such numbers to a PZAHL, or to Empty_t, printed as "_", when there is nothing to compute.
 * Forms that take a name restrict the numbers to a scheme such as ZAHL or to the contents of a
 * tag. Most results are compared as printed text, and fl() gives the bare double where all digits
 * matter. The last test nests tags beyond Types::max_depth to pin that the walks end in a
 * Stack_overflow.
 */
#include "core/tab_oper/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/types/types_print.hpp"
#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;

// Returns the message without the failure's kind, so the expected strings below hold the bare
// text.
std::string fehler_of(const std::function<void()>& f) { return test_builders::quiet_text_of_failure(f); }

// The float of a PZAHL result; the test fails for anything else.
double fl(const Tabment& t) {
  // EXPECT_TRUE records a failure but does not leave the function, so the kind is tested again
  // before as_float() is called. The odd fallback number then makes the caller's comparison fail
  // as well.
  EXPECT_TRUE(t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Float_v) << str(t);
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Float_v ? t.el().as_float() : -12345.0;
}

// Numbers go through Float_v and are printed in the engine's form, so the pair 1 and 2 reads
// (1.,2.). An empty list gives an empty string.
std::string pairs_text(const std::vector<std::pair<double, double>>& l) {
  std::string r;
  for (const auto& [x, y] : l) r += "(" + str(Float_v(x)) + "," + str(Float_v(y)) + ")";
  return r;
}

Tabment floats(std::initializer_list<double> l) {
  std::vector<Tabment> v;
  for (double x : l) v.push_back(P(x));
  return Li(I("PZAHL"), v);
}
Tabment zahlen(std::initializer_list<int64_t> l) {
  std::vector<Tabment> v;
  for (int64_t x : l) v.push_back(Z(x));
  return Li(I("ZAHL"), v);
}

// ------------------------------------------------------- collectors and folds

TEST(NumberCollectors, ReverseOrderOfAppearance) {
  // Read backwards, the row gives 2.5, then 1/4 as 0.25, then 1.0 for Br() and 1.0 for Z(1). The
  // text, the boolean and O("1.2.3") add nothing.
  const Tabment t = Tu({Z(1), Br(), Tg("a", R(1, 4)), Li(I("MIXE"), {P(2.5), Txt("x"), Bo(true)}), O("1.2.3")});
  EXPECT_EQ(Tab_oper::numbers_t1(t), (std::vector<double>{2.5, 0.25, 1.0, 1.0}));

  std::vector<std::string> zs;
  // Z(1) and Br() both count as whole numbers here, while the ratio and the float are left out.
  // Both print as 1, so the order only shows in the next case with 1, 2 and 3.
  for (const auto& z : Tab_oper::zahls_t(t)) zs.push_back(Strint::string_of_strint(z));
  EXPECT_EQ(zs, (std::vector<std::string>{"1", "1"}));
  zs.clear();
  for (const auto& z : Tab_oper::zahls_t(Tu({Z(1), Z(2), Z(3)}))) zs.push_back(Strint::string_of_strint(z));
  EXPECT_EQ(zs, (std::vector<std::string>{"3", "2", "1"}));

  std::vector<std::string> rs;
  // Whole numbers come back as ratios over 1, again last first: 2/3, then Br() as 1/1, then 6/1.
  for (const Tabment& r : Tab_oper::ratios_t(Tu({Z(6), Br(), Txt("x"), R(2, 3)}))) rs.push_back(str(r));
  EXPECT_EQ(rs, (std::vector<std::string>{"2/3", "1/1", "6/1"}));
  // A float is converted to a ratio too. The kind is pinned here, not the numerator and
  // denominator chosen for 0.5.
  const std::vector<Tabment> half = Tab_oper::ratios_t(P(0.5));
  ASSERT_EQ(half.size(), 1u);
  EXPECT_EQ(half[0].el().kind(), value_kind::Ratio_v);

  EXPECT_TRUE(Tab_oper::contains_float(Tr(Set, Ts({I("ZAHL"), I("PZAHL")}), {Tu({Z(1), P(2.5)}), Tu({Z(2), P(1.0)})})));
  EXPECT_FALSE(Tab_oper::contains_float(Tu({Z(1), R(1, 2), Empty_t})));
  // The ratio sits below a tag and an alternative, so the search must look through both.
  EXPECT_TRUE(Tab_oper::contains_ratio(Tg("a", Al({I("RATIO")}, R(1, 2)))));
  EXPECT_FALSE(Tab_oper::contains_ratio(Li(I("ZAHL"), {})));
}

// The forms that build a List keep the order of appearance, so 3, 1, 2 stays as it is, whereas
// numbers2_t keeps the collectors' reverse order. zahlen_t and pzahlen_t pick out one kind of
// number; pzahlcoll_t converts instead, giving 1., 0.5 and 1. for Z(1), 1/2 and Br().
TEST(NumberCollectors, CollectionsAndTuplesOfNumbers) {
  const struct {
    std::function<Tabment(const Tabment&)> f;
    Tabment t;
    std::string want;
  } cases[]{
      {Tab_oper::zahlen_t, Tr(Bag, I("MIXE"), {Z(2), P(1.5), Z(2)}), "List(ZAHL){2; 2}"},
      {Tab_oper::zahlen_t, Tu({P(1.5), Txt("a")}), "List(ZAHL){}"},
      {Tab_oper::zahlen_t, Tu({Z(3), Z(1), Z(2)}), "List(ZAHL){3; 1; 2}"},
      {Tab_oper::pzahlen_t, Tu({P(1.5), Z(3), Tg("a", P(0.5))}), "List(PZAHL){1.5; 0.5}"},
      {Tab_oper::pzahlcoll_t, Tu({Z(1), R(1, 2), Br()}), "List(PZAHL){1.; 0.5; 1.}"},
      {Tab_oper::numbers2_t, Tu({Z(1), Z(2), Z(3)}), "[3.; 2.; 1.]"},
      {Tab_oper::numbers2_t, Txt("a"), "[]"},
      // One number stands alone, a cell like the row's others.
      {Tab_oper::numbers2_t, Tg("a", Z(7)), "7."},
  };
  for (const auto& k : cases) EXPECT_EQ(str(k.f(k.t)), k.want) << str(k.t);
}

TEST(ListFolds, SumsProductsAndFirstAgainstTheRest) {
  const auto big = [](std::initializer_list<int64_t> l) {
    std::vector<Strint::t> v;
    for (int64_t x : l) v.push_back(Velk_int::big_int_of_int(x));
    return v;
  };
  const auto text = [](const Strint::t& x) { return Strint::string_of_strint(x); };
  // The first number is reduced by the rest: 10 - 3 - 2 = 5. A single number is returned unchanged
  // and an empty list gives 0.
  EXPECT_EQ(text(Tab_oper::minusminuszahl(big({10, 3, 2}))), "5");
  EXPECT_EQ(text(Tab_oper::minusminuszahl(big({7}))), "7");
  EXPECT_EQ(text(Tab_oper::minusminuszahl({})), "0");
  EXPECT_EQ(text(Tab_oper::sumzahl(big({1, 2, 3}))), "6");
  EXPECT_EQ(text(Tab_oper::prodzahl(big({2, 3, 4}))), "24");
  EXPECT_EQ(text(Tab_oper::prodzahl({})), "1");
  // 12 divided by 2 and by 3 is 2. Unlike the subtracting folds, division has no result for an
  // empty list and raises Invalid_argument.
  EXPECT_EQ(Tab_oper::divdiv0({12.0, 2.0, 3.0}), 2.0);
  EXPECT_EQ(Tab_oper::divdiv0({7.0}), 7.0);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Tab_oper::divdiv0({}); }), "divdiv0");
  EXPECT_EQ(Tab_oper::minusminusfloat({10.0, 2.5, 0.5}), 7.0);
  EXPECT_EQ(Tab_oper::minusminusfloat({}), 0.0);
  // The order of summation matters for doubles: near 1e16 neighbouring values are 2 apart, so
  // adding 1 twice from the front would round back to 1e16 both times, while the sum 1 + 1 = 2 is
  // added without loss.
  EXPECT_EQ(Tab_oper::sumfloat({}), 0.0);
  EXPECT_EQ(Tab_oper::prodfloat({}), 1.0);
  // Summed from the end of the list: 1e16 + (1 + 1) keeps the two ones.
  EXPECT_EQ(Tab_oper::sumfloat({1e16, 1.0, 1.0}), 1e16 + 2.0);
}

// ---------------------------------------------------------------- averages

TEST(Averages, MeanOfTheNumbers) {
  // Values that are not numbers count neither in the sum nor in the divisor: 2, a text, true and
  // 4. give 6 / 2 = 3. Br() does count, as 1, so with Z(3) the mean is 4 / 2 = 2.
  const struct {
    Tabment t;
    double want;
  } cases[]{
      {Tu({Z(1), Z(2), Z(4)}), 2.3333333333333335},
      {R(1, 3), 0.3333333333333333},
      {Tu({Br(), Z(3)}), 2.0},
      {Li(I("MIXE"), {Z(2), Txt("a"), Bo(true), P(4.0)}), 3.0},
  };
  for (const auto& k : cases) EXPECT_EQ(fl(Tab_oper::avg_t(k.t)), k.want) << str(k.t);
  EXPECT_EQ(str(Tab_oper::avg_t(Txt("a"))), "_");
  EXPECT_EQ(str(Tab_oper::avg_t(Empty_t)), "_");
  // Twenty nines do not fit into a 64-bit integer, so the average fails in the conversion and
  // returns no rounded value.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Tab_oper::avg_t(Zs("99999999999999999999")); }), "int_of_string");
}

// The names item0, item1 and so on contain digits, but they are texts, so the prices are the
// numbers in a row.
Tabment priced(std::vector<Tabment> prices) {
  std::vector<Tabment> rows;
  for (std::size_t i = 0; i < prices.size(); ++i)
    rows.push_back(Tu({Tg("name", Txt("item" + std::to_string(i))), Tg("preis", prices[i])}));
  return Li(Ts({I("name"), I("preis")}), rows);
}

TEST(Averages, TypedMean) {
  // ZAHL selects 1 and 4 with mean 5 / 2 = 2.5, and PZAHL selects the single 2.5, so the two equal
  // results come from different numbers.
  const Tabment mixed = Li(I("MIXE"), {Z(1), P(2.5), Z(4)});
  EXPECT_EQ(fl(Tab_oper::avg3_t(mixed, "ZAHL")), 2.5);
  EXPECT_EQ(fl(Tab_oper::avg3_t(mixed, "PZAHL")), 2.5);
  EXPECT_EQ(fl(Tab_oper::avg3_t(priced({Z(3), Z(4)}), "preis")), 3.5);
  EXPECT_EQ(str(Tab_oper::avg3_t(Empty_t, "ZAHL")), "_");
  // Nothing of the name: no average instead of the NaN of 0 / 0.
  EXPECT_EQ(str(Tab_oper::avg3_t(Li(I("TEXT"), {Txt("a"), Txt("b")}), "ZAHL")), "_");
  EXPECT_EQ(str(Tab_oper::avg3_t(Li(I("ZAHL"), {}), "ZAHL")), "_");
}

TEST(Averages, Accumulator) {
  // The accumulator is a pair of sum and count. The text is skipped, so 2 and 5 give [7; 2].
  EXPECT_EQ(str(Tab_oper::avgagg_t(Li(I("MIXE"), {Z(2), Txt("a"), Z(5)}))), "[7; 2]");
  // One more number adds to both parts: 10 + 5 and 2 + 1. A list adds all its numbers at once: 10
  // + 1 + 2 = 13 and 2 + 2 = 4.
  EXPECT_EQ(str(Tab_oper::avgagg2_t(Tu({Z(10), Z(2)}), Z(5))), "[15; 3]");
  EXPECT_EQ(str(Tab_oper::avgagg2_t(Tu({Z(10), Z(2)}), zahlen({1, 2}))), "[13; 4]");
  // An accumulator has to be a flat tuple of two numbers. A third component, a nested tuple, a
  // bare number and Empty_t are all refused with the same text.
  for (const Tabment& acc : {Tu({Z(10), Z(2), Z(1)}), Tu({Z(10), Tu({Z(2)})}), Z(10), Empty_t})
    EXPECT_EQ(fehler_of([&] { Tab_oper::avgagg2_t(acc, Z(5)); }), "avgagg_t1") << str(acc);
}

// ------------------------------------------ median, variance and spread

TEST(OrderStatistics, MedianVarianceSpread) {
  const Tabment none = Li(I("TEXT"), {Txt("a")});
  // For 4, 1, 3, 2 the median is (2 + 3) / 2 = 2.5. The squared distances sum to 5 and are divided
  // by n - 1 = 3, giving 1.667; the plain distances sum to 4 and are divided by n, giving 1. One
  // value therefore has a spread of 0 but no variance, since n - 1 would be 0.
  const struct {
    Tabment t;
    std::string median, variance, spread;
  } cases[]{
      {zahlen({3, 1, 2}), "2.", "1.", "0.666666666667"},
      {zahlen({4, 1, 3, 2}), "2.5", "1.66666666667", "1."},
      {Z(5), "5.", "_", "0."},
      {R(1, 2), "0.5", "_", "0."},
      {zahlen({7, 7}), "7.", "0.", "0."},
      {none, "_", "_", "_"},
      {Li(I("MIXE"), {Txt("x"), Z(4), Bo(false), Z(2)}), "3.", "2.", "1."},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(str(Tab_oper::median_t(k.t)), k.median) << "median " << str(k.t);
    EXPECT_EQ(str(Tab_oper::varianz_t(k.t)), k.variance) << "variance " << str(k.t);
    EXPECT_EQ(str(Tab_oper::streuung_t(k.t)), k.spread) << "spread " << str(k.t);
  }
  // The printed form is rounded to about twelve digits, so these lines compare the doubles
  // themselves.
  EXPECT_EQ(fl(Tab_oper::median_t(zahlen({4, 1, 3, 2}))), 2.5);
  EXPECT_EQ(fl(Tab_oper::varianz_t(zahlen({1, 2, 3, 4}))), 1.6666666666666667);
  EXPECT_EQ(fl(Tab_oper::streuung_t(zahlen({1, 2, 3, 4}))), 1.0);
}

TEST(OrderStatistics, MedianOfALongListAndWithNaN) {
  // 1001 values in a scrambled order: the merges of the sort are used.
  std::vector<Tabment> l;
  // 379 and 1001 have no common factor, so i * 379 modulo 1001 takes each value from 0 to 1000
  // once, and the middle one is 500.
  for (int i = 0; i < 1001; ++i) l.push_back(Z((i * 379) % 1001));
  EXPECT_EQ(fl(Tab_oper::median_t(Li(I("ZAHL"), l))), 500.0);

  // A NaN compares as smaller than everything and everything as smaller
  // than it, so the comparison is no strict weak order. The stable merge
  // sort still ends with every value in place: the values on each side of
  // the NaN are sorted among themselves and the NaN keeps its position.
  const double nan = std::nan("");
  // Walked in reverse: 4, 5, NaN, 2, 1 sorts to 4, 5, NaN, 1, 2.
  EXPECT_TRUE(std::isnan(fl(Tab_oper::median_t(floats({1.0, 2.0, nan, 5.0, 4.0})))));
  // 3, 1, NaN, 9, 8, 7 sorts to 1, 3, NaN, 7, 8, 9: median (NaN + 7) / 2.
  EXPECT_TRUE(std::isnan(fl(Tab_oper::median_t(floats({7.0, 8.0, 9.0, nan, 1.0, 3.0})))));
  // NaN first in the list, so last in the walk: 6, 5, 4, 3, NaN sorts to
  // 3, 4, 5, 6, NaN: median 5.
  EXPECT_EQ(fl(Tab_oper::median_t(floats({nan, 3.0, 4.0, 5.0, 6.0}))), 5.0);
  // Every hundredth value, from index 50 on, is a NaN, which makes ten among 999. Where they end
  // up decides the median, so the test asks just for a single value as the result.
  std::vector<Tabment> many;
  for (int i = 0; i < 999; ++i) many.push_back(i % 100 == 50 ? P(nan) : P(static_cast<double>((i * 7) % 999)));
  const Tabment m = Tab_oper::median_t(Li(I("PZAHL"), many));
  EXPECT_EQ(m.kind(), tbt_kind::El_tab);
}

TEST(OrderStatistics, TypedForms) {
  // ZAHL selects 1 and 3: median 2, variance (1 + 1) / 1 = 2 and spread (1 + 1) / 2 = 1.
  const Tabment mixed = Tu({Z(1), P(2.5), Z(3)});
  // Asking for n takes the 7 inside the tag; the text gives nothing and the 100 outside the tag is
  // ignored.
  const Tabment tagged = Tu({Tg("n", Tu({Z(7), Txt("a")})), Z(100)});
  const struct {
    Tabment t;
    std::string name, median, variance, spread;
  } cases[]{
      {mixed, "ZAHL", "2.", "2.", "1."},
      {mixed, "PZAHL", "2.5", "_", "0."},
      {tagged, "n", "7.", "_", "0."},
      {Tu({Br(), Br(), R(1, 2)}), "BAR", "1.", "0.", "0."},
      {Tu({Br(), R(1, 2), R(3, 2)}), "RATIO", "1.", "0.5", "0.5"},
      // No values of the name (and a single one for the variance): Empty_t,
      // not the NaN or negative zero of a division by zero.
      {mixed, "TEXT", "_", "_", "_"},
      {Li(I("ZAHL"), {}), "ZAHL", "_", "_", "_"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(str(Tab_oper::median3_t(k.t, k.name)), k.median) << "median " << str(k.t) << " " << k.name;
    EXPECT_EQ(str(Tab_oper::varianz3_t(k.t, k.name)), k.variance) << "variance " << str(k.t) << " " << k.name;
    EXPECT_EQ(str(Tab_oper::streuung3_t(k.t, k.name)), k.spread) << "spread " << str(k.t) << " " << k.name;
  }
  // Tags of other names are walked into; a tag of the name gives all its numbers.
  EXPECT_EQ(Tab_oper::numbers_t3(Tu({Z(1), Tg("n", Tu({Z(7), P(0.5)})), Z(2)}), "ZAHL"),
            (std::vector<double>{2.0, 7.0, 1.0}));
  // With the tag's name its contents count whatever their kind, so the PZAHL 0.5 appears here,
  // while the ZAHL query above skips it.
  EXPECT_EQ(Tab_oper::numbers_t3(Tu({Z(1), Tg("n", Tu({Z(7), P(0.5)})), Z(2)}), "n"),
            (std::vector<double>{0.5, 7.0}));
}

// ------------------------------------------------------ linear regression

TEST(LinearRegression, Lines) {
  // The points lie on y = 2x. The result is a tuple of intercept and slope, here 0 and 2.
  const Tabment line = Tr(Set, Ts({I("ZAHL"), I("ZAHL")}), {Tu({Z(1), Z(2)}), Tu({Z(2), Z(4)}), Tu({Z(3), Z(6)})});
  const Tabment r = Tab_oper::linreg_t(line);
  // ASSERT ends the test on any other kind, so tuple() below is not indexed on a value that is no
  // tuple.
  ASSERT_EQ(r.kind(), tbt_kind::Tuple_t);
  EXPECT_EQ(fl(r.tuple()[0]), 0.0);
  EXPECT_EQ(fl(r.tuple()[1]), 2.0);

  // Through (1, 3) and (3, 7) the slope is 4 / 2 = 2 and the intercept 1. A third component of a
  // row is ignored. A single point, two points with the same x and an empty input determine no
  // line, yet the result is still a pair, of two empty values.
  const struct {
    Tabment t;
    std::string want;
  } cases[]{
      {Li(Ts({I("x"), I("y")}), {Tu({Tg("x", Z(1)), Tg("y", Z(3))}), Tu({Tg("x", Z(3)), Tg("y", P(7.0))})}),
       "[1.; 2.]"},
      {Li(I("MIXE"), {Tu({Z(1), Z(5), Txt("extra")}), Tu({Z(2), Z(5)})}), "[5.; 0.]"},
      {Li(I("MIXE"), {Tu({Z(1), Z(2)})}), "[_; _]"},
      {Li(I("MIXE"), {Tu({Z(1), Z(2)}), Tu({Z(1), Z(3)})}), "[_; _]"},
      {Empty_t, "[_; _]"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(Tab_oper::linreg_t(k.t)), k.want) << str(k.t);

  // The engine's flat tuple: y1, x1, y2, x2, ...
  EXPECT_EQ(str(Tab_oper::linreg2_t(Tu({P(2.0), P(1.0), P(4.0), P(2.0), P(6.0), P(3.0)}))), "[0.; 2.]");
  EXPECT_EQ(str(Tab_oper::linreg2_t(Empty_t)), "[_; _]");
}

TEST(LinearRegression, Pairs) {
  // The first two components of a tuple form a pair, read through nested tags. Lists inside lists
  // are walked as well, and the pairs come out last first, like the collected numbers.
  const struct {
    Tabment t;
    std::string want;
  } cases[]{
      {Tu({Z(1), Z(2), Z(3)}), "(1.,2.)"},
      {Tu({Z(1), P(2.5)}), "(1.,2.5)"},
      {Tu({Tg("x", Tg("z", Z(1))), Tg("y", Z(2))}), "(1.,2.)"},
      {Li(I("MIXE"), {Tu({Z(1), Z(2)}), Tu({Z(3), Z(4)}), Li(I("MIXE"), {Tu({Z(5), Z(6)}), Tu({Z(7), Z(8)})})}),
       "(7.,8.)(5.,6.)(3.,4.)(1.,2.)"},
      {Empty_t, ""},
  };
  for (const auto& k : cases) EXPECT_EQ(pairs_text(Tab_oper::pairs(k.t)), k.want) << str(k.t);
  // A pair needs two components that are ZAHL or PZAHL: ratios, Br(), texts and nested tuples are
  // refused. The last case shows that one bad row fails the whole list although a good row
  // precedes it.
  for (const Tabment& t : {Z(1), Tu({Z(1)}), Tu({Z(1), Txt("a")}), Tu({R(1, 2), Z(1)}), Tu({Z(1), Tg("y", Br())}),
                           Li(I("MIXE"), {Tu({Z(1), Z(2)}), Tu({Tu({Z(1)}), Z(2)})})})
    EXPECT_EQ(fehler_of([&] { Tab_oper::pairs(t); }), "pairs nicht definiert") << str(t);

  // The cells are taken two at a time with y before x, so 2, 1 becomes (1.,2.). An odd number of
  // cells or a ZAHL among them is refused.
  EXPECT_EQ(pairs_text(Tab_oper::floatpairs1({P(2.0), P(1.0), P(4.0), P(3.0)})), "(1.,2.)(3.,4.)");
  for (const std::vector<Tabment>& l : {std::vector<Tabment>{P(1.0), P(2.0), P(3.0)}, std::vector<Tabment>{P(1.0), Z(2)}})
    EXPECT_EQ(fehler_of([&] { Tab_oper::floatpairs1(l); }), "floatpairs1 nicht definiert");

  // A text yields no cells, a single number yields itself and a tuple yields its components. A
  // collection is refused, and its printed form is output along with the failure.
  EXPECT_TRUE(Tab_oper::ohntup(Txt("a")).empty());
  EXPECT_EQ(Tab_oper::ohntup(R(1, 2)).size(), 1u);
  EXPECT_EQ(Tab_oper::ohntup(Tu({Z(1), Z(2), Z(3)})).size(), 3u);
  EXPECT_EQ(test_builders::printed_failure([&] { Tab_oper::ohntup(Li(I("ZAHL"), {Z(1), Z(2)})); }),
            (test_builders::Printed_failure{"ohntup nicht definiert", Types_print::pptbt(Li(I("ZAHL"), {Z(1), Z(2)})) + "\n"}));
  // The tag is not looked through, so the tuple inside does not help and the failure comes from
  // ohntup.
  EXPECT_EQ(fehler_of([] { Tab_oper::linreg2_t(Tg("a", Tu({P(1.0), P(2.0)}))); }), "ohntup nicht definiert");
}

TEST(DeepTabments, WalksAreBounded) {
  // Ten levels beyond the limit are enough to trigger the check. The work runs inside
  // on_worker_stack, and the expected text tells which walk stopped.
  const int n = Types::max_depth + 10;
  on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::numbers_t1(deep_tags(n, Z(1))); }), "number walk");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::numbers_t3(deep_tags(n, Z(1)), "b"); }), "numbers_t3");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::contains_float(deep_tags(n, Z(1))); }), "contains");
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::pairs(deep_tags(n, Tu({Z(1), Z(2)}))); }), "pairs");
  });
}

}  // namespace
