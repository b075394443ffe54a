// The heap behind operator new. The run limits replace the global operator
// new and delete (run_limits.cpp) and take every block from malloc; the
// program is linked with jemalloc, whose malloc serves the runs of all
// workers side by side: every thread allocates from an arena of its own
// (four per core), small blocks come from a cache per thread, and freed
// pages are given back to the system a few seconds after their last use, at
// once after a large run. Its settings are fixed when the program is linked
// (malloc_conf in heap_setup.cpp); nothing is read from the environment and
// the program never starts itself again for them.
//
// A build with a sanitizer keeps the sanitizer's own allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Heap_setup {

// The heap settings that took effect, as the start line shows them, e.g.
// "Heap: jemalloc 5.3.0, 32 arenas, thread caches on, transparent huge
// pages default, unused pages given back after 10000 ms".
std::string settings_line();

// The bytes of the process in memory (its resident set, as the system
// counts it); -1 where the system does not say, and in sanitizer builds.
int64_t resident_bytes();

// Hands the pages the heap keeps but no longer uses back to the system, in
// every arena.
void give_back();
// The same for the calling thread's own arena and cache only: what a run
// freed on its worker, without touching the arenas of runs beside it.
void give_back_own();

// Maps the pages inside [p, p + bytes) now, in one call, where the system
// can (blocks under 64 KiB are left alone): a block that is about to be
// written whole otherwise takes one page fault per page, and on a virtual
// machine each fault costs several times what mapping the page does.
void map_now(void* p, std::size_t bytes);

}  // namespace Heap_setup
