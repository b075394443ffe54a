// Writer of the "csv" form.
//
// The rows come from two passes over the Tabment: every leaf value gets
// its column (the elements of a collection all start at the collection's
// column, tuple components stand side by side), and every cell its row: the
// components of a tuple all begin on its first row, the elements of a
// collection follow each other downwards, each on the rows after those of
// the element before it, so that a record's values stand on its first row
// whatever rows its inner collections take. The cells are then laid out as
// lines, skipped columns as empty cells.
#include "io/csv/tabment2table_csv.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "io/xml/maketbt.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/read_names.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/run_limits.hpp"
#include "io/text/tab_columns.hpp"
#include "io/text/tab_meta.hpp"

namespace Tabment2table {

using namespace Types;

namespace {

// ------------------------------------------------------------ header line

// `inner_parens`: an inner collection of tuples is put in parentheses too,
// so that the header reads back ("K,;(X,;Yl l),;(Z,;W m) l"); without,
// only the root collection is.
std::string header_text(const scheme& s, const scheme& root, int depth, bool inner_parens = false) {
  check_depth(depth, "csvstring_of_scheme");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return "";
    case scheme_kind::Inj:
      return s.inj_name();
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      const std::string sym = Scheme_util::string_of_coll_sym(s.coll_sym());
      if (e.kind() == scheme_kind::Inj) return e.inj_name() + sym;
      const std::string inner = header_text(e, root, depth + 1, inner_parens) + " " + sym;
      return inner_parens || Types_util::equal_s(s, root) ? "(" + inner + ")" : inner;
    }
    case scheme_kind::Tuple_s: {
      std::string out;
      for (size_t k = 0; k < s.schemes().size(); ++k) {
        if (k > 0) out += ",;";
        out += header_text(s.schemes()[k], root, depth + 1, inner_parens);
      }
      return out;
    }
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      throw Fehler("csv nicht definiert: die Form csv hat keine Spalte fuer Werte verschiedener Typen (Teil " +
                   Scheme_util::string_of_scheme(root) + ")");
    case scheme_kind::Alternate_s:
      break;
  }
  throw Fehler("csv nicht definiert: die Form csv hat keine Spalten fuer Alternativen (Teil " +
               Scheme_util::string_of_scheme(root) + ")");
}

// ---------------------------------------------------- the scheme expanded

bool is_leaf_rule(const scheme& r) {
  return r.kind() == scheme_kind::Mixe_s || r.kind() == scheme_kind::Mix_s ||
         (r.kind() == scheme_kind::Inj && (Value_util::is_value_name(r.inj_name()) || r.inj_name() == "MIXE"));
}

// Whether the rule r of the tag n is that of a tag named by a type (TEXT,
// MIXE, TABMENT, ...), not the type itself.
bool names_a_type(const std::string& n, const scheme& r) {
  if (!Read_names::is_reserved(n)) return false;
  return r.kind() != scheme_kind::Inj || r.inj_name() != n;
}

// The scheme with the names of structures replaced by their rules, so that
// the header shows the nesting of the columns: names of values stay (they
// name the columns); a name met again on its own path stays too. A name of
// a collection of values without a name of their own (KINDER ! WORTl) names
// its values instead (KINDERl), so that the header keeps the name.
scheme expanded(const scheme& s, const Scheme_util::Rule_index& d, std::vector<std::string>& path, int depth) {
  check_depth(depth, "csvstring_of_scheme");
  switch (s.kind()) {
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      if (const scheme* r = d.find(n); r != nullptr && names_a_type(n, *r)) {
        // A tag named by a type is written as a reader of files names it
        // (TEXT_): as it is, the header would say a value of that type.
        return Inj(Read_names::outside_name(n, [&](std::string_view m) { return d.find(std::string(m)) != nullptr; }));
      }
      if (Value_util::is_value_name(n) || std::find(path.begin(), path.end(), n) != path.end()) return s;
      const scheme* r = d.find(n);
      if (r == nullptr || r->kind() == scheme_kind::Empty_s || is_leaf_rule(*r)) return s;
      if (r->kind() == scheme_kind::Coll_s && r->coll_elem().kind() == scheme_kind::Inj &&
          Value_util::is_value_name(r->coll_elem().inj_name()))
        return Coll_s(r->coll_sym(), s);
      path.push_back(n);
      scheme e = expanded(*r, d, path, depth + 1);
      path.pop_back();
      return e;
    }
    case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), expanded(s.coll_elem(), d, path, depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) {
        scheme e = expanded(c, d, path, depth + 1);
        if (e.kind() == scheme_kind::Tuple_s) {
          for (const scheme& x : e.schemes()) l.push_back(x);
        } else {
          l.push_back(std::move(e));
        }
      }
      return Tuple_s(std::move(l));
    }
    default: return s;
  }
}

scheme expanded_root(const dtd& d) {
  if (d.empty()) return Empty_s;
  std::vector<std::string> path;
  const Scheme_util::Rule_index index(d);
  return expanded(d.front().second, index, path, 0);
}

