// Expression engine: binding at rows of cells by the places of their form
// (see row_binding.hpp). The places are found by the binder's own search
// (Occ::place_rec_v), so they are the ones occupy_ex binds.
#include "expression/row_binding.hpp"
#include "expression/row_condition.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/scheme/path_expr.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/util/depth_guard.hpp"
#include "expression/expression.hpp"
#include "expression/occupy_ctx.hpp"

namespace Expression {

using namespace Types;
using namespace Syntax;

namespace {

// Forms of rows kept per binding; a table of more forms binds the rest the
// ordinary way.
constexpr size_t max_plans = 8;

bool is_generator(oper2 op) { return op == Op3_zufall || op == Op3_bisschritt || op == Op2_bis; }

// The most values of a tagged tuple that a row's form holds.
constexpr size_t max_tuple_part = 16;

// A tuple of values only.
bool value_tuple(const Tabment& x) {
  if (x.kind() != tbt_kind::Tuple_t) return false;
  const auto& m = x.tuple();
  if (m.size() == 0 || m.size() > max_tuple_part) return false;
  for (const Tabment& v : m)
    if (v.kind() != tbt_kind::El_tab) return false;
  return true;
}

}  // namespace

// A part of a row of cells: a value, a tag over a value or, where the
// binding takes them, a tag over a tuple of values.
bool Row_binding::cell(const Tabment& x) const {
  if (x.kind() == tbt_kind::El_tab) return true;
  if (x.kind() != tbt_kind::Tag0) return false;
  const Tabment& v = x.tag_tbt();
  return v.kind() == tbt_kind::El_tab || (tagged_tuples_ && value_tuple(v));
}

// The value under a part's tag has the form f.
bool Row_binding::same_form(const part_form& f, const Tabment& v) {
  if (!f.tuple) return v.kind() == tbt_kind::El_tab && v.el().kind() == f.kind;
  if (v.kind() != tbt_kind::Tuple_t) return false;
  const auto& m = v.tuple();
  if (m.size() != f.inner.size()) return false;
  for (size_t j = 0; j < m.size(); ++j)
    if (m[j].kind() != tbt_kind::El_tab || m[j].el().kind() != f.inner[j]) return false;
  return true;
}

Row_binding::Row_binding(const env& env, const std::optional<dtd>& d, opentags& o, Bind_memo& memo,
                         const ex& e, bool tagged_tuples)
    : env_(env), d_(d), o_(o), memo_(memo), e_(e), tagged_tuples_(tagged_tuples) {
  usable_ = d_.has_value() && compile(e_, 1);
  if (!usable_) return;
  program_.mark_arithmetic();
  find_comparison();
  for (const ex& x : leaf_ex_) {
    const v_r& r = x.as<v_r>();
    given_.push_back(&r.current);
    const bool top = Scheme_util::get_leaf_from_mpath(r.path) == "TABMENT";
    searched_.push_back(r.number == 0 && !top);
    whole_row_.push_back(r.number == 0 && top && r.current.kind() == tbt_kind::Empty_t);
  }
}

// The program in the evaluator's order; false for a node it does not take,
// and for an expression deeper than the one depth guard allows (left to the
// ordinary way).
bool Row_binding::compile(const ex& x, size_t depth) {
  if (Depth_guard::too_deep(static_cast<int>(depth))) return false;
  leaf_program::step s;
  switch (x.kind()) {
    case ex_kind::V_ex:
      s.kind = leaf_program::step_kind::Leaf;
      s.leaf = leaf_ex_.size();
      leaf_ex_.push_back(x);
      break;
    case ex_kind::C_ex:
      s.kind = leaf_program::step_kind::Constant;
      s.constant = x.as<c_r>().tbt;
      break;
    case ex_kind::Generic1_ex: {
      const generic1_r& r = x.as<generic1_r>();
      if (r.op.is_funname() || is_format_op(r.op) || !compile(r.arg, depth + 1)) return false;
      s.kind = leaf_program::step_kind::Unary;
      s.op1 = r.op;
      break;
    }
    case ex_kind::Generic2_ex: {
      const generic2_r& r = x.as<generic2_r>();
      if (is_generator(r.op) || !compile(r.arg2, depth + 1) || !compile(r.arg1, depth + 1))
        return false;
      s.kind = leaf_program::step_kind::Binary;
      s.op2 = r.op;
      break;
    }
    default:
      return false;
  }
  program_.steps.push_back(std::move(s));
  return true;
}

void leaf_program::mark_arithmetic() {
  bool op = false;
  arithmetic = std::all_of(steps.begin(), steps.end(), [&](const step& s) {
    if (s.kind != step_kind::Binary) return s.kind != step_kind::Unary;
    op = true;
    return s.op2 == Op2_plus || s.op2 == Op2_minus || s.op2 == Op2_mult;
  });
  arithmetic = arithmetic && op;
}

bool Row_binding::matches(const plan& p, const Tabment& row) const {
  const auto& parts = row.tuple();
  if (parts.size() != p.form.size()) return false;
  // A row of tags whose names are numbered, as the plan's are: the same
  // names are the same numbers (a text has one number).
  const Tabment* elems = nullptr;
  const uint16_t* nos = nullptr;
  if (!p.numbers.empty() && row.tag_row_parts(elems, nos)) {
    const size_t n = p.numbers.size();
    // The plan's numbers hold no 0: the same numbers are the same names.
    if (std::memcmp(nos, p.numbers.data(), n * sizeof(uint16_t)) == 0) {
      const value_kind* const kinds = p.kinds.data();
      for (size_t i = 0; i < n; ++i)
        if (elems[i].kind() != tbt_kind::El_tab || elems[i].el().kind() != kinds[i]) return false;
      return true;
    }
    if (std::find(nos, nos + n, 0) == nos + n) return false;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const Tabment& x = parts[i];
    const part_form& f = p.form[i];
    if (f.tagged) {
      if (x.kind() != tbt_kind::Tag0) return false;
      const Tabment& v = x.tag_tbt();
      // A tag over a value (the common cell) is told here, without a call.
      if (f.tuple ? !same_form(f, v) : v.kind() != tbt_kind::El_tab || v.el().kind() != f.kind) return false;
      const std::string& n = x.tag_name();
      if (&n != f.name_at && n != f.name) return false;
    } else if (x.kind() != tbt_kind::El_tab || x.el().kind() != f.kind) {
      return false;
    }
  }
  return true;
}

namespace {

// The place of h among the members of the tuple t is, or that lies under
// t's tag.
std::optional<uint32_t> member_at(const Tabment& t, const Tabment* h) {
  const Tabment& v = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (v.kind() != tbt_kind::Tuple_t) return std::nullopt;
  const auto& m = v.tuple();
  for (size_t j = 0; j < m.size(); ++j)
    if (h == &m[j]) return static_cast<uint32_t>(j);
  return std::nullopt;
}

// The member j of the tuple under the tag of the part x.
const Tabment& member_of(const Tabment& x, uint32_t j) { return x.tag_tbt().tuple()[j]; }

}  // namespace

// Where the binder's search for leaf k, at t (the row or a part of it),
// lands: nothing to bind, a part of the row or the value in it, or t
// itself; nothing when it lands elsewhere.
std::optional<Row_binding::place> Row_binding::search(size_t k, const Tabment& row, const Tabment& t,
                                                      bool at_row_level) {
  Occ::Ctx c(env_, d_, o_, t, &memo_);
  const Tabment* h = Occ::place_rec_v(c, leaf_ex_[k], t);
  if (h == nullptr) return place{};
  const auto& parts = row.tuple();
  if (!at_row_level) {
    if (h == &t) return place{at::Part, 0};
    if (t.kind() == tbt_kind::Tag0 && h == &t.tag_tbt()) return place{at::Value, 0};
    const std::optional<uint32_t> j = member_at(t, h);
    if (j) return place{at::Member, 0, *j};
    return std::nullopt;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (h == &parts[i]) return place{at::Part, static_cast<uint32_t>(i)};
    if (parts[i].kind() == tbt_kind::Tag0 && h == &parts[i].tag_tbt())
      return place{at::Value, static_cast<uint32_t>(i)};
    const std::optional<uint32_t> j = member_at(parts[i], h);
    if (j) return place{at::Member, static_cast<uint32_t>(i), *j};
  }
  return std::nullopt;
}

const Row_binding::plan& Row_binding::learn(const Tabment& row) {
  const auto& parts = row.tuple();
  plan p;
  for (const Tabment& x : parts) {
    part_form f;
    f.tagged = x.kind() == tbt_kind::Tag0;
    if (f.tagged) {
      f.name_at = &x.tag_name();
      f.name = x.tag_name();
    }
    const Tabment& v = f.tagged ? x.tag_tbt() : x;
    f.tuple = v.kind() == tbt_kind::Tuple_t;
    if (f.tuple)
      for (const Tabment& m : v.tuple()) f.inner.push_back(m.el().kind());
    else
      f.kind = v.el().kind();
    p.form.push_back(std::move(f));
  }
  const Tabment* elems = nullptr;
  const uint16_t* nos = nullptr;
  if (row.tag_row_parts(elems, nos) && std::find(nos, nos + parts.size(), 0) == nos + parts.size() &&
      std::all_of(p.form.begin(), p.form.end(), [](const part_form& f) { return f.tagged && !f.tuple; })) {
    p.numbers.assign(nos, nos + parts.size());
    for (const part_form& f : p.form) p.kinds.push_back(f.kind);
  }
  const size_t n = leaf_ex_.size();
  p.row.resize(n);
  p.part.assign(parts.size(), std::vector<place>(n));
  p.value.assign(parts.size(), std::vector<place>(n));
  p.member.resize(parts.size());
  for (size_t i = 0; i < parts.size(); ++i)
    if (p.form[i].tuple) p.member[i].assign(p.form[i].inner.size(), std::vector<place>(n));
  p.usable = true;
  try {
    find_places(row, p);
  } catch (const Velk::Exn&) {
    // The ordinary binding meets the failure again where it is due.
    p.usable = false;
  }
  if (p.usable) {
    p.member_binds.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
      for (const std::vector<place>& w : p.member[i])
        p.member_binds[i].push_back(
            std::any_of(w.begin(), w.end(), [](const place& q) { return q.where == at::Part; }) ? 1 : 0);
    p.through.assign(parts.size(), p.row);
    for (size_t i = 0; i < parts.size(); ++i)
      for (size_t k = 0; k < n; ++k) {
        const place& w = p.part[i][k];
        if (w.where == at::Part || w.where == at::Value || w.where == at::Member)
          p.through[i][k] = place{w.where, static_cast<uint32_t>(i), w.member};
      }
    // The bindings at the value of a tagged part and at the members of a
    // tuple there, each bound on from the one above it, as places of the row.
    p.value_through = p.through;
    p.member_through.resize(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!p.form[i].tagged) continue;
      for (size_t k = 0; k < n; ++k) {
        const place& w = p.value[i][k];
        if (w.where == at::Part) p.value_through[i][k] = place{at::Value, static_cast<uint32_t>(i)};
        if (w.where == at::Member) p.value_through[i][k] = place{at::Member, static_cast<uint32_t>(i), w.member};
      }
      p.member_through[i].assign(p.member[i].size(), p.value_through[i]);
      for (size_t j = 0; j < p.member[i].size(); ++j)
        for (size_t k = 0; k < n; ++k)
          if (p.member[i][j][k].where == at::Part)
            p.member_through[i][j][k] = place{at::Member, static_cast<uint32_t>(i), static_cast<uint32_t>(j)};
    }
  }
  plans_.push_back(std::move(p));
  return plans_.back();
}

