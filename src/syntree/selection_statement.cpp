// The selection statement: its entry and relative form, the marking of the
// scheme tree and the filtering walks.
//
// The walks bind the condition afresh at every node they visit (each node
// binds what its parent bound); at the rows of cells of a level the
// binding comes from the places of the row's form, worked out once per
// form (Cells), instead of a bound copy per row. They bracket every collection whose elements
// they visit with Expression::Walk_bracket, so that position, segment and
// successor references see the collection they are in. A subtree with no
// selection level at or below its node comes back as it is; so does every
// part the filter leaves unchanged, unless its contents must be rebuilt to
// keep the order of a set or bag.
#include "syntree/selection_statement.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

#include "core/types/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "expression/row_binding.hpp"
#include "syntree/ordered_cont.hpp"
#include "syntree/syntax_rewrites.hpp"

namespace Selection {

using namespace Types;
using namespace Syntax;
using Syn_tree::nref;
using Syn_tree::Open_tag;
using Syn_tree::st_kind;

namespace {

annot_sel& annot(const Syn_tree::stree& t, nref n) { return Syn_tree::annot_of<annot_sel>(t, n); }

// ------------------------------------------------------------- marking

class Marker {
 public:
  Marker(const dtd& d, bool full_level_test, const std::vector<mpath>& levels, const ex& cond)
      : d_(d), full_(full_level_test), levels_(levels), bases_(Expression::get_base_expression(cond)) {
    std::vector<mpath> paths = levels;
    for (const mpath& p : Expression::names_ex2(cond)) paths.push_back(p);
    tree_ = Syn_tree::build(d, paths, dummy_annot_sel);
  }

  Syn_tree::stree run() {
    const nref root = tree_.root;
    open_.clear();
    Syn_tree::iter_whole([this](nref n) { mark1(n); }, tree_, root, open_);
    if (levels_.empty()) {
      each([this](nref n) { mark2(n); });
      // The data below a recursion end is read where its start's subtree is
      // read: the collections above the end become levels as well, or a
      // recursive Tabment would be filtered at its first level only.
      Syn_tree::for_all_rec_ends(
          [this](nref end, nref start) {
            if (reads_in(start)) up(end, [this](nref a) { return mark2_step(a); });
          },
          tree_);
    }
    each([this](nref n) { mark3(n); });
    Syn_tree::for_all_rec_ends(
        [this](nref end, nref start) {
          if (annot(tree_, start).sfollow_sel_level) {
            annot(tree_, end).sfollow_sel_level = true;
            up(end, [this](nref a) { return set_follow_sel_level(a); });
          }
          if (annot(tree_, start).sfollow_change_expr) {
            annot(tree_, end).sfollow_change_expr = true;
            up(end, [this](nref a) { return set_follow_change_expr(a); });
          }
        },
        tree_);
    return std::move(tree_);
  }

 private:
  void each(const Syn_tree::visit_fn& f) {
    Syn_tree::opentags o;
    Syn_tree::iter_whole(f, tree_, tree_.root, o);
  }
  void up(nref n, const Syn_tree::node_test& f) { Syn_tree::for_all_previous_paths_until_false(f, tree_, n); }

  bool set_follow_sel_level(nref n) {
    annot_sel& a = annot(tree_, n);
    if (a.sfollow_sel_level) return false;
    a.sfollow_sel_level = true;
    return true;
  }
  bool set_follow_change_expr(nref n) {
    annot_sel& a = annot(tree_, n);
    if (a.sfollow_change_expr) return false;
    a.sfollow_change_expr = true;
    return true;
  }

  bool level_test(const mpath& p, const Syn_tree::stree_element& e) {
    if (full_) return Scheme_util::is_comp2_dtd_mpath(open_, p, d_, e.elem_scheme);
    const std::string leaf = Scheme_util::get_leaf_from_mpath(Scheme_util::new_mpath_from_mpath_without_quest(p));
    return Scheme_util::is_comp4_dtd(leaf, d_)(Coll_s(e.collsym, e.elem_scheme));
  }

  // With the open tags of n, its own name included.
  void mark1(nref n) {
    const Syn_tree::stree_element& e = tree_[n];
    // The root is its own parent: one sample stands for both.
    const Tabment own = Syn_tree::dummy_tab(tree_, n);
    const nref father = Syn_tree::get_father(tree_, n);
    const Tabment parent = father == n ? own : Syn_tree::dummy_tab(tree_, father);
    annot_sel& a = annot(tree_, n);
    a.sdoes_change_expr = std::any_of(bases_.begin(), bases_.end(), [&](const ex& b) {
      return Expression::does_change_expr(d_, open_, parent, own, b);
    });
    if (!levels_.empty() && e.kind == st_kind::Coll_st && e.collsym != S1)
      a.sis_sel_level = std::any_of(levels_.begin(), levels_.end(), [&](const mpath& p) { return level_test(p, e); });
  }

