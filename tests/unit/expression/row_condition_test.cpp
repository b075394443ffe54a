// The one planner of conditions over rows: what it plans and refuses, and
// the truth it decides from the order of a row's cells against constants.
#include "expression/row_condition.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/types/strint.hpp"
#include "parser/velk_parser.hpp"

namespace {

using namespace Types;
using namespace Syntax;

ex parse_ex(const std::string& program) {
  const tree_com s = Velk_parser::parse_string(program + "\n").as<tc_block_r>().body.front();
  return s.as<tc_ex_r>().expr;
}

// Integer constants of any column.
const Row_condition::constant_test integers = [](const std::string&, const value& c, oper2) {
  return c.kind() == value_kind::Int_v;
};

// The truth at a row of integer cells (a column missing: no cell to compare).
Row_condition::truth at(const Row_condition::node& n, const std::map<std::string, int>& row) {
  return Row_condition::decide(n, [&row](const Row_condition::node& c) {
    const auto it = row.find(c.column);
    if (it == row.end()) return Row_condition::no_cell;
    return Strint::compare(Strint::of_int(it->second), c.constant.as_int());
  });
}

TEST(RowCondition, PlansComparisonsOfColumnsWithConstants) {
  using truth = Row_condition::truth;
  const struct {
    const char* condition;
    bool planned;
    truth at_a2_b5;  // at the row A = 2, B = 5
  } cases[] = {
      {"A < 3", true, truth::yes},
      {"3 > A", true, truth::yes},  // the column second
      {"3 <= A", true, truth::no},
      {"(A = 2) & (B >= 6)", true, truth::no},
      {"(A = 1) or (B > 4)", true, truth::yes},
      {"(A = 2) & (C = 1)", true, truth::open},  // no cell C
      {"A < B", false, truth::no},              // two columns
      {"A + 1 < 3", false, truth::no},          // a computed value
      {"A < 2.5", false, truth::no},            // a constant the test refuses
      {"A", false, truth::no},
      {"(A < 3) & B", false, truth::no},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Row_condition::node> n = Row_condition::plan(parse_ex(c.condition), integers);
    ASSERT_EQ(n != nullptr, c.planned) << c.condition;
    if (n) {
      EXPECT_EQ(at(*n, {{"A", 2}, {"B", 5}}), c.at_a2_b5) << c.condition;
    }
  }
}

TEST(RowCondition, ComparisonsHoldAsTheirOperatorsSay) {
  const struct {
    oper2 op;
    bool before, equal, after;
  } cases[] = {
      {Op2_lt, true, false, false}, {Op2_le, true, true, false},  {Op2_eq, false, true, false},
      {Op2_ge, false, true, true},  {Op2_gt, false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Row_condition::is_comparison(c.op));
    EXPECT_EQ(Row_condition::holds(c.op, -1), c.before);
    EXPECT_EQ(Row_condition::holds(c.op, 0), c.equal);
    EXPECT_EQ(Row_condition::holds(c.op, 1), c.after);
  }
  EXPECT_FALSE(Row_condition::is_comparison(Op2_plus));
}

}  // namespace
