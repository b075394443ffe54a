// The plain-text table of the form "tab2022".
#include "io/tab/tab.hpp"

#include <algorithm>

#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/rounding.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/run_limits.hpp"
#include "io/text/tab_meta.hpp"

namespace Tab {

using namespace Types;

namespace {

int64_t ulen(const std::string& s) { return Utf8_util::length_unicode(s); }
int64_t blen(const std::string& s) { return static_cast<int64_t>(s.size()); }
std::string blanks(int64_t n) { return std::string(static_cast<size_t>(std::max<int64_t>(n, 0)), ' '); }

const Tabment& filler() {
  static const Tabment f = Tag0("WORT", El_tab(String_v("")));
  return f;
}

const tbl& empty_tbl() {
  static const tbl e{};
  return e;
}

[[noreturn]] void no_alternates() {
  throw Failure("{tab_of_strtbt}[io/tab] Currently doesn't support Alternate-type Tabments.");
}

size_t rows_of(const tbl& t) { return t.values.empty() ? 0 : t.values.front().size(); }

// ------------------------------------------------------------ tuple combine

// Puts the parts of a tuple side by side, as folding them from the left with
// the tuple combine gives them: the columns of every part in order, each
// filled with filler cells up to the rows of the tallest part (the fold fills
// every column to the rows of the tallest part met so far, and those only
// grow); the widths in order; and the names of the first part followed by
// those of the others, a later part's tuple of names spliced in. One pass, so
// that a tuple of many parts takes time in proportion to its cells.
tbl tuple_combine(std::vector<tbl> parts) {
  if (parts.empty()) return empty_tbl();
  size_t n = 0;
  size_t columns = 0;
  size_t names = 0;
  for (const tbl& x : parts) {
    n = std::max(n, rows_of(x));
    columns += x.values.size();
    names += x.names.kind() == scheme_kind::Tuple_s ? x.names.schemes().size() : 1;
  }
  tbl out;
  out.values.reserve(columns);
  out.widths.reserve(columns);
  std::vector<scheme> l;
  l.reserve(names);
  for (size_t k = 0; k < parts.size(); ++k) {
    tbl& x = parts[k];
    for (column& c : x.values) {
      if (c.size() < n) c.resize(n, filler());
      out.values.push_back(std::move(c));
    }
    out.widths.insert(out.widths.end(), x.widths.begin(), x.widths.end());
    if (k > 0 && x.names.kind() == scheme_kind::Tuple_s)
      l.insert(l.end(), x.names.schemes().begin(), x.names.schemes().end());
    else
      l.push_back(std::move(x.names));
  }
  out.names = Tuple_s(std::move(l));
  return out;
}

// ------------------------------------------------------- collection combine

width combine_widths(const width& a, const width& b) {
  return {std::max(a.p, b.p), std::max(a.s, b.s), std::max(a.l, b.l), std::max(a.r, b.r)};
}

// Whether combine_scheme (a, b) gives a scheme equal to a: b has a's shape
// of collections and tuples, whatever the names at its leaves.
bool combines_to_first(const scheme& a, const scheme& b, int depth) {
  check_depth(depth, "combine_scheme");
  if (b.kind() == scheme_kind::Empty_s) return true;
  if (a.kind() == scheme_kind::Inj && b.kind() == scheme_kind::Inj) return true;
  if (a.kind() == scheme_kind::Coll_s && b.kind() == scheme_kind::Coll_s)
    return combines_to_first(a.coll_elem(), b.coll_elem(), depth + 1);
  if (a.kind() == scheme_kind::Tuple_s && b.kind() == scheme_kind::Tuple_s) {
    if (a.schemes().size() != b.schemes().size()) return false;
    for (size_t k = 0; k < a.schemes().size(); ++k)
      if (!combines_to_first(a.schemes()[k], b.schemes()[k], depth + 1)) return false;
    return true;
  }
  return false;
}

scheme combine_scheme(const scheme& a, const scheme& b, int depth) {
  check_depth(depth, "combine_scheme");
  if (a.kind() == scheme_kind::Empty_s) return b;
  if (b.kind() == scheme_kind::Empty_s) return a;
  if (a.kind() == scheme_kind::Inj && b.kind() == scheme_kind::Inj) return a;
  // The rows of a collection mostly have one shape: a is then the result.
  if (combines_to_first(a, b, depth)) return a;
  if (a.kind() == scheme_kind::Coll_s && b.kind() == scheme_kind::Coll_s)
    return Coll_s(a.coll_sym(), combine_scheme(a.coll_elem(), b.coll_elem(), depth + 1));
  if (a.kind() == scheme_kind::Tuple_s && b.kind() == scheme_kind::Tuple_s) {
    std::vector<scheme> l;
    const size_t n = std::min(a.schemes().size(), b.schemes().size());
    for (size_t k = 0; k < n; ++k) l.push_back(combine_scheme(a.schemes()[k], b.schemes()[k], depth + 1));
    return Tuple_s(std::move(l));
  }
  throw Fehler("combine_scheme");
}

void add_emptycols(tbl& t, size_t k) {
  const size_t h = rows_of(t);
  for (size_t m = t.values.size(); m < k; ++m) t.values.push_back(column(h, filler()));
}

// Puts x below a: a's columns grow in place, so a collection of n elements
// is combined in time proportional to its cells.
void coll_combine(tbl& a, tbl x) {
  const size_t k1 = a.values.size();
  const size_t k2 = x.values.size();
  if (k1 < k2 && k1 > 0) add_emptycols(a, k2);
  if (k2 < k1 && k2 > 0) add_emptycols(x, k1);
  for (size_t k = 0; k < x.values.size(); ++k) {
    if (k >= a.values.size()) {
      a.values.push_back(std::move(x.values[k]));
    } else {
      column& c = a.values[k];
      c.insert(c.end(), std::make_move_iterator(x.values[k].begin()),
               std::make_move_iterator(x.values[k].end()));
    }
  }
  const bool first = a.names.kind() == scheme_kind::Empty_s;
  a.names = combine_scheme(a.names, x.names, 0);
  if (first)
    a.widths = std::move(x.widths);
  else
    a.widths = combmap2<width>(combine_widths, a.widths, x.widths);
}

// ----------------------------------------------------------- the walk

// The column names of an element scheme, for an empty collection: one name
// per leaf, in the shape the elements' walk would have given.
scheme empty_names(const scheme& s, int depth) {
  check_depth(depth, "tbl_of_strtbt");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return Empty_s;
    case scheme_kind::Mixe_s:
      return Inj("MIXE");
    case scheme_kind::Mix_s:
      return Inj("MIX");
    case scheme_kind::Inj:
      return s;
    case scheme_kind::Coll_s: {
      const scheme e = empty_names(s.coll_elem(), depth + 1);
      return e.kind() == scheme_kind::Empty_s ? Empty_s : Coll_s(s.coll_sym(), e);
    }
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) {
        const scheme n = empty_names(c, depth + 1);
        if (n.kind() != scheme_kind::Empty_s) l.push_back(n);
      }
      if (l.empty()) return Empty_s;
      return l.size() == 1 ? l.front() : Tuple_s(std::move(l));
    }
    case scheme_kind::Alternate_s:
      no_alternates();
  }
  return Empty_s;
}

