// Selecting parts of a Tabment by name and by position, letter lists,
// equality, and rows as lists of values.
#include "core/tab_oper/select.hpp"

#include <algorithm>
#include <ostream>
#include <utility>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"

namespace Tab_oper {

using Types::check_depth;

namespace {

Tabment int_el(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }

// ----------------------------------------------------------------- comp

bool names_has(const scheme& s, const std::string& name) {
  // A name counts here at whatever place names_s reports it, so a hit says that the search may
  // descend, not that the part itself bears the name.
  const std::vector<std::string> l = Scheme_util::names_s(s);
  return std::find(l.begin(), l.end(), name) != l.end();
}

// The search of comp; path holds the tags entered, the latest first.
Tabment comp_search(const Tabment& t, const std::string& name, std::vector<std::string>& path,
                    int depth) {
  check_depth(depth, "comp_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab:
      // An untagged value answers to the name of its base type.
      if (Types_util::type_v(t.el()) != name) return Types::Empty_t;
      // The path grows at its back, so reading it in reverse puts the tag entered last on the
      // outside: a value under A and then B comes back as B around A around the value.
      return tagiter(t, std::vector<std::string>(path.rbegin(), path.rend()));
    case tbt_kind::Tuple_t: {
      const scheme want = Types::Inj(name);
      // A component whose whole type is the wanted name wins over one that only contains it
      // further down, and it is returned without the tags passed on the way.
      if (Scheme_util::is_comp(want, Tab_tree::type_t(t))) {
        for (const Tabment& c : t.tuple())
          if (Types_util::equal_s(Tab_tree::type_t(c), want)) return c;
      }
      // The search commits to the first component that contains the name; later components are not
      // tried, even if this one yields Empty_t.
      for (const Tabment& c : t.tuple())
        if (names_has(Tab_tree::type_t(c), name)) return comp_search(c, name, path, depth + 1);
      return Types::Empty_t;
    }
    case tbt_kind::Coll_t:
      // Only an S1 collection with its single element can be looked into, since any other
      // collection offers no one element to choose.
      if (t.coll_sym() == Types::S1 && t.coll_contents().kind() == tabc_kind::One_c)
        return comp_search(t.coll_contents().one(), name, path, depth + 1);
      return Types::Empty_t;
    case tbt_kind::Alternate_t: return comp_search(t.alt_tbt(), name, path, depth + 1);
    case tbt_kind::Tag0: {
      // The outermost tag of that name ends the search and is returned with its tag, without the
      // path.
      if (t.tag_name() == name) return t;
      path.push_back(t.tag_name());
      Tabment r = comp_search(t.tag_tbt(), name, path, depth + 1);
      // Keeps the path equal to the tags around the current part once the content has been
      // searched.
      path.pop_back();
      return r;
    }
  }
  return Types::Empty_t;
}

// --------------------------------------------------------------- letterl

// The characters of s as words. The first byte of a character gives its
// length; a byte that starts no character is a letter of its own, and a
// character cut short by the end of the text keeps the bytes there are.
Tabment letter_list(const std::string& s) {
  std::vector<Tabment> l;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (b >= 192 && b <= 223) n = 2;
    else if (b >= 224 && b <= 239) n = 3;
    else if (b >= 240 && b <= 247) n = 4;
    // Cuts the length to the bytes that remain, so the index ends exactly at the size of the text.
    // An empty text never enters the loop and gives a list without words.
    n = std::min(n, s.size() - i);
    l.push_back(Types::El_tab(Types::Stringi_v(s.substr(i, n))));
    i += n;
  }
  return Types::Coll_t(Types::List, Types::Inj("WORT"), Types_util::tablist_to_tabcontainer(std::move(l)));
}

// The scheme of walked parts: a value name becomes the list of words, a tag
// name stays (the tag stays around its walked content).
scheme letter_scheme(const scheme& s, int depth) {
  // Has to change a scheme just as letterl changes the Tabment it describes; a change to one of
  // them needs the same change in the other.
  check_depth(depth, "letterl_t");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Fehler("letter0 *");
    case scheme_kind::Inj:
      // The base type names mark the places where a value becomes a list; any other name is a tag
      // name.
      return Value_util::is_value_name(s.inj_name()) ? Types::Coll_s(Types::List, Types::Inj("WORT")) : s;
    case scheme_kind::Coll_s: return Types::Coll_s(s.coll_sym(), letter_scheme(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(letter_scheme(x, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l)) : Types::Alternate_s(std::move(l));
    }
  }
  return s;
}

Tabment letterl(const Tabment& t, int depth) {
  check_depth(depth, "letterl_t");
  const auto below = [depth](const Tabment& x) { return letterl(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return letter_list(Value_util::string_of_value(t.el()));
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    case tbt_kind::Coll_t: {
      // The scheme is converted before the elements, so a MIXE or MIX fails before an element is
      // walked, and also when the collection is empty.
      const scheme s = letter_scheme(t.coll_scheme(), depth + 1);
      return Types::Coll_t(t.coll_sym(), s, Types_util::tabc_map_cont(below, t.coll_sym(), t.coll_contents()));
    }
    case tbt_kind::Alternate_t: {
      // All alternatives are converted, not only the chosen one, so that the list still describes
      // each possible content.
      std::vector<scheme> l;
      for (const scheme& s : t.alt_schemes()) l.push_back(letter_scheme(s, depth + 1));
      return Types::Alternate_t(std::move(l), below(t.alt_tbt()));
    }
    case tbt_kind::Tag0: return detail::with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

void ints_walk(const Tabment& t, std::vector<int64_t>& out, int depth) {
  check_depth(depth, "ints");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return;
    case tbt_kind::El_tab:
      // Values of other kinds are passed over without a failure, so the result can be shorter than
      // the number of values.
      if (t.el().kind() == value_kind::Int_v) out.push_back(Velk_int::int_of_big_int(t.el().as_int()));
      return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) ints_walk(c, out, depth + 1);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&out, depth](const Tabment& x) { ints_walk(x, out, depth + 1); },
                            t.coll_contents());
      return;
    case tbt_kind::Alternate_t: ints_walk(t.alt_tbt(), out, depth + 1); return;
    case tbt_kind::Tag0: ints_walk(t.tag_tbt(), out, depth + 1); return;
  }
}

