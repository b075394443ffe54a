// Expression engine: the walk of a collection element by element.
//
// While an engine walks a collection, the position, segment and successor
// variables of its expression keep one entry per open collection on their
// walk stacks (in the run's expression cells). The bracketing opens the
// entries when the walk enters a collection and closes them when it leaves;
// everything that needs the whole collection (its elements, the values of a
// path, their count, the run pairs) is worked out once, at the entry, so
// that binding one element costs a few stack operations.
//
// Binding moves a variable one element on only when the element it is bound
// to is the very next element of its collection (the same object, not an
// equal one), so two equal elements of a bag are two steps and binding the
// same element again changes nothing.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/forget.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"
#include "expression/occupy_ctx.hpp"

namespace Expression {

using Syntax::ex;
using Syntax::ex_kind;
using Types::tbt_kind;
using Types::Tabment;

namespace {

constexpr const char* source = "expression/walk";

Tabment zahl(int64_t n) {
  return Types::El_tab(Types::Int_v(Strint::strint_of_string(std::to_string(n))));
}

bool proper(const Tabment& c) {
  return c.kind() == tbt_kind::Coll_t && c.coll_sym() != Types::S1;
}

// The elements of collection contents in the order a walk visits them:
// lists in order, trees ascending, the "minus" trees descending (the order
// of their first element and the contents without it).
std::vector<Tabment> walk_order(const Types::tabc& c) {
  std::vector<Tabment> out;
  switch (c.kind()) {
    case Types::tabc_kind::Empty_c: break;
    case Types::tabc_kind::One_c: out.push_back(c.one()); break;
    case Types::tabc_kind::List_c: out = c.list().elems; break;
    case Types::tabc_kind::Tree_c: {
      const Types::ctree& r = c.tree();
      out.reserve(static_cast<size_t>(std::max<int64_t>(r.count, 0)));
      const auto add = [&out](const Tabment& x) { out.push_back(x); };
      if (r.cs == Types::collsym::Set_minus || r.cs == Types::collsym::Bag_minus)
        Tab_tree::iter_rev(add, r.tree);
      else
        Tab_tree::iter(add, r.tree);
      break;
    }
  }
  return out;
}


// f on every walk variable the bracketing reaches in e: through unary and
// binary operators (the first operand first) and the expressions of nested
// statements; no other operand is searched, nor the offset expression of a
// successor variable.
template <class F>
void each_walk_variable(const ex& e, F& f, int level) {
  Types::check_depth(level, "ex_helper_start");
  if (is_walk_variable(e.kind())) {
    f(e);
    return;
  }
  switch (e.kind()) {
    case ex_kind::Generic1_ex: each_walk_variable(e.as<Syntax::generic1_r>().arg, f, level + 1); return;
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<Syntax::generic2_r>();
      each_walk_variable(r.arg1, f, level + 1);
      each_walk_variable(r.arg2, f, level + 1);
      return;
    }
    case ex_kind::Nest_ex:
      touch_all_exprs(
          [&](const ex& x) {
            each_walk_variable(x, f, level + 1);
            return x;
          },
          e.as<Syntax::nest_r>().com);
      return;
    default:
      return;
  }
}

// ------------------------------------------------------- collected values

// The values the leaf names in one element, in the order met: values whose
// base type is the name, and tagged elements of that name (not searched
// further); only an S1 collection of one element is entered.
void add_me(const Tabment& x, const std::string& name, std::vector<Tabment>& out, int level) {
  Types::check_depth(level, "succ_helper");
  switch (x.kind()) {
    case tbt_kind::Empty_t: return;
    case tbt_kind::El_tab:
      if (Types_util::type_v(x.el()) == name) out.push_back(x);
      return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : x.tuple()) add_me(c, name, out, level + 1);
      return;
    case tbt_kind::Coll_t:
      if (x.coll_sym() == Types::S1 && x.coll_contents().kind() == Types::tabc_kind::One_c)
        add_me(x.coll_contents().one(), name, out, level + 1);
      return;
    case tbt_kind::Alternate_t: add_me(x.alt_tbt(), name, out, level + 1); return;
    case tbt_kind::Tag0:
      if (x.tag_name() == name)
        out.push_back(x);
      else
        add_me(x.tag_tbt(), name, out, level + 1);
      return;
  }
}

