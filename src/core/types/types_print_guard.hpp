// Guards for the printers' recursive walks: a walk ends with Stack_overflow
// when its nesting passes a fixed limit or when the thread's stack is close
// to its end, whichever comes first (frames are larger in instrumented
// builds, and threads differ in their stack sizes).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "core/types/exn.hpp"

namespace Types_print_guard {

// The lowest address of the calling thread's stack; 0 when unknown.
inline std::uintptr_t stack_low_end() {
  thread_local const std::uintptr_t low = [] {
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t{0};
    if (pthread_attr_getstack(&attr, &addr, &size) != 0) addr = nullptr;
    pthread_attr_destroy(&attr);
    return reinterpret_cast<std::uintptr_t>(addr);
  }();
  return low;
}

// Room kept free below the deepest printing frame.
inline constexpr std::uintptr_t stack_reserve = 256 * 1024;

// Raises Stack_overflow with `what` past `limit` levels or near the end of
// the stack.
inline void check(int depth, int limit, const char* what) {
  if (depth > limit) throw Velk::Stack_overflow(what);
  const std::uintptr_t low = stack_low_end();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (low != 0 && here < low + stack_reserve) throw Velk::Stack_overflow(what);
}

}  // namespace Types_print_guard
