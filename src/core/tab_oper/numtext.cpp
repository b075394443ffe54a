// Numbers read out of values: German-grouped integers, runs of digits,
// signed integer and decimal lists, and decimal numbers with a power of ten.
#include "core/tab_oper/numtext.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/text_walk.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

using tab_fun = std::function<Tabment(const Tabment&)>;

namespace {

// Compares bytes instead of calling std::isdigit, so the negative chars of UTF-8 text are harmless
// and no locale plays a part.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Goes through the big integer type, so a run of digits of any length is accepted. integers_value
// also hands in a leading "-".
Tabment zahl_of(const std::string& digits) { return El_tab(Types::Int_v(Velk_int::big_int_of_string(digits))); }

Tabment pzahl_of(double x) { return El_tab(Types::Float_v(x)); }

// The element scheme rule: a bare name among `from` becomes `to`.
scheme_rule names_to(std::vector<std::string> from, Types::scheme to) {
  // Both arguments are moved into the closure, so the rule can outlive the call that made it. A
  // scheme that is no bare name, or a name outside the list, comes back as it was.
  return [from = std::move(from), to = std::move(to)](const Types::scheme& s) {
    if (s.kind() != Types::scheme_kind::Inj) return s;
    for (const std::string& n : from) {
      if (s.inj_name() == n) return to;
    }
    return s;
  };
}

// The text an extractor reads: TEXT and WORT as they are, ONR its dotted
// text, PZAHL its float text, ZAHL its decimal digits; which kinds are read
// is the extractor's choice.
std::string text_of(const value& v) {
  // The default branch relies on the caller having checked the kind with reads first; each
  // extractor does so before it asks for the text.
  switch (v.kind()) {
    case value_kind::Float_v: return Util::str_of_f(v.as_float());
    case value_kind::Int_v: return Velk_int::string_of_big_int(v.as_int());
    default: return v.as_text();
  }
}

bool reads(const value& v, std::initializer_list<value_kind> kinds) {
  for (const value_kind k : kinds) {
    if (v.kind() == k) return true;
  }
  return false;
}

// --------------------------------------------------------- German integers

Tabment zahl1de_value(const value& v) {
  // Other kinds, Int_v among them, pass through as they are. Signs are not read: "-5" gives 5.
  if (!reads(v, {value_kind::Float_v, value_kind::String_v, value_kind::Stringi_v})) return El_tab(v);
  const std::string s = text_of(v);
  std::size_t i = 0;
  while (i < s.size() && !is_digit(s[i])) ++i;
  if (i == s.size()) return Empty_t;
  std::string digits;
  // Starts on a digit, so digits cannot end up empty. Points are skipped wherever they stand in
  // the run: "ab 1.234.567 x" gives 1234567, and "3. Mai" gives 3.
  for (; i < s.size() && (is_digit(s[i]) || s[i] == '.'); ++i) {
    if (s[i] != '.') digits.push_back(s[i]);
  }
  return zahl_of(digits);
}

// --------------------------------------------------------- runs of digits

Tabment nth_run(const value& v, int64_t n) {
  // An Int_v is returned unchanged whatever n is. Here a point ends a run, unlike in
  // zahl1de_value: "1.234" has the runs 1 and 234.
  if (!reads(v, {value_kind::Float_v, value_kind::String_v, value_kind::Stringi_v, value_kind::Onr_v})) {
    return El_tab(v);
  }
  const std::string s = text_of(v);
  std::size_t i = 0;
  const auto skip_to_digit = [&] {
    while (i < s.size() && !is_digit(s[i])) ++i;
  };
  skip_to_digit();
  // Each round leaves the current run and moves to the start of the next. With n = 2, "a12b34"
  // stops at 34; an n of 1 or less does no round and so reads the first run.
  for (int64_t k = 1; k < n && i < s.size(); ++k) {
    while (i < s.size() && is_digit(s[i])) ++i;
    skip_to_digit();
  }
  const std::size_t start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  // No digit at i means the text ended before the n-th run was reached.
  if (i == start) return Empty_t;
  return zahl_of(s.substr(start, i - start));
}

// --------------------------------------------------------- signed lists

Tabment list_of(const std::vector<Tabment>& l, const char* type) {
  // A text without numbers gives Empty_t rather than an empty list, which lets the walk drop a tag
  // around it. The type name must fit the atoms in l, as it becomes the element scheme.
  if (l.empty()) return Empty_t;
  return Types::Coll_t(Types::List, Types::Inj(type), Types_util::tablist_to_tabcontainer(l));
}

// The signed integers of a text: a "-" directly before digits is their sign.
Tabment integers_value(const value& v) {
  if (!reads(v, {value_kind::Float_v, value_kind::String_v, value_kind::Stringi_v})) return El_tab(v);
  const std::string s = text_of(v);
  std::size_t i = 0;
  while (i < s.size() && !is_digit(s[i]) && s[i] != '-') ++i;
  // The skip above stops at a digit or "-", so the first character is taken into the item and sets
  // started. Only that first "-" enters an item directly; later ones are remembered in minus until
  // the next character shows whether they are a sign.
  bool started = false, minus = false;
  std::string item;
  std::vector<Tabment> items;
  const auto close = [&] {
    // An item can be a lone "-" when the text begins its first item with one and no digit follows,
    // as in "- 5", which gives 5.
    if (!item.empty() && item != "-") items.push_back(zahl_of(item));
    item.clear();
  };
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c) || (c == '-' && !started)) {
      started = true;
      if (minus && c != '-') item.push_back('-');
      minus = false;
      item.push_back(c);
    } else {
      // Set before the item is closed, and true only if this very character is "-". So "12-3"
      // gives 12 and -3, while in "12 - 3" the space clears it again and the result is 12 and 3.
      minus = c == '-';
      close();
    }
  }
  // A number that reaches the end of the text has met no separator, so it is still open here.
  close();
  return list_of(items, "ZAHL");
}

