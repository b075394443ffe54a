// Extcommon: name tests, scheme extension, the result-type probe and the
// helpers that the extension walks share.
#include "ext/extcommon.hpp"

#include <cstring>
#include <optional>
#include <type_traits>
#include <variant>

#include "core/tab_oper/map_scheme.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/util/util.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "syntree/ordered_cont.hpp"

namespace Extcommon {

using namespace Types;
using namespace Syntax;

namespace {

// ------------------------------------------------------------ name tests

bool marked_names(const std::vector<std::string>& names, bool (*marked)(const std::string&),
                  std::string (*unmarked)(const std::string&), const dtd& d, const scheme& s) {
  for (const std::string& n : names) {
    // The marker is tested before the scheme is looked at, so a plain name costs no search: of x
    // and y* only y* goes on, and the name searched for in s is y. The empty name is passed by
    // before its last character is asked for.
    if (n.empty() || !marked(n)) continue;
    if (Scheme_util::is_comp2_dtd(unmarked(n), d, s)) return true;
  }
  return false;
}

// marker and unmarked belong together: the character that lets a path through must be the one that
// unmarked takes off, or the search would be for a leaf that still carries its marker.
bool marked_paths(opentags& o, const std::vector<mpath>& paths, char marker,
                  mpath (*unmarked)(const mpath&), const dtd& d, const scheme& s) {
  for (const mpath& p : paths) {
    if (!Scheme_util::has_char_mpath(p, marker)) continue;
    if (Scheme_util::is_comp2_dtd_mpath(o, unmarked(p), d, s)) return true;
  }
  return false;
}

// ------------------------------------------------------- scheme extension

scheme beside(const scheme& p, const scheme& a, bool left) {
  return left ? Tuple_s({a, p}) : Tuple_s({p, a});
}

}  // namespace

// Each node is answered before its members are walked, so a place that matches comes back whole
// with a beside it and nothing inside it is extended. With a on the right, name x turns L(x) into
// L([x; a]), while x* turns it into [L(x); a].
scheme ext2_s(const scheme& a, const std::string& name, bool left, const scheme& s) {
  return Tab_oper::map_scheme(s, "Extcommon.ext2_s", [&](const scheme& x, auto& walk) -> scheme {
    switch (x.kind()) {
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        throw Fehler("ext2_s in extcommon");
      case scheme_kind::Inj:
        return x.inj_name() == name ? beside(x, a, left) : x;
      case scheme_kind::Coll_s:
        // The two markers are tested differently. For * it is enough that the element scheme holds
        // the name somewhere is_comp finds it; for ? the S1 collection must be exactly that of the
        // bare name. An S1 collection of a tuple is therefore no match and is walked like any
        // other node.
        if (x.coll_sym() != S1 ? Util::stern(name) && Scheme_util::is_comp(Inj(Util::ohne_stern(name)), x.coll_elem())
                               : Util::quest(name) && generic_equal(x, Coll_s(S1, Inj(Util::ohne_quest(name)))))
          return beside(x, a, left);
        break;
      case scheme_kind::Tuple_s:
        // An extended member is itself a tuple, so the members are flattened after the walk: [x;
        // y] extended at x is first [[x; a]; y] and then [x; a; y].
        return Tuple_s(Scheme_util::elim_Empty_s2(walk.members(x).schemes()));
      default:
        break;
    }
    return walk.members(x);
  });
}

scheme update1p_s(const std::string& name, const scheme& s, const char* fault) {
  return Tab_oper::map_scheme(s, "Extcommon.update1p_s", [&](const scheme& x, auto& walk) -> scheme {
    if (x.kind() == scheme_kind::Mixe_s || x.kind() == scheme_kind::Mix_s) throw Fehler(fault);
    // The wrapped Inj is returned without a further walk, and names are not looked up in rules:
    // only occurrences written in s itself become optional.
    if (x.kind() == scheme_kind::Inj) return x.inj_name() == name ? Coll_s(S1, x) : x;
    return walk.members(x);
  });
}

// Unlike the scheme extensions above, this walk follows a name into its rule, so a collection
// hidden behind tags is found too. A base type name, or a name without a rule, holds none.
bool holds_collection(const Syn_tree::rule_tables& t, const scheme& s,
                      const std::function<bool(const scheme&)>& at_mix) {
  return Tab_oper::any_in_scheme(s, "Extcommon.contain_colls", [&](const scheme& x, auto& walk) -> bool {
    switch (x.kind()) {
      case scheme_kind::Mix_s:
        // Only Mix_s is put to the caller; a Mixe_s goes the default way and is judged by its
        // members.
        return at_mix(x);
      case scheme_kind::Coll_s:
        return x.coll_sym() != S1 || walk.any_member(x);
      case scheme_kind::Inj: {
        const std::string& n = x.inj_name();
        if (Value_util::is_value_name(n)) return false;
        // This must come before the rule is looked up: the rule of a recursive name leads back to
        // the name, and following it would not come to an end by itself.
        if (t.recursive.count(n) != 0) return true;
        const auto rule = t.rules.find(n);
        return rule != t.rules.end() && walk.inside(rule->second);
      }
      default:
        return walk.any_member(x);
    }
  });
}

namespace {

// ------------------------------------------------------ result-type probe

class Probe {
 public:
  // The probe keeps references to the environment, the dtd and the leaf name, so it must not
  // outlive the arguments it was made from; type_e33 uses it as a temporary within one call.
  Probe(const env& e, const dtd& d, const std::string& leaf)
      : env_(e), d_(d), given_(d), leaf_(leaf) {}

