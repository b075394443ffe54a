// Column table and cell texts of the aligned text table.
#include "io/text/tab_columns.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <charconv>
#include <cmath>
#include <ostream>

#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"
#include "io/text/tab2tbt_text.hpp"
#include "io/text/tab_meta.hpp"

namespace Tabment2table {

using namespace Types;

namespace {

std::string text_of(const fmt_opt& fmt, const value& v, bool exact_decimals) {
  return value_text(fmt, v, exact_decimals);
}

bool quotable(const value& v) {
  return (v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v) &&
         v.as_text().find_first_of("\n\r") == std::string::npos;
}

// The text of a cell as a refusal shows it: line ends visible.
std::string shown_text(const std::string& s) {
  std::string shown;
  for (const char c : s) shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return shown;
}

// The table text cuts its rows at line ends: a text holding one cannot
// stand in a cell that is to read back (the modes with a header, which the
// client saves as a file). The writer refuses it, naming the cell, or
// writes it as it is where the answer notes the refusal (Unsaveable_notes);
// the display without a header ("no") writes it as it is.
void check_one_line(const colu_table& ct, int64_t col, const value& v) {
  if (ct.how.quotes == quoting::none) return;
  if (v.kind() != value_kind::String_v && v.kind() != value_kind::Stringi_v) return;
  const std::string& s = v.as_text();
  const bool line_end = s.find_first_of("\n\r") != std::string::npos;
  // Its reader refuses a line that is not UTF-8.
  const size_t bad = line_end ? std::string::npos : Tab2tbt::text::utf8_fault_at(s, true);
  if (!line_end && bad == std::string::npos) return;
  const bool named = col >= 1 && col <= static_cast<int64_t>(ct.names.size());
  const std::string cell = named ? ct.names[static_cast<size_t>(col - 1)] : Tab_tree::type_v(v);
  const std::string form = ct.tabh ? "tabh" : "tab";
  if (!line_end)
    refuse_read_back(ct.how.notes, "Der Text der Zelle " + cell + " ist " + Tab2tbt::text::utf8_fault(s, bad) +
                                       ", die Form " + form + " kann ihn nicht tragen");
  else
    refuse_read_back(ct.how.notes, "Der Text der Zelle " + cell + " enthaelt einen Zeilenumbruch, den die Form " +
                                       form + " nicht tragen kann: \"" + shown_text(s) + "\"");
}

// A text as its cell in column col shows it: in double quotes (its double
// quotes doubled) where the quoting in force asks for it (see quoting);
// else as it is. A text with a line end cannot stand in a row at all: the
// measuring refused it (check_one_line), or it is a display without a
// header, written as it is.
bool quoted_in_cell(const colu_table& ct, int64_t col, const value& v) {
  if (ct.how.quotes == quoting::none || !quotable(v)) return false;
  const std::string& s = v.as_text();
  if (!Tab2tbt::text::cell_needs_quotes(s)) return false;
  if (ct.how.quotes == quoting::all_needed) return true;
  if (Tab2tbt::text::trim_cell(s).size() != s.size()) return true;  // a blank at an end
  if (s.empty() || s == "_")
    return col >= 0 && col < static_cast<int64_t>(ct.key_column.size()) && ct.key_column[static_cast<size_t>(col)];
  // A text that begins with a double quote: only where the reader would
  // take it for a quoted one.
  std::string inner;
  return Tab2tbt::text::quoted_cell(s, inner);
}

// An element of a collection written into one cell.
bool quoted_in_horizontal_cell(quoting quotes, const value& v) {
  return quotes != quoting::none && quotable(v) && Tab2tbt::text::cell_needs_quotes(v.as_text());
}

std::string quoted_text(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

int64_t ulen(const std::string& s) { return Utf8_util::length_unicode(s); }

uint64_t bits_of(double f) {
  uint64_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The text of the decimal v under no format tag, as text_of gives it, taken
// from the table's kept texts where it is there.
std::string decimal_text(const colu_table& ct, const value& v) {
  const std::string_view k = ct.decimals.find(bits_of(v.as_float()), ct.how.exact_decimals);
  if (!k.empty()) return std::string(k);
  return text_of(nullptr, v, ct.how.exact_decimals);
}

// Appends the text of an integer under no format tag, as the number
// formatter writes it: the sign when negative, then the digits without
// leading zeros; "0" for zero ("-0" for a zero written negative).
void append_plain_int(std::string& out, const Strint::t& n) {
  // An integer held in the machine word: its digits without a text between.
  int64_t v = 0;
  if (Strint::inline_value(n, v)) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, static_cast<size_t>(r.ptr - digits));
    return;
  }
  const std::string t = Strint::string_of_strint(n);
  const size_t b = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const bool neg = b == 1 && t[0] == '-';
  const size_t z = t.find_first_not_of('0', b);
  if (z == std::string::npos) {
    out += neg ? "-0" : "0";
    return;
  }
  if (neg) out += '-';
  out.append(t, z, std::string::npos);
}

int64_t plain_int_length(const Strint::t& n) {
  int64_t v = 0;
  if (Strint::inline_value(n, v)) {
    char digits[24];
    return std::to_chars(digits, digits + sizeof digits, v).ptr - digits;
  }
  std::string s;
  append_plain_int(s, n);
  return static_cast<int64_t>(s.size());
}

// The format option for what a format tag wraps; the outer option is copied
// so that its other users keep their settings.
fmt_opt with_ftag(const fmt_opt& fmt, const std::string& tag) {
  fmt_opt c = fmt ? std::make_shared<Ftag::format_config>(*fmt) : nullptr;
  return Types_util::add_ftag_to_format_opt(c, tag);
}

// Byte position of the first c in s, or -1.
int64_t find_byte(const std::string& s, char c) {
  const auto p = s.find(c);
  return p == std::string::npos ? -1 : static_cast<int64_t>(p);
}

// The lead width of a number split at sep: bytes up to and including sep,
// or code points plus one without it.
int64_t lead_at(const std::string& s, char sep) {
  const int64_t k = find_byte(s, sep);
  return k < 0 ? ulen(s) + 1 : k + 1;
}

void widen(colu_table& ct, int64_t i, int64_t lead, int64_t tail) {
  width_pair& w = at(ct.value_width, i);
  w.first = std::max(w.first, lead);
  w.second = std::max(w.second, tail);
  int64_t& mt = at(ct.max_tail, i);
  mt = std::max(mt, tail);
}

// Widens the widths of column i by the value v under fmt.
// chars: where given, set to the characters of a text written as it is
// (-1 for one in quotes; left as it is for other values).
void measure(colu_table& ct, int64_t i, const fmt_opt& fmt, const value& v, int64_t* chars = nullptr) {
  width_pair& w = at(ct.value_width, i);
  switch (v.kind()) {
    case value_kind::Int_v:
      w.first = std::max(w.first, length_int(fmt, v));
      w.second = 0;
      return;
    case value_kind::Float_v: {
      if (!fmt) {
        // The kept text read in place (a decimal's text is ASCII: its
        // characters are its bytes).
        const uint64_t b = bits_of(v.as_float());
        std::string_view k = ct.decimals.find(b, ct.how.exact_decimals);
        std::string made;
        if (k.empty()) {
          made = text_of(nullptr, v, ct.how.exact_decimals);
          ct.decimals.keep(b, ct.how.exact_decimals, made);
          k = made;
        }
        const size_t dot = k.find('.');
        const auto len = static_cast<int64_t>(k.size());
        const int64_t lead = dot == std::string_view::npos ? len + 1 : static_cast<int64_t>(dot) + 1;
        widen(ct, i, lead, dot == std::string_view::npos ? 1 : len - lead);
        return;
      }
      // length_float1 and length_float2 of one text.
      const std::string s = text_of(fmt, v, ct.how.exact_decimals);
      const int64_t lead = lead_at(s, '.');
      widen(ct, i, lead, find_byte(s, '.') < 0 ? 1 : ulen(s) - lead);
      return;
    }
    case value_kind::Ratio_v:
      widen(ct, i, length_ratio1(fmt, v), length_ratio2(fmt, v));
      return;
    case value_kind::Bar:
      w = {20, 0};
      return;
    default: {
      check_one_line(ct, i, v);
      const bool quoted = quoted_in_cell(ct, i, v);
      const int64_t n = quoted ? ulen(quoted_text(v.as_text())) : length_v(nullptr, v);
      if (chars != nullptr) *chars = quoted ? -1 : n;
      if (n > w.first) w = {n, 0};
      return;
    }
  }
}

// The text of a collection written into column col as one cell.
std::string horizontal_text(const colu_table& ct, int64_t col, const tabc& c) {
  std::string out;
  bool first = true;
  Limit_check limits;
  for (const Tabment& e : Types_util::tabc_to_list(c)) {
    limits.step();
    const Tabment* x = &e;
    while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
    if (x->kind() == tbt_kind::El_tab) check_one_line(ct, col, x->el());
    if (!first) out += ' ';
    first = false;
    out += horizontal_element(e, ct.how);
  }
  return out;
}

// Deeper schemes and parts are counted through the rules.
constexpr int leaves_depth = 200;

int64_t tabment_leaves(const Tabment& x, int depth);

struct Walk {
  colu_table& ct;
  bool tabh;
  const dtd& d;
  column_counter count;
  int coll_level = 0;
  static constexpr int repeated_levels = 2;
  // Only measure: the same walk and the same measurements, without the
  // column-tagged Tabment (every walk then answers Empty_t).
  bool measure_only = false;
  Limit_check limits;
  // The element scheme numbered last, from its first column, and its
  // numbering (numbered_scheme).
  struct numbered {
    int64_t first;
    scheme s;
    scheme es;
  };
  std::optional<numbered> last;
  // One round: the contents of the first collection on the way down are
  // measured once, in the order the rounds measure them, and the tagging
  // walk after it measures nothing again (measured). A column's lead is the
  // widest it has met, whatever the order and however often, and so is its
  // tail where it holds decimals and ratios alone (other cells set it to
  // nought, and the rounds leave it as their order gives it): where a column
  // holds both, or a bar is met (which sets its column's lead), the table is
  // measured again in rounds.
  bool one_round = false;
  bool measured = false;
  bool in_rounds = false;
  // Per column: 1 a decimal or ratio met, 2 another cell.
  std::vector<uint8_t> met = {};
  // Whether the column-tagged Tabment built so far is in the normal form
  // (Tab_oper::norm_t gives it back as it is): false from the first part
  // built that norm_t might change or that the walk did not build itself.
  bool normal = true;
  // The last element scheme found normal (its node).
  const void* normal_scheme = nullptr;
  // Whether every tag of the column-tagged Tabment built so far is known to
  // hold a value or a part of one leaf, none of them TABMENT (the test of
  // column_counter::tags_hold_leaves, made on the parts as they are built).
  bool leaves = true;
  void check_normal(const scheme& s) {
    if (!normal || s.node() == normal_scheme) return;
    if (Scheme_util::normal_s(s).node() != s.node()) normal = false;
    else normal_scheme = s.node();
  }
  // The names of the column tags over values (column number and type), by
  // column and kind of value: made once, shared by every tag of them.
  std::vector<std::array<std::optional<shared_name>, 8>> value_tags = {};
  static constexpr int64_t value_tags_kept = 1024;
  Tabment value_tag(int64_t i, const Tabment& x) {
    const auto k = static_cast<size_t>(x.el().kind());
    if (i < 0 || i >= value_tags_kept || k >= 8)
      return Tag0(Scheme_util::str_of_int3(i) + Tab_tree::type_v(x.el()), x);
    const auto at = static_cast<size_t>(i);
    if (at >= value_tags.size()) value_tags.resize(at + 1);
    std::optional<shared_name>& n = value_tags[at][k];
    if (!n) n.emplace(Scheme_util::str_of_int3(i) + Tab_tree::type_v(x.el()));
    return Tag0(*n, x);
  }
  void note(int64_t i, bool tail) {
    if (i < 0) return;
    const auto k = static_cast<size_t>(i);
    if (k >= met.size()) met.resize(k + 1, 0);
    met[k] |= tail ? 1 : 2;
    if (met[k] == 3) in_rounds = true;
  }
};

// The numbered element scheme of a collection whose first column is i. The
// numbering of a collection scheme is the collection of its element's
// numbering; when the element is the scheme numbered last (that of the
// collections inside, walked just before), that numbering is taken, so
// that lists nested n deep cost n steps, not n * n. The same scheme at the
// same column as the one numbered last takes its numbering as well.
scheme numbered_scheme(Walk& w, int64_t i, const scheme& s) {
  // The collections of a table's rows, one after another: the numbering of
  // the one before.
  if (w.last && w.last->first == i && (w.last->s.node() == s.node() || generic_equal(w.last->s, s)))
    return w.last->es;
  const bool inner_known = s.kind() == scheme_kind::Coll_s && w.last && w.last->first == i &&
                           w.last->s.node() == s.coll_elem().node();
  scheme es = inner_known ? Coll_s(s.coll_sym(), w.last->es)
                          : Tab_oper::colu_scheme1(i, Scheme_util::replace2_s(s, w.d));
  w.last = Walk::numbered{i, s, es};
  return es;
}

Tabment walk(Walk& w, int64_t i, const fmt_opt& fmt, const Tabment& x, int depth);

// A collection the walk built of contents walked (tabc_map_cont) and the
// element scheme es: normal where es is and the contents keep their form
// under sym. A tree made by the contents builders holds its elements in
// ascending order (strictly where it was made as a set), so it would come
// back alike from being made anew; its elements were noted one by one.
void note_contents(Walk& w, collsym sym, const tabc& walked, const scheme& es) {
  w.check_normal(es);
  if (!Tab_oper::detail::keeps_form(sym, walked)) w.normal = false;
}

Tabment walk_coll(Walk& w, int64_t i, const fmt_opt& fmt, const Tabment& x, int depth) {
  colu_table& ct = w.ct;
  const tabc& c = x.coll_contents();
  if (c.kind() == tabc_kind::Empty_c) {
    if (!w.measure_only) w.check_normal(x.coll_scheme());
    return x;
  }
  if (is_horizontal(w.tabh, x.coll_scheme())) {
    // Its elements are kept as they are, unseen.
    if (!w.measure_only) w.normal = w.leaves = false;
    if (w.measured) return x;
    if (w.one_round) w.note(i, false);
    const int64_t n = ulen(horizontal_text(ct, i, c));
    width_pair& vw = at(ct.value_width, i);
    if (n > vw.first) vw = {n, 0};
    return x;
  }
  const auto f = [&](const Tabment& e) { return walk(w, i, fmt, e, depth + 1); };
  if (w.one_round) {
    const auto each = [&] {
      Types_util::tabc_fold_left(
          [&](int acc, const Tabment& e) {
            walk(w, i, fmt, e, depth + 1);
            return acc;
          },
          0, c);
    };
    if (w.measure_only) {
      each();
      return Empty_t;
    }
    const bool first = !w.measured;
    if (first) {
      w.measure_only = true;
      each();
      w.measure_only = false;
      w.measured = true;
    }
    const tabc walked = Types_util::tabc_map_cont(f, x.coll_sym(), c);
    if (first) w.measured = false;
    const scheme es = numbered_scheme(w, i, x.coll_scheme());
    note_contents(w, x.coll_sym(), walked, es);
    return Coll_t(x.coll_sym(), es, walked);
  }
  const auto measure = [&] {
    const bool was = w.measure_only;
    w.measure_only = true;
    // In the order the contents builders visit the elements (lists in
    // order, trees ascending), as the measuring of the built walk.
    Types_util::tabc_fold_left(
        [&](int acc, const Tabment& e) {
          walk(w, i, fmt, e, depth + 1);
          return acc;
        },
        0, c);
    w.measure_only = was;
  };
  // The contents are measured twice, so that a value met late in the first
  // round widens the tail of values met before it. The lead widths and the
  // widest tails, which set the columns and the cells, are the same after
  // one more round; below the outer collection levels one round is taken, so
  // that nested collections do not cost 2 to the power of their depth.
  ++w.coll_level;
  if (w.coll_level <= Walk::repeated_levels) measure();
  if (w.measure_only) {
    measure();
    --w.coll_level;
    return Empty_t;
  }
  const tabc walked = Types_util::tabc_map_cont(f, x.coll_sym(), c);
  const scheme es = numbered_scheme(w, i, x.coll_scheme());
  note_contents(w, x.coll_sym(), walked, es);
  --w.coll_level;
  return Coll_t(x.coll_sym(), es, walked);
}

Tabment walk_alt(Walk& w, int64_t i, const fmt_opt& fmt, const Tabment& x, int depth) {
  const dtd& d = w.d;
  std::vector<scheme> numbered;
  int64_t start = i;
  int64_t chosen = 0;
  const scheme ys = Scheme_util::replace2_s(Tab_tree::type_t(x.alt_tbt()), d);
  for (const scheme& s : x.alt_schemes()) {
    const scheme r = Scheme_util::replace2_s(s, d);
    const scheme n = Tab_oper::colu_scheme1(start, r);
    numbered.push_back(n);
    if (Types_util::equal_s(Scheme_util::ohnenum(n), ys)) chosen = Scheme_util::deepnum(n);
    start += static_cast<int64_t>(Scheme_util::names_s(r).size());
  }
  Tabment y = walk(w, chosen, fmt, x.alt_tbt(), depth + 1);
  if (w.measure_only) return Empty_t;
  w.normal = false;
  return Alternate_t(numbered, std::move(y));
}

Tabment walk(Walk& w, int64_t i, const fmt_opt& fmt, const Tabment& x, int depth) {
  check_depth(depth, "colu_tab0");
  w.limits.step();
  if (depth >= leaves_depth && !w.measure_only) w.leaves = false;
  switch (x.kind()) {
    case tbt_kind::Empty_t:
      return x;
    case tbt_kind::El_tab:
      if (!w.measured) {
        if (w.one_round) {
          const value_kind k = x.el().kind();
          if (k == value_kind::Bar) w.in_rounds = true;
          w.note(i, k == value_kind::Float_v || k == value_kind::Ratio_v);
        }
        measure(w.ct, i, fmt, x.el());
      }
      if (w.measure_only) return Empty_t;
      return w.value_tag(i, x);
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> out;
      if (!w.measure_only) out.reserve(x.tuple().size());
      int64_t c = i;
      for (const Tabment& y : x.tuple()) {
        Tabment r = walk(w, c, fmt, y, depth + 1);
        if (!w.measure_only) out.push_back(std::move(r));
        c += w.count(y);
      }
      if (w.measure_only) return Empty_t;
      // norm_t takes out empty parts, opens tuples within tuples and
      // unwraps a tuple of one member.
      if (w.normal && (out.size() < 2 || std::any_of(out.begin(), out.end(), [](const Tabment& r) {
                         return r.kind() == tbt_kind::Empty_t || r.kind() == tbt_kind::Tuple_t;
                       })))
        w.normal = false;
      return Tuple_t(std::move(out));
    }
    case tbt_kind::Coll_t:
      return walk_coll(w, i, fmt, x, depth);
    case tbt_kind::Alternate_t:
      return walk_alt(w, i, fmt, x, depth);
    case tbt_kind::Tag0: {
      const std::string& n = x.tag_name();
      const fmt_opt f = Types_util::is_format_tag(n) ? with_ftag(fmt, n) : fmt;
      Tabment r = walk(w, i, f, x.tag_tbt(), depth + 1);
      if (w.measure_only) return Empty_t;
      if (w.leaves) {
        // A tag built below is none of TABMENT while the leaves hold: one
        // leaf, as a value is.
        const tbt_kind rk = r.kind();
        const int64_t k = rk == tbt_kind::El_tab || rk == tbt_kind::Tag0 ? 1 : tabment_leaves(r, depth + 1);
        if (k < 0 || k > 1 || std::string_view(n) == "TABMENT") w.leaves = false;
      }
      return Tag0(n, std::move(r));
    }
  }
  return x;
}

std::string coll_text(collsym c) { return Scheme_util::string_of_coll_sym(c); }

// The walk S of the header pieces text.
std::string pieces(const scheme& s, int depth) {
  check_depth(depth, "string_of_scheme2");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return "()";
    case scheme_kind::Mixe_s:
      return "~MIXE";
    case scheme_kind::Mix_s:
      return "~MIX";
    case scheme_kind::Inj:
      return Types_util::is_format_tag(s.inj_name()) ? "" : "~" + s.inj_name();
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (e.kind() == scheme_kind::Mixe_s) return "~MIXE" + coll_text(s.coll_sym());
      if (e.kind() == scheme_kind::Inj) return "~" + e.inj_name() + coll_text(s.coll_sym());
      return "(" + pieces(e, depth + 1) + " " + coll_text(s.coll_sym()) + ")";
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      const bool tup = s.kind() == scheme_kind::Tuple_s;
      std::string out;
      bool first = true;
      for (const scheme& c : s.schemes()) {
        const std::string p = pieces(c, depth + 1);
        if (p.empty()) continue;
        if (!first) out += tup ? "," : "|";
        first = false;
        out += p;
      }
      return tup ? out : "(" + out + ")";
    }
  }
  return "";
}

