#include "core/stroke/insert.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <tuple>
#include <vector>

#include "core/stroke/access.hpp"
#include "core/stroke/access_ops.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/cmp_rows.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/grow_in_place.hpp"
#include "core/types/scheme_equal.hpp"
#include "core/types/lazy_list.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/tab_tree_balance.hpp"
#include "core/types/contents.hpp"
#include "core/types/ftag.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"
#include "core/types/strint.hpp"
#include "core/types/velk_int.hpp"
#include "core/stroke/insert_grouping.hpp"
#include "core/util/run_limits.hpp"

namespace Stroke {

using namespace insert_detail;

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
  // A tuple with no empty S1 among its parts comes back as it is: a tuple
  // of the same parts, equal in every respect.
  const auto& l = t.tuple();
  if (std::none_of(l.begin(), l.end(), is_empty_s1_coll)) return t;
  return Types::Tuple_t(elim_empty_S1(l.vec()));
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

// The class of an atomic value within which the value order is total:
// numbers (compared exactly with each other), texts, words, order numbers,
// truth values, the bar; -1 for none. Across classes the order is not
// transitive (10 = "10", yet "10" < "9" < 10).
int order_class(const Types::value& v) {
  switch (v.kind()) {
    case Types::value_kind::Int_v:
    case Types::value_kind::Float_v: return 1;
    case Types::value_kind::Ratio_v: return Strint::compare(v.as_ratio().den, Strint::zero()) > 0 ? 1 : -1;
    case Types::value_kind::Bar: return 2;
    case Types::value_kind::Bool_v: return 3;
    case Types::value_kind::String_v: return 4;
    case Types::value_kind::Stringi_v: return 5;
    case Types::value_kind::Onr_v: return 6;
  }
  return -1;
}

// Whether a and b are keys of one form: the same kinds, tag names and tuple
// lengths, and part by part atomic values of one order class. Among keys of
// one form the order is total (it compares them part by part); a key of
// other parts (collections, alternatives) has no form.
bool same_order_form(const Tabment& a, const Tabment& b, int depth = 0) {
  if (depth > 32 || a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case tbt_kind::Empty_t: return true;
    case tbt_kind::El_tab: {
      const int c = order_class(a.el());
      return c >= 0 && c == order_class(b.el());
    }
    case tbt_kind::Tag0:
      return a.tag_name() == b.tag_name() && same_order_form(a.tag_tbt(), b.tag_tbt(), depth + 1);
    case tbt_kind::Tuple_t: {
      const auto& x = a.tuple();
      const auto& y = b.tuple();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!same_order_form(x[i], y[i], depth + 1)) return false;
      return true;
    }
    default: return false;
  }
}

// The values of a key in the order the Tabment order compares them, or
// nothing where the key is not a value, a value under a tag, or a tuple
// of these.
bool key_values(const Tabment& t, std::vector<const Types::value*>& out) {
  out.clear();
  const auto one = [&](const Tabment& c) {
    const Tabment& v = c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c;
    if (v.kind() != tbt_kind::El_tab) return false;
    out.push_back(&v.el());
    return true;
  };
  if (t.kind() != tbt_kind::Tuple_t) return one(t);
  for (const Tabment& c : t.tuple())
    if (!one(c)) return false;
  return !out.empty();
}


// Whether b has the shape of a as the view of aggregate and injected parts
// (at_agg_comp_st) sees a Tabment: the same kinds, tuple lengths and tag
// names at the same places, values of the same kinds, collections of the
// same symbol and scheme (an S1's contents of the same kind, its one
// element of the same shape), alternatives of the same schemes. The parts
// that view keeps or drops are then at the same places in both, at the
// same depths.
bool same_shape(const Tabment& a, const Tabment& b, int depth = 0) {
  if (a.node() == b.node()) return true;
  if (depth > 64 || a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case tbt_kind::Empty_t: return true;
    case tbt_kind::El_tab: return a.el().kind() == b.el().kind();
    case tbt_kind::Tag0:
    case tbt_kind::Tuple_t:
      return *same_tag_or_tuple_form(a, b, [depth](const Tabment& x, const Tabment& y) {
        return same_shape(x, y, depth + 1);
      });
    case tbt_kind::Coll_t: {
      if (a.coll_sym() != b.coll_sym()) return false;
      if (a.coll_scheme().node() != b.coll_scheme().node() && !Types::generic_equal(a.coll_scheme(), b.coll_scheme()))
        return false;
      if (a.coll_sym() != Types::S1) return true;
      const tabc& ca = a.coll_contents();
      const tabc& cb = b.coll_contents();
      if (ca.kind() != cb.kind()) return false;
      return ca.kind() != tabc_kind::One_c || same_shape(ca.one(), cb.one(), depth + 1);
    }
    case tbt_kind::Alternate_t: {
      const auto& x = a.alt_schemes();
      const auto& y = b.alt_schemes();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (x[i].node() != y[i].node() && !Types::generic_equal(x[i], y[i])) return false;
      return same_shape(a.alt_tbt(), b.alt_tbt(), depth + 1);
    }
  }
  return false;
}

// The views of a batch's keys read into cells once: where a view has the
// form of the first (a value, a value under a tag, or a tuple of these)
// and its values are of the first's kinds, its cells and their heads
// (Cmp_rows::head_of) stand for it, and two such views compare by them as
// Cmp_tab::cmp_tabment compares the views: place by place, the heads
// first, the cells themselves only where the heads tell nothing.
class view_cells {
 public:
  // The form and the kinds of cells of the first view.
  void learn(const Tabment& v) {
    form_ = v;
    uncoded_ = !same_order_form(v, v) || !key_values(v, values_);
    for (size_t k = 0; !uncoded_ && k < values_.size(); ++k) {
      const std::optional<Cmp_rows::cell_kind> c = Cmp_rows::kind_of(*values_[k]);
      if (c) kinds_.push_back(*c);
      else uncoded_ = true;
    }
    if (uncoded_) kinds_.clear();
    // A first view that is a row of tags of numbered names: views of the
    // same names by their numbers are read in place.
    form_nos_.clear();
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    if (!uncoded_ && v.tag_row_parts(elems, nos) && v.tuple().size() == kinds_.size() &&
        std::none_of(nos, nos + kinds_.size(), [](uint16_t n) { return n == 0; }))
      form_nos_.assign(nos, nos + kinds_.size());
    exact_.clear();
    for (const Cmp_rows::cell_kind k : kinds_) exact_.push_back(Cmp_rows::exact_heads(k) ? 1 : 0);
  }
  bool learnt() const { return form_.has_value(); }
  size_t width() const { return kinds_.size(); }

  // The cells and heads of the view v into out and heads, where v has the
  // form of the first view and its values are of the first view's kinds;
  // false otherwise. The cells read the values v holds.
  bool code(const Tabment& v, Cmp_rows::cell* out, uint64_t* heads) {
    if (uncoded_) return false;
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    if (!form_nos_.empty() && v.tag_row_parts(elems, nos) && v.tuple().size() == form_nos_.size() &&
        std::memcmp(nos, form_nos_.data(), form_nos_.size() * sizeof(uint16_t)) == 0) {
      // The tags of the first's names, each over a value of its cell's
      // kind: the first's form, its values of the first's kinds.
      for (size_t k = 0; k < kinds_.size(); ++k) {
        if (elems[k].kind() != tbt_kind::El_tab || !Cmp_rows::cell_of(elems[k].el(), kinds_[k], out[k])) return false;
        heads[k] = Cmp_rows::head_of(kinds_[k], out[k]);
      }
      return true;
    }
    if (v.node() != form_->node() && !same_order_form(*form_, v)) return false;
    if (!key_values(v, values_) || values_.size() != kinds_.size()) return false;
    for (size_t k = 0; k < kinds_.size(); ++k) {
      if (!Cmp_rows::cell_of(*values_[k], kinds_[k], out[k])) return false;
      heads[k] = Cmp_rows::head_of(kinds_[k], out[k]);
    }
    return true;
  }

  // -1, 0 or 1: two coded views, as Cmp_tab::cmp_tabment orders them.
  int cmp(const Cmp_rows::cell* a, const uint64_t* ha, const Cmp_rows::cell* b, const uint64_t* hb) const {
    for (size_t k = 0; k < kinds_.size(); ++k) {
      if (ha[k] != hb[k]) return ha[k] < hb[k] ? -1 : 1;
      if (exact_[k]) continue;
      if (const int c = Cmp_rows::cmp_cell(kinds_[k], a[k], b[k]); c != 0) return c;
    }
    return 0;
  }

 private:
  std::optional<Tabment> form_;  // the first view
  bool uncoded_ = false;         // whether the first view has no cells
  std::vector<Cmp_rows::cell_kind> kinds_;
  std::vector<uint8_t> exact_;   // whether equal heads of a place tell equal cells
  std::vector<uint16_t> form_nos_;  // the first's names' numbers, where it is such a row
  std::vector<const Types::value*> values_;
};

// A key's cells, read when first asked for, or when its element is made.
// A key whose element the index is likely to find (descends: false) is
// read only past its first comparison: such a row compares once, by its
// view.
class key_cells {
 public:
  key_cells(view_cells& vc, const Tabment& kview, Cmp_rows::cell* cells, uint64_t* heads, bool descends)
      : vc_(vc), kview_(kview), cells_(cells), heads_(heads), asked_(descends ? 1 : 0) {}
  // Whether the key has cells to compare by.
  bool coded() {
    if (asked_++ == 0) return false;
    return read();
  }
  // Whether the key has cells, read now if not yet.
  bool read() {
    if (state_ == unread) state_ = vc_.width() > 0 && vc_.code(kview_, cells_, heads_) ? has : none;
    return state_ == has;
  }

 private:
  enum { unread, has, none } state_ = unread;
  view_cells& vc_;
  const Tabment& kview_;
  Cmp_rows::cell* cells_;
  uint64_t* heads_;
  int asked_;
};

// The cells of a batch's nodes, node by node as they are added, where a
// node's view has them (view_cells), and those of the key being placed.
class coded_nodes {
 public:
  // Where the key kview goes in the shape (find_or_add): its node, whether
  // the node is new, and whether the key has cells. cmp(c) turns an order
  // of the key against a node's view (as Cmp_tab::cmp_tabment gives it) into
  // the shape's; by_views(j) orders the key against node j's view where
  // either has no cells. The first comparison (often the only one: the
  // index finds a key's element) takes the views; the key is read into
  // cells for a descent, once for all its comparisons.
  template <class Shape, class ByViews, class Cmp>
  std::tuple<int, bool, bool> place(Shape& shape, const Tabment& kview, ByViews&& by_views, Cmp&& cmp) {
    if (!cells_.learnt()) {
      cells_.learn(kview);
      kcells_.resize(cells_.width());
      kheads_.resize(cells_.width());
    }
    const size_t w = cells_.width();
    const std::optional<key_code> kh = key_hash(kview);
    key_cells kc(cells_, kview, kcells_.data(), kheads_.data(), !kh || shape.peek(kh->hash) < 0);
    const auto [i, fresh] = shape.find_or_add(kh, [&](int j) {
      const auto at = static_cast<size_t>(j);
      return cmp(coded_[at] && kc.coded()
                     ? cells_.cmp(kcells_.data(), kheads_.data(), ncells_.data() + at * w, nheads_.data() + at * w)
                     : by_views(at));
    });
    return {i, fresh, fresh && w > 0 && kc.read()};
  }

