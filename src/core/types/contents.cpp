// Building, reading, traversing, mapping, filtering, appending and merging
// collection contents, and the accessors of atomic values.
//
// Invariants: no elements is Empty_c, one is One_c, two or more List_c or
// Tree_c, and the count of a List_c or Tree_c equals its number of elements;
// the walks over contents loop over them and do not recurse into elements.
#include "core/types/contents.hpp"

#include <algorithm>
#include <ostream>

#include "core/types/cmp_tab.hpp"
#include "core/types/ftag.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/run_limits.hpp"

namespace Types_util {

namespace {
using Types::clist;
using Types::collsym;
using Types::ctree;
using Types::scheme;
using Types::Tabment;
using Types::tabc;
using Types::tabc_kind;
using Types::value;
}  // namespace

using Types::tbt_kind;
using Types::value_kind;

namespace {

// Name handed to assert_failure by require and checked_list; it is a fixed text and differs from
// the path of this file.
constexpr const char* source = "core/types/types_util";

// The default argument is evaluated at each call, so loc is obtained for the line that called
// require and not for this function.
void require(bool ok, Types::src_loc loc = Types::src_loc::current()) {
  if (!ok) Types::assert_failure(source, loc);
}

// Symbols for which cont_new collects in a tree. AnySet is not among them, so a new builder for
// AnySet is a list.
bool is_tree_symbol(collsym c) {
  return c == Types::Set || c == Types::Bag || c == Types::Set_minus || c == Types::Bag_minus;
}

// Symbols whose contents are kept as a list: tabc_map_cont flattens a tree for them, and
// tabcont_to_cont accepts List_c only for them.
bool is_list_symbol(collsym c) {
  return c == Types::List || c == Types::S1 || c == Types::Any || c == Types::List_minus;
}

// These two symbols are read from the greatest element down, which decides the end used by
// tabc_first, tabc_rest and tree iteration.
bool is_minus(collsym c) { return c == Types::Set_minus || c == Types::Bag_minus; }

// The result refers into t, so t must outlive it. A List_c with a count of 1 or less ends in the
// assertion of checked_list.
const std::vector<Tabment>& list_of(const tabc& t) { return detail::checked_list(t).elems; }

// Stores n without comparing it to l.size(). Callers pass at least 2, because checked_list rejects
// smaller counts when the list is read later.
tabc list_contents(int64_t n, std::vector<Tabment> l) { return Types::List_c(clist{n, std::move(l)}); }

std::vector<Tabment> ascending(const ctree& r) { return Cmp_tab::celements(r); }

std::vector<Tabment> descending(const ctree& r) { return Tab_tree::celements_rev(r); }

}  // namespace

// ---- values -------------------------------------------------------------------

std::string type_v(const value& v) { return Tab_tree::type_v(v); }

int64_t int_of_v(const value& v) {
  if (v.kind() != value_kind::Int_v) throw Types::Fehler("int_of_v nicht definiert");
  return Velk_int::int_of_big_int(v.as_int());
}

// inj_name is read only after the kind is known to be Inj; other schemes give an empty string.
std::string ohne_inj(const scheme& s) {
  return s.kind() == Types::scheme_kind::Inj ? s.inj_name() : std::string();
}

// ---- counted list builder -----------------------------------------------------

clist clist_new() { return clist{}; }

// The count is stored as given and not compared with elems.size(), so the caller has to keep the
// two equal.
clist clist_new_with_params(std::vector<Tabment> elems, int64_t count) {
  return clist{count, std::move(elems)};
}

int64_t clist_len(const clist& c) { return c.count; }

// The list is taken by value and handed back, so a caller that moves it in, as cont_add_one does,
// appends without copying the earlier elements.
clist clist_add_one(clist c, const Tabment& x) {
  c.count += 1;
  c.elems.push_back(x);
  return c;
}

// The form is chosen by the count, not by the vector's size: 0 gives Empty_c, 1 gives One_c, and
// from 2 on the whole list is moved into List_c.
tabc clist_to_tabcont(clist c) {
  if (c.count == 0) return Types::Empty_c;
  if (c.count == 1) {
    // back() on an empty vector is undefined, so a count of 1 without an element raises before it
    // is reached.
    if (c.elems.empty()) Raise::hd();
    return Types::One_c(c.elems.back());
  }
  return Types::List_c(std::move(c));
}

// ---- general builder ------------------------------------------------------------

cont cont_new(collsym c) {
  // The choice made here fixes the builder's kind, and cont_add_one and cont_to_tabcont go by that
  // kind and no longer by the symbol. The tree carries c itself, while the list builder does not
  // record it.
  if (is_tree_symbol(c)) return cont(ctree{0, c, Tab_tree::empty});
  return cont(clist_new());
}

// Takes the builder over and returns it, so a loop has to assign the result back, as in b =
// cont_add_one(std::move(b), x).
cont cont_add_one(cont c, const Tabment& x) {
  if (c.kind() == cont_kind::Cont_tree) {
    // The whole ctree is replaced by what cadd returns, its count included; unlike the list
    // branch, nothing is counted here.
    c.tree() = Tab_tree::cadd(x, std::move(c.tree()));
  } else {
    c.list() = clist_add_one(std::move(c.list()), x);
  }
  return c;
}

// Ends the building. Both branches go through a function that reduces none or one element to
// Empty_c or One_c, so a builder may be closed at any length.
tabc cont_to_tabcont(cont c) {
  if (c.kind() == cont_kind::Cont_tree) return ctree_to_tabcont(c.tree());
  return clist_to_tabcont(std::move(c.list()));
}

int64_t cont_len(const cont& c) {
  return c.kind() == cont_kind::Cont_tree ? c.tree().count : c.list().count;
}

bool cont_len_greater_zero(const cont& c) { return cont_len(c) > 0; }

// Reopens finished contents so that more elements can be added. Only Set and Bag continue as a
// tree; every other symbol, Set_minus and Bag_minus included, continues as a list, where
// cont_add_one puts new elements at the end.
cont tabcont_to_cont(collsym c, const tabc& t) {
  if (c == Types::Set || c == Types::Bag) {
    switch (t.kind()) {
      case tabc_kind::Empty_c: return cont(ctree{0, c, Tab_tree::empty});
      case tabc_kind::One_c: return cont(ctree{1, c, Tab_tree::singleton(t.one())});
      case tabc_kind::List_c:
        if (c == Types::Set) return cont(Tab_tree::list_to_ctree(t.list().elems, c));
        return cont(Tab_tree::list_to_ctree_bag(t.list().elems, c));
      // Count and tree are taken over and only the symbol becomes c; the elements are not inserted
      // again.
      case tabc_kind::Tree_c: return cont(ctree{t.tree().count, c, t.tree().tree});
    }
  }
  switch (t.kind()) {
    case tabc_kind::Empty_c: return cont(clist_new());
    case tabc_kind::One_c: return cont(clist{1, {t.one()}});
    case tabc_kind::List_c:
      // List contents are accepted only under a list symbol, so List_c with Set_minus, Bag_minus
      // or AnySet throws, whereas the other three forms are accepted for any symbol that reaches
      // this switch.
      if (!is_list_symbol(c)) throw Types::Fehler("tab_cont_to_cont");
      return cont(clist{t.list().count, t.list().elems});
    case tabc_kind::Tree_c:
      // The old elements end up descending, before the ones added later.
      return cont(clist{t.tree().count, descending(t.tree())});
  }
  return cont(clist_new());
}

// ---- conversions ------------------------------------------------------------------

tabc ctree_to_tabcont(const ctree& r) {
  // Tree operations such as cfilter can leave fewer than two elements, so their results pass
  // through here before they become contents.
  if (r.count == 0) return Types::Empty_c;
  // With a single element left, the minimum is that element.
  if (r.count == 1) return Types::One_c(Tab_tree::min_elt(r.tree));
  return Types::Tree_c(r);
}

// Every list conversion writes a notice to the error text, so callers that hold a list should
// expect output as well as a result.
ctree tabc_to_ctree(collsym c, const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return ctree{0, c, Tab_tree::empty};
    case tabc_kind::One_c: return ctree{1, c, Tab_tree::singleton(t.one())};
    case tabc_kind::List_c:
      Trace::err_text() << "avoid this  call/tabc_to_tree" << std::endl;
      if (c == Types::Set) return Tab_tree::list_to_ctree(t.list().elems, c);
      // AnySet is built with the same function as Set, after a warning on the output text.
      if (c == Types::AnySet) {
        Trace::out_text() << "{types_util}[tabc_to_ctree] Warning! AnySet Variant not implemented."
                  << std::endl;
        return Tab_tree::list_to_ctree(t.list().elems, c);
      }
      return Tab_tree::list_to_ctree_bag(t.list().elems, c);
    // c is ignored here: an existing tree keeps its own symbol, unlike in tabcont_to_cont, which
    // replaces it.
    case tabc_kind::Tree_c: return t.tree();
  }
  return ctree{0, c, Tab_tree::empty};
}

