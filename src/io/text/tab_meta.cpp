// META rule lines and the body rows of the aligned text table.
//
// The rows are written from a cursor over the Tabment: every collection
// remembers how far its elements have been written, and a value that has been
// shown in its row is remembered as shown (written as one blank afterwards).
// This gives the same rows as rebuilding the remaining Tabment after each row,
// without copying the Tabment per row. Collections held as search trees
// (sets, bags) take an element with further rows back by the Tabment order,
// as the remaining Tabment would, so their rows come in the same order. The
// rest of a long list in such an element is handed back as a list made on
// first use: the order mostly decides on the blanked values before it, so
// its elements are never copied, and an element that stays first goes on
// from its cursor. Each row thus costs the length of its path, not that of
// the lists around it.
#include "io/text/tab_meta.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/tab_oper/convert.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/lazy_list.hpp"
#include "core/types/tab_tree.hpp"
#include "core/value/value_text.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/raisers.hpp"
#include "core/util/utf8_util.hpp"
#include "io/text/tab2tbt_text.hpp"

namespace Tabment2table {

using namespace Types;

std::string dtd2str(const dtd& d) {
  std::string out;
  for (const rule& r : d) {
    out += r.first;
    out += " ! ";
    out += Scheme_util::string_of_scheme(r.second);
    out += '\n';
  }
  return out;
}

dtd without_type_named_values(const dtd& d) {
  dtd out;
  out.reserve(d.size());
  for (const rule& r : d) {
    const bool self = r.second.kind() == scheme_kind::Inj && r.second.inj_name() == r.first &&
                      Value_util::is_value_name(r.first);
    if (!self) out.push_back(r);
  }
  return out;
}

namespace {

// A value under number-format tags, or null.
const Tabment* value_under_formats(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0 && Types_util::is_format_tag(x->tag_name())) x = &x->tag_tbt();
  return x->kind() == tbt_kind::El_tab ? x : nullptr;
}

std::string part_text(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Coll_t: return "Kollektion " + Scheme_util::string_of_scheme(Tab_tree::type_t(t));
    case tbt_kind::Tuple_t: return "Tupel " + Scheme_util::string_of_scheme(Tab_tree::type_t(t));
    default: return Scheme_util::string_of_scheme(Tab_tree::type_t(t));
  }
}

bool names_values(const scheme& r) {
  return Scheme_util::type_is_value(r) || r.kind() == scheme_kind::Mixe_s ||
         (r.kind() == scheme_kind::Inj && r.inj_name() == "MIXE");
}

void refuse_parts(const Tabment& t, const std::unordered_map<std::string, scheme>& rules, const std::string& form,
                  int depth) {
  check_depth(depth, form.c_str());
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) refuse_parts(c, rules, form, depth + 1);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&](const Tabment& e) { refuse_parts(e, rules, form, depth + 1); }, t.coll_contents());
      return;
    case tbt_kind::Alternate_t:
      refuse_parts(t.alt_tbt(), rules, form, depth + 1);
      return;
    case tbt_kind::Tag0: {
      const std::string& n = t.tag_name();
      if (!Types_util::is_format_tag(n))
        if (const auto it = rules.find(n); it != rules.end()) check_tagged_part(form, n, it->second, t.tag_tbt());
      refuse_parts(t.tag_tbt(), rules, form, depth + 1);
      return;
    }
    default:
      return;
  }
}

struct kind_check {
  std::unordered_map<std::string, scheme> rules;
  const std::string& form;

  // s, where it names a rule, that rule.
  const scheme* resolved(const scheme* s) const {
    if (s == nullptr || s->kind() != scheme_kind::Inj || Value_util::is_value_name(s->inj_name())) return s;
    const auto it = rules.find(s->inj_name());
    return it == rules.end() ? nullptr : &it->second;
  }

  void walk(const Tabment& t, const scheme* expected, const std::string& cell, int depth) {
    check_depth(depth, form.c_str());
    const scheme* e = resolved(expected);
    switch (t.kind()) {
      case tbt_kind::El_tab: {
        if (e == nullptr || e->kind() != scheme_kind::Inj) return;
        const std::string& b = e->inj_name();
        const value& v = t.el();
        // A TEXT rule takes a word as the text of its characters; the PZAHL
        // rule of a name an integer, written without a point
        // (Tab2tbt::text::typed_value).
        const std::string k = Tab_tree::type_v(v);
        if (!Value_util::is_value_name(b) || k == b || (b == "TEXT" && k == "WORT") ||
            (b == "PZAHL" && k == "ZAHL" && !cell.empty()))
          return;
        throw Fehler("Die Form " + form + " kann den Wert " + Value_util::string_of_value(v) + " (" + k +
                     ") der Zelle " + (cell.empty() ? b : cell) +
                     " nicht tragen: gelesen wird er als " + b);
      }
      case tbt_kind::Tuple_t: {
        const bool fits = e != nullptr && e->kind() == scheme_kind::Tuple_s && e->schemes().size() == t.tuple().size();
        for (size_t k = 0; k < t.tuple().size(); ++k)
          walk(t.tuple()[k], fits ? &e->schemes()[k] : nullptr, "", depth + 1);
        return;
      }
      case tbt_kind::Coll_t: {
        const scheme& es = t.coll_scheme();
        Types_util::tabc_iter([&](const Tabment& x) { walk(x, &es, "", depth + 1); }, t.coll_contents());
        return;
      }
      case tbt_kind::Alternate_t:
        walk(t.alt_tbt(), nullptr, cell, depth + 1);
        return;
      case tbt_kind::Tag0: {
        const std::string& n = t.tag_name();
        if (Types_util::is_format_tag(n)) {
          walk(t.tag_tbt(), expected, cell, depth + 1);
          return;
        }
        const auto it = rules.find(n);
        walk(t.tag_tbt(), it == rules.end() ? nullptr : &it->second, n, depth + 1);
        return;
      }
      case tbt_kind::Empty_t:
        return;
    }
  }
};

}  // namespace

