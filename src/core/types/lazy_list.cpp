// Lists made on first use (see lazy_list.hpp).
#include "core/types/lazy_list.hpp"

#include <atomic>
#include <mutex>

#include "core/types/first_use.hpp"

namespace Types {

namespace {

// Hands out a list that knows its count at once and gets its elements later, through a maker.
// lazy_list wraps both into a node; make() takes that node's turn, runs the maker, checks the
// number of elements, stores them and gives the maker up. A failure ends the turn with made still
// false and the maker in place, so a later call can try again.
First_use_turns turns;

std::atomic<uint64_t> made_count{0};

}  // namespace

void Lazy_list_free::operator()(Lazy_list* m) const noexcept { delete m; }

void Clist_node::make() const {
  if (!turns.take(this, made)) return;
  std::unique_ptr<Lazy_list, Lazy_list_free> done;
  try {
    std::vector<Tabment> elems = maker->make();
    if (static_cast<int64_t>(elems.size()) != l.count) assert_failure("core/types/lazy_list");
    l.elems = std::move(elems);
    // Moved out while the turn is held, so form_sample, which backs off during a turn, finds no
    // null maker; done frees it after the turn has ended.
    done = std::move(maker);
  } catch (...) {
    turns.end(this);
    throw;
  }
  made_count.fetch_add(1, std::memory_order_relaxed);
  made.store(true, std::memory_order_release);
  turns.end(this);
}

std::optional<Tabment> Clist_node::form_sample() const {
  // The maker stays while no reader has taken its turn, and the lock keeps
  // every reader from taking one.
  const std::lock_guard<std::mutex> hold(turns.lock());
  if (made.load(std::memory_order_acquire) || turns.making(this)) return std::nullopt;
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
