// Extnosns: extension at the position that the names of the expression
// determine.
//
// Terms used below:
// - level top: the root, every direct child of a collection other than S1,
//   and every direct child of a tag whose rule is recursive; a level is the
//   level top and the nodes below it down to the next level tops;
// - base expression: a part of the expression that reads the data by name
//   or position, known by its index (base index) in `base_`;
// - anchor: a node where the walk evaluates the expression (ext_real set);
// - registration: an (anchor id, optional mark) pair at the level top that
//   receives the anchor's value;
// - position key: (innermost enclosing tag, scheme at the node, position of
//   the node within that tag's rule); two nodes with one key are twins.
//
// The passes of one call share the Engine object. The node tree is the
// Syn_tree of the dtd, its marks the nodes' annotations, the nodes named by
// their ids in the marks. A recursion end shares the child of the node it
// repeats; the passes stop there, the data walk follows it as deep as the
// data goes.
#include "ext/extnosns.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/tab_oper/map_scheme.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/types/grow_in_place.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/raisers.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_array.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "expression/row_binding.hpp"
#include "ext/extcommon.hpp"
#include "syntree/syn_tree.hpp"
#include "syntree/syntax_rewrites.hpp"
#include "core/syntax/conditions.hpp"

namespace Extnosns {

using namespace Types;
using namespace Syntax;
using Extcommon::Open_tag;
using Syn_tree::nref;
using Syn_tree::st_kind;

std::string string_of_erweitern(erweitern e) {
  static const char* const names[] = {"True", "True_optional", "False"};
  return names[static_cast<int>(e)];
}

namespace {

using reg = std::pair<int, bool>;  // (base index or anchor id, optional mark)

struct annot_nosns : Syn_tree::rebuild_annot {
  bool is_first_after_coll_t = false;
  std::vector<int> finished;
  std::vector<reg> level_finished;
  bool all_expression_used = false;
  bool all_expression_used_optional = false;
  std::vector<reg> ext_with;
  int ext = 0;
  int fake_ext = 0;
  erweitern ext_real = erweitern::False;
  int pos_info = 0;
  int position = 0;  // within the rule of the innermost tag, from 1
};

struct position_key {
  std::string tag;
  scheme s;
  int position;
};
struct key_less {
  bool operator()(const position_key& a, const position_key& b) const {
    if (a.tag != b.tag) return a.tag < b.tag;
    const int c = generic_compare(a.s, b.s);
    if (c != 0) return c < 0;
    return a.position < b.position;
  }
};

enum class anchor_kind { Anchor_none, Anchor_many, Anchor_one };
struct anchor_report {
  anchor_kind kind = anchor_kind::Anchor_none;
  nref n = Syn_tree::placeholder;
};

// One value that the walk has still to insert: the anchor that computes
// it, whether it is optional, and the value the anchor found.
struct pending_add {
  int anchor;
  bool optional;
  Tabment value;
  // A new cell's value that is a float, held as the double alone (value
  // is Empty_t then): the cell is made in one step.
  bool is_float = false;
  double f = 0;
};
// The pending additions a node hands down: a range of the walk's stack of
// them (indices, so that the stack may grow below the node).
struct pending_range {
  size_t begin = 0;
  size_t end = 0;
};

class Engine {
 public:
  Engine(bool s1_mode, const env& e, const std::string& name, const ex& expr, const dtd& d,
         const Tabment& t, bool take_rows = false)
      : s1_mode_(s1_mode), env_(e), name_(name), expr_(expr), d_(d), given_(d), t_(t), take_rows_(take_rows) {}

  // The marked tree: the passes of the driver in their order.
  void prepare() {
    ex_names_ = Expression::names_ex2(expr_);
    result_type_ = Extcommon::type_e3(env_, expr_, d_, "@@@", t_);
    ext_type_ = name_.empty() ? result_type_ : Inj(name_);
    opt_ext_type_ = name_.empty() ? Empty_s : Coll_s(S1, Inj(name_));
    fake_value_ = name_.empty() ? Empty_t : Coll_t(S1, Inj(name_), Empty_c);
    name_is_value_ = Value_util::is_value_name(name_);
    if (!name_.empty() && !name_is_value_) name_tag_.emplace(name_);
    tables_ = Syn_tree::rule_tables_of(d_);
    result_has_colls_ = contain_colls(result_type_);
    base_ = Expression::get_base_expression(expr_);
    Syn_tree::build_options o;
    o.on_mixed = [](const scheme&) {};  // a mixed position holds nothing to extend
    o.empty_child_of_undefined_tag = false;
    o.statement = "Erweiterung: ";
    tree_ = Syn_tree::build(d_, ex_names_, [] { return std::make_shared<annot_nosns>(); }, o);
    root_ = tree_.root;
    for (nref n : tree_.nodes) samples_.push_back(Syn_tree::dummy_tab(tree_, n));
    mark_level_tops();
    each([this](nref n) { cur_test(n); });
    std::map<int, int> found_state;
    for (int i = 0; i < static_cast<int>(base_.size()); ++i) found_state[i] = 0;
    mark3(found_state);
    number_positions();
    each([this](nref n) { mark6(n); });
    each([this](nref n) { mark7(n); });
    each([this](nref n) { mark8(n); });
    each([this](nref n) { mark8_2(n); });
    each([this](nref n) { mark9(n); });
    Syn_tree::mark_new_schemes(tree_, open_, [this](nref n, const scheme& s, size_t i) {
      return tree_[n].kind == st_kind::Coll_st
                 ? adjust_scheme(a(n).position, s)
                 : adjust_scheme(a(tree_[n].children[i]).position - 1, s);
    });
    Syn_tree::mark_follow(tree_, [this](nref n) { return changes(a(n)); });
    Syn_tree::mark_typed_children(tree_, [this](nref n) { return Syn_tree::path_type(tree_, n); });
    needs_norm_ = anchor_below_set(false, root_, 0);
  }

  Tabment run() {
    prepare();
    plain_ = Syn_tree::plain_expression(expr_, false);
    open_.clear();
    pend_.clear();
    if (take_rows_) find_taken_rows();
    const Tabment r = walk(pending_range{}, root_, expr_, t_, 0);
    if (!needs_norm_ || already_normal(r)) return r;
    return Tab_oper::norm_t(r);
  }

  std::string print() {
    prepare();
    return Syn_tree::print_marks(tree_, root_, [this](nref n) { return sample(n); },
                                 [this](nref n) { return marks_text(n); });
  }

 private:
  // ------------------------------------------------------ nodes and names

  annot_nosns& a(nref n) const { return Syn_tree::annot_of<annot_nosns>(tree_, n); }
  int id(nref n) const { return static_cast<int>(tree_[n].com.id); }
  nref node(int id) const { return tree_.nodes[static_cast<size_t>(id)]; }
  nref father(nref n) const { return Syn_tree::get_father(tree_, n); }
  const Tabment& sample(nref n) const { return samples_[static_cast<size_t>(id(n))]; }
  bool is_tag(nref n) const { return tree_[n].kind == st_kind::Tag_st; }
  bool is_s1(nref n) const { return tree_[n].kind == st_kind::Coll_st && tree_[n].collsym == S1; }
  bool is_proper_coll(nref n) const {
    return tree_[n].kind == st_kind::Coll_st && tree_[n].collsym != S1;
  }
  bool recursive_tag(nref n) const {
    return is_tag(n) && tables_.recursive.count(tree_[n].name) != 0;
  }
  // The children a pass walks: none below a recursion end.
  const std::vector<nref>& kids(nref n) const {
    static const std::vector<nref> none;
    return Syn_tree::is_rec_end(tree_, n) ? none : tree_[n].children;
  }

  // Pre-order over the tree, not below recursion ends, with the open tags
  // of each node (its own name included).
  void each(const Syn_tree::visit_fn& f) { Syn_tree::iter_whole(f, tree_, root_, open_); }
  // The innermost tag around the node being visited, not the node itself.
  std::string enclosing_tag(nref n) const {
    const size_t own = is_tag(n) ? 1 : 0;
    return open_.size() > own ? open_[open_.size() - 1 - own] : "TABMENT";
  }

  // The scheme holds a collection other than S1 (through the rules; a
  // recursive name and Mix_s count as holding one).
  bool contain_colls(const scheme& s) const {
    return Extcommon::holds_collection(tables_, s, [](const scheme&) { return true; });
  }

  // ------------------------------------------------- level tops and reads

  // The root, every child of a collection other than S1 and every child of
  // a recursive tag.
  void mark_level_tops() {
    for (nref n : tree_.nodes) {
      const nref p = father(n);
      a(n).is_first_after_coll_t = n == root_ || is_proper_coll(p) || recursive_tag(p);
    }
  }

  // The level top of n and whether an optional or an alternate lies on the
  // way up to it (always in optional mode).
  std::pair<nref, bool> level_top(nref n) const {
    bool optional = s1_mode_;
    nref cur = n;
    while (!a(cur).is_first_after_coll_t) {
      if (is_s1(cur) || tree_[cur].kind == st_kind::Alternate_st) optional = true;
      cur = father(cur);
    }
    return {cur, optional};
  }

