// The table text reader: .tab and .tabh files and the inline table literals
// of that form. The scheme line fixes the columns; every row is cut into
// cells at the column starts and fed level by level into the table under
// construction; then the column numbers are taken off, the cells typed and
// the result shaped and named.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "io/text/maketbt_coltypes.hpp"
#include "core/stroke/driver.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/tagging.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/strint.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/read_failure.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/fast_path.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/tab/tab2tbt.hpp"

#include "io/tab/tab2tbt_build.hpp"
#include "io/tab/tab2tbt_flat.hpp"
#include "io/text/cell_cache.hpp"
#include "io/text/tab2tbt_text.hpp"

namespace Tab2tbt {

using namespace Types;
using namespace Syntax;
using build::node;
using kind_t = build::node::kind_t;

// ------------------------------------------------------------ text helpers

namespace text {

std::string file2string(const std::string& name) { return Util::read_file_inside(name); }

std::pair<std::string, std::string> metacommaprim(const std::string& x0) {
  std::string x = x0;
  std::string header = take_header(x);
  return {std::move(header), std::move(x)};
}

std::string header_at(std::string& x, size_t& from) {
  std::erase(x, '\r');
  const size_t m = x.find("<META!");
  if (m != std::string::npos) {
    const size_t e = x.find("!META>", m);
    if (e == std::string::npos) Raise::index_out_of_bounds();
    from = e + 6 + 1;
    if (from > x.size()) Raise::sub();
    return x.substr(m + 6, e - m - 6);
  }
  const size_t nl = x.find('\n');
  if (nl == std::string::npos) Raise::index_out_of_bounds();
  from = nl + 1;
  return x.substr(0, nl);
}

std::string take_header(std::string& x) {
  size_t body = 0;
  std::string header = header_at(x, body);
  x.erase(0, body);
  return header;
}

dtd meta2ttd(const std::string& header, const place* at) {
  dtd d;
  size_t pos = 0;
  for (int64_t k = 0; pos <= header.size(); ++k) {
    size_t nl = header.find('\n', pos);
    if (nl == std::string::npos) nl = header.size();
    const std::string line = header.substr(pos, nl - pos);
    pos = nl + 1;
    const size_t bang = line.find('!');
    if (line.empty() || bang == std::string::npos) continue;
    const std::string right = line.substr(bang + 1);
    const std::optional<place> p = at ? std::optional<place>(place{at->source, at->line + k}) : std::nullopt;
    const scheme s = scheme_of(right, p ? &*p : nullptr, line);
    std::istringstream names(line.substr(0, bang));
    for (std::string w; std::getline(names, w, ' ');) {
      const std::string n = Util::trim(w);
      if (!n.empty()) d.emplace_back(n, s);
    }
  }
  return d;
}

namespace {

// Parts of the scheme a rule gives when every name is replaced by its rule,
// counted up to the limit; a name met again inside its own rule counts one.
constexpr int64_t max_meta_size = int64_t{1} << 12;

struct meta_sizes {
  explicit meta_sizes(const dtd& d) : rules(d) {}
  // The rules by name: a file may hold many thousands of them.
  Scheme_util::Rule_finder rules;
  std::map<std::string, int64_t> done;
  std::set<std::string> open;

  int64_t of_name(const std::string& n, int depth) {
    if (const auto it = done.find(n); it != done.end()) return it->second;
    const scheme r = rules.type_n(n);
    if (r.kind() == scheme_kind::Empty_s || !open.insert(n).second) return 1;
    const int64_t k = std::min(max_meta_size + 1, 1 + of(r, depth + 1));
    open.erase(n);
    done.emplace(n, k);
    return k;
  }

  int64_t of(const scheme& s, int depth) {
    check_depth(depth, "META");
    switch (s.kind()) {
      case scheme_kind::Inj: return of_name(s.inj_name(), depth + 1);
      case scheme_kind::Coll_s: return std::min(max_meta_size + 1, 1 + of(s.coll_elem(), depth + 1));
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        int64_t k = 1;
        for (const scheme& m : s.schemes()) k = std::min(max_meta_size + 1, k + of(m, depth + 1));
        return k;
      }
      default: return 1;
    }
  }
};

}  // namespace

void check_meta_size(const dtd& d, const std::string& header, const place* at) {
  meta_sizes m(d);
  for (const rule& r : d)
    if (m.of_name(r.first, 0) > max_meta_size) {
      const std::optional<place> p = rule_place(at, header, r.first);
      refuse(p ? &*p : nullptr, "Die META-Regeln ergeben ein zu grosses Schema (" + r.first + ")");
    }
}

std::string refusal(const place* at, const std::string& cause) {
  if (at == nullptr) return cause;
  return Read_failure::placed(at->source, at->line, cause);
}

void refuse(const place* at, const std::string& cause) {
  if (at == nullptr) throw Fehler(cause);
  throw Read_failure::refusal(at->source, at->line, cause);
}

scheme scheme_of(const std::string& s, const place* at, const std::string& rule) {
  try {
    return Scheme_util::get_scheme(s);
  } catch (const Velk::Exn& e) {
    if (at == nullptr || Read_failure::keeps_its_text(e)) throw;
    const std::string what = rule.empty() ? "die Schemazeile \"" + Util::trim(s) + "\" ist kein Schema: "
                                          : "die META-Regel \"" + Util::trim(rule) + "\" hat kein lesbares Schema: ";
    refuse(at, what + Scheme_util::scheme_text_fault(s) + " (" + Read_failure::cause_of(e) + ")");
  }
}

std::optional<place> rule_place(const place* at, const std::string& header, const std::string& n) {
  if (at == nullptr) return std::nullopt;
  place p = *at;
  size_t pos = 0;
  for (int64_t k = 0; pos <= header.size(); ++k) {
    size_t nl = header.find('\n', pos);
    if (nl == std::string::npos) nl = header.size();
    const std::string_view line = std::string_view(header).substr(pos, nl - pos);
    pos = nl + 1;
    const size_t bang = line.find('!');
    if (bang == std::string_view::npos) continue;
    // The names before "!", separated by blanks.
    std::string_view names = line.substr(0, bang);
    while (!names.empty()) {
      const size_t b = names.find_first_not_of(" \t");
      if (b == std::string_view::npos) break;
      names.remove_prefix(b);
      const size_t e = std::min(names.find_first_of(" \t"), names.size());
      if (names.substr(0, e) == n) {
        p.line += k;
        return p;
      }
      names.remove_prefix(e);
    }
  }
  return p;
}

int64_t line_ends(std::string_view s) {
  // By memchr: a byte at a time, the count of a large text took a tenth of
  // its reading.
  int64_t n = 0;
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (nl == nullptr) break;
    ++n;
    p = static_cast<const char*>(nl) + 1;
  }
  return n;
}

namespace {

// A space, tab, line feed, carriage return or form feed: one test of a bit.
constexpr uint64_t cell_blanks = (uint64_t{1} << ' ') | (uint64_t{1} << '\t') | (uint64_t{1} << '\n') |
                                 (uint64_t{1} << '\r') | (uint64_t{1} << '\f');

inline bool is_cell_blank(unsigned char c) { return c <= ' ' && ((cell_blanks >> c) & 1) != 0; }

}  // namespace

bool cell_needs_quotes(std::string_view text) {
  return text.empty() || is_cell_blank(static_cast<unsigned char>(text.front())) ||
         is_cell_blank(static_cast<unsigned char>(text.back())) || text.front() == '"' || text == "_";
}

bool quoted_cell(std::string_view cell, std::string& inner) {
  if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"') return false;
  std::string out;
  out.reserve(cell.size() - 2);
  for (size_t i = 1; i + 1 < cell.size(); ++i) {
    if (cell[i] == '"') {
      if (i + 2 >= cell.size() || cell[i + 1] != '"') return false;
      ++i;
    }
    out += cell[i];
  }
  if (!cell_needs_quotes(out)) return false;
  inner = std::move(out);
  return true;
}

value cell_value(const std::string& text, const std::string& type) {
  if (type == "WORT" && std::all_of(text.begin(), text.end(), [](char c) {
        return is_cell_blank(static_cast<unsigned char>(c));
      }))
    return Stringi_v(text);
  return typed_value(text, type, true);
}

namespace {

// The integer a canonical text of at most 18 digits writes (no leading
// zero, no "-0"), as the integer reader reads it; false for any other text.
bool small_integer(std::string_view text, int64_t& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool minus = p != end && *p == '-';
  p += minus ? 1 : 0;
  const auto n = static_cast<size_t>(end - p);
  if (n == 0 || n > 18 || (*p == '0' && (n > 1 || minus))) return false;
  uint64_t v = 0;
  for (; p != end; ++p) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  out = minus ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace

value typed_value(std::string_view text, base_kind kind, const std::string& type, bool named) {
  // The most common cells, typed as the general conversion types them.
  int64_t small = 0;
  switch (kind) {
    case base_kind::text:
      return Types::String_v(std::string(text));
    case base_kind::zahl:
      if (small_integer(text, small)) return Types::Int_v(Strint::of_int(small));
      break;
    case base_kind::pzahl: {
      // A named column's integer written as the writers write it is that
      // integer; any other text of digits alone (a long one, "05", "-0")
      // goes the long way, as does a decimal that is not read exactly.
      if (named && small_integer(text, small)) return Types::Int_v(Strint::of_int(small));
      const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
      const bool integral = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      });
      double d = 0;
      if (!(named && integral) && Util::exact_decimal(text, d)) return Types::Float_v(d);
      break;
    }
    case base_kind::wort:
      // A word that begins with a visible character is no blank text.
      if (!text.empty() && text.front() > ' ' && text.front() < 0x7f) return Types::Stringi_v(std::string(text));
      break;
    case base_kind::other:
      break;
  }
  return typed_value(std::string(text), type, named);
}

value typed_value(const std::string& text, const std::string& type, bool named) {
  // The most common cells, typed as the general conversion types them.
  if (type == "TEXT") return Types::String_v(text);
  int64_t small = 0;
  if (type == "ZAHL" && small_integer(text, small)) return Types::Int_v(Strint::of_int(small));
  // The integer as the writers write it: no leading zero, no "-0".
  const size_t from = !text.empty() && text.front() == '-' ? 1 : 0;
  const bool integer = named && type == "PZAHL" && text.size() > from && (text[from] != '0' || text.size() == 1) &&
                       text != "-0" &&
                       std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                   [](char c) { return c >= '0' && c <= '9'; });
  return Value_util::text2value(text, integer ? "ZAHL" : type);
}

namespace {

// The length of the character that begins at byte i of s as the table text
// takes it (a head byte and its continuation bytes), or 0 where none does.
// strict: also no character written longer than it needs, no surrogate
// and nothing beyond U+10FFFF, as other programs ask of UTF-8.
size_t char_length_at(std::string_view s, size_t i, bool strict) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  size_t len = 0;
  if (b >= 0xF0 && b < 0xF8) len = 4;
  else if (b >= 0xE0 && b < 0xF0) len = 3;
  else if (b >= 0xC0 && b < 0xE0) len = 2;
  if (len == 0 || i + len > s.size()) return 0;
  for (size_t j = 1; j < len; ++j)
    if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return 0;
  if (!strict) return len;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b < 0xC2 || b > 0xF4) return 0;
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
    return 0;
  return len;
}

std::string hex_byte(unsigned char b) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 0xF];
}

}  // namespace

size_t utf8_fault_at(std::string_view s, bool strict) {
  size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII eight bytes at a time.
    while (i + 8 <= s.size()) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if ((w & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const size_t len = char_length_at(s, i, strict);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

std::string utf8_fault(std::string_view s, size_t at) {
  return "kein gueltiges UTF-8 (Byte " + hex_byte(static_cast<unsigned char>(s[at])) + " an Stelle " +
         std::to_string(at + 1) + ")";
}

void check_utf8(std::string_view line, const place* at) {
  const size_t bad = utf8_fault_at(line);
  if (bad != std::string_view::npos) refuse(at, "die Zeile ist " + utf8_fault(line, bad));
}

std::vector<size_t> char_offsets(std::string_view s) {
  std::vector<size_t> o;
  o.reserve(s.size() + 1);
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) o.push_back(i);
  o.push_back(s.size());
  return o;
}

std::vector<size_t> column_starts(const std::string& z, const std::vector<std::string>& headers,
                                  const place* at) {
  const std::vector<size_t> offs = char_offsets(z);
  std::vector<size_t> starts;
  size_t pbyte = 0;
  size_t lead = 0;
  for (const std::string& h : headers) {
    const size_t q = z.find(h, pbyte);
    if (q == std::string::npos)
      refuse(at, "Spaltenname " + h + " fehlt in der Schemazeile");
    const size_t qchar = static_cast<size_t>(std::lower_bound(offs.begin(), offs.end(), q) - offs.begin());
    // What stands before the first name opens groups ("(A ,B  l),C  l",
    // "(X ,Y  ?),Bl l") and belongs to no column: the header line is wider
    // by it, and the rows begin their first column at the line's start.
    if (starts.empty()) lead = qchar;
    starts.push_back(qchar - lead);
    pbyte = q + h.size();
  }
  return starts;
}

std::vector<std::string> cell_words(std::string_view txt) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < txt.size()) {
    if (txt[p] == ' ') {
      ++p;
      continue;
    }
    if (txt[p] == '"') {
      // A quoted word: up to the next single double quote; a doubled one
      // stands for itself.
      std::string w;
      size_t q = p + 1;
      bool closed = false;
      for (; q < txt.size(); ++q) {
        if (txt[q] != '"') {
          w += txt[q];
        } else if (q + 1 < txt.size() && txt[q + 1] == '"') {
          w += '"';
          ++q;
        } else {
          closed = true;
          break;
        }
      }
      if (closed && (q + 1 == txt.size() || txt[q + 1] == ' ')) {
        out.push_back(std::move(w));
        p = q + 1;
        continue;
      }
    }
    size_t q = txt.find(' ', p);
    if (q == std::string_view::npos) q = txt.size();
    out.emplace_back(txt.substr(p, q - p));
    p = q;
  }
  return out;
}

int64_t char_count(const std::string& s) {
  int64_t n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string drop_last_chars(const std::string& s, int64_t n) {
  const int64_t len = char_count(s);
  if (len < n) Raise::sub();
  // Position of the first byte of character len - n.
  int64_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) == 0x80) continue;
    if (chars == len - n) return s.substr(0, i);
    ++chars;
  }
  return s;
}


}  // namespace text

// ------------------------------------------------------- level rules (rows)

scheme to_l(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym() == S1 ? S1 : List, to_l(s.coll_elem()));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& x : s.schemes()) l.push_back(to_l(x));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default: return s;
  }
}

int coll_cnt(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Coll_s: return 1 + coll_cnt(s.coll_elem());
    case scheme_kind::Tuple_s: {
      int n = 0;
      for (const scheme& x : s.schemes()) n += coll_cnt(x);
      return n;
    }
    case scheme_kind::Alternate_s: {
      int n = 0;
      for (const scheme& x : s.schemes()) n += coll_cnt(x) + 1;
      return n;
    }
    default: return 0;
  }
}

