// Rounding works on the text of a number rather than its machine value: the
// digit after the last kept place decides (5 or more moves the kept part
// one unit away from zero), so 1.005 rounds to 1.01 as it reads.
#include "core/value/rounding.hpp"

#include <cmath>
#include <limits>

#include "core/types/ftag.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"

namespace Value_util {
using namespace Types_util;

using Types::Tabment;
using Types::tbt_kind;

namespace {

// The twelve-digit text of a finite float in fixed notation with a point.
// Exponent texts ("1e+012", "1.23e-005") are written out in full, so that
// very small and very large numbers round by their digits like all others.
std::string fixed_text(double x) {
  const std::string t = Util::str_of_f(x);
  const size_t e = t.find('e');
  if (e == std::string::npos) return t;
  std::string mant = t.substr(0, e);
  // The exponent is read as decimal with its sign and leading zeros, so "-005" gives -5 and "+012"
  // gives 12.
  const int64_t exp = std::stoll(t.substr(e + 1));
  // The sign is set aside so that zeros can be put in front of the digits, and it is put back in
  // each return below.
  std::string sign;
  if (!mant.empty() && mant[0] == '-') {
    sign = "-";
    mant.erase(0, 1);
  }
  // The digits d1 d2 ... stand for d1.d2... times 10^exp.
  std::string digits;
  for (const char c : mant)
    if (c != '.') digits += c;
  const int64_t int_len = exp + 1;  // digits before the point
  // The point lies before the first digit: "1.23e-005" has int_len -4, so four zeros go between
  // the point and "123", giving 0.0000123.
  if (int_len <= 0) return sign + "0." + std::string(static_cast<size_t>(-int_len), '0') + digits;
  const size_t k = static_cast<size_t>(int_len);
  // The point lies at or behind the last digit, so the gap is filled with zeros. The closing point
  // is kept because round_places searches for one: "1e+012" becomes a 1 with twelve zeros and a
  // point.
  if (digits.size() <= k) return sign + digits + std::string(k - digits.size(), '0') + ".";
  return sign + digits.substr(0, k) + "." + digits.substr(k);
}

// Compares characters, not digit values. A '-' also sorts below '5', which both round_tens and
// round_bibi rely on when the deciding position falls on the sign: -70 rounded to thousands looks
// at '-' and gives zero.
bool below_five(char c) { return c < '5'; }

// Rounds to n >= 0 places after the point; t must be the fixed_text of x. For 1.005 and n = 2 the
// kept text is "1.00" and the next digit is 5, so 0.01 is added. When t has no more than n
// fraction digits, the result is t read back, not x itself, so digits beyond the printed ones are
// dropped.
double round_places(double x, const std::string& t, int64_t n) {
  const size_t p = t.find('.');
  // Kept text: up to and including the n-th digit after the point.
  if (static_cast<uint64_t>(n) >= t.size() - p - 1) return Util::f_of_str(t);
  const size_t cut = p + static_cast<size_t>(n) + 1;
  const double v = Util::f_of_str(t.substr(0, cut));
  if (below_five(t[cut])) return v;
  const double u = std::pow(10.0, static_cast<double>(-n));
  // The direction comes from x because the kept part may have lost its sign: -0.7 with n = 0 keeps
  // "-0.", and negative zero does not compare below zero.
  return x < 0 ? v - u : v + u;
}

// Rounds to a multiple of 10^-n for n < 0, looking only at the integer part. For 1250 and n = -2,
// "12" is kept and filled up to 1200, and the 5 after it raises the result to 1300.
double round_tens(double x, const std::string& t, int64_t n) {
  const std::string ip = t.substr(0, t.find('.'));
  const uint64_t m = static_cast<uint64_t>(-(n + 1)) + 1;  // -n without overflow
  // With as many characters as dropped places the first one still decides, so 70 rounds to 100 for
  // n = -2; only a shorter text is zero at once.
  if (ip.size() < m) return 0.0;
  const size_t keep = ip.size() - static_cast<size_t>(m);
  const double v = Util::f_of_str(ip.substr(0, keep) + std::string(static_cast<size_t>(m), '0'));
  if (below_five(ip[keep])) return v;
  const double u = std::pow(10.0, static_cast<double>(m));
  return x < 0 ? v - u : v + u;
}

Tabment typed(const Types::value& v, std::string text) {
  return Types::Tag0(type_v(v), Types::El_tab(Types::String_v(std::move(text))));
}

Tabment ftags_at(const Tabment& t, int depth);

// Formats every leaf below t with the one configuration cfg, keeping tuples, collections,
// alternates and ordinary tags around them.
Tabment ftag_at(const Ftag::format_config& cfg, const Tabment& t, int depth) {
  Types::check_depth(depth, "process_ftag_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return typed(t.el(), Ftag::string_of_fmt_val(cfg, t.el()));
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(ftag_at(cfg, x, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      return Types::Coll_t(
          t.coll_sym(), t.coll_scheme(),
          tabc_map_cont([&](const Tabment& x) { return ftag_at(cfg, x, depth + 1); },
                        t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Types::Alternate_t(t.alt_schemes(), ftag_at(cfg, t.alt_tbt(), depth + 1));
    case tbt_kind::Tag0:
      // A format tag inside an already formatted part is dropped without being read, so the
      // outermost format tag decides.
      if (is_format_tag(t.tag_name())) return ftag_at(cfg, t.tag_tbt(), depth + 1);
      return Types::Tag0(t.tag_name(), ftag_at(cfg, t.tag_tbt(), depth + 1));
  }
  return t;
}

// Starts from an empty configuration each time, so nothing carries over from one format tag to
// another.
Tabment ftag_under(const std::string& tag, const Tabment& t, int depth) {
  Ftag::format_config cfg = Ftag::empty_format_config();
  Ftag::adjust_fmt_ftag(cfg, tag);
  return ftag_at(cfg, t, depth);
}

// Walks the part of the tree that is under no format tag, where leaves get their plain to_text
// form. At a format tag the tag disappears and ftag_under takes over its contents; the depth is
// passed on, so it keeps counting from the root.
Tabment ftags_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "process_ftags_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return typed(t.el(), to_text(nullptr, t.el()).as_text());
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(ftags_at(x, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      // Mapped as a list: every element stays, in its present order.
      return Types::Coll_t(
          t.coll_sym(), t.coll_scheme(),
          tabc_map_cont([&](const Tabment& x) { return ftags_at(x, depth + 1); }, Types::List,
                        t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Types::Alternate_t(t.alt_schemes(), ftags_at(t.alt_tbt(), depth + 1));
    case tbt_kind::Tag0:
      if (is_format_tag(t.tag_name())) return ftag_under(t.tag_name(), t.tag_tbt(), depth + 1);
      return Types::Tag0(t.tag_name(), ftags_at(t.tag_tbt(), depth + 1));
  }
  return t;
}

// Removes format tags and leaves the values as they are, unlike ftags_at, which turns them into
// text. The recursion continues on the contents, so directly nested format tags all go.
Tabment omit_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "omit_ftags_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(omit_at(x, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      return Types::Coll_t(
          t.coll_sym(), t.coll_scheme(),
          tabc_map_cont([&](const Tabment& x) { return omit_at(x, depth + 1); }, t.coll_sym(),
                        t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Types::Alternate_t(t.alt_schemes(), omit_at(t.alt_tbt(), depth + 1));
    case tbt_kind::Tag0:
      if (is_format_tag(t.tag_name())) return omit_at(t.tag_tbt(), depth + 1);
      return Types::Tag0(t.tag_name(), omit_at(t.tag_tbt(), depth + 1));
  }
  return t;
}

void flat_at(const Tabment& t, std::string& out, int depth);

// Each element is followed by ';', the last one too: a tuple of 1 and 2 is written as [1;2;], an
// empty one as [].
void flat_list(const std::vector<Tabment>& l, std::string& out, int depth) {
  for (const Tabment& x : l) {
    flat_at(x, out, depth + 1);
    out += ';';
  }
}

void flat_value(const Types::value& v, std::string& out) {
  using Types::value_kind;
  switch (v.kind()) {
    case value_kind::Int_v: out += Strint::string_of_strint(v.as_int()); return;
    // The suffix tells a float from an integer in the output.
    case value_kind::Float_v: out += Util::str_of_f(v.as_float()) + "f"; return;
    case value_kind::String_v: out += "\"" + v.as_text() + "\""; return;
    case value_kind::Stringi_v: out += "'" + v.as_text() + "'"; return;
    // All other kinds share this mark, so different values of these kinds look the same in the
    // output.
    default: out += "v_"; return;
  }
}

void flat_at(const Tabment& t, std::string& out, int depth) {
  Types::check_depth(depth, "ppflat");
  switch (t.kind()) {
    case tbt_kind::Empty_t: out += '_'; return;
    case tbt_kind::El_tab: flat_value(t.el(), out); return;
    case tbt_kind::Tuple_t:
      out += '[';
      flat_list(t.tuple().vec(), out, depth);
      out += ']';
      return;
    case tbt_kind::Coll_t:
      out += '{';
      flat_list(tabc_to_list(t.coll_contents()), out, depth);
      out += '}';
      return;
    // Only the mark is written; the contents of an alternate do not appear.
    case tbt_kind::Alternate_t: out += "t_"; return;
    case tbt_kind::Tag0:
      out += "<" + t.tag_name() + ">(";
      flat_at(t.tag_tbt(), out, depth + 1);
      out += ')';
      return;
  }
}

}  // namespace

// Counts places from the point: n >= 0 keeps n fraction digits (2.345 with 1 gives 2.3), n < 0
// rounds to tens, hundreds and so on. Infinities and NaN are returned first, since they have no
// digits to work on.
double round_fi(double x, int64_t n) {
  if (!std::isfinite(x)) return x;
  const std::string t = fixed_text(x);
  return n >= 0 ? round_places(x, t, n) : round_tens(x, t, n);
}

double round_fbi(double x, const Strint::t& n) { return round_fi(x, Velk_int::int_of_big_int(n)); }

// The exact counterpart of round_tens for integers of any size, done on decimal text without
// floats. An integer has no places after the point, so k >= 0 changes nothing. For -1250 and k =
// -2 the kept text is "-12", the deciding digit 5 raises 12 to 13, and the result is -1300.
Strint::t round_bibi(const Strint::t& a, const Strint::t& k) {
  if (!Strint::is_neg(k)) return a;
  const std::string s = Strint::string_of_strint(a);
  // m = -k; a count longer than the text rounds everything away.
  const Strint::t m_big = Strint::inv(k);
  // Compared as big integers before narrowing, so the conversion below only sees counts up to the
  // text length and keep cannot wrap around. As m is at least 1, s[keep] is also within the text.
  if (Strint::compare(m_big, Strint::strint_of_string(std::to_string(s.size()))) > 0)
    return Strint::zero();
  const size_t m = static_cast<size_t>(Velk_int::int_of_big_int(m_big));
  const size_t keep = s.size() - m;
  const std::string kept = s.substr(0, keep);
  // The kept part may be empty, leaving only zeros such as "00", hence the reader that drops
  // leading zeros.
  if (below_five(s[keep])) return Velk_int::big_int_of_string(kept + std::string(m, '0'));
  std::string digits = kept;
  // The step up is done on the magnitude and the sign restored at the end, so negative numbers
  // move away from zero.
  if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);
  // Nothing is kept when the first digit decides: 70 to hundreds counts up from 0 to 1 and becomes
  // 100.
  if (digits.empty()) digits = "0";
  const Strint::t up = Strint::add(Strint::strint_of_string(digits), Strint::one());
  const Strint::t r =
      Strint::strint_of_string(Strint::string_of_strint(up) + std::string(m, '0'));
  return Strint::is_neg(a) ? Strint::inv(r) : r;
}

Tabment process_ftags_t(const Tabment& t) { return ftags_at(t, 0); }

// Treats t as if it stood under the given tag; the tag itself is not part of the result.
Tabment process_ftag_t(const std::string& tag, const Tabment& t) { return ftag_under(tag, t, 0); }

Tabment omit_ftags_t(const Tabment& t) { return omit_at(t, 0); }

std::string ppflat(const Tabment& t) {
  std::string out;
  flat_at(t, out, 0);
  return out;
}

// Writes the elements as ppflat would inside a tuple, but without the surrounding brackets.
std::string ppflat_tup(const std::vector<Tabment>& l) {
  std::string out;
  flat_list(l, out, 0);
  return out;
}

}  // namespace Value_util
