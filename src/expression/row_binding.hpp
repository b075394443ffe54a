// Expression engine: an expression bound and evaluated at the rows of one
// collection without a bound copy per row.
//
// A row of cells is a tuple whose parts are values, or tags over values:
// the rows of most tables. A binding may also take parts that are tags over
// a tuple of values (the colour of a picture's pixel): such a part's form
// is its tag name and the kinds of the tuple's values, and a name may bind
// one of the tuple's members (the name of their type, ZAHL), at the row, at
// the part, at the tuple or at the member itself. Where occupy_ex binds a name reference at such a
// row, at one of its parts, or at the value inside a tagged part, depends
// on nothing but the row's form (the number of parts, their kinds and tag
// names and the kinds of their values), the open tags and the rules. So a
// Row_binding works out once per form where every name reference lands (by
// the binder's own search) and afterwards binds a row of that form by
// reading the handles the places name. Evaluating such a binding applies
// the operators of the expression to the same Tabments in the same order
// as val_ex does on occupy_ex's copy, so the values and failures are
// those of the ordinary way.
//
// Only expressions made of name references, constants and operators are
// taken (no user functions, format operators, generators or nested
// statements); for every other expression, and for rows that are no rows of
// cells, the caller binds the ordinary way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "expression/occupy.hpp"
#include "expression/row_condition.hpp"

namespace Expression {

// The expression compiled for evaluation from given leaf values: operands
// in the evaluator's order (the second operand of a binary operator before
// the first), each name reference a leaf numbered in that order.
struct leaf_program {
  enum class step_kind : uint8_t { Leaf, Constant, Unary, Binary };
  struct step {
    step_kind kind = step_kind::Leaf;
    size_t leaf = 0;              // Leaf
    Types::Tabment constant;      // Constant
    Syntax::oper1 op1 = Syntax::Op1_not;  // Unary
    Syntax::oper2 op2 = Syntax::Op2_ggt;  // Binary
  };
  std::vector<step> steps;
  // Every step a leaf, a constant or one of + - * of two operands, with
  // one operator at least (mark_arithmetic): a cell's float may be worked
  // out on doubles from the first step to the last.
  bool arithmetic = false;
  void mark_arithmetic();
};

// The value of the program with the leaf values given (val_ex of the
// expression whose name references hold those values); `stack` is scratch
// space, empty again afterwards. cell: the value without the one tag it may
// come under (the value of a new cell). float_value (with cell): where that
// value is a float that the last operator makes of two numbers, it is
// set there and Empty_t returned, no element made for it.
// Where the program is arithmetic (leaf_program::arithmetic) and its
// operators all meet numbers that make a float: that float, the value
// val_leaf_program gives a cell then, worked out on doubles. False, with
// nothing set, otherwise.
bool float_of_program(const leaf_program& p, const Types::Tabment* const* leaves, double& out);

Types::Tabment val_leaf_program(const Syntax::env& e, const leaf_program& p,
                                const Types::Tabment* const* leaves,
                                std::vector<Types::Tabment>& stack, bool cell = false,
                                std::optional<double>* float_value = nullptr);

class Row_binding {
 public:
  // The current value of every name reference of the expression: handles
  // inside the row, or those of the expression as it came.
  using leaves = std::vector<const Types::Tabment*>;

  // e: the expression as bound above the rows; d, o and memo as the walk
  // hands them to occupy_ex at the rows (o holds the tags open above the
  // rows and is unchanged between calls). All must outlive the object.
  // tagged_tuples: rows may have parts that are tags over a tuple of values
  // (the caller descends no further than the tuple, at_value's place).
  Row_binding(const Syntax::env& env, const std::optional<Types::dtd>& d, opentags& o,
              Bind_memo& memo, const Syntax::ex& e, bool tagged_tuples = false);
  Row_binding(const Row_binding&) = delete;
  Row_binding& operator=(const Row_binding&) = delete;

  // Every row met afterwards has the form of the first (its collection
  // knows coll_facts::one_form): rows are not compared with the form
  // learned.
  void rows_of_one_form() { one_form_ = true; }

  // The expression has a form this binding evaluates.
  bool usable() const { return usable_; }
  // The form of the row that at_row took last, as a number: rows of one
  // number have the same parts, tags and kinds of values.
  size_t form() const { return static_cast<size_t>(cur_ - plans_.data()); }
  // The binding as the expression came (every name reference kept).
  void given(leaves& out) const { out = given_; }

