// Components of schemes and Tabments: the parts holding one value (element
// components) and the parts holding many (collection components), their
// count and position, the names of a dtd, removal of S1 levels, and the
// tests whether one scheme is a component of another.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

// ---------------------------------------------------- count and position

// 0 for Empty_s, the member count of a tuple, 1 otherwise; Mix_s writes "0"
// and fails with Fehler "comp_no nicht definiert".
int comp_no(const Types::scheme& s);
// The component at position n (from 0), Empty_s outside the range.
Types::scheme nthcomp_s(const Types::scheme& s, int n);
// Number of leading Inj components.
int first_el_comps_anz_s(const Types::scheme& s);
// Number of collection levels of a scheme, S1 levels not counted;
// Fehler "collsno nicht definiert" for an alternate.
int collsno(const Types::scheme& s);

// ------------------------------------------------ extractors over schemes

std::vector<Types::scheme> el_comps_l(const Types::scheme& s);
std::vector<Types::scheme> el_comps2_l(const Types::scheme& s);
std::vector<Types::scheme> ele_comps_s(const Types::scheme& s);
std::vector<Types::scheme> s1_comps_sl(const Types::scheme& s);
std::vector<std::string> s1_comps_l(const Types::scheme& s);
std::vector<std::string> ele_names_s(const Types::scheme& s);
std::vector<Types::scheme> coll_comps_s(const Types::scheme& s);
std::vector<Types::scheme> coll_comps_l(const Types::scheme& s);
std::vector<Types::scheme> coll_comps2_s(const Types::scheme& s);

// Over a scheme read through a dtd: rule names stand for their rules. A name
// met again while its own rule is being followed contributes nothing, so
// recursive dtds end.
std::vector<Types::scheme> ele_comps_dtd_s(const Types::dtd& d, const Types::scheme& s);
std::vector<Types::scheme> coll_comps_dtd_s(const Types::dtd& d, const Types::scheme& s);

// ---------------------------------------------- extractors over Tabments

std::vector<Types::Tabment> el_comps_tl(const Types::Tabment& t);
std::vector<Types::Tabment> ele_comps_tl(const Types::Tabment& t);
std::vector<Types::Tabment> ele_comps_deep_tl(const Types::Tabment& t);
std::vector<Types::Tabment> coll_comps_tl(const Types::Tabment& t);
std::vector<Types::Tabment> coll_comps_t(const Types::Tabment& t);
// The lists above packed: none gives Empty_t, one gives itself, more a tuple.
Types::Tabment ele_comps_t(const Types::Tabment& t);
Types::Tabment ele_comps_deep_t(const Types::Tabment& t);

// ---------------------------------------------- names of a dtd, S1 removal

// Each rule name followed by the names of its scheme, rule by rule.
std::vector<std::string> names_dtd(const Types::dtd& d);
// The names of the rules' schemes only.
std::vector<std::string> namesright_dtd(const Types::dtd& d);
// The names of the first element component of every collection, innermost
// collections and last rules first.
std::vector<std::string> first_name_of_each_coll_dtd(const Types::dtd& d);
// The scheme without its S1 levels outside other collections.
Types::scheme omit_top_s1(const Types::scheme& s);
// The scheme without any S1 level.
Types::scheme omit_s1(const Types::scheme& s);

// ------------------------------------------------------ membership tests

// a is a component of b (members of a tuple; tuples are not flattened).
bool is_comp(const Types::scheme& a, const Types::scheme& b);
bool is_comp1(const Types::scheme& a, const Types::scheme& b);
// Every name, as an Inj, is a component of b.
bool is_comp_ns(const std::vector<std::string>& names, const Types::scheme& b);
// a (one component) is a component of b at some depth.
bool is_inn_comp_s(const Types::scheme& a, const Types::scheme& b);

}  // namespace Scheme_util