  // The expression is bound at this node first, and the bound form b is handed down to the
  // members, so what an outer node has settled stays settled further in. Since b is tested before
  // the members are visited, the outermost value found decides the type.
  void visit(const Tabment& t, const ex& x, int depth) {
    check_depth(depth, "Extcommon.type_e33");
    // The binding is done for every node, also for an atomic value that is not tested below, so a
    // failure to bind is raised there as well. At a tag it sees the open tags without the tag's
    // own name, which is pushed only afterwards.
    const ex b = Expression::occupy_ex(env_, given_, open_, x, t, memo_);
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        test(b);
        return;
      case tbt_kind::El_tab:
        if (Types_util::type_v(t.el()) == leaf_) test(b);
        return;
      case tbt_kind::Tuple_t:
        test(b);
        for (const Tabment& m : t.tuple()) visit(m, b, depth + 1);
        return;
      case tbt_kind::Coll_t: {
        const tabc& c = t.coll_contents();
        // The bracket is optional because S1 and empty collections open none, yet it has to stay
        // open past the if, around both the test and the walk of the elements. It is given x, the
        // expression before the binding at this node.
        std::optional<Expression::Walk_bracket> bracket;
        if (t.coll_sym() != S1 && c.kind() != tabc_kind::Empty_c)
          bracket.emplace(env_, t, open_, d_, x);
        test(b);
        Types_util::tabc_iter([&](const Tabment& y) { visit(y, b, depth + 1); }, c);
        // This is reached only when no element gave a value; if Type_found or a failure passes
        // through, leaving the scope closes the bracket instead.
        if (bracket) bracket->end();
        return;
      }
      case tbt_kind::Alternate_t:
        test(b);
        // The content gets x and not b: it is bound anew from the expression that came to the
        // alternate, as if the alternate were not there.
        visit(t.alt_tbt(), x, depth + 1);
        return;
      case tbt_kind::Tag0: {
        // The name is open during the test as well as during the walk of the content, and leaves
        // the stack with the end of the scope.
        const Open_tag tag(open_, t.tag_name());
        test(b);
        visit(t.tag_tbt(), b, depth + 1);
        return;
      }
    }
  }

 private:
  // The exception carries the answer out of any depth of the walk, so no visit has to hand a
  // result back or ask whether one was found.
  void test(const ex& b) {
    const Tabment v = Expression::val_ex(env_, b);
    if (v.kind() != tbt_kind::Empty_t) throw Type_found(Tab_tree::type_t(v));
  }

  const env& env_;
  const dtd& d_;
  // The binding takes the dtd as an optional, so a copy is kept beside the reference. It must stay
  // declared before memo_, which is initialised from it.
  const std::optional<dtd> given_;
  Expression::Bind_memo memo_{given_};
  const std::string& leaf_;
  opentags open_;
};

// ------------------------------------------------------- expression equality

bool eq(const ex& a, const ex& b, int depth);

// The order of the paths counts: the same paths listed in another order are not equal.
bool eq_l(const std::vector<mpath>& a, const std::vector<mpath>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!generic_equal(a[i], b[i])) return false;
  return true;
}

