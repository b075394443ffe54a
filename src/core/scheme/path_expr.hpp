// Path expressions: reading and editing them, matching them against the
// open tags of a walk, testing them on schemes read through a dtd and on
// Tabments. Also the rule tables of a dtd, the content test and the signs
// of collection symbols. (The operands of a condition are read in
// core/syntax/conditions.hpp.)
//
// An open-tag stack holds the names of the tagged nodes a walk is inside of,
// outermost first. The walks here push a name when they enter a tagged node
// and pop it when they leave, also when a failure passes through them, so
// the caller's stack is always as it was before the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

using opentags = std::vector<std::string>;

// ------------------------------------------------------------- text form

// The path of a path text: "/" anchors at the root, "./" and ".//" start at
// the selected node, "n/" is a child step, "n//" a descendant step, the last
// name is the leaf. Invalid_argument "path with length zero" for the empty
// text, "path ends with slash" for a text ending in "/".
Types::mpath mpath_from_string(const std::string& s);
// The name of the last step, which must be a leaf; Fehler
// "ungueltiger mpath. Struktur leer" / "... Struktur unvollstaendig".
std::string get_leaf_from_mpath(const Types::mpath& p);
// The leaf names the whole input.
bool mpath_is_tabment(const Types::mpath& p);
// The path starts at the selected node ("./" or ".//").
bool mpath_is_relative_to_sel(const Types::mpath& p);
// Exactly one step, a descendant step.
bool is_simple_mpath(const Types::mpath& p);

// ----------------------------------------------------------- leaf markers

// Appends c to the leaf name of p itself (the array is changed in place).
void add_char_to_mpath_leaf(const Types::mpath& p, const std::string& c);
// A copy of p whose leaf ends in "?" (resp. "*"); p stays as it is.
Types::mpath add_quest_to_mpath(const Types::mpath& p);
Types::mpath add_star_to_mpath(const Types::mpath& p);
// The leaf name ends in c.
bool has_char_mpath(const Types::mpath& p, char c);
bool has_quest_mpath(const Types::mpath& p);
bool has_star_mpath(const Types::mpath& p);
// A new path without the trailing "*" (resp. "?") of the leaf; a copy when
// the leaf has none.
Types::mpath new_mpath_from_mpath_without_star(const Types::mpath& p);
Types::mpath new_mpath_from_mpath_without_quest(const Types::mpath& p);

// ---------------------------------------------------------- derived paths

// A new path with every leaf step named n.
Types::mpath new_mpath_from_mpath_with_different_leaf(const Types::mpath& p, const std::string& n);
// new_mpath_from_mpath_with_different_leaf with n less its last character.
Types::mpath new_mpath_from_mpath_without_last(const Types::mpath& p, const std::string& n);
// The path of the leaf's parent; p itself when nothing would remain.
Types::mpath new_mpath_from_mpath_without_leaf(const Types::mpath& p);
// p with its relative start replaced by the selection path sel; p itself
// when p does not start at the selected node.
Types::mpath mpath_replace_relative_with(const Types::mpath& sel, const Types::mpath& p);
// Same length and the same steps but for the last one.
bool mpath_equal_without_leaf(const Types::mpath& a, const Types::mpath& b);
// Each group of paths that differ only in the leaf reduced to the paths of
// its deepest leaf names in d.
std::vector<Types::mpath> deepest_names_mpath(const std::vector<Types::mpath>& paths,
                                              const Types::dtd& d);

// ------------------------------------------- matching against open tags

// p names the node just entered (the last open tag).
bool test_mpath_opentags(const Types::mpath& p, const opentags& o);
// How many steps of p are still to be matched below the node just entered:
// 0 when p names it, -1 when p can no longer match at or below it. A leaf
// marker ("?" or "*") is ignored.
int64_t test_mpath_opentags_extended(const Types::mpath& p, const opentags& o);
// Some path of the list names the node just entered.
bool opentags_in_list_of_mpaths(const opentags& o, const std::vector<Types::mpath>& paths);
// Every path of the list names some node reachable in s through the rules of
// d, with o holding the tags open above s.
bool can_follow_all(opentags& o, const std::vector<Types::mpath>& paths, const Types::dtd& d,
                    const Types::scheme& s);

