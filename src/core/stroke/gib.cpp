// The gib and values operators and the list and letter views.

#include "core/stroke/gib.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/stroke/schemes.hpp"
#include "core/tab_oper/names.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/value/value_text.hpp"
#include "core/util/utf8_util.hpp"

namespace Stroke {

using namespace Types;

namespace {

// The atomic values of t, depth first: tuple components left to right,
// collection elements in the iteration order of their contents, through
// alternates and tags. Walked with an explicit stack, so deep data cannot
// exhaust the thread's stack.
std::vector<value> atomic_values(const Tabment& t) {
  std::vector<value> out;
  std::vector<const Tabment*> todo{&t};
  std::vector<const Tabment*> kids;
  while (!todo.empty()) {
    const Tabment* x = todo.back();
    todo.pop_back();
    switch (x->kind()) {
      case tbt_kind::Empty_t: break;
      case tbt_kind::El_tab: out.push_back(x->el()); break;
      case tbt_kind::Tuple_t:
        for (auto it = x->tuple().rbegin(); it != x->tuple().rend(); ++it) todo.push_back(&*it);
        break;
      case tbt_kind::Coll_t:
        kids.clear();
        Types_util::tabc_iter([&kids](const Tabment& e) { kids.push_back(&e); }, x->coll_contents());
        todo.insert(todo.end(), kids.rbegin(), kids.rend());
        break;
      case tbt_kind::Alternate_t: todo.push_back(&x->alt_tbt()); break;
      case tbt_kind::Tag0: todo.push_back(&x->tag_tbt()); break;
    }
  }
  return out;
}

// The List of element scheme Inj n holding Tag0 (n, v) for every atomic
// value v of t.
Tabment values_t1(const std::string& n, const Tabment& t) {
  std::vector<Tabment> tagged;
  for (const value& v : atomic_values(t)) tagged.push_back(Tag0(n, El_tab(v)));
  return Coll_t(List, Inj(n), Types_util::tablist_to_tabcontainer(std::move(tagged)));
}

// The characters of a text, one per code point; the length of each is read
// from its lead byte, a byte that starts no character standing alone.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const int len = Utf8_util::utf8_headbyte_length(static_cast<unsigned char>(s[i]));
    const std::size_t k = std::min(s.size() - i, static_cast<std::size_t>(len > 0 ? len : 1));
    out.push_back(s.substr(i, k));
    i += k;
  }
  return out;
}

const scheme& letters_scheme() {
  static const scheme s = Coll_s(List, Inj("WORT"));
  return s;
}

Tabment letters_of(const value& v) {
  std::vector<Tabment> words;
  for (std::string& c : characters(Value_util::string_of_value(v))) {
    words.push_back(El_tab(Stringi_v(std::move(c))));
  }
  return Coll_t(List, Inj("WORT"), Types_util::tablist_to_tabcontainer(std::move(words)));
}

scheme letter_scheme_at(const scheme& s, int depth) {
  check_depth(depth, "letterl_s");
  switch (s.kind()) {
    case scheme_kind::Inj:
      return Value_util::is_value_name(s.inj_name()) ? letters_scheme() : s;
    case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), letter_scheme_at(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) l.push_back(letter_scheme_at(c, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: break;
  }
  return s;
}

// Every atomic value of t replaced by the List of its characters as words.
Tabment letterl_at(const Tabment& t, int depth) {
  check_depth(depth, "letterl_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return letters_of(t.el());
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& c : t.tuple()) l.push_back(letterl_at(c, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      const Types_util::Tfun f = [depth](const Tabment& e) { return letterl_at(e, depth + 1); };
      return Coll_t(t.coll_sym(), letter_scheme_at(t.coll_scheme(), 0),
                    Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
    }
    case tbt_kind::Alternate_t: {
      std::vector<scheme> l;
      for (const scheme& s : t.alt_schemes()) l.push_back(letter_scheme_at(s, 0));
      return Alternate_t(std::move(l), letterl_at(t.alt_tbt(), depth + 1));
    }
    case tbt_kind::Tag0: return Tag0(t.tag_name(), letterl_at(t.tag_tbt(), depth + 1));
  }
  return t;
}

}  // namespace

Tabment gib_t(const Tabment& t, const Tabment& target) {
  const scheme s = Tab_oper::scheme_of_tbt(target);
  return gib_s(t, s);
}

Tabment values_t(const Tabment& t, const Tabment& tag) {
  if (tag.kind() != tbt_kind::Tag0 || tag.tag_tbt().kind() != tbt_kind::Empty_t) {
    throw Fehler("values_t");
  }
  return values_t1(tag.tag_name(), t);
}

scheme tolists(const scheme& s) { return detail::to_lists(s, true); }

Tabment letterm_t(const Tabment& t) { return gib_s(letterl_at(t, 0), Coll_s(Set, Inj("WORT"))); }

Tabment letterb_t(const Tabment& t) { return gib_s(letterl_at(t, 0), Coll_s(Bag, Inj("WORT"))); }

}  // namespace Stroke
