#include "core/stroke/insert.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/stroke/access.hpp"
#include "core/stroke/access_ops.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/grow_in_place.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/tab_tree_balance.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/types/types_util/scheme_comp.hpp"
#include "core/types/types_util/scheme_forget.hpp"
#include "core/types/types_util/scheme_norm.hpp"
#include "core/types/types_util/value_text.hpp"
#include "core/types/velk_int.hpp"

namespace Stroke {

using Types::collsym;
using Types::dtd;
using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tabc;
using Types::tabc_kind;
using Types::tbt_kind;

namespace {


// ---- occupying a target position --------------------------------------------------

// The start value of an aggregate column, or nothing when n is no such column.
std::optional<Tabment> start_value(const par& p, const std::string& n) {
  static const Tabment zero = Types::El_tab(Types::Int_v(Strint::zero()));
  static const Tabment one = Types::El_tab(Types::Int_v(Strint::one()));
  static const Tabment no = Types::El_tab(Types::Bool_v(false));
  static const Tabment yes = Types::El_tab(Types::Bool_v(true));
  static const Tabment avg0 = Types::Tuple_t({zero, zero});
  static const Tabment none = Types::Tuple_t({});
  if (mem_name(n, p.sum) || mem_name(n, p.cntstrich)) return zero;
  if (mem_name(n, p.ex)) return no;
  if (mem_name(n, p.all)) return yes;
  if (mem_name(n, p.max) || mem_name(n, p.min)) return Types::Empty_t;
  if (mem_name(n, p.prod)) return one;
  if (mem_name(n, p.avg)) return avg0;
  if (mem_name(n, p.variance) || mem_name(n, p.mad) || mem_name(n, p.median) ||
      mem_name(n, p.linreg))
    return none;
  return std::nullopt;
}

struct occu_ctx {
  const par& p;
  const dtd& d;

  // The first component of a tuple t that, brought into s, passes ok.
  template <class Ok>
  Tabment first_component(const Tabment& t, const scheme& s, Ok&& ok, int depth) const {
    if (t.kind() != tbt_kind::Tuple_t) return Types::Empty_t;
    for (const Tabment& c : t.tuple())
      if (ok(occu(c, s, depth + 1))) return c;
    return Types::Empty_t;
  }