tabc tablist_to_tabcontainer(std::vector<Tabment> l) {
  if (l.empty()) return Types::Empty_c;
  if (l.size() == 1) return Types::One_c(std::move(l.front()));
  // The size is read before l is moved. Inside the call the order of evaluating the arguments is
  // unspecified, so l.size() there could see a vector already emptied.
  const auto n = static_cast<int64_t>(l.size());
  return list_contents(n, std::move(l));
}

tabc tabarray_to_tabcontainer(std::vector<Tabment> a) { return tablist_to_tabcontainer(std::move(a)); }

// A tree is given in ascending order whatever its symbol. For a Set_minus tree of 1, 2, 3 this
// gives 1, 2, 3, while tabc_to_list gives 3, 2, 1.
std::vector<Tabment> tabc_to_array(const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return {};
    case tabc_kind::One_c: return {t.one()};
    case tabc_kind::List_c: return t.list().elems;
    case tabc_kind::Tree_c: return ascending(t.tree());
  }
  return {};
}

// The scheme is read from one element only, the front of a list or the root of a tree, and the
// others are not compared with it. The result therefore stands for the contents only if their
// elements share a scheme.
scheme type_c(const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return Types::Empty_s;
    case tabc_kind::One_c: return Tab_tree::type_t(t.one());
    case tabc_kind::List_c:
      if (t.list().elems.empty()) Raise::hd();
      return Tab_tree::type_t(t.list().elems.front());
    case tabc_kind::Tree_c:
      // The root is dereferenced below, so a Tree_c without nodes throws first.
      if (!t.tree().tree) throw Types::Fehler("type_c");
      return Tab_tree::type_t(t.tree().tree->elem);
  }
  return Types::Empty_s;
}

// ---- traversal ------------------------------------------------------------------------

namespace detail {

// Guards every reader that relies on two or more elements. Only the count is tested, not the size
// of the vector, so front() on the result still depends on the two being equal.
const clist& checked_list(const tabc& t) {
  const clist& l = t.list();
  if (l.count <= 1) Types::assert_failure(source);
  return l;
}

// Tells in which direction a tree with symbol s is walked. A symbol other than Set, Bag, AnySet
// and the two minus symbols is reported on the error text, but the answer is still false, so the
// walk is not stopped.
bool iter_descending(collsym s) {
  if (is_minus(s)) return true;
  if (s != Types::Set && s != Types::Bag && s != Types::AnySet)
    Trace::err_text() << "error in tabc_iter!" << std::endl;
  return false;
}

}  // namespace detail

// Empty contents satisfy any predicate. A list is tested from the front and the walk ends at the
// first element that fails, so p may not see all elements.
bool tabc_for_all(const Tpred& p, const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return true;
    case tabc_kind::One_c: return p(t.one());
    case tabc_kind::List_c:
      for (const Tabment& x : list_of(t))
        if (!p(x)) return false;
      return true;
    case tabc_kind::Tree_c: return Tab_tree::for_all(p, t.tree().tree);
  }
  return true;
}

