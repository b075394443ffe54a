// Update: the structure of a table as a RAM table ("create"), and the
// scheme and Tabment helpers that the keyed operators share.
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/util/format_names.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_list.hpp"
#include "ram/update_ops.hpp"

namespace Update {

using namespace Types;

namespace {

Tabment wort(const std::string& s) { return El_tab(Stringi_v(s)); }

// The element scheme is passed in rather than read from l, so the list carries its scheme even
// when l has no elements, as happens to the keys of a table without keyed collections.
Tabment list_of(scheme elem, std::vector<Tabment> l) {
  return Coll_t(List, std::move(elem), Types_util::tablist_to_tabcontainer(std::move(l)));
}

// The separator goes before every name but the first: A and B with "-" give A-B, a single name
// stands alone, and an empty list gives the empty string.
std::string joined(const std::vector<std::string>& names, const char* sep) {
  std::string r;
  for (std::size_t i = 0; i < names.size(); ++i) r += (i > 0 ? sep : "") + names[i];
  return r;
}

// The key count of create: computed from the restructured table r alone,
// the first time a keyed collection asks for it.
class Key_count {
 public:
  explicit Key_count(Tabment r) : r_(std::move(r)) {}

  // The result is stored, because finding it restructures the table repeatedly. The kind of r_ is
  // checked only here, so a table that is not a Set raises keys_anz only if its scheme has a keyed
  // collection that asks for the count.
  int64_t get() {
    if (known_) return k_;
    if (r_.kind() != tbt_kind::Coll_t || r_.coll_sym() != Set) throw Fehler("keys_anz");
    const scheme& e = r_.coll_scheme();
    // The largest m below p whose next column adds no distinct values to
    // the first m columns; 1 when there is none.
    int64_t n = Scheme_util::first_el_comps_anz_s(e);
    if (n <= 0) {
      k_ = 0;  // no leading name column: no key column either
    } else {
      while (n > 1 && projected_count(e, n) != projected_count(e, n - 1)) --n;
      // With three leading columns and distinct counts 4, 10 and 10 for the first one, two and
      // three of them, the loop stops at n = 3, since 10 equals 10, and k_ becomes 2: the third
      // column adds nothing to the first two.
      k_ = n > 1 ? n - 1 : 1;
    }
    known_ = true;
    return k_;
  }

 private:
  // The number of distinct rows of the first n columns.
  int64_t projected_count(const scheme& e, int64_t n) const {
    // Restructuring into a Set drops repeated rows, so the length of the result is the distinct
    // count. Each call restructures r_ anew, and one test of the loop in get makes two such calls.
    return cnt_int(Stroke::gib_s(r_, Coll_s(Set, Scheme_util::first_comps_of_tup_s(n, e))));
  }

  Tabment r_;
  bool known_ = false;
  int64_t k_ = 1;
};

// The key texts of the keyed collections of s, outermost first.
void key_texts(const scheme& s, Key_count& count, std::vector<Tabment>& out, int depth) {
  check_depth(depth, "keys2_s");
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (s.coll_sym() != List && s.coll_sym() != S1) {
        // The count comes from the outermost rows and is reused for each nested keyed collection;
        // no separate count is made per level.
        const int64_t k = count.get();
        // A count of 0 means there is no leading name column, so Empty_s is taken instead of
        // asking for a prefix of no columns.
        const scheme first = k >= 1 ? Scheme_util::first_comps_of_tup_s(k, e) : Empty_s;
        out.push_back(Tag0("KEY", wort(joined(Scheme_util::names_s(first), "-"))));
      }
      // The descent follows the push, which is what puts an outer key before the keys nested in
      // it.
      key_texts(e, count, out, depth + 1);
      return;
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& c : s.schemes()) key_texts(c, count, out, depth + 1);
      return;
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Inj: return;
  }
}

// Collections become Set at each level, whatever their symbol was, with two exceptions: S1 keeps
// its symbol, and a List directly over one name is kept whole. A List of (A, List of B) thus
// becomes a Set of (A, List of B).
scheme to_set_at(const scheme& s, int depth) {
  check_depth(depth, "to_Set");
  switch (s.kind()) {
    case scheme_kind::Inj: return s;
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      // As a Set, a plain list of values would lose its repeated values. A List over a tuple does
      // not stop here and is converted.
      if (s.coll_sym() == List && e.kind() == scheme_kind::Inj) return s;
      return Coll_s(s.coll_sym() == S1 ? S1 : Set, to_set_at(e, depth + 1));
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) l.push_back(to_set_at(c, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: break;
  }
  // One such scheme anywhere in s, even deep inside a tuple, ends the whole conversion.
  throw Fehler("to_Set nicht definiert");
}

// The names of the elementary components of s, in order.
std::vector<std::string> el_comp_names(const scheme& s) {
  std::vector<std::string> r;
  for (const scheme& c : Scheme_util::el_comps_l(s)) {
    const std::vector<std::string> n = Scheme_util::names_s(c);
    r.insert(r.end(), n.begin(), n.end());
  }
  return r;
}

// Every collection other than List and S1 needs at least one key among the elementary components
// of its element. List and S1 are exempt themselves, but their elements are still searched. With
// the key A alone, a Set of (A, Set of B) fails at the inner Set.
bool has_key_at(const scheme& s, const std::vector<std::string>& keys, int depth) {
  check_depth(depth, "each_level_has_key");
  switch (s.kind()) {
    case scheme_kind::Inj:
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: return true;
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (s.coll_sym() != List && s.coll_sym() != S1 &&
          Util::intersect_l(el_comp_names(e), keys).empty())
        return false;
      return has_key_at(e, keys, depth + 1);
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& c : s.schemes())
        if (!has_key_at(c, keys, depth + 1)) return false;
      return true;
  }
  return true;
}

