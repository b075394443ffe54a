// The set and name workers of the join, extension, selection, matrix and
// triangle operators.
#include "core/tab_oper/setwork.hpp"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/oper_init.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/scheme_comp.hpp"
#include "core/types/types_util/scheme_norm.hpp"
#include "core/types/types_util/scheme_text.hpp"
#include "core/types/types_util/segments.hpp"
#include "core/types/types_util/value_text.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"

namespace Tab_oper::setwork {

using namespace Types;

namespace {

// Walks and rebuilds Tabments for the larger operators: gathering their values and words, dropping
// named parts, handing names from a scheme to data, and uniting collections. The recursive walkers
// carry a depth that check_depth tests on entry, and the public functions start them at 0. proj_s
// and proj_t only put Empty_s or Empty_t where a part was dropped, so their public wrappers
// normalise afterwards. union_t_def1 reshapes its operands until both are collections, then has
// newname give the elements of both the names of a's scheme; flatten_t applies it from the last
// element back to the first. No state is kept between calls.
bool listed(const std::string& n, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

// ------------------------------------------------------------ values

template <class F>
void each_value(const Tabment& t, int depth, const F& f) {
  // The same label is passed here and in any_value, so a walk that goes too deep for in_t or
  // holds_values is reported under value_helper as well.
  check_depth(depth, "value_helper");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return;
    case tbt_kind::El_tab:
      f(t.el());
      return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) each_value(c, depth + 1, f);
      return;
    case tbt_kind::Coll_t:
      // The fold is used only to visit the elements in fold order; its int accumulator is a dummy
      // that is handed through unchanged.
      Types_util::tabc_fold_left(
          [&](int acc, const Tabment& x) {
            each_value(x, depth + 1, f);
            return acc;
          },
          0, t.coll_contents());
      return;
    case tbt_kind::Alternate_t:
      each_value(t.alt_tbt(), depth + 1, f);
      return;
    case tbt_kind::Tag0:
      each_value(t.tag_tbt(), depth + 1, f);
      return;
  }
}

// Follows the same cases as each_value but stops at the first value found. A tuple or collection
// that holds nothing but Empty_t gives false, just as an empty one does.
bool any_value(const Tabment& t, int depth) {
  check_depth(depth, "value_helper");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return false;
    case tbt_kind::El_tab:
      return true;
    case tbt_kind::Tuple_t:
      return std::any_of(t.tuple().begin(), t.tuple().end(),
                         [depth](const Tabment& c) { return any_value(c, depth + 1); });
    case tbt_kind::Coll_t:
      return Types_util::tabc_exists([depth](const Tabment& x) { return any_value(x, depth + 1); },
                                     t.coll_contents());
    case tbt_kind::Alternate_t:
      return any_value(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      return any_value(t.tag_tbt(), depth + 1);
  }
  return false;
}

// ------------------------------------------------------------- words

// The text of a value that is neither text nor word, as one word.
std::string atom_word(const value& v) {
  // Gives Bool_v fixed words here, so that they do not depend on string_of_value.
  if (v.kind() == value_kind::Bool_v) return v.as_bool() ? "true" : "false";
  return Types_util::string_of_value(v);
}

// The lower-cased words of t; an empty collection adds nothing that counts.
void words(const Tabment& t, std::vector<std::string>& out) {
  each_value(t, 0, [&out](const value& v) {
    // Only String_v and Stringi_v are cut into words. Any other value counts as one word, even if
    // its text contains separators.
    if (v.kind() != value_kind::String_v && v.kind() != value_kind::Stringi_v) {
      out.push_back(Utf8_util::unicode_lowercase(atom_word(v)));
      return;
    }
    const std::string& s = v.as_text();
    std::size_t i = 0;
    // Writing _ for a separator, "_Ab__c" gives "ab" (start 1, end 3) and then "c" (start 5, end
    // 6). The test i > start keeps trailing separators from adding an empty word.
    while (i < s.size()) {
      while (i < s.size() && is_sep_char(s[i])) ++i;
      const std::size_t start = i;
      while (i < s.size() && !is_sep_char(s[i])) ++i;
      if (i > start) out.push_back(Utf8_util::unicode_lowercase(s.substr(start, i - start)));
    }
  });
}

// ---------------------------------------------------- named components

scheme proj_s(const scheme& s, const std::vector<std::string>& names, int depth) {
  check_depth(depth, "proj_n_minus_s");
  switch (s.kind()) {
    case scheme_kind::Inj:
      // A listed name leaves Empty_s in its place, so a tuple keeps its number of components until
      // proj_n_minus_s normalises the result.
      return listed(s.inj_name(), names) ? Empty_s : s;
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), proj_s(s.coll_elem(), names, depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& c : s.schemes()) l.push_back(proj_s(c, names, depth + 1));
      return Tuple_s(std::move(l));
    }
    default:
      // Alternatives end up here and keep even listed names. proj_t leaves Alternate_t alone in
      // the same way, so scheme and data stay in step.
      return s;
  }
}