bool holds_coll(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Coll_s: return s.coll_sym() != S1 || holds_coll(s.coll_elem());
    case scheme_kind::Tuple_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(), [](const scheme& c) { return holds_coll(c); });
    default: return false;
  }
}

// Whether a part has a column outside its inner collections.
bool has_own_column(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Coll_s: return s.coll_sym() == S1 && has_own_column(s.coll_elem());
    case scheme_kind::Tuple_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(), [](const scheme& c) { return has_own_column(c); });
    case scheme_kind::Empty_s: return false;
    default: return true;
  }
}

// The rows of a collection whose elements have rows of their own but no
// column of their own show no border between the elements: such a table is
// refused where its answer is meant to be read back.
void refuse_unreadable(const scheme& s, const scheme& root, int depth) {
  check_depth(depth, "csvstring_of_scheme");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      if (s.coll_sym() != S1 && holds_coll(s.coll_elem()) && !has_own_column(s.coll_elem()))
        throw Fehler("csv nicht definiert: die Form csv kann eine Kollektion von Kollektionen nicht tragen (Teil " +
                     Scheme_util::string_of_scheme(root) + ")");
      refuse_unreadable(s.coll_elem(), root, depth + 1);
      return;
    case scheme_kind::Tuple_s:
      for (const scheme& c : s.schemes()) refuse_unreadable(c, root, depth + 1);
      return;
    default: return;
  }
}

// A name that holds parts of different shapes (its rule is MIX: a
// structure here, a value or another structure there) has no one set of
// columns: its rows could not be read back, so such a table is refused.
void refuse_mixed_names(const dtd& d) {
  for (const rule& r : d)
    if (r.second.kind() == scheme_kind::Mix_s)
      throw Fehler("csv nicht definiert: die Form csv hat keine Spalten fuer einen Namen, der Teile verschiedener "
                   "Form haelt (Teil " + r.first + ")");
}

// --------------------------------------------------------- numbering pass

scheme numbered_scheme(int64_t n, const scheme& s, const dtd& d) {
  return Tab_oper::colu_scheme1(n, Scheme_util::replace2_s(s, d));
}

// The columns of a part of the Tabment: one per leaf name of its expanded
// scheme, where a name whose rule names nothing is one column (a named list
// of nothing). A collection of nothing without a name over it takes one
// column as well, so that every collection of nothing has its column,
// always empty, and the reader finds the columns after it where they are.
class part_width {
 public:
  explicit part_width(const dtd& d) : d_(d), names_(d) {
    // The rules hold every scheme of the table: without a collection of
    // nothing in them no part has one.
    for (const rule& r : d) nothing_ = nothing_ || Scheme_util::collections_of_nothing(r.second) > 0;
  }

  int64_t operator()(const Tabment& x) {
    const int64_t n = names_(x);
    if (!nothing_) return n;
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return n;
      case tbt_kind::Tag0: {
        const auto it = by_name_.find(x.tag_name());
        if (it != by_name_.end()) return n + it->second;
        const int64_t extra = Scheme_util::collections_of_nothing(Scheme_util::replace2_s(Tab_tree::type_t(x), d_));
        by_name_.emplace(x.tag_name(), extra);
        return n + extra;
      }
      default:
        return n + Scheme_util::collections_of_nothing(Scheme_util::replace2_s(Tab_tree::type_t(x), d_));
    }
  }

 private:
  const dtd& d_;
  column_counter names_;
  bool nothing_ = false;
  std::map<std::string, int64_t> by_name_;
};

// Wraps every leaf value of a Tabment in the tag of its column; see
// content() for the shape of the result.
struct Numbering {
  const dtd& d;
  part_width& width;