  // A new node with the key's cells where coded.
  void push(bool coded) {
    coded_.push_back(coded ? 1 : 0);
    if (cells_.width() == 0) return;
    ncells_.insert(ncells_.end(), kcells_.begin(), kcells_.end());
    nheads_.insert(nheads_.end(), kheads_.begin(), kheads_.end());
  }
  // Node i's cells read anew from its view v.
  void recode(size_t i, const Tabment& v) {
    const size_t w = cells_.width();
    if (w > 0) coded_[i] = cells_.code(v, ncells_.data() + i * w, nheads_.data() + i * w) ? 1 : 0;
  }
  // Whether node i has the key's cells.
  void set(size_t i, bool coded) { coded_[i] = coded ? 1 : 0; }
  void reserve(size_t n) { coded_.reserve(n); }

 private:
  view_cells cells_;
  std::vector<uint8_t> coded_;          // whether a node's view has cells
  std::vector<Cmp_rows::cell> ncells_;  // cells_.width() a node
  std::vector<uint64_t> nheads_;        // of those cells
  std::vector<Cmp_rows::cell> kcells_;  // the key's
  std::vector<uint64_t> kheads_;
};

// The set that a run of rows is placed into, kept as a mutable copy of the
// balanced tree the placements would build: the same comparisons, the same
// rebalancing, the same elements, but each element's injected parts are
// taken once when it is made instead of at every comparison, and no path of
// the tree is copied per row. result() builds the tree itself.
class set_batch {
 public:
  // Places a row whose key is k (its injected parts kview): an equal element
  // becomes into(element), otherwise into(k) is added and the tree rebalanced.
  // into(e, kept) sets kept where the injected parts of what it makes are
  // those of e (see agg_memo::agg_viewed_whole): the view is not taken again.
  template <class Into, class View>
  void add(const Tabment& kview, const Tabment& k, Into&& into, View&& view) {
    add_keyed(kview, [&k] { return k; }, into, view);
  }
  // add, where the key is made by key() only for a row that starts an element.
  template <class Key, class Into, class View>
  void add_keyed(const Tabment& kview, Key&& key, Into&& into, View&& view) {
    const auto [i, fresh, kcoded] = nodes_.place(
        shape_, kview, [&](size_t at) { return cmp_views(kview, views_[at]); }, [](int c) { return c; });
    if (!fresh) {
      update(static_cast<size_t>(i), into, view);
      return;
    }
    bool kept = false;
    Tabment e = into(key(), kept);
    if (kept) {
      views_.push_back(kview);
      elems_.push_back(std::move(e));
      nodes_.push(kcoded);
      return;
    }
    Tabment ev = view(e);
    // A view of the very parts of the key's holds the values its cells read.
    const bool same = same_view(kview, ev);
    if (!same) shape_.changed(kview, ev);
    views_.push_back(std::move(ev));
    elems_.push_back(std::move(e));
    nodes_.push(same && kcoded);
    if (!same) nodes_.recode(views_.size() - 1, views_.back());
  }

  // Room for n distinct rows (reserved, not yet touched).
  void reserve(size_t n) {
    shape_.reserve(n);
    elems_.reserve(n);
    views_.reserve(n);
    nodes_.reserve(n);
  }

  // The set y with the placed rows.
  Tabment result(const Tabment& y) const {
    return set_of_shape(y, shape_, [&](int i) { return elems_[static_cast<size_t>(i)]; });
  }

 private:
  // The element i replaced by into(element). Its place in the tree stays;
  // should its injected parts no longer hash and compare as before, the
  // index is given up. The element is handed over by move: the version the
  // batch held is read by into alone, so what this insertion made of it (a
  // list that every row of its key lengthens) is held once and grows in
  // place instead of being copied at every row.
  template <class Into, class View>
  void update(size_t i, Into& into, View& view) {
    bool kept = false;
    Tabment e = into(std::move(elems_[i]), kept);
    if (!kept) {
      Tabment ev = view(e);
      const bool same = same_view(views_[i], ev);
      if (!same) shape_.changed(views_[i], ev);
      views_[i] = std::move(ev);
      if (!same) nodes_.recode(i, views_[i]);
    }
    elems_[i] = std::move(e);
  }

 public:
  // Whether the view b is made of the very parts of a: the same node, or
  // tuples of the same length whose parts are the same nodes or tags of one
  // name around the same node. Such views hash and compare alike, so the
  // index need not be asked again. (A row's aggregate columns change its
  // element at every row; the injected parts of its view stay the nodes
  // they were.)
  static bool same_view(const Tabment& a, const Tabment& b) {
    if (a.node() == b.node()) return true;
    if (a.kind() != tbt_kind::Tuple_t || b.kind() != tbt_kind::Tuple_t) return same_part(a, b);
    const auto& x = a.tuple();
    const auto& y = b.tuple();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!same_part(x[i], y[i])) return false;
    return true;
  }

  // Cmp_tab::cmp_tabment of two views. Two rows of tags of the same names
  // (by their numbers) whose elements are single values compare as their
  // values do, member by member, the first that differs deciding: their
  // tags' names, compared only where the values are equal, are equal.
  static int cmp_views(const Tabment& a, const Tabment& b) {
    const Tabment* ea = nullptr;
    const Tabment* eb = nullptr;
    const uint16_t* na = nullptr;
    const uint16_t* nb = nullptr;
    if (a.node() != b.node() && a.tag_row_parts(ea, na) && b.tag_row_parts(eb, nb)) {
      const size_t n = a.tuple().size();
      if (n == b.tuple().size() && std::memcmp(na, nb, n * sizeof(uint16_t)) == 0) {
        size_t i = 0;
        for (; i < n; ++i) {
          if (ea[i].kind() != tbt_kind::El_tab || eb[i].kind() != tbt_kind::El_tab) break;
          if (ea[i].node() == eb[i].node()) continue;
          const int c = Cmp_tab::cmp_value(ea[i].el(), eb[i].el());
          if (c != 0) return c < 0 ? -1 : 1;
        }
        if (i == n) return 0;
      }
    }
    return Cmp_tab::cmp_tabment(a, b);
  }

  static bool same_part(const Tabment& a, const Tabment& b) {
    if (a.node() == b.node()) return true;
    if (a.kind() != tbt_kind::Tag0 || b.kind() != tbt_kind::Tag0) return false;
    if (a.tag_tbt().node() != b.tag_tbt().node()) return false;
    const uint16_t na = a.tag_name_no();
    const uint16_t nb = b.tag_name_no();
    if (na != 0 && nb != 0) return na == nb;
    return a.tag_name() == b.tag_name();
  }

 private:
  set_shape shape_;
  std::vector<Tabment> elems_;
  std::vector<Tabment> views_;
  coded_nodes nodes_;
};

// What an any-set makes of its element e (the source inserted into it)
// when the source's key is known, and of a new key k (the source inserted
// into it) with the source's rest: see ins_helper.
// The parts of the tuple t at the places at, in their order: the one part
// alone, or a tuple of them.
Tabment parts_at(const Tabment& t, const std::vector<uint32_t>& at) {
  const auto& row = t.tuple();
  if (at.size() == 1) return row[at.front()];
  std::vector<Tabment> parts;
  parts.reserve(at.size());
  for (uint32_t j : at) parts.push_back(row[j]);
  return Types::Tuple_t(std::move(parts));
}

Tabment anyset_known(Tabment e) { return ops::norm_t(Types::Tuple_t({std::move(e)})); }

// Which tag names are number-format tags, told once per numbered name.
class format_names {
 public:
  bool of(const Tabment& tag) {
    const uint16_t no = tag.tag_name_no();
    return no == 0 ? Types_util::is_format_tag(tag.tag_name()) : of_no(no, tag);
  }
  bool of_no(uint16_t no, const Tabment& tag) {
    if (by_no_.size() <= no) by_no_.resize(static_cast<size_t>(no) + 1, 0);
    uint8_t& f = by_no_[no];
    if (f == 0) f = Types_util::is_format_tag(tag.tag_name()) ? 2 : 1;
    return f == 2;
  }

 private:
  std::vector<uint8_t> by_no_;  // 0: not yet told, 1: no, 2: a format tag
};

// A value, or a value under a tag that is no number-format tag: a cell of
// a row of single values (Types_util::rows_of_single_values).
bool single_cell(const Tabment& x, format_names& f) {
  if (x.kind() == tbt_kind::El_tab) return true;
  return x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab && !f.of(x);
}

// Whether x is a row of single values: a cell, or a tuple of two or more.
bool value_row(const Tabment& x, format_names& f) {
  if (x.kind() != tbt_kind::Tuple_t) return single_cell(x, f);
  const auto& l = x.tuple();
  if (l.size() < 2) return false;
  // A row of tags holds its names' numbers and its elements in place.
  const Tabment* elems = nullptr;
  const uint16_t* nos = nullptr;
  if (x.tag_row_parts(elems, nos)) {
    for (size_t i = 0; i < l.size(); ++i) {
      if (elems[i].kind() != tbt_kind::El_tab) return false;
      if (nos[i] == 0 ? f.of(l[i]) : f.of_no(nos[i], l[i])) return false;
    }
    return true;
  }
  return std::all_of(l.begin(), l.end(), [&f](const Tabment& c) { return single_cell(c, f); });
}

bool value_row(const Tabment& x) {
  format_names f;
  return value_row(x, f);
}

// Whether the cell b has the form of the cell a (a cell of a row of single
// values): bare or under the same name, over a value of the same kind.
bool same_cell_form(const Tabment& a, const Tabment& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == tbt_kind::El_tab) return a.el().kind() == b.el().kind();
  const Tabment& vb = b.tag_tbt();
  if (vb.kind() != tbt_kind::El_tab || vb.el().kind() != a.tag_tbt().el().kind()) return false;
  const uint16_t na = a.tag_name_no();
  if (na != 0 && na == b.tag_name_no()) return true;
  return a.tag_name() == b.tag_name();
}

// Whether the row x has the form of first, a row of single values: what
// rows_of_single_values asks of every row against the first.
bool same_row_form(const Tabment& first, const Tabment& x) {
  if (first.kind() != tbt_kind::Tuple_t) return same_cell_form(first, x);
  if (x.kind() != tbt_kind::Tuple_t) return false;
  const auto& a = first.tuple();
  const auto& b = x.tuple();
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_cell_form(a[i], b[i])) return false;
  return true;
}

Tabment anyset_fresh(Tabment k, const Tabment& rest, const scheme& rest_scheme) {
  // The list of a group's rows notes that it holds rows of single values
  // where its one row is such a row: the walks over it then stop there.
  Tabment rows = value_row(rest) ? Types::Coll_t_known(Types::List, rest_scheme, Types::One_c(rest),
                                                        Types::coll_facts::value_rows)
                                 : Types::Coll_t(Types::List, rest_scheme, Types::One_c(rest));
  return ops::norm_t(Types::Tuple_t({std::move(k), std::move(rows)}));
}

Tabment anyset_fresh(Tabment k, const Tabment& rest) { return anyset_fresh(std::move(k), rest, Tab_tree::type_t(rest)); }

