// Rules of a dtd found by name in constant time, and the test that names
// all differ, both linear in the number of names.
//
// type_n searches the rules of a dtd one after the other, which is right
// for the few rules of most tables; a walk that looks up the names of a
// table of thousands of columns one by one would take time quadratic in
// their number. A walk looks names up through a Rule_finder: it searches
// the first few names and, once a dtd of many rules has been asked often
// enough, builds an index of its own. A writer or reader that expands the
// names of one dtd in many separate calls holds an Indexed_dtd for it while
// it works: every Rule_finder over that very dtd on the same thread then
// uses its index at once.
//
// Invariants: an index answers exactly what type_n answers (the first rule
// of the name, Empty_s when there is none); it points into its dtd, which
// must outlive it and stay unchanged while it lives.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

// The first rule of each name of a dtd.
class Rule_index {
 public:
  explicit Rule_index(const Types::dtd& d);
  // The scheme of the first rule named n, or null.
  const Types::scheme* find(std::string_view n) const;
  const Types::dtd& rules() const { return d_; }

 private:
  const Types::dtd& d_;
  std::unordered_map<std::string_view, const Types::scheme*> first_;
};

// Holds an index of d for its lifetime, open to the Rule_finders over d on
// the calling thread. Nests (for other dtds, or the same one again).
class Indexed_dtd {
 public:
  explicit Indexed_dtd(const Types::dtd& d);
  ~Indexed_dtd();
  Indexed_dtd(const Indexed_dtd&) = delete;
  Indexed_dtd& operator=(const Indexed_dtd&) = delete;
  // The index open on this thread for that very dtd object, or null.
  static const Rule_index* open_for(const Types::dtd& d);

 private:
  Rule_index index_;
};

// Looks up the names of one dtd for one walk: type_n, in constant time once
// the dtd is large and asked often.
class Rule_finder {
 public:
  explicit Rule_finder(const Types::dtd& d) : d_(d), open_(Indexed_dtd::open_for(d)) {}
  // The scheme of the first rule named n; Empty_s when no rule has the name.
  Types::scheme type_n(const std::string& n);

 private:
  const Types::dtd& d_;
  const Rule_index* open_;
  std::unique_ptr<Rule_index> own_;
  int searches_ = 0;
};

// Whether the names all differ: compared pair by pair when they are few,
// else through an open-addressed set of their positions (no block per
// name). A long list checks the run's limits as it goes.
bool all_distinct(const std::vector<std::string_view>& names);

}  // namespace Scheme_util