  void cur_test(nref n) {
    std::vector<int> finished;
    for (int i = 0; i < static_cast<int>(base_.size()); ++i)
      if (Expression::does_change_expr(d_, open_, sample(father(n)), sample(n), base_[i]))
        finished.insert(finished.begin(), i);
    a(n).finished = finished;
    if (finished.empty()) return;
    const auto [top, optional] = level_top(n);
    std::vector<reg> block;
    for (int i : finished) block.emplace_back(i, optional);
    std::vector<reg>& lf = a(top).level_finished;
    lf.insert(lf.begin(), block.begin(), block.end());
  }

  // ------------------------------------------------ the extension points

  // Registers an anchor at its level top, once.
  void register_anchor(nref anchor, bool optional) {
    const nref top = level_top(anchor).first;
    std::vector<reg>& w = a(top).ext_with;
    if (std::any_of(w.begin(), w.end(), [&](const reg& r) { return r.first == id(anchor); })) return;
    w.insert(w.begin(), reg{id(anchor), optional});
    std::stable_sort(w.begin(), w.end(),
                     [](const reg& x, const reg& y) { return x.first < y.first; });
    a(top).ext = static_cast<int>(w.size());
  }

  void coverage(nref n, const std::map<int, int>& table, bool& level_found, int depth) {
    check_depth(depth, "Extnosns.mark3_1");
    annot_nosns& node = a(n);
    if (node.is_first_after_coll_t && !node.level_finished.empty()) {
      std::map<int, int> copy = table;
      for (const reg& r : node.level_finished) {
        const auto it = copy.find(r.first);
        if (it != copy.end()) it->second = r.second ? 1 : 2;
      }
      const bool all2 =
          std::all_of(copy.begin(), copy.end(), [](const auto& kv) { return kv.second == 2; });
      const bool none0 =
          std::all_of(copy.begin(), copy.end(), [](const auto& kv) { return kv.second != 0; });
      if (all2) {
        node.all_expression_used = true;
        level_found = true;
      } else if (none0) {
        node.all_expression_used_optional = true;
        level_found = true;
      }
      for (nref c : kids(n)) coverage(c, copy, level_found, depth + 1);
      return;
    }
    for (nref c : kids(n)) coverage(c, table, level_found, depth + 1);
  }

  // The anchors and the level tops that receive their values.
  void mark3(const std::map<int, int>& found_state) {
    std::vector<int> keys;
    for (const auto& kv : found_state) keys.push_back(kv.first);
    attempts_.push_back(std::move(keys));
    bool level_found = false;
    for (nref n : tree_.nodes) {
      a(n).all_expression_used = false;
      a(n).all_expression_used_optional = false;
    }
    coverage(root_, found_state, level_found, 0);
    if (t_.kind() != tbt_kind::Empty_t && !level_found) {
      boolean_split(found_state);
      return;
    }
    choose_by_counts(found_state);
  }

  void boolean_split(const std::map<int, int>& found_state) {
    if (!Syntax_util::is_boolean_expression(expr_)) throw Cant_determine_position();
    const std::vector<ex> args = Syntax_util::get_argmuments_from_boolean_expression(expr_);
    std::vector<bool> matched(args.size(), false);
    std::vector<int> matched_indices;
    for (const auto& kv : found_state) {
      const int k = kv.first;
      for (size_t i = 0; i < args.size(); ++i) {
        if (!Extcommon::ex_equal(args[i], base_[k])) continue;
        matched_indices.insert(matched_indices.begin(), k);
        // Equal arguments share one entry of the table of matches.
        for (size_t j = 0; j < args.size(); ++j)
          if (Extcommon::ex_equal(args[i], args[j])) matched[j] = true;
      }
    }
    if (matched_indices.empty()) throw Cant_determine_position();
    Syn_tree::opentags unused;
    Syn_tree::iter_whole(
        [&](nref n) {
          const std::vector<int>& f = a(n).finished;
          const bool hit = std::any_of(f.begin(), f.end(), [&](int i) {
            return std::find(matched_indices.begin(), matched_indices.end(), i) !=
                   matched_indices.end();
          });
          if (!hit) return;
          a(n).ext_real = erweitern::True;
          register_anchor(n, level_top(n).second);
        },
        tree_, root_, unused);
    std::map<int, int> rest_state;
    for (size_t i = 0; i < args.size(); ++i) {
      if (matched[i]) continue;
      for (const ex& b : Expression::get_base_expression(args[i]))
        for (int j = 0; j < static_cast<int>(base_.size()); ++j)
          if (base_[j].node() == b.node()) rest_state[j] = 0;
    }
    if (rest_state.empty()) return;
    // A set of base expressions that an attempt has had already would
    // repeat the attempts from there on, without end.
    std::vector<int> keys;
    for (const auto& kv : rest_state) keys.push_back(kv.first);
    if (std::find(attempts_.begin(), attempts_.end(), keys) != attempts_.end())
      throw Cant_determine_position();
    mark3(rest_state);
  }

  void choose_by_counts(const std::map<int, int>& found_state) {
    std::vector<int> counts(base_.size(), 0);
    count_reads(root_, false, found_state, counts, 0);
    int chosen = 0;
    for (int i = 1; i < static_cast<int>(counts.size()); ++i)
      if (counts[i] > counts[chosen]) chosen = i;
    mark_anchors(root_, 0, chosen, 0);
    lift(root_, 0);
    for (size_t i = 1; i < tree_.nodes.size(); ++i)
      if (a(tree_.nodes[i]).ext_real != erweitern::False)
        register_anchor(tree_.nodes[i], a(tree_.nodes[i]).ext_real == erweitern::True_optional);
    if (a(root_).ext_real != erweitern::False)
      register_anchor(root_, a(root_).ext_real == erweitern::True_optional);
  }

  void count_reads(nref n, bool active, const std::map<int, int>& found_state,
                   std::vector<int>& counts, int depth) {
    check_depth(depth, "Extnosns.mark4");
    const annot_nosns& node = a(n);
    if (node.is_first_after_coll_t)
      active = node.all_expression_used || node.all_expression_used_optional;
    if (active)
      for (int i : node.finished)
        if (found_state.count(i) != 0) ++counts[i];
    for (nref c : kids(n)) count_reads(c, active, found_state, counts, depth + 1);
  }

  void mark_anchors(nref n, int state, int chosen, int depth) {
    check_depth(depth, "Extnosns.mark5");
    annot_nosns& node = a(n);
    if (node.is_first_after_coll_t)
      state = node.all_expression_used ? 2 : node.all_expression_used_optional ? 1 : 0;
    if (state != 0 &&
        std::find(node.finished.begin(), node.finished.end(), chosen) != node.finished.end())
      node.ext_real = state == 1 ? erweitern::True_optional : erweitern::True;
    for (nref c : kids(n)) mark_anchors(c, state, chosen, depth + 1);
  }

  // Lifting: an anchor directly inside an S1 collection (through S1
  // collections that hold nothing else) moves up into the collection.
  anchor_report lift(nref n, int depth) {
    check_depth(depth, "Extnosns.mark5_help");
    const std::vector<nref>& children = kids(n);
    annot_nosns& node = a(n);
    if (is_proper_coll(n)) {
      for (nref c : children) lift(c, depth + 1);
      if (node.finished.empty()) return {};
      if (node.finished.size() == 1 && node.ext_real != erweitern::False)
        return {anchor_kind::Anchor_one, n};
      return {anchor_kind::Anchor_many};
    }
    if (!node.finished.empty()) {
      if (node.ext_real == erweitern::False || node.finished.size() >= 2)
        return {anchor_kind::Anchor_many};
      for (nref c : children)
        if (lift(c, depth + 1).kind != anchor_kind::Anchor_none) return {anchor_kind::Anchor_many};
      return {anchor_kind::Anchor_one, n};
    }
    if (is_s1(n)) {
      anchor_report r;
      for (nref c : children) r = lift(c, depth + 1);
      if (r.kind != anchor_kind::Anchor_one) return r;
      annot_nosns& m = a(r.n);
      node.finished = m.finished;
      node.ext_real = m.ext_real;
      m.ext_real = erweitern::False;
      m.finished.clear();
      return {anchor_kind::Anchor_one, n};
    }
    if (recursive_tag(n)) return {anchor_kind::Anchor_many};
    anchor_report r;
    for (nref c : children)
      if (lift(c, depth + 1).kind != anchor_kind::Anchor_none) r = {anchor_kind::Anchor_many};
    return r;
  }

  // -------------------------------------- position keys, twins, placement