  // Whether s holds a collection that the target does not take whole: the
  // key holds it empty, for the insertion to fill.
  bool holds_open_coll(const scheme& s, int depth) const {
    Types::check_depth(depth, "occu");
    switch (s.kind()) {
      case scheme_kind::Coll_s: return !is_inj(p, s);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        if (is_inj(p, s)) return false;
        for (const scheme& x : s.schemes())
          if (holds_open_coll(x, depth + 1)) return true;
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
    if (auto v = start_value(p, n)) return Types::Tag0(n, *v);
    if (is_inj(p, s))
      return first_component(t, s, [&](const Tabment& r) { return has_scheme(r, s); }, depth);
    if (mem_name(n, p.rulenames)) {
      const scheme rs = Types_util::type_n(n, d);
      Tabment r = occu(t, rs, depth + 1);
      if (r.kind() != tbt_kind::Empty_t && has_scheme(r, rs)) return Types::Tag0(n, r);
    }
    return Types::Empty_t;
  }

  Tabment occu_coll(const Tabment& t, const scheme& s, int depth) const {
    const Tabment empty = Types::Coll_t(s.coll_sym(), s.coll_elem(), Types::Empty_c);
    if (t.kind() == tbt_kind::Coll_t) {
      if (is_inj(p, s) || is_inj_coll(p, t.coll_sym(), t.coll_scheme()))
        return Types::Empty_t;
      return empty;
    }
    if (!is_inj(p, s)) return empty;
    return first_component(t, s, [&](const Tabment& r) { return has_scheme(r, s); }, depth);
  }

  Tabment occu_alt(const Tabment& t, const scheme& s, int depth) const {
    const auto& l = s.schemes();
    if (t.kind() == tbt_kind::Alternate_t) {
      if (is_inj(p, s) && Types_util::equal_ss(t.alt_schemes(), l)) return t;
      if (is_inj(p, Types::Alternate_s(t.alt_schemes()))) return Types::Empty_t;
      return occu(t.alt_tbt(), s, depth + 1);
    }
    if (is_inj(p, s))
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

Tabment occupy(const par& p, const dtd& d, const Tabment& x, const scheme& s) {
  return occu_ctx{p, d}.occu(at_comp_st(p, x), s, 0);
}

bool in2(const par& p, const scheme& s, const Tabment& x, const std::vector<Tabment>& l,
         const dtd& d) {
  if (l.empty()) return false;
  const Tabment k = at_comp_tt(p, occupy(p, d, x, s));
  for (const Tabment& e : l)
    if (Types_util::eq_tabment(k, at_comp_tt(p, e))) return true;
  return false;
}

bool tabc_in2(const par& p, const scheme& s, const Tabment& x, const tabc& c, const dtd& d) {
  if (c.kind() == tabc_kind::Empty_c) return false;
  const Tabment k = at_comp_tt(p, occupy(p, d, x, s));
  return Types_util::tabc_exists(
      [&](const Tabment& e) { return Types_util::eq_tabment(k, at_comp_tt(p, e)); }, c);
}

bool in1(const par& p, const scheme& s, const Tabment& x, const std::vector<Tabment>& l,
         const dtd& d) {
  if (l.empty()) return false;
  const Tabment k = Types_util::first_comp_of_tup_t(occupy(p, d, x, s));
  for (const Tabment& e : l)
    if (Types_util::eq_tabment(k, Types_util::first_comp_of_tup_t(e))) return true;
  return false;
}

// ---- ordering and lengthening ------------------------------------------------------

int le_tabment2(const Tabment& a, const Tabment& b) {
  if (Types_util::eq_tabment(a, b)) return 0;
  if (Types_util::le_tabment(b, a)) return 1;
  return -1;
}

namespace {

bool tree_symbol(collsym c) {
  return c == collsym::Set || c == collsym::Bag || c == collsym::AnySet ||
         c == collsym::Set_minus || c == collsym::Bag_minus;
}

// Tree-held contents of the symbol c with every element mapped by f, the
// images inserted in ascending order of the elements into a fresh tree, set
// insertion for Set and Set_minus, bag insertion for the others: the
// contents that tabc_map_cont makes, built in place (the fresh tree has no
// other holder) instead of copying a path per image.
template <class F>
tabc remap_tree(F& f, collsym c, const Types::ctree& r) {
  const bool set_like = c == collsym::Set || c == collsym::Set_minus;
  Types::ctree acc{0, set_like ? collsym::Set : collsym::Bag, Tab_tree::empty};
  Tab_tree::iter([&](const Tabment& x) { acc = Tab_tree::cadd(f(x), std::move(acc)); }, r.tree);
  acc.cs = c;
  return Types_util::ctree_to_tabcont(acc);
}

template <class F>
std::optional<tabc> set_of_unchanged(F& f, collsym c, const Types::ctree& r);

Tabment sort_d(const par& p, const Tabment& t, bool older, int depth) {
  Types::check_depth(depth, "sort_t2");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t:
      return Tab_oper::detail::map_tuple(
          t, [&](const Tabment& x) { return sort_d(p, x, older, depth + 1); });
    case tbt_kind::Alternate_t:
      return Tab_oper::detail::with_alt(t, sort_d(p, t.alt_tbt(), older, depth + 1));
    case tbt_kind::Tag0:
      if (is_inj_name(p, t.tag_name())) return t;
      return Tab_oper::detail::with_tag(t, sort_d(p, t.tag_tbt(), older, depth + 1));
    case tbt_kind::Coll_t: break;
  }
  const collsym c = t.coll_sym();
  if (older && is_inj_coll(p, c, t.coll_scheme())) return t;
  // A list that keeps its order stays the node it is when none of its
  // elements changes.
  const bool reversed = older && (c == collsym::List || c == collsym::Any);
  const bool listlike = c == collsym::List || c == collsym::Any || c == collsym::List_minus;
  const tabc& tc = t.coll_contents();
  const bool plain = tc.kind() == tabc_kind::One_c ||
                     (tc.kind() == tabc_kind::List_c &&
                      tc.list().count == static_cast<int64_t>(tc.list().elems.size()));
  if (listlike && !reversed && plain) {
    // The elements are read where they are; a copy starts at the first one
    // that changes.
    const std::vector<Tabment> one = tc.kind() == tabc_kind::One_c
                                         ? std::vector<Tabment>{tc.one()}
                                         : std::vector<Tabment>{};
    const std::vector<Tabment>& l = tc.kind() == tabc_kind::One_c ? one : tc.list().elems;
    std::vector<Tabment> out;
    bool same = true;
    constexpr size_t ahead = 8;  // elements lie anywhere: ask for them early
    for (size_t i = 0; i < l.size(); ++i) {
      if (i + ahead < l.size()) __builtin_prefetch(l[i + ahead].node());
      Tabment r = sort_d(p, l[i], older, depth + 1);
      if (same && r.node() == l[i].node()) continue;
      if (same) {
        out.reserve(l.size());
        out.assign(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i));
        same = false;
      }
      out.push_back(std::move(r));
    }
    if (same) return t;
    return Types::Coll_t(c, t.coll_scheme(), Types_util::tablist_to_tabcontainer(std::move(out)));
  }
  const auto f = [&](const Tabment& x) { return sort_d(p, x, older, depth + 1); };
  std::optional<tabc> kept;
  if (tc.kind() == tabc_kind::Tree_c && (c == collsym::Set || c == collsym::Set_minus))
    kept = set_of_unchanged(f, c, tc.tree());
  tabc m = kept                                              ? std::move(*kept)
           : tc.kind() == tabc_kind::Tree_c && tree_symbol(c) ? remap_tree(f, c, tc.tree())
                                                              : Types_util::tabc_map_cont(f, c, tc);
  switch (c) {
    case collsym::Set:
    case collsym::Bag:
    case collsym::AnySet:
      if (!older) m = Types_util::tabc_sort(le_tabment2, m);
      break;
    case collsym::Set_minus:
    case collsym::Bag_minus:
      if (!older)
        m = Types_util::tabc_sort([](const Tabment& a, const Tabment& b) { return le_tabment2(b, a); },
                                  m);
      break;
    case collsym::S1: m = Types_util::tabc_s1(m); break;
    case collsym::List:
    case collsym::Any:
      if (older) m = Types_util::tabc_rev(m);
      break;
    case collsym::List_minus: break;
  }
  return Types::Coll_t(c, t.coll_scheme(), std::move(m));
}

// lengthen_help without aggregate components: a flat tuple, and anything
// that is neither a tuple nor empty, comes back as it is (the rebuilt tuple
// would hold the same components), without a copy per element.
Tabment lengthen_alone(const Tabment& e) {
  if (e.kind() == tbt_kind::Tuple_t) {
    const std::vector<Tabment>& l = e.tuple();
    bool flat = l.size() >= 2;
    for (const Tabment& c : l) flat = flat && c.kind() != tbt_kind::Tuple_t && c.kind() != tbt_kind::Empty_t;
    if (flat) return e;
  } else if (e.kind() != tbt_kind::Empty_t) {
    return e;
  }
  return lengthen_help(Types::Empty_t, e);
}

Tabment lengthen_d(const par& p, const Tabment& x, int depth) {
  Types::check_depth(depth, "lengthen");
  const Tabment r = non_at_coll_st(p, x);
  const Tabment a = at_agg_comp_st(p, x);
  if (r.kind() == tbt_kind::Coll_t) {
    if (a.kind() == tbt_kind::Empty_t) {
      // The elements stay what they are: the collection is kept when none
      // of them changes.
      const auto f = [](const Tabment& e) { return lengthen_alone(e); };
      std::optional<tabc> c = Tab_oper::detail::map_contents(f, r.coll_sym(), r.coll_contents());
      return c ? Types::Coll_t(r.coll_sym(), r.coll_scheme(), std::move(*c)) : r;
    }
    return Types::Coll_t(
        r.coll_sym(), r.coll_scheme(),
        Types_util::tabc_map_cont([&](const Tabment& e) { return lengthen_help(a, e); },
                                  r.coll_sym(), r.coll_contents()));
  }
  if (r.kind() == tbt_kind::Tuple_t) {
    std::vector<Tabment> l;
    for (const Tabment& ri : r.tuple()) l.push_back(lengthen_d(p, lengthen_help(a, ri), depth + 1));
    return Types::Tuple_t(std::move(l));
  }
  return Types::Empty_t;
}

}  // namespace

Tabment sort_t2(const par& p, const Tabment& t) { return sort_d(p, t, false, 0); }
Tabment sort_t(const par& p, const Tabment& t) { return sort_d(p, t, true, 0); }

Tabment lengthen(const par& p, const Tabment& x) { return lengthen_d(p, x, 0); }

Tabment lengthen_help(const Tabment& a, const Tabment& e) { return rebuild_tuple({a, e}); }

bool empty_s1(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return true;
    case tbt_kind::Coll_t:
      return t.coll_sym() == Types::S1 && t.coll_contents().kind() == tabc_kind::Empty_c;
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple())
        if (!empty_s1(x)) return false;
      return true;
    default: return false;
  }
}

// ---- insertion ---------------------------------------------------------------------

namespace {

bool is_empty_s1_coll(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_sym() == Types::S1 &&
         t.coll_contents().kind() == tabc_kind::Empty_c;
}

std::vector<Tabment> elim_empty_S1(const std::vector<Tabment>& l) {
  std::vector<Tabment> out;
  for (const Tabment& x : l)
    if (!is_empty_s1_coll(x)) out.push_back(x);
  return out;
}

Tabment elim_empty_S1_from_tup(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return t;
  return Types::Tuple_t(elim_empty_S1(t.tuple()));
}

// The contents of a descending list with f of k placed: passed over while
// greater, merged into (Set_minus) or put before (Bag_minus) an equal
// element, put before the first smaller one, appended at the end.
std::vector<Tabment> place_descending(collsym c, const Tab_tree::Fn& f, const Tab_tree::Cmp& cmp,
                                      const Tabment& k, const std::vector<Tabment>& l) {
  std::vector<Tabment> out;
  out.reserve(l.size() + 1);
  for (size_t i = 0; i < l.size(); ++i) {
    const Tabment& y = l[i];
    if (cmp(y, k) == 0) {
      if (c == Types::Set_minus) {
        out.push_back(f(y));
      } else {
        out.push_back(f(k));
        out.push_back(y);
      }
      out.insert(out.end(), l.begin() + static_cast<std::ptrdiff_t>(i) + 1, l.end());
      return out;
    }
    if (cmp(k, y) == 1) {
      out.push_back(f(k));
      out.insert(out.end(), l.begin() + static_cast<std::ptrdiff_t>(i), l.end());
      return out;
    }
    out.push_back(y);
  }
  out.push_back(f(k));
  return out;
}

// The list node that holds the counted list of List_c contents.
const Types::Clist_node* list_node(const Types::clist& l) {
  static const std::ptrdiff_t off = [] {
    const Types::Clist_node n{Types::clist{}};
    return reinterpret_cast<const char*>(&n.l) - reinterpret_cast<const char*>(&n);
  }();
  return reinterpret_cast<const Types::Clist_node*>(reinterpret_cast<const char*>(&l) - off);
}

// The hash of an integer key part: its value as a float, so that equal
// integers hash alike however they are written.
std::optional<uint64_t> int_hash(const Strint::t& x) {
  double d = 0;
  try {
    d = Strint::float_of_strint(x);
  } catch (const Types::Failure&) {
    return std::nullopt;
  }
  if (d == 0) d = 0;  // -0 and 0: the same hash
  uint64_t bits = 0;
  static_assert(sizeof bits == sizeof d);
  std::memcpy(&bits, &d, sizeof d);
  return bits;
}

namespace key_hash_detail {

inline void mix(uint64_t& h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

inline void mix_text(uint64_t& h, const std::string& s) {
  uint64_t x = 1469598103934665603ULL;
  for (const char c : s) {
    x ^= static_cast<unsigned char>(c);
    x *= 1099511628211ULL;
  }
  mix(h, x);
}

inline bool hash_into(const Tabment& t, uint64_t& h, int depth) {
  if (depth > 32) return false;
  mix(h, static_cast<uint64_t>(t.kind()));
  switch (t.kind()) {
    case tbt_kind::El_tab: {
      if (t.el().kind() != Types::value_kind::Int_v) return false;
      const std::optional<uint64_t> b = int_hash(t.el().as_int());
      if (b) mix(h, *b);
      return b.has_value();
    }
    case tbt_kind::Tag0:
      mix_text(h, t.tag_name());
      return hash_into(t.tag_tbt(), h, depth + 1);
    case tbt_kind::Tuple_t:
      mix(h, t.tuple().size());
      for (const Tabment& x : t.tuple())
        if (!hash_into(x, h, depth + 1)) return false;
      return true;
    default: return false;
  }
}

}  // namespace key_hash_detail

// A hash of injected parts built only of tags, tuples and integers, or
// nothing for any other part. Among such parts the order is total, so at
// most one element of a set equals a key and it is the one the descent
// would meet; a found element is still compared before it is taken. Equal
// integers hash alike however they are written (their value as a float).
std::optional<uint64_t> key_hash(const Tabment& t) {
  uint64_t h = 0;
  if (!key_hash_detail::hash_into(t, h, 0)) return std::nullopt;
  return h;
}

// The shape of a set that grows by placements, kept in arrays: the same
// comparisons and the same rebalancing as the placements of Tab_tree, but
// no path is copied per placement. Node i is the i-th element added; the
// caller keeps the elements. An index by key_hash finds the element equal
// to a key without a descent while every key so far could be hashed.
class set_shape {
 public:
  // The node equal to the key (compared by cmp(i) against node i: 0 equal,
  // negative before, positive after), or a new node at its place; true for
  // a new one. kh is the key's hash, or nothing for a key that cannot be
  // hashed: the index is then given up for good.
  template <class Cmp>
  std::pair<int, bool> find_or_add(std::optional<uint64_t> kh, Cmp&& cmp) {
    if (indexed_) {
      if (!kh) {
        indexed_ = false;
      } else if (const int j = lookup(*kh); j >= 0 && cmp(j) == 0) {
        return {j, false};
      }
    }
    int found = -1;
    root_ = add_at(root_, cmp, found);
    if (found >= 0) return {found, false};
    const int i = static_cast<int>(links_.size()) - 1;
    if (indexed_) remember(*kh, i);
    return {i, true};
  }

