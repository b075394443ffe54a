// Pieces that many unit tests share: catching the failure a call raises as
// a text, running a deep walk on a worker-sized stack, the general way of a
// call (every fast way off), the names of the collection symbols, and
// collection contents in tree form.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"
#include "core/util/worker_stack.hpp"

namespace test_builders {

// ------------------------------------------------------------- failures
//
// The one way a test checks a failure: it states the whole failure, its
// kind where that matters and its exact text. A failure of another kind
// than the one named is not caught and fails the test.

// What `as` makes of the failure of kind E that f raises, or none when f
// returns.
template <class E, class F, class G, class R>
R failure_as(F&& f, G&& as, R none) {
  try {
    f();
  } catch (const E& e) {
    return as(e);
  }
  return none;
}

// What f returns, or what `as` makes of the failure of kind E it raises.
template <class E, class F, class G>
auto result_or(F&& f, G&& as) -> decltype(f()) {
  try {
    return f();
  } catch (const E& e) {
    return as(e);
  }
}

// What f returns, or nothing when it raises a failure of kind E: for walks
// over many inputs that pass over the ones a step refuses.
template <class E, class F>
auto optional_result(F&& f) -> std::optional<std::decay_t<decltype(f())>> {
  using R = std::optional<std::decay_t<decltype(f())>>;
  return result_or<E>([&]() -> R { return f(); }, [](const E&) -> R { return std::nullopt; });
}

// A failure as "kind: text" (the kind's identity, e.g. "Types.Fehler").
inline std::string kind_and_text(const Velk::Exn& e) { return std::string(e.identity()) + ": " + e.text(); }

// The text of the failure of kind E that f raises, or none when f returns.
// E may also be a standard exception (its what()).
template <class E = Velk::Fehler, class F>
std::string text_of_failure(F&& f, const std::string& none = "no failure") {
  return failure_as<E>(
      f,
      [](const E& e) -> std::string {
        if constexpr (requires { e.text(); }) {
          return e.text();
        } else {
          return e.what();
        }
      },
      none);
}

// The failure f raises as "kind: text", or "no failure" when f returns.
template <class F>
std::string kind_and_text_of_failure(F&& f) {
  return failure_as<Velk::Exn>(f, kind_and_text, std::string("no failure"));
}

// The text f returns, or the failure it raises as "kind: text".
template <class F>
std::string result_or_failure(F&& f) {
  return result_or<Velk::Exn>(f, kind_and_text);
}

// The source an internal assertion names, as its text starts ("\"file\"");
// the line and column that follow move with every edit of that file.
template <class F>
std::string assert_source(F&& f) {
  return failure_as<Velk::Assert_failure>(
      f, [](const Velk::Assert_failure& e) { return e.text().substr(0, e.text().find(", line ")); },
      std::string("no failure"));
}

// As text_of_failure, with whatever f writes on standard output swallowed.
template <class E = Velk::Fehler, class F>
std::string quiet_text_of_failure(F&& f, const std::string& none = "no failure") {
  testing::internal::CaptureStdout();
  std::string r = none;
  try {
    r = text_of_failure<E>(f, none);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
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
    r = kind_and_text_of_failure(f);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  testing::internal::GetCapturedStdout();
  return r;
}

// What f returns, with whatever it writes on standard output (trace lines
// included) swallowed; a failure of f passes on to the caller.
template <class F>
decltype(auto) quietly(F&& f) {
  struct Swallow {
    Swallow() {
      Trace::flush();
      testing::internal::CaptureStdout();
    }
    ~Swallow() {
      Trace::flush();
      testing::internal::GetCapturedStdout();
    }
    Swallow(const Swallow&) = delete;
    Swallow& operator=(const Swallow&) = delete;
  } swallow;
  return f();
}

// What f gives by the general code alone: every fast way off while it runs
// (or only the ways named). A differential test compares it with f's
// answer with the ways on.
template <class F>
decltype(auto) general_way(F&& f) {
  const Fast_ways::switched_off off;
  return f();
}
template <class F>
decltype(auto) without_ways(std::initializer_list<Fast_ways::way> ways, F&& f) {
  const Fast_ways::switched_off off(ways);
  return f();
}

// The text of a failure together with the console lines written before it.
struct Printed_failure {
  std::string failure;
  std::string printed;
  bool operator==(const Printed_failure&) const = default;
};
inline void PrintTo(const Printed_failure& p, std::ostream* os) {
  *os << "failure \"" << p.failure << "\", printed \"" << p.printed << "\"";
}

// The text of the failure of kind E that f raises ("no failure" when f
// returns) and what it writes on standard output, trace lines included.
template <class E = Velk::Fehler, class F>
Printed_failure printed_failure(F&& f) {
  Trace::flush();
  testing::internal::CaptureStdout();
  Printed_failure r;
  try {
    r.failure = text_of_failure<E>(f);
  } catch (...) {
    Trace::flush();
    testing::internal::GetCapturedStdout();
    throw;
  }
  Trace::flush();
  r.printed = testing::internal::GetCapturedStdout();
  return r;
}

// ----------------------------------------------------------- deep walks

// Runs f on a thread with the large stack the server's workers have, so that
// walks near the depth limit behave as they do there, also in sanitised
// builds whose frames are larger. A failure of f is raised again here.
using Util::on_worker_stack;

// Runs f on a thread with a stack of the given size and waits for it; a
// failure of f is raised again here. Walks meant to stop short of the end of
// a small stack are tried on one.
using Util::on_stack;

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