void Row_binding::find_places(const Tabment& row, plan& p) {
  const auto& parts = row.tuple();
  const size_t n = leaf_ex_.size();
  for (size_t k = 0; k < n && p.usable; ++k) {
    if (whole_row_[k]) p.row[k] = place{at::Row, 0};
    if (!searched_[k]) continue;
    const std::optional<place> r = search(k, row, row, true);
    p.usable = r.has_value();
    if (!r) break;
    p.row[k] = *r;
    for (size_t i = 0; i < parts.size() && p.usable; ++i) {
      const std::optional<place> q = search(k, row, parts[i], false);
      p.usable = q.has_value();
      if (!q) break;
      p.part[i][k] = *q;
      if (parts[i].kind() != tbt_kind::Tag0) continue;
      // The walks open the tag before they bind at its value and at the
      // members of a tuple there.
      o_.push_back(parts[i].tag_name());
      try {
        const std::optional<place> v = search(k, row, parts[i].tag_tbt(), false);
        // At a value the search binds the value itself, a member of a
        // tuple, or nothing; at a member, the member or nothing.
        p.usable = v.has_value() && v->where != at::Value;
        if (p.usable) p.value[i][k] = *v;
        for (size_t j = 0; j < p.member[i].size() && p.usable; ++j) {
          const std::optional<place> m = search(k, row, member_of(parts[i], static_cast<uint32_t>(j)), false);
          p.usable = m.has_value() && (m->where == at::Keep || m->where == at::Part);
          if (p.usable) p.member[i][j][k] = *m;
        }
      } catch (...) {
        o_.pop_back();
        throw;
      }
      o_.pop_back();
    }
  }
}