  size_t size() const { return links_.size(); }
  void reserve(size_t n) { links_.reserve(n); }

  // Whether the tree has this shape: the same nodes with the same heights,
  // node i of the shape at the i-th place of the tree in order (as a set
  // built by adding ascending elements numbers them).
  bool same_shape(const Tab_tree::t& tree) const {
    int next = 0;
    return same_at(root_, tree, next);
  }

  // The node the index holds under h (-1: none), and a prefetch of its slot.
  int peek(uint64_t h) const { return indexed_ ? lookup(h) : -1; }
  void prefetch(uint64_t h) const {
    if (indexed_ && !slots_.empty()) __builtin_prefetch(&slots_[spread(h) & (slots_.size() - 1)]);
  }

  // A node's key was before and is now after: unless both hash and compare
  // alike, the index is given up.
  void changed(const Tabment& before, const Tabment& after) {
    if (!indexed_) return;
    const std::optional<uint64_t> a = key_hash(before);
    const std::optional<uint64_t> b = key_hash(after);
    if (!a || !b || *a != *b || Cmp_tab::cmp_tabment(before, after) != 0) indexed_ = false;
  }

  // The tree whose node i holds elem(i).
  template <class Elem>
  Tab_tree::t build(Elem&& elem) const {
    return build_at(root_, elem);
  }

 private:
  struct link {
    int left;
    int right;
    int height;
  };

  int h(int i) const { return i < 0 ? 0 : links_[static_cast<size_t>(i)].height; }
  link& at(int i) { return links_[static_cast<size_t>(i)]; }

  // v made the parent of l and r, with its height.
  int create(int l, int v, int r) {
    link& n = at(v);
    n.left = l;
    n.right = r;
    n.height = std::max(h(l), h(r)) + 1;
    return v;
  }

  // The nodes as the rebalancing sees them: numbers, changed in place.
  struct index_nodes {
    set_shape& s;
    using sub = int;
    using key = int;
    struct parts {
      int left;
      int key;
      int right;
    };
    int height(int i) const { return s.h(i); }
    int left(int i) const { return s.at(i).left; }
    int right(int i) const { return s.at(i).right; }
    parts split(int i) const { return {s.at(i).left, i, s.at(i).right}; }
    int join(int l, int v, int r) const { return s.create(l, v, r); }
  };

  // Tab_tree::bal on the mutable nodes: the same rotations in the same cases.
  int bal(int l, int v, int r) {
    index_nodes a{*this};
    return Tab_tree::balance(a, l, v, r);
  }

  template <class Cmp>
  int add_at(int t, Cmp& cmp, int& found) {
    if (t < 0) {
      links_.push_back(link{-1, -1, 1});
      return static_cast<int>(links_.size()) - 1;
    }
    const int c = cmp(t);
    if (c == 0) {
      found = t;
      return t;
    }
    if (c < 0) {
      const int l = add_at(at(t).left, cmp, found);
      return bal(l, t, at(t).right);
    }
    const int r = add_at(at(t).right, cmp, found);
    return bal(at(t).left, t, r);
  }

