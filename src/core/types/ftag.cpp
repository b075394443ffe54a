// Format tags and the number formatter.
#include "core/types/ftag.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string_view>

#include "core/types/strint.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"

namespace Ftag {

namespace {

// Whether s is the prefix followed by a digit count written plainly: an
// optional minus sign and digits. "_ROUNDING" and "_ROUND1_" are names.
bool prefix_and_count(const std::string& s, std::string_view prefix) {
  if (s.size() <= prefix.size() || std::string_view(s).substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = std::string_view(s).substr(prefix.size());
  const size_t first = rest[0] == '-' ? 1 : 0;
  if (first == rest.size()) return false;
  for (size_t i = first; i < rest.size(); ++i)
    if (rest[i] < '0' || rest[i] > '9') return false;
  return true;
}

// The digit count after the prefix, or nothing where it is beyond the
// machine range (the tag then changes no configuration).
std::optional<int64_t> count_after(const std::string& s, size_t k) {
  try {
    return Util::int_of_string(s.substr(k));
  } catch (const Velk::Failure&) {
    return std::nullopt;
  }
}

std::string decimal(int64_t n) { return std::to_string(n); }

}  // namespace

// ------------------------------------------------------------ configuration

format_config empty_format_config() { return format_config{}; }

format_config clone_fmt(const format_config& c) { return c; }

format_tag from_string(const std::string& s) {
  using K = format_tag_kind;
  if (s == "_APO3") return {K::Apo, 3};
  if (s == "_APO4") return {K::Apo, 4};
  if (s == "_NORM10E") return {K::Norm10e, 0};
  if (s == "_NORM10M") return {K::Norm10m, 0};
  // A tag of a digit count is its prefix and the count, nothing else: any
  // other name beginning so is a name of its own.
  if (prefix_and_count(s, "_ROUND")) {
    const auto n = count_after(s, 6);
    return n ? format_tag{K::Trunc, *n} : format_tag{};
  }
  if (prefix_and_count(s, "_MANT")) {
    const auto n = count_after(s, 5);
    return n ? format_tag{K::Mant, *n} : format_tag{};
  }
  return {};
}

format_config& adjust_fmt_ftag(format_config& c, const std::string& s) {
  const format_tag t = from_string(s);
  switch (t.kind) {
    case format_tag_kind::Apo:
      c.apo = t.n;
      break;
    case format_tag_kind::Trunc:
      c.trunc_precision = t.n;
      break;
    case format_tag_kind::Mant:
      c.round_mant = true;
      c.trunc_precision = t.n;
      break;
    case format_tag_kind::Norm10e:
      c.float_style = "norm10e";
      break;
    case format_tag_kind::Norm10m:
      c.float_style = "norm10m";
      break;
    case format_tag_kind::No_format:
      break;
  }
  return c;
}

std::string style_of_format_config(const format_config& c, const std::string& dflt) {
  return c.float_style ? *c.float_style : dflt;
}

std::string outstyle_of_format_config(const format_config& c, const std::string& dflt) {
  if (!c.float_style) return dflt;
  if (*c.float_style == "bigint" && c.trunc_precision) return "float";
  return *c.float_style;
}

std::string string_of_fmt_cfg(const format_config& c) {
  std::string out = "format_config{";
  if (c.apo) out += "apo=" + decimal(*c.apo) + ";";
  if (c.apo_string != "'" && !c.apo_string.empty()) out += "apo_string=" + c.apo_string + ";";
  if (c.trunc_precision) out += "trunc_precision=" + decimal(*c.trunc_precision) + ";";
  if (c.round_mant) out += "round_mant=true;";
  if (c.float_style) out += "float_style=" + *c.float_style + ";";
  return out + "}";
}

// -------------------------------------------------------------- digit texts

std::string clean_leading_zeros(const std::string& s) {
  return s.substr(static_cast<size_t>(count_leading_zeros(s)));
}

std::string clean_trailing_zeros(const std::string& s) {
  const size_t last = s.find_last_not_of('0');
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

int64_t count_leading_zeros(const std::string& s) {
  const size_t first = s.find_first_not_of('0');
  return static_cast<int64_t>(first == std::string::npos ? s.size() : first);
}

std::string insert_hochkomma_von_vorn(int64_t n, const std::string& s) {
  return Util::insert_hochkomma_von_vorn(n, s);
}

std::string insert_hochkomma_von_hinten(int64_t n, const std::string& s) {
  return Util::insert_hochkomma_von_hinten(n, s);
}

std::string string_of_seg_nr(const segmented_number& s) {
  return "segmented_number{ sign=\"" + s.sign + "\"; left=\"" + s.left + "\"; right=\"" +
         s.right + "\"; exp=" + std::to_string(static_cast<uint64_t>(s.exp)) + "; }";
}

// ------------------------------------------------------- taking numbers apart

namespace {

// Sign and digits of a number text with an optional leading sign.
void set_sign_and_digits(segmented_number& s, const std::string& text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    s.sign = std::string(1, text[0]);
    s.left = text.substr(1);
  } else {
    s.sign = "+";
    s.left = text;
  }
}

}  // namespace

segmented_number seg_nr_v(const Types::value& v) {
  segmented_number s;
  switch (v.kind()) {
    case Types::value_kind::Int_v:
      set_sign_and_digits(s, Strint::string_of_strint(v.as_int()));
      return s;
    case Types::value_kind::Float_v: {
      const std::string text = Util::str_of_f(v.as_float());
      const size_t point = text.find('.');
      const size_t cut = point == std::string::npos ? std::min<size_t>(1, text.size()) : point;
      const std::string int_part = text.substr(0, cut);
      std::string frac = text.substr(std::min(text.size(), point == std::string::npos ? cut : cut + 1));
      const size_t e = frac.find('e');
      if (e != std::string::npos) {
        s.exp = Util::int_of_string(frac.substr(e + 1));
        frac = frac.substr(0, e);
      }
      set_sign_and_digits(s, int_part);
      s.left = clean_leading_zeros(s.left);
      s.right = clean_trailing_zeros(frac);
      return s;
    }
    default:
      return s;
  }
}

int64_t get_offset(const segmented_number& s) {
  if (!s.left.empty()) return 1 - static_cast<int64_t>(s.left.size());
  if (!s.right.empty()) return count_leading_zeros(s.right) + 1;
  return 0;
}

namespace {

// Moves the point n places to the right; the value stays the same.
void shift(segmented_number& s, int64_t n) {
  if (!s.left.empty() || !s.right.empty()) {
    if (n >= 0) {
      const auto k = static_cast<size_t>(n);
      if (s.right.size() >= k) {
        s.left += s.right.substr(0, k);
        s.right = s.right.substr(k);
      } else {
        s.left += s.right + std::string(k - s.right.size(), '0');
        s.right.clear();
      }
    } else {
      const auto m = static_cast<size_t>(-n);
      if (s.left.size() >= m) {
        s.right = s.left.substr(s.left.size() - m) + s.right;
        s.left = s.left.substr(0, s.left.size() - m);
      } else {
        s.right = std::string(m - s.left.size(), '0') + s.left + s.right;
        s.left.clear();
      }
    }
  }
  s.left = clean_leading_zeros(s.left);
  s.right = clean_trailing_zeros(s.right);
  s.exp -= n;
}

void to_positional(segmented_number& s) { shift(s, s.exp); }
void to_enotation(segmented_number& s) { shift(s, get_offset(s)); }

// Engineering form: an exponent that is a multiple of three and at least one
// digit before the point.
void to_engineering(segmented_number& s) {
  to_enotation(s);
  shift(s, s.exp % 3);
  while (s.left.empty() && !s.right.empty()) shift(s, 3);
}

}  // namespace

segmented_number& adjust_seg_nr_style(segmented_number& s, const std::string& style) {
  if (style == "bigint" || style == "exp=0") {
    to_positional(s);
  } else if (style == "enotation") {
    to_enotation(s);
  } else if (style == "float") {
    to_enotation(s);
    if (s.exp > -5 && s.exp < 12) to_positional(s);
  } else if (style == "norm10e" || style == "norm10m") {
    to_positional(s);
    if (!s.right.empty() || s.left.size() >= 7) to_engineering(s);
  } else {
    Trace::out_text() << style << "\nWarning: format string not valid: \"" << style << "\"" << std::endl;
  }
  return s;
}

// ----------------------------------------------------------------- writing

namespace {

// The exponent with its sign and at least three digits (e+020, e-005).
std::string exponent_text(int64_t e) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+04lld", static_cast<long long>(e));
  return buf;
}

}  // namespace

std::string str_of_adj_nr(const std::string& style, const handler& lh, const handler& rh,
                          const segmented_number& s) {
  const std::pair<int64_t, int64_t> lens{static_cast<int64_t>(s.left.size()),
                                         static_cast<int64_t>(s.right.size())};
  std::string l = lh(lens, s.left);
  if (l.empty()) l = "0";
  const std::string r = rh(lens, s.right);
  const std::string sign = s.sign == "+" ? "" : s.sign;
  const std::string positional = sign + l + "." + r;
  const std::string plain_exp = std::to_string(s.exp);
  if (style == "bigint") return sign + l;
  if (style == "enotation") return positional + "e" + exponent_text(s.exp);
  if (style == "norm10e" && s.exp != 0) return positional + "e" + plain_exp;
  if (style == "norm10m" && s.exp != 0) return plain_exp + "m" + positional;
  if (style != "float" && style != "norm10e" && style != "norm10m") {
    Trace::out_text() << "Warning: Unkown number format: \"" << style << "\"." << std::endl;
  }
  return s.exp == 0 ? positional : positional + "e" + exponent_text(s.exp);
}

namespace {

std::string first_digits(const std::string& d, int64_t n) { return d.substr(0, static_cast<size_t>(n)); }

std::string zeros(int64_t n) { return std::string(static_cast<size_t>(std::max<int64_t>(n, 0)), '0'); }

// A negative digit count (written by the rounding operator when it rounds to
// tens, hundreds, ...) keeps the integer digits and writes no decimals.
handler left_handler(const format_config& c) {
  return [&c](std::pair<int64_t, int64_t> lens, const std::string& d) {
    std::string out = d;
    if (c.trunc_precision && c.round_mant) {
      const int64_t n = *c.trunc_precision;
      if (n >= 0 && n < lens.first) out = first_digits(d, n) + zeros(lens.first - n);
    }
    return c.apo ? insert_hochkomma_von_hinten(*c.apo, out) : out;
  };
}

handler right_handler(const format_config& c) {
  return [&c](std::pair<int64_t, int64_t> lens, const std::string& d) {
    std::string out = d;
    if (c.trunc_precision) {
      const int64_t n = *c.trunc_precision;
      const auto [a, b] = lens;
      const auto size = static_cast<int64_t>(d.size());
      if (n < 0) {
        out.clear();
      } else if (!c.round_mant) {
        out = size > n ? first_digits(d, n) : d + zeros(n - size);
      } else if (n < a) {
        out.clear();
      } else if (n < a + b) {
        out = first_digits(d, n - a);
      } else {
        out = d + zeros(n - a - b);
      }
    }
    return c.apo ? insert_hochkomma_von_vorn(*c.apo, out) : out;
  };
}

// One part of a ratio: sign kept apart, digits through the left handler.
std::string ratio_part(const handler& lh, const Strint::t& x) {
  segmented_number s;
  set_sign_and_digits(s, Strint::string_of_strint(x));
  const std::string sign = s.sign == "-" ? "-" : "";
  return sign + lh({static_cast<int64_t>(s.left.size()), 0}, s.left);
}

}  // namespace

namespace {

// An integer under a configuration that neither groups, cuts nor restyles
// its digits: its sign when negative and its digits without leading zeros
// ("0" for none), which is what the general layout below gives.
std::string plain_int_text(const Strint::t& n) {
  std::string t = Strint::string_of_strint(n);
  const size_t b = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const bool neg = b == 1 && t[0] == '-';
  const size_t z = t.find_first_not_of('0', b);
  if (z == std::string::npos) return neg ? "-0" : "0";
  if (z == b && (b == 0 || neg)) return t;
  return neg ? "-" + t.substr(z) : t.substr(z);
}

}  // namespace

// ------------------------------------------------- decimals in the default format

namespace {

// The significant digits of a finite decimal, without trailing zeros (at
// least one), and its exponent: x = d1.d2d3... * 10^exp.
struct decimal_digits {
  char d[24];
  int n = 0;
  int exp = 0;
  bool neg = false;
};

// The digits of a scientific text of std::to_chars ("-1.2345e+07").
decimal_digits digits_of_scientific(const char* b, const char* e) {
  decimal_digits out;
  if (b < e && *b == '-') {
    out.neg = true;
    ++b;
  }
  for (; b < e && *b != 'e'; ++b)
    if (*b != '.' && out.n < static_cast<int>(sizeof out.d)) out.d[out.n++] = *b;
  while (out.n > 1 && out.d[out.n - 1] == '0') --out.n;
  if (b < e) std::from_chars(b + (b[1] == '+' ? 2 : 1), e, out.exp);
  return out;
}

// The fewest digits that read back as x.
decimal_digits shortest_digits(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return digits_of_scientific(buf, r.ptr);
}

// x rounded to twelve significant digits, the digits of "%.12g".
decimal_digits twelve_digits(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 11);
  return digits_of_scientific(buf, r.ptr);
}

// Whether the shortest digits of x are its twelve digits: where there are
// no more than twelve of them and x is a normal number (or zero), they lie
// within half a unit of x's last bit, far closer than any other number of
// twelve digits, so rounding x to twelve digits gives them. A subnormal
// number's last bit is too coarse for that (5e-324 is 4.94065645841e-324).
bool shortest_are_twelve(double x, const decimal_digits& s) {
  return s.n <= 12 && (x == 0 || std::fabs(x) >= std::numeric_limits<double>::min());
}

// The sign and at least three digits of an exponent (e+020, e-005).
void put_exponent(std::string& out, int e) {
  out += 'e';
  out += e < 0 ? '-' : '+';
  const unsigned u = static_cast<unsigned>(e < 0 ? -e : e);
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, u);
  for (auto k = r.ptr - buf; k < 3; ++k) out += '0';
  out.append(buf, r.ptr);
}