// The head of a root collection of element e: the name with its symbol, or
// the element's pieces, a blank and the symbol.
std::string coll_head(const scheme& c) {
  const scheme& e = c.coll_elem();
  if (e.kind() == scheme_kind::Inj) return "~" + e.inj_name() + coll_text(c.coll_sym());
  return pieces(e, 1) + " " + coll_text(c.coll_sym());
}

bool more_rows_h(bool tabh, const Tabment& t, int depth);

bool more_rows_coll(bool tabh, const Tabment& t, int depth) {
  const tabc& c = t.coll_contents();
  const int64_t n = Cmp_tab::tabc_len(c);
  if (n == 0) return false;
  if (t.coll_scheme().kind() == scheme_kind::Inj) return !tabh && n > 1;
  if (n > 1) return true;
  return Types_util::tabc_exists([&](const Tabment& e) { return more_rows_h(tabh, e, depth + 1); }, c);
}

bool more_rows_h(bool tabh, const Tabment& t, int depth) {
  check_depth(depth, "more_rows");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return false;
    case tbt_kind::Tuple_t:
      return std::any_of(t.tuple().begin(), t.tuple().end(),
                         [&](const Tabment& y) { return more_rows_h(tabh, y, depth + 1); });
    case tbt_kind::Alternate_t:
      return more_rows_h(tabh, t.alt_tbt(), depth + 1);
    case tbt_kind::Coll_t:
      return more_rows_coll(tabh, t, depth);
    case tbt_kind::Tag0: {
      const Tabment& y = t.tag_tbt();
      if (y.kind() == tbt_kind::Coll_t && y.coll_scheme().kind() == scheme_kind::Inj) {
        const tabc& c = y.coll_contents();
        const int64_t n = Cmp_tab::tabc_len(c);
        if (n == 0) return false;
        if (first_row(c).kind() == tbt_kind::El_tab) return n > 1;
        return !tabh && n > 1;
      }
      return more_rows_h(tabh, y, depth + 1);
    }
  }
  return false;
}

