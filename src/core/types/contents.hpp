// Collection contents: building them in one step or element by element,
// reading, traversing, mapping and filtering them in the order each operation
// fixes, and appending and merging them. Also the small accessors of atomic
// values that live beside them (the conversions of numbers between integer,
// float and ratio are in core/value/numbers.hpp).
//
// This header is the entry to the collection contents; three units own them:
//   - contents (here, namespace Types_util): every operation on a tabc as a
//     whole (empty, one, counted list or counted tree), whatever its form;
//     what a caller does with contents, it asks here first.
//   - Tab_tree (tab_tree.hpp): the balanced tree of set, bag and any-set
//     contents, node by node: insertion and its balancing rules, removal,
//     lookup, the tree walks and the building of trees from sorted lists,
//     the counted form ctree, and the type of a value or Tabment.
//   - Cmp_tab (cmp_tab.hpp): the one Tabment order that the tree is kept in
//     and that sorting and duplicate removal use, the order of order
//     numbers, the element count of contents and the element lists of trees.
// contents builds on the other two; Tab_tree uses Cmp_tab's order; Cmp_tab
// uses neither.
//
// Contents rules kept by every builder here: no elements is Empty_c, one is
// One_c, only two or more take List_c or Tree_c, and the count of a List_c or
// Tree_c equals its number of elements. A List_c with a count below 2 that
// reaches these functions fails with Assert_failure.
//
// Orientation of a clist: inside a List_c its elems are in collection order.
// A clist used as a builder (clist_new, clist_add_one, clist_to_tabcont, the
// list form of cont) keeps its elems in the order of adding, oldest first;
// adding appends. Hand a builder on with std::move so that adding stays cheap:
// a builder that is the only holder of its list or tree is extended in place
// (b = cont_add_one(std::move(b), x)); a builder that is also held elsewhere
// is copied first, so other holders never see a change. Do not walk a
// builder's own tree by reference while moving that builder into an add.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/util/base/prefetch.hpp"

namespace Types_util {

using Tpred = std::function<bool(const Types::Tabment&)>;
using Tpred2 = std::function<bool(const Types::Tabment&, const Types::Tabment&)>;
using Tfun = std::function<Types::Tabment(const Types::Tabment&)>;
using Tfun2 = std::function<Types::Tabment(const Types::Tabment&, const Types::Tabment&)>;
using Tcmp = std::function<int(const Types::Tabment&, const Types::Tabment&)>;

// ---- values -------------------------------------------------------------------

// Base type name: "BAR", "ZAHL", "PZAHL", "RATIO", "BOOL", "TEXT", "WORT", "ONR".
std::string type_v(const Types::value& v);
// The machine integer of an Int_v; Fehler "int_of_v nicht definiert" else.
int64_t int_of_v(const Types::value& v);
// The name of an Inj, else the empty text.
std::string ohne_inj(const Types::scheme& s);

// ---- counted list builder -----------------------------------------------------

Types::clist clist_new();
// A builder holding elems (oldest first) with the count taken as given.
Types::clist clist_new_with_params(std::vector<Types::Tabment> elems, int64_t count);
int64_t clist_len(const Types::clist& c);
// Count plus one, x added after the others.
Types::clist clist_add_one(Types::clist c, const Types::Tabment& x);
// By the count: 0 Empty_c, 1 One_c of the newest element (Failure "hd" when
// there is none), more List_c of the elements in the order of adding.
Types::tabc clist_to_tabcont(Types::clist c);

// ---- general builder ------------------------------------------------------------

enum class cont_kind : uint8_t { Cont_tree, Cont_list };

// A tree builder (set or bag insertion by the ctree's symbol) or a list
// builder. Builders are values: adding returns a new builder.
class cont {
 public:
  explicit cont(Types::ctree t) : v_(std::move(t)) {}
  explicit cont(Types::clist l) : v_(std::move(l)) {}
  cont_kind kind() const { return static_cast<cont_kind>(v_.index()); }
  const Types::ctree& tree() const { return std::get<0>(v_); }
  const Types::clist& list() const { return std::get<1>(v_); }
  Types::ctree& tree() { return std::get<0>(v_); }
  Types::clist& list() { return std::get<1>(v_); }