  void mark2(nref n) {
    if (tree_[n].com.id == 0 || !annot(tree_, n).sdoes_change_expr) return;
    up(n, [this](nref a) { return mark2_step(a); });
  }
  // Every non-optional collection above a place that is read becomes a
  // level, up to the first one whose elements are plain values.
  bool mark2_step(nref a) {
    const Syn_tree::stree_element& e = tree_[a];
    if (e.kind != st_kind::Coll_st || e.collsym == S1) return true;
    annot(tree_, a).sis_sel_level = true;
    const scheme& s = e.elem_scheme;
    return !(s.kind() == scheme_kind::Inj && Value_util::is_value_name(s.inj_name()));
  }
  // The condition reads data at some node of n's subtree.
  bool reads_in(nref n) {
    return Syn_tree::exists([this](nref x) { return annot(tree_, x).sdoes_change_expr; }, tree_, n);
  }

  void mark3(nref n) {
    const annot_sel& a = annot(tree_, n);
    if (a.sis_sel_level) up(n, [this](nref x) { return set_follow_sel_level(x); });
    if (a.sdoes_change_expr) up(n, [this](nref x) { return set_follow_change_expr(x); });
  }

  const dtd& d_;
  bool full_;
  const std::vector<mpath>& levels_;
  std::vector<ex> bases_;
  Syn_tree::stree tree_;
  Syn_tree::opentags open_;
};

// ------------------------------------------------------------- filtering

// Contents that the filter left as they were may be shared when rebuilding
// them would give the same contents: not for trees (their shape comes from
// the order of insertion) nor for lists that the symbol turns into trees.
bool shareable_after_map(collsym c, const tabc& t) {
  return t.kind() == tabc_kind::One_c || (t.kind() == tabc_kind::List_c && c != Set && c != Bag);
}
bool shareable_after_build(collsym c, const tabc& t) {
  return shareable_after_map(c, t) && c != Set_minus && c != Bag_minus;
}

// The elements of x, the tree of a set or bag of rows of single values
// whose order is a total one, come out of the walk ascending (strictly for
// a set), and so do those that a filter keeps.
bool kept_ascending(const Tabment& x) {
  if (!Fast_ways::on(Fast_ways::way::value_row_selection)) return false;
  const tabc& t = x.coll_contents();
  if (!x.coll_knows(coll_facts::value_rows) || t.kind() != tabc_kind::Tree_c || t.tree().cs != x.coll_sym())
    return false;
  const Tabment& first = Tab_tree::min_elt(t.tree().tree);
  return Ordered_cont::one_total_form(first, first);
}


// The elements a filter keeps, in the order it meets them: those of a set
// or bag by the ordered builder, the others (a list's, an optional or any
// collection's, which that builder gathers as they come) in a vector made
// the contents at the end as the builder makes them.
class Kept {
 public:
  Kept(collsym c, bool ascending) {
    if (c == Set || c == Bag || c == Set_minus || c == Bag_minus) tree_.emplace(c, ascending);
  }
  void add(Tabment x) {
    if (tree_)
      tree_->add(std::move(x));
    else
      list_.push_back(std::move(x));
  }
  int64_t count() const { return tree_ ? tree_->count() : static_cast<int64_t>(list_.size()); }
  tabc done() && {
    if (tree_) return std::move(*tree_).done();
    const auto n = static_cast<int64_t>(list_.size());
    return Types_util::clist_to_tabcont(clist{n, std::move(list_)});
  }