// The layout of "%.12g" over the digits: positional where the exponent is
// from -4 to 11 (a whole number ending in "."), else the mantissa and the
// exponent of three digits; `mantissa_point`: a point in the mantissa of
// the exponent form too ("1.e+020" against "1e+020").
std::string g_layout(const decimal_digits& f, bool mantissa_point) {
  std::string out;
  out.reserve(static_cast<size_t>(f.n) + 12);
  if (f.neg) out += '-';
  if (f.exp < -4 || f.exp >= 12) {
    out += f.d[0];
    if (f.n > 1 || mantissa_point) out += '.';
    out.append(f.d + 1, static_cast<size_t>(f.n - 1));
    put_exponent(out, f.exp);
  } else if (f.exp >= 0) {
    const int whole = f.exp + 1;
    const int have = std::min(whole, f.n);
    out.append(f.d, static_cast<size_t>(have));
    out.append(static_cast<size_t>(whole - have), '0');
    out += '.';
    if (f.n > whole) out.append(f.d + whole, static_cast<size_t>(f.n - whole));
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-f.exp - 1), '0');
    out.append(f.d, static_cast<size_t>(f.n));
  }
  return out;
}

}  // namespace

std::string default_float_text(double x) {
  if (!std::isfinite(x)) return Util::str_of_f(x);
  const decimal_digits s = shortest_digits(x);
  return g_layout(shortest_are_twelve(x, s) ? s : twelve_digits(x), true);
}

