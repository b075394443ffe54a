// The start again with glibc's allocator settings for large tables: one arena
// for all threads (the main arena, grown by brk) and transparent huge pages
// for what it grows by.
#include "core/util/heap_setup.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VELK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELK_SANITIZED 1
#endif

namespace Heap_setup {

void restart_with_big_pages(char** argv) {
#ifdef VELK_SANITIZED
  (void)argv;
  return;
#else
  // Set in the environment of the second start, so that it does not start again.
  constexpr const char* started_mark = "VELK_HEAP_SET";
  constexpr const char* settings = "glibc.malloc.arena_max=1:glibc.malloc.hugetlb=1";
  if (argv == nullptr || argv[0] == nullptr || std::getenv(started_mark) != nullptr) return;
  // Under valgrind the second start would run outside it.
  if (const char* pre = std::getenv("LD_PRELOAD"); pre != nullptr && std::strstr(pre, "vgpreload") != nullptr)
    return;
  std::string t = settings;
  if (const char* old = std::getenv("GLIBC_TUNABLES"); old != nullptr && *old != '\0') {
    t += ':';
    t += old;  // later entries win
  }
  if (::setenv("GLIBC_TUNABLES", t.c_str(), 1) != 0 || ::setenv(started_mark, "1", 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // The start failed: go on with the heap as it is (the mark stays, so that
  // nothing tries again).
#endif
}

}  // namespace Heap_setup
