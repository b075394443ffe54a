// The CSV import: splitting CSV text, the matrix of header and cells, the
// cell readings, the typing of the columns and the entry points. The .csv
// file reading through libcsv is in ocsv_file.cpp.
//
// Empty cells are known by being empty, never by a stand-in value: a cell
// that holds the largest integer or float is an ordinary value.
#include "io/ocsv.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "core/types/tab_tree.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"

namespace Ocsv {

using namespace Types;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only a to z change, so in a tag made from a file name an umlaut keeps its case: "bücher" becomes
// "BüCHER".
std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Also true for a row without cells, as all_of holds for an empty range.
bool blank_row(const csv_row& r) {
  return std::all_of(r.begin(), r.end(), [](const std::string& c) { return Util::trim(c).empty(); });
}

// Stops at the first row from the end that holds text; blank rows further up stay and count as
// data.
void drop_blank_rows_at_end(csv_rows& rows) {
  while (!rows.empty() && blank_row(rows.back())) rows.pop_back();
}

[[noreturn]] void invalid_argument_in(const std::string& step, const std::string& text, const std::string& line) {
  throw Fehler("{" + step + "}[ocsv] \"Invalid argument: " + text + "\" in line " + line + ".");
}

}  // namespace

// ------------------------------------------------------- text to matrix

char separator_of(const std::string& text) {
  bool quoted = false;
  bool comma = false;
  for (const char c : text) {
    // A doubled quote flips the state twice and so leaves it unchanged. Because quoted characters
    // are skipped before the line end is tested, a line feed inside quotes does not end the first
    // line.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    // A semicolon decides at once, while a comma is only remembered until the line ends: "a,b;c"
    // gives ";".
    if (c == ';') return ';';
    comma = comma || c == ',';
  }
  return comma ? ',' : no_separator;
}

csv_rows double_split(const std::string& s, char sep_char) {
  // Bytes are compared as unsigned values from 0 to 255, so -1 matches none of them, and a "#" in
  // a text without separator remains an ordinary character.
  const int sep = sep_char == no_separator ? -1 : static_cast<unsigned char>(sep_char);
  const size_t n = s.size();
  csv_rows rows;
  csv_row row;
  size_t i = 0;
  bool row_quoted = false;  // some field of the row was quoted
  // The end of the text counts as a line end, which keeps the scans below from reading past s.
  const auto line_end = [&](size_t k) { return k >= n || s[k] == '\n' || s[k] == '\r'; };
  while (true) {
    // One field, starting at i.
    size_t k = i;
    while (k < n && is_blank(s[k])) ++k;
    std::string field;
    if (k < n && s[k] == '"') {
      row_quoted = true;
      ++k;
      while (k < n) {
        const size_t q = s.find('"', k);
        // A quote that is never closed takes the whole rest of the text, line ends included, as
        // its field.
        if (q == std::string::npos) {
          field.append(s, k, std::string::npos);
          k = n;
          break;
        }
        field.append(s, k, q - k);
        // A doubled quote adds one quote and the search goes on behind it: "a""b" in quotes is
        // gathered as a, then the quote, then b. A single quote closes the field.
        if (q + 1 < n && s[q + 1] == '"') {
          field += '"';
          k = q + 2;
        } else {
          k = q + 1;
          break;
        }
      }
      // Whatever follows the closing quote up to the separator is ignored.
      while (!line_end(k) && static_cast<unsigned char>(s[k]) != sep) ++k;
    } else {
      const size_t start = k;
      while (!line_end(k) && static_cast<unsigned char>(s[k]) != sep) ++k;
      // Trimming stops at start, so a field of nothing but blanks becomes empty.
      size_t end = k;
      while (end > start && is_blank(s[end - 1])) --end;
      field.assign(s, start, end - start);
    }
    row.push_back(std::move(field));
    // A separator promises one more field, even at the end of the line: "a;" gives the two cells
    // "a" and "".
    if (k < n && static_cast<unsigned char>(s[k]) == sep) {
      i = k + 1;
      continue;
    }
    // The end of the line: a line of one empty unquoted field is blank.
    if (row.size() > 1 || !row.front().empty() || row_quoted) rows.push_back(std::move(row));
    // The old row may have been moved from, so a fresh one is started rather than relying on what
    // the move left.
    row = csv_row();
    row_quoted = false;
    if (k >= n) break;
    // CR LF is passed over as one line end, a lone CR or LF as one character. Reading s[k] is
    // allowed because k >= n has already left the loop.
    i = k + (s[k] == '\r' && k + 1 < n && s[k + 1] == '\n' ? 2 : 1);
    // A line end that closes the text does not open another row.
    if (i >= n) break;
  }
  return rows;
}

