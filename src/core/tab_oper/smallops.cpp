// Small structural operators.
#include "core/tab_oper/smallops.hpp"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"
#include "core/util/util_array.hpp"

namespace Tab_oper {

using namespace Types;

// ------------------------------------------------------- set operators

namespace {

// Implements small operators that rebuild a Tabment case by case or pick a collection symbol and
// pass the work on. The set operators only choose the symbol and deal with tags; their _def1
// workers do the rest. The recursive helpers carry a depth that check_depth tests on entry, and
// the public functions start them at 0. Most walks keep the shape and change only values, whereas
// the placeholder replacement can change tags and schemes and is therefore normalised at the end.
// Nothing is remembered between calls.
bool tag_over_coll(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Coll_t;
}

// The rule that intersect_t, cart_t and except_t share: the symbol of a's
// collection, a tag around it taken off and put back on the result.
template <class Worker>
Tabment by_left_symbol(const Worker& worker, const Tabment& a, const Tabment& b) {
  if (a.kind() == tbt_kind::Coll_t) return worker(a.coll_sym(), a, b);
  if (tag_over_coll(a)) {
    const Tabment& x = a.tag_tbt();
    // For a tag N over a Set, the worker sees the bare Set with the symbol Set, and its result
    // goes back under N. A tag on b is left for the worker.
    return Tag0(a.tag_name(), worker(x.coll_sym(), x, b));
  }
  // Only a decides the symbol: a single value a with a Set b still gives List.
  return worker(List, a, b);
}

}  // namespace

Tabment union_t(const Tabment& a, const Tabment& b) {
  if (a.kind() == tbt_kind::Coll_t && b.kind() == tbt_kind::Coll_t)
    return union_t_def1(a.coll_sym(), a, b);
  // Both operands must be tagged collections for this case. If only one of them is, the pair goes
  // on with its tag in place and with List, even when both collections are Sets.
  if (tag_over_coll(a) && tag_over_coll(b))
    return union_t_def1(a.tag_tbt().coll_sym(), a.tag_tbt(), b.tag_tbt());
  return union_t_def1(List, a, b);
}

Tabment intersect_t(const Tabment& a, const Tabment& b) {
  return by_left_symbol(intersect_t_def1, a, b);
}

Tabment cart_t(const Tabment& a, const Tabment& b) { return by_left_symbol(cart_t_def1, a, b); }

Tabment except_t(const Tabment& a, const Tabment& b) { return by_left_symbol(except_t_def1, a, b); }

// ------------------------------------------------------------- union2

Tabment union2_t(const Tabment& t) {
  // Only a bare tuple is taken apart; a tag over a tuple comes back unchanged.
  if (t.kind() != tbt_kind::Tuple_t) return t;
  return Coll_t(List, Empty_s, Types_util::tablist_to_tabcontainer(t.tuple().vec()));
}

// --------------------------------------------------- character position

namespace {

// Every value of t replaced by at (its text); the shape stays.
template <class At>
Tabment each_value_text(const Tabment& t, const At& at, int depth) {
  check_depth(depth, "index_t");
  // The recursive step that the cases below share; it raises the depth by one for each level.
  const auto again = [&](const Tabment& x) { return each_value_text(x, at, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab:
      // at works on the printed text, so numbers and truth values are searched through their text
      // too. Its int result is widened to the big integer that Int_v holds.
      return El_tab(Int_v(Velk_int::big_int_of_int(at(Value_util::string_of_value(t.el())))));
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, again);
    case tbt_kind::Coll_t:
      // The element scheme is carried over as it was, although the values below it are now
      // integers.
      return Coll_t(t.coll_sym(), t.coll_scheme(),
                    Types_util::tabc_map_cont(again, t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Alternate_t(t.alt_schemes(), again(t.alt_tbt()));
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), again(t.tag_tbt()));
  }
  return t;
}

char character_of(const Tabment& c, const std::string& op) {
  // Only a Stringi_v is accepted, not a String_v, even if that is one byte long. op is the
  // operator's name, so the failure text shows which of the two operators was called.
  if (c.kind() != tbt_kind::El_tab || c.el().kind() != value_kind::Stringi_v)
    throw Fehler(op + " *");
  const std::string& s = c.el().as_text();
  // The size is counted in bytes, so a single character outside ASCII, which takes several bytes
  // in UTF-8, fails here as well. An empty word fails too, which keeps front() valid.
  if (s.size() != 1) throw Fehler(op + " **");
  return s.front();
}

}  // namespace

Tabment index_t(const Tabment& t, const Tabment& c) {
  // c is checked before the walk, so an unsuitable c fails even when t is Empty_t or holds no
  // values.
  const char b = character_of(c, "index_t");
  return each_value_text(
      t, [b](const std::string& s) { return Utf8_util::index_unicode(s, b); }, 0);
}

Tabment rindex_t(const Tabment& t, const Tabment& c) {
  const char b = character_of(c, "rindex_t");
  return each_value_text(
      t,
      [b](const std::string& s) {
        // Turns a count from the end into a position from the front: for a length of 5 and a count
        // of 2, the result is 5 - 2 + 1 = 4. A count equal to the length gives 1.
        return Utf8_util::length_unicode(s) - Utf8_util::rindex_unicode(s, b) + 1;
      },
      0);
}

// ------------------------------------------------------------ names

Tabment namel_t(const Tabment& t) {
  // Only the outermost tag is taken off, so its name is missing from the list, while names inside
  // its content are kept.
  const Tabment& x = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  std::vector<Tabment> words;
  // The names are read from the scheme that type_t derives, not gathered from the elements one by
  // one.
  for (const std::string& n : Scheme_util::names_s(Tab_tree::type_t(x)))
    words.push_back(El_tab(Stringi_v(n)));
  return Coll_t(List, Inj("WORT"), Types_util::tablist_to_tabcontainer(std::move(words)));
}

Tabment names_tt(const Tabment& t) { return namel_t(t); }

namespace {

const std::string placeholder = "#";

// Puts the names into a scheme. Unlike a walk that stops at alternatives, it goes through their
// members as well.
scheme replace_s(const scheme& s, const std::vector<std::string>& names, int depth) {
  check_depth(depth, "replace_doppelkreuz_t");
  const auto each = [&](const std::vector<scheme>& l) {
    std::vector<scheme> out;
    out.reserve(l.size());
    for (const scheme& m : l) out.push_back(replace_s(m, names, depth + 1));
    return out;
  };
  switch (s.kind()) {
    case scheme_kind::Inj: {
      if (s.inj_name() != placeholder) return s;
      // A single name must stay a plain Inj; the loop below would wrap it in a tuple of one. For
      // names a and b, "#" becomes the tuple of a and b, and with no names it becomes a tuple
      // without components.
      if (names.size() == 1) return Inj(names.front());
      std::vector<scheme> l;
      for (const std::string& n : names) l.push_back(Inj(n));
      return Tuple_s(std::move(l));
    }
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), replace_s(s.coll_elem(), names, depth + 1));
    case scheme_kind::Tuple_s:
      return Tuple_s(each(s.schemes()));
    case scheme_kind::Alternate_s:
      return Alternate_s(each(s.schemes()));
    default:
      return s;
  }
}

