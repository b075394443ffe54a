// Sets and bags made on first use (see lazy_tree.hpp).
#include "core/types/lazy_tree.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/types/first_use.hpp"
#include "core/types/tab_tree.hpp"

namespace Types {

namespace {

// The trees' turns; the lock also guards the maker's handle, which a
// walker copies while the tree is unmade.
First_use_turns turns;

std::atomic<uint64_t> made_count{0};

// The elements made in runs of this many while the tree is built.
constexpr int64_t making_run = 4096;

}  // namespace

// Builds the tree from elements pulled one at a time through next, which refills run from the
// maker, so at most one run waits outside the tree.
void Ctree_node::make() const {
  if (!turns.take(this, made)) return;
  try {
    std::shared_ptr<const Lazy_tree> m;
    {
      const std::lock_guard<std::mutex> hold(turns.lock());
      m = maker;
    }
    std::vector<Tabment> run;
    int64_t from = 0;
    std::size_t at = 0;
    const auto next = [&]() -> Tabment {
      if (at == run.size()) {
        // With a count of 10000 the runs asked for are 4096, 4096 and 1808; from advances by what
        // came back, so a shorter run is continued where it stopped.
        run = m->make(from, std::min(making_run, t.count - from));
        if (run.empty()) assert_failure("core/types/lazy_tree");
        from += static_cast<int64_t>(run.size());
        at = 0;
      }
      return std::move(run[at++]);
    };
    t.tree = Tab_tree::ascending_tree_made(static_cast<std::size_t>(t.count), next);
  } catch (...) {
    // made is still false and the maker still held, so a later reader can build the tree from the
    // start.
    t.tree = nullptr;
    turns.end(this);
    throw;
  }
  made_count.fetch_add(1, std::memory_order_relaxed);
  // Set before the maker is given up: a walker that reads false under the lock still finds a maker
  // to copy.
  made.store(true, std::memory_order_release);
  // Declared outside the lambda so that only the handle moves there; the maker itself is freed on
  // return, or later by a walker still holding a copy.
  std::shared_ptr<const Lazy_tree> done;
  turns.end_with(this, [&] { done = std::move(maker); });
}

const ctree& tabc::lazy_tree_made() const {
  const Ctree_node& n = *std::get<4>(v_);
  // The acquire pairs with the release in make(), so a reader that sees true also sees the
  // finished tree.
  if (!n.made.load(std::memory_order_acquire)) n.make();
  return n.t;
}

int64_t tabc::tree_count() const {
  if (const ctree* t = std::get_if<3>(&v_)) return t->count;
  return std::get<4>(v_)->t.count;
}

collsym tabc::tree_sym() const {
  if (const ctree* t = std::get_if<3>(&v_)) return t->cs;
  return std::get<4>(v_)->t.cs;
}

bool tabc::tree_unmade() const {
  const auto* n = std::get_if<4>(&v_);
  return n != nullptr && !(*n)->made.load(std::memory_order_acquire);
}

// An unmade tree is walked straight from the maker and stays unmade; otherwise the tree is cut
// into runs, 10 elements with n = 4 giving 4, 4 and 2. f is called without the lock, and must not
// keep the reference, since the vector is cleared or dropped afterwards.
void tabc::tree_runs_by(std::size_t n, void (*f)(void*, const std::vector<Tabment>&), void* g) const {
  if (n == 0) assert_failure("core/types/lazy_tree");
  std::shared_ptr<const Lazy_tree> m;
  if (const auto* lazy = std::get_if<4>(&v_)) {
    const Ctree_node& node = **lazy;
    const std::lock_guard<std::mutex> hold(turns.lock());
    if (!node.made.load(std::memory_order_acquire)) m = node.maker;
  }
  if (m) {
    const int64_t count = std::get<4>(v_)->t.count;
    for (int64_t from = 0; from < count;) {
      const std::vector<Tabment> run = m->make(from, std::min(static_cast<int64_t>(n), count - from));
      if (run.empty()) assert_failure("core/types/lazy_tree");
      from += static_cast<int64_t>(run.size());
      f(g, run);
    }
    return;
  }
  std::vector<Tabment> run;
  run.reserve(n);
  Tab_tree::iter(
      [&](const Tabment& e) {
        run.push_back(e);
        if (run.size() == n) {
          f(g, run);
          run.clear();
        }
      },
      tree().tree);
  if (!run.empty()) f(g, run);
}

std::optional<Tabment> tabc::lazy_tree_first() const {
  std::shared_ptr<const Lazy_tree> m;
  if (const auto* lazy = std::get_if<4>(&v_)) {
    const std::lock_guard<std::mutex> hold(turns.lock());
    if (!(*lazy)->made.load(std::memory_order_acquire)) m = (*lazy)->maker;
  }
  // Empty for a tree already made or held directly, not only for missing elements.
  if (!m) return std::nullopt;
  std::vector<Tabment> one = m->make(0, 1);
  if (one.size() != 1) assert_failure("core/types/lazy_tree");
  return std::move(one[0]);
}

tabc tabc::make_lazy_tree(Rc<const Ctree_node> n) {
  tabc c;
  c.v_.emplace<4>(std::move(n));
  return c;
}

tabc lazy_tree(int64_t count, collsym cs, std::shared_ptr<const Lazy_tree> maker) {
  if (count < 2 || !maker || (cs != Set && cs != Bag)) assert_failure("core/types/lazy_tree");
  return tabc::make_lazy_tree(Velk::make_rc<const Ctree_node>(count, cs, std::move(maker)));
}

uint64_t lazy_trees_made() { return made_count.load(std::memory_order_relaxed); }

}  // namespace Types
