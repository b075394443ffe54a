// Text operators: substrings, delimiters, cutting, random numbers, split and
// cut piece lists, trimming, text ends, text search and ASCII case.
#include "core/tab_oper/text.hpp"

#include <cmath>
#include <string_view>

#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/text_walk.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

namespace {

// ------------------------------------------------------------ characters
//
// Lengths count characters by the counting rule of Utf8_util::length_unicode
// (bytes below 127 and above 192). Cuts step over whole characters by their
// lead byte; a byte that starts no character counts as one, and a character
// cut short (by the end of the text or by a byte that continues nothing) ends
// there, so no cut reads past the end.

std::size_t step_at(std::string_view s, std::size_t i) {
  // The position i must lie inside the text, because s[i] is read without a test; skip_chars
  // checks this before each step.
  const int n = Utf8_util::utf8_headbyte_length(static_cast<unsigned char>(s[i]));
  std::size_t len = 1;
  // A lead byte that announces three bytes but is followed by only one continuation byte gives a
  // step of 2, so the byte after it starts a character of its own.
  while (len < static_cast<std::size_t>(n) && i + len < s.size() &&
         (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) {
    ++len;
  }
  return len;
}

// The byte position k characters after byte position i (the end at most).
std::size_t skip_chars(std::string_view s, std::size_t i, int64_t k) {
  // A k of zero or below leaves i where it is, and the test against s.size() ends the walk early
  // on a short text. The result is therefore a valid argument for substr.
  for (; k > 0 && i < s.size(); --k) i += step_at(s, i);
  return i;
}

// At most len characters from character start (from 0); never fails.
std::string sub_chars(std::string_view s, int64_t start, int64_t len) {
  // A negative start needs no test of its own, because skip_chars then stays at byte 0.
  if (len <= 0) return {};
  const std::size_t a = skip_chars(s, 0, start);
  const std::size_t b = skip_chars(s, a, len);
  return std::string(s.substr(a, b - a));
}

int64_t length(std::string_view s) { return Utf8_util::length_unicode(s); }

// For every byte position, the characters (by the counting rule) from there
// to the end; one more entry, 0, for the end itself.
std::vector<int64_t> counts_from(std::string_view s) {
  // The counts are summed from the back, so the characters between bytes a and b are c[a] - c[b]
  // without another pass. For "aé" (three bytes) the entries are 2, 1, 0, 0: the continuation byte
  // adds nothing, and the last entry stands for the end.
  std::vector<int64_t> c(s.size() + 1, 0);
  for (std::size_t i = s.size(); i-- > 0;) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    c[i] = c[i + 1] + ((b < 127 || b > 192) ? 1 : 0);
  }
  return c;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the same bytes as s, never a copy. cutsplit_str relies on this when it
// turns the start of a view back into a byte position. A text of white space alone gives an empty
// view.
std::string_view trim_view(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// ------------------------------------------------------------ atoms

bool is_text(const value& v) {
  return v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v;
}
bool is_text_or_onr(const value& v) { return is_text(v) || v.kind() == value_kind::Onr_v; }
bool is_text_atom(const Tabment& t) { return t.kind() == tbt_kind::El_tab && is_text(t.el()); }
bool is_int_atom(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Int_v;
}
// Only for a Tabment that is_int_atom has accepted; the kind is not tested again here.
int64_t int_of(const Tabment& t) { return Velk_int::int_of_big_int(t.el().as_int()); }

// A value of the kind of v (TEXT, WORT or ONR) holding s.
value same_kind(const value& v, std::string s) {
  // Every kind other than TEXT and ONR ends up as WORT, so callers first filter with is_text or
  // is_text_or_onr.
  switch (v.kind()) {
    case value_kind::String_v: return Types::String_v(std::move(s));
    case value_kind::Onr_v: return Types::Onr_v(std::move(s));
    default: return Types::Stringi_v(std::move(s));
  }
}

// The atom t with its text replaced by s; t itself when s is its text.
Tabment with_text(const Tabment& t, std::string s) {
  if (s == t.el().as_text()) return t;
  return El_tab(same_kind(t.el(), std::move(s)));
}

using text_fn = std::function<std::string(const std::string&)>;

// The walk over every text atom accepted by `takes`, f giving its new text.
Tabment map_texts(const Tabment& t, bool (*takes)(const value&), const text_fn& f, const char* who) {
  // The rule reads a.el() at once, so it counts on the walk handing it atoms only. Atoms refused
  // by takes go back untouched, which is how numbers survive trimming and case changes.
  const text_walk::rules r{[&](const Tabment& a) {
                             if (!takes(a.el())) return a;
                             return with_text(a, f(a.el().as_text()));
                           },
                           {}, text_walk::empty_tag::keep, who};
  return text_walk::walk(r, t);
}

// A List collection of the pieces as atoms made by mk, element scheme name.
Tabment piece_list(const std::vector<std::string>& l, value (*mk)(std::string), const std::string& name) {
  // The kind of the atoms (mk) and the element scheme (name) are chosen separately and need not
  // agree: stringl_text2tbt and stringl_onr2tbt both put other atoms under WORT.
  std::vector<Tabment> atoms;
  atoms.reserve(l.size());
  for (const std::string& s : l) atoms.push_back(El_tab(mk(s)));
  return Coll_t(Types::List, Types::Inj(name), Types_util::tablist_to_tabcontainer(std::move(atoms)));
}

}  // namespace

// ================================================================ substrings

Tabment substr_t(const Tabment& atom, const Tabment& p, const Tabment& l) {
  // An unsuitable atom, position or length gives the atom back unchanged, whereas integers that
  // are merely out of range give an empty text further down.
  if (atom.kind() != tbt_kind::El_tab || !is_text_or_onr(atom.el())) return atom;
  if (!is_int_atom(p) || !is_int_atom(l)) return atom;
  const value& v = atom.el();
  const value_kind k = v.kind() == value_kind::Onr_v ? value_kind::Stringi_v : v.kind();
  const auto make = [k](std::string s) {
    return El_tab(k == value_kind::String_v ? Types::String_v(std::move(s)) : Types::Stringi_v(std::move(s)));
  };
  const std::string& s = v.as_text();
  const int64_t n = length(s);
  const int64_t pos = int_of(p);
  const int64_t len = int_of(l);
  if (pos < 1 || pos > n || len < 0) return make("");
  // Comparing len with what is left, instead of adding pos and len, cannot overflow for a huge
  // len. For "abcde" with position 4 and length 9, 2 characters are left, so n is passed as a
  // generous length and sub_chars stops at the end with "de".
  if (len > n - pos + 1) return make(sub_chars(s, pos - 1, n));
  return make(sub_chars(s, pos - 1, len));
}

namespace {

// p and l are taken by value because the loop peels their tags off one at a time; t stays the same
// until a recursive call goes below a tag or an alternate. Each pass either returns, throws or
// removes one tag, so the loop ends.
Tabment subtext_walk(const Tabment& t, Tabment p, Tabment l, int depth) {
  Types::check_depth(depth, "subtext_t");
  for (;;) {
    const tbt_kind k = t.kind();
    const bool shaped = k == tbt_kind::El_tab || k == tbt_kind::Tuple_t || k == tbt_kind::Coll_t;
    // This is tested again after every peeled tag. A length under two tags costs two passes, and
    // the third hands the whole of t to the common walk.
    if (shaped && p.kind() == tbt_kind::El_tab && l.kind() == tbt_kind::El_tab) {
      // With both operands atoms every level below takes them as they are.
      const text_walk::rules r{[&](const Tabment& x) { return substr_t(x, p, l); },
                               {}, text_walk::empty_tag::keep, "subtext_t"};
      // The depth reached so far is passed on, so levels already entered here still count towards
      // the limit.
      return text_walk::walk(r, t, depth);
    }
    if (l.kind() == tbt_kind::Tag0) {
      l = l.tag_tbt();
      continue;
    }
    if (p.kind() == tbt_kind::Tag0) {
      p = p.tag_tbt();
      continue;
    }
    // By now neither p nor l is a tag. Alternates and tags of t are rebuilt around the result from
    // below, the alternatives and the name unchanged.
    switch (k) {
      case tbt_kind::Empty_t: return Empty_t;
      case tbt_kind::Alternate_t:
        return Types::Alternate_t(t.alt_schemes(), subtext_walk(t.alt_tbt(), p, l, depth + 1));
      case tbt_kind::Tag0: return Types::Tag0(t.tag_name(), subtext_walk(t.tag_tbt(), p, l, depth + 1));
      default: break;
    }
    // Here t is an atom, tuple or collection and at least one operand is no atom. An empty operand
    // makes the whole result empty; a tuple, collection or alternate beside a non-empty operand is
    // an error.
    if (p.kind() == tbt_kind::Empty_t || l.kind() == tbt_kind::Empty_t) return Empty_t;
    throw Fehler("subtext nicht definiert 0");
  }
}

}  // namespace

Tabment subtext_t_def1(const Tabment& t, const Tabment& p, const Tabment& l) {
  return subtext_walk(t, p, l, 0);
}

std::string hsubstr2_t(const std::string& s, const std::string& a, const std::string& b) {
  const std::size_t i = s.find(a);
  if (i == std::string::npos) return {};
  const std::size_t from = i + a.size();
  // The closing search begins one character past the end of a.
  const std::size_t start = from < s.size() ? from + step_at(s, from) : from + 1;
  if (start > s.size()) return {};
  const std::size_t j = s.find(b, start);
  if (j == std::string::npos) return {};
  return s.substr(from, j - from);
}

std::string hsubstr3(const std::string& s, const std::string& a, int64_t k) {
  // k is a byte offset, not a character count, and a negative one is read as 0.
  const std::size_t from = k <= 0 ? 0 : static_cast<std::size_t>(k);
  if (from > s.size()) return s;
  const std::size_t i = s.find(a, from);
  if (i == std::string::npos) return s;
  const std::size_t after = i + a.size();
  // The second search begins behind the first match, so the two delimiters never overlap. For
  // "a,b,c" cut at "," from byte 1, the matches are at 1 and 3 and the result is "b".
  const std::size_t j = s.find(a, after);
  if (j == std::string::npos) return s.substr(after);
  return s.substr(after, j - after);
}

namespace {

Tabment between_walk(const Tabment& t, Tabment a, Tabment b, int depth) {
  Types::check_depth(depth, "hsubtext2_t");
  for (;;) {
    if (t.kind() == tbt_kind::Tag0) return Types::Tag0(t.tag_name(), between_walk(t.tag_tbt(), a, b, depth + 1));
    if (t.kind() == tbt_kind::El_tab) {
      if (!is_text(t.el()) || !is_text_atom(a) || !is_text_atom(b)) return t;
      std::string r = hsubstr2_t(t.el().as_text(), a.el().as_text(), b.el().as_text());
      // The kind follows the new text and not the old atom: a WORT can only give a TEXT if the
      // part found holds a blank, and an empty result is a WORT.
      const bool blank = r.find(' ') != std::string::npos;
      return El_tab(blank ? Types::String_v(std::move(r)) : Types::Stringi_v(std::move(r)));
    }
    if (a.kind() == tbt_kind::Tag0) {
      a = a.tag_tbt();
      continue;
    }
    if (b.kind() == tbt_kind::Tag0) {
      b = b.tag_tbt();
      continue;
    }
    switch (t.kind()) {
      case tbt_kind::Empty_t: return Empty_t;
      case tbt_kind::Alternate_t: throw Fehler("subtext2_t");
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> out;
        out.reserve(t.tuple().size());
        for (const Tabment& c : t.tuple()) out.push_back(between_walk(c, a, b, depth + 1));
        return Types::Tuple_t(std::move(out));
      }
      default: {
        // Elements are walked one level deeper with operands already freed of their tags, while
        // the collection keeps its symbol and its element scheme.
        const Types_util::Tfun f = [&](const Tabment& x) { return between_walk(x, a, b, depth + 1); };
        return Coll_t(t.coll_sym(), t.coll_scheme(),
                      Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
      }
    }
  }
}

}  // namespace

Tabment hsubtext2_t(const Tabment& t, const Tabment& a, const Tabment& b) { return between_walk(t, a, b, 0); }

Tabment subtext2_t_def1(const Tabment& t, const Tabment& a, const Tabment& b) { return hsubtext2_t(t, a, b); }

// q is the byte position of the latest separator. For "a,b,c" the first piece "a" is taken up to
// byte 1, hsubstr3 reads "b" from the separator at 1, and the rest behind the separator at 3 is
// "c". For ",a" the first position is 0, so no piece is stored before "a".
std::vector<std::string> htextcut(const std::string& s, const std::string& d) {
  std::vector<std::string> out;
  const std::size_t first = s.find(d);
  const std::size_t q0 = first == std::string::npos ? s.size() : first;
  if (q0 > 0) out.push_back(s.substr(0, q0));
  std::size_t q = q0;
  for (;;) {
    // The test keeps the search start within the text; without any separator q already equals
    // s.size(), and the loop ends at once.
    const std::size_t next = q + 1 > s.size() ? std::string::npos : s.find(d, q + 1);
    if (next == std::string::npos) break;
    out.push_back(hsubstr3(s, d, static_cast<int64_t>(q)));
    q = next;
  }
  const std::size_t after = q + d.size();
  out.push_back(after < s.size() ? s.substr(after) : std::string());
  return out;
}

std::vector<std::string> htextcutsep(const std::string& s, const std::string& d) {
  const std::vector<std::string> pieces = htextcut(s, d);
  std::vector<std::string> out;
  out.reserve(2 * pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The separator is tied to the pieces and not to its places in s: "a,b" gives "a", ",", "b",
    // but ",a" gives only "a", since htextcut drops the empty piece in front.
    if (i > 0) out.push_back(d);
    out.push_back(pieces[i]);
  }
  return out;
}

std::vector<Tabment> htextcut_t(const std::string& s, const std::string& d) {
  std::vector<Tabment> out;
  for (std::string& p : htextcut(s, d)) out.push_back(El_tab(Types::String_v(std::move(p))));
  return out;
}

// ================================================================ random

Tabment rand_t(const Tabment& t) {
  const Tabment& x = text_walk::untag_all(t);
  if (x.kind() != tbt_kind::El_tab) return Empty_t;
  const value& v = x.el();
  if (v.kind() == value_kind::Int_v) {
    const int64_t n = Velk_int::int_of_big_int(v.as_int());
    // Zero is refused along with negative bounds, because the range 0 .. n-1 would hold no number.
    if (n <= 0) throw Fehler("rand (<0)");
    return El_tab(Types::Int_v(Velk_int::big_int_of_int(Util::random_int(n))));
  }
  if (v.kind() == value_kind::Float_v) {
    const double f = v.as_float();
    // NaN needs its own test, since f < 0 is false for it. A bound of 0 is accepted here, unlike
    // for integers.
    if (std::isnan(f) || f < 0) throw Fehler("rand (<0)");
    return El_tab(Types::Float_v(f * Util::random_float()));
  }
  return Empty_t;
}

// ================================================================ split and cut

Tabment stringl_wort2tbt(const std::vector<std::string>& l) { return piece_list(l, Types::Stringi_v, "WORT"); }

// A single piece with a blank makes the element scheme TEXT for the whole list. The atoms are
// String_v in both cases: {"a b", "c"} goes under TEXT, {"a", "c"} under WORT.
Tabment stringl_text2tbt(const std::vector<std::string>& l) {
  bool blank = false;
  for (const std::string& s : l) blank = blank || s.find(' ') != std::string::npos;
  return piece_list(l, Types::String_v, blank ? "TEXT" : "WORT");
}

Tabment stringl_onr2tbt(const std::vector<std::string>& l) { return piece_list(l, Types::Onr_v, "WORT"); }

namespace {

// The separator text of split and splitsep.
std::string separator(const Tabment& d) {
  // Just one tag is looked through; a separator under two tags is refused like a tuple. Other
  // atoms are accepted through their printed form, so a number can separate too.
  const Tabment& x = d.kind() == tbt_kind::Tag0 ? d.tag_tbt() : d;
  if (x.kind() != tbt_kind::El_tab) throw Fehler("<split>[tab_oper] Ungültiges Format für Trennzeichen.");
  std::string s = Value_util::string_of_value(x.el());
  if (s.empty()) throw Fehler("Separator muss mindestens ein Zeichen enthalten");
  return s;
}

using splitter = std::vector<std::string> (*)(std::string_view, const std::vector<std::string>&);

Tabment split_with(const Tabment& t, const Tabment& d, splitter cut) {
  // The separator is checked and read once, before the walk, so a bad one fails even when t holds
  // no text at all.
  const std::vector<std::string> seps{separator(d)};
  const text_walk::rules r{[&](const Tabment& a) {
                             if (!is_text_or_onr(a.el())) return a;
                             const std::string& s = a.el().as_text();
                             const std::vector<std::string> pieces = cut(s, seps);
                             // The blank is looked for in the uncut text. Splitting "a b" at the
                             // blank therefore gives TEXT atoms "a" and "b", and stringl_text2tbt,
                             // seeing no blank in the pieces, puts them under WORT.
                             if (s.find(' ') != std::string::npos) return stringl_text2tbt(pieces);
                             return stringl_wort2tbt(pieces);
                           },
                           {}, text_walk::empty_tag::keep, "split_t"};
  return text_walk::walk(r, t);
}

// The count of cut and cutsplit; a count below 1 would never use a text up.
int64_t piece_count(const Tabment& n, const char* op) {
  const Tabment x = untag01_t(n);
  if (!is_int_atom(x)) throw Fehler("Keine Zahl in cut ");
  const int64_t k = int_of(x);
  // op puts the operator's own name into the message. cut_str and cutsplit_str test again because
  // they can also be called directly.
  if (k < 1) throw Fehler(std::string("Anzahl in ") + op + " muss mindestens 1 sein");
  return k;
}

using cutter = std::vector<std::string> (*)(const std::string&, int64_t);

Tabment cut_with(const Tabment& t, int64_t n, cutter cut, const char* who) {
  const text_walk::rules r{[&](const Tabment& a) {
                             const value& v = a.el();
                             // Only TEXT keeps its kind. Every other atom, numbers included, is
                             // cut in its printed form: one printed as 12345 and cut by 2 becomes
                             // the WORTs 12, 34 and 5.
                             if (v.kind() == value_kind::String_v) {
                               return piece_list(cut(v.as_text(), n), Types::String_v, "TEXT");
                             }
                             return stringl_wort2tbt(cut(Value_util::string_of_value(v), n));
                           },
                           {}, text_walk::empty_tag::keep, who};
  return text_walk::walk(r, t);
}

}  // namespace

Tabment split_t(const Tabment& t, const Tabment& d) { return split_with(t, d, Utf8_util::splitoncharlist_utf8); }

Tabment splitsep_t(const Tabment& t, const Tabment& d) {
  return split_with(t, d, Utf8_util::splitoncharlist_utf8_sep);
}

std::vector<std::string> cut_str(const std::string& s, int64_t n) {
  // With n = 0 skip_chars would not move, and the loop below would store empty pieces without end.
  if (n < 1) throw Fehler("Anzahl in cut muss mindestens 1 sein");
  const std::vector<int64_t> left = counts_from(s);
  std::vector<std::string> out;
  std::size_t i = 0;
  // The strict comparison leaves the last piece to the line after the loop, so no empty piece
  // follows a text that divides evenly. "abcde" by 2 has 5, 3 and 1 characters left in turn and
  // gives "ab", "cd", "e"; "abcd" stops at 2 left and gives "ab", "cd". An empty text gives one
  // empty piece.
  while (left[i] > n) {
    const std::size_t j = skip_chars(s, i, n);
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  out.push_back(s.substr(i));
  return out;
}

std::vector<std::string> cutsplit_str(const std::string& s, int64_t n) {
  if (n < 1) throw Fehler("Anzahl in cutsplit muss mindestens 1 sein");
  const std::vector<int64_t> left = counts_from(s);
  const std::string_view all(s);
  std::vector<std::string> out;
  std::string_view rest = trim_view(all);
  // Each round removes at least one character, since rest is not empty and n is at least 1. An
  // empty or all-blank text never enters the loop and gives no pieces, unlike in cut_str.
  while (!rest.empty()) {
    const std::size_t at = static_cast<std::size_t>(rest.data() - all.data());
    // The table counts to the end of the whole text, so the part behind rest, which trimming may
    // have cut off, is subtracted.
    const int64_t chars = left[at] - left[at + rest.size()];
    if (chars <= n) {
      out.emplace_back(rest);
      break;
    }
    const std::string_view head = rest.substr(0, skip_chars(rest, 0, n));
    const std::size_t blank = head.rfind(' ');
    // The piece keeps the blank it is broken after; without a blank in head the word itself is
    // cut. "ab cd ef" with n = 4 has the head "ab c" and gives "ab ", then "cd " from "cd e", and
    // finally "ef" whole.
    const std::string_view piece = blank == std::string_view::npos ? head : head.substr(0, blank + 1);
    out.emplace_back(piece);
    rest = trim_view(rest.substr(piece.size()));
  }
  return out;
}

Tabment cut_t(const Tabment& t, const Tabment& n) { return cut_with(t, piece_count(n, "cut"), cut_str, "cut_t"); }

Tabment cutsplit_t(const Tabment& t, const Tabment& n) {
  return cut_with(t, piece_count(n, "cutsplit"), cutsplit_str, "cutsplit_t");
}

std::vector<Tabment> addtag1(const std::string& name, const std::vector<Tabment>& l) {
  std::vector<Tabment> out;
  out.reserve(l.size());
  for (const Tabment& x : l) out.push_back(Types::Tag0(name, x));
  return out;
}

Tabment addtag_t(const std::string& name, const Tabment& t) {
  // Only the symbol List is accepted, and not when its contents are held as a tree.
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != Types::List ||
      t.coll_contents().kind() == Types::tabc_kind::Tree_c) {
    throw Fehler("addtag_t");
  }
  std::vector<Tabment> l = addtag1(name, Types_util::tabc_to_array(t.coll_contents()));
  // The old element scheme is replaced by the tag name, because every element now carries that
  // tag.
  return Coll_t(Types::List, Types::Inj(name), Types_util::tablist_to_tabcontainer(std::move(l)));
}

std::vector<std::string> split_str1(const std::string& s, const std::string& d) {
  // The check must come first, since d[0] is read as the separator below.
  if (d.empty()) Raise::index_out_of_bounds();
  std::vector<std::string> out;
  std::size_t from = 0;
  // Only one byte separates: "a, b" with d = ", " gives "a" and " b". When a separator ends the
  // text, from equals s.size(), the search finds nothing, and the last push adds an empty piece.
  for (std::size_t i = s.find(d[0]); i != std::string::npos; i = s.find(d[0], from)) {
    out.push_back(s.substr(from, i - from));
    from = i + 1;
  }
  out.push_back(s.substr(from));
  return out;
}

// ================================================================ trim, ends, search, case

Tabment trim_t(const Tabment& t) {
  return map_texts(t, is_text_or_onr, [](const std::string& s) { return std::string(trim_view(s)); }, "trim_t");
}

namespace {

// from must be 'A' or 'a', as it also decides the direction: 'C' lies 2 after 'A' and becomes 'a'
// + 2 = 'c'. Bytes of multi-byte characters fall outside both ranges whether char is signed or
// not, so they stay.
std::string map_ascii(const std::string& s, char from, char to) {
  std::string out = s;
  for (char& c : out) {
    if (c >= from && c <= to) c = static_cast<char>(c - from + (from == 'A' ? 'a' : 'A'));
  }
  return out;
}

// The texts from character k (from 1) on; a shorter text stays.
Tabment end_from(const Tabment& t, int64_t k) {
  // Passing n as the length is enough to reach the end: "abcde" from 3 gives "cde". A k below 1,
  // possible through text_end_t_def1, skips nothing and leaves the text whole.
  return map_texts(t, is_text, [k](const std::string& s) {
    const int64_t n = length(s);
    return k > n ? s : sub_chars(s, k - 1, n);
  }, "text_end_t");
}

// The last k characters of the texts; a shorter text stays.
Tabment end_last(const Tabment& t, int64_t k) {
  // The start counts from 0, so "abcde" with k = 2 skips 3 characters and gives "de". A k of 0
  // gives an empty text.
  return map_texts(t, is_text, [k](const std::string& s) {
    const int64_t n = length(s);
    if (k < 0) return std::string();
    return k > n ? s : sub_chars(s, n - k, k);
  }, "text_endminus_t");
}

}  // namespace

Tabment lower_t(const Tabment& t) {
  return map_texts(t, is_text, [](const std::string& s) { return map_ascii(s, 'A', 'Z'); }, "lower_t");
}

Tabment upper_t(const Tabment& t) {
  return map_texts(t, is_text, [](const std::string& s) { return map_ascii(s, 'a', 'z'); }, "upper_t");
}

Tabment text_end_t(const Tabment& t, const Tabment& n) {
  const Tabment& x = text_walk::untag_all(n);
  if (!is_int_atom(x)) throw Fehler("text_end nicht definiert");
  const int64_t k = int_of(x);
  // 3 means from the third character on and -2 the last two characters; 0 goes to end_last and
  // empties the texts.
  if (k >= 1) return end_from(t, k);
  return end_last(t, -k);
}

Tabment text_end_t_def1(const Tabment& t, const Tabment& n) {
  const Tabment& x = text_walk::untag_all(n);
  if (!is_int_atom(x)) throw Fehler("text_end nicht definiert");
  return end_from(t, int_of(x));
}

Tabment text_endminus_t(const Tabment& t, const Tabment& n) {
  const Tabment& x = text_walk::untag_all(n);
  // A count that is no integer atom leaves t as it is, where text_end_t throws.
  if (!is_int_atom(x)) return t;
  return end_last(t, int_of(x));
}

Tabment textindex_t(const Tabment& t, const Tabment& s) {
  const Tabment& u = text_walk::untag_all(s);
  const Tabment& x = text_walk::untag_all(t);
  // ONR atoms are not searched; they give Empty_t like numbers do.
  if (!is_text_atom(x) || !is_text_atom(u)) return Empty_t;
  return El_tab(Types::Int_v(Velk_int::big_int_of_int(textindex(x.el().as_text(), u.el().as_text()))));
}

int64_t textindex(const std::string& s, const std::string& u) {
  // Without this test an empty u would be found at byte 0 and reported as position 1.
  if (u.empty() || u.size() > s.size()) return 0;
  const std::size_t i = s.find(u);
  // 0 is free to mean absent because positions start at 1. They count bytes: "," in "é," is at 3,
  // although it is the second character, so the result is no character position for substr_t once
  // multi-byte characters come before it.
  return i == std::string::npos ? 0 : static_cast<int64_t>(i) + 1;
}

int64_t textindex0(const std::string& s, const std::string& u) {
  const int64_t i = textindex(s, u);
  // An empty u ends here as well, since textindex gives 0 for it.
  if (i == 0) throw Types::Not_found();
  return i;
}

}  // namespace Tab_oper