  // The position of every node within the rule of its innermost tag: the
  // nodes below a rule's top numbered in pre-order from 1, the children of
  // tags left to their own rules.
  void number_positions() {
    std::vector<nref> tops{root_};
    for (nref n : tree_.nodes)
      if (is_tag(n) && !Syn_tree::is_rec_end(tree_, n))
        for (nref c : tree_[n].children) tops.push_back(c);
    for (nref top : tops) {
      int counter = 0;
      number_from(top, counter, 0);
    }
  }
  void number_from(nref n, int& counter, int depth) {
    check_depth(depth, "Extnosns.get_path_position");
    a(n).position = ++counter;
    if (is_tag(n)) return;
    for (nref c : kids(n)) number_from(c, counter, depth + 1);
  }

  position_key key_of(nref n) const {
    return {enclosing_tag(n), Syn_tree::path_type(tree_, n), a(n).position};
  }

  nref registering_node(nref n) const {
    for (nref cur = n;; cur = father(cur))
      if (!a(cur).ext_with.empty() || cur == root_) return cur;
  }

  // A tag level top hands its count to its content unless that is a plain
  // value, so the value goes inside the tagged element.
  void mark6(nref n) {
    annot_nosns& node = a(n);
    if (node.ext == 0 || !node.finished.empty() || !is_tag(n) || kids(n).empty()) return;
    const nref c = kids(n).front();
    if (tree_[c].kind == st_kind::Value_st) return;
    a(c).ext = node.ext;
    node.ext = 0;
  }

  // The keys of the extended nodes with their optional marks.
  void mark7(nref n) {
    if (a(n).ext == 0) return;
    std::vector<bool> marks;
    for (const reg& r : a(registering_node(n)).ext_with) marks.push_back(r.second);
    ext_keys_[key_of(n)] = std::move(marks);
  }

  // The first twin of an extended node gets placeholders.
  void mark8(nref n) {
    if (a(n).ext != 0) return;
    const position_key k = key_of(n);
    const auto it = ext_keys_.find(k);
    if (it == ext_keys_.end()) return;
    const int count = static_cast<int>(it->second.size());
    a(n).fake_ext = count;
    ext_keys_.erase(it);
    fake_keys_[k] = count;
  }

  // Where among a receiving node's parts the values go.
  void mark8_2(nref n) {
    annot_nosns& node = a(n);
    if (node.ext == 0 && node.fake_ext == 0) return;
    const Syn_tree::stree_element& e = tree_[n];
    if (result_has_colls_) {
      if (e.kind == st_kind::Empty_st)
        node.pos_info = 0;
      else if (e.kind == st_kind::Tuple_st)
        node.pos_info = static_cast<int>(tuple_members(Syn_tree::path_type(tree_, n)).size());
      else
        node.pos_info = 1;
      return;
    }
    switch (e.kind) {
      case st_kind::Empty_st:
      case st_kind::Value_st:
        break;
      case st_kind::Tuple_st: {
        int count = 0;
        const scheme type = Syn_tree::path_type(tree_, n);
        for (const scheme& m : tuple_members(type)) {
          if (contain_colls(m)) break;
          ++count;
        }
        node.pos_info = count;
        break;
      }
      case st_kind::Coll_st:
        if (e.collsym == S1) node.pos_info = contain_colls(e.elem_scheme) ? 0 : 1;
        break;
      case st_kind::Alternate_st:
        node.pos_info = contain_colls(Alternate_s(e.alternatives)) ? 0 : 1;
        break;
      case st_kind::Tag_st:
        node.pos_info = contain_colls(Inj(e.name)) ? 0 : 1;
        break;
    }
  }
  static const std::vector<scheme>& tuple_members(const scheme& s) {
    if (s.kind() != scheme_kind::Tuple_s) throw Fehler("unmoeglicher(?) Fehler in mark8_2");
    return s.schemes();
  }

  // An extended node with twins gets optional registrations.
  void mark9(nref n) {
    if (a(n).ext == 0 || fake_keys_.count(key_of(n)) == 0) return;
    for (reg& r : a(registering_node(n)).ext_with) r.second = true;
  }

  // ------------------------------------------------------ scheme adjustment

  std::vector<scheme> added_schemes(const scheme& s, int position) const {
    const position_key k{open_.empty() ? "TABMENT" : open_.back(), s, position};
    const auto e = ext_keys_.find(k);
    if (e != ext_keys_.end()) {
      std::vector<scheme> l;
      for (bool optional : e->second) l.push_back(optional ? opt_ext_type_ : ext_type_);
      return l;
    }
    const auto f = fake_keys_.find(k);
    if (f != fake_keys_.end()) return Util::list_create<scheme>(f->second, opt_ext_type_);
    return {};
  }

  // s with the added schemes of the positions it holds, the positions
  // counted in pre-order from start + 1. The values go before the first
  // part that holds a collection when the result holds none, after the
  // node otherwise.
  scheme adjust_scheme(int start, const scheme& s) const {
    int counter = start;
    return Tab_oper::map_scheme(s, "Extnosns.adjust_scheme", [&](const scheme& x, auto& walk) -> scheme {
      const std::vector<scheme> l = added_schemes(x, ++counter);
      const bool mixed = x.kind() == scheme_kind::Mixe_s || x.kind() == scheme_kind::Mix_s;
      if (l.empty() && mixed) throw Fehler("..adjust_scheme");
      if (l.empty()) return walk.members(x);
      if (mixed) throw Fehler(": adjust_scheme");
      const scheme r = walk.members(x);
      switch (x.kind()) {
        case scheme_kind::Coll_s:
          if (x.coll_sym() == S1)
            return !result_has_colls_ && contain_colls(x.coll_elem()) ? joined(l, {r}) : joined({r}, l);
          return result_has_colls_ ? joined({r}, l) : joined(l, {r});
        case scheme_kind::Tuple_s: {
          std::vector<scheme> out = r.schemes();
          const std::vector<scheme>& parts = x.schemes();
          size_t at = 0;
          while (at < parts.size() && (result_has_colls_ || !contain_colls(parts[at]))) ++at;
          out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), l.begin(), l.end());
          return Tuple_s(std::move(out));
        }
        default:
          return !result_has_colls_ && contain_colls(x) ? joined(l, {r}) : joined({r}, l);
      }
    });
  }

  static scheme joined(std::vector<scheme> x, const std::vector<scheme>& y) {
    x.insert(x.end(), y.begin(), y.end());
    return Tuple_s(std::move(x));
  }

  // ----------------------------------- follow marks, links, normalisation

  bool changes(const annot_nosns& node) const {
    return node.scheme_changed || node.ext != 0 || node.fake_ext != 0 || !node.ext_with.empty() ||
           node.ext_real != erweitern::False;
  }

  // Some anchor lies strictly below a set or bag.
  bool anchor_below_set(bool inside, nref n, int depth) {
    check_depth(depth, "Extnosns.mark13_helper");
    if (inside && a(n).ext_real != erweitern::False) return true;
    const Syn_tree::stree_element& e = tree_[n];
    const bool below = inside || (e.kind == st_kind::Coll_st &&
                                  (e.collsym == Set || e.collsym == Bag ||
                                   e.collsym == Set_minus || e.collsym == Bag_minus));
    for (nref c : kids(n))
      if (anchor_below_set(below, c, depth + 1)) return true;
    return false;
  }

  // ------------------------------------------------------------ data walk

  // Placeholder: how many of them a node inserts (Fake_ext), or a node
  // that receives the pending values (Ext).
  enum class info_kind { Dont_ex, Ext, Fake_ext };
  static info_kind info(const annot_nosns& node) {
    if (node.fake_ext > 0) return info_kind::Fake_ext;
    return node.ext > 0 ? info_kind::Ext : info_kind::Dont_ex;
  }
  // The new element scheme of a collection node; the empty scheme at the
  // stand-in for the child of an alternate whose data is empty.
  static const scheme& element_scheme(const annot_nosns& node) {
    return node.new_schemes.empty() ? Empty_s : node.new_schemes.front();
  }

  nref next_single(nref n) const {
    return Syn_tree::descend_single(tree_, n, "error in ext_boolt0/next_single");
  }

  // The value under the new name (Tab_oper::tag0_t_n with the name tested
  // once per statement); the new elements share one name.
  Tabment tagged(const Tabment& v) const {
    if (name_is_value_) return v;
    return name_tag_ ? Tag0(*name_tag_, v) : Tag0(name_, v);
  }

  // Whether a tag name is that of a value type.
  bool value_tag(const std::string& n) const { return rw_.value_names(n); }

  // value_tag of the tag of the part i of a row of cells: the rows of a
  // table mostly repeat one tag name at each place, so the last answer at
  // the place is tried first, by the name's text where it is the same text
  // (the rows' tags share their names, and the walk's input, which holds
  // them, outlives it).
  bool cell_value_tag(size_t i, const std::string& n) {
    if (i >= cell_tags_.size()) cell_tags_.resize(i + 1);
    cell_tag& last = cell_tags_[i];
    if (last.at == &n) return last.value_tag;
    if (last.name.empty() || last.name != n) {
      last.name = n;
      last.value_tag = value_tag(n);
    }
    last.at = &n;
    last.number = 0;
    return last.value_tag;
  }
  // The same for a member of a row of tags, whose name's number no (not 0)
  // tells it: one number, one text.
  bool cell_value_tag(size_t i, uint16_t no, const Tabment& x) {
    if (i < cell_tags_.size() && cell_tags_[i].number == no) return cell_tags_[i].value_tag;
    const bool r = cell_value_tag(i, x.tag_name());
    cell_tags_[i].number = no;
    return r;
  }