  Tabment number(int64_t n, const Tabment& t, int depth) {
    check_depth(depth, "content");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return Empty_t;
      case tbt_kind::El_tab:
        return Tag0(Scheme_util::str_of_int3(n), t);
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> out;
        out.reserve(t.tuple().size());
        int64_t col = n;
        for (const Tabment& c : t.tuple()) {
          out.push_back(number(col, c, depth + 1));
          col += width(c);
        }
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t:
        return collection(n, t, depth);
      case tbt_kind::Alternate_t:
        return alternate(n, t, depth);
      case tbt_kind::Tag0:
        return tag(n, t, depth);
    }
    return Empty_t;
  }

  Tabment collection(int64_t n, const Tabment& t, int depth) {
    const tabc& c = t.coll_contents();
    if (t.coll_scheme().kind() == scheme_kind::Inj && c.kind() == tabc_kind::One_c)
      return number(n, c.one(), depth + 1);
    std::vector<Tabment> elems;
    Types_util::tabc_iter([&](const Tabment& x) { elems.push_back(number(n, x, depth + 1)); }, c);
    return Coll_t(t.coll_sym(), numbered_scheme(n, t.coll_scheme(), d),
                  Types_util::tablist_to_tabcontainer(std::move(elems)));
  }

  // Alternates never reach a cell; they are numbered so that the piece the
  // cell pass refuses shows its columns.
  Tabment alternate(int64_t n, const Tabment& t, int depth) {
    std::vector<scheme> alts;
    int64_t col = n;
    for (const scheme& s : t.alt_schemes()) {
      const scheme e = Scheme_util::replace2_s(s, d);
      alts.push_back(Tab_oper::colu_scheme1(col, e));
      col += static_cast<int64_t>(Scheme_util::names_s(e).size());
    }
    const scheme chosen = Scheme_util::replace2_s(Tab_tree::type_t(t.alt_tbt()), d);
    int64_t from = 0;
    for (const scheme& a : alts)
      if (Types_util::equal_s(Scheme_util::ohnenum(a), chosen)) from = Scheme_util::deepnum(a);
    return Alternate_t(std::move(alts), number(from, t.alt_tbt(), depth + 1));
  }

  Tabment tag(int64_t n, const Tabment& t, int depth) {
    const Tabment& x = t.tag_tbt();
    switch (x.kind()) {
      case tbt_kind::Empty_t:
        return Empty_t;
      case tbt_kind::El_tab:
        return Tag0(Scheme_util::str_of_int3(n), x);
      case tbt_kind::Coll_t:
        if (x.coll_scheme().kind() == scheme_kind::Inj &&
            Value_util::is_value_name(x.coll_scheme().inj_name()))
          return Tag0(Scheme_util::str_of_int3(n), x);
        break;
      case tbt_kind::Tag0:
        if (Types_util::is_format_tag(x.tag_name())) return Tag0(Scheme_util::str_of_int3(n), x);
        break;
      default:
        break;
    }
    return number(n, x, depth + 1);
  }
};

// -------------------------------------------------------------- cell pass

[[noreturn]] void refuse(const Tabment& t, const char* msg) {
  Trace::out_text() << Types_print::pptbt(t) << std::endl;
  throw Fehler(msg);
}

fmt_opt extended(const fmt_opt& f, const std::string& tag) {
  fmt_opt c = f ? std::make_shared<Ftag::format_config>(*f) : nullptr;
  return Types_util::add_ftag_to_format_opt(c, tag);
}

// The column a cell numbered n is written in.
int64_t column_of(int64_t n) { return n; }

// The cell of an absent optional part that marks where a row of the table
// begins when the row has no other value of its own (see Cells::element).
// A text that is this mark is quoted.
constexpr std::string_view absent_mark = "_";

