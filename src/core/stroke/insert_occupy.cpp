// Occupying a target position: the key a source element gives for a place
// of the target scheme (its injected parts, the start values of aggregate
// columns, empty collections for the insertion to fill), and membership by
// such keys.
#include "core/stroke/insert.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/stroke/access.hpp"
#include "core/stroke/insert_grouping.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"

namespace Stroke {

using namespace insert_detail;

namespace insert_detail {

// The kinds in the order the start value asks them: a name in two lists
// starts as the first.
constexpr Syntax_util::agg start_order[] = {
    Syntax_util::Sum,      Syntax_util::Cntstrich, Syntax_util::Ex,     Syntax_util::All,
    Syntax_util::Max,      Syntax_util::Min,       Syntax_util::Prod,   Syntax_util::Avg,
    Syntax_util::Variance, Syntax_util::Mad,       Syntax_util::Median, Syntax_util::Linreg};

// The start value of an aggregate column, or nothing when n is no such column.
std::optional<Tabment> start_value(const par& p, const std::string& n) {
  static const Tabment zero = Types::El_tab(Types::Int_v(Strint::zero()));
  static const Tabment one = Types::El_tab(Types::Int_v(Strint::one()));
  static const Tabment no = Types::El_tab(Types::Bool_v(false));
  static const Tabment yes = Types::El_tab(Types::Bool_v(true));
  static const Tabment avg0 = Types::Tuple_t({zero, zero});
  static const Tabment none = Types::Tuple_t({});
  for (const Syntax_util::agg a : start_order) {
    if (!mem_name(n, p.list(a))) continue;
    using enum Syntax_util::agg;
    switch (a) {
      case Sum:
      case Cnt:
      case Cntstrich: return zero;
      case Ex: return no;
      case All: return yes;
      case Max:
      case Min: return Types::Empty_t;
      case Prod: return one;
      case Avg: return avg0;
      case Variance:
      case Mad:
      case Median:
      case Linreg: return none;
    }
  }
  return std::nullopt;
}

}  // namespace insert_detail

namespace {

struct occu_ctx {
  const par& p;
  const dtd& d;
  occupy_facts* facts = nullptr;

  occupy_facts::node_facts* facts_of(const scheme& s) const {
    return facts != nullptr && s.node() != nullptr ? facts->of(p, d, s) : nullptr;
  }

  bool inj(const scheme& s) const {
    occupy_facts::node_facts* f = facts_of(s);
    if (f == nullptr) return is_inj(p, s);
    if (f->inj < 0) f->inj = is_inj(p, s) ? 1 : 0;
    return f->inj != 0;
  }

  // The first component of a tuple t that, brought into s, passes ok.
  template <class Ok>
  Tabment first_component(const Tabment& t, const scheme& s, Ok&& ok, int depth) const {
    if (t.kind() != tbt_kind::Tuple_t) return Types::Empty_t;
    for (const Tabment& c : t.tuple())
      if (ok(occu(c, s, depth + 1))) return c;
    return Types::Empty_t;
  }

  // Whether s holds a collection that the target does not take whole: the
  // key holds it empty, for the insertion to fill. The answer of a node is
  // kept with the levels its walk went down, and taken again where the
  // walk would stay above the depth that the checks look at.
  bool holds_open_coll(const scheme& s, int depth) const {
    occupy_facts::node_facts* f = facts_of(s);
    if (f != nullptr && f->open >= 0 && depth + f->open_height <= 256) return f->open != 0;
    int reached = depth;
    const bool open = holds_open_walk(s, depth, reached);
    if (f != nullptr) {
      f->open = open ? 1 : 0;
      f->open_height = reached - depth;
    }
    return open;
  }

  bool holds_open_walk(const scheme& s, int depth, int& reached) const {
    Types::check_depth(depth, "occu");
    reached = std::max(reached, depth);
    switch (s.kind()) {
      case scheme_kind::Coll_s: return !inj(s);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        if (inj(s)) return false;
        for (const scheme& x : s.schemes())
          if (holds_open_walk(x, depth + 1, reached)) return true;
        return false;
      default: return false;
    }
  }

  Tabment occu(const Tabment& t, const scheme& s, int depth) const {
    Types::check_depth(depth, "occu");
    if (has_scheme(t, s) && !holds_open_coll(s, depth)) return t;
    switch (s.kind()) {
      case scheme_kind::Empty_s: return Types::Empty_t;
      case scheme_kind::Mixe_s: return t;
      case scheme_kind::Mix_s: throw Types::Fehler("occu");
      case scheme_kind::Inj: return occu_inj(t, s, depth);
      case scheme_kind::Tuple_s: {
        std::vector<Tabment> l;
        l.reserve(s.schemes().size());
        for (const scheme& x : s.schemes()) l.push_back(occu(t, x, depth + 1));
        return rebuild_tuple(l);
      }
      case scheme_kind::Coll_s: return occu_coll(t, s, depth);
      case scheme_kind::Alternate_s: return occu_alt(t, s, depth);
    }
    return Types::Empty_t;
  }

