// Normal form of schemes, collection tests and reductions, inner component
// tests, rule expansion over a dtd and its recursion test, star names and
// deepest names, and narrow and broad schemes.
#pragma once

#include <string>
#include <vector>

#include "core/types/scheme_equal.hpp"
#include "core/types/types.hpp"

namespace Scheme_util {

// ------------------------------------------------------------ normal form

// Empty components and nested tuples dissolved, one-member tuples and
// alternates collapsed, nested alternates flattened.
Types::scheme normal_s(const Types::scheme& s);
// Every rule's scheme in normal form; names and order kept.
Types::dtd normal_dtd(const Types::dtd& d);

// ------------------------------------- collection tests and reduction

bool is_coll(const Types::scheme& s);
// A collection whose symbol is not S1.
bool is_true_coll(const Types::scheme& s);
// A true collection, or a tuple of true collections only.
bool is_true_coll_tup(const Types::scheme& s);
// No collection, alternate or mixed type anywhere.
bool is_elementary(const Types::scheme& s);
// s is a collection of elements x.
bool is_el_type(const Types::scheme& x, const Types::scheme& s);
// The symbol of a collection; Not_Coll "coll_symb" otherwise.
Types::collsym coll_symb(const Types::scheme& s);
// The element scheme of a true collection; any other scheme unchanged.
Types::scheme red(const Types::scheme& s);
// s with every true collection of elements x replaced by x.
Types::scheme red2(const Types::scheme& s, const Types::scheme& x);
// The components of a tuple as a list.
std::vector<Types::scheme> tup2list_s(const Types::scheme& s);
// c occurs in s as a collection scheme.
bool is_inn_coll_s(const Types::scheme& c, const Types::scheme& s);
// s holds a set or bag at any depth.
bool contains_m_or_b_s(const Types::scheme& s);
// Number of true collection levels, summed over components.
int max_true_Coll_num(const Types::scheme& s);
// Number of collection levels of any symbol, summed over components.
int max_Coll_num(const Types::scheme& s);
// The data hold a true collection or an S1 collection of more than one element.
bool contains_true_coll_t(const Types::Tabment& t);

// -------------------------------------------------- inner component tests

// Every name (base type name or tag name) occurs somewhere in the data.
bool is_inn_comp(const std::vector<std::string>& names, const Types::Tabment& t);
// The name occurs somewhere in the data.
bool is_inn_comp_single(const std::string& n, const Types::Tabment& t);
// The name is a top-level component of the data (behind S1, alternates, tags).
bool is_comp2(const std::string& n, const Types::Tabment& t);
// The name is a top-level component of the scheme (behind S1 levels).
bool is_comp2_s(const std::string& n, const Types::scheme& s);
// a is a component of b, parts of a allowed to be optional.
bool is_s1_comp_s(const Types::scheme& a, const Types::scheme& b);
// Name of the first rule whose scheme equals s, "" when none does.
std::string tag_s(const Types::scheme& s, const Types::dtd& d);
std::string name_s(const Types::scheme& s, const Types::dtd& d);
// The first element of a collection.
Types::Tabment element(const Types::Tabment& t);

// ------------------------------------------------- rule expansion of a dtd
//
// The full expansions (replace2_s, repla_s) keep a name as its Inj when it
// is met again inside its own expansion, so a recursive dtd gives a finite
// scheme instead of an endless one.

// Each rule name replaced once by its rule.
Types::scheme replace_s(const Types::scheme& s, const Types::dtd& d);
// Fully expanded, in normal form; names of rules made of base types kept.
Types::scheme replace2_s(const Types::scheme& s, const Types::dtd& d);
// Every Inj named n replaced by x.
Types::scheme replace3_s(const Types::scheme& s, const std::string& n, const Types::scheme& x);
// Every Inj named n replaced by its rule.
Types::scheme replace4_s(const Types::scheme& s, const std::string& n, const Types::dtd& d);
// Fully expanded, names of value-type rules kept, not normalised.
Types::scheme repla_s(const Types::scheme& s, const Types::dtd& d);
// replace2_s, or s unchanged when the dtd is recursive.
Types::scheme final_scheme(const Types::scheme& s, const Types::dtd& d);
// All names reachable from the given names through rules, sorted, each once.
std::vector<std::string> deep_names_n(const Types::dtd& d, const std::vector<std::string>& names);
// The name is reachable from itself.
bool recursive(const std::string& n, const Types::dtd& d);
// Some rule's name is reachable from itself.
bool recursive_dtd(const Types::dtd& d);
bool contains_alternate_s(const Types::scheme& s);
bool contains_alternate_dtd(const Types::dtd& d);

// ---------------------------------------------- star names, deepest names

// The marked name is a component of s, each "*" passing one true collection.
bool is_comp_stern0(const std::string& n, const Types::scheme& s);
// a lies above b in s (or both name the same leaf).
bool is_sup_stern0(const std::string& a, const std::string& b, const Types::scheme& s);
// is_sup_stern0 on the root scheme of d, or on its expansion.
bool is_sup_stern(const std::string& a, const std::string& b, const Types::dtd& d);
// a lies above any of bs.
bool is_sup_sterns(const std::string& a, const std::vector<std::string>& bs, const Types::dtd& d);
// The names that lie above no other name of the list, in input order.
std::vector<std::string> deepest_names(const std::vector<std::string>& l, const Types::dtd& d);

// ------------------------------------------------- narrow and broad schemes

// No tuple holds true collections in two components.
bool narrow_s(const Types::scheme& s);
// Some tuple holds two or more true collections directly.
bool broad_s(const Types::scheme& s);
// Number of true collections directly at the top of s (what broad_s counts).
int collanz(const Types::scheme& s);
// The first name of each tuple repeated before each later name.
Types::scheme multiply_first_s(const Types::scheme& s);
// Inj x put before each Inj of l.
std::vector<Types::scheme> multiply(const std::string& x, const std::vector<Types::scheme>& l);

// The list of one-element lists of the elements of l.
template <class T>
std::vector<std::vector<T>> ll(const std::vector<T>& l) {
  std::vector<std::vector<T>> r;
  r.reserve(l.size());
  for (const auto& x : l) r.push_back({x});
  return r;
}

}  // namespace Scheme_util
