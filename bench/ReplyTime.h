// The register's reply time on a port: the median time from the last byte of an ENQ to its
// answer, over 100 tries.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "protocol/Frame.h"
#include "serial/SerialLine.h"

inline double ReplyMs(const std::string& port) {
    using Clock = std::chrono::steady_clock;
    kvarn::TSerialLine line;
    line.SetPortName(port);
    line.SetBaudRateValue(115200);
    if (!line.OpenPort()) return 0;
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) {
        const auto start = Clock::now();
        line.SendOneByte(kvarn::ctl::ENQ);
        uint8_t b;
        line.ReceiveOneByte(b);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
