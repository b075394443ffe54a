// Writer of the hierarchical sequence text.
//
// Every record of every nesting level becomes one line: a line feed, as many
// blanks as the record's level, then its values separated by blanks. The
// first component that is a true collection (not "?") opens the next level;
// sibling collections of one record stand on successive levels.
#include "io/hsq/tabment2table_hsq.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/value/value_text.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "io/xml/maketbt.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/text/tab_columns.hpp"
#include "io/text/tab2tbt_text.hpp"
#include "io/text/tab_meta.hpp"
#include "io/tab/tabment2table.hpp"

namespace Tabment2table {

using namespace Types;

namespace {

// The lines of hsq and hsqh are written to be read back in every meta mode
// (and saved as .hsq files): a decimal keeps its every digit.
constexpr bool every_digit = true;

// The format f extended by the format tag, leaving f itself untouched (the
// extension changes the record it is given).
fmt_opt extended(const fmt_opt& f, const std::string& tag) {
  fmt_opt c = f ? std::make_shared<Ftag::format_config>(*f) : nullptr;
  return Types_util::add_ftag_to_format_opt(c, tag);
}

// Writes the scheme of the piece that a walk cannot write as one console
// line, then fails with the walk's message.
[[noreturn]] void refuse(const Tabment& t, const char* msg) {
  Trace::out_text() << Scheme_util::string_of_scheme(Tab_tree::type_t(t)) << std::endl;
  throw Fehler(msg);
}

// The text of a value as a cell's message shows it: line ends visible.
std::string shown_text(const std::string& s) {
  std::string shown;
  for (const char c : s) shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return shown;
}

// Every value is written on its record's line, and the reader takes the
// line ends and carriage returns out of the text: a text holding one would
// come back as another. The writer refuses it, naming the cell (its tag, or
// its type when it has none).
void check_one_line(const value& v, const std::string& name) {
  if (v.kind() != value_kind::String_v && v.kind() != value_kind::Stringi_v && v.kind() != value_kind::Onr_v) return;
  const std::string& s = v.as_text();
  if (s.find_first_of("\n\r") == std::string::npos && Tab2tbt::text::utf8_fault_at(s, true) == std::string::npos)
    return;
  const std::string cell = name.empty() ? Tab_tree::type_v(v) : name;
  // Nor would a text that is not UTF-8 read back as it is.
  refuse_text_not_utf8(s, cell, "hsq");
  throw Fehler("Der Text der Zelle " + cell + " enthaelt einen Zeilenumbruch, den die Form hsq nicht tragen kann: \"" +
               shown_text(s) + "\"");
}

// Whether n is the name of a format tag: every one begins with "_", which
// tells most names apart here, without a call.
bool format_name(const std::string& n) { return !n.empty() && n[0] == '_' && Types_util::is_format_tag(n); }

// A value under number-format tags, or null.
const Tabment* value_under_formats(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0 && Types_util::is_format_tag(x->tag_name())) x = &x->tag_tbt();
  return x->kind() == tbt_kind::El_tab ? x : nullptr;
}

bool is_mixed_values(const scheme& s) {
  return s.kind() == scheme_kind::Mixe_s || (s.kind() == scheme_kind::Inj && s.inj_name() == "MIXE");
}

// The text records that a walk over many rows has found to pass a test: a
// large table's cells share few texts (the keys of its rows), so a test of
// a text is made once per record. A small table indexed by the records'
// addresses, which the rows being walked keep alive.
class passed_texts {
 public:
  bool has(const Rc_base* box) const { return seen_[slot(box)] == box; }
  void add(const Rc_base* box) { seen_[slot(box)] = box; }

 private:
  static constexpr size_t slots = 4096;
  static size_t slot(const Rc_base* box) { return (reinterpret_cast<uintptr_t>(box) >> 4) & (slots - 1); }
  std::array<const Rc_base*, slots> seen_{};
};

// What the lines cannot hold, found before anything is written: the reader
// builds the table back by its rules from the lines, so every part must be
// what its rule says it is. The form refuses, naming the part or cell:
// - a text with a line end (see check_one_line);
// - a part whose rule is MIX (parts of different structures);
// - a cell whose rule is a value (a base type, MIXE) holding a collection or
//   a tuple (data whose scheme contradicts its content);
// - a collection of mixed values below the top of the table, whose values
//   the reader cannot give back their kinds;
// - in a collection of mixed values, an element that is not a value or a
//   tuple of values (in "hsqh" not a value: its values stand on one line).
class carried_check {
 public:
  // line_ends_only: only the texts with line ends are looked for.
  carried_check(const dtd& rules, bool horizontal, const char* form, bool line_ends_only = false)
      : horizontal_(horizontal), form_(form), line_ends_only_(line_ends_only) {
    for (const auto& r : rules) {
      rules_.emplace(r.first, r.second);
      any_mix_ = any_mix_ || r.second.kind() == scheme_kind::Mix_s;
    }
  }