 private:
  std::optional<Ordered_cont::builder> tree_;
  std::vector<Tabment> list_;
};

// Two bindings of one condition that read the same data: the same node, or
// names bound to the same Tabments under the same operators.
bool same_binding(const ex& a, const ex& b) {
  if (a.node() == b.node()) return true;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ex_kind::V_ex: {
      const v_r& x = a.as<v_r>();
      const v_r& y = b.as<v_r>();
      return x.path == y.path && x.number == y.number && x.current.node() == y.current.node();
    }
    case ex_kind::Generic1_ex: {
      const generic1_r& x = a.as<generic1_r>();
      const generic1_r& y = b.as<generic1_r>();
      return !x.op.is_funname() && !y.op.is_funname() && x.op.constant() == y.op.constant() &&
             same_binding(x.arg, y.arg);
    }
    case ex_kind::Generic2_ex: {
      const generic2_r& x = a.as<generic2_r>();
      const generic2_r& y = b.as<generic2_r>();
      return x.op == y.op && same_binding(x.arg1, y.arg1) && same_binding(x.arg2, y.arg2);
    }
    default: return false;
  }
}

class Walker {
 public:
  Walker(const env& e, const std::optional<dtd>& d, const Syn_tree::stree& t, const ex& cond)
      : env_(e), d_(d), t_(t), plain_(Syn_tree::plain_expression(cond, true)) {}

  Tabment mit(const ex& cond, const Tabment& x) {
    open_.clear();
    found_.clear();
    return mit_step(cond, t_.root, x, 0);
  }
  Tabment sans(const ex& cond, const Tabment& x) {
    open_.clear();
    return sans_step(cond, t_.root, x, 0);
  }

 private:
  ex bind(const ex& e, const Tabment& x) {
    return Expression::occupy_ex(env_, d_, open_, e, x, memo_);
  }
  bool holds(const ex& b) {
    const Tabment v = Expression::val_ex(env_, b);
    return v.kind() == tbt_kind::El_tab && v.el().kind() == value_kind::Bool_v && v.el().as_bool();
  }
  const annot_sel& marks(nref n) const { return annot(t_, n); }

  // The truth test: the condition holds at x or somewhere inside it where
  // it reads data. e_holds is whether e itself holds: a binding that comes
  // back as e was is not evaluated again when the condition is plain.
  // A plain condition binds nothing new where it reads no data at or below
  // the node, so such a node is not visited at all.
  bool truth(const ex& e, bool e_holds, nref n, const Tabment& x, int depth) {
    if (plain_ && !marks(n).sdoes_change_expr && !marks(n).sfollow_change_expr) return e_holds;
    const ex b = bind(e, x);
    const bool h = plain_ && same_binding(b, e) ? e_holds : holds(b);
    return h || truth_below(b, n, x, depth);
  }
  // The inner part of the truth test, with the binding at x already made
  // (and known not to hold).
  bool truth_below(const ex& b, nref n, const Tabment& x, int depth) {
    check_depth(depth, "Selection.contains_truth_expression");
    if (!marks(n).sfollow_change_expr) return false;
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return false;
      case tbt_kind::Tuple_t: {
        const std::vector<nref>& children = Syn_tree::next_tuple(t_, n);
        const auto& parts = x.tuple();
        for (size_t i = 0; i < children.size() && i < parts.size(); ++i)
          if (truth(b, false, children[i], parts[i], depth + 1)) return true;
        return false;
      }
      case tbt_kind::Coll_t: {
        const tabc& c = x.coll_contents();
        if (c.kind() == tabc_kind::Empty_c) return false;
        const nref elem = Syn_tree::next_single(t_, n);
        if (x.coll_sym() == S1 && c.kind() == tabc_kind::One_c) return truth(b, false, elem, c.one(), depth + 1);
        Expression::Walk_bracket bracket(env_, x, open_, *d_, b);
        bool found = false;
        visit_until(c, [&](const Tabment& y) { return found = truth(b, false, elem, y, depth + 1); });
        bracket.end();
        return found;
      }
      case tbt_kind::Alternate_t:
        return truth(b, false, Syn_tree::next_alternate(t_, n, x.alt_tbt()), x.alt_tbt(), depth + 1);
      case tbt_kind::Tag0: {
        const Open_tag tag(open_, x.tag_name());
        return truth(b, false, Syn_tree::next_single(t_, n), x.tag_tbt(), depth + 1);
      }
    }
    return false;
  }