  bool same_at(int i, const Tab_tree::t& x, int& next) const {
    if (i < 0 || !x) return i < 0 && !x;
    const link& n = links_[static_cast<size_t>(i)];
    if (n.height != x->height || !same_at(n.left, x->left, next)) return false;
    if (i != next++) return false;
    return same_at(n.right, x->right, next);
  }

  template <class Elem>
  Tab_tree::t build_at(int i, Elem& elem) const {
    if (i < 0) return Tab_tree::empty;
    const link& n = links_[static_cast<size_t>(i)];
    return Tab_tree::create(build_at(n.left, elem), elem(i), build_at(n.right, elem));
  }

  // The index: open addressing on the hash; a slot holds the hash and its
  // first node plus one (0: free).
  struct slot {
    uint64_t hash;
    int node;
  };

  static size_t spread(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }

  int lookup(uint64_t h) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = spread(h) & mask;; i = (i + 1) & mask) {
      const slot& e = slots_[i];
      if (e.node == 0) return -1;
      if (e.hash == h) return e.node - 1;
    }
  }

  // Node i under hash h, unless the hash has a node already.
  void remember(uint64_t h, int i) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t j = spread(h) & mask;; j = (j + 1) & mask) {
      slot& e = slots_[j];
      if (e.node == 0) {
        e = slot{h, i + 1};
        ++used_;
        return;
      }
      if (e.hash == h) return;
    }
  }

  void grow() {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, slot{0, 0});
    used_ = 0;
    for (const slot& e : old)
      if (e.node != 0) remember(e.hash, e.node - 1);
  }

  std::vector<link> links_;
  int root_ = -1;
  bool indexed_ = true;
  std::vector<slot> slots_;
  size_t used_ = 0;
};

// The contents remap_tree gives for a set whose elements f all keeps as they
// are: the same elements, in the shape that inserting them one by one in
// ascending order gives (each new element is greater than all before it),
// built without comparing them again. Nothing when f changes an element.
template <class F>
std::optional<tabc> set_of_unchanged(F& f, collsym c, const Types::ctree& r) {
  std::vector<Tabment> elems;
  elems.reserve(static_cast<size_t>(r.count > 0 ? r.count : 0));
  bool same = true;
  Tab_tree::iter(
      [&](const Tabment& x) {
        if (!same) return;
        Tabment y = f(x);
        same = y.node() == x.node();
        elems.push_back(std::move(y));
      },
      r.tree);
  if (!same) return std::nullopt;
  set_shape shape;
  shape.reserve(elems.size());
  for (size_t i = 0; i < elems.size(); ++i) shape.find_or_add(std::nullopt, [](int) { return 1; });
  // A set that has this shape already (one built from ascending rows) is
  // given back as it is, its nodes shared.
  if (c == r.cs && shape.same_shape(r.tree))
    return Types_util::ctree_to_tabcont(Types::ctree{static_cast<int64_t>(elems.size()), c, r.tree});
  const Types::ctree t{static_cast<int64_t>(elems.size()), c,
                       shape.build([&](int i) { return elems[static_cast<size_t>(i)]; })};
  return Types_util::ctree_to_tabcont(t);
}

// The set y with the elements elem(i) in the shape s.
template <class Elem>
Tabment set_of_shape(const Tabment& y, const set_shape& s, Elem&& elem) {
  if (s.size() == 0) return y;
  const Types::ctree t{static_cast<int64_t>(s.size()), y.coll_sym(), s.build(elem)};
  return Types::Coll_t(y.coll_sym(), y.coll_scheme(), Types_util::ctree_to_tabcont(t));
}

// The set that a run of rows is placed into, kept as a mutable copy of the
// balanced tree the placements would build: the same comparisons, the same
// rebalancing, the same elements, but each element's injected parts are
// taken once when it is made instead of at every comparison, and no path of
// the tree is copied per row. result() builds the tree itself.
class set_batch {
 public:
  // Places a row whose key is k (its injected parts kview): an equal element
  // becomes into(element), otherwise into(k) is added and the tree rebalanced.
  template <class Into, class View>
  void add(const Tabment& kview, const Tabment& k, Into&& into, View&& view) {
    const auto [i, fresh] = shape_.find_or_add(key_hash(kview), [&](int j) {
      return Cmp_tab::cmp_tabment(kview, views_[static_cast<size_t>(j)]);
    });
    if (!fresh) {
      update(static_cast<size_t>(i), into, view);
      return;
    }
    Tabment e = into(k);
    Tabment ev = view(e);
    if (ev.node() != kview.node()) shape_.changed(kview, ev);
    views_.push_back(std::move(ev));
    elems_.push_back(std::move(e));
  }

  // Room for n distinct rows (reserved, not yet touched).
  void reserve(size_t n) {
    shape_.reserve(n);
    elems_.reserve(n);
    views_.reserve(n);
  }

  // The set y with the placed rows.
  Tabment result(const Tabment& y) const {
    return set_of_shape(y, shape_, [&](int i) { return elems_[static_cast<size_t>(i)]; });
  }

 private:
  // The element i replaced by into(element). Its place in the tree stays;
  // should its injected parts no longer hash and compare as before, the
  // index is given up.
  template <class Into, class View>
  void update(size_t i, Into& into, View& view) {
    Tabment e = into(elems_[i]);
    Tabment ev = view(e);
    if (ev.node() != views_[i].node()) shape_.changed(views_[i], ev);
    views_[i] = std::move(ev);
    elems_[i] = std::move(e);
  }

  set_shape shape_;
  std::vector<Tabment> elems_;
  std::vector<Tabment> views_;
};

// The integer of a key part held inline (a canonical integer of less than
// 53 bits), or nothing.
std::optional<int64_t> small_int(const Strint::t& x) {
  double d = 0;
  try {
    d = Strint::float_of_strint(x);
  } catch (const Types::Failure&) {
    return std::nullopt;
  }
  if (!(std::fabs(d) < 9007199254740992.0)) return std::nullopt;
  const auto v = static_cast<int64_t>(d);
  if (static_cast<double>(v) != d || !(x == Velk_int::big_int_of_int(v))) return std::nullopt;
  return v;
}

