// Taking parts out of schemes and putting them back into shape: forgetting
// and projecting named leaves, removing empty components and collapsing
// tuples, the name computations over the rules of a dtd that forgetting
// needs, component tests of a name against a scheme read through a dtd,
// leading tuple components and list comparisons, and the true scheme of
// any-collections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

// ------------------------------------------------ forgetting and projecting

// s without the leaves named; Mixe_s or Mix_s anywhere fail with Fehler.
Types::scheme forget_s(const Types::scheme& s, const std::vector<std::string>& names);
// s with only the leaves named.
Types::scheme project_s(const Types::scheme& s, const std::vector<std::string>& names);
// As forget_s, but surviving true collections become lists.
Types::scheme forgetmitdup_s(const Types::scheme& s, const std::vector<std::string>& names);
// s without its collections other than S1.
Types::scheme forget_coll_s(const Types::scheme& s);
// Every rule with the names forgotten; rules left with nothing, or whose
// name depends only on forgotten names, are dropped.
Types::dtd forget_dtd(const Types::dtd& rules, const std::vector<std::string>& names);
// s with every leaf Inj n replaced by the pair of that leaf and e.
Types::scheme ext_n_s(const std::string& n, const Types::scheme& e, const Types::scheme& s);

// ------------------------------------------------ empty and tuple elimination

// The list without empty components; remaining tuples are cleaned in turn.
std::vector<Types::scheme> elim_Empty_s(const std::vector<Types::scheme>& l);
// The list without Empty_s, nested tuples spliced in at any depth.
std::vector<Types::scheme> elim_Empty_s2(const std::vector<Types::scheme>& l);
// An empty top tuple gives Empty_s, a one-element one its component.
Types::scheme elim_Tuple_s(const Types::scheme& s);
// The component list of a tuple (Empty_s gives none); Fehler otherwise.
std::vector<Types::scheme> elim_tup_s(const Types::scheme& s);
// The list with the tuples on its own level spliced in, one level only.
std::vector<Types::scheme> elim_top_tup_s(const std::vector<Types::scheme>& l);
// The alternatives of an alternative scheme (Empty_s gives none).
std::vector<Types::scheme> elim_top_alter_s(const Types::scheme& s);

std::vector<Types::Tabment> elim_Empty_t(const std::vector<Types::Tabment>& l);
std::vector<Types::Tabment> elim_Empty_t2(const std::vector<Types::Tabment>& l);
Types::Tabment elim_Tuple_t(const Types::Tabment& t);
std::vector<Types::Tabment> elim_tup_t(const Types::Tabment& t);
// The list with all nested tuples spliced in.
std::vector<Types::Tabment> elim_tup(const std::vector<Types::Tabment>& l);
Types::Tabment elim_top_tup_t(const Types::Tabment& t);
// As elim_tup, also splicing tagged tuples (the tag names go).
std::vector<Types::Tabment> elim_tuptag(const std::vector<Types::Tabment>& l);
// The Tabment below all top-level tags.
Types::Tabment elim_Tag0(const Types::Tabment& t);
// An alternative with no alternative scheme gives Empty_t, with one its data.
Types::Tabment elim_top_alter_t(const Types::Tabment& t);
// One flat tuple of the components of a and then those of b.
Types::Tabment pair_t(const Types::Tabment& a, const Types::Tabment& b);
std::vector<Types::Tabment> tup2list_t(const Types::Tabment& t);
Types::Tabment list2tup_t(const std::vector<Types::Tabment>& l);

// ------------------------------------------------------ names of a dtd

std::vector<std::string> left_sides(const Types::dtd& rules);
std::vector<std::string> rest_names(const std::string& n, const std::vector<std::string>& names);
// The names of the rules whose right-hand side holds only the given names,
// in rule order, followed by the names.
std::vector<std::string> new_names(const std::vector<std::string>& names, const Types::dtd& rules);
// The names widened by at most two passes of new_names.
std::vector<std::string> all_names(const std::vector<std::string>& names, const Types::dtd& rules);
std::vector<std::string> direct_outer_tags(const std::vector<std::string>& tags,
                                           const Types::dtd& rules);
// The tags, then level by level the rules above them. A recursive dtd is
// walked for as many levels as it has rules, which reaches every rule above.
std::vector<std::string> outer_tags(const std::vector<std::string>& tags, const Types::dtd& rules);
std::vector<std::string> direct_inner_tags(const std::vector<std::string>& tags,
                                           const Types::dtd& rules);
