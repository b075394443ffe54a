// Expression engine: successor variables.
//
// A successor variable names a neighbour of the current element while an
// engine walks a collection: the element `step` places further on (or back),
// or a computed number of places when the step is 0 and the offset comes
// from the offset expression at every element. The bracketing keeps, per
// open collection, the index of the current element and the collection's
// elements; binding moves the index on and takes the neighbour.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/tab_oper/map_scheme.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "expression/expression.hpp"
#include "expression/occupy_ctx.hpp"
#include "expression/succ_scheme.hpp"

namespace Expression {

using Syntax::ex;
using Syntax::ex_kind;
using Types::scheme;
using Types::scheme_kind;
using Types::tbt_kind;
using Types::Tabment;

namespace {

constexpr const char* source = "expression/succ";

const std::string one_scheme = "Bar";
const std::string no_scheme = "#";

bool is_base_type(const std::string& n) {
  for (const std::string& b : Types::base_types())
    if (b == n) return true;
  return false;
}

// The value of a base type that stands for it in the tree of samples.
Tabment zero_of(const std::string& type) {
  using namespace Types;
  using namespace Syntax;
  if (type == "ZAHL") return El_tab(Int_v(Strint::strint_of_string("0")));
  if (type == "PZAHL") return El_tab(Float_v(0.0));
  if (type == "RATIO") return El_tab(Ratio_v(Strint::strint_of_string("0"), Strint::strint_of_string("1")));
  if (type == "BOOL") return El_tab(Bool_v(false));
  if (type == "WORT") return El_tab(Stringi_v(""));
  if (type == "TEXT") return El_tab(String_v(""));
  if (type == "ONR") return El_tab(Onr_v("1"));
  return El_tab(Bar);
}

// The unfolding of the rules into sample nodes, and the element schemes at
// which a successor variable changes.
class Succ_scheme {
 public:
  Succ_scheme(const ex& e, const Types::dtd& d) : e_(e), d_(d) {}

  scheme run() {
    names_ = names_ex2(e_);
    for (const Types::rule& r : d_) rules_[r.first] = r.second;
    for (const Types::rule& r : d_) {
      std::vector<std::string> visited;
      explored_.clear();
      if (leads_back(r.first, visited, r.second)) recursive_.insert(r.first);
    }
    const auto root = rules_.find("TABMENT");
    if (root == rules_.end()) Raise::not_found();
    build({}, 0, root->second, 0);
    mark(0, 0);
    if (found_.empty()) return Types::Inj(no_scheme);
    if (found_.size() == 1) return Types::Inj(one_scheme);
    return Types::Alternate_s(found_);
  }

 private:
  // A recursive rule met on the way down: its name, the signature of the
  // expression's paths at that place and its node.
  struct ancestor {
    std::string name;
    std::vector<int64_t> signature;
    size_t id;
  };
  struct node {
    Tabment sample;
    size_t parent;
    int64_t back;  // -1, or the ancestor at which a recursive unfolding was cut
    std::vector<size_t> children;
  };

  const scheme* rule(const std::string& n) const {
    const auto it = rules_.find(n);
    return it == rules_.end() ? nullptr : &it->second;
  }

  // Whether s leads back to the rule `target`.
  bool leads_back(const std::string& target, std::vector<std::string>& visited, const scheme& s) {
    return Tab_oper::any_in_scheme(s, "get_scheme_for_succ", [&](const scheme& x, auto& walk) -> bool {
      switch (x.kind()) {
        case scheme_kind::Mix_s: throw Types::Fehler("get_scheme_for_succ");
        case scheme_kind::Inj: break;
        default: return walk.any_member(x);
      }
      const std::string& m = x.inj_name();
      if (m == target) return true;
      if (is_base_type(m)) return false;
      for (const std::string& v : visited)
        if (v == m) return false;
      if (explored_.count(m) > 0) return false;
      const scheme* r = rule(m);
      if (r == nullptr) return false;
      visited.push_back(m);
      const bool back = walk.inside(*r);
      visited.pop_back();
      // A rule that does not lead back is not searched again for this
      // target, so rules shared by many others cost one search each.
      if (!back) explored_.insert(m);
      return back;
    });
  }