  // The truth test at the rows of cells of one level: the bindings at the
  // row, at its parts, at the values of tagged parts and at the members of
  // a tuple of values under a tag (a pixel's colour) come from the places
  // of the row's form (Expression::Row_binding), worked out once per form,
  // and are compared and evaluated in the order and cases of truth and
  // truth_below.
  class Cells {
   public:
    // coll: the collection whose elements are tested.
    Cells(Walker& w, const ex& b, nref elem, const Tabment& coll) {
      if (!w.plain_ || w.t_[elem].kind != st_kind::Tuple_st) return;
      const annot_sel& a = w.marks(elem);
      marked_ = a.sdoes_change_expr || a.sfollow_change_expr;
      follow_ = a.sfollow_change_expr;
      for (nref c : w.t_[elem].children) {
        const annot_sel& m = w.marks(c);
        part p;
        p.marked = m.sdoes_change_expr || m.sfollow_change_expr;
        p.follow = m.sfollow_change_expr;
        if (p.follow) {
          // The descent into a tagged part needs the node below.
          const Syn_tree::stree_element& e = w.t_[c];
          if ((e.kind != st_kind::Coll_st && e.kind != st_kind::Tag_st) || e.children.empty()) return;
          const nref value = e.children.front();
          const annot_sel& g = w.marks(value);
          p.value_marked = g.sdoes_change_expr || g.sfollow_change_expr;
          p.value_follow = g.sfollow_change_expr;
          // Data read below the value: the members of a tuple.
          if (p.value_follow) {
            if (w.t_[value].kind != st_kind::Tuple_st) return;
            for (nref m : w.t_[value].children) {
              const annot_sel& ma = w.marks(m);
              if (ma.sfollow_change_expr) return;
              p.member_marked.push_back(ma.sdoes_change_expr);
            }
          }
        }
        parts_.push_back(p);
      }
      if (!marked_) {
        usable_ = true;
        return;
      }
      rows_.emplace(w.env_, w.d_, w.open_, w.memo_, b, true);
      usable_ = rows_->usable();
      if (coll.coll_knows(coll_facts::one_form)) rows_->rows_of_one_form();
    }

    // truth (b, e_holds, elem, y) into h; false when y is left to truth.
    bool truth(bool e_holds, const Tabment& y, bool& h) {
      if (!usable_) return false;
      if (!marked_) {
        h = e_holds;
        return true;
      }
      if (!rows_->at_row_form(y)) return false;
      const form_spots& f = spots(y);
      if (!f.members) return false;
      h = rows_->row_binds_as_given(y) ? e_holds : holds_at(y, f, 0);
      if (h || !follow_) return true;
      // The bindings below the row in the order of truth_below, each read
      // off the row; one that binds where a binding before it binds is
      // left out: it binds the same nodes, whose value did not hold.
      for (size_t k = 1; k < f.spots.size(); ++k) {
        if (holds_at(y, f, k)) {
          h = true;
          break;
        }
      }
      return true;
    }

   private:
    struct part {
      bool marked = false;
      bool follow = false;
      bool value_marked = false;
      bool value_follow = false;  // the condition reads data below the value
      std::vector<uint8_t> member_marked;  // per member of the tuple below: the condition reads data there
    };
    // Every part whose value the condition reads below is a tag over a
    // tuple of the members marked (else the row is left to truth).
    bool members_as_marked(const Tabment& y) const {
      const auto& parts = y.tuple();
      for (size_t i = 0; i < parts_.size() && i < parts.size(); ++i) {
        if (!parts_[i].value_follow) continue;
        const Tabment& x = parts[i];
        if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::Tuple_t ||
            x.tag_tbt().tuple().size() != parts_[i].member_marked.size())
          return false;
      }
      return true;
    }
    // What the truth test reads of the rows of one form: whether their
    // parts read below hold the members marked (members_as_marked), and
    // the spots below the row that truth_below binds at.
    // spots: the row's own first, then those below it; operands: where
    // a comparison's operands lie at each (none where the condition is no
    // comparison of two operands).
    struct form_spots {
      bool members = false;
      std::vector<Expression::Row_binding::spot> spots;
      std::vector<Expression::Row_binding::operands> operands;
    };
    // The form_spots of the form of the row y (at_row took it), worked out
    // once per form: the marked parts, the values inside those that it
    // follows, the members of a tuple there that the condition reads and
    // the binding binds at.
    const form_spots& spots(const Tabment& y) {
      using spot = Expression::Row_binding::spot;
      const size_t form = rows_->form();
      if (form == last_form_) return *last_spots_;
      if (form < spots_.size() && spots_[form]) {
        last_form_ = form;
        last_spots_ = &*spots_[form];
        return *last_spots_;
      }
      if (spots_.size() <= form) {
        // The spots move: the last one's pointer goes with them.
        spots_.resize(form + 1);
        last_form_ = SIZE_MAX;
      }
      form_spots& f = spots_[form].emplace();
      f.members = members_as_marked(y);
      if (!f.members) return f;
      std::vector<spot> all{spot{}};
      const auto& parts = y.tuple();
      for (size_t i = 0; i < parts_.size() && i < parts.size(); ++i) {
        const part& p = parts_[i];
        if (!p.marked) continue;
        const auto at = static_cast<uint32_t>(i);
        all.push_back({spot::level::Part, at, 0});
        if (!p.follow || parts[i].kind() != tbt_kind::Tag0 || !p.value_marked) continue;
        all.push_back({spot::level::Value, at, 0});
        if (!p.value_follow) continue;
        for (size_t j = 0; j < p.member_marked.size(); ++j)
          if (p.member_marked[j] && rows_->member_binds(i, j))
            all.push_back({spot::level::Member, at, static_cast<uint32_t>(j)});
      }
      f.spots.push_back(all[0]);
      for (size_t n = 1; n < all.size(); ++n) {
        bool again = false;
        for (size_t m = 0; m < n && !again; ++m) again = rows_->same_places(all[n], all[m]);
        if (!again) f.spots.push_back(all[n]);
      }
      if (rows_->compares_leaves())
        for (const spot& s : f.spots) f.operands.push_back(rows_->operands_at(s));
      return f;
    }

