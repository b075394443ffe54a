// The CSV import: splitting CSV text, the matrix of header and cells, the
// cell readings, the typing of the columns and the entry points. The .csv
// file reading through libcsv is in ocsv_file.cpp.
//
// Empty cells are known by being empty, never by a stand-in value: a cell
// that holds the largest integer or float is an ordinary value.
#include "io/csv/ocsv.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "io/xml/maketbt.hpp"
#include "core/stroke/driver.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/read_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "core/util/run_limits.hpp"
#include "io/formats.hpp"
#include "io/tab/tab2tbt_flat.hpp"
#include "io/text/shared_cells.hpp"

namespace Ocsv {

using namespace Types;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

[[noreturn]] void invalid_argument_in(const std::string& step, const std::string& text, const std::string& line) {
  throw Fehler("{" + step + "}[ocsv] \"Invalid argument: " + text + "\" in line " + line + ".");
}

// A data row with more cells than the header, on its way to the reading
// that knows the file and its lines.
struct long_row {
  size_t row;     // its index among the rows read
  size_t line;    // its line, the header being line 1
  size_t cells;   // up to its last cell that is not empty
  size_t header;  // the cells of the header
};

[[noreturn]] void row_too_long(const long_row& r, const std::string* name, size_t line) {
  throw Fehler(long_row_failure(name, line, r.cells, r.header));
}

}  // namespace

std::string long_row_failure(const std::string* name, size_t line, size_t cells, size_t header) {
  return "{csv_to_matrix0}[ocsv] " + (name != nullptr ? *name + ": " : std::string()) +
         "\"Invalid argument: index out of bounds\" in line " + std::to_string(line) + ": the row has " +
         std::to_string(cells) + " cells, the header " + std::to_string(header) + ".";
}

// ------------------------------------------------------- text to matrix

std::string_view without_bom(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

std::optional<char> separator_in(std::string_view text, bool complete) {
  bool quoted = false;
  size_t commas = 0;
  size_t tabs = 0;
  // The first line is the first that holds more than blanks.
  size_t from = 0;
  size_t i = 0;
  for (; i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'); ++i)
    if (text[i] == '\n') from = i + 1;
  if (i == text.size() && !complete) return std::nullopt;
  bool line_ended = false;
  for (const char c : text.substr(from)) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') {
      line_ended = true;
      break;
    }
    if (c == ';') return ';';
    if (c == ',') ++commas;
    if (c == '\t') ++tabs;
  }
  if (!complete && !line_ended) return std::nullopt;
  // Tab-separated files (as statistics packages write them, also named
  // .csv): the tab where it separates more fields than the comma.
  if (tabs > commas) return '\t';
  return commas > 0 ? ',' : no_separator;
}

char separator_of(const std::string& text) { return *separator_in(text, true); }

csv_rows double_split(const std::string& s, char sep_char) {
  const int sep = sep_char == no_separator ? -1 : static_cast<unsigned char>(sep_char);
  const size_t n = s.size();
  csv_rows rows;
  csv_row row;
  size_t i = 0;
  bool row_quoted = false;  // some field of the row was quoted
  const auto line_end = [&](size_t k) { return k >= n || s[k] == '\n' || s[k] == '\r'; };
  while (true) {
    // One field, starting at i.
    size_t k = i;
    while (k < n && is_blank(s[k]) && s[k] != sep_char) ++k;
    std::string field;
    if (k < n && s[k] == '"') {
      row_quoted = true;
      ++k;
      while (k < n) {
        const size_t q = s.find('"', k);
        if (q == std::string::npos) {
          field.append(s, k, std::string::npos);
          k = n;
          break;
        }
        field.append(s, k, q - k);
        if (q + 1 < n && s[q + 1] == '"') {
          field += '"';
          k = q + 2;
        } else {
          k = q + 1;
          break;
        }
      }
      // Text after the closing quote belongs to the field up to the
      // separator, as RFC 4180 readers take it ("a"b is ab): the line end
      // still ends the row.
      const size_t tail = k;
      while (!line_end(k) && static_cast<unsigned char>(s[k]) != sep) ++k;
      size_t end = k;
      while (end > tail && is_blank(s[end - 1]) && s[end - 1] != sep_char) --end;
      field.append(s, tail, end - tail);
    } else {
      const size_t start = k;
      while (!line_end(k) && static_cast<unsigned char>(s[k]) != sep) ++k;
      size_t end = k;
      while (end > start && is_blank(s[end - 1]) && s[end - 1] != sep_char) --end;
      field.assign(s, start, end - start);
    }
    row.push_back(std::move(field));
    if (k < n && static_cast<unsigned char>(s[k]) == sep) {
      i = k + 1;
      continue;
    }
    // The end of the line: a line of one empty unquoted field is blank, but
    // for a text of one column, where it is an empty cell.
    if (row.size() > 1 || !row.front().empty() || row_quoted || sep < 0) rows.push_back(std::move(row));
    row = csv_row();
    row_quoted = false;
    if (k >= n) break;
    i = k + (s[k] == '\r' && k + 1 < n && s[k + 1] == '\n' ? 2 : 1);
    if (i >= n) break;
  }
  return rows;
}

std::string norm_header_string(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      r += static_cast<char>(c);
    } else if (c >= '0' && c <= '9') {
      if (i == 0) r += '_';
      r += static_cast<char>(c);
    } else if (c == ',' || c == '|') {
    } else if (c == 0xE4) {
      r += "ae";
    } else if (c == 0xF6) {
      r += "oe";
    } else if (c == 0xFC) {
      r += "ue";
    } else if (c == 0xC4) {
      r += "Ae";
    } else if (c == 0xD6) {
      r += "Oe";
    } else if (c == 0xDC) {
      r += "Ue";
    } else {
      r += '_';
    }
  }
  return r;
}

