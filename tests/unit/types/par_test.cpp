/*
 * Checks the aggregation kinds in two respects: their conversion to and from names, and the record
 * that collects strings in lists by kind. par_add puts a string into the list its kind selects,
 * and list(kind) gives access to that same list. The mapping is not one to one, since Cnt shares
 * the list of Sum and Cntstrich is entered in two lists.
 */
#include "core/scheme/par.hpp"

#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "core/util/base/exn.hpp"

namespace {

using namespace Types_util;

TEST(AggTypes, NamesRoundTripInOrder) {
  // The position of a name here must equal the numeric value of its enumerator, because the loop
  // casts the index to agg; a kind inserted in the middle shifts those after it.
  const std::vector<std::string> names = {"Sum", "Max", "Min", "Prod", "Ex", "All", "Cnt",
                                          "Cntstrich", "Avg", "Variance", "Mad", "Median",
                                          "Linreg"};
  for (size_t i = 0; i < names.size(); ++i) {
    const auto a = static_cast<agg>(i);
    EXPECT_EQ(str_agg_type(a), names[i]);
    EXPECT_EQ(agg_type_str(names[i]), a);
  }
}

TEST(AggTypes, RefusesInexactNames) {
  // Near misses: one letter short, wrong case, a trailing space. The match has to be exact.
  for (const char* s : {"Cntstric", "CNT", "sum", "Sum ", ""}) {
    EXPECT_EQ(test_builders::text_of_failure([&] { agg_type_str(s); }), "agg_type_str") << s;
  }
}

TEST(Par, FreshRecordsShareNothing) {
  par a = empty_par();
  const par b = empty_par();
  a.sum.push_back("x");
  a.injs.push_back("y");
  EXPECT_TRUE(b.sum.empty());
  EXPECT_TRUE(b.injs.empty());
}

TEST(Par, ItemsGoInFrontOfTheirFields) {
  par p = empty_par();
  par_add(p, "a", Sum);
  par_add(p, "b", Cnt);
  par_add(p, "c", Cntstrich);
  par_add(p, "d", Median);
  par_add(p, "e", Ex);
  // Each new item goes to the front, so the last one added stands first; b arrives through Cnt and
  // c through Cntstrich, which also lands in its own list below.
  EXPECT_EQ(p.sum, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(p.cntstrich, std::vector<std::string>{"c"});
  EXPECT_EQ(p.median, std::vector<std::string>{"d"});
  EXPECT_EQ(p.ex, std::vector<std::string>{"e"});
  EXPECT_TRUE(p.max.empty());
  EXPECT_TRUE(p.rulenames.empty());
}

TEST(Par, EachKindReachesItsOwnField) {
  using F = std::vector<std::string> agg_lists::*;
  const std::vector<std::pair<agg, F>> cases = {
      {Sum, &agg_lists::sum},           {Max, &agg_lists::max},     {Min, &agg_lists::min},
      {Prod, &agg_lists::prod},         {Ex, &agg_lists::ex},       {All, &agg_lists::all},
      {Cnt, &agg_lists::sum},           {Cntstrich, &agg_lists::cntstrich},
      {Avg, &agg_lists::avg},           {Variance, &agg_lists::variance},
      {Mad, &agg_lists::mad},           {Median, &agg_lists::median},
      {Linreg, &agg_lists::linreg}};
  for (const auto& [a, f] : cases) {
    par p = empty_par();
    par_add(p, "n", a);
    // Compares addresses, so list must return a reference to the field itself; an equal copy would
    // fail.
    EXPECT_EQ(&p.list(a), &(p.*f)) << str_agg_type(a);
    EXPECT_EQ(p.*f, std::vector<std::string>{"n"}) << str_agg_type(a);
    size_t filled = 0;  // Cntstrich also fills sum, which list_kinds holds
    // For the total to be 1, list_kinds may reach the sum list only once, so it cannot hold both
    // Sum and Cnt, and it must leave out Cntstrich, whose item would otherwise count twice.
    for (agg k : list_kinds) filled += p.list(k).size();
    EXPECT_EQ(filled, 1u) << "no other list touched by " << str_agg_type(a);
  }
}

}  // namespace
