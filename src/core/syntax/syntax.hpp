// The syntax trees of the command language: operator constants, operator
// sequences, expressions (`ex`) and statements (`tree_com`).
//
// Expression and statement trees are immutable and shared: a parsed program
// and the include cache are reused by later runs. Nodes of the path-bearing
// expressions need working cells (walk stacks, a successor scheme, ...);
// such a node carries only the ids of its cells (`cell_id`), handed out once
// when the node is first built and copied into every node rebuilt from it,
// so that all copies of one expression name the same cells. The cell values
// themselves live in an `ex_cells` store that belongs to one run, so no run
// ever sees the working state of another.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/types/types.hpp"
#include "core/syntax/par.hpp"

namespace Syntax {

using Types::Rc;
using Types::Rc_base;
using Types::Set;
using Types::Tabment;
using Types::collsym;
using Types::dtd;
using Types::mpath;
using Types::scheme;

// ------------------------------------------------------- operator constants

// The unary operators, positions 0 to 99. A user-defined unary operator is
// an `oper1` made by `Funname`; it orders after every constant.
enum oper1_c : uint8_t {
  Op1_not, Op1_sum, Op1_all, Op1_ex, Op1_max, Op1_min, Op1_count, Op1_countstrich,
  Op1_count1, Op1_count2,
  Op1_zahltrip, Op1_zahlratio, Op1_prod, Op1_avg, Op1_divdiv, Op1_minusminus, Op1_avgagg,
  Op1_zahlen, Op1_pzahlen, Op1_zahlen2,
  Op1_varianz, Op1_streuung, Op1_median, Op1_linreg, Op1_onlytext, Op1_text, Op1_wort,
  Op1_onr, Op1_pluplustext, Op1_textohne,
  Op1_textredu, Op1_zahl, Op1_letterl, Op1_wortsepl, Op1_wortl, Op1_wortm, Op1_upper,
  Op1_lower, Op1_pzahl, Op1_inversmat,
  Op1_det, Op1_istup, Op1_undefined, Op1_expzahl, Op1_zahl1de, Op1_pzahl1de, Op1_apo3,
  Op1_apo4, Op1_norm10e, Op1_norm10m,
  Op1_standard, Op1_trim, Op1_abs, Op1_untag0, Op1_untag0_except_format,
  Op1_untagtopexceptformat, Op1_untagall, Op1_isempty, Op1_sqrt, Op1_sin,
  Op1_cos, Op1_tan, Op1_arctan, Op1_exp, Op1_ln, Op1_satzl, Op1_permutations, Op1_minus,
  Op1_rgb, Op1_fillpolygon,
  Op1_route, Op1_natsel, Op1_toany, Op1_ratio, Op1_create, Op1_first, Op1_last,
  Op1_deepest, Op1_reonr, Op1_transpose,
  Op1_transpose1, Op1_joincore, Op1_extext, Op1_joinjoin, Op1barl, Op1_normt, Op1_any2list,
  Op1_any2set, Op1_any2bag, Op1_namel,
  Op1_areatriangle, Op1_kommazahl, Op1_toquest, Op1_valuecnt, Op1_strip, Op1_dposjoin,
  Op1_red_s, Op1_scheme_s, Op1_names, Op1_union2
};
inline constexpr int oper1_constants = 100;
static_assert(Op1_union2 == oper1_constants - 1);

class oper1 {
 public:
  oper1(oper1_c c) : pos_(c) {}  // every constant is an operator
  // A user-defined operator by name.
  static oper1 fun(std::string name) {
    oper1 o(Op1_not);
    o.pos_ = oper1_constants;
    o.name_ = std::move(name);
    return o;
  }
  bool is_funname() const { return pos_ == oper1_constants; }
  // The constant; only for operators that are not user-defined.
  oper1_c constant() const {
    if (is_funname()) throw Velk::Never("Types: oper1 constant of a Funname");
    return static_cast<oper1_c>(pos_);
  }
  // The name of a user-defined operator (empty for constants).
  const std::string& fun_name() const { return name_; }
  // Constructor position: 0 to 99 for the constants, 100 for Funname.
  int position() const { return pos_; }