scheme scheme_hl(int n, const scheme& s0) {
  scheme s = s0;
  size_t from = 0;  // members of a tuple or alternate before this one are passed
  while (n > 0) {
    if (s.kind() == scheme_kind::Coll_s) {
      --n;
      s = scheme(s.coll_elem());
      from = 0;
      continue;
    }
    const bool tup = s.kind() == scheme_kind::Tuple_s;
    const bool alt = s.kind() == scheme_kind::Alternate_s;
    if ((!tup && !alt) || from >= s.schemes().size()) throw Fehler("Fehler in scheme_hl");
    const scheme h = s.schemes()[from];
    const int c = coll_cnt(h);
    if (tup && n <= c) {
      s = h;
      from = 0;
    } else if (alt && n <= c + 1) {
      --n;
      s = h;
      from = 0;
    } else {
      n -= tup ? c : c + 1;
      ++from;
      if (from >= s.schemes().size()) throw Fehler("Fehler in scheme_hl");
    }
  }
  if (from == 0) return s;
  // The rest of a tuple or alternate, from the member reached on.
  std::vector<scheme> rest(s.schemes().begin() + static_cast<std::ptrdiff_t>(from), s.schemes().end());
  return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(rest)) : Alternate_s(std::move(rest));
}

int first_feld(const scheme& s) {
  if (s.kind() == scheme_kind::Inj) return static_cast<int>(Scheme_util::int_of_colu(s.inj_name()));
  if (s.kind() != scheme_kind::Tuple_s) return 0;
  for (const scheme& m : s.schemes())
    if (m.kind() == scheme_kind::Inj) return static_cast<int>(Scheme_util::int_of_colu(m.inj_name()));
  return 0;
}

namespace {

// An optional part that its first value may key: an optional single value
// ("A?"), or an optional tuple whose first member is a value ("(X,Y)?",
// a pair named by a rule).
bool is_optional_name(const scheme& s) {
  if (s.kind() != scheme_kind::Coll_s || s.coll_sym() != S1) return false;
  const scheme& e = s.coll_elem();
  return e.kind() == scheme_kind::Inj ||
         (e.kind() == scheme_kind::Tuple_s && !e.schemes().empty() && e.schemes().front().kind() == scheme_kind::Inj);
}

// The column of the first value of such an optional part.
int optional_value_column(const scheme& s) {
  const scheme& e = s.coll_elem();
  const scheme& v = e.kind() == scheme_kind::Inj ? e : e.schemes().front();
  return static_cast<int>(Scheme_util::int_of_colu(v.inj_name()));
}

// A collection, or a tuple of such schemes (the empty tuple included).
bool only_colls(const scheme& s) {
  if (s.kind() == scheme_kind::Coll_s) return true;
  if (s.kind() != scheme_kind::Tuple_s) return false;
  return std::all_of(s.schemes().begin(), s.schemes().end(), only_colls);
}

// A row of collections only, an optional single value or optional pair
// among them ("A?,Bl", "Bl,A?", "P?,Bl" with P a pair): as no value keys it,
// the first value of its first such optional part does. The table text
// marks the start of a row whose optional key is absent with "_" in that
// value's cell (the text "_" itself stands in double quotes), since a line
// with an empty key continues the row before.
bool is_optional_keyed(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return false;
  const auto& m = s.schemes();
  return std::all_of(m.begin(), m.end(), [](const scheme& x) { return x.kind() == scheme_kind::Coll_s; }) &&
         std::any_of(m.begin(), m.end(), is_optional_name);
}

// The column of the optional value that keys such a row; 0 for any other
// scheme.
int optional_key(const scheme& s) {
  if (!is_optional_keyed(s)) return 0;
  const auto k = std::find_if(s.schemes().begin(), s.schemes().end(), is_optional_name);
  return optional_value_column(*k);
}

// The key column of a level s of the column scheme c (0 for none), and
// whether it is an optional value's: a row of collections that is an
// element of a list (not of an optional collection) is keyed by its optional
// single value.
struct level_key {
  int column = 0;
  bool optional = false;
};

level_key key_of_level(const scheme& s, const scheme& c, size_t columns) {
  const int first = first_feld(s);
  int opt = first == 0 && Scheme_util::is_inn_coll_s(Coll_s(List, s), c) ? optional_key(s) : 0;
  if (opt < 0 || static_cast<size_t>(opt) > columns) opt = 0;
  return opt > 0 ? level_key{opt, true} : level_key{first, false};
}

// Whether some collection in s holds rows keyed by an optional value.
bool holds_optional_keyed(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      return is_optional_keyed(s.coll_elem()) || holds_optional_keyed(s.coll_elem());
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(), holds_optional_keyed);
    default: return false;
  }
}

// Whether a collection of nothing ("()l") stands anywhere in s.
bool holds_coll_of_nothing(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      return s.coll_elem().kind() == scheme_kind::Empty_s || holds_coll_of_nothing(s.coll_elem());
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(), holds_coll_of_nothing);
    default: return false;
  }
}

}  // namespace

bool is_coll_coll(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      // Rows of collections with an optional single value among them
      // ("A?,Bl l") are keyed by that value (optional_key); in an optional
      // collection they make no rows of their own and key nothing.
      const scheme& e = s.coll_elem();
      const bool keyed = s.coll_sym() != S1 && e.kind() == scheme_kind::Tuple_s &&
                         std::any_of(e.schemes().begin(), e.schemes().end(), is_optional_name);
      return (only_colls(e) && !keyed) || is_coll_coll(e);
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(), is_coll_coll);
    default: return false;
  }
}

Tabment occupy_hl(const scheme& s, const std::vector<Tabment>& row) {
  switch (s.kind()) {
    case scheme_kind::Empty_s: return Empty_t;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Fehler("occupy_hl");
    case scheme_kind::Inj:
      for (const Tabment& c : row) {
        if (c.kind() != tbt_kind::Tag0 || c.tag_name() != s.inj_name()) continue;
        if (c.tag_tbt().kind() == tbt_kind::Empty_t) return Tag0(s.inj_name(), El_tab(String_v("")));
        return c;
      }
      return Empty_t;
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (s.coll_sym() == List && e.kind() == scheme_kind::Inj) {
        for (const Tabment& c : row)
          if (c.kind() == tbt_kind::Coll_t && c.coll_sym() == List &&
              c.coll_scheme().kind() == scheme_kind::Inj && c.coll_scheme().inj_name() == e.inj_name())
            return c;
        return Coll_t(List, e, Empty_c);
      }
      return Coll_t(s.coll_sym() == S1 ? S1 : List, e, Empty_c);
    }
    case scheme_kind::Tuple_s: {
      std::vector<Tabment> out;
      out.reserve(s.schemes().size());
      for (const scheme& m : s.schemes()) {
        if (m.kind() == scheme_kind::Coll_s && m.coll_sym() == List &&
            m.coll_elem().kind() == scheme_kind::Inj)
          out.push_back(Coll_t(List, m.coll_elem(), Empty_c));
        else
          out.push_back(occupy_hl(m, row));
      }
      return Tuple_t(std::move(out));
    }
    case scheme_kind::Alternate_s: return Alternate_t(s.schemes(), Empty_t);
  }
  return Empty_t;
}

Tabment sub_to_alternate(const std::vector<scheme>& l, const Tabment& x) {
  const scheme sx = Tab_tree::type_t(x);
  for (const scheme& a : l)
    if (generic_equal(a, sx)) return x;
  for (const scheme& a : l)
    if (a.kind() == scheme_kind::Coll_s && generic_equal(a.coll_elem(), sx))
      return Coll_t(a.coll_sym(), a.coll_elem(), One_c(x));
  Trace::err_text() << "error in sub_to_alternate" << std::endl;
  return Empty_t;
}

// ------------------------------------------------ the table under construction

namespace build {

node thaw(const Tabment& t, int depth) {
  check_depth(depth, "tab2tbt");
  node n;
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      n.kind = kind_t::Tuple;
      for (const Tabment& m : t.tuple()) n.members.push_back(thaw(m, depth + 1));
      return n;
    case tbt_kind::Coll_t: {
      if (t.coll_contents().kind() == tabc_kind::Tree_c) break;
      n.kind = kind_t::Coll;
      n.sym = t.coll_sym();
      n.s = t.coll_scheme();
      const std::vector<Tabment> elems = Types_util::tabc_to_list(t.coll_contents());
      // Bare values under a two-name element scheme: a horizontal value list.
      const scheme& s = n.s;
      n.line_order = !elems.empty() && elems.front().kind() == tbt_kind::Tag0 &&
                     s.kind() == scheme_kind::Tuple_s && s.schemes().size() == 2 &&
                     s.schemes()[0].kind() == scheme_kind::Inj && s.schemes()[1].kind() == scheme_kind::Inj;
      if (n.line_order) {
        for (const Tabment& e : elems) n.members.push_back(thaw(e, depth + 1));
      } else {
        for (auto it = elems.rbegin(); it != elems.rend(); ++it) n.members.push_back(thaw(*it, depth + 1));
      }
      return n;
    }
    case tbt_kind::Alternate_t:
      n.kind = kind_t::Alt;
      n.alts = t.alt_schemes();
      n.members.push_back(thaw(t.alt_tbt(), depth + 1));
      return n;
    default: break;
  }
  n.leaf = t;
  return n;
}

Tabment freeze(const node& n, bool newest_first, int depth) {
  check_depth(depth, "tab2tbt");
  switch (n.kind) {
    case kind_t::Leaf: return n.leaf;
    case kind_t::Tuple: {
      std::vector<Tabment> l;
      l.reserve(n.members.size());
      for (const node& m : n.members) l.push_back(freeze(m, newest_first, depth + 1));
      return Tuple_t(std::move(l));
    }
    case kind_t::Coll: {
      std::vector<Tabment> l;
      l.reserve(n.count());
      l.insert(l.end(), n.settled.begin(), n.settled.end());
      for (const node& m : n.members) l.push_back(freeze(m, newest_first, depth + 1));
      if (newest_first && !n.line_order) std::reverse(l.begin(), l.end());
      if (l.empty()) return Coll_t(n.sym, n.s, Empty_c);
      if (l.size() == 1) return Coll_t(n.sym, n.s, One_c(l.front()));
      const auto k = static_cast<int64_t>(l.size());
      return Coll_t(n.sym, n.s, List_c(clist{k, std::move(l)}));
    }
    case kind_t::Alt: return Alternate_t(n.alts, freeze(n.members.front(), newest_first, depth + 1));
  }
  return Empty_t;
}

void append(node& coll, node elem, bool settle) {
  if (!settle) {
    coll.members.push_back(std::move(elem));
    return;
  }
  for (const node& m : coll.members) coll.settled.push_back(freeze(m, false));
  coll.members.clear();
  if (elem.kind == kind_t::Leaf) coll.settled.push_back(elem.leaf);
  else coll.members.push_back(std::move(elem));
}

node* newest(node& coll) { return coll.members.empty() ? nullptr : &coll.members.back(); }

}  // namespace build

namespace {

// The column number of the first name of a scheme's names; Failure "hd"
// when there is none.
int64_t first_col(const std::vector<std::string>& names) {
  if (names.empty()) Raise::hd();
  return Scheme_util::int_of_colu(names.front());
}

// The first leaf name of a node (the first name of its scheme).
bool first_name(const node& n, std::string& out) {
  switch (n.kind) {
    case kind_t::Leaf: {
      const std::vector<std::string> l = Scheme_util::names_s(Tab_tree::type_t(n.leaf));
      if (l.empty()) return false;
      out = l.front();
      return true;
    }
    case kind_t::Tuple:
      for (const node& m : n.members)
        if (first_name(m, out)) return true;
      return false;
    case kind_t::Coll: {
      const std::vector<std::string> l = Scheme_util::names_s(n.s);
      if (l.empty()) return false;
      out = l.front();
      return true;
    }
    case kind_t::Alt: {
      const std::vector<std::string> l = Scheme_util::names_s(Alternate_s(n.alts));
      if (l.empty()) return false;
      out = l.front();
      return true;
    }
  }
  return false;
}

bool is_inj_list(const node& n, const std::string& name) {
  return n.kind == kind_t::Coll && n.sym == List && n.s.kind() == scheme_kind::Inj &&
         n.s.inj_name() == name;
}

// The member of a tuple that takes the level value of scheme sx: the last
// one whose columns come before the value's first column.
size_t member_taking(const std::vector<node>& l, const scheme& sx) {
  const int64_t k = l.size() > 1 ? first_col(Scheme_util::names_s(sx)) : 0;
  size_t i = 0;
  for (; i + 1 < l.size(); ++i) {
    std::string n;
    bool found = false;
    for (size_t j = i + 1; j < l.size() && !found; ++j) found = first_name(l[j], n);
    // No later member has a column of its own (a list of nothing
    // ends the row): the value belongs to this one.
    if (!found) break;
    if (k < Scheme_util::int_of_colu(n)) break;
  }
  return i;
}

void add_into(const Tabment& x, const scheme& sx, node& acc, bool settle, int depth);

// Whether a level value is a value, a named value or a tuple of those: no
// collection or alternate a later line could add to.
bool holds_values_only(const Tabment& x) {
  const auto single = [](const Tabment& c) {
    const Tabment& v = c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c;
    return v.kind() == tbt_kind::El_tab || v.kind() == tbt_kind::Empty_t;
  };
  if (x.kind() != tbt_kind::Tuple_t) return single(x);
  return std::all_of(x.tuple().begin(), x.tuple().end(), single);
}

// add_into for a collection: an optional value takes the value once, a list
// of its scheme appends it, a list of lists opens its inner list; otherwise
// the newest element takes it.
void add_into_coll(const Tabment& x, const scheme& sx, node& acc, bool settle, int depth) {
  const size_t n = acc.count();
  const bool same = generic_equal(sx, acc.s);
  if (acc.sym == S1) {
    if (n == 1) {
      if (same) throw Fehler("Ein optionaler Wert darf hoechstens ein Element enthalten ");
      if (node* e = build::newest(acc)) add_into(x, sx, *e, settle, depth + 1);
    } else if (n == 0 && same) {
      acc.members.push_back(build::thaw(x, depth + 1));
    }
    return;
  }
  if (acc.sym != List) return;
  const bool list_of_lists = acc.s.kind() == scheme_kind::Coll_s && acc.s.coll_sym() == List;
  if (list_of_lists && n == 1) {
    if (node* e = build::newest(acc)) add_into(x, sx, *e, settle, depth + 1);
    return;
  }
  if (list_of_lists && n == 0 && acc.s.coll_elem().kind() == scheme_kind::Inj) {
    node inner = build::thaw(Coll_t(List, acc.s.coll_elem(), Empty_c), depth + 1);
    add_into(x, sx, inner, settle, depth + 1);
    acc.members.push_back(std::move(inner));
    return;
  }
  if (n == 0 || same) {
    if (!same) return;
    // A row of single values takes no later line: settled as it is, it
    // need not be taken apart into nodes and put together again.
    if (settle && holds_values_only(x)) {
      node row;
      row.leaf = x;
      build::append(acc, std::move(row), settle);
      return;
    }
    build::append(acc, build::thaw(x, depth + 1), settle);
    return;
  }
  if (node* e = build::newest(acc)) add_into(x, sx, *e, settle, depth + 1);
}

// Adds the level value x (its scheme sx) into acc, in place; the rules of
// add_hl with the lists held oldest first.
void add_into(const Tabment& x, const scheme& sx, node& acc, bool settle, int depth) {
  check_depth(depth, "add_hl");
  if (x.kind() == tbt_kind::Empty_t) return;
  // A one-column list joins the list of the same name.
  if (x.kind() == tbt_kind::Coll_t && x.coll_sym() == List &&
      x.coll_scheme().kind() == scheme_kind::Inj && is_inj_list(acc, x.coll_scheme().inj_name())) {
    const std::vector<Tabment> xs = Types_util::tabc_to_list(x.coll_contents());
    for (auto it = xs.rbegin(); it != xs.rend(); ++it) build::append(acc, build::thaw(*it, depth + 1), settle);
    return;
  }
  switch (acc.kind) {
    case kind_t::Tuple:
      if (!acc.members.empty()) add_into(x, sx, acc.members[member_taking(acc.members, sx)], settle, depth + 1);
      return;
    case kind_t::Coll:
      add_into_coll(x, sx, acc, settle, depth);
      return;
    case kind_t::Alt: {
      node& t = acc.members.front();
      if (t.is_empty_leaf()) {
        t = build::thaw(x, depth + 1);
      } else if (t.kind == kind_t::Coll && t.count() == 0) {
        t = build::thaw(sub_to_alternate(acc.alts, x), depth + 1);
      } else {
        add_into(x, sx, t, settle, depth + 1);
      }
      return;
    }
    case kind_t::Leaf: return;
  }
}

}  // namespace