  std::vector<int64_t> signature() const {
    std::vector<int64_t> sig;
    sig.reserve(names_.size());
    for (const Types::mpath& p : names_) sig.push_back(Scheme_util::test_mpath_opentags_extended(p, tags_));
    return sig;
  }

  size_t build(const std::vector<ancestor>& ancestors, size_t parent, const scheme& s, int level) {
    Types::check_depth(level, "get_scheme_for_succ");
    const size_t id = nodes_.size();
    nodes_.push_back(node{Types::Empty_t, parent, -1, {}});
    std::vector<size_t> children;
    Tabment sample;
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        break;
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        if (is_base_type(n)) {
          sample = zero_of(n);
          break;
        }
        sample = Types::Tag0(n, Types::Empty_t);
        const scheme* r = rule(n);
        if (r == nullptr) break;
        tags_.push_back(n);
        if (recursive_.count(n) > 0) {
          std::vector<int64_t> sig = signature();
          int64_t back = -1;
          for (const ancestor& a : ancestors)
            if (a.name == n && a.signature == sig) {
              back = static_cast<int64_t>(a.id);
              break;
            }
          if (back >= 0) {
            nodes_[id].back = back;
          } else {
            std::vector<ancestor> deeper;
            deeper.reserve(ancestors.size() + 1);
            deeper.push_back(ancestor{n, std::move(sig), id});
            deeper.insert(deeper.end(), ancestors.begin(), ancestors.end());
            children.push_back(build(deeper, id, *r, level + 1));
          }
        } else {
          children.push_back(build(ancestors, id, *r, level + 1));
        }
        tags_.pop_back();
        break;
      }
      case scheme_kind::Coll_s:
        sample = Types::Coll_t(s.coll_sym(), s.coll_elem(), Types::Empty_c);
        children.push_back(build(ancestors, id, s.coll_elem(), level + 1));
        break;
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        sample = s.kind() == scheme_kind::Tuple_s ? Types::Tuple_t({})
                                                  : Types::Alternate_t(s.schemes(), Types::Empty_t);
        for (const scheme& m : s.schemes()) children.push_back(build(ancestors, id, m, level + 1));
        break;
    }
    nodes_[id].sample = std::move(sample);
    nodes_[id].children = std::move(children);
    return id;
  }

  // Pre-order from the root: every node at which the successor variable
  // changes adds its scheme.
  void mark(size_t k, int level) {
    Types::check_depth(level, "get_scheme_for_succ");
    const node& n = nodes_[k];
    const bool tagged = n.sample.kind() == tbt_kind::Tag0;
    if (tagged) tags_.push_back(n.sample.tag_name());
    if (does_change_expr(d_, tags_, nodes_[n.parent].sample, n.sample, e_)) add(path_type(k, level));
    if (n.back < 0)
      for (const size_t c : n.children) mark(c, level + 1);
    if (tagged) tags_.pop_back();
  }

  scheme path_type(size_t k, int level) const {
    Types::check_depth(level, "get_scheme_for_succ");
    const node& n = nodes_[k];
    if (n.sample.kind() != tbt_kind::Tuple_t) return Tab_tree::type_t(n.sample);
    std::vector<scheme> l;
    for (const size_t c : n.children) l.push_back(path_type(c, level + 1));
    return Types::Tuple_s(std::move(l));
  }

  void add(scheme s) {
    for (const scheme& f : found_)
      if (Types::generic_equal(f, s)) return;
    found_.push_back(std::move(s));
  }

