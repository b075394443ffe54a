// The sort-merge natural join: the key comparison of two elements on a list
// of key names, the merge sort that orders the elements of a collection by
// it, the merge of two sorted lists into their joined elements, and the
// join core of a tuple of collections built pair by pair from them.
//
// The key values of an element (its component of each key name) are taken
// out once per element rather than once per comparison; the comparisons see
// the same values in the same order, so the results and failures are those
// of comparing the elements themselves. A key comparison that is undecided
// (a key value missing on one side) counts as "greater" throughout: the sort
// takes the second element, and the merge steps past the right element and
// ends a run of equal keys there, so the merge always ends. Sorting recurses
// only by halving (logarithmic depth); the merges are loops.
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/split.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/types/strint.hpp"
#include "core/util/util_list.hpp"
#include "join/gibplus.hpp"
#include "join/gibplus_detail.hpp"

namespace Gibplus {

using Types::scheme_kind;
using Types::tbt_kind;
using namespace detail;

namespace {

// One key value of an element, untagged. An integer that fits a machine
// word is held as one too, and two such compare as machine integers, which
// is how the value comparison orders integers.
struct key_cell {
  const Tabment* v = nullptr;
  int64_t n = 0;
  bool is_int = false;
};

const Tabment& untagged(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  return *x;
}

// The elements of a list with their key values, one row of cells per
// element, the rows one after the other.
struct keyed {
  std::size_t width = 0;
  std::vector<Tabment> values;  // keeps the key values alive
  std::vector<key_cell> cells;
  // Every key value is a value, each column of one kind whose comparison
  // is a consistent order (so sorted rows stay as they are).
  bool consistent = true;