  Tabment occu_inj(const Tabment& t, const scheme& s, int depth) const {
    const std::string& n = s.inj_name();
    occupy_facts::node_facts* f = facts_of(s);
    if (f != nullptr && !f->named) {
      f->start = start_value(p, n);
      f->rule = mem_name(n, p.rulenames);
      f->named = true;
    }
    if (f != nullptr) {
      if (f->start) return Types::Tag0(n, *f->start);
    } else if (auto v = start_value(p, n)) {
      return Types::Tag0(n, *v);
    }
    if (inj(s)) {
      // A component that is no tuple is brought into s as it is where it
      // has the scheme s, else to nothing (it has no components of its
      // own): its scheme alone tells, while the depth checks of occu raise
      // nothing.
      if (t.kind() != tbt_kind::Tuple_t || depth + 1 > 256)
        return first_component(t, s, [&](const Tabment& r) { return has_scheme(r, s); }, depth);
      for (const Tabment& c : t.tuple()) {
        if (c.kind() != tbt_kind::Tuple_t) {
          if (has_scheme(c, s)) return c;
        } else if (has_scheme(occu(c, s, depth + 1), s)) {
          return c;
        }
      }
      return Types::Empty_t;
    }
    if (f != nullptr ? f->rule : mem_name(n, p.rulenames)) {
      if (f != nullptr && !f->rule_made) {
        f->rule_scheme = Scheme_util::type_n(n, d);
        f->rule_made = true;
      }
      const scheme rs = f != nullptr ? f->rule_scheme : Scheme_util::type_n(n, d);
      Tabment r = occu(t, rs, depth + 1);
      if (r.kind() != tbt_kind::Empty_t && has_scheme(r, rs)) return Types::Tag0(n, r);
    }
    return Types::Empty_t;
  }

  Tabment occu_coll(const Tabment& t, const scheme& s, int depth) const {
    const Tabment empty = Types::Coll_t(s.coll_sym(), s.coll_elem(), Types::Empty_c);
    if (t.kind() == tbt_kind::Coll_t) {
      if (inj(s) || is_inj_coll(p, t.coll_sym(), t.coll_scheme()))
        return Types::Empty_t;
      return empty;
    }
    if (!inj(s)) return empty;
    return first_component(t, s, [&](const Tabment& r) { return has_scheme(r, s); }, depth);
  }

  Tabment occu_alt(const Tabment& t, const scheme& s, int depth) const {
    const auto& l = s.schemes();
    if (t.kind() == tbt_kind::Alternate_t) {
      if (inj(s) && Scheme_util::equal_ss(t.alt_schemes(), l)) return t;
      if (is_inj(p, Types::Alternate_s(t.alt_schemes()))) return Types::Empty_t;
      return occu(t.alt_tbt(), s, depth + 1);
    }
    if (inj(s))
      return first_component(
          t, s, [&](const Tabment& r) { return Types_util::equal_s(Tab_tree::type_t(r), s); },
          depth);
    for (const scheme& a : l) {
      Tabment r = occu(t, a, depth + 1);
      if (!Types_util::equal_s(a, Tab_tree::type_t(r))) continue;
      if (a.kind() == scheme_kind::Empty_s) return Types::Empty_t;
      return Types::Alternate_t(l, r);
    }
    return Types::Empty_t;
  }
};

}  // namespace

namespace {

// The collection whose elements at_comp_st maps when it views x (through
// tags that are neither injected nor aggregate names and optional parts of
// one element), or nullptr where the view of x is no such mapped
// collection (or is not told so cheaply).
const Tabment* mapped_coll(const par& p, const Tabment& x) {
  const Tabment* t = &x;
  // Far below the depth limit: the walk of at_comp_st raises nothing here.
  for (int depth = 0; depth < 200; ++depth) {
    switch (t->kind()) {
      case tbt_kind::Tag0:
        if (is_inj_name(p, t->tag_name()) || agg_n(p, t->tag_name())) return nullptr;
        t = &t->tag_tbt();
        continue;
      case tbt_kind::Coll_t: {
        if (is_inj_coll(p, t->coll_sym(), t->coll_scheme())) return nullptr;
        if (t->coll_sym() != collsym::S1) return t;
        const tabc& c = t->coll_contents();
        if (c.kind() != tabc_kind::One_c) return nullptr;
        t = &c.one();
        continue;
      }
      default: return nullptr;
    }
  }
  return nullptr;
}

// Whether the node n is t or a part of it, through tuples, tags and
// alternatives (where a key built by occu may hold what it was given).
bool holds_node(const Tabment& t, const Types::Tbt_node* n, int depth) {
  Types::check_depth(depth, "occu");
  if (t.node() == n) return true;
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple())
        if (holds_node(x, n, depth + 1)) return true;
      return false;
    case tbt_kind::Tag0: return holds_node(t.tag_tbt(), n, depth + 1);
    case tbt_kind::Alternate_t: return holds_node(t.alt_tbt(), n, depth + 1);
    default: return false;
  }
}

}  // namespace