// The any-set that a run of rows is placed into, kept as set_batch keeps a
// set: a mutable copy of the tree the placements would build (the same
// comparisons, the same rebalancing, the same elements), each element's
// view (its injected parts under the scheme of the rows' ordering part,
// by which the any-set orders its elements) taken once when the element is
// made instead of at every comparison, and no path of the tree copied per
// row. An any-set puts larger keys to the left: its shape is that of a set
// under the reversed order. Views of the form of the first, a value, a
// value under a tag or a tuple of these whose values are of the first's
// kinds, are compared by their cells (as Cmp_rows compares them, in the
// Tabment order), the others as Tabments.
class anyset_batch {
 public:
  // Whether rows whose ordering part has the scheme sp may be placed here:
  // the elements' views are taken under one scheme.
  bool admits(const scheme& sp) {
    if (!sp_) {
      sp_ = sp;
      return true;
    }
    return sp_->node() == sp.node() || Types_util::equal_s(*sp_, sp);
  }

  // Places a row whose key has the view kview: the element of an equal
  // view becomes known(element, stand), otherwise fresh() is added and the
  // tree rebalanced. view(e, walk_as, walked) is the view of the element
  // made, or nothing where taking it fails: false then, and the batch takes
  // no further rows (the placements after it take that view when they
  // compare, or never). known sets stand where the element differs from
  // the one it was made of only by one more row of its list, and stand is
  // the element with that row alone listed; view then walks stand instead
  // of the element where the walk over the element before found nothing
  // (walked, which view sets for the element it is given).
  template <class Known, class Fresh, class View>
  bool add(const Tabment& kview, Known&& known, Fresh&& fresh, View&& view) {
    // Larger keys go left.
    const auto [i, isnew, kcoded] = nodes_.place(
        shape_, kview, [&](size_t at) { return Cmp_tab::cmp_tabment(kview, views_[at]); },
        [](int c) { return c > 0 ? -1 : (c < 0 ? 1 : 0); });
    if (!isnew) {
      const auto at = static_cast<size_t>(i);
      // The element is handed over by move: a list that the rows of its
      // key lengthen is held once and grows in place.
      std::optional<Tabment> stand;
      Tabment e = known(std::move(elems_[at]), stand);
      elems_[at] = std::move(e);
      bool walked = false;
      std::optional<Tabment> ev = view(elems_[at], walked_[at] != 0 && stand ? &*stand : nullptr, walked);
      walked_[at] = walked ? 1 : 0;
      if (!ev) return false;
      const bool same = set_batch::same_view(views_[at], *ev);
      if (!same) shape_.changed(views_[at], *ev);
      views_[at] = std::move(*ev);
      // The cells read the values the view holds.
      if (!same) nodes_.recode(at, views_[at]);
      return true;
    }
    elems_.push_back(fresh());
    bool walked = false;
    std::optional<Tabment> ev = view(elems_.back(), nullptr, walked);
    walked_.push_back(walked ? 1 : 0);
    nodes_.push(false);
    if (!ev) {
      views_.emplace_back();
      return false;
    }
    const bool same = set_batch::same_view(kview, *ev);
    if (!same) shape_.changed(kview, *ev);
    views_.push_back(std::move(*ev));
    // Where the view is made of the key's very parts, it holds the values
    // the key's cells read; else they are read from it.
    if (same) nodes_.set(views_.size() - 1, kcoded);
    else nodes_.recode(views_.size() - 1, views_.back());
    return true;
  }

  void reserve(size_t n) {
    shape_.reserve(n);
    elems_.reserve(n);
    views_.reserve(n);
    walked_.reserve(n);
    nodes_.reserve(n);
  }

  // The any-set y with the placed rows; the batch is done with.
  Tabment result(const Tabment& y) {
    return set_of_shape(y, shape_, [&](int i) { return std::move(elems_[static_cast<size_t>(i)]); });
  }

 private:
  std::optional<scheme> sp_;
  set_shape shape_;
  std::vector<Tabment> elems_;
  std::vector<Tabment> views_;
  // Whether the walk of the view over the element (at_comp_st_checks) went
  // through it all and found nothing.
  std::vector<uint8_t> walked_;
  coded_nodes nodes_;
};

// The rows that a fresh descending set (Set_minus) or bag (Bag_minus)
// takes, placed as place_descending places them one by one, without
// copying the list at every row. While the keys have one form, the list
// that the placements build is in descending order, so each row's place is
// the one its key has in that order: an equal element of a set takes the
// row in, a bag puts the new element before the equal ones. The elements
// are kept with the key each was placed by and ordered once at the end.
// Keys that are a value, a value under a tag or a tuple of these, each
// place of the first key's kind, are compared by their cells (as
// Cmp_rows compares them, in the Tabment order), the others as Tabments.
class minus_batch {
 public:
  explicit minus_batch(collsym c) : set_(c == collsym::Set_minus), index_(by_key{this}) {}
  minus_batch(const minus_batch&) = delete;
  minus_batch& operator=(const minus_batch&) = delete;

  // Whether a row of this key may be placed here: its key has the form of
  // the keys before it.
  bool admits(const Tabment& kview) {
    if (!form_) {
      if (!same_order_form(kview, kview)) return false;
      form_ = kview;
      code_kinds(kview);
      return true;
    }
    return same_order_form(*form_, kview);
  }

  // admits, for the view of a key of the occupation's plan number plan:
  // the keys of one plan are the row's tags of the same names at the same
  // places over values of the same kinds, so the answer for one of them
  // holds for every other (where no value is a ratio, whose order class
  // its denominator tells).
  bool admits_planned(const Tabment& kview, uint64_t plan) {
    if (plan != 0 && plan == admitted_plan_) return true;
    if (!admits(kview)) return false;
    std::vector<const Types::value*> vs;
    if (key_values(kview, vs) &&
        std::none_of(vs.begin(), vs.end(), [](const Types::value* v) { return v->kind() == Types::value_kind::Ratio_v; }))
      admitted_plan_ = plan;
    return true;
  }

  // Places a row whose key is k (its injected parts kview, admitted): an
  // equal element of a set becomes into(element), otherwise into(k) is
  // added. False when the element's injected parts no longer have its key's
  // form and order: it stays at its place, and the rows after it go to
  // place one by one.
  // key() makes the key, asked only for a row that starts an element.
  // into(e, kept) sets kept where the injected parts of what it makes are
  // those of e, the very nodes in the same places: an element's view that
  // kept its key's form and order before keeps them, and is not taken again.
  template <class Key, class Into, class View>
  bool add(const Tabment& kview, Key&& key, Into&& into, View&& view) {
    const uint32_t n = static_cast<uint32_t>(keys_.size());
    push_key(kview);
    bool kept = false;
    if (set_) {
      if (const std::optional<uint32_t> i = find_or_index(n)) {
        pop_key();
        Tabment e = into(std::move(elems_[*i]), kept);
        if (kept) {
          elems_[*i] = std::move(e);
          return true;
        }
        const Tabment ev = view(e);
        elems_[*i] = std::move(e);
        return keeps(keys_[*i], ev);
      }
    }
    Tabment e = into(key(), kept);
    const Tabment ev = view(e);
    elems_.push_back(std::move(e));
    return keeps(kview, ev);
  }

  void reserve(size_t n) {
    keys_.reserve(n);
    elems_.reserve(n);
    coded_.reserve(n);
    hashes_.reserve(n);
    cells_.reserve(n * kinds_.size());
  }

  // The collection y with the placed rows, descending; of equal elements
  // of a bag the one placed last comes first.
  Tabment result(const Tabment& y) const {
    if (elems_.empty()) return y;
    std::vector<Tabment> l;
    l.reserve(elems_.size());
    if (set_ && ordered_) {
      for (auto it = index_.rbegin(); it != index_.rend(); ++it) l.push_back(elems_[*it]);
    } else if (const std::optional<std::vector<uint32_t>> up = Cmp_rows::ordered_rows(keys_, false)) {
      // Ascending, equal keys by the order they came in: read backwards.
      for (auto it = up->rbegin(); it != up->rend(); ++it) l.push_back(elems_[*it]);
    } else {
      std::vector<uint32_t> order(elems_.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
      std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = cmp(a, b);
        return c != 0 ? c > 0 : a > b;
      });
      for (const uint32_t i : order) l.push_back(elems_[i]);
    }
    return Types::Coll_t(y.coll_sym(), y.coll_scheme(), Types_util::tablist_to_tabcontainer(std::move(l)));
  }

 private:
  bool keeps(const Tabment& key, const Tabment& ev) const {
    return ev.node() == key.node() || (same_order_form(key, ev) && Cmp_tab::cmp_tabment(key, ev) == 0);
  }

  // The kinds of cells the first key gives, where it has cells.
  void code_kinds(const Tabment& first) {
    std::vector<const Types::value*> vs;
    if (!key_values(first, vs)) return;
    std::vector<Cmp_rows::cell_kind> kinds;
    for (const Types::value* v : vs) {
      const std::optional<Cmp_rows::cell_kind> k = Cmp_rows::kind_of(*v);
      if (!k) return;
      kinds.push_back(*k);
    }
    kinds_ = std::move(kinds);
  }

  void push_key(const Tabment& kview) {
    keys_.push_back(kview);
    const size_t w = kinds_.size();
    bool coded = w > 0 && key_values(kview, values_) && values_.size() == w;
    cells_.resize(cells_.size() + w);
    Cmp_rows::cell* out = cells_.data() + cells_.size() - w;
    uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (size_t i = 0; coded && i < w; ++i) {
      coded = Cmp_rows::cell_of(*values_[i], kinds_[i], out[i]);
      if (coded) h = (h ^ Cmp_rows::hash_cell(kinds_[i], out[i])) * 0xff51afd7ed558ccdULL;
    }
    coded_.push_back(coded);
    hashes_.push_back(h ^ (h >> 29));
  }

  void pop_key() {
    keys_.pop_back();
    coded_.pop_back();
    hashes_.pop_back();
    cells_.resize(cells_.size() - kinds_.size());
  }

  // The key equal to key n (the last one pushed), if any; else key n is
  // indexed. While every key has cells the keys are found by a hash of
  // them; from the first key without cells on, by their order.
  std::optional<uint32_t> find_or_index(uint32_t n) {
    if (!ordered_ && !coded_[n]) {
      ordered_ = true;
      slots_ = {};
      for (uint32_t i = 0; i < n; ++i) index_.insert(i);
    }
    if (ordered_) {
      const auto [it, fresh] = index_.insert(n);
      return fresh ? std::nullopt : std::optional<uint32_t>(*it);
    }
    if (2 * (static_cast<size_t>(n) + 1) > slots_.size()) {
      slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
      for (uint32_t i = 0; i < n; ++i) slot_of(i) = i + 1;
    }
    uint32_t& slot = slot_of(n);
    if (slot != 0) return slot - 1;
    slot = n + 1;
    return std::nullopt;
  }

  // The slot of key i's hash that holds key i or a key equal to it, or the
  // empty slot where it would go.
  uint32_t& slot_of(uint32_t i) {
    const size_t mask = slots_.size() - 1;
    for (size_t s = hashes_[i] & mask;; s = (s + 1) & mask) {
      uint32_t& v = slots_[s];
      if (v == 0 || (hashes_[v - 1] == hashes_[i] && cmp(v - 1, i) == 0)) return v;
    }
  }

  // The keys i and j in the Tabment order.
  int cmp(uint32_t i, uint32_t j) const {
    if (coded_[i] && coded_[j]) {
      const size_t w = kinds_.size();
      return Cmp_rows::cmp_cells(kinds_.data(), &cells_[i * w], &cells_[j * w], w);
    }
    return Cmp_tab::cmp_tabment(keys_[i], keys_[j]);
  }

  struct by_key {
    const minus_batch* b;
    bool operator()(uint32_t i, uint32_t j) const { return b->cmp(i, j) < 0; }
  };

  bool set_;
  std::optional<Tabment> form_;
  uint64_t admitted_plan_ = 0;  // see admits_planned
  std::vector<Tabment> keys_;   // the key each element was placed by
  std::vector<Tabment> elems_;  // in the order they were added
  std::vector<Cmp_rows::cell_kind> kinds_;  // of the first key's cells, if it has cells
  std::vector<Cmp_rows::cell> cells_;       // kinds_.size() a key
  std::vector<uint8_t> coded_;              // whether a key's cells are of kinds_
  std::vector<uint64_t> hashes_;            // of a key's cells
  std::vector<const Types::value*> values_;
  bool ordered_ = false;                   // whether a set's keys are found by index_
  std::vector<uint32_t> slots_;            // a set's keys by hash (key number + 1), while not ordered_
  std::set<uint32_t, by_key> index_;       // a set's keys in order, once ordered_
};