// The counterpart of tabc_for_all: empty contents give false, and a list walk ends at the first
// element for which p holds.
bool tabc_exists(const Tpred& p, const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return false;
    case tabc_kind::One_c: return p(t.one());
    case tabc_kind::List_c:
      for (const Tabment& x : list_of(t))
        if (p(x)) return true;
      return false;
    case tabc_kind::Tree_c: return Tab_tree::exists(p, t.tree().tree);
  }
  return false;
}

// c is the symbol the result is meant for, and with the form of t it decides the form of the
// result. List contents become a tree only for Set and Bag; for all other symbols, Set_minus and
// Bag_minus included, they stay a list in their present order.
tabc tabc_map_cont(const Tfun& f, collsym c, const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return Types::Empty_c;
    case tabc_kind::One_c: return Types::One_c(f(t.one()));
    case tabc_kind::List_c: {
      const clist& l = detail::checked_list(t);
      // The images are arranged anew as a tree, since f need not keep the order of the elements.
      // ctree_to_tabcont then reduces a result of one or no element.
      if (c == Types::Set) return ctree_to_tabcont(Tab_tree::map_from_list(f, l.elems, c));
      if (c == Types::Bag) return ctree_to_tabcont(Tab_tree::map_from_list_bag(f, l.elems, c));
      return list_contents(l.count, tabc_map_cont_helper(f, l));
    }
    case tabc_kind::Tree_c: {
      const ctree& r = t.tree();
      // A list symbol must not receive a tree, so the images are stored as a list with the count
      // of the tree.
      if (is_list_symbol(c)) return list_contents(r.count, tabc_map(f, t));
      return ctree_to_tabcont(Tab_tree::cmap(f, r, c));
    }
  }
  return Types::Empty_c;
}

std::function<tabc(const tabc&)> tabc_map_cont0(Tfun f, collsym c) {
  // The closure owns f and c, so it can be kept after this call has returned.
  return [f = std::move(f), c](const tabc& t) { return tabc_map_cont(f, c, t); };
}

// Pairs the elements by position, trees being read in ascending order, and gives f the element of
// a first. The contents must have equal lengths: two empty ones give Empty_c, two single ones give
// One_c, and everything unequal throws.
tabc tabc_map2_cont(const Tfun2& f, collsym c, const tabc& a, const tabc& b) {
  if (a.kind() == tabc_kind::Empty_c && b.kind() == tabc_kind::Empty_c) return Types::Empty_c;
  if (a.kind() == tabc_kind::One_c && b.kind() == tabc_kind::One_c)
    return Types::One_c(f(a.one(), b.one()));
  const auto walkable = [](const tabc& x) {
    return x.kind() == tabc_kind::List_c || x.kind() == tabc_kind::Tree_c;
  };
  // One_c is not walkable, so a single element paired with a list or tree, like empty contents
  // paired with anything else, throws here before the lengths are compared.
  if (!walkable(a) || !walkable(b) || Cmp_tab::tabc_len(a) != Cmp_tab::tabc_len(b))
    throw Types::Invalid_argument("tabc_map2_cont");
  const std::vector<Tabment> la = tabc_to_array(a);
  const std::vector<Tabment> lb = tabc_to_array(b);
  if (c == Types::Set) return ctree_to_tabcont(Tab_tree::map2_from_lists(f, la, lb, c));
  if (c == Types::Bag) return ctree_to_tabcont(Tab_tree::map2_from_lists_bag(f, la, lb, c));
  // The pairs are mapped from the last to the first.
  const std::size_t n = std::min(la.size(), lb.size());
  // The vector gets its full size first because it is filled from the back.
  std::vector<Tabment> images(n);
  // The test compares i before lowering it, so the body sees n-1 down to 0 and the unsigned index
  // does not wrap inside it. For n = 3 the body runs with 2, 1, 0.
  for (std::size_t i = n; i-- > 0;) {
    // The mask matches when the low twelve bits are all set, at i = 4095, 8191 and so on, so a
    // safe point comes once per 4096 elements and short lists have none.
    if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
    images[i] = f(la[i], lb[i]);
  }
  return list_contents(Cmp_tab::tabc_len(a), std::move(images));
}

// Maps the list from front to back into a vector sized by the count, which makes the call a check
// of the count as well. It fails when the count is 1 or less or differs from the number of
// elements.
std::vector<Tabment> tabc_map_cont_helper(const Tfun& f, const clist& r) {
  require(r.count > 1);
  std::vector<Tabment> ar(static_cast<std::size_t>(r.count));
  std::size_t i = 0;
  for (const Tabment& x : r.elems) {
    // Catches a list with more elements than its count before the write would leave ar.
    if (i >= ar.size()) Raise::index_out_of_bounds();
    if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
    ar[i++] = f(x);
  }
  // Catches the opposite case, a count larger than the number of elements, where the tail of ar
  // would hold default values.
  require(i == ar.size());
  return ar;
}

// Maps and drops in one walk. The result is built for c, whatever symbol t had, and becomes
// Empty_c when every image is empty.
tabc tabc_map_without_empty_t(const Tfun& f, collsym c, const tabc& t) {
  cont b = cont_new(c);
  tabc_iter(
      [&](const Tabment& x) {
        Tabment y = f(x);
        if (!is_empty_t_full(y)) b = cont_add_one(std::move(b), y);
      },
      t);
  return cont_to_tabcont(std::move(b));
}

// Decides emptiness through nested S1 collections and alternates by moving a pointer inward, so
// deep nesting uses no stack. An S1 holding one S1 with Empty_c is empty, but a List with Empty_c
// is not, because other collection symbols end the search with false.
bool is_empty_t_full(const Tabment& x) {
  const Tabment* cur = &x;
  for (;;) {
    switch (cur->kind()) {
      case tbt_kind::Empty_t: return true;
      // Only a tuple without components counts as empty; the components themselves are not
      // examined.
      case tbt_kind::Tuple_t: return cur->tuple().empty();
      case tbt_kind::Coll_t: {
        if (cur->coll_sym() != Types::S1) return false;
        const tabc& t = cur->coll_contents();
        if (t.kind() == tabc_kind::Empty_c) return true;
        // Two or more elements make the collection non-empty, even if each of them would be empty
        // by itself.
        if (t.kind() != tabc_kind::One_c) return false;
        cur = &t.one();
        break;
      }
      case tbt_kind::Alternate_t: cur = &cur->alt_tbt(); break;
      case tbt_kind::El_tab:
      case tbt_kind::Tag0: return false;
    }
  }
}

