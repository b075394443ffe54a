// The union of two operands as a collection, the tag names of a scheme laid
// over a Tabment, chains of unions and the flattening built on them.
//
// A chain u (c, x1, u (c, x2, ... u (c, x(n-1), xn))) is what flattening
// and the deepest level compute. Taken step by step it copies the growing
// partial union at every step, so n small collections cost O(n^2). When
// every operand is a plain row collection (below) the chain is computed in
// one pass with the very result of the steps:
//  - a list symbol concatenates the element lists;
//  - a set or bag symbol builds, as the last step does, a tree by inserting
//    the elements of x1 followed by the elements of the partial union of
//    x2 .. xn in ascending order. Those are the elements of one tree built
//    from x2 .. xn in order: with one consistent order among the rows, set
//    insertion keeps the first of equal elements and bag insertion places an
//    element after its equals, at every step alike.
// Plain rows are values, tuples of values and values under the tag their
// scheme names, all of one element scheme with no collection or alternate
// in it, whose values have the same kinds position by position (so that the
// Tabment order among them is one consistent order). The partial unions of
// such rows hold the rows themselves: naming them after the scheme and
// taking their tags off changes nothing. Every other chain is taken step by
// step in a loop.
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/sets_detail.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/scheme_comp.hpp"
#include "core/types/types_util/scheme_norm.hpp"
#include "core/types/types_util/scheme_text.hpp"
#include "core/types/types_util/segments.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

using namespace Types;

ctree sets_detail::tree_of(const std::vector<Tabment>& l, bool set, collsym c) {
  // Tab_tree::cadd inserts by set insertion under Set and by bag insertion
  // under every other symbol; the tree takes the symbol c afterwards.
  ctree r{0, set ? Set : Bag, Tab_tree::empty};
  for (const Tabment& x : l) r = Tab_tree::cadd(x, std::move(r));
  r.cs = c;
  return r;
}

Tabment sets_detail::coll_of(collsym c, const scheme& s, const std::vector<Tabment>& l) {
  if (l.size() < 2 || c == List || c == List_minus)
    return Coll_t(c, s, Types_util::tablist_to_tabcontainer(l));
  return Coll_t(c, s, Tree_c(tree_of(l, c == Set || c == Set_minus, c)));
}

