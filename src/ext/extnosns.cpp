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
// The passes of one call share the Engine object. Nodes live in one array
// and refer to each other by index (their id); compact node i is the copy
// of node i. A recursion end is given the children of the node it repeats
// by the follow marks, so from then on the node graph has cycles, which the
// data walk follows only as deep as the data goes.
#include "ext/extnosns.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/types/types_util/paths.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_array.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/extcommon.hpp"
#include "syntree/syn_tree.hpp"

namespace Extnosns {

using namespace Types;
using Extcommon::Open_tag;

std::string string_of_erweitern(erweitern e) {
  switch (e) {
    case erweitern::True:
      return "True";
    case erweitern::True_optional:
      return "True_optional";
    case erweitern::False:
      return "False";
  }
  return "";
}

namespace {

enum class next_kind { Next_none, Next_single, Next_tuple, Next_alternate };
struct next_nodes {
  next_kind kind = next_kind::Next_none;
  std::vector<int> nodes;                    // Next_single (one), Next_tuple
  std::vector<std::pair<scheme, int>> alts;  // Next_alternate
};

using reg = std::pair<int, bool>;  // (base index or anchor id, optional mark)

struct node_path {
  Tabment dummy;
  int id = 0;
  int parentid = 0;
  int rec_parent = -1;
  bool follow = false;
  std::vector<int> children;
  next_nodes next;
  scheme new_el_scheme;
  std::vector<scheme> new_alt_schemes;
  bool scheme_changed = false;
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
};

enum class info_kind { Dont_ex, Ext, Fake_ext };
struct compact_node {
  int mid = -1;
  bool mfollow = false;
  info_kind info = info_kind::Dont_ex;
  int place = 0;  // Ext, Fake_ext: where among the node's parts
  int count = 0;  // Fake_ext: how many placeholders
  next_nodes mnext;
  std::vector<scheme> mschemes{Empty_s};
  bool mext_real = false;
  std::vector<reg> mext_with;
};

// The stand-in for the child of an alternate whose data is empty.
const compact_node empty_child{};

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

using match_state = std::vector<int64_t>;
struct rec_entry {
  std::string name;
  match_state state;
  int id;
};

enum class anchor_kind { Anchor_none, Anchor_many, Anchor_one };
struct anchor_report {
  anchor_kind kind = anchor_kind::Anchor_none;
  int id = -1;
};

Tabment sample_value(const std::string& base) {
  if (base == "ZAHL") return El_tab(Int_v(Strint::strint_of_string("0")));
  if (base == "PZAHL") return El_tab(Float_v(0.0));
  if (base == "RATIO")
    return El_tab(Ratio_v(Strint::strint_of_string("0"), Strint::strint_of_string("1")));
  if (base == "BOOL") return El_tab(Bool_v(true));
  if (base == "TEXT") return El_tab(String_v(""));
  if (base == "WORT") return El_tab(Stringi_v(""));
  if (base == "ONR") return El_tab(Onr_v("1"));
  return El_tab(Bar);
}

bool is_s1(const Tabment& d) { return d.kind() == tbt_kind::Coll_t && d.coll_sym() == S1; }
bool is_proper_coll(const Tabment& d) { return d.kind() == tbt_kind::Coll_t && d.coll_sym() != S1; }

// One value that the walk has still to insert: the anchor that computes
// it, whether it is optional, and the value the anchor found.
struct pending_add {
  int anchor;
  bool optional;
  Tabment value;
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
         const Tabment& t)
      : s1_mode_(s1_mode), env_(e), name_(name), expr_(expr), d_(d), given_(d), t_(t) {}

  // Steps 1 to 14 of the driver: the marked tree and its compact copy.
  void prepare() {
    ex_names_ = Expression::names_ex2(expr_);
    result_type_ = Extcommon::type_e3(env_, expr_, d_, "@@@", t_);
    ext_type_ = name_.empty() ? result_type_ : Inj(name_);
    opt_ext_type_ = name_.empty() ? Empty_s : Coll_s(S1, Inj(name_));
    fake_value_ = name_.empty() ? Empty_t : Coll_t(S1, Inj(name_), Empty_c);
    name_is_value_ = Types_util::is_value_name(name_);
    for (const rule& r : d_) rules_[r.first] = r.second;
    for (const rule& r : d_)
      if (is_recursive(r.first)) recursive_names_.insert(r.first);
    result_has_colls_ = contain_colls(result_type_, 0);
    base_ = Expression::get_base_expression(expr_);
    const auto top = rules_.find("TABMENT");
    if (top == rules_.end()) throw Not_found();
    root_ = build_paths({}, 0, top->second, 0);
    mark1(true, root_, 0);
    mark2(root_, 0);
    std::map<int, int> found_state;
    for (int i = 0; i < static_cast<int>(base_.size()); ++i) found_state[i] = 0;
    mark3(found_state);
    number_positions();
    mark6(root_, 0);
    mark7(root_, 0);
    mark8(root_, 0);
    mark8_2();
    mark9(root_, 0);
    mark10(root_, 0);
    mark11();
    mark12();
    needs_norm_ = anchor_below_set(false, root_, 0);
    compact();
  }

  Tabment run() {
    prepare();
    plain_ = Extcommon::plain_expression(expr_);
    open_.clear();
    pend_.clear();
    const Tabment r = walk(pending_range{}, 0, expr_, t_, 0);
    return needs_norm_ ? Tab_oper::norm_t(r) : r;
  }

  std::string print() {
    prepare();
    std::ostringstream out;
    print_node(out, root_, 0);
    std::unordered_set<int> printed;
    print_compact(out, 0, 0, printed);
    return out.str();
  }

 private:
  // ---------------------------------------------------- names and schemes