int64_t leaf_count(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Inj:
      return 1;
    case scheme_kind::Coll_s:
      return leaf_count(s.coll_elem());
    case scheme_kind::Tuple_s: {
      int64_t n = 0;
      for (const scheme& c : s.schemes()) n += leaf_count(c);
      return n;
    }
    default:
      return 0;
  }
}

// An empty collection keeps one row: a column of one filler cell, four wide,
// for every leaf of its element scheme, so that the columns to its right keep
// their places and headings.
tbl empty_coll(const Tabment& t) {
  const scheme e = empty_names(t.coll_scheme(), 0);
  tbl out;
  if (e.kind() == scheme_kind::Empty_s) {
    out.widths = {width{}};
    out.names = Coll_s(t.coll_sym(), Empty_s);
    out.values = {column{}};
    return out;
  }
  const int64_t n = leaf_count(e);
  out.widths.assign(static_cast<size_t>(n), width{0, 0, 4, 0});
  out.names = Coll_s(t.coll_sym(), e);
  out.values.assign(static_cast<size_t>(n), column{filler()});
  return out;
}

width split_width(const std::string& n, const std::string& text) {
  width w;
  const char sep = n == "PZAHL" ? '.' : n == "RATIO" ? '/' : 0;
  if (sep == 0) {
    w.l = blen(text);
    return w;
  }
  const auto p = text.find(sep);
  if (p == std::string::npos) {
    w.l = ulen(text);
    w.r = blen(text) - ulen(text);
  } else {
    w.l = static_cast<int64_t>(p);
    w.r = blen(text) - w.l;
  }
  return w;
}