namespace {

using sets_detail::coll_of;

bool is_base_or_mixe(const std::string& n) {
  for (const std::string& b : mixe_base_types)
    if (b == n) return true;
  return false;
}

Tabment newname_at(const scheme& s, const Tabment& t, int depth) {
  check_depth(depth, "newname");
  const tbt_kind k = t.kind();
  if (s.kind() == scheme_kind::Mixe_s && (k == tbt_kind::El_tab || k == tbt_kind::Tag0)) return t;
  if (s.kind() == scheme_kind::Inj && k == tbt_kind::El_tab)
    return is_base_or_mixe(s.inj_name()) ? t : Tag0(s.inj_name(), t);
  if (s.kind() == scheme_kind::Inj && k == tbt_kind::Tag0) {
    if (t.tag_name() == s.inj_name()) return t;
    return Tag0(s.inj_name(), t.tag_tbt());
  }
  if (s.kind() == scheme_kind::Coll_s && k == tbt_kind::Coll_t) {
    const scheme& e = s.coll_elem();
    return Coll_t(
        s.coll_sym(), e,
        Types_util::tabc_map_cont([&](const Tabment& x) { return newname_at(e, x, depth + 1); },
                                  t.coll_sym(), t.coll_contents()));
  }
  if (s.kind() == scheme_kind::Tuple_s && k == tbt_kind::Tuple_t) {
    if (s.schemes().size() != t.tuple().size()) Raise::list_map2();
    std::vector<Tabment> l;
    l.reserve(t.tuple().size());
    for (std::size_t i = 0; i < t.tuple().size(); ++i)
      l.push_back(newname_at(s.schemes()[i], t.tuple()[i], depth + 1));
    return Tuple_t(std::move(l));
  }
  Trace::out_text() << Types_util::string_of_scheme(s) << "\n"
            << Types_util::string_of_scheme(Tab_tree::type_t(t)) << std::endl;
  throw Fehler("newname * * ");
}

// The one-element collection of x for the symbol c.
Tabment wrap(collsym c, const Tabment& x) { return Coll_t(c, Tab_tree::type_t(x), One_c(x)); }

bool tag_around(const Tabment& t, tbt_kind inner) {
  return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == inner;
}

[[noreturn]] void refuse(const Tabment& a, const Tabment& b, const char* text) {
  Trace::out_text() << Types_print::pptbt(a) << "\n" << Types_print::pptbt(b) << std::endl;
  throw Fehler(text);
}

// Only values and tuples of values: taking the tags off changes nothing.
bool untagged_row(const Tabment& t) {
  if (t.kind() == tbt_kind::El_tab || t.kind() == tbt_kind::Empty_t) return true;
  if (t.kind() != tbt_kind::Tuple_t) return false;
  for (const Tabment& c : t.tuple())
    if (!untagged_row(c)) return false;
  return true;
}

// Taking the tags off a collection keeps the order of its elements: only
// list contents of a set or bag are rebuilt as a tree.
bool untagging_keeps_order(const Tabment& x) {
  const Tabment& b = tag_around(x, tbt_kind::Coll_t) ? x.tag_tbt() : x;
  if (b.kind() != tbt_kind::Coll_t) return true;
  return b.coll_contents().kind() != tabc_kind::List_c ||
         (b.coll_sym() != Set && b.coll_sym() != Bag);
}

// The elements of b once its tags are taken off.
std::vector<Tabment> untagged_elements(const Tabment& b) {
  if (untagging_keeps_order(b) && Types_util::tabc_for_all(untagged_row, b.coll_contents()))
    return Types_util::tbt2list(b);
  return Types_util::tbt2list(untagall_t(b));
}

// A row of the scheme s that naming after s and untagging leave as it is.
bool plain_row(const scheme& s, const Tabment& x, std::string* kinds, int depth) {
  check_depth(depth, "union_t");
  switch (s.kind()) {
    case scheme_kind::Mixe_s:
      if (x.kind() != tbt_kind::El_tab) return false;
      if (kinds) *kinds += static_cast<char>(x.el().kind());
      return true;
    case scheme_kind::Inj:
      if (is_base_or_mixe(s.inj_name())) {
        if (x.kind() != tbt_kind::El_tab) return false;
        if (kinds) *kinds += static_cast<char>(x.el().kind());
        return true;
      }
      if (x.kind() != tbt_kind::Tag0 || x.tag_name() != s.inj_name() ||
          x.tag_tbt().kind() != tbt_kind::El_tab)
        return false;
      if (kinds) *kinds += static_cast<char>(x.tag_tbt().el().kind());
      return true;
    case scheme_kind::Tuple_s:
      if (x.kind() != tbt_kind::Tuple_t || x.tuple().size() != s.schemes().size()) return false;
      for (std::size_t i = 0; i < x.tuple().size(); ++i)
        if (!plain_row(s.schemes()[i], x.tuple()[i], kinds, depth + 1)) return false;
      return true;
    default:
      return false;
  }
}

// The union of a and b when naming the rows after a's scheme and untagging
// b leave them as they are: the elements of a and then those of b go
// straight into the result, in the order the element lists would have.
std::optional<Tabment> union_of_plain_rows(collsym c, const Tabment& a, const Tabment& b) {
  if (!untagging_keeps_order(b)) return std::nullopt;
  const scheme& sa = a.coll_scheme();
  const int64_t n = Cmp_tab::tabc_len(a.coll_contents()) + Cmp_tab::tabc_len(b.coll_contents());
  const bool tree = n >= 2 && c != List && c != List_minus;
  // One pass over the elements checks them and collects or inserts them;
  // a row that is not plain gives up, and the union is built by the rules.
  bool plain = true;
  std::vector<Tabment> l;
  // Tab_tree::cadd: set insertion under Set, bag insertion otherwise.
  ctree r{0, c == Set || c == Set_minus ? Set : Bag, Tab_tree::empty};
  const auto take = [&](bool b_side) {
    return [&, b_side](int acc, const Tabment& x) {
      if (!plain) return acc;
      if (!plain_row(sa, x, nullptr, 0) || (b_side && !untagged_row(x))) {
        plain = false;
      } else if (tree) {
        r = Tab_tree::cadd(x, std::move(r));
      } else {
        l.push_back(x);
      }
      return acc;
    };
  };
  Types_util::tabc_fold_left(take(false), 0, a.coll_contents());
  Types_util::tabc_fold_left(take(true), 0, b.coll_contents());
  if (!plain) return std::nullopt;
  if (!tree) return coll_of(c, sa, l);
  r.cs = c;
  return Coll_t(c, sa, Tree_c(std::move(r)));
}

// Both collections with element schemes of their own.
Tabment union_colls(collsym c, const Tabment& a, const Tabment& b) {
  const scheme& sa = a.coll_scheme();
  if (Types_util::comp_no(b.coll_scheme()) != Types_util::comp_no(sa))
    refuse(a, b, "Beide Kollektionen haben unterschiedliche Komponentenanzahlen");
  if (std::optional<Tabment> r = union_of_plain_rows(c, a, b)) return std::move(*r);
  std::vector<Tabment> l;
  for (const Tabment& x : Types_util::tbt2list(a)) l.push_back(newname_at(sa, x, 0));
  for (const Tabment& x : untagged_elements(b)) l.push_back(newname_at(sa, x, 0));
  return coll_of(c, sa, l);
}

// ------------------------------------------------------- plain chains

// What an operand of the chain is as a collection: its element scheme and
// elements. A value, a tuple or a tagged value becomes its one-element
// collection, a tagged collection its collection.
bool as_collection(const Tabment& x, scheme& s, std::vector<Tabment>& elems) {
  const Tabment* t = &x;
  if (tag_around(x, tbt_kind::Coll_t)) t = &x.tag_tbt();
  switch (t->kind()) {
    case tbt_kind::Coll_t:
      s = t->coll_scheme();
      elems = Types_util::tbt2list(*t);
      return true;
    case tbt_kind::El_tab:
    case tbt_kind::Tuple_t:
      s = Tab_tree::type_t(x);
      elems = {x};
      return true;
    case tbt_kind::Tag0:
      if (t->tag_tbt().kind() != tbt_kind::El_tab) return false;
      s = Tab_tree::type_t(x);
      elems = {x};
      return true;
    default:
      return false;
  }
}

// The element lists of all operands when the chain is one of plain rows.
std::optional<std::vector<std::vector<Tabment>>> plain_chain(const std::vector<const Tabment*>& xs,
                                                             scheme& s0) {
  std::vector<std::vector<Tabment>> lists(xs.size());
  std::string kinds0, kinds;
  bool first_row = true;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    scheme s;
    if (!as_collection(*xs[i], s, lists[i])) return std::nullopt;
    if (i + 1 == xs.size() && !untagging_keeps_order(*xs[i])) return std::nullopt;
    if (i == 0) {
      s0 = s;
      if (s0.kind() == scheme_kind::Empty_s) return std::nullopt;
    } else if (!generic_equal(s, s0)) {
      return std::nullopt;
    }
    for (const Tabment& row : lists[i]) {
      kinds.clear();
      if (!plain_row(s0, row, &kinds, 0)) return std::nullopt;
      if (first_row) {
        kinds0 = kinds;
        first_row = false;
      } else if (kinds != kinds0) {
        return std::nullopt;
      }
    }
  }
  return lists;
}