// ------------------------------------------------------------------ nth

// The position of a position operand: an integer, bare or under one tag.
int64_t position_of(const Tabment& p) {
  // Only one tag is taken off: an integer under two tags fails with "nth ****".
  const Tabment& x = p.kind() == tbt_kind::Tag0 ? p.tag_tbt() : p;
  if (x.kind() != tbt_kind::El_tab || x.el().kind() != value_kind::Int_v) throw Fehler("nth ****");
  return Velk_int::int_of_big_int(x.el().as_int());
}

// The Tabment below every tag and alternate.
const Tabment& unwrap(const Tabment& t) {
  // The result refers into t and is valid only as long as t is.
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0 || x->kind() == tbt_kind::Alternate_t)
    x = x->kind() == tbt_kind::Tag0 ? &x->tag_tbt() : &x->alt_tbt();
  return *x;
}

Tabment nth_of(const Tabment& t, int64_t i) {
  const Tabment& x = unwrap(t);
  switch (x.kind()) {
    case tbt_kind::Empty_t: return x;
    case tbt_kind::El_tab: {
      const std::string s = Value_util::string_of_value(x.el());
      // Length and position count characters, not bytes, so a character of several bytes is one
      // position.
      const int64_t n = Utf8_util::length_unicode(s);
      // Stays -1 for position 0 and for positions beyond either end. With 5 characters, position 2
      // gives index 1, -1 gives 4 and -5 gives 0, while 6 and -6 fail.
      int64_t at = -1;
      if (i >= 1 && i <= n) at = i - 1;
      else if (i < 0 && -i <= n) at = n + i;
      if (at < 0) throw Fehler("i nicht im Bereich des Strings");
      return Types::El_tab(Types::Stringi_v(Utf8_util::strUTF8sub(s, at, 1)));
    }
    case tbt_kind::Tuple_t: {
      const auto n = static_cast<int64_t>(x.tuple().size());
      // Position 0 goes with the positive ones and fails with "nicht1"; "nicht2" is left for
      // positions too far from the end.
      if (i >= 0) {
        if (i < 1 || i > n) throw Fehler("i-te Komponente existiert nicht1");
        return x.tuple()[static_cast<std::size_t>(i - 1)];
      }
      if (-i > n) throw Fehler("i-te Komponente existiert nicht2");
      return x.tuple()[static_cast<std::size_t>(n + i)];
    }
    case tbt_kind::Coll_t: {
      const int64_t n = Cmp_tab::tabc_len(x.coll_contents());
      // Unlike text and tuples, a collection answers a position outside it with Empty_t. The index
      // handed to tabc_nth counts from 0.
      if (i >= 1 && i <= n) return Types_util::tabc_nth(x.coll_contents(), i - 1);
      if (i < 0 && -i <= n) return Types_util::tabc_nth(x.coll_contents(), n + i);
      return Types::Empty_t;
    }
    default: return Types::Empty_t;
  }
}

