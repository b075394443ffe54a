// Extsimple: extension at the positions that at/leftat paths select.
//
// The passes and the walk of one call share the Engine object. Nodes live
// in one array and refer to each other by index (their id); a recursion end
// is given the children of the node it repeats once the follow marks are
// set, so from then on the node graph has cycles, which the data walk
// follows only as deep as the data goes.
#include "ext/extsimple.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/tab_oper/tagops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/types/types_util/paths.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/extcommon.hpp"
#include "syntree/syn_tree.hpp"

namespace Extsimple {

using namespace Types;
using Extcommon::Open_tag;

namespace {

enum class ext_kind { Dont_ext, Ext, Fake_ext };
const char* ext_kind_text(ext_kind k) {
  switch (k) {
    case ext_kind::Dont_ext:
      return "Dont_ext";
    case ext_kind::Ext:
      return "Ext";
    case ext_kind::Fake_ext:
      return "Fake_ext";
  }
  return "";
}

enum class next_kind { Next_none, Next_single, Next_tuple, Next_alternate };
struct next_nodes {
  next_kind kind = next_kind::Next_none;
  std::vector<int> nodes;                    // Next_single (one), Next_tuple
  std::vector<std::pair<scheme, int>> alts;  // Next_alternate
};

struct node_path {
  Tabment dummy;
  int id = 0;
  int parentid = 0;
  int rec_parent = -1;
  ext_kind ext = ext_kind::Dont_ext;
  bool follow = false;
  bool scheme_changed = false;
  std::vector<scheme> new_schemes;
  std::vector<int> children;
  next_nodes next;
};

// A position: the scheme there and the innermost enclosing tag.
using position_key = std::pair<scheme, std::string>;
struct key_less {
  bool operator()(const position_key& a, const position_key& b) const {
    const int c = generic_compare(a.first, b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  }
};
using key_table = std::map<position_key, bool, key_less>;

using match_state = std::vector<int64_t>;
struct rec_entry {
  std::string name;
  match_state state;
  int id;
};

Tabment sample_value(const std::string& base) {
  if (base == "ZAHL") return El_tab(Int_v(Strint::strint_of_string("0")));
  if (base == "PZAHL") return El_tab(Float_v(0.0));
  if (base == "RATIO")
    return El_tab(Ratio_v(Strint::strint_of_string("0"), Strint::strint_of_string("1")));
  if (base == "BOOL") return El_tab(Bool_v(false));
  if (base == "TEXT") return El_tab(String_v(""));
  if (base == "WORT") return El_tab(Stringi_v(""));
  if (base == "ONR") return El_tab(Onr_v("1"));
  return El_tab(Bar);
}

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

  // Builds and marks the node tree.
  void prepare() {
    for (const mpath& p : at_paths_) at_leaves_.insert(Types_util::get_leaf_from_mpath(p));
    ext_type_ = name_.empty()
                    ? Extcommon::type_e3(env_, expr_, d_,
                                         Types_util::get_leaf_from_mpath(at_paths_.front()), t_)
                    : Inj(name_);
    opt_ext_type_ = name_.empty() ? Empty_s : Coll_s(S1, Inj(name_));
    fake_value_ = name_.empty() ? Empty_t : Coll_t(S1, Inj(name_), Empty_c);
    const dtd truedtd = Types_util::true_dtd_t(t_);
    for (const rule& r : truedtd) rules_[r.first] = r.second;
    for (const rule& r : truedtd)
      if (is_recursive(r.first)) recursive_names_.insert(r.first);
    root_ = build_paths({}, 0, rules_.at("TABMENT"), 0);
    mark1(root_, 0);
    mark2(root_, 0);
    mark3(root_, 0);
    mark4();
    mark5();
  }

  Tabment run() {
    prepare();
    plain_ = Extcommon::plain_expression(expr_);
    open_.clear();
    return walk(expr_, root_, t_, 0);
  }

  std::string print() {
    prepare();
    std::ostringstream out;
    std::unordered_set<int> printed;
    print_node(out, root_, 0, printed);
    return out.str();
  }

 private:
  // ------------------------------------------------------ names and tags

  std::string open_tag() const { return open_.empty() ? "TABMENT" : open_.back(); }

  // The key of a tag node while its name is the top of the open tags.
  position_key opr(const std::string& name) {
    open_.pop_back();
    position_key k{Inj(name), open_tag()};
    open_.push_back(name);
    return k;
  }

