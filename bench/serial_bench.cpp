// Driver benchmark: how soon a waiting ReceiveOneByte returns once the peer has written a
// byte, and what a silent 200 ms wait costs in CPU time.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/CpuTime.h"
#include "serial/SerialLine.h"
#include "tests/PtyPair.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
    kvarn::test::PtyPair pty;
    kvarn::TSerialLine line;
    line.SetPortName(pty.SlavePath());
    line.SetBaudRateValue(115200);
    if (!line.OpenPort()) {
        std::fprintf(stderr, "cannot open %s\n", pty.SlavePath().c_str());
        return 1;
    }

    constexpr int kRounds = 300;
    std::vector<double> latencies;
    // Set by the peer thread and read only after join, as a steady_clock tick count.
    std::atomic<int64_t> writtenAt{0};
    for (int i = 0; i < kRounds; ++i) {
        std::thread peer([&] {
            // Delays run from 500 µs to 2300 µs (500 + 6 × 300) across i % 7, so the byte arrives
            // while ReceiveOneByte is already waiting.
            std::this_thread::sleep_for(std::chrono::microseconds(500 + (i % 7) * 300));
            writtenAt = Clock::now().time_since_epoch().count();
            pty.Write({uint8_t(i)});
        });
        uint8_t byte = 0;
        // Uses the line's current input timeout. A round whose read returns false is left out of
        // the latencies.
        const bool got = line.ReceiveOneByte(byte);
        const auto returnedAt = Clock::now().time_since_epoch().count();
        peer.join();
        if (got) latencies.push_back(double(returnedAt - writtenAt.load()) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    // Indexes into the sorted values: with 300 results, element 150 is the median and element 297
    // the 99th percentile.
    const double median = latencies[latencies.size() / 2];
    const double p99 = latencies[latencies.size() * 99 / 100];

    // Second measurement: nobody writes, so the read waits out the 200 ms timeout. RUSAGE_THREAD
    // counts only this thread's CPU time.
    line.SetInputTimeout(200);
    const double cpuBefore = CpuMs(RUSAGE_THREAD);
    const auto wallBefore = Clock::now();
    uint8_t byte;
    line.ReceiveOneByte(byte);
    const double wall =
        std::chrono::duration<double, std::milli>(Clock::now() - wallBefore).count();
    const double cpu = CpuMs(RUSAGE_THREAD) - cpuBefore;

    std::printf("byte-to-return latency: median %.3f ms, 99th percentile %.3f ms (%zu bytes)\n",
                median, p99, latencies.size());
    std::printf("silent ReceiveOneByte: wall %.1f ms, CPU %.3f ms (%.2f %% of the wait)\n", wall,
                cpu, 100.0 * cpu / wall);
    // The goal is a median under 1 ms and CPU under 5 % of the wait. The result is only printed,
    // and the exit status stays 0.
    const bool ok = median < 1.0 && cpu < 0.05 * wall;
    std::printf("goal (latency < 1 ms, CPU < 5 %%): %s\n", ok ? "met" : "NOT met");
    return 0;
}