// The parts selected at the positions, in the shape of t.
Tabment nths_rebuild(const Tabment& t, const std::vector<Tabment>& sel, const scheme& e, int depth) {
  // nth_of looks through tags and alternates when it selects a part; this walk keeps them, so that
  // the result stands under the same tags as t.
  check_depth(depth, "nths_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::Tag0: return Types::Tag0(t.tag_name(), nths_rebuild(t.tag_tbt(), sel, e, depth + 1));
    case tbt_kind::Alternate_t:
      return Types::Alternate_t(t.alt_schemes(), nths_rebuild(t.alt_tbt(), sel, e, depth + 1));
    // The parts of a value are its single characters. They are joined in the order of the
    // positions, and suggest_El_tab chooses the type of the joined text: positions 3 and 1 of 705
    // give the text 57.
    case tbt_kind::El_tab: {
      std::string s;
      for (const Tabment& c : sel) {
        if (c.kind() != tbt_kind::El_tab) Types::assert_failure("core/tab_oper/select");
        s += c.el().as_text();
      }
      return Value_util::suggest_El_tab(s);
    }
    case tbt_kind::Tuple_t: return Types::Tuple_t(sel);
    // The result is a List whatever the symbol of t was, because the order of the positions and
    // their repeats matter.
    case tbt_kind::Coll_t: return Types::Coll_t(Types::List, e, Types_util::tablist_to_tabcontainer(sel));
  }
  return t;
}

Tabment nths_of(const Tabment& t, const std::vector<Tabment>& positions) {
  std::vector<Tabment> sel;
  sel.reserve(positions.size());
  // One part for each position, in the order given; a repeated position gives its part again.
  for (const Tabment& p : positions) sel.push_back(nth_t(t, p));
  // The scheme is taken from the whole operand, tags included, but is used only where the
  // rebuilding meets a collection.
  const scheme e = Scheme_util::red(Tab_tree::type_t(t));
  return nths_rebuild(t, sel, e, 0);
}

// count(t) - p + 1 in the Tabment arithmetic.
Tabment from_end(const Tabment& count, const Tabment& p) {
  // With a count of 5, position 1 becomes 5 and position 5 becomes 1.
  return plus_t(minus_t(count, p), int_el(1));
}

// ------------------------------------------------------------ first, last

enum class end_kind { first, last };

// Declared ahead because pick and pick_contents call each other, one level deeper for each
// element.
Tabment pick(const Tabment& t, end_kind which, int depth);

// Chooses one element of the contents and then reduces that element as well, so that nested
// collections shrink too. Elements that are not chosen are never walked.
tabc pick_contents(const Tabment& t, end_kind which, int depth) {
  const auto below = [which, depth](const Tabment& x) { return pick(x, which, depth + 1); };
  const tabc& c = t.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c: return c;
    case tabc_kind::One_c: return Types::One_c(below(c.one()));
    case tabc_kind::List_c: {
      const std::vector<Tabment>& l = c.list().elems;
      // Elements in a plain list are taken by place. The list must hold at least one, as front and
      // back need it.
      return Types::One_c(below(which == end_kind::first ? l.front() : l.back()));
    }
    case tabc_kind::Tree_c: break;
  }
  const Types::collsym s = t.coll_sym();
  const bool plain = s == Types::Set || s == Types::Bag;
  const bool minus = s == Types::Set_minus || s == Types::Bag_minus;
  // A tree under any other symbol has no first or last element to offer, so all its elements stay
  // and each is reduced by itself.
  if (!plain && !minus) return Types_util::tabc_map_cont(below, s, c);
  // The minus kinds run downwards, so their first element is the largest. For Set, first takes the
  // smallest; for Set_minus, first takes the largest and last the smallest.
  const bool smallest = (which == end_kind::first) == plain;
  const Types::tab_tree& tr = c.tree().tree;
  return Types::One_c(below(smallest ? Tab_tree::min_elt(tr) : Tab_tree::max_elt(tr)));
}