std::string norm_float(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (const char c : s) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    r += c == ',' ? '.' : c;
  }
  return r;
}

// ------------------------------------------------------------- the cells

csv_cells::csv_cells(const csv_rows& rows) : k_(rows.empty() ? 0 : rows[0].size()) {
  for (const csv_row& r : rows) {
    std::vector<std::string_view> v(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min(r.size(), k_)));
    add(v);
  }
}

void csv_cells::add(const std::vector<std::string_view>& row) {
  for (size_t j = 0; j < k_; ++j) {
    if (j < row.size()) bytes_.append(row[j]);
    ends_.push_back(bytes_.size());
  }
  ++rows_;
}

void csv_cells::truncate(size_t n) {
  if (n >= rows_) return;
  rows_ = n;
  ends_.resize(n * k_);
  bytes_.resize(ends_.empty() ? 0 : ends_.back());
}

csv_rows csv_cells::to_rows() const {
  csv_rows r(rows_);
  for (size_t i = 0; i < rows_; ++i)
    for (size_t j = 0; j < k_; ++j) r[i].emplace_back(at(i, j));
  return r;
}

// ------------------------------------------------------ rows to the matrix

namespace {

// The collection symbols as the header of the csv form writes them.
bool is_coll_sym_text(std::string_view s) {
  static constexpr std::string_view syms[] = {"m", "b", "l", "?", "a", "s", "m-", "b-", "l-"};
  return std::find(std::begin(syms), std::end(syms), s) != std::end(syms);
}

// The names of a header as the csv form writes it for a table of rows,
// "(NAME,;MENGE,;PREIS l)": the cells without the parentheses, the commas
// that end them and the collection symbol; nothing for other headers.
std::optional<std::vector<std::string>> names_of_written_header(const std::vector<std::string_view>& h) {
  if (h.empty() || h.front().size() < 2 || h.front().front() != '(' || h.back().back() != ')') return std::nullopt;
  std::vector<std::string> names;
  for (size_t j = 0; j < h.size(); ++j) {
    std::string_view c = h[j];
    if (j == 0) c.remove_prefix(1);
    if (j + 1 < h.size()) {
      if (c.empty() || c.back() != ',') return std::nullopt;
      c.remove_suffix(1);
    } else {
      c.remove_suffix(1);
      const size_t blank = c.rfind(' ');
      if (blank == std::string_view::npos || !is_coll_sym_text(c.substr(blank + 1))) return std::nullopt;
      c = c.substr(0, blank);
      const size_t inner = c.rfind(' ');
      if (inner != std::string_view::npos && is_coll_sym_text(c.substr(inner + 1)))
        throw Fehler("{csv_to_matrix0}[ocsv] the header \"" + std::string(h.back()) +
                     "\" is that of a nested table, which reads back only with its META block (meta mode \"both\")");
    }
    if (c.empty() || c.find_first_of(" (),") != std::string_view::npos) return std::nullopt;
    names.emplace_back(c);
  }
  return names;
}

}  // namespace

std::vector<std::string> header_names(const std::vector<std::string_view>& fields, size_t& named) {
  std::vector<std::string> names;
  named = 0;
  if (std::optional<std::vector<std::string>> written = names_of_written_header(fields)) {
    for (const std::string& n : *written) names.push_back(norm_header_string(n));
    named = names.size();
    return Read_names::outside_names(std::move(names));
  }
  // An empty header cell names its column by its place ("_7"); the
  // columns after the last name are kept where a row fills them.
  for (size_t j = 0; j < fields.size(); ++j) {
    if (fields[j].empty()) {
      names.push_back("_" + std::to_string(j + 1));
    } else {
      names.push_back(norm_header_string(fields[j]));
      named = j + 1;
    }
  }
  return Read_names::outside_names(std::move(names));
}

namespace {

// Reads rows as the matrix sees them: the first row is the header (without
// empty cells at its end). A first row whose first cell is empty is the
// header where the next row has as many cells (the header of a table with
// row names, as R's write.csv writes it, whose first column header_names
// names "_1"); otherwise it is dropped and the next row is the header.
// Every later row is a data row, handed on with its cells in UTF-8 (Latin-1
// converted) and padded with empty texts to the header's length. A data row
// with a cell that is not empty past the header's length fails, naming its
// line (the header is line 1). Blank rows are held back until a row that is
// not blank follows, so blank rows at the end are dropped (and their length
// is never looked at).
class row_reader {
 public:
  using header_fn = std::function<void(const std::vector<std::string>&)>;
  using data_fn = std::function<void(const std::vector<std::string_view>&)>;
  row_reader(header_fn header, data_fn data) : header_(std::move(header)), data_(std::move(data)) {}

  void row(const std::vector<std::string_view>& fields) {
    const size_t index = rows_++;
    const bool blank = std::all_of(fields.begin(), fields.end(), [](std::string_view c) {
      return c.find_first_not_of(" \t\n") == std::string_view::npos;
    });
    any_nonblank_ = any_nonblank_ || !blank;
    if (!have_header_) {
      // Blank lines before the header (empty lines of a text of one column).
      if (blank && fields.size() <= 1 && !maybe_header_) return;
      if (first_) {
        first_ = false;
        if (fields.size() > 1 && fields[0].empty() && !blank) {
          maybe_header_ = csv_row(fields.begin(), fields.end());
          return;
        }
        if (fields.empty() || fields[0].empty()) return;
      } else if (maybe_header_) {
        const csv_row first = std::move(*maybe_header_);
        maybe_header_.reset();
        if (first.size() == fields.size()) {
          take_header(std::vector<std::string_view>(first.begin(), first.end()));
          row(fields);
          return;
        }
      }
      take_header(fields);
      return;
    }
    ++line_;
    if (blank) {
      held_.push_back({index, line_, csv_row(fields.begin(), fields.end())});
      return;
    }
    for (const held_row& h : held_) {
      std::vector<std::string_view> v(h.cells.begin(), h.cells.end());
      emit(h.index, h.line, v);
    }
    held_.clear();
    emit(index, line_, fields);
  }

