#include "serial/LineDrain.h"

#include <algorithm>

#include "serial/Clock.h"
#include "serial/Port.h"
#include "serial/SerialLine.h"

namespace kvarn {

bool DrainAtLinePace(IPort& port, uint32_t baud, uint32_t ms) {
    const uint32_t start = TickMs();
    for (;;) {
        uint32_t queued = 0;
        if (!port.OutputQueued(queued)) return false;
        const uint32_t spent = ElapsedMs(start, TickMs());
        if (queued == 0) break;
        if (spent >= ms) return false;
        SleepMs(std::min(TransferTimeMs(baud, queued) + 1, ms - spent));
    }
    // The last byte may still be in the transmitter's shift register: one character time.
    if (baud) SleepMs(TransferTimeMs(baud, 1) + 1);
    return true;
}

}  // namespace kvarn
