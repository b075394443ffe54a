// CSV that the csv form wrote, read by its scheme: the client saves the
// answer of a run as its meta part, a line feed and its rows. With meta
// mode "both" the meta part is the META block (the rules: nesting, names
// and value types) and the header line; with "normal" it is the header line
// alone, the scheme text of the table with ";" after every comma
// ("(NAME,;VORNAMEl l)"), which gives the nesting and the base-typed
// columns (ZAHL, TEXT, ...), while named columns are typed by their cells.
//
// The rows are the csv form's indented table: every leaf of the scheme has
// its column (depth first), an element of a collection starts on the row
// where one of its own cells (outside its inner collections) is present, and
// the rows below it that fill only columns of its inner collections belong
// to it; an inner collection whose elements have no inner collection of
// their own takes one element from every row that fills one of its columns.
// A cell is present when it holds a text or is quoted: the form quotes the
// empty texts of a nested table, so that an unquoted empty cell is no value
// there (an empty collection, an empty optional part). An unquoted "_" in
// the first column of an optional part is that part absent, written where
// an element has no other value of its own, so that its row shows where it
// begins (a text "_" is quoted). Every collection of nothing has a column
// of its own, always empty.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/xml/maketbt.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/util.hpp"
#include "io/csv/ocsv.hpp"

namespace Ocsv {

using namespace Types;

namespace {

std::string csv_failure(const std::string& name, const std::string& what) {
  return "{csv_to_matrix}[ocsv] " + name + ": " + what;
}

// ------------------------------------------------------------ the fields

// The rows of a text, their fields in one buffer, with the line each row
// starts on and whether a field was quoted.
class field_rows {
 public:
  size_t rows() const { return first_.size(); }
  size_t fields(size_t r) const { return (r + 1 < first_.size() ? first_[r + 1] : ends_.size()) - first_[r]; }
  std::string_view field(size_t r, size_t j) const {
    if (j >= fields(r)) return {};
    const size_t i = first_[r] + j;
    const size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(from, ends_[i] - from);
  }
  // A field that holds a text, also the empty text written as "".
  bool present(size_t r, size_t j) const {
    return j < fields(r) && (quoted_[first_[r] + j] != 0 || !field(r, j).empty());
  }
  // The unquoted "_" that stands for an absent optional part.
  bool absent_mark(size_t r, size_t j) const {
    return j < fields(r) && quoted_[first_[r] + j] == 0 && field(r, j) == "_";
  }
  size_t line(size_t r) const { return lines_[r]; }