bool Row_binding::at_row_form(const Tabment& row) {
  cur_ = nullptr;
  if (!usable_ || row.kind() != tbt_kind::Tuple_t) return false;
  const auto& parts = row.tuple();
  if (parts.empty()) return false;
  // A row that matches a known form is a row of cells.
  const plan* p = nullptr;
  if (one_form_ && plans_.size() == 1 && parts.size() == plans_.front().form.size())
    p = &plans_.front();
  else
    for (const plan& q : plans_)
      if (matches(q, row)) {
        p = &q;
        break;
      }
  if (p == nullptr) {
    for (const Tabment& x : parts)
      if (!cell(x)) return false;
    if (plans_.size() >= max_plans) return false;
    p = &learn(row);
  }
  if (!p->usable) return false;
  cur_ = p;
  return true;
}

// The handle the place w names in the row, or given where it names none.
inline const Tabment* Row_binding::placed(const place& w, const Tabment& row, const Tabment* given) {
  const auto& parts = row.tuple();
  switch (w.where) {
    case at::Keep: return given;
    case at::Part: return &parts[w.part];
    case at::Value: return &parts[w.part].tag_tbt();
    case at::Row: return &row;
    case at::Member: return &member_of(parts[w.part], w.member);
  }
  return given;
}

void Row_binding::row_leaves(const Tabment& row, leaves& out) const {
  const std::vector<place>& w = cur_->row;
  out.resize(given_.size());
  for (size_t k = 0; k < given_.size(); ++k) out[k] = placed(w[k], row, given_[k]);
}