Tabment replace_t(const Tabment& t, const std::vector<std::string>& names, int depth) {
  check_depth(depth, "replace_doppelkreuz_t");
  const auto again = [&](const Tabment& x) { return replace_t(x, names, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, again);
    case tbt_kind::Alternate_t:
      return Alternate_t(t.alt_schemes(), again(t.alt_tbt()));
    case tbt_kind::Coll_t:
      // Scheme and elements are replaced together, so that the element scheme names the new tags.
      // The depth is passed on, so scheme levels count on top of the levels already walked.
      return Coll_t(t.coll_sym(), replace_s(t.coll_scheme(), names, depth + 1),
                    Types_util::tabc_map_cont(again, t.coll_sym(), t.coll_contents()));
    case tbt_kind::Tag0: {
      // Any other tag keeps its name, and the search goes on inside it.
      if (t.tag_name() != placeholder) return Tag0(t.tag_name(), again(t.tag_tbt()));
      const Tabment& x = t.tag_tbt();
      // With names a and b, "#" over (1, X:2, 3) becomes (a:1, b:2): a component's own tag is
      // exchanged, and the third component has no name left. The components are not walked
      // further, so a "#" deeper inside them stays. With no names the tuple simply becomes empty,
      // without a failure.
      if (x.kind() == tbt_kind::Tuple_t)
        return Tuple_t(Util::locmap2(
            [](const std::string& n, const Tabment& c) {
              return Tag0(n, c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c);
            },
            names, x.tuple().vec()));
      // front() needs at least one name, so an empty list has to fail first. Further names are not
      // used here.
      if (names.empty()) Raise::hd();
      return Tag0(names.front(), x);
    }
  }
  return t;
}