// How many values the leaf names in one element; unlike add_me, a tagged
// element of the name is searched as well, so tags of that name nested in
// it count too.
int64_t count_me(const Tabment& x, const std::string& name, int level) {
  Types::check_depth(level, "count_helper");
  switch (x.kind()) {
    case tbt_kind::Empty_t: return 0;
    case tbt_kind::El_tab: return Types_util::type_v(x.el()) == name ? 1 : 0;
    case tbt_kind::Tuple_t: {
      int64_t n = 0;
      for (const Tabment& c : x.tuple()) n += count_me(c, name, level + 1);
      return n;
    }
    case tbt_kind::Coll_t:
      if (x.coll_sym() == Types::S1 && x.coll_contents().kind() == Types::tabc_kind::One_c)
        return count_me(x.coll_contents().one(), name, level + 1);
      return 0;
    case tbt_kind::Alternate_t: return count_me(x.alt_tbt(), name, level + 1);
    case tbt_kind::Tag0:
      return (x.tag_name() == name ? 1 : 0) + count_me(x.tag_tbt(), name, level + 1);
  }
  return 0;
}

// ---------------------------------------------------------- stack access

template <class T>
T& stack(Syntax::ex_cells& cells, Syntax::cell_id id) {
  return cells.get<T>(id);
}

template <class T>
void pop(Syntax::ex_cells& cells, Syntax::cell_id id) {
  T& s = cells.get<T>(id);
  if (s.empty()) Raise::tl();
  s.pop_back();
}

template <class T>
void cut_stack(Syntax::ex_cells& cells, Syntax::cell_id id, size_t n) {
  T& s = cells.get<T>(id);
  if (s.size() > n) s.erase(s.begin() + static_cast<std::ptrdiff_t>(n), s.end());
}

template <class T>
Walk_bracket::mark mark_of(Syntax::ex_cells& cells, Syntax::cell_id id) {
  return {id, cells.get<T>(id).size(), &cut_stack<T>};
}

// ------------------------------------------------------------- opening

// Opens the entries of one collection on the stacks of the variables met.
class Opener {
 public:
  Opener(Syntax::ex_cells& cells, const Tabment& coll, opentags& o, const Types::dtd& d)
      : cells_(cells), coll_(coll), o_(o), d_(d) {}

  void operator()(const ex& e) {
    switch (e.kind()) {
      case ex_kind::Succ1_ex: succ1(e.as<Syntax::succ1_r>()); return;
      case ex_kind::Succ2_ex: succ2(e.as<Syntax::succ2_r>()); return;
      case ex_kind::Rpos2_ex: rpos2(e.as<Syntax::pos_r>()); return;
      case ex_kind::Pos2_ex: stack<Syntax::int_stack>(cells_, e.as<Syntax::pos2_r>().work).push_back(0); return;
      case ex_kind::Pos_ex: pos(e.as<Syntax::pos_r>()); return;
      case ex_kind::Rpos_ex: rpos(e.as<Syntax::pos_r>()); return;
      case ex_kind::Pos22_ex: pos22(e.as<Syntax::pos_r>()); return;
      case ex_kind::Rpos22_ex: rpos22(e.as<Syntax::pos_r>()); return;
      case ex_kind::Vseg_ex:
      case ex_kind::Vallsegs_ex:
      case ex_kind::Vtup_ex: {
        const auto& r = e.as<Syntax::vseg_r>();
        segment(r.paths, r.contents);
        return;
      }
      case ex_kind::Vtup_ex_fast: {
        const auto& r = e.as<Syntax::vtup_fast_r>();
        segment(r.paths, r.work2);
        return;
      }
      default: return;
    }
  }

 private:
  void need_proper() const {
    if (!proper(coll_)) Types::assert_failure(source);
  }
  bool holds(const Types::mpath& p) {
    return Scheme_util::is_comp2_dtd_mpath(o_, p, d_, coll_.coll_scheme());
  }
  bool holds_any(const std::vector<Types::mpath>& paths) {
    for (const Types::mpath& p : paths)
      if (holds(p)) return true;
    return false;
  }
  const std::vector<Tabment>& elements() {
    if (!elements_) elements_ = walk_order(coll_.coll_contents());
    return *elements_;
  }
  walk_rest rest(bool applies) { return applies ? walk_rest{elements(), 0} : walk_rest{}; }
  std::vector<Tabment>& arrays_push(Syntax::cell_id id, std::vector<Tabment> a) {
    auto& s = stack<elem_stack>(cells_, id);
    s.push_back(std::move(a));
    return s.back();
  }

