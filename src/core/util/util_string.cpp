// Util: number texts, apostrophe grouping, markers, splitting, substrings,
// the time of day and character sequences.
#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/util/raisers.hpp"
#include "core/util/util.hpp"

namespace Util {

namespace {

const char* const sub_failure = "String.sub / Bytes.sub";

[[noreturn]] void fail_int() { Raise::int_of_string(); }
[[noreturn]] void fail_float() { Raise::float_of_string(); }

// Value of a digit in bases up to 36, or -1.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// Machine integers have 63 bits: keep the low 63 bits, sign-extended.
int64_t wrap63(uint64_t u) { return static_cast<int64_t>(u << 1) >> 1; }

constexpr uint64_t two_62 = uint64_t{1} << 62;

// The byte length of the piece that the lead byte b starts.
std::size_t piece_length(unsigned char b) {
  if (b < 128) return 1;
  if (b < 224) return 2;
  if (b < 240) return 3;
  return 4;
}

// The pieces of s cut by lead bytes; a piece cut short by the end fails.
std::vector<std::string> utf8_pieces(const std::string& s) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = piece_length(static_cast<unsigned char>(s[i]));
    if (i + n > s.size()) throw Velk::Invalid_argument(sub_failure);
    r.push_back(s.substr(i, n));
    i += n;
  }
  return r;
}

locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

bool is_hex_digit(char c) {
  const int d = digit_value(c);
  return d >= 0 && d < 16;
}

// Checks the hexadecimal float form after "0x": hex digits with at most one
// point, then an optional "p" exponent with an optional sign and decimal
// digits. Sets has_digits when a mantissa digit occurs.
bool valid_hex_float_body(const std::string& s, std::size_t i, bool& has_digits) {
  if (i >= s.size()) return false;
  bool point = false;
  has_digits = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_hex_digit(c)) {
      has_digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == 'p' || c == 'P') {
      ++i;
      if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
      if (i >= s.size()) return false;
      for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
      }
      return true;
    } else {
      return false;
    }
  }
  return true;
}

// strtod in the C locale; the whole buffer must be read.
double strtod_all(const std::string& buf) {
  char* end = nullptr;
  const double d = strtod_l(buf.c_str(), &end, c_locale());
  if (end != buf.c_str() + buf.size()) fail_float();
  return d;
}

}  // namespace

// ---- number texts ----

std::string remove_hochkomma(const std::string& s) { return char_omit(s, '\''); }

int64_t int_of_string(const std::string& text) {
  const std::string s = remove_hochkomma(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  bool prefixed = false;
  if (i + 1 < s.size() && s[i] == '0') {
    switch (s[i + 1]) {
      case 'x': case 'X': base = 16; prefixed = true; break;
      case 'o': case 'O': base = 8; prefixed = true; break;
      case 'b': case 'B': base = 2; prefixed = true; break;
      case 'u': case 'U': base = 10; prefixed = true; break;
      default: break;
    }
    if (prefixed) i += 2;
  }
  if (i >= s.size()) fail_int();
  int d = digit_value(s[i]);
  if (d < 0 || d >= base) fail_int();
  uint64_t res = static_cast<uint64_t>(d);
  for (++i; i < s.size(); ++i) {
    if (s[i] == '_') continue;
    d = digit_value(s[i]);
    if (d < 0 || d >= base) fail_int();
    const uint64_t b = static_cast<uint64_t>(base);
    if (res > UINT64_MAX / b) fail_int();
    const uint64_t next = res * b + static_cast<uint64_t>(d);
    if (next < static_cast<uint64_t>(d)) fail_int();
    res = next;
  }
  if (prefixed) {
    // Up to 2^63 - 1, then reduced into the 63-bit range.
    if (res >= (uint64_t{1} << 63)) fail_int();
  } else if (negative ? res > two_62 : res >= two_62) {
    fail_int();
  }
  return wrap63(negative ? (~res + 1) : res);
}

// The double of a plain decimal text, [+-] digits [. digits] [e [+-] digits]
// (or with no digit before the point), where it can be had exactly: its
// significant digits an integer a double holds (at most 2^53) and its power
// of ten one a double holds (10^22 at most either way), so that one
// multiplication or division rounds once, as strtod rounds the whole text.
// False for any other text, which strtod then reads.
bool exact_decimal(std::string_view s, double& out) {
  static constexpr double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr uint64_t exact = uint64_t{1} << 53;
  const char* p = s.data();
  const char* const end = p + s.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  uint64_t m = 0;
  int digits = 0;   // significant digits taken into m
  int scale = 0;    // places after the point taken into m
  bool any = false;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    any = true;
    if (m == 0 && *p == '0') continue;
    if (++digits > 19) return false;
    m = m * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
      any = true;
      ++scale;
      if (m == 0 && *p == '0') continue;
      if (++digits > 19) return false;
      m = m * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  if (!any) return false;
  int e = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool eneg = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    if (p == end) return false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      if (e > 100000) return false;
      e = e * 10 + (*p - '0');
    }
    if (eneg) e = -e;
  }
  if (p != end || m > exact) return false;
  if (m == 0) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  const int power = e - scale;
  if (power < -22 || power > 22) return false;
  double d = static_cast<double>(m);
  d = power < 0 ? d / tens[-power] : d * tens[power];
  out = negative ? -d : d;
  return true;
}

