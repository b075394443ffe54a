// Schemes derived from other schemes (the intermediate scheme of a join
// step, lists instead of collections, everything but one highest collection
// forgotten), tests and lists over the top level of a scheme, tagging the
// components of a tuple, forgetting and projecting names by restructuring,
// equality up to restructuring, and the connection graph of the components
// of a tuple scheme (components linked when they share a name).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/types/types.hpp"

namespace Stroke {

using name_list = std::vector<std::string>;

// ------------------------------------------------ intermediate schemes

// s itself when its first two components share no name; else the set of the
// shared names followed by s without them (doubled collection levels merged).
Types::scheme intermediate_s(const Types::scheme& s);

// Every leaf at the top level of s (outside collections and alternates)
// carries one of the names. Fehler "is_atcomp_s" at a mixed scheme.
bool is_atcomp_s(const name_list& names, const Types::scheme& s);

// The names of the highest narrow collections of s, one list per collection.
// Fehler "highest_colls_s" for the forms it does not take.
std::vector<name_list> highest_colls_s(const Types::scheme& s);

// s with every highest collection but the i-th (from 0) forgotten.
Types::scheme forgetallexcepti_s(const Types::scheme& s, int64_t i);

// b restructured into the scheme of a equals a.
bool eq_stroke(const Types::Tabment& a, const Types::Tabment& b);

// Two lists of schemes of equal schemes, place by place (the alternatives
// of an alternate scheme and of a Tabment chosen among them).
bool same_schemes(const std::vector<Types::scheme>& a, const std::vector<Types::scheme>& b);

// The name the TABMENT rule stands for when it is a single name, else "".
std::string dbname_dtd(const Types::dtd& d);

// The names of the top level; each collection or alternate stands as "".
// Fehler "topnames_s" at a mixed scheme.
name_list topnames_s(const Types::scheme& s);

// The components of a tuple tagged with the names, pairwise ("" leaves a
// component untagged); a single name tags the whole; otherwise t unchanged.
Types::Tabment retag1(const name_list& names, const Types::Tabment& t);
// x itself for "", else Tag0 (n, x).
Types::Tabment retag2(const std::string& n, const Types::Tabment& x);

// The names of the scheme of t.
name_list names_t(const Types::Tabment& t);

// Every collection but the S1 levels made a List. Fehler "to_lists_s" at a
// mixed scheme.
Types::scheme tolists_s(const Types::scheme& s);

// t without the named parts; sets merge the elements that become equal.
Types::Tabment forgetdurchstroke_t(const Types::Tabment& t, const name_list& names);
// t without the named parts; every collection becomes a list, so nothing
// merges.
Types::Tabment forgetmitdup_t(const Types::Tabment& t, const name_list& names);
// t reduced to the named parts, every collection a list.
Types::Tabment projectmitdup_t(const Types::Tabment& t, const name_list& names);

// ------------------------------------------------ connection graph

// An edge (i, j), i < j, links the components i and j of a tuple scheme.
using edge = std::pair<int64_t, int64_t>;

// The edges of the components that share a name; the last found first.
std::vector<edge> scheme2graph(const Types::scheme& s);

// a and b are adjacent.
bool is_connected2(int64_t a, int64_t b, const std::vector<edge>& g);

// Every node of l but the last is adjacent to some node after it.
bool is_connected(const std::vector<int64_t>& l, const std::vector<edge>& g);

// The greatest node below n adjacent to both a and b, when a and b are not
// adjacent themselves; else nothing.
std::vector<int64_t> connect1(int64_t a, int64_t b, const std::vector<edge>& g, int64_t n);

// l itself when connected; else l with linking nodes put in front.
std::vector<int64_t> connect1_i(const std::vector<int64_t>& l, const std::vector<edge>& g,
                                int64_t n);

// The entries of l at the positions p names, in descending order of
// position, each once.
std::vector<Types::scheme> proj_comps_is_ss(const std::vector<Types::scheme>& l,
                                            const std::vector<int64_t>& p);

// Some name occurs in the components of the tuple scheme s at positions p
// (in s itself when it is no tuple).
bool is_contained(const name_list& names, const std::vector<int64_t>& p, const Types::scheme& s);

namespace detail {
// Every collection but the S1 levels made a List; mixed schemes stay when
// keep_mixed is set and fail with Fehler "to_lists_s" otherwise.
Types::scheme to_lists(const Types::scheme& s, bool keep_mixed);
}  // namespace detail

}  // namespace Stroke
