// The periodic tick that the driver's owner supplies: the window gives a timer on its own
// thread, tests call the tick by hand.
#pragma once

#include <cstdint>
#include <functional>

namespace kvarn {

class IPollTimer {
  public:
    virtual ~IPollTimer() = default;
    // Start (or restart) ticking every periodMs milliseconds.
    virtual void Start(uint16_t periodMs, std::function<void()> onTick) = 0;
    virtual void Stop() = 0;
};

}  // namespace kvarn
