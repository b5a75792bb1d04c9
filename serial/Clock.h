// Millisecond clock of the driver: monotonic, wrapping at 32 bits like a tick counter.
#pragma once

#include <cstdint>

namespace kvarn {

uint32_t TickMs();

// Elapsed milliseconds between two clock readings, correct across the 32-bit wrap.
inline uint32_t ElapsedMs(uint32_t from, uint32_t to) {
    return to - from;
}

void SleepMs(uint32_t ms);

}  // namespace kvarn