// The elements that an insertion put before a list one at a time (a
// descending list takes each new element first, an any-collection each new
// pair, and a descending set or bag a greater key), in the order they came,
// and the contents the first of them went before. The version of the list
// with n of them reads the first n: a later version only adds behind them,
// so the versions share one store and the list is not copied at every row.
struct prepends {
  std::vector<Tabment> added;
  tabc before;
  int64_t before_count = 0;  // the elements of before
};

// A version of such a list, its elements made when first read: the first n
// added, the newest first, then the contents they went before.
class prepended_list final : public Types::Lazy_list {
 public:
  prepended_list(std::shared_ptr<const prepends> store, size_t n) : store_(std::move(store)), n_(n) {}

  std::vector<Tabment> make() override {
    const prepends& s = *store_;
    std::vector<Tabment> out;
    out.reserve(n_ + static_cast<size_t>(s.before_count));
    for (size_t i = n_; i-- > 0;) out.push_back(s.added[i]);
    switch (s.before.kind()) {
      case tabc_kind::Empty_c:
      case tabc_kind::Tree_c: break;  // a tree is never prepended to here
      case tabc_kind::One_c: out.push_back(s.before.one()); break;
      case tabc_kind::List_c: {
        const std::vector<Tabment>& l = s.before.list().elems;
        out.insert(out.end(), l.begin(), l.end());
        break;
      }
    }
    return out;
  }

 private:
  std::shared_ptr<const prepends> store_;
  size_t n_;
};

// A descending set or bag that an insertion places keys into out of
// order, kept ordered by the injected parts of its elements (each taken
// once, when the element is placed) instead of as a list scanned and
// copied at every row. Every key in it has one form, so the order is total
// and a key's place is the one place_descending finds: before the first
// element that is not greater. Of equal elements of a bag the newest comes
// first. It is changed in place: only its latest version reads it, and a
// version that another may still read is made before the store changes.
struct ordered_store {
  struct later {  // the descending order of injected parts
    bool operator()(const Tabment& a, const Tabment& b) const { return Cmp_tab::cmp_tabment(a, b) > 0; }
  };
  std::multimap<Tabment, Tabment, later> elems;  // by injected parts
  Tabment form;                                  // a key of the form every key has
  uint64_t stamp = 0;                            // changes made so far
};

// The latest version of such a set or bag, its elements made when first
// read, while the store is as that version left it.
class ordered_list final : public Types::Lazy_list {
 public:
  ordered_list(std::shared_ptr<const ordered_store> store) : store_(std::move(store)), stamp_(store_->stamp) {}

  std::vector<Tabment> make() override {
    if (store_->stamp != stamp_) Types::assert_failure("core/stroke/insert");
    std::vector<Tabment> out;
    out.reserve(store_->elems.size());
    for (const auto& [view, e] : store_->elems) out.push_back(e);
    return out;
  }

 private:
  std::shared_ptr<const ordered_store> store_;
  uint64_t stamp_;
};

// What an any-set takes of a row apart from its key: the row without the
// target's names (the rest that its groups list) and the scheme of the
// row's part that orders the groups. For a row of tags of single values
// both keep a tag or drop it by the tag's name and the kind of its value
// alone (the untagging keeps a tag of a single value as it is), so the
// scheme is that of every row of the form, and the rest of the first row
// is told as the places of the row it keeps and taken the same way from
// every later row of that form.
class anyset_parts {
 public:
  // The rest of x and the ordering part's scheme from the plan of its
  // form; false where there is none.
  bool take(row_form& rows, const Tabment& x, Tabment& rest, scheme& sp) const {
    if (!planned_ || generation_ != rows.generation() || !rows.fits(x)) return false;
    rest = rest_.of(x);
    sp = sp_;
    return true;
  }

  // Plans from what the general way gave for x, where x is a row of tags
  // of single values and its rest is made of its places.
  void plan(row_form& rows, const Tabment& x, const Tabment& rest, const scheme& sp) {
    if (refused_ >= 16) {
      planned_ = false;
      return;
    }
    // A row that is no row of cells leaves the plan as it is, and is no
    // refusal.
    if (!rows.hold(x)) return;
    planned_ = false;
    if (!rest_.learn(x, rest)) {
      ++refused_;
      return;
    }
    generation_ = rows.generation();
    sp_ = sp;
    planned_ = true;
  }

 private:
  // A part as places of the row: nothing, the row itself, or the row's tags
  // at these places in their order (one alone, or a tuple of them).
  struct places {
    enum class kind { none, whole, some } k = kind::none;
    std::vector<uint32_t> at;

    Tabment of(const Tabment& x) const {
      switch (k) {
        case kind::none: return Types::Empty_t;
        case kind::whole: return x;
        case kind::some: break;
      }
      return parts_at(x, at);
    }

    // Finds the places of part in x; false where part is not made of them,
    // or made again of them it would not be the same.
    bool learn(const Tabment& x, const Tabment& part) {
      at.clear();
      if (part.kind() == tbt_kind::Empty_t) {
        k = kind::none;
        return true;
      }
      if (part.node() == x.node()) {
        k = kind::whole;
        return true;
      }
      k = kind::some;
      std::vector<const Tabment*> parts;
      if (part.kind() == tbt_kind::Tag0) {
        parts.push_back(&part);
      } else if (part.kind() == tbt_kind::Tuple_t && part.tuple().size() >= 2) {
        for (const Tabment& c : part.tuple()) parts.push_back(&c);
      } else {
        return false;
      }
      const auto& row = x.tuple();
      size_t next = 0;
      for (const Tabment* c : parts) {
        while (next < row.size() && !same_cell(row[next], *c)) ++next;
        if (next == row.size()) return false;
        at.push_back(static_cast<uint32_t>(next++));
      }
      const Tabment again = of(x);
      return again.kind() == part.kind() && Cmp_tab::cmp_tabment(again, part) == 0 &&
             (part.kind() != tbt_kind::Tuple_t || again.tuple().size() == part.tuple().size());
    }

    static bool same_cell(const Tabment& a, const Tabment& b) {
      if (a.node() == b.node()) return true;
      if (a.kind() != tbt_kind::Tag0 || b.kind() != tbt_kind::Tag0) return false;
      const uint16_t na = a.tag_name_no();
      const uint16_t nb = b.tag_name_no();
      if (na != 0 && nb != 0 ? na != nb : a.tag_name() != b.tag_name()) return false;
      const Tabment& va = a.tag_tbt();
      const Tabment& vb = b.tag_tbt();
      return va.kind() == tbt_kind::El_tab && vb.kind() == tbt_kind::El_tab &&
             va.el().kind() == vb.el().kind() && Cmp_tab::cmp_tabment(va, vb) == 0;
    }
  };

  places rest_;
  scheme sp_;
  uint64_t generation_ = 0;
  bool planned_ = false;
  int refused_ = 0;
};

class inserter {
 public:
  inserter(const par& p, const dtd& d, const Tabment& source)
      : p_(p), d_(d), source_(source), agg_(rows_), occupy_(rows_), place_keys_(rows_) {}

  // The set y is read later only through its elements in order: while the
  // rows go into y itself (not into a version of it that rows before them
  // made, nor into a set inside it), the grouping need not follow the shape
  // of its tree.
  void ordered_later(const Tabment& y) { ordered_top_ = y.node(); }
  // The set that the grouping made in the order the ordering gives, if any.
  const Types::Tbt_node* in_order() const { return in_order_; }

  // The lists this insertion prepended to, made: what the insertion hands
  // on holds its lists made, as a list built by copies would be.
  void finish() {
    for (auto& [node, v] : prepended_) (void)v.version.coll_contents().list();
    prepended_.clear();
    for (auto& [node, v] : ordered_) (void)v.version.coll_contents().list();
    ordered_.clear();
  }

  // The target is taken by value and handed on by move: every version of
  // it is read once, by the step that makes the next one, so a version that
  // this insertion made is held by that step alone and may grow in place
  // (see append).
  Tabment ins(const Tabment& x, Tabment y, int depth) {
    bool kept = false;
    return ins_viewed(x, std::move(y), depth, kept);
  }