  void walk(const Tabment& t, const std::string& name, bool top, int depth) {
    check_depth(depth, "hsq");
    switch (t.kind()) {
      case tbt_kind::El_tab:
        checked_line(t.el(), name);
        return;
      case tbt_kind::Tuple_t:
        for (const Tabment& c : t.tuple()) walk(c, no_name_, false, depth + 1);
        return;
      case tbt_kind::Coll_t:
        if (!line_ends_only_ && is_mixed_values(t.coll_scheme())) {
          mixed_values(t, name, top, depth);
          return;
        }
        // Elements of different structures ("[[1 2] [3] []]") have no one
        // form for their lines.
        if (!line_ends_only_ && t.coll_scheme().kind() == scheme_kind::Mix_s)
          refuse("die Kollektion " + Scheme_util::string_of_scheme(Tab_tree::type_t(t)) +
                 " (Elemente verschiedener Gestalt)");
        Types_util::tabc_iter([&](const Tabment& e) { walk(e, no_name_, false, depth + 1); }, t.coll_contents());
        return;
      case tbt_kind::Tag0: {
        const std::string& n = t.tag_name();
        const Tabment& x = t.tag_tbt();
        if (tags_stay_ && x.kind() != tbt_kind::El_tab && !stays_over_format(n, x)) tags_stay_ = false;
        if (format_name(n)) {
          walk(x, name, top, depth + 1);
          return;
        }
        // A value right under its tag fits every rule but MIX: where no rule
        // is MIX, its name is not looked up.
        if (x.kind() == tbt_kind::El_tab) {
          if (const scheme* r = any_mix_ ? rule_of(n) : nullptr; r != nullptr && r->kind() == scheme_kind::Mix_s)
            check_tagged_part(form_, n, *r, x);
          // The cell, as the walk below its tag would check it.
          check_depth(depth + 1, "hsq");
          checked_line(x.el(), n);
          return;
        }
        if (const scheme* r = rule_of(n)) check_tagged_part(form_, n, *r, x);
        walk(x, n, top, depth + 1);
        return;
      }
      case tbt_kind::Alternate_t:
        tags_stay_ = false;
        return;
      default:
        return;
    }
  }

  // Whether every tag the walk met is one that untag_all_but_colu_t keeps (a
  // tag right over a value, or a name over a format tag), with no
  // alternative and no collection of mixed values met: the untagging then
  // gives the table back as it is.
  bool tags_stay() const { return tags_stay_; }

 private:
  static bool stays_over_format(const std::string& n, const Tabment& x) {
    return x.kind() == tbt_kind::Tag0 && !format_name(n) && format_name(x.tag_name());
  }

  void mixed_values(const Tabment& t, const std::string& name, bool top, int depth) {
    tags_stay_ = false;
    const std::string coll = name.empty() ? std::string("MIXE") : name;
    if (!top) refuse("die Kollektion gemischter Werte " + coll + " innerhalb einer Zeile");
    Types_util::tabc_iter(
        [&](const Tabment& e) {
          if (const Tabment* v = value_under_formats(e)) {
            check_one_line(v->el(), name);
            return;
          }
          bool values = !horizontal_ && e.kind() == tbt_kind::Tuple_t && e.tuple().size() > 1;
          if (values)
            for (const Tabment& c : e.tuple()) values = values && c.kind() == tbt_kind::El_tab;
          if (!values) refuse("das Element (" + what(e) + ") der Kollektion gemischter Werte " + coll);
          for (const Tabment& c : e.tuple()) check_one_line(c.el(), name);
        },
        t.coll_contents());
    (void)depth;
  }

  static std::string what(const Tabment& t) {
    switch (t.kind()) {
      case tbt_kind::Coll_t: return "Kollektion " + Scheme_util::string_of_scheme(Tab_tree::type_t(t));
      case tbt_kind::Tuple_t: return "Tupel " + Scheme_util::string_of_scheme(Tab_tree::type_t(t));
      default: return Scheme_util::string_of_scheme(Tab_tree::type_t(t));
    }
  }

  [[noreturn]] void refuse(const std::string& part) const {
    throw Fehler(std::string("Die Form ") + form_ + " kann " + part + " nicht tragen");
  }

  // The rule of a tag's name, or null. The rows repeat their columns' names
  // (each the same text of a shared name): the last name looked up is
  // answered again without a search.
  const scheme* rule_of(const std::string& n) {
    if (&n == last_name_) return last_rule_;
    const auto it = rules_.find(n);
    last_name_ = &n;
    last_rule_ = it == rules_.end() ? nullptr : &it->second;
    return last_rule_;
  }

  // check_one_line, each text record passed once: a large table's cells
  // share few of them.
  void checked_line(const value& v, const std::string& name) {
    if (value_word::is_int(v.word())) return;  // an integer has no line end
    const Rc_base* box = v.box();
    if (box != nullptr && passed_.has(box)) return;
    check_one_line(v, name);
    if (box != nullptr) passed_.add(box);
  }

  std::unordered_map<std::string, scheme> rules_;
  bool any_mix_ = false;  // whether a rule is MIX
  const std::string* last_name_ = nullptr;
  const scheme* last_rule_ = nullptr;
  passed_texts passed_;
  bool horizontal_;
  std::string form_;  // made once: every tagged cell's check names it
  bool line_ends_only_;
  bool tags_stay_ = true;
  const std::string no_name_;
};

// The text of a record line that holds a single simple component: its
// values joined by blanks, tags passed over.
std::string seg1(const fmt_opt& f, const Tabment& t, int depth) {
  check_depth(depth, "seg1");
  switch (t.kind()) {
    case tbt_kind::El_tab:
      return tupel(t, f, every_digit);
    case tbt_kind::Tuple_t: {
      std::string out;
      for (size_t k = 0; k < t.tuple().size(); ++k) {
        if (k > 0) out += ' ';
        out += seg1(f, t.tuple()[k], depth + 1);
      }
      return out;
    }
    case tbt_kind::Coll_t: {
      if (t.coll_sym() != S1) break;
      const tabc& c = t.coll_contents();
      if (c.kind() == tabc_kind::Empty_c) return "";
      if (c.kind() == tabc_kind::One_c) return seg1(f, c.one(), depth + 1);
      break;
    }
    case tbt_kind::Tag0:
      return seg1(f, t.tag_tbt(), depth + 1);
    case tbt_kind::Empty_t:
    case tbt_kind::Alternate_t:
      break;
  }
  refuse(t, "seg1 nicht definiert *");
}

// The one-line text of a collection of single values (form "hsqh"): every
// element's text followed by one blank.
void seg_hori(std::string& out, const fmt_opt& f, const Tabment& t, int depth) {
  check_depth(depth, "seg_hori");
  switch (t.kind()) {
    case tbt_kind::El_tab:
      out += tupel(t, f, every_digit);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter(
          [&](const Tabment& e) {
            seg_hori(out, f, e, depth + 1);
            out += ' ';
          },
          t.coll_contents());
      return;
    case tbt_kind::Tag0: {
      const Tabment& x = t.tag_tbt();
      if (!Types_util::is_format_tag(t.tag_name())) {
        seg_hori(out, f, x, depth + 1);
        return;
      }
      const fmt_opt g = extended(f, t.tag_name());
      if (x.kind() == tbt_kind::El_tab) {
        out += tupel(x, g, every_digit);
        return;
      }
      seg_hori(out, g, x, depth + 1);
      return;
    }
    case tbt_kind::Empty_t:
    case tbt_kind::Tuple_t:
    case tbt_kind::Alternate_t:
      break;
  }
  refuse(t, "seg_hori nicht definiert");
}

// Whether t (under tags) is a true collection, or a record that begins
// with one: as an element of a collection it has no value of its own for a
// line.
// (Told from its first component that is not Empty_t, without building the
// simple part, as this is asked for every element of a collection.)
bool opens_with_collection(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() == tbt_kind::Coll_t) return x->coll_sym() != S1;
  if (x->kind() != tbt_kind::Tuple_t) return false;
  for (const Tabment& c : x->tuple()) {
    switch (c.kind()) {
      case tbt_kind::Empty_t: continue;
      case tbt_kind::Coll_t: return c.coll_sym() != S1;
      case tbt_kind::Tuple_t: return Tab_oper::first_ele_comps_t(*x).kind() == tbt_kind::Empty_t;
      default: return false;
    }
  }
  return false;
}

