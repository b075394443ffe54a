// Work on a thread with the stack a server worker has: program runs recurse
// deeply over their data, and tools and tests that run them outside the
// server give them the same room.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <utility>
#include <stdexcept>

namespace Util {

inline constexpr std::size_t worker_stack_bytes = std::size_t{256} << 20;

// Runs f on a thread with a stack of the given size and waits for it. A
// failure of f is raised again here; std::runtime_error when no thread can
// be started.
template <class F>
void on_stack(std::size_t bytes, F f) {
  struct Ctx {
    F* f;
    std::exception_ptr err;
  } ctx{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t th;
  const auto run = [](void* p) -> void* {
    auto* c = static_cast<Ctx*>(p);
    try {
      (*c->f)();
    } catch (...) {
      c->err = std::current_exception();
    }
    return nullptr;
  };
  const int rc = pthread_create(&th, &attr, run, &ctx);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("no thread could be started");
  pthread_join(th, nullptr);
  if (ctx.err) std::rethrow_exception(ctx.err);
}

// Runs f on a thread with a worker's stack and waits for it.
template <class F>
void on_worker_stack(F f) {
  on_stack(worker_stack_bytes, std::move(f));
}

}  // namespace Util