  friend bool operator==(const oper1& a, const oper1& b) {
    return a.pos_ == b.pos_ && a.name_ == b.name_;
  }

 private:
  int pos_;
  std::string name_;
};

inline oper1 Funname(std::string name) { return oper1::fun(std::move(name)); }

// The operators with two or three operands, positions 0 to 130.
enum oper2 : uint8_t {
  Op2_ggt, Op2_plus, Op2_minus, Op2_mult, Op2_mult_pivot, Op2_div, Op2_plusprozent,
  Op2_prozent, Op2_minusprozent, Op2_net,
  Op2_lt, Op2_gt, Op2_eq, Op2_le, Op2_ge, Op3_lege, Op2_eq2, Op2_lt2, Op2_gt2, Op2_le2,
  Op2_ge2, Op2_ne2, Op2_ne, Op2_multmat, Op2multkomlex, Op2_impli, Op2_equi, Op2_and,
  Op2_or, Op2_plusplustext2,
  Op2_union, Op2_except, Op2_intersect, Op2_cart, Op2_unionany, Op2_rat, Op2_keys,
  Op2_keyslike, Op2_in, Op2_inmath,
  Op2_oneinmath, Op2_onein, Op2_insert, Op2_update, Op2_delete, Op2_mod, Op2_divrest,
  Op2_divbigint, Op2_log, Op2_like,
  Op2_round, Op2_mant, Op2_lists, Op2_vlists, Op2_paths, Op2_tree, Op2_rotate, Op2_polynom,
  Op2_textend, Op2_textendminus,
  Op2_textindex, Op2_nth, Op2_nths, Op2_nthzahl, Op2_comma, Op2_cddcomma, Op2_comma_pure,
  Op2_bis, Op2_biscond, Op2_nth_minus,
  Op2_nths_minus, Op2_posjoin, Op2_mal, Op2_comp, Op2_tag0, Op2_meta, Op2_giball,
  Op2_gibtop, Op2_gib, Op2_values,
  Op2_test, Op2_minustage, Op2_minus_minu, Op2_save, Op2_load, Op2_cut, Op2_cutsplit,
  Op2_split, Op2_splitsep, Op2_index,
  Op2_rindex, Op3_substr, Op3_bisschritt, Op3_substr2, Op3_minusplus, Op3_zufall,
  Op3_inside, Op2_verteilen, Op2_then, Op3_if,
  Op3_paths_cyc, Op3_verticols, Op3_onrs, Op3_rename, Op2_ext, Op2_join, Op2_auslesen,
  Op2_tagall, Op3_tagschemes, Op2_untag,
  Op3_tag, Op2_tag, Op3_gibtup, Op2_rename_scheme, Op2_rename_inj, Op2_be, Op2_em, Op3_ebm,
  Op3_mbe, Op2_min2,
  Op2_max2, Op3_seleq, Op2_sel, Op2_sel_minus, Op2_cross, Op2_total, Op2_totalminus,
  Op2_crossminus, Op2_totalhierar, Op2_gibagg,
  Op2_tocollsymbol
};
inline constexpr int oper2_constants = 131;
static_assert(Op2_tocollsymbol == oper2_constants - 1);

// ------------------------------------------------------ operator sequences

enum class operfolge_kind : uint8_t { Opseq_one, Opseq_then };

struct Opseq_node;

// The unary operators of an operator statement: a single operator, or a
// sequence followed by one more operator (that one is applied first, the
// sequence to its result).
class operfolge {
 public:
  explicit operfolge(Rc<const Opseq_node> n) : n_(std::move(n)) {}
  operfolge_kind kind() const;
  const oper1& op() const;
  const operfolge& rest() const;  // Opseq_then only

