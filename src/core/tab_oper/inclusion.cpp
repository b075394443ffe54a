// The word and collection inclusion operators.
#include "core/tab_oper/inclusion.hpp"

#include <unordered_set>

#include "core/tab_oper/logic.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/oper_init.hpp"
#include "core/tab_oper/select.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/tab_oper/words.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "core/util/utf8_util.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// The lower-cased texts of the word set of t (wortm_t), collected without
// building the set, in no particular order and with repeats: texts and
// words cut at the word separators, every other value one word of its text.
std::vector<std::string> word_list(const Tabment& t) {
  std::vector<std::string> l;
  for (const value& v : value_helper({}, t)) {
    if (v.kind() != value_kind::String_v && v.kind() != value_kind::Stringi_v) {
      // Bool values are spelled out here and do not go through string_of_value, so a truth value
      // matches the word true or false in a text.
      const std::string w = v.kind() == value_kind::Bool_v ? (v.as_bool() ? "true" : "false")
                                                           : Value_util::string_of_value(v);
      l.push_back(Utf8_util::unicode_lowercase(w));
      continue;
    }
    const std::string& s = v.as_text();
    std::size_t start = 0;
    // The loop runs one step past the last byte so that the end of the text closes a word as a
    // separator does. With two letters, a separator and one letter, the cuts come at i = 2 and i =
    // 4 and give the ranges [0,2) and [3,4).
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i < s.size() && !is_sep_char(s[i])) continue;
      // Adjacent, leading or trailing separators leave i equal to start, so no empty word gets
      // into the list.
      if (i > start) l.push_back(Utf8_util::unicode_lowercase(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  return l;
}

Tabment boolean(bool b) { return El_tab(Bool_v(b)); }

bool is_value_tuple_or_alternate(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab || t.kind() == tbt_kind::Tuple_t ||
         t.kind() == tbt_kind::Alternate_t;
}

// Precondition: c is a collection; the callers test the kind first.
tabments elements(const Tabment& c) { return Types_util::tabc_to_list(c.coll_contents()); }

const char* const inmath_text =
    "inmath ist nicht definiert, linke und rechte Seite muessen gleiche Kollektionstypen sein ";
const char* const oneinmath_text =
    "oneinmath ist nicht definiert, linke und rechte Seite muessen gleiche Kollektionstypen sein ";

// The answer of inmath before it is joined with the test of a itself.
Tabment inmath_answer(const Tabment& a, const Tabment& b) {
  // Collections with other symbols, such as S1, do not count as inclusion operands; they go on to
  // the membership test as a single element.
  const bool a_incl = a.kind() == tbt_kind::Coll_t &&
                      (a.coll_sym() == Set || a.coll_sym() == Bag || a.coll_sym() == List);
  if (a_incl && b.kind() == tbt_kind::Coll_t) {
    const tabments la = elements(a), lb = elements(b);
    if (a.coll_sym() == Set) return boolean(inclu_set_t(la, lb));
    if (a.coll_sym() == Bag) return boolean(inclu_bag_t(la, lb));
    return boolean(inclu_list_t(la, lb));
  }
  if (a_incl && is_value_tuple_or_alternate(b)) throw Fehler(inmath_text);
  if (b.kind() == tbt_kind::Empty_t) return Empty_t;
  // This comes before the test for an empty a, so Empty_t on the left is looked up like any other
  // element and gets a truth value when b is a collection.
  if (b.kind() == tbt_kind::Coll_t) return boolean(mem_set_t(a, elements(b)));
  if (a.kind() == tbt_kind::Empty_t) return Empty_t;
  throw Fehler(inmath_text);
}

}  // namespace

// The elements that are El_tab must hold text values, since as_text is applied to them directly.
// Anything but a collection gives an empty vector.
std::vector<std::string> tree2list(const Tabment& words) {
  std::vector<std::string> out;
  if (words.kind() != tbt_kind::Coll_t) return out;
  for (const Tabment& w : Types_util::tabc_to_array(words.coll_contents()))
    if (w.kind() == tbt_kind::El_tab) out.push_back(w.el().as_text());
  return out;
}

Tabment in_t(const Tabment& a, const Tabment& b) {
  const std::vector<std::string> wa = word_list(a);
  const std::vector<std::string> wb = word_list(b);
  // Without this test an a with no words would pass the loop below and answer true. That is still
  // the answer for a non-empty operand that yields no words.
  if (a.kind() == tbt_kind::Empty_t || b.kind() == tbt_kind::Empty_t) return Empty_t;
  const std::unordered_set<std::string> present(wb.begin(), wb.end());
  for (const std::string& w : wa)
    if (present.count(w) == 0) return boolean(false);
  return boolean(true);
}

// Unlike in_t this has no Empty_t answer: when either side yields no words, the result is false.
Tabment onein_t(const Tabment& a, const Tabment& b) {
  const std::vector<std::string> wa = word_list(a);
  const std::vector<std::string> wb = word_list(b);
  const std::unordered_set<std::string> present(wb.begin(), wb.end());
  for (const std::string& w : wa)
    if (present.count(w) != 0) return boolean(true);
  return boolean(false);
}

Tabment inmath_t(const Tabment& a, const Tabment& b) {
  const Tabment a1 = untagall_t(norm_t(a));
  const Tabment b1 = untagall_t(norm_t(b));
  // Computed before the self-comparison, so a Fehler for unsuitable operands is thrown whatever
  // equal_t would say.
  const Tabment r = inmath_answer(a1, b1);
  // The self-comparison uses a as passed in, before normalising and untagging.
  return and_t(equal_t(a, a), r);
}

// Only norm_t is applied here, without the untagall_t step of inmath_t.
Tabment oneinmath_t(const Tabment& a, const Tabment& b) {
  const Tabment a1 = norm_t(a);
  const Tabment b1 = norm_t(b);
  // Any shared symbol qualifies, not just Set, Bag and List. With different symbols, say a Set
  // against a List, the left collection is sought as one element of the right one further down.
  if (a1.kind() == tbt_kind::Coll_t && b1.kind() == tbt_kind::Coll_t &&
      a1.coll_sym() == b1.coll_sym())
    return boolean(oneinclu_l_t(elements(a1), elements(b1)));
  if (b1.kind() == tbt_kind::Empty_t) return Empty_t;
  if (b1.kind() == tbt_kind::Coll_t) return boolean(oneinclu_l_t({a1}, elements(b1)));
  if (a1.kind() == tbt_kind::Empty_t) return Empty_t;
  throw Fehler(oneinmath_text);
}

}  // namespace Tab_oper
