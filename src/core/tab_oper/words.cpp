// Word lists and sets, texts cut at separators, atomic values and the text
// of a Tabment, and the two text reductions.
#include "core/tab_oper/words.hpp"

#include <algorithm>
#include <utility>

#include "core/tab_oper/oper_init.hpp"
#include "core/types/strint.hpp"
#include "core/value/value_text.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// Onr_v carries a text too but does not count as one: words_at takes it as a single uncut word,
// and texts_at passes over it.
bool is_text(const value& v) {
  return v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v;
}

// The text of an atom that is no text: it is one word as it stands.
std::string atom_text(const value& v) {
  switch (v.kind()) {
    case value_kind::Bar:
      return "|";
    case value_kind::Int_v:
      return Strint::string_of_strint(v.as_int());
    case value_kind::Float_v:
      return Util::str_of_f(v.as_float());
    case value_kind::Ratio_v:
      // Numerator 3 and denominator 4 give the one word "3/4"; words_at does not cut the result of
      // atom_text.
      return Strint::string_of_strint(v.as_ratio().num) + "/" +
             Strint::string_of_strint(v.as_ratio().den);
    case value_kind::Bool_v:
      return v.as_bool() ? "true" : "false";
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      return v.as_text();
  }
  return "";
}

// The builder is moved in and handed back, so a caller must assign the result before using its
// builder again.
Types_util::cont add_word(Types_util::cont b, std::string w) {
  return Types_util::cont_add_one(std::move(b), El_tab(Stringi_v(std::move(w))));
}

// Threads one builder through the whole walk from left to right. The collection kind chosen when
// the builder was made is not looked at here. A text without any word adds nothing, whereas
// Empty_t and an empty collection add an Empty_t.
Types_util::cont words_at(Types_util::cont b, const Tabment& t, int depth) {
  check_depth(depth, "words_helper");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return Types_util::cont_add_one(std::move(b), Empty_t);
    case tbt_kind::El_tab: {
      const value& v = t.el();
      if (!is_text(v)) return add_word(std::move(b), atom_text(v));
      const std::string& s = v.as_text();
      std::size_t start = 0;
      // The loop runs one step past the last byte so that a word at the very end is closed too;
      // s[i] is not read in that step. If '.' is a separator, "ab..c" adds "ab" at i = 2, nothing
      // at i = 3 because start is 3 as well, and "c" at i = 5.
      for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && !is_sep_char(s[i])) continue;
        if (i > start) b = add_word(std::move(b), s.substr(start, i - start));
        start = i + 1;
      }
      return b;
    }
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) b = words_at(std::move(b), c, depth + 1);
      return b;
    case tbt_kind::Coll_t:
      // The fold would return b unchanged here, and the empty collection would leave no trace
      // among the words.
      if (t.coll_contents().kind() == tabc_kind::Empty_c)
        return Types_util::cont_add_one(std::move(b), Empty_t);
      return Types_util::tabc_fold_left(
          [depth](Types_util::cont acc, const Tabment& x) {
            return words_at(std::move(acc), x, depth + 1);
          },
          std::move(b), t.coll_contents());
    case tbt_kind::Alternate_t:
      return words_at(std::move(b), t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      return words_at(std::move(b), t.tag_tbt(), depth + 1);
  }
  return b;
}

// The words of t in a builder for c, as a collection of WORT; Empty_t when
// the only element is Empty_t.
Tabment words_of(collsym c, const Tabment& t) {
  // A text made only of separators adds no word, so it ends as a collection without elements and
  // not as Empty_t.
  const tabc contents = Types_util::cont_to_tabcont(words_at(Types_util::cont_new(c), t, 0));
  if (contents.kind() == tabc_kind::One_c && contents.one().kind() == tbt_kind::Empty_t)
    return Empty_t;
  return Coll_t(c, Inj("WORT"), contents);
}

// ------------------------------------------------------------- wortsepl

bool is_sepl_byte(char c) { return std::find(seplist.begin(), seplist.end(), c) != seplist.end(); }