Tabment proj_t(const Tabment& t, const std::vector<std::string>& names, int depth) {
  check_depth(depth, "proj_n_minus_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::Alternate_t:
      return t;
    case tbt_kind::El_tab:
      // An untagged value is judged by the name of its base type, the name an Inj in the scheme
      // would carry for it.
      return listed(Types_util::type_v(t.el()), names) ? Empty_t : t;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [&](const Tabment& c) { return proj_t(c, names, depth + 1); });
    case tbt_kind::Coll_t:
      // The element scheme loses the same names as the elements, otherwise it would still describe
      // parts that are gone. It goes through the public function, so it is already normalised here
      // and its depth count starts again at 0.
      return Coll_t(
          t.coll_sym(), proj_n_minus_s(t.coll_scheme(), names),
          Types_util::tabc_map_cont([&](const Tabment& x) { return proj_t(x, names, depth + 1); },
                                    t.coll_sym(), t.coll_contents()));
    case tbt_kind::Tag0:
      if (listed(t.tag_name(), names)) return Empty_t;
      // The scheme of a tagged value is the tag's name, not the base type. Without this line, a
      // tag X over a ZAHL value would lose its content when ZAHL is listed, although X is not.
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return t;
      return Tag0(t.tag_name(), proj_t(t.tag_tbt(), names, depth + 1));
  }
  return t;
}

// ---------------------------------------------------------------- union

bool is_base_name(const std::string& n) {
  return std::find(mixe_base_types.begin(), mixe_base_types.end(), n) != mixe_base_types.end();
}

// Goes down scheme and Tabment side by side, and the order of the tests decides which rule
// applies. The scheme supplies names, collection symbols and element schemes; t supplies the
// values.
Tabment newname_at(const scheme& s, const Tabment& t, int depth) {
  check_depth(depth, "newname");
  const bool leaf = t.kind() == tbt_kind::El_tab || t.kind() == tbt_kind::Tag0;
  // Under Mixe_s a value or a tag is accepted as it is, with whatever name it already has.
  if (s.kind() == scheme_kind::Mixe_s && leaf) return t;
  // A base type name needs no tag, so the value stays bare; any other name becomes a tag around
  // it. Whether the value really is of that base type is not checked.
  if (s.kind() == scheme_kind::Inj && t.kind() == tbt_kind::El_tab)
    return is_base_name(s.inj_name()) ? t : Tag0(s.inj_name(), t);
  // The old tag is exchanged, not nested: tag A over x under Inj B becomes tag B over x. The
  // content x is not walked.
  if (s.kind() == scheme_kind::Inj && t.kind() == tbt_kind::Tag0)
    return Tag0(s.inj_name(), t.tag_tbt());
  if (s.kind() == scheme_kind::Coll_s && t.kind() == tbt_kind::Coll_t) {
    const scheme& e = s.coll_elem();
    // The result takes its symbol and element scheme from s, while the contents are mapped under
    // t's own symbol.
    return Coll_t(
        s.coll_sym(), e,
        Types_util::tabc_map_cont([&](const Tabment& x) { return newname_at(e, x, depth + 1); },
                                  t.coll_sym(), t.coll_contents()));
  }
  if (s.kind() == scheme_kind::Tuple_s && t.kind() == tbt_kind::Tuple_t) {
    // The loop below indexes both lists by the length of the tuple, so unequal lengths must fail
    // before it starts.
    if (s.schemes().size() != t.tuple().size()) Raise::list_map2();
    std::vector<Tabment> l;
    l.reserve(t.tuple().size());
    for (std::size_t i = 0; i < t.tuple().size(); ++i)
      l.push_back(newname_at(s.schemes()[i], t.tuple()[i], depth + 1));
    return Tuple_t(std::move(l));
  }
  // Every pair that fits none of the cases above ends here. That includes Empty_t under any
  // scheme, so callers must not pass it where a name is expected.
  Trace::out_text() << Types_util::string_of_scheme(s) << "\n"
            << Types_util::string_of_scheme(Tab_tree::type_t(t)) << std::endl;
  throw Fehler("newname * * ");
}