  // The end of the rows: a first row held back with no row after it is the
  // header.
  void finish() {
    if (!maybe_header_) return;
    const csv_row first = std::move(*maybe_header_);
    maybe_header_.reset();
    take_header(std::vector<std::string_view>(first.begin(), first.end()));
  }

  bool any_nonblank() const { return any_nonblank_; }
  const std::vector<std::string>& names() const { return names_; }
  // The columns up to the last one that the header names.
  size_t named() const { return named_; }

 private:
  void take_header(const std::vector<std::string_view>& fields) {
    have_header_ = true;
    names_ = header_names(fields, named_);
    header_(names_);
  }

  void emit(size_t index, size_t line, const std::vector<std::string_view>& fields) {
    // Empty cells past the last column (a separator at the end of the row)
    // are no cells; others are a fault of the row.
    for (size_t j = fields.size(); j > names_.size(); --j)
      if (!fields[j - 1].empty()) throw long_row{index, line, j, names_.size()};
    converted_.clear();
    converted_.reserve(fields.size());  // the views below point into it
    cells_.assign(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(std::min(fields.size(), names_.size())));
    for (std::string_view& c : cells_)
      if (!ascii(c) && !Utf8_util::is_utf8_string(c)) {
        converted_.push_back(Utf8_util::utf8string_from_ansi_string(c));
        c = converted_.back();
      }
    cells_.resize(names_.size());
    data_(cells_);
  }

  static bool ascii(std::string_view c) {
    return std::all_of(c.begin(), c.end(), [](char x) { return static_cast<unsigned char>(x) < 0x80; });
  }

  header_fn header_;
  data_fn data_;
  bool first_ = true;
  std::optional<csv_row> maybe_header_;  // a first row whose first cell is empty
  bool have_header_ = false;
  bool any_nonblank_ = false;
  size_t rows_ = 0;  // the rows handed to it
  size_t line_ = 1;
  size_t named_ = 0;
  std::vector<std::string> names_;
  // A blank row held back, with its index among the rows and its line.
  struct held_row {
    size_t index, line;
    csv_row cells;
  };
  std::vector<held_row> held_;
  std::vector<std::string> converted_;
  std::vector<std::string_view> cells_;
};

// The matrix of rows, the cells kept in one buffer of about `bytes` bytes.
template <class Rows>
csv_matrix matrix_of(Rows&& rows_of, size_t bytes, bool& any_nonblank) {
  csv_matrix m;
  row_reader r([&](const std::vector<std::string>& names) {
        m.names = names;
        m.named = names.size();
        m.cells = csv_cells(names.size());
        m.cells.reserve(bytes);
      },
      [&](const std::vector<std::string_view>& cells) { m.cells.add(cells); });
  rows_of([&r](const std::vector<std::string_view>& fields) { r.row(fields); });
  r.finish();
  any_nonblank = r.any_nonblank();
  m.named = r.named();
  return m;
}

}  // namespace

csv_matrix csv_to_matrix0(const csv_rows& rows) try {
  bool any = false;
  return matrix_of(
      [&rows](const auto& consume) {
        std::vector<std::string_view> v;
        for (const csv_row& r : rows) {
          v.assign(r.begin(), r.end());
          consume(v);
        }
      },
      0, any);
} catch (const long_row& r) {
  row_too_long(r, nullptr, r.line);
}

csv_matrix file_matrix(const std::string& content, const std::string& name) try {
  bool any = false;
  csv_matrix m =
      matrix_of([&](const auto& consume) { file_parse(content, consume, name); }, content.size(), any);
  if (!any) throw Fehler("{csv_to_matrix}[ocsv] " + name + " enthaelt keine Zeile.");
  return m;
} catch (const long_row& r) {
  row_too_long(r, &name, line_of_row(content, r.row));
}

csv_rows file_rows(const std::string& content) {
  csv_rows rows;
  file_parse(content, [&rows](const std::vector<std::string_view>& r) { rows.emplace_back(r.begin(), r.end()); });
  while (!rows.empty() && std::all_of(rows.back().begin(), rows.back().end(),
                                      [](const std::string& c) { return Util::trim(c).empty(); }))
    rows.pop_back();
  return rows;
}

csv_matrix csv_to_matrix(const std::string& name) {
  try {
    return file_matrix(Util::read_file_inside(name), name);
  } catch (const Invalid_argument& e) {
    invalid_argument_in("csv_to_matrix", e.text(), "<unknown>");
  }
}

// ----------------------------------------------------------- cell readings