  void succ1(const Syntax::succ1_r& r) {
    need_proper();
    stack<Syntax::int_stack>(cells_, r.counters).push_back(0);
    arrays_push(r.arrays, holds(r.path) ? elements() : std::vector<Tabment>{Types::Empty_t});
  }
  void succ2(const Syntax::succ2_r& r) {
    stack<Syntax::int_stack>(cells_, r.counters).push_back(0);
    std::vector<Tabment> values;
    if (proper(coll_) && holds(r.path)) {
      const std::string leaf = Scheme_util::get_leaf_from_mpath(r.path);
      for (const Tabment& x : elements()) add_me(x, leaf, values, 0);
    } else {
      values.push_back(Types::Empty_t);
    }
    arrays_push(r.arrays, std::move(values));
  }
  void rpos2(const Syntax::pos_r& r) {
    stack<Syntax::int_stack>(cells_, r.counters).push_back(0);
    int64_t n = 0;
    if (proper(coll_) && holds(r.path)) {
      const std::string leaf = Scheme_util::get_leaf_from_mpath(r.path);
      for (const Tabment& x : elements()) n += count_me(x, leaf, 0);
    }
    stack<Syntax::int_stack>(cells_, r.contents).push_back(n);
  }
  void pos(const Syntax::pos_r& r) {
    need_proper();
    stack<Syntax::int_stack>(cells_, r.counters).push_back(0);
    stack<rest_stack>(cells_, r.contents).push_back(rest(holds(r.path)));
  }
  void rpos(const Syntax::pos_r& r) {
    need_proper();
    const bool applies = holds(r.path);
    const int64_t n = applies ? static_cast<int64_t>(elements().size()) + 1 : 0;
    stack<Syntax::int_stack>(cells_, r.counters).push_back(n);
    stack<rest_stack>(cells_, r.contents).push_back(rest(applies));
  }
  void pos22(const Syntax::pos_r& r) {
    need_proper();
    stack<pair_stack>(cells_, r.counters).emplace_back(0, 0);
    stack<rest_stack>(cells_, r.contents).push_back(rest(holds(r.path)));
  }
  // The run pairs (group, offset) of the elements, computed from the first
  // element on and handed out from the last one's on.
  void rpos22(const Syntax::pos_r& r) {
    need_proper();
    const bool applies = holds(r.path);
    walk_rest pending;
    if (applies) {
      int64_t group = 0;
      int64_t offset = 0;
      for (const Tabment& x : elements()) {
        if (Scheme_util::mpath_exists_in_tabment(r.path, o_, x)) {
          ++group;
          offset = 0;
        } else {
          ++offset;
        }
        pending.elems.push_back(Types::Tuple_t({zahl(group), zahl(offset)}));
      }
      std::reverse(pending.elems.begin(), pending.elems.end());
    }
    stack<rest_stack>(cells_, r.counters).push_back(std::move(pending));
    stack<rest_stack>(cells_, r.contents).push_back(rest(applies));
  }
  void segment(const std::vector<Types::mpath>& paths, Syntax::cell_id contents) {
    need_proper();
    stack<rest_stack>(cells_, contents).push_back(rest(holds_any(paths)));
  }

  Syntax::ex_cells& cells_;
  const Tabment& coll_;
  opentags& o_;
  const Types::dtd& d_;
  std::optional<std::vector<Tabment>> elements_;
};