// ---- access by position ------------------------------------------------------------

namespace {

// minus_from_top selects the greatest element for Set_minus and Bag_minus trees; without it every
// tree gives its smallest. For a Set_minus tree of 1, 2, 3 tabc_first gives 3 and tabc_first2
// gives 1. The text in what names the caller in the exception.
Tabment first_of(const tabc& t, bool minus_from_top, const char* what) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: throw Types::Invalid_argument(std::string("index out of bounds: ") + what);
    case tabc_kind::One_c: return t.one();
    case tabc_kind::List_c: return list_of(t).front();
    case tabc_kind::Tree_c:
      if (minus_from_top && is_minus(t.tree().cs)) return Tab_tree::max_elt(t.tree().tree);
      return Tab_tree::min_elt(t.tree().tree);
  }
  return Types::Empty_t;
}

// Without one end element; from_top tells which end of a tree.
tabc rest_of(const tabc& t, bool from_top, const char* what) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: throw Types::Invalid_argument(std::string("index out of bounds: ") + what);
    case tabc_kind::One_c: return Types::Empty_c;
    case tabc_kind::List_c: {
      const clist& l = detail::checked_list(t);
      // Two elements less one leave a single element, which must be One_c, since a List_c with
      // count 1 would fail in checked_list.
      if (l.count == 2) return Types::One_c(l.elems.at(1));
      return list_contents(l.count - 1, std::vector<Tabment>(l.elems.begin() + 1, l.elems.end()));
    }
    case tabc_kind::Tree_c: {
      const ctree& r = t.tree();
      require(r.count > 1);
      Tab_tree::t smaller = from_top ? Tab_tree::remove_max_elt(r.tree) : Tab_tree::remove_min_elt(r.tree);
      // The same rule for trees: from a count of 2 the smaller tree has one element, so it is
      // unwrapped and min_elt finds it.
      if (r.count - 1 == 1) return Types::One_c(Tab_tree::min_elt(smaller));
      return Types::Tree_c(ctree{r.count - 1, r.cs, std::move(smaller)});
    }
  }
  return Types::Empty_c;
}

}  // namespace

Tabment tabc_first(const tabc& t) { return first_of(t, true, "tabc_first"); }
Tabment tabc_first2(const tabc& t) { return first_of(t, false, "tabc_first2"); }

// Picks the end by the same test as tabc_first, so the element that tabc_first returns is the one
// left out here, and a loop over both meets each element once.
tabc tabc_rest(const tabc& t) {
  const bool top = t.kind() == tabc_kind::Tree_c && is_minus(t.tree().cs);
  return rest_of(t, top, "tabc_rest");
}

// Differs from tabc_rest in trees that are neither Set, Bag nor a minus symbol: an AnySet tree
// loses its greatest element here and its smallest there.
tabc tabc_rest2(const tabc& t) {
  const bool top = t.kind() == tabc_kind::Tree_c && t.tree().cs != Types::Set && t.tree().cs != Types::Bag;
  return rest_of(t, top, "tabc_rest2");
}

// Positions start at 0, and a position outside the contents throws Failure; the number in the
// message tells which case refused it. In a tree the position follows the order of Tab_tree::iter,
// not the symbol.
Tabment tabc_nth(const tabc& t, int64_t n) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: throw Types::Failure("<tabc_nth> 1");
    case tabc_kind::One_c:
      if (n != 0) throw Types::Failure("<tabc_nth> 2");
      return t.one();
    case tabc_kind::List_c: {
      const clist& l = detail::checked_list(t);
      if (n < 0 || n >= l.count) throw Types::Failure("<tabc_nth> 3");
      // The range was tested against the count; this second test keeps the index inside the vector
      // if that holds fewer elements.
      if (static_cast<std::size_t>(n) >= l.elems.size()) Raise::nth();
      return l.elems[static_cast<std::size_t>(n)];
    }
    case tabc_kind::Tree_c: {
      const ctree& r = t.tree();
      if (n < 0 || n >= r.count) throw Types::Failure("<tabc_nth> 4");
      int64_t i = 0;
      const Tabment* found = nullptr;
      // The walk has no early end, so each call costs time in proportion to the tree, and a loop
      // over all positions is better written as an iteration. Only the address is noted, so one
      // element is copied at the end.
      Tab_tree::iter(
          [&](const Tabment& x) {
            if (i++ == n) found = &x;
          },
          r.tree);
      if (found == nullptr) throw Types::Failure("<tabc_nth> 4");
      return *found;
    }
  }
  return Types::Empty_t;
}

tabc tabc_nths(const tabc& t, int64_t n, collsym c) {
  if (t.kind() == tabc_kind::Empty_c || n == 0) return Types::Empty_c;
  // A single element is returned whole for every n other than 0.
  if (t.kind() == tabc_kind::One_c) return t;
  // One element has to be One_c, so this case is settled before the branches below, which build
  // List_c or Tree_c.
  if (n == 1) return Types::One_c(tabc_nth(t, 0));
  if (t.kind() == tabc_kind::List_c) {
    const std::vector<Tabment>& l = t.list().elems;
    const std::size_t k = std::min(l.size(), static_cast<std::size_t>(std::max<int64_t>(n, 0)));
    return list_contents(n, std::vector<Tabment>(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(k)));
  }
  return Types::Tree_c(nths_tree(t.tree().tree, n, c));
}

// Keeps the last n elements in their order: from a, b, c, d with n = 2 it returns c, d. If n is
// zero or negative the result is empty, and if n reaches the length it is the whole list.
std::vector<Tabment> nths_list(const std::vector<Tabment>& l, int64_t n) {
  if (n <= 0) return {};
  const auto len = static_cast<int64_t>(l.size());
  if (n >= len) return l;
  return std::vector<Tabment>(l.begin() + (len - n), l.end());
}

