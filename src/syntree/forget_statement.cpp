// The forget statement: five marking passes over the scheme tree, then the
// data walk along the marked tree.
//
// Pass 1 marks what is forgotten: values of a forgotten type, tags a path
// selects, and tags below which no value survives. Pass 2 makes optional
// every key that is forgotten at one node and kept at another, and wraps
// every kept node of such a key. Pass 3 turns the forgotten nodes of those
// keys into empty optionals; pass 4 keeps existing optionals single; pass 5
// derives the new element schemes of collections and alternates.
#include "syntree/forget_statement.hpp"

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/tab_oper/map_scheme.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_generic.hpp"
#include "syntree/ordered_cont.hpp"

namespace Forget {

using namespace Types;
using Syn_tree::nref;
using Syn_tree::st_kind;

namespace {

using key = std::pair<std::string, std::string>;

// Contents whose elements all came back as they were are rebuilt into the
// same contents unless the symbol builds a tree (whose shape follows the
// order of insertion).
bool rebuilt_alike(collsym c, const tabc& t) {
  if (t.kind() == tabc_kind::One_c) return true;
  return t.kind() == tabc_kind::List_c && c != Set && c != Bag && c != Set_minus && c != Bag_minus;
}

class Statement {
 public:
  Statement(const dtd& d, const std::vector<mpath>& paths) : paths_(paths) {
    for (const mpath& p : paths) leaves_.push_back(Scheme_util::get_leaf_from_mpath(p));
    tree_ = Syn_tree::build(d, paths, dummy_annot_forget);
    tables_ = Scheme_util::get_hashtbls_name_scheme(d);
  }

  void mark() {
    pass([this](nref n) { mark1(n); });
    pass([this](nref n) { mark2(n); });
    pass([this](nref n) { mark3(n); });
    pass([this](nref n) { mark4(n); });
    pass([this](nref n) { mark5(n); });
  }

  Syn_tree::stree take_tree() { return std::move(tree_); }

  Tabment forget_p(nref n, const Tabment& x, int depth) {
    check_depth(depth, "Forget.forget_p");
    const annot_forget& a = annot(n);
    switch (x.kind()) {
      case tbt_kind::Empty_t: return Empty_t;
      case tbt_kind::El_tab: return a.forget ? Empty_t : x;
      case tbt_kind::Tuple_t: {
        const std::vector<nref>& children = Syn_tree::next_tuple(tree_, n);
        const auto& parts = x.tuple();
        if (children.size() != parts.size()) {
          Trace::out_text() << "s1len :" << children.size() << '\n'
                    << "s2" << Scheme_util::string_of_scheme(Tab_tree::type_t(x)) << '\n';
          throw Fehler("beide forget_tups haben verschiedene Länge ");
        }
        std::vector<Tabment> out;
        out.reserve(parts.size());
        bool same = parts.size() > 1;
        for (size_t i = 0; i < parts.size(); ++i) {
          out.push_back(forget_p(children[i], parts[i], depth + 1));
          same = same && out.back().node() == parts[i].node() && parts[i].kind() != tbt_kind::Empty_t;
        }
        if (same) return x;
        return Scheme_util::elim_Tuple_t(Tuple_t(Scheme_util::elim_Empty_t(out)));
      }
      case tbt_kind::Coll_t: {
        if (a.new_schemes.empty()) Raise::hd();
        const scheme& ns = a.new_schemes.front();
        const collsym c = x.coll_sym();
        if (c == S1 && a.forget_fake) return Coll_t(S1, ns, Empty_c);
        if (ns.kind() == scheme_kind::Empty_s) return Empty_t;
        const nref elem = Syn_tree::next_single(tree_, n);
        bool same = true;
        // The images without the empty ones (Types_util::tabc_map_without_empty_t).
        Ordered_cont::builder kept(c);
        Types_util::tabc_iter(
            [&](const Tabment& e) {
              Tabment r = forget_p(elem, e, depth + 1);
              const bool empty = Types_util::is_empty_t_full(r);
              same = same && r.node() == e.node() && !empty;
              if (!empty) kept.add(std::move(r));
            },
            x.coll_contents());
        const tabc contents = std::move(kept).done();
        if (same && rebuilt_alike(c, x.coll_contents()) && generic_equal(ns, x.coll_scheme())) return x;
        return Coll_t(c, ns, contents);
      }
      case tbt_kind::Alternate_t: {
        const std::vector<scheme>& l = a.new_schemes;
        const Tabment& inner = x.alt_tbt();
        if (l.empty()) return Empty_t;
        const Tabment r = forget_p(Syn_tree::next_alternate(tree_, n, inner), inner, depth + 1);
        if (l.size() == 1) return r;
        if (r.node() == inner.node() && Util::generic_equal(l, x.alt_schemes())) return x;
        return Alternate_t(l, r);
      }
      case tbt_kind::Tag0: {
        const std::string& name = x.tag_name();
        if (a.forget_fake) return Coll_t(S1, inj(name), Empty_c);
        if (a.forget) return Empty_t;
        Tabment inner = forget_p(Syn_tree::next_single(tree_, n), x.tag_tbt(), depth + 1);
        Tabment t = inner.node() == x.tag_tbt().node() ? x : Tag0(name, std::move(inner));
        if (a.add_s1) return Coll_t(S1, inj(name), One_c(std::move(t)));
        return t;
      }
    }
    return x;
  }