  const key_cell* row(std::size_t i) const { return cells.data() + i * width; }
};

// A value kind that the key comparison orders consistently among values
// of that kind alone.
bool ordered_kind(Types::value_kind k) {
  switch (k) {
    case Types::value_kind::Int_v:
    case Types::value_kind::Float_v:
    case Types::value_kind::Ratio_v:
    case Types::value_kind::Bool_v:
    case Types::value_kind::String_v:
    case Types::value_kind::Stringi_v: return true;
    default: return false;
  }
}

// An integer held in a machine word: a negative zero is none (the value
// comparison puts it below zero, which its machine integer is not).
bool machine_int(const Tabment& x, int64_t& out) {
  return x.kind() == tbt_kind::El_tab && x.el().kind() == Types::value_kind::Int_v &&
         Strint::inline_value(x.el().as_int(), out);
}

// The name of each component of a tuple whose components are values,
// tagged values, collections and alternates (no tuples): its tag or its base
// type name, none for the others. False for any other Tabment.
bool flat_row_names(const Tabment& x, std::vector<const std::string*>& out) {
  if (x.kind() != tbt_kind::Tuple_t) return false;
  out.clear();
  for (const Tabment& c : x.tuple()) {
    switch (c.kind()) {
      case tbt_kind::Tag0: out.push_back(&c.tag_name()); break;
      case tbt_kind::El_tab: out.push_back(&Types::base_types()[base_type_index(c.el())]); break;
      case tbt_kind::Tuple_t: return false;
      default: out.push_back(nullptr); break;
    }
  }
  return true;
}

// project_comp_t of such a tuple on Inj n: the components named n; none
// gives Empty_t, one itself, more their tuple.
Tabment component_named(const Tabment& x, const std::vector<const std::string*>& comp_names,
                        const std::string& n) {
  const auto& comps = x.tuple();
  const Tabment* first = nullptr;
  std::vector<Tabment> more;
  for (std::size_t i = 0; i < comps.size(); ++i) {
    if (comp_names[i] == nullptr || *comp_names[i] != n) continue;
    if (first == nullptr) {
      first = &comps[i];
    } else {
      if (more.empty()) more.push_back(*first);
      more.push_back(comps[i]);
    }
  }
  if (!more.empty()) return Types::Tuple_t(std::move(more));
  return first != nullptr ? *first : Types::Empty_t;
}

keyed with_keys(const names& k, const std::vector<Tabment>& l) {
  keyed r;
  r.width = k.size();
  std::vector<scheme> injs;
  injs.reserve(k.size());
  for (const std::string& n : k) injs.push_back(Types::Inj(n));
  r.values.reserve(l.size() * k.size());
  std::vector<const std::string*> comp_names;
  for (const Tabment& x : l) {
    if (x.kind() == tbt_kind::Tag0 || x.kind() == tbt_kind::El_tab) {
      // A single named value: its scheme is the Inj of its name.
      const std::string& own =
          x.kind() == tbt_kind::Tag0 ? x.tag_name() : Types::base_types()[base_type_index(x.el())];
      for (const std::string& n : k) r.values.push_back(own == n ? x : Types::Empty_t);
      continue;
    }
    if (!flat_row_names(x, comp_names)) {
      for (const scheme& s : injs) r.values.push_back(Tab_oper::project_comp_t(x, s));
      continue;
    }
    for (const std::string& n : k) r.values.push_back(component_named(x, comp_names, n));
  }
  r.cells.resize(r.values.size());
  for (std::size_t i = 0; i < r.values.size(); ++i) {
    key_cell& c = r.cells[i];
    c.v = &untagged(r.values[i]);
    c.is_int = machine_int(*c.v, c.n);
    if (!r.consistent) continue;
    if (c.v->kind() != tbt_kind::El_tab || !ordered_kind(c.v->el().kind()) ||
        (i >= r.width && r.cells[i - r.width].v->el().kind() != c.v->el().kind()))
      r.consistent = false;
  }
  return r;
}

int cmp_cell(const key_cell& a, const key_cell& b) {
  if (a.is_int && b.is_int) return a.n < b.n ? -1 : (a.n > b.n ? 1 : 0);
  return Tab_oper::cmp_simple_t(*a.v, *b.v);
}

// cmp_cf on extracted key values: every name compared, then the last name
// that is not 0 decides.
int cmp_rows(const key_cell* x, const key_cell* y, std::size_t width) {
  int total = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const int c = cmp_cell(x[i], y[i]);
    if (c != 0) total = c;
  }
  return total;
}

void check_keys(const names& k) {
  if (k.empty()) throw Types::Fehler("cmp_cf");
}

// Merges two sorted lists by the comparison cmp: ties to the first,
// "greater" and undecided to the second.
template <class T, class Cmp>
std::vector<T> merged(const std::vector<T>& a, const std::vector<T>& b, const Cmp& cmp) {
  std::vector<T> r;
  r.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const int c = cmp(a[i], b[j]);
    if (c == -1 || c == 0) {
      r.push_back(a[i++]);
    } else {
      r.push_back(b[j++]);
    }
  }
  for (; i < a.size(); ++i) r.push_back(a[i]);
  for (; j < b.size(); ++j) r.push_back(b[j]);
  return r;
}

// Merges two sorted position lists by their rows.
std::vector<std::size_t> merge_positions(const keyed& l, const std::vector<std::size_t>& a,
                                         const std::vector<std::size_t>& b) {
  return merged(a, b, [&l](std::size_t x, std::size_t y) { return cmp_rows(l.row(x), l.row(y), l.width); });
}

// The positions sorted: halved by even and odd places, each half sorted,
// the halves merged. The depth is the logarithm of the length.
std::vector<std::size_t> sort_positions(const keyed& l, const std::vector<std::size_t>& p) {
  if (p.size() < 2) return p;
  auto [evens, odds] = halve(p);
  return merge_positions(l, sort_positions(l, evens), sort_positions(l, odds));
}

// The rows are in strictly ascending key order under a consistent
// comparison: the merge sort would leave them as they are.
bool ascending(const keyed& l) {
  if (!l.consistent || l.width == 0) return false;
  const std::size_t n = l.cells.size() / l.width;
  for (std::size_t i = 1; i < n; ++i)
    if (cmp_rows(l.row(i - 1), l.row(i), l.width) != -1) return false;
  return true;
}

// The list sorted by its keys, with its key rows in the same order.
struct sorted_list {
  std::vector<Tabment> elems;
  keyed keys;
};