// The common grouping of rows into a fresh set: every element is a tuple of
// key parts (names the target takes from the rows) and of lists and
// aggregate columns filled from the rows, and every row is a tuple of tags,
// each a name the target takes or an aggregate column, holding every key
// name. For such rows the insertion does, row by row: the key is the first
// tag of each key name; an element with equal key parts receives the row,
// else the key becomes a new element that receives it; receiving a row
// appends (List) or prepends (List_minus) the row's first tag of the list's
// name, when it has one, and merges the row into each aggregate column
// (agg). This class does the same without building a new element per row:
// one pass over the rows finds each row's element (in the shape of the set
// that the row-by-row insertion builds) and merges the aggregate columns,
// a second one fills the lists, each made once at its final length, and the
// elements are built at the end.
class grouping {
 public:
  // The plan for elements of scheme s, or nothing when s is not of that form.
  static std::optional<grouping> plan(const par& p, const scheme& s) {
    if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() < 2) return std::nullopt;
    if (is_inj(p, s)) return std::nullopt;
    grouping g(p);
    for (const scheme& c : s.schemes())
      if (!g.plan_part(c)) return std::nullopt;
    // An element without a list receives a row by the merge of the whole
    // element, one level further down; such targets are left to the
    // insertion.
    if (g.keys_.empty() || g.lists_ == 0) return std::nullopt;
    return g;
  }

  // True when every row is of the form this plan handles.
  bool fits(const tabc& rows) {
    return Types_util::tabc_fold_left(
        [&](bool ok, const Tabment& x) { return ok && fits_row(x); }, true, rows);
  }

  // The fresh set y with the rows placed.
  Tabment run(const tabc& rows, const Tabment& y) {
    if (keys_.size() == 1 && rows.kind() == tabc_kind::List_c) {
      // The elements of rows a little ahead are asked for early: their
      // place in the index first, then the element found there.
      const std::vector<Tabment>& l = Types_util::detail::checked_list(rows).elems;
      constexpr size_t near = 8;
      constexpr size_t far = 16;
      for (size_t i = 0; i < l.size(); ++i) {
        if (i + far < l.size()) ask_early(l[i + far], false);
        if (i + near < l.size()) ask_early(l[i + near], true);
        find_element(l[i]);
      }
    } else {
      Types_util::tabc_fold_left(
          [&](int acc, const Tabment& x) {
            find_element(x);
            return acc;
          },
          0, rows);
    }
    fill_lists();
    return set_of_shape(y, shape_, [&](int i) { return element(static_cast<size_t>(i)); });
  }

 private:
  enum class part_kind { key, list, list_minus, aggregate };
  struct part {
    part_kind kind;
    std::string name;
    scheme elem;    // lists: the element scheme
    Tabment start;  // aggregate columns: the start tag of the key
    size_t slot;    // lists: the list's number; others: the tag's number
  };
  // An element's key parts as compared; small: the one key part is a tag
  // holding the inline integer v (then equal to n).
  struct key {
    Tabment view;
    Strint::t n;
    int64_t v = 0;
    bool small = false;
  };

  explicit grouping(const par& p) : p_(&p) {}

  // A name the target takes from the rows as it is (no aggregate column).
  bool plain(const std::string& n) const {
    return is_inj_name(*p_, n) && !start_value(*p_, n) && !mem_name(n, p_->rulenames);
  }
  // An aggregate column the target neither takes whole nor names a rule.
  bool aggregate(const std::string& n) const {
    return agg_n(*p_, n) && !is_inj_name(*p_, n) && !mem_name(n, p_->rulenames);
  }

  bool plan_part(const scheme& c) {
    if (c.kind() == scheme_kind::Inj) {
      const std::string& n = c.inj_name();
      if (plain(n)) {
        keys_.push_back(parts_.size());
        parts_.push_back({part_kind::key, n, Types::Empty_s, Types::Empty_t, tags_++});
        return true;
      }
      const std::optional<Tabment> v = start_value(*p_, n);
      if (!v || !aggregate(n)) return false;
      parts_.push_back({part_kind::aggregate, n, Types::Empty_s, Types::Tag0(n, *v), tags_++});
      return true;
    }
    if (c.kind() != scheme_kind::Coll_s) return false;
    const collsym cs = c.coll_sym();
    if (cs != collsym::List && cs != collsym::List_minus) return false;
    const scheme& e = c.coll_elem();
    if (e.kind() != scheme_kind::Inj || !plain(e.inj_name())) return false;
    if (is_inj_coll(*p_, cs, e)) return false;
    parts_.push_back({cs == collsym::List ? part_kind::list : part_kind::list_minus, e.inj_name(),
                      e, Types::Empty_t, lists_++});
    return true;
  }

  bool fits_row(const Tabment& x) {
    if (x.kind() != tbt_kind::Tuple_t) return false;
    for (const Tabment& c : x.tuple())
      if (c.kind() != tbt_kind::Tag0 || !known(c.tag_name())) return false;
    for (const size_t k : keys_)
      if (!first_tag(x, parts_[k].name)) return false;
    return true;
  }

  // The name is one the target takes as it is or an aggregate column; the
  // answers are kept by name.
  bool known(const std::string& n) {
    for (const auto& [name, ok] : names_)
      if (name == n) return ok;
    const bool ok = plain(n) || aggregate(n);
    names_.emplace_back(n, ok);
    return ok;
  }

  static const Tabment* first_tag(const Tabment& x, const std::string& n) {
    for (const Tabment& c : x.tuple())
      if (c.tag_name() == n) return &c;
    return nullptr;
  }

  // The row's element, found or made as the insertion would, with the
  // row's aggregate columns merged; the row's list values are noted.
  void find_element(const Tabment& x) {
    Tabment kview;
    const Strint::t* n = nullptr;
    if (keys_.size() == 1) {
      kview = *first_tag(x, parts_[keys_.front()].name);
      const Tabment& c = kview.tag_tbt();
      if (c.kind() == tbt_kind::El_tab && c.el().kind() == Types::value_kind::Int_v)
        n = &c.el().as_int();
    } else {
      std::vector<Tabment> l;
      l.reserve(keys_.size());
      for (const size_t k : keys_) l.push_back(*first_tag(x, parts_[k].name));
      kview = Types::Tuple_t(std::move(l));
    }
    // Both key parts tags of the one key name: holding inline integers, they
    // compare as these do; else as the insertion compares them.
    std::optional<std::optional<int64_t>> mine;
    const auto my_small = [&]() -> const std::optional<int64_t>& {
      if (!mine) mine = n ? small_int(*n) : std::nullopt;
      return *mine;
    };
    const auto cmp = [&](int j) {
      const key& e = keys_of_[static_cast<size_t>(j)];
      if (n && e.small) {
        if (*n == e.n) return 0;
        if (const std::optional<int64_t>& v = my_small()) return *v < e.v ? -1 : 1;
      }
      return Cmp_tab::cmp_tabment(kview, e.view);
    };
    const auto [i, fresh] = shape_.find_or_add(n ? int_hash(*n) : key_hash(kview), cmp);
    const auto g = static_cast<size_t>(i);
    if (fresh) add_element(x, kview, n ? my_small() : std::nullopt);
    row_elem_.push_back(i);
    for (const part& pt : parts_) {
      if (pt.kind == part_kind::list || pt.kind == part_kind::list_minus) {
        const Tabment* v = first_tag(x, pt.name);
        values_.push_back(v);
        if (v) ++counts_[g * lists_ + pt.slot];
      } else if (pt.kind == part_kind::aggregate) {
        Tabment& t = tags_of_[g * tags_ + pt.slot];
        t = agg(*p_, t, x);
      }
    }
  }

  // Prefetches for the row x: its index slot, or (found) the element the
  // index holds for it.
  void ask_early(const Tabment& x, bool found) const {
    const Tabment& c = first_tag(x, parts_[keys_.front()].name)->tag_tbt();
    if (c.kind() != tbt_kind::El_tab || c.el().kind() != Types::value_kind::Int_v) return;
    const std::optional<uint64_t> h = int_hash(c.el().as_int());
    if (!h) return;
    if (!found) {
      shape_.prefetch(*h);
      return;
    }
    const int j = shape_.peek(*h);
    if (j < 0) return;
    __builtin_prefetch(&keys_of_[static_cast<size_t>(j)]);
    if (lists_ > 0) __builtin_prefetch(&counts_[static_cast<size_t>(j) * lists_]);
  }

  void add_element(const Tabment& x, const Tabment& kview, std::optional<int64_t> v) {
    key k{kview, Strint::t{}, 0, false};
    if (v) {
      k.n = kview.tag_tbt().el().as_int();
      k.v = *v;
      k.small = true;
    }
    keys_of_.push_back(std::move(k));
    for (const part& pt : parts_) {
      if (pt.kind == part_kind::key) tags_of_.push_back(*first_tag(x, pt.name));
      if (pt.kind == part_kind::aggregate) tags_of_.push_back(pt.start);
    }
    counts_.resize(counts_.size() + lists_, 0);
  }

  // The lists of every element, in the order of the rows.
  void fill_lists() {
    if (lists_ == 0) return;
    lists_of_.resize(counts_.size());
    for (size_t i = 0; i < counts_.size(); ++i) lists_of_[i].reserve(counts_[i]);
    size_t at = 0;
    for (const int e : row_elem_) {
      const size_t base = static_cast<size_t>(e) * lists_;
      for (size_t l = 0; l < lists_; ++l, ++at)
        if (const Tabment* v = values_[at]) lists_of_[base + l].push_back(*v);
    }
  }

  Tabment element(size_t i) {
    std::vector<Tabment> l;
    l.reserve(parts_.size());
    for (const part& pt : parts_) {
      if (pt.kind == part_kind::key || pt.kind == part_kind::aggregate) {
        l.push_back(std::move(tags_of_[i * tags_ + pt.slot]));
        continue;
      }
      std::vector<Tabment>& vs = lists_of_[i * lists_ + pt.slot];
      if (pt.kind == part_kind::list_minus) std::reverse(vs.begin(), vs.end());
      const collsym cs = pt.kind == part_kind::list ? collsym::List : collsym::List_minus;
      l.push_back(Types::Coll_t(cs, pt.elem, Types_util::tablist_to_tabcontainer(std::move(vs))));
    }
    return Types::Tuple_t(std::move(l));
  }

  const par* p_;
  std::vector<part> parts_;
  std::vector<size_t> keys_;
  size_t tags_ = 0;
  size_t lists_ = 0;
  std::vector<std::pair<std::string, bool>> names_;
  set_shape shape_;
  // Per element: its key, its tags (tags_ each), its list lengths and lists
  // (lists_ each).
  std::vector<key> keys_of_;
  std::vector<Tabment> tags_of_;
  std::vector<size_t> counts_;
  std::vector<std::vector<Tabment>> lists_of_;
  // Per row: its element and, for each list, its value (or none).
  std::vector<int> row_elem_;
  std::vector<const Tabment*> values_;
};

