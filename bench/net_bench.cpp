// Print-run benchmark over the network: the 16-line sample through kvarn-cli to kvarn-emu's TCP
// door on the loopback (tcp://), against the protocol's floor as in print_bench: the fixed
// pauses (100 ms before the model query, 10 ms before each ACK) plus the emulator's reply time,
// measured over the same socket, for every exchange. The local pseudo-terminal is run too,
// for comparison.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/CpuTime.h"
#include "bench/ReplyTime.h"
#include "protocol/Frame.h"
#include "serial/SerialLine.h"
#include "tests/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double wall = 0, cpu = 0, reply = 0;
};

bool Measure(const std::string& port, Figures& f) {
    using namespace kvarn::test;
    constexpr int kRuns = 5;
    f.reply = ReplyMs(port);
    std::vector<double> walls, cpus;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        const auto r = Run({BinaryPath("kvarn-cli"), "--port", port, "print"}, {}, {}, 60000);
        walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpus.push_back(r.cpuMs);
        if (r.status != 0) {
            std::fprintf(stderr, "print on %s failed (%d): %s\n", port.c_str(), r.status,
                         r.err.c_str());
            return false;
        }
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    f.wall = walls[kRuns / 2];
    f.cpu = cpus[kRuns / 2];
    return true;
}

}  // namespace

int main() {
    using namespace kvarn::test;
    constexpr int kLines = 16;
    // Exchanges of a connect and print: the connect's ENQ, the model query, and an ENQ and a
    // frame per line. ACK pauses: the model query's and each line's.
    constexpr int kExchanges = 2 + 2 * kLines;
    constexpr double kPausesMs = 100 + 10 * (1 + kLines);

    Emulator emu({"--tcp", "0"});
    const struct {
        const char* what;
        std::string port;
    } targets[] = {{"tcp:// loopback", emu.TcpPort()}, {"local pty", emu.Device()}};
    for (const auto& t : targets) {
        Figures f;
        if (!Measure(t.port, f)) return 1;
        const double floor = kPausesMs + kExchanges * f.reply;
        std::printf("%s (%s), print of the 16-line sample, median of 5:\n", t.what, t.port.c_str());
        std::printf("  wall %.1f ms, CPU of kvarn-cli %.1f ms (%.1f %%)\n", f.wall, f.cpu,
                    100 * f.cpu / f.wall);
        std::printf("  floor: pauses %.0f ms + %d exchanges x %.3f ms reply = %.1f ms\n", kPausesMs,
                    kExchanges, f.reply, floor);
        std::printf("  ratio wall/floor: %.3f\n", f.wall / floor);
    }
    return 0;
}
