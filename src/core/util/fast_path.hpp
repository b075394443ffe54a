// The one shape of a fast path: a way to an answer that holds for one common
// form of the operands (mostly collections of rows of single values, the
// form the table readers give) and spares the general walk's work on it.
//
// A fast path is two steps and a way out:
//  - the plan looks at the schemes (and at what a collection's builder knows
//    of its contents, or at its first row), never at every row; it holds
//    what the pass needs (the columns, their places, the kinds of their
//    values), or it is nothing: the path does not apply;
//  - the pass goes over the rows with the plan and builds the answer, or it
//    is nothing: a row does not fit the plan, and the path gives up;
//  - where either step gives up, the general walk answers, and its answer is
//    the same: a pass that gives up leaves nothing the walk could see (what
//    it took it gives back, the console lines it wrote are dropped), so
//    giving up only costs the time spent.
// Differential tests run the path and the walk on the same operands, the
// forms the plan refuses and the rows the pass gives up on included, and
// compare the answers to the shape of the result.
//
// Every fast path has its id in the list of fast ways (fast_ways.hpp), and
// runs only while its id is on; with it off the general walk answers.
//
// A fast path therefore reads as its plan and its pass:
//   std::optional<join_plan> plan_join(a, b);                    // schemes only
//   std::optional<Tabment> pass_join(join_plan&, a, b);           // the rows
//   return Fast_path::run(Fast_ways::way::join_rows, [&] { return plan_join(a, b); },
//                         [&](join_plan& p) { return pass_join(p, a, b); });
// and its caller, which holds the general walk:
//   return Fast_path::or_walk(join_rows(a, b), [&] { return walk(a, b); });
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"

namespace Fast_path {

// What a plan or a pass answers where the path does not apply or gives up.
inline constexpr std::nullopt_t give_up = std::nullopt;

// The pass over the plan where the way is on and the plan (made by the
// planner) is there; the pass may still give up. Nothing where the way is
// off or the plan refused.
template <class Planner, class Pass>
auto run(Fast_ways::way w, Planner&& planner, Pass&& pass)
    -> std::invoke_result_t<Pass&, typename std::invoke_result_t<Planner&>::value_type&> {
  if (!Fast_ways::on(w)) return give_up;
  auto plan = planner();
  if (!plan) return give_up;
  // The console lines of a pass that gives up are the general walk's to
  // write: it writes them itself. Those of a pass that answers, or whose
  // failure is the answer, come out as written.
  Trace::Held written;
  std::invoke_result_t<Pass&, typename std::invoke_result_t<Planner&>::value_type&> r;
  try {
    const Trace::Hold hold(written);
    r = pass(*plan);
  } catch (...) {
    written.pass_on();
    throw;
  }
  if (r) written.pass_on();
  return r;
}

// The fast path's answer, or the general walk's where the path gave up.
template <class T, class Walk>
T or_walk(std::optional<T> fast, Walk&& walk) {
  if (fast) return std::move(*fast);
  return std::forward<Walk>(walk)();
}

}  // namespace Fast_path