// A cell text that holds the separator, a double quote or a line end, or
// begins or ends with a blank or a tab, is enclosed in double quotes, its
// double quotes doubled, so that the cell reads back whole; so is a text
// that reads as a mark when `quote` is given.
bool holds_a_break(std::string_view s) {
  for (const char c : s)
    if (c == ';' || c == '"' || c == '\n' || c == '\r') return true;
  return false;
}
void put_cell_text(std::string& out, std::string_view s, bool quote = false) {
  const bool blank_end = !s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t');
  if (!quote && !blank_end && !holds_a_break(s)) {
    out += s;
    return;
  }
  out += '"';
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The rows, written as the cells come: every cell names its row (counted
// from 0) and its column; skipped columns are empty cells, a row without
// cells is no line. The cells of one row come left to right, but not every
// row before the next: a value of a record right of an inner collection
// stands on the record's first row, after the rows of the collection's first
// element. The first row still open is written at the end of `out`, the
// later ones wait in `later` until flush_before passes them. Every few
// thousand cells the run's limits are checked.
struct Layout {
  std::string out;
  uint64_t cells = 0;

  void cell(int64_t row, int64_t c, std::string_view text, bool quote = false) {
    if ((++cells & 0xFFF) == 0) Run_limits::safe_point();
    if (row <= first_) {
      append(out, first_prev_, c, text, quote);
      first_started_ = true;
      return;
    }
    const size_t i = static_cast<size_t>(row - first_ - 1);
    while (open_ <= i) {
      if (later_.size() <= open_) later_.emplace_back();
      later_[open_].text.clear();
      later_[open_].prev = 0;
      ++open_;
    }
    append(later_[i].text, later_[i].prev, c, text, quote);
  }
  // A text, a word or an order number: the empty one is written "", for an
  // empty cell is no value (an absent optional part, an empty collection),
  // and a row of empty cells alone no row; so is the text of the mark.
  void text_cell(int64_t row, int64_t c, std::string_view text) {
    cell(row, c, text, text.empty() || text == absent_mark);
  }
  // The rows before `row` are complete: they are written out.
  void flush_before(int64_t row) {
    if (row <= first_) return;
    if (first_started_) out += '\n';
    const size_t passed = static_cast<size_t>(row - first_);
    size_t k = 0;
    for (; k + 1 < passed && k < open_; ++k)
      if (!later_[k].text.empty()) {
        out += later_[k].text;
        out += '\n';
      }
    first_started_ = false;
    first_prev_ = 0;
    if (passed - 1 < open_ && !later_[passed - 1].text.empty()) {
      out += later_[passed - 1].text;
      first_prev_ = later_[passed - 1].prev;
      first_started_ = true;
    }
    const size_t gone = std::min(passed, open_);
    std::rotate(later_.begin(), later_.begin() + static_cast<std::ptrdiff_t>(gone),
                later_.begin() + static_cast<std::ptrdiff_t>(open_));
    open_ -= gone;
    first_ = row;
  }
  // All rows written, each ended by a line end.
  void finish() { flush_before(first_ + static_cast<int64_t>(open_) + 1); }

 private:
  struct line {
    std::string text;
    int64_t prev = 0;  // the column of its last cell
  };
  static void append(std::string& to, int64_t& prev, int64_t c, std::string_view text, bool quote) {
    to.append(static_cast<size_t>(std::max<int64_t>(c - prev - 1, 0)), ';');
    put_cell_text(to, text, quote);
    to += ';';
    prev = c;
  }

  int64_t first_ = 0;  // the first row still open, written at the end of out
  int64_t first_prev_ = 0;
  bool first_started_ = false;
  std::vector<line> later_;  // the rows after it, open_ of them in use
  size_t open_ = 0;
};

// What the numbering makes of a part of the Tabment, without building it:
// every leaf value is wrapped in the tag of its column, tuples keep their
// components side by side (a component starts after the columns of those
// before it), a collection of single values with one element is that
// element, other collections keep their elements at their own column, and
// tags are looked through unless they stand over a value (or over a
// collection of single base values, or over a number-format tag).
struct view {
  enum class kind : uint8_t { None, Cell, Tagged, Tuple, Coll, Alt };
  kind k = kind::None;
  int64_t n = 0;
  const Tabment* t = nullptr;  // Cell: the value; Tagged: what the tag holds; else the part
};

// Gives every cell its row and column, straight into the layout.
struct Cells {
  const dtd& d;
  part_width& width;
  Layout& layout;
  std::string text;  // scratch for one cell
  // The absent optional parts still to be written as absent_mark: the first
  // one of every element of a collection that has no value of its own.
  std::vector<const Tabment*> marked;
  // The first collection met with an element that holds nothing at all
  // (null, an empty tuple): such an element gives no cell and no row, so
  // that the rows cannot tell how many there were, nor of which kind.
  const Tabment* holds_nothing = nullptr;
  // Scratch of rows_of_tuple, one list per depth.
  std::vector<std::unique_ptr<std::vector<view>>> comps_at;

  // Whether a part holds no value and no collection: it writes nothing.
  static bool is_nothing(const Tabment& t, int depth) {
    check_depth(depth, "content");
    switch (t.kind()) {
      case tbt_kind::Empty_t: return true;
      case tbt_kind::Tag0: return is_nothing(t.tag_tbt(), depth + 1);
      case tbt_kind::Tuple_t:
        return std::all_of(t.tuple().begin(), t.tuple().end(),
                           [&](const Tabment& c) { return is_nothing(c, depth + 1); });
      default: return false;
    }
  }

  view of_part(int64_t n, const Tabment& t0, int depth) {
    const Tabment* t = &t0;
    for (;; ++depth) {
      check_depth(depth, "content");
      switch (t->kind()) {
        case tbt_kind::Empty_t:
          return {};
        case tbt_kind::El_tab:
          return {view::kind::Cell, n, t};
        case tbt_kind::Tuple_t:
          return {view::kind::Tuple, n, t};
        case tbt_kind::Alternate_t:
          return {view::kind::Alt, n, t};
        case tbt_kind::Coll_t: {
          const tabc& c = t->coll_contents();
          if (t->coll_scheme().kind() == scheme_kind::Inj && c.kind() == tabc_kind::One_c) {
            if (holds_nothing == nullptr && is_nothing(c.one(), depth + 1)) holds_nothing = t;
            t = &c.one();
            continue;
          }
          return {view::kind::Coll, n, t};
        }
        case tbt_kind::Tag0: {
          const Tabment& x = t->tag_tbt();
          switch (x.kind()) {
            case tbt_kind::Empty_t:
              return {};
            case tbt_kind::El_tab:
              return {view::kind::Cell, n, &x};
            case tbt_kind::Tag0:
              if (Types_util::is_format_tag(x.tag_name())) return {view::kind::Tagged, n, &x};
              break;
            default:
              break;
          }
          t = &x;
          continue;
        }
      }
    }
  }

  // The numbered form of a part, for the console line of a refusal.
  Tabment numbered(const view& v) const {
    part_width w(d);
    Numbering numbering{d, w};
    if (v.k == view::kind::Tagged) return Tag0(Scheme_util::str_of_int3(v.n), *v.t);
    return numbering.number(v.n, *v.t, 0);
  }

  // Writes the part v from row `row` on; the number of rows it takes (0
  // where it writes no cell).
  int64_t of(const view& v, int64_t row, int depth) {
    check_depth(depth, "content");
    switch (v.k) {
      case view::kind::None:
        return 0;
      case view::kind::Cell:
        cell(row, v.n, v.t->el(), nullptr);
        return 1;
      case view::kind::Tagged:
        tagged(row, v, *v.t, nullptr, depth);
        return 1;
      case view::kind::Tuple:
        return rows_of_tuple(v, row, depth);
      case view::kind::Coll:
        if (v.t->coll_contents().kind() == tabc_kind::Empty_c) {
          if (absent_marked(v, row)) return 1;
          // An empty collection of single values shows as an empty cell in
          // its column.
          if (Scheme_util::replace2_s(v.t->coll_scheme(), d).kind() == scheme_kind::Inj) {
            layout.cell(row, column_of(v.n), "");
            return 1;
          }
          return 0;
        }
        return elements(v, row, depth);
      case view::kind::Alt:
        refuse(numbered(v), "content **");
    }
    return 0;
  }

  // The elements of a collection from row `row` on, each on the rows after
  // those of the element before it (the one element of an optional part on
  // the row itself); the number of rows they take. The table's own rows
  // (depth 0) are written out as each is done.
  int64_t elements(const view& v, int64_t row, int depth) {
    const bool rows = v.t->coll_sym() != S1;
    int64_t next = row;
    int64_t height = 0;
    Types_util::tabc_iter(
        [&](const Tabment& x) {
          const int64_t h = element(*v.t, v.n, x, next, rows, depth + 1);
          if (rows) next += h;
          else height = std::max(height, h);
          if (depth == 0) layout.flush_before(next);
        },
        v.t->coll_contents());
    return rows ? next - row : height;
  }

  // An element of a collection (`rows`: of one that is no optional part).
  // A row of a table begins where one of its own values stands (a value
  // outside its inner collections): an element without any, all of its
  // optional parts absent, would join the row before it, or vanish. Its
  // first absent optional part is written as absent_mark instead.
  // The number of rows it takes from `row` on.
  int64_t element(const Tabment& coll, int64_t n, const Tabment& x, int64_t row, bool rows, int depth) {
    if (holds_nothing == nullptr && is_nothing(x, depth)) holds_nothing = &coll;
    if (rows && !has_own_value(x, depth))
      if (const Tabment* a = first_absent(x, depth)) marked.push_back(a);
    return of(of_part(n, x, depth), row, depth);
  }

  // Writes the mark for the absent optional part v when it is the marked one.
  bool absent_marked(const view& v, int64_t row) {
    const auto it = std::find(marked.begin(), marked.end(), v.t);
    if (it == marked.end()) return false;
    marked.erase(it);
    layout.cell(row, column_of(v.n), absent_mark);
    return true;
  }

  // Whether a part holds a value outside its inner collections (optional
  // parts are no such collections; a collection of one value is).
  static bool is_value(const Tabment& t) {
    return t.kind() == tbt_kind::El_tab || (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::El_tab);
  }
  static bool has_own_value(const Tabment& t, int depth) {
    if (is_value(t)) return true;
    if (t.kind() == tbt_kind::Tuple_t && std::any_of(t.tuple().begin(), t.tuple().end(), is_value)) return true;
    check_depth(depth, "content");
    switch (t.kind()) {
      case tbt_kind::Empty_t: return false;
      case tbt_kind::El_tab:
      case tbt_kind::Alternate_t: return true;
      case tbt_kind::Tag0: return has_own_value(t.tag_tbt(), depth + 1);
      case tbt_kind::Tuple_t:
        return std::any_of(t.tuple().begin(), t.tuple().end(),
                           [&](const Tabment& c) { return has_own_value(c, depth + 1); });
      case tbt_kind::Coll_t: {
        if (t.coll_sym() != S1) return false;
        bool any = false;
        Types_util::tabc_iter([&](const Tabment& x) { any = any || has_own_value(x, depth + 1); }, t.coll_contents());
        return any;
      }
    }
    return false;
  }

  // The first absent optional part of a part outside its inner collections,
  // or null; it is the part as of_part finds it.
  static const Tabment* first_absent(const Tabment& t, int depth) {
    check_depth(depth, "content");
    switch (t.kind()) {
      case tbt_kind::Tag0: return first_absent(t.tag_tbt(), depth + 1);
      case tbt_kind::Tuple_t:
        for (const Tabment& c : t.tuple())
          if (const Tabment* a = first_absent(c, depth + 1)) return a;
        return nullptr;
      case tbt_kind::Coll_t: {
        if (t.coll_sym() != S1) return nullptr;
        if (t.coll_contents().kind() == tabc_kind::Empty_c) return &t;
        const Tabment* a = nullptr;
        Types_util::tabc_iter([&](const Tabment& x) { if (a == nullptr) a = first_absent(x, depth + 1); },
                              t.coll_contents());
        return a;
      }
      default: return nullptr;
    }
  }

  void cell(int64_t row, int64_t n, const value& v, const fmt_opt& f) {
    switch (v.kind()) {
      case value_kind::String_v:
      case value_kind::Stringi_v:
      case value_kind::Onr_v:
        layout.text_cell(row, column_of(n), v.as_text());
        return;
      case value_kind::Int_v:
        if (!f) {
          // (The text get_string_by_fmt_opt gives without format tags.)
          text.clear();
          append_plain_text(text, v);
          layout.cell(row, column_of(n), text);
          return;
        }
        break;
      case value_kind::Float_v:
        if (!f) {
          layout.cell(row, column_of(n), Maketbt::float_text_all_digits(v.as_float()));
          return;
        }
        break;
      default:
        break;
    }
    text = Types_util::get_string_by_fmt_opt(f.get(), v);
    layout.cell(row, column_of(n), text);
  }

  // A tag over a format tag: the value under the format tags, written with
  // them; anything else under the tag is refused.
  void tagged(int64_t row, const view& v, const Tabment& x, const fmt_opt& f, int depth) {
    check_depth(depth, "content");
    if (x.kind() == tbt_kind::El_tab) {
      cell(row, v.n, x.el(), f);
      return;
    }
    if (x.kind() == tbt_kind::Tag0 && Types_util::is_format_tag(x.tag_name())) {
      tagged(row, v, x.tag_tbt(), extended(f, x.tag_name()), depth + 1);
      return;
    }
    refuse(numbered(v), "content **");
  }

  // The components of a tuple that lie outside every collection, in order;
  // nested tuples are looked through. An alternate among them cannot give
  // a first row.
  void components(const view& v, std::vector<view>& l, int depth) {
    check_depth(depth, "content");
    int64_t col = v.n;
    for (const Tabment& c : v.t->tuple()) {
      const view cv = of_part(col, c, depth + 1);
      col += width(c);
      if (cv.k == view::kind::Tuple) {
        components(cv, l, depth + 1);
      } else {
        if (cv.k == view::kind::Alt) refuse(numbered(cv), "first_t **");
        l.push_back(cv);
      }
    }
  }

  // The components of a tuple all begin on its first row: its values stand
  // there, beside the first element of each of its collections, whose
  // further elements follow on the rows below, each collection in its own
  // columns. The number of rows the tallest component takes.
  int64_t rows_of_tuple(const view& v, int64_t row, int depth) {
    // (A list of its own at each depth, kept for the next tuple there.)
    while (comps_at.size() <= static_cast<size_t>(depth)) comps_at.push_back(std::make_unique<std::vector<view>>());
    std::vector<view>& comps = *comps_at[static_cast<size_t>(depth)];
    comps.clear();
    components(v, comps, depth + 1);
    int64_t height = 0;
    for (const view& c : comps) {
      int64_t h = 0;
      if (c.k != view::kind::Coll)
        h = of(c, row, depth + 1);
      else if (c.t->coll_contents().kind() == tabc_kind::Empty_c)
        h = absent_marked(c, row) ? 1 : 0;
      else
        h = elements(c, row, depth + 1);
      height = std::max(height, h);
    }
    return height;
  }
};

bool is_flat_h(const Tabment& t, int depth) {
  check_depth(depth, "is_flat");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return true;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (!is_flat_h(c, depth + 1)) return false;
      return true;
    case tbt_kind::Coll_t: {
      const tabc& c = t.coll_contents();
      if (c.kind() == tabc_kind::Empty_c) return true;
      if (c.kind() == tabc_kind::One_c) return is_flat_h(c.one(), depth + 1);
      return false;
    }
    case tbt_kind::Tag0:
      return is_flat_h(t.tag_tbt(), depth + 1);
    case tbt_kind::Alternate_t:
      break;
  }
  throw Fehler("is_flat **");
}


}  // namespace