sorted_list sorted_by_keys(const names& k, const std::vector<Tabment>& l) {
  if (l.size() >= 2) check_keys(k);
  keyed kl = with_keys(k, l);
  std::vector<std::size_t> p(l.size());
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = i;
  if (!ascending(kl)) p = sort_positions(kl, p);
  sorted_list r;
  r.elems.reserve(l.size());
  for (std::size_t i : p) r.elems.push_back(l[i]);
  r.keys.width = kl.width;
  r.keys.values = std::move(kl.values);
  r.keys.cells.reserve(kl.cells.size());
  for (std::size_t i : p) {
    const key_cell* row = kl.row(i);
    r.keys.cells.insert(r.keys.cells.end(), row, row + kl.width);
  }
  return r;
}

// The merge of two key-sorted lists with their key rows.
std::vector<Tabment> merge_join_keyed(const names& k, const names& rest, const sorted_list& a,
                                      const sorted_list& b) {
  std::vector<Tabment> r;
  const std::vector<Tabment>& la = a.elems;
  const std::vector<Tabment>& lb = b.elems;
  if (la.empty() || lb.empty()) return r;
  check_keys(k);
  const std::size_t w = k.size();
  const auto cmp = [&](std::size_t i, std::size_t j) {
    return cmp_rows(a.keys.row(i), b.keys.row(j), w);
  };
  const scheme rs = Stroke::inj2(rest);
  const auto combine = [&](const Tabment& x, const Tabment& y) {
    return Scheme_util::pair_t(x, Tab_oper::project_comp_t(y, rs));
  };
  std::size_t i = 0, j = 0;
  while (i < la.size() && j < lb.size()) {
    if (i + 1 == la.size()) {
      // The last left element: when the whole rest of the right list
      // compares equal to it, each of them joins it.
      std::size_t e = j;
      while (e < lb.size() && cmp(i, e) == 0) ++e;
      if (e == lb.size()) {
        for (std::size_t m = j; m < lb.size(); ++m) r.push_back(combine(la[i], lb[m]));
        return r;
      }
    }
    const int c = cmp(i, j);
    if (c == -1) {
      ++i;
    } else if (c != 0) {
      ++j;
    } else {
      // The run of right elements equal to the left one; the right list is
      // not advanced, so the next left element meets the same run.
      for (std::size_t m = j; m < lb.size() && cmp(i, m) == 0; ++m)
        r.push_back(combine(la[i], lb[m]));
      ++i;
    }
  }
  return r;
}

// A list taken as it is, with its key rows.
sorted_list as_given(const names& k, const std::vector<Tabment>& l) {
  return sorted_list{l, with_keys(k, l)};
}

Tabment untagtop_d(const Tabment& t, int depth) {
  Types::check_depth(depth, "untagtop_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Coll_t: return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(untagtop_d(x, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return t;
      return untagtop_d(t.tag_tbt(), depth + 1);
    case tbt_kind::Alternate_t: break;
  }
  throw Types::Fehler("untagtop_t");
}

void topcollnames_d(const Tabment& t, names& out, int depth) {
  Types::check_depth(depth, "topcollnames_t");
  if (t.kind() == tbt_kind::Tuple_t) {
    for (const Tabment& x : t.tuple()) topcollnames_d(x, out, depth + 1);
    return;
  }
  if (t.kind() != tbt_kind::Tag0) return;
  const Tabment& x = t.tag_tbt();
  switch (x.kind()) {
    case tbt_kind::Coll_t: out.push_back(t.tag_name()); return;
    case tbt_kind::Tuple_t:
      out.push_back(t.tag_name());
      for (const Tabment& y : x.tuple()) topcollnames_d(y, out, depth + 1);
      return;
    case tbt_kind::Tag0:
      out.push_back(t.tag_name());
      out.push_back(x.tag_name());
      return;
    default: return;
  }
}

// A key projection that only the pair's join reads, through its elements.
Tabment pair_projection(const Tabment& t, const names& ns) {
  if (std::optional<std::vector<Tabment>> rows = flat_rows(t, ns)) return set_of_rows(*rows, ns, false);
  return projection(t, ns);
}