namespace {

// Whether a text writes a number in decimal notation: an optional sign,
// digits with one decimal point or comma, an optional exponent; digit
// grouping by apostrophes and underscores aside, and blanks before and
// after. A blank inside groups thousands only ("1 000 000,5": one to three
// digits, then groups of three before the decimal mark); digits that
// blanks part otherwise ("5 162 60", "1 2") are no number, but a text of
// several. Hexadecimal forms (0x12), infinities and NaN are texts.
bool decimal_notation(std::string_view s) {
  const size_t from = s.find_first_not_of(" \t\n");
  if (from == std::string_view::npos) return false;
  s = s.substr(from, s.find_last_not_of(" \t\n") + 1 - from);
  size_t i = 0;
  const auto grouping = [&] { return s[i] == '\'' || s[i] == '_'; };
  bool parted = false;  // blanks part digits that are no thousands
  // Digits and grouping marks; `thousands`: blanks may part the digits.
  const auto digits = [&](bool thousands) {
    size_t n = 0;
    size_t group = 0;  // the digits since the last blank
    bool blank_seen = false;
    for (; i < s.size(); ++i) {
      if (s[i] >= '0' && s[i] <= '9') {
        ++n;
        ++group;
      } else if (thousands && s[i] == ' ') {
        parted = parted || group == 0 || group > 3 || (blank_seen && group != 3);
        blank_seen = true;
        group = 0;
      } else if (!grouping()) {
        break;
      }
    }
    parted = parted || (blank_seen && group != 3);
    return n;
  };
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t n = digits(true);
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    ++i;
    n += digits(false);
  }
  if (n == 0 || parted) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (digits(false) == 0) return false;
  }
  return i == s.size();
}

// Util::float_of_string of the text, and where that fails of the text with
// a decimal comma and without inner blanks. A text holding a comma or a
// blank goes to the second reading at once: the first reads it only with
// blanks in front, and to the same number.
std::optional<double> read_float(std::string_view s) {
  if (!decimal_notation(s)) return std::nullopt;
  if (s.find_first_of(", \t\n") == std::string_view::npos) {
    try {
      return Util::float_of_string(std::string(s));
    } catch (const Velk::Exn&) {
    }
  }
  try {
    return Util::float_of_string(norm_float(s));
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
}

// An optional sign, digits and digit-grouping apostrophes, one digit at
// least: the texts the integer reading takes.
bool looks_int(std::string_view s) {
  bool digit = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (!(c == '\'' || (i == 0 && (c == '-' || c == '+')))) {
      return false;
    }
  }
  return digit;
}

constexpr std::string_view true_words[] = {"true", "True", "TRUE", "wahr", "Wahr", "si", "1"};
constexpr std::string_view false_words[] = {"false", "False", "FALSE", "falsch", "Falsch", "no", "0"};

}  // namespace

bool is_bool(std::string_view s) {
  for (const std::string_view w : true_words)
    if (s == w) return true;
  for (const std::string_view w : false_words)
    if (s == w) return true;
  return false;
}

bool get_bool(std::string_view s) {
  for (const std::string_view w : true_words)
    if (s == w) return true;
  if (is_bool(s)) return false;
  throw Failure("get_bool");
}

bool is_int(std::string_view s) {
  if (!looks_int(s)) return false;
  try {
    Velk_int::big_int_of_string(s);
    return true;
  } catch (const Velk::Exn&) {
    return false;
  }
}

namespace {
// The value of an integer written as the writers write it (a minus, then at
// most 18 digits, no leading zero; no "-0"), which the integer reader reads
// as that small value: false for any other text.
bool plain_small_integer(std::string_view s, int64_t& out) {
  const bool minus = !s.empty() && s.front() == '-';
  const std::string_view digits = s.substr(minus ? 1 : 0);
  if (digits.empty() || digits.size() > 18 || (digits.front() == '0' && (digits.size() > 1 || minus))) return false;
  int64_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = minus ? -v : v;
  return true;
}
}  // namespace

Strint::t get_int(std::string_view s) {
  if (int64_t small = 0; plain_small_integer(s, small)) return Strint::of_int(small);
  if (!looks_int(s)) Raise::int_of_string();
  return Velk_int::big_int_of_string(s);
}

bool is_float(std::string_view s) { return read_float(s).has_value(); }

double get_float(std::string_view s) {
  const std::optional<double> f = read_float(s);
  if (!f) Raise::float_of_string();
  return *f;
}

bool is_wort(std::string_view s) { return s.find(' ') == std::string_view::npos; }

std::string get_wort(std::string_view s) {
  if (!is_wort(s)) throw Cant_determine_position();
  return std::string(s);
}

scheme scheme_of_names(const std::vector<std::string>& names) {
  if (names.empty()) return Empty_s;
  if (names.size() == 1) return Inj(names[0]);
  std::vector<scheme> l;
  l.reserve(names.size());
  for (const std::string& n : names) l.push_back(Inj(n));
  return Tuple_s(std::move(l));
}

// ------------------------------------------------------- matrix to Tabment

namespace {

enum class column_type : uint8_t { Bool, Zahl, Pzahl, Wort, Text };

std::vector<std::string> named_only(const std::vector<std::string>& names, size_t named) {
  return std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                      names.size(), std::max<size_t>(named, 1))));
}

// The table of a header without rows, its names in upper case as the rows'
// tags are.
Tabment table_without_rows(const std::vector<std::string>& names, size_t named) {
  std::vector<std::string> upper = named_only(names, named);
  for (std::string& n : upper) n = upper_ascii(std::move(n));
  return Coll_t(List, scheme_of_names(upper), Empty_c);
}

// A plain integer is an integer and a float to both readings (and a word),
// digits around one point a float and a word (no integer).
using Value_util::plain_shape;
using Value_util::plain_shape_of;

struct column {
  bool word = true, flt = true, boo = true, integ = true;
  bool has_empty = false;
  bool filled = false;
  column_type type = column_type::Text;
  bool optional = false;
  std::string name;
  shared_name tag{std::string()};  // the name, shared by the column's tags
  scheme inj;  // Inj of the name, for the cells of an optional column
  Shared_cells::table shared;  // equal cells share their node
  size_t rows = 0;             // how many cells the column gets