ctree nths_tree(const Types::tab_tree& tr, int64_t n, collsym c) {
  std::vector<Tabment> smallest;
  Tab_tree::iter(
      [&](const Tabment& x) {
        // The walk visits the whole tree, and once n elements are held the rest pass by. The size
        // is cast to signed so that a negative n collects nothing instead of turning into a huge
        // unsigned number.
        if (static_cast<int64_t>(smallest.size()) < n) smallest.push_back(x);
      },
      tr);
  if (c == Types::Set) return Tab_tree::list_to_ctree(smallest, c);
  return Tab_tree::list_to_ctree_bag(smallest, c);
}

// Lists the elements in the order that belongs to the symbol: Set and Bag trees ascending, trees
// of every other symbol descending. tabc_le and the conversions to lists depend on this order.
std::vector<Tabment> tabc_to_list(const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return {};
    case tabc_kind::One_c: return {t.one()};
    case tabc_kind::List_c: return list_of(t);
    case tabc_kind::Tree_c: {
      const ctree& r = t.tree();
      if (r.cs == Types::Set || r.cs == Types::Bag) return ascending(r);
      return descending(r);
    }
  }
  return {};
}

tabc tabc_to_CList(const tabc& t) {
  // Called only for its assertion; the list itself is returned unchanged below.
  if (t.kind() == tabc_kind::List_c) detail::checked_list(t);
  if (t.kind() != tabc_kind::Tree_c) return t;
  return list_contents(t.tree().count, tabc_to_list(t));
}

// Changes the symbol to List and keeps the scheme. Tree contents are flattened on the way in the
// order of tabc_to_list, so a Set_minus tree becomes a list with its greatest element first.
// Anything but a collection throws.
Tabment coll2list_t(const Tabment& x) {
  if (x.kind() != tbt_kind::Coll_t) throw Types::Fehler("coll2list 0");
  const tabc& t = x.coll_contents();
  if (t.kind() != tabc_kind::Tree_c) return Types::Coll_t(Types::List, x.coll_scheme(), t);
  return Types::Coll_t(Types::List, x.coll_scheme(), list_contents(t.tree().count, tabc_to_list(t)));
}

// ---- selection, sorting, comparison ----------------------------------------------

tabc tabc_filter(const Tpred& p, const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return Types::Empty_c;
    case tabc_kind::One_c: return p(t.one()) ? t : Types::Empty_c;
    case tabc_kind::List_c: return tabc_filter_list(p, list_of(t));
    case tabc_kind::Tree_c: return ctree_to_tabcont(Tab_tree::cfilter(p, t.tree()));
  }
  return Types::Empty_c;
}

// Keeps the order of the list. The result is reduced to its proper form, so a list of three of
// which one passes becomes One_c.
tabc tabc_filter_list(const Tpred& p, const std::vector<Tabment>& l) {
  std::vector<Tabment> kept;
  for (const Tabment& x : l)
    if (p(x)) kept.push_back(x);
  return tablist_to_tabcontainer(std::move(kept));
}

// Only a list is cut to its first element; empty, single and tree contents are returned as they
// are.
tabc tabc_s1(const tabc& t) {
  if (t.kind() != tabc_kind::List_c) return t;
  return Types::One_c(list_of(t).front());
}

namespace {

// A stable merge sort on positions of v: an element goes before a later one
// unless cmp says it is greater. The merges take the same decisions as the
// list sort the system has always used, also for comparisons that are not
// transitive.
class Merge_sort {
 public:
  Merge_sort(const Tcmp& cmp, const std::vector<Tabment>& v) : cmp_(cmp), v_(v) {}

  // sort and rev_sort end at two or three positions, and halving four or more never gives a part
  // below two: 4 splits into 2 and 2, 5 into 2 and 3, 7 into 3 and 4. Lengths 0 and 1 would not
  // end there, so they are answered here.
  std::vector<std::size_t> run() {
    if (v_.size() < 2) {
      std::vector<std::size_t> all(v_.size());
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
      return all;
    }
    return sort(v_.size(), 0);
  }

 private:
  int c(std::size_t a, std::size_t b) const { return cmp_(v_[a], v_[b]); }

  // Ascending run of the n positions from first.
  std::vector<std::size_t> sort(std::size_t n, std::size_t first) {
    const std::size_t x1 = first;
    const std::size_t x2 = first + 1;
    const std::size_t x3 = first + 2;
    if (n == 2) return c(x1, x2) <= 0 ? std::vector{x1, x2} : std::vector{x2, x1};
    if (n == 3) {
      // At most three comparisons order three positions. For keys 2, 3, 1 the first pair is in
      // order, 3 is greater than 1 and 2 is greater than 1, so the result is x3, x1, x2.
      if (c(x1, x2) <= 0) {
        if (c(x2, x3) <= 0) return {x1, x2, x3};
        if (c(x1, x3) <= 0) return {x1, x3, x2};
        return {x3, x1, x2};
      }
      if (c(x1, x3) <= 0) return {x2, x1, x3};
      if (c(x2, x3) <= 0) return {x2, x3, x1};
      return {x3, x2, x1};
    }
    const std::size_t n1 = n / 2;
    // The halves are sorted descending because merge reverses what it builds: two descending runs
    // merged greatest first become one ascending run.
    const std::vector<std::size_t> s1 = rev_sort(n1, first);
    const std::vector<std::size_t> s2 = rev_sort(n - n1, first + n1);
    // On a tie the element of s2 is taken first, and the reversal puts it behind the one of s1,
    // which keeps the sort stable. Merging 3, 1 with 3', 2 builds 3', 3, 2, 1 and returns 1, 2, 3,
    // 3'.
    return merge(s1, s2, [this](std::size_t a, std::size_t b) { return c(a, b) > 0; });
  }

