// How the terminal's process uses memory: the allocator's settings for a long-running program with a few worker
// threads, and handing freed memory back to the system after a big piece of work.
#pragma once

namespace ProcessMemory {

// Sets glibc's allocator up for the terminal; called once at start, before any worker thread runs.
// - One arena for every thread: a worker thread (the reference download, the back-office requests) would otherwise
//   get an arena of its own, and what such a thread frees stays with its arena instead of serving the screens.
// - A fixed threshold above which a block is mapped on its own and unmapped when freed: left to itself glibc raises
//   it after the first big block is freed (a PDF page's 16 MiB buffer raises it to 16 MiB), and from then on big
//   short-lived blocks come from the heap and their pages stay with the process.
void tuneAllocator();

// Hands the pages of freed memory back to the system (glibc's malloc_trim): after a big piece of work whose memory
// is all freed again (a screen closed, the day closed, the reference data downloaded), so that it is not counted
// against the process until it is needed again. Takes a millisecond or so.
void releaseFreed();

} // namespace ProcessMemory
