// Reader of the table editor's escaped table text: one pass of recursive
// descent over the text; every cell is read as a text and reshaped by the
// scheme of its header row, and a cell left empty is no value (its column
// becomes optional). A text that is not two tables, or that goes on
// after them, is refused with the place (a character of the text, counted
// from 1) and what is wrong, before anything is built from it. Also the table
// save, which writes what the reader built as an XML document, or writes
// nothing and says why, and the rules that document reads back with, which
// the edit page asks for before it saves.
#include "server/editor_text.hpp"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/types/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/types/types_print.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/xml/maketbt.hpp"

namespace Velk_cgi {

namespace {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;

using scheme_map = std::map<std::string, scheme>;

// Nesting deeper than this is refused: the reader recurses per level.
constexpr int max_nesting = 2000;

bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';'; }

bool is_base_name(const std::string& n) {
  return n == "ZAHL" || n == "PZAHL" || n == "RATIO" || n == "BOOL" || n == "TEXT" || n == "WORT" ||
         n == "BAR" || n == "ONR";
}

void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The characters of the UTF-8 text s before byte i: the failure texts
// count characters, not bytes.
size_t chars_before(const std::string& s, size_t i) {
  size_t n = 0;
  for (size_t k = 0; k < i && k < s.size(); ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) ++n;
  return n;
}

// The character at byte i of the text as the failure texts show it: a
// character of several bytes whole, a control character by its code.
std::string shown(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x20) return "character code " + std::to_string(static_cast<int>(c));
  size_t n = 1;
  if (c >= 0xF0) n = 4;
  else if (c >= 0xE0) n = 3;
  else if (c >= 0xC0) n = 2;
  return "\"" + s.substr(i, n) + "\"";
}

class reader {
 public:
  explicit reader(const std::string& t) : s_(t) {}