    // Whether the condition holds at the binding at the spot k of the row
    // y (of the form f): a comparison of two numbers read off the row, or
    // the value of the binding made there.
    bool holds_at(const Tabment& y, const form_spots& f, size_t k) {
      bool truth = false;
      if (!f.operands.empty() && rows_->operand_comparison(y, f.operands[k], truth)) return truth;
      rows_->at_spot(y, f.spots[k], spot_);
      const Tabment v = rows_->value(spot_);
      return v.kind() == tbt_kind::El_tab && v.el().kind() == value_kind::Bool_v && v.el().as_bool();
    }

    bool usable_ = false;
    bool marked_ = false;
    bool follow_ = false;
    std::vector<part> parts_;
    std::optional<Expression::Row_binding> rows_;
    Expression::Row_binding::leaves spot_;
    // By form (Row_binding::form): the spots below its rows, once known;
    // the last form asked for and its spots.
    std::vector<std::optional<form_spots>> spots_;
    size_t last_form_ = SIZE_MAX;
    const form_spots* last_spots_ = nullptr;
  };

  // The elements in walk order until f answers true.
  template <class F>
  static void visit_until(const tabc& c, F&& f) {
    bool done = false;
    Types_util::tabc_iter(
        [&](const Tabment& y) {
          if (!done) done = f(y);
        },
        c);
  }

  Tabment mit_step(const ex& e, nref n, const Tabment& x, int depth) {
    check_depth(depth, "Selection.hsel2");
    const ex b = bind(e, x);
    const bool t = holds(b);
    if (t && !found_.empty()) found_.back() = true;
    const annot_sel& a = marks(n);
    if (!a.sis_sel_level && !a.sfollow_sel_level) {
      if (!t && a.sfollow_change_expr && !found_.empty() && !found_.back() && truth_below(b, n, x, depth))
        found_.back() = true;
      return x;
    }
    return rebuild(
        b, n, x, depth, [this](const ex& be, nref c, const Tabment& y, int d) { return mit_step(be, c, y, d); },
        [this, &a, t](const ex& be, nref elem, const Tabment& coll, bool& same, int d) {
          return mit_level(be, t, elem, coll, a, same, d);
        });
  }

  // The elements of a selection level that survive "mit".
  tabc mit_level(const ex& b, bool b_holds, nref elem, const Tabment& x, const annot_sel& a, bool& same,
                 int depth) {
    const collsym c = x.coll_sym();
    const size_t d = found_.size();
    found_.push_back(false);
    // Rows changed on the way down may come in another order.
    Kept kept(c, !a.sfollow_sel_level && kept_ascending(x));
    bool changed = false;
    std::optional<Cells> cells;
    if (!a.sfollow_sel_level) cells.emplace(*this, b, elem, x);
    Types_util::tabc_iter(
        [&](const Tabment& y) {
          bool h = false;
          if (cells && cells->truth(b_holds, y, h)) {
            if (h)
              kept.add(y);
            else
              changed = true;
          } else if (a.sfollow_sel_level) {
            found_[d] = false;
            const Tabment r = mit_step(b, elem, y, depth + 1);
            if (found_[d]) {
              kept.add(r);
              changed = changed || r.node() != y.node();
            } else {
              changed = true;
            }
          } else if (truth(b, b_holds, elem, y, depth + 1)) {
            kept.add(y);
          } else {
            changed = true;
          }
        },
        x.coll_contents());
    if (d > 0 && kept.count() > 0) found_[d - 1] = true;
    found_.pop_back();
    same = !changed && shareable_after_build(c, x.coll_contents());
    return same ? x.coll_contents() : std::move(kept).done();
  }

  Tabment sans_step(const ex& e, nref n, const Tabment& x, int depth) {
    check_depth(depth, "Selection.hsel2_ohne");
    const ex b = bind(e, x);
    const annot_sel& a = marks(n);
    if (!a.sis_sel_level && !a.sfollow_sel_level) return x;
    return rebuild(
        b, n, x, depth, [this](const ex& be, nref c, const Tabment& y, int d) { return sans_step(be, c, y, d); },
        [this](const ex& be, nref elem, const Tabment& coll, bool& same, int d) {
          return sans_level(be, elem, coll, same, d);
        });
  }

  // The elements of a selection level that survive "sans".
  tabc sans_level(const ex& b, nref elem, const Tabment& x, bool& same, int depth) {
    same = false;
    if (holds(b)) return Empty_c;
    const collsym c = x.coll_sym();
    Kept kept(c, kept_ascending(x));
    bool changed = false;
    Cells cells(*this, b, elem, x);
    Types_util::tabc_iter(
        [&](const Tabment& y) {
          bool h = false;
          if (!cells.truth(false, y, h)) h = truth(b, false, elem, y, depth + 1);
          if (h)
            changed = true;
          else
            kept.add(y);
        },
        x.coll_contents());
    same = !changed && shareable_after_build(c, x.coll_contents());
    return same ? x.coll_contents() : std::move(kept).done();
  }

  // The datum rebuilt from the steps on its parts; a collection at a
  // selection level is filtered by `level`. Parts that come back unchanged
  // leave the datum itself unchanged.
  template <class Step, class Level>
  Tabment rebuild(const ex& b, nref n, const Tabment& x, int depth, Step&& step, Level&& level) {
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return x;
      case tbt_kind::Tuple_t: {
        const std::vector<nref>& children = Syn_tree::next_tuple(t_, n);
        const auto& parts = x.tuple();
        const size_t m = std::min(children.size(), parts.size());
        std::vector<Tabment> out;
        out.reserve(m);
        bool same = m == parts.size();
        for (size_t i = 0; i < m; ++i) {
          out.push_back(step(b, children[i], parts[i], depth + 1));
          same = same && out.back().node() == parts[i].node();
        }
        return same ? x : Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t: {
        const tabc& c = x.coll_contents();
        if (c.kind() == tabc_kind::Empty_c) return x;
        const nref elem = Syn_tree::next_single(t_, n);
        if (x.coll_sym() == S1 && c.kind() == tabc_kind::One_c) {
          const Tabment r = step(b, elem, c.one(), depth + 1);
          return r.node() == c.one().node() ? x : Coll_t(S1, x.coll_scheme(), One_c(r));
        }
        Expression::Walk_bracket bracket(env_, x, open_, *d_, b);
        tabc out;
        bool same = true;
        if (marks(n).sis_sel_level) {
          out = level(b, elem, x, same, depth);
        } else {
          out = Types_util::tabc_map_cont(
              [&](const Tabment& y) {
                Tabment r = step(b, elem, y, depth + 1);
                same = same && r.node() == y.node();
                return r;
              },
              x.coll_sym(), c);
          same = same && shareable_after_map(x.coll_sym(), c);
        }
        bracket.end();
        return same ? x : Coll_t(x.coll_sym(), x.coll_scheme(), std::move(out));
      }
      case tbt_kind::Alternate_t: {
        const Tabment r = step(b, Syn_tree::next_alternate(t_, n, x.alt_tbt()), x.alt_tbt(), depth + 1);
        return r.node() == x.alt_tbt().node() ? x : Alternate_t(x.alt_schemes(), r);
      }
      case tbt_kind::Tag0: {
        Tabment r;
        {
          const Open_tag tag(open_, x.tag_name());
          r = step(b, Syn_tree::next_single(t_, n), x.tag_tbt(), depth + 1);
        }
        return r.node() == x.tag_tbt().node() ? x : Tag0(x.tag_name(), r);
      }
    }
    return x;
  }

  const env& env_;
  const std::optional<dtd>& d_;
  Expression::Bind_memo memo_{d_};
  const Syn_tree::stree& t_;
  const bool plain_;
  Syn_tree::opentags open_;
  // One entry per selection level entered and not yet left: whether the
  // current element of that level survives.
  std::vector<bool> found_;
};

