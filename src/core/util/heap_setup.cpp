// The heap's settings: jemalloc's configuration at link time, the start
// line that tells what took effect, and the give-back of unused pages.
//
// Measured against the settings of earlier builds (glibc's malloc with one
// arena for all threads and transparent huge pages, set by starting the
// program again), on a machine that others used too: a million-row read or
// gib takes as long at best and about 40% less in the median (huge pages
// made runs wait while the kernel compacted memory), with a lower peak; eight
// such runs through the server at once take as long as eight processes,
// where the one arena made them wait for each other (ten times as long).
#include "core/util/heap_setup.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>

#ifdef VELK_HEAP_JEMALLOC
#include <jemalloc/jemalloc.h>

// Read by jemalloc when it starts, before the first allocation. Arenas are
// given out to threads in turn (four per core), so the workers rarely share
// one; unused pages go back to the system after ten seconds (and at once
// when a large run has ended: give_back); no helper thread of its own.
// Transparent huge pages are left as the system sets them: asked for on a
// busy machine, they made runs wait while the kernel compacted memory.
extern "C" {
// NOLINTNEXTLINE: the name and type are jemalloc's.
const char* malloc_conf = "background_thread:false,dirty_decay_ms:10000,muzzy_decay_ms:0";
}
#endif

namespace Heap_setup {

int64_t resident_bytes() {
#ifndef VELK_HEAP_JEMALLOC
  // Under a sanitizer the resident set holds its shadow memory, many times
  // the heap's: no measure of what runs hold.
  return -1;
#endif
  // The second number of statm is the resident set in pages; the file stays
  // open, so a reading is one system call.
  static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  static const long page = ::sysconf(_SC_PAGESIZE);
  char buf[128];
  if (fd < 0) return -1;
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return -1;
  buf[n] = '\0';
  long long size = 0;
  long long resident = 0;
  if (std::sscanf(buf, "%lld %lld", &size, &resident) != 2) return -1;
  return static_cast<int64_t>(resident) * page;
}

void map_now(void* p, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // A system without the call maps the pages on first use, as before.
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (bytes < 16 * page) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

#ifdef VELK_HEAP_JEMALLOC

namespace {

template <class T>
bool read(const char* name, T& out) {
  std::size_t size = sizeof out;
  return mallctl(name, &out, &size, nullptr, 0) == 0;
}

// "5.3.0-0-g54eaed1..." shown as "5.3.0".
std::string short_version(const char* v) {
  std::string s = v;
  const std::size_t dash = s.find('-');
  return dash == std::string::npos ? s : s.substr(0, dash);
}

}  // namespace

std::string settings_line() {
  const char* version = "?";
  unsigned arenas = 0;
  bool tcache = false;
  const char* thp = "?";
  ssize_t dirty_ms = -1;
  read("version", version);
  read("opt.narenas", arenas);
  read("opt.tcache", tcache);
  read("opt.thp", thp);
  read("opt.dirty_decay_ms", dirty_ms);
  return "Heap: jemalloc " + short_version(version) + ", " + std::to_string(arenas) + " arenas, thread caches " +
         (tcache ? "on" : "off") + ", transparent huge pages " + thp + ", unused pages given back after " +
         std::to_string(dirty_ms) + " ms";
}

void give_back() {
  // Every arena at once (MALLCTL_ARENAS_ALL): the pages of freed blocks go
  // back to the system now rather than after the decay time.
  static const char* const purge_all = "arena.4096.purge";
  static_assert(MALLCTL_ARENAS_ALL == 4096);
  mallctl(purge_all, nullptr, nullptr, nullptr, 0);
}

void give_back_own() {
  unsigned arena = 0;
  if (!read("thread.arena", arena)) return;
  mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
  char name[40];
  std::snprintf(name, sizeof name, "arena.%u.purge", arena);
  mallctl(name, nullptr, nullptr, nullptr, 0);
}

#else

std::string settings_line() { return "Heap: the allocator of the sanitizer's runtime"; }

void give_back() { ::malloc_trim(0); }

void give_back_own() { ::malloc_trim(0); }

#endif

}  // namespace Heap_setup