// The join core, the pair cores combined from the last pair backwards.
struct natjoin {
  const Tabment& t;
  scheme s;
  names n;

  // The key names of component i of the pair's names c: its own join names
  // when they make a narrow scheme within it, else those of the pair.
  names key_names(const scheme& si, const names& c) const {
    const names own = names_of(si);
    const names ci = Util::intersect_l(n, own);
    const scheme restricted = Scheme_util::forget_s(si, Util::minus_l(own, n));
    return Scheme_util::narrow_s(restricted) ? ci : c;
  }

  Tabment pair_core(const trip& p) const {
    if (s.kind() != scheme_kind::Tuple_s || t.kind() != tbt_kind::Tuple_t)
      throw Types::Fehler("merge_natjoin_t");
    const auto at = [](const auto& l, int64_t i) -> const auto& {
      if (i < 0 || static_cast<std::size_t>(i) >= l.size()) throw Types::Failure("nth");
      return l[static_cast<std::size_t>(i)];
    };
    const scheme& si = at(s.schemes(), p.i);
    const scheme& sj = at(s.schemes(), p.j);
    const Tabment& ti = at(t.tuple(), p.i);
    const Tabment& tj = at(t.tuple(), p.j);
    const names ki = key_names(si, p.ns);
    const names kj = key_names(sj, p.ns);
    const Tabment qi = pair_projection(ti, ki);
    const Tabment qj = pair_projection(tj, kj);
    return merge_join1_t(qi, qj);
  }

  // A pair core a put before the combination r of the later pairs, or
  // joined with its first component that shares a name with a.
  static Tabment combine(const Tabment& a, const Tabment& r) {
    const names na = names_of(a);
    if (!share(na, names_of(r))) return Scheme_util::pair_t(a, r);
    const std::vector<scheme> rs = Scheme_util::tup2list_s(Tab_tree::type_t(r));
    scheme h;
    for (const scheme& x : rs)
      if (share(names_of(x), na)) {
        h = x;
        break;
      }
    std::vector<Tabment> out;
    Tabment partner;
    bool found = false;
    for (const Tabment& x : Scheme_util::tup2list_t(r)) {
      if (!Types::generic_equal(Tab_tree::type_t(x), h)) {
        out.push_back(x);
      } else if (!found) {
        partner = x;
        found = true;
      }
    }
    out.push_back(merge_join1_t(a, partner));
    return Types::Tuple_t(std::move(out));
  }

  Tabment run(const std::vector<trip>& pairs) const {
    if (pairs.empty()) return Types::Empty_t;
    std::vector<Tabment> cores;
    cores.reserve(pairs.size());
    for (const trip& p : pairs) cores.push_back(pair_core(p));
    const std::size_t m = cores.size();
    if (m == 1) return combine(cores[0], Types::Empty_t);
    Tabment r;
    const Tabment& a = cores[m - 2];
    const Tabment& b = cores[m - 1];
    r = share(names_of(a), names_of(b)) ? merge_join1_t(a, b) : Scheme_util::pair_t(a, b);
    for (std::size_t k = m - 2; k-- > 0;) r = combine(cores[k], r);
    return r;
  }
};

}  // namespace

// ------------------------------------------------------------ key comparison

int cmp_cf(const names& k, const Tabment& x, const Tabment& y) {
  check_keys(k);
  const keyed kx = with_keys(k, {x});
  const keyed ky = with_keys(k, {y});
  return cmp_rows(kx.row(0), ky.row(0), k.size());
}

std::vector<Tabment> merge_cf(const names& k, const std::vector<Tabment>& a,
                              const std::vector<Tabment>& b) {
  std::vector<Tabment> l(a);
  l.insert(l.end(), b.begin(), b.end());
  if (!a.empty() && !b.empty()) check_keys(k);
  const keyed kl = with_keys(k, l);
  std::vector<std::size_t> pa(a.size()), pb(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) pa[i] = i;
  for (std::size_t i = 0; i < b.size(); ++i) pb[i] = a.size() + i;
  std::vector<Tabment> r;
  r.reserve(l.size());
  for (std::size_t i : merge_positions(kl, pa, pb)) r.push_back(l[i]);
  return r;
}