// Writes both operands as they stand at the moment of failure. Inside union_t_def1 they may
// already have lost a tag or been wrapped.
[[noreturn]] void union_failure(const Tabment& a, const Tabment& b, const char* text) {
  Trace::out_text() << Types_print::pptbt(a) << "\n" << Types_print::pptbt(b) << std::endl;
  throw Fehler(text);
}

Tabment wrap(collsym c, const Tabment& x) { return Coll_t(c, Tab_tree::type_t(x), One_c(x)); }

// Looks through exactly one tag; a tag over a tag over a collection gives false.
bool tag_over(const Tabment& t, tbt_kind k) {
  return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == k;
}

}  // namespace

// --------------------------------------------------------- collections

Tabment ele2coll_t(const Tabment& t, collsym c) {
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::Coll_t:
      // A bare List keeps its symbol whatever c is. A List under a tag is treated differently
      // below: it loses the tag and takes c.
      if (t.coll_sym() == List) return t;
      if (t.coll_sym() != S1) return Coll_t(c, t.coll_scheme(), t.coll_contents());
      // An S1 collection is treated as a single item, so it leaves the switch and is wrapped whole
      // as one element.
      break;
    case tbt_kind::Tag0:
      if (tag_over(t, tbt_kind::Coll_t) && t.tag_tbt().coll_sym() != S1) {
        const Tabment& x = t.tag_tbt();
        return Coll_t(c, x.coll_scheme(), x.coll_contents());
      }
      break;
    default:
      break;
  }
  return wrap(c, t);
}

// --------------------------------------------------------------- values

std::vector<value> value_helper(std::vector<value> acc, const Tabment& t) {
  std::vector<value> met;
  each_value(t, 0, [&met](const value& v) { met.push_back(v); });
  std::vector<value> out;
  out.reserve(met.size() + acc.size());
  out.insert(out.end(), met.rbegin(), met.rend());
  out.insert(out.end(), std::make_move_iterator(acc.begin()), std::make_move_iterator(acc.end()));
  return out;
}

bool holds_values(const Tabment& t) { return any_value(t, 0); }

Tabment in_t(const Tabment& w, const Tabment& x) {
  std::vector<std::string> ws;
  std::vector<std::string> xs;
  words(w, ws);
  words(x, xs);
  // Must come before the test below, because all_of over no words is true and an Empty_t w would
  // otherwise give true. A w that is not Empty_t but has no words does give true.
  if (w.kind() == tbt_kind::Empty_t || x.kind() == tbt_kind::Empty_t) return Empty_t;
  // binary_search needs xs sorted; ws may stay in walk order. Repeats do not matter: w with "a a"
  // is contained in x with a single "a".
  std::sort(xs.begin(), xs.end());
  const bool all = std::all_of(ws.begin(), ws.end(), [&xs](const std::string& s) {
    return std::binary_search(xs.begin(), xs.end(), s);
  });
  return El_tab(Bool_v(all));
}

// ----------------------------------------------------- named components

scheme proj_n_minus_s(const scheme& s, const std::vector<std::string>& names) {
  return Types_util::normal_s(proj_s(s, names, 0));
}

Tabment proj_n_minus_t(const Tabment& t, const std::vector<std::string>& names) {
  return norm_t(proj_t(t, names, 0));
}

// ---------------------------------------------------------------- union

Tabment newname(const scheme& s, const Tabment& t) { return newname_at(s, t, 0); }