 private:
  std::variant<Types::ctree, Types::clist> v_;
};

// Tree builder for Set, Bag, Set_minus, Bag_minus; list builder otherwise.
cont cont_new(Types::collsym c);
cont cont_add_one(cont c, const Types::Tabment& x);
Types::tabc cont_to_tabcont(cont c);
int64_t cont_len(const cont& c);
bool cont_len_greater_zero(const cont& c);
// A builder already holding t, for adding more under c: tree builders only
// for Set and Bag. List_c contents under AnySet, Set_minus or Bag_minus fail
// with Fehler "tab_cont_to_cont".
cont tabcont_to_cont(Types::collsym c, const Types::tabc& t);

// ---- conversions ------------------------------------------------------------------

// Count 0 Empty_c, 1 One_c of the smallest element, else Tree_c sharing r.
Types::tabc ctree_to_tabcont(const Types::ctree& r);
// The contents as a counted tree (a List_c writes "avoid this  call/tabc_to_tree"
// on standard error first).
Types::ctree tabc_to_ctree(Types::collsym c, const Types::tabc& t);
// The elements as they are, in the given order.
Types::tabc tablist_to_tabcontainer(std::vector<Types::Tabment> l);
Types::tabc tabarray_to_tabcontainer(std::vector<Types::Tabment> a);
// The elements; trees ascending whatever their symbol.
std::vector<Types::Tabment> tabc_to_array(const Types::tabc& t);
// The scheme of one element: the first of a list, the root of a tree.
Types::scheme type_c(const Types::tabc& t);

// ---- traversal ------------------------------------------------------------------------

namespace detail {
// Assert_failure unless the List_c holds at least two elements.
const Types::clist& checked_list(const Types::tabc& t);
// True when a tree of this symbol is walked descending by tabc_iter; writes
// "error in tabc_iter!" on standard error for the list symbols.
bool iter_descending(Types::collsym s);
}  // namespace detail

// f on every element: lists in order, trees ascending, Set_minus and Bag_minus
// descending.
template <class F>
void tabc_iter(F&& f, const Types::tabc& t) {
  switch (t.kind()) {
    case Types::tabc_kind::Empty_c: return;
    case Types::tabc_kind::One_c: f(t.one()); return;
    case Types::tabc_kind::List_c:
      for (const Types::Tabment& x : detail::checked_list(t).elems) f(x);
      return;
    case Types::tabc_kind::Tree_c:
      if (detail::iter_descending(t.tree().cs)) {
        Tab_tree::iter_rev(f, t.tree().tree);
      } else {
        Tab_tree::iter(f, t.tree().tree);
      }
      return;
  }
}

namespace detail {
// Rows a walk asks for ahead, in steps this many rows apart: first a row's
// node, then the array of its components, then its cells, then the nodes
// under the tags among them, each step needing what the one before brought.
inline constexpr size_t rows_ahead = 8;

// The node of a row.
inline void prefetch_row(const Types::Tabment& row) { row.prefetch(); }

// The components of a tuple row.
inline void prefetch_components(const Types::Tabment& row) {
  if (row.kind() == Types::tbt_kind::Tuple_t) Velk::prefetch(row.tuple().data());
}

// The nodes of the cells of a row (its components when it is a tuple).
inline void prefetch_cells(const Types::Tabment& row) {
  if (row.kind() != Types::tbt_kind::Tuple_t) {
    row.prefetch();
    return;
  }
  for (const Types::Tabment& c : row.tuple()) c.prefetch();
}

// The nodes under the tags among the cells of a row.
inline void prefetch_tagged(const Types::Tabment& row) {
  const auto one = [](const Types::Tabment& c) {
    if (c.kind() == Types::tbt_kind::Tag0) c.tag_tbt().prefetch();
  };
  if (row.kind() != Types::tbt_kind::Tuple_t) return one(row);
  for (const Types::Tabment& c : row.tuple()) one(c);
}

// Asks early for the cells of the rows a little after row i of l.
inline void prefetch_rows_after(const std::vector<Types::Tabment>& l, size_t i) {
  constexpr size_t step = rows_ahead;
  const size_t n = l.size();
  if (i + 4 * step < n) prefetch_row(l[i + 4 * step]);
  if (i + 3 * step < n) prefetch_components(l[i + 3 * step]);
  if (i + 2 * step < n) prefetch_cells(l[i + 2 * step]);
  if (i + step < n) prefetch_tagged(l[i + step]);
}
}  // namespace detail

// f on every row of a list of rows, the cells of the rows a little ahead
// asked for early: cells shared by many rows (the keys of a large table)
// lie anywhere in memory, and a walk that met each of them only when its
// row came would wait for memory on every row.
template <class F>
void list_iter_rows(F&& f, const std::vector<Types::Tabment>& l) {
  for (size_t i = 0; i < l.size(); ++i) {
    detail::prefetch_rows_after(l, i);
    f(l[i]);
  }
}

// tabc_iter for contents whose elements are rows of cells: a list is walked
// by list_iter_rows.
template <class F>
void tabc_iter_rows(F&& f, const Types::tabc& t) {
  if (t.kind() == Types::tabc_kind::List_c) return list_iter_rows(f, detail::checked_list(t).elems);
  tabc_iter(f, t);
}

// Left fold f (acc, x) over the elements; trees ascending for every symbol.
template <class F, class A>
A tabc_fold_left(F&& f, A acc, const Types::tabc& t) {
  switch (t.kind()) {
    case Types::tabc_kind::Empty_c: return acc;
    case Types::tabc_kind::One_c: return f(std::move(acc), t.one());
    case Types::tabc_kind::List_c:
      for (const Types::Tabment& x : detail::checked_list(t).elems) acc = f(std::move(acc), x);
      return acc;
    case Types::tabc_kind::Tree_c:
      return Tab_tree::fold([&f](const Types::Tabment& x, A a) { return f(std::move(a), x); },
                            t.tree().tree, std::move(acc));
  }
  return acc;
}

template <class F, class A>
A tabc_it_list(F&& f, A acc, const Types::tabc& t) {
  return tabc_fold_left(std::forward<F>(f), std::move(acc), t);
}

// The images of the elements in order (trees ascending).
template <class F>
auto tabc_map(F&& f, const Types::tabc& t) -> std::vector<std::decay_t<std::invoke_result_t<F&, const Types::Tabment&>>> {
  std::vector<std::decay_t<std::invoke_result_t<F&, const Types::Tabment&>>> out;
  tabc_fold_left(
      [&f, &out](int acc, const Types::Tabment& x) {
        out.push_back(f(x));
        return acc;
      },
      0, t);
  return out;
}

// Lists in order; trees in pre-order (element, left, right); stop early.
bool tabc_for_all(const Tpred& p, const Types::tabc& t);
bool tabc_exists(const Tpred& p, const Types::tabc& t);

// New contents of the images for symbol c.
Types::tabc tabc_map_cont(const Tfun& f, Types::collsym c, const Types::tabc& t);
std::function<Types::tabc(const Types::tabc&)> tabc_map_cont0(Tfun f, Types::collsym c);
// f on the elements of a and b in step; Invalid_argument "tabc_map2_cont"
// when they do not pair up.
Types::tabc tabc_map2_cont(const Tfun2& f, Types::collsym c, const Types::tabc& a, const Types::tabc& b);
// The images of the builder's elements in list order, through an array of
// its count.
std::vector<Types::Tabment> tabc_map_cont_helper(const Tfun& f, const Types::clist& r);
// The images that are not fully empty, gathered by a builder for c.
Types::tabc tabc_map_without_empty_t(const Tfun& f, Types::collsym c, const Types::tabc& t);
bool is_empty_t_full(const Types::Tabment& x);

// ---- access by position ------------------------------------------------------------

// The first element in tabc_iter order (Invalid_argument
// "index out of bounds: tabc_first" for Empty_c).
Types::Tabment tabc_first(const Types::tabc& t);
// The first element, trees always their smallest.
Types::Tabment tabc_first2(const Types::tabc& t);
// Without the element tabc_first gives.
Types::tabc tabc_rest(const Types::tabc& t);
// Without the smallest element of a Set or Bag tree, the greatest of others.
Types::tabc tabc_rest2(const Types::tabc& t);
// Position n from 0 (trees ascending); Failure "<tabc_nth> 1" .. "4".
Types::Tabment tabc_nth(const Types::tabc& t, int64_t n);
// The first n elements; trees rebuilt under c.
Types::tabc tabc_nths(const Types::tabc& t, int64_t n, Types::collsym c);
// The last n elements of l.
std::vector<Types::Tabment> nths_list(const std::vector<Types::Tabment>& l, int64_t n);
// The n smallest elements of tr as a counted tree of symbol c.
Types::ctree nths_tree(const Types::tab_tree& tr, int64_t n, Types::collsym c);
// The elements: lists in order, Set and Bag trees ascending, other trees
// descending.
std::vector<Types::Tabment> tabc_to_list(const Types::tabc& t);
// Trees become List_c in tabc_to_list order; other contents unchanged.
Types::tabc tabc_to_CList(const Types::tabc& t);
// The collection as a List collection; Fehler "coll2list 0" for others.
Types::Tabment coll2list_t(const Types::Tabment& x);

// ---- selection, sorting, comparison ----------------------------------------------

Types::tabc tabc_filter(const Tpred& p, const Types::tabc& t);
Types::tabc tabc_filter_list(const Tpred& p, const std::vector<Types::Tabment>& l);
// A List_c becomes One_c of its first element.
Types::tabc tabc_s1(const Types::tabc& t);
// A List_c sorted stably by cmp (negative: first argument first).
Types::tabc tabc_sort(const Tcmp& cmp, const Types::tabc& t);
// Lexicographic test on the tabc_to_list elements of a and b.
bool tabc_le(const Tpred2& le, const Tpred2& eq, const Types::tabc& a, const Types::tabc& b);

// ---- appending and merging -------------------------------------------------------

// Lists reversed; a tree becomes List_c ascending.
Types::tabc tabc_rev(const Types::tabc& t);
Types::tabc tabc_prepend(const Types::tabc& t, const Types::Tabment& x);
Types::tabc tabc_append(const Types::tabc& t, const Types::Tabment& x);
// The elements of a followed by those of b; Fehler
// "error in tabc_append_cont: not implemented yet" for the pairs it refuses.
Types::tabc tabc_append_cont(Types::collsym c, const Types::tabc& a, const Types::tabc& b);
// The one element of a One_c side placed into the other by add_minus_l;
// Fehler "error in tabc_append_cont2: not implemented yet" for others.
Types::tabc tabc_append_cont2(Types::collsym c, const Tfun& f, const Tpred2& g, const Types::tabc& a, const Types::tabc& b);
// l with f x placed at the first element y where g (y, x) is false or both
// g (y, x) and g (x, y) hold; under Set_minus a y with g (y, x) false is
// replaced by f y instead.
std::vector<Types::Tabment> add_minus_l(Types::collsym c, const Tfun& f, const Tpred2& g, const Types::Tabment& x,
                                 const std::vector<Types::Tabment>& l);
bool in_minus_l(const Tpred2& eq, const Types::Tabment& x, const std::vector<Types::Tabment>& l);
// l (in its order) with x merged into the element y with cmp (y, x) = 0, or
// f x put in place of the first y with cmp (y, x) = -1, or f x at the end.
Types::clist ladd_special(const Types::Tabment& x, const std::vector<Types::Tabment>& l, const Tcmp& cmp,
                   const Tfun& f);

// ---- rows of single values ------------------------------------------------------

// Whether the elements of the collection t are rows of single values
// (coll_facts::value_rows): every element a value or a tag (no number-format
// tag) over a value, or every element a tuple of two or more such cells;
// each column of one form in every row (bare, or under one tag name) over
// values of one kind. A collection whose builder knew it is answered at
// once; any other is walked. No elements: false.
bool rows_of_single_values(const Types::Tabment& t);

// t with the fact noted, where t is such a collection under tags that only
// group (none a number-format tag) or under none: the same contents and
// tags in new nodes, the collection's other facts kept. Any other t comes
// back itself. What the walks that read the fact pass over is then passed
// over without a look at every row.
Types::Tabment with_value_rows_known(const Types::Tabment& t);

}  // namespace Types_util