// Works byte by byte on the raw header: "2. Preis|Netto" becomes "_2__PreisNetto", with "_" put
// before the leading digit, one each for the dot and the blank, and the bar dropped.
std::string norm_header_string(const std::string& s) {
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

// Turns "1 234,5" into "1234.5", the form that read_float then hands to float_of_string.
std::string norm_float(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (const char c : s) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    r += c == ',' ? '.' : c;
  }
  return r;
}

csv_matrix csv_to_matrix0(csv_rows rows) {
  csv_matrix m;
  size_t first = 0;
  // At most one leading row is passed over, and the test for a row without cells must come first,
  // since rows[0][0] would not exist there.
  if (!rows.empty() && (rows[0].empty() || rows[0][0].empty())) first = 1;
  // Without a header row the matrix stays empty, which tabment_of_matrix turns into Empty_t. The
  // check also keeps the size computed for the reserve below from wrapping under zero.
  if (first >= rows.size()) return m;
  m.names.reserve(rows[first].size());
  for (const std::string& h : rows[first]) m.names.push_back(norm_header_string(h));
  const size_t k = m.names.size();
  m.cells.reserve(rows.size() - first - 1);
  for (size_t i = first + 1; i < rows.size(); ++i) {
    csv_row& row = rows[i];
    // Rows are numbered with the header as 1, so the first data row is reported as 2. Blank lines
    // that the splitting left out are not counted.
    if (row.size() > k)
      invalid_argument_in("csv_to_matrix0", "index out of bounds", std::to_string(i - first + 1));
    for (std::string& c : row)
      if (!Utf8_util::is_utf8_string(c)) c = Utf8_util::utf8string_from_ansi_string(c);
    // Short rows are filled up with empty cells: under a header of three names, "1;2" becomes "1",
    // "2", "". This makes the cells rectangular, as tabment_of_matrix requires.
    row.resize(k);
    m.cells.push_back(std::move(row));
  }
  return m;
}

csv_matrix csv_to_matrix(const std::string& name) {
  try {
    return csv_to_matrix0(csv_file_rows(name));
  } catch (const Invalid_argument& e) {
    invalid_argument_in("csv_to_matrix", e.text(), "<unknown>");
  }
}

csv_rows csv_file_rows(const std::string& name) {
  csv_rows rows = file_rows(Util::read_file_inside(name));
  if (rows.empty()) throw Fehler("{csv_to_matrix}[ocsv] " + name + " enthaelt keine Zeile.");
  return rows;
}

// ----------------------------------------------------------- cell readings