tbl process(const Tabment& t, int depth, Tabment2table::Limit_check& steps) {
  check_depth(depth, "tbl_of_strtbt");
  steps.step();
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return tbl{{width{}}, Empty_s, {column{}}};
    case tbt_kind::El_tab:
      throw Failure("{tbl_of_strtbt}[io/tab] Shouldn't contain untagged El_tab.");
    case tbt_kind::Tuple_t: {
      std::vector<tbl> parts;
      parts.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) parts.push_back(process(x, depth + 1, steps));
      return tuple_combine(std::move(parts));
    }
    case tbt_kind::Coll_t: {
      const tabc& c = t.coll_contents();
      if (c.kind() == tabc_kind::Empty_c) return empty_coll(t);
      tbl acc{{width{}}, Empty_s, {}};
      Types_util::tabc_iter([&](const Tabment& e) { coll_combine(acc, process(e, depth + 1, steps)); }, c);
      acc.names = Coll_s(t.coll_sym(), acc.names);
      return acc;
    }
    case tbt_kind::Alternate_t:
      no_alternates();
    case tbt_kind::Tag0:
      break;
  }
  const std::string& n = t.tag_name();
  const Tabment& y = t.tag_tbt();
  if (y.kind() == tbt_kind::El_tab) {
    if (y.el().kind() != value_kind::String_v)
      throw Failure("{tab_of_strtbt}[io/tab] Accepts only  String-values in Tabment parameter.");
    return tbl{{split_width(n, y.el().as_text())}, Inj(n), {column{t}}};
  }
  tbl inner = process(y, depth + 1, steps);
  if (inner.names.kind() == scheme_kind::Inj) inner.names = Inj(n);
  return inner;
}

// ----------------------------------------------------------- column pass

// What the columns still to come have to show of the scheme: a scheme as it
// is, a collection of what remains of its element, or a tuple of what remains
// of one component followed by the components of a tuple scheme from a place
// on. The last form shares those components instead of copying them, so that
// a tuple of many components is cleaved column by column in time in
// proportion to their number. Null: nothing remains (the empty scheme).
struct Rest;
using rest = std::shared_ptr<const Rest>;
struct Rest {
  enum class form : uint8_t { whole, coll, tuple };
  form f = form::whole;
  scheme s;             // whole: the scheme; tuple: the tuple scheme
  collsym sym = List;   // coll
  rest inner;           // coll: the element's rest; tuple: the first component's rest, or null
  size_t from = 0;      // tuple: the first component of s that follows
};

rest whole(const scheme& s) { return std::make_shared<const Rest>(Rest{Rest::form::whole, s, List, nullptr, 0}); }

struct cleft {
  std::string heading;
  rest rest_;
  int64_t field = 0;
  int64_t d = 0;
  int64_t before = 0;
  int64_t after = 0;
};

cleft cleave_s(int64_t depth, const rest& r, const width& w, int64_t parans);

// The components of a tuple rest (head, then s's components from `from`).
size_t tuple_count(const rest& head, const scheme& s, size_t from) {
  return (head ? 1 : 0) + s.schemes().size() - from;
}

rest tuple_front(const rest& head, const scheme& s, size_t from) { return head ? head : whole(s.schemes()[from]); }

bool heading_empty(int64_t depth, const rest& r, const width& w, int64_t parans);

