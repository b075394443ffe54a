// Colour words and the meta header of chart data: the records "#0" (field
// and level counts), "#1" (title), "#2" (one per field: number, name, type,
// level) and "#3" (one per hierarchy level: number, column count) that the
// chart pages read before the "$" of the "diagramm" answer.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/types/types.hpp"

namespace Chart_meta {

// ------------------------------------------------------------------ colours

// Red, green and blue between 0 and 1.
using rgb = std::tuple<double, double, double>;
using rgb_entry = std::pair<std::string, rgb>;

// The 130 colour names, lower case and in alphabetical order, with the
// X11 colours of those names (a few keys shortened, "silver" the grey 229),
// built when first asked for.
const std::vector<rgb_entry>& rgb_table();

// The colour of a name, ASCII capitals read as small letters; Not_found
// when no key matches.
rgb wort2rgb(const std::string& name, const std::vector<rgb_entry>& table);

template <class A, class B, class C>
const A& c31(const std::tuple<A, B, C>& t) {
  return std::get<0>(t);
}
template <class A, class B, class C>
const B& c32(const std::tuple<A, B, C>& t) {
  return std::get<1>(t);
}
template <class A, class B, class C>
const C& c33(const std::tuple<A, B, C>& t) {
  return std::get<2>(t);
}

// -------------------------------------------------------------- meta header

// The whole header: "#0", "#1" of the title's text, the "#2" and the "#3"
// records. The level records are computed first, so their failure is the
// one reported.
std::string write_meta(const Types::scheme& title, const Types::scheme& data,
                       const Types::dtd& d);
// "#0 N H ": N leaf names, H hierarchy levels.
std::string write_m(const Types::scheme& s);
// "#1 text " of the scheme's text.
std::string write_scheme(const Types::scheme& s);
// One "#2 P NAME TYPE L " per field, the type looked up in d.
std::string write_fields(const Types::scheme& s, const Types::dtd& d);
// One "#3 L C " per hierarchy level.
std::string write_hlevels(const Types::scheme& s);
// "#", n, a blank, text, a blank.
std::string wkoll(int n, const std::string& text);

// A function mapping f over a list, element by element in order.
template <class F>
auto map_first(F f) {
  return [f](const auto& l) {
    std::vector<std::decay_t<decltype(f(*l.begin()))>> r;
    r.reserve(l.size());
    for (const auto& x : l) r.push_back(f(x));
    return r;
  };
}

// The field being written: number, name, type, level.
struct field_record {
  std::string number, name, type, level;
};
// The level being written: its number and column count (the other texts
// stay empty).
struct hlevel_record {
  std::string number, name, type, columns, extra;
};
field_record init_field();
hlevel_record init_hlevel();

}  // namespace Chart_meta