// The text cut before and after every separator byte: each separator a
// piece of its own, each run of other bytes one piece; the empty text one
// empty piece.
std::vector<std::string> split_at_separators(const std::string& s) {
  // Joining the pieces gives s again. If ',' is in seplist, "a,b" is cut into "a", "," and "b",
  // and ",," into two pieces with no empty one between them.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_sepl_byte(s[i])) continue;
    if (i > start) pieces.push_back(s.substr(start, i - start));
    pieces.emplace_back(1, s[i]);
    start = i + 1;
  }
  // A text ending in a separator has start at its end and gets no empty last piece. Only the empty
  // text arrives here without pieces, so the result has at least one.
  if (start < s.size() || pieces.empty()) pieces.push_back(s.substr(start));
  return pieces;
}

scheme sepl_scheme(const scheme& s, int depth) {
  check_depth(depth, "wortsepl_t");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      // The collection and alternate cases of sepl_at convert their schemes before their contents,
      // so a mixed scheme stops the operation even over an empty collection.
      throw Fehler("wortsepl_t *");
    case scheme_kind::Inj:
      return Coll_s(List, s);
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), sepl_scheme(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& c : s.schemes()) l.push_back(sepl_scheme(c, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
  }
  return s;
}

Tabment sepl_at(const Tabment& t, int depth) {
  check_depth(depth, "wortsepl_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab: {
      // The cut works on the written form of the value, so numbers can be cut as well as texts.
      std::vector<std::string> pieces = split_at_separators(Value_util::string_of_value(t.el()));
      // An uncut value is kept as it is, with its own kind; only the pieces of a cut value become
      // Stringi_v.
      if (pieces.size() == 1) return Coll_t(List, Inj("WORT"), One_c(t));
      std::vector<Tabment> words;
      words.reserve(pieces.size());
      for (std::string& p : pieces) words.push_back(El_tab(Stringi_v(std::move(p))));
      return Coll_t(List, Inj("WORT"), Types_util::tablist_to_tabcontainer(std::move(words)));
    }
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) l.push_back(sepl_at(c, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      const scheme s = sepl_scheme(t.coll_scheme(), 0);
      return Coll_t(
          t.coll_sym(), s,
          Types_util::tabc_map_cont([depth](const Tabment& x) { return sepl_at(x, depth + 1); },
                                    t.coll_sym(), t.coll_contents()));
    }
    case tbt_kind::Alternate_t: {
      std::vector<scheme> l;
      for (const scheme& s : t.alt_schemes()) l.push_back(sepl_scheme(s, 0));
      return Alternate_t(std::move(l), sepl_at(t.alt_tbt(), depth + 1));
    }
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), sepl_at(t.tag_tbt(), depth + 1));
  }
  return t;
}

// ------------------------------------------------------ values and text

void values_at(std::vector<value>& out, const Tabment& t, int depth) {
  check_depth(depth, "value_helper");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return;
    case tbt_kind::El_tab:
      out.push_back(t.el());
      return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) values_at(out, c, depth + 1);
      return;
    case tbt_kind::Coll_t:
      // The fold is used only to visit the elements in order; the int it carries has no meaning,
      // and the values go to out.
      Types_util::tabc_fold_left(
          [&out, depth](int acc, const Tabment& x) {
            values_at(out, x, depth + 1);
            return acc;
          },
          0, t.coll_contents());
      return;
    case tbt_kind::Alternate_t:
      values_at(out, t.alt_tbt(), depth + 1);
      return;
    case tbt_kind::Tag0:
      values_at(out, t.tag_tbt(), depth + 1);
      return;
  }
}

void texts_at(std::string& out, const Tabment& t, int depth) {
  check_depth(depth, "text_t_helper");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return;
    case tbt_kind::El_tab:
      if (is_text(t.el())) {
        // The blank follows every text, an empty one too; text_t_helper takes the last blank off.
        out += t.el().as_text();
        out += ' ';
      }
      return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) texts_at(out, c, depth + 1);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&out, depth](const Tabment& x) { texts_at(out, x, depth + 1); },
                            t.coll_contents());
      return;
    case tbt_kind::Alternate_t:
      texts_at(out, t.alt_tbt(), depth + 1);
      return;
    case tbt_kind::Tag0:
      texts_at(out, t.tag_tbt(), depth + 1);
      return;
  }
}

// ------------------------------------------------------ text reductions