// ------------------------------------------------------------------ entry

std::string correct_sch(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == ';' && k + 1 < s.size() && s[k + 1] == '(') {
      out += "(;";
      ++k;
      continue;
    }
    out += s[k];
  }
  return out;
}

std::string csvstring_of_scheme(const scheme& s) { return correct_sch(header_text(s, s, 0)); }

std::string semis(int64_t n) { return std::string(static_cast<size_t>(n > 0 ? n : 0), ';'); }

int64_t semi_nos(const scheme& s, const std::string& name) {
  const std::vector<std::string> names = Scheme_util::names_s(s);
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int64_t>(k);
  return -1;
}

bool is_flat(const Tabment& t) { return is_flat_h(t, 0); }

namespace {

// Text appended to a string through a buffer of its own: the cells of a
// row written without growing the string at every piece.
class spool {
 public:
  explicit spool(std::string& out) : out_(out) {}
  spool(const spool&) = delete;
  spool& operator=(const spool&) = delete;
  ~spool() { flush(); }

  void put(char c) {
    room(1);
    buf_[n_++] = c;
  }
  void put(char c, size_t count) {
    if (count > size / 2) {
      flush();
      out_.append(count, c);
      return;
    }
    room(count);
    std::memset(buf_ + n_, c, count);
    n_ += count;
  }
  void put(std::string_view s) {
    if (s.size() > size / 2) {
      flush();
      out_.append(s);
      return;
    }
    room(s.size());
    std::memcpy(buf_ + n_, s.data(), s.size());
    n_ += s.size();
  }
  void integer(int64_t v) {
    room(24);
    n_ = static_cast<size_t>(std::to_chars(buf_ + n_, buf_ + n_ + 24, v).ptr - buf_);
  }
  // A cell's text as put_cell_text writes it.
  void cell_text(std::string_view s, bool quote = false) {
    const bool blank_end = !s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t');
    if (!quote && !blank_end && !holds_a_break(s)) {
      put(s);
      return;
    }
    put('"');
    for (const char c : s) {
      if (c == '"') put('"');
      put(c);
    }
    put('"');
  }
  void flush() {
    out_.append(buf_, n_);
    n_ = 0;
  }

