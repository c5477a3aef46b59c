// How the terminal's process hands memory back: after a big piece of work, the pages it freed go back to the system.
#pragma once

namespace ProcessMemory {

// Hands the pages of freed memory back to the system (glibc's malloc_trim, over every thread's arena): after a big
// piece of work whose memory is all freed again (a screen closed, the day closed, the reference data downloaded), so
// that it is not counted against the process until it is needed again. A worker thread (the reference download, the
// back-office requests) allocates from an arena of its own, whose freed pages would otherwise stay with the process.
// Takes a millisecond or so.
//
// The allocator's own settings are left as they are: one arena for every thread and a fixed threshold for mapped
// blocks lowered the shift's peak by about 4 MiB, but the screens then waited on the download's allocations and
// login -> orders screen took half as long again.
void releaseFreed();

} // namespace ProcessMemory
