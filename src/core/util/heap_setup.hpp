// The allocator settings for large tables. A table is built of many small
// nodes, and a million-row table takes hundreds of megabytes of them. glibc's
// per-thread arenas grow in small steps and fault every 4 KiB page in on its
// first touch; its main arena backed by transparent huge pages builds the
// same table in about a third of the time. glibc takes these settings only
// from its environment when a program starts, so the program starts itself
// again, once, with them added.
#pragma once

namespace Heap_setup {

// Starts the program again from /proc/self/exe with argv and the allocator
// settings added to GLIBC_TUNABLES (settings the user gave there win), unless
// that happened already, the program runs under a sanitizer or valgrind, or
// the start fails; then it returns and the program goes on as it is. Call it
// first in main, before any thread starts or anything is printed.
void restart_with_big_pages(char** argv);

}  // namespace Heap_setup