class inserter {
 public:
  inserter(const par& p, const dtd& d, const Tabment& source) : p_(p), d_(d), source_(source) {}

  Tabment ins(const Tabment& x, const Tabment& y, int depth) {
    Types::check_depth(depth, "insert");
    // Taking the source apart.
    if (taken_apart(x)) {
      Tabment r = y;
      for (const Tabment& xi : x.tuple()) r = ins(xi, r, depth + 1);
      return r;
    }
    if (x.kind() == tbt_kind::Coll_t && !is_inj_coll(p_, x.coll_sym(), x.coll_scheme()))
      return ins_all(x.coll_contents(), y, depth);
    // Merging aggregate columns.
    if (Cmp_tab::cmp_tabment(at_agg_comp_tt(p_, y), y) == 0) return agg(p_, y, x);
    // Entering the target.
    switch (y.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return y;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        l.reserve(y.tuple().size());
        for (const Tabment& yi : y.tuple()) l.push_back(ins(x, yi, depth + 1));
        return Types::Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t:
        return Types::Alternate_t(y.alt_schemes(), ins(x, y.alt_tbt(), depth + 1));
      case tbt_kind::Tag0: return Types::Tag0(y.tag_name(), ins(x, y.tag_tbt(), depth + 1));
      case tbt_kind::Coll_t: return place(x, y, depth);
    }
    return y;
  }

  // The order of target elements: by their injected parts.
  int cmp_tab(const Tabment& a, const Tabment& b) const {
    return Cmp_tab::cmp_tabment(at_comp_tt(p_, a), at_comp_tt(p_, b));
  }

 private:
  // A source tuple without aggregate or injected parts is taken apart. One
  // row is asked this at every target level it enters, so the last answer
  // is kept (with the row, whose node thus stays the one asked about).
  bool taken_apart(const Tabment& x) {
    if (x.kind() != tbt_kind::Tuple_t) return false;
    if (x.node() != apart_of_.node()) {
      apart_ = at_agg_comp_st(p_, x).kind() == tbt_kind::Empty_t;
      apart_of_ = x;
    }
    return apart_;
  }

  // The elements of a source collection inserted one after the other. Into
  // a fresh set the rows go through a set_batch while each of them would be
  // placed into the set directly; the first row that would not (it is taken
  // apart, lengthened, ...) ends the batch, and it and the rows after it are
  // inserted one by one into the set built so far.
  Tabment ins_all(const tabc& rows, const Tabment& y, int depth) {
    if (!batchable(y))
      return Types_util::tabc_fold_left(
          [&](Tabment acc, const Tabment& xi) { return ins(xi, acc, depth + 1); }, y, rows);
    Types::check_depth(depth + 1, "insert");
    // The walk of the row-by-row insertion goes four levels below the rows;
    // the grouping does not, so it stays where no depth check can speak.
    constexpr int unchecked = 256;  // check_depth looks at nothing up to here
    if (depth + 4 <= unchecked) {
      if (std::optional<grouping> g = grouping::plan(p_, y.coll_scheme()); g && g->fits(rows))
        return g->run(rows, y);
    }
    set_batch b;
    b.reserve(static_cast<size_t>(std::max<int64_t>(Cmp_tab::tabc_len(rows), 0)));
    bool batching = true;
    Tabment acc = Types_util::tabc_fold_left(
        [&](Tabment acc, const Tabment& xi) {
          if (batching) {
            if (batch_row(b, xi, y.coll_scheme(), depth + 1)) return acc;
            batching = false;
            acc = b.result(y);
          }
          return ins(xi, acc, depth + 1);
        },
        y, rows);
    return batching ? b.result(y) : acc;
  }

  // A fresh set whose version after every row is only ever read by the
  // next row's placement: it is no aggregate part, so the rows go straight
  // to place, and whether they do does not depend on its contents.
  bool batchable(const Tabment& y) const {
    if (y.kind() != tbt_kind::Coll_t || y.coll_sym() != collsym::Set) return false;
    if (y.coll_contents().kind() != tabc_kind::Empty_c) return false;
    if (is_inj_coll(p_, y.coll_sym(), y.coll_scheme())) return false;
    return at_agg_comp_tt(p_, y).kind() == tbt_kind::Empty_t;
  }

