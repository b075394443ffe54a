// The running value of a gib's statistics columns, merged row by row, gives
// the numbers of the flat merge (the newest row's first) in the same order:
// the statistics read from it are the flat merge's, to the last bit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/stroke/running_numbers.hpp"
#include "core/tab_oper/stats.hpp"
#include "driver_test_util.hpp"

using namespace stroke_test;

namespace {

// The merge as a flat tuple: x2's numbers, then x1's.
Tabment flat_merge(const Tabment& x1, const Tabment& x2) {
  std::vector<Tabment> l = Tab_oper::ohntup(x2);
  for (Tabment& y : Tab_oper::ohntup(x1)) l.push_back(std::move(y));
  return Tuple_t(std::move(l));
}

Tabment ratio(int64_t a, int64_t b) {
  return El_tab(Ratio_v(Strint::strint_of_string(std::to_string(a)), Strint::strint_of_string(std::to_string(b))));
}

// A row's value of every kind the column operator or a plain column gives.
Tabment row_value(std::mt19937& g, int i) {
  switch (g() % 7) {
    case 0: return F(i * 0.25 - 3.0);
    case 1: return I(i % 11 - 5);
    case 2: return ratio(i, 3);
    case 3: return El_tab(String_v("t" + std::to_string(i)));  // no number: taken as none
    case 4: return Tu({F(i * 1.5), F(1.0 / (i + 1))});
    case 5: return Tu({});
    default: return Tu({F(i), Tu({F(-i), I(i)})});
  }
}

}  // namespace

TEST(RunningNumbers, MergedRowByRowReadsAsTheFlatMerge) {
  int in_place_total = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 g(seed);
    const int n = 1 + static_cast<int>(g() % 300);
    Tabment run = row_value(g, 0);
    Tabment flat = run;
    // The same merges into a running value held alone, in its own node
    // where the count of chunks stays.
    Tabment own = run;
    int in_place = 0;
    for (int i = 1; i < n; ++i) {
      const Tabment x = row_value(g, i);
      run = Stroke::numbers_merged(run, x);
      flat = flat_merge(flat, x);
      if (Stroke::numbers_merge_in_place(own, x))
        ++in_place;
      else
        own = Stroke::numbers_merged(own, x);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(n) + " rows");
    EXPECT_EQ(show(own), show(run));
    in_place_total += in_place;
    if (n > 1) {
      EXPECT_TRUE(Stroke::is_numbers_run(run));
      expect_tbt(Stroke::numbers_flat(run), flat);
      // The chunk list stays short.
      EXPECT_LE(run.tuple().size(), 10U);
    }
    for (auto f : {Tab_oper::median_t, Tab_oper::varianz_t, Tab_oper::streuung_t})
      EXPECT_EQ(show(f(run)), show(f(flat)));
  }
  // Some merges went into the running value's own node.
  EXPECT_GT(in_place_total, 0);
}

TEST(RunningNumbers, RunsMergedIntoRunsAndRegressionPairs) {
  // Two groups' running values merged (a partial result into another).
  Tabment a = Tu({F(1.0), F(2.0)});
  Tabment b = Tu({F(10.0), F(20.0)});
  Tabment fa = a;
  Tabment fb = b;
  for (int i = 0; i < 37; ++i) {
    const Tabment x = Tu({F(i), F(2.0 * i + (i % 3))});
    a = Stroke::numbers_merged(a, x);
    fa = flat_merge(fa, x);
    b = Stroke::numbers_merged(b, Tu({F(-i), F(i * 0.5)}));
    fb = flat_merge(fb, Tu({F(-i), F(i * 0.5)}));
  }
  const Tabment ab = Stroke::numbers_merged(a, b);
  const Tabment fab = flat_merge(fa, fb);
  expect_tbt(Stroke::numbers_flat(ab), fab);
  EXPECT_EQ(show(Tab_oper::linreg2_t(Stroke::numbers_flat(ab))), show(Tab_oper::linreg2_t(fab)));
  // A value that is no run stays as it is.
  expect_tbt(Stroke::numbers_flat(fab), fab);
}

TEST(RunningNumbers, ValueWithoutNumbersAsTupleFailsAsBefore) {
  const Tabment coll = Cl(List, J("A"), {TI("A", 1), TI("A", 2)});
  const std::string failure =
      test_builders::quiet_text_of_failure<Fehler>([&] { (void)flat_merge(Tu({F(1.0)}), coll); });
  EXPECT_NE(failure, "no failure");
  EXPECT_EQ(test_builders::quiet_text_of_failure<Fehler>([&] { (void)Stroke::numbers_merged(Tu({F(1.0)}), coll); }),
            failure);
}