  // One of the two tables of the text, which must begin with "{" or "${".
  Tabment table(const scheme_map& m) {
    while (pos_ < s_.size() && is_sep(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) ends_early();
    if (s_[pos_] == '{') return parse_table(m, 0);
    if (s_[pos_] == '$' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '{') return parse_tup(m, 0);
    refuse(pos_, "a table (\"{\")");
  }

  // The text ends after its two tables: anything but separators after the
  // data table (a second pair of tables, a line of text) would be lost by
  // a save that wrote the first pair alone.
  void at_end() {
    while (pos_ < s_.size() && is_sep(s_[pos_])) ++pos_;
    if (pos_ < s_.size())
      throw Velk::Failure("the table text goes on after its two tables (the scheme table and the data table): " +
                          shown(s_, pos_) + " " + place(pos_));
  }

  Tabment decide(const scheme_map& m, int depth) {
    if (depth > max_nesting) throw Velk::Stack_overflow();
    for (;;) {
      const char c = at(pos_);
      if (is_sep(c) || c == '?') {
        ++pos_;
        continue;
      }
      if (c == '!') {
        ++pos_;
        return Types::Empty_t;
      }
      if (c == '$') {
        const char n = at(pos_ + 1);
        if (n == '[') return parse_row(m, depth);
        if (n == '{') return parse_tup(m, depth);
        ++pos_;
        continue;
      }
      if (c == '[') return parse_row(m, depth);
      if (c == '{') return parse_table(m, depth);
      return parse_cell();
    }
  }

 private:
  // Where the failure texts say a thing is: the character at byte i of
  // the text, counted from 1.
  std::string place(size_t i) const { return "at character " + std::to_string(chars_before(s_, i) + 1); }

  [[noreturn]] void ends_early() const {
    if (s_.empty()) throw Velk::Failure("the table text is empty");
    throw Velk::Failure("the table text ends after " + std::to_string(chars_before(s_, s_.size())) +
                        " characters, before its tables are closed");
  }

  [[noreturn]] void refuse(size_t i, const std::string& what) const {
    throw Velk::Failure("the table text has " + shown(s_, i) + " " + place(i) + " where " + what + " belongs");
  }

  char at(size_t i) const {
    if (i >= s_.size()) ends_early();
    return s_[i];
  }

  // Whether the next significant character is c; the position moves to it.
  bool find_char(char c) {
    while (pos_ < s_.size() && is_sep(s_[pos_])) ++pos_;
    return pos_ < s_.size() && s_[pos_] == c;
  }

  void require(char c) {
    if (!find_char(c)) {
      if (pos_ >= s_.size()) ends_early();
      refuse(pos_, std::string("\"") + c + "\"");
    }
    ++pos_;
  }

  void skip_dollar() {
    if (find_char('$')) ++pos_;
  }

  Tabment parse_table(const scheme_map& m, int depth) {
    skip_dollar();
    require('{');
    const size_t start = pos_ - 1;
    std::vector<Tabment> rows;
    while (!find_char('}')) {
      rows.push_back(parse_row(m, depth + 1));
      if (find_char(',')) ++pos_;
    }
    ++pos_;
    if (rows.empty()) throw Velk::Failure("the table " + place(start) + " has no header row");
    const scheme head = head_scheme(rows.front(), start);
    std::vector<Tabment> data;
    data.reserve(rows.size() - 1);
    for (size_t i = 1; i < rows.size(); ++i) data.push_back(do_scheme(m, head, rows[i], depth + 1));
    return Types::Coll_t(Types::List, head, Types_util::tablist_to_tabcontainer(std::move(data)));
  }

  Tabment parse_tup(const scheme_map& m, int depth) {
    skip_dollar();
    require('{');
    const size_t start = pos_ - 1;
    const Tabment header = parse_row(m, depth + 1);
    require(',');
    const scheme head = head_scheme(header, start);
    const Tabment row = parse_row(m, depth + 1);
    require('}');
    return do_scheme(m, head, row, depth + 1);
  }

  Tabment parse_row(const scheme_map& m, int depth) {
    skip_dollar();
    require('[');
    std::vector<Tabment> cells;
    while (!find_char(']')) {
      if (pos_ >= s_.size()) ends_early();
      if (s_[pos_] == '}') refuse(pos_, "\"]\"");
      cells.push_back(decide(m, depth + 1));
      if (find_char(',')) {
        ++pos_;
        // A comma right before "]" ends the row with an empty cell. The page
        // writes a comma and a blank before every further cell, so a last
        // cell left empty (as in a new row filled only in part) comes as
        // ", ]": that is a cell too, an empty text like one between commas.
        if (pos_ < s_.size() && s_[pos_] == ']') cells.push_back(Types::Empty_t);
        else if (find_char(']')) cells.push_back(Types::El_tab(Types::String_v("")));
      }
    }
    ++pos_;
    // The page writes the one cell of a row of a single column between the
    // brackets: "[]" is that cell left empty.
    if (cells.empty()) return Types::El_tab(Types::String_v(""));
    if (cells.size() == 1) return cells.front();
    return Types::Tuple_t(std::move(cells));
  }

  Tabment parse_cell() {
    if (find_char('?')) {
      ++pos_;
      return Types::Empty_t;
    }
    return Types::El_tab(Types::String_v(unescape()));
  }

  // The code that the escape at pos_ names, `digits` hexadecimal digits
  // after its first `skip` characters.
  uint32_t escaped_code(size_t skip, size_t digits) const {
    uint32_t code = 0;
    for (size_t i = skip; i < skip + digits; ++i) {
      if (pos_ + i >= s_.size())
        throw Velk::Failure("the escape \"" + s_.substr(pos_) + "\" " + place(pos_) + " is cut short");
      const char c = s_[pos_ + i];
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0)
        throw Velk::Failure("the escape \"" + s_.substr(pos_, skip + digits) + "\" " + place(pos_) +
                            " names no character code");
      code = code * 16 + static_cast<uint32_t>(v);
    }
    return code;
  }