  // The new elements of the pending additions, appended to out.
  void get_add(pending_range pending, std::vector<Tabment>& out) const {
    for (size_t i = pending.begin; i < pending.end; ++i) {
      const pending_add& p = pend_[i];
      const Tabment v = Extcommon::strip_tag(p.value);
      // An optional element needs a name: without one every value must be
      // there, or some rows would lack the new element.
      if (!p.optional || name_.empty()) {
        if (p.value.kind() == tbt_kind::Empty_t) throw Extcommon::Not_total();
        out.push_back(name_.empty() ? v : shared(v, false));
      } else if (p.value.kind() == tbt_kind::Empty_t) {
        out.push_back(fake_value_);
      } else {
        out.push_back(shared(v, true));
      }
    }
  }

  // The new element of the value v (tagged, and wrapped in an S1
  // collection when optional): the one made for the value before when v
  // is that value again, so a column of one repeated value (a count of
  // one per row) shares one element instead of a new one per row.
  Tabment shared(const Tabment& v, bool optional) const {
    last_element& l = last_[optional ? 1 : 0];
    if (l.element.kind() != tbt_kind::Empty_t && Extcommon::written_alike(l.value, v)) return l.element;
    l.value = v;
    l.element = optional ? Coll_t(S1, ext_type_, One_c(tagged(v))) : tagged(v);
    return l.element;
  }

  // The values a receiving node inserts, appended to out.
  void inserted(const annot_nosns& node, pending_range pending, std::vector<Tabment>& out) const {
    const info_kind k = info(node);
    if (k == info_kind::Ext) {
      get_add(pending, out);
      return;
    }
    if (k != info_kind::Fake_ext) return;
    // A placeholder is an empty optional element of the name.
    if (name_.empty()) throw Extcommon::Not_total();
    for (int i = 0; i < node.fake_ext; ++i) out.push_back(fake_value_);
  }

  // The element with the node's values: in front of it for placement 0,
  // after it otherwise.
  Tabment tail(const annot_nosns& node, pending_range pending, const Tabment& r) const {
    if (info(node) == info_kind::Dont_ex) return r;
    std::vector<Tabment> l;
    if (node.pos_info != 0) l.push_back(r);
    inserted(node, pending, l);
    if (node.pos_info == 0) l.push_back(r);
    return Tuple_t(std::move(l));
  }



  // ------------------------------------------------------- rows of cells
  //
  // A tuple node whose visit opens the pending additions and receives
  // them, with anchors only at itself and at its parts, and parts that are
  // neither followed nor receive anything: the walk of such a node over a
  // row of cells binds the expression at the row and at its anchor parts
  // and leaves every part as it is (up to the tag of a value type name,
  // which tag0_t_n drops). Row_binding gives those bindings from the places
  // of the row's form, in the order the walk makes them: the row, then the
  // parts from the last to the first.

  // Whether the new rows of a collection all have the form of the first:
  // rows of tags of the same names (their numbers, none 0) over single
  // values of the same kinds, what coll_facts::one_form tells of a
  // collection.
  struct row_forms {
    bool same = true;
    bool met = false;
    std::vector<uint16_t> names;
    std::vector<value_kind> kinds;
    void see(const std::vector<uint16_t>& nos, const std::vector<Tabment>& row) {
      if (!same) return;
      if (std::find(nos.begin(), nos.end(), 0) != nos.end()) {
        same = false;
        return;
      }
      if (!met) {
        met = true;
        names = nos;
        kinds.clear();
        for (const Tabment& x : row) {
          const Tabment& v = x.tag_tbt();
          if (v.kind() != tbt_kind::El_tab) {
            same = false;
            return;
          }
          kinds.push_back(v.el().kind());
        }
        return;
      }
      if (nos.size() != names.size() || !std::equal(nos.begin(), nos.end(), names.begin())) {
        same = false;
        return;
      }
      for (size_t i = 0; i < row.size(); ++i) {
        const Tabment& v = row[i].tag_tbt();
        if (v.kind() != tbt_kind::El_tab || v.el().kind() != kinds[i]) {
          same = false;
          return;
        }
      }
    }
    // The same for a row whose members other than the count new ones at
    // `at` are known to have the form of the first row (their names and
    // kinds): the new members are checked alone.
    void see_new(const std::vector<Tabment>& row, size_t at, size_t count) {
      if (!same) return;
      if (row.size() != names.size()) {
        same = false;
        return;
      }
      for (size_t i = at; i < at + count; ++i) {
        const Tabment& v = row[i].tag_tbt();
        if (v.kind() != tbt_kind::El_tab || v.el().kind() != kinds[i]) {
          same = false;
          return;
        }
      }
    }
  };

  // What the rows of a collection of the form of its first row of cells
  // (Row_binding::form) have in common at each place, learned from that
  // row: whether the part's tag gives way to its value, the number of its
  // name as the new row keeps it, and the parts that are anchors. The same
  // tags at the same places give the same answers for every such row.
  // An anchor below a row of cells: a part, the tuple of values under a
  // part's tag (a pixel's colour), or a member of that tuple.
  enum class anchor_level : uint8_t { Part, Value, Member };
  struct anchor_place {
    anchor_level level = anchor_level::Part;
    uint32_t part = 0;
    uint32_t member = 0;  // Member: the member of the tuple
    int id = 0;           // the anchor's node
  };
  struct row_places {
    bool known = false;
    size_t form = 0;
    std::vector<uint8_t> strip;
    std::vector<uint16_t> nos;
    // In the order the walk evaluates them: the parts from the last to
    // the first, each part before the tuple under its tag, the tuple
    // before its members, the members from the last to the first.
    std::vector<anchor_place> anchors;
    // A part of the rows is a tag over a tuple: the new rows are no rows
    // of cells.
    bool tuples = false;
    // Whether rows of the form take lean_row: -1 not asked yet, 0 no, 1
    // yes; then, per registration of the row node, its anchor's place in
    // the order the anchors are evaluated (the row, if it is one, then
    // `anchors`), -1 for an anchor the row has not.
    int lean = -1;
    std::vector<int> lean_slot;
    // Whether no part's tag gives way (strip all 0): -1 not asked yet.
    int keeps_tags = -1;
  };

  // The anchors of part i of a row (x, at the row node's child c) in the
  // walk's order, appended to out; tuple: x is a tag over a tuple. False
  // where the walk would descend into x other than over a tuple of values
  // of the node's members (the row is then left to the ordinary walk).
  bool part_anchors(nref c, uint32_t i, const Tabment& x, std::vector<anchor_place>& out, bool& tuple) const {
    const annot_nosns& m = a(c);
    if (m.ext_real != erweitern::False) out.push_back({anchor_level::Part, i, 0, id(c)});
    const bool over_tuple = x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::Tuple_t;
    tuple = tuple || over_tuple;
    if (!m.follow) return true;
    if (!over_tuple) return false;
    const nref v = tree_[c].children.front();
    const std::vector<nref>& members = tree_[v].children;
    const auto& values = x.tag_tbt().tuple();
    if (values.size() != members.size()) return false;
    if (a(v).ext_real != erweitern::False) out.push_back({anchor_level::Value, i, 0, id(v)});
    for (size_t j = members.size(); j-- > 0;)
      if (a(members[j]).ext_real != erweitern::False)
        out.push_back({anchor_level::Member, i, static_cast<uint32_t>(j), id(members[j])});
    return true;
  }

  // Hands each anchor of the row y (of the form rows took last) its
  // binding, f (anchor, leaves), in the order of `anchors`: a part's by
  // the places of the form in one step, a tuple's and its members' bound
  // on from the part's as the walk binds them on its way down.
  template <class F>
  void bind_anchors(Expression::Row_binding& rows, const Tabment& y, const std::vector<anchor_place>& anchors,
                    F&& f) {
    uint32_t bound_part = UINT32_MAX;
    for (const anchor_place& w : anchors) {
      if (w.level == anchor_level::Part) {
        rows.at_row_part(y, w.part, part_leaves_);
        f(w.id, part_leaves_);
        continue;
      }
      if (bound_part != w.part) {
        rows.at_row_part(y, w.part, part_leaves_);
        rows.at_value(y, w.part, part_leaves_, value_leaves_);
        bound_part = w.part;
      }
      if (w.level == anchor_level::Value) {
        f(w.id, value_leaves_);
        continue;
      }
      const Tabment& member = y.tuple()[w.part].tag_tbt().tuple()[w.member];
      rows.at_member(member, w.part, w.member, value_leaves_, member_leaves_);
      f(w.id, member_leaves_);
    }
  }