// Closes the entries of the innermost collection on the stacks of one variable.
void close(Syntax::ex_cells& cells, const ex& e) {
  switch (e.kind()) {
    case ex_kind::Succ1_ex: {
      const auto& r = e.as<Syntax::succ1_r>();
      pop<Syntax::int_stack>(cells, r.counters);
      pop<elem_stack>(cells, r.arrays);
      return;
    }
    case ex_kind::Succ2_ex: {
      const auto& r = e.as<Syntax::succ2_r>();
      pop<Syntax::int_stack>(cells, r.counters);
      pop<elem_stack>(cells, r.arrays);
      return;
    }
    case ex_kind::Rpos2_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      pop<Syntax::int_stack>(cells, r.counters);
      pop<Syntax::int_stack>(cells, r.contents);
      return;
    }
    case ex_kind::Pos2_ex: pop<Syntax::int_stack>(cells, e.as<Syntax::pos2_r>().work); return;
    case ex_kind::Pos_ex:
    case ex_kind::Rpos_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      pop<Syntax::int_stack>(cells, r.counters);
      pop<rest_stack>(cells, r.contents);
      return;
    }
    case ex_kind::Pos22_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      pop<pair_stack>(cells, r.counters);
      pop<rest_stack>(cells, r.contents);
      return;
    }
    case ex_kind::Rpos22_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      pop<rest_stack>(cells, r.counters);
      pop<rest_stack>(cells, r.contents);
      return;
    }
    case ex_kind::Vseg_ex:
    case ex_kind::Vallsegs_ex:
    case ex_kind::Vtup_ex: pop<rest_stack>(cells, e.as<Syntax::vseg_r>().contents); return;
    case ex_kind::Vtup_ex_fast: pop<rest_stack>(cells, e.as<Syntax::vtup_fast_r>().work2); return;
    default: return;
  }
}

// The current depths of the stacks of one variable.
void note_depths(Syntax::ex_cells& cells, const ex& e, std::vector<Walk_bracket::mark>& out) {
  switch (e.kind()) {
    case ex_kind::Succ1_ex: {
      const auto& r = e.as<Syntax::succ1_r>();
      out.push_back(mark_of<Syntax::int_stack>(cells, r.counters));
      out.push_back(mark_of<elem_stack>(cells, r.arrays));
      return;
    }
    case ex_kind::Succ2_ex: {
      const auto& r = e.as<Syntax::succ2_r>();
      out.push_back(mark_of<Syntax::int_stack>(cells, r.counters));
      out.push_back(mark_of<elem_stack>(cells, r.arrays));
      return;
    }
    case ex_kind::Rpos2_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      out.push_back(mark_of<Syntax::int_stack>(cells, r.counters));
      out.push_back(mark_of<Syntax::int_stack>(cells, r.contents));
      return;
    }
    case ex_kind::Pos2_ex: out.push_back(mark_of<Syntax::int_stack>(cells, e.as<Syntax::pos2_r>().work)); return;
    case ex_kind::Pos_ex:
    case ex_kind::Rpos_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      out.push_back(mark_of<Syntax::int_stack>(cells, r.counters));
      out.push_back(mark_of<rest_stack>(cells, r.contents));
      return;
    }
    case ex_kind::Pos22_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      out.push_back(mark_of<pair_stack>(cells, r.counters));
      out.push_back(mark_of<rest_stack>(cells, r.contents));
      return;
    }
    case ex_kind::Rpos22_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      out.push_back(mark_of<rest_stack>(cells, r.counters));
      out.push_back(mark_of<rest_stack>(cells, r.contents));
      return;
    }
    case ex_kind::Vseg_ex:
    case ex_kind::Vallsegs_ex:
    case ex_kind::Vtup_ex: out.push_back(mark_of<rest_stack>(cells, e.as<Syntax::vseg_r>().contents)); return;
    case ex_kind::Vtup_ex_fast:
      out.push_back(mark_of<rest_stack>(cells, e.as<Syntax::vtup_fast_r>().work2));
      return;
    default: return;
  }
}

// ------------------------------------------------------------- stepping

// The step test: t is the next element of the innermost collection of the
// stack, which then moves past it.
bool at_next(const rest_stack& s, const Tabment& t) {
  if (s.empty() || t.kind() == tbt_kind::Empty_t) return false;
  const walk_rest& c = s.back();
  return c.next < c.elems.size() && c.elems[c.next].node() == t.node();
}
bool step(rest_stack& s, const Tabment& t) {
  if (!at_next(s, t)) return false;
  ++s.back().next;
  return true;
}

template <class R>
ex with_value(const ex& e, const R& r, Tabment v) {
  R n = r;
  n.current = std::move(v);
  return ex::make(e.kind(), std::move(n));
}

// ------------------------------------------------------------ word tests

bool word_separator(char ch) { return ch == ' ' || ch == '.' || ch == ';' || ch == ',' || ch == '\n'; }

