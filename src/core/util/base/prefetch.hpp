// Asking the processor early for memory a walk will read soon: the nodes of
// rows ahead, the slot of a key in an index. The request never faults, so
// any address will do, null among them.
#pragma once

namespace Velk {

inline void prefetch(const void* p) {
#if defined(__x86_64__)
  // GCC 12 drops __builtin_prefetch from some inlined code (a prefetch under
  // a condition on a member, for one); an asm statement it keeps.
  asm volatile("prefetcht0 (%0)" : : "r"(p));
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace Velk