std::string format_h(const fmt_opt& fmt, const Tabment& t, bool exact, int depth) {
  check_depth(depth, "format_string_of_tbt");
  if (t.kind() == tbt_kind::El_tab) return text_of(fmt, t.el(), exact);
  if (t.kind() == tbt_kind::Tag0) {
    const std::string& n = t.tag_name();
    return format_h(Types_util::is_format_tag(n) ? with_ftag(fmt, n) : fmt, t.tag_tbt(), exact, depth + 1);
  }
  Trace::out_text() << "Falsche Tabelle" << Types_print::pptbt(t) << std::flush;
  throw Fehler("format_string_of_tbt *");
}

std::string tupel_value(const fmt_opt& fmt, const value& v, bool exact) { return record_value_text(fmt, v, exact); }

std::string tupel_h(const Tabment& t, const fmt_opt& fmt, bool exact, int depth) {
  check_depth(depth, "tupel");
  switch (t.kind()) {
    case tbt_kind::El_tab:
      return tupel_value(fmt, t.el(), exact);
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return tupel_value(fmt, t.tag_tbt().el(), exact);
      break;
    case tbt_kind::Tuple_t: {
      std::string out;
      for (size_t k = 0; k < t.tuple().size(); ++k) {
        if (k > 0) out += ';';
        out += tupel_h(t.tuple()[k], fmt, exact, depth + 1);
      }
      return out;
    }
    case tbt_kind::Coll_t: {
      if (t.coll_sym() != S1) break;
      const tabc& c = t.coll_contents();
      if (c.kind() == tabc_kind::Empty_c) return "_";
      if (c.kind() == tabc_kind::One_c) return tupel_h(c.one(), fmt, exact, depth + 1);
      break;
    }
    default:
      break;
  }
  throw Fehler("tupel not defined ");
}

}  // namespace

// ------------------------------------------------------------ column table

bool is_horizontal(bool tabh, const scheme& s) { return tabh && s.kind() == scheme_kind::Inj; }

size_t decimal_texts::home(uint64_t bits) const {
  // Fibonacci hashing over a power-of-two table.
  return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
}

std::string_view decimal_texts::find(uint64_t bits, bool exact) const {
  if (used_ == 0 || exact != exact_) return {};
  for (size_t i = home(bits);; i = (i + 1) & (slots_.size() - 1)) {
    const slot& s = slots_[i];
    if (s.len == 0) return {};
    if (s.bits == bits) return {store_.data() + s.at, s.len};
  }
}

void decimal_texts::grow() {
  std::vector<slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, slot{});
  for (const slot& s : old) {
    if (s.len == 0) continue;
    size_t i = home(s.bits);
    while (slots_[i].len != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = s;
  }
}

void decimal_texts::keep(uint64_t bits, bool exact, std::string_view text) {
  if (text.empty() || text.size() > 255 || store_.size() + text.size() > UINT32_MAX) return;
  if (used_ > 0 && exact != exact_) {
    slots_.clear();
    store_.clear();
    used_ = 0;
  }
  exact_ = exact;
  if (used_ >= most) return;
  if ((used_ + 1) * 2 > slots_.size()) grow();
  size_t i = home(bits);
  for (; slots_[i].len != 0; i = (i + 1) & (slots_.size() - 1))
    if (slots_[i].bits == bits) return;
  slots_[i] = slot{bits, static_cast<uint32_t>(store_.size()), static_cast<uint8_t>(text.size())};
  store_.append(text);
  ++used_;
}

int64_t column_count(const Tabment& x, const dtd& d) {
  return static_cast<int64_t>(
      Scheme_util::names_s(Scheme_util::replace2_s(Tab_tree::type_t(x), d)).size());
}

const dtd& column_counter::dtd() {
  if (d_ == nullptr) d_ = &rules_();
  return *d_;
}

namespace {

// The leaves of s as names_s lists them (names, MIXE, MIX); -1 where one is
// the name TABMENT, or s is deeper than leaves_depth.
int64_t scheme_leaves(const scheme& s, int depth) {
  if (depth > leaves_depth) return -1;
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return 0;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      return 1;
    case scheme_kind::Inj:
      return s.inj_name() == "TABMENT" ? -1 : 1;
    case scheme_kind::Coll_s:
      return scheme_leaves(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      int64_t n = 0;
      for (const scheme& c : s.schemes()) {
        const int64_t k = scheme_leaves(c, depth + 1);
        if (k < 0) return -1;
        n += k;
      }
      return n;
    }
  }
  return -1;
}

// The leaves of the scheme of x (Tab_tree::type_t), read off x.
int64_t tabment_leaves(const Tabment& x, int depth) {
  if (depth > leaves_depth) return -1;
  switch (x.kind()) {
    case tbt_kind::Empty_t:
      return 0;
    case tbt_kind::El_tab:
      return 1;
    case tbt_kind::Tag0:
      return x.tag_name() == "TABMENT" ? -1 : 1;
    case tbt_kind::Coll_t:
      return scheme_leaves(x.coll_scheme(), depth + 1);
    case tbt_kind::Tuple_t: {
      int64_t n = 0;
      for (const Tabment& c : x.tuple()) {
        const int64_t k = tabment_leaves(c, depth + 1);
        if (k < 0) return -1;
        n += k;
      }
      return n;
    }
    case tbt_kind::Alternate_t: {
      int64_t n = 0;
      for (const scheme& c : x.alt_schemes()) {
        const int64_t k = scheme_leaves(c, depth + 1);
        if (k < 0) return -1;
        n += k;
      }
      return n;
    }
  }
  return -1;
}

// Whether the part that every tag of t holds has a scheme of one leaf at
// most, none of them TABMENT: every rule of such a tag is then one leaf (a
// name, a base type, MIXE or MIX), as is every widening of two of them.
bool holds_leaves(const Tabment& t, int depth) {
  if (depth > leaves_depth) return false;
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return true;
    case tbt_kind::Tag0: {
      if (t.tag_name() == "TABMENT") return false;
      const Tabment& x = t.tag_tbt();
      if (x.kind() == tbt_kind::El_tab) return true;
      const int64_t n = tabment_leaves(x, depth + 1);
      return n >= 0 && n <= 1 && holds_leaves(x, depth + 1);
    }
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (!holds_leaves(c, depth + 1)) return false;
      return true;
    case tbt_kind::Alternate_t:
      return holds_leaves(t.alt_tbt(), depth + 1);
    case tbt_kind::Coll_t: {
      bool all = true;
      Limit_check limits;
      const auto each = [&](const Tabment& e) {
        if (!all) return;
        limits.step();
        all = holds_leaves(e, depth + 1);
      };
      const tabc& c = t.coll_contents();
      if (c.kind() == tabc_kind::List_c)
        for (const Tabment& e : c.list().elems) each(e);
      else if (c.kind() == tabc_kind::Tree_c && !c.tree_unmade())
        Tab_tree::iter(each, c.tree().tree);
      else
        Types_util::tabc_iter(each, c);
      return all;
    }
  }
  return false;
}

}  // namespace