  void see(std::string_view c) {
    if (c.empty()) {
      boo = false;
      has_empty = true;
      return;
    }
    filled = true;
    if (boo && !is_bool(c)) boo = false;
    // Most number cells are plain digits, or digits around one point: both
    // readings are known from the text, without reading the number.
    switch (plain_shape_of(c)) {
      case plain_shape::integer: return;
      case plain_shape::decimal: integ = false; return;
      case plain_shape::other: break;
    }
    if (word && !is_wort(c)) word = false;
    if (flt && !is_float(c)) flt = false;
    if (integ && !is_int(c)) integ = false;
  }
  // The type that the cells seen so far give the column.
  column_type type_seen() const {
    return boo     ? column_type::Bool
           : integ ? column_type::Zahl
           : flt   ? column_type::Pzahl
           : word  ? column_type::Wort
                   : column_type::Text;
  }
  void settle() { type = type_seen(); }
  bool numeric() const { return type == column_type::Zahl || type == column_type::Pzahl; }

  value read(std::string_view c) const {
    switch (type) {
      case column_type::Bool: return Bool_v(get_bool(c));
      case column_type::Zahl: return Int_v(get_int(c));
      case column_type::Pzahl: {
        // Digits around one point (the common decimal cell) read as the
        // float reading reads them, both rounding to the nearest double.
        if (plain_shape_of(c) != plain_shape::other) {
          double x = 0.0;
          const auto r = std::from_chars(c.data(), c.data() + c.size(), x);
          if (r.ec == std::errc() && r.ptr == c.data() + c.size()) return Float_v(x);
        }
        return Float_v(get_float(c));
      }
      case column_type::Wort: return Stringi_v(std::string(c));
      case column_type::Text: return String_v(std::string(c));
    }
    return String_v(std::string(c));
  }

  Tabment make(std::string_view cell) const {
    if (!optional) return Tag0_el(tag, read(cell));
    if (cell.empty()) return Coll_t(S1, inj, Empty_c);
    return Coll_t(S1, inj, One_c(Tag0_el(tag, read(cell))));
  }

  // The component of a row for the cell; for the one column of a table, the
  // row itself (equal rows then share one node, as equal cells do: a large
  // file of one column costs little more than a slot per row).
  Tabment component(std::string_view cell) {
    if (std::optional<Tabment> kept = shared.take(cell)) return std::move(*kept);
    Tabment t = whole_row ? Tuple_t({make(cell)}) : make(cell);
    shared.keep(cell, t, rows);
    return t;
  }
  bool whole_row = false;  // the column is the table's only one
};

// The Tabment of the data rows: every row is seen once for the column
// types, then added once.
class table_builder {
 public:
  table_builder(const std::vector<std::string>& names, size_t k) : cols_(k) {
    if (names.size() < k) invalid_argument_in("tabment_of_matrix", "index out of bounds", "<unknown>");
    // The tags are upper case, as every program sees them: the table is
    // then not built a second time to make them so.
    for (size_t j = 0; j < k; ++j) {
      cols_[j].name = upper_ascii(names[j]);
      cols_[j].tag = shared_name(cols_[j].name);
    }
  }

  void see(size_t j, std::string_view cell) { cols_[j].see(cell); }

  // Leaves out the columns after the last one the header names where no row
  // fills them (a separator ending every line).
  void drop_unnamed_empty(size_t named) {
    kept_ = cols_.size();
    while (kept_ > std::max<size_t>(named, 1) && !cols_[kept_ - 1].filled) --kept_;
  }

  // The column types; a numeric column with an empty cell makes its name
  // optional, and with it every numeric column of that name.
  void settle() {
    std::set<std::string> optional_names;
    for (size_t j = 0; j < kept_; ++j) {
      column& c = cols_[j];
      c.settle();
      if (c.numeric() && c.has_empty) optional_names.insert(c.name);
    }
    for (size_t j = 0; j < kept_; ++j) {
      column& c = cols_[j];
      c.optional = c.numeric() && optional_names.count(c.name) > 0;
      if (c.optional) c.inj = Inj(c.name);
      c.whole_row = kept_ == 1;
    }
  }

  // What the rows seen so far give the table: the columns kept, each one's
  // type and whether it is optional. The rows are built by it once it holds
  // for every row.
  struct plan {
    size_t kept = 0;
    std::vector<std::pair<column_type, bool>> cols;
    bool operator==(const plan&) const = default;
  };
  plan planned(size_t named) {
    drop_unnamed_empty(named);
    settle();
    plan p;
    p.kept = kept_;
    for (size_t j = 0; j < kept_; ++j) p.cols.emplace_back(cols_[j].type, cols_[j].optional);
    return p;
  }

  // Whether the cells of a row, seen already, leave the plan the columns
  // were settled by as it is, as far as the row alone tells: no cell in a
  // column left out, every kept cell of its column's type, no empty cell in
  // a numeric column that is not optional.
  bool keeps_plan(const std::vector<std::string_view>& cells) const {
    for (size_t j = kept_; j < cells.size(); ++j)
      if (!cells[j].empty()) return false;
    for (size_t j = 0; j < kept_; ++j) {
      const column& c = cols_[j];
      if (c.type_seen() != c.type || (c.has_empty && c.numeric() && !c.optional)) return false;
    }
    return true;
  }

  template <class Cell>
  void add(Cell cell_at) {
    if (kept_ == 1) {
      rows_.push_back(cols_[0].component(cell_at(0)));
      return;
    }
    comps_.clear();
    for (size_t j = 0; j < kept_; ++j) comps_.push_back(cols_[j].component(cell_at(j)));
    rows_.push_back(Tuple_t_moved(comps_));
  }
  // Room for n rows; lookups: how many cells each column is expected to
  // have (n unless only guessed).
  void reserve(size_t n, size_t lookups = 0) {
    rows_.reserve(n);
    for (column& c : cols_) c.rows = lookups == 0 ? n : lookups;
  }