// The signed decimal numbers of a text: only the first may carry a sign or
// a point. An item that reads as no number (a lone "-") is left out.
Tabment decimals_value(const value& v) {
  if (!reads(v, {value_kind::Int_v, value_kind::Float_v, value_kind::String_v, value_kind::Stringi_v})) {
    return El_tab(v);
  }
  const std::string s = text_of(v);
  std::size_t i = 0;
  while (i < s.size() && !is_digit(s[i]) && s[i] != '-') ++i;
  // Neither flag is reset between items, so one point is accepted in the whole text: "1.5 2.5"
  // gives 1.5, 2 and 5. A later "-" only separates: "4-3" gives 4 and 3.
  bool started = false, point = false;
  std::string item;
  std::vector<Tabment> items;
  const auto close = [&] {
    if (item.empty()) return;
    try {
      items.push_back(pzahl_of(Util::float_of_string(item)));
    } catch (const Types::Failure&) {
    }
    item.clear();
  };
  for (; i < s.size(); ++i) {
    const char c = s[i];
    bool accepted = true;
    if (is_digit(c) || (c == '-' && !started)) {
      started = true;
    } else if (c == '.' && started && !point) {
      point = true;
    } else {
      accepted = false;
    }
    if (accepted) {
      item.push_back(c);
    } else {
      close();
    }
  }
  close();
  return list_of(items, "PZAHL");
}

// --------------------------------------------------------- powers of ten
//
// The first (leftmost) match of: an optional minus ("-" or U+2212), digits,
// optionally the decimal separator and digits; then optionally spaces, "*"
// or U+00B7, spaces, "10" and an exponent "^" [minus] digits or
// "<sup>" [minus] digits "</sup>".

constexpr std::string_view minus_sign = "\xE2\x88\x92";
constexpr std::string_view middle_dot = "\xC2\xB7";

// i may equal s.size() but not exceed it, since substr throws beyond the end. The callers keep to
// this by advancing only over bytes they have already matched.
bool at(std::string_view s, std::size_t i, std::string_view w) { return s.substr(i).starts_with(w); }

std::size_t digits_at(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && is_digit(s[j])) ++j;
  return j - i;
}

// The length of an optional minus at i.
std::size_t minus_at(std::string_view s, std::size_t i) {
  if (at(s, i, "-")) return 1;
  if (at(s, i, minus_sign)) return minus_sign.size();
  return 0;
}

// The end of [minus] digits at i, or npos.
std::size_t signed_digits_end(std::string_view s, std::size_t i) {
  const std::size_t m = minus_at(s, i);
  // A minus counts only with a digit right behind it. Without one the digit test below also fails,
  // as position i holds the minus itself, and the result is npos.
  if (m > 0 && digits_at(s, i + m) > 0) return i + m + digits_at(s, i + m);
  if (digits_at(s, i) > 0) return i + digits_at(s, i);
  return std::string_view::npos;
}

// The end of the power-of-ten part at i, or i when it does not follow.
std::size_t power_end(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && s[j] == ' ') ++j;
  if (at(s, j, "*")) {
    j += 1;
  } else if (at(s, j, middle_dot)) {
    j += middle_dot.size();
  } else {
    return i;
  }
  while (j < s.size() && s[j] == ' ') ++j;
  // Any failure from here on returns the original i, not j, so spaces and a "*" already passed
  // over do not become part of the match. "5 * 3" therefore matches just "5".
  if (!at(s, j, "10")) return i;
  j += 2;
  if (at(s, j, "^")) {
    const std::size_t e = signed_digits_end(s, j + 1);
    return e == std::string_view::npos ? i : e;
  }
  if (at(s, j, "<sup>")) {
    const std::size_t e = signed_digits_end(s, j + 5);
    // The closing tag is required: "10<sup>3" without it is no power, and the number before it
    // stands alone.
    if (e == std::string_view::npos || !at(s, e, "</sup>")) return i;
    return e + 6;
  }
  return i;
}