  const ex& e_;
  const Types::dtd& d_;
  std::vector<Types::mpath> names_;
  std::unordered_map<std::string, scheme> rules_;
  std::unordered_set<std::string> recursive_;
  std::unordered_set<std::string> explored_;  // rules known not to lead back to the target
  opentags tags_;
  std::vector<node> nodes_;
  std::vector<scheme> found_;
};

// The offset an offset expression's value gives: a whole number that fits
// a machine integer, else 0.
int64_t offset_of(const Tabment& v) {
  if (v.kind() != tbt_kind::El_tab || v.el().kind() != Types::value_kind::Int_v) return 0;
  try {
    return Velk_int::int_of_big_int(v.el().as_int());
  } catch (const Types::Failure&) {
    return 0;
  }
}

}  // namespace

Types::scheme Helper::get_scheme_for_succ(const ex& e, const Types::dtd& d) {
  if (e.kind() != ex_kind::Succ1_ex) Types::assert_failure(source);
  return Succ_scheme(e, d).run();
}

namespace Occ {

std::pair<int64_t, ex> occ_succ_helper(Ctx& c, int64_t depth, int64_t step, const ex& body,
                                       const Tabment& t) {
  if (step != 0) return {step, body};
  ex b = c.occ(depth, body, t);
  const Tabment v = val_ex(c.env(), b, c.given(), &c.tags());
  return {offset_of(v), std::move(b)};
}

namespace {

// The neighbour of t, when t is the current element of the innermost
// collection; the fallback otherwise.
ex neighbour(Ctx& c, const ex& e, int64_t offset, const ex& body, const Tabment& t,
             const ex& fallback) {
  const auto& r = e.as<Syntax::succ1_r>();
  Syntax::ex_cells& cells = c.cells();
  const auto& arrays = cells.get<elem_stack>(r.arrays);
  if (arrays.empty()) return fallback;  // the one empty array of a fresh variable
  const std::vector<Tabment>& a = arrays.back();
  const int64_t i = cells.get<Syntax::int_stack>(r.counters).back();
  const auto len = static_cast<int64_t>(a.size());
  if (i < 0 || i >= len || a[static_cast<size_t>(i)].node() != t.node()) return fallback;
  const int64_t j = i + offset;
  if (cells.get<scheme>(r.work1).kind() == scheme_kind::Empty_s) {
    scheme s = Helper::get_scheme_for_succ(e, c.rules());
    cells.get<scheme>(r.work1) = std::move(s);
  }
  const scheme& s = cells.get<scheme>(r.work1);
  const Tabment x = j >= 0 && j < len ? a[static_cast<size_t>(j)] : Types::Empty_t;
  Tabment value;
  if (s.kind() == scheme_kind::Alternate_s)
    value = Types::Alternate_t(s.schemes(), x);
  else if (s.kind() == scheme_kind::Inj && s.inj_name() == one_scheme)
    value = x;
  else
    Types::assert_failure(source);
  cells.get<Syntax::int_stack>(r.counters).back() = i + 1;
  Syntax::succ1_r n = r;
  n.current = std::move(value);
  n.expr = body;
  return Syntax::Succ1_ex(std::move(n));
}

}  // namespace

ex occ_succ1(Ctx& c, int64_t depth, const ex& e, const Tabment& t) {
  const auto& r = e.as<Syntax::succ1_r>();
  auto [offset, body] = occ_succ_helper(c, depth, r.step, r.expr, t);
  ex fallback = e;
  if (body.node() != r.expr.node()) {
    Syntax::succ1_r n = r;
    n.expr = body;
    fallback = Syntax::Succ1_ex(std::move(n));
  }
  if (c.cells().get<Syntax::int_stack>(r.counters).empty() || t.kind() == tbt_kind::Empty_t)
    return fallback;
  try {
    return neighbour(c, e, offset, body, t, fallback);
  } catch (const Types::Failure&) {
    return fallback;
  } catch (const Types::Invalid_argument&) {
    return fallback;
  }
}

}  // namespace Occ

}  // namespace Expression