  // ------------------------------------------------ rows fed to a request
  //
  // The rows built from here on are fed to the request r (after the plan
  // of the columns is made): its row test sees each row's cells (the cells
  // of the columns it does not read left empty until it keeps the row), its
  // maker extends the rows kept where no row is tested, and its test of
  // texts is offered the rows whose texts type as it types them.
  void feed(Formats::row_request& r) {
    request_ = &r;
    r.symbol = List;
    tested_.clear();
    if (r.keep && r.reads) {
      for (size_t j = 0; j < kept_; ++j) tested_.push_back(r.reads(cols_[j].name));
      if (std::all_of(tested_.begin(), tested_.end(), [](bool t) { return t; })) tested_.clear();
    }
    // Under a row test the maker extends every row before it is tested,
    // so that the test reads the new cells too.
    maker_ = r.add;
    // The test of texts is told each column's type: integers, decimals,
    // words and texts are typed as the types type their plain texts (an
    // optional column's cells, and truth values, otherwise).
    // (A test of texts given with a maker works out what the maker adds
    // itself.)
    by_texts_ = r.take_texts != nullptr;
    unheld_.clear();
    for (size_t j = 0; j < kept_; ++j)
      if (cols_[j].optional) unheld_.push_back(j);
    r.types.clear();
    for (size_t j = 0; j < kept_ && by_texts_; ++j) {
      const column& c = cols_[j];
      const char* t = c.optional ? ""
                      : c.type == column_type::Zahl  ? "ZAHL"
                      : c.type == column_type::Pzahl ? "PZAHL"
                      : c.type == column_type::Wort  ? "WORT"
                      : c.type == column_type::Text  ? "TEXT"
                                                     : "";
      r.types.emplace_back(t);
    }
  }

  // Adds the row of these cells as the request takes it; false where the
  // request is withdrawn.
  bool add_fed(const std::vector<std::string_view>& cells) {
    Formats::row_request& r = *request_;
    // A row holding the first value of an optional column is kept whatever
    // the request says (see holds_unheld).
    const bool needed = holds_unheld(cells);
    if (needed) hold(cells);
    // (Every cell of a row here fits its column's type: the rows that
    // change the columns' plan never come.)
    if (by_texts_ && !rows_.empty() && !needed) {
      texts_.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(kept_));
      const bool taken = r.take_texts(texts_);
      if (r.withdrawn) return false;
      if (taken) return true;
    }
    Tabment whole;  // the row of a table of one column, shared by equal rows
    comps_.clear();
    // Under a row test the first row extended is typed whole: the maker
    // plans its pass over it.
    const bool all_typed = tested_.empty() || (r.keep && maker_ != nullptr && rows_.empty());
    if (kept_ == 1) {
      whole = cols_[0].component(cells[0]);
      comps_.push_back(whole.tuple().front());
    } else {
      for (size_t j = 0; j < kept_; ++j)
        comps_.push_back(all_typed || tested_[j] ? cols_[j].component(cells[j]) : Tabment());
    }
    if (r.keep) {
      // (Where the maker declines, the test withdraws the request.)
      const bool extended = maker_ != nullptr && make();
      const bool keep = r.keep(comps_);
      if (r.withdrawn) return false;
      if (!keep && !rows_.empty() && !needed) return true;
      if (!all_typed)
        for (size_t j = 0; j < tested_.size(); ++j)
          if (!tested_[j]) comps_[j] = cols_[j].component(cells[j]);
      if (extended) {
        rows_.push_back(Tuple_t_moved(comps_));
        return true;
      }
    }
    if (maker_ != nullptr && make()) {
      rows_.push_back(Tuple_t_moved(comps_));
      return true;
    }
    rows_.push_back(kept_ == 1 ? std::move(whole) : Tuple_t_moved(comps_));
    return true;
  }

  // Whether the rows kept were extended by the request's maker.
  bool made() const { return maker_ != nullptr && made_; }

  // The table's rules must be those of every row, as the statement after
  // the read passes them on (a later statement may name any column). An
  // optional column has a rule only where a row holds a value of it: the
  // first row holding one is therefore kept even where the request's test
  // drops it. The statement's own test runs over the table read and drops
  // it again.
  bool holds_unheld(const std::vector<std::string_view>& cells) const {
    for (const size_t j : unheld_)
      if (!cells[j].empty()) return true;
    return false;
  }
  void hold(const std::vector<std::string_view>& cells) {
    std::erase_if(unheld_, [&cells](size_t j) { return !cells[j].empty(); });
  }

  Tabment finish() {
    const size_t n = rows_.size();
    scheme s = made() ? maker_->elem() : Tab_tree::type_t(rows_.front());
    Tabment t = n == 1 ? Coll_t_known(List, std::move(s), One_c(std::move(rows_.front())), coll_facts::names_upper)
                       : Coll_t_known(List, std::move(s), List_c(clist{static_cast<int64_t>(n), std::move(rows_)}),
                                      coll_facts::names_upper);
    // The extension's pass takes extended rows it is told are rows of
    // single values.
    return made() ? Types_util::with_value_rows_known(t) : t;
  }

 private:
  // The row's cells extended by the maker: false where it declines (the
  // rows extended so far are then made again of their own cells, and no
  // further row is extended).
  bool make() {
    const size_t width = comps_.size();
    if (!made_) made_ = maker_->start(List, Tab_tree::type_t(Tuple_t(comps_)), comps_);
    if (made_ && maker_->extend(comps_)) return true;
    comps_.resize(width);
    if (made_) Tab2tbt::flat::without_new_cells(rows_, width);
    maker_ = nullptr;
    made_ = false;
    return false;
  }

  std::vector<column> cols_;
  size_t kept_ = cols_.size();  // the columns the rows hold
  std::vector<Tabment> rows_;
  std::vector<Tabment> comps_;  // the components of the row being built
  Formats::row_request* request_ = nullptr;
  std::vector<bool> tested_;  // the columns the row test reads (empty: all)
  Formats::row_maker* maker_ = nullptr;
  bool made_ = false;
  bool by_texts_ = false;
  std::vector<std::string_view> texts_;
  std::vector<size_t> unheld_;  // the optional columns no row kept holds a value of
};

}  // namespace

