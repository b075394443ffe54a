// Lists made on first use (see lazy_list.hpp).
#include "core/types/lazy_list.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

namespace Types {

namespace {

// The readers of one list that make its elements wait on one lock of a
// small table, chosen by the list's address: a list holds no lock of its
// own, as most lists are made at once.
std::mutex& lock_of(const Clist_node* n) {
  static std::array<std::mutex, 64> locks;
  return locks[std::hash<const void*>{}(n) % locks.size()];
}

std::atomic<uint64_t> made_count{0};

}  // namespace

void Lazy_list_free::operator()(Lazy_list* m) const noexcept { delete m; }

void Clist_node::make() const {
  const std::lock_guard<std::mutex> hold(lock_of(this));
  if (made.load(std::memory_order_acquire)) return;
  std::vector<Tabment> elems = maker->make();
  if (static_cast<int64_t>(elems.size()) != l.count) assert_failure("core/types/lazy_list");
  l.elems = std::move(elems);
  maker.reset();
  made_count.fetch_add(1, std::memory_order_relaxed);
  made.store(true, std::memory_order_release);
}

tabc tabc::make_lazy_list(Rc<const Clist_node> n) {
  tabc c;
  c.v_.emplace<2>(std::move(n));
  return c;
}

tabc lazy_list(int64_t count, std::unique_ptr<Lazy_list> maker) {
  if (count < 2 || !maker) assert_failure("core/types/lazy_list");
  return tabc::make_lazy_list(
      Velk::make_rc<const Clist_node>(count, std::unique_ptr<Lazy_list, Lazy_list_free>(maker.release())));
}

uint64_t lazy_lists_made() { return made_count.load(std::memory_order_relaxed); }

}  // namespace Types