// ----------------------------------------------------------- relative form

// The base path of a position: the root step and one child step per tag.
mpath prefix_of(const Syn_tree::opentags& position) {
  auto p = std::make_shared<std::vector<mstep>>();
  p->push_back(mstep{mstep_kind::Mslash, ""});
  for (const std::string& k : position) p->push_back(mstep{mstep_kind::Mchild, k});
  return p;
}

mpath level_path(const mpath& prefix, const std::string& name) {
  auto p = std::make_shared<std::vector<mstep>>(*prefix);
  p->push_back(mstep{mstep_kind::Mleaf, name});
  return p;
}

// The condition with its relative paths resolved against the base path. The
// names it reads (V_ex) are resolved here too: left relative they could
// never be placed in the scheme tree.
ex resolve_relative(const ex& cond, const mpath& base) {
  const ex names = Syntax_util::expr_rebuild(
      [&base](const ex& x) -> Syntax_util::rebuild_step<ex> {
        if (x.kind() == ex_kind::Nest_ex) return Syntax_util::Keep<ex>();
        if (x.kind() != ex_kind::V_ex) return Syntax_util::Descend<ex>();
        const v_r& r = x.as<v_r>();
        if (!Scheme_util::mpath_is_relative_to_sel(r.path)) return Syntax_util::Keep<ex>();
        v_r n = r;
        n.path = Scheme_util::mpath_replace_relative_with(base, r.path);
        return Syntax_util::Replace<Syntax::ex>(V_ex(std::move(n)));
      },
      cond);
  return Expression::replace_relative_paths_in_expr(names, base);
}

