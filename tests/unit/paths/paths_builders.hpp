// Pieces the graph and order-number tests share: short builders for words,
// numbers, order numbers, tags, tuples and collections, and a compact text
// of a Tabment to compare results with.
#pragma once

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"

namespace paths_builders {

using namespace Types;

inline Tabment W(const std::string& s) { return El_tab(Stringi_v(s)); }
inline Tabment I(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
inline Tabment O(const std::string& s) { return El_tab(Onr_v(s)); }
inline Tabment G(const std::string& n, const Tabment& t) { return Tag0(n, t); }
inline Tabment T(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }

// Contents in the form the symbol keeps them: lists in order, the others as
// a tree in the Tabment order (a single element alone).
inline tabc contents(collsym c, const std::vector<Tabment>& l) {
  if (l.empty()) return Empty_c;
  if (l.size() == 1) return One_c(l.front());
  if (c == List || c == Any || c == List_minus)
    return List_c(clist{static_cast<int64_t>(l.size()), l});
  const ctree t = c == Set ? Tab_tree::list_to_ctree(l, Set) : Tab_tree::list_to_ctree_bag(l, c);
  return Types_util::ctree_to_tabcont(t);
}
inline Tabment C(collsym c, const scheme& s, const std::vector<Tabment>& l) {
  return Coll_t(c, s, contents(c, l));
}
inline Tabment Lw(const std::string& n, const std::vector<std::string>& words) {
  std::vector<Tabment> l;
  for (const std::string& w : words) l.push_back(G(n, W(w)));
  return C(List, Inj(n), l);
}

// A compact text: values as written, a tag as <name>x, a tuple as (a,b),
// a collection as its symbol letter and {a,b}, Empty_t as _.
inline std::string show(const Tabment& t) {
  static const char* const syms[] = {"m", "b", "l", "?", "a", "s", "m-", "b-", "l-"};
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return "_";
    case tbt_kind::El_tab:
      return Value_util::string_of_value(t.el());
    case tbt_kind::Tag0:
      return "<" + t.tag_name() + ">" + show(t.tag_tbt());
    case tbt_kind::Alternate_t:
      return "alt(" + show(t.alt_tbt()) + ")";
    case tbt_kind::Tuple_t:
    case tbt_kind::Coll_t: {
      const bool tup = t.kind() == tbt_kind::Tuple_t;
      const std::vector<Tabment> l = tup ? t.tuple().vec() : Types_util::tabc_to_list(t.coll_contents());
      std::string r = tup ? "(" : std::string(syms[static_cast<int>(t.coll_sym())]) + "{";
      for (std::size_t i = 0; i < l.size(); ++i) r += (i > 0 ? "," : "") + show(l[i]);
      return r + (tup ? ")" : "}");
    }
  }
  return "?";
}

// The same with every tag left out.
inline std::string bare(const Tabment& t) {
  std::string s = show(t);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') {
      while (i < s.size() && s[i] != '>') ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace paths_builders