bool column_counter::leaf_rules(const Types::dtd& d) {
  for (const rule& r : d) {
    if (r.first == "TABMENT") continue;
    const int64_t n = scheme_leaves(r.second, 0);
    if (n < 0 || n > 1) return false;
  }
  return true;
}

bool column_counter::tags_hold_leaves(const Tabment& t) { return holds_leaves(t, 0); }

int64_t column_counter::operator()(const Tabment& x) {
  if (leaves_test_) {
    leaves_ = leaves_test_();
    leaves_test_ = nullptr;
  }
  if (leaves_) {
    // No rule replaces a name by more than one leaf: the leaves of the
    // scheme are its columns (the rules are asked only for the name
    // TABMENT). The collections of a table's rows share their scheme.
    if (x.kind() == tbt_kind::Coll_t) {
      const scheme& e = x.coll_scheme();
      if (leaf_coll_n_ >= 0 && e.node() == leaf_coll_.node()) return leaf_coll_n_;
      const int64_t n = tabment_leaves(x, 0);
      if (n < 0) return counted(x);
      leaf_coll_ = e;
      leaf_coll_n_ = n;
      return n;
    }
    const int64_t n = tabment_leaves(x, 0);
    if (n >= 0) return n;
  }
  return counted(x);
}

int64_t column_counter::counted(const Tabment& x) {
  std::string name;
  if (x.kind() == tbt_kind::Empty_t) return 0;
  if (x.kind() == tbt_kind::El_tab) {
    name = Tab_tree::type_v(x.el());
  } else if (x.kind() == tbt_kind::Tag0) {
    name = x.tag_name();
  } else if (x.kind() == tbt_kind::Coll_t) {
    // The collections of a table's rows have one scheme or a few; a few
    // are remembered.
    constexpr size_t remembered = 8;
    const collsym sym = x.coll_sym();
    const scheme& e = x.coll_scheme();
    for (const coll_count& c : by_coll_)
      if (c.sym == sym && (c.elem.node() == e.node() || generic_equal(c.elem, e))) return c.n;
    const int64_t n = column_count(x, dtd());
    if (by_coll_.size() < remembered) by_coll_.push_back({sym, e, n});
    return n;
  } else {
    return column_count(x, dtd());
  }
  const auto it = by_name_.find(name);
  if (it != by_name_.end()) return it->second;
  const int64_t n = column_count(x, dtd());
  by_name_.emplace(std::move(name), n);
  return n;
}

Tabment colu_tab0(colu_table& ct, bool tabh, int64_t i, const dtd& d, const fmt_opt& fmt,
                  const Tabment& x) {
  Walk w{ct, tabh, d, column_counter(d), 0, false, {}, {}};
  return walk(w, i, fmt, x, 0);
}

std::string string_of_scheme2(const scheme& s) {
  std::string head;
  const auto rest_of = [](const std::vector<scheme>& l) {
    return pieces(Tuple_s(std::vector<scheme>(l.begin() + 1, l.end())), 1);
  };
  if (s.kind() == scheme_kind::Coll_s) {
    head = coll_head(s);
  } else if (s.kind() == scheme_kind::Tuple_s && !s.schemes().empty() &&
             s.schemes().front().kind() == scheme_kind::Coll_s) {
    const scheme& c = s.schemes().front();
    const scheme& e = c.coll_elem();
    const std::string first = e.kind() == scheme_kind::Inj
                                  ? pieces(e, 1) + coll_text(c.coll_sym())
                                  : pieces(e, 1) + " " + coll_text(c.coll_sym());
    head = first + "," + rest_of(s.schemes());
  } else {
    head = pieces(s, 0);
  }
  return head + ",~";
}

void set_arrays(colu_table& ct, const scheme& cs) {
  const std::string text = string_of_scheme2(cs);
  int64_t k = 0;
  at(ct.name_width, 0) = 0;
  // Every header piece begins after a "~"; the brackets before the first one
  // open collections and belong to no column.
  const size_t first = text.find('~');
  size_t start = first == std::string::npos ? text.size() : first + 1;
  while (start <= text.size()) {
    const size_t tilde = text.find('~', start);
    const size_t end = tilde == std::string::npos ? text.size() : tilde;
    const std::string piece = text.substr(start, end - start);
    if (ulen(piece) > 1) {
      ++k;
      at(ct.name_width, k) = ulen(piece) - 3;
    }
    if (tilde == std::string::npos) break;
    start = tilde + 1;
  }
  for (int64_t i = 1; i <= ct.colu_anz; ++i) {
    const width_pair& w = at(ct.value_width, i);
    const int64_t values = w.first + std::max(w.second, at(ct.max_tail, i));
    at(ct.colu_width, i) = std::max(at(ct.name_width, i), values);
  }
  if (ct.colu_anz >= 1) at(ct.colu_begin, 1) = 0;
  for (int64_t i = 1; i < ct.colu_anz; ++i)
    at(ct.colu_begin, i + 1) = at(ct.colu_begin, i) + at(ct.colu_width, i) + 1;
}

namespace {

const value& value_of(const Tabment& x) { return x.kind() == tbt_kind::El_tab ? x.el() : x.tag_tbt().el(); }

// The decimal of the last cell met in a column, by its bits (its text
// depends on nothing else): again () tells whether a cell holds the same
// one, and keeps the cell's otherwise.
struct same_decimal {
  bool held = false;
  uint64_t bits = 0;
  bool again(const value& v) {
    if (v.kind() != value_kind::Float_v) {
      held = false;
      return false;
    }
    uint64_t b = 0;
    const double f = v.as_float();
    std::memcpy(&b, &f, sizeof b);
    if (held && b == bits) return true;
    held = true;
    bits = b;
    return false;
  }
};

// Measures rows of single values (rows_of_single_values) as the column walk
// does, straight from their values: every component of a row is a column of
// its own, and the values of a column are of one kind, whose widths do not
// depend on the order they are met in, so one round over the rows gives the
// walk's widths. False, with nothing measured, when a component would not
// be one column (the walk then measures).
bool measure_value_rows(colu_table& ct, bool tabh, const dtd& d, const Tabment& rows, const value_cells* cells) {
  if (rows.kind() != tbt_kind::Coll_t || is_horizontal(tabh, rows.coll_scheme())) return false;
  const tabc& c = rows.coll_contents();
  if (c.kind() == tabc_kind::Empty_c) return false;
  const Tabment first = first_row(c);
  const bool tuples = first.kind() == tbt_kind::Tuple_t;
  const size_t m = tuples ? first.tuple().size() : 1;
  if (static_cast<int64_t>(m) > ct.colu_anz) return false;
  column_counter count(d);
  if (tuples) {
    for (const Tabment& x : first.tuple())
      if (count(x) != 1) return false;
  } else if (count(first) != 1) {
    return false;
  }
  Limit_check limits;
  if (cells != nullptr && cells->columns == m) {
    // A decimal measured just before in its column (rows in order hold
    // runs of equal ones) widens nothing more.
    std::vector<same_decimal> last(m);
    const auto measure_run = [&](const std::vector<const value*>& v) {
      for (size_t i = 0; i < v.size(); i += m) {
        limits.steps(m);
        for (size_t k = 0; k < m; ++k) {
          if (last[k].again(*v[i + k])) continue;
          measure(ct, static_cast<int64_t>(k) + 1, nullptr, *v[i + k]);
        }
      }
    };
    if (cells->walk) cells->walk(measure_run);
    else measure_run(cells->values);
    return true;
  }
  const auto row = [&ct, &limits, m](const Tabment& e) {
    limits.steps(m);
    if (e.kind() != tbt_kind::Tuple_t) {
      measure(ct, 1, nullptr, value_of(e));
      return;
    }
    int64_t col = 1;
    for (const Tabment& x : e.tuple()) measure(ct, col++, nullptr, value_of(x));
  };
  Types_util::tabc_iter_rows(row, c);
  return true;
}

}  // namespace

void check_column_count(const std::vector<std::string>& names, bool tabh) {
  if (static_cast<int64_t>(names.size()) <= max_columns) return;
  throw Fehler("Tabelle hat mehr als " + std::to_string(max_columns) + " Spalten (Spalte " +
               std::to_string(max_columns + 1) + ": " + names[static_cast<size_t>(max_columns)] + "), mehr als die Form " +
               (tabh ? "tabh" : "tab") + " tragen kann");
}

void check_column_count(const Tabment& t, bool tabh) {
  check_column_count(Scheme_util::names_s(Tab_tree::type_t(Tab_oper::untag01_t(t))), tabh);
}