Tabment pick(const Tabment& t, end_kind which, int depth) {
  check_depth(depth, "primo_t");
  const auto below = [which, depth](const Tabment& x) { return pick(x, which, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    case tbt_kind::Coll_t:
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      // Symbol and scheme stay as they were: the result is still a collection, now with one
      // element, and not the element itself.
      return Types::Coll_t(t.coll_sym(), t.coll_scheme(), pick_contents(t, which, depth));
    case tbt_kind::Alternate_t: return detail::with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0: return detail::with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

// ------------------------------------------------------------ equality

bool is_structure(const Tabment& t) {
  // Tags are left out, because the comparison expects both sides to be untagged already.
  return t.kind() == tbt_kind::Tuple_t || t.kind() == tbt_kind::Coll_t ||
         t.kind() == tbt_kind::Alternate_t;
}

// Each value at most the other in the value order. Two integers, two
// decimal numbers and two words are compared as they are, without the texts
// that the order builds for other pairs.
bool equal_values(const Types::value& a, const Types::value& b) {
  const value_kind k = a.kind();
  if (k == b.kind()) {
    if (k == value_kind::Int_v) return Strint::compare(a.as_int(), b.as_int()) == 0;
    // Two tests instead of one equality keep to the rule of the value order. A NaN fails both and
    // so equals nothing, not even itself.
    if (k == value_kind::Float_v) return a.as_float() <= b.as_float() && b.as_float() <= a.as_float();
    if (k == value_kind::Stringi_v) return a.as_text() == b.as_text();
  }
  // For all other pairs, equality means that neither value comes before the other.
  return Value_util::le_value(a, b) && Value_util::le_value(b, a);
}

Tabment equal_shapes(const Tabment& a, const Tabment& b) {
  const Tabment* x = &a;
  const Tabment* y = &b;
  // Alternates compare by their chosen Tabments only.
  while (x->kind() == tbt_kind::Alternate_t && y->kind() == tbt_kind::Alternate_t) {
    // Both sides are opened in step, and only while both are alternates. An alternate against a
    // tuple therefore reaches the kind test below and gives false.
    x = &x->alt_tbt();
    y = &y->alt_tbt();
  }
  // The order of these tests settles the cases with Empty_t: against a value it gives false from
  // either side, against a structure or another Empty_t it gives Empty_t.
  if (x->kind() == tbt_kind::Empty_t)
    return y->kind() == tbt_kind::El_tab ? Types::truth_el(false) : Types::Empty_t;
  if (x->kind() == tbt_kind::El_tab) {
    if (y->kind() != tbt_kind::El_tab) return Types::truth_el(false);
    return Types::truth_el(equal_values(x->el(), y->el()));
  }
  if (y->kind() == tbt_kind::Empty_t) return Types::Empty_t;
  // Past this line both sides are structures of the same kind, which are left to the Tabment
  // order.
  if (x->kind() != y->kind() || !is_structure(*x)) return Types::truth_el(false);
  return Types::truth_el(Cmp_tab::cmp_tabment(*x, *y) == 0);
}

// --------------------------------------------------------- rows as lists

void row_values(const Tabment& t, std::vector<Tabment>& out, int depth) {
  // Flattens nested tuples and drops tags, so (1, A(2, 3)) gives the three values 1, 2, 3.
  // Empty_t, collections and alternates end in the failure below.
  check_depth(depth, "tup2list");
  switch (t.kind()) {
    case tbt_kind::El_tab: out.push_back(t); return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) row_values(c, out, depth + 1);
      return;
    case tbt_kind::Tag0: row_values(t.tag_tbt(), out, depth + 1); return;
    default:
      Trace::out_text() << Types_print::pptbt(t) << "\n";
      throw Fehler("tup2list");
  }
}

}  // namespace

// ============================================================== by name

Tabment tagiter(const Tabment& t, const std::vector<std::string>& names) {
  Tabment r = t;
  // Wraps from the last name to the first, so the first ends up outermost: for n1, n2 the tag n2
  // is put on before n1. The condition tests the index before lowering it, so the unsigned count
  // stops at 0 and an empty list leaves t alone.
  for (std::size_t i = names.size(); i-- > 0;) r = Types::Tag0(names[i], r);
  return r;
}

Tabment comp_t(const Tabment& a, const Tabment& b) {
  // A name operand is a bare tag, that is, one around Empty_t; a tag with content is refused.
  if (b.kind() != tbt_kind::Tag0 || b.tag_tbt().kind() != tbt_kind::Empty_t)
    throw Fehler(" das zweite Argument muss ein Name sein");
  std::vector<std::string> path;
  return comp_search(a, b.tag_name(), path, 0);
}

Tabment letterl_t(const Tabment& t) { return letterl(t, 0); }

std::vector<int64_t> ints(const Tabment& t) {
  std::vector<int64_t> r;
  ints_walk(t, r, 0);
  return r;
}

// The result is not checked against the list. For n = 5, -1 gives 4 and 2 gives 1, but 0 gives 5,
// 7 gives 6 and -6 gives -1, so the caller must test the range, as sub_list does.
int64_t eli_neg(int64_t i, int64_t n) { return i > 0 ? i - 1 : n + i; }

// ========================================================== by position

Strint::t bigz(const Tabment& t) {
  // Only tags are looked through; an integer under an alternate fails.
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() != tbt_kind::El_tab || x->el().kind() != value_kind::Int_v)
    throw Fehler("bigz nicht definiert");
  return x->el().as_int();
}