std::string twelve_digit_text(double x) {
  if (!std::isfinite(x)) return Util::str_of_f(x);
  const decimal_digits s = shortest_digits(x);
  return g_layout(shortest_are_twelve(x, s) ? s : twelve_digits(x), false);
}

std::string float_text_all_digits(double x) {
  if (!std::isfinite(x)) return Util::str_of_f(x);
  const decimal_digits s = shortest_digits(x);
  if (shortest_are_twelve(x, s)) return g_layout(s, true);
  // Twelve digits of a normal number that needs more do not read back;
  // those of a subnormal one may.
  if (s.n <= 12) {
    const std::string twelve = g_layout(twelve_digits(x), true);
    if (std::strtod(twelve.c_str(), nullptr) == x) return twelve;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  const std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = t.find('e');
  std::string out(t.substr(0, e));
  if (out.find('.') == std::string::npos) out += '.';
  if (e == std::string_view::npos) return out;
  int exp = 0;
  std::from_chars(t.data() + e + (t[e + 1] == '+' ? 2 : 1), t.data() + t.size(), exp);
  put_exponent(out, exp);
  return out;
}

std::string string_of_fmt_nmr(const format_config& c, const Types::value& v) {
  using K = Types::value_kind;
  if (!c.apo && !c.trunc_precision && !c.float_style) {
    if (v.kind() == K::Int_v) return plain_int_text(v.as_int());
    if (v.kind() == K::Float_v) return default_float_text(v.as_float());
  }
  const handler lh = left_handler(c);
  if (v.kind() == K::Ratio_v) {
    return ratio_part(lh, v.as_ratio().num) + "/" + ratio_part(lh, v.as_ratio().den);
  }
  if (v.kind() != K::Int_v && v.kind() != K::Float_v) {
    throw Velk::Failure("<string_of_fmt_nmr>: Numeric value expected.");
  }
  // Infinities and NaN have no digits to lay out: they keep their plain text.
  if (v.kind() == K::Float_v && !std::isfinite(v.as_float())) return Util::str_of_f(v.as_float());
  const std::string dflt = v.kind() == K::Int_v ? "bigint" : "float";
  segmented_number s = seg_nr_v(v);
  adjust_seg_nr_style(s, style_of_format_config(c, dflt));
  return str_of_adj_nr(outstyle_of_format_config(c, dflt), lh, right_handler(c), s);
}

std::string string_of_fmt_val(const format_config& c, const Types::value& v) {
  using K = Types::value_kind;
  switch (v.kind()) {
    case K::Bar:
      return "|";
    case K::Bool_v:
      return v.as_bool() ? "si" : "no";
    case K::String_v:
    case K::Stringi_v:
    case K::Onr_v:
      return v.as_text();
    case K::Int_v:
    case K::Float_v:
    case K::Ratio_v:
      break;
  }
  return string_of_fmt_nmr(c, v);
}

}  // namespace Ftag

