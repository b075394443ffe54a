// Short builders of the Tabments, schemes and document trees that the HTML
// writer's tests write out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "html/htmlprint.hpp"

namespace html_builders {

using namespace Types;

inline Tabment I(int64_t n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
inline Tabment F(double f) { return El_tab(Float_v(f)); }
inline Tabment S(const std::string& s) { return El_tab(String_v(s)); }
inline Tabment W(const std::string& s) { return El_tab(Stringi_v(s)); }
inline Tabment Tg(const std::string& n, Tabment x) { return Tag0(n, std::move(x)); }
inline Tabment Tp(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }
// A collection of symbol c and element scheme s; sets and bags in tree form.
inline Tabment Cl(collsym c, scheme s, std::vector<Tabment> l) {
  if ((c == Set || c == Bag) && l.size() >= 2)
    return Coll_t(c, std::move(s), Tree_c(Tab_tree::list_to_ctree(l, Set)));
  return Coll_t(c, std::move(s), Types_util::tablist_to_tabcontainer(std::move(l)));
}
inline Tabment Lst(scheme s, std::vector<Tabment> l) {
  return Cl(List, std::move(s), std::move(l));
}

inline scheme N(const std::string& n) { return Inj(n); }
inline scheme Ts(std::vector<scheme> l) { return Tuple_s(std::move(l)); }

// A directive row: SELECT, TYPE (both words) and the STYLE items.
inline Tabment Directive(const std::string& sel, const std::string& type,
                         const std::vector<std::string>& styles) {
  std::vector<Tabment> items;
  for (const auto& s : styles) items.push_back(Tg("STYLE", W(s)));
  return Tp({Tg("SELECT", W(sel)), Tg("TYPE", W(type)), Lst(N("STYLE"), std::move(items))});
}
inline Tabment Directives(std::vector<Tabment> rows) {
  return Lst(Ts({N("SELECT"), N("TYPE"), Coll_s(List, N("STYLE"))}), std::move(rows));
}

}  // namespace html_builders
