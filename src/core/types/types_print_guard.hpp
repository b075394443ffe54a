// The printers' form of the depth guard: a printing walk ends with
// Stack_overflow when its nesting passes the printer's own limit or when the
// thread's stack is close to its end (Depth_guard's probe), whichever comes
// first.
#pragma once

#include "core/util/depth_guard.hpp"

namespace Types_print_guard {

// Raises Stack_overflow with `what` past `limit` levels or near the end of
// the stack.
inline void check(int depth, int limit, const char* what) { Depth_guard::check(depth, what, limit); }

}  // namespace Types_print_guard
