// Port search benchmark: COM1 .. COM9 mapped to pseudo-terminals, every combination of port
// and speed tried. Two cases: nothing answers anywhere, and the register answers only at the
// last combination (COM9, 115200). Each is run as the program searches (ports probed at the
// same time) and one port after the other (the older design, each port searched alone in
// turn), so the two wall times stand side by side.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "operations/RegisterService.h"
#include "protocol/LineSpeeds.h"
#include "protocol/PortSearch.h"
#include "tests/FakeOperator.h"
#include "tests/Process.h"
#include "tests/PtyPair.h"

namespace {

using namespace kvarn;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The whole box at once, as the program does it.
double AtOnce(const std::vector<SearchPort>& ports, bool& found) {
    TSerialLine line;
    test::FakeOperator op;
    RegisterLink link(line, op);
    const auto start = Clock::now();
    found = Search(link, "COM1", "115200", ports, kLineSpeeds).found;
    return Seconds(start);
}

// One port after the other, each with its speeds in order, until one answers.
double OneAfterTheOther(const std::vector<SearchPort>& ports, bool& found) {
    const auto start = Clock::now();
    found = false;
    for (const SearchPort& port : ports) {
        TSerialLine line;
        test::FakeOperator op;
        RegisterLink link(line, op);
        if (Search(link, "COM1", "115200", {port}, kLineSpeeds).found) {
            found = true;
            break;
        }
    }
    return Seconds(start);
}

}  // namespace

int main() {
    std::vector<std::unique_ptr<test::PtyPair>> silent;
    std::vector<SearchPort> nothing;
    for (int n = 1; n <= 9; ++n) {
        silent.push_back(std::make_unique<test::PtyPair>());
        nothing.push_back({"COM" + std::to_string(n), silent.back()->SlavePath()});
    }
    test::Emulator emu({"--speed", "115200"});
    std::vector<SearchPort> last = nothing;
    last.back().device = emu.Device();

    std::printf("search over 9 ports x 7 speeds (probe: 3 ENQ x 200 ms silence, pause 300 ms)\n");
    std::printf("%-28s %12s %18s\n", "case", "at once [s]", "one by one [s]");
    for (const auto& [name, ports] : std::vector<std::pair<const char*, std::vector<SearchPort>*>>{
             {"nothing found", &nothing}, {"register at COM9, 115200", &last}}) {
        bool foundAtOnce = false, foundInTurn = false;
        const double atOnce = AtOnce(*ports, foundAtOnce);
        const double inTurn = OneAfterTheOther(*ports, foundInTurn);
        std::printf("%-28s %12.2f %18.2f%s\n", name, atOnce, inTurn,
                    foundAtOnce == foundInTurn ? "" : "  (results differ!)");
    }
    return 0;
}