namespace {

// The refusal of a name over a structure (rule n ! r) by a form without its
// META block.
std::string name_of_structure_refused(const std::string& form, const std::string& n, const scheme& r) {
  return "Die Form " + form + " kann den Namen " + n + " (Regel " + n + " ! " + shown_scheme(r) +
         ") ohne META-Block nicht tragen: sie nennt dann nur die Namen von Werten (meta both traegt ihn)";
}

// The collection of values under the tag t names, or null.
const Tabment* named_values(const Tabment& t) {
  if (t.kind() != tbt_kind::Tag0 || Value_util::is_value_name(t.tag_name()) ||
      Types_util::is_format_tag(t.tag_name()))
    return nullptr;
  const Tabment& c = t.tag_tbt();
  if (c.kind() != tbt_kind::Coll_t || c.coll_scheme().kind() != scheme_kind::Inj ||
      !Value_util::is_value_name(c.coll_scheme().inj_name()))
    return nullptr;
  return &c;
}

struct name_mover {
  // The names moved onto their values, with their collection symbol.
  std::unordered_map<std::string, collsym> moved;
  // The first of them, with the scheme of its collection.
  std::string first;
  scheme first_rule;

  void find(const Tabment& t, bool top, int depth) {
    check_depth(depth, "tab");
    if (const Tabment* c = top ? nullptr : named_values(t)) {
      if (moved.emplace(t.tag_name(), c->coll_sym()).second && first.empty()) {
        first = t.tag_name();
        first_rule = Coll_s(c->coll_sym(), c->coll_scheme());
      }
      return;
    }
    switch (t.kind()) {
      case tbt_kind::Tuple_t:
        for (const Tabment& m : t.tuple()) find(m, false, depth + 1);
        return;
      case tbt_kind::Coll_t:
        Types_util::tabc_iter([&](const Tabment& e) { find(e, false, depth + 1); }, t.coll_contents());
        return;
      case tbt_kind::Tag0:
        find(t.tag_tbt(), false, depth + 1);
        return;
      default:
        return;
    }
  }

  scheme moved_scheme(const scheme& s, int depth) const {
    check_depth(depth, "tab");
    switch (s.kind()) {
      case scheme_kind::Inj: {
        const auto it = moved.find(s.inj_name());
        return it == moved.end() ? s : Coll_s(it->second, s);
      }
      case scheme_kind::Coll_s:
        return Coll_s(s.coll_sym(), moved_scheme(s.coll_elem(), depth + 1));
      case scheme_kind::Tuple_s: {
        std::vector<scheme> l;
        for (const scheme& c : s.schemes()) l.push_back(moved_scheme(c, depth + 1));
        return Tuple_s(std::move(l));
      }
      default:
        return s;
    }
  }

  Tabment moved_tbt(const Tabment& t, bool top, int depth) const {
    check_depth(depth, "tab");
    if (const Tabment* c = top ? nullptr : named_values(t)) {
      const Tabment name = t;  // keeps the name alive while the values are tagged
      const std::string& n = name.tag_name();
      return Coll_t(c->coll_sym(), Inj(n),
                    Types_util::tabc_map_cont([&](const Tabment& v) { return Tag0(n, v); }, c->coll_sym(),
                                              c->coll_contents()));
    }
    switch (t.kind()) {
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        for (const Tabment& m : t.tuple()) l.push_back(moved_tbt(m, false, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Coll_t:
        return Coll_t(t.coll_sym(), moved_scheme(t.coll_scheme(), depth + 1),
                      Types_util::tabc_map_cont([&](const Tabment& e) { return moved_tbt(e, false, depth + 1); },
                                                t.coll_sym(), t.coll_contents()));
      case tbt_kind::Tag0:
        return Tag0(t.tag_name(), moved_tbt(t.tag_tbt(), false, depth + 1));
      default:
        return t;
    }
  }
};

}  // namespace

Tabment names_on_values(const Tabment& t, std::string* moved, const std::string& form) {
  name_mover m;
  m.find(t, true, 0);
  if (m.moved.empty()) return t;
  if (moved != nullptr) *moved = name_of_structure_refused(form, m.first, m.first_rule);
  return m.moved_tbt(t, true, 0);
}

void refuse_text_not_utf8(const std::string& s, const std::string& cell, const std::string& form) {
  const size_t bad = Tab2tbt::text::utf8_fault_at(s, true);
  if (bad == std::string::npos) return;
  throw Fehler("Der Text der Zelle " + cell + " ist " + Tab2tbt::text::utf8_fault(s, bad) + ", die Form " + form +
               " kann ihn nicht tragen");
}

namespace {

void texts_not_utf8(const Tabment& t, const std::string& name, const std::string& form, int depth) {
  check_depth(depth, "tab");
  switch (t.kind()) {
    case tbt_kind::El_tab: {
      const value& v = t.el();
      if (v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v)
        refuse_text_not_utf8(v.as_text(), name.empty() ? Tab_tree::type_v(v) : name, form);
      return;
    }
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) texts_not_utf8(c, "", form, depth + 1);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&](const Tabment& e) { texts_not_utf8(e, "", form, depth + 1); }, t.coll_contents());
      return;
    case tbt_kind::Alternate_t:
      texts_not_utf8(t.alt_tbt(), name, form, depth + 1);
      return;
    case tbt_kind::Tag0:
      texts_not_utf8(t.tag_tbt(), Types_util::is_format_tag(t.tag_name()) ? name : t.tag_name(), form, depth + 1);
      return;
    case tbt_kind::Empty_t:
      return;
  }
}

}  // namespace

void refuse_texts_not_utf8(const Tabment& t, const std::string& form) { texts_not_utf8(t, "", form, 0); }

void refuse_values_of_other_kinds(const Tabment& t, const dtd& rules, const std::string& form) {
  kind_check k{{}, form};
  for (size_t i = 1; i < rules.size(); ++i) k.rules.emplace(rules[i].first, rules[i].second);
  k.walk(t, nullptr, "", 0);
}

void check_meta_readable(const dtd& d, const std::string& form) {
  try {
    Tab2tbt::text::check_meta_size(d);
  } catch (const Velk::Fehler& e) {
    throw Fehler("Die Form " + form + " kann die META-Regeln nicht tragen: " + e.text());
  }
}

void refuse_empty_elements(const dtd& d, const std::string& form) {
  // A tag around nothing that is the whole table reads back as nothing.
  const scheme* root = d.empty() ? nullptr : &d.front().second;
  const auto says_nothing = [](const scheme& s) {
    return s.kind() == scheme_kind::Empty_s || (s.kind() == scheme_kind::Tuple_s && s.schemes().empty());
  };
  for (size_t k = 1; k < d.size(); ++k)
    if (says_nothing(d[k].second) &&
        !(root->kind() == scheme_kind::Inj && root->inj_name() == d[k].first))
      throw Fehler("Die Form " + form + " kann das leere Element " + d[k].first + " (Regel " + d[k].first +
                   " ! ()) nicht tragen");
}