  nref root() const { return tree_.root; }

 private:
  annot_forget& annot(nref n) const { return Syn_tree::annot_of<annot_forget>(tree_, n); }
  const Syn_tree::stree_element& node(nref n) const { return tree_[n]; }

  void pass(const Syn_tree::visit_fn& f) { Syn_tree::iter_whole(f, tree_, tree_.root, open_); }

  bool is_leaf(const std::string& name) const {
    return std::find(leaves_.begin(), leaves_.end(), name) != leaves_.end();
  }
  std::string open_tag() const { return open_.empty() ? "TABMENT" : open_.back(); }
  // The key of the Tag_st being visited: its own name is the last open tag.
  key opr(const std::string& name) const {
    return {name, open_.size() >= 2 ? open_[open_.size() - 2] : std::string("TABMENT")};
  }
  bool selected() const { return Scheme_util::opentags_in_list_of_mpaths(open_, paths_); }

  void forget_tag(nref n) {
    annot(n).forget = true;
    forgotten_.insert(opr(node(n).name));
  }

  void mark1(nref n) {
    const Syn_tree::stree_element& e = node(n);
    if (e.kind == st_kind::Value_st) {
      annot(n).forget = is_leaf(e.name);
      return;
    }
    if (e.kind != st_kind::Tag_st) return;
    if (selected()) {
      forget_tag(n);
      return;
    }
    const scheme* rule = tables_.first.find_opt(e.name);
    if (rule == nullptr) {
      forget_tag(n);
      return;
    }
    guard_.clear();
    const size_t start = open_.size();
    const bool survives = look_deeper(*rule);
    Syn_tree::reset_opentags(start, open_);
    if (!survives) forget_tag(n);
  }

  // Whether a value below a tag survives the statement.
  bool look_deeper(const scheme& s) {
    return Tab_oper::any_in_scheme(s, "Forget.look_deeper", [this](const scheme& x, auto& walk) -> bool {
      switch (x.kind()) {
        case scheme_kind::Mixe_s: return !is_leaf("MIXE");
        case scheme_kind::Mix_s:
          Trace::out_text() << Scheme_util::string_of_scheme(x) << '\n';
          throw Fehler("look_deeper");
        case scheme_kind::Inj: break;
        default: return walk.any_member(x);
      }
      const std::string& name = x.inj_name();
      if (Value_util::is_value_name(name)) return !is_leaf(name);
      const key k{name, open_tag()};
      const Syn_tree::Open_tag open(open_, name);
      if (seen_again(k, name) || selected()) return false;
      const scheme* rule = tables_.first.find_opt(name);
      return rule != nullptr && walk.inside(*rule);
    });
  }

  // For a recursive name: whether this key was already searched with the
  // same match state of every path in the current look-ahead.
  bool seen_again(const key& k, const std::string& name) {
    if (!tables_.second.mem(name)) return false;
    std::vector<int64_t> state;
    state.reserve(paths_.size());
    for (const mpath& p : paths_) state.push_back(Scheme_util::test_mpath_opentags_extended(p, open_));
    std::vector<std::vector<int64_t>>& states = guard_[k];
    if (std::find(states.begin(), states.end(), state) != states.end()) return true;
    states.push_back(std::move(state));
    return false;
  }

  void mark2(nref n) {
    const Syn_tree::stree_element& e = node(n);
    if (e.kind != st_kind::Tag_st || annot(n).forget) return;
    const key k = opr(e.name);
    if (forgotten_.erase(k) > 0) {
      optional_.insert(k);
      annot(n).add_s1 = true;
    } else if (optional_.count(k) > 0) {
      // Every kept node of a key forgotten elsewhere is wrapped, not only
      // the first one met.
      annot(n).add_s1 = true;
    }
  }

  void mark3(nref n) {
    const Syn_tree::stree_element& e = node(n);
    annot_forget& a = annot(n);
    if (e.kind != st_kind::Tag_st || !a.forget) return;
    if (optional_.count(opr(e.name)) > 0) {
      a.forget = false;
      a.forget_fake = true;
    }
  }