// Each pass of the loop returns, fails, or changes a or b by one step towards two collections and
// starts again. The order of the tests matters, since later ones rely on earlier ones having ruled
// out their cases.
Tabment union_t_def1(collsym c, const Tabment& a0, const Tabment& b0) {
  Tabment a = a0;
  Tabment b = b0;
  for (;;) {
    const bool ca = a.kind() == tbt_kind::Coll_t;
    const bool cb = b.kind() == tbt_kind::Coll_t;
    // An a with element scheme Empty_s has no names to give, so b's scheme is used. The result
    // keeps a's symbol, not c.
    if (ca && a.coll_scheme().kind() == scheme_kind::Empty_s) {
      if (!cb) return Coll_t(a.coll_sym(), Tab_tree::type_t(b), One_c(b));
      const collsym s = a.coll_sym();
      return Coll_t(s, b.coll_scheme(),
                    Types_util::cont_to_tabcont(Types_util::tabcont_to_cont(s, b.coll_contents())));
    }
    // Here a comes back untouched, again with its own symbol instead of c.
    if (ca && cb && b.coll_scheme().kind() == scheme_kind::Empty_s) return a;
    if (ca && cb) {
      const scheme& sa = a.coll_scheme();
      // newname can only put a's names on b's elements if both have the same number of components:
      // schemes of two and three components fail here.
      const int nb = Types_util::comp_no(b.coll_scheme());
      if (nb != Types_util::comp_no(sa))
        union_failure(a, b, "Beide Kollektionen haben unterschiedliche Komponentenanzahlen");
      std::vector<Tabment> l;
      for (const Tabment& x : Types_util::tbt2list(a)) l.push_back(newname(sa, x));
      // b's own tags come off first, so that only the names of sa remain on its elements. The
      // elements of a stand before those of b in l.
      for (const Tabment& x : Types_util::tbt2list(untagall_t(b))) l.push_back(newname(sa, x));
      return Types_util::tbtl2tbt(c, sa, l);
    }
    // The tag's name is lost. The next pass then treats a like a bare collection, including the
    // tests for Empty_s.
    if (tag_over(a, tbt_kind::Coll_t)) {
      a = a.tag_tbt();
      continue;
    }
    // Must be tested before the branch that takes the tag off b alone, which would otherwise break
    // up this pair.
    if (tag_over(a, tbt_kind::Tuple_t) && tag_over(b, tbt_kind::Tuple_t) &&
        a.tag_tbt().tuple().size() == b.tag_tbt().tuple().size()) {
      const Tabment ta = wrap(c, a.tag_tbt());
      const Tabment tb = wrap(c, b.tag_tbt());
      // Changed only after both wraps, so the two one-element collections carry the old symbol,
      // while the next pass builds the union as a List, even when c was Set.
      c = List;
      a = ta;
      b = tb;
      continue;
    }
    // At this point a is neither a collection nor a tag directly over one, so it enters the union
    // as a single element, together with any tag it has.
    if (cb) {
      a = wrap(c, a);
      continue;
    }
    // A tag over a plain value is not taken off here; it stays on b, which is later wrapped as a
    // whole.
    if (tag_over(b, tbt_kind::Tuple_t) || tag_over(b, tbt_kind::Coll_t)) {
      b = b.tag_tbt();
      continue;
    }
    if (ca) {
      b = wrap(c, b);
      continue;
    }
    // Neither operand is a collection now. Both become one-element collections, which makes sense
    // only if their component counts agree.
    if (Types_util::comp_no(Tab_tree::type_t(b)) != Types_util::comp_no(Tab_tree::type_t(a)))
      union_failure(a, b, "union_t nicht definiert");
    a = wrap(c, a);
    b = wrap(c, b);
  }
}

Tabment flatten_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t) throw Fehler("flatten_t **");
  const tabc& k = t.coll_contents();
  if (k.kind() == tabc_kind::Empty_c) {
    // red is applied twice, first to reach the element scheme of t and then the element scheme
    // inside that. The symbol is Set whatever symbol t has.
    const scheme inner = Types_util::red(Types_util::red(Tab_tree::type_t(t)));
    return Coll_t(Set, inner, Empty_c);
  }
  std::vector<Tabment> l;
  Types_util::tabc_iter([&l](const Tabment& x) { l.push_back(x); }, k);
  // The union of the first element with the flattening of the rest, from
  // the last element back to the first.
  Tabment acc = l.back();
  // With elements x, y, z, acc starts as z; i is 1 for the union of y and z, then 0 for the union
  // of x with that result. A single element skips the loop and is returned unchanged. l is never
  // empty here, because Empty_c returned above.
  for (std::size_t i = l.size() - 1; i-- > 0;) acc = union_t_def1(t.coll_sym(), l[i], acc);
  return acc;
}

}  // namespace Tab_oper::setwork
