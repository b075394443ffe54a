/*
 * Checks the building blocks of the syntax tree: operator numbering, operator sequences,
 * expression and statement constructors, per-run cells and environments. Values are made through
 * the constructor functions and read back through kind() and as<record>(), and misuse is checked
 * by the exact text of the Velk::Never it raises. Enumeration positions are pinned as plain
 * numbers, so a reordering that still compiles fails here.
 */
#include "core/syntax/syntax.hpp"

#include <gtest/gtest.h>

#include "core/syntax/env.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using namespace Syntax;

// Each call allocates a new one-step path, so two leaves with the same name are still different
// pointers.
mpath leaf(const std::string& n) {
  return std::make_shared<std::vector<mstep>>(std::vector<mstep>{{mstep_kind::Mleaf, n}});
}

TEST(Syntax, OperatorPositions) {
  const std::vector<std::pair<int, int>> oper1_rows = {
      {Op1_not, 0}, {Op1_undefined, 42}, {Op1_joincore, 81}, {Op1barl, 84}, {Op1_union2, 99}};
  for (const auto& [c, pos] : oper1_rows) EXPECT_EQ(oper1(static_cast<oper1_c>(c)).position(), pos);
  // These enumerators convert to int directly, while the rows above go through the position() of
  // the oper1 wrapper.
  const std::vector<std::pair<int, int>> oper2_rows = {
      {Op2_ggt, 0}, {Op3_lege, 15}, {Op2multkomlex, 24}, {Op3_if, 99}, {Op2_gibagg, 129},
      {Op2_tocollsymbol, 130}};
  for (const auto& [c, pos] : oper2_rows) EXPECT_EQ(c, pos);

  const oper1 f = Funname("DOUBLE");
  EXPECT_TRUE(f.is_funname());
  EXPECT_EQ(f.fun_name(), "DOUBLE");
  EXPECT_EQ(f.position(), 100);  // after every constant
  // A Funname carries a string and no enumerator, so asking for its constant is an error, not some
  // default value.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { f.constant(); }), "Types: oper1 constant of a Funname");
  EXPECT_EQ(oper1(Op1_sum).constant(), Op1_sum);
  EXPECT_EQ(Funname("A"), Funname("A"));
  EXPECT_FALSE(Funname("A") == Funname("B"));
}

TEST(Syntax, OperatorSequences) {
  const operfolge one = Opseq_one(Op1_sum);
  // The new operator becomes op() and the earlier sequence sits behind rest(), so a sequence reads
  // from the operator added last back to the first.
  const operfolge two = Opseq_then(one, Funname("F"));
  EXPECT_EQ(one.kind(), operfolge_kind::Opseq_one);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { one.rest(); }), "Types: rest of a one-operator sequence");
  EXPECT_EQ(two.kind(), operfolge_kind::Opseq_then);
  EXPECT_EQ(two.op().fun_name(), "F");
  EXPECT_EQ(two.rest().op().constant(), Op1_sum);
}

TEST(Syntax, ExpressionConstructorsKeepTheirOrderAndFields) {
  EXPECT_EQ(Empty_ex.kind(), ex_kind::Empty_ex);
  EXPECT_EQ(Time_ex.kind(), ex_kind::Time_ex);
  // Empty_ex and Time_ex take 0 and 1, so the first constructor with a record is 2. The label
  // table in walk_test.cpp is indexed by these numbers and must follow any change.
  EXPECT_EQ(static_cast<int>(ex_kind::Succ1_ex), 2);  // block constructors after constants
  EXPECT_EQ(static_cast<int>(ex_kind::Name_rand_ex), 43);

  const ex g = Generic2_ex(C_ex(Empty_t), Temp_ex(true, "x"), Op2_plus);
  EXPECT_EQ(g.kind(), ex_kind::Generic2_ex);
  EXPECT_EQ(g.as<generic2_r>().op, Op2_plus);
  EXPECT_EQ(g.as<generic2_r>().arg2.as<temp_r>().name, "x");
  EXPECT_TRUE(g.as<generic2_r>().arg2.as<temp_r>().global);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { g.as<generic1_r>(); }), "Types: expression accessor on wrong constructor");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { Empty_ex.as<c_r>(); }), "Types: expression accessor on wrong constructor");

  // Constructors that share a record stay apart by their kind.
  const ex p = Pos_ex({leaf("a"), Empty_t, new_cell(), new_cell()});
  const ex r = Rpos_ex(p.as<pos_r>());
  EXPECT_EQ(p.kind(), ex_kind::Pos_ex);
  EXPECT_EQ(r.kind(), ex_kind::Rpos_ex);
  // ex::make pairs a kind with a record at run time, so a mismatch is found by a check and not by
  // the compiler. The same pos_r is refused for Vseg_ex and Time_ex but accepted for Pos22_ex.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { ex::make(ex_kind::Vseg_ex, pos_r{}); }), "Types: expression record does not fit its constructor");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { ex::make(ex_kind::Time_ex, pos_r{}); }), "Types: expression record does not fit its constructor");
  EXPECT_EQ(ex::make(ex_kind::Pos22_ex, p.as<pos_r>()).kind(), ex_kind::Pos22_ex);
}