namespace {

// A scheme without any value: nothing, or a tuple of such schemes (the
// empty record).
bool says_nothing(const scheme& s) {
  if (s.kind() == scheme_kind::Empty_s) return true;
  if (s.kind() != scheme_kind::Tuple_s) return false;
  return std::all_of(s.schemes().begin(), s.schemes().end(), says_nothing);
}

// Finds the collections of a Tabment whose elements say nothing; a
// collection whose scheme (its names looked up in the rules) holds none is
// not walked.
class valueless_check {
 public:
  valueless_check(const dtd& rules, const std::string& form) : form_(form) {
    for (const rule& r : rules) rules_.emplace(r.first, r.second);
  }

  // Whether s holds a collection whose elements say nothing.
  bool holds(const scheme& s, int depth) {
    check_depth(depth, "tab");
    switch (s.kind()) {
      case scheme_kind::Inj: {
        const auto known = holding_.find(s.inj_name());
        if (known != holding_.end()) return known->second;
        const auto r = rules_.find(s.inj_name());
        holding_[s.inj_name()] = false;  // a name met again inside its own rule
        const bool h = r != rules_.end() && holds(r->second, depth + 1);
        holding_[s.inj_name()] = h;
        return h;
      }
      case scheme_kind::Coll_s:
        return says_nothing(s.coll_elem()) || holds(s.coll_elem(), depth + 1);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        return std::any_of(s.schemes().begin(), s.schemes().end(),
                           [&](const scheme& x) { return holds(x, depth + 1); });
      default: return false;
    }
  }

  void walk(const Tabment& t, const std::string& name, int depth) {
    check_depth(depth, "tab");
    switch (t.kind()) {
      case tbt_kind::Tuple_t:
        for (const Tabment& c : t.tuple()) walk(c, "", depth + 1);
        return;
      case tbt_kind::Tag0:
        walk(t.tag_tbt(), Types_util::is_format_tag(t.tag_name()) ? name : t.tag_name(), depth + 1);
        return;
      case tbt_kind::Alternate_t:
        walk(t.alt_tbt(), name, depth + 1);
        return;
      case tbt_kind::Coll_t: {
        if (t.coll_contents().kind() != tabc_kind::Empty_c && says_nothing(t.coll_scheme()))
          throw Fehler("Die Form " + form_ + " kann die Kollektion " +
                       (name.empty() ? Scheme_util::string_of_scheme(Tab_tree::type_t(t)) : name) +
                       " mit Elementen ohne Werte nicht tragen: eine Zeile ohne Werte wird beim Lesen uebergangen");
        if (!holds(t.coll_scheme(), depth + 1)) return;
        Types_util::tabc_iter([&](const Tabment& e) { walk(e, "", depth + 1); }, t.coll_contents());
        return;
      }
      default: return;
    }
  }

 private:
  std::unordered_map<std::string, scheme> rules_;
  std::unordered_map<std::string, bool> holding_;
  const std::string& form_;
};

}  // namespace

void refuse_elements_without_values(const Tabment& t, const dtd& rules, const std::string& form) {
  valueless_check c(rules, form);
  bool any = false;
  for (const rule& r : rules) any = any || c.holds(r.second, 0);
  if (any || c.holds(Tab_tree::type_t(t), 0)) c.walk(t, "", 0);
}

namespace {

// Whether the scheme names n somewhere.
bool names_in(const scheme& s, const std::string& n, int depth) {
  check_depth(depth, "tab");
  switch (s.kind()) {
    case scheme_kind::Inj: return s.inj_name() == n;
    case scheme_kind::Coll_s: return names_in(s.coll_elem(), n, depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(),
                         [&](const scheme& x) { return names_in(x, n, depth + 1); });
    default: return false;
  }
}

}  // namespace

std::string shown_scheme(const scheme& s) {
  std::string what = Scheme_util::string_of_scheme(s);
  if (what.size() <= 200) return what;
  size_t n = 200;
  while (n > 0 && (static_cast<unsigned char>(what[n]) & 0xC0) == 0x80) --n;  // whole characters
  return what.substr(0, n) + " ...";
}

void refuse_names_of_structures(const dtd& d, const std::string& form) {
  if (d.size() < 2) return;
  // The table's own name, where no rule names it again inside the table.
  std::string own = d.front().second.kind() == scheme_kind::Inj ? d.front().second.inj_name() : "";
  for (size_t k = 1; k < d.size() && !own.empty(); ++k)
    if (names_in(d[k].second, own, 0)) own.clear();
  for (size_t k = 1; k < d.size(); ++k) {
    const auto& [n, r] = d[k];
    if (n == own || Types_util::is_format_tag(n) || names_values(r)) continue;
    throw Fehler(name_of_structure_refused(form, n, r));
  }
}

