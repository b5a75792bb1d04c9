// The serial driver's polling tick on a Qt timer of the window's thread.
#pragma once

#include <QTimer>

#include "serial/PollTimer.h"

class QtPollTimer : public kvarn::IPollTimer {
  public:
    QtPollTimer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTick_) onTick_();
        });
    }
    void Start(uint16_t periodMs, std::function<void()> onTick) override {
        onTick_ = std::move(onTick);
        timer_.start(periodMs);
    }
    void Stop() override {
        timer_.stop();
        onTick_ = nullptr;
    }

  private:
    QTimer timer_;
    std::function<void()> onTick_;
};