namespace {

// Counts the cells a reading has gone through and checks the run's limits
// every few thousand of them, whatever the shape of the rows.
class cell_steps {
 public:
  void add(size_t cells) {
    done_ += cells;
    if (done_ < next_) return;
    next_ = done_ + 4096;
    Run_limits::safe_point();
  }

 private:
  size_t done_ = 0;
  size_t next_ = 4096;
};

}  // namespace

Tabment tabment_of_matrix(const csv_matrix& m) {
  const csv_cells& cells = m.cells;
  const size_t n = cells.rows();
  if (n == 0) return m.names.empty() ? Empty_t : table_without_rows(m.names, m.named);
  const size_t k = cells.columns();
  table_builder b(m.names, k);
  cell_steps cells_read;
  for (size_t i = 0; i < n; ++i) {
    cells_read.add(k);
    for (size_t j = 0; j < k; ++j) b.see(j, cells.at(i, j));
  }
  b.drop_unnamed_empty(m.named);
  b.settle();
  b.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    cells_read.add(k);
    b.add([&](size_t j) { return cells.at(i, j); });
  }
  return b.finish();
}

namespace {

// The content read twice: once for the header and the column types, once
// to build the rows.
Tabment two_readings(const csv_content& content, const std::string& name) {
  // First reading: the header and the column types.
  std::optional<table_builder> b;
  std::vector<std::string> names;
  size_t n = 0;
  cell_steps cells_read;
  row_reader first(
      [&](const std::vector<std::string>& h) {
        names = h;
        b.emplace(h, h.size());
      },
      [&](const std::vector<std::string_view>& cells) {
        cells_read.add(cells.size());
        for (size_t j = 0; j < cells.size(); ++j) b->see(j, cells[j]);
        ++n;
      });
  content.rows([&first](const std::vector<std::string_view>& f) { first.row(f); });
  first.finish();
  if (!first.any_nonblank()) throw Fehler("{csv_to_matrix}[ocsv] " + name + " enthaelt keine Zeile.");
  if (!b) return Empty_t;
  if (n == 0) return table_without_rows(names, first.named());
  b->drop_unnamed_empty(first.named());
  b->settle();
  b->reserve(n);
  // Second reading: the same rows again, built.
  size_t built = 0;
  row_reader second([](const std::vector<std::string>&) {},
                    [&](const std::vector<std::string_view>& cells) {
                      cells_read.add(cells.size());
                      if (built++ < n) b->add([&cells](size_t j) { return cells[j]; });
                    });
  content.rows([&second](const std::vector<std::string_view>& f) { second.row(f); });
  second.finish();
  return b->finish();
}

// Rows whose texts are kept before any row is built: the column types they
// give are taken for the rows of the whole content.
constexpr size_t rows_typed_ahead = 4096;

}  // namespace

Tabment tabment_of_file_content(const std::string& content, const std::string& name) {
  csv_content c;
  c.bytes = content.size();
  c.rows = [&](const row_consumer& consume) { file_parse(content, consume, name); };
  c.lines = [&] { return static_cast<size_t>(std::count(content.begin(), content.end(), '\n')); };
  c.line_of_row = [&](size_t row) { return line_of_row(content, row); };
  return tabment_of_content(c, name);
}