  // The row x placed into the batch as place would put it into the set, or
  // false (and the batch untouched) when place would not take it directly.
  bool batch_row(set_batch& b, const Tabment& x, const scheme& s, int depth) {
    if (taken_apart(x)) return false;
    if (x.kind() == tbt_kind::Coll_t && !is_inj_coll(p_, x.coll_sym(), x.coll_scheme()))
      return false;
    const Tabment k = occupy(p_, d_, x, s);
    if (!has_scheme(k, s)) return false;
    b.add(at_comp_tt(p_, k), k, [&](const Tabment& e) { return ins(x, e, depth + 1); },
          [&](const Tabment& e) { return at_comp_tt(p_, e); });
    return true;
  }

  Tabment place(const Tabment& x, const Tabment& y, int depth) {
    const collsym c = y.coll_sym();
    const scheme& s = y.coll_scheme();
    const tabc& contents = y.coll_contents();
    const Tabment k = occupy(p_, d_, x, s);
    if (!has_scheme(k, s)) {
      const Tabment x2 = lengthen(p_, x);
      if (empty_s1(x2)) return y;
      return ins(x2, y, depth + 1);
    }
    const Tab_tree::Fn into = [&](const Tabment& e) { return ins(x, e, depth + 1); };
    // The key is the first operand of every comparison; its view is taken once.
    std::optional<Tabment> kview;
    const Tab_tree::Cmp cmp = [&](const Tabment& a, const Tabment& b) {
      if (a.node() != k.node() || k.kind() == tbt_kind::Empty_t)
        return Cmp_tab::cmp_tabment(at_comp_tt(p_, a), at_comp_tt(p_, b));
      if (!kview) kview = at_comp_tt(p_, k);
      return Cmp_tab::cmp_tabment(*kview, at_comp_tt(p_, b));
    };
    auto coll = [&](tabc nc) { return Types::Coll_t(c, s, std::move(nc)); };
    switch (c) {
      case collsym::List: return coll(append(y, into(k)));
      case collsym::List_minus: return coll(Types_util::tabc_prepend(contents, into(k)));
      case collsym::S1:
        if (contents.kind() == tabc_kind::Empty_c) return coll(Types::One_c(into(k)));
        if (contents.kind() == tabc_kind::One_c && in2(p_, s, x, {contents.one()}, d_))
          return coll(Types::One_c(agg(p_, contents.one(), x)));
        return y;
      case collsym::Set:
      case collsym::Bag: {
        const Types::ctree t = Types_util::tabc_to_ctree(c, contents);
        return coll(Types_util::ctree_to_tabcont(Tab_tree::cadd_special(k, t, cmp, into)));
      }
      case collsym::Set_minus:
      case collsym::Bag_minus: return coll(place_minus(c, into, cmp, k, contents));
      case collsym::Any: {
        const Tabment e = ops::norm_t(Types::Tuple_t({into(k), rest(x)}));
        return coll(Types_util::tabc_append_cont(c, Types::One_c(e), contents));
      }
      case collsym::AnySet: return coll(place_anyset(x, k, contents, depth));
    }
    return y;
  }

  // The contents of the List collection y with e appended. Every version of
  // the target is used once: the insertion replaces it by the next one. So a
  // list that this insertion made and that nothing else holds is extended in
  // place instead of copied, which keeps appending to a long list cheap; the
  // version it leaves behind is never read again.
  tabc append(const Tabment& y, const Tabment& e) {
    const tabc& c = y.coll_contents();
    if (c.kind() == tabc_kind::List_c) {
      const Types::Clist_node* n = list_node(c.list());
      Types::Clist_node* grown = nullptr;
      if (own_.count(n) != 0 && Types::sole_owner(y.node()) &&
          (grown = Types::grow_in_place(n)) != nullptr) {
        own_.erase(n);
        Types::clist& l = grown->l;
        Types::clist moved{l.count + 1, std::move(l.elems)};
        l.count = 0;
        moved.elems.push_back(e);
        return mine(Types::List_c(std::move(moved)));
      }
    }
    return mine(Types_util::tabc_append(c, e));
  }

  tabc mine(tabc c) {
    if (c.kind() == tabc_kind::List_c) own_.insert(list_node(c.list()));
    return c;
  }

  tabc place_minus(collsym c, const Tab_tree::Fn& f, const Tab_tree::Cmp& cmp, const Tabment& k,
                   const tabc& b) const {
    switch (b.kind()) {
      case tabc_kind::Empty_c: return Types::One_c(f(k));
      case tabc_kind::Tree_c: return Types::Tree_c(Tab_tree::cadd(k, b.tree()));
      case tabc_kind::One_c: {
        if (cmp(k, b.one()) == 0 && c == Types::Set_minus) return Types::One_c(f(b.one()));
        return Types_util::tablist_to_tabcontainer(place_descending(c, f, cmp, k, {b.one()}));
      }
      case tabc_kind::List_c:
        return Types_util::tablist_to_tabcontainer(
            place_descending(c, f, cmp, k, b.list().elems));
    }
    return b;
  }

  tabc place_anyset(const Tabment& x, const Tabment& k, const tabc& contents, int depth) {
    const Tabment rest0 = untagged_rest(x);
    const Tabment r = elim_empty_S1_from_tup(rest0);
    const Tabment proj = Types_util::untagele_t(
        ops::forget_op_t(x, Types_util::names_s(Tab_tree::type_t(rest0)), Types_util::dtd_t(x)));
    const scheme sp = Tab_tree::type_t(proj);
    auto filter = [&](const Tabment& z) { return occupy(p_, d_, z, sp); };
    const Tab_tree::Cmp any_cmp = [&](const Tabment& a, const Tabment& b) {
      return cmp_tab(filter(a), filter(b));
    };
    const Tab_tree::Fn into = [&](const Tabment& e) { return ins(x, e, depth + 1); };
    const Tab_tree::Fn helper = [&](const Tabment& pair) { return ins_helper(into, r, pair); };
    const Types::ctree t = Types_util::tabc_to_ctree(Types::AnySet, contents);
    return Types_util::ctree_to_tabcont(Tab_tree::cadd_special(k, t, any_cmp, helper));
  }

  // What the target takes of a source element: the names of its rules and,
  // for any-collections, the names of the source level above them.
  const std::vector<std::string>& taken() {
    if (taken_) return *taken_;
    std::vector<std::string> l = Types_util::namesright_dtd(d_);
    const scheme root = Types_util::final_scheme(d_.front().second, d_);
    scheme src = Types::Empty_s;
    if (Types_util::any_in_dtd(d_))
      src = Types_util::final_scheme(Tab_tree::type_t(source_), Types_util::dtd_t(source_));
    for (std::string& n : Types_util::sup_anyname_s(root, src)) l.push_back(std::move(n));
    taken_ = std::move(l);
    return *taken_;
  }

  Tabment untagged_rest(const Tabment& x) {
    return Types_util::untagele_t(ops::forget_op_t(x, taken(), Types_util::dtd_t(x)));
  }

  Tabment rest(const Tabment& x) { return elim_empty_S1_from_tup(untagged_rest(x)); }

  const par& p_;
  const dtd& d_;
  const Tabment& source_;
  std::optional<std::vector<std::string>> taken_;
  Tabment apart_of_;
  bool apart_ = false;
  // The list nodes this insertion made (see append).
  std::unordered_set<const Types::Clist_node*> own_;
};

}  // namespace