namespace {

// What the column table of a table is worked out of: the table without its
// grouping tags, its scheme, column names and rules, and the numbered scheme.
struct colu_start {
  Tabment t1;
  scheme s;
  std::vector<std::string> names;
  dtd d;
  scheme cs;
};

// The table's names and rules, and the column table emptied and sized for
// its columns (nothing measured yet).
colu_start start_colu_tab(colu_table& ct, bool tabh, const Tabment& t, const text_choices& how) {
  colu_start st;
  st.t1 = Tab_oper::untag01_t(t);
  st.s = Tab_tree::type_t(st.t1);
  st.names = Scheme_util::names_s(st.s);
  // The columns are counted before the rules are worked out, which takes
  // long for very many names.
  check_column_count(st.names, tabh);
  st.d = Scheme_util::dtd_t(st.t1, false);
  st.cs = Tab_oper::colu_scheme1(1, st.s);
  const scheme& s = st.s;
  const std::vector<std::string>& names = st.names;
  ct = colu_table{};
  ct.how = how;
  ct.names = names;
  ct.tabh = tabh;
  ct.colu_anz = static_cast<int64_t>(names.size());
  ct.hl_anz = Scheme_util::anz_hl(s);
  const auto n = static_cast<size_t>(ct.colu_anz + 1);
  ct.value_width.assign(n, {0, 0});
  ct.max_tail.assign(n, 0);
  ct.colu_width.assign(n, 0);
  ct.colu_begin.assign(n, 0);
  ct.name_width.assign(n, 0);
  ct.hl_begin.assign(static_cast<size_t>(ct.hl_anz + 1), 0);
  ct.hl_width.assign(static_cast<size_t>(ct.hl_anz + 1), 0);
  // The key columns of the rows as the reader finds them in the header line
  // of s; only the quoting of the meta mode "normal" asks for them.
  if (how.quotes == quoting::where_lost) ct.key_column = Tab2tbt::text::key_columns(s);
  return st;
}

// The columns' widths and places, and the header's segments, from the
// widths measured.
void finish_colu_tab(colu_table& ct, const colu_start& st) {
  const scheme& s = st.s;
  const std::vector<std::string>& names = st.names;
  set_arrays(ct, st.cs);
  int64_t j = 1;
  for (int64_t i = 1; i <= ct.colu_anz; ++i) {
    at(ct.hl_width, j) += at(ct.colu_width, i);
    // Names repeated at several levels can make the pairwise test split
    // more often than the scheme has segments; the last segment then takes
    // the remaining columns.
    if (i < ct.colu_anz && j < ct.hl_anz &&
        !Scheme_util::twins_s(names[static_cast<size_t>(i - 1)], names[static_cast<size_t>(i)], s))
      ++j;
  }
  int64_t sum = 0;
  for (int64_t k = 1; k <= ct.hl_anz; ++k) {
    at(ct.hl_begin, k) = sum;
    sum += at(ct.hl_width, k);
  }
}

}  // namespace

Tabment colu_tab(colu_table& ct, bool tabh, const Tabment& t, const text_choices& how, bool measure_only,
                 const Tabment* rows, const value_cells* cells) {
  const colu_start st = start_colu_tab(ct, tabh, t, how);
  const Tabment& t1 = st.t1;
  const dtd& d = st.d;
  // The column walk looks up the rules of d name by name.
  const Scheme_util::Indexed_dtd indexed(d);
  Tabment r;
  if (measure_only) {
    if (!rows || !measure_value_rows(ct, tabh, d, *rows, cells)) {
      Walk w{ct, tabh, d, column_counter(d), 0, true, {}, {}};
      walk(w, 1, nullptr, rows ? *rows : t1, 0);
    }
  } else {
    // Measured in one round; again in rounds where the order of the cells
    // tells (Walk::one_round).
    const colu_table fresh = ct;
    Walk w{ct, tabh, d, column_counter(d), 0, false, {}, {}};
    w.one_round = true;
    Tabment tagged = walk(w, 1, nullptr, t1, 0);
    bool normal = w.normal;
    bool leaves = w.leaves;
    if (w.in_rounds) {
      ct = fresh;
      Walk again{ct, tabh, d, column_counter(d), 0, false, {}, {}};
      tagged = walk(again, 1, nullptr, t1, 0);
      normal = again.normal;
      leaves = again.leaves;
    }
    // What the walk built in the normal form is normal already.
    r = normal ? tagged : Tab_oper::norm_t(tagged);
    if (normal && leaves) ct.leaves_held_by = r;
  }
  finish_colu_tab(ct, st);
  return r;
}

// ------------------------------------ rows beside a collection of rows

namespace {

// A value, or a value under one tag that is neither a number-format tag nor
// TABMENT: one column of its own, written without a format.
const value* plain_cell(const Tabment& x) {
  if (x.kind() == tbt_kind::El_tab) return &x.el();
  if (x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab) return nullptr;
  const std::string& n = x.tag_name();
  if (Types_util::is_format_tag(n) || n == "TABMENT") return nullptr;
  return &x.tag_tbt().el();
}

// The name over a cell (null for a bare value), for comparing the cells of
// a column with those of the first row.
const std::string* cell_name(const Tabment& x) { return x.kind() == tbt_kind::Tag0 ? &x.tag_name() : nullptr; }

// The value of x where x is a cell of the column whose first row's cell has
// the name `name` (null: a bare value), that cell a plain_cell: as
// plain_cell (x) where x has that name (or is bare as it), else null. A tag
// of that name is no number-format tag nor TABMENT, as the first row's was
// not.
const value* cell_as(const Tabment& x, const std::string* name) {
  if (x.kind() == tbt_kind::El_tab) return name == nullptr ? &x.el() : nullptr;
  if (name == nullptr || x.kind() != tbt_kind::Tag0 || x.tag_tbt().kind() != tbt_kind::El_tab) return nullptr;
  const std::string& n = x.tag_name();
  return &n == name || n == *name ? &x.tag_tbt().el() : nullptr;
}

// Contents whose elements the writer's cursors and the column walk meet in
// one order, the order tabc_iter walks them: no tree of a minus symbol, no
// tree made on first use.
bool walked_in_order(collsym sym, const tabc& c) {
  if (sym == Set_minus || sym == Bag_minus || sym == List_minus || sym == S1) return false;
  if (c.kind() != tabc_kind::Tree_c) return true;
  if (c.tree_unmade()) return false;
  const collsym cs = c.tree().cs;
  return cs != Set_minus && cs != Bag_minus && cs != List_minus;
}

// Whether contents c hold a single element.
bool one_element(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::One_c: return true;
    case tabc_kind::List_c: return c.list_count() == 1;
    case tabc_kind::Tree_c: return c.tree_count() == 1;
    default: return false;
  }
}

// The form of the first row of such rows: keys single values, then one
// collection of rows of single values (`inner` values each: 1 is a value
// alone), none written into one cell; or, where the rows are a single
// collection of such rows, no keys (the row is that collection).
struct nested_form {
  size_t keys = 0;
  size_t inner = 0;
  bool inner_tuples = false;
  std::vector<const std::string*> names;  // per column, the first row's
};

std::optional<nested_form> nested_form_of(const Tabment& t1, bool tabh) {
  if (t1.kind() != tbt_kind::Coll_t || is_horizontal(tabh, t1.coll_scheme())) return std::nullopt;
  const tabc& c = t1.coll_contents();
  if (c.kind() == tabc_kind::Empty_c || !walked_in_order(t1.coll_sym(), c) ||
      !Tab_oper::detail::keeps_form(t1.coll_sym(), c))
    return std::nullopt;
  const scheme_kind rows_kind = t1.coll_scheme().kind();
  if (rows_kind != scheme_kind::Tuple_s && rows_kind != scheme_kind::Coll_s) return std::nullopt;
  const Tabment first = first_row(c);
  nested_form f;
  // A collection of one collection of rows: no keys beside its rows.
  const bool alone = first.kind() == tbt_kind::Coll_t && rows_kind == scheme_kind::Coll_s && one_element(c);
  if (!alone && (rows_kind != scheme_kind::Tuple_s || first.kind() != tbt_kind::Tuple_t || first.tuple().size() < 2))
    return std::nullopt;
  if (!alone) {
    const auto& parts = first.tuple();
    f.keys = parts.size() - 1;
    for (size_t k = 0; k < f.keys; ++k) {
      if (plain_cell(parts[k]) == nullptr) return std::nullopt;
      f.names.push_back(cell_name(parts[k]));
    }
  }
  const Tabment& in = alone ? first : first.tuple().back();
  if (in.kind() != tbt_kind::Coll_t || is_horizontal(tabh, in.coll_scheme())) return std::nullopt;
  const tabc& ic = in.coll_contents();
  if (ic.kind() == tabc_kind::Empty_c) return std::nullopt;
  const Tabment row = first_row(ic);
  f.inner_tuples = row.kind() == tbt_kind::Tuple_t;
  if (f.inner_tuples) {
    if (row.tuple().size() < 2) return std::nullopt;
    for (const Tabment& x : row.tuple()) {
      if (plain_cell(x) == nullptr) return std::nullopt;
      f.names.push_back(cell_name(x));
    }
  } else {
    if (plain_cell(row) == nullptr) return std::nullopt;
    f.names.push_back(cell_name(row));
  }
  f.inner = f.names.size() - f.keys;
  return f;
}

// The values of an inner row of the form, appended; false where it has
// another form.
bool inner_cells(const nested_form& f, const Tabment& e, std::vector<const value*>& out) {
  if (!f.inner_tuples) {
    const value* v = cell_as(e, f.names[f.keys]);
    if (v == nullptr) return false;
    out.push_back(v);
    return true;
  }
  if (e.kind() != tbt_kind::Tuple_t || e.tuple().size() != f.inner) return false;
  const Tabment* xs = e.tuple().data();
  const std::string* const* names = f.names.data() + f.keys;
  for (size_t j = 0; j < f.inner; ++j) {
    const value* v = cell_as(xs[j], names[j]);
    if (v == nullptr) return false;
    out.push_back(v);
  }
  return true;
}

// Whether the values a come before the values b (n each) in an order that
// every walk keeps: compared one by one, each pair of one kind whose values
// are in a total order (integers, texts, words, ratios, decimals other than
// NaN), the first pair that differs deciding. The column walk builds the
// trees of the tagged table anew by inserting each row: where every row
// comes after the one before so, the new tree holds them in this order, as
// the tree they come from does.
bool ascends(const value* const* a, const value* const* b, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const value_kind t = a[k]->kind();
    if (t != b[k]->kind()) return false;
    switch (t) {
      case value_kind::Int_v:
      case value_kind::String_v:
      case value_kind::Stringi_v:
      case value_kind::Ratio_v:
        break;
      case value_kind::Float_v:
        if (std::isnan(a[k]->as_float()) || std::isnan(b[k]->as_float())) return false;
        break;
      default:
        return false;
    }
    const int c = Cmp_tab::cmp_value(*a[k], *b[k]);
    if (c != 0) return c < 0;
  }
  return false;
}

