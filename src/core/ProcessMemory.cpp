#include "core/ProcessMemory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace ProcessMemory {

namespace {

// Blocks of this size and more are mapped on their own (glibc's starting value, kept fixed).
constexpr int MmapThreshold = 128 * 1024;
// Free memory at the top of the heap beyond this is returned at once.
constexpr int TrimThreshold = 256 * 1024;

} // namespace

void tuneAllocator()
{
#if defined(M_ARENA_MAX)
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, MmapThreshold);
    mallopt(M_TRIM_THRESHOLD, TrimThreshold);
#endif
}

void releaseFreed()
{
#if defined(M_ARENA_MAX)
    malloc_trim(0);
#endif
}

} // namespace ProcessMemory