  // Descending run of the n positions from first.
  std::vector<std::size_t> rev_sort(std::size_t n, std::size_t first) {
    const std::size_t x1 = first;
    const std::size_t x2 = first + 1;
    const std::size_t x3 = first + 2;
    // Equal elements are put in reverse of their original order here, later position first. The
    // merge in the calling sort reverses the run and so restores the original order; testing with
    // >= would break stability.
    if (n == 2) return c(x1, x2) > 0 ? std::vector{x1, x2} : std::vector{x2, x1};
    if (n == 3) {
      if (c(x1, x2) > 0) {
        if (c(x2, x3) > 0) return {x1, x2, x3};
        if (c(x1, x3) > 0) return {x1, x3, x2};
        return {x3, x1, x2};
      }
      if (c(x1, x3) > 0) return {x2, x1, x3};
      if (c(x2, x3) > 0) return {x2, x3, x1};
      return {x3, x2, x1};
    }
    const std::size_t n1 = n / 2;
    const std::vector<std::size_t> s1 = sort(n1, first);
    const std::vector<std::size_t> s2 = sort(n - n1, first + n1);
    // Here a tie takes from s1 first, so after the reversal the later of two equal elements stands
    // ahead, the same rule as in the short cases above.
    return merge(s1, s2, [this](std::size_t a, std::size_t b) { return c(a, b) <= 0; });
  }

  // Takes from a while take_first holds for the two heads, else from b; the
  // run so built is then reversed.
  template <class P>
  static std::vector<std::size_t> merge(const std::vector<std::size_t>& a,
                                        const std::vector<std::size_t>& b, P take_first) {
    std::vector<std::size_t> out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
      if (take_first(a[i], b[j])) {
        out.push_back(a[i++]);
      } else {
        out.push_back(b[j++]);
      }
    }
    while (i < a.size()) out.push_back(a[i++]);
    while (j < b.size()) out.push_back(b[j++]);
    std::reverse(out.begin(), out.end());
    return out;
  }

  // Both members are references, so the comparison and the vector must outlive the sorter;
  // tabc_sort uses it as a temporary within one statement.
  const Tcmp& cmp_;
  const std::vector<Tabment>& v_;
};

}  // namespace

// Sorts list contents only; a tree is returned in its own order and cmp is not called for it. The
// sorter works on positions, so each element is copied once, when the result is put together.
tabc tabc_sort(const Tcmp& cmp, const tabc& t) {
  if (t.kind() != tabc_kind::List_c) return t;
  const clist& l = detail::checked_list(t);
  const std::vector<std::size_t> order = Merge_sort(cmp, l.elems).run();
  std::vector<Tabment> sorted;
  sorted.reserve(order.size());
  for (const std::size_t i : order) sorted.push_back(l.elems[i]);
  return list_contents(l.count, std::move(sorted));
}

// Compares element by element in the order of tabc_to_list, and the first pair that is not equal
// under eq decides through le. With plain numbers, 1, 2 against 1, 2, 3 gives true, and 1, 3
// against 1, 2, 9 gives false because 3 is not below 2.
bool tabc_le(const Tpred2& le, const Tpred2& eq, const tabc& a, const tabc& b) {
  const std::vector<Tabment> la = tabc_to_list(a);
  const std::vector<Tabment> lb = tabc_to_list(b);
  for (std::size_t i = 0;; ++i) {
    // The end of a is tested before the end of b, so equal contents and a proper prefix both give
    // true.
    if (i == la.size()) return true;
    if (i == lb.size()) return false;
    if (!eq(la[i], lb[i])) return le(la[i], lb[i]);
  }
}

// ---- appending and merging -------------------------------------------------------

tabc tabc_rev(const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c:
    case tabc_kind::One_c: return t;
    case tabc_kind::List_c: {
      const clist& l = detail::checked_list(t);
      return list_contents(l.count, std::vector<Tabment>(l.elems.rbegin(), l.elems.rend()));
    }
    // A tree of any symbol becomes a list in ascending order, which for Set_minus and Bag_minus is
    // the reverse of what tabc_to_list gives.
    case tabc_kind::Tree_c: return list_contents(t.tree().count, ascending(t.tree()));
  }
  return t;
}

tabc tabc_prepend(const tabc& t, const Tabment& x) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return Types::One_c(x);
    case tabc_kind::One_c: return list_contents(2, {x, t.one()});
    case tabc_kind::List_c: {
      const clist& l = detail::checked_list(t);
      std::vector<Tabment> out;
      out.reserve(l.elems.size() + 1);
      out.push_back(x);
      out.insert(out.end(), l.elems.begin(), l.elems.end());
      return list_contents(l.count + 1, std::move(out));
    }
    // In a tree cadd determines the place, so prepending does the same as appending.
    case tabc_kind::Tree_c: return Types::Tree_c(Tab_tree::cadd(x, t.tree()));
  }
  return t;
}

tabc tabc_append(const tabc& t, const Tabment& x) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return Types::One_c(x);
    case tabc_kind::One_c: return list_contents(2, {t.one(), x});
    case tabc_kind::List_c: {
      const clist& l = detail::checked_list(t);
      std::vector<Tabment> out = l.elems;
      out.push_back(x);
      return list_contents(l.count + 1, std::move(out));
    }
    case tabc_kind::Tree_c: return Types::Tree_c(Tab_tree::cadd(x, t.tree()));
  }
  return t;
}

// Concatenates two contents. Lists are joined end to end, and a tree can only take in a single
// element; a tree next to empty contents, a list or another tree is refused.
tabc tabc_append_cont(collsym c, const tabc& a0, const tabc& b0) {
  // For Set_minus and Bag_minus both sides are flattened first, so the tree cases below do not
  // arise and the result is a plain concatenation, neither merged nor reordered.
  const bool as_lists = is_minus(c);
  const tabc a = as_lists ? tabc_to_CList(a0) : a0;
  const tabc b = as_lists ? tabc_to_CList(b0) : b0;
  const auto refused = [] { return Types::Fehler("error in tabc_append_cont: not implemented yet"); };
  switch (a.kind()) {
    case tabc_kind::Empty_c:
      if (b.kind() == tabc_kind::List_c) detail::checked_list(b);
      if (b.kind() == tabc_kind::Tree_c) throw refused();
      return b;
    case tabc_kind::One_c:
      switch (b.kind()) {
        case tabc_kind::Empty_c: return a;
        case tabc_kind::One_c: return list_contents(2, {a.one(), b.one()});
        case tabc_kind::List_c: return tabc_prepend(b, a.one());
        case tabc_kind::Tree_c: return Types::Tree_c(Tab_tree::cadd(a.one(), b.tree()));
      }
      break;
    case tabc_kind::List_c: {
      const clist& l = detail::checked_list(a);
      switch (b.kind()) {
        case tabc_kind::Empty_c: return a;
        case tabc_kind::One_c: return tabc_append(a, b.one());
        case tabc_kind::List_c: {
          const clist& k = detail::checked_list(b);
          std::vector<Tabment> out = l.elems;
          out.insert(out.end(), k.elems.begin(), k.elems.end());
          return list_contents(l.count + k.count, std::move(out));
        }
        case tabc_kind::Tree_c: throw refused();
      }
      break;
    }
    case tabc_kind::Tree_c:
      if (b.kind() == tabc_kind::One_c) return Types::Tree_c(Tab_tree::cadd(b.one(), a.tree()));
      throw refused();
  }
  throw refused();
}

