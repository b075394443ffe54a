// Lists made on first use (see lazy_list.hpp).
#include "core/types/lazy_list.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

namespace Types {

namespace {

// The lists being made, each by one reader: the others wait until it is
// made or its reader gives up. No lock is held while a maker runs, so a
// maker may read another list made on first use (its elements are those
// of a list made before it, never of one made after).
std::mutex making_lock;
std::condition_variable making_done;
std::unordered_set<const Clist_node*> making;

std::atomic<uint64_t> made_count{0};

// This reader's turn to make n; false where n is made already.
bool take_turn(const Clist_node* n) {
  std::unique_lock<std::mutex> hold(making_lock);
  for (;;) {
    if (n->made.load(std::memory_order_acquire)) return false;
    if (making.insert(n).second) return true;
    making_done.wait(hold);
  }
}

void end_turn(const Clist_node* n) {
  {
    const std::lock_guard<std::mutex> hold(making_lock);
    making.erase(n);
  }
  making_done.notify_all();
}

}  // namespace

void Lazy_list_free::operator()(Lazy_list* m) const noexcept { delete m; }

void Clist_node::make() const {
  if (!take_turn(this)) return;
  std::unique_ptr<Lazy_list, Lazy_list_free> done;
  try {
    std::vector<Tabment> elems = maker->make();
    if (static_cast<int64_t>(elems.size()) != l.count) assert_failure("core/types/lazy_list");
    l.elems = std::move(elems);
    done = std::move(maker);
  } catch (...) {
    end_turn(this);
    throw;
  }
  made_count.fetch_add(1, std::memory_order_relaxed);
  made.store(true, std::memory_order_release);
  end_turn(this);
}

std::optional<Tabment> Clist_node::form_sample() const {
  // The maker stays while no reader has taken its turn, and the lock keeps
  // every reader from taking one.
  const std::lock_guard<std::mutex> hold(making_lock);
  if (made.load(std::memory_order_acquire) || making.contains(this)) return std::nullopt;
  return maker->form_sample();
}

std::optional<Tabment> tabc::list_form_sample() const {
  if (kind() != tabc_kind::List_c) return std::nullopt;
  return std::get<2>(v_)->form_sample();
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