  void start_row(size_t line) {
    first_.push_back(ends_.size());
    lines_.push_back(line);
  }
  void drop_row() {
    ends_.resize(first_.back());
    quoted_.resize(first_.back());
    bytes_.resize(ends_.empty() ? 0 : ends_.back());
    first_.pop_back();
    lines_.pop_back();
  }
  std::string& bytes() { return bytes_; }
  void end_field(bool quoted) {
    ends_.push_back(bytes_.size());
    quoted_.push_back(quoted ? 1 : 0);
  }
  void reserve(size_t n) {
    bytes_.reserve(n);
    ends_.reserve(n / 4 + 16);
    quoted_.reserve(n / 4 + 16);
  }

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
  std::vector<uint8_t> quoted_;
  std::vector<size_t> first_;
  std::vector<size_t> lines_;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Cuts s into rows at line ends and into fields at ";" (RFC 4180 quotes,
// blanks around unquoted fields dropped, blank lines skipped). `line`: the
// line of the file that s starts on.
void split_fields(std::string_view s, field_rows& out, const std::string& name, size_t line) {
  const size_t n = s.size();
  out.reserve(n);
  size_t i = 0;
  size_t steps = 0;
  while (i < n) {
    out.start_row(line);
    bool blank = true;
    for (;;) {
      if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
      while (i < n && is_blank(s[i])) ++i;
      std::string& b = out.bytes();
      bool quoted = false;
      if (i < n && s[i] == '"') {
        quoted = true;
        const size_t opened = line;
        ++i;
        for (;;) {
          const size_t q = s.find('"', i);
          if (q == std::string_view::npos)
            throw Fehler(csv_failure(name, "das Anfuehrungszeichen in Zeile " + std::to_string(opened) +
                                               " wird nicht geschlossen."));
          line += static_cast<size_t>(std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                                 s.begin() + static_cast<std::ptrdiff_t>(q), '\n'));
          b.append(s.substr(i, q - i));
          i = q + 1;
          if (i < n && s[i] == '"') {
            b += '"';
            ++i;
            continue;
          }
          break;
        }
        // Text after the closing quote belongs to the field up to the
        // separator, as in other CSV files ("a"b is ab).
        const size_t tail = i;
        while (i < n && s[i] != ';' && s[i] != '\n' && s[i] != '\r') ++i;
        size_t end = i;
        while (end > tail && is_blank(s[end - 1])) --end;
        b.append(s.substr(tail, end - tail));
      } else {
        const size_t start = i;
        while (i < n && s[i] != ';' && s[i] != '\n' && s[i] != '\r') ++i;
        size_t end = i;
        while (end > start && is_blank(s[end - 1])) --end;
        b.append(s.substr(start, end - start));
      }
      out.end_field(quoted);
      if (quoted || out.fields(out.rows() - 1) > 1 || !out.field(out.rows() - 1, 0).empty()) blank = false;
      if (i < n && s[i] == ';') {
        ++i;
        blank = false;
        continue;
      }
      break;
    }
    if (blank) out.drop_row();
    if (i < n) {
      i += s[i] == '\r' && i + 1 < n && s[i + 1] == '\n' ? 2 : 1;
      ++line;
    }
  }
}

// ---------------------------------------------------------- the scheme

// A part of the scheme with the columns of its leaves.
struct part {
  enum class kind : uint8_t { Leaf, Tuple, Coll, Opt, Tag, Empty };
  kind k = kind::Empty;
  std::string name;  // Tag: the tag; Leaf: its tag, empty for a bare value
  std::string type;  // Leaf: the base type; empty: typed by its cells
  collsym sym = List;
  scheme elem;       // Coll, Opt: the element scheme
  std::vector<part> kids;
  size_t col = 0, end = 0;   // the columns of its leaves
  std::vector<size_t> own;   // Coll: the element's columns outside its inner collections
  bool one_row = true;       // Coll: no inner collection in the element
};

bool is_mixed(const std::string& n) { return n == "MIXE" || n == "MIX"; }

class scheme_parts {
 public:
  scheme_parts(const dtd& d, const std::string& name) : rules_(d), name_(name) {}

  part of(const scheme& s, size_t& col, int depth) {
    check_depth(depth, "csv META");
    part p;
    p.col = col;
    switch (s.kind()) {
      case scheme_kind::Empty_s: break;
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        p.k = part::kind::Leaf;
        p.type = "MIXE";
        ++col;
        break;
      case scheme_kind::Alternate_s: throw Fehler(csv_failure(name_, "the scheme has alternatives, which csv cannot carry"));
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        p.k = part::kind::Leaf;
        // A name of a type is that type, unless a rule makes it a tag of
        // its own (a tag named TEXT over words: TEXT ! WORT).
        const scheme* own = rules_.find(n);
        const bool tag_named_by_type = own != nullptr && (own->kind() != scheme_kind::Inj || own->inj_name() != n);
        if ((Value_util::is_value_name(n) || is_mixed(n)) && !tag_named_by_type) {
          p.type = is_mixed(n) ? "MIXE" : n;
          ++col;
          break;
        }
        p.name = n;
        const scheme* r = own;
        if (r == nullptr) {
          ++col;
          break;
        }
        if (r->kind() == scheme_kind::Inj && (Value_util::is_value_name(r->inj_name()) || is_mixed(r->inj_name()))) {
          p.type = is_mixed(r->inj_name()) ? "MIXE" : r->inj_name();
          ++col;
          break;
        }
        if (r->kind() == scheme_kind::Mixe_s || r->kind() == scheme_kind::Mix_s) {
          p.type = "MIXE";
          ++col;
          break;
        }
        // A rule that holds its own name has no end of columns.
        if (std::find(inside_.begin(), inside_.end(), n) != inside_.end())
          throw Fehler(csv_failure(name_, "the META rule of " + n + " holds " + n +
                                              " itself: csv cannot carry a recursive scheme"));
        p.k = part::kind::Tag;
        inside_.push_back(n);
        p.kids.push_back(of(*r, col, depth + 1));
        inside_.pop_back();
        // A name whose rule names nothing is a column, as any name is.
        if (col == p.col) ++col;
        break;
      }
      case scheme_kind::Coll_s:
        p.k = s.coll_sym() == S1 ? part::kind::Opt : part::kind::Coll;
        p.sym = s.coll_sym();
        p.elem = s.coll_elem();
        p.kids.push_back(of(s.coll_elem(), col, depth + 1));
        if (col == p.col) ++col;  // a collection of nothing
        if (p.k == part::kind::Coll) {
          own_columns(p.kids.front(), p.own);
          p.one_row = !has_coll(p.kids.front());
        }
        break;
      case scheme_kind::Tuple_s:
        p.k = part::kind::Tuple;
        for (const scheme& c : s.schemes()) p.kids.push_back(of(c, col, depth + 1));
        break;
    }
    p.end = col;
    return p;
  }

