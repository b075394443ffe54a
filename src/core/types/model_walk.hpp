// The depth count of the recursive walks over schemes, dtds and Tabments
// that come from outside (files, programs): the scheme functions, scheme
// equality and the Tabment comparisons all count on one count per thread,
// so a walk that passes from one into another keeps counting.
#pragma once

#include <string>

#include "core/util/base/exn.hpp"
#include "core/util/depth_guard.hpp"

namespace Types_util::model_walk {

// This thread's nesting of model walks.
inline int& depth_cell() {
  thread_local int depth = 0;
  return depth;
}

// One level of a model walk: past the one depth limit the walk ends with
// Stack_overflow "Stackoverflow", near the end of the stack with
// Stack_overflow "scheme walk".
class Depth_guard {
 public:
  Depth_guard() {
    const int d = ++depth_cell();
    if (d > ::Depth_guard::max_depth) {
      --depth_cell();
      ::Depth_guard::overflow("Stackoverflow");
    }
    if (::Depth_guard::stack_nearly_full()) {
      --depth_cell();
      ::Depth_guard::overflow("scheme walk");
    }
  }
  ~Depth_guard() { --depth_cell(); }
  Depth_guard(const Depth_guard&) = delete;
  Depth_guard& operator=(const Depth_guard&) = delete;
};

// Fehler with the text.
[[noreturn]] inline void fail(const std::string& text) { throw Velk::Fehler(text); }

}  // namespace Types_util::model_walk