  std::string open_tag() const { return open_.empty() ? "TABMENT" : open_.back(); }

  bool is_recursive(const std::string& n) {
    const auto it = rules_.find(n);
    if (it == rules_.end()) return false;
    std::vector<std::string> visited;
    return rec_recursive(n, visited, it->second, 0);
  }
  bool rec_recursive(const std::string& n, std::vector<std::string>& visited, const scheme& s,
                     int depth) {
    check_depth(depth, "Extnosns.rec_recursive");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        return false;
      case scheme_kind::Coll_s:
        return rec_recursive(n, visited, s.coll_elem(), depth + 1);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& m : s.schemes())
          if (rec_recursive(n, visited, m, depth + 1)) return true;
        return false;
      case scheme_kind::Inj: {
        const std::string& m = s.inj_name();
        if (m == n) return true;
        if (Types_util::is_value_name(m) ||
            std::find(visited.begin(), visited.end(), m) != visited.end())
          return false;
        const auto it = rules_.find(m);
        if (it == rules_.end()) return false;
        visited.push_back(m);
        const bool r = rec_recursive(n, visited, it->second, depth + 1);
        visited.pop_back();
        return r;
      }
    }
    return false;
  }

  // The scheme holds a collection other than S1 (through the rules; a
  // recursive name and Mix_s count as holding one).
  bool contain_colls(const scheme& s, int depth) const {
    check_depth(depth, "Extnosns.contain_colls");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
        return false;
      case scheme_kind::Mix_s:
        return true;
      case scheme_kind::Coll_s:
        return s.coll_sym() != S1 || contain_colls(s.coll_elem(), depth + 1);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        return std::any_of(s.schemes().begin(), s.schemes().end(),
                           [&](const scheme& m) { return contain_colls(m, depth + 1); });
      case scheme_kind::Inj: {
        const std::string& m = s.inj_name();
        if (Types_util::is_value_name(m)) return false;
        if (recursive_names_.count(m) != 0) return true;
        const auto it = rules_.find(m);
        return it != rules_.end() && contain_colls(it->second, depth + 1);
      }
    }
    return false;
  }

  // ------------------------------------------------------------ node tree

  int new_node(int parentid) {
    if (static_cast<int64_t>(nodes_.size()) >= Syn_tree::max_nodes)
      throw Fehler("Erweiterung: Schemabaum zu gross: mehr als " +
                   std::to_string(Syn_tree::max_nodes) +
                   " Knoten (die Regeln verzweigen sich zu stark)");
    node_path n;
    n.id = static_cast<int>(nodes_.size());
    n.parentid = parentid;
    nodes_.push_back(std::move(n));
    return nodes_.back().id;
  }

  int build_paths(const std::vector<rec_entry>& rec_stack, int parentid, const scheme& s,
                  int depth) {
    check_depth(depth, "Extnosns.build_paths");
    const int id = new_node(parentid);
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        break;
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        if (Types_util::is_value_name(n)) {
          nodes_[id].dummy = sample_value(n);
          break;
        }
        const Open_tag tag(open_, n);
        nodes_[id].dummy = Tag0(n, Empty_t);
        const auto rule = rules_.find(n);
        if (rule == rules_.end()) break;
        if (recursive_names_.count(n) != 0) {
          match_state m;
          for (const mpath& p : ex_names_)
            m.push_back(Types_util::test_mpath_opentags_extended(p, open_));
          for (auto it = rec_stack.rbegin(); it != rec_stack.rend(); ++it) {
            if (it->name == n && it->state == m) {
              nodes_[id].rec_parent = it->id;
              return id;
            }
          }
          std::vector<rec_entry> inner = rec_stack;
          inner.push_back(rec_entry{n, std::move(m), id});
          const int c = build_paths(inner, id, rule->second, depth + 1);
          nodes_[id].children = {c};
        } else {
          const int c = build_paths(rec_stack, id, rule->second, depth + 1);
          nodes_[id].children = {c};
        }
        break;
      }
      case scheme_kind::Coll_s: {
        nodes_[id].dummy = Coll_t(s.coll_sym(), s.coll_elem(), Empty_c);
        const int c = build_paths(rec_stack, id, s.coll_elem(), depth + 1);
        nodes_[id].children = {c};
        break;
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        nodes_[id].dummy =
            s.kind() == scheme_kind::Tuple_s ? Tuple_t({}) : Alternate_t(s.schemes(), Empty_t);
        std::vector<int> children;
        for (const scheme& m : s.schemes())
          children.push_back(build_paths(rec_stack, id, m, depth + 1));
        nodes_[id].children = std::move(children);
        break;
      }
    }
    return id;
  }

  bool is_tag(int n) const { return nodes_[n].dummy.kind() == tbt_kind::Tag0; }
  bool rec_end(int n) const { return nodes_[n].rec_parent != -1; }
  // The children a pass walks: none below a recursion end.
  std::vector<int> walked_children(int n) const {
    return rec_end(n) ? std::vector<int>{} : nodes_[n].children;
  }

  // Pre-order over the tree, not below recursion ends; tag names pushed on
  // the open tags around a tag's children when `tags` is set. f is called
  // before the node's own tag is pushed.
  template <class F>
  void each(int n, int depth, bool tags, F&& f) {
    check_depth(depth, "Extnosns.walk_tree");
    f(n);
    std::optional<Open_tag> tag;
    if (tags && is_tag(n)) tag.emplace(open_, nodes_[n].dummy.tag_name());
    for (int c : walked_children(n)) each(c, depth + 1, tags, f);
  }

  // ------------------------------------------------- level tops and reads

  void mark1(bool flag, int n, int depth) {
    check_depth(depth, "Extnosns.mark1");
    if (flag) nodes_[n].is_first_after_coll_t = true;
    const Tabment& d = nodes_[n].dummy;
    const bool below = is_proper_coll(d) ||
                       (d.kind() == tbt_kind::Tag0 && recursive_names_.count(d.tag_name()) != 0);
    for (int c : walked_children(n)) mark1(below, c, depth + 1);
  }

  void mark2(int n, int depth) {
    check_depth(depth, "Extnosns.mark2");
    std::optional<Open_tag> tag;
    if (is_tag(n)) tag.emplace(open_, nodes_[n].dummy.tag_name());
    cur_test(n);
    for (int c : walked_children(n)) mark2(c, depth + 1);
  }

  void cur_test(int n) {
    const Tabment& parent = nodes_[nodes_[n].parentid].dummy;
    const Tabment& own = nodes_[n].dummy;
    std::vector<int> finished;
    for (int i = 0; i < static_cast<int>(base_.size()); ++i)
      if (Expression::does_change_expr(d_, open_, parent, own, base_[i]))
        finished.insert(finished.begin(), i);
    nodes_[n].finished = finished;
    if (finished.empty()) return;
    bool optional = s1_mode_;
    int cur = n;
    while (!nodes_[cur].is_first_after_coll_t) {
      const Tabment& d = nodes_[cur].dummy;
      if (is_s1(d) || d.kind() == tbt_kind::Alternate_t) optional = true;
      cur = nodes_[cur].parentid;
    }
    std::vector<reg> block;
    for (int i : finished) block.emplace_back(i, optional);
    std::vector<reg>& lf = nodes_[cur].level_finished;
    lf.insert(lf.begin(), block.begin(), block.end());
  }

  // ------------------------------------------------ the extension points

  // Registers an anchor at its level top, once.
  void register_anchor(int anchor, bool optional) {
    int cur = anchor;
    while (!nodes_[cur].is_first_after_coll_t) cur = nodes_[cur].parentid;
    std::vector<reg>& w = nodes_[cur].ext_with;
    if (std::any_of(w.begin(), w.end(), [&](const reg& r) { return r.first == anchor; })) return;
    w.insert(w.begin(), reg{anchor, optional});
    std::stable_sort(w.begin(), w.end(),
                     [](const reg& a, const reg& b) { return a.first < b.first; });
    nodes_[cur].ext = static_cast<int>(w.size());
  }

  // The optional mark of an anchor registered by the boolean split.
  bool split_mark(int anchor) const {
    bool optional = s1_mode_;
    int cur = anchor;
    while (!nodes_[cur].is_first_after_coll_t) {
      const Tabment& d = nodes_[cur].dummy;
      if (is_s1(d) || d.kind() == tbt_kind::Alternate_t) optional = true;
      cur = nodes_[cur].parentid;
    }
    return optional;
  }

  void coverage(int n, const std::map<int, int>& table, bool& level_found, int depth) {
    check_depth(depth, "Extnosns.mark3_1");
    node_path& node = nodes_[n];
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
      for (int c : walked_children(n)) coverage(c, copy, level_found, depth + 1);
      return;
    }
    for (int c : walked_children(n)) coverage(c, table, level_found, depth + 1);
  }

  // Pass 3: the anchors and the level tops that receive their values.
  void mark3(const std::map<int, int>& found_state) {
    std::vector<int> keys;
    for (const auto& kv : found_state) keys.push_back(kv.first);
    attempts_.push_back(std::move(keys));
    bool level_found = false;
    for (node_path& node : nodes_) {
      node.all_expression_used = false;
      node.all_expression_used_optional = false;
    }
    coverage(root_, found_state, level_found, 0);
    if (t_.kind() != tbt_kind::Empty_t && !level_found) {
      boolean_split(found_state);
      return;
    }
    choose_by_counts(found_state);
  }

  void boolean_split(const std::map<int, int>& found_state) {
    if (!Types_util::is_boolean_expression(expr_)) throw Cant_determine_position();
    const std::vector<ex> args = Types_util::get_argmuments_from_boolean_expression(expr_);
    std::vector<bool> matched(args.size(), false);
    std::vector<int> matched_indices;
    for (const auto& kv : found_state) {
      const int k = kv.first;
      for (size_t a = 0; a < args.size(); ++a) {
        if (!Extcommon::ex_equal(args[a], base_[k])) continue;
        matched_indices.insert(matched_indices.begin(), k);
        // Equal arguments share one entry of the table of matches.
        for (size_t b = 0; b < args.size(); ++b)
          if (Extcommon::ex_equal(args[a], args[b])) matched[b] = true;
      }
    }
    if (matched_indices.empty()) throw Cant_determine_position();
    each(root_, 0, false, [&](int n) {
      const std::vector<int>& f = nodes_[n].finished;
      const bool hit = std::any_of(f.begin(), f.end(), [&](int i) {
        return std::find(matched_indices.begin(), matched_indices.end(), i) !=
               matched_indices.end();
      });
      if (!hit) return;
      nodes_[n].ext_real = erweitern::True;
      register_anchor(n, split_mark(n));
    });
    std::map<int, int> rest_state;
    for (size_t a = 0; a < args.size(); ++a) {
      if (matched[a]) continue;
      for (const ex& b : Expression::get_base_expression(args[a]))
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
    for (int n = 1; n < static_cast<int>(nodes_.size()); ++n)
      if (nodes_[n].ext_real != erweitern::False)
        register_anchor(n, nodes_[n].ext_real == erweitern::True_optional);
    if (nodes_[root_].ext_real != erweitern::False)
      register_anchor(root_, nodes_[root_].ext_real == erweitern::True_optional);
  }

  void count_reads(int n, bool active, const std::map<int, int>& found_state,
                   std::vector<int>& counts, int depth) {
    check_depth(depth, "Extnosns.mark4");
    const node_path& node = nodes_[n];
    if (node.is_first_after_coll_t)
      active = node.all_expression_used || node.all_expression_used_optional;
    if (active)
      for (int i : node.finished)
        if (found_state.count(i) != 0) ++counts[i];
    for (int c : walked_children(n)) count_reads(c, active, found_state, counts, depth + 1);
  }

  void mark_anchors(int n, int state, int chosen, int depth) {
    check_depth(depth, "Extnosns.mark5");
    node_path& node = nodes_[n];
    if (node.is_first_after_coll_t)
      state = node.all_expression_used ? 2 : node.all_expression_used_optional ? 1 : 0;
    if (state != 0 &&
        std::find(node.finished.begin(), node.finished.end(), chosen) != node.finished.end())
      node.ext_real = state == 1 ? erweitern::True_optional : erweitern::True;
    for (int c : walked_children(n)) mark_anchors(c, state, chosen, depth + 1);
  }

  // Lifting: an anchor directly inside an S1 collection (through S1
  // collections that hold nothing else) moves up into the collection.
  anchor_report lift(int n, int depth) {
    check_depth(depth, "Extnosns.mark5_help");
    const Tabment& d = nodes_[n].dummy;
    const std::vector<int> children = walked_children(n);
    if (is_proper_coll(d)) {
      for (int c : children) lift(c, depth + 1);
      const node_path& node = nodes_[n];
      if (node.finished.empty()) return {};
      if (node.finished.size() == 1 && node.ext_real != erweitern::False)
        return {anchor_kind::Anchor_one, n};
      return {anchor_kind::Anchor_many, -1};
    }
    if (!nodes_[n].finished.empty()) {
      if (nodes_[n].ext_real == erweitern::False || nodes_[n].finished.size() >= 2)
        return {anchor_kind::Anchor_many, -1};
      for (int c : children)
        if (lift(c, depth + 1).kind != anchor_kind::Anchor_none)
          return {anchor_kind::Anchor_many, -1};
      return {anchor_kind::Anchor_one, n};
    }
    if (is_s1(d)) {
      anchor_report r;
      for (int c : children) r = lift(c, depth + 1);
      if (r.kind != anchor_kind::Anchor_one) return r;
      node_path& m = nodes_[r.id];
      nodes_[n].finished = m.finished;
      nodes_[n].ext_real = m.ext_real;
      m.ext_real = erweitern::False;
      m.finished.clear();
      return {anchor_kind::Anchor_one, n};
    }
    if (d.kind() == tbt_kind::Tag0 && recursive_names_.count(d.tag_name()) != 0)
      return {anchor_kind::Anchor_many, -1};
    anchor_report r;
    for (int c : children)
      if (lift(c, depth + 1).kind != anchor_kind::Anchor_none) r = {anchor_kind::Anchor_many, -1};
    return r;
  }

  // -------------------------------------- position keys, twins, placement

  scheme path_type(int n, int depth = 0) const {
    check_depth(depth, "Extnosns.get_path_type");
    const node_path& node = nodes_[n];
    if (node.dummy.kind() != tbt_kind::Tuple_t) return Tab_tree::type_t(node.dummy);
    std::vector<scheme> l;
    for (int c : node.children) l.push_back(path_type(c, depth + 1));
    return Tuple_s(std::move(l));
  }

  // The position of every node within the rule of its innermost tag: the
  // nodes below a rule's top numbered in pre-order from 1, the children of
  // tags left to their own rules.
  void number_positions() {
    position_.assign(nodes_.size(), 0);
    std::vector<int> tops{root_};
    for (const node_path& node : nodes_)
      if (node.dummy.kind() == tbt_kind::Tag0 && !rec_end(node.id))
        for (int c : node.children) tops.push_back(c);
    for (int top : tops) {
      int counter = 0;
      number_from(top, counter, 0);
    }
  }
  void number_from(int n, int& counter, int depth) {
    check_depth(depth, "Extnosns.get_path_position");
    position_[n] = ++counter;
    if (is_tag(n)) return;
    for (int c : walked_children(n)) number_from(c, counter, depth + 1);
  }

  position_key key_of(int n) const { return {open_tag(), path_type(n), position_[n]}; }

  int registering_node(int n) const {
    int cur = n;
    while (true) {
      if (!nodes_[cur].ext_with.empty()) return cur;
      if (cur == root_) return root_;
      cur = nodes_[cur].parentid;
    }
  }

  // Pass 6: a tag level top hands its count to its content unless that is a
  // plain value, so the value goes inside the tagged element.
  void mark6(int n, int depth) {
    each(n, depth, false, [this](int x) {
      node_path& node = nodes_[x];
      if (node.ext == 0 || !node.finished.empty() || node.dummy.kind() != tbt_kind::Tag0 ||
          node.children.empty())
        return;
      node_path& c = nodes_[node.children.front()];
      if (c.dummy.kind() == tbt_kind::El_tab) return;
      c.ext = node.ext;
      nodes_[x].ext = 0;
    });
  }

  // Pass 7: the keys of the extended nodes with their optional marks.
  void mark7(int n, int depth) {
    each(n, depth, true, [this](int x) {
      if (nodes_[x].ext == 0) return;
      std::vector<bool> marks;
      for (const reg& r : nodes_[registering_node(x)].ext_with) marks.push_back(r.second);
      ext_keys_[key_of(x)] = std::move(marks);
    });
  }

  // Pass 8: the first twin of an extended node gets placeholders.
  void mark8(int n, int depth) {
    each(n, depth, true, [this](int x) {
      if (nodes_[x].ext != 0) return;
      const position_key k = key_of(x);
      const auto it = ext_keys_.find(k);
      if (it == ext_keys_.end()) return;
      const int count = static_cast<int>(it->second.size());
      nodes_[x].fake_ext = count;
      ext_keys_.erase(it);
      fake_keys_[k] = count;
    });
  }

  // Pass 8_2: where among a receiving node's parts the values go.
  void mark8_2() {
    each(root_, 0, false, [this](int x) {
      node_path& node = nodes_[x];
      if (node.ext == 0 && node.fake_ext == 0) return;
      const Tabment& d = node.dummy;
      if (result_has_colls_) {
        if (d.kind() == tbt_kind::Empty_t)
          node.pos_info = 0;
        else if (d.kind() == tbt_kind::Tuple_t)
          node.pos_info =
              static_cast<int>(tuple_members(path_type(x)).size());  // the size is read at once
        else
          node.pos_info = 1;
        return;
      }
      switch (d.kind()) {
        case tbt_kind::Empty_t:
        case tbt_kind::El_tab:
          break;
        case tbt_kind::Tuple_t: {
          int count = 0;
          const scheme type = path_type(x);
          for (const scheme& m : tuple_members(type)) {
            if (contain_colls(m, 0)) break;
            ++count;
          }
          node.pos_info = count;
          break;
        }
        case tbt_kind::Coll_t:
          if (d.coll_sym() == S1) node.pos_info = contain_colls(d.coll_scheme(), 0) ? 0 : 1;
          break;
        case tbt_kind::Alternate_t:
          node.pos_info = contain_colls(Alternate_s(d.alt_schemes()), 0) ? 0 : 1;
          break;
        case tbt_kind::Tag0:
          node.pos_info = contain_colls(Inj(d.tag_name()), 0) ? 0 : 1;
          break;
      }
    });
  }
  static const std::vector<scheme>& tuple_members(const scheme& s) {
    if (s.kind() != scheme_kind::Tuple_s) throw Fehler("unmoeglicher(?) Fehler in mark8_2");
    return s.schemes();
  }

  // Pass 9: an extended node with twins gets optional registrations.
  void mark9(int n, int depth) {
    each(n, depth, true, [this](int x) {
      if (nodes_[x].ext == 0 || fake_keys_.count(key_of(x)) == 0) return;
      for (reg& r : nodes_[registering_node(x)].ext_with) r.second = true;
    });
  }

  // ------------------------------------------------------ scheme adjustment

  std::vector<scheme> added_schemes(const scheme& s, int position) const {
    const position_key k{open_tag(), s, position};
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

  scheme adjust_scheme(int start, const scheme& s) const {
    int counter = start;
    return adjust(s, counter, 0);
  }

  static scheme joined(std::vector<scheme> a, const std::vector<scheme>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return Tuple_s(std::move(a));
  }

  scheme adjust(const scheme& s, int& counter, int depth) const {
    check_depth(depth, "Extnosns.adjust_scheme");
    ++counter;
    const std::vector<scheme> l = added_schemes(s, counter);
    if (l.empty()) {
      switch (s.kind()) {
        case scheme_kind::Empty_s:
        case scheme_kind::Inj:
          return s;
        case scheme_kind::Mixe_s:
        case scheme_kind::Mix_s:
          throw Fehler("..adjust_scheme");
        case scheme_kind::Coll_s:
          return Coll_s(s.coll_sym(), adjust(s.coll_elem(), counter, depth + 1));
        case scheme_kind::Tuple_s:
        case scheme_kind::Alternate_s: {
          std::vector<scheme> m;
          for (const scheme& x : s.schemes()) m.push_back(adjust(x, counter, depth + 1));
          return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(m))
                                                  : Alternate_s(std::move(m));
        }
      }
      return s;
    }
    switch (s.kind()) {
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        throw Fehler(": adjust_scheme");
      case scheme_kind::Empty_s:
      case scheme_kind::Inj:
        return !result_has_colls_ && contain_colls(s, 0) ? joined(l, {s}) : joined({s}, l);
      case scheme_kind::Coll_s: {
        const scheme e2 = Coll_s(s.coll_sym(), adjust(s.coll_elem(), counter, depth + 1));
        if (s.coll_sym() == S1)
          return !result_has_colls_ && contain_colls(s.coll_elem(), 0) ? joined(l, {e2})
                                                                       : joined({e2}, l);
        return result_has_colls_ ? joined({e2}, l) : joined(l, {e2});
      }
      case scheme_kind::Tuple_s: {
        std::vector<scheme> out;
        bool placed = false;
        for (const scheme& m : s.schemes()) {
          if (!result_has_colls_ && !placed && contain_colls(m, 0)) {
            out.insert(out.end(), l.begin(), l.end());
            placed = true;
          }
          out.push_back(adjust(m, counter, depth + 1));
        }
        if (!placed) out.insert(out.end(), l.begin(), l.end());
        return Tuple_s(std::move(out));
      }
      case scheme_kind::Alternate_s: {
        std::vector<scheme> m;
        for (const scheme& x : s.schemes()) m.push_back(adjust(x, counter, depth + 1));
        const scheme a = Alternate_s(std::move(m));
        return !result_has_colls_ && contain_colls(s, 0) ? joined(l, {a}) : joined({a}, l);
      }
    }
    return s;
  }

  // Pass 10: the new element schemes and alternatives.
  void mark10(int n, int depth) {
    each(n, depth, true, [this](int x) {
      node_path& node = nodes_[x];
      const Tabment& d = node.dummy;
      if (d.kind() == tbt_kind::Coll_t) {
        node.new_el_scheme = adjust_scheme(position_[x], d.coll_scheme());
        if (!generic_equal(node.new_el_scheme, d.coll_scheme())) node.scheme_changed = true;
      } else if (d.kind() == tbt_kind::Alternate_t) {
        std::vector<scheme> l;
        const std::vector<scheme>& alts = d.alt_schemes();
        const size_t m = std::min(alts.size(), node.children.size());
        for (size_t i = 0; i < m; ++i)
          l.push_back(adjust_scheme(position_[node.children[i]] - 1, alts[i]));
        bool same = l.size() == alts.size();
        for (size_t i = 0; same && i < l.size(); ++i) same = generic_equal(l[i], alts[i]);
        if (!same) node.scheme_changed = true;
        node.new_alt_schemes = std::move(l);
      }
    });
  }

  // ----------------------------------- follow marks, links, normalisation

  bool changes(const node_path& node) const {
    return node.scheme_changed || node.ext != 0 || node.fake_ext != 0 || !node.ext_with.empty() ||
           node.ext_real != erweitern::False;
  }

  void mark_ancestors(int n, bool& changed) {
    int cur = nodes_[n].parentid;
    while (true) {
      if (nodes_[cur].follow) return;
      nodes_[cur].follow = true;
      changed = true;
      if (cur == root_) return;
      cur = nodes_[cur].parentid;
    }
  }

  // Pass 11, repeated until nothing changes, so that a recursion end whose
  // repeated node is marked only later in the walk is followed too.
  void mark11() {
    bool changed = true;
    while (changed) {
      changed = false;
      mark11_pass(root_, 0, changed);
    }
  }
  void mark11_pass(int n, int depth, bool& changed) {
    check_depth(depth, "Extnosns.mark11");
    if (changes(nodes_[n])) mark_ancestors(n, changed);
    if (rec_end(n)) {
      const node_path& target = nodes_[nodes_[n].rec_parent];
      nodes_[n].children = target.children;
      if (target.follow) {
        if (!nodes_[n].follow) changed = true;
        nodes_[n].follow = true;
        mark_ancestors(n, changed);
      }
      return;
    }
    const std::vector<int> children = nodes_[n].children;
    for (int c : children) mark11_pass(c, depth + 1, changed);
  }

  // Pass 12: how the walk descends from each node.
  void mark12() {
    for (node_path& node : nodes_) {
      next_nodes nx;
      switch (node.dummy.kind()) {
        case tbt_kind::Empty_t:
        case tbt_kind::El_tab:
          break;
        case tbt_kind::Tuple_t:
          nx.kind = next_kind::Next_tuple;
          nx.nodes = node.children;
          break;
        case tbt_kind::Coll_t:
        case tbt_kind::Tag0:
          if (!node.children.empty()) {
            nx.kind = next_kind::Next_single;
            nx.nodes = {node.children.front()};
          }
          break;
        case tbt_kind::Alternate_t:
          nx.kind = next_kind::Next_alternate;
          for (int c : node.children) nx.alts.emplace_back(path_type(c), c);
          break;
      }
      node.next = std::move(nx);
    }
  }

  // Pass 13: some anchor lies strictly below a set or bag.
  bool anchor_below_set(bool inside, int n, int depth) {
    check_depth(depth, "Extnosns.mark13_helper");
    const node_path& node = nodes_[n];
    if (inside && node.ext_real != erweitern::False) return true;
    const Tabment& d = node.dummy;
    const bool below = inside || (d.kind() == tbt_kind::Coll_t &&
                                  (d.coll_sym() == Set || d.coll_sym() == Bag ||
                                   d.coll_sym() == Set_minus || d.coll_sym() == Bag_minus));
    for (int c : walked_children(n))
      if (anchor_below_set(below, c, depth + 1)) return true;
    return false;
  }

  void compact() {
    compact_.clear();
    compact_.reserve(nodes_.size());
    for (const node_path& node : nodes_) {
      compact_node c;
      c.mid = node.id;
      c.mfollow = node.follow;
      if (node.fake_ext > 0) {
        c.info = info_kind::Fake_ext;
        c.place = node.pos_info;
        c.count = node.fake_ext;
      } else if (node.ext > 0) {
        c.info = info_kind::Ext;
        c.place = node.pos_info;
      }
      c.mnext = node.next;
      if (node.dummy.kind() == tbt_kind::Coll_t)
        c.mschemes = {node.new_el_scheme};
      else if (node.dummy.kind() == tbt_kind::Alternate_t)
        c.mschemes = node.new_alt_schemes;
      else
        c.mschemes.clear();
      c.mext_real = node.ext_real != erweitern::False;
      c.mext_with = node.ext_with;
      compact_.push_back(std::move(c));
    }
  }

  // ------------------------------------------------------------ data walk

  const compact_node& cnode(int n) const { return n < 0 ? empty_child : compact_[n]; }

  int next_single(const compact_node& node) const {
    if (node.mnext.kind != next_kind::Next_single) throw Fehler("error in ext_boolt0/next_single");
    return node.mnext.nodes.front();
  }
  const std::vector<int>& next_tuple(const compact_node& node) const {
    if (node.mnext.kind != next_kind::Next_tuple) {
      Trace::err("Extboolt0" + Types_print::pptbt(t_));
      throw Fehler("error in ext_boolt0/next_tuple 1");
    }
    return node.mnext.nodes;
  }
  int next_alternate(const compact_node& node, const scheme& s) const {
    if (node.mnext.kind != next_kind::Next_alternate)
      throw Fehler("error in ext_boolt0/next_alternate");
    for (const auto& [alt, c] : node.mnext.alts)
      if (generic_equal(alt, s)) return c;
    if (s.kind() == scheme_kind::Empty_s) return -1;
    throw Not_found();
  }

  // The value under the new name (Tab_oper::tag0_t_n with the name tested
  // once per statement).
  Tabment tagged(const Tabment& v) const { return name_is_value_ ? v : Tag0(name_, v); }

  // Whether a tag name is that of a value type, remembered per name.
  bool value_tag(const std::string& n) const {
    for (const auto& [m, answer] : value_tags_)
      if (m == n) return answer;
    const bool answer = Types_util::is_value_name(n);
    if (value_tags_.size() < 16) value_tags_.emplace_back(n, answer);
    return answer;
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
        out.push_back(name_.empty() ? v : tagged(v));
      } else if (p.value.kind() == tbt_kind::Empty_t) {
        out.push_back(fake_value_);
      } else {
        out.push_back(Coll_t(S1, ext_type_, One_c(tagged(v))));
      }
    }
  }

  // The values a receiving node inserts, appended to out.
  void inserted(const compact_node& node, pending_range pending, std::vector<Tabment>& out) const {
    if (node.info == info_kind::Ext) {
      get_add(pending, out);
      return;
    }
    if (node.info != info_kind::Fake_ext) return;
    // A placeholder is an empty optional element of the name.
    if (name_.empty()) throw Extcommon::Not_total();
    for (int i = 0; i < node.count; ++i) out.push_back(fake_value_);
  }

  // The element with the node's values: in front of it for placement 0,
  // after it otherwise.
  Tabment tail(const compact_node& node, pending_range pending, const Tabment& r) const {
    if (node.info == info_kind::Dont_ex) return r;
    std::vector<Tabment> l;
    if (node.place != 0) l.push_back(r);
    inserted(node, pending, l);
    if (node.place == 0) l.push_back(r);
    return Tuple_t(std::move(l));
  }

  // Nothing at or below a node that is not followed, receives nothing and
  // is no anchor changes; for a plain expression its binding has no effect
  // either, so the walk leaves such a value or tag as it is.
  bool passed_over(const compact_node& node, const Tabment& t) const {
    if (!plain_ || node.mfollow || node.mext_real || node.info != info_kind::Dont_ex ||
        !node.mext_with.empty())
      return false;
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return true;
      case tbt_kind::Tag0:
        return !value_tag(t.tag_name());
      default:
        return false;
    }
  }

  // Takes the pending additions of one node off the stack when its visit
  // ends, also when the walk is left by a failure.
  class Pending_frame {
   public:
    Pending_frame(std::vector<pending_add>& stack) : stack_(stack), size_(stack.size()) {}
    ~Pending_frame() { stack_.resize(size_, pending_add{-1, false, Empty_t}); }
    Pending_frame(const Pending_frame&) = delete;
    Pending_frame& operator=(const Pending_frame&) = delete;

   private:
    std::vector<pending_add>& stack_;
    size_t size_;
  };

  Tabment walk(pending_range received, int n, const ex& x, const Tabment& t, int depth) {
    check_depth(depth, "Extnosns.ext_boolt0");
    const compact_node& node = cnode(n);
    if (passed_over(node, t)) return t;
    const ex occ = Expression::occupy_ex(env_, given_, open_, x, t, memo_);
    const bool empty_s1 = is_s1(t) && t.coll_contents().kind() == tabc_kind::Empty_c;
    const Tabment v =
        node.mext_real || (node.mfollow && empty_s1) ? Expression::val_ex(env_, occ) : Empty_t;
    // A node with registrations opens fresh pending additions for the
    // values below it; the ones received are not kept.
    const Pending_frame frame(pend_);
    pending_range pending = received;
    if (!node.mext_with.empty()) {
      pending.begin = pend_.size();
      for (const reg& r : node.mext_with) pend_.push_back({r.first, r.second, Empty_t});
      pending.end = pend_.size();
    }
    for (size_t i = pending.begin; i < pending.end; ++i)
      if (pend_[i].anchor == node.mid) pend_[i].value = v;

    switch (t.kind()) {
      case tbt_kind::Empty_t: {
        std::vector<Tabment> l;
        inserted(node, pending, l);
        if (l.empty()) return Empty_t;
        if (l.size() == 1) return l.front();
        return Tuple_t(std::move(l));
      }
      case tbt_kind::El_tab: {
        if (node.info == info_kind::Dont_ex) return t;
        std::vector<Tabment> l{t};
        inserted(node, pending, l);
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Tuple_t: {
        const std::vector<int>& kids = next_tuple(node);
        const std::vector<Tabment>& parts = t.tuple();
        if (kids.size() != parts.size())
          throw Fehler("error in ext_boolt0: a tuple of " + std::to_string(parts.size()) +
                       " components where the scheme has " + std::to_string(kids.size()));
        std::vector<Tabment> out(parts.size());
        if (node.info != info_kind::Dont_ex)
          out.reserve(parts.size() + (pending.end - pending.begin) + static_cast<size_t>(std::max(node.count, 0)));
        for (size_t i = parts.size(); i-- > 0;)
          out[i] = walk(pending, kids[i], occ, parts[i], depth + 1);
        if (node.info == info_kind::Dont_ex) return Tuple_t(std::move(out));
        // The new values go before the part at index `place`, or at the end.
        const size_t at = std::min(static_cast<size_t>(std::max(node.place, 0)), parts.size());
        inserted(node, pending, out);
        std::rotate(out.begin() + static_cast<std::ptrdiff_t>(at),
                    out.begin() + static_cast<std::ptrdiff_t>(parts.size()), out.end());
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t: {
        const tabc& c = t.coll_contents();
        if (t.coll_sym() == S1) {
          tabc c2 = c;
          if (node.mfollow) {
            if (c.kind() == tabc_kind::One_c)
              c2 = One_c(walk(pending, next_single(node), occ, c.one(), depth + 1));
            else if (c.kind() != tabc_kind::Empty_c)
              throw Fehler("error in ext_boolt_new_no_sns/ext_boolt0. This should never happen");
          }
          return tail(node, pending, Coll_t(S1, node.mschemes.front(), std::move(c2)));
        }
        std::optional<Expression::Walk_bracket> bracket;
        if (c.kind() != tabc_kind::Empty_c) bracket.emplace(env_, t, open_, d_, occ);
        const int kid = next_single(node);
        tabc c2 = node.mfollow
                      ? Extcommon::map_contents(
                            [&](const Tabment& y) { return walk(pending, kid, occ, y, depth + 1); },
                            t.coll_sym(), c)
                      : c;
        const Tabment r = Coll_t(t.coll_sym(), node.mschemes.front(), std::move(c2));
        if (bracket) bracket->end();
        return tail(node, pending, r);
      }
      case tbt_kind::Alternate_t: {
        const int kid = next_alternate(node, Tab_tree::type_t(t.alt_tbt()));
        const Tabment r =
            Alternate_t(node.mschemes, walk(pending, kid, occ, t.alt_tbt(), depth + 1));
        return tail(node, pending, r);
      }
      case tbt_kind::Tag0: {
        Tabment x2 = t.tag_tbt();
        if (node.mfollow) {
          const Open_tag tag(open_, t.tag_name());
          x2 = walk(pending, next_single(node), occ, t.tag_tbt(), depth + 1);
        }
        return tail(node, pending, Tab_oper::tag0_t_n(x2, t.tag_name()));
      }
    }
    return t;
  }

  // --------------------------------------------------------------- printers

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

  void print_node(std::ostringstream& out, int n, int depth) const {
    const node_path& node = nodes_[n];
    const std::string indent(static_cast<size_t>(depth), ' ');
    out << indent << "----\n"
        << indent << Types_print::pptbt(node.dummy) << '\n'
        << indent << "id:" << node.id << ",parentid:" << node.parentid
        << ",rec_parent:" << node.rec_parent << ",ext_real:" << string_of_erweitern(node.ext_real)
        << ",ext:" << node.ext << ",ext_with:" << regs(node.ext_with)
        << ",follow:" << b(node.follow) << ",finished:" << ints(node.finished)
        << ",level_finished:" << regs(node.level_finished) << ",fake_ext:" << node.fake_ext
        << ",all_expression_used:" << b(node.all_expression_used)
        << ",all_expression_used_optional:" << b(node.all_expression_used_optional)
        << ",pos_info:" << node.pos_info
        << ",is_first_after_coll_t:" << b(node.is_first_after_coll_t)
        << ",scheme_changed:" << b(node.scheme_changed) << '\n'
        << indent << "----\n";
    for (int c : walked_children(n)) print_node(out, c, depth + 1);
  }

  void print_compact(std::ostringstream& out, int n, int depth,
                     std::unordered_set<int>& printed) const {
    if (!printed.insert(n).second) return;
    const compact_node& c = compact_[n];
    const std::string indent(static_cast<size_t>(depth), ' ');
    std::string info = "Dont_ex";
    if (c.info == info_kind::Ext) info = "Ext(" + std::to_string(c.place) + ")";
    if (c.info == info_kind::Fake_ext)
      info = "Fake_ext(" + std::to_string(c.place) + "," + std::to_string(c.count) + ")";
    out << indent << "----\n"
        << indent << "mid:" << c.mid << ",mfollow:" << b(c.mfollow) << ",minfo:" << info
        << ",mext_with:" << regs(c.mext_with) << '\n'
        << indent << "----\n";
    std::vector<int> next = c.mnext.nodes;
    for (const auto& a : c.mnext.alts) next.push_back(a.second);
    for (int x : next)
      if (x > n) print_compact(out, x, depth + 1, printed);
  }

  const bool s1_mode_;
  const env& env_;
  const std::string& name_;
  const ex& expr_;
  const dtd& d_;
  const std::optional<dtd> given_;
  Expression::Bind_memo memo_{given_};
  const Tabment& t_;
  bool plain_ = false;
  bool name_is_value_ = false;
  mutable std::vector<std::pair<std::string, bool>> value_tags_;

  std::vector<mpath> ex_names_;
  scheme result_type_;
  bool result_has_colls_ = false;
  scheme ext_type_;
  scheme opt_ext_type_;
  Tabment fake_value_;
  std::unordered_map<std::string, scheme> rules_;
  std::unordered_set<std::string> recursive_names_;
  std::vector<ex> base_;

  std::vector<node_path> nodes_;
  int root_ = 0;
  std::vector<int> position_;
  Types_util::opentags open_;
  std::map<position_key, std::vector<bool>, key_less> ext_keys_;
  std::map<position_key, int, key_less> fake_keys_;
  bool needs_norm_ = false;
  std::vector<compact_node> compact_;
  std::vector<pending_add> pend_;  // the walk's pending additions, innermost last
  std::vector<std::vector<int>> attempts_;  // the base indices of every attempt of pass 3
};

}  // namespace

Tabment ext_boolt_new_no_sns(bool s1_mode, const env& e, const std::string& name, const ex& expr,
                             const dtd& d, const Tabment& t) {
  return Engine(s1_mode, e, name, expr, d, t).run();
}

std::string print_node_path_ext(bool s1_mode, const env& e, const std::string& name, const ex& expr,
                                const dtd& d, const Tabment& t) {
  return Engine(s1_mode, e, name, expr, d, t).print();
}

}  // namespace Extnosns