// Builds the list from the inside out. A value without a tag adds nothing, since only the
// enclosing Tag0 case knows a name for it.
std::vector<std::string> number_tags(const Tabment& t, int depth) {
  check_depth(depth, "numbertags_n");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return {};
    case tbt_kind::Tuple_t: {
      std::vector<std::string> l;
      for (const Tabment& c : t.tuple()) {
        const std::vector<std::string> m = number_tags(c, depth + 1);
        l.insert(l.end(), m.begin(), m.end());
      }
      // Components often repeat a name. Keeping the last occurrence turns A, B, A into B, A.
      return Util::elim_dup(l);
    }
    case tbt_kind::Coll_t: {
      std::vector<std::string> l;
      Types_util::tabc_iter(
          [&](const Tabment& x) {
            const std::vector<std::string> m = number_tags(x, depth + 1);
            l.insert(l.end(), m.begin(), m.end());
          },
          t.coll_contents());
      return Util::elim_dup(l);
    }
    case tbt_kind::Alternate_t:
      return number_tags(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: {
      const std::string& n = t.tag_name();
      const Tabment* x = &t.tag_tbt();
      if (x->kind() == tbt_kind::El_tab) {
        if (Types_util::is_format_tag(n)) return {};
        // Whether the value is a number is decided by the name of its type, wrapped as a scheme
        // for is_num_s; the tag's own name plays no part.
        if (Scheme_util::is_num_s(Inj(Types_util::type_v(x->el())))) return {n};
        return {};
      }
      // Format tags between n and the content are stepped over, so that they do not appear as
      // names. x only points into t, so nothing is copied on the way.
      while (x->kind() == tbt_kind::Tag0 && Types_util::is_format_tag(x->tag_name()))
        x = &x->tag_tbt();
      // Asks again as if n stood directly over the value: n over a format tag over a number gives
      // n. If n is a format tag itself, the repeated call gives nothing.
      if (x->kind() == tbt_kind::El_tab) return number_tags(Tag0(n, *x), depth + 1);
      std::vector<std::string> inner = number_tags(*x, depth + 1);
      // An enclosing name goes in front: A around B and C gives A, B, C. If the inner list already
      // has A, it keeps its place there and is not added again.
      if (std::find(inner.begin(), inner.end(), n) == inner.end()) inner.insert(inner.begin(), n);
      return inner;
    }
  }
  return {};
}

}  // namespace

Tabment replace_doppelkreuz_t(const Tabment& t, const std::vector<std::string>& names) {
  return norm_t(replace_t(t, names, 0));
}

std::vector<std::string> numbertags_n(const Tabment& t) { return number_tags(t, 0); }

// ------------------------------------------------------------- small ones

Tabment toquest_t(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab:
      // A bare value has no name of its own, so the name of its base type serves as the element
      // scheme.
      return Coll_t(S1, Inj(Types_util::type_v(t.el())), One_c(t));
    case tbt_kind::Coll_t:
      if (t.coll_sym() == S1) return t;
      break;
    case tbt_kind::Tag0:
      // The element keeps its tag, and the scheme is the tag's name. A tag over anything other
      // than a value leaves the switch and fails below.
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return Coll_t(S1, Inj(t.tag_name()), One_c(t));
      break;
    default:
      break;
  }
  // Reached by tuples, alternates, collections other than S1 and tags that are not directly over a
  // value.
  Trace::out_text() << "XXXXX" << std::endl;
  throw Fehler("toquest*");
}

Tabment istup_t(const Tabment& t) {
  const bool tup = t.kind() == tbt_kind::Tuple_t ||
                   (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Tuple_t);
  return El_tab(Bool_v(tup));
}

namespace {

// Examples: 2.5 gives "2,5" and 3.0 gives "3,". 1e20 is printed as "1e+20", which has letters and
// no point, so it stays as it is. Only twelve significant digits are kept: 1234567890123 becomes
// "1,23456789012e+12".
std::string comma_text(double f) {
  // The longest text of this format has 19 characters, a sign, twelve digits, a point and a
  // three-digit exponent, so 64 bytes are enough.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12g", f);
  std::string s = buf;
  // Only whole numbers without an exponent get the point added, which the next step then turns
  // into the closing comma.
  if (std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; }))
    s += '.';
  const std::size_t point = s.find('.');
  if (point != std::string::npos) s[point] = ',';
  return s;
}

Tabment komma(const Tabment& t, int depth) {
  check_depth(depth, "kommazahl_t");
  const auto again = [depth](const Tabment& x) { return komma(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab:
      // Integers and all other kinds of value pass through unchanged; only Float_v is turned into
      // a word.
      if (t.el().kind() != value_kind::Float_v) return t;
      return El_tab(Stringi_v(comma_text(t.el().as_float())));
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, again);
    case tbt_kind::Coll_t:
      // The scheme still names the old number type, although the decimal numbers below are now
      // Stringi_v. Code that reads the result should go by the values.
      return Coll_t(t.coll_sym(), t.coll_scheme(),
                    Types_util::tabc_map_cont(again, t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Alternate_t(t.alt_schemes(), again(t.alt_tbt()));
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), again(t.tag_tbt()));
  }
  return t;
}

}  // namespace

Tabment kommazahl_t(const Tabment& t) { return komma(t, 0); }

scheme red_s(const scheme& s) { return Scheme_util::red(s); }
scheme scheme_s(const scheme& s) { return s; }

}  // namespace Tab_oper