  static bool has_coll(const part& p) {
    if (p.k == part::kind::Coll) return true;
    return std::any_of(p.kids.begin(), p.kids.end(), has_coll);
  }
 private:
  static void own_columns(const part& p, std::vector<size_t>& out) {
    if (p.k == part::kind::Coll) return;
    if (p.k == part::kind::Leaf) out.push_back(p.col);
    for (const part& k : p.kids) own_columns(k, out);
  }

  Scheme_util::Rule_index rules_;
  const std::string& name_;
  std::vector<std::string> inside_;  // the names whose rules are being read, outermost first
};

// The leaves in column order.
void leaves_of(part& p, std::vector<part*>& out) {
  if (p.k == part::kind::Leaf) out.push_back(&p);
  for (part& k : p.kids) leaves_of(k, out);
}

// Marks the first columns of the optional parts, where an absent part may
// be written as the mark.
void optional_heads(const part& p, std::vector<bool>& heads) {
  if (p.k == part::kind::Opt && p.end > p.col) heads[p.col] = true;
  for (const part& k : p.kids) optional_heads(k, heads);
}

// ------------------------------------------------------------ the rows

// The type of a column that no rule types: the first of BOOL, ZAHL,
// PZAHL, WORT, TEXT that all its texts read as, as for other CSV files,
// except that the form writes booleans as "si" and "no" only (a column of
// "0" and "1" holds numbers).
std::string type_by_cells(const field_rows& f, size_t col, bool optional_head) {
  bool boo = true, integ = true, flt = true, word = true, any = false;
  for (size_t r = 0; r < f.rows(); ++r) {
    if (!f.present(r, col) || (optional_head && f.absent_mark(r, col))) continue;
    const std::string_view c = f.field(r, col);
    any = true;
    if (c.empty()) {
      boo = integ = flt = false;
      continue;
    }
    boo = boo && (c == "si" || c == "no");
    integ = integ && is_int(c);
    flt = flt && is_float(c);
    word = word && is_wort(c);
  }
  if (!any) return "TEXT";
  return boo ? "BOOL" : integ ? "ZAHL" : flt ? "PZAHL" : word ? "WORT" : "TEXT";
}

// An optional "-" and digits only.
bool is_plain_integer(std::string_view c) {
  const size_t from = !c.empty() && c.front() == '-' ? 1 : 0;
  return c.size() > from && std::all_of(c.begin() + static_cast<std::ptrdiff_t>(from), c.end(),
                                        [](char ch) { return ch >= '0' && ch <= '9'; });
}

class builder {
 public:
  builder(const field_rows& f, const std::string& name) : f_(f), name_(name) {}