namespace {

// The list with x placed or merged, counted: the count stays when x merged.
tabc placed(collsym c, const Tfun& f, const Tpred2& g, const Tabment& x, const clist& l) {
  std::vector<Tabment> out = add_minus_l(c, f, g, x, l.elems);
  // add_minus_l returns as many elements as it was given when x merged and one more when x was
  // placed, so comparing the sizes tells which happened.
  const int64_t n = out.size() == l.elems.size() ? l.count : l.count + 1;
  return list_contents(n, std::move(out));
}

}  // namespace

// Adds a single element to contents at the place that g decides, not at the side where it stands:
// an element from a or from b is handled by the same call of placed. Two lists, or a tree with
// anything but a single element, are refused.
tabc tabc_append_cont2(collsym c, const Tfun& f, const Tpred2& g, const tabc& a, const tabc& b) {
  const auto refused = [] { return Types::Fehler("error in tabc_append_cont2: not implemented yet"); };
  switch (a.kind()) {
    case tabc_kind::Empty_c:
      switch (b.kind()) {
        case tabc_kind::Empty_c: return b;
        case tabc_kind::One_c: return Types::One_c(f(b.one()));
        // A list next to empty contents is returned without applying f to its elements, unlike a
        // single element.
        case tabc_kind::List_c: detail::checked_list(b); return b;
        case tabc_kind::Tree_c: throw refused();
      }
      break;
    case tabc_kind::One_c: {
      const Tabment& x = a.one();
      switch (b.kind()) {
        case tabc_kind::Empty_c: return Types::One_c(f(x));
        case tabc_kind::One_c: {
          const Tabment& y = b.one();
          // Together with the test in add_minus_l this means that under Set_minus both elements
          // remain only if g holds in both directions; otherwise f(y) alone is left.
          if (c == Types::Set_minus && !g(x, y)) return Types::One_c(f(y));
          std::vector<Tabment> l = add_minus_l(c, f, g, x, {y});
          // A merge leaves one element, which has to be One_c; the list built below is counted as
          // 2.
          if (l.size() == 1) return Types::One_c(std::move(l.front()));
          return list_contents(2, std::move(l));
        }
        case tabc_kind::List_c: return placed(c, f, g, x, detail::checked_list(b));
        // Trees use cadd alone, so f and g play no part in this case or in the mirrored one below.
        case tabc_kind::Tree_c: return Types::Tree_c(Tab_tree::cadd(x, b.tree()));
      }
      break;
    }
    case tabc_kind::List_c: {
      const clist& l = detail::checked_list(a);
      switch (b.kind()) {
        case tabc_kind::Empty_c: return a;
        case tabc_kind::One_c: return placed(c, f, g, b.one(), l);
        default: throw refused();
      }
    }
    case tabc_kind::Tree_c:
      if (b.kind() == tabc_kind::One_c) return Types::Tree_c(Tab_tree::cadd(b.one(), a.tree()));
      throw refused();
  }
  throw refused();
}

// Walks l until g decides the place of x and copies the remainder unchanged. With g as
// greater-than and Bag_minus, placing 2 into 3, 1 passes 3 and gives 3, f(2), 1. Under Set_minus
// the result can have the length of l, for all other symbols it is one longer.
std::vector<Tabment> add_minus_l(collsym c, const Tfun& f, const Tpred2& g, const Tabment& x,
                                 const std::vector<Tabment>& l) {
  std::vector<Tabment> out;
  out.reserve(l.size() + 1);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const Tabment& y = l[i];
    // This test comes before g(x, y), so an element y for which g fails in both directions is
    // handled here; in a bag the new element then goes in front of it.
    if (!g(y, x)) {
      if (c == Types::Set_minus) {
        out.push_back(f(y));  // x merges into y
      } else {
        out.push_back(f(x));
        out.push_back(y);
      }
      out.insert(out.end(), l.begin() + static_cast<std::ptrdiff_t>(i) + 1, l.end());
      return out;
    }
    if (g(x, y)) {
      out.push_back(f(x));
      // y has not been stored yet, so the copy starts at i itself, whereas the branch above has
      // already stored y and starts at i + 1.
      out.insert(out.end(), l.begin() + static_cast<std::ptrdiff_t>(i), l.end());
      return out;
    }
    out.push_back(y);
  }
  // Reached when no element stopped the walk, also for an empty l, so x becomes the last element.
  out.push_back(f(x));
  return out;
}

bool in_minus_l(const Tpred2& eq, const Tabment& x, const std::vector<Tabment>& l) {
  return std::any_of(l.begin(), l.end(), [&](const Tabment& y) { return eq(x, y); });
}

