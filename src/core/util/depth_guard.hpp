// The one bound on recursive walks over outside data (Tabments, schemes,
// dtds, XML, JSON, program text): a walk counts the levels it descends and
// ends with Stack_overflow past a depth limit, or earlier when the calling
// thread's stack is nearly used up, whichever comes first. Frames differ in
// size between builds and threads differ in their stack sizes, so the limit
// alone cannot keep a walk inside its stack; the probe does.
//
// Invariants: the limit is max_depth unless a walk names another one (a few
// walks keep their own, smaller or stack-sized, bound); the probe keeps
// stack_reserve bytes free at the end of every thread's stack; a Level that
// raises leaves the count as it found it.
#pragma once

#include <cstddef>

namespace Depth_guard {

// Levels a walk over outside data may descend.
inline constexpr int max_depth = 10000;

// True when the calling frame lies within the reserve at the end of the
// calling thread's stack (never when the stack's bounds are unknown).
bool stack_nearly_full();

// One level per 4 KiB of the calling thread's stack, between 500 and
// 100000: the bound of walks whose depth should grow with the stack (a
// worker's large stack allows deep data, a small one stays safe).
int stack_sized_limit();

// Raises Velk::Stack_overflow with the text `what`.
[[noreturn]] void overflow(const char* what);

// Past `limit` levels, or near the end of the stack.
inline bool too_deep(int depth, int limit = max_depth) {
  return depth > limit || stack_nearly_full();
}

// Raises Stack_overflow with `what` when too_deep.
inline void check(int depth, const char* what, int limit = max_depth) {
  if (too_deep(depth, limit)) overflow(what);
}

// Counts one level of a walk on `depth` for as long as it lives; the level
// is checked on entry, and a level that raises is not counted.
class Level {
 public:
  Level(int& depth, const char* what, int limit = max_depth) : depth_(depth) {
    if (too_deep(++depth_, limit)) {
      --depth_;
      overflow(what);
    }
  }
  ~Level() { --depth_; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

 private:
  int& depth_;
};

}  // namespace Depth_guard
