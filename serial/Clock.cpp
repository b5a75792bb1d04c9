#include "serial/Clock.h"

#include <chrono>
#include <thread>

namespace kvarn {

uint32_t TickMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// sleep_for resumes after a signal with the time that is left.
void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kvarn