  // A value an anchor gave a row of cells: a float held alone, or the value.
  struct lean_value {
    bool is_float = false;
    double f = 0;
    Tabment v;
  };

  // Whether the known places of the row node n take its rows the lean way:
  // new elements that are values under the new name, none optional.
  bool lean_rows(nref n, const annot_nosns& node, row_places& places) {
    if (places.lean >= 0) return places.lean == 1;
    places.lean = 0;
    if (info(node) != info_kind::Ext || !name_tag_) return false;
    std::vector<int> order;
    if (node.ext_real != erweitern::False) order.push_back(id(n));
    for (const anchor_place& w : places.anchors) order.push_back(w.id);
    places.lean_slot.clear();
    for (const reg& r : node.ext_with) {
      if (r.second) return false;
      const auto at = std::find(order.begin(), order.end(), r.first);
      places.lean_slot.push_back(at == order.end() ? -1 : static_cast<int>(at - order.begin()));
    }
    places.lean = 1;
    return true;
  }

  // The new element of a value an anchor gave (under the new name, its tag
  // taken off); cells false where it is no single value. The element of
  // the row before where the value is the same: the same word (a value
  // held in its handle) or the same node.
  const Tabment& new_element(const Tabment& value, bool& cells) {
    if (value.kind() == tbt_kind::Empty_t) throw Extcommon::Not_total();
    const Tabment v = Extcommon::strip_tag(value);
    if (v.kind() != tbt_kind::El_tab) cells = false;
    last_element& l = last_[0];
    if (l.element.kind() == tbt_kind::Empty_t || l.value.word() != v.word()) {
      l.value = v;
      l.element = Tag0(*name_tag_, v);
    }
    return l.element;
  }

  // cell_row for a row of the known form whose new elements are values
  // under the new name, where the forms seen need no names' numbers (the
  // first row was seen, or the rows keep no one form): the anchors give
  // their values in the order of the ordinary walk, and the new elements
  // are made from them as new_cells makes them, without the pending
  // additions. False, nothing done, for every other row.
  bool lean_row(Expression::Row_binding& rows, nref n, const annot_nosns& node, const Tabment& y,
                Tabment& result, bool& cells, row_forms& forms, row_places& places) {
    const auto& parts = y.tuple();
    if (!places.known || places.form != rows.form() || places.strip.size() != parts.size() ||
        (forms.same && !forms.met) || !lean_rows(n, node, places))
      return false;
    size_t slots = 0;
    const auto eval = [&](const Expression::Row_binding::leaves& l) {
      if (lean_vals_.size() <= slots) lean_vals_.resize(slots + 1);
      lean_value& r = lean_vals_[slots++];
      Tabment v;
      r.is_float = rows.cell_float(l, r.f, v);
      r.v = std::move(v);
    };
    if (node.ext_real != erweitern::False) {
      rows.row_leaves(y, row_leaves_);
      eval(row_leaves_);
    }
    bind_anchors(rows, y, places.anchors, [&](int, const Expression::Row_binding::leaves& l) { eval(l); });
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    if (places.keeps_tags < 0)
      places.keeps_tags = std::find(places.strip.begin(), places.strip.end(), 1) == places.strip.end() ? 1 : 0;
    const bool tag_row = places.keeps_tags == 1 && y.tag_row_parts(elems, nos);
    if (tag_row && lean_tag_row(node, parts.size(), elems, nos, slots, result, forms, places)) {
      cells = true;
      return true;
    }
    std::vector<Tabment> out;
    out.swap(row_room_);
    out.clear();
    out.reserve(parts.size() + places.lean_slot.size());
    if (tag_row) {
      Tabment::add_counts(parts[0].word(), static_cast<uint32_t>(parts.size()));
      for (size_t i = 0; i < parts.size(); ++i) out.emplace_back(Tabment::adopt(parts[i].word()));
    } else {
      for (size_t i = 0; i < parts.size(); ++i)
        out.emplace_back(places.strip[i] != 0 ? parts[i].tag_tbt() : parts[i]);
    }
    cells = true;
    for (const int slot : places.lean_slot) {
      if (slot >= 0 && lean_vals_[static_cast<size_t>(slot)].is_float) {
        out.push_back(Tag0_el(*name_tag_, Float_v(lean_vals_[static_cast<size_t>(slot)].f)));
        continue;
      }
      out.push_back(new_element(slot >= 0 ? lean_vals_[static_cast<size_t>(slot)].v : Empty_t, cells));
    }
    for (size_t k = 0; k < slots; ++k) lean_vals_[k].v = Empty_t;
    if (places.tuples) cells = false;
    const size_t at = std::min(static_cast<size_t>(std::max(node.pos_info, 0)), parts.size());
    std::rotate(out.begin() + static_cast<std::ptrdiff_t>(at),
                out.begin() + static_cast<std::ptrdiff_t>(parts.size()), out.end());
    if (forms.same) forms.see_new(out, at, out.size() - parts.size());
    result = Tuple_t_moved(out);
    row_room_.swap(out);
    return true;
  }

  // lean_row's new row where the row is a row of tags (the reader's form)
  // and every new element a single value under the new name, which has a
  // number: a row of tags again, its elements those of the row and the new
  // values, the new name's number beside theirs. False, nothing done and
  // the values kept, where a new value is no single value. The failure of
  // a missing value is new_element's, met in the same order.
  bool lean_tag_row(const annot_nosns& node, size_t count, const Tabment* elems, const uint16_t* nos,
                    size_t slots, Tabment& result, row_forms& forms, const row_places& places) {
    const size_t added = places.lean_slot.size();
    if (count + added > max_tag_row) return false;
    if (name_no_ < 0) name_no_ = name_tag_->number();
    if (name_no_ == 0) return false;
    std::vector<Tabment>& fresh = tag_row_fresh_;
    fresh.clear();
    for (const int slot : places.lean_slot) {
      if (slot < 0) throw Extcommon::Not_total();
      const lean_value& r = lean_vals_[static_cast<size_t>(slot)];
      if (r.is_float) {
        fresh.push_back(El_tab(Float_v(r.f)));
        continue;
      }
      if (r.v.kind() == tbt_kind::Empty_t) throw Extcommon::Not_total();
      const Tabment& v = Extcommon::strip_tag(r.v);
      if (v.kind() != tbt_kind::El_tab) return false;
      fresh.push_back(v);
    }
    for (size_t k = 0; k < slots; ++k) lean_vals_[k].v = Empty_t;
    const size_t at = std::min(static_cast<size_t>(std::max(node.pos_info, 0)), count);
    const std::vector<uint16_t>& names = tag_row_names(nos, count, at, added);
    // The row's elements are counted once each and handed on with the new
    // values in one pass (the room kept from the row before).
    std::vector<Tabment>& all = tag_row_elems_;
    all.clear();
    all.resize(count + added);
    Tabment* const out = all.data();
    // A row that the walk lets go of next (taking_rows) hands its elements
    // on instead of counting them once more.
    const bool steal = steal_.on && (!steal_.has_first || (steal_.at == at && steal_.added == added));
    if (steal) {
      Tabment* const old = const_cast<Tabment*>(elems);
      for (size_t i = 0; i < at; ++i) out[i] = std::move(old[i]);
      for (size_t i = at; i < count; ++i) out[added + i] = std::move(old[i]);
    } else {
      for (size_t i = 0; i < at; ++i) out[i] = elems[i];
      for (size_t i = at; i < count; ++i) out[added + i] = elems[i];
    }
    for (size_t j = 0; j < added; ++j) out[at + j] = std::move(fresh[j]);
    if (forms.same) {
      // As see_new: the new elements alone are to be seen.
      if (all.size() != forms.names.size()) forms.same = false;
      for (size_t i = at; forms.same && i < at + added; ++i)
        if (all[i].el().kind() != forms.kinds[i]) forms.same = false;
    }
    result = Tag_row_moved(names.data(), all);
    lean_tag_ = {true, static_cast<uint8_t>(at), static_cast<uint8_t>(added), steal};
    return true;
  }

  // The names' numbers of lean_tag_row's new row for a row of count
  // members named nos, the added new names at `at`: made again only where
  // the row's names are not those of the row before (the rows of a table
  // repeat them).
  const std::vector<uint16_t>& tag_row_names(const uint16_t* nos, size_t count, size_t at, size_t added) {
    std::vector<uint16_t>& names = tag_row_names_;
    std::vector<uint16_t>& from = tag_row_names_from_;
    if (from.size() == count && names.size() == count + added && tag_row_names_at_ == at &&
        std::equal(nos, nos + count, from.begin()))
      return names;
    from.assign(nos, nos + count);
    tag_row_names_at_ = at;
    names.assign(nos, nos + at);
    names.insert(names.end(), added, static_cast<uint16_t>(name_no_));
    names.insert(names.end(), nos + at, nos + count);
    return names;
  }

