// Shared pieces of the walks over schemes, Tabments and rule lists in
// scheme_forget.cpp and dtd.cpp: the depth count of recursive walks, name
// sets, and the small readers of schemes and collection contents those
// walks need. Internal to the two files; not part of the unit's interface.
// The readers here (names_of, same_s, scheme_of) do the work of names_s,
// equal_s and type_t, but under the stack-sized depth limit below and with
// shared Inj nodes for values, which these walks rely on; so they stay.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/types/types.hpp"
#include "core/util/depth_guard.hpp"

namespace Scheme_util::dtd_walk {

// Counts one level of a recursive walk for as long as it lives. These walks
// may go one level per 4 KiB of the calling thread's stack (a worker's large
// stack allows deep data, a small one stays safe); past that the walk ends
// with Stack_overflow instead of exhausting the stack.
class Depth : ::Depth_guard::Level {
 public:
  Depth(int& depth, const char* who)
      : ::Depth_guard::Level(depth, who, ::Depth_guard::stack_sized_limit()) {}
};

// Exact texts, looked up by hash.
class Name_set {
 public:
  Name_set() = default;
  explicit Name_set(const std::vector<std::string>& names) : set_(names.begin(), names.end()) {}
  bool has(const std::string& n) const { return set_.count(n) != 0; }
  void add(const std::string& n) { set_.insert(n); }

 private:
  std::unordered_set<std::string> set_;
};

// The eight base type names.
bool is_base_name(const std::string& n);

// Every Inj name of s in order, "MIXE" for Mixe_s and "MIX" for Mix_s.
void names_into(const Types::scheme& s, std::vector<std::string>& out);
std::vector<std::string> names_of(const Types::scheme& s);

// Exact structural equality of schemes (shared nodes are equal at once).
bool same_s(const Types::scheme& a, const Types::scheme& b);

// The scheme of a Tabment from its outer structure and stored schemes.
Types::scheme scheme_of(const Types::Tabment& t);
// The base type name of a value.
const std::string& value_name(const Types::value& v);
// Inj of the base type name of a value.
const Types::scheme& value_scheme(const Types::value& v);

bool is_minus_tree(Types::collsym c);
// Appends the addresses of the elements of c: list order, trees ascending
// or, with descending_tree, descending. The elements live as long as the
// Tabment that holds c.
void element_ptrs(const Types::tabc& c, bool descending_tree, std::vector<const Types::Tabment*>& out);

// The elements of collection contents in iteration order: list order, tree
// contents ascending, descending for Set_minus and Bag_minus.
std::vector<Types::Tabment> elements(const Types::tabc& c);
// The elements as the contents' list: tree contents ascending for the
// symbols Set and Bag, descending for every other.
std::vector<Types::Tabment> elements_as_list(const Types::tabc& c);

// The first rule of every name, indexed.
class Rule_index {
 public:
  explicit Rule_index(const Types::dtd& d);
  // The scheme of the first rule named n; Empty_s when there is none.
  const Types::scheme& of(const std::string& n) const;

 private:
  std::unordered_map<std::string, const Types::scheme*> first_;
};

}  // namespace Scheme_util::dtd_walk
