// Small builders for schemes, dtds and Tabments in the scheme tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/types.hpp"

#include "../test_builders.hpp"

namespace scheme_test {

using namespace Types;

using test_builders::schemes::A;
using test_builders::schemes::C;
using test_builders::schemes::I;
using test_builders::schemes::T;
inline scheme set(scheme s) { return Coll_s(Set, std::move(s)); }
inline scheme s1(scheme s) { return Coll_s(S1, std::move(s)); }

inline Strint::t big(const std::string& s) { return Strint::strint_of_string(s); }
inline Tabment num(int n) { return El_tab(Int_v(big(std::to_string(n)))); }
inline Tabment txt(const std::string& s) { return El_tab(String_v(s)); }

// Contents of the given elements as they are stored: none, one, or a
// counted list in the given order.
inline tabc contents(std::vector<Tabment> l) {
  if (l.empty()) return Empty_c;
  if (l.size() == 1) return One_c(l.front());
  return List_c(clist{static_cast<int64_t>(l.size()), std::move(l)});
}

// A tree of contents built from elements already in ascending order.
inline tab_tree tree_of(const std::vector<Tabment>& l, size_t lo, size_t hi) {
  return test_builders::balanced_tree(l, lo, hi);
}
inline tabc tree_contents(collsym c, const std::vector<Tabment>& ascending) {
  return Tree_c(ctree{static_cast<int64_t>(ascending.size()), c, tree_of(ascending, 0, ascending.size())});
}

inline Tabment coll(collsym c, scheme s, std::vector<Tabment> l) {
  return Coll_t(c, std::move(s), contents(std::move(l)));
}

// Runs f and returns the text of the Fehler it raises ("" when none).
template <class F>
std::string fehler_of(F&& f) {
  return test_builders::text_of_failure(f, "");
}

}  // namespace scheme_test

namespace scheme_test {

// A debug text of a scheme for failure messages.
inline std::string show(const scheme& s) {
  static const char* syms[] = {"m", "b", "l", "?", "a", "s", "m-", "b-", "l-"};
  switch (s.kind()) {
    case scheme_kind::Empty_s: return "E";
    case scheme_kind::Mixe_s: return "MIXE";
    case scheme_kind::Mix_s: return "MIX";
    case scheme_kind::Inj: return s.inj_name();
    case scheme_kind::Coll_s: return "(" + show(s.coll_elem()) + ")" + syms[static_cast<int>(s.coll_sym())];
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::string r = s.kind() == scheme_kind::Tuple_s ? "[" : "<";
      for (size_t i = 0; i < s.schemes().size(); ++i) r += (i ? "," : "") + show(s.schemes()[i]);
      return r + (s.kind() == scheme_kind::Tuple_s ? "]" : ">");
    }
  }
  return "?";
}

inline std::string show(const std::vector<scheme>& l) {
  std::string r = "{";
  for (size_t i = 0; i < l.size(); ++i) r += (i ? " " : "") + show(l[i]);
  return r + "}";
}

}  // namespace scheme_test

namespace scheme_test {
inline std::string show(const Types::dtd& d) {
  std::string r;
  for (const auto& [n, s] : d) r += n + " ! " + show(s) + "\n";
  return r;
}
}  // namespace scheme_test