// Where x is viewed as a collection whose elements the view maps (a table
// of rows under its name), occu looks at that view only through its symbol
// and scheme, unless the key holds the view itself: the key is then made
// of an empty stand-in of that symbol and scheme, and the view (a walk over
// every row) is made only where the key holds it. The view's walk is gone
// through for its depth checks all the same.
Tabment occupy(const par& p, const dtd& d, const Tabment& x, const scheme& s, bool walked, occupy_facts* facts) {
  const occu_ctx ctx{p, d, facts};
  if (const Tabment* c = mapped_coll(p, x); c != nullptr && (walked || at_comp_st_checks(p, x))) {
    const Tabment stand_in = Types::Coll_t(c->coll_sym(), c->coll_scheme(), Types::Empty_c);
    Tabment k = ctx.occu(stand_in, s, 0);
    if (!holds_node(k, stand_in.node(), 0)) return k;
  }
  return ctx.occu(at_comp_st(p, x), s, 0);
}

// The same for a tuple x that holds such collections among its parts (an
// any-set's element: its key parts and the list of its rows): occu looks
// at each through its symbol and scheme alone, so the key is made of the
// view with empty stand-ins in their places, unless it holds one of them.
Tabment occupy_viewed(const par& p, const dtd& d, const Tabment& x, const scheme& s, occupy_facts* facts) {
  if (x.kind() == tbt_kind::Tuple_t && at_comp_st_checks(p, x)) {
    std::vector<Tabment> stand_ins;
    const Tabment view = at_comp_st_standing_in(p, x, stand_ins);
    const occu_ctx ctx{p, d, facts};
    Tabment k = ctx.occu(view, s, 0);
    bool holds = false;
    for (const Tabment& c : stand_ins) holds = holds || holds_node(k, c.node(), 0);
    if (!holds) return k;
  }
  return occupy(p, d, x, s, false, facts);
}

occupy_facts::node_facts* occupy_facts::of(const par& p, const dtd& d, const scheme& s) {
  if (p_ == nullptr) {
    p_ = &p;
    d_ = &d;
  }
  if (p_ != &p || d_ != &d) return nullptr;
  const auto at = nodes_.find(s.node());
  if (at != nodes_.end()) return &at->second;
  // Schemes made afresh at every row would only grow the table: past a
  // bound their facts are not kept.
  if (nodes_.size() >= 4096) return nullptr;
  node_facts& f = nodes_[s.node()];
  f.held = s;
  return &f;
}

