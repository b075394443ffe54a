// The element mapping that the Tabment walks of this unit share: it builds
// new collection contents exactly as Types_util::tabc_map_cont does, but
// hands back nothing when no element changes and the contents would keep
// their form, so that a walk can keep the collection node it was given.
// The walk calls f directly, without a std::function frame per level.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/types/cmp_tab.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"

namespace Tab_oper::detail {

inline bool same(const Types::Tabment& a, const Types::Tabment& b) { return a.node() == b.node(); }
inline bool same(const Types::scheme& a, const Types::scheme& b) { return a.node() == b.node(); }

// The elements of collection contents in the order the contents builders
// visit them (list order, trees ascending).
inline std::vector<Types::Tabment> elements_in_map_order(const Types::tabc& c) {
  std::vector<Types::Tabment> out;
  Types_util::tabc_fold_left(
      [&out](int acc, const Types::Tabment& x) {
        out.push_back(x);
        return acc;
      },
      0, c);
  return out;
}

// Whether contents c keep their form under symbol s when the contents
// builders map them: list contents under a set or bag symbol, and tree
// contents under a list symbol, are rebuilt in the other form.
inline bool keeps_form(Types::collsym s, const Types::tabc& c) {
  switch (c.kind()) {
    case Types::tabc_kind::Empty_c:
    case Types::tabc_kind::One_c: return true;
    case Types::tabc_kind::List_c: return s != Types::Set && s != Types::Bag;
    case Types::tabc_kind::Tree_c: break;
  }
  return s != Types::List && s != Types::S1 && s != Types::Any && s != Types::List_minus;
}

// The sign of Cmp_tab::cmp_tabment(a, b) for rows of cells (a value or a
// tag over one, or tuples of as many such cells), compared cell by cell as
// that order does: the values first, then the names of the tags; the full
// comparison for any other pair. from: the cells before it are known to be
// equal (values and tag names), so the comparison starts there; 0 for all.
inline int cmp_rows_of_cells(const Types::Tabment& a, const Types::Tabment& b, std::size_t from = 0) {
  using Types::tbt_kind;
  const auto value_of = [](const Types::Tabment& x) -> const Types::value* {
    if (x.kind() == tbt_kind::El_tab) return &x.el();
    if (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab) return &x.tag_tbt().el();
    return nullptr;
  };
  // A pair of cells of one kind of node: -1, 0 or 1, or 2 where the
  // cells leave it to the full comparison.
  const auto cells = [&value_of](const Types::Tabment& x, const Types::Tabment& y) {
    if (same(x, y)) return 0;
    if (x.kind() != y.kind()) return 2;
    const Types::value* v = value_of(x);
    const Types::value* w = value_of(y);
    if (v == nullptr || w == nullptr) return 2;
    const int c = Cmp_tab::cmp_value(*v, *w);
    if (c != 0) return c < 0 ? -1 : 1;
    if (x.kind() != tbt_kind::Tag0) return 0;
    // Names of one number are one name; others are compared as texts.
    const uint16_t nx = x.tag_name_no();
    if (nx != 0 && nx == y.tag_name_no()) return 0;
    const int n = x.tag_name().compare(y.tag_name());  // bytes unsigned, a prefix first
    return n < 0 ? -1 : n > 0 ? 1 : 0;
  };
  if (a.kind() == tbt_kind::Tuple_t && b.kind() == tbt_kind::Tuple_t && a.tuple().size() == b.tuple().size() &&
      !same(a, b)) {
    const auto& x = a.tuple();
    const auto& y = b.tuple();
    // Rows of tags hold their cells' values and names' numbers in place.
    const Types::Tabment* ex = nullptr;
    const Types::Tabment* ey = nullptr;
    const uint16_t* nx = nullptr;
    const uint16_t* ny = nullptr;
    const bool tag_rows = a.tag_row_parts(ex, nx) && b.tag_row_parts(ey, ny);
    for (std::size_t i = from; i < x.size(); ++i) {
      int c;
      if (tag_rows && ex[i].kind() == tbt_kind::El_tab && ey[i].kind() == tbt_kind::El_tab &&
          !same(ex[i], ey[i])) {
        c = Cmp_tab::cmp_value(ex[i].el(), ey[i].el());
        c = c < 0 ? -1 : c > 0 ? 1 : 0;
        if (c == 0 && (nx[i] == 0 || nx[i] != ny[i])) c = cells(x[i], y[i]);
      } else {
        c = cells(x[i], y[i]);
      }
      if (c == 2) return Cmp_tab::cmp_tabment(a, b);
      if (c != 0) return c;
    }
    return 0;
  }
  if (from == 0 && a.kind() != tbt_kind::Tuple_t && b.kind() != tbt_kind::Tuple_t) {
    const int c = cells(a, b);
    if (c != 2) return c;
  }
  return Cmp_tab::cmp_tabment(a, b);
}

// Whether the tree elements l (in the order the builders visit them)
// come back alike from being inserted anew under symbol s: they ascend,
// strictly for a set, whose insertion keeps one of two equal ones. A
// descending set holds its equal elements as a bag does, so a walk that
// changes none of them keeps them all.
inline bool inserts_alike(Types::collsym s, const std::vector<Types::Tabment>& l) {
  const bool set = s == Types::Set;
  for (std::size_t i = 1; i < l.size(); ++i) {
    const int k = cmp_rows_of_cells(l[i - 1], l[i]);
    if (k > 0 || (set && k == 0)) return false;
  }
  return true;
}

// The same for contents c: list contents always, a tree when its elements
// ascend as above.
inline bool inserts_alike(Types::collsym s, const Types::tabc& c) {
  if (c.kind() != Types::tabc_kind::Tree_c) return true;
  return inserts_alike(s, elements_in_map_order(c));
}

// Contents holding the images f gives for the elements of c under symbol s,
// built as tabc_map_cont builds them. Nothing when every image is the
// element itself and the contents would keep their form, so the caller can
// keep the node it has; a tree whose elements would not come back alike
// from being inserted anew (a set holding equal ones) is built anew, as the
// builders build it.
template <class F>
inline std::optional<Types::tabc> map_contents(const F& f, Types::collsym s, const Types::tabc& c) {
  switch (c.kind()) {
    case Types::tabc_kind::Empty_c: return std::nullopt;
    case Types::tabc_kind::One_c: {
      Types::Tabment y = f(c.one());
      if (same(y, c.one())) return std::nullopt;
      return Types::One_c(std::move(y));
    }
    case Types::tabc_kind::List_c:
    case Types::tabc_kind::Tree_c: break;
  }
  const bool list = c.kind() == Types::tabc_kind::List_c;
  const std::vector<Types::Tabment>* olds = list ? &c.list().elems : nullptr;
  std::vector<Types::Tabment> tree_elems;
  if (!list) {
    tree_elems = elements_in_map_order(c);
    olds = &tree_elems;
  }
  std::vector<Types::Tabment> images;
  bool changed = false;
  for (std::size_t i = 0; i < olds->size(); ++i) {
    Types::Tabment y = f((*olds)[i]);
    if (!changed && same(y, (*olds)[i])) continue;
    if (!changed) {
      changed = true;
      images.reserve(olds->size());
      images.insert(images.end(), olds->begin(), olds->begin() + static_cast<std::ptrdiff_t>(i));
    }
    images.push_back(std::move(y));
  }
  if (!changed && keeps_form(s, c) && (list || inserts_alike(s, tree_elems))) return std::nullopt;
  if (!changed) images = *olds;
  // A list under a symbol that keeps it a list holds the images in its
  // order, as the builders would list them.
  if (list && s != Types::Set && s != Types::Bag && images.size() >= 2 &&
      static_cast<std::size_t>(c.list().count) == images.size())
    return Types_util::tablist_to_tabcontainer(std::move(images));
  // The builders visit the elements in the order above; each gets its image.
  std::size_t k = 0;
  return Types_util::tabc_map_cont(
      [&](const Types::Tabment& x) -> Types::Tabment {
        if (k < images.size() && same(x, (*olds)[k])) return images[k++];
        return f(x);
      },
      s, c);
}

// ------------------------------------------- rebuilding one level only when
// something below it changed

// The tuple of the images f gives for the components of t; t itself when
// every image is the component.
template <class F>
inline Types::Tabment map_tuple(const Types::Tabment& t, const F& f) {
  const auto& cs = t.tuple();
  std::vector<Types::Tabment> l;  // filled from the first changed component on
  for (std::size_t i = 0; i < cs.size(); ++i) {
    Types::Tabment y = f(cs[i]);
    if (l.empty() && same(y, cs[i])) continue;
    if (l.empty()) {
      l.reserve(cs.size());
      l.insert(l.end(), cs.begin(), cs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    l.push_back(std::move(y));
  }
  return l.empty() ? t : Types::Tuple_t(std::move(l));
}

// The collection t with the images f gives for its elements and the element
// scheme s; t itself when neither changes.
template <class F>
inline Types::Tabment map_coll(const Types::Tabment& t, const Types::scheme& s, const F& f) {
  std::optional<Types::tabc> c = map_contents(f, t.coll_sym(), t.coll_contents());
  if (!c && same(s, t.coll_scheme())) return t;
  return Types::Coll_t(t.coll_sym(), s, c ? std::move(*c) : t.coll_contents());
}

// The tag t over x instead of its Tabment; t itself when x is that Tabment.
inline Types::Tabment with_tag(const Types::Tabment& t, Types::Tabment x) {
  return same(x, t.tag_tbt()) ? t : Types::Tag0(t.tag_name(), std::move(x));
}

// The alternate t over x instead of its Tabment; t itself when x is that one.
inline Types::Tabment with_alt(const Types::Tabment& t, Types::Tabment x) {
  return same(x, t.alt_tbt()) ? t : Types::Alternate_t(t.alt_schemes(), std::move(x));
}

}  // namespace Tab_oper::detail