Tabment add_hl(const Tabment& x, const Tabment& acc) {
  node n = build::thaw(acc);
  add_into(x, Tab_tree::type_t(x), n, false, 0);
  return build::freeze(n, true);
}

// ------------------------------------------------------------- row reading

namespace {

struct column {
  std::string name;   // column name, with its number
  shared_name tag{std::string()};  // the same, shared by the column's cells
  size_t start = 0;   // first character
  bool multi = false; // a one-name list of the .tabh form
  bool optional = false; // an optional value of the .tabh form
  bool optional_key = false;  // the optional value that keys its row
};

// Whether a text is all ASCII (its bytes looked at eight at a time).
bool all_ascii(std::string_view s) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 32 <= s.size(); i += 32) {
    uint64_t w[4];
    std::memcpy(w, s.data() + i, 32);
    high |= (w[0] | w[1]) | (w[2] | w[3]);
  }
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, 8);
    high |= w;
  }
  if (i < s.size() && s.size() >= 8) {
    // The last bytes as the end of the last eight.
    uint64_t w = 0;
    std::memcpy(&w, s.data() + s.size() - 8, 8);
    high |= w;
  } else {
    for (; i < s.size(); ++i) high |= static_cast<unsigned char>(s[i]);
  }
  return (high & 0x8080808080808080ULL) == 0;
}

// The texts of a line's cells as written: each column's text trimmed, a
// view into line. starts are in characters; the last column runs to the end
// of the line. offs: room for the byte offsets of a line that is not ASCII.
// ascii: whether the line is all ASCII (all_ascii).
void written_cells(std::string_view line, const std::vector<column>& cols, std::vector<std::string_view>& out,
                   std::vector<size_t>& offs, bool ascii) {
  if (!ascii) offs = text::char_offsets(line);
  const size_t nchars = ascii ? line.size() : offs.size() - 1;
  // Byte offset of character c, clipped to the end of the line.
  const auto byte_at = [&](size_t c) {
    if (c >= nchars) return line.size();
    return ascii ? c : offs[c];
  };
  const size_t n = cols.size();
  out.resize(n);
  if (n == 0) return;
  size_t a = byte_at(cols[0].start);
  for (size_t k = 0; k < n; ++k) {
    const size_t next = k + 1 < n ? byte_at(cols[k + 1].start) : line.size();
    const size_t b = std::max(a, next);
    out[k] = text::trim_cell(line.substr(a, b - a));
    a = next;
  }
}

// Whether a cell's text is blanks alone (nothing once trimmed).
bool blank_cell(std::string_view s) { return std::all_of(s.begin(), s.end(), text::blank_char); }

// The columns' starts in an ASCII line, as written_cells takes them: each
// column's first byte, and one more past the last column (the line's end,
// whatever its length).
std::vector<size_t> ascii_starts(const std::vector<column>& cols) {
  std::vector<size_t> starts;
  starts.reserve(cols.size() + 1);
  for (const column& c : cols) starts.push_back(c.start);
  starts.push_back(std::numeric_limits<size_t>::max());
  return starts;
}

void written_cells(std::string_view line, const std::vector<column>& cols, std::vector<std::string_view>& out,
                   std::vector<size_t>& offs) {
  written_cells(line, cols, out, offs, all_ascii(line));
}

// Cuts one line into its cells (written_cells).
// started: per column, whether an optional key's cell holds "_", the start
// of a row whose key is absent.
std::vector<Tabment> cut_row(std::string_view line, const std::vector<column>& cols, std::vector<char>& started) {
  text::check_utf8(line);
  std::vector<size_t> offs;
  std::vector<std::string_view> cells;
  written_cells(line, cols, cells, offs);
  std::vector<Tabment> row;
  row.reserve(cols.size());
  for (size_t k = 0; k < cols.size(); ++k) {
    std::string txt(cells[k]);
    const std::string& c = cols[k].name;
    started[k] = cols[k].optional_key && txt == "_";
    if (started[k]) {
      row.push_back(Tag0(cols[k].tag, Empty_t));
      continue;
    }
    if (!cols[k].multi) {
      // A text in double quotes is the text inside, even an empty one.
      bool quoted = text::quoted_cell(txt, txt);
      if (!quoted && cols[k].optional && !txt.empty() && txt.front() == '"') {
        // The .tabh form writes an optional value as the word of a
        // collection: a text with blanks stands in double quotes.
        std::vector<std::string> words = text::cell_words(txt);
        if (words.size() == 1) {
          txt = std::move(words.front());
          quoted = true;
        }
      }
      row.push_back(txt.empty() && !quoted ? Tag0(cols[k].tag, Empty_t) : Tag0(cols[k].tag, El_tab(String_v(std::move(txt)))));
      continue;
    }
    std::vector<Tabment> words;  // newest first: the last word leads
    for (std::string& w : text::cell_words(txt)) words.push_back(Tag0(c, El_tab(String_v(std::move(w)))));
    std::reverse(words.begin(), words.end());
    if (words.empty()) row.push_back(Tag0(c, Empty_t));
    else if (words.size() == 1) row.push_back(Coll_t(List, Inj(c), One_c(words.front())));
    else {
      const auto m = static_cast<int64_t>(words.size());
      row.push_back(Coll_t(List, Inj(c), List_c(clist{m, std::move(words)})));
    }
  }
  return row;
}

}  // namespace

namespace {

// A level of the rows below the top: its scheme, the column of its key (0:
// none; a row with an empty key adds nothing at the level), the scheme it
// occupies in the .tabh form.
struct row_level {
  scheme s;
  int key;
  scheme s_multi;             // the scheme occupied in the .tabh form
  bool optional_key = false;  // key is an optional value ("_" starts a row)
};

// The columns of the column scheme c (its element scheme x): their numbered
// names and where they start in the scheme line z (r: the reading scheme).
std::vector<column> columns_of(const scheme& c, const scheme& x, const std::string& z, const scheme& r, bool tabh) {
  const std::vector<std::string> names = Scheme_util::names_s(c);
  const std::vector<std::string> headers = Scheme_util::names_s(r);
  const std::vector<size_t> starts = text::column_starts(z, headers);
  std::vector<column> cols(names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    cols[k].name = names[k];
    cols[k].tag = shared_name(names[k]);
    cols[k].start = starts[k];
    cols[k].multi = tabh && Scheme_util::is_inn_coll_s(Coll_s(List, Inj(names[k])), x);
    cols[k].optional = tabh && Scheme_util::is_inn_coll_s(Coll_s(S1, Inj(names[k])), x);
  }
  return cols;
}

// The levels below the top of the column scheme c and their keys; a column
// that keys its level by an optional value is marked in cols.
std::vector<row_level> levels_of(const scheme& c, std::vector<column>& cols, bool tabh) {
  const int n_levels = coll_cnt(c);
  std::vector<row_level> levels;
  for (int l = 2; l <= n_levels; ++l) {
    const scheme s = scheme_hl(l, c);
    // (A row beside a collection of nothing has one name too, and is no
    // list of single values.)
    const bool multi = tabh && Scheme_util::is_inn_coll_s(Coll_s(List, s), c) &&
                       Scheme_util::names_s(s).size() == 1 && !holds_coll_of_nothing(s);
    const level_key k = key_of_level(s, c, cols.size());
    if (k.optional) cols[static_cast<size_t>(k.column - 1)].optional_key = true;
    levels.push_back({s, k.column, multi ? Coll_s(List, s) : s, k.optional});
  }
  return levels;
}

// Whether a level scheme is a row of named values (one, or a tuple of them).
bool row_of_named_values(const scheme& s) {
  const auto named = [](const scheme& m) { return m.kind() == scheme_kind::Inj; };
  return named(s) || (s.kind() == scheme_kind::Tuple_s && std::all_of(s.schemes().begin(), s.schemes().end(), named));
}

// How the level value of a level of named values is taken from the cells
// of a line without searching them by name (as occupy_hl takes it): the
// cell of each member (the first column of its name, which holds a named
// cell whatever the line holds). Nothing for a level of another form.
struct level_pick {
  std::vector<size_t> cells;
  bool one = false;  // one named value, not a tuple
};

std::optional<level_pick> pick_of(const scheme& s, const std::vector<column>& cols) {
  if (!row_of_named_values(s)) return std::nullopt;
  level_pick p;
  p.one = s.kind() == scheme_kind::Inj;
  const std::vector<scheme> members = p.one ? std::vector<scheme>{s} : s.schemes();
  for (const scheme& m : members) {
    const auto k = std::find_if(cols.begin(), cols.end(), [&](const column& c) { return c.name == m.inj_name(); });
    if (k == cols.end() || k->multi) return std::nullopt;
    p.cells.push_back(static_cast<size_t>(k - cols.begin()));
  }
  return p;
}

// The level value of a line's cells by the pick: an empty cell is the empty
// text, as occupy_hl makes it.
Tabment picked(const level_pick& p, const std::vector<Tabment>& row, const std::vector<column>& cols) {
  const auto cell = [&](size_t k) {
    const Tabment& c = row[k];
    return c.tag_tbt().kind() == tbt_kind::Empty_t ? Tag0_el(cols[k].tag, String_v(std::string())) : c;
  };
  if (p.one) return cell(p.cells.front());
  std::vector<Tabment> l;
  l.reserve(p.cells.size());
  for (const size_t k : p.cells) l.push_back(cell(k));
  return Tuple_t(std::move(l));
}

// The line at pos of the body b (without its line end).
std::string_view line_at(std::string_view b, size_t pos) {
  const size_t nl = b.find('\n', pos);
  return b.substr(pos, (nl == std::string_view::npos ? b.size() : nl) - pos);
}

// The first line's cells of the body b fed into the table under
// construction at the top level.
void add_top_line(std::string_view b, const scheme& c, const std::vector<column>& cols, node& acc) {
  std::vector<char> started(cols.size(), 0);
  const Tabment v = occupy_hl(scheme_hl(1, c), cut_row(line_at(b, 0), cols, started));
  add_into(v, Tab_tree::type_t(v), acc, true, 0);
}

// The lines of the body b cut into cells and fed into the table under
// construction: the first line's cells at the top level, then every line's
// at each level whose key it holds.
// at: the place of the scheme line, whose line end begins the body; a
// failure of a line names that line.
void add_rows(std::string_view b, const scheme& c, const std::vector<column>& cols,
              const std::vector<row_level>& levels, node& acc, const text::place* at) {
  add_top_line(b, c, cols, acc);
  std::vector<char> started(cols.size(), 0);
  // A level of named values takes its cells by place, and its scheme is
  // that of each of its values.
  std::vector<std::optional<level_pick>> picks;
  for (const row_level& lv : levels) picks.push_back(pick_of(lv.key > 0 ? lv.s_multi : lv.s, cols));
  size_t pos = 0;
  int64_t line_no = at != nullptr ? at->line : 0;
  while (b.size() - pos > 1) {
    const std::string_view line = line_at(b, pos);
    try {
      const std::vector<Tabment> row = cut_row(line, cols, started);
      for (size_t i = 0; i < levels.size(); ++i) {
        const row_level& lv = levels[i];
        if (lv.key > 0) {
          const auto k = static_cast<size_t>(lv.key - 1);
          if (Scheme_util::elim_Tag0(row[k]).kind() == tbt_kind::Empty_t && !(lv.optional_key && started[k]))
            continue;
        }
        const scheme& ls = lv.key > 0 ? lv.s_multi : lv.s;
        if (picks[i]) {
          add_into(picked(*picks[i], row, cols), ls, acc, true, 0);
          continue;
        }
        const Tabment v = occupy_hl(ls, row);
        add_into(v, Tab_tree::type_t(v), acc, true, 0);
      }
    } catch (const Velk::Exn& e) {
      if (at == nullptr || Read_failure::keeps_its_text(e)) throw;
      const text::place p{at->source, line_no};
      const std::string cause = Read_failure::cause_of(e);
      if (e.text().starts_with("Ein optionaler Wert") || e.text().starts_with(text::not_utf8_line))
        text::refuse(&p, cause);
      text::refuse(&p, "die Zeile passt nicht zur Schemazeile (" + cause + ")");
    }
    pos += line.size();
    if (pos < b.size()) ++pos;  // the line end
    ++line_no;
  }
}

}  // namespace

namespace {

// How the lines of a body are cut: the column scheme (names numbered), its
// columns and the levels below its top.
struct cut_plan {
  scheme c;
  std::vector<column> cols;
  std::vector<row_level> levels;
};

cut_plan cut_plan_of(const std::string& z, const scheme& r, bool tabh) {
  cut_plan p;
  p.c = Tab_oper::colu_scheme1(1, to_l(Coll_s(List, r)));
  const scheme& x = p.c.coll_elem();
  if (is_coll_coll(x))
    throw Fehler(
        "Das Tabment enthaelt eine Kollektion von einer Kollektion z.B. (Xl l) \n und kann deswegen "
        "noch nicht ausgewertet werden");
  p.cols = columns_of(p.c, x, z, r, tabh);
  p.levels = levels_of(p.c, p.cols, tabh);
  return p;
}

// The table under construction before any line is fed into it.
node table_begun(const cut_plan& p, const scheme& r) {
  const scheme& x = p.c.coll_elem();
  return build::thaw(r.kind() == scheme_kind::Coll_s
                         ? Coll_t(List, x, One_c(Coll_t(List, Scheme_util::red(x), Empty_c)))
                         : Coll_t(List, x, Empty_c));
}

// The table under construction with every line of the body b fed into it
// (lists oldest first).
node cut_into(const cut_plan& p, const scheme& r, std::string_view b, const text::place* at) {
  node acc = table_begun(p, r);
  add_rows(b, p.c, p.cols, p.levels, acc, at);
  return acc;
}

// The table in column form of the body b (tab2tbt0), read from a view.
Tabment table_of_cells(const std::string& z, std::string_view b, const scheme& r, bool tabh, const text::place* at) {
  const cut_plan p = cut_plan_of(z, r, tabh);
  // The lists are held oldest first, so freezing them gives the order of the
  // lines, as normalising and reversing the newest-first lists would.
  return Tab_oper::norm_t(build::freeze(cut_into(p, r, b, at), false));
}

}  // namespace