// The matched text of the first number with separator sep, or "" when none.
std::string first_power_number(std::string_view s, char sep) {
  // Trying every byte offset is harmless in UTF-8 text, because the inner bytes of a longer
  // character are neither digits nor the start of a minus.
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::size_t j = signed_digits_end(s, i);
    if (j == std::string_view::npos) continue;
    // The separator belongs to the number only if a digit follows, so "5, 6" with a comma gives
    // "5".
    if (j < s.size() && s[j] == sep && digits_at(s, j + 1) > 0) j += 1 + digits_at(s, j + 1);
    return std::string(s.substr(i, power_end(s, j) - i));
  }
  // A match holds at least one digit, so the empty string can stand for no match.
  return {};
}

// from must not be empty, or the search would find it at the same place forever. Inserted text is
// not searched again.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t k = s.find(from); k != std::string::npos; k = s.find(from, i)) {
    out.append(s, i, k - i);
    out.append(to);
    i = k + from.size();
  }
  out.append(s, i);
  return out;
}

// Pieces between neighbouring separators, and at either end, are left out if empty, so the callers
// can judge the form by the number of pieces.
std::vector<std::string> split_nonempty(const std::string& s, char c) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t k = s.find(c, from);
    const std::string piece = s.substr(from, k == std::string::npos ? std::string::npos : k - from);
    if (!piece.empty()) out.push_back(piece);
    if (k == std::string::npos) return out;
    from = k + 1;
  }
}

Tabment power_number(const value& v, char sep) {
  if (!reads(v, {value_kind::Int_v, value_kind::String_v, value_kind::Stringi_v})) return El_tab(v);
  std::string m = first_power_number(text_of(v), sep);
  if (m.empty()) return Empty_t;
  // From here the match is brought to one spelling, with "*", "^", "-" and a decimal point, so
  // that one pair of splits handles every accepted form.
  m = replace_all(m, " ", "");
  if (sep == ',') m = replace_all(m, ",", ".");
  m = replace_all(m, middle_dot, "*");
  m = replace_all(m, minus_sign, "-");
  m = replace_all(m, "<sup>", "^");
  m = replace_all(m, "</sup>", "");
  const std::vector<std::string> parts = split_nonempty(m, '*');
  // A single part is a number without a power of ten.
  if (parts.size() == 1) return pzahl_of(Util::float_of_string(parts[0]));
  if (parts.size() != 2) return Empty_t;
  const std::vector<std::string> pow = split_nonempty(parts[1], '^');
  if (pow.size() != 2) return Empty_t;
  // pow[0] is the "10" and pow[1] the exponent. "3,5 · 10<sup>-2</sup>" with a comma becomes
  // "3.5*10^-2", then "3.5E-2", read as 0.035.
  return pzahl_of(Util::float_of_string(parts[0] + "E" + pow[1]));
}

const scheme_rule& to_zahl() {
  static const scheme_rule r = names_to({"PZAHL", "WORT", "TEXT"}, Types::Inj("ZAHL"));
  return r;
}

tab_fun walker(scheme_rule s, value_fun f) {
  return [s = std::move(s), f = std::move(f)](const Tabment& t) {
    // The inner lambda refers to the captured f, so r must not be kept beyond this call. The
    // closure itself owns s and f.
    const text_walk::rules r{[&f](const Tabment& a) { return f(a.el()); }, s, text_walk::empty_tag::drop,
                             "for_each_value_t"};
    return text_walk::walk(r, t);
  };
}

}  // namespace

// ================================================================ walks

std::function<Tabment(const Tabment&)> for_each_value_t(value_fun f) {
  // Element schemes stay as they are, so f should give values that still fit them; otherwise use
  // the overload with a scheme rule.
  return walker([](const Types::scheme& s) { return s; }, std::move(f));
}

std::function<Tabment(const Tabment&)> for_each_value_t(scheme_rule s, value_fun f) {
  return walker(std::move(s), std::move(f));
}

// ================================================================ extractors

Tabment zahl1de_t(const Tabment& t) {
  // The walker is built once, at the first call, and reused; it holds no state that a walk
  // changes.
  static const tab_fun f = for_each_value_t(to_zahl(), zahl1de_value);
  return f(t);
}

std::function<Tabment(const Tabment&)> zahln_t(int64_t n) {
  return for_each_value_t(to_zahl(), [n](const value& v) { return nth_run(v, n); });
}

Tabment zahl1_t(const Tabment& t) {
  static const tab_fun f = zahln_t(1);
  return f(t);
}