bool coll_heading_empty(int64_t depth, const rest& r, const width& w, int64_t parans) {
  if (depth > parans && depth > 0) return false;  // opens with "("
  const rest elem = r->f == Rest::form::coll ? r->inner : whole(r->s.coll_elem());
  if (!heading_empty(depth + 1, elem, w, parans)) return false;
  return cleave_s(depth, r, w, parans).heading.empty();
}

bool tuple_heading_empty(int64_t depth, const rest& head, const scheme& s, size_t from, const width& w,
                         int64_t parans) {
  const size_t n = tuple_count(head, s, from);
  if (n > 1) return false;
  return n == 0 || heading_empty(depth, tuple_front(head, s, from), w, parans);
}

// Whether the column heading of r would be empty. It follows only the first
// components, so that testing whether a collection closes does not cleave
// the whole rest of the scheme again at every level.
bool heading_empty(int64_t depth, const rest& r, const width& w, int64_t parans) {
  check_depth(static_cast<int>(depth), "cleave_s");
  if (!r) return true;
  switch (r->f) {
    case Rest::form::coll:
      return coll_heading_empty(depth, r, w, parans);
    case Rest::form::tuple:
      return tuple_heading_empty(depth, r->inner, r->s, r->from, w, parans);
    case Rest::form::whole:
      break;
  }
  const scheme& s = r->s;
  switch (s.kind()) {
    case scheme_kind::Inj:
      return s.inj_name().empty() && w.l + w.r <= 0;
    case scheme_kind::Tuple_s:
      return tuple_heading_empty(depth, nullptr, s, 0, w, parans);
    case scheme_kind::Coll_s:
      return coll_heading_empty(depth, r, w, parans);
    default:
      return true;
  }
}

cleft cleave_tuple(int64_t depth, const rest& head, const scheme& s, size_t from, const width& w,
                   int64_t parans) {
  const size_t n = tuple_count(head, s, from);
  if (n == 0) return {};
  cleft c = cleave_s(depth, tuple_front(head, s, from), w, parans);
  if (n == 1) return c;
  c.heading += ",";
  c.rest_ = std::make_shared<const Rest>(Rest{Rest::form::tuple, s, List, c.rest_, head ? from : from + 1});
  c.after += 1;
  return c;
}

cleft cleave_coll(int64_t depth, collsym cs, const rest& elem, const width& w, int64_t parans) {
  cleft c = cleave_s(depth + 1, elem, w, parans);
  const bool is_last_one = heading_empty(depth, c.rest_, w, parans);
  const bool is_first = depth > parans;
  const std::string sym = Scheme_util::string_of_coll_sym(cs);
  if (is_last_one) {
    const std::string sep = is_first ? "" : " ";
    const std::string closing = !is_first && depth != 0 ? ")" : "";
    const auto [ncore, npadd] = split_spaces(c.heading);
    c.heading = ncore + sep + sym + npadd + closing;
    c.rest_ = nullptr;
    c.after += ulen(sep) + ulen(sym) + ulen(closing);
    if (!is_first) c.d -= 1;
    return c;
  }
  const bool open = is_first && depth > 0;
  if (open) {
    c.heading = "(" + c.heading;
    c.before += 1;
  }
  c.rest_ = std::make_shared<const Rest>(Rest{Rest::form::coll, Empty_s, cs, c.rest_, 0});
  if (is_first) c.d += 1;
  return c;
}

// The heading of the next column, and what remains after it.
cleft cleave_s(int64_t depth, const rest& r, const width& w, int64_t parans) {
  check_depth(static_cast<int>(depth), "cleave_s");
  if (!r) return {};
  switch (r->f) {
    case Rest::form::coll:
      return cleave_coll(depth, r->sym, r->inner, w, parans);
    case Rest::form::tuple:
      return cleave_tuple(depth, r->inner, r->s, r->from, w, parans);
    case Rest::form::whole:
      break;
  }
  const scheme& s = r->s;
  switch (s.kind()) {
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      const std::string h = n + blanks(w.l + w.r - ulen(n));
      return {h, nullptr, ulen(h), 0, 0, 0};
    }
    case scheme_kind::Tuple_s:
      return cleave_tuple(depth, nullptr, s, 0, w, parans);
    case scheme_kind::Coll_s:
      return cleave_coll(depth, s.coll_sym(), whole(s.coll_elem()), w, parans);
    default:
      return {};
  }
}