Tabment tab2tbt0(const std::string&, const std::string& z, const std::string& b, const scheme& r,
                 bool tabh, const text::place* at) {
  return table_of_cells(z, b, r, tabh, at);
}

// ------------------------------------------------------------- table text

namespace {

// META content, scheme line and body of a table text without carriage
// returns, as views into it (see meta_schema_prim).
struct table_text {
  std::string_view meta;
  std::string_view line;
  std::string_view body;
};

table_text split_table_text(std::string_view x) {
  table_text out;
  std::string_view rest = x;
  if (x.size() > 5 && x.compare(0, 6, "<META!") == 0) {
    // The META block starts the text; its content ends at the first
    // "!META>", and one more character is dropped after that.
    const size_t e = x.find("!META>");
    if (e == std::string_view::npos) Raise::index_out_of_bounds();
    const size_t body = e + 6 + 1;
    if (body > x.size()) Raise::sub();
    out.meta = x.substr(6, e - 6);
    rest = x.substr(body);
  }
  size_t p = 0;
  while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t' || rest[p] == '\n')) ++p;
  const size_t nl = rest.find('\n', p);
  if (nl == std::string_view::npos) Raise::not_found();
  out.line = rest.substr(p, nl - p);
  out.body = rest.substr(nl);
  return out;
}

}  // namespace

std::tuple<std::string, std::string, std::string> meta_schema_prim(const std::string& x0) {
  const std::string x = Util::char_omit(x0, '\r');
  const table_text t = split_table_text(x);
  return {std::string(t.meta), std::string(t.line), std::string(t.body)};
}

namespace {

// The cell whose typing failed: its name, its text and its column, counted
// from 1 (0: the first column of that name).
struct cell_fault {
  std::string name;
  std::string text;
  size_t column = 0;
  // The named text cell typed last (a handle, no copy of its texts at every
  // cell), whose name and text the fault takes once the typing fails.
  Tabment cell;

  // The name and text of the cell typed last, where it was noted so.
  void take_cell() {
    if (cell.kind() != tbt_kind::Tag0) return;
    name = cell.tag_name();
    text = cell.tag_tbt().el().as_text();
    cell = Tabment();
  }
};

// The names of the tags a typing makes, each shared by all its tags (a
// column's cells hold one text of its name, not a copy each); past a few
// dozen names a tag has a name of its own.
class tag_names {
 public:
  Tabment tagged(const std::string& n, value v) {
    for (const auto& [name, shared] : known_)
      if (name == n) return Tag0_el(shared, std::move(v));
    if (known_.size() >= most) return Tag0(n, El_tab(std::move(v)));
    known_.emplace_back(n, shared_name(n));
    return Tag0_el(known_.back().second, std::move(v));
  }

 private:
  static constexpr size_t most = 64;
  std::vector<std::pair<std::string, shared_name>> known_;
};

// fault: where the cell whose typing fails is noted (for the reader's
// refusal, which names its line).
Tabment fix_el(const Tabment& t, const dtd& d, int depth, tag_names& names, cell_fault* fault = nullptr) {
  check_depth(depth, "fix_el_type");
  const auto rec = [&](const Tabment& x) { return fix_el(x, d, depth + 1, names, fault); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return Tab_oper::detail::map_tuple(t, rec);
    case tbt_kind::Alternate_t: return Tab_oper::detail::with_alt(t, rec(t.alt_tbt()));
    case tbt_kind::Coll_t:
      return Tab_oper::detail::map_coll(t, t.coll_scheme(), rec);
    case tbt_kind::Tag0: {
      const Tabment& u = t.tag_tbt();
      if (u.kind() != tbt_kind::El_tab || u.el().kind() != value_kind::String_v)
        return Tab_oper::detail::with_tag(t, rec(u));
      const scheme s = Scheme_util::type_n(t.tag_name(), d);
      if (fault != nullptr) fault->cell = t;
      if (s.kind() == scheme_kind::Inj)
        return names.tagged(t.tag_name(), text::cell_value(u.el().as_text(), s.inj_name()));
      if (s.kind() == scheme_kind::Empty_s) throw Fehler(t.tag_name() + "  ist nicht definiert.");
      Trace::out_text() << Scheme_util::string_of_scheme(s) << std::endl;
      throw Fehler("fix_el_type 0");
    }
  }
  return t;
}

Tabment correct_type0(const type_fun& f, const Tabment& t, int depth) {
  check_depth(depth, "correct_type0_t");
  const auto rec = [&](const Tabment& x) { return correct_type0(f, x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return Tab_oper::detail::map_tuple(t, rec);
    case tbt_kind::Alternate_t: return Tab_oper::detail::with_alt(t, rec(t.alt_tbt()));
    case tbt_kind::Coll_t:
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      return Tab_oper::detail::map_coll(t, t.coll_scheme(), rec);
    case tbt_kind::Tag0: {
      const Tabment& u = t.tag_tbt();
      if (u.kind() != tbt_kind::El_tab || u.el().kind() != value_kind::String_v)
        throw Fehler(":correct_type0_t:");
      const std::string& txt = u.el().as_text();
      if (f(t.tag_name()) == "MIXE") return Tag0(t.tag_name(), Value_util::suggest_El_tab(txt));
      return Tag0(t.tag_name(), El_tab(Value_util::string2value(f(t.tag_name()), txt)));
    }
  }
  return t;
}

}  // namespace

// The typings below are each timed as one typing step (see timed_typing).
Tabment fix_el_type(const Tabment& t, const dtd& d) {
  tag_names names;
  return Value_util::timed_typing([&] { return fix_el(t, d, 0, names); });
}
Tabment correct_type0_t(const type_fun& f, const Tabment& t) {
  return Value_util::timed_typing([&] { return correct_type0(f, t, 0); });
}

Tabment empty_tup(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Empty_s: return Empty_t;
    case scheme_kind::Inj: return Tag0(s.inj_name(), Empty_t);
    case scheme_kind::Coll_s: return Coll_t(s.coll_sym(), s.coll_elem(), Empty_c);
    case scheme_kind::Tuple_s: {
      std::vector<Tabment> l;
      l.reserve(s.schemes().size());
      for (const scheme& m : s.schemes()) l.push_back(empty_tup(m));
      return Tuple_t(std::move(l));
    }
    default: throw Fehler("empty_tup");
  }
}

namespace {

// The lists of values of every column: t restructured into one list per
// name, in name order.
std::vector<std::vector<Tabment>> column_lists(const Tabment& t, const std::vector<std::string>& names) {
  std::vector<scheme> cols;
  for (const std::string& n : names) cols.push_back(Coll_s(List, Inj(n)));
  const std::vector<Tabment> parts = Scheme_util::elim_tup_t(Stroke::gib_s(t, Tuple_s(cols)));
  std::vector<std::vector<Tabment>> out;
  for (const Tabment& p : parts) {
    if (p.kind() != tbt_kind::Coll_t) throw Fehler(":ctoftab:");
    out.push_back(Types_util::tabc_to_list(p.coll_contents()));
  }
  return out;
}

}  // namespace

Tabment text2final_type_tab(const Tabment& t) {
  const std::vector<std::string> names = Scheme_util::names_s(Tab_tree::type_t(t));
  std::vector<std::string> types;
  for (const auto& l : column_lists(t, names)) types.push_back(Maketbt::final_typ(Maketbt::ele_types(l)));
  return correct_type0_t(
      [&](const std::string& n) {
        const int64_t k = Util::int_of_string(n.substr(0, 3));
        if (k < 1 || static_cast<size_t>(k) > types.size()) Raise::index_out_of_bounds();
        return types[static_cast<size_t>(k - 1)];
      },
      t);
}

Tabment text2final_type_tab_meta(const Tabment& t, const dtd& d) {
  return correct_type0_t(
      [&](const std::string& n) -> std::string {
        const scheme s = Scheme_util::type_n(n.size() < 3 ? "" : n.substr(3), d);
        if (s.kind() == scheme_kind::Mixe_s) return "MIXE";
        if (s.kind() == scheme_kind::Inj) return s.inj_name();
        throw Fehler("Donnerwetter");
      },
      t);
}

std::string read_tag(const std::string& x) {
  if (x.empty()) Raise::index_out_of_bounds();
  if (x[0] != '<') return "";
  const size_t bang = x.find('!');
  if (bang == std::string::npos) Raise::not_found();
  return x.substr(1, bang - 1);
}

std::vector<std::pair<std::string, std::string>> tag_string_pairs(const std::string& x0) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string x = x0;
  for (;;) {
    const std::string g = read_tag(x);
    if (g.empty()) {
      out.emplace_back("", x);
      return out;
    }
    const std::string close = "!" + g + ">";
    const size_t l = g.size();
    // The ">" of the first closing mark of g.
    size_t j = std::string::npos;
    for (size_t p = x.find('>'); p != std::string::npos; p = x.find('>', p + 1)) {
      if (p + 1 >= l + 2 && x.compare(p + 1 - (l + 2), l + 2, close) == 0) {
        j = p;
        break;
      }
    }
    if (j == std::string::npos) Raise::not_found();
    if (j < 2 * l + 5) Raise::sub();
    out.emplace_back(g, x.substr(l + 3, j - 2 * l - 5));
    const size_t lt = x.find('<', j);
    if (lt == std::string::npos) return out;
    x = x.substr(lt);
  }
}

namespace {

// The reading scheme of the scheme line.
bool is_opt_name(const scheme& s) {
  return s.kind() == scheme_kind::Coll_s && s.coll_sym() == S1 && s.coll_elem().kind() == scheme_kind::Inj;
}

// The scheme the rows of a scheme line s are read against: a list of its
// one optional value, a list of the rows where s has values at its top (of
// which there must be one), else s itself.
scheme reading_scheme(const scheme& s) {
  if (is_opt_name(s)) return Coll_s(List, s.coll_elem());
  if (!Scheme_util::ele_comps_s(s).empty()) return Coll_s(List, s);
  return s;
}

}  // namespace

bool line_holds_coll_coll(const scheme& s) { return is_coll_coll(to_l(reading_scheme(s))); }

namespace {

// The column of an unnamed value is named by the value's type ("ZAHL",
// "TEXT", ..., or "MIXE" for a column of mixed values). Taking off the column
// numbers drops such a name, and with it the only hint of the cell's type, so
// under META rules these cells are typed here, while they still carry it:
// by their type name, or, for MIXE, by what the text suggests.
// fault: where the cell whose typing fails is noted, as fix_el does.
Tabment type_unnamed_cells(const Tabment& t, int depth, cell_fault* fault) {
  check_depth(depth, "tab2tbt");
  const auto rec = [depth, fault](const Tabment& x) { return type_unnamed_cells(x, depth + 1, fault); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return Tab_oper::detail::map_tuple(t, rec);
    case tbt_kind::Alternate_t: return Tab_oper::detail::with_alt(t, rec(t.alt_tbt()));
    case tbt_kind::Coll_t:
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      return Tab_oper::detail::map_coll(t, t.coll_scheme(), rec);
    case tbt_kind::Tag0: {
      const Tabment& u = t.tag_tbt();
      if (u.kind() != tbt_kind::El_tab || u.el().kind() != value_kind::String_v)
        return Tab_oper::detail::with_tag(t, rec(u));
      const std::string& n = t.tag_name();
      const std::string b = n.size() < 3 ? std::string() : n.substr(3);
      if (b == "MIXE") return Tag0(n, Value_util::suggest_El_tab(u.el().as_text()));
      if (std::find(base_types().begin(), base_types().end(), b) == base_types().end()) return t;
      // The name's first three characters are its column's number.
      *fault = {b, u.el().as_text(), static_cast<size_t>(std::stoul(n.substr(0, 3))), Tabment()};
      // A column named by its type has no name of its own: an integer's
      // text under PZAHL is a decimal there (kept as the integer, it would
      // stand under no name of the rules and the restructuring would drop it).
      if (b == "PZAHL") return Tag0(n, El_tab(text::typed_value(u.el().as_text(), b, false)));
      return Tag0(n, El_tab(text::cell_value(u.el().as_text(), b)));
    }
  }
  return t;
}

// The scheme with the name MIXE read as the scheme of mixed values: the
// META block writes a collection of values of several types as "MIXE l",
// and the rows read under that name are bare values of any type.
scheme mixed_values(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Inj: return s.inj_name() == "MIXE" ? Mixe_s : s;
    case scheme_kind::Coll_s: {
      const scheme e = mixed_values(s.coll_elem());
      return e.node() == s.coll_elem().node() ? s : Coll_s(s.coll_sym(), e);
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      bool changed = false;
      for (const scheme& m : s.schemes()) {
        l.push_back(mixed_values(m));
        changed = changed || l.back().node() != m.node();
      }
      if (!changed) return s;
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default: return s;
  }
}

// A table of mixed values ("MIXE l" in the META rules, named or not): its
// bare values of several types match no name, so the restructuring would
// find none of them; the values read are the collection, with the symbol
// the rules give it.
std::optional<Tabment> mixed_table(const Tabment& t, const dtd& target) {
  std::vector<std::string> names;
  scheme root = Scheme_util::type_n("TABMENT", target);
  while (root.kind() == scheme_kind::Inj && names.size() <= target.size()) {
    names.push_back(root.inj_name());
    root = Scheme_util::type_n(root.inj_name(), target);
  }
  if (root.kind() != scheme_kind::Coll_s || root.coll_elem().kind() != scheme_kind::Mixe_s) return std::nullopt;
  // The rows: one list of values, in the column of the scheme line.
  if (t.kind() != tbt_kind::Coll_t || t.coll_contents().kind() != tabc_kind::One_c) return std::nullopt;
  const Tabment& rows = t.coll_contents().one();
  if (rows.kind() != tbt_kind::Coll_t || rows.coll_scheme().kind() != scheme_kind::Inj ||
      rows.coll_scheme().inj_name() != "MIXE")
    return std::nullopt;
  const collsym c = root.coll_sym();
  Tabment r = Coll_t(c, Mixe_s, Types_util::tabc_map_cont([](const Tabment& x) { return x; }, c, rows.coll_contents()));
  for (auto it = names.rbegin(); it != names.rend(); ++it) r = Tag0(*it, r);
  return r;
}

// The collection symbols of the reading scheme, where it has sets or bags:
// renaming by the scheme line names every value, the unnamed ones by their
// type name; those names are taken off again.
Tabment with_symbols(const scheme& r, Tabment t) {
  if (!Scheme_util::contains_m_or_b_s(r)) return t;
  return Maketbt::removeTag0(Tab_oper::rename_scheme_t(t, Coll_t(S1, r, Empty_c)));
}

// Whether the restructuring by names cannot give the rows back and the rows
// are tagged by place instead (tagged_by_place): a name on two levels (an
// inner column named like an outer one would take the outer values), or a
// collection of nothing beside columns (restructured, it would gain an
// element), or rows keyed by an optional value (restructured, a row whose
// values are all absent would go). Columns of unnamed values are named by
// their type ("A ,ZAHL ,ZAHL ,ZAHL l" of "P ! ZAHL,ZAHL,ZAHL"): two of
// them are two columns of one name, which only their places tell apart.
bool tag_by_place(const scheme& line) {
  std::vector<std::string> names = Scheme_util::names_s(line);
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) != names.end() ||
         holds_coll_of_nothing(line) || holds_optional_keyed(line);
}