  bool cell_row_node(nref n) {
    const size_t i = static_cast<size_t>(id(n));
    if (cell_row_nodes_.size() <= i) cell_row_nodes_.resize(i + 1, -1);
    if (cell_row_nodes_[i] < 0) cell_row_nodes_[i] = receives_row(n) ? 1 : 0;
    return cell_row_nodes_[i] == 1;
  }

  bool receives_row(nref n) const {
    const annot_nosns& node = a(n);
    if (!plain_ || tree_[n].kind != st_kind::Tuple_st || node.fake_ext != 0 || node.ext <= 0 ||
        node.ext_with.empty())
      return false;
    const std::vector<nref>& children = Syn_tree::descend_tuple(tree_, n, "");
    std::vector<int> ids{id(n)};
    const auto quiet = [&](nref c) {
      const annot_nosns& m = a(c);
      return m.ext_with.empty() && info(m) == info_kind::Dont_ex;
    };
    for (nref c : children) {
      if (!quiet(c)) return false;
      ids.push_back(id(c));
      if (!a(c).follow) continue;
      // A part followed for a tuple of values under its tag (a pixel's
      // colour) whose members are anchors, and nothing deeper.
      if (tree_[c].kind != st_kind::Tag_st || tree_[c].children.size() != 1 || Syn_tree::is_rec_end(tree_, c))
        return false;
      const nref v = tree_[c].children.front();
      if (tree_[v].kind != st_kind::Tuple_st || !quiet(v) || Syn_tree::is_rec_end(tree_, v)) return false;
      ids.push_back(id(v));
      for (nref m : tree_[v].children) {
        if (a(m).follow || !quiet(m)) return false;
        ids.push_back(id(m));
      }
    }
    return std::all_of(node.ext_with.begin(), node.ext_with.end(), [&](const reg& r) {
      return std::find(ids.begin(), ids.end(), r.first) != ids.end();
    });
  }

  // The walk of the row node n over y, when y is a row of cells that rows
  // binds; false leaves y to the ordinary walk.
  // The result of the walk is normal as it is: tags around a collection
  // whose scheme is normal, whose contents keep their form and whose every
  // element is a row of cells the walk made (a tuple of two or more cells,
  // nothing norm_t would change).
  bool already_normal(const Tabment& r) const {
    const Tabment* x = &r;
    while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
    if (x->kind() != tbt_kind::Coll_t || x->node() != normal_rows_.node()) return false;
    const tabc& c = x->coll_contents();
    const collsym s = x->coll_sym();
    const bool keeps_form =
        c.kind() == tabc_kind::List_c   ? s != Set && s != Bag
        : c.kind() == tabc_kind::Tree_c ? s != List && s != S1 && s != Any && s != List_minus
                                        : true;
    return keeps_form &&
           Scheme_util::normal_s(x->coll_scheme()).node() == x->coll_scheme().node();
  }

  static bool cell(const Tabment& x) {
    return x.kind() == tbt_kind::El_tab ||
           (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab);
  }

  // cells: the new row is a row of cells again.
  bool cell_row(Expression::Row_binding& rows, nref n, const Tabment& y, Tabment& result,
                bool& cells, row_forms& forms, row_places& places) {
    if (!rows.at_row_form(y)) return false;
    const std::vector<nref>& children = tree_[n].children;
    const auto& parts = y.tuple();
    if (children.size() != parts.size()) return false;
    const annot_nosns& node = a(n);
    if (lean_row(rows, n, node, y, result, cells, forms, places)) return true;
    const bool known = places.known && places.form == rows.form() && places.strip.size() == parts.size();
    const bool learn = !places.known;
    // The anchors of a row of another form are found at its parts, before
    // anything is evaluated: a part the walk would descend into otherwise
    // leaves the whole row to it.
    bool tuples = places.tuples;
    if (!known) {
      row_anchors_.clear();
      tuples = false;
      for (size_t i = parts.size(); i-- > 0;)
        if (!part_anchors(children[i], static_cast<uint32_t>(i), parts[i], row_anchors_, tuples)) return false;
    }
    const Pending_frame frame(pend_);
    pending_range pending;
    pending.begin = pend_.size();
    for (const reg& r : node.ext_with) pend_.push_back({r.first, r.second, Empty_t});
    pending.end = pend_.size();
    // Where the new elements are values under the new name, the tag a
    // value may come under is taken off again: the values are computed
    // without it.
    const bool bare = takes_cells(node, pending);
    const auto put = [&](int anchor, const Expression::Row_binding::leaves& l) {
      if (!bare) {
        fill(pending, anchor, rows.value(l));
        return;
      }
      double f = 0;
      Tabment v;
      if (rows.cell_float(l, f, v))
        fill_float(pending, anchor, f);
      else
        fill(pending, anchor, v);
    };
    if (node.ext_real != erweitern::False) {
      rows.row_leaves(y, row_leaves_);
      put(id(n), row_leaves_);
    }
    // The new row is gathered in the room of the rows before it. Its
    // parts keep their handles (a member of the row of tags a reader made
    // keeps that row's node: the rows share it), so the new row takes
    // no more room than its own handles and new values.
    std::vector<Tabment> out;
    out.swap(row_room_);
    out.clear();
    out.reserve(parts.size() + (pending.end - pending.begin));
    row_nos_.resize(parts.size());
    // The members of a row of tags: their names' numbers.
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    if (!y.tag_row_parts(elems, nos)) nos = nullptr;
    if (known) {
      bind_anchors(rows, y, places.anchors, put);
      std::copy(places.nos.begin(), places.nos.end(), row_nos_.begin());
      if (nos != nullptr && std::find(places.strip.begin(), places.strip.end(), 1) == places.strip.end()) {
        // The members of a row of tags count the row's node: one count
        // for all of them.
        Tabment::add_counts(parts[0].word(), static_cast<uint32_t>(parts.size()));
        for (size_t i = 0; i < parts.size(); ++i) out.emplace_back(Tabment::adopt(parts[i].word()));
      } else {
        for (size_t i = 0; i < parts.size(); ++i)
          out.emplace_back(places.strip[i] != 0 ? parts[i].tag_tbt() : parts[i]);
      }
    } else {
      out.resize(parts.size());
      if (learn) {
        places.strip.assign(parts.size(), 0);
        places.nos.assign(parts.size(), 0);
        places.anchors = row_anchors_;
        places.tuples = tuples;
      }
      bind_anchors(rows, y, row_anchors_, put);
      for (size_t i = parts.size(); i-- > 0;) {
        const Tabment& x = parts[i];
        uint16_t no = 0;
        bool strip = false;
        if (x.kind() == tbt_kind::Tag0) {
          // A tag's name number, where it has one, tells the name without
          // reading its text.
          no = nos != nullptr && nos[i] != 0 ? nos[i] : x.tag_name_no();
          strip = no != 0 ? cell_value_tag(i, no, x) : cell_value_tag(i, x.tag_name());
        }
        row_nos_[i] = strip ? 0 : no;
        out[i] = strip ? x.tag_tbt() : x;
        if (learn) {
          places.strip[i] = strip ? 1 : 0;
          places.nos[i] = row_nos_[i];
        }
      }
      if (learn) {
        places.known = true;
        places.form = rows.form();
      }
    }
    const size_t at = std::min(static_cast<size_t>(std::max(node.pos_info, 0)), parts.size());
    if (!new_cells(node, pending, out, cells)) {
      inserted(node, pending, out);
      cells = std::all_of(out.begin() + static_cast<std::ptrdiff_t>(parts.size()), out.end(), cell);
      forms.same = false;
    }
    if (tuples) cells = false;
    std::rotate(out.begin() + static_cast<std::ptrdiff_t>(at),
                out.begin() + static_cast<std::ptrdiff_t>(parts.size()), out.end());
    if (forms.same && known && forms.met) {
      // The parts kept have the form they had in the first row: the new
      // cells are all there is to see.
      forms.see_new(out, at, out.size() - parts.size());
    } else if (forms.same) {
      std::rotate(row_nos_.begin() + static_cast<std::ptrdiff_t>(at),
                  row_nos_.begin() + static_cast<std::ptrdiff_t>(parts.size()), row_nos_.end());
      forms.see(row_nos_, out);
    }
    result = Tuple_t_moved(out);
    row_room_.swap(out);
    return true;
  }

  // The new elements of a row of cells, appended to out, where they are
  // values under the new name (a tag of a numbered name, its number
  // appended to row_nos_): as get_add makes them, the value compared
  // with the one before by its handle alone. cells: every new element is a
  // tag of a single value. False, with nothing appended, for the other
  // additions. The failure of a missing value is get_add's.
  bool new_cells(const annot_nosns& node, pending_range pending, std::vector<Tabment>& out, bool& cells) {
    if (!takes_cells(node, pending)) return false;
    if (name_no_ < 0) name_no_ = name_tag_->number();
    cells = true;
    for (size_t i = pending.begin; i < pending.end; ++i) {
      const pending_add& p = pend_[i];
      if (p.is_float) {
        // The tag and its element in one block, as a reader makes a cell.
        out.push_back(Tag0_el(*name_tag_, Float_v(p.f)));
        row_nos_.push_back(static_cast<uint16_t>(name_no_));
        continue;
      }
      out.push_back(new_element(p.value, cells));
      row_nos_.push_back(static_cast<uint16_t>(name_no_));
    }
    return true;
  }