// The value of a cell: a value, or a tag over one.
const value& cell_value(const Tabment& c) { return c.kind() == tbt_kind::Tag0 ? c.tag_tbt().el() : c.el(); }

struct Writer {
  bool horizontal;
  std::string out;

  // An element of a collection that is a true collection, or a record that
  // begins with one, has no value of its own for a line: "_" stands on the
  // element's line, and its components (its elements) follow one level
  // deeper, the first collection's elements first. Without that line
  // nothing would tell where one element's collection ends and the next
  // one's begins.
  void record_line(const fmt_opt& f, int64_t level, const Tabment& t, int depth) {
    addhl(level);
    out += '_';
    segments(f, level + 1, t, depth + 1);
  }

  void addhl(int64_t level) {
    out += '\n';
    out.append(static_cast<size_t>(level), ' ');
  }

  void segments(const fmt_opt& f, int64_t level, const Tabment& t, int depth) {
    check_depth(depth, "segments");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return;
      case tbt_kind::El_tab:
        addhl(level);
        out += tupel(t, f, every_digit);
        out += ' ';
        return;
      case tbt_kind::Coll_t:
        collection(f, level, t, depth);
        return;
      case tbt_kind::Tuple_t:
        record(f, level, t, depth);
        return;
      case tbt_kind::Tag0:
        tag(f, level, t, depth);
        return;
      case tbt_kind::Alternate_t:
        refuse(t, "segments nicht definiert");
    }
  }

  void collection(const fmt_opt& f, int64_t level, const Tabment& t, int depth) {
    const scheme& e = t.coll_scheme();
    if (horizontal && Scheme_util::comp_no(e) == 1 && e.kind() != scheme_kind::Coll_s) {
      addhl(level);
      seg_hori(out, f, t, depth + 1);
      return;
    }
    Types_util::tabc_iter(
        [&](const Tabment& x) {
          if (opens_with_collection(x)) record_line(f, level, x, depth + 1);
          else segments(f, level, x, depth + 1);
        },
        t.coll_contents());
  }

  // A record of cells (values, or tags over values) followed by at most
  // one true collection, the last: its simple part is its cells as they
  // stand, its rest that collection (normalised), which record writes
  // without taking the record apart into the two and normalising them.
  // False for any other record.
  bool cells_record(const fmt_opt& f, int64_t level, const Tabment& t, int depth) {
    const auto& comps = t.tuple();
    const auto cell = [](const Tabment& c) {
      return c.kind() == tbt_kind::El_tab ||
             (c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::El_tab && !format_name(c.tag_name()));
    };
    size_t k = 0;
    while (k < comps.size() && cell(comps[k])) ++k;
    if (k == 0) return false;
    const bool coll = k < comps.size();
    if (coll && (k + 1 != comps.size() || comps[k].kind() != tbt_kind::Coll_t || comps[k].coll_sym() == S1))
      return false;
    addhl(level);
    if (k == 1) {
      const std::string one = seg1(f, comps[0], depth + 1);
      out += one.empty() ? std::string("_") : one;
    } else {
      // Each cell as record_segment writes it (under no format), appended
      // in place rather than through a record of the k cells.
      for (size_t c = 0; c < k; ++c) {
        if (c > 0) out += ' ';
        append_record_value(out, cell_value(comps[c]), every_digit);
      }
      out += ' ';
    }
    if (coll) segments(f, level + 1, Tab_oper::norm_t(comps[k]), depth + 1);
    return true;
  }

  void record(const fmt_opt& f, int64_t level, const Tabment& t, int depth) {
    const auto& comps = t.tuple();
    if (comps.empty()) return;
    if (cells_record(f, level, t, depth)) return;
    const Tabment p = Tab_oper::first_ele_comps_t(t);
    if (p.kind() == tbt_kind::Empty_t) {
      // The record begins with a true collection: its elements stay on this
      // level, the other components go below all of its levels (a group of
      // values after a collection inside it is one of them, so that no two
      // parts share a level).
      const Tabment& h = comps.front();
      segments(f, level, h, depth + 1);
      out += ' ';
      const scheme hs = Tab_tree::type_t(h);
      (void)Scheme_util::collsno(hs);  // fails for an alternate, as it always did
      const int64_t n = Tab2tbt::hsq_levels(hs);
      segments(f, level + n, Tuple_t({comps.begin() + 1, comps.end()}), depth + 1);
      return;
    }
    addhl(level);
    if (p.kind() == tbt_kind::Tuple_t) {
      out += record_segment(p, every_digit);
      out += ' ';
    } else {
      // An absent optional value alone on its line is written "_", as in a
      // line of several values: an empty line would be passed over by the
      // reader, and the record's nested lines would go to the record before.
      const std::string one = seg1(f, p, depth + 1);
      out += one.empty() ? std::string("_") : one;
    }
    segments(f, level + 1, Tab_oper::rest_comps_t(t), depth + 1);
  }

  void tag(const fmt_opt& f, int64_t level, const Tabment& t, int depth) {
    const Tabment& x = t.tag_tbt();
    if (!Types_util::is_format_tag(t.tag_name())) {
      segments(f, level, x, depth + 1);
      return;
    }
    const fmt_opt g = extended(f, t.tag_name());
    if (x.kind() == tbt_kind::El_tab) {
      addhl(level);
      out += tupel(x, g, every_digit);
      out += ' ';
      return;
    }
    segments(g, level, x, depth + 1);
  }
};

