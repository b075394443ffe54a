// Extsimple: extension at the positions that at/leftat paths select.
//
// The passes and the walk of one call share the Engine object. The node
// tree is the Syn_tree of the input's own dtd, its marks the nodes'
// annotations; a recursion end shares the child of the node it repeats, so
// the walk over the data follows it as deep as the data goes.
#include "ext/extsimple.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/tab_oper/tagops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/extcommon.hpp"
#include "syntree/syn_tree.hpp"
#include "syntree/syntax_rewrites.hpp"

namespace Extsimple {

using namespace Types;
using namespace Syntax;
using Extcommon::Open_tag;
using Syn_tree::nref;
using Syn_tree::st_kind;

namespace {

enum class ext_kind { Dont_ext, Ext, Fake_ext };
const char* ext_kind_text(ext_kind k) {
  static const char* const names[] = {"Dont_ext", "Ext", "Fake_ext"};
  return names[static_cast<int>(k)];
}

struct annot_simple : Syn_tree::rebuild_annot {
  ext_kind ext = ext_kind::Dont_ext;
};
annot_simple& marks(const Syn_tree::stree& t, nref n) { return Syn_tree::annot_of<annot_simple>(t, n); }

class Engine {
 public:
  Engine(bool s1_mode, const env& e, const std::string& name, const ex& expr, const dtd& d,
         const std::vector<mpath>& at_paths, bool leftat, const Tabment& t)
      : s1_mode_(s1_mode),
        env_(e),
        name_(name),
        expr_(expr),
        d_(d),
        given_(d),
        at_paths_(at_paths),
        leftat_(leftat),
        t_(t) {}

  // Builds and marks the tree.
  void prepare() {
    std::unordered_set<std::string> at_leaves;
    for (const mpath& p : at_paths_) at_leaves.insert(Scheme_util::get_leaf_from_mpath(p));
    ext_type_ = name_.empty()
                    ? Extcommon::type_e3(env_, expr_, d_,
                                         Scheme_util::get_leaf_from_mpath(at_paths_.front()), t_)
                    : Inj(name_);
    opt_ext_type_ = name_.empty() ? Empty_s : Coll_s(S1, Inj(name_));
    fake_value_ = name_.empty() ? Empty_t : Coll_t(S1, Inj(name_), Empty_c);
    Syn_tree::build_options o;
    o.on_mixed = [](const scheme&) { throw Fehler("build_paths"); };
    o.empty_child_of_undefined_tag = false;
    o.statement = "Erweiterung: ";
    tree_ = Syn_tree::build(Scheme_util::true_dtd_t(t_), at_paths_,
                            [] { return std::make_shared<annot_simple>(); }, o);
    // A path whose leaf is a base type selects the values of that type.
    for (nref n : tree_.nodes)
      if (tree_[n].kind == st_kind::Value_st && at_leaves.count(tree_[n].name) != 0)
        marks(tree_, n).ext = ext_kind::Ext;
    each([this](nref n) { mark_selected(n); });
    each([this](nref n) { mark_twins(n); });
    Syn_tree::mark_new_schemes(tree_, open_, [this](nref, const scheme& s, size_t) { return extend(s); });
    Syn_tree::mark_follow(tree_, [this](nref n) {
      return marks(tree_, n).scheme_changed || marks(tree_, n).ext != ext_kind::Dont_ext;
    });
    Syn_tree::mark_typed_children(tree_, [this](nref n) { return Syn_tree::path_type(tree_, n); });
  }

  Tabment run() {
    prepare();
    plain_ = Syn_tree::plain_expression(expr_, false);
    open_.clear();
    return walk(expr_, tree_.root, t_, 0);
  }

  std::string print() {
    prepare();
    const auto sample = [this](nref n) { return Syn_tree::dummy_tab(tree_, n); };
    return Syn_tree::print_marks(tree_, tree_.root, sample, [this](nref n) {
      const annot_simple& node = marks(tree_, n);
      return "id:" + std::to_string(tree_[n].com.id) + ",parentid:" + std::to_string(tree_[n].com.parentid) +
             ",ext:" + ext_kind_text(node.ext) + ",follow:" + (node.follow ? "true" : "false") +
             ",scheme_changed:" + (node.scheme_changed ? "true" : "false");
    }, "\n\n");
  }

 private:
  // ------------------------------------------------------- marking passes

  void each(const Syn_tree::visit_fn& f) { Syn_tree::iter_whole(f, tree_, tree_.root, open_); }

  // The positions the paths select.
  void mark_selected(nref n) {
    if (!Extcommon::selected_by_paths(tree_, n, open_, at_paths_, d_)) return;
    ext_keys_.insert(*Extcommon::position_of(tree_, n, open_));
    marks(tree_, n).ext = ext_kind::Ext;
  }

  // The first unselected node that shares a selected position gets a
  // placeholder (optional mode) or ends total mode.
  void mark_twins(nref n) {
    const std::optional<Extcommon::position_key> key = Extcommon::position_of(tree_, n, open_);
    if (!key || marks(tree_, n).ext != ext_kind::Dont_ext || ext_keys_.count(*key) == 0) return;
    fake_keys_.insert(*key);
    ext_keys_.erase(*key);
    if (!s1_mode_) throw Extcommon::Not_total();
    marks(tree_, n).ext = ext_kind::Fake_ext;
  }