double float_of_string(const std::string& text) {
  double quick = 0;
  if (exact_decimal(text, quick)) return quick;
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    if (c != '\'' && c != '_') s.push_back(c);
  }
  if (s.empty()) fail_float();
  std::size_t i = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') i = 1;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    bool has_digits = false;
    if (!valid_hex_float_body(s, i + 2, has_digits)) fail_float();
    if (!has_digits) return negative ? -0.0 : 0.0;
    return strtod_all(s);
  }
  return strtod_all(s);
}

double f_of_str(const std::string& text) {
  const std::string s = remove_hochkomma(text);
  const Sm<double>& words = s2f();
  const auto it = words.find(s);
  if (it != words.end()) return it->second;
  return float_of_string(s);
}

std::string str_of_f(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The text of "%.12g": std::to_chars of the general form with a precision
  // is defined as that printf conversion, and makes its digits without the
  // multiple precision arithmetic of printf's way.
  char buf[64];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 12);
  std::string t(buf, r.ptr);
  // The exponent has at least three digits: 1e+20 is written 1e+020.
  const std::size_t e = t.find('e');
  if (e != std::string::npos) {
    const std::size_t digits_at = e + 2;
    const std::size_t ndigits = t.size() - digits_at;
    if (ndigits < 3) t.insert(digits_at, 3 - ndigits, '0');
    return t;
  }
  if (t.find_first_not_of("-0123456789") == std::string::npos) t.push_back('.');
  return t;
}

std::string remove_nullenvorn(const std::string& s) {
  std::string lead;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '-') {
      lead.push_back('-');
    } else if (s[i] == '0' && i + 1 < s.size()) {
      continue;
    } else {
      break;
    }
  }
  return lead + s.substr(i);
}

// ---- apostrophe grouping ----

namespace {
void check_group_width(int64_t n) {
  // A width of 0 would never finish cutting; below 1 is refused outright.
  if (n < 1) throw Velk::Fehler("Gruppenbreite fuer Hochkommas muss mindestens 1 sein");
}
}  // namespace

std::string insert_hochkomma_von_vorn(int64_t n, const std::string& s) {
  check_group_width(n);
  const std::size_t w = static_cast<std::size_t>(n);
  std::string r;
  std::size_t i = 0;
  while (s.size() - i > w) {
    r.append(s, i, w);
    r.push_back('\'');
    i += w;
  }
  r.append(s, i, std::string::npos);
  return r;
}

std::string insert_hochkomma_von_hinten(int64_t n, const std::string& s) {
  check_group_width(n);
  const std::size_t w = static_cast<std::size_t>(n);
  if (s.size() <= w) return s;
  // The first group is what remains in front of the full groups; when the
  // length is a multiple of n that is a full group too.
  std::size_t head = s.size() % w;
  if (head == 0) head = w;
  std::string r = s.substr(0, head);
  for (std::size_t i = head; i < s.size(); i += w) {
    r.push_back('\'');
    r.append(s, i, w);
  }
  return r;
}

std::string insert_hochkomma_von_vorn_china(const std::string& s) { return insert_hochkomma_von_vorn(4, s); }
std::string insert_hochkomma_von_hinten_china(const std::string& s) { return insert_hochkomma_von_hinten(4, s); }
std::string insert_hochkomma_von_vorn_swiss(const std::string& s) { return insert_hochkomma_von_vorn(3, s); }
std::string insert_hochkomma_von_hinten_swiss(const std::string& s) { return insert_hochkomma_von_hinten(3, s); }

// ---- characters, blanks and markers ----