// Inserts x into a list kept in descending order under cmp. With 5, 3, 1, adding 3 gives 5, f(3),
// 1 and adding 4 gives 5, f(4), 3, 1. The returned count is the size of the new vector, so it
// covers both cases.
clist ladd_special(const Tabment& x, const std::vector<Tabment>& l, const Tcmp& cmp, const Tfun& f) {
  std::vector<Tabment> out;
  out.reserve(l.size() + 1);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const Tabment& y = l[i];
    const int k = cmp(y, x);
    // Only exactly 0 and -1 stop the walk, so cmp must report a smaller element as -1; any other
    // negative number is passed over like a greater element.
    if (k == 0 || k == -1) {
      if (k == 0) {
        out.push_back(f(y));  // x merges into y
      } else {
        // f x goes before the first smaller element, which is kept.
        out.push_back(f(x));
        out.push_back(y);
      }
      out.insert(out.end(), l.begin() + static_cast<std::ptrdiff_t>(i) + 1, l.end());
      const auto n = static_cast<int64_t>(out.size());
      return clist{n, std::move(out)};
    }
    out.push_back(y);
  }
  out.push_back(f(x));
  const auto n = static_cast<int64_t>(out.size());
  return clist{n, std::move(out)};
}

// ---- rows of single values ------------------------------------------------------

namespace {

// A value, or a value under one tag that is not a number-format tag.
bool single_value(const Tabment& x) {
  if (x.kind() == tbt_kind::El_tab) return true;
  // The tests run from left to right, so the tag's content is read only once x is known to be a
  // Tag0.
  return x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab && !is_format_tag(x.tag_name());
}

// The form of a column as its first row shows it: bare or under a tag name
// (held by the first row's tag), over a value of one kind.
struct cell_form {
  bool tagged;
  // Points into the tag of the first row and is null for a bare column, so that row must outlive
  // the form.
  const std::string* name;
  value_kind kind;

  // x0 must have passed single_value, because el() is read without a test. The members are
  // initialised in the order of their declaration, so tagged has to stay first: name and kind
  // depend on it.
  explicit cell_form(const Tabment& x0)
      : tagged(x0.kind() == tbt_kind::Tag0),
        name(tagged ? &x0.tag_name() : nullptr),
        kind(tagged ? x0.tag_tbt().el().kind() : x0.el().kind()) {}

  // x is a cell of this form. Tags of one shared name hold the same text,
  // which spares the comparison of the names.
  bool fits(const Tabment& x) const {
    if (!tagged) return x.kind() == tbt_kind::El_tab && x.el().kind() == kind;
    if (x.kind() != tbt_kind::Tag0) return false;
    const Tabment& v = x.tag_tbt();
    if (v.kind() != tbt_kind::El_tab || v.el().kind() != kind) return false;
    const std::string& n = x.tag_name();
    return &n == name || n == *name;
  }
};

}  // namespace

// Takes the form of each column from the first row and then requires every row to fit, so one row
// with another value kind, tag name or width makes the answer false. Empty contents give false,
// since there is no row to take a form from.
bool rows_of_single_values(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t) return false;
  const tabc& c = t.coll_contents();
  if (c.kind() == tabc_kind::Empty_c) return false;
  // A fact recorded on the collection, as with_value_rows_known does, answers without walking the
  // rows.
  if (t.coll_knows(Types::coll_facts::value_rows)) return true;
  // cols0 and the names held in forms point into this local copy, so it has to live until the walk
  // is over.
  const Tabment first = tabc_first(c);
  const bool tuples = first.kind() == tbt_kind::Tuple_t;
  // A row that is not a tuple is treated as an array of one column, so the loop below serves both
  // shapes.
  const Tabment* const cols0 = tuples ? first.tuple().data() : &first;
  const size_t m = tuples ? first.tuple().size() : 1;
  if (tuples && m < 2) return false;
  std::vector<cell_form> forms;
  forms.reserve(m);
  for (size_t k = 0; k < m; ++k) {
    // Checked before the form is built, because the constructor of cell_form relies on it.
    if (!single_value(cols0[k])) return false;
    forms.emplace_back(cols0[k]);
  }
  bool ok = true;
  tabc_iter_rows(
      [&](const Tabment& e) {
        // The walk is not ended from inside the callback; after a mismatch the remaining rows are
        // only skipped.
        if (!ok) return;
        if (!tuples) {
          ok = forms[0].fits(e);
          return;
        }
        // Comparing the width first keeps cols[k] within the tuple for every k below m.
        if (e.kind() != tbt_kind::Tuple_t || e.tuple().size() != m) {
          ok = false;
          return;
        }
        const Tabment* const cols = e.tuple().data();
        for (size_t k = 0; k < m && ok; ++k) ok = forms[k].fits(cols[k]);
      },
      c);
  return ok;
}

// Returns t itself when nothing can be recorded, otherwise a rebuilt value with the same tags,
// symbol, scheme and contents whose collection carries the fact. The argument is not changed, so a
// caller must go on with the result to benefit.
Tabment with_value_rows_known(const Tabment& t) {
  if (!Fast_ways::on(Fast_ways::way::value_rows_known)) return t;
  // The tags around the rows: they only group when each holds a collection
  // or another such tag.
  std::vector<const Tabment*> tags;
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) {
    const Tabment& in = x->tag_tbt();
    const bool groups = !is_format_tag(x->tag_name()) &&
                        (in.kind() == tbt_kind::Coll_t || in.kind() == tbt_kind::Tag0);
    if (!groups) return t;
    // Collects the tags from the outermost inward. The pointers refer into t, which stays alive
    // during the call.
    tags.push_back(x);
    x = &in;
  }
  // The cheap tests come first; the rows are walked only for a collection on which the fact is not
  // yet recorded.
  if (x->kind() != tbt_kind::Coll_t || x->coll_knows(Types::coll_facts::value_rows) ||
      !rows_of_single_values(*x))
    return t;
  uint8_t facts = Types::coll_facts::value_rows;
  // The collection is built anew with exactly the facts passed, so names_upper must be carried
  // over or it would be lost.
  if (x->coll_knows(Types::coll_facts::names_upper)) facts |= Types::coll_facts::names_upper;
  Tabment r = Types::Coll_t_known(x->coll_sym(), x->coll_scheme(), x->coll_contents(), facts);
  // Wraps from the innermost tag outward. For a tag A around B around the rows, tags holds A, B,
  // and the reverse walk puts B on first and then A.
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) r = Types::Tag0((*it)->tag_name(), std::move(r));
  return r;
}

}  // namespace Types_util