std::string atom_text(const Types::value& v) {
  switch (v.kind()) {
    case Types::value_kind::Bar: return "|";
    case Types::value_kind::Int_v: return Strint::string_of_strint(v.as_int());
    case Types::value_kind::Float_v: return Util::str_of_f(v.as_float());
    case Types::value_kind::Ratio_v:
      return Strint::string_of_strint(v.as_ratio().num) + "/" + Strint::string_of_strint(v.as_ratio().den);
    case Types::value_kind::Bool_v: return v.as_bool() ? "true" : "false";
    default: return v.as_text();
  }
}

// The words of the atoms of a Tabment as a table. Texts are cut at blank,
// ".", ";", "," and line end: one separator at the very start is skipped,
// every further one ends a word (two in a row give the empty word), and
// the piece after the last one is a word only when it is not empty. The
// flag lower-cases the words of texts (A-Z only).
class Word_table {
 public:
  explicit Word_table(bool lower) : lower_(lower) {}

  void add(const Tabment& x, int level) {
    Types::check_depth(level, "worte_t2");
    switch (x.kind()) {
      case tbt_kind::Empty_t: return;
      case tbt_kind::El_tab: add_value(x.el()); return;
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x.tuple()) add(c, level + 1);
        return;
      case tbt_kind::Coll_t:
        for (const Tabment& c : walk_order(x.coll_contents())) add(c, level + 1);
        return;
      case tbt_kind::Alternate_t: add(x.alt_tbt(), level + 1); return;
      case tbt_kind::Tag0: add(x.tag_tbt(), level + 1); return;
    }
  }
  Occ::word_table take() { return std::move(words_); }

 private:
  void add_value(const Types::value& v) {
    if (v.kind() != Types::value_kind::String_v && v.kind() != Types::value_kind::Stringi_v) {
      words_.insert(atom_text(v));
      return;
    }
    const std::string& s = v.as_text();
    size_t start = !s.empty() && word_separator(s[0]) ? 1 : 0;
    for (size_t i = start; i < s.size(); ++i) {
      if (!word_separator(s[i])) continue;
      word(s.substr(start, i - start));
      start = i + 1;
    }
    if (start < s.size()) word(s.substr(start));
  }
  void word(std::string w) {
    if (lower_)
      for (char& ch : w)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    words_.insert(std::move(w));
  }

  bool lower_;
  Occ::word_table words_;
};

bool generic_equal_paths(const std::vector<Types::mpath>& a, const std::vector<Types::mpath>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Types::generic_equal(a[i], b[i])) return false;
  return true;
}

// The word table for the key (paths, flag, depth), built on first need in
// this binding call.
const Occ::word_table& words_for(Occ::Ctx& c, const Syntax::vtup_fast_r& r, int64_t depth, const Tabment& t) {
  std::vector<Occ::word_entry>& cache = c.words();
  for (const Occ::word_entry& w : cache)
    if (w.flag == r.flag && w.depth == depth && generic_equal_paths(w.paths, r.paths)) return *w.table;
  Word_table table(r.flag);
  table.add(Types::Tuple_t({r.work1, t}), 0);
  auto shared = std::make_shared<const Occ::word_table>(table.take());
  cache.insert(cache.begin(), Occ::word_entry{r.paths, r.flag, depth, shared});
  return *cache.front().table;
}

}  // namespace

// ---------------------------------------------------------- bracketing

void ex_helper_start(const Syntax::env& env, const Tabment& coll, opentags& o, const Types::dtd& d,
                     const ex& e) {
  Opener open(*env.global->cells, coll, o, d);
  each_walk_variable(e, open, 0);
}

void ex_helper_end(const Syntax::env& env, const ex& e) {
  Syntax::ex_cells& cells = *env.global->cells;
  auto f = [&cells](const ex& x) { close(cells, x); };
  each_walk_variable(e, f, 0);
}

Walk_bracket::Walk_bracket(const Syntax::env& env, const Tabment& coll, opentags& o,
                           const Types::dtd& d, const ex& e)
    : env_(env), e_(e) {
  Syntax::ex_cells& cells = *env.global->cells;
  auto f = [&](const ex& x) { note_depths(cells, x, marks_); };
  each_walk_variable(e, f, 0);
  open_ = true;
  ex_helper_start(env, coll, o, d, e);
}