  // One character escaped as "%uXXXX": the browser writes a character
  // beyond the first 65536 as two such escapes, the halves of its UTF-16
  // surrogate pair, which make one character together. A half alone is no
  // character and is refused: written as it is, it would make a file that
  // no longer reads.
  uint32_t unicode_escape() {
    const size_t start = pos_;
    const uint32_t u = escaped_code(2, 4);
    pos_ += 6;
    if (!is_high_surrogate(u) && !is_low_surrogate(u)) return u;
    if (is_high_surrogate(u) && pos_ + 1 < s_.size() && s_[pos_] == '%' && s_[pos_ + 1] == 'u') {
      const uint32_t low = escaped_code(2, 4);
      if (is_low_surrogate(low)) {
        pos_ += 6;
        return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      }
    }
    throw Velk::Failure("the escape \"" + s_.substr(start, 6) + "\" " + place(start) +
                        " is half of a character (a UTF-16 surrogate without its other half)");
  }

  // One cell text. The browser escapes characters from 128 to 255 as
  // "%XX" and higher ones as "%uXXXX", both naming the character's code
  // (in UTF-16): they become that character in UTF-8, the text form of the
  // system.
  std::string unescape() {
    while (pos_ < s_.size() && is_sep(s_[pos_])) ++pos_;
    std::string out;
    out.reserve(10);
    for (;;) {
      if (pos_ >= s_.size()) return out;
      const char c = s_[pos_];
      if (is_sep(c)) {
        ++pos_;
        return out;
      }
      if (c == '!' || c == ',' || c == ']' || c == '}') return out;
      if (c == '%') {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == 'u') {
          put_utf8(out, unicode_escape());
        } else {
          put_utf8(out, escaped_code(1, 2));
          pos_ += 3;
        }
        continue;
      }
      out += c;
      ++pos_;
    }
  }
  // The scheme a header cell names; the table starts at `table`.
  scheme scheme_of_cell(const Tabment& t, size_t table) const {
    if (t.kind() != tbt_kind::El_tab || (t.el().kind() != Types::value_kind::String_v &&
                                         t.el().kind() != Types::value_kind::Stringi_v))
      return Types::Empty_s;
    const std::string& text = t.el().as_text();
    try {
      return Scheme_util::get_scheme(text);
    } catch (const Velk::Exn& e) {
      throw Velk::Failure("the header cell \"" + text + "\" of the table " + place(table) +
                          " names no scheme (" + e.text() + ")");
    }
  }

  scheme head_scheme(const Tabment& row, size_t table) const {
    if (row.kind() == tbt_kind::Tuple_t) {
      std::vector<scheme> l;
      l.reserve(row.tuple().size());
      for (const Tabment& c : row.tuple()) l.push_back(scheme_of_cell(c, table));
      return Types::Tuple_s(std::move(l));
    }
    return scheme_of_cell(row, table);
  }

 public:
  static Tabment do_scheme(const scheme_map& m, const scheme& s, const Tabment& t, int depth) {
    if (depth > max_nesting) throw Velk::Stack_overflow();
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
      case scheme_kind::Alternate_s: return t;
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        if (is_base_name(n)) return t;
        if (t.kind() == tbt_kind::Tag0) return t.tag_name() == n ? t : Types::Tag0(n, t);
        if (const auto it = m.find(n); it != m.end())
          return Types::Tag0(n, do_scheme(m, it->second, t, depth + 1));
        return Types::Tag0(n, t);
      }
      case scheme_kind::Coll_s: {
        const scheme& e = s.coll_elem();
        if (s.coll_sym() == Types::S1) {
          if (t.kind() == tbt_kind::Empty_t) return Types::Coll_t(Types::S1, e, Types::Empty_c);
          if (t.kind() == tbt_kind::Coll_t && t.coll_sym() == Types::S1 &&
              Types::generic_equal(t.coll_scheme(), e))
            return t;
          return Types::Coll_t(Types::S1, e, Types::One_c(do_scheme(m, e, t, depth + 1)));
        }
        if (t.kind() == tbt_kind::Coll_t && t.coll_sym() == Types::List) {
          const auto f = [&](const Tabment& x) { return do_scheme(m, e, x, depth + 1); };
          return Types::Coll_t(s.coll_sym(), e,
                               Types_util::tabc_map_cont(f, s.coll_sym(), t.coll_contents()));
        }
        return t;
      }
      case scheme_kind::Tuple_s: {
        if (t.kind() != tbt_kind::Tuple_t) return t;
        const auto f = [&](const scheme& x, const Tabment& y) { return do_scheme(m, x, y, depth + 1); };
        return Types::Tuple_t(Util::locmap2(f, s.schemes(), t.tuple().vec()));
      }
    }
    return t;
  }

 private:
  const std::string& s_;
  size_t pos_ = 0;
};

