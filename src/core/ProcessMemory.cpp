/*
 * On glibc, hands freed heap pages back to the system; elsewhere does nothing.
 */
#include "core/ProcessMemory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace ProcessMemory {

void releaseFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace ProcessMemory
