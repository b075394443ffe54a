// Pieces that many unit tests share: catching the failure a call raises as
// a text, running a deep walk on a worker-sized stack, the names of the
// collection symbols, and collection contents in tree form.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/types/types.hpp"
#include "core/util/worker_stack.hpp"

namespace test_builders {

// ------------------------------------------------------------- failures

// The text of the failure of kind E that f raises, or none when f returns.
template <class E = Velk::Fehler, class F>
std::string text_of_failure(F&& f, const std::string& none) {
  try {
    f();
  } catch (const E& e) {
    return e.text();
  }
  return none;
}

// As text_of_failure, with whatever f writes on standard output swallowed.
template <class E = Velk::Fehler, class F>
std::string quiet_text_of_failure(F&& f, const std::string& none = "no failure") {
  testing::internal::CaptureStdout();
  std::string r = none;
  try {
    f();
  } catch (const E& e) {
    r = e.text();
  }
  testing::internal::GetCapturedStdout();
  return r;
}

// The failure f raises as "kind: text", standard output swallowed; "no
// failure" when f returns.
template <class F>
std::string quiet_kind_and_text_of_failure(F&& f) {
  testing::internal::CaptureStdout();
  std::string r = "no failure";
  try {
    f();
  } catch (const Velk::Exn& e) {
    r = std::string(e.identity()) + ": " + e.text();
  }
  testing::internal::GetCapturedStdout();
  return r;
}

// ----------------------------------------------------------- deep walks

// Runs f on a thread with the large stack the server's workers have, so that
// walks near the depth limit behave as they do there, also in sanitised
// builds whose frames are larger. A failure of f is raised again here.
using Util::on_worker_stack;

// -------------------------------------------------------------- schemes

// Short builders for the schemes a test writes out: a name, a tuple, an
// alternative, a collection, a set and a single-element collection.
namespace schemes {
inline Types::scheme I(const std::string& n) { return Types::Inj(n); }
inline Types::scheme T(std::vector<Types::scheme> l) { return Types::Tuple_s(std::move(l)); }
inline Types::scheme A(std::vector<Types::scheme> l) { return Types::Alternate_s(std::move(l)); }
inline Types::scheme C(Types::collsym c, Types::scheme e) { return Types::Coll_s(c, std::move(e)); }
inline Types::scheme M(Types::scheme e) { return Types::Coll_s(Types::Set, std::move(e)); }
inline Types::scheme Q(Types::scheme e) { return Types::Coll_s(Types::S1, std::move(e)); }
}  // namespace schemes

// ------------------------------------------------ collections and trees

// The name of a collection symbol as the constructor is called.
inline const char* sym_text(Types::collsym c) {
  static const char* const names[] = {"Set",    "Bag",       "List",      "S1",        "Any",
                                      "AnySet", "Set_minus", "Bag_minus", "List_minus"};
  return names[static_cast<int>(c)];
}

// A short text of a scheme: E, MIXE, MIX, a name, a collection as its
// symbol and element (Set(ZAHL)), a tuple as [a; b], an alternative as
// <a | b>.
inline std::string scheme_text(const Types::scheme& s) {
  using Types::scheme_kind;
  switch (s.kind()) {
    case scheme_kind::Empty_s: return "E";
    case scheme_kind::Mixe_s: return "MIXE";
    case scheme_kind::Mix_s: return "MIX";
    case scheme_kind::Inj: return s.inj_name();
    case scheme_kind::Coll_s:
      return std::string(sym_text(s.coll_sym())) + "(" + scheme_text(s.coll_elem()) + ")";
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      const bool tup = s.kind() == scheme_kind::Tuple_s;
      std::string r = tup ? "[" : "<";
      for (std::size_t i = 0; i < s.schemes().size(); ++i) {
        if (i > 0) r += tup ? "; " : " | ";
        r += scheme_text(s.schemes()[i]);
      }
      return r + (tup ? "]" : ">");
    }
  }
  return "?";
}

// A balanced tree of l[lo, hi) whose in-order walk gives l in that order.
inline Types::tab_tree balanced_tree(const std::vector<Types::Tabment>& l, std::size_t lo,
                                     std::size_t hi) {
  if (lo >= hi) return Types::tab_tree{};
  const std::size_t mid = lo + (hi - lo) / 2;
  Types::tab_tree left = balanced_tree(l, lo, mid);
  Types::tab_tree right = balanced_tree(l, mid + 1, hi);
  const int h = 1 + std::max(left ? left->height : 0, right ? right->height : 0);
  return Velk::make_rc<const Types::tree_detail::Node>(left, l[mid], right, h);
}

}  // namespace test_builders
