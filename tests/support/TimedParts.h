#pragma once

// A benchmark marks each part it times with a function of its own, named <part>TimedPartBegins and never inlined,
// and ends every part with timedPartEnds: under callgrind (scripts/bench --callgrind) one profile is written per
// timed part, every thread's instructions in it, named by the function that began it.
#define PELVORO_TIMED_PART(part)                                                                                       \
    __attribute__((noinline)) void part##TimedPartBegins()                                                             \
    {                                                                                                                  \
        asm volatile("");                                                                                              \
    }

#define PELVORO_TIMED_PARTS_END                                                                                        \
    __attribute__((noinline)) void timedPartEnds()                                                                     \
    {                                                                                                                  \
        asm volatile("");                                                                                              \
    }