// The name of a "tag"/"type" row, or nothing when the row has another shape.
std::optional<std::pair<std::string, std::string>> tag_type_row(const Tabment& r) {
  if (r.kind() != tbt_kind::Tuple_t || r.tuple().size() != 2) return std::nullopt;
  const Tabment& a = r.tuple()[0];
  const Tabment& b = r.tuple()[1];
  if (a.kind() != tbt_kind::Tag0 || a.tag_name() != "tag") return std::nullopt;
  if (b.kind() != tbt_kind::Tag0 || b.tag_name() != "type") return std::nullopt;
  const Tabment& x = a.tag_tbt();
  const Tabment& y = b.tag_tbt();
  if (x.kind() != tbt_kind::El_tab || y.kind() != tbt_kind::El_tab) return std::nullopt;
  const auto k1 = x.el().kind();
  const auto k2 = y.el().kind();
  const bool texts = (k1 == Types::value_kind::String_v && k2 == Types::value_kind::String_v) ||
                     (k1 == Types::value_kind::Stringi_v && k2 == Types::value_kind::Stringi_v);
  if (!texts) return std::nullopt;
  return std::make_pair(x.el().as_text(), y.el().as_text());
}

scheme_map table2map(const Tabment& t) {
  scheme_map m;
  if (t.kind() != tbt_kind::Coll_t) return m;
  Types_util::tabc_exists(
      [&m](const Tabment& row) {
        const auto nt = tag_type_row(row);
        if (!nt) return true;
        if (!is_base_name(nt->second)) m[nt->first] = Scheme_util::get_scheme(nt->second);
        return false;
      },
      t.coll_contents());
  return m;
}

// ------------------------------------------------------------ empty cells
//
// A cell left empty is no value: the record it stands in lacks that part,
// and the part is optional in every record of its column, so that the saved
// file keeps the type of the column's values (an empty text among numbers
// would make the column one of mixed values). The page has no way to mark
// an empty text (quotes are part of a text as typed), so every empty cell
// goes.
//
// A column is known by its place: the name of the nearest tag around it (its
// rule in the saved document, "" for the whole table) and the steps from
// there, "e" into the elements of a collection, "?" into an optional part,
// ".i:" into part i of a record. The same column in another row, or in the
// nested table of another row, has the same place.
class empty_cells {
 public:
  explicit empty_cells(const Tabment& t) {
    std::string place = "/";
    collect(t, place, 0);
  }

  bool any() const { return found_; }

  // t with every empty cell made an absent optional part, and every column
  // that holds one made optional.
  Tabment rewrite(const Tabment& t) const {
    std::string place = "/";
    return at(t, nullptr, place, 0);
  }

 private:
  std::set<std::string> places_;
  bool found_ = false;