// The deepest non-empty level below the tags. A recursive dtd is walked for
// as many levels as it has rules; the level reached then is the answer.
std::vector<std::string> inner_tags(const std::vector<std::string>& tags, const Types::dtd& rules);
// The rule names to forget so that the tags, the rules around them and the
// rules below them stay.
std::vector<std::string> nur2weg(const std::vector<std::string>& tags, const Types::dtd& rules);
bool contains_format_tag_s(const Types::scheme& s);

// --------------------------------------------- component tests against a dtd

// The tests follow rule names through d. A way that meets the same rule again
// while searching the same name, through tuples, alternatives and S1 levels
// only, finds nothing there, so recursive dtds end.

// n is reached in s outside true collections; each "*" passes one (an empty
// name passes none).
bool is_comp2_dtd(const std::string& n, const Types::dtd& d, const Types::scheme& s);
bool is_comp2_dtd_names(const std::vector<std::string>& names, const Types::dtd& d,
                        const Types::scheme& s);
// n lies directly inside the first true collection met on some way.
bool is_comp3_dtd(const std::string& n, const Types::dtd& d, const Types::scheme& s);
// The test whether n lies inside some true collection, at any depth.
std::function<bool(const Types::scheme&)> is_comp4_dtd(const std::string& n, const Types::dtd& d);
bool is_comp4_dtd_names(const std::vector<std::string>& names, const Types::dtd& d,
                        const Types::scheme& s);
// How often n occurs in s outside true collections (no rules followed).
int64_t count_comp2(const std::string& n, const Types::scheme& s);
// The Tabment inside the first element tagged n, or Empty_t.
Types::Tabment get_first_comp2(const std::string& n, const Types::Tabment& t);
bool is_first_comp_in_list(const std::vector<Types::Tabment>& l, const std::string& n);
bool is_first_comp_in_list_names(const std::vector<Types::Tabment>& l,
                                 const std::vector<std::string>& names);

// ------------------------------------ tuple components and list comparisons

Types::Tabment first_comp_of_tup_t(const Types::Tabment& t);
Types::scheme first_comps_of_tup_s(int64_t k, const Types::scheme& s);
Types::Tabment first_comps_of_tup_t(int64_t k, const Types::Tabment& t);

// The first k elements; a shorter list, or k of 0 or less, gives all.
template <class T>
std::vector<T> first_comps_l(int64_t k, const std::vector<T>& l) {
  if (k <= 0 || static_cast<uint64_t>(k) >= l.size()) return l;
  return std::vector<T>(l.begin(), l.begin() + k);
}

// The elements after the first k; k of 0 or less gives none.
template <class T>
std::vector<T> rest_comps_l(int64_t k, const std::vector<T>& l) {
  if (k <= 0 || static_cast<uint64_t>(k) >= l.size()) return {};
  return std::vector<T>(l.begin() + k, l.end());
}

std::vector<Types::Tabment> first_comps_of_tup(int64_t k, const Types::Tabment& t);
std::vector<Types::Tabment> rest_comps_of_tup(int64_t k, const Types::Tabment& t);

// Equality of two lists element by element; lists of different length differ.
template <class Eq>
auto eq_list(Eq eq) {
  return [eq](const auto& l1, const auto& l2) -> bool {
    if (l1.size() != l2.size()) return false;
    for (std::size_t i = 0; i < l1.size(); ++i) {
      if (!eq(l1[i], l2[i])) return false;
    }
    return true;
  };
}

// Lexicographic less-or-equal: a proper prefix comes first, the first pair
// that eq does not join is decided by dec.
template <class Dec, class Eq>
auto le_list(Dec dec, Eq eq) {
  return [dec, eq](const auto& l1, const auto& l2) -> bool {
    std::size_t i = 0;
    for (; i < l1.size() && i < l2.size(); ++i) {
      if (!eq(l1[i], l2[i])) return dec(l1[i], l2[i]);
    }
    return i == l1.size();
  };
}

bool equal_ss(const std::vector<Types::scheme>& l1, const std::vector<Types::scheme>& l2);

// ------------------------------------------ true scheme of any-collections

// The scheme of t, an any-collection described by the union of the
// components of its members.
Types::scheme true_type_t(const Types::Tabment& t);

}  // namespace Scheme_util