 private:
  Rc<const Opseq_node> n_;
};

struct Opseq_node : Rc_base {
  Opseq_node(operfolge_kind k, oper1 o, std::optional<operfolge> r)
      : kind(k), op(std::move(o)), rest(std::move(r)) {}
  operfolge_kind kind;
  oper1 op;
  std::optional<operfolge> rest;
};

operfolge Opseq_one(oper1 op);
operfolge Opseq_then(operfolge rest, oper1 op);

// ----------------------------------------------------------- working cells

// Names one working cell of an expression node; 0 names none.
using cell_id = uint64_t;

// A fresh cell id, distinct from every other in the process.
cell_id new_cell();

// The cell values of one run. A cell that was never written reads as the
// default value of its type (an empty stack); callers that need another
// start value pass it on first access.
class ex_cells {
 public:
  template <class T>
  T& get(cell_id id) {
    return get<T>(id, [] { return T{}; });
  }
  template <class T, class Init>
  T& get(cell_id id, Init init) {
    std::any& a = cells_[id];
    if (!a.has_value()) a = T(init());
    T* p = std::any_cast<T>(&a);
    if (p == nullptr) throw Velk::Never("Types: expression cell of another type");
    return *p;
  }
  // The value of a cell, or null when it was never written.
  template <class T>
  const T* find(cell_id id) const {
    const auto it = cells_.find(id);
    return it == cells_.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  void clear() { cells_.clear(); }

 private:
  std::unordered_map<cell_id, std::any> cells_;
};

// A stack of integer counters, one per collection the walk has entered;
// the top (the innermost collection) is the last element.
using int_stack = std::vector<int64_t>;

// ------------------------------------------------------------- expressions

enum class ex_kind : uint8_t {
  Empty_ex, Time_ex,
  Succ1_ex, Succ2_ex, Rpos2_ex, Pos2_ex, Pos_ex, Rpos_ex, Pos22_ex, Rpos22_ex, Vseg_ex,
  Vallsegs_ex, Vtup_ex, Vtup_ex_fast, V_s1_ex, V_recext_ex, Coll_ex, El_type_ex, V_coll_ex,
  V_cse_ex, V2_ex, Generic1_ex, Generic2_ex, Nest_ex, Temp_ex, Save_coll_t, File_ex,
  Files_ex, V_ex, C_ex, If_ex, Dslash_ex, Slash_ex, Tag0_ex, Stroke_ex, Insert_ex,
  Forget_ex, Forget_minus_ex, Velk_infun_ex, Velk_infun2_ex, To_ex, Rand_ex, Name_to_ex,
  Name_rand_ex
};
inline constexpr int ex_kinds = 44;
static_assert(static_cast<int>(ex_kind::Name_rand_ex) == ex_kinds - 1);

struct Ex_node;
struct Tc_node;
enum class tc_kind : uint8_t;

class ex {
 public:
  ex() = default;  // Empty_ex
  explicit ex(Rc<const Ex_node> n) : n_(std::move(n)) {}
  ex_kind kind() const;
  // The record of a block constructor; Never when the node holds another.
  template <class R>
  const R& as() const;
  // Node identity: the same object, not the same content.
  const Ex_node* node() const { return n_.get(); }

  // Builds a node of kind k from its record; Never when k takes another
  // record. Cell fields left at 0 get fresh cells; the generic rebuilders
  // copy a node's record, change its fields and keep its cells.
  template <class R>
  static ex make(ex_kind k, R r);

 private:
  Rc<const Ex_node> n_;
};

// The statement tree; it has no constants, so a default handle is no
// statement at all and must not be printed or run.
class tree_com {
 public:
  tree_com() = default;
  explicit tree_com(Rc<const Tc_node> n) : n_(std::move(n)) {}
  // The constructor; Never for a default handle.
  tc_kind kind() const;
  // Source line of the statement (the first field of every constructor).
  int64_t line() const;
  template <class R>
  const R& as() const;
  const Tc_node* node() const { return n_.get(); }
  bool is_set() const { return static_cast<bool>(n_); }