 private:
  static constexpr size_t size = 1 << 15;
  void room(size_t k) {
    if (n_ + k > size) flush();
  }
  std::string& out_;
  size_t n_ = 0;
  char buf_[size];
};

// The rows of a collection of rows of single values (rows_of_single_values),
// as the cell pass lists them: every row on a line of its own, its values in
// the columns the first row gives them (all rows have its shape). Every row
// is complete when it is written, so its line goes straight to the end of
// the layout's text, each cell after the empty cells of the columns it
// skips, as Layout::cell puts it.
void write_value_rows(Layout& layout, part_width& width, const Tabment& rows) {
  const tabc& c = rows.coll_contents();
  const Tabment first = Types_util::tabc_first(c);
  const bool tuples = first.kind() == tbt_kind::Tuple_t;
  std::vector<int64_t> cols;
  if (tuples) {
    int64_t col = 1;
    for (const Tabment& x : first.tuple()) {
      cols.push_back(column_of(col));
      col += width(x);
    }
  } else {
    cols.push_back(column_of(1));
  }
  // The empty cells before each cell of a row.
  std::vector<size_t> skipped;
  int64_t prev = 0;
  for (const int64_t col : cols) {
    skipped.push_back(static_cast<size_t>(std::max<int64_t>(col - prev - 1, 0)));
    prev = col;
  }
  spool out(layout.out);
  std::string text;
  uint64_t cells = 0;
  const auto cell = [&](size_t k, const Tabment& x) {
    const value& v = x.kind() == tbt_kind::El_tab ? x.el() : x.tag_tbt().el();
    if (skipped[k] != 0) out.put(';', skipped[k]);
    int64_t n = 0;
    switch (v.kind()) {
      case value_kind::String_v:
      case value_kind::Stringi_v:
      case value_kind::Onr_v: {
        // As Layout::text_cell: the empty text and the mark quoted.
        const std::string_view s = v.as_text();
        out.cell_text(s, s.empty() || s == absent_mark);
        break;
      }
      case value_kind::Int_v:
        // An integer's digits are never quoted.
        if (Strint::inline_value(v.as_int(), n)) {
          out.integer(n);
          break;
        }
        [[fallthrough]];
      default:
        text.clear();
        append_plain_text(text, v);
        out.cell_text(text);
        break;
      case value_kind::Float_v: out.cell_text(Maketbt::float_text_all_digits(v.as_float())); break;
    }
    out.put(';');
    if ((++cells & 0xFFF) == 0) Run_limits::safe_point();
  };
  // After the first rows, room for as many bytes a row as they took.
  const size_t all_rows = static_cast<size_t>(Cmp_tab::tabc_len(c));
  size_t row = 0;
  Types_util::tabc_iter_rows(
      [&](const Tabment& e) {
        if (++row == 1024 && all_rows > row) {
          out.flush();
          const size_t from = layout.out.size();
          const size_t likely = from + from / (row - 1) * (all_rows - row + 1);
          layout.out.reserve(likely + likely / 16);
        }
        if (!tuples) {
          cell(0, e);
        } else {
          const auto& l = e.tuple();
          if (l.empty()) return;  // a row without cells is no line
          for (size_t k = 0; k < l.size(); ++k) cell(k, l[k]);
        }
        out.put('\n');
      },
      c);
  out.flush();
  layout.cells += cells;
}

// content of t0 whose part below its tag is (value_rows) or is not rows of
// single values. `holds_nothing`, where given, is set to the scheme text
// of the first collection whose elements include one that holds nothing (no
// row shows it), and left empty when there is none.
std::string content_of(const Tabment& t0, bool value_rows, std::string* holds_nothing = nullptr) {
  value_rows = value_rows && Fast_ways::on(Fast_ways::way::csv_write_cells);
  const Tabment t = t0.kind() == tbt_kind::Tag0 ? t0.tag_tbt() : t0;
  const dtd d = value_rows ? dtd_of_value_rows(t, t, false) : Scheme_util::dtd_t(t);
  // A table without rows (an empty collection) has an empty data part; so
  // has one whose first row names nothing, unless it has further rows.
  if (Scheme_util::names_s(Tab_tree::type_t(t)).empty() &&
      (t.kind() != tbt_kind::Coll_t || t.coll_contents().kind() == tabc_kind::Empty_c))
    return "";
  // The layout counts columns as numbers: a table of any width is written.
  // Its columns are counted name by name, each through the index of d.
  const Scheme_util::Indexed_dtd indexed(d);
  part_width width(d);
  Layout layout;
  if (value_rows) {
    layout.out.reserve(static_cast<size_t>(Cmp_tab::tabc_len(t.coll_contents())) * 16);
    write_value_rows(layout, width, t);
  } else {
    Cells cells{d, width, layout, {}, {}, nullptr, {}};
    cells.of(cells.of_part(1, t, 0), 0, 0);
    if (holds_nothing != nullptr && cells.holds_nothing != nullptr)
      *holds_nothing = Scheme_util::string_of_scheme(Tab_tree::type_t(*cells.holds_nothing));
  }
  if (layout.cells == 0) return "";
  layout.finish();
  return std::move(layout.out);
}

}  // namespace