  // Whether new_cells takes the pending additions of the node.
  bool takes_cells(const annot_nosns& node, pending_range pending) const {
    if (info(node) != info_kind::Ext || !name_tag_) return false;
    for (size_t i = pending.begin; i < pending.end; ++i)
      if (pend_[i].optional) return false;
    return true;
  }

  void fill(pending_range pending, int anchor, const Tabment& v) {
    for (size_t i = pending.begin; i < pending.end; ++i)
      if (pend_[i].anchor == anchor) pend_[i].value = v;
  }
  // The same for a new cell's float, which new_cells makes into its cell.
  void fill_float(pending_range pending, int anchor, double f) {
    for (size_t i = pending.begin; i < pending.end; ++i)
      if (pend_[i].anchor == anchor) {
        pend_[i].value = Empty_t;
        pend_[i].is_float = true;
        pend_[i].f = f;
      }
  }

  // Takes the pending additions of one node off the stack when its visit
  // ends, also when the walk is left by a failure.
  class Pending_frame {
   public:
    Pending_frame(std::vector<pending_add>& stack) : stack_(stack), size_(stack.size()) {}
    ~Pending_frame() {
      while (stack_.size() > size_) stack_.pop_back();
    }
    Pending_frame(const Pending_frame&) = delete;
    Pending_frame& operator=(const Pending_frame&) = delete;

   private:
    std::vector<pending_add>& stack_;
    size_t size_;
  };