namespace Types_util {

bool is_format_tag(const std::string& s) {
  // Every format tag begins with "_": most names are told at their first byte.
  if (s.empty() || s[0] != '_') return false;
  if (s == "_APO3" || s == "_APO4" || s == "_NORM10E" || s == "_NORM10M") return true;
  return Ftag::prefix_and_count(s, "_ROUND") || Ftag::prefix_and_count(s, "_MANT");
}

bool is_format_tag_remove_on_change(const std::string& s) { return Ftag::prefix_and_count(s, "_ROUND"); }

Ftag::format_config get_default_format() { return Ftag::empty_format_config(); }

Ftag::format_config& add_ftag_to_format(Ftag::format_config& c, const std::string& s) {
  return Ftag::adjust_fmt_ftag(c, s);
}

fmt_opt add_ftag_to_format_opt(const fmt_opt& c, const std::string& s) {
  fmt_opt out = c ? c : std::make_shared<Ftag::format_config>();
  Ftag::adjust_fmt_ftag(*out, s);
  return out;
}

Ftag::format_config new_format_of_ftag(const std::string& s) {
  Ftag::format_config c;
  Ftag::adjust_fmt_ftag(c, s);
  return c;
}

fmt_opt new_fmt_opt_of_ftag(const std::string& s) {
  return std::make_shared<Ftag::format_config>(new_format_of_ftag(s));
}

std::string get_string_by_format(const Ftag::format_config& c, const Types::value& v) {
  return Ftag::string_of_fmt_val(c, v);
}

std::string get_string_by_fmt_opt(const Ftag::format_config* c, const Types::value& v) {
  static const Ftag::format_config defaults;
  return Ftag::string_of_fmt_val(c ? *c : defaults, v);
}

}  // namespace Types_util