Tabment ins_helper(const std::function<Tabment(const Tabment&)>& into, const Tabment& rest,
                   const Tabment& pair) {
  if (pair.kind() != tbt_kind::Tuple_t || pair.tuple().size() < 2)
    throw Types::Never("{insert}[stroke] Assertion failure.");
  const Tabment& first = pair.tuple()[0];
  const Tabment& second = pair.tuple()[1];
  if (first.kind() == tbt_kind::Empty_t)
    return ops::norm_t(Types::Tuple_t(
        {into(second), Types::Coll_t(Types::List, Tab_tree::type_t(rest), Types::One_c(rest))}));
  return ops::norm_t(Types::Tuple_t({into(second)}));
}

Tabment insert(const par& p, const dtd& d, const Tabment& x, const Tabment& y) {
  inserter in(p, d, x);
  return in.ins(x, y, 0);
}

// ---- optional and collection levels --------------------------------------------------

namespace {

std::vector<scheme> top_colls_d(const scheme& s, int depth) {
  Types::check_depth(depth, "top_colls_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj:
    case scheme_kind::Alternate_s: return {};
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Types::Fehler("top_colls_s");
    case scheme_kind::Coll_s:
      if (s.coll_sym() == Types::S1) return top_colls_d(s.coll_elem(), depth + 1);
      return {s.coll_elem()};
    case scheme_kind::Tuple_s: {
      std::vector<scheme> out;
      for (const scheme& x : s.schemes())
        for (scheme& y : top_colls_d(x, depth + 1)) out.push_back(std::move(y));
      return out;
    }
  }
  return {};
}

scheme omit_double_d(const scheme& s, int depth) {
  Types::check_depth(depth, "omit_double_colls_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: throw Types::Fehler("omit_double_colls_s nicht definiert");
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(omit_double_d(x, depth + 1));
      return Types::Tuple_s(std::move(l));
    }
    case scheme_kind::Coll_s: break;
  }
  const scheme& e = s.coll_elem();
  if (e.kind() == scheme_kind::Coll_s) {
    const scheme e2 = omit_double_d(e.coll_elem(), depth + 1);
    return omit_double_d(Types::Coll_s(best_c(s.coll_sym(), e.coll_sym()), e2), depth + 1);
  }
  if (Types_util::el_comps_l(e).empty()) return omit_double_d(e, depth + 1);
  return Types::Coll_s(s.coll_sym(), omit_double_d(e, depth + 1));
}

scheme add_frag_d(const scheme& s, int depth) {
  Types::check_depth(depth, "add_frag_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Coll_s: return s;
    case scheme_kind::Inj: return Types::Coll_s(Types::S1, s);
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(add_frag_d(x, depth + 1));
      return Types::Tuple_s(std::move(l));
    }
    default: throw Types::Fehler("add_frag_s nicht definiert");
  }
}

scheme omit_frag_d(const scheme& s, int depth) {
  Types::check_depth(depth, "omit_frag_s");
  const auto refuse = [] { return Types::Fehler("omit_frag_s nicht definiert"); };
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: throw refuse();
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(omit_frag_d(x, depth + 1));
      return Types::Tuple_s(std::move(l));
    }
    case scheme_kind::Coll_s: break;
  }
  const scheme& e = s.coll_elem();
  if (s.coll_sym() != Types::S1) return Types::Coll_s(s.coll_sym(), omit_frag_d(e, depth + 1));
  switch (e.kind()) {
    case scheme_kind::Inj:
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Coll_s:
      if (e.coll_sym() == Types::S1) return e;
      return Types::Coll_s(Types::S1, omit_frag_d(e, depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& x : e.schemes()) l.push_back(add_frag_d(x, depth + 1));
      return Types::Tuple_s(std::move(l));
    }
    default: throw refuse();
  }
}

Tabment add_frag_t_d(const Tabment& t, int depth) {
  Types::check_depth(depth, "add_frag_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::Coll_t: return t;
    case tbt_kind::El_tab:
      return Types::Coll_t(Types::S1, Types::Inj(Tab_tree::type_v(t.el())), Types::One_c(t));
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab)
        return Types::Coll_t(Types::S1, Types::Inj(t.tag_name()), Types::One_c(t));
      break;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& x : t.tuple()) l.push_back(add_frag_t_d(x, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Alternate_t: break;
  }
  throw Types::Fehler("add_frag_t nicht definiert");
}

Tabment omit_frag_t_d(const Tabment& t, int depth) {
  Types::check_depth(depth, "omit_frag_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& x : t.tuple()) l.push_back(omit_frag_t_d(x, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Tag0: return Types::Tag0(t.tag_name(), omit_frag_t_d(t.tag_tbt(), depth + 1));
    case tbt_kind::Alternate_t: throw Types::Fehler("omit_frag_t nicht definiert");
    case tbt_kind::Coll_t: break;
  }
  const tabc& c = t.coll_contents();
  if (t.coll_sym() == Types::S1 && c.kind() == tabc_kind::One_c) {
    const Tabment& e = c.one();
    if (e.kind() == tbt_kind::Tuple_t) {
      std::vector<Tabment> l;
      for (const Tabment& x : e.tuple()) l.push_back(add_frag_t_d(x, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    if (e.kind() == tbt_kind::Coll_t && e.coll_sym() == Types::S1 &&
        e.coll_contents().kind() == tabc_kind::One_c)
      return Types::Coll_t(Types::S1, omit_frag_s(e.coll_scheme()),
                           Types::One_c(omit_frag_t_d(e.coll_contents().one(), depth + 1)));
    if (e.kind() == tbt_kind::Tag0 && e.tag_tbt().kind() == tbt_kind::El_tab) return t;
  }
  return Types::Coll_t(
      t.coll_sym(), omit_frag_s(t.coll_scheme()),
      Types_util::tabc_map_cont([&](const Tabment& x) { return omit_frag_t_d(x, depth + 1); },
                                t.coll_sym(), c));
}

}  // namespace

std::vector<scheme> top_colls_s(const scheme& s) { return top_colls_d(s, 0); }

collsym best_c(collsym a, collsym b) {
  if (a == b) return a;
  if (a == Types::S1) return b;
  if (b == Types::S1) return a;
  return Types::List;
}

scheme omit_double_colls_s(const scheme& s) { return omit_double_d(s, 0); }
scheme add_frag_s(const scheme& s) { return add_frag_d(s, 0); }
scheme omit_frag_s(const scheme& s) { return omit_frag_d(s, 0); }
Tabment add_frag_t(const Tabment& t) { return add_frag_t_d(t, 0); }
Tabment omit_frag_t(const Tabment& t) { return omit_frag_t_d(t, 0); }

Tabment strip3_t(const Tabment& t) {
  const std::vector<scheme> tops = top_colls_s(Tab_tree::type_t(t));
  std::vector<scheme> cands;
  for (const scheme& s : ops::strip_test_t(t)) {
    bool top = false;
    for (const scheme& x : tops)
      if (Types::generic_equal(x, s)) top = true;
    if (!top) cands.push_back(s);
  }
  return ops::hstrip_t(cands, t);
}

}  // namespace Stroke