// Compares two records of the same type, with one overload for each alternative of ex_rec; a new
// record type needs one here for the visit in eq to compile. depth is that of the calling eq, and
// every nested expression is compared at depth + 1, so that check_depth bounds the recursion.
struct Rec_eq {
  int depth;
  bool operator()(const std::monostate&, const std::monostate&) const { return true; }
  bool operator()(const succ1_r& a, const succ1_r& b) const {
    return generic_equal(a.path, b.path) && generic_equal(a.current, b.current) &&
           a.step == b.step && eq(a.expr, b.expr, depth + 1);
  }
  bool operator()(const succ2_r& a, const succ2_r& b) const {
    return generic_equal(a.path, b.path) && generic_equal(a.current, b.current) &&
           a.number == b.number && eq(a.expr, b.expr, depth + 1);
  }
  bool operator()(const pos_r& a, const pos_r& b) const {
    return generic_equal(a.path, b.path) && generic_equal(a.current, b.current);
  }
  bool operator()(const pos2_r& a, const pos2_r& b) const {
    return generic_equal(a.path, b.path) && generic_equal(a.current, b.current);
  }
  bool operator()(const vseg_r& a, const vseg_r& b) const {
    return eq_l(a.paths, b.paths) && generic_equal(a.current, b.current);
  }
  bool operator()(const vtup_fast_r& a, const vtup_fast_r& b) const {
    return eq_l(a.paths, b.paths) && generic_equal(a.current, b.current) &&
           generic_equal(a.work1, b.work1) && a.flag == b.flag && a.text == b.text;
  }
  bool operator()(const path_cur_r& a, const path_cur_r& b) const {
    return generic_equal(a.path, b.path) && generic_equal(a.current, b.current);
  }
  bool operator()(const coll_r& a, const coll_r& b) const {
    return a.coll == b.coll && a.name == b.name;
  }
  bool operator()(const el_type_r& a, const el_type_r& b) const {
    return a.name == b.name && generic_equal(a.current, b.current);
  }
  bool operator()(const v_coll_r& a, const v_coll_r& b) const {
    return a.target.first == b.target.first && generic_equal(a.target.second, b.target.second) &&
           generic_equal(a.current, b.current);
  }
  bool operator()(const v_cse_r& a, const v_cse_r& b) const {
    return a.coll == b.coll && generic_equal(a.path, b.path) &&
           generic_equal(a.current, b.current) && eq(a.expr, b.expr, depth + 1);
  }
  bool operator()(const v2_r& a, const v2_r& b) const {
    return generic_equal(a.current, b.current) && a.number == b.number;
  }
  bool operator()(const generic1_r& a, const generic1_r& b) const {
    return a.op == b.op && eq(a.arg, b.arg, depth + 1);
  }
  bool operator()(const generic2_r& a, const generic2_r& b) const {
    return a.op == b.op && eq(a.arg1, b.arg1, depth + 1) && eq(a.arg2, b.arg2, depth + 1);
  }
  // Nested commands are equal only when they are the same node; two built separately count as
  // different even if they read alike.
  bool operator()(const nest_r& a, const nest_r& b) const { return a.com.node() == b.com.node(); }
  bool operator()(const temp_r& a, const temp_r& b) const {
    return a.global == b.global && a.name == b.name;
  }
  bool operator()(const save_coll_r& a, const save_coll_r& b) const {
    if (a.work2.size() != b.work2.size()) return false;
    for (size_t i = 0; i < a.work2.size(); ++i)
      if (!generic_equal(a.work2[i], b.work2[i])) return false;
    return true;
  }
  bool operator()(const file_r& a, const file_r& b) const { return a.name == b.name; }
  bool operator()(const files_r& a, const files_r& b) const {
    return a.first == b.first && a.last == b.last;
  }
  bool operator()(const v_r& a, const v_r& b) const {
    return generic_equal(a.path, b.path) && generic_equal(a.current, b.current) &&
           a.number == b.number;
  }
  bool operator()(const c_r& a, const c_r& b) const { return generic_equal(a.tbt, b.tbt); }
  bool operator()(const if_r& a, const if_r& b) const {
    // The sizes are compared first, as the loop indexes both lists by the length of a. The pairs
    // are then compared in order.
    if (a.pairs.size() != b.pairs.size()) return false;
    for (size_t i = 0; i < a.pairs.size(); ++i)
      if (!eq(a.pairs[i].first, b.pairs[i].first, depth + 1) ||
          !eq(a.pairs[i].second, b.pairs[i].second, depth + 1))
        return false;
    return true;
  }
  bool operator()(const expr_names_r& a, const expr_names_r& b) const {
    return a.names == b.names && eq(a.expr, b.expr, depth + 1);
  }
  bool operator()(const tag0_r& a, const tag0_r& b) const {
    return a.name == b.name && eq(a.expr, b.expr, depth + 1);
  }
  bool operator()(const stroke_r& a, const stroke_r& b) const {
    return generic_equal(a.target, b.target) && eq(a.expr, b.expr, depth + 1);
  }
  bool operator()(const insert_r& a, const insert_r& b) const {
    return eq(a.expr1, b.expr1, depth + 1) && eq(a.expr2, b.expr2, depth + 1);
  }
  bool operator()(const infun_r& a, const infun_r& b) const {
    return a.name == b.name && eq(a.arg, b.arg, depth + 1);
  }
  bool operator()(const infun2_r& a, const infun2_r& b) const {
    return a.name == b.name && eq(a.arg1, b.arg1, depth + 1) && eq(a.arg2, b.arg2, depth + 1);
  }
  bool operator()(const ex3_r& a, const ex3_r& b) const {
    return eq(a.expr1, b.expr1, depth + 1) && eq(a.expr2, b.expr2, depth + 1) &&
           eq(a.expr3, b.expr3, depth + 1);
  }
  bool operator()(const name_ex3_r& a, const name_ex3_r& b) const {
    return a.name == b.name && eq(a.expr1, b.expr1, depth + 1) && eq(a.expr2, b.expr2, depth + 1) &&
           eq(a.expr3, b.expr3, depth + 1);
  }
};