  // ins, setting kept where the result's injected parts (at_comp_tt) are
  // those of y: the very nodes, in the same places.
  Tabment ins_viewed(const Tabment& x, Tabment y, int depth, bool& kept) {
    kept = false;
    Types::check_depth(depth, "insert");
    // Taking the source apart.
    if (taken_apart(x)) {
      for (const Tabment& xi : x.tuple()) y = ins(xi, std::move(y), depth + 1);
      return y;
    }
    if (x.kind() == tbt_kind::Coll_t && !is_inj_coll(p_, x.coll_sym(), x.coll_scheme()))
      return ins_all(x.coll_contents(), std::move(y), depth);
    // Merging aggregate columns.
    // y is this step's own handle: a group's running values held here
    // alone are merged in place.
    if (std::optional<Tabment> r = agg_.agg_viewed_whole(p_, y, x, &kept, true)) return std::move(*r);
    if (Cmp_tab::cmp_tabment(at_agg_comp_tt(p_, y), y) == 0) return agg_.agg(p_, y, x);
    // Entering the target.
    switch (y.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return y;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        const size_t n = y.tuple().size();
        l.reserve(n);
        // A tuple held here alone hands its parts on by move: a list among
        // them that this insertion made is then held once and grows in place.
        Types::Tuple_node* const alone = sole_tuple(y);
        for (size_t i = 0; i < n; ++i)
          l.push_back(ins(x, alone ? std::move(alone->members()[i]) : y.tuple()[i], depth + 1));
        return Types::Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t:
        return Types::Alternate_t(y.alt_schemes(), ins(x, y.alt_tbt(), depth + 1));
      case tbt_kind::Tag0: return Types::Tag0(y.tag_name(), ins(x, y.tag_tbt(), depth + 1));
      case tbt_kind::Coll_t: return place(x, std::move(y), depth);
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
  // The answer depends on the row's form alone, so a row of cells of the
  // form of the last row of cells asked about gets that row's answer.
  bool taken_apart(const Tabment& x) {
    if (x.kind() != tbt_kind::Tuple_t) return false;
    if (x.node() != apart_of_.node()) {
      if (apart_generation_ == rows_.generation() && rows_.fits(x)) {
        apart_ = apart_of_form_;
      } else if (apart_shape_generation_ == rows_.shape_generation() && rows_.fits_shape(x)) {
        // A row of the shape of the last such row told here has its answer.
        apart_ = apart_of_shape_;
      } else {
        // A row of the shape of the last row told here (nested parts
        // included) has its answer.
        if (apart_shaped_ && same_shape(apart_shape_, x)) {
          apart_ = apart_shape_answer_;
        } else {
          apart_ = at_agg_comp_st(p_, x).kind() == tbt_kind::Empty_t;
          apart_shape_ = x;
          apart_shape_answer_ = apart_;
          apart_shaped_ = true;
        }
        if (rows_.hold(x)) {
          apart_of_form_ = apart_;
          apart_generation_ = rows_.generation();
        } else if (rows_.hold_shape(x)) {
          apart_of_shape_ = apart_;
          apart_shape_generation_ = rows_.shape_generation();
        }
      }
      apart_of_ = x;
    }
    return apart_;
  }

  // The elements of a source collection inserted one after the other. Into
  // a fresh set the rows go through a set_batch while each of them would be
  // placed into the set directly; the first row that would not (it is taken
  // apart, lengthened, ...) ends the batch, and it and the rows after it are
  // inserted one by one into the set built so far.
  Tabment ins_all(const tabc& rows, Tabment y, int depth) {
    if (minus_batchable(y)) return ins_all_minus(rows, std::move(y), depth);
    if (anyset_batchable(y)) return ins_all_anyset(rows, std::move(y), depth);
    if (!batchable(y))
      return Types_util::tabc_fold_left(
          [&](Tabment acc, const Tabment& xi) {
            Run_limits::safe_point();
            return ins(xi, std::move(acc), depth + 1);
          },
          std::move(y), rows);
    Types::check_depth(depth + 1, "insert");
    // The walk of the row-by-row insertion goes four levels below the rows;
    // the grouping does not, so it stays where no depth check can speak.
    constexpr int unchecked = 256;  // check_depth looks at nothing up to here
    if (depth + 4 <= unchecked) {
      if (std::optional<Tabment> r = atoms_into_set(p_, rows, y)) return std::move(*r);
      const bool ordered_later = ordered_top_ != nullptr && y.node() == ordered_top_;
      bool in_order = false;
      if (std::optional<Tabment> r = group_rows(p_, rows, y, ordered_later, &in_order)) {
        if (in_order) in_order_ = r->node();
        return std::move(*r);
      }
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
          return ins(xi, std::move(acc), depth + 1);
        },
        y, rows);
    return batching ? b.result(y) : acc;
  }

  // The rows into a fresh collection y through the batch b while place_row
  // (b, row, more) takes each of them; the rows after the first it does not
  // take are inserted one by one into the collection built so far.
  template <class Batch, class PlaceRow>
  Tabment ins_all_batched(Batch& b, PlaceRow&& place_row, const tabc& rows, Tabment y, int depth) {
    b.reserve(static_cast<size_t>(std::max<int64_t>(Cmp_tab::tabc_len(rows), 0)));
    bool batching = true;
    Tabment acc = Types_util::tabc_fold_left(
        [&](Tabment acc, const Tabment& xi) {
          Run_limits::safe_point();
          if (batching) {
            bool more = true;
            if (place_row(b, xi, more)) {
              if (more) return acc;
              batching = false;
              return b.result(y);
            }
            batching = false;
            acc = b.result(y);
          }
          return ins(xi, std::move(acc), depth + 1);
        },
        y, rows);
    return batching ? b.result(y) : acc;
  }

  // The rows into a fresh descending set or bag: through a minus_batch
  // while each of them would be placed into it directly and the order of
  // the keys holds.
  Tabment ins_all_minus(const tabc& rows, Tabment y, int depth) {
    Types::check_depth(depth + 1, "insert");
    minus_batch b(y.coll_sym());
    const scheme sy = y.coll_scheme();
    return ins_all_batched(
        b, [&](minus_batch& mb, const Tabment& xi, bool& more) { return minus_row(mb, xi, sy, depth + 1, more); },
        rows, std::move(y), depth);
  }

  // The rows into a fresh any-set: through an anyset_batch while each of
  // them would be placed into it directly under the ordering scheme of the
  // first.
  Tabment ins_all_anyset(const tabc& rows, Tabment y, int depth) {
    anyset_batch b;
    const scheme sy = y.coll_scheme();
    return ins_all_batched(
        b, [&](anyset_batch& ab, const Tabment& xi, bool& more) { return anyset_row(ab, xi, sy, depth + 1, more); },
        rows, std::move(y), depth);
  }

  // A fresh any-set that is no aggregate part: the rows go straight to
  // place, as for batchable.
  bool anyset_batchable(const Tabment& y) const {
    if (y.kind() != tbt_kind::Coll_t || y.coll_sym() != collsym::AnySet) return false;
    if (y.coll_contents().kind() != tabc_kind::Empty_c) return false;
    if (is_inj_coll(p_, y.coll_sym(), y.coll_scheme())) return false;
    return at_agg_comp_tt(p_, y).kind() == tbt_kind::Empty_t;
  }

  // The row x placed into the batch as place and place_anyset would put it
  // into the any-set, with the same calls in the same order, or false (and
  // the batch untouched) when place would not take it directly, its
  // ordering part has another scheme, or its key's view cannot be taken
  // (the placement takes it only when it compares). more: whether the
  // batch may take further rows.
  bool anyset_row(anyset_batch& b, const Tabment& x, const scheme& s, int depth, bool& more) {
    Types::check_depth(depth, "insert");
    if (taken_apart(x)) return false;
    if (x.kind() == tbt_kind::Coll_t && !is_inj_coll(p_, x.coll_sym(), x.coll_scheme())) return false;
    bool walked = false;
    if (rows_misfit(x, s, walked)) return false;
    occupy_memo::key_facts kf;
    const Tabment k = occupy_.occupy(p_, d_, x, s, &kf, walked);
    if (kf.known ? !kf.fits : !has_scheme(k, s)) return false;
    Tabment rest0;
    scheme sp;
    anyset_rest(x, rest0, sp);
    if (!b.admits(sp)) return false;
    std::optional<Tabment> kview;
    if (kf.known && kview_plan_ == occupy_.plan_number() && kview_sp_.node() == sp.node()) {
      kview = kf.view;
    } else {
      bool whole = false;
      kview = anyset_view(k, sp, &whole);
      if (!kview) return false;
      // occupy gives the key itself: so it does for every key of the
      // plan (a key of the row's tags by their names and kinds, under one
      // scheme), whose view the plan tells.
      if (kf.known && whole) {
        kview_plan_ = occupy_.plan_number();
        kview_sp_ = sp;
      }
    }
    more = b.add(
        *kview,
        [&](Tabment e, std::optional<Tabment>& stand) { return known_element(x, std::move(e), depth + 1, stand); },
        [&] {
          // The rest is listed only by a row that starts an element.
          const Tabment r = elim_empty_S1_from_tup(rest0);
          return fresh_element(ins(x, k, depth + 1), r);
        },
        [&](const Tabment& e, const Tabment* walk_as, bool& walked) { return element_view(e, sp, walk_as, walked); });
    return true;
  }

  // A list's contents as the last append found them: the list node, or
  // the node of the one element, and the count.
  struct list_mark {
    const void* id = nullptr;
    int64_t count = -1;
  };
  static list_mark mark_of(const tabc& c) {
    if (c.kind() == tabc_kind::One_c) return {c.one().node(), 1};
    if (c.kind() == tabc_kind::List_c) return {list_node(c.list()), c.list().count};
    return {};
  }

  // anyset_known(ins(x, e)) for an element e of an any-set, which is normal
  // (every element the batch holds was made normal). Where the insertion
  // did nothing but append one row to the list that is e's last part (the
  // one append of the insertion took that very list), the elements listed
  // before are normal as they were, so the element is normal where the
  // stand-in, the element with its new row alone listed, is: the stand-in
  // is set then, and the element comes back as it is, without a walk over
  // the rows of its list.
  Tabment known_element(const Tabment& x, Tabment e, int depth, std::optional<Tabment>& stand) {
    list_mark before;
    size_t parts = 0;
    if (e.kind() == tbt_kind::Tuple_t && e.tuple().size() >= 2) {
      const Tabment& l = e.tuple().back();
      parts = e.tuple().size();
      // A list that notes its rows as rows of single values is kept as it
      // stands by the normal form, and ends the walk: nothing to spare.
      if (l.kind() == tbt_kind::Coll_t && l.coll_sym() == collsym::List &&
          !l.coll_knows(Types::coll_facts::value_rows))
        before = mark_of(l.coll_contents());
    }
    if (before.id == nullptr) return anyset_known(ins(x, std::move(e), depth));
    appends_ = 0;
    Tabment r = ins(x, std::move(e), depth);
    if (appends_ != 1 || last_append_in_.id != before.id ||
        last_append_in_.count != before.count || r.kind() != tbt_kind::Tuple_t || r.tuple().size() != parts)
      return anyset_known(std::move(r));
    const Tabment& l = r.tuple().back();
    if (l.kind() != tbt_kind::Coll_t || l.coll_sym() != collsym::List) return anyset_known(std::move(r));
    const list_mark after = mark_of(l.coll_contents());
    if (after.id != last_append_out_ || after.count != before.count + 1 ||
        l.coll_contents().kind() != tabc_kind::List_c)
      return anyset_known(std::move(r));
    std::vector<Tabment> sp;
    sp.reserve(parts);
    for (size_t i = 0; i + 1 < parts; ++i) sp.push_back(r.tuple()[i]);
    sp.push_back(Types::Coll_t(collsym::List, l.coll_scheme(), Types::One_c(l.coll_contents().list().elems.back())));
    Tabment s = Types::Tuple_t(std::move(sp));
    const Tabment n = anyset_known(s);
    if (n.node() == s.node()) {
      stand = std::move(s);
      return r;
    }
    // The normal form made the list anew under its scheme's normal form, its
    // row kept, and kept the other parts: so it makes the element's, over
    // the rows of its list, where the list does not note them as rows of
    // single values (which the normal form keeps as they stand).
    const Tabment& nl = n.kind() == tbt_kind::Tuple_t ? n.tuple().back() : n;
    const Tabment& sl = s.tuple().back();
    if (l.coll_knows(Types::coll_facts::value_rows) || n.kind() != tbt_kind::Tuple_t || n.tuple().size() != parts ||
        nl.kind() != tbt_kind::Coll_t || nl.coll_sym() != collsym::List ||
        nl.coll_contents().kind() != tabc_kind::One_c || nl.coll_contents().one().node() != sl.coll_contents().one().node())
      return anyset_known(std::move(r));
    for (size_t i = 0; i + 1 < parts; ++i)
      if (n.tuple()[i].node() != s.tuple()[i].node()) return anyset_known(std::move(r));
    std::vector<Tabment> np;
    np.reserve(parts);
    for (size_t i = 0; i + 1 < parts; ++i) np.push_back(r.tuple()[i]);
    np.push_back(Types::Coll_t(collsym::List, nl.coll_scheme(), l.coll_contents()));
    stand = std::move(s);
    return Types::Tuple_t(std::move(np));
  }

  // The view of an any-set's element e, as anyset_view takes it. An element
  // that is a tuple of tags over single values and of collections (its key
  // parts and the list of its rows) is viewed as occupy and at_comp_tt look
  // at such parts: by the tags' names and the kinds of their values, and
  // by the collections' symbols and schemes alone. So where the view of
  // one element is made of some of its own parts, the view of an element
  // of that form under the same scheme is made of its parts at the same
  // places; the walk of the view's depth checks is made all the same.
  // walk_as (when given) is walked instead of e: it walks alike (see
  // known_element). walked is set where the walk over e went through it all
  // and found nothing.
  std::optional<Tabment> element_view(const Tabment& e, const scheme& sp, const Tabment* walk_as, bool& walked) {
    walked = false;
    if (eplan_.planned && eplan_.sp.node() == sp.node() && eplan_.fits(e)) {
      // A tuple of cells and of lists known to hold rows of single values
      // is walked two levels deep, and the walk stops at each of them.
      if (!cells_and_rows(e)) {
        try {
          walked = at_comp_st_checks(p_, walk_as != nullptr ? *walk_as : e);
        } catch (const Velk::Exn&) {
          return std::nullopt;
        }
      } else {
        walked = true;
      }
      return eplan_.view(e);
    }
    std::optional<Tabment> v = anyset_view(e, sp);
    if (v) eplan_.learn(e, *v, sp);
    return v;
  }

  // Whether e is a tuple of cells (values, values under tags) and of
  // collections that note rows of single values.
  static bool cells_and_rows(const Tabment& e) {
    if (e.kind() != tbt_kind::Tuple_t) return false;
    for (const Tabment& c : e.tuple()) {
      if (c.kind() == tbt_kind::Coll_t) {
        if (!c.coll_knows(Types::coll_facts::value_rows)) return false;
      } else if (c.kind() != tbt_kind::El_tab &&
                 (c.kind() != tbt_kind::Tag0 || c.tag_tbt().kind() != tbt_kind::El_tab)) {
        return false;
      }
    }
    return true;
  }

  // anyset_fresh(k, r): where the key and the rest are rows of single
  // values, both normal as they stand, the normal form is made directly:
  // the key's parts (or the key) followed by the list of the rest under the
  // normal form of its scheme, as the normalisation splices them.
  Tabment fresh_element(Tabment k, const Tabment& r) {
    const scheme& rs = rest_scheme(r);
    if (!value_row(k, format_names_) || !value_row(r, format_names_)) return anyset_fresh(std::move(k), r, rs);
    if (normal_rest_of_.node() != rs.node()) {
      normal_rest_ = Scheme_util::normal_s(rs);
      normal_rest_of_ = rs;
    }
    Tabment rows = Types::Coll_t_known(Types::List, normal_rest_, Types::One_c(r), Types::coll_facts::value_rows);
    std::vector<Tabment> parts;
    if (k.kind() == tbt_kind::Tuple_t) {
      parts.reserve(k.tuple().size() + 1);
      for (const Tabment& c : k.tuple()) parts.push_back(c);
    } else {
      parts.push_back(std::move(k));
    }
    parts.push_back(std::move(rows));
    return Types::Tuple_t(std::move(parts));
  }

  // Tab_tree::type_t(r) of a rest r: a tuple of tags has the scheme of
  // their names alone (a tag's is its name), the one of the last such rest
  // of the same names.
  scheme rest_scheme(const Tabment& r) {
    const bool tags = r.kind() == tbt_kind::Tuple_t &&
                      std::all_of(r.tuple().begin(), r.tuple().end(),
                                  [](const Tabment& c) { return c.kind() == tbt_kind::Tag0; });
    if (!tags) return Tab_tree::type_t(r);
    const auto& l = r.tuple();
    bool same = rest_names_.size() == l.size() && !rest_names_.empty();
    for (size_t i = 0; same && i < l.size(); ++i) {
      const uint16_t no = l[i].tag_name_no();
      same = no != 0 && no == rest_names_[i].first ? true : l[i].tag_name() == rest_names_[i].second;
    }
    if (same) return rest_scheme_;
    rest_scheme_ = Tab_tree::type_t(r);
    rest_names_.clear();
    for (const Tabment& c : l) rest_names_.emplace_back(c.tag_name_no(), c.tag_name());
    return rest_scheme_;
  }

  // The view by which an any-set orders z among elements viewed under sp,
  // or nothing where taking it fails.
  // whole (when given): whether occupy gave z itself.
  std::optional<Tabment> anyset_view(const Tabment& z, const scheme& sp, bool* whole = nullptr) {
    try {
      const Tabment o = occupy_viewed(p_, d_, z, sp, &occupy_.facts());
      if (whole) *whole = o.node() == z.node() && z.node() != nullptr;
      return at_comp_tt(p_, o);
    } catch (const Velk::Exn&) {
      return std::nullopt;
    }
  }

  // A fresh descending set or bag that is no aggregate part: the rows go
  // straight to place, as for batchable.
  bool minus_batchable(const Tabment& y) const {
    if (y.kind() != tbt_kind::Coll_t) return false;
    if (y.coll_sym() != collsym::Set_minus && y.coll_sym() != collsym::Bag_minus) return false;
    if (y.coll_contents().kind() != tabc_kind::Empty_c) return false;
    if (is_inj_coll(p_, y.coll_sym(), y.coll_scheme())) return false;
    return at_agg_comp_tt(p_, y).kind() == tbt_kind::Empty_t;
  }

  // The row x placed into the batch as place would put it into the
  // collection, or false (and the batch untouched) when place would not
  // take it directly or its key has another form. more: whether the batch
  // may take further rows.
  bool minus_row(minus_batch& b, const Tabment& x, const scheme& s, int depth, bool& more) {
    if (taken_apart(x)) return false;
    if (x.kind() == tbt_kind::Coll_t && !is_inj_coll(p_, x.coll_sym(), x.coll_scheme())) return false;
    const auto into = [&](Tabment e, bool& kept) { return ins_viewed(x, std::move(e), depth + 1, kept); };
    const auto view = [&](const Tabment& e) { return at_comp_tt(p_, e); };
    occupy_memo::key_facts kf;
    // A row of a planned form tells its key's view without the key, which
    // is made only where the row starts an element.
    if (occupy_.planned_view(x, s, kf)) {
      if (!kf.fits || !b.admits_planned(kf.view, occupy_.plan_number())) return false;
      more = b.add(kf.view, [&] { return occupy_.planned_key(x); }, into, view);
      return true;
    }
    const Tabment k = occupy_.occupy(p_, d_, x, s, &kf);
    if (kf.known ? !kf.fits : !has_scheme(k, s)) return false;
    const Tabment kview = kf.known ? kf.view : at_comp_tt(p_, k);
    if (!b.admits(kview)) return false;
    more = b.add(kview, [&k] { return k; }, into, view);
    return true;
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
    occupy_memo::key_facts kf;
    const auto into = [&](Tabment e, bool& kept) { return ins_viewed(x, std::move(e), depth + 1, kept); };
    const auto view = [&](const Tabment& e) { return at_comp_tt(p_, e); };
    // A row that only adds to its group needs the view of its key alone.
    if (occupy_.planned_view(x, s, kf)) {
      if (!kf.fits) return false;
      b.add_keyed(kf.view, [&] { return occupy_.planned_key(x); }, into, view);
      return true;
    }
    const Tabment k = occupy_.occupy(p_, d_, x, s, &kf);
    if (kf.known ? !kf.fits : !has_scheme(k, s)) return false;
    b.add(kf.known ? kf.view : at_comp_tt(p_, k), k, into, view);
    return true;
  }

  // Whether x is a tag around rows that the target does not take whole,
  // whose key does not fit s. The key of such a tag is made of the rows'
  // injected parts, a collection of the rows' own scheme, and what occupy
  // makes of a collection depends on its symbol and scheme alone: the key of
  // a stand-in without rows has the same scheme. The rows' view is walked
  // for its depth checks only; it is not made.
  // walked is set where at_comp_st_checks(x) was gone through and answered true.
  bool rows_misfit(const Tabment& x, const scheme& s, bool& walked) {
    if (x.kind() != tbt_kind::Tag0 || is_inj_name(p_, x.tag_name()) || agg_n(p_, x.tag_name()))
      return false;
    const Tabment& c = x.tag_tbt();
    if (c.kind() != tbt_kind::Coll_t || c.coll_sym() == collsym::S1 ||
        is_inj_coll(p_, c.coll_sym(), c.coll_scheme()))
      return false;
    if (!at_comp_st_checks(p_, x)) return false;
    walked = true;
    const Tabment stand_in =
        Types::Tag0(x.tag_name(), Types::Coll_t(c.coll_sym(), c.coll_scheme(), Types::Empty_c));
    return !has_scheme(occupy(p_, d_, stand_in, s, false, &occupy_.facts()), s);
  }

  Tabment place(const Tabment& x, Tabment y, int depth) {
    const collsym c = y.coll_sym();
    const scheme& s = y.coll_scheme();
    const tabc& contents = y.coll_contents();
    bool walked = false;
    if (rows_misfit(x, s, walked)) {
      const Tabment x2 = lengthen(p_, x);
      if (empty_s1(x2)) return y;
      return ins(x2, std::move(y), depth + 1);
    }
    // Where the plan of the rows' form made the key, it tells whether the
    // key has the scheme.
    occupy_memo::key_facts kf;
    kf.need_view = false;
    const Tabment k = place_keys_.occupy(p_, d_, x, s, &kf, walked);
    if (kf.known ? !kf.fits : !has_scheme(k, s)) {
      const Tabment x2 = lengthen(p_, x);
      if (empty_s1(x2)) return y;
      return ins(x2, std::move(y), depth + 1);
    }
    // The insertion into an element and the order of elements become
    // std::functions (each a copy of its captures on the heap) only where
    // the walks of a tree take them.
    const auto into_row = [&](const Tabment& e) { return ins(x, e, depth + 1); };
    // The key is the first operand of every comparison; its view is taken once.
    std::optional<Tabment> kview;
    const auto cmp_row = [&](const Tabment& a, const Tabment& b) {
      if (a.node() != k.node() || k.kind() == tbt_kind::Empty_t)
        return Cmp_tab::cmp_tabment(at_comp_tt(p_, a), at_comp_tt(p_, b));
      if (!kview) kview = at_comp_tt(p_, k);
      return Cmp_tab::cmp_tabment(*kview, at_comp_tt(p_, b));
    };
    auto coll = [&](tabc nc) { return Types::Coll_t(c, s, std::move(nc)); };
    switch (c) {
      case collsym::List: {
        Tabment e = into_row(k);
        const uint8_t facts = listed_facts(y, e);
        tabc nc = append(y, e);
        return facts != 0 ? Types::Coll_t_known(c, s, std::move(nc), facts) : coll(std::move(nc));
      }
      case collsym::List_minus: return prepend(y, into_row(k));
      case collsym::S1:
        if (contents.kind() == tabc_kind::Empty_c) return coll(Types::One_c(into_row(k)));
        if (contents.kind() == tabc_kind::One_c && in2(p_, s, x, {contents.one()}, d_))
          return coll(Types::One_c(agg_.agg(p_, contents.one(), x)));
        return y;
      case collsym::Set:
      case collsym::Bag: {
        const Tab_tree::Fn into = into_row;
        const Tab_tree::Cmp cmp = cmp_row;
        const Types::ctree t = Types_util::tabc_to_ctree(c, contents);
        return coll(Types_util::ctree_to_tabcont(Tab_tree::cadd_special(k, t, cmp, into)));
      }
      case collsym::Set_minus:
      case collsym::Bag_minus: {
        const Tab_tree::Fn into = into_row;
        const Tab_tree::Cmp cmp = cmp_row;
        if (std::optional<Tabment> r = place_ordered(y, k, into)) return std::move(*r);
        if (goes_first(y, k, cmp)) return prepend(y, into(k));
        return coll(place_minus(c, into, cmp, k, contents));
      }
      case collsym::Any: return prepend(y, ops::norm_t(Types::Tuple_t({into_row(k), rest(x)})));
      case collsym::AnySet: return coll(place_anyset(x, k, contents, depth));
    }
    return y;
  }

  // The tuple y's node, changeable, where y alone holds it; nullptr for a
  // row of tags, whose members' words point into the node itself.
  static Types::Tuple_node* sole_tuple(const Tabment& y) {
    const auto* const n = static_cast<const Types::Tuple_node*>(y.node());
    if (n == nullptr || n->has(Types::Tbt_node::layout::tag_row)) return nullptr;
    return Types::grow_in_place(n);
  }

  // What the list y with e appended is known to hold: rows of single
  // values where y is empty and e is such a row, or y is known to hold
  // them and e has the form of its first. The list of a group's rows is so
  // told at every row without a walk over the rows before it.
  uint8_t listed_facts(const Tabment& y, const Tabment& e) {
    const tabc& c = y.coll_contents();
    if (c.kind() == tabc_kind::Empty_c) return value_row(e, format_names_) ? Types::coll_facts::value_rows : 0;
    if (!y.coll_knows(Types::coll_facts::value_rows)) return 0;
    const Tabment* first = nullptr;
    if (c.kind() == tabc_kind::One_c) first = &c.one();
    else if (c.kind() == tabc_kind::List_c && !c.list().elems.empty()) first = &c.list().elems.front();
    return first != nullptr && same_row_form(*first, e) ? Types::coll_facts::value_rows : 0;
  }

  // The contents of the List collection y with e appended. Every version of
  // the target is used once: the insertion replaces it by the next one. So a
  // list that this insertion made and that nothing else holds is extended in
  // place instead of copied, which keeps appending to a long list cheap; the
  // version it leaves behind is never read again.
  tabc append(Tabment& y, const Tabment& e) {
    tabc r = append_to(y, e);
    ++appends_;
    last_append_out_ = mark_of(r).id;
    return r;
  }

  tabc append_to(Tabment& y, const Tabment& e) {
    const tabc& c = y.coll_contents();
    last_append_in_ = mark_of(c);
    if (c.kind() == tabc_kind::List_c) {
      const Types::Clist_node* n = list_node(c.list());
      // The list's entry among those made here is taken out and put back
      // for the grown list, without a new entry of the table per row.
      auto owned = own_.extract(n);
      if (!owned.empty()) {
        Types::Clist_node* grown = nullptr;
        if (y.sole_handle() && (grown = Types::grow_in_place(n)) != nullptr) {
          Types::clist& l = grown->l;
          Types::clist moved{l.count + 1, std::move(l.elems)};
          l.count = 0;
          moved.elems.push_back(e);
          tabc r = Types::List_c(std::move(moved));
          owned.value() = list_node(r.list());
          own_.insert(std::move(owned));
          return r;
        }
        own_.insert(std::move(owned));
      }
    }
    return mine(Types_util::tabc_append(c, e));
  }

  tabc mine(tabc c) {
    if (c.kind() == tabc_kind::List_c) own_.insert(list_node(c.list()));
    return c;
  }

  // Lists of fewer elements are prepended to by a copy.
  static constexpr int64_t prepend_store_from = 8;

  // The collection y (a list) with e put before its elements, as
  // Types_util::tabc_prepend puts it. A version that this insertion made by
  // prepending and that no later version has passed shares the store of
  // the elements prepended so far; a longer list that holds its elements
  // starts one.
  Tabment prepend(const Tabment& y, Tabment e) {
    std::shared_ptr<prepends> store;
    size_t n = 0;
    if (const auto it = prepended_.find(y.node()); it != prepended_.end()) {
      if (it->second.n == it->second.store->added.size()) {
        store = std::move(it->second.store);
        n = it->second.n;
      }
      prepended_.erase(it);
    }
    if (!store) {
      const tabc& b = y.coll_contents();
      int64_t count = -1;
      switch (b.kind()) {
        case tabc_kind::Empty_c: count = 0; break;
        case tabc_kind::One_c: count = 1; break;
        case tabc_kind::List_c:
          count = b.list_count();
          if (count != static_cast<int64_t>(b.list().elems.size())) count = -1;
          break;
        case tabc_kind::Tree_c: break;
      }
      if (count < 0 || count + 1 < prepend_store_from)
        return Types::Coll_t(y.coll_sym(), y.coll_scheme(), Types_util::tabc_prepend(b, e));
      store = std::make_shared<prepends>();
      store->before = b;
      store->before_count = count;
    }
    store->added.push_back(std::move(e));
    ++n;
    Tabment r = Types::Coll_t(y.coll_sym(), y.coll_scheme(),
                              Types::lazy_list(store->before_count + static_cast<int64_t>(n),
                                               std::make_unique<prepended_list>(store, n)));
    prepended_.emplace(r.node(), prepended{r, std::move(store), n});
    return r;
  }

  // Whether place_descending puts the key k first into the descending list
  // y of two or more elements: before its first element, which is smaller,
  // or (in a bag) equal to it. The comparisons are the ones it makes.
  bool goes_first(const Tabment& y, const Tabment& k, const Tab_tree::Cmp& cmp) {
    if (y.coll_contents().kind() != tabc_kind::List_c) return false;
    const Tabment* first = nullptr;
    if (const auto it = prepended_.find(y.node()); it != prepended_.end()) {
      if (it->second.n == 0 || it->second.n != it->second.store->added.size()) return false;
      first = &it->second.store->added[it->second.n - 1];
    } else {
      first = &y.coll_contents().list().elems.front();
    }
    if (cmp(*first, k) == 0) return y.coll_sym() == Types::Bag_minus;
    return cmp(k, *first) == 1;
  }

  // Sets and bags of fewer elements take their keys by place_descending.
  static constexpr int64_t ordered_store_from = 16;

  // The descending set or bag y (a list) with the key k placed as
  // place_descending places it, through an ordered store: the one of the
  // latest version y, or one made of y's elements when they are in the
  // order the placements leave. Nothing (and y as it was) where the key
  // and the elements are not all of one form, y is short or out of order,
  // or y is a list the insertion shares the elements of (see prepend).
  std::optional<Tabment> place_ordered(const Tabment& y, const Tabment& k, const Tab_tree::Fn& into) {
    const tabc& b = y.coll_contents();
    if (b.kind() != tabc_kind::List_c) return std::nullopt;
    const bool set = y.coll_sym() == collsym::Set_minus;
    std::shared_ptr<ordered_store> store;
    const auto it = ordered_.find(y.node());
    if (it == ordered_.end() && b.list_count() < ordered_store_from) return std::nullopt;
    const Tabment kview = at_comp_tt(p_, k);
    if (it != ordered_.end()) {
      store = std::move(it->second.store);
      ordered_.erase(it);
      if (!same_order_form(store->form, kview)) return std::nullopt;  // y is made from the store
      // Another that holds this version reads it as it is: it is made first.
      if (!y.sole_handle() || !Types::sole_owner(b.list_node())) (void)b.list();
    } else {
      if (prepended_.count(y.node()) != 0) return std::nullopt;
      if (!same_order_form(kview, kview)) return std::nullopt;
      const std::vector<Tabment>& l = b.list().elems;
      store = std::make_shared<ordered_store>();
      store->form = kview;
      const Tabment* before = nullptr;
      for (const Tabment& e : l) {
        Tabment ev = at_comp_tt(p_, e);
        if (!same_order_form(kview, ev)) return std::nullopt;
        if (before != nullptr) {
          const int c = Cmp_tab::cmp_tabment(*before, ev);
          if (c < 0 || (c == 0 && set)) return std::nullopt;
        }
        before = &store->elems.emplace_hint(store->elems.end(), std::move(ev), e)->first;
      }
    }
    ++store->stamp;
    auto& elems = store->elems;
    const auto at = elems.lower_bound(kview);
    bool keeps = true;
    if (set && at != elems.end() && Cmp_tab::cmp_tabment(at->first, kview) == 0) {
      Tabment e = into(std::move(at->second));
      const Tabment ev = at_comp_tt(p_, e);
      keeps = ev.node() == at->first.node() ||
              (same_order_form(at->first, ev) && Cmp_tab::cmp_tabment(at->first, ev) == 0);
      at->second = std::move(e);
    } else {
      Tabment e = into(k);
      Tabment ev = at_comp_tt(p_, e);
      keeps = ev.node() == kview.node() || (same_order_form(kview, ev) && Cmp_tab::cmp_tabment(kview, ev) == 0);
      elems.emplace_hint(at, keeps ? std::move(ev) : kview, std::move(e));
    }
    Tabment r = Types::Coll_t(y.coll_sym(), y.coll_scheme(),
                              Types::lazy_list(static_cast<int64_t>(elems.size()),
                                               std::make_unique<ordered_list>(store)));
    // An element whose injected parts left its key's place ends the store:
    // the rows after it go to place_descending, and this version is made.
    if (keeps)
      ordered_.emplace(r.node(), ordered{r, std::move(store)});
    else
      (void)r.coll_contents().list();
    return r;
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

  // What an any-set takes of the row x apart from its key: its rest, and
  // the scheme of its part that orders the any-set's elements.
  void anyset_rest(const Tabment& x, Tabment& rest0, scheme& sp) {
    if (anyset_parts_.take(rows_, x, rest0, sp)) return;
    rest0 = untagged_rest(x);
    const Tabment proj = Scheme_util::untagele_t(
        ops::forget_op_t(x, Scheme_util::names_s(Tab_tree::type_t(rest0)), Scheme_util::dtd_t(x)));
    sp = Tab_tree::type_t(proj);
    anyset_parts_.plan(rows_, x, rest0, sp);
  }

  tabc place_anyset(const Tabment& x, const Tabment& k, const tabc& contents, int depth) {
    Tabment rest0;
    scheme sp;
    anyset_rest(x, rest0, sp);
    const Tabment r = elim_empty_S1_from_tup(rest0);
    // Every comparison is of the key with an element; the key's view is
    // taken once, and each element's view once while it stays in the set.
    views* memo = anyset_views(sp);
    std::optional<Tabment> kview;
    const auto view = [&](const Tabment& z) {
      if (z.node() == k.node()) {
        if (!kview) kview = at_comp_tt(p_, occupy(p_, d_, k, sp, false, &occupy_.facts()));
        return *kview;
      }
      if (memo == nullptr || z.node() == nullptr) return at_comp_tt(p_, occupy_viewed(p_, d_, z, sp, &occupy_.facts()));
      const auto it = memo->find(z.node());
      if (it != memo->end()) return it->second.view;
      Tabment v = at_comp_tt(p_, occupy_viewed(p_, d_, z, sp, &occupy_.facts()));
      memo->emplace(z.node(), held_view{z, v});
      return v;
    };
    const Tab_tree::Cmp any_cmp = [&](const Tabment& a, const Tabment& b) {
      return Cmp_tab::cmp_tabment(view(a), view(b));
    };
    const Tab_tree::Fn into = [&](const Tabment& e) { return ins(x, e, depth + 1); };
    const Tab_tree::Fn helper = [&](const Tabment& pair) {
      // An element about to be replaced leaves the memo first, so that the
      // memo is not one more holder of it while the row goes in.
      if (memo != nullptr && pair.kind() == tbt_kind::Tuple_t && pair.tuple().size() >= 2 &&
          pair.tuple()[0].kind() != tbt_kind::Empty_t)
        memo->erase(pair.tuple()[1].node());
      return ins_helper(into, r, pair);
    };
    const Types::ctree t = Types_util::tabc_to_ctree(Types::AnySet, contents);
    return Types_util::ctree_to_tabcont(Tab_tree::cadd_special(k, t, any_cmp, helper));
  }

  // The views by which the elements of an any-set are ordered, by the
  // element's node (held with it, so that the node stays the one asked
  // about), for each scheme of keys met; nothing for more than a few.
  struct held_view {
    Tabment elem;
    Tabment view;
  };
  using views = std::unordered_map<const Types::Tbt_node*, held_view>;
  static constexpr size_t anyset_schemes = 8;

  views* anyset_views(const scheme& sp) {
    for (auto& [s, m] : anyset_views_)
      if (s.node() == sp.node() || Types_util::equal_s(s, sp)) return &m;
    if (anyset_views_.size() >= anyset_schemes) return nullptr;
    anyset_views_.emplace_back(sp, views{});
    return &anyset_views_.back().second;
  }

  // What the target takes of a source element: the names of its rules and,
  // for any-collections, the names of the source level above them.
  const std::vector<std::string>& taken() {
    if (taken_) return *taken_;
    std::vector<std::string> l = Scheme_util::namesright_dtd(d_);
    const scheme root = Scheme_util::final_scheme(d_.front().second, d_);
    scheme src = Types::Empty_s;
    if (Scheme_util::any_in_dtd(d_))
      src = Scheme_util::final_scheme(Tab_tree::type_t(source_), Scheme_util::dtd_t(source_));
    for (std::string& n : Scheme_util::sup_anyname_s(root, src)) l.push_back(std::move(n));
    taken_ = std::move(l);
    return *taken_;
  }

  Tabment untagged_rest(const Tabment& x) {
    return Scheme_util::untagele_t(ops::forget_op_t(x, taken(), Scheme_util::dtd_t(x)));
  }

  Tabment rest(const Tabment& x) { return elim_empty_S1_from_tup(untagged_rest(x)); }

  const par& p_;
  const dtd& d_;
  const Tabment& source_;
  const Types::Tbt_node* ordered_top_ = nullptr;  // see ordered_later
  const Types::Tbt_node* in_order_ = nullptr;
  std::optional<std::vector<std::string>> taken_;
  Tabment apart_of_;
  bool apart_ = false;
  // The form of the rows, shared by the memos below.
  row_form rows_;
  uint64_t apart_generation_ = 0;  // of the form apart_of_form_ holds for
  bool apart_of_form_ = false;
  uint64_t apart_shape_generation_ = 0;  // of the shape apart_of_shape_ holds for
  bool apart_of_shape_ = false;
  // The last row whose answer was found by a look at its parts, held, and
  // that answer.
  Tabment apart_shape_;
  bool apart_shape_answer_ = false;
  bool apart_shaped_ = false;
  // The list nodes this insertion made (see append).
  std::unordered_set<const Types::Clist_node*> own_;
  // The appends made (counted from where known_element sets it to 0), and
  // the contents the last one took and made.
  int appends_ = 0;
  list_mark last_append_in_;
  const void* last_append_out_ = nullptr;
  // The lists this insertion prepended to, by the node of their latest
  // version (held here, so that the node is not another's while it is
  // asked for), with their stores (see prepend).
  struct prepended {
    Tabment version;
    std::shared_ptr<prepends> store;
    size_t n;
  };
  std::unordered_map<const Types::Tbt_node*, prepended> prepended_;
  // The descending sets and bags this insertion keeps ordered, by the node
  // of their latest version (held here, as above), with their stores (see
  // place_ordered).
  struct ordered {
    Tabment version;
    std::shared_ptr<ordered_store> store;
  };
  std::unordered_map<const Types::Tbt_node*, ordered> ordered_;
  // The merges of the rows into the running aggregate values.
  agg_memo agg_;
  // The keys of the rows that the set batch places, and of those that
  // place places (each asked with schemes of its own).
  occupy_memo occupy_;
  occupy_memo place_keys_;
  anyset_parts anyset_parts_;
  // See element_view.
  struct element_plan {
    struct part {
      tbt_kind kind;
      uint16_t name_no = 0;  // a tag's
      std::string name;
      Types::value_kind value = Types::value_kind::Bar;
      collsym sym = collsym::List;  // a collection's
      scheme elems;
    };
    bool planned = false;
    scheme sp;
    std::vector<part> form;
    std::vector<uint32_t> at;  // the places of the parts the view is made of

    static bool part_of(const Tabment& c, part& out) {
      out.kind = c.kind();
      if (c.kind() == tbt_kind::Tag0) {
        if (c.tag_tbt().kind() != tbt_kind::El_tab) return false;
        out.name_no = c.tag_name_no();
        out.name = c.tag_name();
        out.value = c.tag_tbt().el().kind();
        return true;
      }
      if (c.kind() == tbt_kind::Coll_t) {
        if (c.coll_sym() == collsym::S1) return false;
        out.sym = c.coll_sym();
        out.elems = c.coll_scheme();
        return true;
      }
      return false;
    }

    bool fits(const Tabment& e) const {
      if (e.kind() != tbt_kind::Tuple_t || e.tuple().size() != form.size()) return false;
      const auto& l = e.tuple();
      for (size_t i = 0; i < l.size(); ++i) {
        const part& f = form[i];
        const Tabment& c = l[i];
        if (c.kind() != f.kind) return false;
        if (f.kind == tbt_kind::Tag0) {
          if (c.tag_tbt().kind() != tbt_kind::El_tab || c.tag_tbt().el().kind() != f.value) return false;
          const uint16_t no = c.tag_name_no();
          if (!(no != 0 && no == f.name_no) && c.tag_name() != f.name) return false;
        } else if (c.coll_sym() != f.sym || (c.coll_scheme().node() != f.elems.node() &&
                                             !Types_util::equal_s(c.coll_scheme(), f.elems))) {
          return false;
        }
      }
      return true;
    }

    Tabment view(const Tabment& e) const { return parts_at(e, at); }

    // Plans from the view v of e, where e has such a form and v is made of
    // its parts (or tags of their names around their values), in their
    // order.
    void learn(const Tabment& e, const Tabment& v, const scheme& s) {
      planned = false;
      form.clear();
      at.clear();
      if (e.kind() != tbt_kind::Tuple_t) return;
      const auto& l = e.tuple();
      for (const Tabment& c : l) {
        part f;
        if (!part_of(c, f)) return;
        form.push_back(std::move(f));
      }
      std::vector<const Tabment*> parts;
      if (v.kind() == tbt_kind::Tuple_t) {
        if (v.tuple().size() < 2) return;
        for (const Tabment& c : v.tuple()) parts.push_back(&c);
      } else if (v.kind() == tbt_kind::Tag0 || v.kind() == tbt_kind::Coll_t) {
        parts.push_back(&v);
      } else {
        return;
      }
      size_t next = 0;
      for (const Tabment* c : parts) {
        // A row's tags may be held in its node: a tag of the same name
        // around the same value is the part.
        while (next < l.size() && !set_batch::same_part(l[next], *c)) ++next;
        if (next == l.size()) return;
        at.push_back(static_cast<uint32_t>(next++));
      }
      sp = s;
      planned = true;
    }
  };
  element_plan eplan_;
  // See rest_scheme: the names (by number where they have one) and scheme
  // of the last rest of tags.
  std::vector<std::pair<uint16_t, std::string>> rest_names_;
  scheme rest_scheme_;
  format_names format_names_;
  // The normal form of the rest scheme last asked for (fresh_element).
  scheme normal_rest_of_;
  scheme normal_rest_;
  // The plan of occupy_ whose keys occupy keeps whole under kview_sp_ (see
  // anyset_row); 0 for none.
  uint64_t kview_plan_ = 0;
  scheme kview_sp_;
  // See anyset_views (a deque keeps the maps where they are).
  std::deque<std::pair<scheme, views>> anyset_views_;
};

}  // namespace

Tabment ins_helper(const std::function<Tabment(const Tabment&)>& into, const Tabment& rest,
                   const Tabment& pair) {
  if (pair.kind() != tbt_kind::Tuple_t || pair.tuple().size() < 2)
    throw Types::Never("{insert}[stroke] Assertion failure.");
  const Tabment& first = pair.tuple()[0];
  const Tabment& second = pair.tuple()[1];
  if (first.kind() == tbt_kind::Empty_t) return anyset_fresh(into(second), rest);
  return anyset_known(into(second));
}

Tabment insert(const par& p, const dtd& d, const Tabment& x, const Tabment& y, bool ordered_later,
               bool* in_order) {
  inserter in(p, d, x);
  if (ordered_later) in.ordered_later(y);
  Tabment r = in.ins(x, y, 0);
  in.finish();
  if (in_order) *in_order = in.in_order() != nullptr && r.node() == in.in_order();
  return r;
}

// What insert does with the extended table, as far as the grouping goes:
// a collection the target does not take whole is inserted row by row, and
// into a fresh set that is no aggregate part its rows go to the grouping
// (the set of atomic values takes no rows of tuples). A tag around such a
// collection (the name of the file it was read from) whose key does not
// fit the target is lengthened to the collection itself, as its rows are
// flat tuples of cells, which lengthen keeps.
std::optional<Tabment> insert_extended(const par& p, const dtd& d, const Tabment& x, row_extension& rows,
                                       const Tabment& y, bool ordered_later, bool* in_order) {
  const Tabment& coll = x.kind() == tbt_kind::Tag0 ? x.tag_tbt() : x;
  if (coll.kind() != tbt_kind::Coll_t || coll.coll_sym() == collsym::S1) return std::nullopt;
  if (x.kind() == tbt_kind::Tag0 && (is_inj_name(p, x.tag_name()) || agg_n(p, x.tag_name())))
    return std::nullopt;
  if (y.kind() != tbt_kind::Coll_t || y.coll_sym() != collsym::Set ||
      y.coll_contents().kind() != tabc_kind::Empty_c || is_inj_coll(p, y.coll_sym(), y.coll_scheme()) ||
      at_agg_comp_tt(p, y).kind() != tbt_kind::Empty_t)
    return std::nullopt;
  const std::optional<scheme> elem = rows.open();
  if (!elem || is_inj_coll(p, coll.coll_sym(), *elem)) return std::nullopt;
  if (x.kind() == tbt_kind::Tag0) {
    const Tabment stand_in = Types::Tag0(x.tag_name(), Types::Coll_t(coll.coll_sym(), *elem, Types::Empty_c));
    if (has_scheme(occupy(p, d, stand_in, y.coll_scheme()), y.coll_scheme())) return std::nullopt;
  }
  return group_extended_rows(p, coll.coll_contents(), y, [&rows](const Tabment& row, std::span<const Tabment>& out) {
    return rows.cells(row, out);
  }, ordered_later, in_order);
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
  if (Scheme_util::el_comps_l(e).empty()) return omit_double_d(e, depth + 1);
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