bool names_a_value(const scheme& s) {
  for (const std::string& n : Scheme_util::names_s(s))
    for (const std::string& b : mixe_base_types())
      if (n == b) return true;
  return false;
}

scheme root_scheme(const dtd& d) { return d.empty() ? Empty_s : d.front().second; }

}  // namespace

namespace {

// The data lines of t, which the caller has checked.
std::string lines_of(bool horizontal, const Tabment& t) {
  Writer w{horizontal, {}};
  w.segments(nullptr, 0, t, 0);
  return std::move(w.out);
}

}  // namespace

std::string segmentsstr(bool horizontal, const Tabment& t) {
  carried_check({}, horizontal, "hsq", true).walk(t, "", true, 0);
  return lines_of(horizontal, t);
}

namespace {

// Whether the file scheme holds a part of mixed structures (MIX), which the
// lines cannot hold.
bool holds_mix(const scheme& s, const dtd& rules, int depth) {
  check_depth(depth, "hsq");
  switch (s.kind()) {
    case scheme_kind::Mix_s: return true;
    case scheme_kind::Inj: {
      const scheme r = Scheme_util::type_n(s.inj_name(), rules);
      return r.kind() == scheme_kind::Mix_s;
    }
    case scheme_kind::Coll_s: return holds_mix(s.coll_elem(), rules, depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& c : s.schemes())
        if (holds_mix(c, rules, depth + 1)) return true;
      return false;
    default: return false;
  }
}

// Whether s, its names read by the rules, holds a true collection.
bool holds_true_collection(const scheme& s, const dtd& rules, std::unordered_set<std::string>& seen, int depth) {
  check_depth(depth, "hsq");
  switch (s.kind()) {
    case scheme_kind::Inj: {
      if (!seen.insert(s.inj_name()).second) return false;
      const scheme r = Scheme_util::type_n(s.inj_name(), rules);
      return r.kind() != scheme_kind::Empty_s && holds_true_collection(r, rules, seen, depth + 1);
    }
    case scheme_kind::Coll_s:
      return Scheme_util::is_true_coll(s) || holds_true_collection(s.coll_elem(), rules, seen, depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& c : s.schemes())
        if (holds_true_collection(c, rules, seen, depth + 1)) return true;
      return false;
    default: return false;
  }
}

// A line holds the values of a record, and the elements of its collections
// follow on deeper lines, each collection on a level of its own; an
// optional part has no line or level of its own, so the elements of a
// collection inside one would have no place that tells them from the
// record's, and the reader reads none of them. The lines refuse such a
// part before anything is written, naming its rule.
void refuse_optional_collections(const dtd& rules, const char* form) {
  for (const rule& r : rules) {
    std::vector<const scheme*> todo{&r.second};
    while (!todo.empty()) {
      const scheme& s = *todo.back();
      todo.pop_back();
      if (s.kind() == scheme_kind::Coll_s && s.coll_sym() == S1) {
        std::unordered_set<std::string> seen;
        if (holds_true_collection(s.coll_elem(), rules, seen, 0)) {
          const scheme& e = s.coll_elem();
          const std::string what = e.kind() == scheme_kind::Inj
                                       ? e.inj_name() + " (Regel " + e.inj_name() + " ! " +
                                             shown_scheme(Scheme_util::type_n(e.inj_name(), rules)) + ")"
                                       : shown_scheme(s) + " (Regel " + r.first + " ! " + shown_scheme(r.second) + ")";
          throw Fehler(std::string("Die Form ") + form + " kann den optionalen Teil " + what +
                       " nicht tragen: die Elemente einer Kollektion darin haben keine Zeilen, die ihr Leser "
                       "zurueck nimmt (die Form json traegt ihn)");
        }
      }
      if (s.kind() == scheme_kind::Coll_s) todo.push_back(&s.coll_elem());
      if (s.kind() == scheme_kind::Tuple_s || s.kind() == scheme_kind::Alternate_s)
        for (const scheme& c : s.schemes()) todo.push_back(&c);
    }
  }
}

// The parts of the hierarchical sequence text of t.
struct hsq_parts {
  const Tabment* rows = nullptr;  // t's rows of single values under tags, if it is such
  dtd rules;        // the rules of t, its tags of structures included
  scheme file;      // the scheme the lines follow
  dtd line_rules;   // the rules of the table as the lines hold it (where asked for)
  Tabment lines_t;  // that table (not set for rows written straight)
  // The rules derived from t by its walk (rules before they were taken
  // apart), kept while the lines may be t itself: the lines' rules are then
  // these, without a second walk over every row.
  std::optional<dtd> walked_rules;
  const Tbt_node* walked = nullptr;  // the node they are of
};

// Whether s is a tuple of single values, each optional or not.
bool values_tuple(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return false;
  return std::all_of(s.schemes().begin(), s.schemes().end(), [](const scheme& c) {
    return c.kind() == scheme_kind::Inj ||
           (c.kind() == scheme_kind::Coll_s && c.coll_sym() == S1 && c.coll_elem().kind() == scheme_kind::Inj);
  });
}

// The scheme whose form the lines follow: the normal form in which an
// optional value that is optional twice is one optional value, and an
// optional tuple is spread into optional components, except an optional
// tuple of single values: its values stand on its record's line, or "_"
// when it is absent, and it reads back as one optional record (spread, a
// record with a pair would come back with two values absent or present
// each on its own).
scheme line_form(const scheme& s, int depth) {
  check_depth(depth, "hsq");
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (s.coll_sym() == S1 && e.kind() == scheme_kind::Coll_s && e.coll_sym() == S1 &&
          e.coll_elem().kind() == scheme_kind::Inj)
        return e;
      if (s.coll_sym() == S1 && e.kind() == scheme_kind::Tuple_s && !values_tuple(e)) {
        std::vector<scheme> l;
        l.reserve(e.schemes().size());
        for (const scheme& m : e.schemes()) l.push_back(Coll_s(S1, line_form(m, depth + 1)));
        return Tuple_s(std::move(l));
      }
      return Coll_s(s.coll_sym(), line_form(e, depth + 1));
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& m : s.schemes()) l.push_back(line_form(m, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default: return s;
  }
}

// The rules and the file scheme of t, derived once for the whole text: the
// rules of rows of single values come from their first row (every row
// repeats them). The file scheme spells out the structures that tags name
// (a tag over a list of names or of values): the lines hold their values,
// and the META rules give the tags back.
hsq_parts rules_of(const Tabment& t) {
  hsq_parts p;
  p.rows = value_rows_under_tags(t);
  if (p.rows) {
    p.rules = without_type_named_values(dtd_of_value_rows(t, *p.rows));
  } else {
    p.walked_rules = Scheme_util::dtd_t(t, true);
    p.walked = t.node();
    p.rules = without_type_named_values(*p.walked_rules);
  }
  p.file = Scheme_util::normal_s(line_form(Tab2tbt::hsq_file_scheme(root_scheme(p.rules), p.rules), 0));
  return p;
}

// Whether the rows of single values are written straight from their cells:
// their scheme is the file scheme (and, for hsqh, a row is a tuple, as a
// collection of single values stands on one line). Each row is then one
// line of level 0, its cells each followed by one blank, as the walk over
// records writes them. Sets the lines' rules.
bool straight_rows(hsq_parts& p, bool horizontal) {
  if (!p.rows || !Fast_ways::on(Fast_ways::way::hsq_write_cells)) return false;
  const Tabment first = Types_util::tabc_first(p.rows->coll_contents());
  if (horizontal && first.kind() != tbt_kind::Tuple_t) return false;
  if (!Types_util::equal_s(Tab_tree::type_t(*p.rows), p.file) ||
      !Types_util::equal_s(Coll_s(p.rows->coll_sym(), Tab_tree::type_t(first)), p.file))
    return false;
  p.line_rules = dtd_of_value_rows(*p.rows, *p.rows);
  return true;
}

// Whether a name of a column stands at two places of the scheme.
bool name_on_two_places(const scheme& s) {
  std::unordered_set<std::string> seen;
  for (const std::string& n : Scheme_util::names_s(s))
    if (!Value_util::is_value_name(n) && n != "MIXE" && !seen.insert(n).second) return true;
  return false;
}

// t, whose structure is the file scheme s up to the element schemes of its
// collections (they named the tags of structures, now gone), with those
// taken from s: place by place, not by names. Nothing where t does not
// follow s member for member.
std::optional<Tabment> in_file_scheme(const Tabment& t, const scheme& s, int depth) {
  check_depth(depth, "hsq");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      if (t.kind() == tbt_kind::Empty_t) return t;
      return std::nullopt;
    case scheme_kind::Inj:
      // A value under its name, or a bare value named by its type.
      if (t.kind() == tbt_kind::Tag0 && t.tag_name() == s.inj_name()) return t;
      if (t.kind() == tbt_kind::El_tab && Tab_tree::type_v(t.el()) == s.inj_name()) return t;
      return std::nullopt;
    case scheme_kind::Coll_s: {
      if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != s.coll_sym()) return std::nullopt;
      const scheme& e = s.coll_elem();
      // A list whose elements all follow e as they stand keeps its contents
      // (a nested list read from a file differs in its element scheme
      // alone): looked at first, without building a list of the same
      // elements.
      if (const tabc& c = t.coll_contents(); s.coll_sym() == List && c.kind() == tabc_kind::List_c) {
        bool kept = true;
        Types_util::tabc_iter(
            [&](const Tabment& x) {
              if (!kept) return;
              const std::optional<Tabment> y = in_file_scheme(x, e, depth + 1);
              kept = y && y->node() == x.node();
            },
            c);
        if (kept) return Types_util::equal_s(t.coll_scheme(), e) ? t : Coll_t(List, e, c);
      }
      bool fits = true;
      bool same = true;
      const tabc k = Types_util::tabc_map_cont(
          [&](const Tabment& x) {
            std::optional<Tabment> y = fits ? in_file_scheme(x, e, depth + 1) : std::nullopt;
            fits = fits && y.has_value();
            same = same && fits && y->node() == x.node();
            return y ? std::move(*y) : x;
          },
          s.coll_sym(), t.coll_contents());
      if (!fits) return std::nullopt;
      // Unchanged where its elements and its element scheme are.
      if (same && Types_util::equal_s(t.coll_scheme(), e)) return t;
      return Coll_t(s.coll_sym(), e, k);
    }
    case scheme_kind::Tuple_s: {
      const std::vector<scheme>& l = s.schemes();
      if (t.kind() != tbt_kind::Tuple_t || t.tuple().size() != l.size()) return std::nullopt;
      // The members, gathered from the first one that changes.
      std::vector<Tabment> out;
      bool same = true;
      for (size_t i = 0; i < l.size(); ++i) {
        std::optional<Tabment> y = in_file_scheme(t.tuple()[i], l[i], depth + 1);
        if (!y) return std::nullopt;
        if (same && y->node() == t.tuple()[i].node()) continue;
        if (same) {
          same = false;
          out.reserve(l.size());
          out.assign(t.tuple().begin(), t.tuple().begin() + static_cast<std::ptrdiff_t>(i));
        }
        out.push_back(std::move(*y));
      }
      if (same) return t;
      return Tuple_t(std::move(out));
    }
    default: return std::nullopt;
  }
}