  Tabment element(const part& p, size_t r, size_t end) {
    if ((++steps_ & 0xFFF) == 0) Run_limits::safe_point();
    switch (p.k) {
      case part::kind::Empty: return Empty_t;
      case part::kind::Leaf: return leaf(p, r);
      case part::kind::Tag: return Tag0(p.name, element(p.kids.front(), r, end));
      case part::kind::Tuple: {
        std::vector<Tabment> l;
        l.reserve(p.kids.size());
        for (const part& k : p.kids) l.push_back(element(k, r, end));
        return Tuple_t(std::move(l));
      }
      case part::kind::Opt: {
        bool any = false;
        for (size_t j = p.col; j < p.end && !any; ++j) any = f_.present(r, j) && !(j == p.col && f_.absent_mark(r, j));
        if (!any) return Coll_t(S1, p.elem, Empty_c);
        return Coll_t(S1, p.elem, One_c(element(p.kids.front(), r, end)));
      }
      case part::kind::Coll: return collection(p, r, end);
    }
    return Empty_t;
  }

  // The elements of a collection in the rows [r, end).
  Tabment collection(const part& p, size_t r, size_t end) {
    const auto fills = [&](size_t q, size_t from, size_t to) {
      for (size_t j = from; j < to; ++j)
        if (f_.present(q, j)) return true;
      return false;
    };
    Types_util::cont c = Types_util::cont_new(p.sym);
    if (p.one_row) {
      for (size_t q = r; q < end; ++q)
        if (fills(q, p.col, p.end)) c = Types_util::cont_add_one(std::move(c), element(p.kids.front(), q, q + 1));
    } else {
      std::vector<size_t> starts;
      for (size_t q = r; q < end; ++q) {
        const bool own = std::any_of(p.own.begin(), p.own.end(), [&](size_t j) { return f_.present(q, j); });
        if (own || (starts.empty() && fills(q, p.col, p.end))) starts.push_back(q);
      }
      for (size_t k = 0; k < starts.size(); ++k)
        c = Types_util::cont_add_one(std::move(c),
                                     element(p.kids.front(), starts[k], k + 1 < starts.size() ? starts[k + 1] : end));
    }
    return Coll_t(p.sym, p.elem, Types_util::cont_to_tabcont(std::move(c)));
  }

 private:
  Tabment leaf(const part& p, size_t r) {
    const std::string_view c = f_.field(r, p.col);
    const bool present = f_.present(r, p.col);
    Tabment v = Empty_t;
    if (p.type == "TEXT") {
      v = El_tab(String_v(std::string(c)));
    } else if (p.type == "WORT") {
      v = El_tab(Stringi_v(std::string(c)));
    } else if (present && (!c.empty() || p.type == "MIXE")) {
      // Among values of several types the empty text is written "".
      v = El_tab(value_of(p, c, r));
    }
    if (v.kind() == tbt_kind::Empty_t || p.name.empty()) return v;
    return Tag0(p.name, v);
  }

  value value_of(const part& p, std::string_view c, size_t r) {
    const std::string text(c);
    if (p.type == "MIXE") return Value_util::suggest_El_tab(text).el();
    try {
      // The readings of other CSV files first (they take "1'000", "3,5",
      // "true"), then the strict reading of the type.
      if (p.type == "BOOL" && is_bool(c)) return Bool_v(get_bool(c));
      if (p.type == "ZAHL" && is_int(c)) return Int_v(get_int(c));
      // PZAHL is the type of a column of integers among decimals: the form
      // writes a decimal with its point, so an integer's text is an integer.
      if (p.type == "PZAHL" && is_plain_integer(c)) return Value_util::suggest_El_tab(text).el();
      if (p.type == "PZAHL" && is_float(c)) return Float_v(get_float(c));
      return Value_util::text2value(text, p.type);
    } catch (const Velk::Exn& e) {
      throw Fehler(csv_failure(name_, "Zeile " + std::to_string(f_.line(r)) + ", Spalte " + std::to_string(p.col + 1) +
                                          ": " + e.text()));
    }
  }