struct level_group {
  Syn_tree::opentags position;
  mpath prefix;                // new_nas_prefix
  std::vector<mpath> levels;   // new_nas
};

class Relative {
 public:
  Relative(const env& e, const std::optional<dtd>& d, const std::vector<mpath>& levels, const ex& cond,
           bool mit, bool full)
      : env_(e), d_(d), levels_(levels), cond_(cond), mit_(mit), full_(full) {}

  Tabment run(const Tabment& input) {
    rec_test(input, 0);
    std::vector<level_group> groups;
    for (const auto& [position, schemes] : positions_) groups.push_back(group_of(position, schemes));
    std::stable_sort(groups.begin(), groups.end(), [](const level_group& a, const level_group& b) {
      return a.prefix->size() < b.prefix->size();
    });
    Tabment cur = input;
    for (const level_group& g : groups) {
      if (g.position.empty())
        throw Fehler("relative Pfade: die Auswahlebene ist von keinem Tag umschlossen");
      const ex c = resolve_relative(cond_, g.prefix);
      const Syn_tree::stree tree = build_path(*d_, full_, g.levels, c);
      for (const mpath& p : g.levels) Trace::out_text() << "sel_level:" << Scheme_util::string_from_mpath(p);
      Trace::out_text() << std::flush;
      Walker w(env_, d_, tree, c);
      cur = mit_ ? w.mit(c, cur) : w.sans(c, cur);
    }
    return cur;
  }