// Whether s holds no collection but lists.
bool lists_only(const scheme& s, int depth) {
  check_depth(depth, "hsq");
  switch (s.kind()) {
    case scheme_kind::Inj:
    case scheme_kind::Empty_s: return true;
    case scheme_kind::Coll_s: return s.coll_sym() == List && lists_only(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
      for (const scheme& c : s.schemes())
        if (!lists_only(c, depth + 1)) return false;
      return true;
    default: return false;
  }
}

bool is_optional_name(const scheme& s) {
  return s.kind() == scheme_kind::Coll_s && s.coll_sym() == S1 && s.coll_elem().kind() == scheme_kind::Inj;
}

bool optional_keyed(const scheme& s, int depth) {
  check_depth(depth, "hsq");
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (s.coll_sym() != S1 && e.kind() == scheme_kind::Tuple_s) {
        const auto& m = e.schemes();
        if (std::all_of(m.begin(), m.end(), [](const scheme& x) { return x.kind() == scheme_kind::Coll_s; }) &&
            std::any_of(m.begin(), m.end(), is_optional_name))
          return true;
      }
      return optional_keyed(e, depth + 1);
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(),
                         [&](const scheme& c) { return optional_keyed(c, depth + 1); });
    default: return false;
  }
}

bool collections_of_collections(const scheme& s, int depth) {
  check_depth(depth, "hsq");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      if (Scheme_util::is_true_coll(s) && Scheme_util::is_true_coll(s.coll_elem())) return true;
      return collections_of_collections(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(),
                         [&](const scheme& c) { return collections_of_collections(c, depth + 1); });
    default: return false;
  }
}