  bool is_recursive(const std::string& n) {
    const auto it = rules_.find(n);
    if (it == rules_.end()) return false;
    std::vector<std::string> visited;
    return reaches(n, it->second, visited, 0);
  }
  bool reaches(const std::string& n, const scheme& s, std::vector<std::string>& visited,
               int depth) {
    check_depth(depth, "Extsimple.is_recursive");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        return false;
      case scheme_kind::Coll_s:
        return reaches(n, s.coll_elem(), visited, depth + 1);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& m : s.schemes())
          if (reaches(n, m, visited, depth + 1)) return true;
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
        const bool r = reaches(n, it->second, visited, depth + 1);
        visited.pop_back();
        return r;
      }
    }
    return false;
  }

  match_state state_now() const {
    match_state m;
    m.reserve(at_paths_.size());
    for (const mpath& p : at_paths_)
      m.push_back(Types_util::test_mpath_opentags_extended(p, open_));
    return m;
  }

  // ---------------------------------------------------------- node tree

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
    check_depth(depth, "Extsimple.build_paths");
    const int id = new_node(parentid);
    switch (s.kind()) {
      case scheme_kind::Empty_s:
        break;
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        throw Fehler("build_paths");
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        if (Types_util::is_value_name(n)) {
          nodes_[id].dummy = sample_value(n);
          if (at_leaves_.count(n) != 0) nodes_[id].ext = ext_kind::Ext;
          break;
        }
        const Open_tag tag(open_, n);
        nodes_[id].dummy = Tag0(n, Empty_t);
        const auto rule = rules_.find(n);
        if (rule == rules_.end()) break;
        if (recursive_names_.count(n) != 0) {
          match_state m = state_now();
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

  // ------------------------------------------------------- marking passes

  template <class F>
  void children_of(int n, int depth, F&& f) {
    if (nodes_[n].rec_parent != -1) return;
    const std::vector<int> children = nodes_[n].children;
    for (int c : children) f(c, depth + 1);
  }

  // mark1: the positions the paths select.
  void mark1(int n, int depth) {
    check_depth(depth, "Extsimple.mark1");
    const Tabment& d = nodes_[n].dummy;
    std::optional<Open_tag> tag;
    if (d.kind() == tbt_kind::Coll_t) {
      const scheme& s = d.coll_scheme();
      const bool selected = d.coll_sym() == S1 ? Extcommon::is_comp7_mpath(open_, at_paths_, d_, s)
                                               : Extcommon::is_comp5_mpath(open_, at_paths_, d_, s);
      if (selected) {
        ext_keys_[{Coll_s(d.coll_sym(), s), open_tag()}] = true;
        nodes_[n].ext = ext_kind::Ext;
      }
    } else if (d.kind() == tbt_kind::Tag0) {
      tag.emplace(open_, d.tag_name());
      if (Types_util::opentags_in_list_of_mpaths(open_, at_paths_)) {
        ext_keys_[opr(d.tag_name())] = true;
        nodes_[n].ext = ext_kind::Ext;
      }
    }
    children_of(n, depth, [this](int c, int dp) { mark1(c, dp); });
  }

  // mark2: the first unselected node that shares a selected position gets
  // a placeholder (optional mode) or ends total mode.
  void mark2(int n, int depth) {
    check_depth(depth, "Extsimple.mark2");
    const Tabment& d = nodes_[n].dummy;
    std::optional<Open_tag> tag;
    std::optional<position_key> key;
    if (d.kind() == tbt_kind::Coll_t) {
      key = position_key{Coll_s(d.coll_sym(), d.coll_scheme()), open_tag()};
    } else if (d.kind() == tbt_kind::Tag0) {
      tag.emplace(open_, d.tag_name());
      key = opr(d.tag_name());
    }
    if (key && nodes_[n].ext == ext_kind::Dont_ext && ext_keys_.count(*key) != 0) {
      fake_keys_[*key] = true;
      ext_keys_.erase(*key);
      do_fake_ext(n);
    }
    children_of(n, depth, [this](int c, int dp) { mark2(c, dp); });
  }

  void do_fake_ext(int n) {
    if (!s1_mode_) throw Extcommon::Not_total();
    nodes_[n].ext = ext_kind::Fake_ext;
  }

  // The scheme extension: the added scheme beside every marked position.
  scheme pair_with(const scheme& s, const scheme& x) const {
    return leftat_ ? Tuple_s({x, s}) : Tuple_s({s, x});
  }
  bool marked(const position_key& k) const {
    return fake_keys_.count(k) != 0 || ext_keys_.count(k) != 0;
  }

  scheme ext2_s(const scheme& x, const scheme& s, int depth) const {
    check_depth(depth, "Extsimple.ext2_s");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
        return Empty_s;
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        throw Fehler("ext2_s in extsimple.ml");
      case scheme_kind::Inj: {
        if (marked({s, open_tag()})) return pair_with(s, x);
        const std::string& n = s.inj_name();
        if (Types_util::is_value_name(n) && x.kind() == scheme_kind::Inj && x.inj_name() == n)
          return pair_with(s, x);
        return s;
      }
      case scheme_kind::Coll_s: {
        const scheme rebuilt = Coll_s(s.coll_sym(), ext2_s(x, s.coll_elem(), depth + 1));
        return marked({s, open_tag()}) ? pair_with(rebuilt, x) : rebuilt;
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        std::vector<scheme> l;
        l.reserve(s.schemes().size());
        for (const scheme& m : s.schemes()) l.push_back(ext2_s(x, m, depth + 1));
        return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
      }
    }
    return s;
  }
  scheme extend(const scheme& s) const {
    return ext2_s(s1_mode_ ? opt_ext_type_ : ext_type_, s, 0);
  }

  // mark3: the new schemes of collections and alternates.
  void mark3(int n, int depth) {
    check_depth(depth, "Extsimple.mark3");
    const Tabment& d = nodes_[n].dummy;
    std::optional<Open_tag> tag;
    if (d.kind() == tbt_kind::Coll_t) {
      const scheme s2 = extend(d.coll_scheme());
      if (!generic_equal(s2, d.coll_scheme())) nodes_[n].scheme_changed = true;
      nodes_[n].new_schemes = {s2};
    } else if (d.kind() == tbt_kind::Alternate_t) {
      std::vector<scheme> l;
      for (const scheme& s : d.alt_schemes()) l.push_back(extend(s));
      bool same = l.size() == d.alt_schemes().size();
      for (size_t i = 0; same && i < l.size(); ++i) same = generic_equal(l[i], d.alt_schemes()[i]);
      if (!same) nodes_[n].scheme_changed = true;
      nodes_[n].new_schemes = std::move(l);
    } else if (d.kind() == tbt_kind::Tag0) {
      tag.emplace(open_, d.tag_name());
    }
    children_of(n, depth, [this](int c, int dp) { mark3(c, dp); });
  }

  // mark4: every node above a change is followed; a recursion end takes the
  // children of the node it repeats and is followed when that node is.
  // Repeated until nothing changes, so that a change found below a
  // recursion end's target after the end was passed still reaches it.
  void mark4() {
    bool changed = true;
    while (changed) {
      changed = false;
      mark4_pass(root_, 0, changed);
    }
  }
  void adjust_p(int n, bool& changed) {
    int cur = n;
    while (true) {
      const int p = nodes_[cur].parentid;
      if (nodes_[p].follow) return;
      nodes_[p].follow = true;
      changed = true;
      if (p == root_) return;
      cur = p;
    }
  }
  void mark4_pass(int n, int depth, bool& changed) {
    check_depth(depth, "Extsimple.mark4");
    node_path& node = nodes_[n];
    if (node.scheme_changed || node.ext != ext_kind::Dont_ext) adjust_p(n, changed);
    if (nodes_[n].rec_parent != -1) {
      const node_path& target = nodes_[nodes_[n].rec_parent];
      nodes_[n].children = target.children;
      if (target.follow) {
        if (!nodes_[n].follow) changed = true;
        nodes_[n].follow = true;
        adjust_p(n, changed);
      }
      return;
    }
    const std::vector<int> children = nodes_[n].children;
    for (int c : children) mark4_pass(c, depth + 1, changed);
  }

  scheme path_type(int n, int depth) const {
    check_depth(depth, "Extsimple.get_path_type");
    const node_path& node = nodes_[n];
    if (node.dummy.kind() != tbt_kind::Tuple_t) return Tab_tree::type_t(node.dummy);
    std::vector<scheme> l;
    for (int c : node.children) l.push_back(path_type(c, depth + 1));
    return Tuple_s(std::move(l));
  }

  // mark5: how the walk descends from each node.
  void mark5() {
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
          for (int c : node.children) nx.alts.emplace_back(path_type(c, 0), c);
          break;
      }
      node.next = std::move(nx);
    }
  }

  // ------------------------------------------------------------ data walk

  int next_single(int n) const {
    const next_nodes& nx = nodes_[n].next;
    if (nx.kind != next_kind::Next_single) throw Fehler("error in extsimple/next_single");
    return nx.nodes.front();
  }
  const std::vector<int>& next_tuple(int n) const {
    const next_nodes& nx = nodes_[n].next;
    if (nx.kind != next_kind::Next_tuple) throw Fehler("error in extsimple/next_tuple");
    return nx.nodes;
  }
  int next_alternate(int n, const scheme& s) const {
    const next_nodes& nx = nodes_[n].next;
    if (nx.kind != next_kind::Next_alternate) throw Fehler("error in recext1/next_alternate");
    for (const auto& [alt, c] : nx.alts)
      if (generic_equal(alt, s)) return c;
    std::string lines = "gesucht:" + Types_print::ppscheme(s);
    for (const auto& a : nx.alts) lines += "\nin:" + Types_print::ppscheme(a.first);
    Trace::err(lines);
    throw Not_found();
  }

  // A node whose binding nobody reads: nothing changes at or below it, and
  // for a plain expression binding there has no effect.
  bool passed_over(const node_path& node, const Tabment& t) const {
    if (!plain_ || node.follow || node.ext != ext_kind::Dont_ext) return false;
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return true;
      case tbt_kind::Tag0:
        return !Types_util::is_value_name(t.tag_name());
      default:
        return false;
    }
  }

  Tabment walk(const ex& x, int n, const Tabment& t, int depth) {
    check_depth(depth, "Extsimple.ext_boolt0");
    const node_path& node = nodes_[n];
    if (passed_over(node, t)) return t;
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

  Tabment rebuild(const ex& occ, int n, const Tabment& t, int depth) {
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return t;
      case tbt_kind::Tuple_t: {
        const std::vector<int> kids = next_tuple(n);
        const std::vector<Tabment>& parts = t.tuple();
        if (kids.size() != parts.size())
          throw Fehler("error in extsimple/ext_boolt0: a tuple of " + std::to_string(parts.size()) +
                       " components where the scheme has " + std::to_string(kids.size()));
        std::vector<Tabment> results(parts.size());
        for (size_t i = parts.size(); i-- > 0;)
          results[i] = walk(occ, kids[i], parts[i], depth + 1);
        // A component that received a new element came back as the pair of
        // both; the normalisation that follows the engine would splice the
        // pair into this tuple, so it is spliced here at once.
        std::vector<Tabment> out;
        out.reserve(parts.size() + 1);
        for (size_t i = 0; i < results.size(); ++i) {
          if (nodes_[kids[i]].ext != ext_kind::Dont_ext && results[i].kind() == tbt_kind::Tuple_t) {
            out.insert(out.end(), results[i].tuple().begin(), results[i].tuple().end());
          } else {
            out.push_back(std::move(results[i]));
          }
        }
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t: {
        const int kid = next_single(n);
        const collsym cs = t.coll_sym();
        const tabc& c = t.coll_contents();
        std::optional<Expression::Walk_bracket> bracket;
        if (cs != S1 && c.kind() != tabc_kind::Empty_c) bracket.emplace(env_, t, open_, d_, occ);
        tabc c2 = nodes_[n].follow
                      ? Extcommon::map_contents(
                            [&](const Tabment& y) { return walk(occ, kid, y, depth + 1); }, cs, c)
                      : c;
        if ((cs == Set_minus || cs == Bag_minus) && c2.kind() == tabc_kind::List_c) {
          clist l = c2.list();
          std::reverse(l.elems.begin(), l.elems.end());
          c2 = List_c(std::move(l));
        }
        Tabment r = Coll_t(cs, nodes_[n].new_schemes.front(), std::move(c2));
        if (bracket) bracket->end();
        return r;
      }
      case tbt_kind::Alternate_t: {
        const int kid = next_alternate(n, Tab_tree::type_t(t.alt_tbt()));
        Tabment r = walk(occ, kid, t.alt_tbt(), depth + 1);
        return Alternate_t(nodes_[n].new_schemes, std::move(r));
      }
      case tbt_kind::Tag0: {
        if (!nodes_[n].follow) return Tab_oper::tag0_t_n(t.tag_tbt(), t.tag_name());
        const Open_tag tag(open_, t.tag_name());
        return Tab_oper::tag0_t_n(walk(occ, next_single(n), t.tag_tbt(), depth + 1), t.tag_name());
      }
    }
    return t;
  }

  // --------------------------------------------------------------- printer

  void print_node(std::ostringstream& out, int n, int depth,
                  std::unordered_set<int>& printed) const {
    if (!printed.insert(n).second) return;
    const node_path& node = nodes_[n];
    const std::string indent(static_cast<size_t>(depth), ' ');
    out << indent << "----\n"
        << indent << Types_print::pptbt(node.dummy) << '\n'
        << indent << "id:" << node.id << ",parentid:" << node.parentid
        << ",ext:" << ext_kind_text(node.ext) << ",follow:" << (node.follow ? "true" : "false")
        << ",scheme_changed:" << (node.scheme_changed ? "true" : "false") << '\n'
        << indent << "----\n\n\n";
    for (int c : node.children) print_node(out, c, depth + 1, printed);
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

  std::vector<node_path> nodes_;
  int root_ = 0;
  Types_util::opentags open_;
  std::unordered_map<std::string, scheme> rules_;
  std::unordered_set<std::string> recursive_names_;
  std::unordered_set<std::string> at_leaves_;
  key_table ext_keys_;
  key_table fake_keys_;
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