void Row_binding::at_row_part(const Tabment& row, size_t i, leaves& out) const {
  const std::vector<place>& w = cur_->through[i];
  out.resize(given_.size());
  for (size_t k = 0; k < given_.size(); ++k) out[k] = placed(w[k], row, given_[k]);
}

const std::vector<Row_binding::place>& Row_binding::places_of(const spot& s) const {
  switch (s.at) {
    case spot::level::Row: return cur_->row;
    case spot::level::Part: return cur_->through[s.part];
    case spot::level::Value: return cur_->value_through[s.part];
    case spot::level::Member: return cur_->member_through[s.part][s.member];
  }
  return cur_->row;
}

void Row_binding::at_spot(const Tabment& row, const spot& s, leaves& out) const {
  const std::vector<place>& w = places_of(s);
  out.resize(given_.size());
  for (size_t k = 0; k < given_.size(); ++k) out[k] = placed(w[k], row, given_[k]);
}

bool Row_binding::same_places(const spot& a, const spot& b) const {
  const std::vector<place>& x = places_of(a);
  const std::vector<place>& y = places_of(b);
  for (size_t k = 0; k < x.size(); ++k) {
    if (x[k].where != y[k].where) return false;
    if (x[k].where != at::Keep && x[k].where != at::Row &&
        (x[k].part != y[k].part || (x[k].where == at::Member && x[k].member != y[k].member)))
      return false;
  }
  return true;
}

bool Row_binding::at_row(const Tabment& row, leaves& out) {
  // at_row_form and row_leaves in one (the way of every row of a
  // selection and of the columns of a table).
  if (!at_row_form(row)) return false;
  row_leaves(row, out);
  return true;
}

void Row_binding::at_part(const Tabment& row, size_t i, const leaves& in, leaves& out) const {
  const Tabment& x = row.tuple()[i];
  const std::vector<place>& w = cur_->part[i];
  out.resize(in.size());
  for (size_t k = 0; k < in.size(); ++k) {
    switch (w[k].where) {
      case at::Part: out[k] = &x; break;
      case at::Value: out[k] = &x.tag_tbt(); break;
      case at::Member: out[k] = &member_of(x, w[k].member); break;
      default: out[k] = in[k]; break;
    }
  }
}

void Row_binding::at_value(const Tabment& row, size_t i, const leaves& in, leaves& out) const {
  const Tabment& v = row.tuple()[i].tag_tbt();
  const std::vector<place>& w = cur_->value[i];
  out.resize(in.size());
  for (size_t k = 0; k < in.size(); ++k) {
    switch (w[k].where) {
      case at::Part: out[k] = &v; break;
      case at::Member: out[k] = &v.tuple()[w[k].member]; break;
      default: out[k] = in[k]; break;
    }
  }
}