// A key whose parts are each either one of the row's own tags, an
// aggregate column's start value as occu_inj makes it, or an empty
// collection for the insertion to fill (occu_coll makes it of the scheme
// alone: a row of cells holds no collection), is filled the same way from
// every row of the form: occu and at_comp_st look at a row of cells only
// through the names of its tags and the kinds of their values. An injected
// tag of the key is the row's one tag of that name (first_component takes
// it); it may be a copy of the row's handle, so it is found by its name and
// value.
void occupy_memo::plan(const par& p, const Tabment& x, const scheme& s, const Tabment& k) {
  planned_ = false;
  ++plans_;
  parts_.clear();
  if (!form_.hold(x)) return;
  generation_ = form_.generation();
  tuple_ = k.kind() == tbt_kind::Tuple_t;
  // A key that is the row itself is left to occupy: a rebuilt one would be another node.
  if (tuple_ && (k.tuple().size() < 2 || k.node() == x.node())) return;
  const auto& row = x.tuple();
  const std::vector<std::string>& names = form_.names();
  const auto take = [&](const Tabment& leaf) {
    part pt;
    if (leaf.kind() == tbt_kind::Coll_t) {
      if (leaf.coll_contents().kind() != tabc_kind::Empty_c) return false;
      pt.start = leaf;
      parts_.push_back(std::move(pt));
      return true;
    }
    if (leaf.kind() != tbt_kind::Tag0) return false;
    const std::string& n = leaf.tag_name();
    if (const std::optional<Tabment> v = start_value(p, n)) {
      if (leaf.tag_tbt().node() != v->node()) return false;
      pt.start = leaf;
      parts_.push_back(std::move(pt));
      return true;
    }
    if (!is_inj_name(p, n)) return false;
    for (size_t j = 0; j < row.size(); ++j) {
      if (names[j] != n) continue;
      if (pt.member >= 0) return false;
      pt.member = static_cast<int>(j);
    }
    if (pt.member < 0) return false;
    const Tabment& cell = row[static_cast<size_t>(pt.member)];
    if (leaf.node() != cell.node() &&
        (leaf.tag_tbt().kind() != tbt_kind::El_tab ||
         leaf.tag_tbt().el().kind() != cell.tag_tbt().el().kind() ||
         Cmp_tab::cmp_tabment(leaf, cell) != 0))
      return false;
    parts_.push_back(std::move(pt));
    return true;
  };
  if (tuple_) {
    for (const Tabment& leaf : k.tuple())
      if (!take(leaf)) return;
  } else if (!take(k)) {
    return;
  }
  s_ = s;
  planned_ = true;
  // has_scheme looks at a key's tag names, tuple lengths and collection
  // schemes alone, which every key of the plan shares with k.
  fits_ = has_scheme(k, s);
  // at_comp_tt keeps a row's tag of an injected name whole; a start value
  // (the same node in every key) is looked at once.
  viewed_ = true;
  in_view_.clear();
  in_view_count_ = 0;
  for (const part& pt : parts_) {
    bool kept = true;
    if (pt.member < 0) {
      const Tabment v = at_comp_tt(p, pt.start);
      if (v.kind() == tbt_kind::Empty_t)
        kept = false;
      else if (v.node() != pt.start.node())
        viewed_ = false;
    }
    in_view_.push_back(kept ? 1 : 0);
    if (kept) ++in_view_count_;
  }
}

Tabment occupy_memo::occupy(const par& p, const dtd& d, const Tabment& x, const scheme& s, key_facts* facts,
                            bool walked) {
  if (planned_ && s.node() == s_.node() && generation_ == form_.generation() && form_.fits(x)) {
    const auto& row = x.tuple();
    const auto fill = [&](const part& pt) { return pt.member >= 0 ? row[static_cast<size_t>(pt.member)] : pt.start; };
    if (!tuple_) {
      Tabment k = fill(parts_.front());
      if (facts && viewed_) *facts = key_facts{true, fits_, in_view_count_ == 1 ? k : Types::Empty_t};
      return k;
    }
    std::vector<Tabment>& l = buf_;
    l.clear();
    for (const part& pt : parts_) l.push_back(fill(pt));
    Tabment k = Types::Tuple_t_moved(l);
    if (facts && viewed_) {
      // As the view of a tuple makes it: the tuple itself when it keeps
      // every part (none of which is a tuple or empty), nothing or the one
      // part kept, else a tuple of the parts kept.
      facts->known = true;
      facts->fits = fits_;
      if (!facts->need_view) {
      } else if (in_view_count_ == parts_.size()) {
        facts->view = k;
      } else if (in_view_count_ == 0) {
        facts->view = Types::Empty_t;
      } else {
        const auto& kl = k.tuple();
        if (in_view_count_ == 1) {
          for (size_t i = 0; i < parts_.size(); ++i)
            if (in_view_[i]) facts->view = kl[i];
        } else {
          std::vector<Tabment>& v = buf_;
          v.clear();
          for (size_t i = 0; i < parts_.size(); ++i)
            if (in_view_[i]) v.push_back(kl[i]);
          facts->view = Types::Tuple_t_moved(v);
        }
      }
    }
    return k;
  }
  if (shaped_.planned && x.kind() == tbt_kind::Tuple_t && s.node() == shaped_.s.node() &&
      shaped_.shape == form_.shape_generation() && form_.fits_shape(x)) {
    if (facts) *facts = key_facts{true, shaped_.fits, shaped_.view, facts->need_view};
    return shaped_.key;
  }
  // A tuple is looked at with stand-ins for the collections it holds (a
  // row with a list of its own parts), as occupy would look at them.
  Tabment k = x.kind() == tbt_kind::Tuple_t ? occupy_viewed(p, d, x, s, &facts_)
                                            : Stroke::occupy(p, d, x, s, walked, &facts_);
  // A row that is no row of cells leaves the plan as it is, and is no
  // refusal: rows of cells that come between such rows keep their plan.
  if (refused_ < 16 && form_.hold(x)) {
    plan(p, x, s, k);
    if (!planned_) ++refused_;
  } else if (x.kind() == tbt_kind::Tuple_t && shaped_.refused < 16 && !form_.fits(x)) {
    plan_shaped(p, x, s, k);
  }
  return k;
}

