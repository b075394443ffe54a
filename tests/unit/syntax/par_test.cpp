/*
 * Checks the aggregation kinds against their names and the record that collects item names in one
 * list per kind. A name must convert to its kind and back without loss, and inexact spellings are
 * refused. Items added through par_add go to the front of the list their kind selects, and some
 * kinds share or also fill Sum's list, which the later tests trace by content and by address.
 */
#include "core/syntax/par.hpp"

#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "core/util/base/exn.hpp"

namespace {

using namespace Syntax_util;

TEST(AggTypes, NamesRoundTripInOrder) {
  const std::vector<std::string> names = {"Sum", "Max", "Min", "Prod", "Ex", "All", "Cnt",
                                          "Cntstrich", "Avg", "Variance", "Mad", "Median",
                                          "Linreg"};
  // The index is cast to the kind, so names has to follow the order of the enumeration.
  for (size_t i = 0; i < names.size(); ++i) {
    const auto a = static_cast<agg>(i);
    EXPECT_EQ(str_agg_type(a), names[i]);
    EXPECT_EQ(agg_type_str(names[i]), a);
  }
}

TEST(AggTypes, RefusesInexactNames) {
  for (const char* s : {"Cntstric", "CNT", "sum", "Sum ", ""}) {
    EXPECT_EQ(test_builders::text_of_failure([&] { agg_type_str(s); }), "agg_type_str") << s;
  }
}

TEST(Par, FreshRecordsShareNothing) {
  par a = empty_par();
  const par b = empty_par();
  a.list(Sum).push_back("x");
  a.injs.push_back("y");
  EXPECT_TRUE(b.list(Sum).empty());
  EXPECT_TRUE(b.injs.empty());
}

TEST(Par, ItemsGoInFrontOfTheirFields) {
  par p = empty_par();
  par_add(p, "a", Sum);
  par_add(p, "b", Cnt);
  par_add(p, "c", Cntstrich);
  par_add(p, "d", Median);
  par_add(p, "e", Ex);
  // Cnt goes into Sum's list and Cntstrich into both its own and Sum's, so the newest item, c,
  // leads here and shows up again below.
  EXPECT_EQ(p.list(Sum), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(p.list(Cntstrich), std::vector<std::string>{"c"});
  EXPECT_EQ(p.list(Median), std::vector<std::string>{"d"});
  EXPECT_EQ(p.list(Ex), std::vector<std::string>{"e"});
  EXPECT_TRUE(p.list(Max).empty());
  EXPECT_TRUE(p.rulenames.empty());
}

TEST(Par, EachKindReachesItsOwnList) {
  // Cnt shares Sum's list; every other kind has a list of its own.
  for (const agg a : all_kinds) {
    for (const agg b : all_kinds) {
      const bool shared = a == b || (a == Cnt && b == Sum) || (a == Sum && b == Cnt);
      par p = empty_par();
      // Addresses are compared because two separate empty lists would be equal by content.
      EXPECT_EQ(&p.list(a) == &p.list(b), shared) << str_agg_type(a) << " " << str_agg_type(b);
    }
    par p = empty_par();
    par_add(p, "n", a);
    EXPECT_EQ(p.list(a), std::vector<std::string>{"n"}) << str_agg_type(a);
    size_t filled = 0;  // Cntstrich also fills Sum's list, which list_kinds holds
    for (agg k : list_kinds) filled += p.list(k).size();
    EXPECT_EQ(filled, 1u) << "no other list touched by " << str_agg_type(a);
  }
}

}  // namespace