  static bool empty_value(const Tabment& t) {
    if (t.kind() == tbt_kind::Empty_t) return true;
    if (t.kind() != tbt_kind::El_tab) return false;
    const auto k = t.el().kind();
    return (k == Types::value_kind::String_v || k == Types::value_kind::Stringi_v) && t.el().as_text().empty();
  }

  // An empty cell, alone or under the name of its column.
  static bool empty_cell(const Tabment& t) {
    return empty_value(t) || (t.kind() == tbt_kind::Tag0 && empty_value(t.tag_tbt()));
  }

  static bool optional(const Tabment& t) { return t.kind() == tbt_kind::Coll_t && t.coll_sym() == Types::S1; }

  // An optional part whose content is an empty cell: already optional, it
  // is simply absent.
  static bool optional_left_empty(const Tabment& t) {
    return optional(t) && t.coll_contents().kind() == Types::tabc_kind::One_c && empty_cell(t.coll_contents().one());
  }

  static std::string part(size_t i) { return "." + std::to_string(i) + ":"; }

  void collect(const Tabment& t, std::string& place, int depth) {
    Types::check_depth(depth, "empty cells");
    if (empty_cell(t)) {
      places_.insert(place);
      found_ = true;
      return;
    }
    const size_t len = place.size();
    switch (t.kind()) {
      case tbt_kind::Tag0: {
        std::string inner = t.tag_name() + "/";
        collect(t.tag_tbt(), inner, depth + 1);
        return;
      }
      case tbt_kind::Tuple_t:
        for (size_t i = 0; i < t.tuple().size(); ++i) {
          place += part(i);
          collect(t.tuple()[i], place, depth + 1);
          place.resize(len);
        }
        return;
      case tbt_kind::Coll_t:
        if (optional_left_empty(t)) {
          found_ = true;
          return;
        }
        place += optional(t) ? "?" : "e";
        for (const Tabment& x : Types_util::tabc_to_list(t.coll_contents())) collect(x, place, depth + 1);
        place.resize(len);
        return;
      default:
        return;
    }
  }

  bool marked(const std::string& place) const { return places_.count(place) != 0; }

  // The scheme s of the column at `place`, optional where a column below it
  // holds an empty cell.
  scheme scheme_at(const scheme& s, std::string& place, int depth) const {
    Types::check_depth(depth, "empty cells");
    const bool wrap = marked(place) && !(s.kind() == scheme_kind::Coll_s && s.coll_sym() == Types::S1);
    scheme inner = s;
    const size_t len = place.size();
    if (s.kind() == scheme_kind::Tuple_s) {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (size_t i = 0; i < s.schemes().size(); ++i) {
        place += part(i);
        l.push_back(scheme_at(s.schemes()[i], place, depth + 1));
        place.resize(len);
      }
      inner = Types::Tuple_s(std::move(l));
    } else if (s.kind() == scheme_kind::Coll_s) {
      place += s.coll_sym() == Types::S1 ? "?" : "e";
      inner = Types::Coll_s(s.coll_sym(), scheme_at(s.coll_elem(), place, depth + 1));
      place.resize(len);
    }
    return wrap ? Types::Coll_s(Types::S1, std::move(inner)) : inner;
  }

  // The Tabment t at `place`; `declared` is its column's scheme where an
  // enclosing collection names it.
  Tabment at(const Tabment& t, const scheme* declared, std::string& place, int depth) const {
    Types::check_depth(depth, "empty cells");
    if (!marked(place) || optional(t)) return inside(t, declared, place, depth);
    // Where no collection names the column, its cells say what it is: a
    // name, or texts (an empty cell among them adds nothing).
    const scheme s = declared != nullptr    ? *declared
                     : !empty_value(t)      ? Tab_tree::type_t(t)
                                            : Types::Inj("TEXT");
    if (empty_cell(t)) return Types::Coll_t(Types::S1, s, Types::Empty_c);
    return Types::Coll_t(Types::S1, s, Types::One_c(inside(t, declared, place, depth)));
  }