// The number of components a member of a tuple of the rules spreads over
// in a row: a tuple (named or not) its members', anything else one; 0 for
// an empty tuple.
size_t flat_width(const scheme& s, const dtd& target, int depth) {
  check_depth(depth, "tab2tbt");
  scheme m = s;
  if (m.kind() == scheme_kind::Inj) {
    const scheme r = Scheme_util::type_n(m.inj_name(), target);
    if (r.kind() != scheme_kind::Empty_s) m = r;
  }
  if (m.kind() == scheme_kind::Inj && m.node() != s.node()) return flat_width(m, target, depth + 1);
  if (m.kind() != scheme_kind::Tuple_s) return 1;
  size_t w = 0;
  for (const scheme& c : m.schemes()) w += flat_width(c, target, depth + 1);
  return w;
}

// The table read (column numbers off, cells typed) tagged by the rules
// place by place: the rules' scheme s, its structure names spelled out,
// must be the scheme the rows were read under with the tags of structures
// left out, as the table text writes it. A name of a structure becomes its
// tag, every collection gets the rules' symbol and element scheme. Nothing
// where the two differ: the restructuring by names then reads the rows.
std::optional<Tabment> tagged_by_place(const Tabment& t, const scheme& s, const dtd& target, int depth) {
  check_depth(depth, "tab2tbt");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      if (t.kind() == tbt_kind::Empty_t) return t;
      return std::nullopt;
    case scheme_kind::Mixe_s:
      if (t.kind() == tbt_kind::El_tab) return t;
      return std::nullopt;
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      const scheme r = Scheme_util::type_n(n, target);
      if (r.kind() != scheme_kind::Empty_s) {
        std::optional<Tabment> in = tagged_by_place(t, r, target, depth + 1);
        if (!in) return std::nullopt;
        return Tag0(n, std::move(*in));
      }
      // A value: named by its rule, or bare under its type's name.
      if (t.kind() == tbt_kind::Tag0 && t.tag_name() == n) return t;
      if (t.kind() == tbt_kind::El_tab && Tab_tree::type_v(t.el()) == n) return t;
      return std::nullopt;
    }
    case scheme_kind::Coll_s: {
      if (t.kind() != tbt_kind::Coll_t || t.coll_contents().kind() == tabc_kind::Tree_c) return std::nullopt;
      const collsym c = s.coll_sym();
      if ((c == S1) != (t.coll_sym() == S1)) return std::nullopt;
      bool fits = true;
      const tabc k = Types_util::tabc_map_cont(
          [&](const Tabment& e) {
            std::optional<Tabment> x = fits ? tagged_by_place(e, s.coll_elem(), target, depth + 1) : std::nullopt;
            fits = fits && x.has_value();
            return x ? std::move(*x) : e;
          },
          c, t.coll_contents());
      if (!fits) return std::nullopt;
      return Coll_t(c, s.coll_elem(), k);
    }
    case scheme_kind::Tuple_s: {
      // The rows hold a tuple inside a tuple flattened (its tag left out):
      // a member of the rules takes as many components as it spreads over.
      if (t.kind() != tbt_kind::Tuple_t) return std::nullopt;
      const auto& comps = t.tuple();
      std::vector<Tabment> l;
      l.reserve(s.schemes().size());
      size_t i = 0;
      for (const scheme& m : s.schemes()) {
        const size_t w = flat_width(m, target, depth + 1);
        if (w == 0 || i + w > comps.size()) return std::nullopt;
        const auto from = comps.begin() + static_cast<std::ptrdiff_t>(i);
        const Tabment part = w == 1 ? comps[i] : Tuple_t(std::vector<Tabment>(from, from + static_cast<std::ptrdiff_t>(w)));
        std::optional<Tabment> x = tagged_by_place(part, m, target, depth + 1);
        if (!x) return std::nullopt;
        l.push_back(std::move(*x));
        i += w;
      }
      if (i != comps.size()) return std::nullopt;
      return Tuple_t(std::move(l));
    }
    default: return std::nullopt;
  }
}

// A file's table is named after the file without its extension.
Tabment named(const std::string& f, bool h, Tabment t) {
  if (f.empty()) return t;
  if (t.kind() == tbt_kind::Tag0) t = Tabment(t.tag_tbt());
  return Tag0(text::drop_last_chars(f, h ? 5 : 4), t);
}

// ------------------------------------------------------------- the reading
//
// A table text is read in phases: its text (the file's, trimmed); its
// header (the META rules, the scheme line and the columns it names); its
// rows, where they are rows of single values in one pass (without rules, or
// under rules of base types), otherwise cut into cells level by level and
// typed; and the rows given the structure of the rules or of the scheme
// line, and the file's name.

// The text to read and where it comes from.
struct table_source {
  std::string whole;  // trimmed, ended by a line end, without carriage returns
  text::place first;  // the place of the text's first line
  bool has_meta = false;
  std::string file;                    // the file read, or empty
  const std::string* given = nullptr;  // else the text given (kept by the caller)
};

// The text of the file f, or the text x given, trimmed; from the file open
// (file), its head (its first pieces) where it is read in pieces, else its
// whole text.
table_source table_text_of(const std::string& f, const std::string& x, bool h, flat::file_pieces* file = nullptr,
                           bool in_pieces = false) {
  if (!Util::isFileOK(f)) Raise::file_not_allowed();
  table_source src;
  src.file = f;
  if (f.empty()) src.given = &x;
  std::string& txt = src.whole;
  // Assigned branch by branch: the conditional's const result would be
  // copied, without the room for the line end that the file's read leaves.
  if (file != nullptr && in_pieces)
    txt = file->head();
  else if (file != nullptr)
    txt = file->whole();
  else if (f.empty())
    txt = x;
  else
    txt = text::file2string(f);
  size_t lead = 0;
  while (lead < txt.size() && Util::is_whitespace(txt[lead])) ++lead;
  // The refusals of the reading name the file (or the text given) and the
  // line: the lines trimmed off count.
  src.first = {f.empty() ? (h ? "TABH-Text" : "TAB-Text") : f,
               text::line_ends(std::string_view(txt).substr(0, lead)) + 1};
  txt.erase(0, lead);
  txt += '\n';
  src.has_meta = txt.size() > 5 && txt.compare(0, 6, "<META!") == 0;
  if (txt.find('\r') != std::string::npos) std::erase(txt, '\r');
  return src;
}

// The header of a table text, read: the META rules and the scheme line.
struct table_head {
  table_text parts;         // views into the text read
  std::string meta;         // the META content, trimmed
  std::string line;         // the scheme line, trimmed
  text::place scheme_line;  // its place
  bool has_meta = false;
  dtd d;                    // the META rules
  dtd target;               // those of structures, the rows are built into
  scheme s;                 // the scheme line's scheme
  bool opt_name = false;    // a single optional value
  bool has_ele = false;     // a top of values
  scheme r;                 // the scheme the rows are read under
  std::vector<std::string> headers;  // the names of its columns
};

// The rules a table text's rows are built into: those that name no value.
// A column of mixed values ("B ! MIXE") is a value name like "B ! ZAHL".
dtd rules_of_structures(const dtd& d) {
  dtd target;
  for (const rule& ru : d) {
    scheme m = mixed_values(ru.second);
    if (!Scheme_util::type_is_value(m)) target.emplace_back(ru.first, std::move(m));
  }
  return target;
}

// The header of the text read, and the columns of its scheme line checked.
table_head read_head(const table_source& src) {
  table_head hd;
  const std::string& txt = src.whole;
  try {
    hd.parts = split_table_text(txt);
  } catch (const Velk::Invalid_argument& e) {
    text::refuse(&src.first, "der META-Block wird nicht mit \"!META>\" geschlossen (" + e.text() + ")");
  } catch (const Velk::Not_found&) {
    const size_t end = txt.find("!META>");
    const text::place after{src.first.source,
                            src.first.line + (end == std::string::npos ? 0 : text::line_ends(txt.substr(0, end)))};
    text::refuse(&after, src.has_meta ? "nach dem META-Block fehlt die Schemazeile" : "die Tabelle hat keine Schemazeile");
  }
  hd.meta = Util::trim(std::string(hd.parts.meta));
  hd.line = Util::trim(std::string(hd.parts.line));
  hd.scheme_line = {src.first.source, src.first.line + text::line_ends(std::string_view(txt).substr(
                                                           0, hd.parts.line.data() - txt.data()))};
  hd.has_meta = src.has_meta;
  // The names are read as characters: a rule of the META block (a line
  // with "!"; the others are passed over) or a scheme line that is not
  // UTF-8 is refused at its line, in words.
  for (size_t from = 0; from < hd.parts.meta.size();) {
    const size_t end = std::min(hd.parts.meta.find('\n', from), hd.parts.meta.size());
    const std::string_view rule = hd.parts.meta.substr(from, end - from);
    const size_t bad = rule.find('!') == std::string_view::npos ? std::string_view::npos : text::utf8_fault_at(rule);
    if (bad != std::string_view::npos) {
      const text::place p{src.first.source, src.first.line + text::line_ends(hd.parts.meta.substr(0, from))};
      text::refuse(&p, "die META-Regel ist " + text::utf8_fault(rule, bad));
    }
    from = end + 1;
  }
  if (const size_t bad = text::utf8_fault_at(hd.line); bad != std::string::npos)
    text::refuse(&hd.scheme_line, "die Schemazeile ist " + text::utf8_fault(hd.line, bad));
  hd.d = hd.meta.empty() ? dtd{} : text::meta2ttd(std::string(hd.parts.meta), &src.first);
  text::check_meta_size(hd.d, std::string(hd.parts.meta), &src.first);
  hd.target = rules_of_structures(hd.d);
  hd.s = text::scheme_of(hd.line, &hd.scheme_line);
  hd.opt_name = is_opt_name(hd.s);
  // A top of values: a tuple of values, or, under META rules, one value
  // (the header of a table of rows names a collection).
  hd.has_ele = !hd.opt_name && (!Scheme_util::ele_comps_s(hd.s).empty() ||
                                (hd.has_meta && hd.s.kind() == scheme_kind::Inj));
  hd.r = reading_scheme(hd.s);
  hd.headers = Scheme_util::names_s(hd.r);
  (void)text::column_starts(hd.line, hd.headers, &hd.scheme_line);
  return hd;
}

// Whether the rows are a collection of rows (no single optional value, no
// top of values), the form the one-pass readers take.
bool rows_form(const table_head& hd) { return !hd.opt_name && !hd.has_ele; }

// The plan of the commonest form, without META rules, in one pass: the
// scheme line's scheme, where the one-pass reader takes it.
std::optional<scheme> plain_rows_plan(const table_head& hd, bool h) {
  if (hd.has_meta || !rows_form(hd) || !flat::takes(hd.s, h)) return Fast_path::give_up;
  return hd.s;
}

// The rows typed as their lines were cut (rows_typed_as_cut), not yet made
// a table: the table's symbol and scheme, those of its one list of rows, and
// the rows in line order, each of the one form the typing gives.
struct typed_rows {
  collsym sym = List;
  scheme s;
  collsym rows_sym = List;
  scheme rows_s;
  std::vector<Tabment> rows;

  // The table that the walks over the whole table give (the rows moved in).
  Tabment table() {
    const auto n = static_cast<int64_t>(rows.size());
    Tabment list = rows.empty()       ? Coll_t(rows_sym, rows_s, Empty_c)
                   : rows.size() == 1 ? Coll_t(rows_sym, rows_s, One_c(rows.front()))
                                      : Coll_t(rows_sym, rows_s, List_c(clist{n, std::move(rows)}));
    std::vector<Tabment>().swap(rows);
    return Coll_t(sym, s, One_c(std::move(list)));
  }
};

Tabment read_general(table_source& src, const table_head& hd, bool h, std::optional<typed_rows> cut = std::nullopt);

// The failure of the reading in pieces, told as the general reader tells
// it (its line and cause), which reads the text again for it.
[[noreturn]] void fail_as_general(const table_source& src, bool h) {
  const std::exception_ptr failure = std::current_exception();
  table_source again = table_text_of(src.file, src.given != nullptr ? *src.given : std::string(), h);
  const table_head hd_again = read_head(again);
  read_general(again, hd_again, h);
  std::rethrow_exception(failure);
}

// The rows of the commonest form read in one pass under the scheme line's
// scheme s, given the collection symbols of the scheme; nothing where the
// one-pass reader gives up. In pieces, the rest of the file follows the
// head's body.
std::optional<Tabment> plain_rows_pass(table_source& src, const table_head& hd, bool h, const scheme& s,
                                       Formats::row_request* request, flat::file_pieces* pieces) {
  // In pieces, the body read from the head ends where the head does (the
  // text has a line end added); the scheme line ends inside it.
  std::string_view body = hd.parts.body;
  if (pieces != nullptr) {
    body = body.size() > 1 ? body.substr(0, body.size() - 1) : std::string_view();
    if (body.empty()) return Fast_path::give_up;
  }
  bool symbol_given = false;
  std::optional<Tabment> rows;
  try {
    rows = flat::read(s, hd.line, body, &symbol_given, request, pieces, &hd.scheme_line);
  } catch (const Velk::Exn& e) {
    if (pieces == nullptr || Read_failure::keeps_its_text(e)) throw;
    fail_as_general(src, h);
  }
  if (!rows) return Fast_path::give_up;
  src.whole = std::string();
  return symbol_given ? std::move(*rows) : with_symbols(hd.r, std::move(*rows));
}

// The rows of the commonest form read in one pass where that way is on.
std::optional<Tabment> plain_rows(table_source& src, const table_head& hd, bool h,
                                  Formats::row_request* request, flat::file_pieces* pieces = nullptr) {
  return Fast_path::run(Fast_ways::way::tab_rows, [&] { return plain_rows_plan(hd, h); },
                        [&](const scheme& s) { return plain_rows_pass(src, hd, h, s, request, pieces); });
}