// The lines of t, after checking that the lines carry every part of it
// (carried_check), and with_rules: their rules (only the level name lines
// of an answer with META read them).
void add_lines(hsq_parts& p, const Tabment& t, bool horizontal, bool with_rules) {
  carried_check check(p.rules, horizontal, horizontal ? "hsqh" : "hsq");
  check.walk(t, "", true, 0);
  // Where the check met only tags that stay, the untagging would walk every
  // row to give t back.
  const Tabment t1 = check.tags_stay() ? t : Scheme_util::untag_all_but_colu_t(t);
  // Rebuilt by its names only where its structure is not yet the file
  // scheme and its names tell its rows and columns apart: a name that
  // stands on two levels ("TYPE" of a record and of its nested records)
  // would take the outer values into the inner records, rows keyed by an
  // optional value would become one, and the inner collections of a
  // collection of collections would each hold one element.
  const bool in_form = Types_util::equal_s(Tab_tree::type_t(t1), p.file);
  if (in_form) {
    p.lines_t = t1;
  } else if (names_a_value(p.file)) {
    // Its collections get the element schemes of the file scheme where it
    // follows it place by place: an element scheme that names a tag of a
    // structure, now gone ("C" of a list of values), hides the levels
    // below it, and the parts after it would share their lines' level.
    std::optional<Tabment> t2 = in_file_scheme(Tab_oper::norm_t(t1), p.file, 0);
    p.lines_t = t2 ? std::move(*t2) : t1;
  } else if (name_on_two_places(p.file) || optional_keyed(p.file, 0) ||
             holds_collections_of_collections(p.file)) {
    // Its tuples inside tuples (the tags of structures are gone) spliced,
    // the table follows the file scheme place by place unless a part has
    // to be spread.
    std::optional<Tabment> t2 = in_file_scheme(Tab_oper::norm_t(t1), p.file, 0);
    p.lines_t = t2 ? std::move(*t2) : Stroke::gib_s(t1, p.file);
  } else {
    // Where the file scheme holds no collection but lists (and no name at
    // two places, as above), the gib appends one new element to a list for
    // every row it places, in their order, and merges none: a table that
    // follows the file scheme place by place comes back as it stands, its
    // element schemes (still naming the tags of its nested lists) taken
    // from the file scheme. Any other table goes to the gib.
    std::optional<Tabment> t2;
    if (Fast_ways::on(Fast_ways::way::hsq_write_cells) && lists_only(p.file, 0))
      t2 = in_file_scheme(Tab_oper::norm_t(t1), p.file, 0);
    p.lines_t = t2 ? std::move(*t2) : Stroke::gib_s(t1, p.file);
  }
  // Lines that are t itself have the rules already derived from t.
  if (with_rules)
    p.line_rules = p.walked_rules && p.lines_t.node() == p.walked ? std::move(*p.walked_rules)
                                                                   : Scheme_util::dtd_t(p.lines_t, true);
  p.walked_rules.reset();
}

