// Intrusive reference counting for the immutable nodes of the Tabment model.
// A node derives from Rc_base; an Rc<T> handle shares it. Nodes never change
// after construction, so handles may be copied between threads freely (the
// one exception, a node grown in place by its only owner, is
// core/types/grow_in_place.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace Velk {

struct Rc_base {
  mutable std::atomic<uint32_t> rc_{0};
  Rc_base() = default;
  Rc_base(const Rc_base&) : rc_(0) {}
  Rc_base& operator=(const Rc_base&) { return *this; }
};

template <class T>
class Rc {
 public:
  Rc() noexcept = default;
  Rc(std::nullptr_t) noexcept {}
  explicit Rc(T* p) noexcept : p_(p) { retain(); }
  Rc(const Rc& o) noexcept : p_(o.p_) { retain(); }
  Rc(Rc&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  Rc(const Rc<U>& o) noexcept : p_(o.get()) { retain(); }
  ~Rc() { drop(p_); }

  // Both assignments take the new pointer before letting go of the old
  // node: the source may live inside that node (s = s.child()).
  Rc& operator=(const Rc& o) noexcept {
    T* const np = o.p_;
    if (np != p_) {
      if (np) np->rc_.fetch_add(1, std::memory_order_relaxed);
      T* const old = p_;
      p_ = np;
      drop(old);
    }
    return *this;
  }
  Rc& operator=(Rc&& o) noexcept {
    if (this != &o) {
      T* const np = o.p_;
      o.p_ = nullptr;
      T* const old = p_;
      p_ = np;
      drop(old);
    }
    return *this;
  }

  // A handle that takes over a reference its caller has already counted.
  static Rc adopt(T* p) noexcept {
    Rc r;
    r.p_ = p;
    return r;
  }

  // The node, whose reference the caller now holds; the handle is left
  // empty.
  T* release() noexcept {
    T* const p = p_;
    p_ = nullptr;
    return p;
  }

  T* get() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  friend bool operator==(const Rc& a, const Rc& b) noexcept { return a.p_ == b.p_; }

 private:
  void retain() const noexcept {
    if (p_) p_->rc_.fetch_add(1, std::memory_order_relaxed);
  }
  static void drop(T* p) noexcept {
    if (p && p->rc_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p;
  }
  T* p_ = nullptr;
};

template <class T, class... A>
Rc<T> make_rc(A&&... a) {
  return Rc<T>(new T(std::forward<A>(a)...));
}

}  // namespace Velk