namespace {

// Whether k (a key: values, tags, tuples, alternatives, empty collections)
// holds a node of the row x anywhere.
bool holds_row_node(const Tabment& k, const Tabment& x, int depth) {
  if (depth > 64) return true;
  if (holds_node(x, k.node(), 0)) return true;
  switch (k.kind()) {
    case tbt_kind::Tag0: return holds_row_node(k.tag_tbt(), x, depth + 1);
    case tbt_kind::Alternate_t: return holds_row_node(k.alt_tbt(), x, depth + 1);
    case tbt_kind::Tuple_t:
      for (const Tabment& c : k.tuple())
        if (holds_row_node(c, x, depth + 1)) return true;
      return false;
    case tbt_kind::Coll_t: return k.coll_contents().kind() != tabc_kind::Empty_c;
    default: return false;
  }
}

}  // namespace

// occu and at_comp_st look at a row of a shape through its shape alone: a
// key made of none of the row's nodes (start values, empty collections)
// is the key of every row of that shape.
void occupy_memo::plan_shaped(const par& p, const Tabment& x, const scheme& s, const Tabment& k) {
  shaped_.planned = false;
  if (!form_.hold_shape(x) || holds_row_node(k, x, 0)) {
    ++shaped_.refused;
    return;
  }
  shaped_.shape = form_.shape_generation();
  shaped_.s = s;
  shaped_.key = k;
  shaped_.fits = has_scheme(k, s);
  shaped_.view = at_comp_tt(p, k);
  shaped_.planned = true;
}

bool occupy_memo::planned_view(const Tabment& x, const scheme& s, key_facts& facts) {
  if (!planned_ || !viewed_ || !tuple_ || in_view_count_ == parts_.size() || s.node() != s_.node() ||
      generation_ != form_.generation() || !form_.fits(x))
    return false;
  // The view as occupy makes it of the key's parts, made of the same parts
  // straight from the row.
  const auto& row = x.tuple();
  facts.known = true;
  facts.fits = fits_;
  if (in_view_count_ == 0) {
    facts.view = Types::Empty_t;
    return true;
  }
  std::vector<Tabment>& v = buf_;
  v.clear();
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (!in_view_[i]) continue;
    const part& pt = parts_[i];
    v.push_back(pt.member >= 0 ? row[static_cast<size_t>(pt.member)] : pt.start);
  }
  facts.view = in_view_count_ == 1 ? std::move(v.front()) : Types::Tuple_t_moved(v);
  v.clear();
  return true;
}

Tabment occupy_memo::planned_key(const Tabment& x) {
  const auto& row = x.tuple();
  std::vector<Tabment>& l = buf_;
  l.clear();
  for (const part& pt : parts_) l.push_back(pt.member >= 0 ? row[static_cast<size_t>(pt.member)] : pt.start);
  return Types::Tuple_t_moved(l);
}

bool in2(const par& p, const scheme& s, const Tabment& x, const std::vector<Tabment>& l,
         const dtd& d) {
  if (l.empty()) return false;
  const Tabment k = at_comp_tt(p, occupy(p, d, x, s));
  for (const Tabment& e : l)
    if (Value_util::eq_tabment(k, at_comp_tt(p, e))) return true;
  return false;
}

bool tabc_in2(const par& p, const scheme& s, const Tabment& x, const tabc& c, const dtd& d) {
  if (c.kind() == tabc_kind::Empty_c) return false;
  const Tabment k = at_comp_tt(p, occupy(p, d, x, s));
  return Types_util::tabc_exists(
      [&](const Tabment& e) { return Value_util::eq_tabment(k, at_comp_tt(p, e)); }, c);
}

bool in1(const par& p, const scheme& s, const Tabment& x, const std::vector<Tabment>& l,
         const dtd& d) {
  if (l.empty()) return false;
  const Tabment k = Scheme_util::first_comp_of_tup_t(occupy(p, d, x, s));
  for (const Tabment& e : l)
    if (Value_util::eq_tabment(k, Scheme_util::first_comp_of_tup_t(e))) return true;
  return false;
}

}  // namespace Stroke