// Whether the rows of the inner collection in are known to pass ascends
// one after the other without a look at them: their builder ordered them
// strictly by the Tabment order and knows them as rows of single values,
// each column of one kind in every row, and the first row's kinds are
// among those ascends compares (no decimal, which might be NaN). The
// Tabment order compares such rows value by value, as ascends does.
bool known_to_ascend(const nested_form& f, const Tabment& in) {
  if (in.coll_sym() != Set || !in.coll_knows(coll_facts::ascending) || !in.coll_knows(coll_facts::value_rows))
    return false;
  const tabc& ic = in.coll_contents();
  if (ic.kind() != tabc_kind::Tree_c || ic.tree_unmade() || ic.tree().cs != Set) return false;
  std::vector<const value*> first;
  if (!inner_cells(f, first_row(ic), first)) return false;
  return std::all_of(first.begin(), first.end(), [](const value* v) {
    const value_kind k = v->kind();
    return k == value_kind::Int_v || k == value_kind::String_v || k == value_kind::Stringi_v ||
           k == value_kind::Ratio_v;
  });
}

// The text a shown key leaves in the lines below it.
const value& blank_text() {
  static const value b = String_v(" ");
  return b;
}

}  // namespace

std::optional<nested_rows> nested_rows_plan(const Tabment& t, bool tabh) {
  const Tabment t1 = Tab_oper::untag01_t(t);
  if (!nested_form_of(t1, tabh)) return std::nullopt;
  nested_rows r;
  r.table = &t;
  return r;
}

bool colu_tab_nested(colu_table& ct, bool tabh, nested_rows& plan, const text_choices& how) {
  const colu_start st = start_colu_tab(ct, tabh, *plan.table, how);
  const std::optional<nested_form> form = nested_form_of(st.t1, tabh);
  if (!form) return false;
  const nested_form& f = *form;
  const size_t m = f.keys + f.inner;
  if (static_cast<int64_t>(m) != ct.colu_anz) return false;
  // Each part one column, as the walk counts them; the numbered schemes of
  // the rows and of the inner rows as the walk numbers them, in the normal
  // form (the walk's tagged table is then not normalised anew).
  const tabc& c = st.t1.coll_contents();
  const Tabment first = first_row(c);
  column_counter count(st.d);
  for (size_t k = 0; k < f.keys; ++k)
    if (count(first.tuple()[k]) != 1) return false;
  const bool alone = f.keys == 0;
  const Tabment& in0 = alone ? first : first.tuple().back();
  if (count(in0) != static_cast<int64_t>(f.inner)) return false;
  {
    const Scheme_util::Indexed_dtd indexed(st.d);
    const auto numbered_normal = [&](int64_t i, const scheme& s) {
      const scheme es = Tab_oper::colu_scheme1(i, Scheme_util::replace2_s(s, st.d));
      return Scheme_util::normal_s(es).node() == es.node();
    };
    if (!numbered_normal(1, st.t1.coll_scheme()) ||
        !numbered_normal(static_cast<int64_t>(f.keys) + 1, in0.coll_scheme()))
      return false;
  }
  // One walk over the rows checks their form and gathers their cells: per
  // row its keys, then the cells of its inner rows; per column the kinds of
  // its values (decimals and ratios, or other values: the widths of a
  // column of one of the two do not depend on the order they are met in).
  // A row of more than one line is written on while its keys stand blank:
  // the writer's cursors keep it first among the rows left only where the
  // blank comes before the next row's first key.
  std::vector<const value*> cells;
  std::vector<size_t> lines;  // per row, its inner rows
  std::vector<uint8_t> met(m, 0);
  bool ok = true;
  bool wait_first = false;
  bool have_before = false;
  size_t keys_before = 0;  // where the keys of the row before stand in cells
  const void* normal_empty = nullptr;  // the scheme of an empty inner collection found normal
  Limit_check limits;
  const scheme& inner_scheme = in0.coll_scheme();
  const collsym inner_sym = in0.coll_sym();
  // A list's rows are written in order whatever they hold.
  const bool tree = c.kind() == tabc_kind::Tree_c;
  const auto row = [&](const Tabment& e) {
    if (!ok) return;
    limits.steps(m);
    if (alone ? e.kind() != tbt_kind::Coll_t : e.kind() != tbt_kind::Tuple_t || e.tuple().size() != f.keys + 1) {
      ok = false;
      return;
    }
    const Tabment* xs = alone ? &e : e.tuple().data();
    for (size_t k = 0; k < f.keys; ++k) {
      const value* v = cell_as(xs[k], f.names[k]);
      if (v == nullptr) {
        ok = false;
        return;
      }
      cells.push_back(v);
    }
    if (wait_first) {
      wait_first = false;
      if (Cmp_tab::cmp_value(blank_text(), *cells[cells.size() - f.keys]) >= 0) {
        ok = false;
        return;
      }
    }
    if (tree) {
      const size_t at = cells.size() - f.keys;
      if (have_before && !ascends(cells.data() + keys_before, cells.data() + at, f.keys)) {
        ok = false;
        return;
      }
      have_before = true;
      keys_before = at;
    }
    const Tabment& in = xs[f.keys];
    if (in.kind() != tbt_kind::Coll_t || in.coll_sym() != inner_sym ||
        (in.coll_scheme().node() != inner_scheme.node() && !generic_equal(in.coll_scheme(), inner_scheme))) {
      ok = false;
      return;
    }
    const tabc& ic = in.coll_contents();
    if (!walked_in_order(inner_sym, ic) || !Tab_oper::detail::keeps_form(inner_sym, ic)) {
      ok = false;
      return;
    }
    // The walk keeps an empty collection as it is, in the normal form where
    // its scheme is.
    if (ic.kind() == tabc_kind::Empty_c && in.coll_scheme().node() != normal_empty &&
        (ok = Scheme_util::normal_s(in.coll_scheme()).node() == in.coll_scheme().node()))
      normal_empty = in.coll_scheme().node();
    if (!ok) return;
    const size_t before = cells.size();
    const bool inner_tree = ic.kind() == tabc_kind::Tree_c && !known_to_ascend(f, in);
    Types_util::tabc_iter(
        [&](const Tabment& x) {
          if (!ok) return;
          ok = inner_cells(f, x, cells);
          const size_t at = cells.size() - f.inner;
          if (ok && inner_tree && at > before)
            ok = ascends(cells.data() + at - f.inner, cells.data() + at, f.inner);
        },
        ic);
    if (!ok) return;
    const size_t n = (cells.size() - before) / f.inner;
    // Without keys an empty collection leaves no line of its own.
    if (alone && n == 0) {
      ok = false;
      return;
    }
    lines.push_back(n);
    wait_first = tree && n > 1 && !alone;
  };
  Types_util::tabc_iter_rows(row, c);
  if (!ok) return false;
  // The kinds of each column's values.
  {
    size_t at_cell = 0;
    const auto note = [&](size_t col, const value& v) {
      const value_kind k = v.kind();
      if (k == value_kind::Bar) ok = false;
      met[col] |= k == value_kind::Float_v || k == value_kind::Ratio_v ? 1 : 2;
      if (met[col] == 3) ok = false;
    };
    for (const size_t n : lines) {
      for (size_t k = 0; k < f.keys; ++k) note(k, *cells[at_cell++]);
      for (size_t r = 0; r < n; ++r)
        for (size_t j = 0; j < f.inner; ++j) note(f.keys + j, *cells[at_cell++]);
      if (!ok) return false;
    }
  }
  // Measured in the order the walk measures them; whether every text
  // written as it is counts a character a byte is noted on the way.
  bool texts_of_bytes = true;
  {
    size_t at_cell = 0;
    const auto measured = [&](size_t col) {
      const value& v = *cells[at_cell++];
      int64_t chars = -1;
      measure(ct, static_cast<int64_t>(col) + 1, nullptr, v, &chars);
      const value_kind k = v.kind();
      if ((k == value_kind::String_v || k == value_kind::Stringi_v || k == value_kind::Onr_v) && chars >= 0 &&
          static_cast<size_t>(chars) != v.as_text().size())
        texts_of_bytes = false;
    };
    for (const size_t n : lines) {
      limits.steps(m);
      for (size_t k = 0; k < f.keys; ++k) measured(k);
      for (size_t r = 0; r < n; ++r)
        for (size_t j = 0; j < f.inner; ++j) measured(f.keys + j);
    }
  }
  plan.texts_of_bytes = texts_of_bytes;
  finish_colu_tab(ct, st);
  plan.keys = f.keys;
  plan.inner = f.inner;
  plan.cells = std::move(cells);
  plan.lines = std::move(lines);
  return true;
}

