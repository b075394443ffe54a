// Column numbers of table text (the three-digit position prefix), scheme
// component and level tests, and the column ranges ".." of target schemes.
// (The implicit "at" paths of an extension and the condition words of a
// selection are read off the syntax trees in core/syntax/conditions.hpp.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

// ------------------------------------------------------------- column numbers

// The position prefix: 7 gives 007, 42 gives 042, 1000 gives 1000.
std::string str_of_int3(int64_t n);
// The position read from the first three characters of a column name;
// Fehler "int_of_colu*" for a shorter name, "int_of_colu **" for a prefix
// that is no number (the name is written on standard output first).
int64_t int_of_colu(const std::string& name);
// s with the prefix taken off every injection name.
Types::scheme ohnenum(const Types::scheme& s);
// The position of the first column of s; 0 when s has none.
int64_t deepnum(const Types::scheme& s);
// s1 consists of components of s2 (both taken in normal form).
bool is_comp_s(const Types::scheme& s1, const Types::scheme& s2);
// a and b are columns of one table level of s (not separated by a nesting
// collection).
bool twins_s(const std::string& a, const std::string& b, const Types::scheme& s);

// -------------------------------------------------------------- column ranges

// s holds a range name (an Inj named ".." followed by at least one more
// character) at any depth.
bool containsdotdot_s(const Types::scheme& s);
bool containsdotdot_dtd(const Types::dtd& d);
// Some node of s has both a and b as components; Fehler "is_level *" when
// the search meets a mixed scheme.
bool is_level(const std::string& a, const std::string& b, const Types::scheme& s);
// The run of columns of ref from a to the column named in dotname ("..D").
std::vector<Types::scheme> all_l(const std::string& a, const std::string& dotname,
                                 const Types::scheme& ref);
// s with its ranges expanded from ref, in normal form. A range whose ends do
// not stand on one level of ref stays as an ordinary name.
Types::scheme eli_dotdot_s(const Types::scheme& ref, const Types::scheme& s);
// s expanded against the rules of d in order, while ranges remain.
Types::scheme eli_dotdot_dtd_s(const Types::dtd& d, const Types::scheme& s);
// Every rule of target expanded by eli_dotdot_dtd_s.
Types::dtd eli_dotdot_dtd_dtd(const Types::dtd& d, const Types::dtd& target);

}  // namespace Scheme_util
