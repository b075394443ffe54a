// Small helpers shared by the scheme functions of scheme_comp and
// scheme_norm: the model walks' depth count (model_walk.hpp), the chain of
// names being followed through a dtd, and the name tests they share.
// Internal to these files.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/types/model_walk.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/util/util.hpp"

namespace Scheme_util::sc_detail {

using Value_util::is_value_name;

// Schemes, dtds and Tabments come from outside (files, programs), so every
// recursive walk over them counts its depth on the model walks' count.
using Types_util::model_walk::Depth_guard;
using Types_util::model_walk::depth_cell;
using Types_util::model_walk::fail;

inline void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// All names of a scheme from left to right at any depth, repetitions kept.
inline void names_into(const Types::scheme& s, std::vector<std::string>& out) {
  append(out, names_s(s));
}

inline bool mem_name(const std::string& n, const std::vector<std::string>& l) {
  return std::find(l.begin(), l.end(), n) != l.end();
}

// A base type name or "MIXE".
inline bool is_mixe_base_name(const std::string& n) { return n == "MIXE" || is_value_name(n); }

// Names currently being followed through their rules, innermost last; a name
// met again while it is on this chain is not followed a second time.
class Chain {
 public:
  bool has(const std::string& n) const { return mem_name(n, names_); }
  void push(const std::string& n) { names_.push_back(n); }
  void pop() { names_.pop_back(); }

 private:
  std::vector<std::string> names_;
};

class Chain_entry {
 public:
  Chain_entry(Chain& c, const std::string& n) : c_(c) { c_.push(n); }
  ~Chain_entry() { c_.pop(); }
  Chain_entry(const Chain_entry&) = delete;
  Chain_entry& operator=(const Chain_entry&) = delete;

 private:
  Chain& c_;
};

}  // namespace Scheme_util::sc_detail