void Row_binding::at_member(const Tabment& m, size_t i, size_t j, const leaves& in, leaves& out) const {
  const std::vector<place>& w = cur_->member[i][j];
  out.resize(in.size());
  for (size_t k = 0; k < in.size(); ++k) out[k] = w[k].where == at::Part ? &m : in[k];
}

bool Row_binding::member_binds(size_t i, size_t j) const { return cur_->member_binds[i][j] != 0; }


Tabment Row_binding::value(const leaves& l) const {
  return val_leaf_program(env_, program_, l.data(), stack_);
}

bool Row_binding::cell_int(const leaves& l, Strint::t& sum) const {
  const std::vector<leaf_program::step>& s = program_.steps;
  // a + b: b's leaf comes first, a's second.
  return s.size() == 3 && s[0].kind == leaf_program::step_kind::Leaf &&
         s[1].kind == leaf_program::step_kind::Leaf && s[2].kind == leaf_program::step_kind::Binary &&
         s[2].op2 == Op2_plus && Tab_oper::plus_int_cells_sum(*l[s[1].leaf], *l[s[0].leaf], sum);
}

namespace {

// The value of a single value alone or under one tag, else null.
const value* tagged_value(const Tabment& t) {
  const Tabment& v = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  return v.kind() == tbt_kind::El_tab ? &v.el() : nullptr;
}

// A number of a float comparison: a float, or an integer that a double
// holds exactly (is_float false then); false for every other value.
bool float_side(const value& x, value_kind k, double& d, bool& is_float) {
  if (k == value_kind::Float_v) {
    d = x.as_float();
    is_float = true;
    return true;
  }
  int64_t n = 0;
  constexpr int64_t exact = int64_t{1} << 53;
  if (k != value_kind::Int_v || !Strint::inline_value(x.as_int(), n) || n < -exact || n > exact) return false;
  d = static_cast<double>(n);
  is_float = false;
  return true;
}

}  // namespace

namespace {

// One operand of a comparison at steps [i, ...): a leaf, a constant, or a
// leaf's member at a constant position from 1 on (`leaf nth k`: the
// position's step, the leaf's, the operator's). i moves past it.
bool comparison_operand(const std::vector<leaf_program::step>& s, size_t& i, bool& is_leaf, size_t& leaf,
                        const Types::Tabment*& constant, int64_t& nth) {
  using k = leaf_program::step_kind;
  if (i >= s.size()) return false;
  nth = 0;
  if (i + 2 < s.size() && s[i].kind == k::Constant && s[i + 1].kind == k::Leaf && s[i + 2].kind == k::Binary &&
      s[i + 2].op2 == Op2_nth) {
    // The position as the operator reads it (a whole number under one
    // tag at most); one it would refuse, or one from the end, is left to it.
    const Tabment& p = s[i].constant;
    const Tabment& x = p.kind() == tbt_kind::Tag0 ? p.tag_tbt() : p;
    int64_t n = 0;
    if (x.kind() != tbt_kind::El_tab || x.el().kind() != value_kind::Int_v || !Strint::inline_value(x.el().as_int(), n) ||
        n < 1)
      return false;
    is_leaf = true;
    leaf = s[i + 1].leaf;
    nth = n;
    i += 3;
    return true;
  }
  if (s[i].kind == k::Leaf) {
    is_leaf = true;
    leaf = s[i].leaf;
  } else if (s[i].kind == k::Constant) {
    is_leaf = false;
    constant = &s[i].constant;
  } else {
    return false;
  }
  ++i;
  return true;
}

}  // namespace

void Row_binding::find_comparison() {
  const std::vector<leaf_program::step>& s = program_.steps;
  comparison_shape c;
  // The second operand's steps come first.
  size_t i = 0;
  const Tabment* first_constant = nullptr;
  const Tabment* second_constant = nullptr;
  if (!comparison_operand(s, i, c.second_leaf, c.second, second_constant, c.second_nth) ||
      !comparison_operand(s, i, c.first_leaf, c.first, first_constant, c.first_nth) || i + 1 != s.size() ||
      s[i].kind != leaf_program::step_kind::Binary || !Row_condition::is_comparison(s[i].op2))
    return;
  c.op = s[i].op2;
  c.ordered = c.op == Op2_lt || c.op == Op2_gt || c.op == Op2_le || c.op == Op2_ge;
  // The constants lie in the program's steps, which stay where they are.
  c.first_value = c.first_leaf ? nullptr : tagged_value(*first_constant);
  c.second_value = c.second_leaf ? nullptr : tagged_value(*second_constant);
  c.usable = true;
  comparison_ = c;
}

