// Value texts, conversions of values for a column type, and the
// truth-valued comparisons of values and Tabments that the comparison
// operators of the language use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Value_util {

// ------------------------------------------------------------ value texts

// The text of a value: "|" for Bar, "si"/"no" for booleans, p/q for ratios,
// the float text for floats, texts unchanged.
std::string string_of_value(const Types::value& v);
// The float text with every digit the float needs, for the forms that
// files are saved in: the system's own notation (Util::str_of_f: "%.12g",
// a "." after a whole number, an exponent of three digits or more), with
// the fewest significant digits that read back as the same double. A float
// that twelve digits carry is written exactly as str_of_f writes it
// (19., 2.5, 1e+020); 10.7037959322668 keeps its fifteen digits where
// str_of_f gives 10.7037959323. Infinities and NaN as str_of_f.
std::string str_of_f_shortest(double x);
// The text of the value of an El_tab; Fehler "string_of_val nicht definiert" otherwise.
std::string string_of_val(const Types::Tabment& t);
// An integer (through its signed 63-bit machine value) or a float as a float;
// Fehler "float_of_value nicht definiert" for every other value.
double float_of_value(const Types::value& v);
// The value converted for a column of base type typ: "TEXT" gives its text,
// "PZAHL" its float, every other type the value unchanged.
Types::value normals(const std::string& typ, const Types::value& v);
// Base type name of the value of an El_tab; Fehler "type_of_val nicht definiert" otherwise.
std::string type_of_val(const Types::Tabment& t);
// One base type name under which all values of the list fit.
std::string type_of_vals(const std::vector<Types::Tabment>& l);
// Every integer element made a float; Fehler "valzahl2pzahls" for any other element.
std::vector<Types::Tabment> val_zahls2pzahls(const std::vector<Types::Tabment>& l);
// The value texts of the elements, as texts or as words.
std::vector<Types::Tabment> strings_of_vals(const std::vector<Types::Tabment>& l);
std::vector<Types::Tabment> stringis_of_vals(const std::vector<Types::Tabment>& l);

// ------------------------------------------------------------ comparisons

// Less-or-equal on values; Type_mis "kleiner gleich (Value)" for pairs without a sensible order.
bool le_value(const Types::value& a, const Types::value& b);
// Strictly less on values; Type_mis "kleiner (Value)" for refused pairs.
bool less_value(const Types::value& a, const Types::value& b);
// le_value both ways.
bool eq_v(const Types::value& a, const Types::value& b);

// Structural equality of Tabments; element schemes of collections are not compared.
bool eq_tabment(const Types::Tabment& a, const Types::Tabment& b);
// eq_tabment as a boolean Tabment.
Types::Tabment eq_tabment_t(const Types::Tabment& a, const Types::Tabment& b);
// Less-or-equal on Tabments, looking through tags; Type_mis "kleiner gleich (tabment)".
bool le_tabment(const Types::Tabment& a, const Types::Tabment& b);
bool less_tabment(const Types::Tabment& a, const Types::Tabment& b);

// x is equal to some element of l under the Tabment order.
bool mem_t(const Types::Tabment& x, const std::vector<Types::Tabment>& l);
// Some element of l is eq_tabment to x.
bool in_tabment(const std::vector<Types::Tabment>& l, const Types::Tabment& x);
// The elements of l1, in order and with repeats, that are not in l2.
std::vector<Types::Tabment> minus_tabment(const std::vector<Types::Tabment>& l1,
                                          const std::vector<Types::Tabment>& l2);
// Same length and pairwise eq_tabment.
bool eq_tabmentlist(const std::vector<Types::Tabment>& l1, const std::vector<Types::Tabment>& l2);

// The list of the first element only (empty for the empty list).
template <class T>
std::vector<T> s1_list(const std::vector<T>& l) {
  if (l.empty()) return {};
  return {l.front()};
}

}  // namespace Value_util