bool eq(const ex& a, const ex& b, int depth) {
  check_depth(depth, "Extcommon.ex_equal");
  // Shared nodes are equal without a descent, which also settles two expressions that both have no
  // node. After this line, a missing node on one side means unequal.
  if (a.node() == b.node()) return true;
  if (a.kind() != b.kind() || a.node() == nullptr || b.node() == nullptr) return false;
  const ex_rec& ra = a.node()->rec;
  const ex_rec& rb = b.node()->rec;
  // std::get in the visit below would throw for a record of another type, so both must hold the
  // same alternative from here on.
  if (ra.index() != rb.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using R = std::decay_t<decltype(x)>;
        return Rec_eq{depth}(x, std::get<R>(rb));
      },
      ra);
}

}  // namespace

scheme beside_positions(const scheme& s, const std::string& tag,
                        const std::function<std::optional<scheme>(const position_key&)>& part_for,
                        bool left, const char* fault) {
  return Tab_oper::map_scheme(s, "Extcommon.beside_positions", [&](const scheme& x, auto& walk) -> scheme {
    if (x.kind() == scheme_kind::Mixe_s || x.kind() == scheme_kind::Mix_s) throw Fehler(fault);
    // The members are extended first, but the part is looked up by x, the node as written, since
    // the keys are made from the unextended rule. With parts p for x and q for L(x), placed right,
    // L(x) becomes [L([x; p]); q]: unlike in ext2_s, a collection that gets a part is still
    // extended inside.
    const scheme r = walk.members(x);
    if (x.kind() != scheme_kind::Inj && x.kind() != scheme_kind::Coll_s) return r;
    const std::optional<scheme> part = part_for({x, tag});
    return part ? beside(r, *part, left) : r;
  });
}

bool key_less::operator()(const position_key& a, const position_key& b) const {
  // The tag decides only between equal schemes, so Inj x under A and Inj x under B are two keys of
  // a set.
  const int c = generic_compare(a.first, b.first);
  return c != 0 ? c < 0 : a.second < b.second;
}

std::string open_tag(const opentags& o) { return o.empty() ? "TABMENT" : o.back(); }

std::optional<position_key> position_of(const Syn_tree::stree& t, Syn_tree::nref n,
                                        const opentags& o) {
  const Syn_tree::stree_element& e = t[n];
  if (e.kind == Syn_tree::st_kind::Coll_st) return position_key{Coll_s(e.collsym, e.elem_scheme), open_tag(o)};
  if (e.kind != Syn_tree::st_kind::Tag_st) return std::nullopt;
  // The last open tag is the node's own name, so the one before it is the surrounding tag: with A,
  // x open the position is x under A, with x alone it is x under TABMENT.
  return position_key{Inj(e.name), o.size() >= 2 ? o[o.size() - 2] : std::string("TABMENT")};
}