  // occupy_ex of the expression at row: false when row is no row of cells
  // or one whose form this binding does not take (bind it the ordinary way).
  // Places the later calls read are those of this row's form. The rows of
  // one binding belong to data that outlives it: the first row of each form
  // is known again by the address of its tag names.
  bool at_row(const Types::Tabment& row, leaves& out);
  // at_row without the binding: whether the row is one this binding takes,
  // its form the one the later calls read.
  bool at_row_form(const Types::Tabment& row);
  // at_row's binding of the row that at_row_form took last.
  void row_leaves(const Types::Tabment& row, leaves& out) const;
  // at_part (row, i, at_row's binding of the row): the binding at part i of
  // the row that at_row_form took last, read off the row in one step.
  void at_row_part(const Types::Tabment& row, size_t i, leaves& out) const;
  // The binding `in` (at_row's of the same row) bound again at part i.
  void at_part(const Types::Tabment& row, size_t i, const leaves& in, leaves& out) const;
  // The binding `in` (at_part's of part i) bound again at the value inside
  // the tagged part i.
  void at_value(const Types::Tabment& row, size_t i, const leaves& in, leaves& out) const;
  // The binding `in` (at_value's of part i, a tag over a tuple) bound again
  // at the tuple's member j, the part's tag still open; member is that
  // member of the row.
  void at_member(const Types::Tabment& member, size_t i, size_t j, const leaves& in, leaves& out) const;
  // Whether at_member (i, j) binds some name reference at the member: where
  // it binds none, its binding is `in` itself.
  bool member_binds(size_t i, size_t j) const;
  // A place of the bindings of the rows of the form that at_row_form took
  // last: the row's (at_row), a part's (at_part of that), the value's
  // inside a tagged part (at_value of that) or a member's of the tuple
  // there (at_member of that).
  // Where a name reference lands, per step of the binding.
  enum class at : uint8_t { Keep, Part, Value, Row, Member };
  struct place {
    at where = at::Keep;
    uint32_t part = 0;    // at_row: the part
    uint32_t member = 0;  // Member: the member of the tuple under the part's tag
  };
  struct spot {
    enum class level : uint8_t { Row, Part, Value, Member };
    level at = level::Row;
    uint32_t part = 0;
    uint32_t member = 0;
  };
  // The binding at the spot, read off the row in one step.
  void at_spot(const Types::Tabment& row, const spot& s, leaves& out) const;
  // Whether the bindings at two spots bind every name reference at the
  // same place of the rows of that form: to the same nodes, in every row.
  bool same_places(const spot& a, const spot& b) const;
  // Both bindings give every name reference the same current node.
  static bool same(const leaves& a, const leaves& b) {
    for (size_t k = 0; k < a.size(); ++k)
      if (a[k]->node() != b[k]->node()) return false;
    return true;
  }
  // val_ex of the binding.
  Types::Tabment value(const leaves& l) const;
  // The value of the binding without the tag it may come under (the value
  // of a new cell): the sum of two integer cells is made without the tag.
  Types::Tabment cell_value(const leaves& l) const;
  // cell_value, where that is a float made by the last operator: true with
  // the float in f, no element made (the caller makes the cell in one
  // step); false with the value in v otherwise.
  bool cell_float(const leaves& l, double& f, Types::Tabment& v) const;
  // Where cell_value is the sum of two integer cells: true, with the sum
  // as a number, so that the caller makes the cell in one step.
  bool cell_int(const leaves& l, Strint::t& sum) const;
  // Where the expression compares two numbers (each a value under one tag
  // at most: cells, constants, and the member k of a tuple that a leaf
  // holds, `RGB nth k` with k a constant from 1 on, read as the operator
  // reads it): two integers by =, <, >, <= or >=, a
  // float against a float or an integer that a double holds exactly by <,
  // >, <= or >=. True, with the truth of the BOOL element that value gives,
  // which is not made: the order the comparison operators give two such
  // numbers (NaN before every number, equal to NaN).
  bool number_comparison(const leaves& l, bool& truth) const;
  // same (at_row's binding of the row that at_row_form took last, the
  // binding as the expression came), without making the first.
  bool row_binds_as_given(const Types::Tabment& row) const;
  // Where the expression compares two numbers (as number_comparison takes
  // them): its leaves are at most two, each an operand.
  bool compares_leaves() const { return comparison_.usable; }
  // Where the two operands of such a comparison lie in the rows of the
  // form that at_row_form took last, bound at the spot: worked out once,
  // for operand_comparison to read row after row of that form.
  struct operands {
    place first, second;
  };
  operands operands_at(const spot& s) const;
  // number_comparison of at_spot's binding of a row of that form, its
  // operands read where o says (no list of leaves made).
  bool operand_comparison(const Types::Tabment& row, const operands& o, bool& truth) const {
    const comparison_shape& c = comparison_;
    const Types::value* const a =
        c.first_leaf ? operand_value(o.first, row, given_[c.first], c.first_nth) : c.first_value;
    const Types::value* const b =
        c.second_leaf ? operand_value(o.second, row, given_[c.second], c.second_nth) : c.second_value;
    // Two integers held in their words (the common cells and constants).
    if (a != nullptr && b != nullptr && (a->word() & b->word() & 1) != 0) {
      const auto x = static_cast<int64_t>(a->word()) >> 1, y = static_cast<int64_t>(b->word()) >> 1;
      truth = Row_condition::holds(c.op, x < y ? -1 : x > y ? 1 : 0);
      return true;
    }
    return compare_values(a, b, truth);
  }
  // The expression as evaluated: its steps read the leaves by their
  // numbers (a caller that works out a value its own way reads the same
  // operands).
  const leaf_program& program() const { return program_; }