  const field_rows& f_;
  const std::string& name_;
  uint32_t steps_ = 0;
};

// The Tabment of the rows below the header by the root scheme and the rules.
// With `header_only` (no rules), a root that is no collection and has no
// inner one stands on one row: more rows show that the header only looks
// like a scheme, and nothing is given.
std::optional<Tabment> by_scheme(std::string_view rows_text, size_t first_line, const scheme& root, const dtd& rules,
                                 const std::string& name, bool header_only) {
  field_rows f;
  split_fields(rows_text, f, name, first_line);
  scheme_parts parts(rules, name);
  size_t columns = 0;
  part p = parts.of(root, columns, 0);
  // The tags around the whole table are not kept: a file is named by its
  // file name.
  while (p.k == part::kind::Tag) {
    part inner = std::move(p.kids.front());
    p = std::move(inner);
  }
  if (header_only && p.k != part::kind::Coll && f.rows() > 1 && !scheme_parts::has_coll(p)) return std::nullopt;
  std::vector<part*> leaves;
  leaves_of(p, leaves);
  for (size_t r = 0; r < f.rows(); ++r)
    for (size_t j = f.fields(r); j > columns; --j)
      if (!f.field(r, j - 1).empty()) throw Fehler(long_row_failure(&name, f.line(r), j, columns));
  std::vector<bool> heads(columns + 1, false);
  optional_heads(p, heads);
  for (part* l : leaves)
    if (l->type.empty()) l->type = type_by_cells(f, l->col, heads[l->col]);
  builder b(f, name);
  if (p.k == part::kind::Coll) return b.collection(p, 0, f.rows());
  if (f.rows() == 0) return Empty_t;
  return b.element(p, 0, f.rows());
}

// The position just after the line that starts at `from`, and the line.
size_t line_end(std::string_view s, size_t from) {
  const size_t e = s.find_first_of("\r\n", from);
  if (e == std::string_view::npos) return s.size();
  return e + (s[e] == '\r' && e + 1 < s.size() && s[e + 1] == '\n' ? 2 : 1);
}

size_t lines_in(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

// The cells of a header line (with its line end), cut at ";".
std::vector<std::string_view> header_cells(std::string_view h) {
  while (!h.empty() && (h.back() == '\n' || h.back() == '\r')) h.remove_suffix(1);
  std::vector<std::string_view> cells;
  for (size_t from = 0;;) {
    const size_t semi = h.find(';', from);
    cells.push_back(h.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from));
    if (semi == std::string_view::npos) break;
    from = semi + 1;
  }
  return cells;
}

// The header of one name over rows that end in ";" as the form writes
// them: a record of one value (the form's rows end every cell with ";",
// which the rows of another program's CSV of one column do not), read as a
// tuple, so that its tag is not taken for the table's. `rows`: the text
// after the header, as far as it is known.
std::optional<scheme> one_name_over_written_rows(const std::vector<std::string_view>& h, std::string_view rows) {
  if (h.size() != 1) return std::nullopt;
  const std::string name(h.front());
  if (name.empty() || name.find_first_of(" \t\"',;()|?!") != std::string::npos) return std::nullopt;
  size_t lines = 0;
  for (size_t from = 0; from < rows.size();) {
    const size_t end = line_end(rows, from);
    std::string_view line = rows.substr(from, end - from);
    from = end;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.back() != ';') return std::nullopt;
    ++lines;
  }
  if (lines == 0) return std::nullopt;
  try {
    const scheme s = Scheme_util::get_scheme(name);
    if (s.kind() != scheme_kind::Inj || Value_util::is_value_name(s.inj_name()) || is_mixed(s.inj_name()))
      return std::nullopt;
    return Tuple_s({s});
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
}

// The rules of a META block (the text between "<META!" and "!META>", whose
// first line is `line`), read line by line, so that a rule that is no
// scheme is named with its line.
dtd meta_rules(std::string_view block, size_t line, const std::string& name) {
  dtd rules;
  for (size_t from = 0; from < block.size(); ++line) {
    size_t end = block.find('\n', from);
    if (end == std::string_view::npos) end = block.size();
    const std::string rule(block.substr(from, end - from));
    from = end + 1;
    try {
      for (auto& r : Maketbt::meta2ttd(rule)) rules.push_back(std::move(r));
    } catch (const Velk::Exn& e) {
      throw Fehler(csv_failure(name, "Zeile " + std::to_string(line) + ": the META rule \"" + Util::trim(rule) +
                                         "\" is no scheme (" + e.text() + ")"));
    }
  }
  return rules;
}

}  // namespace

std::optional<scheme> written_header_scheme(const std::vector<std::string_view>& h) {
  if (h.empty()) return std::nullopt;
  std::string text;
  for (size_t j = 0; j < h.size(); ++j) {
    const std::string_view c = h[j];
    if (c.empty() || c.find_first_of("\"\t\r\n") != std::string_view::npos) return std::nullopt;
    // Cells end in "," (or in "(" where the form moved the parenthesis
    // that opens the next component in front of the separator).
    if (j + 1 < h.size() && c.back() != ',' && c.back() != '(') return std::nullopt;
    text += c;
  }
  if (h.size() == 1) {
    // One column: a base type, a name with its collection symbol, or the
    // root collection in parentheses.
    const std::string c(h.front());
    const bool root = c.size() > 2 && c.front() == '(' && c.back() == ')';
    if (!root && !Scheme_util::iscollname(c) && !Value_util::is_value_name(c)) return std::nullopt;
  }
  // Names hold any printable character that a scheme text carries ("$",
  // ".", "/" as much as letters and digits).
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  try {
    return Scheme_util::get_scheme(text);
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
}

std::optional<Tabment> tabment_of_written_content(const std::string& content, const std::string& name) {
  const size_t start = content.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::nullopt;
  const std::string_view s(content);
  if (s.compare(start, 6, "<META!") == 0) {
    const size_t close = s.find("!META>", start);
    const std::string opened = "Zeile " + std::to_string(lines_in(s.substr(0, start)) + 1) + ": ";
    if (close == std::string_view::npos) throw Fehler(csv_failure(name, opened + "META block without \"!META>\""));
    const dtd d = meta_rules(s.substr(start + 6, close - start - 6), lines_in(s.substr(0, start)) + 1, name);
    if (d.empty()) throw Fehler(csv_failure(name, opened + "empty META block"));
    // The header line after the block is passed over.
    size_t rows = line_end(s, close + 6);
    if (s.substr(close + 6, rows - close - 6).find_first_not_of(" \t\r\n") != std::string_view::npos)
      rows = close + 6;  // the header stands on the line of "!META>"
    const size_t header_end = line_end(s, rows);
    return by_scheme(s.substr(header_end), lines_in(s.substr(0, header_end)) + 1, d.front().second, d, name, false);
  }
  // The header line: the scheme text of a csv answer in meta mode "normal".
  const size_t header_end = line_end(s, start);
  const std::vector<std::string_view> cells = header_cells(s.substr(start, header_end - start));
  std::optional<scheme> root = written_header_scheme(cells);
  if (!root) root = one_name_over_written_rows(cells, s.substr(header_end));
  if (!root) return std::nullopt;
  return by_scheme(s.substr(header_end), lines_in(s.substr(0, header_end)) + 1, *root, {}, name, true);
}

bool written_content_head(std::string_view head) {
  const size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  if (head.compare(start, 6, "<META!") == 0) return true;
  const size_t header_end = line_end(head, start);
  const std::vector<std::string_view> cells = header_cells(head.substr(start, header_end - start));
  return written_header_scheme(cells).has_value() || one_name_over_written_rows(cells, head.substr(header_end));
}

Tabment tabment_of_meta_content(const std::string& content, const std::string& name) {
  std::optional<Tabment> t = tabment_of_written_content(content, name);
  if (!t) throw Fehler(csv_failure(name, "META block without rules"));
  return *t;
}

}  // namespace Ocsv
