// The stack probe of the depth guard: each thread finds its stack's bounds
// once (pthread_getattr_np) and keeps the lowest address a walk may reach.
//
// Invariants: the stack grows downwards; a thread whose bounds are unknown
// is never refused by the probe, only by the depth limits.
#include "core/util/depth_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

#include "core/util/base/exn.hpp"

namespace Depth_guard {

namespace {

struct Stack {
  std::uintptr_t floor = 0;  // lowest frame address allowed; 0 when unknown
  std::size_t size = 0;      // the stack's size; 0 when unknown
};

// Room kept free at the end of the stack for unwinding and for the calls a
// walk makes between two checks: a quarter of a small stack, 1 MiB of a
// larger one.
std::size_t reserve_of(std::size_t size) {
  return std::min<std::size_t>(size / 4, std::size_t{1} << 20);
}

Stack find_stack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return {};
  void* addr = nullptr;
  std::size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || addr == nullptr) return {};
  return {reinterpret_cast<std::uintptr_t>(addr) + reserve_of(size), size};
}

const Stack& this_stack() {
  thread_local const Stack s = find_stack();
  return s;
}

}  // namespace

bool stack_nearly_full() {
  const std::uintptr_t floor = this_stack().floor;
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return floor != 0 && here < floor;
}

int stack_sized_limit() {
  const std::size_t size = this_stack().size != 0 ? this_stack().size : std::size_t{8} << 20;
  return static_cast<int>(std::clamp<std::size_t>(size / 4096, 500, 100000));
}

void overflow(const char* what) { throw Velk::Stack_overflow(what); }

}  // namespace Depth_guard