// The first run of two or more commas reduced to one; the number removed.
int64_t squeeze_commas(std::string& h) {
  const auto p = h.find(",,");
  if (p == std::string::npos) return 0;
  size_t e = p;
  while (e < h.size() && h[e] == ',') ++e;
  const int64_t removed = static_cast<int64_t>(e - p) - 1;
  h.erase(p + 1, static_cast<size_t>(removed));
  return removed;
}

using layout_col = std::pair<width, const column*>;

std::string column_pass(const tbl& t, std::vector<layout_col>& cols) {
  std::string header;
  int64_t parans = 0;
  rest names = whole(t.names);
  const size_t n = std::min(t.widths.size(), t.values.size());
  for (size_t k = 0; k < n; ++k) {
    if ((k & 0xFFF) == 0xFFF) Run_limits::safe_point();
    const width& w = t.widths[k];
    cleft c = cleave_s(0, names, w, parans);
    c.after -= squeeze_commas(c.heading);
    width lay;
    lay.p = c.before;
    lay.s = c.after;
    lay.r = w.r;
    lay.l = c.field > w.l + w.r ? c.field - w.r : w.l;
    parans += c.d;
    names = std::move(c.rest_);
    header += c.heading;
    cols.emplace_back(lay, &t.values[k]);
  }
  return header;
}

// ----------------------------------------------------------- cells, rows

void append_blanks(std::string& out, int64_t n) {
  if (n > 0) out.append(static_cast<size_t>(n), ' ');
}

// makestr_lr appended to out.
void append_lr(std::string& out, const width& w, int64_t wl, std::string_view left, std::string_view right,
               int64_t wr) {
  append_blanks(out, w.p);
  append_blanks(out, wl - Utf8_util::length_unicode(left));
  out += left;
  out += right;
  append_blanks(out, wr - Utf8_util::length_unicode(right));
  append_blanks(out, w.s);
}

// makestr_float (sep '.') and makestr_ratio (sep '/') appended to out.
void append_sep(std::string& out, char sep, const width& w, const std::string& text) {
  const auto p = text.find(sep);
  if (p == std::string::npos) {
    append_lr(out, w, w.l, text, "", w.r);
    return;
  }
  const std::string_view v = text;
  append_lr(out, w, w.l, v.substr(0, p), v.substr(p), w.r);
}

// The text of one cell appended to out.
void append_td(std::string& out, const width& w, const Tabment& cell) {
  if (cell.kind() != tbt_kind::Tag0 || cell.tag_tbt().kind() != tbt_kind::El_tab ||
      cell.tag_tbt().el().kind() != value_kind::String_v)
    throw Fehler("<str_of_tbody.str_of_td> Pattern match failed while compiling 'tab' output.");
  const std::string& n = cell.tag_name();
  const std::string& text = cell.tag_tbt().el().as_text();
  if (n == "PZAHL") return append_sep(out, '.', w, text);
  if (n == "RATIO") return append_sep(out, '/', w, text);
  if (n == "ZAHL") return append_lr(out, w, w.l, text, "", w.r);
  append_lr(out, w, 0, "", text, w.l + w.r);
}