// The plan of the same form under META rules that type each column by a
// base type.
std::optional<flat::meta_plan> meta_rows_plan(const table_head& hd, bool h) {
  if (!hd.has_meta || !rows_form(hd)) return Fast_path::give_up;
  return flat::meta_plan_of(hd.s, h, hd.d, hd.target);
}

// The table read in one pass under the plan p; nothing where the one-pass
// reader gives up, or fails while it still holds the text: the general
// reader then answers (or reports the failure). In pieces, the rest of the
// file follows the head's body. again: a failure once the text is let go is
// told as the general reader tells it, which reads the text again; without
// it, the pass gives up.
std::optional<Tabment> meta_rows_pass(table_source& src, const table_head& hd, bool h, const flat::meta_plan& p,
                                      flat::file_pieces* pieces, Formats::row_request* request, bool again = true) {
  // In pieces, the body read from the head ends where the head does (the
  // text has a line end added); the scheme line ends inside it.
  std::string_view body = hd.parts.body;
  if (pieces != nullptr) {
    body = body.size() > 1 ? body.substr(0, body.size() - 1) : std::string_view();
    if (body.empty()) return Fast_path::give_up;
  }
  try {
    return flat::read_meta(p, hd.line, body, &src.whole, pieces, request, &hd.scheme_line);
  } catch (const Velk::Exn& e) {
    // A line refused at its place is refused so by the general reader too.
    if (Read_failure::keeps_its_text(e)) throw;
    // Once the text is let go, the failure is the reading's own: told as
    // the general reader tells it (its line and cause), which reads the
    // text again for it.
    if (src.whole.empty() && again) fail_as_general(src, h);
  }
  return Fast_path::give_up;
}

// The table read in one pass under that plan where that way is on.
std::optional<Tabment> meta_rows(table_source& src, const table_head& hd, bool h,
                                 flat::file_pieces* pieces, Formats::row_request* request) {
  return Fast_path::run(Fast_ways::way::tab_meta_rows, [&] { return meta_rows_plan(hd, h); },
                        [&](const flat::meta_plan& p) { return meta_rows_pass(src, hd, h, p, pieces, request); });
}

// The most columns that the reading level by level tells apart: it numbers
// the cells of a line by three digits.
constexpr size_t most_numbered_columns = 999;

// The table of a text of more columns than the reading level by level tells
// apart: read where its rows are rows of single values, by the same pass
// over the lines that reads them in one pass (the answer, or the failure,
// is then the same whichever way reads it); refused where they are not or
// where that pass gives up. What the pass wrote to the console is written
// only where it answers, as when that way gives up.
Tabment wide_table(table_source& src, const table_head& hd, bool h) {
  std::optional<Tabment> t;
  Trace::Held written;
  try {
    const Trace::Hold hold(written);
    if (hd.has_meta) {
      if (const std::optional<flat::meta_plan> p = meta_rows_plan(hd, h))
        t = meta_rows_pass(src, hd, h, *p, nullptr, nullptr, false);
    } else if (const std::optional<scheme> s = plain_rows_plan(hd, h)) {
      t = plain_rows_pass(src, hd, h, *s, nullptr, nullptr);
    }
  } catch (...) {
    written.pass_on();
    throw;
  }
  if (!t)
    text::refuse(&hd.scheme_line, "Tabelle hat mehr als 999 Spalten (Spalte 1000: " +
                                      hd.headers[most_numbered_columns] + ")");
  written.pass_on();
  return std::move(*t);
}

// The number of the line of the text read whose cell in the column of the
// fault holds its text: the first such line after the scheme line; 0 when
// none does. Asked only when a reading fails, so the text is read again.
int64_t line_of_cell(const table_source& src, const table_head& hd, const cell_fault& fault) {
  const auto col = fault.column > 0 ? hd.headers.begin() + static_cast<std::ptrdiff_t>(fault.column - 1)
                                    : std::find(hd.headers.begin(), hd.headers.end(), fault.name);
  if (fault.column > hd.headers.size() || col == hd.headers.end()) return 0;
  const size_t j = static_cast<size_t>(col - hd.headers.begin());
  const std::string& cell = fault.text;
  std::string txt = src.file.empty() ? *src.given : text::file2string(src.file);
  std::erase(txt, '\r');
  // The scheme line's end: its place counts the lines of the text as given.
  size_t pos = 0;
  for (int64_t k = 1; k <= hd.scheme_line.line && pos != std::string::npos; ++k) pos = txt.find('\n', pos + (k > 1));
  const std::vector<size_t> starts = text::column_starts(hd.line, hd.headers);
  for (int64_t k = 1; pos != std::string::npos; ++k) {
    const size_t b = pos + 1;
    pos = txt.find('\n', b);
    const std::string_view line = std::string_view(txt).substr(b, (pos == std::string::npos ? txt.size() : pos) - b);
    const std::vector<size_t> offs = text::char_offsets(line);
    const auto byte_at = [&](size_t c) { return c + 1 < offs.size() ? offs[c] : line.size(); };
    const size_t from = byte_at(starts[j]);
    const size_t to = j + 1 < starts.size() ? std::max(from, byte_at(starts[j + 1])) : line.size();
    const std::string_view written = text::trim_cell(line.substr(from, to - from));
    std::string c;
    if (!text::quoted_cell(written, c)) c = std::string(written);
    if (c == cell || (std::string_view(c).find(cell) != std::string_view::npos && !cell.empty()))
      return hd.scheme_line.line + k;
  }
  return 0;
}

// The refusal of a cell that its type cannot read, at its line.
[[noreturn]] void cell_refused(const table_source& src, const table_head& hd, const cell_fault& fault,
                               const std::string& type, const Velk::Exn& e) {
  const text::place p{src.first.source, line_of_cell(src, hd, fault)};
  text::refuse(&p, "\"" + fault.text + "\" in der Spalte " + fault.name + " ist kein Wert vom Typ " + type + " (" +
                       Read_failure::cause_of(e) + ")");
}

// The typing of the rows of named values of a table read under META rules
// as their lines come (rows_typed_as_cut): the row of a line's cells as
// written is the row that cutting the line, taking off the column numbers
// and typing every cell by the rules give, made from the texts at once
// (no cell is made as a text first). A cell is a function of its text as
// written (unquoted, then typed by its column's rule): a text met again in
// a column gives the same element. failed: the level is no row of values
// that the rules type (a column without a rule of a base type).
class row_typing {
 public:
  // level: the scheme of the rows (numbered names); d: the META rules;
  // columns: the column of each member of a row; lines: the lines at most.
  // own_texts: the text of the lines does not outlive the typing (it is
  // read a piece at a time into one buffer), so the texts of kept cells are
  // copied into a store of the typing's own.
  row_typing(const scheme& level, const dtd& d, const std::vector<size_t>& columns, size_t lines,
             bool own_texts = false)
      : own_texts_(own_texts) {
    const scheme plain = Maketbt::ohne3_s(level);
    const std::vector<scheme> members = plain.kind() == scheme_kind::Tuple_s ? plain.schemes() : std::vector<scheme>{plain};
    cols_.reserve(members.size());
    for (size_t k = 0; k < members.size(); ++k) {
      const scheme& m = members[k];
      const scheme rule = Scheme_util::type_n(m.inj_name(), d);
      if (rule.kind() != scheme_kind::Inj) failed = true;
      tags_.emplace_back(m.inj_name());
      col& c = cols_.emplace_back(lines);
      c.at = k < columns.size() ? columns[k] : 0;
      c.type = rule.kind() == scheme_kind::Inj ? rule.inj_name() : std::string();
      c.how = quick_of(c.type);
    }
    // (A tuple of one would be normalised into its member.)
    if (columns.size() != members.size() || (plain.kind() == scheme_kind::Tuple_s && members.size() < 2))
      failed = true;
    // A row of two or more is made a row of tags (one node for the row)
    // where every name is numbered.
    tag_row_ = members.size() >= 2 && members.size() <= max_tag_row;
    for (const shared_name& n : tags_) {
      names_.push_back(n.number());
      if (names_.back() == 0) tag_row_ = false;
    }
    if (tag_row_) maker_.emplace(names_.size(), names_.data());
  }

  // The typed row of the cells of a line as written (one text per column,
  // views into the text, which outlives this typing), appended to rows;
  // false where a cell does not fit its type.
  bool add_row(const std::vector<std::string_view>& written, std::vector<Tabment>& rows) {
    const std::string_view* const w = written.data();
    return add_row_by([w](size_t j) { return w[j]; }, [](std::string_view txt) { return txt; }, rows);
  }

  // The same of an ASCII line (a character a byte) not yet cut: starts are
  // the columns' first bytes in order, one more past the last
  // (ascii_starts). A column's cells are kept by their text as it stands
  // between the column's start and the next one's, blanks and all: the
  // cell is a function of that text as well (of the text trimmed), and a
  // cell found so is not trimmed first.
  bool add_ascii_row(std::string_view line, const std::vector<size_t>& starts, std::vector<Tabment>& rows) {
    const char* const d = line.data();
    const size_t len = line.size();
    const size_t* const st = starts.data();
    return add_row_by(
        [=](size_t j) {
          const size_t a = std::min(st[j], len);
          return std::string_view(d + a, std::min(st[j + 1], len) - a);
        },
        [](std::string_view raw) { return text::trim_cell(raw); }, rows);
  }

  bool failed = false;

 private:
  // The row of the cells that cell_of gives by column, each kept by that
  // text and typed from the text that written_of makes of it.
  template <class Cell, class Written>
  bool add_row_by(Cell&& cell_of, Written&& written_of, std::vector<Tabment>& rows) {
    // The row's elements are made in place: in the node of a row of tags,
    // else in the buffer of the row, which the row made of them leaves
    // empty. The elements of a row the typing gives up on are let go at
    // once.
    const size_t n = cols_.size();
    Tabment* e = nullptr;
    if (tag_row_) {
      e = maker_->begin();
    } else {
      elems_.clear();
      elems_.resize(n);
      e = elems_.data();
    }
    // The elements made so far: those of the row's node are let go where
    // the row is given up or a failure leaves (the buffer's go with it).
    size_t made = 0;
    struct made_so_far {
      Tag_row_maker* maker;
      const size_t& made;
      ~made_so_far() {
        if (maker != nullptr) maker->drop(made);
      }
    } guard{tag_row_ ? &*maker_ : nullptr, made};
    col* const cs = cols_.data();
    for (size_t k = 0; k < n; ++k) {
      col& c = cs[k];
      const std::string_view key = cell_of(c.at);
      value_kind kind{};
      // (e[k] holds nothing yet: the element is made in its place.)
      if (c.kept.find_into_empty(key, e[k], kind)) {
        made = k + 1;
        continue;
      }
      const std::string_view txt = written_of(key);
      int64_t small = 0;
      if ((c.how == quick::integer || c.how == quick::decimal) && text::small_integer(txt, small)) {
        // An integer as the writers write it, as typed reads it first.
        value v = Int_v(Strint::of_int(small));
        kind = value_kind::Int_v;
        std::construct_at(e + k, El_tab(std::move(v)));
        made = k + 1;
        if (c.kept.active() && key.size() <= 0xffff) c.kept.keep(kept_text(key), e[k], kind);
        continue;
      }
      try {
        value v = typed(txt, c);
        kind = v.kind();
        std::construct_at(e + k, El_tab(std::move(v)));
        made = k + 1;
      } catch (const Velk::Exn& ex) {
        if (Read_failure::keeps_its_text(ex)) throw;
        return false;
      }
      if (c.kept.active() && key.size() <= 0xffff) c.kept.keep(kept_text(key), e[k], kind);
    }
    if (tag_row_) {
      guard.maker = nullptr;
      rows.push_back(maker_->seal());
      return true;
    }
    for (size_t j = 0; j < n; ++j) e[j] = Tag0(tags_[j], std::move(e[j]));
    rows.push_back(n == 1 ? Tabment(std::move(e[0])) : Tuple_t_moved(elems_));
    return true;
  }

  // The commonest base types, told once per column.
  enum class quick : uint8_t { none, text, integer, decimal, word };

  // What the typing knows of a member's column.
  struct col {
    explicit col(size_t lines) : kept(lines) {}
    size_t at = 0;       // the column of the member
    quick how = quick::none;
    std::string type;    // its base type by the rules
    cell_cache kept;     // its elements by their texts as written
  };

  static quick quick_of(const std::string& type) {
    if (type == "TEXT") return quick::text;
    if (type == "ZAHL") return quick::integer;
    if (type == "PZAHL") return quick::decimal;
    if (type == "WORT") return quick::word;
    return quick::none;
  }

  // The cell of a text of the column c as written, as text::cell_value
  // types its text: the commonest texts of the commonest types at once, any
  // other through text::cell_value.
  static value typed(std::string_view w, const col& c) {
    // A text in double quotes is the text inside; an empty cell the empty
    // text.
    if (!w.empty() && w.front() == '"') {
      std::string txt;
      if (!text::quoted_cell(w, txt)) txt = std::string(w);
      return text::cell_value(txt, c.type);
    }
    int64_t small = 0;
    switch (c.how) {
      case quick::text:
        return String_v(std::string(w));
      case quick::integer:
        if (text::small_integer(w, small)) return Int_v(Strint::of_int(small));
        break;
      case quick::decimal:
        // An integer as the writers write it is an integer; a text with
        // more than digits and a minus (a point, an exponent) is no such
        // integer, and is the float it reads as, if any.
        if (text::small_integer(w, small)) return Int_v(Strint::of_int(small));
        if (std::any_of(w.begin(), w.end(), [](char ch) { return (ch < '0' || ch > '9') && ch != '-'; })) {
          // A plain decimal straight from its bytes, as float_of_string
          // reads it first.
          double d = 0;
          if (Util::exact_decimal(w, d)) return Float_v(d);
          try {
            return Float_v(Util::float_of_string(std::string(w)));
          } catch (const Velk::Failure&) {
            // (refused below with the conversion's own text)
          }
        }
        break;
      case quick::word:
        // A word that begins with a visible character is neither blank nor
        // white space.
        if (!w.empty() && w.front() > ' ' && w.front() < 0x7f) return Stringi_v(std::string(w));
        break;
      case quick::none:
        break;
    }
    return text::cell_value(std::string(w), c.type);
  }

  // The text a column's cache keeps for a cell: a copy in the store where
  // the lines' text does not outlive the typing.
  std::string_view kept_text(std::string_view txt) { return own_texts_ ? store_.keep(txt) : txt; }

  std::vector<col> cols_;           // the members' columns
  std::vector<shared_name> tags_;   // the columns' names, numbers taken off
  std::vector<uint16_t> names_;     // their numbers as shared names
  bool tag_row_ = false;
  std::optional<Tag_row_maker> maker_;  // of a row of tags
  std::vector<Tabment> elems_;      // the row being typed
  bool own_texts_ = false;
  text_store store_;  // the kept texts' copies
};

