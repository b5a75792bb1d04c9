// Print-run benchmark: the 16-line sample through kvarn-cli against kvarn-emu, compared with
// the protocol's own floor: the fixed pauses (100 ms before the model query, 10 ms before each
// ACK) plus the emulator's reply time for every exchange.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/CpuTime.h"
#include "bench/ReplyTime.h"
#include "protocol/Frame.h"
#include "serial/SerialLine.h"
#include "tests/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
    using namespace kvarn::test;
    constexpr int kLines = 16;
    constexpr int kRuns = 5;
    // Exchanges of a connect and print: the connect's ENQ, the model query, and an ENQ and a
    // frame per line. ACK pauses: the model query's and each line's.
    constexpr int kExchanges = 2 + 2 * kLines;
    constexpr double kPausesMs = 100 + 10 * (1 + kLines);

    Emulator emu;
    const double reply = ReplyMs(emu.Device());
    const double floor = kPausesMs + kExchanges * reply;

    std::vector<double> walls, cpus;
    for (int run = 0; run < kRuns; ++run) {
        const double cpuBefore = CpuMs(RUSAGE_CHILDREN);
        const auto start = Clock::now();
        const auto r = Run({BinaryPath("kvarn-cli"), "--port", emu.Device(), "print"});
        walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpus.push_back(CpuMs(RUSAGE_CHILDREN) - cpuBefore);
        if (r.status != 0) {
            std::fprintf(stderr, "print failed (%d): %s\n", r.status, r.err.c_str());
            return 1;
        }
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    const double wall = walls[kRuns / 2], cpu = cpus[kRuns / 2];
    std::printf("print of the 16-line sample (median of %d): wall %.1f ms, CPU %.1f ms (%.1f %%)\n",
                kRuns, wall, cpu, 100 * cpu / wall);
    std::printf("floor: pauses %.0f ms + %d exchanges x %.3f ms emulator reply = %.1f ms\n",
                kPausesMs, kExchanges, reply, floor);
    std::printf("ratio wall/floor: %.3f\n", wall / floor);
    const bool ok = wall / floor < 1.2 && cpu < 0.1 * wall;
    std::printf("goal (ratio < 1.2, CPU < 10 %% of wall): %s\n", ok ? "met" : "NOT met");
    return 0;
}
