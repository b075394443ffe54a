// Builders of the syntax trees: operator sequences, the expression and
// statement constructors, and the ids of the working cells of path-bearing
// expressions.
//
// Invariants: trees are immutable once built; every node that needs working
// cells gets fresh cell ids when it is first built, and every node rebuilt
// from it copies them, so all copies of one expression share one set of cells.
#include "core/syntax/syntax.hpp"

#include <atomic>
#include <type_traits>

namespace Syntax {
using namespace Types;

// ------------------------------------------------------ operator sequences

operfolge_kind operfolge::kind() const { return n_->kind; }
const oper1& operfolge::op() const { return n_->op; }
// The test is on the stored optional, not on the kind; Opseq_one leaves it empty, so asking a
// one-operator sequence for its rest throws Never. The result is a reference into the node, so
// some handle must keep that node alive while the reference is in use.
const operfolge& operfolge::rest() const {
  if (!n_->rest) throw Velk::Never("Types: rest of a one-operator sequence");
  return *n_->rest;
}

// The nullopt rest marks the end of a chain: a walk that follows rest() must stop at this kind.
operfolge Opseq_one(oper1 op) {
  return operfolge(
      Velk::make_rc<const Opseq_node>(operfolge_kind::Opseq_one, std::move(op), std::nullopt));
}
// Nests to the left, so the outermost node holds the operator that is applied first.
// Opseq_then(Opseq_then(Opseq_one(a), b), c) has op c and a rest with op b, whose own rest is the
// single a; reading op() and then rest() from the outside gives the order of application c, b, a.
operfolge Opseq_then(operfolge rest, oper1 op) {
  return operfolge(
      Velk::make_rc<const Opseq_node>(operfolge_kind::Opseq_then, std::move(op), std::move(rest)));
}

// ----------------------------------------------------------- working cells

cell_id new_cell() {
  // Counting starts at 1 because 0 means "no cell yet" in the records. fetch_add returns the value
  // before the increment, so the first call yields 1 and the second 2. Relaxed order is enough:
  // only the uniqueness of the number matters, and no other data is published through this
  // counter.
  static std::atomic<cell_id> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// ------------------------------------------------------------- expressions

namespace {

// Position of R among the alternatives of a record variant.
template <class R, class... Ts>
constexpr size_t alternative(const std::variant<Ts...>*) {
  // The pack expands to one bool per alternative in declaration order, so the position of the true
  // entry is the variant index of R.
  constexpr bool match[] = {std::is_same_v<R, Ts>...};
  for (size_t i = 0; i < sizeof...(Ts); ++i)
    if (match[i]) return i;
  // One past the last index when R is no alternative. No variant holding a value reports that
  // index, so a comparison against it fails instead of matching a wrong record.
  return sizeof...(Ts);
}

template <class R>
constexpr size_t index_of() {
  // The null pointer only lets the compiler deduce the list of alternatives; it is never
  // dereferenced.
  return alternative<R>(static_cast<const ex_rec*>(nullptr));
}

// Common path of the expression builders below. ex::make checks the record against the kind, fills
// in the missing cell ids and only then freezes the record in a const node.
template <class R>
ex make_ex(ex_kind k, R r) {
  return ex::make(k, std::move(r));
}

}  // namespace

// The table that ties each constructor to its record type; ex::make compares its result with the
// index of the record it was given. For Succ2_ex the result is 2, since monostate is 0 and succ1_r
// is 1. Indices are derived from the types, so reordering ex_rec needs no change here except for
// the literal 0, which relies on monostate staying first. A new kind needs a case, or building its
// node throws.
size_t ex_rec_index(ex_kind k) {
  switch (k) {
    case ex_kind::Empty_ex:
    case ex_kind::Time_ex: return 0;
    case ex_kind::Succ1_ex: return index_of<succ1_r>();
    case ex_kind::Succ2_ex: return index_of<succ2_r>();
    // Five kinds share pos_r, so as<pos_r>() succeeds on each of them and the record check cannot
    // tell them apart; code that depends on the difference must look at kind(). Pos2_ex is not one
    // of them and has its own record.
    case ex_kind::Rpos2_ex:
    case ex_kind::Pos_ex:
    case ex_kind::Rpos_ex:
    case ex_kind::Pos22_ex:
    case ex_kind::Rpos22_ex: return index_of<pos_r>();
    case ex_kind::Pos2_ex: return index_of<pos2_r>();
    case ex_kind::Vseg_ex:
    case ex_kind::Vallsegs_ex:
    case ex_kind::Vtup_ex: return index_of<vseg_r>();
    case ex_kind::Vtup_ex_fast: return index_of<vtup_fast_r>();
    case ex_kind::V_s1_ex:
    case ex_kind::V_recext_ex: return index_of<path_cur_r>();
    case ex_kind::Coll_ex: return index_of<coll_r>();
    case ex_kind::El_type_ex: return index_of<el_type_r>();
    case ex_kind::V_coll_ex: return index_of<v_coll_r>();
    case ex_kind::V_cse_ex: return index_of<v_cse_r>();
    case ex_kind::V2_ex: return index_of<v2_r>();
    case ex_kind::Generic1_ex: return index_of<generic1_r>();
    case ex_kind::Generic2_ex: return index_of<generic2_r>();
    case ex_kind::Nest_ex: return index_of<nest_r>();
    case ex_kind::Temp_ex: return index_of<temp_r>();
    case ex_kind::Save_coll_t: return index_of<save_coll_r>();
    case ex_kind::File_ex: return index_of<file_r>();
    case ex_kind::Files_ex: return index_of<files_r>();
    case ex_kind::V_ex: return index_of<v_r>();
    case ex_kind::C_ex: return index_of<c_r>();
    case ex_kind::If_ex: return index_of<if_r>();
    case ex_kind::Dslash_ex:
    case ex_kind::Slash_ex:
    case ex_kind::Forget_ex:
    case ex_kind::Forget_minus_ex: return index_of<expr_names_r>();
    case ex_kind::Tag0_ex: return index_of<tag0_r>();
    case ex_kind::Stroke_ex: return index_of<stroke_r>();
    case ex_kind::Insert_ex: return index_of<insert_r>();
    case ex_kind::Velk_infun_ex: return index_of<infun_r>();
    case ex_kind::Velk_infun2_ex: return index_of<infun2_r>();
    case ex_kind::To_ex:
    case ex_kind::Rand_ex: return index_of<ex3_r>();
    case ex_kind::Name_to_ex:
    case ex_kind::Name_rand_ex: return index_of<name_ex3_r>();
  }
  // Reached only by a value that is no enumerator, for instance one cast from an integer, because
  // every enumerator has a case above.
  throw Velk::Never("Types: unknown expression constructor");
}

namespace {

// Leaves a non-zero id untouched. That is what lets a node rebuilt from a copied record go on
// using the cells of the node it came from.
void fresh(cell_id& c) {
  if (c == 0) c = new_cell();
}

// Visitor with one overload for each record type that has cell fields. A new record with a cell_id
// field needs its own overload: without one it falls to the generic template, compiles, and keeps
// id 0, and ex_cells would then hand the same cell 0 to every such node.
struct Cell_assigner {
  // Three separate cells are needed because each holds a value of its own type, and ex_cells
  // throws Never when a cell is read as another type than it was created with.
  void operator()(succ1_r& r) const {
    fresh(r.work1);
    fresh(r.counters);
    fresh(r.arrays);
  }
  void operator()(succ2_r& r) const {
    fresh(r.counters);
    fresh(r.arrays);
  }
  void operator()(pos_r& r) const {
    fresh(r.counters);
    fresh(r.contents);
  }
  void operator()(pos2_r& r) const { fresh(r.work); }
  void operator()(vseg_r& r) const { fresh(r.contents); }
  // Only work2 is a cell here; work1 of this record is a Tabment stored in the node itself. In
  // save_coll_r it is the other way round: work1 is the cell and work2 is plain data.
  void operator()(vtup_fast_r& r) const { fresh(r.work2); }
  void operator()(v_cse_r& r) const {
    fresh(r.work1);
    fresh(r.work2);
  }
  void operator()(save_coll_r& r) const { fresh(r.work1); }
  // Takes the records without cells, monostate included. Overload resolution prefers the exact
  // non-template overloads above, so this one never shadows them.
  template <class R>
  void operator()(R&) const {}
};

}  // namespace

// Must run before the record goes into its node, since nodes are held as const and their ids can
// no longer be set afterwards.
void assign_cells(ex_rec& r) { std::visit(Cell_assigner{}, r); }

// Built directly from an empty record, whose active alternative is monostate, the one the table
// assigns to this kind. All uses share this one node. It is initialised at program start, so
// static initialisers in other translation units must not rely on it being ready.
const ex Time_ex{Velk::make_rc<const Ex_node>(ex_kind::Time_ex, ex_rec{})};

// For this and the following builders, a record with zero ids gets new cells on every call, so two
// calls with equal fresh records give expressions with separate working state. Copying the record
// of an existing node, changing its current field and passing it on keeps the ids, and both nodes
// then name the same cells.
ex Succ1_ex(succ1_r r) { return make_ex(ex_kind::Succ1_ex, std::move(r)); }
ex Succ2_ex(succ2_r r) { return make_ex(ex_kind::Succ2_ex, std::move(r)); }
ex Rpos2_ex(pos_r r) { return make_ex(ex_kind::Rpos2_ex, std::move(r)); }
ex Pos2_ex(pos2_r r) { return make_ex(ex_kind::Pos2_ex, std::move(r)); }
ex Pos_ex(pos_r r) { return make_ex(ex_kind::Pos_ex, std::move(r)); }
ex Rpos_ex(pos_r r) { return make_ex(ex_kind::Rpos_ex, std::move(r)); }
ex Pos22_ex(pos_r r) { return make_ex(ex_kind::Pos22_ex, std::move(r)); }
ex Rpos22_ex(pos_r r) { return make_ex(ex_kind::Rpos22_ex, std::move(r)); }
ex Vseg_ex(vseg_r r) { return make_ex(ex_kind::Vseg_ex, std::move(r)); }
ex Vallsegs_ex(vseg_r r) { return make_ex(ex_kind::Vallsegs_ex, std::move(r)); }
ex Vtup_ex(vseg_r r) { return make_ex(ex_kind::Vtup_ex, std::move(r)); }
ex Vtup_ex_fast(vtup_fast_r r) { return make_ex(ex_kind::Vtup_ex_fast, std::move(r)); }
ex V_s1_ex(path_cur_r r) { return make_ex(ex_kind::V_s1_ex, std::move(r)); }
ex V_recext_ex(path_cur_r r) { return make_ex(ex_kind::V_recext_ex, std::move(r)); }
ex Coll_ex(coll_r r) { return make_ex(ex_kind::Coll_ex, std::move(r)); }
ex El_type_ex(el_type_r r) { return make_ex(ex_kind::El_type_ex, std::move(r)); }
ex V_coll_ex(v_coll_r r) { return make_ex(ex_kind::V_coll_ex, std::move(r)); }
ex V_cse_ex(v_cse_r r) { return make_ex(ex_kind::V_cse_ex, std::move(r)); }
ex V2_ex(v2_r r) { return make_ex(ex_kind::V2_ex, std::move(r)); }
// The node has no cells of its own; the operand keeps the ids it got when it was built, so
// wrapping it does not detach it from its working state.
ex Generic1_ex(ex arg, oper1 op) {
  return make_ex(ex_kind::Generic1_ex, generic1_r{std::move(arg), std::move(op)});
}
ex Generic2_ex(ex arg1, ex arg2, oper2 op) {
  return make_ex(ex_kind::Generic2_ex, generic2_r{std::move(arg1), std::move(arg2), op});
}
// Embeds a statement in an expression. The handle is not checked here; an unset one throws Never
// only when its kind, line or record is asked for.
ex Nest_ex(tree_com com) { return make_ex(ex_kind::Nest_ex, nest_r{std::move(com)}); }
ex Temp_ex(bool global, std::string name) {
  return make_ex(ex_kind::Temp_ex, temp_r{global, std::move(name)});
}
ex Save_coll_t(save_coll_r r) { return make_ex(ex_kind::Save_coll_t, std::move(r)); }
ex File_ex(std::string name) { return make_ex(ex_kind::File_ex, file_r{std::move(name)}); }
ex Files_ex(std::string first, std::string last) {
  return make_ex(ex_kind::Files_ex, files_r{std::move(first), std::move(last)});
}
ex V_ex(v_r r) { return make_ex(ex_kind::V_ex, std::move(r)); }
ex C_ex(Tabment t) { return make_ex(ex_kind::C_ex, c_r{std::move(t)}); }
// The pairs keep the order given, and an empty list is accepted.
ex If_ex(std::vector<std::pair<ex, ex>> pairs) {
  return make_ex(ex_kind::If_ex, if_r{std::move(pairs)});
}
ex Dslash_ex(expr_names_r r) { return make_ex(ex_kind::Dslash_ex, std::move(r)); }
ex Slash_ex(expr_names_r r) { return make_ex(ex_kind::Slash_ex, std::move(r)); }
ex Tag0_ex(tag0_r r) { return make_ex(ex_kind::Tag0_ex, std::move(r)); }
ex Stroke_ex(stroke_r r) { return make_ex(ex_kind::Stroke_ex, std::move(r)); }
ex Insert_ex(insert_r r) { return make_ex(ex_kind::Insert_ex, std::move(r)); }
ex Forget_ex(expr_names_r r) { return make_ex(ex_kind::Forget_ex, std::move(r)); }
ex Forget_minus_ex(expr_names_r r) { return make_ex(ex_kind::Forget_minus_ex, std::move(r)); }
ex Velk_infun_ex(infun_r r) { return make_ex(ex_kind::Velk_infun_ex, std::move(r)); }
ex Velk_infun2_ex(infun2_r r) { return make_ex(ex_kind::Velk_infun2_ex, std::move(r)); }
ex To_ex(ex3_r r) { return make_ex(ex_kind::To_ex, std::move(r)); }
ex Rand_ex(ex3_r r) { return make_ex(ex_kind::Rand_ex, std::move(r)); }
ex Name_to_ex(name_ex3_r r) { return make_ex(ex_kind::Name_to_ex, std::move(r)); }
ex Name_rand_ex(name_ex3_r r) { return make_ex(ex_kind::Name_rand_ex, std::move(r)); }

// -------------------------------------------------------------- statements

namespace {

template <class R>
constexpr size_t tc_index_of() {
  return alternative<R>(static_cast<const tc_rec*>(nullptr));
}

}  // namespace

// Counterpart of ex_rec_index for statements, used by make_tc in the same way. tc_rec has no
// monostate, so index 0 is a real record, tc_r.
size_t tc_rec_index(tc_kind k) {
  switch (k) {
    case tc_kind::TC: return tc_index_of<tc_r>();
    case tc_kind::TCDummy: return tc_index_of<tc_line_r>();
    // Thirteen kinds share tc_ex_r and yield index 2: a plain expression, an include and the
    // eleven aggregates. Only kind() separates them.
    case tc_kind::TCExpr:
    case tc_kind::TCInclude:
    case tc_kind::TCSum3:
    case tc_kind::TCCnt3:
    case tc_kind::TCAvg3:
    case tc_kind::TCMax3:
    case tc_kind::TCMin3:
    case tc_kind::TCExi3:
    case tc_kind::TCAll3:
    case tc_kind::TCProd3:
    case tc_kind::TCMedian3:
    case tc_kind::TCVarianz3:
    case tc_kind::TCStreuung3: return tc_index_of<tc_ex_r>();
    case tc_kind::TCOper: return tc_index_of<tc_oper_r>();
    case tc_kind::TCOper2: return tc_index_of<tc_oper2_r>();
    case tc_kind::TCBlock: return tc_index_of<tc_block_r>();
    case tc_kind::TCDefop: return tc_index_of<tc_defop_r>();
    case tc_kind::TCWhile: return tc_index_of<tc_while_r>();
    case tc_kind::TCIf: return tc_index_of<tc_if_r>();
    case tc_kind::TCFor: return tc_index_of<tc_for_r>();
    case tc_kind::TCForeach: return tc_index_of<tc_foreach_r>();
    case tc_kind::TCStroke: return tc_index_of<tc_stroke_r>();
    case tc_kind::TCExt: return tc_index_of<tc_ext_r>();
    case tc_kind::TCRecExt:
    case tc_kind::TCRecExtOnr: return tc_index_of<tc_recext_r>();
    case tc_kind::TCRecExt2: return tc_index_of<tc_recext2_r>();
    case tc_kind::TCSetVar: return tc_index_of<tc_setvar_r>();
    case tc_kind::TCSelection3: return tc_index_of<tc_selection3_r>();
    case tc_kind::TCReplace: return tc_index_of<tc_replace_r>();
    case tc_kind::TCReplace1c: return tc_index_of<tc_replace1c_r>();
    case tc_kind::TCRename: return tc_index_of<tc_rename_r>();
    case tc_kind::TCDslash:
    case tc_kind::TCSlash: return tc_index_of<tc_names_r>();
    case tc_kind::TCForget:
    case tc_kind::TCForget_minus: return tc_index_of<tc_paths_r>();
    case tc_kind::TCTag0: return tc_index_of<tc_tag0_r>();
  }
  throw Velk::Never("Types: unknown statement constructor");
}

int64_t tree_com::line() const {
  if (!n_) throw Velk::Never("Types: statement handle without a statement");
  // The generic lambda is compiled for each alternative, so a statement record without a line
  // field, or with one of another type, does not compile.
  return std::visit([](const auto& r) { return r.line; }, n_->rec);
}

// Statement builders go through make_tc, which checks the record but assigns no cells: statements
// have none, and the expressions inside them received theirs when they were built.
tree_com TC(tc_r r) { return make_tc(tc_kind::TC, std::move(r)); }
tree_com TCDummy(int64_t line) { return make_tc(tc_kind::TCDummy, tc_line_r{line}); }
tree_com TCExpr(int64_t line, ex expr) {
  return make_tc(tc_kind::TCExpr, tc_ex_r{line, std::move(expr)});
}
tree_com TCOper(int64_t line, operfolge opers) {
  return make_tc(tc_kind::TCOper, tc_oper_r{line, std::move(opers)});
}
tree_com TCOper2(int64_t line, ex expr, oper2 op) {
  return make_tc(tc_kind::TCOper2, tc_oper2_r{line, std::move(expr), op});
}
tree_com TCBlock(int64_t line, std::vector<tree_com> body) {
  return make_tc(tc_kind::TCBlock, tc_block_r{line, std::move(body)});
}
tree_com TCDefop(tc_defop_r r) { return make_tc(tc_kind::TCDefop, std::move(r)); }
tree_com TCWhile(tc_while_r r) { return make_tc(tc_kind::TCWhile, std::move(r)); }
tree_com TCIf(tc_if_r r) { return make_tc(tc_kind::TCIf, std::move(r)); }
tree_com TCFor(tc_for_r r) { return make_tc(tc_kind::TCFor, std::move(r)); }
tree_com TCForeach(tc_foreach_r r) { return make_tc(tc_kind::TCForeach, std::move(r)); }
tree_com TCStroke(tc_stroke_r r) { return make_tc(tc_kind::TCStroke, std::move(r)); }
tree_com TCExt(tc_ext_r r) { return make_tc(tc_kind::TCExt, std::move(r)); }
tree_com TCRecExt(tc_recext_r r) { return make_tc(tc_kind::TCRecExt, std::move(r)); }
tree_com TCRecExtOnr(tc_recext_r r) { return make_tc(tc_kind::TCRecExtOnr, std::move(r)); }
tree_com TCRecExt2(tc_recext2_r r) { return make_tc(tc_kind::TCRecExt2, std::move(r)); }
// The file name is kept as an expression, not as text, so as<tc_ex_r>() reads it just like the
// operand of TCExpr.
tree_com TCInclude(int64_t line, ex file) {
  return make_tc(tc_kind::TCInclude, tc_ex_r{line, std::move(file)});
}
tree_com TCSetVar(tc_setvar_r r) { return make_tc(tc_kind::TCSetVar, std::move(r)); }
tree_com TCSelection3(tc_selection3_r r) { return make_tc(tc_kind::TCSelection3, std::move(r)); }
tree_com TCReplace(tc_replace_r r) { return make_tc(tc_kind::TCReplace, std::move(r)); }
tree_com TCReplace1c(tc_replace1c_r r) { return make_tc(tc_kind::TCReplace1c, std::move(r)); }
tree_com TCRename(tc_rename_r r) { return make_tc(tc_kind::TCRename, std::move(r)); }
tree_com TCDslash(tc_names_r r) { return make_tc(tc_kind::TCDslash, std::move(r)); }
tree_com TCSlash(tc_names_r r) { return make_tc(tc_kind::TCSlash, std::move(r)); }
tree_com TCForget(tc_paths_r r) { return make_tc(tc_kind::TCForget, std::move(r)); }
tree_com TCForget_minus(tc_paths_r r) { return make_tc(tc_kind::TCForget_minus, std::move(r)); }
tree_com TCTag0(tc_tag0_r r) { return make_tc(tc_kind::TCTag0, std::move(r)); }

namespace {
// Shared builder of the aggregate statements. k must be a kind that carries tc_ex_r; make_tc
// throws Never for any other.
tree_com aggregate(tc_kind k, int64_t line, ex arg) {
  return make_tc(k, tc_ex_r{line, std::move(arg)});
}
}  // namespace

// TCSum3(7, e) yields kind TCSum3 with the record {7, e}; its index 2 equals the table entry, so
// the check passes. The eleven builders from here on differ in the kind alone, so that check
// cannot notice if one of them passes the kind of another.
tree_com TCSum3(int64_t line, ex arg) { return aggregate(tc_kind::TCSum3, line, std::move(arg)); }
tree_com TCCnt3(int64_t line, ex arg) { return aggregate(tc_kind::TCCnt3, line, std::move(arg)); }
tree_com TCAvg3(int64_t line, ex arg) { return aggregate(tc_kind::TCAvg3, line, std::move(arg)); }
tree_com TCMax3(int64_t line, ex arg) { return aggregate(tc_kind::TCMax3, line, std::move(arg)); }
tree_com TCMin3(int64_t line, ex arg) { return aggregate(tc_kind::TCMin3, line, std::move(arg)); }
tree_com TCExi3(int64_t line, ex arg) { return aggregate(tc_kind::TCExi3, line, std::move(arg)); }
tree_com TCAll3(int64_t line, ex arg) { return aggregate(tc_kind::TCAll3, line, std::move(arg)); }
tree_com TCProd3(int64_t line, ex arg) { return aggregate(tc_kind::TCProd3, line, std::move(arg)); }
tree_com TCMedian3(int64_t line, ex arg) {
  return aggregate(tc_kind::TCMedian3, line, std::move(arg));
}
tree_com TCVarianz3(int64_t line, ex arg) {
  return aggregate(tc_kind::TCVarianz3, line, std::move(arg));
}
tree_com TCStreuung3(int64_t line, ex arg) {
  return aggregate(tc_kind::TCStreuung3, line, std::move(arg));
}

}  // namespace Syntax