namespace {

// The first alternative in s, or null.
const scheme* first_alternative(const scheme& s, int depth) {
  check_depth(depth, "tab");
  switch (s.kind()) {
    case scheme_kind::Alternate_s: return &s;
    case scheme_kind::Coll_s: return first_alternative(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
      for (const scheme& x : s.schemes())
        if (const scheme* a = first_alternative(x, depth + 1)) return a;
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace

void refuse_alternatives(const dtd& d, const std::string& form, const std::string& table) {
  for (const rule& r : d) {
    const scheme* a = first_alternative(r.second, 0);
    if (a == nullptr) continue;
    const std::string& name = r.first == "TABMENT" ? table : r.first;
    const std::string where = name.empty() ? "" : " in " + name;
    throw Fehler("Tabment enthaelt | Symbol: die Form " + form + " kann die Alternativen " + shown_scheme(*a) +
                 where + " (Regel " + (name.empty() ? r.first : name) + " ! " + shown_scheme(r.second) +
                 ") nicht tragen; die Formen json, xml und ment schreiben sie");
  }
}

void check_tagged_part(const std::string& form, const std::string& n, const scheme& r, const Tabment& x) {
  if (r.kind() == scheme_kind::Mix_s)
    throw Fehler("Die Form " + form + " kann den Teil " + n + " (Regel " + n +
                 " ! MIX: Teile verschiedener Gestalt) nicht tragen");
  if (names_values(r) && !value_under_formats(x) && x.kind() != tbt_kind::Empty_t)
    throw Fehler("Die Form " + form + " kann die Zelle " + n + " (" + part_text(x) + "; Regel " + n + " ! " +
                 Scheme_util::string_of_scheme(r) + ") nicht tragen");
}

void refuse_parts_rules_do_not_describe(const Tabment& t, const dtd& rules, const std::string& form) {
  std::unordered_map<std::string, scheme> by_name;
  bool any = false;
  for (size_t k = 1; k < rules.size(); ++k) {
    const scheme& r = rules[k].second;
    if (r.kind() != scheme_kind::Mix_s && !names_values(r)) continue;
    by_name.emplace(rules[k].first, r);
    any = true;
  }
  // Only names whose rule is MIX or a value can be met at a wrong place.
  if (any) refuse_parts(t, by_name, form, 0);
}

namespace {

const Tabment& blank_value() {
  static const Tabment b = El_tab(String_v(" "));
  return b;
}

fmt_opt with_ftag(const fmt_opt& fmt, const std::string& tag) {
  fmt_opt c = fmt ? std::make_shared<Ftag::format_config>(*fmt) : nullptr;
  return Types_util::add_ftag_to_format_opt(c, tag);
}

bool is_minus(collsym c) { return c == Set_minus || c == Bag_minus; }

// The remaining part of a Tabment while its rows are written. (Rows::recycle
// resets every member for the cursor's next use.)
struct Cur {
  tbt_kind kind = tbt_kind::Empty_t;
  Tabment src;                      // the Tabment as it was when the cursor was made
  bool value_tag = false;           // Tag0 directly around a value
  bool shown = false;               // that value has had its row
  std::vector<std::unique_ptr<Cur>> kids;  // tuple components; tag, alternate content
  std::vector<int64_t> counts;      // column counts of the tuple components
  // Collections.
  bool horizontal = false;
  bool emptied = false;
  bool tree_mode = false;
  tabc remaining;                                 // tree mode: the elements left
  std::shared_ptr<const std::vector<Tabment>> elems;  // list mode
  size_t idx = 0;
  std::unique_ptr<Cur> first;  // the cursor of the first element left
  // An optional single value that keys its row (the first one of a row of
  // collections only, "A?,Bl"): the first line of the row writes "_" in its
  // cell when the value is absent, so that the reader starts a row there.
  bool optional_key = false;
  bool key_written = false;
  // A tree's first element keyed so, with further rows: it keeps its place
  // until its last row, as a row's lines must stand together.
  bool first_in_place = false;
  // Tree mode: the first element, with further rows, went back into the
  // tree as its first element without a rotation, so remaining holds the
  // rest without it, and the tree stands for that rest with the element as
  // its cursor first would make it put back (see Rows::put_back_first).
  bool held = false;
  // While held: the first part of the element put back (lead_of), which
  // alone placed it left of every node on the rest's left edge.
  Tabment held_lead;
  bool lead_places = false;
  // A value tag's value shown: the tag over a blank, made once.
  mutable Tabment blanked;
  // A tag over a part: the tag last made over what the part's cursor made
  // (made_from), given again while that is the same node.
  mutable Tabment made;
  mutable const void* made_from = nullptr;
};

using CurP = std::unique_ptr<Cur>;

// A row whose key is an optional value (see Cur::optional_key).
bool keyed_by_optional(const Cur& c) {
  return c.kind == tbt_kind::Tuple_t &&
         std::any_of(c.kids.begin(), c.kids.end(), [](const CurP& k) { return k->optional_key; });
}

// Whether a cursor made anew from what remains of c (Rows::materialize)
// would write the rows that c writes. Not so where an optional key has had
// its row (a new cursor writes a blank under it) or where a tree's first
// element keeps its place (a new cursor places it by the order).
bool remade_alike(const Cur& c, int depth) {
  check_depth(depth, "next_rows");
  switch (c.kind) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return true;
    case tbt_kind::Tag0:
      return c.value_tag || remade_alike(*c.kids[0], depth + 1);
    case tbt_kind::Tuple_t:
    case tbt_kind::Alternate_t:
      return std::all_of(c.kids.begin(), c.kids.end(), [&](const CurP& k) { return remade_alike(*k, depth + 1); });
    case tbt_kind::Coll_t:
      if (c.optional_key || c.first_in_place) return false;
      return !c.first || remade_alike(*c.first, depth + 1);
  }
  return false;
}

// The elements of a list from position `from` on, the first of them
// replaced by `head` where given: the rest of a list whose rows have begun,
// made only when a reader asks for its elements.
class List_rest : public Lazy_list {
 public:
  List_rest(std::shared_ptr<const std::vector<Tabment>> elems, size_t from, std::optional<Tabment> head)
      : elems_(std::move(elems)), from_(from), head_(std::move(head)) {}
  std::vector<Tabment> make() override {
    std::vector<Tabment> l;
    l.reserve(elems_->size() - from_);
    for (size_t k = from_; k < elems_->size(); ++k) l.push_back(k == from_ && head_ ? *head_ : (*elems_)[k]);
    return l;
  }

 private:
  std::shared_ptr<const std::vector<Tabment>> elems_;
  size_t from_;
  std::optional<Tabment> head_;
};

// Whether inserting x into the tree r (as Tab_tree::cadd does, for a set or
// a bag) puts it left of every node without rotating a node, and taking the
// smallest element off the tree that results gives back a tree of r's shape
// and elements: x is smaller than every node on r's left edge, and every node
// on that edge stays balanced both with x below it and without. The first
// element of a tree whose rows are being written is put back so at each of
// its rows; where this holds, the tree of the rest is kept as it is.
// by_lead: whether x's first part alone decides every comparison on that
// edge (a tuple's first part less than the node's first part), so that an
// element of the same first part node is placed alike whatever follows it.
bool put_back_first(const Tabment& x, const Tab_tree::t& r, bool& by_lead) {
  constexpr int simple_less = 2;  // (Cmp_tab::cmp_tabment_simple)
  std::vector<const Types::tree_detail::Node*> edge;
  const bool tuple = x.kind() == tbt_kind::Tuple_t && !x.tuple().empty();
  by_lead = tuple;
  for (const Types::tree_detail::Node* n = r.get(); n != nullptr; n = n->left.get()) {
    if (by_lead) {
      const Tabment& y = n->elem;
      by_lead = y.kind() == tbt_kind::Tuple_t && !y.tuple().empty() &&
                Cmp_tab::cmp_tabment_simple(x.tuple().front(), y.tuple().front()) == simple_less;
    }
    if (!by_lead && Cmp_tab::cmp_tabment(x, n->elem) >= 0) return false;
    edge.push_back(n);
  }
  // From the bottom up: the height of the left child with x in it, and
  // without.
  int grown = 1;
  int before = 0;
  for (auto it = edge.rbegin(); it != edge.rend(); ++it) {
    const int hr = Tab_tree::height((*it)->right);
    if (grown > hr + 2 || hr > grown + 2 || before > hr + 2 || hr > before + 2) return false;
    grown = std::max(grown, hr) + 1;
    before = (*it)->height;
  }
  return true;
}

// The node materialize gives for the first part of a tuple's cursor, where
// that part is a value tag (its value, or the blank once it is shown) or
// tags over one, known without making it; null otherwise.
const void* made_node(const Cur& k, int depth) {
  if (k.kind != tbt_kind::Tag0 || depth > 16) return nullptr;
  if (k.value_tag) return k.shown ? k.blanked.node() : k.src.node();
  const void* inner = made_node(*k.kids.front(), depth + 1);
  return inner != nullptr && inner == k.made_from ? k.made.node() : nullptr;
}

const void* lead_of(const Cur& e) {
  if (e.kind != tbt_kind::Tuple_t || e.kids.empty()) return nullptr;
  return made_node(*e.kids.front(), 0);
}

// Below this many elements the rest of a list is copied at once.
constexpr size_t list_rest_copied = 16;

struct Rows {
  Rows(colu_table& c, bool h, const Tabment& t)
      : ct(c),
        tabh(h),
        whole(t),
        counter([this]() -> const dtd& { return rules(); },
                [this] {
                  return (whole.kind() != tbt_kind::Empty_t && whole.node() == ct.leaves_held_by.node()) ||
                         column_counter::tags_hold_leaves(whole);
                }) {}
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  colu_table& ct;
  bool tabh;
  const Tabment& whole;
  // The rules of the whole Tabment, worked out when first asked for: a
  // walk over all of it, which most tables never need. The columns of a
  // part are counted without them where every tag holds a value or a tag
  // over one (the column-tagged table of the general walk).
  std::optional<dtd> d;
  std::string out;
  column_counter counter;

  const dtd& rules() {
    if (!d) d = Scheme_util::dtd_t(whole, false);
    return *d;
  }

  // A collection, or a collection under tags (a list named by a rule).
  static bool is_coll(const Cur& c) {
    const Cur* x = &c;
    while (x->kind == tbt_kind::Tag0 && !x->value_tag && !x->kids.empty()) x = x->kids.front().get();
    return x->kind == tbt_kind::Coll_t;
  }
  // Whether a scheme is one column of values: a base type, or a name whose
  // rule is one (a name without a rule stands for its values).
  bool value_column(const scheme& s);
  // Whether the elements of an optional part of scheme e begin with a value
  // that may key its row: e is a value, or a tuple (also one named by a
  // rule, a pair "P ! X,Y") whose first member is a value.
  bool value_first(const scheme& e);

  // row: x is a row (the whole Tabment, or an element of a collection
  // other than an optional one), which an optional value may key.
  CurP make(const Tabment& x, int depth, bool row = true);
  // Cursors done with, kept for the next ones made: a table writes a few
  // cursors per row, of a few shapes.
  std::vector<CurP> spare;
  CurP take();
  // c and its parts go to spare, reset as a new cursor is; c is null after.
  void recycle(CurP& c);
  void make_coll(Cur& c, const Tabment& x);
  int64_t count(const Cur& c) const;
  Cur& first_of(Cur& c, int depth);
  tbt_kind first_kind(const Cur& c) const;
  bool more(Cur& c, int depth);
  void next(Cur& c, int depth);
  Tabment materialize(const Cur& c, int depth) const;
  // The elements left of a tree-mode collection, its held first element
  // put back where it is held (Cur::held).
  tabc remaining_of(const Cur& c, int depth) const;
  void first_row(Cur& c, int64_t col, const fmt_opt& fmt, int depth);
  void pad_to(int64_t col);
  void cell(int64_t col, const fmt_opt& fmt, const value& v);
  void horizontal_cell(const Cur& c, int64_t col);
};

bool Rows::value_column(const scheme& s) {
  scheme x = s;
  for (int depth = 0; x.kind() == scheme_kind::Inj; ++depth) {
    const std::string& n = x.inj_name();
    if (n == "MIXE" || Value_util::is_value_name(n)) return true;
    const scheme r = Scheme_util::type_n(n, rules());
    if (r.kind() == scheme_kind::Empty_s) return true;
    check_depth(depth, "tabstr");
    x = r;
  }
  return x.kind() == scheme_kind::Mixe_s;
}

bool Rows::value_first(const scheme& e) {
  if (value_column(e)) return true;
  scheme x = e;
  for (int depth = 0; x.kind() == scheme_kind::Inj; ++depth) {
    check_depth(depth, "tabstr");
    x = Scheme_util::type_n(x.inj_name(), rules());
  }
  return x.kind() == scheme_kind::Tuple_s && !x.schemes().empty() && value_column(x.schemes().front());
}

CurP Rows::take() {
  if (spare.empty()) return std::make_unique<Cur>();
  CurP c = std::move(spare.back());
  spare.pop_back();
  return c;
}

void Rows::recycle(CurP& c) {
  if (!c) return;
  CurP p = std::move(c);
  for (CurP& k : p->kids) recycle(k);
  recycle(p->first);
  // Everything as a new cursor has it (every member of Cur); the lists
  // keep their room.
  Cur& r = *p;
  r.kind = tbt_kind::Empty_t;
  r.src = Tabment();
  r.value_tag = r.shown = false;
  r.kids.clear();
  r.counts.clear();
  r.horizontal = r.emptied = r.tree_mode = false;
  if (r.remaining.kind() != tabc_kind::Empty_c) r.remaining = tabc();
  r.elems.reset();
  r.idx = 0;
  r.optional_key = r.key_written = r.first_in_place = r.held = r.lead_places = false;
  if (r.held_lead.node() != nullptr) r.held_lead = Tabment();
  if (r.blanked.node() != nullptr) r.blanked = Tabment();
  if (r.made.node() != nullptr) r.made = Tabment();
  r.made_from = nullptr;
  constexpr size_t kept = 256;
  if (spare.size() < kept) spare.push_back(std::move(p));
}

CurP Rows::make(const Tabment& x, int depth, bool row) {
  check_depth(depth, "tabstr");
  CurP c = take();
  c->kind = x.kind();
  c->src = x;
  switch (x.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      break;
    case tbt_kind::Tuple_t: {
      for (const Tabment& y : x.tuple()) {
        c->kids.push_back(make(y, depth + 1));
        c->counts.push_back(counter(y));
      }
      if (row && std::all_of(c->kids.begin(), c->kids.end(), [](const CurP& k) { return is_coll(*k); })) {
        const auto key = std::find_if(c->kids.begin(), c->kids.end(), [&](const CurP& k) {
          return k->kind == tbt_kind::Coll_t && k->src.coll_sym() == S1 && value_first(k->src.coll_scheme());
        });
        if (key != c->kids.end()) (*key)->optional_key = true;
      }
      break;
    }
    case tbt_kind::Alternate_t:
      c->kids.push_back(make(x.alt_tbt(), depth + 1));
      break;
    case tbt_kind::Tag0:
      c->value_tag = x.tag_tbt().kind() == tbt_kind::El_tab;
      if (!c->value_tag) c->kids.push_back(make(x.tag_tbt(), depth + 1));
      break;
    case tbt_kind::Coll_t:
      make_coll(*c, x);
      break;
  }
  return c;
}

void Rows::make_coll(Cur& c, const Tabment& x) {
  c.horizontal = is_horizontal(tabh, x.coll_scheme());
  const tabc& cont = x.coll_contents();
  c.tree_mode =
      !c.horizontal && cont.kind() == tabc_kind::Tree_c && !is_minus(x.coll_sym());
  if (c.tree_mode)
    c.remaining = cont;
  else
    c.elems = std::make_shared<const std::vector<Tabment>>(Types_util::tabc_to_list(cont));
}

int64_t Rows::count(const Cur& c) const {
  if (c.emptied) return 0;
  if (c.tree_mode) return Cmp_tab::tabc_len(c.remaining) + (c.held ? 1 : 0);
  return static_cast<int64_t>(c.elems->size() - c.idx);
}

Cur& Rows::first_of(Cur& c, int depth) {
  if (!c.first) {
    const Tabment e = c.tree_mode ? Types_util::tabc_first(c.remaining) : (*c.elems)[c.idx];
    c.first = make(e, depth + 1, c.src.coll_sym() != S1);
  }
  return *c.first;
}

tbt_kind Rows::first_kind(const Cur& c) const {
  if (c.first) return c.first->kind;
  return c.tree_mode ? Types_util::tabc_first(c.remaining).kind() : (*c.elems)[c.idx].kind();
}

bool Rows::more(Cur& c, int depth) {
  check_depth(depth, "more_rows");
  switch (c.kind) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return false;
    case tbt_kind::Tuple_t:
      for (const CurP& k : c.kids)
        if (more(*k, depth + 1)) return true;
      return false;
    case tbt_kind::Alternate_t:
      return more(*c.kids[0], depth + 1);
    case tbt_kind::Tag0: {
      if (c.value_tag) return false;
      Cur& y = *c.kids[0];
      if (y.kind == tbt_kind::Coll_t && y.src.coll_scheme().kind() == scheme_kind::Inj) {
        const int64_t n = count(y);
        if (n == 0) return false;
        if (first_kind(y) == tbt_kind::El_tab) return n > 1;
        return !tabh && n > 1;
      }
      return more(y, depth + 1);
    }
    case tbt_kind::Coll_t: {
      const int64_t n = count(c);
      if (n == 0) return false;
      if (c.src.coll_scheme().kind() == scheme_kind::Inj) return !tabh && n > 1;
      if (n > 1) return true;
      return more(first_of(c, depth), depth + 1);
    }
  }
  return false;
}

void Rows::next(Cur& c, int depth) {
  check_depth(depth, "next_rows");
  switch (c.kind) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return;
    case tbt_kind::Tuple_t:
    case tbt_kind::Alternate_t:
      for (CurP& k : c.kids) next(*k, depth + 1);
      return;
    case tbt_kind::Tag0:
      if (c.value_tag)
        c.shown = true;
      else
        next(*c.kids[0], depth + 1);
      return;
    case tbt_kind::Coll_t:
      break;
  }
  if (c.horizontal) {
    c.emptied = true;
    return;
  }
  const int64_t n = count(c);
  if (n == 0) return;
  if (n == 1 && c.src.coll_sym() == S1) {
    c.emptied = true;
    recycle(c.first);
    return;
  }
  Cur& e = first_of(c, depth);
  const bool again = more(e, depth + 1);
  if (!c.tree_mode) {
    if (again) {
      next(e, depth + 1);
    } else {
      ++c.idx;
      recycle(c.first);
    }
    return;
  }
  if (again && keyed_by_optional(e)) {
    if (c.held) {
      c.remaining = remaining_of(c, depth);
      c.held = false;
    }
    next(e, depth + 1);
    c.first_in_place = true;
    return;
  }
  c.first_in_place = false;
  // Where the first element is held, remaining is the rest already.
  const tabc rest = c.held ? std::move(c.remaining) : Types_util::tabc_rest(c.remaining);
  const bool was_held = c.held;
  c.held = false;
  if (again) {
    next(e, depth + 1);
    // Put back first without a rotation, it goes on from its cursor, and
    // the rest stays as it is. Where its first part placed it so before and
    // is the same node again, it is placed so again.
    if (was_held && c.lead_places && rest.kind() == tabc_kind::Tree_c && lead_of(e) == c.held_lead.node() &&
        c.held_lead.node() != nullptr && remade_alike(e, depth + 1)) {
      c.remaining = rest;
      c.held = true;
      return;
    }
    const Tabment back = materialize(e, depth + 1);
    bool by_lead = false;
    if (rest.kind() == tabc_kind::Tree_c && put_back_first(back, rest.tree().tree, by_lead) &&
        remade_alike(e, depth + 1)) {
      c.remaining = rest;
      c.held = true;
      c.lead_places = by_lead;
      c.held_lead = by_lead ? back.tuple().front() : Tabment();
      return;
    }
    c.remaining = Types_util::tabc_append_cont(c.src.coll_sym(), One_c(back), rest);
    // Placed first again, it goes on from its cursor, which writes what a
    // cursor made from it would.
    if (c.remaining.kind() == tabc_kind::Tree_c && Types_util::tabc_first(c.remaining).node() == back.node() &&
        remade_alike(e, depth + 1))
      return;
  } else {
    c.remaining = rest;
  }
  recycle(c.first);
  if (c.remaining.kind() != tabc_kind::Tree_c) {
    c.tree_mode = false;
    c.elems = std::make_shared<const std::vector<Tabment>>(Types_util::tabc_to_list(c.remaining));
    c.idx = 0;
  }
}

Tabment Rows::materialize(const Cur& c, int depth) const {
  check_depth(depth, "next_rows");
  switch (c.kind) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return c.src;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const CurP& k : c.kids) l.push_back(materialize(*k, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Alternate_t:
      return Alternate_t(c.src.alt_schemes(), materialize(*c.kids[0], depth + 1));
    case tbt_kind::Tag0:
      if (c.value_tag) {
        if (!c.shown) return c.src;
        if (c.blanked.node() == nullptr) c.blanked = Tag0(c.src.tag_name(), blank_value());
        return c.blanked;
      }
      {
        Tabment inner = materialize(*c.kids[0], depth + 1);
        if (c.made_from == nullptr || c.made_from != static_cast<const void*>(inner.node())) {
          c.made_from = inner.node();
          c.made = Tag0(c.src.tag_name(), std::move(inner));
        }
        return c.made;
      }
    case tbt_kind::Coll_t:
      break;
  }
  const collsym sym = c.src.coll_sym();
  const scheme& s = c.src.coll_scheme();
  if (c.optional_key && c.key_written && count(c) == 0)
    // The key's cell has had its row: a blank in the lines below it.
    return Coll_t(sym, s, One_c(s.kind() == scheme_kind::Inj ? Tag0(s.inj_name(), blank_value()) : blank_value()));
  if (c.emptied) return Coll_t(sym, s, Empty_c);
  if (c.tree_mode && c.first_in_place && c.first)
    return Coll_t(sym, s,
                  Types_util::tabc_append_cont(sym, One_c(materialize(*c.first, depth + 1)),
                                               Types_util::tabc_rest(c.remaining)));
  if (c.tree_mode) return Coll_t(sym, s, remaining_of(c, depth));
  const size_t left = c.elems->size() - c.idx;
  if (left >= list_rest_copied) {
    std::optional<Tabment> head;
    if (c.first) head = materialize(*c.first, depth + 1);
    return Coll_t(sym, s, lazy_list(static_cast<int64_t>(left), std::make_unique<List_rest>(c.elems, c.idx, std::move(head))));
  }
  std::vector<Tabment> l;
  for (size_t k = c.idx; k < c.elems->size(); ++k)
    l.push_back(k == c.idx && c.first ? materialize(*c.first, depth + 1) : (*c.elems)[k]);
  return Coll_t(sym, s, Types_util::tablist_to_tabcontainer(std::move(l)));
}

tabc Rows::remaining_of(const Cur& c, int depth) const {
  if (!c.held) return c.remaining;
  return Types::Tree_c(Tab_tree::cadd(materialize(*c.first, depth + 1), c.remaining.tree()));
}

void Rows::pad_to(int64_t col) {
  const int64_t gap = at(ct.colu_begin, col) - ct.akt_pos;
  if (gap < 0) Raise::string_make();
  out.append(static_cast<size_t>(gap), ' ');
  ct.akt_pos += gap;
}

void Rows::cell(int64_t col, const fmt_opt& fmt, const value& v) {
  pad_to(col);
  if (&v == &blank_value().el()) {
    // A value already shown leaves its cell blank in the rows below it.
    out += ' ';
    ct.akt_pos += 1;
    return;
  }
  ct.akt_pos += append_value2(out, ct, col, fmt, v);
}

void Rows::horizontal_cell(const Cur& c, int64_t col) {
  std::string text;
  if (!c.emptied) {
    bool first = true;
    Limit_check limits;
    for (const Tabment& e : *c.elems) {
      limits.step();
      if (!first) text += ' ';
      first = false;
      text += horizontal_element(e, ct.how);
    }
  }
  pad_to(col);
  out += text;
  ct.akt_pos += Utf8_util::length_unicode(text);
}

void Rows::first_row(Cur& c, int64_t col, const fmt_opt& fmt, int depth) {
  check_depth(depth, "first_row");
  switch (c.kind) {
    case tbt_kind::Empty_t:
      return;
    case tbt_kind::El_tab:
      cell(col, fmt, c.src.el());
      return;
    case tbt_kind::Tag0: {
      const std::string& n = c.src.tag_name();
      const fmt_opt f = Types_util::is_format_tag(n) ? with_ftag(fmt, n) : fmt;
      if (c.value_tag)
        cell(col, f, c.shown ? blank_value().el() : c.src.tag_tbt().el());
      else
        first_row(*c.kids[0], col, f, depth + 1);
      return;
    }
    case tbt_kind::Tuple_t: {
      int64_t k = col;
      for (size_t m = 0; m < c.kids.size(); ++m) {
        first_row(*c.kids[m], k, fmt, depth + 1);
        k += c.counts[m];
      }
      return;
    }
    case tbt_kind::Alternate_t:
      first_row(*c.kids[0], col, fmt, depth + 1);
      return;
    case tbt_kind::Coll_t:
      break;
  }
  const int64_t n = count(c);
  if (c.optional_key && !c.key_written) {
    c.key_written = true;
    if (n == 0) {
      pad_to(col);
      out += '_';
      ct.akt_pos += 1;
      return;
    }
  }
  if (c.horizontal) {
    horizontal_cell(c, col);
    return;
  }
  if (n == 0) return;
  if (n >= 2 && c.src.coll_sym() == S1)
    throw Fehler("<first_row> es gibt hoechstens einen optionalen Wert");
  first_row(first_of(c, depth), col, fmt, depth + 1);
}

// The segment layout: one walk over the Tabment, carrying the column number
// of the part being written as the row writer does.
struct Segs {
  Segs(const colu_table& c, bool h, dtd dd) : ct(c), tabh(h), d(std::move(dd)), counter(d) {
    int64_t seg = 1;
    int64_t sum = 0;
    seg_of_col.assign(static_cast<size_t>(ct.colu_anz) + 1, 1);
    for (int64_t i = 1; i <= ct.colu_anz; ++i) {
      while (seg < ct.hl_anz && sum >= at(ct.hl_begin, seg + 1)) ++seg;
      seg_of_col[static_cast<size_t>(i)] = seg;
      sum += at(ct.colu_width, i);
    }
  }
  Segs(const Segs&) = delete;
  Segs& operator=(const Segs&) = delete;

  const colu_table& ct;
  bool tabh;
  dtd d;
  std::string out;
  column_counter counter;
  std::vector<int64_t> seg_of_col;  // header segment of every column
  Limit_check limits;

  void addhl(int64_t col);
  void cell(int64_t col, const std::string& text);
  void seg_hori(const Tabment& x, int64_t col);
  void segtup(const Tabment& x, int64_t col, const fmt_opt& fmt, int depth);
  void seg1(const Tabment& x, int64_t col, const fmt_opt& fmt, int depth);
};

// Starts a new line indented to the header segment of column col. The first
// line of the layout needs no line feed before it.
void Segs::addhl(int64_t col) {
  if (!out.empty()) out += '\n';
  const int64_t seg = col >= 1 && col <= ct.colu_anz ? seg_of_col[static_cast<size_t>(col)] : 1;
  if (seg <= ct.hl_anz) out.append(static_cast<size_t>(at(ct.hl_begin, seg)), ' ');
}

void Segs::cell(int64_t col, const std::string& text) {
  out += text;
  const int64_t gap = at(ct.colu_width, col) - Utf8_util::length_unicode(text);
  if (gap > 0) out.append(static_cast<size_t>(gap), ' ');
  out += ',';
}

void Segs::seg_hori(const Tabment& x, int64_t col) {
  std::string text;
  bool first = true;
  Limit_check limits;
  for (const Tabment& e : Types_util::tabc_to_list(x.coll_contents())) {
    limits.step();
    if (!first) text += ' ';
    first = false;
    text += horizontal_element(e, ct.how);
  }
  cell(col, text);
}

void Segs::segtup(const Tabment& x, int64_t col, const fmt_opt& fmt, int depth) {
  const auto& parts = x.tuple();
  int64_t k = col;
  for (size_t m = 0; m < parts.size(); ++m) {
    if (m > 0) out += '!';
    seg1(parts[m], k, fmt, depth + 1);
    k += counter(parts[m]);
  }
}

void Segs::seg1(const Tabment& x, int64_t col, const fmt_opt& fmt, int depth) {
  check_depth(depth, "segments");
  switch (x.kind()) {
    case tbt_kind::Empty_t:
      return;
    case tbt_kind::El_tab:
      cell(col, string_of_value2(ct, col, fmt, x.el()));
      return;
    case tbt_kind::Tag0: {
      const std::string& n = x.tag_name();
      const fmt_opt f = Types_util::is_format_tag(n) ? with_ftag(fmt, n) : fmt;
      seg1(x.tag_tbt(), col, f, depth + 1);
      return;
    }
    case tbt_kind::Tuple_t:
      segtup(x, col, fmt, depth);
      return;
    case tbt_kind::Alternate_t:
      seg1(x.alt_tbt(), col, fmt, depth + 1);
      return;
    case tbt_kind::Coll_t:
      break;
  }
  if (is_horizontal(tabh, x.coll_scheme())) {
    seg_hori(x, col);
    return;
  }
  for (const Tabment& e : Types_util::tabc_to_list(x.coll_contents())) {
    limits.step();
    addhl(col);
    seg1(e, col, fmt, depth + 1);
  }
}

}  // namespace

std::string segments(const colu_table& ct, bool tabh, const Tabment& t) {
  Segs s(ct, tabh, Scheme_util::dtd_t(t, false));
  s.out.reserve(1024);
  s.seg1(t, 1, nullptr, 0);
  return s.out;
}

std::string tabstr(colu_table& ct, bool tabh, const Tabment& t) {
  std::string out;
  out.reserve(1024);
  append_tabstr(out, ct, tabh, t);
  return out;
}

void append_tabstr(std::string& out, colu_table& ct, bool tabh, const Tabment& t) {
  Rows r(ct, tabh, t);
  CurP c = r.make(t, 0);
  r.out = std::move(out);
  Limit_check limits;
  for (;;) {
    limits.steps(static_cast<size_t>(ct.colu_anz));
    ct.akt_pos = 0;
    r.first_row(*c, 1, nullptr, 0);
    if (!r.more(*c, 0)) break;
    r.out += '\n';
    r.next(*c, 0);
  }
  out = std::move(r.out);
}

std::string rows_of_values(colu_table& ct, const Tabment& t) {
  std::string out;
  append_rows_of_values(out, ct, t);
  return out;
}

void append_rows_of_values(std::string& out, colu_table& ct, const Tabment& t) {
  const int64_t n = Cmp_tab::tabc_len(t.coll_contents());
  const int64_t width = ct.colu_anz >= 1 ? at(ct.colu_begin, ct.colu_anz) + at(ct.colu_width, ct.colu_anz) : 0;
  out.reserve(out.size() + static_cast<size_t>(std::max<int64_t>(n, 1) * (width + 1)));
  bool first = true;
  Limit_check limits;
  const auto row = [&](const Tabment& e) {
    limits.steps(static_cast<size_t>(ct.colu_anz));
    if (!first) out += '\n';
    first = false;
    ct.akt_pos = 0;
    const auto cell = [&](int64_t col, const Tabment& x) {
      const value& v = x.kind() == tbt_kind::El_tab ? x.el() : x.tag_tbt().el();
      const int64_t gap = at(ct.colu_begin, col) - ct.akt_pos;
      if (gap < 0) Raise::string_make();
      out.append(static_cast<size_t>(gap), ' ');
      ct.akt_pos += gap;
      ct.akt_pos += append_value2(out, ct, col, nullptr, v);
    };
    if (e.kind() != tbt_kind::Tuple_t) {
      cell(1, e);
      return;
    }
    int64_t col = 1;
    for (const Tabment& x : e.tuple()) cell(col++, x);
  };
  const tabc& c = t.coll_contents();
  // The order the rows take: a tree ascending (descending for the minus
  // symbols, as its list is), a list in order.
  if (c.kind() == tabc_kind::Tree_c && !is_minus(t.coll_sym())) Tab_tree::iter(row, c.tree().tree);
  else if (c.kind() == tabc_kind::List_c) Types_util::list_iter_rows(row, c.list().elems);
  else for (const Tabment& e : Types_util::tabc_to_list(c)) row(e);
}

Tabment next_rows(bool tabh, const Tabment& t) {
  colu_table ct;
  Rows r(ct, tabh, t);
  CurP c = r.make(t, 0);
  r.next(*c, 0);
  return r.materialize(*c, 0);
}

}  // namespace Tabment2table