// Whether the value v reads back from its text without rules: a text that
// is written in quotes, a word whose text is guessed a word, and the values
// of the other kinds (their texts are guessed their kinds).
bool value_reads_back(const value& v) {
  if (v.kind() == value_kind::String_v) return record_value_text(nullptr, v, every_digit).front() == '"';
  if (v.kind() == value_kind::Stringi_v) {
    // A word written in quotes (the word "_") reads back as a text.
    if (v.as_text().empty()) return true;
    return record_value_text(nullptr, v, every_digit).front() != '"' &&
           Value_util::basic_kind(v.as_text()) == value_kind::Stringi_v;
  }
  return true;
}

// Whether every value of t reads back from its text without rules.
bool values_read_back(const Tabment& t, int depth) {
  check_depth(depth, "hsq");
  switch (t.kind()) {
    case tbt_kind::El_tab:
      return value_reads_back(t.el());
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (!values_read_back(c, depth + 1)) return false;
      return true;
    case tbt_kind::Coll_t: {
      bool all = true;
      Types_util::tabc_iter([&](const Tabment& e) { all = all && values_read_back(e, depth + 1); },
                            t.coll_contents());
      return all;
    }
    case tbt_kind::Tag0:
      return values_read_back(t.tag_tbt(), depth + 1);
    default:
      return true;
  }
}


// values_read_back for rows of single values, each text record asked once.
bool cells_read_back(const Tabment& rows) {
  passed_texts passed;
  const auto reads_back = [&passed](const Tabment& c) {
    const value& v = cell_value(c);
    if ((v.word() & value_word::tag_mask) != value_word::text_tag) return value_reads_back(v);
    if (passed.has(v.box())) return true;
    if (!value_reads_back(v)) return false;
    passed.add(v.box());
    return true;
  };
  bool all = true;
  Types_util::tabc_iter_rows(
      [&](const Tabment& e) {
        if (!all) return;
        if (e.kind() != tbt_kind::Tuple_t) {
          all = reads_back(e);
          return;
        }
        for (const Tabment& c : e.tuple()) all = all && reads_back(c);
      },
      rows.coll_contents());
  return all;
}

// The text of a file going out in pieces: the writer appends to `text`,
// which is handed to `put` whenever it has grown past a piece's size, and
// kept whole where there is no `put`.
struct text_out {
  std::string text;
  const std::function<void(std::string_view)>* put = nullptr;
  static constexpr size_t piece_bytes = 256 * 1024;

  // After a whole line.
  void line_done() {
    if (put != nullptr && text.size() >= piece_bytes) hand_on();
  }
  // At the end.
  void hand_on() {
    if (put == nullptr) return;
    (*put)(text);
    text.clear();
  }
};

// Appends the cell c as its line holds it, followed by one blank: an integer
// held in the word by its digits, a text that stands as it is (known by its
// record after its first row) as it is, every other value as
// append_record_value writes it, a text with a line end refused.
void append_cell(std::string& out, const Tabment& c, passed_texts& bare) {
  const value& v = cell_value(c);
  const uintptr_t w = v.word();
  if ((w & 1) != 0) {
    int64_t n = 0;
    Strint::inline_value(v.as_int(), n);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits - 1, n).ptr;
    *end++ = ' ';
    out.append(digits, static_cast<size_t>(end - digits));
    return;
  }
  if ((w & value_word::tag_mask) == value_word::text_tag && v.kind() != value_kind::Onr_v) {
    const std::string& s = v.as_text();
    if (bare.has(v.box()) || (stands_bare(s) && s.find_first_of("\n\r") == std::string::npos &&
                              Tab2tbt::text::utf8_fault_at(s, true) == std::string::npos)) {
      bare.add(v.box());
      out.append(s);
      out += ' ';
      return;
    }
  }
  check_one_line(v, c.kind() == tbt_kind::Tag0 ? c.tag_name() : std::string());
  append_record_value(out, v, every_digit);
  out += ' ';
}

// Appends the data lines of the rows; trimmed: without their leading white
// space, as the answer's data part holds them.
void append_value_rows(text_out& out, const Tabment& rows, bool trimmed) {
  std::string& text = out.text;
  const size_t start = text.size();
  const tabc& contents = rows.coll_contents();
  passed_texts bare;
  bool leading = trimmed;
  bool sized = false;
  Types_util::tabc_iter_rows(
      [&](const Tabment& e) {
        text += '\n';
        if (e.kind() != tbt_kind::Tuple_t) {
          append_cell(text, e, bare);
        } else {
          for (const Tabment& c : e.tuple()) append_cell(text, c, bare);
        }
        if (!sized && out.put == nullptr) {
          // Room for rows twice as long as the first: the text is not
          // copied as it grows (room not written to costs nothing).
          sized = true;
          const int64_t n0 = contents.kind() == tabc_kind::List_c   ? contents.list().count
                             : contents.kind() == tabc_kind::Tree_c ? contents.tree().count
                                                                    : 1;
          const auto n = static_cast<size_t>(std::max<int64_t>(n0, 1));
          text.reserve(text.size() + 2 * (text.size() - start) * n);
        }
        if (leading) {
          size_t k = start;
          while (k < text.size() && Util::is_whitespace(text[k])) ++k;
          text.erase(start, k - start);
          leading = text.size() == start;
        }
        if (!leading) out.line_done();
      },
      contents);
}

void append_value_rows(std::string& out, const Tabment& rows, bool trimmed) {
  text_out o{std::move(out)};
  append_value_rows(o, rows, trimmed);
  out = std::move(o.text);
}

}  // namespace

bool holds_optional_keyed(const scheme& s) { return optional_keyed(s, 0); }
bool holds_collections_of_collections(const scheme& s) { return collections_of_collections(s, 0); }