  Tabment inside(const Tabment& t, const scheme* declared, std::string& place, int depth) const {
    const size_t len = place.size();
    switch (t.kind()) {
      case tbt_kind::Tag0: {
        std::string inner = t.tag_name() + "/";
        return Types::Tag0(t.tag_name(), at(t.tag_tbt(), nullptr, inner, depth + 1));
      }
      case tbt_kind::Tuple_t: {
        const bool parts = declared != nullptr && declared->kind() == scheme_kind::Tuple_s &&
                           declared->schemes().size() == t.tuple().size();
        std::vector<Tabment> l;
        l.reserve(t.tuple().size());
        for (size_t i = 0; i < t.tuple().size(); ++i) {
          place += part(i);
          l.push_back(at(t.tuple()[i], parts ? &declared->schemes()[i] : nullptr, place, depth + 1));
          place.resize(len);
        }
        return Types::Tuple_t(std::move(l));
      }
      case tbt_kind::Coll_t: {
        const scheme& e = t.coll_scheme();
        if (optional_left_empty(t)) return Types::Coll_t(Types::S1, e, Types::Empty_c);
        place += optional(t) ? "?" : "e";
        const scheme now = scheme_at(e, place, depth + 1);
        const auto f = [&](const Tabment& x) { return at(x, &e, place, depth + 1); };
        Tabment out = Types::Coll_t(t.coll_sym(), now, Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
        place.resize(len);
        return out;
      }
      default:
        return t;
    }
  }
};

}  // namespace

Tabment esc2tbt(const std::string& text) {
  reader r(text);
  const Tabment schemes = r.table({});
  const scheme_map m = table2map(schemes);
  Tabment data = r.table(m);
  r.at_end();
  const empty_cells empty(data);
  return empty.any() ? empty.rewrite(data) : data;
}

namespace {

Tabment table_of(const std::string& text) {
  try {
    return esc2tbt(text);
  } catch (const Velk::Stack_overflow&) {
    throw Velk::Failure("the table text nests its tables deeper than " + std::to_string(max_nesting) + " levels");
  }
}

// The XML document of a table and the table it reads back as, so that no
// save leaves a file that no longer reads. Failures name their cause.
std::pair<std::string, Tabment> document_and_read_back(const Tabment& t) {
  std::string xml = Maketbt::tbt2dtdxml(t, Scheme_util::dtd_t(t));
  try {
    Tabment back = Maketbt::xmlstring2tbt(xml);
    return {std::move(xml), std::move(back)};
  } catch (const Velk::Exn& e) {
    throw Velk::Failure("the document made of the table would not read back (" + e.text() + ")");
  }
}

// The document of the table text, with the text and the table as read on
// the console (the console lines never wait for the console).
std::string document_of(const std::string& text) {
  Trace::out(text);
  const Tabment t = table_of(text);
  Trace::out(Types_print::pptbt(t));
  return document_and_read_back(t).first;
}

}  // namespace

std::string saved_rules(const std::string& text) {
  std::string out = "<META!\n";
  try {
    for (const Types::rule& r : Scheme_util::dtd_t(document_and_read_back(table_of(text)).second))
      out += r.first + " ! " + Scheme_util::string_of_scheme(r.second) + "\n";
  } catch (const Velk::Exn& e) {
    return "not saveable: " + e.text();
  } catch (const std::exception& e) {
    return std::string("not saveable: ") + e.what();
  }
  return out + "!META>";
}

std::string save_editor_table(const std::string& name, const std::string& text) {
  std::string xml;
  try {
    xml = document_of(text);
  } catch (const Velk::Exn& e) {
    return name + " was not saved: " + e.text();
  } catch (const std::exception& e) {
    return name + " was not saved: " + e.what();
  }
  if (const auto err = Util::write_file_atomically(name, xml)) return name + " was not saved: " + *err;
  return "wrote " + name;
}

}  // namespace Velk_cgi