// ------------------------------------------ path tests on schemes and data

// p names a top-level component of s (behind S1 levels, alternates and
// rules of d, never inside a true collection).
bool is_comp2_dtd_mpath(opentags& o, const Types::mpath& p, const Types::dtd& d,
                        const Types::scheme& s);
bool is_comp2_dtd_list_of_mpath(opentags& o, const std::vector<Types::mpath>& paths,
                                const Types::dtd& d, const Types::scheme& s);
// The test whether p names something inside a true collection of a scheme.
// The names open on o now are taken as entered; the test pushes on and pops
// from o itself when it runs, so o must outlive it.
std::function<bool(const Types::scheme&)> is_comp4_dtd_mpath(opentags& o, const Types::mpath& p,
                                                             const Types::dtd& d);
// p names a tagged element of t outside every collection but an S1 holding
// one element.
bool mpath_exists_in_tabment(const Types::mpath& p, opentags& o, const Types::Tabment& t);
// p names one of the first tagged elements of some Tabment of ts.
bool is_first_comp_in_list_mpath(opentags& o, const std::vector<Types::Tabment>& ts,
                                 const Types::mpath& p);
bool is_first_comp_in_list_mpaths(opentags& o, const std::vector<Types::Tabment>& ts,
                                  const std::vector<Types::mpath>& paths);

// ------------------------------------------------------ rule tables of a dtd

// Names to values; a name added again keeps its earlier entries, and a
// lookup finds the one added last.
template <class V>
class name_table {
 public:
  void add(const std::string& n, V v) { t_[n].push_back(std::move(v)); }
  bool mem(const std::string& n) const { return t_.count(n) != 0; }
  // The value added last under n, or null.
  const V* find_opt(const std::string& n) const {
    const auto it = t_.find(n);
    return it == t_.end() ? nullptr : &it->second.back();
  }
  // The value added last under n; Not_found when there is none.
  const V& find(const std::string& n) const {
    const V* v = find_opt(n);
    if (v == nullptr) throw Types::Not_found();
    return *v;
  }
  // How many entries n has.
  size_t count(const std::string& n) const {
    const auto it = t_.find(n);
    return it == t_.end() ? 0 : it->second.size();
  }

 private:
  std::unordered_map<std::string, std::vector<V>> t_;
};

// The rule table of d (every rule) and the table of its recursive rules.
std::pair<name_table<Types::scheme>, name_table<bool>> get_hashtbls_name_scheme(
    const Types::dtd& d);
// Every Inj of s names a base type.
bool type_contains_only_base_types(const Types::scheme& s);
// The names of the rules of d made of base types only, last rule first,
// followed by acc.
std::vector<std::string> gbtfd(std::vector<std::string> acc, const Types::dtd& d);
std::vector<std::string> get_base_types_from_dtd(const Types::dtd& d);
// The non-base names of s, the last found first, followed by acc.
std::vector<std::string> get_all_subtypes_from_scheme(std::vector<std::string> acc,
                                                      const Types::scheme& s);
// The names used in the rules of d that no rule defines, once per use.
std::vector<std::string> get_unknown_types_from_dtd(const Types::dtd& d);

// ------------------------------------------ content test, collection signs

// t holds at least one value or tagged element.
bool contain_elements(const Types::Tabment& t);
bool is_coll_sym_negative(Types::collsym c);
Types::collsym coll_sym_without_minus(Types::collsym c);
bool eq_coll_sym_ignore_minus(Types::collsym a, Types::collsym b);
// Set and Set_minus, Bag and Bag_minus, List and List_minus.
bool same_coll_sym_diff_sign(Types::collsym a, Types::collsym b);

}  // namespace Scheme_util
