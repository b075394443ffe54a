// The one planner of conditions over rows: what it plans and refuses, and
// the truth it decides from the order of a row's cells against constants.
#include "expression/row_condition.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include <utility>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/types_print.hpp"
#include "expression/expression.hpp"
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
  EXPECT_FALSE(Row_condition::is_comparison(Op2_ne));
  EXPECT_TRUE(Row_condition::holds(Op2_ne, -1));
  EXPECT_FALSE(Row_condition::holds(Op2_ne, 0));
}

TEST(RowCondition, TakesTheInequalityWhereAsked) {
  const ex x = parse_ex("(A != 3) & (B = 1)");
  EXPECT_EQ(Row_condition::plan(x, integers), nullptr);
  const std::unique_ptr<Row_condition::node> n =
      Row_condition::plan(x, integers, Row_condition::comparisons::with_unequal);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(at(*n, {{"A", 2}, {"B", 1}}), Row_condition::truth::yes);
  EXPECT_EQ(at(*n, {{"A", 3}, {"B", 1}}), Row_condition::truth::no);
}

// The truth of a comparison at a cell is the comparison operator's answer
// (open where it answers no truth value or fails), for values of every
// kind against constants of every kind the row tests take, either side
// first: texts with blanks and of other case, words against texts,
// decimals against integers at the edges, exact ratios, negative and large
// numbers, order numbers and truth values; an empty cell is left open.
TEST(RowCondition, ComparesCellsAsTheOperatorDoes) {
  const auto i = [](int64_t n) { return Int_v(Strint::of_int(n)); };
  const Strint::t big = Strint::strint_of_string("123456789012345678901234567890");
  const std::vector<Tabment> cells = {
      El_tab(i(5)),  El_tab(i(-3)), El_tab(i(0)), El_tab(Int_v(big)), El_tab(Float_v(5.0)), El_tab(Float_v(2.5)),
      El_tab(Float_v(-0.5)), El_tab(Float_v(760.5)), El_tab(Float_v(760.4999999999999)),
      El_tab(Ratio_v(Strint::of_int(5), Strint::of_int(2))), El_tab(Ratio_v(Strint::of_int(-1), Strint::of_int(3))),
      El_tab(String_v("Am Feld 17")), El_tab(String_v("am feld 17")), El_tab(String_v("Am Feld 1")),
      El_tab(String_v("Am Feld 17 ")), El_tab(String_v("")), El_tab(String_v("say \"hi\"")),
      El_tab(Stringi_v("abc")), El_tab(Stringi_v("ABC")), El_tab(Stringi_v("5")), El_tab(Stringi_v("760.5")),
      El_tab(Onr_v("1.2")), El_tab(Bool_v(true)), Empty_t};
  const std::vector<value> constants = {
      i(5), i(0), i(-3), Int_v(big), Float_v(2.5), Float_v(760.5), Float_v(-0.5),
      Ratio_v(Strint::of_int(5), Strint::of_int(2)), String_v("Am Feld 17"), String_v("abc"), String_v(""),
      String_v("say \"hi\""), Stringi_v("abc"), Stringi_v("5"), String_v("5")};
  const oper2 ops[] = {Op2_eq, Op2_ne, Op2_lt, Op2_le, Op2_gt, Op2_ge};
  const auto general = [](oper2 op, const Tabment& a, const Tabment& b) {
    try {
      const Tabment r = Expression::apply_oper2(op, a, b);
      if (r.kind() == tbt_kind::El_tab && r.el().kind() == value_kind::Bool_v)
        return r.el().as_bool() ? Row_condition::truth::yes : Row_condition::truth::no;
    } catch (const std::exception&) {
    }
    return Row_condition::truth::open;
  };
  int decided = 0;
  for (const Tabment& v : cells) {
    const Tabment cell = Tag0("A", v);
    for (const value& c : constants)
      for (const oper2 op : ops)
        for (const bool column_first : {true, false}) {
          Row_condition::node n;
          n.op = op;
          n.column = "A";
          n.constant = c;
          n.constant_operand = El_tab(c);
          n.column_first = column_first;
          const Row_condition::truth got = Row_condition::compare_cell(n, cell);
          // An empty cell is left to the general way.
          const Row_condition::truth want =
              v.kind() != tbt_kind::El_tab ? Row_condition::truth::open
              : column_first               ? general(op, cell, n.constant_operand)
                                           : general(op, n.constant_operand, cell);
          EXPECT_EQ(got, want) << Types_print::pptbt(cell) << " op " << static_cast<int>(op) << " "
                               << Types_print::pptbt(n.constant_operand) << (column_first ? "" : " (constant first)");
          if (got != Row_condition::truth::open) ++decided;
        }
  }
  EXPECT_GT(decided, 1000);  // most pairs are decided, not left open
}

// The truth at a row of tagged cells, each comparison decided by the
// operators (compare_cell); a missing column leaves it open.
Row_condition::truth at_cells(const Row_condition::node& n, const std::vector<Tabment>& row) {
  return Row_condition::decide_by(n, [&row](const Row_condition::node& c) {
    for (const Tabment& cell : row)
      if (cell.tag_name() == c.column) return Row_condition::compare_cell(c, cell);
    return Row_condition::truth::open;
  });
}

const Row_condition::constant_test any_constant = [](const std::string&, const value&, oper2) { return true; };