  void mark4(nref n) {
    const Syn_tree::stree_element& e = node(n);
    if (e.kind != st_kind::Coll_st || e.collsym != S1 || e.elem_scheme.kind() != scheme_kind::Inj) return;
    if (optional_.count(key{e.elem_scheme.inj_name(), open_tag()}) == 0) return;
    annot_forget& inner = annot(Syn_tree::next_single(tree_, n));
    if (inner.forget_fake) {
      inner.forget_fake = false;
      annot(n).forget_fake = true;
    } else if (inner.add_s1) {
      inner.add_s1 = false;
    } else {
      throw Fehler("error in mark4/forget_t_mpath_new");
    }
  }

  void mark5(nref n) {
    const Syn_tree::stree_element& e = node(n);
    if (e.kind == st_kind::Coll_st) {
      // An optional of a key that became optional is that optional itself:
      // its element stays the tag, not an optional of it.
      if (already_optional(e.collsym, e.elem_scheme, open_tag())) {
        annot(n).new_schemes = {e.elem_scheme};
        return;
      }
      annot(n).new_schemes = {forget_s_mpath(e.elem_scheme, open_tag())};
    } else if (e.kind == st_kind::Alternate_st) {
      std::vector<scheme> l;
      l.reserve(e.alternatives.size());
      for (const scheme& s : e.alternatives) l.push_back(forget_s_mpath(s, open_tag()));
      annot(n).new_schemes = Scheme_util::elim_Empty_s(l);
    }
  }

  // The new form of an element scheme whose tags stand inside the tag t.
  scheme forget_s_mpath(const scheme& s, const std::string& t) const {
    return Tab_oper::map_scheme(s, "Forget.forget_s_mpath", [&](const scheme& x, auto& walk) -> scheme {
      switch (x.kind()) {
        case scheme_kind::Empty_s: return x;
        case scheme_kind::Mixe_s:
        case scheme_kind::Mix_s: throw Fehler("forget_s_mpath");
        case scheme_kind::Inj: {
          const key k{x.inj_name(), t};
          if (forgotten_.count(k) > 0) return Empty_s;
          if (optional_.count(k) > 0) return Coll_s(S1, x);
          return x;
        }
        case scheme_kind::Coll_s: {
          if (already_optional(x.coll_sym(), x.coll_elem(), t)) return x;
          const scheme r = walk.members(x);
          const bool any = x.coll_sym() == Any || x.coll_sym() == AnySet;
          return !any && r.coll_elem().kind() == scheme_kind::Empty_s ? Empty_s : r;
        }
        case scheme_kind::Tuple_s:
          return Scheme_util::elim_Tuple_s(Tuple_s(Scheme_util::elim_Empty_s(walk.members(x).schemes())));
        case scheme_kind::Alternate_s: {
          std::vector<scheme> l = Scheme_util::elim_Empty_s(walk.members(x).schemes());
          if (l.empty()) return Empty_s;
          if (l.size() == 1) return l.front();
          return Alternate_s(std::move(l));
        }
      }
      return x;
    });
  }

  // An S1 collection of a tag whose key became optional.
  bool already_optional(collsym c, const scheme& elem, const std::string& t) const {
    return c == S1 && elem.kind() == scheme_kind::Inj && optional_.count(key{elem.inj_name(), t}) > 0;
  }

  // Inj of a tag name, one scheme value per name for the whole statement.
  const scheme& inj(const std::string& name) {
    auto it = injs_.find(name);
    if (it == injs_.end()) it = injs_.emplace(name, Inj(name)).first;
    return it->second;
  }

  const std::vector<mpath>& paths_;
  std::vector<std::string> leaves_;
  std::set<key> forgotten_;
  std::set<key> optional_;
  Syn_tree::stree tree_;
  std::pair<Scheme_util::name_table<scheme>, Scheme_util::name_table<bool>> tables_;
  Syn_tree::opentags open_;
  std::map<key, std::vector<std::vector<int64_t>>> guard_;
  std::unordered_map<std::string, scheme> injs_;
};

}  // namespace

Syn_tree::annot_ptr dummy_annot_forget() { return std::make_shared<annot_forget>(); }

Syn_tree::stree build_path_forget(const dtd& d, const std::vector<mpath>& paths) {
  Statement s(d, paths);
  s.mark();
  return s.take_tree();
}

Tabment forget_t(const Tabment& t, const std::vector<mpath>& paths, const dtd& d) {
  for (const mpath& p : paths)
    if (Scheme_util::mpath_is_tabment(p)) return Empty_t;
  Statement s(d, paths);
  s.mark();
  return s.forget_p(s.root(), t, 0);
}

}  // namespace Forget