Tabment nth_t(const Tabment& t, const Tabment& p) {
  // Must come before position_of, which would refuse an Empty_t position. An Empty_t under a tag
  // is not caught here and fails there.
  if (p.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  // The position is read before the operand is looked at, so a bad one fails even when t is
  // Empty_t.
  const int64_t i = position_of(p);
  return nth_of(t, i);
}

Tabment nths_t(const Tabment& t, const Tabment& p) { return nths_of(t, Scheme_util::tbt2list(p)); }

Tabment nth_minus_t(const Tabment& t, const Tabment& p) { return nth_t(t, from_end(cnt_t(t), p)); }

Tabment nths_minus_t(const Tabment& t, const Tabment& p) {
  const std::vector<Tabment> l = Scheme_util::tbt2list(p);
  // Counted once for all positions, as the operand does not change between them.
  const Tabment count = cnt_t(t);
  std::vector<Tabment> positions;
  positions.reserve(l.size());
  for (const Tabment& x : l) positions.push_back(from_end(count, x));
  return nths_of(t, positions);
}

Tabment primo_t(const Tabment& t) { return pick(t, end_kind::first, 0); }
Tabment ultimo_t(const Tabment& t) { return pick(t, end_kind::last, 0); }

// ============================================================ equality

namespace {

// The value or Empty_t below at most a few tags of t; nullptr for anything
// else. Normalising leaves such a Tabment as it is and untagging gives this
// leaf, so the comparison of two of them needs neither walk.
const Tabment* tagged_leaf(const Tabment& t) {
  const Tabment* x = &t;
  // The limit only bounds the shortcut: a leaf below more than 16 tags yields nullptr and is
  // compared by way of the full walks.
  for (int i = 0; i < 16 && x->kind() == tbt_kind::Tag0; ++i) x = &x->tag_tbt();
  return x->kind() == tbt_kind::El_tab || x->kind() == tbt_kind::Empty_t ? x : nullptr;
}

}  // namespace

Tabment equal_t(const Tabment& a, const Tabment& b) {
  // Cells against cells or constants: the comparison of a selection row by row.
  const Tabment* la = tagged_leaf(a);
  // The second side is looked at only when the first is a leaf, as the shortcut needs both. The
  // pointers refer into a and b, so nothing is copied.
  const Tabment* lb = la != nullptr ? tagged_leaf(b) : nullptr;
  if (lb != nullptr) return equal_shapes(*la, *lb);
  // Normalising comes before the tags are taken off. The right side is worked out first, so its
  // failure is the one reported when both sides would fail.
  const Tabment y = untagall_t(norm_t(b));
  const Tabment x = untagall_t(norm_t(a));
  return equal_shapes(x, y);
}

// ======================================================== rows as lists

std::vector<Tabment> tup2list(const Tabment& t) {
  std::vector<Tabment> r;
  row_values(t, r, 0);
  return r;
}

std::vector<std::vector<Tabment>> coll2listlist(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Coll_t: {
      std::vector<std::vector<Tabment>> rows;
      // Each element becomes one row in iteration order; an empty collection gives no rows.
      Types_util::tabc_iter([&rows](const Tabment& x) { rows.push_back(tup2list(x)); }, t.coll_contents());
      return rows;
    }
    case tbt_kind::El_tab:
    case tbt_kind::Tuple_t:
    // The lone part is one row. A tag around a collection also comes here, not to the case above,
    // and fails with "tup2list".
    case tbt_kind::Tag0: return {tup2list(t)};
    default: throw Fehler("coll2listlist");
  }
}

}  // namespace Tab_oper