TEST(Syntax, StatementConstructorsCarryTheirLine) {
  const tree_com body = TCBlock(4, {TCExpr(5, Time_ex), TCDummy(6)});
  EXPECT_EQ(body.kind(), tc_kind::TCBlock);
  EXPECT_EQ(body.line(), 4);
  EXPECT_EQ(body.as<tc_block_r>().body[1].line(), 6);
  EXPECT_EQ(TCSum3(9, Empty_ex).kind(), tc_kind::TCSum3);
  EXPECT_EQ(TCInclude(2, File_ex("a.velk")).as<tc_ex_r>().expr.as<file_r>().name, "a.velk");
  const tree_com w = TCWhile({.line = 3, .cond = Time_ex, .body = body});
  EXPECT_EQ(w.line(), 3);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { w.as<tc_if_r>(); }), "Types: statement accessor on wrong constructor");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { make_tc(tc_kind::TCExpr, tc_line_r{1}); }), "Types: statement record does not fit its constructor");
  // A default-constructed tree_com is an empty handle: even kind() fails until a statement is
  // assigned.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { tree_com().kind(); }), "Types: statement handle without a statement");
  EXPECT_EQ(static_cast<int>(tc_kind::TCStreuung3), 37);
}

// Copies of an expression name the same cells; the values of the cells
// belong to the run's store, so two runs over one shared tree never meet.
TEST(Syntax, ExpressionCellsArePerRun) {
  const ex parsed = Succ2_ex({leaf("a"), Empty_t, -1, 0, 0, Empty_ex});  // cells are made here
  // Copying the record copies the cell ids in it, which is how a newly built node can still name
  // the old cells.
  succ2_r bound_rec = parsed.as<succ2_r>();
  bound_rec.current = El_tab(Bool_v(true));
  const ex bound = Succ2_ex(bound_rec);  // a bound copy shares the cells
  const cell_id id = parsed.as<succ2_r>().counters;
  EXPECT_EQ(bound.as<succ2_r>().counters, id);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, parsed.as<succ2_r>().arrays);
  // Two nodes built from scratch never share a cell.
  const ex other = Succ2_ex({leaf("a"), Empty_t, -1, 0, 0, Empty_ex});
  EXPECT_NE(other.as<succ2_r>().counters, id);
  EXPECT_NE(Vseg_ex({}).as<vseg_r>().contents, Vseg_ex({}).as<vseg_r>().contents);

  ex_cells run1;
  ex_cells run2;
  run1.get<int_stack>(id).push_back(7);
  EXPECT_EQ(run1.get<int_stack>(bound.as<succ2_r>().counters), int_stack{7});
  // find only looks, while get creates a missing cell. The find has to come first, or it would
  // meet the empty stack that get leaves behind.
  EXPECT_EQ(run2.find<int_stack>(id), nullptr);
  EXPECT_TRUE(run2.get<int_stack>(id).empty());
  // The second argument supplies the starting value for a cell this run has not used yet.
  EXPECT_EQ(run2.get<scheme>(new_cell(), [] { return Inj("#"); }).inj_name(), "#");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Never>([&] { run1.get<std::string>(id); }), "Types: expression cell of another type");
  run1.clear();
  EXPECT_EQ(run1.find<int_stack>(id), nullptr);
}

TEST(Syntax, EnvironmentsShareOnlyWhatTheyAreGiven) {
  const env a = Syntax_util::make_env();
  const env b = Syntax_util::make_env(std::make_shared<env>(a), "program", El_tab(Bool_v(true)));
  EXPECT_EQ(a.context, "DefaultEnvironment");
  EXPECT_EQ(a.parent, nullptr);
  EXPECT_EQ(a.input.kind(), tbt_kind::Empty_t);
  EXPECT_EQ(b.parent->context, "DefaultEnvironment");
  (*a.vars)["x"] = Empty_t;
  (*a.global->globals)["g"] = Empty_t;
  // The writes above come after b was made, so a map shared between the two environments would
  // show its new entry here.
  EXPECT_TRUE(b.vars->empty());
  EXPECT_TRUE(b.global->globals->empty());
  EXPECT_NE(a.funs, b.funs);
}

}  // namespace