  // The scheme extension: the added scheme beside every marked position and
  // beside the values of the added scheme's base type.
  scheme extend(const scheme& s) const {
    const scheme& x = s1_mode_ ? opt_ext_type_ : ext_type_;
    const auto part_for = [&](const Extcommon::position_key& k) -> std::optional<scheme> {
      if (fake_keys_.count(k) != 0 || ext_keys_.count(k) != 0) return x;
      const scheme& p = k.first;
      if (p.kind() == scheme_kind::Inj && Value_util::is_value_name(p.inj_name()) &&
          x.kind() == scheme_kind::Inj && x.inj_name() == p.inj_name())
        return x;
      return std::nullopt;
    };
    return Extcommon::beside_positions(s, Extcommon::open_tag(open_), part_for, leftat_,
                                       "ext2_s in extsimple.ml");
  }

  // ------------------------------------------------------------ data walk

  // The descent at an alternate whose data no child takes.
  nref missing(nref n, const scheme& s) const {
    std::string lines = "gesucht:" + Types_print::ppscheme(s);
    for (const auto& a : marks(tree_, n).typed_children) lines += "\nin:" + Types_print::ppscheme(a.first);
    Trace::err(lines);
    throw Not_found();
  }

  Tabment walk(const ex& x, nref n, const Tabment& t, int depth) {
    check_depth(depth, "Extsimple.ext_boolt0");
    const annot_simple& node = marks(tree_, n);
    if (Extcommon::passed_over(rw_, plain_ && !node.follow && node.ext == ext_kind::Dont_ext, t)) return t;
    const ex occ = Expression::occupy_ex(env_, given_, open_, x, t, memo_);
    const Tabment v = node.ext == ext_kind::Ext ? Expression::val_ex(env_, occ) : Empty_t;
    if (!s1_mode_ && node.ext == ext_kind::Ext && v.kind() == tbt_kind::Empty_t)
      throw Extcommon::Not_total();
    const Tabment rebuilt = rebuild(occ, n, t, depth);
    switch (node.ext) {
      case ext_kind::Dont_ext:
        return rebuilt;
      case ext_kind::Ext: {
        Tabment nv;
        if (name_.empty())
          nv = v;
        else if (!s1_mode_)
          nv = Tag0(name_, Extcommon::strip_tag(v));
        else
          nv = v.kind() == tbt_kind::Empty_t
                   ? fake_value_
                   : Coll_t(S1, Inj(name_), One_c(Tag0(name_, Extcommon::strip_tag(v))));
        return leftat_ ? Tuple_t({nv, rebuilt}) : Tuple_t({rebuilt, nv});
      }
      case ext_kind::Fake_ext:
        return leftat_ ? Tuple_t({fake_value_, rebuilt}) : Tuple_t({rebuilt, fake_value_});
    }
    return rebuilt;
  }

  Tabment rebuild(const ex& occ, nref n, const Tabment& t, int depth) {
    const auto part = [&](nref kid, const Tabment& x) { return walk(occ, kid, x, depth + 1); };
    if (t.kind() != tbt_kind::Tuple_t) {
      const Tabment r = Extcommon::rebuild_step(
          rw_, n, t, {&occ}, part, [this](nref m, const scheme& s) { return missing(m, s); });
      // The list of a descending collection is kept the other way round.
      const collsym cs = t.kind() == tbt_kind::Coll_t ? t.coll_sym() : Set;
      if ((cs != Set_minus && cs != Bag_minus) || r.coll_contents().kind() != tabc_kind::List_c)
        return r;
      clist l = r.coll_contents().list();
      std::reverse(l.elems.begin(), l.elems.end());
      return Coll_t(cs, r.coll_scheme(), List_c(std::move(l)));
    }
    const std::vector<nref>& kids = tree_[n].children;
    const std::vector<Tabment> results = Extcommon::rebuild_parts(rw_, n, t, 0, part);
    // A component that received a new element came back as the pair of
    // both; the normalisation that follows the engine would splice the
    // pair into this tuple, so it is spliced here at once.
    std::vector<Tabment> out;
    out.reserve(results.size() + 1);
    for (size_t i = 0; i < results.size(); ++i) {
      if (marks(tree_, kids[i]).ext != ext_kind::Dont_ext && results[i].kind() == tbt_kind::Tuple_t)
        out.insert(out.end(), results[i].tuple().begin(), results[i].tuple().end());
      else
        out.push_back(results[i]);
    }
    return Tuple_t(std::move(out));
  }

  const bool s1_mode_;
  const env& env_;
  const std::string& name_;
  const ex& expr_;
  const dtd& d_;
  const std::optional<dtd> given_;
  Expression::Bind_memo memo_{given_};
  const std::vector<mpath>& at_paths_;
  const bool leftat_;
  const Tabment& t_;
  bool plain_ = false;

  Syn_tree::stree tree_;
  Scheme_util::opentags open_;
  Extcommon::rebuild_walk rw_{env_, d_, open_, tree_, "error in extsimple/next_single",
                              "error in extsimple/next_tuple", "error in recext1/next_alternate",
                              "error in extsimple/ext_boolt0:"};
  Extcommon::key_set ext_keys_;
  Extcommon::key_set fake_keys_;
  scheme ext_type_;
  scheme opt_ext_type_;
  Tabment fake_value_;
};

}  // namespace

Tabment ext_boolt_new(bool s1_mode, const env& e, const std::string& name, const ex& expr,
                      const dtd& d, const std::vector<mpath>& at_paths, bool leftat,
                      const Tabment& t) {
  return Engine(s1_mode, e, name, expr, d, at_paths, leftat, t).run();
}

std::string print_node_path(const env& e, const std::string& name, const ex& expr, const dtd& d,
                            const std::vector<mpath>& at_paths, bool leftat, const Tabment& t) {
  return Engine(true, e, name, expr, d, at_paths, leftat, t).print();
}

}  // namespace Extsimple