std::string content(const Tabment& t0) {
  return content_of(t0, rows_of_single_values(t0.kind() == tbt_kind::Tag0 ? t0.tag_tbt() : t0));
}

std::string tabment2csv(const std::string& meta, const Tabment& whole, const dtd&, Unsaveable_notes* notes) {
  // A name kept by the table and one of its columns has one rule.
  const Tabment t = Maketbt::without_name_of_a_column(whole);
  const Tabment u = Tab_oper::untag01_t(t);
  // Rows of single values give their rules with their first row.
  const Tabment* table = &u;
  while (table->kind() == tbt_kind::Tag0 && !Types_util::is_format_tag(table->tag_name())) table = &table->tag_tbt();
  const bool value_rows = rows_of_single_values(*table);
  const auto rules = [&](const Tabment& x) {
    return value_rows ? dtd_of_value_rows(x, *table) : Scheme_util::dtd_t(x, true);
  };
  // The rules of u, worked out once.
  std::optional<dtd> of_u;
  const auto rules_of_u = [&]() -> const dtd& {
    if (!of_u) of_u = rules(u);
    return *of_u;
  };
  // The header shows the nesting of the columns; a table whose rows would
  // not show where its elements begin is refused.
  const auto header = [&] {
    const dtd& r = rules_of_u();
    refuse_mixed_names(r);
    const scheme root = expanded_root(r);
    refuse_unreadable(root, root, 0);
    return correct_sch(header_text(root, root, 0, true));
  };
  // A name whose rule says a value but that holds a structure (EXT ! MIXE
  // over lists of words here and of numbers there) has one column, and a
  // list's elements after its first would read back lost; without META the
  // header shows no names of structures. Such answers are written all the
  // same, marked (see Unsaveable_notes). The file's name is the table's: a
  // second name over the table (a tag under its tag) has no place either.
  const auto mark_what_would_be_lost = [&] {
    if (!value_rows) unless_noted(notes, [&] { refuse_parts_rules_do_not_describe(u, rules_of_u(), "csv"); });
    if (meta == "normal") unless_noted(notes, [&] { refuse_names_of_structures(rules_of_u(), "csv"); });
    // Its reader takes bytes that are no UTF-8 for characters of their own.
    unless_noted(notes, [&] { refuse_texts_not_utf8(u, "csv"); });
    const auto names_a_part = [](const Tabment& x) {
      return x.kind() == tbt_kind::Tag0 && !Types_util::is_format_tag(x.tag_name());
    };
    if (!names_a_part(t) || !names_a_part(t.tag_tbt())) return;
    const Tabment& inner = t.tag_tbt();
    if (inner.tag_tbt().kind() != tbt_kind::El_tab)
      refuse_read_back(notes, "Die Form csv kann den Namen " + inner.tag_name() + " (Regel " + inner.tag_name() +
                                  " ! " + shown_scheme(Tab_tree::type_t(inner.tag_tbt())) + ") unter dem Namen " +
                                  t.tag_name() + " der Tabelle nicht tragen: ihr Leser nennt die Tabelle nach der Datei");
  };
  const auto meta_lines = [&] { return dtd2str(rules(t)); };
  if (meta == "only") return meta_lines() + "\n\n";
  // No place for alternatives (mixed content): refused before any row.
  if (!value_rows)
    refuse_alternatives(rules_of_u(), "csv",
                        t.kind() == tbt_kind::Tag0 && u.kind() != tbt_kind::Tag0 ? t.tag_name() : std::string());
  const Tabment& below = u.kind() == tbt_kind::Tag0 ? u.tag_tbt() : u;
  std::string nothing;
  // (The lines before the rows are put in front of them in their own room.)
  std::string rows = content_of(u, &below == table ? value_rows : rows_of_single_values(below), &nothing);
  if (meta == "no") return std::move(rows.insert(0, "\n\n"));
  const std::string h = header();
  // Elements that hold nothing (null, an empty tuple) give no row: their
  // number and kind would be lost, so a table with such elements is refused
  // where its answer is meant to be read back.
  if (!nothing.empty())
    throw Fehler("csv nicht definiert: die Form csv hat keine Zeile fuer ein Element ohne Werte (Teil " + nothing +
                 ")");
  mark_what_would_be_lost();
  if (meta == "normal") return std::move(rows.insert(0, h + "\n\n"));
  return std::move(rows.insert(0, "<META!\n" + meta_lines() + "!META>\n" + h + "\n\n"));
}

}  // namespace Tabment2table