 private:
  // Collects, per position, the element schemes of the collections that a
  // level names.
  void rec_test(const Tabment& x, int depth) {
    check_depth(depth, "Selection.rec_test");
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return;
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x.tuple()) rec_test(c, depth + 1);
        return;
      case tbt_kind::Coll_t: {
        const tabc& c = x.coll_contents();
        if (c.kind() == tabc_kind::Empty_c) return;
        if (x.coll_sym() == S1 && c.kind() == tabc_kind::One_c) {
          rec_test(c.one(), depth + 1);
          return;
        }
        if (Scheme_util::is_comp2_dtd_list_of_mpath(open_, levels_, *d_, x.coll_scheme())) add(x.coll_scheme());
        Types_util::tabc_iter([&](const Tabment& y) { rec_test(y, depth + 1); }, c);
        return;
      }
      case tbt_kind::Alternate_t: rec_test(x.alt_tbt(), depth + 1); return;
      case tbt_kind::Tag0:
        open_.push_back(x.tag_name());
        rec_test(x.tag_tbt(), depth + 1);
        open_.pop_back();
        return;
    }
  }

  void add(const scheme& s) {
    auto it = index_.find(open_);
    if (it == index_.end()) {
      it = index_.emplace(open_, positions_.size()).first;
      positions_.emplace_back(open_, std::vector<scheme>{});
    }
    std::vector<scheme>& l = positions_[it->second].second;
    for (const scheme& x : l)
      if (generic_equal(x, s)) return;
    l.insert(l.begin(), s);
  }

  void names_of(const scheme& s, std::vector<std::string>& out, std::set<std::string>& tags, int depth) const {
    check_depth(depth, "Selection.get_sel_levels");
    switch (s.kind()) {
      case scheme_kind::Empty_s: return;
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s: throw Fehler("get_sel_levels");
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        Trace::out_text() << "{get_sel_levels}[selection] Warning: unexpected x in Inj(x): " << n << '\n';
        if (Value_util::is_value_name(n) || tags.insert(n).second) out.push_back(n);
        return;
      }
      case scheme_kind::Coll_s: {
        const scheme& e = s.coll_elem();
        if (s.coll_sym() == S1) {
          names_of(e, out, tags, depth + 1);
        } else if (e.kind() == scheme_kind::Inj && Value_util::is_value_name(e.inj_name())) {
          out.push_back(e.inj_name());
        }
        return;
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& m : s.schemes()) names_of(m, out, tags, depth + 1);
        return;
    }
  }

  level_group group_of(const Syn_tree::opentags& position, const std::vector<scheme>& schemes) const {
    std::vector<std::string> names;
    std::set<std::string> tags;
    for (const scheme& s : schemes) names_of(s, names, tags, 0);
    level_group g{position, prefix_of(position), {}};
    for (const std::string& n : names) {
      g.levels.push_back(level_path(g.prefix, n));
      Trace::out_text() << "new_nas:" << Scheme_util::string_from_mpath(g.levels.back()) << '\n';
    }
    Trace::out_text() << "new_nas_prefix:" << Scheme_util::string_from_mpath(g.prefix) << '\n' << std::flush;
    return g;
  }

  const env& env_;
  const std::optional<dtd>& d_;
  const std::vector<mpath>& levels_;
  const ex& cond_;
  bool mit_;
  bool full_;
  Syn_tree::opentags open_;
  std::vector<std::pair<Syn_tree::opentags, std::vector<scheme>>> positions_;  // in the order first met
  std::map<Syn_tree::opentags, size_t> index_;
};

}  // namespace

Syn_tree::annot_ptr dummy_annot_sel() { return std::make_shared<annot_sel>(); }

std::string string_of_annot_sel(const annot_sel& a) {
  const auto b = [](bool x) { return x ? "true" : "false"; };
  return std::string("sdoes_change_expr:") + b(a.sdoes_change_expr) + ",sis_sel_level:" + b(a.sis_sel_level) +
         ",sfollow_change_expr:" + b(a.sfollow_change_expr) + ",sfollow_sel_level:" + b(a.sfollow_sel_level);
}

Syn_tree::stree build_path(const dtd& d, bool full_level_test, const std::vector<mpath>& levels, const ex& cond) {
  return Marker(d, full_level_test, levels, cond).run();
}

Tabment sel_common3(const env& e, const Tabment& t, const std::vector<mpath>& levels, const ex& cond, bool mit,
                    bool full_level_test) {
  return sel_common3(e, t, levels, cond, mit, full_level_test, std::nullopt);
}

Tabment sel_common3(const env& e, const Tabment& t, const std::vector<mpath>& levels, const ex& cond, bool mit,
                    bool full_level_test, std::optional<dtd> true_dtd) {
  const std::optional<dtd> d = true_dtd ? std::move(true_dtd) : Scheme_util::true_dtd_t(t);
  const std::vector<mpath> read = Expression::names_ex2(cond);
  const bool relative = std::any_of(read.begin(), read.end(), Scheme_util::mpath_is_relative_to_sel);
  if (relative && levels.empty()) throw Fehler("selection level required for relative paths");
  if (relative) return Relative(e, d, levels, cond, mit, full_level_test).run(t);
  const Syn_tree::stree tree = build_path(*d, full_level_test, levels, cond);
  Walker w(e, d, tree, cond);
  return mit ? w.mit(cond, t) : w.sans(cond, t);
}

Tabment sel23(const env& e, const Tabment& t, const std::vector<mpath>& levels, const ex& cond, bool mit) {
  return sel_common3(e, t, levels, cond, mit, true);
}

Tabment sel33(const env& e, const Tabment& t, const std::vector<mpath>& levels, const ex& cond, bool mit) {
  return sel_common3(e, t, levels, cond, mit, false);
}

}  // namespace Selection