namespace {

// The file text of t (hsq_file_text) into out.
void write_file_text(text_out& out, bool horizontal, const Tabment& t) {
  hsq_parts p = rules_of(t);
  refuse_optional_collections(p.rules, horizontal ? "hsqh" : "hsq");
  Maketbt::refuse_type_names(t, p.rules, horizontal ? "hsqh" : "hsq");
  refuse_empty_elements(p.rules, horizontal ? "hsqh" : "hsq");
  refuse_elements_without_values(t, p.rules, horizontal ? "hsqh" : "hsq");
  // The reader types the cells by the META rules, or by the type names of
  // the scheme line (the others by their texts): a value of another kind
  // would read back converted.
  const auto check_meta = [&] {
    check_meta_readable(p.rules, horizontal ? "hsqh" : "hsq");
    if (!p.rows) refuse_values_of_other_kinds(t, p.rules, horizontal ? "hsqh" : "hsq");
  };
  // The scheme line where it carries the table (no tags of structures, no
  // value that needs its type), as files were always written; the META
  // block otherwise.
  const auto scheme_line = [&] {
    std::string line = Scheme_util::string_of_scheme(Tab_tree::type_t(t));
    const bool carries = line == Scheme_util::string_of_scheme(p.file) &&
                         (p.rows ? cells_read_back(*p.rows) : values_read_back(t, 0));
    if (carries && !p.rows) refuse_values_of_other_kinds(t, {}, horizontal ? "hsqh" : "hsq");
    return carries ? line : std::string();
  };
  if (straight_rows(p, horizontal)) {
    out.text = scheme_line();
    const bool meta = out.text.empty();
    if (meta) {
      check_meta();
      out.text = "<META!\n" + dtd2str(p.rules) + "!META>\n";
    }
    append_value_rows(out, *p.rows, meta);
    return;
  }
  add_lines(p, t, horizontal, false);
  const std::string line = scheme_line();
  if (!line.empty()) {
    out.text = line + lines_of(horizontal, t);
    return;
  }
  check_meta();
  out.text = "<META!\n" + dtd2str(p.rules) + "!META>\n" + Util::left_trim(lines_of(horizontal, p.lines_t));
}

}  // namespace

std::string hsq_file_text(bool horizontal, const Tabment& t) {
  text_out out;
  write_file_text(out, horizontal, t);
  return std::move(out.text);
}

void hsq_file_write(bool horizontal, const Tabment& t, const std::function<void(std::string_view)>& put) {
  text_out out{{}, &put};
  write_file_text(out, horizontal, t);
  out.hand_on();
}

std::string tabment2hsq(bool horizontal, int64_t, const std::string& meta, const Tabment& table,
                        const dtd&, Unsaveable_notes* notes) {
  // A name kept by the table and one of its columns has one rule; without
  // META the scheme line alone names the columns.
  const Tabment named = Maketbt::without_name_of_a_column(table);
  // A list of values under a name of its own is written as values under
  // that name: the answer is marked, a file would read back without it.
  std::string moved;
  const Tabment t = meta == "normal" ? names_on_values(named, &moved, horizontal ? "hsqh" : "hsq") : named;
  if (!moved.empty()) {
    refuse_read_back(notes, moved);
    // Refused by the names the table has.
    refuse_optional_collections(rules_of(named).rules, horizontal ? "hsqh" : "hsq");
  }
  hsq_parts p = rules_of(t);
  if (meta != "only") refuse_alternatives(p.rules, horizontal ? "hsqh" : "hsq");
  // Its lines would lose the elements: refused whatever the mode.
  if (meta != "only") refuse_optional_collections(p.rules, horizontal ? "hsqh" : "hsq");
  if (meta != "no") {
    Maketbt::refuse_type_names(t, p.rules, horizontal ? "hsqh" : "hsq");
    refuse_empty_elements(p.rules, horizontal ? "hsqh" : "hsq");
  }
  // The forms that are saved as files write only lines that read back (an
  // answer is written all the same, marked: see Unsaveable_notes). The
  // reader types the cells by the META rules, or by the type names of the
  // scheme line.
  if (meta == "both" || meta == "normal")
    unless_noted(notes, [&] { refuse_elements_without_values(t, p.rules, horizontal ? "hsqh" : "hsq"); });
  if ((meta == "both" || meta == "normal") && !p.rows)
    unless_noted(notes, [&] { refuse_values_of_other_kinds(t, meta == "both" ? p.rules : dtd{}, horizontal ? "hsqh" : "hsq"); });
  if (meta == "normal") unless_noted(notes, [&] { refuse_names_of_structures(p.rules, horizontal ? "hsqh" : "hsq"); });
  if (meta == "only") {
    // The rules alone; the lines are not made. A table with a part of
    // mixed structures, which the lines cannot hold, shows the rules of its
    // rows, as the lines' rules always were.
    if (!holds_mix(p.file, p.rules, 0)) return dtd2str(p.rules) + "\n\n";
    return dtd2str(Scheme_util::dtd_t(Scheme_util::untag_all_but_colu_t(t), true)) + "\n\n";
  }
  const bool straight = straight_rows(p, horizontal);
  std::string lines;
  if (!straight) {
    add_lines(p, t, horizontal, meta != "no");
    lines = Util::left_trim(lines_of(horizontal, p.lines_t));
  }
  std::string out;
  if (meta == "no") {
    out = "\n\n";
  } else {
    if (meta != "normal") check_meta_readable(p.rules, horizontal ? "hsqh" : "hsq");
    // The level name lines follow the lines' rules; the META block gives
    // the rules of the table as it is, its tags of structures included:
    // the reader builds it back from the lines by them.
    const std::string names = scheme2segstrs(root_scheme(p.line_rules));
    out = meta == "normal" ? Scheme_util::string_of_scheme(p.file) + " \n" + names + "\n\n"
                           : "<META!\n" + dtd2str(p.rules) + "!META>\n" + names + "\n\n";
  }
  if (straight) {
    append_value_rows(out, *p.rows, true);
    return out;
  }
  return out + lines;
}

}  // namespace Tabment2table