namespace {

// Util::float_of_string of the text, and where that fails of the text with
// a decimal comma and without inner blanks. A text holding a comma or a
// blank goes to the second reading at once: the first reads it only with
// blanks in front, and to the same number.
std::optional<double> read_float(const std::string& s) {
  if (s.find_first_of(", \t\n") == std::string::npos) {
    try {
      return Util::float_of_string(s);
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
bool looks_int(const std::string& s) {
  // Demanding a digit rejects the empty text, a lone sign and lone apostrophes. A sign counts only
  // in first place, so "-1'000" passes and "1-0" does not.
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

}  // namespace

// Spellings must match exactly. As "1" and "0" are among them, a column holding nothing else
// becomes Bool and not Zahl.
bool is_bool(const std::string& s) {
  for (const char* w : {"true", "True", "TRUE", "wahr", "Wahr", "si", "1", "false", "False", "FALSE", "falsch",
                        "Falsch", "no", "0"})
    if (s == w) return true;
  return false;
}

// The words for true are listed here and in is_bool, and both lists must agree: a word added only
// to is_bool would read as false, one added only here would never make a column Bool.
bool get_bool(const std::string& s) {
  for (const char* w : {"true", "True", "TRUE", "wahr", "Wahr", "si", "1"})
    if (s == w) return true;
  if (is_bool(s)) return false;
  throw Failure("get_bool");
}

// Passing looks_int is not enough: the conversion is tried as well, so that a column typed by this
// answer can later be read by get_int.
bool is_int(const std::string& s) {
  if (!looks_int(s)) return false;
  try {
    Velk_int::big_int_of_string(s);
    return true;
  } catch (const Velk::Exn&) {
    return false;
  }
}

Strint::t get_int(const std::string& s) {
  if (!looks_int(s)) throw Failure("int_of_string");
  return Velk_int::big_int_of_string(s);
}

bool is_float(const std::string& s) { return read_float(s).has_value(); }

double get_float(const std::string& s) {
  // Shares read_float with is_float, so the test and the reading cannot disagree about a text.
  const std::optional<double> f = read_float(s);
  if (!f) throw Failure("float_of_string");
  return *f;
}

// Only the blank counts: a text with a tab is still a word, and so is the empty text.
bool is_wort(const std::string& s) { return s.find(' ') == std::string::npos; }

std::string get_wort(const std::string& s) {
  if (!is_wort(s)) throw Cant_determine_position();
  return s;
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

struct column {
  // Each flag starts true and can only be lost, so the order of the rows does not matter. A column
  // of empty cells alone loses just boo and ends as an optional Zahl column.
  bool word = true, flt = true, boo = true, integ = true;
  bool has_empty = false;
  column_type type = column_type::Text;
  bool optional = false;
  scheme inj;  // Inj of the name, shared by the cells of an optional column

  void see(const std::string& c) {
    if (c.empty()) {
      // A Bool column is never made optional, so a gap rules Bool out: "1" and "" give an optional
      // Zahl, "true" and "" give Wort with an empty word.
      boo = false;
      has_empty = true;
      return;
    }
    // Testing the flag first spares the readings that an earlier cell has already ruled out.
    if (word && !is_wort(c)) word = false;
    if (flt && !is_float(c)) flt = false;
    if (boo && !is_bool(c)) boo = false;
    if (integ && !is_int(c)) integ = false;
  }
  void settle() {
    // The narrowest type comes first, because a column often fits several: "7" is also a float and
    // a word. "7" with "7,5" gives Pzahl, a further "n/a" makes it Wort, and "a b" makes it Text.
    type = boo     ? column_type::Bool
           : integ ? column_type::Zahl
           : flt   ? column_type::Pzahl
           : word  ? column_type::Wort
                   : column_type::Text;
  }
  bool numeric() const { return type == column_type::Zahl || type == column_type::Pzahl; }

  // Needs settle to have run on the whole column. Empty cells arrive here only for Wort and Text,
  // as numeric columns with gaps are optional and handle them in tabment_of_matrix.
  value read(const std::string& c) const {
    switch (type) {
      case column_type::Bool: return Bool_v(get_bool(c));
      case column_type::Zahl: return Int_v(get_int(c));
      case column_type::Pzahl: return Float_v(get_float(c));
      case column_type::Wort: return Stringi_v(c);
      case column_type::Text: return String_v(c);
    }
    return String_v(c);
  }
};

}  // namespace

Tabment tabment_of_matrix(const csv_matrix& m) {
  const size_t n = m.cells.size();
  if (n == 0) return m.names.empty() ? Empty_t : Coll_t(List, scheme_of_names(m.names), Empty_c);
  const size_t k = m.cells[0].size();
  // These checks come before the loops because names and cells are indexed there up to k without a
  // test.
  if (m.names.size() < k) invalid_argument_in("tabment_of_matrix", "index out of bounds", "<unknown>");
  for (const csv_row& row : m.cells)
    if (row.size() < k) invalid_argument_in("tabment_of_matrix", "index out of bounds", "<unknown>");

  std::vector<column> cols(k);
  for (const csv_row& row : m.cells)
    for (size_t j = 0; j < k; ++j) cols[j].see(row[j]);
  // A numeric column with an empty cell makes its name optional, and with
  // it every numeric column of that name.
  std::set<std::string> optional_names;
  // Two loops, since a later column can make an earlier one of the same name optional: with header
  // "x;x" and rows "1;2" and "3;", the gap in the second column makes both optional.
  for (size_t j = 0; j < k; ++j) {
    cols[j].settle();
    if (cols[j].numeric() && cols[j].has_empty) optional_names.insert(m.names[j]);
  }
  for (size_t j = 0; j < k; ++j) {
    cols[j].optional = cols[j].numeric() && optional_names.count(m.names[j]) > 0;
    if (cols[j].optional) cols[j].inj = Inj(m.names[j]);
  }

  std::vector<Tabment> rows;
  rows.reserve(n);
  for (const csv_row& row : m.cells) {
    std::vector<Tabment> comps;
    comps.reserve(k);
    for (size_t j = 0; j < k; ++j) {
      const column& c = cols[j];
      const std::string& cell = row[j];
      if (!c.optional) {
        comps.push_back(Tag0(m.names[j], El_tab(c.read(cell))));
      } else if (cell.empty()) {
        // The empty collection still carries the scheme of the name, so rows with and without a
        // value in this column have the same type.
        comps.push_back(Coll_t(S1, c.inj, Empty_c));
      } else {
        comps.push_back(Coll_t(S1, c.inj, One_c(Tag0(m.names[j], El_tab(c.read(cell))))));
      }
    }
    rows.push_back(Tuple_t(std::move(comps)));
  }
  // One row is enough to find the type, as all rows share names, column types and optional
  // columns. It must be taken before the rows are moved into the collection.
  scheme s = Tab_tree::type_t(rows.front());
  if (n == 1) return Coll_t(List, std::move(s), One_c(std::move(rows.front())));
  return Coll_t(List, std::move(s), List_c(clist{static_cast<int64_t>(n), std::move(rows)}));
}

// ------------------------------------------------------------ entry points

Tabment tabment_of_csv1(const std::string& text) {
  // Trimming first lets separator_of see the header and not blanks in front of it.
  const std::string t = Util::left_trim(text);
  if (t.empty()) return Empty_t;
  csv_rows rows = double_split(t, separator_of(t));
  // Has to happen before the matrix is built: a last line ";;" would otherwise be a data row of
  // empty cells and make numeric columns optional.
  drop_blank_rows_at_end(rows);
  return tabment_of_matrix(csv_to_matrix0(std::move(rows)));
}

Tabment tabment_of_csv(const std::string& name) {
  // Keeps the unsigned size() - 4 below from wrapping for short names.
  if (name.size() < 4) throw Invalid_argument("String.sub / Bytes.sub");
  // The kind of file goes by its last suffix alone: every name ending in
  // "csv" is read as CSV, also "daten.tabh.csv" (tagged DATEN.TABH).
  return Tag0(upper_ascii(name.substr(0, name.size() - 4)), tabment_of_csv0(name));
}

Tabment tabment_of_csv0(const std::string& name) { return tabment_of_matrix(csv_to_matrix(name)); }

// A negative count gives the empty text; cast to size_t unclamped, it would be a huge length.
std::string blancs(int64_t n) { return std::string(static_cast<size_t>(std::max<int64_t>(n, 0)), ' '); }

std::string matrix_to_tabh(const csv_rows& rows) {
  // The first row sets the number of columns; cells beyond it in longer rows are neither measured
  // nor written.
  const size_t cols = rows.empty() ? 0 : rows[0].size();
  std::vector<int64_t> width(cols, 0);
  for (const csv_row& row : rows) {
    if (row.size() < cols) throw Failure("nth");
    for (size_t j = 0; j < cols; ++j) width[j] = std::max(width[j], Utf8_util::length_unicode(row[j]));
  }
  std::string out;
  for (const csv_row& row : rows) {
    for (size_t j = 0; j < cols; ++j) {
      out += row[j];
      // The extra blank keeps columns apart even at the widest cell: with width 5, "ab" is
      // followed by 4 blanks and a cell of 5 characters by one.
      out += blancs(width[j] - Utf8_util::length_unicode(row[j]) + 1);
    }
    out += '\n';
  }
  return out;
}

char get_separator(const std::string& name) { return separator_of(Util::read_file_inside(name)); }

bool identify_encoding(const std::string& s) { return Utf8_util::is_utf8_string(s); }

// Goes by the flag alone: with true, s is returned unchanged and not checked again.
std::string apply_encoding(bool is_utf8, const std::string& s) {
  return is_utf8 ? s : Utf8_util::utf8string_from_ansi_string(s);
}

}  // namespace Ocsv