bool selected_by_paths(const Syn_tree::stree& t, Syn_tree::nref n, opentags& o,
                       const std::vector<mpath>& paths, const dtd& d) {
  const Syn_tree::stree_element& e = t[n];
  if (e.kind == Syn_tree::st_kind::Coll_st)
    return e.collsym == S1 ? is_comp7_mpath(o, paths, d, e.elem_scheme)
                           : is_comp5_mpath(o, paths, d, e.elem_scheme);
  // A tag is judged by the open tags alone, so its own name must already be on the stack; a
  // collection is judged by its element scheme relative to them.
  return e.kind == Syn_tree::st_kind::Tag_st && Scheme_util::opentags_in_list_of_mpaths(o, paths);
}

bool is_comp5(const std::vector<std::string>& names, const dtd& d, const scheme& s) {
  return marked_names(names, Util::stern, Util::ohne_stern, d, s);
}

bool is_comp7(const std::vector<std::string>& names, const dtd& d, const scheme& s) {
  return marked_names(names, Util::quest, Util::ohne_quest, d, s);
}

bool is_comp5_mpath(opentags& o, const std::vector<mpath>& paths, const dtd& d, const scheme& s) {
  return marked_paths(o, paths, '*', Scheme_util::new_mpath_from_mpath_without_star, d, s);
}

bool is_comp7_mpath(opentags& o, const std::vector<mpath>& paths, const dtd& d, const scheme& s) {
  return marked_paths(o, paths, '?', Scheme_util::new_mpath_from_mpath_without_quest, d, s);
}

scheme ext_names_s(const scheme& a, const std::vector<std::string>& names, bool left,
                   const scheme& s) {
  scheme r = s;
  // The order of the names can matter, as a component placed for one name is itself searched for
  // the next.
  for (const std::string& n : names) r = ext2_s(a, n, left, r);
  return r;
}

void type_e33(const env& e, const ex& x, const dtd& d, const std::string& leaf, const Tabment& t) {
  // Every call starts a new probe, with no open tags and an empty memo, at depth 0.
  Probe(e, d, leaf).visit(t, x, 0);
}

scheme type_e3(const env& e, const ex& x, const dtd& d, const std::string& leaf, const Tabment& t) {
  try {
    type_e33(e, x, d, leaf, t);
  } catch (const Type_found& f) {
    return f.found;
  }
  return Empty_s;
}

bool ex_equal(const ex& a, const ex& b) { return eq(a, b, 0); }

bool written_alike(const Tabment& a, const Tabment& b) {
  if (a.node() == b.node()) return true;
  // Only atomic values are compared by content. Tuples, collections and tags count as alike only
  // when they are one node, so the test stays cheap and a false answer does not prove a
  // difference.
  if (a.kind() != tbt_kind::El_tab || b.kind() != tbt_kind::El_tab) return false;
  const Types::value& x = a.el();
  const Types::value& y = b.el();
  if (x.kind() != y.kind()) return false;
  if (x.kind() == Types::value_kind::Float_v) {
    const double f = x.as_float();
    const double g = y.as_float();
    // The bits are compared because == would equate 0.0 with -0.0 and would deny that a NaN equals
    // itself.
    return std::memcmp(&f, &g, sizeof f) == 0;
  }
  return Types::generic_equal(x, y);
}

tabc map_contents(const std::function<Tabment(const Tabment&)>& f, collsym c, const tabc& t) {
  const bool many = t.kind() == tabc_kind::List_c || t.kind() == tabc_kind::Tree_c;
  // Only sets and bags held as a list or a tree take the builder; other symbols and smaller
  // contents go to tabc_map_cont.
  if (!many || (c != Set && c != Bag)) return Types_util::tabc_map_cont(f, c, t);
  Ordered_cont::builder b(c);
  if (t.kind() == tabc_kind::List_c) {
    for (const Tabment& x : t.list().elems) b.add(f(x));
  } else {
    // f may change how elements compare, so the tree's shape cannot be kept: each result is added
    // to the builder as a new element.
    Tab_tree::iter([&](const Tabment& x) { b.add(f(x)); }, t.tree().tree);
  }
  return std::move(b).done();
}

Tabment strip_tag(const Tabment& v) { return v.kind() == tbt_kind::Tag0 ? v.tag_tbt() : v; }

bool Value_names::operator()(const std::string& name) const {
  for (const auto& [n, answer] : seen_)
    if (n == name) return answer;
  const bool answer = Value_util::is_value_name(name);
  // At most 16 names are kept, which keeps the linear search above short; a further name is worked
  // out anew at each call, with the same answer. The const call writes to seen_, so one object
  // must not be used by several threads at once.
  if (seen_.size() < 16) seen_.emplace_back(name, answer);
  return answer;
}

}  // namespace Extcommon