 private:
  Rc<const Tc_node> n_;
};

// Records of the block constructors of `ex`; several constructors share one.
struct succ1_r {  // Succ1_ex
  mpath path;
  Tabment current;
  cell_id work1 = 0;     // successor scheme
  int64_t step = 0;      // -1, 0 or +1
  cell_id counters = 0;  // int_stack
  cell_id arrays = 0;    // element arrays, one per entered collection
  ex expr;
};
struct succ2_r {  // Succ2_ex
  mpath path;
  Tabment current;
  int64_t number = 0;
  cell_id counters = 0;  // int_stack
  cell_id arrays = 0;
  ex expr;
};
struct pos_r {  // Rpos2_ex, Pos_ex, Rpos_ex, Pos22_ex, Rpos22_ex
  mpath path;
  Tabment current;
  cell_id counters = 0;
  cell_id contents = 0;
};
struct pos2_r {  // Pos2_ex
  mpath path;
  Tabment current;
  cell_id work = 0;
};
struct vseg_r {  // Vseg_ex, Vallsegs_ex, Vtup_ex
  std::vector<mpath> paths;
  Tabment current;
  cell_id contents = 0;
};
struct vtup_fast_r {  // Vtup_ex_fast
  std::vector<mpath> paths;
  Tabment current;
  Tabment work1;
  bool flag = false;
  std::string text;
  cell_id work2 = 0;
};
struct path_cur_r {  // V_s1_ex, V_recext_ex
  mpath path;
  Tabment current;
};
struct coll_r {  // Coll_ex
  collsym coll = Set;
  std::string name;
};
struct el_type_r {  // El_type_ex
  std::string name;
  Tabment current;
};
struct v_coll_r {  // V_coll_ex
  std::pair<collsym, mpath> target;
  Tabment current;
};
struct v_cse_r {  // V_cse_ex
  collsym coll = Set;
  mpath path;
  Tabment current;
  ex expr;
  cell_id work1 = 0;
  cell_id work2 = 0;
};
struct v2_r {  // V2_ex
  Tabment current;
  int64_t number = 0;
};
struct generic1_r {  // Generic1_ex
  ex arg;
  oper1 op = Op1_not;
};
struct generic2_r {  // Generic2_ex
  ex arg1;
  ex arg2;
  oper2 op = Op2_ggt;
};
struct nest_r {  // Nest_ex
  tree_com com;
};
struct temp_r {  // Temp_ex
  bool global = false;
  std::string name;
};
struct save_coll_r {  // Save_coll_t
  cell_id work1 = 0;
  std::vector<Tabment> work2;
};
struct file_r {  // File_ex
  std::string name;
};
struct files_r {  // Files_ex
  std::string first;
  std::string last;
};
struct v_r {  // V_ex
  mpath path;
  Tabment current;
  int64_t number = 0;
};
struct c_r {  // C_ex
  Tabment tbt;
};
struct if_r {  // If_ex: (condition, result) pairs
  std::vector<std::pair<ex, ex>> pairs;
};
struct expr_names_r {  // Dslash_ex, Slash_ex, Forget_ex, Forget_minus_ex
  ex expr;
  std::vector<std::string> names;
};
struct tag0_r {  // Tag0_ex
  ex expr;
  std::string name;
};
struct stroke_r {  // Stroke_ex
  ex expr;
  scheme target;
};
struct insert_r {  // Insert_ex
  ex expr1;
  ex expr2;
};
struct infun_r {  // Velk_infun_ex
  std::string name;
  ex arg;
};
struct infun2_r {  // Velk_infun2_ex
  std::string name;
  ex arg1;
  ex arg2;
};
struct ex3_r {  // To_ex, Rand_ex
  ex expr1;
  ex expr2;
  ex expr3;
};
struct name_ex3_r {  // Name_to_ex, Name_rand_ex
  std::string name;
  ex expr1;
  ex expr2;
  ex expr3;
};

using ex_rec = std::variant<std::monostate, succ1_r, succ2_r, pos_r, pos2_r, vseg_r,
                            vtup_fast_r, path_cur_r, coll_r, el_type_r, v_coll_r, v_cse_r,
                            v2_r, generic1_r, generic2_r, nest_r, temp_r, save_coll_r,
                            file_r, files_r, v_r, c_r, if_r, expr_names_r, tag0_r,
                            stroke_r, insert_r, infun_r, infun2_r, ex3_r, name_ex3_r>;

struct Ex_node : Rc_base {
  Ex_node(ex_kind k, ex_rec r) : kind(k), rec(std::move(r)) {}
  ex_kind kind;
  ex_rec rec;
};

// The variant index of the record that constructor k carries.
size_t ex_rec_index(ex_kind k);

// Gives every cell field of the record that names no cell yet (0) a fresh
// cell; fields copied from an existing node keep that node's cells.
void assign_cells(ex_rec& r);

inline ex_kind ex::kind() const { return n_ ? n_->kind : ex_kind::Empty_ex; }

template <class R>
const R& ex::as() const {
  const R* r = n_ ? std::get_if<R>(&n_->rec) : nullptr;
  if (r == nullptr) throw Velk::Never("Types: expression accessor on wrong constructor");
  return *r;
}

template <class R>
ex ex::make(ex_kind k, R r) {
  ex_rec rec(std::move(r));
  if (rec.index() != ex_rec_index(k))
    throw Velk::Never("Types: expression record does not fit its constructor");
  assign_cells(rec);
  return ex(Velk::make_rc<const Ex_node>(k, std::move(rec)));
}

// The constants and the constructors of `ex`.
inline const ex Empty_ex{};
extern const ex Time_ex;
ex Succ1_ex(succ1_r r);
ex Succ2_ex(succ2_r r);
ex Rpos2_ex(pos_r r);
ex Pos2_ex(pos2_r r);
ex Pos_ex(pos_r r);
ex Rpos_ex(pos_r r);
ex Pos22_ex(pos_r r);
ex Rpos22_ex(pos_r r);
ex Vseg_ex(vseg_r r);
ex Vallsegs_ex(vseg_r r);
ex Vtup_ex(vseg_r r);
ex Vtup_ex_fast(vtup_fast_r r);
ex V_s1_ex(path_cur_r r);
ex V_recext_ex(path_cur_r r);
ex Coll_ex(coll_r r);
ex El_type_ex(el_type_r r);
ex V_coll_ex(v_coll_r r);
ex V_cse_ex(v_cse_r r);
ex V2_ex(v2_r r);
ex Generic1_ex(ex arg, oper1 op);
ex Generic2_ex(ex arg1, ex arg2, oper2 op);
ex Nest_ex(tree_com com);
ex Temp_ex(bool global, std::string name);
ex Save_coll_t(save_coll_r r);
ex File_ex(std::string name);
ex Files_ex(std::string first, std::string last);
ex V_ex(v_r r);
ex C_ex(Tabment t);
ex If_ex(std::vector<std::pair<ex, ex>> pairs);
ex Dslash_ex(expr_names_r r);
ex Slash_ex(expr_names_r r);
ex Tag0_ex(tag0_r r);
ex Stroke_ex(stroke_r r);
ex Insert_ex(insert_r r);
ex Forget_ex(expr_names_r r);
ex Forget_minus_ex(expr_names_r r);
ex Velk_infun_ex(infun_r r);
ex Velk_infun2_ex(infun2_r r);
ex To_ex(ex3_r r);
ex Rand_ex(ex3_r r);
ex Name_to_ex(name_ex3_r r);
ex Name_rand_ex(name_ex3_r r);

// -------------------------------------------------------------- statements

// One parameter item of a restructuring statement: column name, aggregate
// kind and the expression that computes the column.
struct par {
  std::string name;
  Syntax_util::agg agg = Syntax_util::agg::Sum;
  ex expr;
};

enum class tc_kind : uint8_t {
  TC, TCDummy, TCExpr, TCOper, TCOper2, TCBlock, TCDefop, TCWhile, TCIf, TCFor, TCForeach,
  TCStroke, TCExt, TCRecExt, TCRecExtOnr, TCRecExt2, TCInclude, TCSetVar, TCSelection3,
  TCReplace, TCReplace1c, TCRename, TCDslash, TCSlash, TCForget, TCForget_minus, TCTag0,
  TCSum3, TCCnt3, TCAvg3, TCMax3, TCMin3, TCExi3, TCAll3, TCProd3, TCMedian3, TCVarianz3,
  TCStreuung3
};
inline constexpr int tc_kinds = 38;
static_assert(static_cast<int>(tc_kind::TCStreuung3) == tc_kinds - 1);

// Records of the statement constructors; `line` is always the first field.
struct tc_r {  // TC
  int64_t line = 0;
  std::function<Tabment(const Tabment&)> action;
};
struct tc_line_r {  // TCDummy
  int64_t line = 0;
};
struct tc_ex_r {  // TCExpr, TCInclude (the file name), TCSum3 ... TCStreuung3 (the operand)
  int64_t line = 0;
  ex expr;
};
struct tc_oper_r {  // TCOper
  int64_t line = 0;
  operfolge opers;
};
struct tc_oper2_r {  // TCOper2
  int64_t line = 0;
  ex expr;
  oper2 op = Op2_ggt;
};
struct tc_block_r {  // TCBlock
  int64_t line = 0;
  std::vector<tree_com> body;
};
struct tc_defop_r {  // TCDefop
  int64_t line = 0;
  std::string name;
  std::vector<std::string> params;
  tree_com body;
};
struct tc_while_r {  // TCWhile
  int64_t line = 0;
  ex cond;
  tree_com body;
};
struct tc_if_r {  // TCIf
  int64_t line = 0;
  ex cond;
  tree_com then_part;
  std::optional<tree_com> else_part;
};
struct tc_for_r {  // TCFor
  int64_t line = 0;
  tree_com init;
  ex cond;
  tree_com step_part;
  tree_com body;
};
struct tc_foreach_r {  // TCForeach
  int64_t line = 0;
  std::string name;
  ex list;
  tree_com body;
};
struct tc_stroke_r {  // TCStroke
  int64_t line = 0;
  dtd target;
  std::vector<par> parl;
  std::vector<std::string> names;
};
struct tc_ext_r {  // TCExt
  int64_t line = 0;
  ex expr;
  std::vector<mpath> at;
  bool flag = false;
};
struct tc_recext_r {  // TCRecExt, TCRecExtOnr
  int64_t line = 0;
  std::vector<std::string> names;
  ex expr1;
  ex expr2;
  std::vector<std::string> ats;
  bool flag = false;
};
struct tc_recext2_r {  // TCRecExt2
  int64_t line = 0;
  std::vector<std::string> names;
  ex expr1;
  ex expr2;
  ex expr3;
  std::vector<std::string> ats;
  bool flag = false;
};
struct tc_setvar_r {  // TCSetVar
  int64_t line = 0;
  std::string name;
  bool global = false;
  ex expr;
};
struct tc_selection3_r {  // TCSelection3
  int64_t line = 0;
  bool flag = false;
  std::vector<mpath> paths;
  ex cond;
  bool keep = false;  // true: the "mit" form
};
struct tc_replace_r {  // TCReplace
  int64_t line = 0;
  mpath path;
  ex expr;
};
struct tc_replace1c_r {  // TCReplace1c
  int64_t line = 0;
  scheme target;
  ex expr;
};
struct tc_rename_r {  // TCRename
  int64_t line = 0;
  mpath path;
  std::string new_name;
};
struct tc_names_r {  // TCDslash, TCSlash
  int64_t line = 0;
  std::vector<std::string> arg;
};
struct tc_paths_r {  // TCForget, TCForget_minus
  int64_t line = 0;
  std::vector<mpath> paths;
};
struct tc_tag0_r {  // TCTag0
  int64_t line = 0;
  std::string arg;
};

using tc_rec = std::variant<tc_r, tc_line_r, tc_ex_r, tc_oper_r, tc_oper2_r, tc_block_r,
                            tc_defop_r, tc_while_r, tc_if_r, tc_for_r, tc_foreach_r,
                            tc_stroke_r, tc_ext_r, tc_recext_r, tc_recext2_r, tc_setvar_r,
                            tc_selection3_r, tc_replace_r, tc_replace1c_r, tc_rename_r,
                            tc_names_r, tc_paths_r, tc_tag0_r>;

struct Tc_node : Rc_base {
  Tc_node(tc_kind k, tc_rec r) : kind(k), rec(std::move(r)) {}
  tc_kind kind;
  tc_rec rec;
};

// The variant index of the record that constructor k carries.
size_t tc_rec_index(tc_kind k);

// Builds a statement of kind k from its record; Never when k takes another.
template <class R>
tree_com make_tc(tc_kind k, R r) {
  tc_rec rec(std::move(r));
  if (rec.index() != tc_rec_index(k))
    throw Velk::Never("Types: statement record does not fit its constructor");
  return tree_com(Velk::make_rc<const Tc_node>(k, std::move(rec)));
}

inline tc_kind tree_com::kind() const {
  if (!n_) throw Velk::Never("Types: statement handle without a statement");
  return n_->kind;
}

template <class R>
const R& tree_com::as() const {
  const R* r = n_ ? std::get_if<R>(&n_->rec) : nullptr;
  if (r == nullptr) throw Velk::Never("Types: statement accessor on wrong constructor");
  return *r;
}

tree_com TC(tc_r r);
tree_com TCDummy(int64_t line);
tree_com TCExpr(int64_t line, ex expr);
tree_com TCOper(int64_t line, operfolge opers);
tree_com TCOper2(int64_t line, ex expr, oper2 op);
tree_com TCBlock(int64_t line, std::vector<tree_com> body);
tree_com TCDefop(tc_defop_r r);
tree_com TCWhile(tc_while_r r);
tree_com TCIf(tc_if_r r);
tree_com TCFor(tc_for_r r);
tree_com TCForeach(tc_foreach_r r);
tree_com TCStroke(tc_stroke_r r);
tree_com TCExt(tc_ext_r r);
tree_com TCRecExt(tc_recext_r r);
tree_com TCRecExtOnr(tc_recext_r r);
tree_com TCRecExt2(tc_recext2_r r);
tree_com TCInclude(int64_t line, ex file);
tree_com TCSetVar(tc_setvar_r r);
tree_com TCSelection3(tc_selection3_r r);
tree_com TCReplace(tc_replace_r r);
tree_com TCReplace1c(tc_replace1c_r r);
tree_com TCRename(tc_rename_r r);
tree_com TCDslash(tc_names_r r);
tree_com TCSlash(tc_names_r r);
tree_com TCForget(tc_paths_r r);
tree_com TCForget_minus(tc_paths_r r);
tree_com TCTag0(tc_tag0_r r);
tree_com TCSum3(int64_t line, ex arg);
tree_com TCCnt3(int64_t line, ex arg);
tree_com TCAvg3(int64_t line, ex arg);
tree_com TCMax3(int64_t line, ex arg);
tree_com TCMin3(int64_t line, ex arg);
tree_com TCExi3(int64_t line, ex arg);
tree_com TCAll3(int64_t line, ex arg);
tree_com TCProd3(int64_t line, ex arg);
tree_com TCMedian3(int64_t line, ex arg);
tree_com TCVarianz3(int64_t line, ex arg);
tree_com TCStreuung3(int64_t line, ex arg);

}  // namespace Syntax
