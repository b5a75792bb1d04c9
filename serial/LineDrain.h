// Waiting for output to leave a serial line. No event says "all sent", so the wait sleeps for
// what the queued bytes take at the line's rate, then looks again; a held line (flow control)
// cannot keep it past its time.
#pragma once

#include <cstdint>

namespace kvarn {

class IPort;

// Until the port's output queue is empty and the transmitter's last character is out, at most
// ms; false when the time ran out or the queue could not be read.
bool DrainAtLinePace(IPort& port, uint32_t baud, uint32_t ms);

}  // namespace kvarn