  Tabment walk(pending_range received, nref n, const ex& x, const Tabment& t, int depth) {
    check_depth(depth, "Extnosns.ext_boolt0");
    const annot_nosns& node = a(n);
    // Not followed, no anchor, receives nothing: nothing changes here.
    const bool untouched = plain_ && !node.follow && node.ext_real == erweitern::False &&
                           info(node) == info_kind::Dont_ex && node.ext_with.empty();
    if (Extcommon::passed_over(rw_, untouched, t)) return t;
    const ex occ = Expression::occupy_ex(env_, given_, open_, x, t, memo_);
    const bool empty_s1 = t.kind() == tbt_kind::Coll_t && t.coll_sym() == S1 &&
                          t.coll_contents().kind() == tabc_kind::Empty_c;
    const Tabment v = node.ext_real != erweitern::False || (node.follow && empty_s1)
                          ? Expression::val_ex(env_, occ)
                          : Empty_t;
    // A node with registrations opens fresh pending additions for the
    // values below it; the ones received are not kept.
    const Pending_frame frame(pend_);
    pending_range pending = received;
    if (!node.ext_with.empty()) {
      pending.begin = pend_.size();
      for (const reg& r : node.ext_with) pend_.push_back({r.first, r.second, Empty_t});
      pending.end = pend_.size();
    }
    for (size_t i = pending.begin; i < pending.end; ++i)
      if (pend_[i].anchor == tree_[n].com.id) pend_[i].value = v;

    switch (t.kind()) {
      case tbt_kind::Empty_t: {
        std::vector<Tabment> l;
        inserted(node, pending, l);
        if (l.empty()) return Empty_t;
        if (l.size() == 1) return l.front();
        return Tuple_t(std::move(l));
      }
      case tbt_kind::El_tab: {
        if (info(node) == info_kind::Dont_ex) return t;
        std::vector<Tabment> l{t};
        inserted(node, pending, l);
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Tuple_t: {
        if (tree_[n].kind != st_kind::Tuple_st) Trace::err("Extboolt0" + Types_print::pptbt(t_));
        const size_t parts = t.tuple().size();
        const size_t extra = info(node) == info_kind::Dont_ex
                                 ? 0
                                 : (pending.end - pending.begin) +
                                       static_cast<size_t>(std::max(node.fake_ext, 0));
        std::vector<Tabment> out =
            Extcommon::rebuild_parts(rw_, n, t, extra, [&](nref kid, const Tabment& y) {
              return walk(pending, kid, occ, y, depth + 1);
            });
        if (info(node) == info_kind::Dont_ex) return Tuple_t(std::move(out));
        // The new values go before the part at index `place`, or at the end.
        const size_t at = std::min(static_cast<size_t>(std::max(node.pos_info, 0)), parts);
        inserted(node, pending, out);
        std::rotate(out.begin() + static_cast<std::ptrdiff_t>(at),
                    out.begin() + static_cast<std::ptrdiff_t>(parts), out.end());
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t: {
        const tabc& c = t.coll_contents();
        if (t.coll_sym() == S1) {
          tabc c2 = c;
          if (node.follow) {
            if (c.kind() == tabc_kind::One_c)
              c2 = One_c(walk(pending, next_single(n), occ, c.one(), depth + 1));
            else if (c.kind() != tabc_kind::Empty_c)
              throw Fehler("error in ext_boolt_new_no_sns/ext_boolt0. This should never happen");
          }
          return tail(node, pending, Coll_t(S1, element_scheme(node), std::move(c2)));
        }
        std::optional<Expression::Walk_bracket> bracket;
        if (c.kind() != tabc_kind::Empty_c) bracket.emplace(env_, t, open_, d_, occ);
        const nref kid = next_single(n);
        // Rows of cells at a receiving row node are extended by the places
        // of their form; any other element takes the ordinary walk.
        std::optional<Expression::Row_binding> rows;
        if (node.follow && c.kind() != tabc_kind::Empty_c && cell_row_node(kid)) {
          rows.emplace(env_, given_, open_, memo_, occ, true);
          if (!rows->usable()) rows.reset();
          else if (t.coll_knows(coll_facts::one_form)) rows->rows_of_one_form();
        }
        size_t elements = 0;
        size_t cell_rows = 0;
        // The new rows keep one form where every element became a row of
        // tags of the form of the first.
        row_forms forms;
        row_places places;
        const auto new_row = [&](const Tabment& y) {
          ++elements;
          Tabment r;
          bool cells = false;
          if (rows && cell_row(*rows, kid, y, r, cells, forms, places)) {
            if (cells) ++cell_rows;
            return r;
          }
          forms.same = false;
          return walk(pending, kid, occ, y, depth + 1);
        };
        tabc c2 = node.follow && rows_taken(t) ? taking_rows(new_row, t.coll_contents())
                  : node.follow ? Extcommon::map_contents(new_row, t.coll_sym(), c)
                                : c;
        const bool one_form = node.follow && elements > 0 && forms.same && forms.met;
        const Tabment r = one_form ? Coll_t_known(t.coll_sym(), element_scheme(node), std::move(c2), coll_facts::one_form)
                                   : Coll_t(t.coll_sym(), element_scheme(node), std::move(c2));
        if (bracket) bracket->end();
        if (elements > 0 && cell_rows == elements) normal_rows_ = r;
        return tail(node, pending, r);
      }
      case tbt_kind::Alternate_t:
      case tbt_kind::Tag0: {
        // The placeholder node stands in for the child of an alternate
        // whose data is empty; a tag of a value type name gives way to its
        // content, an untouched one keeps its node.
        const auto part = [&](nref kid, const Tabment& y) {
          return walk(pending, kid, occ, y, depth + 1);
        };
        const auto missing = [](nref, const scheme& s) {
          if (s.kind() == scheme_kind::Empty_s) return Syn_tree::placeholder;
          throw Not_found();
        };
        return tail(node, pending, Extcommon::rebuild_step(rw_, n, t, {}, part, missing));
      }
    }
    return t;
  }

  // ------------------------------------------------------- rows let go of
  //
  // Where the caller hands over the table (take_rows: its own handle, which
  // nothing reads after the extension but the extension itself), the rows
  // of its top collection are let go of as the walk makes the new ones: the
  // table is not held twice over. Only while no other handle reaches them:
  // every node from the table down to the collection and the collection's
  // list held once (a binding of the expression above the rows, a variable
  // or a file kept by the run holds one more), an expression without
  // positions, segments or successors (which read the rows beside), rows of
  // tags extended the lean way (lean_tag_row), whose rows as they were are
  // told by the new ones. A walk that fails puts the rows let go of back
  // (equal rows, not the same nodes), so that a second try over the table
  // (the optional extension after a missing value) finds it whole.

  // Whether lean_tag_row made a new row, and where its new elements are.
  struct lean_place {
    bool made = false;
    uint8_t at = 0;
    uint8_t added = 0;
    bool stolen = false;  // the elements were taken out of the row
  };
  // Whether lean_tag_row may take the elements out of the row it extends
  // (the row is held by its list alone, and let go of after), where the
  // new elements go at the place of the rows let go of before (if any).
  struct steal_state {
    bool on = false;
    bool has_first = false;
    uint8_t at = 0;
    uint8_t added = 0;
  };

  // The nodes from the table down to its top collection, through tags.
  void find_taken_rows() {
    bool walk_state = false;
    Syntax_util::expr_iter([&](const ex& x) { walk_state = walk_state || Expression::is_walk_variable(x.kind()); },
                           expr_);
    if (walk_state) return;
    const Tabment* x = &t_;
    for (;;) {
      if (!Tabment::is_node(x->word())) return;
      taken_chain_.push_back(x->word());
      if (x->kind() == tbt_kind::Coll_t) return;
      if (x->kind() != tbt_kind::Tag0) {
        taken_chain_.clear();
        return;
      }
      x = &x->tag_tbt();
    }
  }

  // Whether the rows of the collection t may be let go of now.
  bool rows_taken(const Tabment& t) const {
    if (taken_chain_.empty() || t.word() != taken_chain_.back() || t.coll_sym() == Set || t.coll_sym() == Bag)
      return false;
    for (const uintptr_t w : taken_chain_)
      if (!sole_owner(reinterpret_cast<const Tbt_node*>(w))) return false;
    const tabc& c = t.coll_contents();
    if (c.kind() != tabc_kind::List_c || !sole_owner(c.list_node())) return false;
    return c.list().elems.size() == static_cast<size_t>(c.list().count) && c.list().count > 1;
  }

  // The new rows of the list c (rows_taken), each row let go of once its
  // new row is made, as long as the rows are extended the lean way at one
  // place.
  template <class F>
  tabc taking_rows(F&& new_row, const tabc& c) {
    Clist_node* const list = grow_in_place(c.list_node());
    std::vector<Tabment>& rows = list->l.elems;
    std::vector<Tabment> made(rows.size());
    // The rows let go of: from `from` to `to` (the first rows, which the
    // walk learns the rows' form at, may be kept).
    size_t from = 0;
    size_t to = 0;
    bool taking = true;
    lean_place first;
    try {
      for (size_t i = 0; i < rows.size(); ++i) {
        if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
        lean_tag_ = {};
        steal_ = {taking && rows[i].sole_handle() && grow_in_place(rows[i].node()) != nullptr, to > from, first.at,
                  first.added};
        made[i] = new_row(rows[i]);
        steal_.on = false;
        if (!taking) continue;
        if (!lean_tag_.made) {
          if (to > from) taking = false;
          continue;
        }
        if (to == from) {
          first = lean_tag_;
          from = i;
        } else if (lean_tag_.at != first.at || lean_tag_.added != first.added) {
          taking = false;
          continue;
        }
        rows[i] = Tabment();
        to = i + 1;
      }
    } catch (...) {
      for (size_t i = from; i < to; ++i) rows[i] = row_as_it_was(made[i], first);
      throw;
    }
    return List_c(clist{list->l.count, std::move(made)});
  }

  // The row that lean_tag_row extended to the row r, the added elements at p.
  static Tabment row_as_it_was(const Tabment& r, const lean_place& p) {
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    if (!r.tag_row_parts(elems, nos)) Raise::hd();
    const size_t n = r.tuple().size();
    std::vector<Tabment> kept;
    std::vector<uint16_t> names;
    kept.reserve(n - p.added);
    names.reserve(n - p.added);
    for (size_t i = 0; i < n; ++i) {
      if (i >= p.at && i < static_cast<size_t>(p.at) + p.added) continue;
      kept.push_back(elems[i]);
      names.push_back(nos[i]);
    }
    return Tag_row_moved(names.data(), kept);
  }

  // --------------------------------------------------------------- printer

  static std::string ints(const std::vector<int>& l) {
    std::string s;
    for (size_t i = 0; i < l.size(); ++i) s += (i > 0 ? "." : "") + std::to_string(l[i]);
    return s;
  }
  static std::string regs(const std::vector<reg>& l) {
    std::string s;
    for (size_t i = 0; i < l.size(); ++i)
      s += (i > 0 ? "." : "") + std::to_string(l[i].first) + (l[i].second ? "?" : "");
    return s;
  }
  static const char* b(bool x) { return x ? "true" : "false"; }

  std::string marks_text(nref n) const {
    const annot_nosns& node = a(n);
    const Syn_tree::common& c = tree_[n].com;
    std::ostringstream out;
    out << "id:" << c.id << ",parentid:" << c.parentid << ",rec_parent:" << c.rec_target
        << ",ext_real:" << string_of_erweitern(node.ext_real) << ",ext:" << node.ext
        << ",ext_with:" << regs(node.ext_with) << ",follow:" << b(node.follow)
        << ",finished:" << ints(node.finished) << ",level_finished:" << regs(node.level_finished)
        << ",fake_ext:" << node.fake_ext << ",all_expression_used:" << b(node.all_expression_used)
        << ",all_expression_used_optional:" << b(node.all_expression_used_optional)
        << ",pos_info:" << node.pos_info
        << ",is_first_after_coll_t:" << b(node.is_first_after_coll_t)
        << ",scheme_changed:" << b(node.scheme_changed);
    return out.str();
  }

  const bool s1_mode_;
  const env& env_;
  const std::string& name_;
  const ex& expr_;
  const dtd& d_;
  const std::optional<dtd> given_;
  Expression::Bind_memo memo_{given_};
  const Tabment& t_;
  // The caller hands over the table: rows may be let go of (taking_rows).
  const bool take_rows_;
  std::vector<uintptr_t> taken_chain_;  // the nodes from the table to its collection
  lean_place lean_tag_;  // where lean_tag_row made the row last asked for
  steal_state steal_;
  bool plain_ = false;
  bool name_is_value_ = false;
  std::optional<shared_name> name_tag_;  // the new name, where it tags the new elements
  struct last_element {
    Tabment value;
    Tabment element;
  };
  mutable last_element last_[2];  // the last new element, plain and optional

  std::vector<mpath> ex_names_;
  scheme result_type_;
  bool result_has_colls_ = false;
  scheme ext_type_;
  scheme opt_ext_type_;
  Tabment fake_value_;
  Syn_tree::rule_tables tables_;
  std::vector<ex> base_;

  Syn_tree::stree tree_;
  nref root_ = Syn_tree::placeholder;
  std::vector<Tabment> samples_;  // by id: the sample Tabment of each node
  Scheme_util::opentags open_;
  std::map<position_key, std::vector<bool>, key_less> ext_keys_;
  std::map<position_key, int, key_less> fake_keys_;
  bool needs_norm_ = false;
  std::vector<pending_add> pend_;  // the walk's pending additions, innermost last
  std::vector<int> cell_row_nodes_;  // by id: -1 not asked, 0 no, 1 a row node of cells
  struct cell_tag {
    const std::string* at = nullptr;  // the text last met
    std::string name;
    bool value_tag = false;
    uint16_t number = 0;  // the number of that name, 0 when not known
  };
  std::vector<cell_tag> cell_tags_;  // by place in a row: the last tag name and its value_tag
  Tabment normal_rows_;  // the collection last made of rows of cells only
  std::vector<Tabment> row_room_;  // empty: the room of the last new row of cells
  std::vector<uint16_t> row_nos_;  // the names' numbers of the new row of cells, 0 for none
  int name_no_ = -1;  // the new name's number (shared_name::number), -1 while not asked
  std::vector<lean_value> lean_vals_;  // lean_row's values of the anchors of one row
  Expression::Row_binding::leaves row_leaves_;
  Expression::Row_binding::leaves part_leaves_;
  Expression::Row_binding::leaves value_leaves_;
  Expression::Row_binding::leaves member_leaves_;
  std::vector<anchor_place> row_anchors_;  // cell_row's anchors of a row of another form than the known
  std::vector<Tabment> tag_row_fresh_;   // lean_tag_row's new values of one row
  std::vector<Tabment> tag_row_elems_;   // lean_tag_row's elements of the new row
  std::vector<uint16_t> tag_row_names_;  // and their names' numbers
  std::vector<uint16_t> tag_row_names_from_;  // the names' numbers of the row they were made for
  size_t tag_row_names_at_ = 0;               // and the place of the new names
  std::vector<std::vector<int>> attempts_;  // the base indices of every attempt of pass 3
  Extcommon::rebuild_walk rw_{env_,
                              d_,
                              open_,
                              tree_,
                              "error in ext_boolt0/next_single",
                              "error in ext_boolt0/next_tuple 1",
                              "error in ext_boolt0/next_alternate",
                              "error in ext_boolt0:"};
};

}  // namespace

Tabment ext_boolt_new_no_sns(bool s1_mode, const env& e, const std::string& name, const ex& expr,
                             const dtd& d, const Tabment& t, bool take_rows) {
  return Engine(s1_mode, e, name, expr, d, t, take_rows).run();
}

std::string print_node_path_ext(bool s1_mode, const env& e, const std::string& name, const ex& expr,
                                const dtd& d, const Tabment& t) {
  return Engine(s1_mode, e, name, expr, d, t).print();
}

}  // namespace Extnosns