bool list_symbol(collsym c) { return c == List || c == List_minus; }

// The chain over plain rows in one pass (see the head of this file).
Tabment plain_union(collsym c, const scheme& s, std::vector<std::vector<Tabment>>& lists) {
  std::vector<Tabment> all = std::move(lists.front());
  if (list_symbol(c) || lists.size() == 2) {
    for (std::size_t i = 1; i < lists.size(); ++i)
      all.insert(all.end(), std::make_move_iterator(lists[i].begin()),
                 std::make_move_iterator(lists[i].end()));
    return coll_of(c, s, all);
  }
  std::vector<Tabment> rest;
  for (std::size_t i = 1; i < lists.size(); ++i)
    rest.insert(rest.end(), std::make_move_iterator(lists[i].begin()),
                std::make_move_iterator(lists[i].end()));
  const bool set = c == Set || c == Set_minus;
  const ctree partial = sets_detail::tree_of(rest, set, c);
  std::vector<Tabment> ascending = Tab_tree::ctree_to_list(partial.tree);
  all.insert(all.end(), std::make_move_iterator(ascending.begin()),
             std::make_move_iterator(ascending.end()));
  return coll_of(c, s, all);
}

}  // namespace

Tabment newname(const scheme& s, const Tabment& t) { return newname_at(s, t, 0); }

