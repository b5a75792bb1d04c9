// The search over ports and speeds: ports probed at the same time, the result the one the
// one-after-the-other search would find, progress shown, and a stop honoured.
#include <gtest/gtest.h>

#include <chrono>

#include "operations/RegisterService.h"
#include "protocol/LineSpeeds.h"
#include "protocol/Messages.h"
#include "protocol/PortSearch.h"
#include "tests/FakeOperator.h"
#include "tests/Process.h"
#include "tests/PtyPair.h"
#include "tests/RegisterPeer.h"

namespace kvarn {
namespace {

using test::FakeOperator;

class Searching : public testing::Test {
  protected:
    Searching() {
        link.SetPause([](uint32_t) {});
    }
    // COM1 .. COM9, each to the device given or to one that does not exist.
    std::vector<SearchPort> Ports(std::map<int, std::string> devices) {
        std::vector<SearchPort> ports;
        for (int n = 1; n <= 9; ++n) {
            const auto it = devices.find(n);
            ports.push_back(
                {"COM" + std::to_string(n),
                 it != devices.end() ? it->second : "/nonexistent/tty" + std::to_string(n)});
        }
        return ports;
    }
    TSerialLine line;
    FakeOperator op;
    RegisterLink link{line, op};
    RegisterService service{link};
};

TEST_F(Searching, FindsTheRegisterBehindTheLastPortAndConnects) {
    test::RegisterPeer peer;
    const SearchResult r = Search(link, "COM1", "115200", Ports({{9, peer.Device()}}), kLineSpeeds);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.port, "COM9");
    EXPECT_EQ(r.speed, "2400");  // the first speed tried
    EXPECT_EQ(op.port, "COM9");
    EXPECT_EQ(op.speed, "2400");
    EXPECT_EQ(link.LastReadiness(), Readiness::Ready);
    EXPECT_TRUE(line.IsOpen());
    EXPECT_EQ(op.panels[0], "COM9 - 2400");
    ASSERT_FALSE(op.steps.empty());
    EXPECT_EQ(op.steps.back().total, 63u);
    EXPECT_LE(op.steps.back().number, 63u);
}

// Two ports answer: the earlier one in the box wins, however the probes interleave; two
// names of one device share a prober.
TEST_F(Searching, TheFirstAnsweringPortInTheBoxWins) {
    test::RegisterPeer early, late;
    const SearchResult r =
        Search(link, "COM1", "115200",
               Ports({{4, early.Device()}, {5, early.Device()}, {2, late.Device()}}), kLineSpeeds);
    EXPECT_EQ(r.port, "COM2");
    const SearchResult again =
        Search(link, "COM1", "115200", Ports({{6, late.Device()}}), kLineSpeeds);
    // A register that answered the last probe is connected again where the boxes stand.
    EXPECT_EQ(again.port, "COM1");
}

TEST_F(Searching, NothingFoundLeavesTheBoxesAlone) {
    const SearchResult r = Search(link, "COM1", "115200", Ports({}), kLineSpeeds);
    EXPECT_FALSE(r.found);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(op.panels[1], msg::kNotFound);
    EXPECT_EQ(op.port, "COM1");
    EXPECT_EQ(op.speed, "115200");
    EXPECT_EQ(link.Record().enqReply, "00");
    EXPECT_FALSE(line.IsOpen());
}

// Silent ports take their full probes; a stop ends the search long before 63 of them.
TEST_F(Searching, AStopEndsItSoon) {
    std::vector<test::PtyPair> silent(9);
    std::map<int, std::string> devices;
    for (int n = 1; n <= 9; ++n) devices[n] = silent[size_t(n - 1)].SlavePath();
    op.stopAfterSteps = 2;
    const auto start = std::chrono::steady_clock::now();
    const SearchResult r = Search(link, "COM1", "115200", Ports(devices), kLineSpeeds);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.found);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(op.panels[1], msg::kSearchStopped);
    EXPECT_EQ(op.port, "COM1");
    EXPECT_FALSE(line.IsOpen());
}

// Connect after the device went away and came back at the same path: the first try works.
TEST(Reconnect, AfterTheDeviceVanishedAndCameBack) {
    const std::string path = testing::TempDir() + "/kvarn-replug";
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    link.SetPause([](uint32_t) {});
    {
        test::Emulator first({"--link", path});
        EXPECT_EQ(link.Connect(path, "115200"), Readiness::Ready);
    }
    EXPECT_EQ(link.Connect(path, "115200"), Readiness::Silent);
    test::Emulator second({"--link", path});
    EXPECT_EQ(link.Connect(path, "115200"), Readiness::Ready);
}

}  // namespace
}  // namespace kvarn