namespace {

// A request withdrawn while the rows come: the reading stops.
struct request_withdrawn {};

// tabment_of_content, its long rows not yet named by their line.
//
// One reading: the first rows are kept as texts until they tell the column
// types, then every row is built as it comes. Where a later row changes what
// they told (a column's type, an empty cell that makes a column optional, a
// cell past the kept columns), the rows built are let go and the content is
// read twice, as the column types of all rows require.
//
// Under a request (not withdrawn) the rows are built as it takes them
// (table_builder::feed), and the request is used where the column types
// stay those the rows were built with; nothing where the request is
// withdrawn.
std::optional<Tabment> tabment_of_rows(const csv_content& content, const std::string& name,
                                       Formats::row_request* request) {
  std::optional<table_builder> b;
  std::vector<std::string> names;
  size_t n = 0;
  cell_steps cells_read;
  csv_cells ahead;  // the first rows, until the plan is made
  std::function<void()> add_ahead;
  table_builder::plan plan;
  bool building = false;
  bool changed = false;
  size_t ahead_bytes = 0;
  row_reader reader(
      [&](const std::vector<std::string>& h) {
        names = h;
        b.emplace(h, h.size());
        ahead = csv_cells(h.size());
      },
      [&](const std::vector<std::string_view>& cells) {
        cells_read.add(cells.size());
        if (changed) return;
        for (size_t j = 0; j < cells.size(); ++j) b->see(j, cells[j]);
        ++n;
        if (building) {
          if (!b->keeps_plan(cells)) {
            changed = true;
            b.reset();
            return;
          }
          if (request == nullptr) {
            b->add([&cells](size_t j) { return cells[j]; });
          } else if (!b->add_fed(cells)) {
            throw request_withdrawn{};
          }
          return;
        }
        ahead.add(cells);
        for (const std::string_view c : cells) ahead_bytes += c.size() + 1;
        if (ahead.rows() < rows_typed_ahead) return;
        // The rows to come: about as many as the content has line ends (a
        // quoted cell may hold some), else guessed from the size of those
        // kept.
        plan = b->planned(reader.named());
        // (Where a request's test drops rows, no row need be counted: the
        // guess sizes only the tables of repeated cells.)
        const size_t guessed = n * std::max<size_t>(content.bytes / std::max<size_t>(ahead_bytes, 1), 1);
        size_t expected = request != nullptr && request->keep ? guessed : content.lines();
        if (expected < n) expected = guessed;
        // (Rows a request drops take no room.)
        b->reserve(request != nullptr && request->keep ? 0 : expected + expected / 64, expected);
        add_ahead();
        building = true;
      });
  // The rows kept as texts, built (fed to the request where there is one).
  std::vector<std::string_view> row;
  add_ahead = [&] {
    if (request != nullptr) b->feed(*request);
    for (size_t i = 0; i < ahead.rows(); ++i) {
      if (request == nullptr) {
        b->add([&](size_t j) { return ahead.at(i, j); });
        continue;
      }
      row.clear();
      for (size_t j = 0; j < ahead.columns(); ++j) row.push_back(ahead.at(i, j));
      if (!b->add_fed(row)) throw request_withdrawn{};
    }
    ahead = csv_cells();
  };
  try {
    content.rows([&reader](const std::vector<std::string_view>& f) { reader.row(f); });
    reader.finish();
    if (!reader.any_nonblank()) throw Fehler("{csv_to_matrix}[ocsv] " + name + " enthaelt keine Zeile.");
    if (changed) return two_readings(content, name);
    if (!b) return Empty_t;
    if (n == 0) return table_without_rows(names, reader.named());
    if (!building) {
      // Every row is kept: their types are the final ones.
      b->planned(reader.named());
      b->reserve(request != nullptr && request->keep ? 0 : n, n);
      add_ahead();
    } else if (!(b->planned(reader.named()) == plan)) {
      b.reset();
      return two_readings(content, name);
    }
    if (request != nullptr && request->keep && request->rows_done) {
      request->rows_done();
      if (request->withdrawn) return std::nullopt;
    }
    if (request != nullptr && (request->keep || b->made())) request->used = true;
    return b->finish();
  } catch (const request_withdrawn&) {
    return std::nullopt;
  }
}

}  // namespace

Tabment tabment_of_content(const csv_content& content, const std::string& name, Formats::row_request* request) {
  try {
    if (request != nullptr && !request->withdrawn)
      if (std::optional<Tabment> t = tabment_of_rows(content, name, request)) return std::move(*t);
    // Withdrawn: the rows read again, as without the request.
    if (request != nullptr) request->withdrawn = true;
    return *tabment_of_rows(content, name, nullptr);
  } catch (const long_row& r) {
    row_too_long(r, &name, content.line_of_row ? content.line_of_row(r.row) : r.line);
  }
}

// ------------------------------------------------------------ entry points

Tabment tabment_of_csv1(const std::string& text) {
  const std::string t = Util::left_trim(std::string(without_bom(text)));
  if (t.empty()) return Empty_t;
  if (std::optional<Tabment> w = tabment_of_written_content(t, "CSV")) return *w;
  return tabment_of_matrix(csv_to_matrix0(double_split(t, separator_of(t))));
}

Tabment tabment_of_csv(const std::string& name) {
  if (name.size() < 4) Raise::sub();
  // The kind of file goes by its last suffix alone: every name ending in
  // "csv" is read as CSV, also "daten.tabh.csv" (tagged DATEN.TABH).
  return Tag0(upper_ascii(name.substr(0, name.size() - 4)), tabment_of_csv0(name));
}

Tabment tabment_of_csv_rows(const std::string& name, Formats::row_request& request) {
  if (name.size() < 4) Raise::sub();
  Tabment t;
  try {
    t = tabment_of_file(name, size_t{1} << 18, &request);
  } catch (const Invalid_argument& e) {
    invalid_argument_in("csv_to_matrix", e.text(), "<unknown>");
  }
  return Tag0(upper_ascii(name.substr(0, name.size() - 4)), std::move(t));
}

Tabment tabment_of_csv0(const std::string& name) {
  try {
    return tabment_of_file(name);
  } catch (const Invalid_argument& e) {
    invalid_argument_in("csv_to_matrix", e.text(), "<unknown>");
  }
}

std::string blancs(int64_t n) { return std::string(static_cast<size_t>(std::max<int64_t>(n, 0)), ' '); }

std::string matrix_to_tabh(const csv_rows& rows) {
  const size_t cols = rows.empty() ? 0 : rows[0].size();
  std::vector<int64_t> width(cols, 0);
  for (const csv_row& row : rows) {
    if (row.size() < cols) Raise::nth();
    for (size_t j = 0; j < cols; ++j) width[j] = std::max(width[j], Utf8_util::length_unicode(row[j]));
  }
  std::string out;
  for (const csv_row& row : rows) {
    for (size_t j = 0; j < cols; ++j) {
      out += row[j];
      out += blancs(width[j] - Utf8_util::length_unicode(row[j]) + 1);
    }
    out += '\n';
  }
  return out;
}

char get_separator(const std::string& name) { return separator_of(Util::read_file_inside(name)); }

bool identify_encoding(const std::string& s) { return Utf8_util::is_utf8_string(s); }

std::string apply_encoding(bool is_utf8, const std::string& s) {
  return is_utf8 ? s : Utf8_util::utf8string_from_ansi_string(s);
}

}  // namespace Ocsv