Walk_bracket::~Walk_bracket() {
  if (!open_) return;
  Syntax::ex_cells& cells = *env_.global->cells;
  for (const mark& m : marks_) m.cut(cells, m.id, m.size);
}

void Walk_bracket::end() {
  open_ = false;
  ex_helper_end(env_, e_);
}

// ------------------------------------------------------------- binding

bool is_walk_variable(Syntax::ex_kind k) {
  switch (k) {
    case Syntax::ex_kind::Succ1_ex:
    case Syntax::ex_kind::Succ2_ex:
    case Syntax::ex_kind::Rpos2_ex:
    case Syntax::ex_kind::Pos2_ex:
    case Syntax::ex_kind::Pos_ex:
    case Syntax::ex_kind::Rpos_ex:
    case Syntax::ex_kind::Pos22_ex:
    case Syntax::ex_kind::Rpos22_ex:
    case Syntax::ex_kind::Vseg_ex:
    case Syntax::ex_kind::Vallsegs_ex:
    case Syntax::ex_kind::Vtup_ex:
    case Syntax::ex_kind::Vtup_ex_fast:
      return true;
    default:
      return false;
  }
}

namespace Occ {

ex occ_walk(Ctx& c, int64_t depth, const ex& e, const Tabment& t) {
  Syntax::ex_cells& cells = c.cells();
  switch (e.kind()) {
    case ex_kind::Pos_ex:
    case ex_kind::Rpos_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      auto& counters = cells.get<Syntax::int_stack>(r.counters);
      if (counters.empty() || !step(cells.get<rest_stack>(r.contents), t)) return e;
      int64_t& k = counters.back();
      k += e.kind() == ex_kind::Pos_ex ? 1 : -1;
      return with_value(e, r, zahl(k));
    }
    case ex_kind::Pos22_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      auto& pairs = cells.get<pair_stack>(r.counters);
      if (pairs.empty() || !step(cells.get<rest_stack>(r.contents), t)) return e;
      auto& [hits, since] = pairs.back();
      if (Scheme_util::mpath_exists_in_tabment(r.path, c.tags(), t)) {
        ++hits;
        since = 0;
      } else {
        ++since;
      }
      return with_value(e, r, Types::Tuple_t({zahl(hits), zahl(since)}));
    }
    case ex_kind::Rpos22_ex: {
      const auto& r = e.as<Syntax::pos_r>();
      auto& pending = cells.get<rest_stack>(r.counters);
      if (pending.empty() || !step(cells.get<rest_stack>(r.contents), t)) return e;
      walk_rest& p = pending.back();
      if (p.next >= p.elems.size()) Raise::hd();
      return with_value(e, r, p.elems[p.next++]);
    }
    case ex_kind::Vseg_ex:
    case ex_kind::Vtup_ex: {
      const auto& r = e.as<Syntax::vseg_r>();
      if (!step(cells.get<rest_stack>(r.contents), t)) return e;
      return with_value(e, r, e.kind() == ex_kind::Vtup_ex ? t : Tab_oper::forget_coll_t(t));
    }
    case ex_kind::Vallsegs_ex: {
      // All segments so far: the bound value grows by the current element.
      const auto& r = e.as<Syntax::vseg_r>();
      rest_stack& s = cells.get<rest_stack>(r.contents);
      if (s.empty() || t.kind() == tbt_kind::Empty_t) return e;
      step(s, t);
      return with_value(e, r, Types::Tuple_t({r.current, Tab_oper::forget_coll_t(t)}));
    }
    case ex_kind::Vtup_ex_fast: {
      // Whether the word occurs among the words of the current element.
      const auto& r = e.as<Syntax::vtup_fast_r>();
      Syntax::vtup_fast_r n = r;
      n.work1 = Types::Tuple_t({r.work1, Tab_oper::forget_coll_t(t)});
      rest_stack& s = cells.get<rest_stack>(r.work2);
      if (at_next(s, t)) {
        n.current = Types::El_tab(Types::Bool_v(words_for(c, r, depth, t).count(r.text) > 0));
        step(s, t);
      }
      return Syntax::Vtup_ex_fast(std::move(n));
    }
    default:
      Types::assert_failure(source);
  }
}

}  // namespace Occ

}  // namespace Expression