 private:
  struct part_form {
    bool tagged = false;
    const std::string* name_at = nullptr;  // the first row's name text
    std::string name;
    Types::value_kind kind = Types::value_kind::Bar;
    // A tag over a tuple: the kinds of the tuple's values (kind unused).
    bool tuple = false;
    std::vector<Types::value_kind> inner;
  };
  struct plan {
    std::vector<part_form> form;
    // The names' numbers of a row of tags over single values whose names
    // all have one (shared_name::number), else empty.
    std::vector<uint16_t> numbers;
    std::vector<Types::value_kind> kinds;  // with numbers: the kinds of the values, in a row
    bool usable = false;
    std::vector<place> row;                // per leaf
    std::vector<std::vector<place>> part;  // per part, per leaf
    // per part, per leaf: part's place where it binds the leaf at the part,
    // else row's (the binding at the part of the binding at the row)
    std::vector<std::vector<place>> through;
    // per tagged part, per leaf: at_value's binding of through's (else through's)
    std::vector<std::vector<place>> value_through;
    // per part over a tuple, per member, per leaf: at_member's binding of value_through's
    std::vector<std::vector<std::vector<place>>> member_through;
    std::vector<std::vector<place>> value; // per tagged part, per leaf
    std::vector<std::vector<std::vector<place>>> member;  // per part over a tuple, per member, per leaf
    std::vector<std::vector<uint8_t>> member_binds;       // per part, per member: member_binds
  };

  // The shape of an expression that compares two operands, each a name
  // reference, a name reference's member (`nth` a constant position) or a
  // constant, worked out once: the comparison and, per operand, its leaf
  // and position (0: the leaf itself) or the value of its constant (null
  // where the constant is no single value).
  struct comparison_shape {
    bool usable = false;
    Syntax::oper2 op = Syntax::Op2_eq;
    bool ordered = false;  // <, >, <= or >=
    bool first_leaf = false, second_leaf = false;
    size_t first = 0, second = 0;  // leaves
    int64_t first_nth = 0, second_nth = 0;
    const Types::value* first_value = nullptr;
    const Types::value* second_value = nullptr;
  };
  void find_comparison();
  // x nth k as the operator finds it, where x below its tags and
  // alternates is a tuple of k members at least: the member k; else null
  // (the operator is left to make its value or its failure).
  static const Types::Tabment* operand_member(const Types::Tabment& x, int64_t k);
  bool compare_values(const Types::value* a, const Types::value* b, bool& truth) const;
  // The value of the operand at w in the row, alone or under one tag (else
  // null), as placed and tagged_value find it; with nth, that of its member
  // nth (operand_member).
  static const Types::value* operand_value(const place& w, const Types::Tabment& row, const Types::Tabment* given,
                                          int64_t nth) {
    const Types::Tabment* t = given;
    switch (w.where) {
      case at::Keep: break;
      case at::Part: t = &row.tuple()[w.part]; break;
      case at::Value: t = &row.tuple()[w.part].tag_tbt(); break;
      case at::Row: t = &row; break;
      case at::Member: t = &row.tuple()[w.part].tag_tbt().tuple()[w.member]; break;
    }
    if (nth != 0 && (t = operand_member(*t, nth)) == nullptr) return nullptr;
    const Types::Tabment& v = t->kind() == Types::tbt_kind::Tag0 ? t->tag_tbt() : *t;
    return v.kind() == Types::tbt_kind::El_tab ? &v.el() : nullptr;
  }

  static const Types::Tabment* placed(const place& w, const Types::Tabment& row, const Types::Tabment* given);
  const std::vector<place>& places_of(const spot& s) const;
  bool compile(const Syntax::ex& x, size_t depth);
  bool cell(const Types::Tabment& x) const;
  static bool same_form(const part_form& f, const Types::Tabment& v);
  bool matches(const plan& p, const Types::Tabment& row) const;
  const plan& learn(const Types::Tabment& row);
  void find_places(const Types::Tabment& row, plan& p);
  std::optional<place> search(size_t leaf, const Types::Tabment& row, const Types::Tabment& t,
                              bool at_row_level);

  const Syntax::env& env_;
  const std::optional<Types::dtd>& d_;
  opentags& o_;
  Bind_memo& memo_;
  const Syntax::ex e_;  // kept alive: the leaves point into it
  bool usable_ = false;
  const bool tagged_tuples_;
  bool one_form_ = false;
  leaf_program program_;
  comparison_shape comparison_;
  std::vector<Syntax::ex> leaf_ex_;            // the name references, in leaf order
  std::vector<const Types::Tabment*> given_;  // their currents as they came
  std::vector<bool> searched_;                // bound by a search at each step
  std::vector<bool> whole_row_;               // TABMENT references bound to the row
  std::vector<plan> plans_;
  const plan* cur_ = nullptr;
  mutable std::vector<Types::Tabment> stack_;
};

}  // namespace Expression