// The text of a text or word operand, also under one tag; none otherwise.
const std::string* single_text(const Tabment& t) {
  // At most one tag is looked through, so a text under two tags gives nullptr. The pointer
  // returned leads into t and must not outlive it.
  const Tabment& x = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (x.kind() != tbt_kind::El_tab || !is_text(x.el())) return nullptr;
  return &x.el().as_text();
}

// The reduction at the marker in position p.
std::string reduce_at(const std::string& s, std::size_t p) {
  const std::size_t n = s.size();
  // Compares the k bytes after the marker with the k bytes before it, shortest first, and drops
  // the marker and the second copy on a match. "xabc|abcd" fails at k = 2 ("ab" against "bc") and
  // matches at k = 3, giving "xabcd". The shortest match wins, so "abab|abab" becomes "ababab". A
  // one-byte repeat is not tried, and without a match the marker stays.
  for (std::size_t k = 2; k <= 18 && p + k < n; ++k) {
    // Fewer than k bytes stand before the marker, and p - k would wrap around; longer matches are
    // impossible too.
    if (k > p) return s;
    if (s.compare(p + 1, k, s, p - k, k) == 0) return s.substr(0, p) + s.substr(p + k + 1);
  }
  return s;
}

}  // namespace

// ------------------------------------------------------------ word lists

Types_util::cont words_helper(Types_util::cont b, const Tabment& t) {
  return words_at(std::move(b), t, 0);
}

Tabment wortl_t(const Tabment& t) { return words_of(List, t); }

Tabment wortm_t(const Tabment& t) { return words_of(Set, t); }

Tabment wortsepl_t(const Tabment& t) { return sepl_at(t, 0); }

// ------------------------------------------------------- values and text

std::vector<value> value_helper(std::vector<value> acc, const Tabment& t) {
  // The values are put before acc in reverse order of meeting, as if each were pushed on the
  // front: values 1, 2 with acc holding 3 give 2, 1, 3.
  std::vector<value> met;
  values_at(met, t, 0);
  std::reverse(met.begin(), met.end());
  met.insert(met.end(), std::make_move_iterator(acc.begin()), std::make_move_iterator(acc.end()));
  return met;
}

std::string text_t_helper(const Tabment& t) {
  std::string out;
  out.reserve(10);
  texts_at(out, t, 0);
  // Texts "ab" and "c" arrive as "ab c " and lose the last blank. With no text at all out is
  // empty, and pop_back must not be called.
  if (!out.empty()) out.pop_back();
  return out;
}

std::string text_t_only_text(const Tabment& t) {
  // A shortcut: the walk would give the same text for a single text operand.
  if (const std::string* s = single_text(t)) return *s;
  return text_t_helper(t);
}

// An operand without texts gives an empty String_v, where textohne_t and textredu_t give Empty_t.
Tabment onlytext_t(const Tabment& t) { return El_tab(String_v(text_t_only_text(t))); }

// ------------------------------------------------------ text reductions

std::string textohne(const std::string& s) {
  const std::size_t n = s.size();
  if (n == 0) return s;
  const bool first = s.front() == '\n';
  const bool last = s.back() == '\n';
  // A lone newline is first and last byte at once, so it is handled before n - 2, which would wrap
  // around for n = 1.
  if (n == 1 && first) return "";
  // At most one newline goes at each end: "\n\nab\n" becomes "\nab".
  if (first && last) return s.substr(1, n - 2);
  if (first) return s.substr(1);
  if (last) return s.substr(0, n - 1);
  return s;
}

// The result is a bare String_v even when the operand was a Stringi_v or stood under a tag.
Tabment textohne_t(const Tabment& t) {
  const std::string* s = single_text(t);
  return s ? El_tab(String_v(textohne(*s))) : Empty_t;
}

std::string redu(const std::string& s) {
  const std::size_t p = s.find('|');
  return p == std::string::npos ? s : reduce_at(s, p);
}

std::string rredu(const std::string& s) {
  const std::size_t p = s.rfind('|');
  return p == std::string::npos ? s : reduce_at(s, p);
}

// The last marker is tried first, then the first marker of what is left, so at most two are
// reduced. "ab|abc|bcd" becomes "ab|abcd" and then "abcd".
Tabment textredu_t(const Tabment& t) {
  const std::string* s = single_text(t);
  return s ? El_tab(String_v(redu(rredu(*s)))) : Empty_t;
}

}  // namespace Tab_oper