// Looks for a collection whose first name is the one given and stores the number of its elementary
// components. Without a hit, result keeps the value the caller put there, which is how elanz_s
// recognises a missing name.
void elanz_walk(const std::string& name, const scheme& s, int64_t& result, int depth) {
  check_depth(depth, "elanz_s");
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      // Nothing below an S1 is searched, so a collection found only there counts as missing.
      if (s.coll_sym() == S1) return;
      const scheme& e = s.coll_elem();
      const std::vector<std::string> names = Scheme_util::names_s(e);
      // This check has to precede front(), which is undefined on an empty vector.
      if (names.empty()) Raise::hd();
      if (names.front() == name) {
        result = static_cast<int64_t>(Scheme_util::el_comps_l(e).size());
        return;
      }
      elanz_walk(name, e, result, depth + 1);
      return;
    }
    case scheme_kind::Tuple_s:
      // The remaining components are visited even after a hit, so if two of them match, the later
      // count stands.
      for (const scheme& c : s.schemes()) elanz_walk(name, c, result, depth + 1);
      return;
    case scheme_kind::Alternate_s: throw Fehler(" | nicht erlaubt ");
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Inj: return;
  }
}

Tabment to_new_ttd_at(const Tabment& t, const dtd& d, int depth) {
  check_depth(depth, "to_new_ttd");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    // An untagged value has no name to look up in d, so its type stays as it is.
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) l.push_back(to_new_ttd_at(c, d, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      // Only values change type, not names, so the old element scheme still fits the converted
      // elements.
      return Coll_t(t.coll_sym(), t.coll_scheme(),
                    Types_util::tabc_map_cont([&](const Tabment& x) { return to_new_ttd_at(x, d, depth + 1); },
                                              t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Alternate_t(t.alt_schemes(), to_new_ttd_at(t.alt_tbt(), d, depth + 1));
    case tbt_kind::Tag0: {
      const Tabment& v = t.tag_tbt();
      // A tag around anything but a single value is returned whole, without a descent into its
      // content.
      if (v.kind() != tbt_kind::El_tab) return t;
      const scheme s = Scheme_util::type_n(t.tag_name(), d);
      if (s.kind() != scheme_kind::Inj) throw Fehler("to_new_ttd");
      if (s.inj_name() == Tab_tree::type_v(v.el())) return t;
      return Value_util::to_new_type(t, s.inj_name());
    }
  }
  return t;
}

}  // namespace

// ------------------------------------------------------------- create

Tabment create_t(const Tabment& table) {
  if (table.kind() != tbt_kind::Tag0) throw Fehler("Tabelle hat keinen Namen");
  const std::string& name = table.tag_name();
  const scheme s0 = Scheme_util::dtd_t(table.tag_tbt()).front().second;
  const scheme s1 = to_Set(s0);
  const Tabment r = Stroke::gib_s(table, s1);
  const dtd d = Scheme_util::dtd_t(r);

  Key_count count(r);
  std::vector<Tabment> keys;
  key_texts(s1, count, keys, 0);

  std::vector<Tabment> fields;
  // Entry 0 of the dtd is the scheme of the whole table, the same entry that front() reads above,
  // so the fields begin at 1.
  for (std::size_t i = 1; i < d.size(); ++i) {
    const scheme& rs = d[i].second;
    const std::string el_type =
        rs.kind() == scheme_kind::Inj ? rs.inj_name() : Scheme_util::string_of_scheme(rs);
    fields.push_back(Tuple_t({Tag0("FIELD", wort(d[i].first)), Tag0("EL_TYPE", wort(el_type))}));
  }
  return Tuple_t({Tag0("RAM_NAME", wort(name)),
                  Tag0("SCHEME", El_tab(String_v(Scheme_util::string_of_scheme(s1)))),
                  list_of(Inj("KEY"), std::move(keys)),
                  list_of(Tuple_s({Inj("FIELD"), Inj("EL_TYPE")}), std::move(fields))});
}

scheme to_Set(const scheme& s) { return to_set_at(s, 0); }

// Key_count relies on this to measure its projections, which are collections because their target
// scheme is a Set.
int64_t cnt_int(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t) throw Fehler("cnt_int");
  return Cmp_tab::tabc_len(t.coll_contents());
}

ram_index index2ram(const std::string& name) {
  // The size is unsigned, so subtracting 4 from a shorter name would wrap around to a huge length.
  if (name.size() < 4) Raise::sub();
  // The last four characters are replaced by a dot and the name of the Ram format; a name of
  // exactly four characters leaves an empty stem.
  return tab2ramstruct(name.substr(0, name.size() - 4) + "." + std::string(Format_names::of(Format_names::id::Ram).name))->index;
}

// ------------------------------------------------------ keyed helpers

int64_t keyanz(const Tabment& t, const ramstruct& r) {
  return static_cast<int64_t>(
      Util::intersect_l(el_comp_names(Tab_tree::type_t(t)), r->keys).size());
}

int64_t elanz_s(const std::string& name, const scheme& s) {
  int64_t result = -1;
  elanz_walk(name, s, result, 0);
  // A missing name is written to the trace and returned as -1, not raised, so callers have to test
  // for it before using the number as a count.
  if (result == -1) Trace::out("-1:" + Scheme_util::string_of_scheme(s));
  return result;
}

Tabment to_new_ttd(const Tabment& t, const dtd& d) { return to_new_ttd_at(t, d, 0); }

bool each_level_has_key(const scheme& s, const std::vector<std::string>& keys) {
  return has_key_at(s, keys, 0);
}

}  // namespace Update