std::vector<Tabment> merge_sort_cf(const names& k, const std::vector<Tabment>& l) {
  return sorted_by_keys(k, l).elems;
}

std::vector<Tabment> merge_join_l(const names& k, const names& rest, const std::vector<Tabment>& la,
                                  const std::vector<Tabment>& lb) {
  return merge_join_keyed(k, rest, as_given(k, la), as_given(k, lb));
}

Tabment merge_join1_t(const Tabment& a, const Tabment& b) {
  if (a.kind() != tbt_kind::Coll_t || b.kind() != tbt_kind::Coll_t)
    throw Types::Fehler("merge_join1_t");
  const scheme& sa = a.coll_scheme();
  const scheme& sb = b.coll_scheme();
  const names nb = names_of(sb);
  const names k = Util::intersect_l(names_of(sa), nb);
  const names rest = Util::minus_l(nb, k);
  const sorted_list la = sorted_by_keys(k, Types_util::tabc_to_list(a.coll_contents()));
  const sorted_list lb = sorted_by_keys(k, Types_util::tabc_to_list(b.coll_contents()));
  std::vector<Tabment> m = merge_join_keyed(k, rest, la, lb);
  const scheme s = Scheme_util::pair_s(sa, Tab_oper::forget_comp_s(sb, Stroke::inj2(k)));
  return Types::Coll_t(Types::List, s, Types_util::tablist_to_tabcontainer(std::move(m)));
}

Tabment merge_natjoin_t(const Tabment& t) {
  natjoin nj{t, Tab_tree::type_t(t), {}};
  const std::vector<trip> pairs = tripsi(nj.s);
  names all;
  for (const trip& p : pairs) all.insert(all.end(), p.ns.begin(), p.ns.end());
  nj.n = Util::elim_dup(all);
  return nj.run(pairs);
}

// ------------------------------------------------------------ whole elements

std::vector<Tabment> merge(const std::vector<Tabment>& a, const std::vector<Tabment>& b) {
  return merged(a, b, [](const Tabment& x, const Tabment& y) { return Tab_oper::cmp_simple_t(x, y); });
}

std::vector<Tabment> merge_sort(const std::vector<Tabment>& l) {
  if (l.size() < 2) return l;
  auto [evens, odds] = halve(l);
  return merge(merge_sort(evens), merge_sort(odds));
}

Tabment merge_sort_t(const Tabment& t) {
  // The tags above the list, outermost first, put back around the result.
  std::vector<const std::string*> tags;
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) {
    tags.push_back(&x->tag_name());
    x = &x->tag_tbt();
  }
  Tabment r;
  const bool list = x->kind() == tbt_kind::Coll_t && x->coll_sym() == Types::List;
  const Types::tabc_kind ck = list ? x->coll_contents().kind() : Types::tabc_kind::Tree_c;
  if (ck == Types::tabc_kind::Empty_c || ck == Types::tabc_kind::One_c) {
    r = *x;
  } else if (ck == Types::tabc_kind::List_c) {
    const Types::clist& c = x->coll_contents().list();
    r = Types::Coll_t(Types::List, x->coll_scheme(),
                      Types::List_c(Types::clist{c.count, merge_sort(c.elems)}));
  } else {
    throw Types::Fehler("merge_sort_t nicht definiert ");
  }
  for (std::size_t i = tags.size(); i-- > 0;) r = Types::Tag0(*tags[i], r);
  return r;
}

Tabment untagtop_t(const Tabment& t) { return Tab_oper::norm_t(untagtop_d(t, 0)); }

names topcollnames_t(const Tabment& t) {
  names r;
  topcollnames_d(t, r, 0);
  return r;
}

bool is_not_empty_coll_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t) throw Types::Fehler("is_not_empty_coll_t not defined ");
  return t.coll_contents().kind() == Types::tabc_kind::Empty_c;
}

}  // namespace Gibplus