// Whether the table under construction holds one list of rows that takes
// each row of the level scheme ls as add_into would settle it: appended to
// that list, which holds no row yet.
bool takes_rows_at_once(const node& acc, const scheme& ls) {
  if (acc.kind != kind_t::Coll || acc.sym != List || !acc.settled.empty() || acc.members.size() != 1 ||
      acc.s.kind() != scheme_kind::Coll_s || acc.s.coll_sym() != List)
    return false;
  const node& rows = acc.members.front();
  return rows.kind == kind_t::Coll && rows.sym == List && rows.count() == 0 && generic_equal(ls, rows.s) &&
         !(ls.kind() == scheme_kind::Coll_s && ls.coll_sym() == List);
}

// Each line of the body b (its first line is the end of the scheme line) to
// f, which answers false to give up; b is ended by a line end, the last line
// being the one whose end is not b's last byte. f is also told whether the
// line is known to be all ASCII (where the text it lies in is).
template <class F>
bool each_line(std::string_view b, F&& f) {
  const bool ascii = all_ascii(b);
  for (size_t pos = 0; b.size() - pos > 1;) {
    const std::string_view line = line_at(b, pos);
    if (!f(line, ascii)) return false;
    pos += line.size();
    if (pos < b.size()) ++pos;  // the line end
  }
  return true;
}

// The same lines where the body continues in the file beyond the head read
// (b, without the line end added to the head): the lines of b and of the
// pieces after it, as the whole text read at once gives them (carriage
// returns taken out, a last line that is empty left out). False where f
// gives up or a piece cannot be read.
template <class F>
bool each_line(std::string_view b, flat::file_pieces& rest, F&& f) {
  std::string buf;
  std::string more;
  std::string_view text = b;
  for (;;) {
    const size_t end = text.rfind('\n');
    const size_t whole = end == std::string_view::npos ? 0 : end + 1;
    const bool ascii = all_ascii(text.substr(0, whole));
    for (size_t pos = 0; pos < whole;) {
      const size_t nl = text.find('\n', pos);
      if (!f(text.substr(pos, nl - pos), ascii)) return false;
      pos = nl + 1;
    }
    more.assign(text.substr(whole));
    const size_t had = more.size();
    const bool went_on = rest.next(more);
    if (more.find('\r', had) != std::string::npos) std::erase(more, '\r');
    if (!went_on) return !rest.failed() && (more.empty() || f(more, false));
    buf.swap(more);
    text = buf;
  }
}

// The rows of a collection of rows of named values under META rules, each
// row typed by the rules from its cells' texts as its line is cut, so that
// no cell is made as a text and no walk over the whole table follows: the
// rows of the table the walks over the whole table give (the numbers taken
// off, then the cells typed by the rules), where no column is named by a
// type (whose cells those type before the numbers go). Nothing where the
// rows take another form, a line is not UTF-8 or a cell does not fit its
// rule: the general cutting and the walks over the whole table then tell
// why, at its line. rest: where given, the body continues in the file beyond
// the head read, and its lines are read a piece at a time (the whole text is
// never held).
std::optional<typed_rows> rows_typed_as_cut(const table_head& hd, bool h, flat::file_pieces* rest = nullptr) {
  if (!hd.has_meta || !rows_form(hd) || hd.r.kind() != scheme_kind::Coll_s) return std::nullopt;
  for (const std::string& n : hd.headers)
    if (n == "MIXE" || std::find(base_types().begin(), base_types().end(), n) != base_types().end())
      return std::nullopt;
  const cut_plan p = cut_plan_of(hd.line, hd.r, h);
  if (p.levels.size() != 1 || p.levels.front().optional_key || !row_of_named_values(p.levels.front().s))
    return std::nullopt;
  for (const column& c : p.cols)
    if (c.multi || c.optional) return std::nullopt;
  const row_level& lv = p.levels.front();
  const scheme& ls = lv.key > 0 ? lv.s_multi : lv.s;
  const std::optional<level_pick> pick = pick_of(ls, p.cols);
  if (!pick) return std::nullopt;
  std::string_view b = hd.parts.body;
  size_t lines = 0;
  if (rest != nullptr) {
    // The body read from the head ends where the head does (the head has a
    // line end added); the rows are guessed from the head's lines.
    b = b.size() > 1 ? b.substr(0, b.size() - 1) : std::string_view();
    if (b.empty()) return std::nullopt;
    const size_t head_lines = static_cast<size_t>(text::line_ends(b)) + 1;
    lines = static_cast<size_t>(static_cast<double>(rest->size()) / static_cast<double>(b.size()) *
                                static_cast<double>(head_lines)) + head_lines;
  } else {
    lines = static_cast<size_t>(text::line_ends(b)) + 1;
  }
  // The text the cells are kept by (the text read, or copies) is let go
  // after the typing.
  row_typing typing(lv.s, hd.d, pick->cells, lines, rest != nullptr);
  if (typing.failed) return std::nullopt;
  node acc = table_begun(p, hd.r);
  typed_rows out;
  const bool typed = Value_util::timed_typing([&] {
    add_top_line(b, p.c, p.cols, acc);
    if (!takes_rows_at_once(acc, ls)) return false;
    out.rows.reserve(lines);
    std::vector<std::string_view> written(p.cols.size());
    std::vector<size_t> offs;
    const std::vector<size_t> starts = ascii_starts(p.cols);
    // (Columns that start in the order of their names, as a scheme line
    // gives them, cut an ASCII line at once.)
    const bool in_order = std::is_sorted(starts.begin(), starts.end());
    // Every line, the first one again: a line whose key cell is empty adds
    // no row.
    uint32_t n = 0;
    const auto row_of_line = [&](std::string_view line, bool known_ascii) {
      if ((++n & 0xFFF) == 0) Run_limits::safe_point();
      const bool ascii = known_ascii || all_ascii(line);
      if (!ascii && text::utf8_fault_at(line) != std::string_view::npos) return false;
      if (ascii && in_order) {
        // The cells are cut as they are typed; only the key's is trimmed.
        if (lv.key > 0) {
          const auto j = static_cast<size_t>(lv.key - 1);
          const size_t a = std::min(starts[j], line.size());
          const size_t b = std::max(a, std::min(starts[j + 1], line.size()));
          if (blank_cell(line.substr(a, b - a))) return true;
        }
        return typing.add_ascii_row(line, starts, out.rows);
      }
      written_cells(line, p.cols, written, offs, ascii);
      return lv.key <= 0 || written[static_cast<size_t>(lv.key - 1)].empty() || typing.add_row(written, out.rows);
    };
    return rest != nullptr ? each_line(b, *rest, row_of_line) : each_line(b, row_of_line);
  });
  if (!typed) return std::nullopt;
  // The rows are normal (tuples of two or more named values, or one named
  // value): normalising the table normalises the schemes of its two lists,
  // whose numbers are then taken off as well.
  const node& rows = acc.members.front();
  const auto plain = [](const scheme& x) { return Maketbt::ohne3_s(Scheme_util::normal_s(x)); };
  out.sym = acc.sym;
  out.s = plain(acc.s);
  out.rows_sym = rows.sym;
  out.rows_s = plain(rows.s);
  return out;
}

// The rows of the table cut into cells and fed level by level into the table
// under construction, the column numbers taken off; under META rules the
// cells of unnamed values are typed by their names first.
Tabment cells_by_levels(table_source& src, const table_head& hd, bool h) {
  Tabment t = table_of_cells(hd.line, hd.parts.body, hd.r, h, &hd.scheme_line);
  src.whole = std::string();
  if (hd.has_meta) {
    cell_fault fault;
    try {
      t = Value_util::timed_typing([&] { return type_unnamed_cells(t, 0, &fault); });
    } catch (const Velk::Exn& e) {
      if (Read_failure::keeps_its_text(e) || fault.name.empty()) throw;
      cell_refused(src, hd, fault, fault.name, e);
    }
  }
  return Maketbt::ohne3_t(t);
}

// The rows read tagged by the rules place by place, where their names cannot
// rebuild them (tag_by_place); nothing where the places do not follow the
// rules. The rows are read as the one element of a list: the table, or the
// list of the one row of a top of values.
std::optional<Tabment> placed_rows(const Tabment& t, const table_head& hd) {
  if (hd.target.empty() || !tag_by_place(hd.s) || Scheme_util::recursive_dtd(hd.target)) return std::nullopt;
  const auto one = [](const Tabment& x) -> const Tabment* {
    if (x.kind() != tbt_kind::Coll_t || x.coll_contents().kind() != tabc_kind::One_c) return nullptr;
    return &x.coll_contents().one();
  };
  const Tabment* table = one(t);
  if (table && hd.has_ele) table = one(*table);
  if (!table) return std::nullopt;
  return tagged_by_place(*table, Scheme_util::type_n("TABMENT", hd.target), hd.target, 0);
}

// The cells typed by the META rules; a cell that its rule cannot type is
// refused at its line.
Tabment typed_by_rules(const Tabment& t, const table_source& src, const table_head& hd) {
  cell_fault fault;
  tag_names names;
  try {
    return Value_util::timed_typing([&] { return fix_el(t, hd.d, 0, names, &fault); });
  } catch (const Velk::Exn& e) {
    fault.take_cell();
    if (Read_failure::keeps_its_text(e) || fault.name.empty()) throw;
    const scheme rule = Scheme_util::type_n(fault.name, hd.d);
    if (rule.kind() == scheme_kind::Empty_s)
      text::refuse(&hd.scheme_line, "die Spalte " + fault.name + " hat keine META-Regel (" + e.text() + ")");
    if (rule.kind() != scheme_kind::Inj) {
      const std::optional<text::place> p = text::rule_place(&src.first, std::string(hd.parts.meta), fault.name);
      text::refuse(p ? &*p : nullptr, "die Spalte " + fault.name +
                                          " steht in der Schemazeile als Wert, ihre META-Regel gibt ihr aber das Schema \"" +
                                          Scheme_util::string_of_scheme(rule) + "\" (" + e.text() + ")");
    }
    cell_refused(src, hd, fault, rule.inj_name(), e);
  }
}

// The refusal of rows of a top of values (the scheme line names values,
// not a collection of rows) that are not exactly one.
[[noreturn]] void not_one_row(const Tabment& t, const table_head& hd, const std::string& failure) {
  const int64_t n = t.kind() == tbt_kind::Coll_t ? Cmp_tab::tabc_len(t.coll_contents()) : 0;
  text::refuse(&hd.scheme_line, "die Schemazeile \"" + hd.line +
                                    "\" beschreibt genau eine Zeile, die Tabelle hat aber " + std::to_string(n) +
                                    " (" + failure + ")");
}

// The rows of a table read (the list of the one list of rows) that is a
// collection of rows of single values under the plan p: each row its cells
// in the columns' order, each a value under its column's name, as the
// one-pass reading of the plan makes them. Nothing where a row holds
// anything else (an empty cell), a column is named by its type, or there
// are no rows: the restructuring into the rules answers those.
std::optional<std::vector<Tabment>> rows_of_plan(const Tabment& t, const flat::meta_plan& p) {
  if (t.kind() != tbt_kind::Coll_t || t.coll_contents().kind() != tabc_kind::One_c) return std::nullopt;
  const Tabment& table = t.coll_contents().one();
  if (table.kind() != tbt_kind::Coll_t || table.coll_sym() != List) return std::nullopt;
  const std::vector<std::string> names = Scheme_util::names_s(p.line.coll_elem());
  if (names.size() != p.types.size()) return std::nullopt;
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == p.types[k]) return std::nullopt;
  const auto cell_fits = [&](const Tabment& c, size_t k) {
    return c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::El_tab && c.tag_name() == names[k];
  };
  const auto row_fits = [&](const Tabment& r) {
    if (names.size() == 1) return cell_fits(r, 0);
    if (r.kind() != tbt_kind::Tuple_t || r.tuple().size() != names.size()) return false;
    for (size_t k = 0; k < names.size(); ++k)
      if (!cell_fits(r.tuple()[k], k)) return false;
    return true;
  };
  const tabc& k = table.coll_contents();
  std::vector<Tabment> rows;
  if (k.kind() == tabc_kind::One_c) rows.push_back(k.one());
  else if (k.kind() == tabc_kind::List_c) rows = k.list().elems;
  else return std::nullopt;
  if (!std::all_of(rows.begin(), rows.end(), row_fits)) return std::nullopt;
  return rows;
}

// The rows read under META rules (typed by them unless typed says they are)
// given the rules' structure: a table of mixed values, the rows tagged place
// by place, gathered as the rules name them
// where they are rows of single values of the rules' columns, or
// restructured by their names.
// built: the one row of a top of values is built (no longer in its list).
Tabment built_by_rules(Tabment t, const table_source& src, const table_head& hd, bool h, bool typed, bool& built) {
  if (!typed) t = typed_by_rules(t, src, hd);
  // A top of values (a tuple or one value) is one row: exactly one, as
  // without rules; the rules then build the row itself.
  if (hd.has_ele && (t.kind() != tbt_kind::Coll_t || t.coll_contents().kind() != tabc_kind::One_c))
    not_one_row(t, hd, "tab lesen");
  if (std::optional<Tabment> mixed = mixed_table(t, hd.target)) return std::move(*mixed);
  if (std::optional<Tabment> placed = placed_rows(t, hd)) {
    built = hd.has_ele;
    return std::move(*placed);
  }
  if (hd.target.empty()) return t;
  // Rows of single values in the rules' columns: the restructuring would
  // gather them under the rules' names and symbol, as their shaping does.
  if (const std::optional<flat::meta_plan> p = meta_rows_plan(hd, h)) {
    if (std::optional<std::vector<Tabment>> rows = rows_of_plan(t, *p)) {
      t = Tabment();
      // Every name the rows hold is a column's, the rows' or the rules'.
      std::vector<std::string> names = Scheme_util::names_s(p->line);
      const std::vector<std::string> rule_names = Scheme_util::names_s(p->elem);
      names.insert(names.end(), rule_names.begin(), rule_names.end());
      names.push_back(p->row_tag);
      const bool upper = std::none_of(names.begin(), names.end(), Tab_oper::name_has_lower);
      return flat::shape_meta_rows(*p, std::move(*rows), std::nullopt, upper ? coll_facts::names_upper : 0);
    }
  }
  const std::optional<text::place> root = text::rule_place(&src.first, std::string(hd.parts.meta), "TABMENT");
  t = Read_failure::at(root->source, root->line, "die Zeilen lassen sich nicht in die Form der META-Regeln bringen",
                       [&] { return Stroke::stroke(t, Stroke::empty_par(), hd.target); });
  built = hd.has_ele && t.kind() != tbt_kind::Coll_t;
  return t;
}