void append_nested_rows(std::string& out, colu_table& ct, const nested_rows& r) {
  const size_t keys = r.keys;
  const size_t inner = r.inner;
  const value* const* v = r.cells.data();
  Limit_check limits;
  const auto cell = [&](int64_t col, const value* x) {
    const int64_t gap = at(ct.colu_begin, col) - ct.akt_pos;
    if (gap < 0) Raise::string_make();
    if (gap > 0) out.append(static_cast<size_t>(gap), ' ');
    ct.akt_pos += gap;
    if (x == nullptr) {
      // A key shown already: a blank in the lines below it.
      out += ' ';
      ct.akt_pos += 1;
      return;
    }
    ct.akt_pos += append_value2(out, ct, col, nullptr, *x, r.texts_of_bytes);
  };
  // The room of the lines at once, each as wide as the columns before the
  // last (an ASCII text's characters are its bytes): the text is not copied
  // as it grows. The last column is not filled up to its width, so one long
  // text there counts for a few bytes a line, not for every line.
  if (ct.colu_anz > 0) {
    size_t lines = 0;
    for (const size_t n : r.lines) lines += std::max<size_t>(n, 1);
    const int64_t last = std::min<int64_t>(at(ct.colu_width, ct.colu_anz), 32);
    const int64_t width = at(ct.colu_begin, ct.colu_anz) + last + 1;
    if (width > 0) out.reserve(out.size() + lines * static_cast<size_t>(width));
  }
  bool first = true;
  for (const size_t n : r.lines) {
    const value* const* key = v;
    v += keys;
    const size_t count = std::max<size_t>(n, 1);
    for (size_t line = 0; line < count; ++line) {
      limits.steps(static_cast<size_t>(ct.colu_anz));
      if (!first) out += '\n';
      first = false;
      ct.akt_pos = 0;
      for (size_t k = 0; k < keys; ++k) cell(static_cast<int64_t>(k) + 1, line == 0 ? key[k] : nullptr);
      if (n == 0) continue;
      for (size_t j = 0; j < inner; ++j) cell(static_cast<int64_t>(keys + j) + 1, *v++);
    }
  }
}

// ------------------------------------------------ rows of single values

bool rows_of_single_values(const Tabment& t) { return Types_util::rows_of_single_values(t); }

const Tabment* rows_under_tags(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) {
    const Tabment& in = x->tag_tbt();
    const bool groups = in.kind() == tbt_kind::Coll_t ||
                        (in.kind() == tbt_kind::Tag0 && !Types_util::is_format_tag(in.tag_name()));
    if (!groups) return nullptr;
    x = &in;
  }
  return x->kind() == tbt_kind::Coll_t ? x : nullptr;
}

const Tabment* value_rows_under_tags(const Tabment& t) {
  const Tabment* x = rows_under_tags(t);
  return x != nullptr && rows_of_single_values(*x) ? x : nullptr;
}

namespace {

// A value, or a value under one tag that is not a number-format tag.
bool single_value(const Tabment& x) {
  if (x.kind() == tbt_kind::El_tab) return true;
  return x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab &&
         !Types_util::is_format_tag(x.tag_name());
}

// The form of a column as its first row shows it: bare or under a tag name,
// over a value of one kind (the test of rows_of_single_values).
struct cell_form {
  bool tagged;
  const std::string* name;
  value_kind kind;

  explicit cell_form(const Tabment& x0)
      : tagged(x0.kind() == tbt_kind::Tag0),
        name(tagged ? &x0.tag_name() : nullptr),
        kind(tagged ? x0.tag_tbt().el().kind() : x0.el().kind()) {}

  // The value of x where x is a cell of this form, else null. Tags of one
  // shared name hold the same text, which spares comparing the names.
  const value* fits(const Tabment& x) const {
    if (!tagged) return x.kind() == tbt_kind::El_tab && x.el().kind() == kind ? &x.el() : nullptr;
    if (x.kind() != tbt_kind::Tag0) return nullptr;
    const Tabment& v = x.tag_tbt();
    if (v.kind() != tbt_kind::El_tab || v.el().kind() != kind) return nullptr;
    const std::string& n = x.tag_name();
    return &n == name || n == *name ? &v.el() : nullptr;
  }
};

}  // namespace

std::optional<value_cells> gather_value_rows(const Tabment& t, size_t most) {
  if (t.kind() != tbt_kind::Coll_t || !Fast_ways::on(Fast_ways::way::tab_write_cells)) return std::nullopt;
  const tabc& c = t.coll_contents();
  const collsym sym = t.coll_sym();
  // Only the rows of a tree are worth gathering: the walks over a list
  // read its rows in order, each asked for a few rows ahead.
  if (c.kind() != tabc_kind::Tree_c || sym == Set_minus || sym == Bag_minus) return std::nullopt;
  const Tabment first = first_row(c);
  const bool tuples = first.kind() == tbt_kind::Tuple_t;
  const size_t m = tuples ? first.tuple().size() : 1;
  if (tuples && m < 2) return std::nullopt;
  const auto n = static_cast<size_t>(Cmp_tab::tabc_len(c));
  if (n == 0 || n > most / m) return std::nullopt;
  std::vector<cell_form> forms;
  forms.reserve(m);
  for (size_t k = 0; k < m; ++k) {
    const Tabment& x = tuples ? first.tuple()[k] : first;
    if (!single_value(x)) return std::nullopt;
    forms.emplace_back(x);
  }
  value_cells cells;
  cells.columns = m;
  cells.values.reserve(n * m);
  bool ok = true;
  Limit_check limits;
  const auto row = [&](const Tabment& e) {
    if (!ok) return;
    limits.steps(m);
    if (!tuples) {
      const value* v = forms[0].fits(e);
      ok = v != nullptr;
      cells.values.push_back(v);
      return;
    }
    if (e.kind() != tbt_kind::Tuple_t || e.tuple().size() != m) {
      ok = false;
      return;
    }
    const Tabment* const cols = e.tuple().data();
    for (size_t k = 0; k < m && ok; ++k) {
      const value* v = forms[k].fits(cols[k]);
      ok = v != nullptr;
      cells.values.push_back(v);
    }
  };
  // Where the rows are, first (the walk reads only the tree's nodes); then
  // the rows in that order, the cells of the rows a little ahead asked for
  // early, as the walk over a list of rows does.
  std::vector<const Tabment*> order;
  order.reserve(n);
  Tab_tree::iter([&order](const Tabment& e) { order.push_back(&e); }, c.tree().tree);
  namespace ahead = Types_util::detail;
  constexpr size_t step = ahead::rows_ahead;
  for (size_t i = 0; i < order.size() && ok; ++i) {
    if (i + 4 * step < order.size()) ahead::prefetch_row(*order[i + 4 * step]);
    if (i + 3 * step < order.size()) ahead::prefetch_components(*order[i + 3 * step]);
    if (i + 2 * step < order.size()) ahead::prefetch_cells(*order[i + 2 * step]);
    if (i + step < order.size()) ahead::prefetch_tagged(*order[i + step]);
    row(*order[i]);
  }
  if (!ok) return std::nullopt;
  return cells;
}

void append_value_cells(std::string& out, colu_table& ct, const value_cells& cells) {
  const size_t m = cells.columns;
  const size_t rows = cells.walk ? cells.rows : cells.values.size() / std::max<size_t>(m, 1);
  const int64_t width =
      ct.colu_anz >= 1 ? at(ct.colu_begin, ct.colu_anz) + at(ct.colu_width, ct.colu_anz) : 0;
  out.reserve(out.size() + std::max<size_t>(rows, 1) * static_cast<size_t>(width + 1));
  Limit_check limits;
  // A decimal written just before in its column is written again as it
  // was: the text of its cell, padding and all.
  std::vector<same_decimal> last(m);
  std::vector<std::string> last_text(m);
  std::vector<int64_t> last_width(m, 0);
  bool first = true;
  const auto append_run = [&](const std::vector<const value*>& v) {
    for (size_t i = 0; i < v.size(); i += m) {
      limits.steps(static_cast<size_t>(ct.colu_anz));
      if (!first) out += '\n';
      first = false;
      ct.akt_pos = 0;
      for (size_t k = 0; k < m; ++k) {
        const auto col = static_cast<int64_t>(k) + 1;
        const int64_t gap = at(ct.colu_begin, col) - ct.akt_pos;
        if (gap < 0) Raise::string_make();
        out.append(static_cast<size_t>(gap), ' ');
        ct.akt_pos += gap;
        if (last[k].again(*v[i + k])) {
          out += last_text[k];
          ct.akt_pos += last_width[k];
          continue;
        }
        const size_t from = out.size();
        const int64_t w = append_value2(out, ct, col, nullptr, *v[i + k]);
        ct.akt_pos += w;
        if (v[i + k]->kind() == value_kind::Float_v) {
          last_text[k].assign(out, from, out.size() - from);
          last_width[k] = w;
        }
      }
    }
  };
  if (cells.walk)
    cells.walk(append_run);
  else
    append_run(cells.values);
}

bool contents_keep_form(collsym s, const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c:
    case tabc_kind::One_c:
      return true;
    case tabc_kind::List_c:
      return s != Set && s != Bag;
    case tabc_kind::Tree_c:
      return s != List && s != S1 && s != Any && s != List_minus;
  }
  return true;
}

Tabment first_row(const tabc& c) {
  if (std::optional<Tabment> first = c.lazy_tree_first()) return std::move(*first);
  return Types_util::tabc_first(c);
}

Tabment first_row_only(const Tabment& rows) {
  return Coll_t(rows.coll_sym(), rows.coll_scheme(), One_c(first_row(rows.coll_contents())));
}

dtd dtd_of_value_rows(const Tabment& t, const Tabment& rows, bool no_ftags) {
  std::vector<std::string> tags;
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0 && !Types_util::is_format_tag(x->tag_name())) {
    tags.push_back(x->tag_name());
    x = &x->tag_tbt();
  }
  if (x->node() != rows.node()) return Scheme_util::dtd_t(t, no_ftags);
  // A name met twice in a row may be widened again by every further row,
  // which moves its rule behind the others.
  const Tabment& first = first_row(rows.coll_contents());
  if (first.kind() == tbt_kind::Tuple_t) {
    std::vector<std::string_view> names;
    names.reserve(first.tuple().size());
    for (const Tabment& c : first.tuple())
      if (c.kind() == tbt_kind::Tag0) names.push_back(c.tag_name());
    if (!Scheme_util::all_distinct(names)) return Scheme_util::dtd_t(t, no_ftags);
  }
  Tabment one = first_row_only(rows);
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) one = Tag0(*it, one);
  return Scheme_util::dtd_t(one, no_ftags);
}