Tabment zahl2_t(const Tabment& t) {
  static const tab_fun f = zahln_t(2);
  return f(t);
}

Tabment zahl3_t(const Tabment& t) {
  static const tab_fun f = zahln_t(3);
  return f(t);
}

Tabment nthzahl_t(const Tabment& t, const Tabment& p) {
  if (p.kind() == tbt_kind::Empty_t) return t;
  // Just one tag is removed; a position under two tags falls into the error below, which prints p
  // to the trace before it throws.
  const Tabment& x = p.kind() == tbt_kind::Tag0 ? p.tag_tbt() : p;
  if (x.kind() != tbt_kind::El_tab || x.el().kind() != value_kind::Int_v) {
    Trace::out_text() << Types_print::pptbt(p) << "\n";
    throw Types::Fehler("nthzahl_t nicht definiert zweiter Inputwert muss Zahl sein");
  }
  // A position of 0 or less acts like 1, and one beyond the last run gives Empty_t for the value.
  return zahln_t(Velk_int::int_of_big_int(x.el().as_int()))(t);
}

// Walks t three times, once per position. The text "a12b34" gives 12, 34 and Empty_t.
Tabment zahltrip_t(const Tabment& t) { return Types::Tuple_t({zahl1_t(t), zahl2_t(t), zahl3_t(t)}); }

// ZAHL is not among the names because integers_value leaves Int_v atoms alone; only atoms that
// become lists may have their element scheme turned into a list.
Tabment zahlenl_t(const Tabment& t) {
  static const tab_fun f = for_each_value_t(
      names_to({"PZAHL", "WORT", "TEXT"}, Types::Coll_s(Types::List, Types::Inj("ZAHL"))), integers_value);
  return f(t);
}

// Here ZAHL is included, since decimals_value reads Int_v too and turns it into a list.
Tabment pzahlenl_t(const Tabment& t) {
  static const tab_fun f = for_each_value_t(
      names_to({"ZAHL", "PZAHL", "WORT", "TEXT"}, Types::Coll_s(Types::List, Types::Inj("PZAHL"))),
      decimals_value);
  return f(t);
}

Tabment expzahl_t(const Tabment& t) {
  static const tab_fun f = for_each_value_t(names_to({"PZAHL", "WORT", "TEXT"}, Types::Inj("PZAHL")),
                                            [](const value& v) { return power_number(v, '.'); });
  return f(t);
}

Tabment pzahl1de_t(const Tabment& t) {
  static const tab_fun f = for_each_value_t(names_to({"PZAHL", "WORT", "TEXT"}, Types::Inj("PZAHL")),
                                            [](const value& v) { return power_number(v, ','); });
  return f(t);
}

namespace {

// A String_v is split at every single space, so double spaces yield empty words, which name no
// extractor. A Stringi_v is one word as a whole, and a tuple must consist of Stringi_v atoms only.
// Everything else, a tagged parameter included, is a Failure.
std::vector<std::string> parameter_words(const Tabment& p) {
  const auto mismatch = [] { return Types::Failure("auslesen_t.getparam: value mismatch"); };
  switch (p.kind()) {
    case tbt_kind::El_tab:
      if (p.el().kind() == value_kind::String_v) {
        std::vector<std::string> out;
        const std::string& s = p.el().as_text();
        std::size_t from = 0;
        for (std::size_t k = s.find(' '); k != std::string::npos; k = s.find(' ', from)) {
          out.push_back(s.substr(from, k - from));
          from = k + 1;
        }
        out.push_back(s.substr(from));
        return out;
      }
      if (p.el().kind() == value_kind::Stringi_v) return {p.el().as_text()};
      throw mismatch();
    case tbt_kind::Tuple_t: {
      std::vector<std::string> out;
      for (const Tabment& c : p.tuple()) {
        if (c.kind() != tbt_kind::El_tab || c.el().kind() != value_kind::Stringi_v) throw mismatch();
        out.push_back(c.el().as_text());
      }
      return out;
    }
    default: throw Types::Failure("auslesen_t.getparams: tabment mismatch");
  }
}

}  // namespace

Tabment auslesen_t(const Tabment& t, const Tabment& p) {
  const std::vector<std::string> words = parameter_words(p);
  const auto has = [&words](const char* w) {
    for (const std::string& x : words) {
      if (x == w) return true;
    }
    return false;
  };
  // The order of these tests decides, not the order of the words: "pzahl zahl" runs zahl1_t. Words
  // are compared whole, so "zahlen" does not count as "zahl", and unknown words are ignored as
  // long as one is known.
  if (has("zahlen")) return zahlenl_t(t);
  if (has("zahl")) return zahl1_t(t);
  if (has("pzahl")) return pzahl1de_t(t);
  if (has("expzahl")) return expzahl_t(t);
  throw Types::Failure("auslesen_t: insufficient parameters");
}

}  // namespace Tab_oper