// "not" is planned for every caller; `like` and comparisons of a value
// computed from one column only where the caller decides by the operators.
TEST(RowCondition, PlansNegationsLikeAndComputedValues) {
  using truth = Row_condition::truth;
  const std::vector<Tabment> row = {Tag0("CITY", El_tab(String_v("Westdorf 7a"))),
                                    Tag0("SKU", El_tab(Stringi_v("A77B"))), Tag0("QTY", El_tab(Int_v(Strint::of_int(5)))),
                                    Tag0("WEEK", El_tab(Int_v(Strint::of_int(60))))};
  const struct {
    const char* condition;
    bool ordered;    // planned for comparisons alone
    bool operators;  // planned where the operators decide
    truth at_row;
  } cases[] = {
      {"(WEEK < 50) not", true, true, truth::yes},
      {"((QTY > 3) & (WEEK < 50)) not", true, true, truth::yes},
      {"((QTY > 3) or (WEEK < 50)) not", true, true, truth::no},
      {"((WEEK < 50) not) not", true, true, truth::no},
      {"(NONE < 50) not", true, true, truth::open},  // no cell: open stays open
      {"CITY like \"*dorf 7*\"", false, true, truth::yes},
      {"CITY like \"*dorf 8*\"", false, true, truth::no},
      {"(CITY like \"Ost*\") not", false, true, truth::yes},
      {"SKU textindex \"77\" > 0", false, true, truth::yes},
      {"0 < SKU textindex \"9\"", false, true, truth::no},
      {"QTY * 2 < 9", false, true, truth::no},
      {"9 > 2 * QTY", false, true, truth::no},
      {"(QTY - 1 = 4) & (CITY like \"W*\")", false, true, truth::yes},
      {"QTY + WEEK > 3", false, false, truth::open},       // two columns
      {"(QTY * 2) * 2 > 3", false, false, truth::open},    // two operators
      {"QTY nth 1 = 5", false, false, truth::open},        // an operator not taken
      {"CITY like SKU", false, false, truth::open},
      {"CITY", false, false, truth::open},
  };
  for (const auto& c : cases) {
    const ex x = parse_ex(c.condition);
    EXPECT_EQ(Row_condition::plan(x, any_constant, Row_condition::comparisons::with_unequal) != nullptr, c.ordered)
        << c.condition;
    const std::unique_ptr<Row_condition::node> n =
        Row_condition::plan(x, any_constant, Row_condition::comparisons::operators);
    ASSERT_EQ(n != nullptr, c.operators) << c.condition;
    if (n) EXPECT_EQ(at_cells(*n, row), c.at_row) << c.condition;
  }
}

// A node decided by its operators answers as the operator does at the
// cell under its tag and at its value alone where both agree; a failure,
// no truth value, or the two differing leave it open.
TEST(RowCondition, OperatorsDecideWhereTheCellAndItsValueAgree) {
  const auto general = [](const Row_condition::node& n, const Tabment& cell) {
    try {
      Tabment operand = cell;
      if (n.inner) operand = Expression::apply_oper2(*n.inner, cell, n.inner_constant);
      const Tabment r = Expression::apply_oper2(n.op, operand, n.constant_operand);
      if (r.kind() == tbt_kind::El_tab && r.el().kind() == value_kind::Bool_v)
        return r.el().as_bool() ? Row_condition::truth::yes : Row_condition::truth::no;
    } catch (const std::exception&) {
    }
    return Row_condition::truth::open;
  };
  const std::vector<value> values = {String_v("Westdorf 7"), String_v("westdorf 7"), String_v(""), Stringi_v("dorf"),
                                     Stringi_v("A77"), Int_v(Strint::of_int(77)), Float_v(7.5), Bool_v(true)};
  const std::vector<std::pair<std::optional<oper2>, value>> inner = {
      {std::nullopt, String_v("")}, {Op2_textindex, String_v("77")}, {Op2_plus, Int_v(Strint::of_int(1))},
      {Op2_div, Int_v(Strint::of_int(0))}};
  const std::vector<std::pair<oper2, value>> outer = {
      {Op2_like, String_v("*dorf*")}, {Op2_like, String_v("W*")}, {Op2_like, Stringi_v("A*")},
      {Op2_gt, Int_v(Strint::of_int(0))}, {Op2_eq, Int_v(Strint::of_int(78))}, {Op2_ne, Float_v(8.5)}};
  int decided = 0;
  for (const value& v : values)
    for (const auto& [in_op, in_constant] : inner)
      for (const auto& [op, constant] : outer) {
        Row_condition::node n;
        n.by_operators = true;
        n.column = "A";
        n.op = op;
        n.constant = constant;
        n.constant_operand = El_tab(constant);
        n.inner = in_op;
        n.inner_constant = El_tab(in_constant);
        const Tabment cell = Tag0("A", El_tab(v));
        const Row_condition::truth tagged = general(n, cell);
        const Row_condition::truth want =
            tagged == Row_condition::truth::no && general(n, El_tab(v)) != tagged ? Row_condition::truth::open : tagged;
        EXPECT_EQ(Row_condition::compare_cell(n, cell), want)
            << Types_print::pptbt(cell) << " op " << static_cast<int>(op) << " " << Types_print::pptbt(n.constant_operand);
        decided += want != Row_condition::truth::open;
      }
  EXPECT_GT(decided, 20);
}

}  // namespace