// The rows typed as their lines were cut given the rules' structure where
// that is the gathering of rows of single values that built_by_rules would
// reach (the rules name the rows' columns, no column is named by its type,
// the rows are not tagged by place): the rows moved into the table as they
// are, without a walk over them. Every row has the form of the first, so the
// first tells whether they are those rows. Nothing otherwise.
std::optional<Tabment> shaped_as_cut(typed_rows& cut, const table_head& hd, bool h) {
  if (hd.has_ele || hd.opt_name || hd.target.empty() || cut.rows.empty() || cut.rows_sym != List) return std::nullopt;
  // (A table of mixed values, and rows tagged by place, are built otherwise.)
  if (cut.rows_s.kind() == scheme_kind::Inj && cut.rows_s.inj_name() == "MIXE") return std::nullopt;
  if (tag_by_place(hd.s) && !Scheme_util::recursive_dtd(hd.target)) return std::nullopt;
  const std::optional<flat::meta_plan> p = meta_rows_plan(hd, h);
  if (!p) return std::nullopt;
  const std::vector<std::string> names = Scheme_util::names_s(p->line.coll_elem());
  if (names.size() != p->types.size()) return std::nullopt;
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == p->types[k]) return std::nullopt;
  const auto cell_fits = [&](const Tabment& c, size_t k) {
    return c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::El_tab && c.tag_name() == names[k];
  };
  const Tabment& r = cut.rows.front();
  if (names.size() == 1) {
    if (!cell_fits(r, 0)) return std::nullopt;
  } else {
    if (r.kind() != tbt_kind::Tuple_t || r.tuple().size() != names.size()) return std::nullopt;
    for (size_t k = 0; k < names.size(); ++k)
      if (!cell_fits(r.tuple()[k], k)) return std::nullopt;
  }
  // Every name the rows hold is a column's, the rows' or the rules'.
  std::vector<std::string> all = Scheme_util::names_s(p->line);
  const std::vector<std::string> rule_names = Scheme_util::names_s(p->elem);
  all.insert(all.end(), rule_names.begin(), rule_names.end());
  all.push_back(p->row_tag);
  const bool upper = std::none_of(all.begin(), all.end(), Tab_oper::name_has_lower);
  std::vector<Tabment> rows = std::move(cut.rows);
  return flat::shape_meta_rows(*p, std::move(rows), std::nullopt, upper ? coll_facts::names_upper : 0);
}

// The rows read without META rules, typed in one walk over the cells as read
// (so that an order number of a first column keeps its cell's text), taken
// out of the list that holds them and given the symbols of the scheme.
Tabment typed_by_scheme(Tabment t, const table_head& hd) {
  t = Value_util::timed_typing([&] { return Tab_oper::correct_types_t(t); });
  if (t.kind() != tbt_kind::Coll_t) text::refuse(&hd.scheme_line, "die Zeilen ergeben keine Tabelle (tab2tbt:)");
  const tabc& k = t.coll_contents();
  if (k.kind() == tabc_kind::One_c) t = Tabment(k.one());
  else if (k.kind() != tabc_kind::Empty_c) text::refuse(&hd.scheme_line, "die Zeilen ergeben mehr als eine Tabelle (tab2tbt:)");
  return with_symbols(hd.r, t);
}

// The table of a header that is no collection of rows: a single optional
// value becomes an optional value of its first row; a top of values not yet
// built, its one row.
Tabment top_shaped(Tabment t, const table_head& hd, bool built) {
  if (hd.opt_name) {
    if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != List || t.coll_scheme().kind() != scheme_kind::Inj ||
        t.coll_contents().kind() == tabc_kind::Tree_c) {
      Trace::out_text() << Types_print::pptbt(t) << std::endl;
      text::refuse(&hd.scheme_line, "die Schemazeile \"" + hd.line +
                                        "\" beschreibt einen einzelnen Wert, die Zeilen ergeben aber etwas anderes (yyyy)");
    }
    const tabc& k = t.coll_contents();
    return k.kind() == tabc_kind::Empty_c ? Coll_t(S1, t.coll_scheme(), Empty_c)
                                          : Coll_t(S1, t.coll_scheme(), One_c(Types_util::tabc_first(k)));
  }
  if (!hd.has_ele || built) return t;
  if (t.kind() != tbt_kind::Coll_t || t.coll_contents().kind() != tabc_kind::One_c) not_one_row(t, hd, "tab lesen");
  t = Tabment(t.coll_contents().one());
  // One value is read as the one row of a list of its values.
  if (hd.s.kind() == scheme_kind::Inj && t.kind() == tbt_kind::Coll_t && t.coll_contents().kind() == tabc_kind::One_c)
    t = Tabment(t.coll_contents().one());
  return t;
}

// The table read by the general reader: the cells level by level, typed and
// built by the rules or the scheme, shaped at its top.
// cut: the rows already typed as their lines were cut (rows_typed_as_cut).
Tabment read_general(table_source& src, const table_head& hd, bool h, std::optional<typed_rows> cut) {
  if (hd.headers.size() > most_numbered_columns) return wide_table(src, hd, h);
  if (!cut) cut = rows_typed_as_cut(hd, h);
  if (cut) {
    if (std::optional<Tabment> shaped = shaped_as_cut(*cut, hd, h)) return std::move(*shaped);
    bool built = false;
    Tabment t = built_by_rules(cut->table(), src, hd, h, true, built);
    return top_shaped(std::move(t), hd, built);
  }
  Tabment t = cells_by_levels(src, hd, h);
  bool built = false;
  t = hd.has_meta ? built_by_rules(std::move(t), src, hd, h, false, built) : typed_by_scheme(std::move(t), hd);
  return top_shaped(std::move(t), hd, built);
}

// The table of the text: read in one pass where the one-pass reader takes
// it (under the request, unless it is withdrawn), else by the general
// reader. A request withdrawn while the rows come leaves the text to be read
// in one pass again without it. file: the file open, whose whole text is
// read. one_pass: false where the one-pass reader has already met the rows
// and given them up.
Tabment read_table(const std::string& f, const std::string& x, bool h, Formats::row_request* request,
                   flat::file_pieces* file = nullptr, bool one_pass = true) {
  table_source src = table_text_of(f, x, h, file);
  const table_head hd = read_head(src);
  const auto one_pass_read = [&](Formats::row_request* asked) {
    return hd.has_meta ? meta_rows(src, hd, h, nullptr, asked) : plain_rows(src, hd, h, asked);
  };
  std::optional<Tabment> fast;
  if (one_pass && request != nullptr && !request->withdrawn) fast = one_pass_read(request);
  if (one_pass && !fast && (request == nullptr || request->withdrawn)) fast = one_pass_read(nullptr);
  if (fast) return named(f, h, std::move(*fast));
  return named(f, h, read_general(src, hd, h));
}

// The file f read in pieces by the one-pass reader under META rules, or
// without them for a statement that tests the rows as they come (which
// keeps few of them); nothing where it is not (the caller then reads the
// whole text).
std::optional<Tabment> read_in_pieces(const std::string& f, bool h, flat::file_pieces& pieces,
                                      Formats::row_request* request) {
  table_source src = table_text_of(f, "", h, &pieces, true);
  const table_head hd = read_head(src);
  const bool tested = request != nullptr && request->keep && !request->withdrawn;
  if (!hd.has_meta && !tested) return std::nullopt;
  std::optional<Tabment> t = hd.has_meta ? meta_rows(src, hd, h, &pieces, request) : plain_rows(src, hd, h, request, &pieces);
  if (!t) return std::nullopt;
  return named(f, h, std::move(*t));
}

// The file f read in pieces by the general reader where its rows are typed
// as their lines are cut and the one pass over the whole text would not read
// it first, so that the whole text is never held; nothing where it is not
// (the caller then reads the whole text, from its first byte).
std::optional<Tabment> general_in_pieces(const std::string& f, bool h, flat::file_pieces& pieces) {
  std::optional<table_source> src;
  std::optional<table_head> hd;
  try {
    src = table_text_of(f, "", h, &pieces, true);
    hd = read_head(*src);
  } catch (const Velk::Exn& e) {
    // (The head may end inside the header: the whole text tells.)
    if (dynamic_cast<const Velk::Stack_overflow*>(&e) != nullptr) throw;
    return std::nullopt;
  }
  if (!hd->has_meta || hd->headers.size() > most_numbered_columns) return std::nullopt;
  if (Fast_ways::on(Fast_ways::way::tab_meta_rows) && meta_rows_plan(*hd, h)) return std::nullopt;
  std::optional<typed_rows> cut = rows_typed_as_cut(*hd, h, &pieces);
  if (!cut) return std::nullopt;
  return named(f, h, read_general(*src, *hd, h, std::move(cut)));
}

}  // namespace

Tabment tab2tbt_t(const std::string& f, const std::string& x, bool h, Formats::row_request* request) {
  // A file is opened once: a large one is read in pieces where it can be;
  // otherwise, and where the reading in pieces gives up, its whole text from
  // the same open file (by the general reader once the reading in pieces
  // has met rows and given them up: its request has seen them).
  if (!f.empty() && Util::isFileOK(f)) {
    if (std::optional<flat::file_pieces> file = flat::file_pieces::open(f)) {
      bool one_pass = true;
      if (file->large()) {
        try {
          if (std::optional<Tabment> t = read_in_pieces(f, h, *file, request)) return std::move(*t);
        } catch (const Velk::Exn& e) {
          if (file->rows_begun() || Read_failure::keeps_its_text(e)) throw;
        }
        if (!file->rows_begun())
          if (std::optional<Tabment> t = general_in_pieces(f, h, *file)) return std::move(*t);
        one_pass = !file->rows_begun() || (request != nullptr && request->withdrawn);
        if (request != nullptr && file->rows_begun()) request->withdrawn = true;
      }
      return read_table(f, x, h, request, &*file, one_pass);
    }
  }
  return read_table(f, x, h, request);
}

std::vector<char> text::key_columns(const scheme& line) {
  const scheme c = Tab_oper::colu_scheme1(1, to_l(Coll_s(List, reading_scheme(line))));
  const size_t columns = Scheme_util::names_s(c).size();
  std::vector<char> keys(columns + 1, 0);
  const int n_levels = coll_cnt(c);
  for (int l = 2; l <= n_levels; ++l) {
    const int k = key_of_level(scheme_hl(l, c), c, columns).column;
    if (k > 0 && static_cast<size_t>(k) <= columns) keys[static_cast<size_t>(k)] = 1;
  }
  return keys;
}

// ------------------------------------------------------ unused conversions

namespace {

bool is_base_name(const std::string& n) {
  return std::find(base_types().begin(), base_types().end(), n) != base_types().end();
}

bool all_base(const std::vector<std::string>& l) { return std::all_of(l.begin(), l.end(), is_base_name); }

std::vector<Tabment> name_members(const scheme& r1, const Tabment& t) {
  if (r1.kind() != scheme_kind::Tuple_s || t.kind() != tbt_kind::Tuple_t ||
      r1.schemes().size() != t.tuple().size())
    throw Fehler("hilf9 not defined");
  std::vector<Tabment> out;
  for (size_t i = 0; i < t.tuple().size(); ++i) {
    if (r1.schemes()[i].kind() != scheme_kind::Inj) throw Fehler("hilf9 not defined");
    out.push_back(Tag0(r1.schemes()[i].inj_name(), t.tuple()[i]));
  }
  return out;
}

}  // namespace

Tabment taggi(const Tabment& t, const dtd& d) {
  const scheme r = Scheme_util::type_n("TABMENT", d);
  const scheme r1 = Scheme_util::replace_s(r, d);
  if (all_base(Scheme_util::names_s(r1))) return t;
  if (all_base(Scheme_util::names_s(Scheme_util::replace_s(r1, d)))) {
    if (r.kind() == scheme_kind::Inj) return Tag0(r.inj_name(), t);
    if (r.kind() == scheme_kind::Tuple_s) {
      if (t.kind() != tbt_kind::Tuple_t) throw Fehler("taggi not defined");
      return Tuple_t(name_members(r, t));
    }
    throw Fehler("taggi not defined 2 ");
  }
  if (r.kind() != scheme_kind::Inj) throw Fehler("taggi not defined4");
  if (r1.kind() != scheme_kind::Tuple_s || t.kind() != tbt_kind::Tuple_t) throw Fehler("taggi not defined3");
  return Tag0(r.inj_name(), Tuple_t(name_members(r1, t)));
}

bool is_b(const std::string& s) {
  if (s.empty()) Raise::index_out_of_bounds();
  const char c = s[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

value string_to_v(const std::string& s, const std::string& typ) {
  if (typ == "ZAHL") return Int_v(Velk_int::big_int_of_string(s));
  if (typ == "PZAHL") return Float_v(Util::f_of_str(s));
  if (typ == "RATIO") {
    const size_t sl = s.find('/');
    if (sl == std::string::npos) Raise::not_found();
    return Ratio_v(Velk_int::big_int_of_string(s.substr(0, sl)), Velk_int::big_int_of_string(s.substr(sl + 1)));
  }
  if (typ == "BOOL") return Bool_v(s == "si");
  if (typ == "WORT") return Stringi_v(s);
  if (typ == "TEXT") return String_v(s);
  if (typ == "ONR") return Onr_v(s);
  if (typ == "BAR") return Bar;
  throw Fehler("string_to_v");
}

namespace {

void blank_pieces(const Tabment& t, std::vector<std::string>& out, int depth) {
  check_depth(depth, "eli_blank_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return;
    case tbt_kind::El_tab: {
      if (t.el().kind() != value_kind::String_v) throw Fehler("{eli_blank_t.strings}[tab2tbt]");
      const std::string& s = t.el().as_text();
      size_t p = 0;
      for (;;) {
        const size_t q = s.find(' ', p);
        out.push_back(s.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) return;
        p = q + 1;
      }
    }
    case tbt_kind::Tag0: blank_pieces(t.tag_tbt(), out, depth + 1); return;
    case tbt_kind::Coll_t:
      for (const Tabment& e : Types_util::tabc_to_list(t.coll_contents())) blank_pieces(e, out, depth + 1);
      return;
    default: throw Fehler("{eli_blank_t.strings}[tab2tbt]");
  }
}

Tabment eli_blank(const Tabment& t, int depth) {
  check_depth(depth, "eli_blank_t");
  const auto rec = [depth](const Tabment& x) { return eli_blank(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return Tab_oper::detail::map_tuple(t, rec);
    case tbt_kind::Tag0: return Tag0(t.tag_name(), rec(t.tag_tbt()));
    case tbt_kind::Alternate_t: throw Fehler("eli:");
    case tbt_kind::Coll_t: {
      if (t.coll_scheme().kind() != scheme_kind::Inj)
        return Coll_t(t.coll_sym(), t.coll_scheme(),
                      Types_util::tabc_map_cont(rec, t.coll_sym(), t.coll_contents()));
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      const std::string& n = t.coll_scheme().inj_name();
      std::vector<std::string> pieces;
      for (const Tabment& e : Types_util::tabc_to_list(t.coll_contents())) blank_pieces(e, pieces, depth + 1);
      std::vector<Tabment> l;
      for (const std::string& p : pieces) l.push_back(Tag0(n, El_tab(String_v(p))));
      if (l.empty()) return Coll_t(List, Inj(n), Empty_c);
      if (l.size() == 1) return Coll_t(List, Inj(n), One_c(l.front()));
      const auto k = static_cast<int64_t>(l.size());
      return Coll_t(List, Inj(n), List_c(clist{k, std::move(l)}));
    }
  }
  return t;
}

}  // namespace

Tabment eli_blank_t(const Tabment& t) { return eli_blank(t, 0); }

}  // namespace Tab2tbt