// The body: row i holds cell i of every column, left to right. A column
// shorter than the columns to its right has blanks as wide as its first cell
// in the rows it lacks; a row past the end of every column to the right of
// column k ends with column k's cell and blanks as wide as the first row's
// part right of it. Written into out row by row.
void append_tbody(std::string& out, const std::vector<layout_col>& cols) {
  if (cols.empty()) return;
  const size_t m = cols.size();
  // rows_from[k]: the rows of the columns k and right of it (the last column
  // alone gives the first count); first_width[k]: the width of the first
  // row's part from column k on; lead[k]: the width of column k's first cell.
  std::vector<size_t> rows_from(m + 1);
  std::vector<int64_t> first_width(m + 1, 0);
  std::vector<int64_t> lead(m, 0);
  rows_from[m] = cols.back().second->size();
  std::string first;
  for (size_t k = m; k-- > 0;) {
    if ((k & 0xFFF) == 0xFFF) Run_limits::safe_point();
    const column& c = *cols[k].second;
    rows_from[k] = std::max(rows_from[k + 1], c.size());
    if (!c.empty()) {
      first.clear();
      append_td(first, cols[k].first, c.front());
      lead[k] = Utf8_util::length_unicode(first);
    }
    first_width[k] = rows_from[k] > 0 ? lead[k] + first_width[k + 1] : 0;
  }
  Tabment2table::Limit_check limits;
  for (size_t i = 0; i < rows_from[0]; ++i) {
    limits.steps(m);
    if (i > 0) out += '\n';
    for (size_t k = 0; k < m; ++k) {
      const column& c = *cols[k].second;
      if (i >= rows_from[k + 1]) {
        append_td(out, cols[k].first, c[i]);
        append_blanks(out, first_width[k + 1]);
        break;
      }
      if (i < c.size())
        append_td(out, cols[k].first, c[i]);
      else
        append_blanks(out, lead[k]);
    }
  }
}

}  // namespace

tbl tbl_of_strtbt(const Tabment& t) {
  // The walk checks the run's limits every few thousand parts.
  Tabment2table::Limit_check steps;
  return process(t, 0, steps);
}

std::string makestr_lr(int64_t p, int64_t s, int64_t wl, const std::string& left,
                       const std::string& right, int64_t wr) {
  return blanks(p) + blanks(wl - ulen(left)) + left + right + blanks(wr - ulen(right)) + blanks(s);
}

std::string makestr_float(const width& w, const std::string& text) {
  std::string out;
  append_sep(out, '.', w, text);
  return out;
}
std::string makestr_ratio(const width& w, const std::string& text) {
  std::string out;
  append_sep(out, '/', w, text);
  return out;
}
std::string makestr_int(const width& w, const std::string& text) {
  return makestr_lr(w.p, w.s, w.l, text, "", w.r);
}
std::string makestr_wide(const width& w, const std::string& text) {
  return makestr_lr(w.p, w.s, 0, "", text, w.l + w.r);
}

std::pair<std::string, std::string> split_spaces(const std::string& s) {
  const size_t end = std::min(s.find('\n'), s.size());
  size_t k = end;
  while (k > 0 && s[k - 1] == ' ') --k;
  return {s.substr(0, k), s.substr(k)};
}

std::string str_of_tbl(const tbl& t, bool with_header) {
  std::vector<layout_col> cols;
  std::string header;
  try {
    header = column_pass(t, cols);
  } catch (const Velk::Stack_overflow&) {
    throw;
  } catch (const Velk::Exn&) {
    throw Fehler("Unidentified Error occured in Tab.str_of_tbl.");
  } catch (const std::exception&) {
    throw Fehler("Unidentified Error occured in Tab.str_of_tbl.");
  }
  std::string out = with_header ? std::move(header) : std::string();
  out += "\n\n";
  append_tbody(out, cols);
  return out;
}

std::string tab_of_tbt(const Tabment& t, bool with_header) {
  return str_of_tbl(tbl_of_strtbt(Value_util::process_ftags_t(t)), with_header);
}

std::string tab_fullstring_of_tbt(const std::string& meta, const Tabment& t) {
  const bool with_header = meta == "normal" || meta == "both";
  std::string table;
  try {
    table = tab_of_tbt(t, with_header);
  } catch (const Velk::Failure&) {
    // The table has no place for alternatives (XML's mixed content): said
    // so, naming them.
    Tabment2table::refuse_alternatives(Scheme_util::dtd_t(t, true), "tab2022");
    throw;
  }
  const std::string rules = Tabment2table::dtd2str(Scheme_util::dtd_t(t, true));
  if (meta == "both") return table.insert(0, "<META!\n" + rules + "!META>\n");
  if (meta == "only") return rules + "\n\n";
  if (meta == "normal" || meta == "no") return table;
  return "FEHLER tab_of_tabment";
}

}  // namespace Tab