std::string remove_last_blank(const std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

int64_t index(const std::string& s, char c) {
  const std::size_t p = s.find(c);
  return p == std::string::npos ? -1 : static_cast<int64_t>(p);
}

std::string char_omit(const std::string& s, char c) {
  std::string r;
  r.reserve(s.size());
  for (const char x : s) {
    if (x != c) r.push_back(x);
  }
  return r;
}

std::string ohne_und(const std::string& s) { return char_omit(s, '&'); }

std::string char_omit_utf8(const std::string& s, const std::string& c) {
  std::string r;
  for (const std::string& piece : utf8_pieces(s)) {
    if (piece != c) r += piece;
  }
  return r;
}

std::string char_omit_u(const std::string& s, char c) { return char_omit_utf8(s, std::string(1, c)); }

bool stern(const std::string& s) {
  if (s.empty()) throw Velk::Invalid_argument(sub_failure);
  return s.back() == '*';
}

std::string ohne_stern(const std::string& s) {
  if (!s.empty() && s.back() == '*') return s.substr(0, s.size() - 1);
  return s;
}

bool quest(const std::string& s) {
  if (s.empty()) throw Velk::Invalid_argument(sub_failure);
  return s.back() == '?';
}

std::string ohne_quest(const std::string& s) {
  if (!s.empty() && s.back() == '?') return s.substr(0, s.size() - 1);
  return s;
}

// ---- splitting and substrings ----

std::vector<std::string> splitoncharlist_utf8(const std::string& s, const std::vector<std::string>& seps) {
  std::vector<std::string> r;
  std::string part;
  for (const std::string& piece : utf8_pieces(s)) {
    bool is_sep = false;
    for (const std::string& sep : seps) is_sep = is_sep || piece == sep;
    if (is_sep) {
      r.push_back(std::move(part));
      part.clear();
    } else {
      part += piece;
    }
  }
  if (!part.empty()) r.push_back(std::move(part));
  return r;
}

std::vector<std::string> splitonchar_utf8(const std::string& s, const std::string& sep) {
  return splitoncharlist_utf8(s, {sep});
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> r;
  std::string part;
  bool begun = false;
  int64_t depth = 0;
  for (const char c : s) {
    if (c == ' ') continue;
    if (c == ',' && depth <= 0) {
      r.push_back(std::move(part));
      part.clear();
      begun = true;
      depth = 0;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    part.push_back(c);
    begun = true;
  }
  if (begun) r.push_back(std::move(part));
  return r;
}

std::string join(const std::vector<std::string>& l, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i > 0) out += sep;
    out += l[i];
  }
  return out;
}

std::string string_end(const std::string& s, int64_t n) {
  if (n < 0 || n > static_cast<int64_t>(s.size())) throw Velk::Invalid_argument(sub_failure);
  return s.substr(static_cast<std::size_t>(n));
}

int64_t findsub(const std::string& p, const std::string& s, int64_t i) {
  if (p.empty()) return i;
  if (i < 0 || i >= static_cast<int64_t>(s.size())) return -1;
  const std::size_t at = s.find(p, static_cast<std::size_t>(i));
  return at == std::string::npos ? -1 : static_cast<int64_t>(at);
}

namespace {

// Replaces the first occurrence of t by u until none is left. An occurrence
// found at k leaves the text before k free of t, so the next search may
// start where a new occurrence could first overlap the change.
std::string replace_until_gone(std::string cur, const std::string& t, const std::string& u) {
  // Repeated replacement need not end (the neighbours of u may form t again
  // without bound); a generous step budget turns that into a failure.
  const std::size_t budget = 1000000 + 16 * cur.size();
  std::size_t from = 0;
  for (std::size_t steps = 0;; ++steps) {
    const std::size_t k = cur.find(t, from);
    if (k == std::string::npos) return cur;
    if (steps >= budget) throw Velk::Fehler("Ersetzen endet nicht: " + t + " entsteht immer wieder");
    cur.replace(k, t.size(), u);
    from = k + 1 >= t.size() ? k + 1 - t.size() : 0;
  }
}

// One left-to-right pass replacing every occurrence of t by u.
std::string replace_each(const std::string& s, const std::string& t, const std::string& u) {
  std::string r;
  std::size_t i = 0;
  while (true) {
    const std::size_t k = s.find(t, i);
    if (k == std::string::npos) break;
    r.append(s, i, k - i);
    r += u;
    i = k + t.size();
  }
  r.append(s, i, std::string::npos);
  return r;
}

}  // namespace

std::string minus_str(const std::string& s, const std::string& t) {
  if (t.empty()) return s;
  return replace_until_gone(s, t, "");
}

std::string minusplus_str(const std::string& s, const std::string& t, const std::string& u) {
  if (t.empty()) return s;
  // A replacement holding the pattern would be found again forever.
  if (u.find(t) != std::string::npos) return replace_each(s, t, u);
  return replace_until_gone(s, t, u);
}

// ---- time and character sequences ----

std::string time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
         std::to_string(local.tm_sec);
}

std::string str_of_c(char c) { return std::string(1, c); }

namespace {
Seq<char> chars_from(std::shared_ptr<const std::string> s, std::size_t i) {
  return Seq<char>{[s, i]() -> std::optional<std::pair<char, Seq<char>>> {
    if (i >= s->size()) return std::nullopt;
    return std::make_pair((*s)[i], chars_from(s, i + 1));
  }};
}
}  // namespace

Seq<char> explode_seq(const std::string& s) { return chars_from(std::make_shared<const std::string>(s), 0); }

Seq<char> cseq_of_str(const std::string& s) { return explode_seq(s); }

std::string implode_seq(const Seq<char>& q) {
  std::string r;
  Seq<char> cur = q;
  while (auto node = cur.force()) {
    r.push_back(node->first);
    cur = std::move(node->second);
  }
  return r;
}

std::string str_of_cseq(const Seq<char>& q) { return implode_seq(q); }

}  // namespace Util