// ---------------------------------------------------- cell texts, widths

bool stands_bare(const std::string& s) { return !s.empty() && s != "_" && s[0] != '"' && s.find(' ') == std::string::npos; }

std::string record_value_text(const fmt_opt& fmt, const value& v, bool exact_decimals) {
  const bool texty = v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v;
  if (!texty) {
    const std::string s = text_of(fmt, v, exact_decimals);
    return Value_util::string_of_value(v).find(' ') != std::string::npos ? "\"" + s + "\"" : s;
  }
  const std::string& s = v.as_text();
  if (stands_bare(s)) return s;
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void append_record_value(std::string& out, const value& v, bool exact_decimals) {
  switch (v.kind()) {
    case value_kind::String_v:
    case value_kind::Stringi_v: {
      const std::string& s = v.as_text();
      if (stands_bare(s)) {
        out += s;
        return;
      }
      // In double quotes, each of its own doubled, appended in place.
      out += '"';
      for (const char c : s) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
      return;
    }
    case value_kind::Int_v:
      append_plain_int(out, v.as_int());
      return;
    default:
      break;
  }
  out += record_value_text(nullptr, v, exact_decimals);
}

std::string value_text(const fmt_opt& fmt, const value& v, bool exact_decimals) {
  if (!fmt && exact_decimals && v.kind() == value_kind::Float_v) return Value_util::str_of_f_shortest(v.as_float());
  return Types_util::get_string_by_fmt_opt(fmt.get(), v);
}

void append_plain_text(std::string& out, const value& v) {
  switch (v.kind()) {
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      out += v.as_text();
      return;
    case value_kind::Int_v:
      append_plain_int(out, v.as_int());
      return;
    default:
      out += text_of(nullptr, v, false);
  }
}

int64_t append_value2(std::string& out, const colu_table& ct, int64_t col, const fmt_opt& fmt, const value& v,
                      bool bytes_are_chars) {
  if (quoted_in_cell(ct, col, v)) {
    const std::string q = quoted_text(v.as_text());
    out += q;
    return ulen(q);
  }
  if (!fmt) {
    // Texts and integers without format tags, written without a copy of
    // their text: the same cells as below.
    switch (v.kind()) {
      case value_kind::String_v:
      case value_kind::Stringi_v:
      case value_kind::Onr_v:
        out += v.as_text();
        return bytes_are_chars ? static_cast<int64_t>(v.as_text().size()) : ulen(v.as_text());
      case value_kind::Int_v: {
        int64_t n = 0;
        if (Strint::inline_value(v.as_int(), n)) {
          char digits[24];
          const auto r = std::to_chars(digits, digits + sizeof digits, n);
          const auto len = static_cast<int64_t>(r.ptr - digits);
          const int64_t pad = at(ct.value_width, col).first - len;
          if (pad < 0) Raise::string_make();
          out.append(static_cast<size_t>(pad), ' ');
          out.append(digits, static_cast<size_t>(len));
          return pad + len;
        }
        std::string s;
        append_plain_int(s, v.as_int());
        const int64_t pad = at(ct.value_width, col).first - static_cast<int64_t>(s.size());
        if (pad < 0) Raise::string_make();
        out.append(static_cast<size_t>(pad), ' ');
        out += s;
        return pad + static_cast<int64_t>(s.size());
      }
      case value_kind::Float_v: {
        // A kept text written in place (ASCII: its characters are its bytes).
        const std::string_view k = ct.decimals.find(bits_of(v.as_float()), ct.how.exact_decimals);
        if (k.empty()) break;
        const size_t dot = k.find('.');
        const auto len = static_cast<int64_t>(k.size());
        const int64_t pad =
            at(ct.value_width, col).first - (dot == std::string_view::npos ? len : static_cast<int64_t>(dot)) - 1;
        if (pad < 0) Raise::string_make();
        out.append(static_cast<size_t>(pad), ' ');
        out.append(k);
        return pad + len;
      }
      default:
        break;
    }
  }
  const std::string s =
      !fmt && v.kind() == value_kind::Float_v ? decimal_text(ct, v) : text_of(fmt, v, ct.how.exact_decimals);
  const int64_t lead = at(ct.value_width, col).first;
  int64_t pad = 0;
  if (v.kind() == value_kind::Int_v) {
    pad = lead - ulen(s);
  } else if (v.kind() == value_kind::Float_v || v.kind() == value_kind::Ratio_v) {
    const int64_t k0 = find_byte(s, v.kind() == value_kind::Float_v ? '.' : '/');
    pad = lead - (k0 < 0 ? ulen(s) : k0) - 1;
  }
  if (pad < 0) Raise::string_make();
  out.append(static_cast<size_t>(pad), ' ');
  out += s;
  return pad + ulen(s);
}

std::string string_of_value2(const colu_table& ct, int64_t col, const fmt_opt& fmt,
                             const value& v) {
  std::string out;
  append_value2(out, ct, col, fmt, v);
  return out;
}

int64_t length_v2(const colu_table& ct, int64_t col, const fmt_opt& fmt, const value& v) {
  return ulen(string_of_value2(ct, col, fmt, v));
}

int64_t length_int(const fmt_opt& fmt, const value& n) {
  if (!fmt && n.kind() == value_kind::Int_v) return plain_int_length(n.as_int());
  return ulen(text_of(fmt, n, false));
}

int64_t length_float1(const fmt_opt& fmt, const value& f) { return lead_at(text_of(fmt, f, false), '.'); }

int64_t length_float2(const fmt_opt& fmt, const value& f) {
  const std::string s = text_of(fmt, f, false);
  if (find_byte(s, '.') < 0) return 1;
  return ulen(s) - lead_at(s, '.');
}

int64_t length_ratio1(const fmt_opt& fmt, const value& r) {
  return ulen(text_of(fmt, Int_v(r.as_ratio().num), false)) + 1;
}

int64_t length_ratio2(const fmt_opt& fmt, const value& r) {
  return ulen(text_of(fmt, Int_v(r.as_ratio().den), false));
}

int64_t length_v(const fmt_opt& fmt, const value& v) {
  switch (v.kind()) {
    case value_kind::Bar:
      return 1;
    case value_kind::Bool_v:
      return 2;
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      return ulen(v.as_text());
    default:
      return static_cast<int64_t>(text_of(fmt, v, false).size());
  }
}

width_pair max2(const width_pair& a, const width_pair& b) {
  return {std::max(a.first, b.first), std::max(a.second, b.second)};
}

width_pair max2s(const std::string&, const tabc& c) {
  width_pair w{0, 0};
  Types_util::tabc_iter(
      [&](const Tabment& e) {
        if (e.kind() != tbt_kind::El_tab) throw Fehler("max2s");
        const value& v = e.el();
        if (v.kind() == value_kind::Float_v) {
          w = max2(w, {length_float1(nullptr, v), length_float2(nullptr, v)});
        } else if (v.kind() == value_kind::Ratio_v) {
          w = max2(w, {length_ratio1(nullptr, v), length_ratio2(nullptr, v)});
        } else {
          const int64_t n = length_v(nullptr, v);
          w = {n > w.first ? n : w.first, 0};
        }
      },
      c);
  return w;
}

std::string format_string_of_tbt(const Tabment& t, bool exact_decimals) {
  return format_h(nullptr, t, exact_decimals, 0);
}

std::string horizontal_element(const Tabment& e, const text_choices& how) {
  const Tabment* x = &e;
  while (x->kind() == tbt_kind::Tag0 && !Types_util::is_format_tag(x->tag_name())) x = &x->tag_tbt();
  if (x->kind() == tbt_kind::El_tab && quoted_in_horizontal_cell(how.quotes, x->el())) {
    // In a file, an empty word among the words stays a word.
    return quoted_text(x->el().as_text());
  }
  // A decimal as every other cell writes it: in a file, every digit.
  if (x->kind() == tbt_kind::El_tab && x->el().kind() == value_kind::Float_v)
    return text_of(nullptr, x->el(), how.exact_decimals);
  if (x->kind() == tbt_kind::El_tab && x->el().kind() == value_kind::String_v) {
    const std::string& s = x->el().as_text();
    if (s.find_first_of(" \t") != std::string::npos || (!s.empty() && s[0] == '"')) {
      // The cell's words are cut at blanks when it is read: a text with
      // blanks or tabs (or one that starts with a double quote) is quoted,
      // its double quotes doubled; line ends become '_' as in a word.
      std::string out = "\"";
      for (const char c : s) {
        if (c == '"') out += '"';
        out += c == '\n' ? '_' : c;
      }
      return out + "\"";
    }
  }
  return format_string_of_tbt(Tab_oper::wort_t(e), how.exact_decimals);
}

std::string tupel(const Tabment& t, const fmt_opt& fmt, bool exact_decimals) {
  return tupel_h(t, fmt, exact_decimals, 0);
}

bool more_rows(bool tabh, const Tabment& t) { return more_rows_h(tabh, t, 0); }

std::string tbt2string(const Tabment& t) {
  const Tabment* p = &t;
  for (int depth = 0; p->kind() == tbt_kind::Tag0; ++depth) {
    check_depth(depth, "tbt2string");
    p = &p->tag_tbt();
  }
  if (p->kind() == tbt_kind::El_tab) return Value_util::string_of_value(p->el());
  if (p->kind() == tbt_kind::Empty_t) return "";
  throw Fehler("tbt2string *");
}

std::string string_begin(const std::string& s, char c) {
  const auto p = s.find(c);
  if (p == std::string::npos) throw Velk::Not_found();
  return s.substr(0, p);
}

std::string string_rest(const std::string& s) {
  const auto p = s.find('~');
  if (p == std::string::npos) throw Velk::Not_found();
  return p + 3 <= s.size() ? s.substr(p + 3) : "";
}

std::string spaces(int64_t n) { return std::string(static_cast<size_t>(std::max<int64_t>(n, 0)), ' '); }

}  // namespace Tabment2table
