// Small builders of Tabments for the text writer tests.
#pragma once

#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"

namespace tabfix {

using namespace Types;

// The number goes through its decimal text, since the Strint is made from a string: I(-4) hands
// over "-4".
inline Tabment I(int64_t n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
inline Tabment F(double f) { return El_tab(Float_v(f)); }
// Both parts are handed on as given, with no reducing here: R(2, 4) passes "2" and "4".
inline Tabment R(int64_t a, int64_t b) {
  return El_tab(Ratio_v(Strint::strint_of_string(std::to_string(a)),
                        Strint::strint_of_string(std::to_string(b))));
}
inline Tabment T(const std::string& s) { return El_tab(String_v(s)); }
inline Tabment W(const std::string& s) { return El_tab(Stringi_v(s)); }
inline Tabment Tg(const std::string& n, const Tabment& x) { return Tag0(n, x); }
inline Tabment Tup(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }
// A collection of the elements; sets and bags are held as trees.
inline Tabment Col(collsym c, const scheme& s, std::vector<Tabment> l) {
  // A tree is built only from two elements up; a set or bag of none or one takes the container
  // below, as AnySet and List do at any size.
  if ((c == Set || c == Bag) && l.size() >= 2)
    return Coll_t(c, s, Tree_c(Tab_tree::list_to_ctree(l, c)));
  return Coll_t(c, s, Types_util::tablist_to_tabcontainer(std::move(l)));
}
// List never meets the tree branch of Col, so the elements are handed on in the order given.
inline Tabment Lst(const scheme& s, std::vector<Tabment> l) { return Col(List, s, std::move(l)); }

}  // namespace tabfix