Tabment union_t_def1(collsym c0, const Tabment& a0, const Tabment& b0) {
  collsym c = c0;
  Tabment a = a0;
  Tabment b = b0;
  for (;;) {
    const bool a_coll = a.kind() == tbt_kind::Coll_t;
    const bool b_coll = b.kind() == tbt_kind::Coll_t;
    if (a_coll && a.coll_scheme().kind() == scheme_kind::Empty_s) {
      if (!b_coll) return Coll_t(a.coll_sym(), Tab_tree::type_t(b), One_c(b));
      return Coll_t(a.coll_sym(), b.coll_scheme(),
                    Types_util::cont_to_tabcont(
                        Types_util::tabcont_to_cont(a.coll_sym(), b.coll_contents())));
    }
    if (a_coll && b_coll && b.coll_scheme().kind() == scheme_kind::Empty_s) return a;
    if (a_coll && b_coll) return union_colls(c, a, b);
    if (tag_around(a, tbt_kind::Coll_t)) {
      a = a.tag_tbt();
    } else if (tag_around(a, tbt_kind::Tuple_t) && tag_around(b, tbt_kind::Tuple_t) &&
               a.tag_tbt().tuple().size() == b.tag_tbt().tuple().size()) {
      const Tabment ta = wrap(c, a.tag_tbt());
      const Tabment tb = wrap(c, b.tag_tbt());
      c = List;
      a = ta;
      b = tb;
    } else if (b_coll) {
      a = wrap(c, a);
    } else if (tag_around(b, tbt_kind::Tuple_t) || tag_around(b, tbt_kind::Coll_t)) {
      b = b.tag_tbt();
    } else if (a_coll) {
      b = wrap(c, b);
    } else {
      if (Types_util::comp_no(Tab_tree::type_t(b)) != Types_util::comp_no(Tab_tree::type_t(a)))
        refuse(a, b, "union_t nicht definiert");
      const Tabment wa = wrap(c, a);
      b = wrap(c, b);
      a = wa;
    }
  }
}

Tabment union_fold_t(collsym c, const tabments& heads, const Tabment& last) {
  if (heads.empty()) return last;
  std::vector<const Tabment*> xs;
  xs.reserve(heads.size() + 1);
  for (const Tabment& h : heads) xs.push_back(&h);
  xs.push_back(&last);
  scheme s;
  if (auto lists = plain_chain(xs, s)) return plain_union(c, s, *lists);
  Tabment acc = last;
  for (std::size_t i = heads.size(); i-- > 0;) acc = union_t_def1(c, heads[i], acc);
  return acc;
}

Tabment flatten_t(const Tabment& t) {
  const scheme inner = Types_util::red(Types_util::red(Tab_tree::type_t(t)));
  if (t.kind() != tbt_kind::Coll_t) throw Fehler("flatten_t **");
  const tabc& c = t.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c:
      return Coll_t(Set, inner, Empty_c);
    case tabc_kind::One_c:
      return c.one();
    case tabc_kind::List_c:
    case tabc_kind::Tree_c:
      break;
  }
  // The elements in the order that taking the first one repeatedly gives.
  std::vector<Tabment> elems;
  if (c.kind() == tabc_kind::List_c) {
    elems = c.list().elems;
  } else if (c.tree().cs == Set_minus || c.tree().cs == Bag_minus) {
    elems = Tab_tree::celements_rev(c.tree());
  } else {
    elems = Tab_tree::ctree_to_list(c.tree().tree);
  }
  const Tabment last = elems.back();
  elems.pop_back();
  return union_fold_t(t.coll_sym(), elems, last);
}

}  // namespace Tab_oper