const Tabment* Row_binding::operand_member(const Tabment& x, int64_t k) {
  const Tabment* t = &x;
  while (t->kind() == tbt_kind::Tag0 || t->kind() == tbt_kind::Alternate_t)
    t = t->kind() == tbt_kind::Tag0 ? &t->tag_tbt() : &t->alt_tbt();
  if (t->kind() != tbt_kind::Tuple_t) return nullptr;
  const auto& m = t->tuple();
  if (k > static_cast<int64_t>(m.size())) return nullptr;
  return &m[static_cast<size_t>(k - 1)];
}

bool Row_binding::number_comparison(const leaves& l, bool& truth) const {
  const comparison_shape& c = comparison_;
  if (!c.usable) return false;
  const auto operand = [](const Tabment* t, int64_t nth) -> const Types::value* {
    if (nth != 0 && (t = operand_member(*t, nth)) == nullptr) return nullptr;
    return tagged_value(*t);
  };
  const Types::value* const a = c.first_leaf ? operand(l[c.first], c.first_nth) : c.first_value;
  const Types::value* const b = c.second_leaf ? operand(l[c.second], c.second_nth) : c.second_value;
  return compare_values(a, b, truth);
}

Row_binding::operands Row_binding::operands_at(const spot& s) const {
  const std::vector<place>& w = places_of(s);
  const comparison_shape& c = comparison_;
  operands o;
  if (c.first_leaf) o.first = w[c.first];
  if (c.second_leaf) o.second = w[c.second];
  return o;
}

bool Row_binding::row_binds_as_given(const Tabment& row) const {
  const place* const w = cur_->row.data();
  const size_t n = given_.size();
  for (size_t k = 0; k < n; ++k) {
    if (w[k].where == at::Keep) continue;
    const Tabment* t = nullptr;
    switch (w[k].where) {
      case at::Part: t = &row.tuple()[w[k].part]; break;
      case at::Value: t = &row.tuple()[w[k].part].tag_tbt(); break;
      case at::Member: t = &row.tuple()[w[k].part].tag_tbt().tuple()[w[k].member]; break;
      default: t = &row; break;
    }
    if (t->node() != given_[k]->node()) return false;
  }
  return true;
}

bool Row_binding::compare_values(const Types::value* a, const Types::value* b, bool& truth) const {
  const comparison_shape& c = comparison_;
  if (a == nullptr || b == nullptr) return false;
  const value_kind ka = a->kind(), kb = b->kind();
  if (ka == value_kind::Int_v && kb == value_kind::Int_v) {
    // The comparison operators and the equality compare two integers by
    // their values, below their tags: two held inline by the machine's own
    // comparison.
    int64_t x = 0, y = 0;
    if (Strint::inline_value(a->as_int(), x) && Strint::inline_value(b->as_int(), y)) {
      truth = Row_condition::holds(c.op, x < y ? -1 : x > y ? 1 : 0);
      return true;
    }
    truth = Row_condition::holds(c.op, Strint::compare(a->as_int(), b->as_int()));
    return true;
  }
  if (!c.ordered) return false;
  double x = 0, y = 0;
  bool fx = false, fy = false;
  if (!float_side(*a, ka, x, fx) || !float_side(*b, kb, y, fy)) return false;
  // A float beside a float or an integer a double holds exactly: the order
  // of the two doubles, NaN before every number and equal to NaN.
  const bool nx = std::isnan(x), ny = std::isnan(y);
  const int order = nx || ny ? (nx && ny ? 0 : (nx ? -1 : 1)) : (x < y ? -1 : (x > y ? 1 : 0));
  truth = Row_condition::holds(c.op, order);
  return true;
}

Tabment Row_binding::cell_value(const leaves& l) const {
  Strint::t sum;
  if (cell_int(l, sum)) return El_tab(Int_v(std::move(sum)));
  return val_leaf_program(env_, program_, l.data(), stack_, true);
}

bool Row_binding::cell_float(const leaves& l, double& f, Tabment& v) const {
  // A float of + - * is worked out on the doubles alone (before the sum of
  // two integers, which makes no float).
  if (program_.arithmetic && float_of_program(program_, l.data(), f)) return true;
  Strint::t sum;
  if (cell_int(l, sum)) {
    v = El_tab(Int_v(std::move(sum)));
    return false;
  }
  std::optional<double> g;
  v = val_leaf_program(env_, program_, l.data(), stack_, true, &g);
  if (!g) return false;
  f = *g;
  return true;
}

}  // namespace Expression
