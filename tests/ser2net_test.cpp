// kvarn-cli through a real ser2net serving kvarn-emu's pseudo-terminal, with Telnet Com Port
// Control (rfc2217://) and in raw mode (tcp://).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "serial/Clock.h"
#include "tests/Process.h"
#include "tests/SocketPeer.h"

namespace kvarn::test {
namespace {

// How long to wait for ser2net to listen and to end after SIGTERM, and after how long a kvarn-cli
// run is killed.
constexpr uint32_t kStartMs = 5000;
constexpr uint32_t kStopMs = 5000;
constexpr int kCliDeadlineMs = 30000;

// The first executable among the fixed paths, or empty if none. SetUp turns an empty result into a
// failure.
std::string Ser2netPath() {
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

// Whether something listens on 127.0.0.1:port, from the kernel's table: no connection is made,
// which would make ser2net open the device.
bool Listening(uint16_t port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        // The fourth column is the socket state, and 0A marks a listening socket.
        if (address == local && state == "0A") return true;
    }
    return false;
}

// ser2net in the foreground with a configuration of its own: one connection serving `device`
// on 127.0.0.1 at a free port. Stopped by its process id.
class Ser2net {
  public:
    // accepter: "telnet(rfc2217),tcp" or "tcp"; line: ser2net's settings such as "9600n81".
    Ser2net(const std::string& device, const std::string& accepter, const std::string& line) {
        // mkdtemp fills in the X's inside the string's own buffer.
        std::string dir = testing::TempDir() + "ser2net-XXXXXX";
        if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp");
        dir_ = dir;
        port_ = FreePort();
        const std::string config = dir_ + "/ser2net.yaml";
        std::ofstream(config) << "%YAML 1.1\n---\nconnection: &register\n  accepter: " << accepter
                              << ",127.0.0.1," << port_ << "\n  connector: serialdev," << device
                              << "," << line << ",local\n";
        const std::string log = dir_ + "/log", pidFile = dir_ + "/pid", path = Ser2netPath();
        pid_ = fork();
        if (pid_ == 0) {
            // In the child, stdout goes to the log and stderr is duplicated onto it, so Log()
            // holds both. Exit code 127 marks a failed redirect or exec.
            if (!freopen(log.c_str(), "w", stdout)) _exit(127);
            dup2(1, 2);
            // -n: foreground; -u: no UUCP lock files; -P: a pid file of its own.
            execl(path.c_str(), "ser2net", "-n", "-u", "-c", config.c_str(), "-P", pidFile.c_str(),
                  nullptr);
            _exit(127);
        }
        // Polls every 10 ms until the port listens. An early exit is reaped and pid_ cleared, so
        // the destructor sends no signal. Both early exit and timeout throw with the log text.
        for (const uint32_t start = TickMs(); !Listening(port_);) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("ser2net ended at start: " + Log());
            }
            if (ElapsedMs(start, TickMs()) > kStartMs)
                throw std::runtime_error("ser2net does not listen: " + Log());
            SleepMs(10);
        }
    }
    // SIGTERM first. If the process has not ended within kStopMs, SIGKILL and a blocking wait, so
    // no zombie is left. Then the temporary directory is removed.
    ~Ser2net() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            const uint32_t start = TickMs();
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (ElapsedMs(start, TickMs()) > kStopMs) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                SleepMs(10);
            }
        }
        std::filesystem::remove_all(dir_);
    }
    // The object owns one process and one directory; two copies would each stop and remove them.
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    std::string Name(const std::string& scheme) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_);
    }
    std::string Log() const {
        std::ifstream in(dir_ + "/log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string dir_;
};

// The bytes of a --trace log in order, each with its direction ("PC> 05", "<FR 15"): how the
// lines are cut depends on timing, the bytes do not.
std::vector<std::string> TraceBytes(const std::string& log) {
    // Matches optional blanks, a timestamp of digits and dots, the direction, and one or more
    // two-digit hex bytes. Lines of any other form are skipped.
    static const std::regex line(R"(^\s*[0-9.]+ (PC>|<FR)((?: [0-9A-F]{2})+)$)");
    std::vector<std::string> bytes;
    std::istringstream in(log);
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        if (!std::regex_match(text, m, line)) continue;
        // Each byte of the line becomes its own entry, prefixed with the line's direction.
        std::istringstream hex(m[2].str());
        std::string b;
        while (hex >> b) bytes.push_back(m[1].str() + " " + b);
    }
    return bytes;
}

class Ser2netLine : public testing::Test {
  protected:
    void SetUp() override {
        // A missing ser2net fails each test rather than skipping it.
        ASSERT_FALSE(Ser2netPath().empty()) << "ser2net is not installed; scripts/setup.sh does it";
    }
    RunResult Cli(const std::string& port, const std::string& speed,
                  std::vector<std::string> args) {
        // The binary and --port and --speed go in front, so callers give only the command and its
        // arguments.
        args.insert(args.begin(), {BinaryPath("kvarn-cli"), "--port", port, "--speed", speed});
        // Runs under the ConfigHome's environment. killed is set when kCliDeadlineMs passes.
        RunResult r = test::Run(args, {home.Env()}, {}, kCliDeadlineMs);
        EXPECT_FALSE(r.killed) << port << " " << args.back();
        return r;
    }
    ConfigHome home;
};

// The register listens at 9600 and ser2net opens the line at 115200. Through rfc2217 the client's
// speed reaches the line: 115200 ends with status 3 and the error text, and 9600 connects and
// prints the model.
TEST_F(Ser2netLine, Rfc2217SetsTheSpeedTheRegisterListensAt) {
    Emulator emu({"--speed", "9600"});
    Ser2net server(emu.Device(), "telnet(rfc2217),tcp", "115200n81");
    const std::string port = server.Name("rfc2217");
    auto r = Cli(port, "115200", {"connect"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("С ФР нет связи"), std::string::npos) << r.err;
    r = Cli(port, "9600", {"connect"});
    EXPECT_EQ(r.status, 0) << r.err << server.Log();
    EXPECT_EQ(r.out, "КВАРН-ФР-К\n");

    // set-params moves the register to 19200, so only that speed reaches it afterwards.
    r = Cli(port, "9600", {"set-params", "19200", "300"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Cli(port, "9600", {"read-params"}).status, 3);  // 9600 no longer answers
    r = Cli(port, "19200", {"read-params"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "19200 300\n");
}

// A print over a local port records the byte trace and the paper. The same print through rfc2217
// must show the same bytes in the same directions and add the same paper again.
TEST_F(Ser2netLine, Rfc2217PrintIsTheExchangeOfALocalPort) {
    Emulator emu({"--speed", "9600"});
    const auto local = Cli(emu.Device(), "9600", {"--trace", "print"});
    ASSERT_EQ(local.status, 0) << local.err;
    const std::string paper = emu.Paper();
    ASSERT_NE(paper.find("ИТОГ"), std::string::npos) << paper;

    Ser2net server(emu.Device(), "telnet(rfc2217),tcp", "115200n81");
    const auto net = Cli(server.Name("rfc2217"), "9600", {"--trace", "print"});
    EXPECT_EQ(net.status, 0) << net.err << server.Log();
    // Only bytes are compared, because how the trace splits them into lines depends on timing.
    const auto localBytes = TraceBytes(local.err), netBytes = TraceBytes(net.err);
    EXPECT_GT(localBytes.size(), 500u);
    EXPECT_EQ(netBytes, localBytes);
    EXPECT_EQ(emu.Paper(), paper + paper);
}

// In raw tcp mode the client's --speed has no effect: the server's own setting decides.
TEST_F(Ser2netLine, RawTcpLeavesTheLineToTheServer) {
    Emulator emu({"--speed", "9600"});
    {
        // Whatever the client's speed, the line runs at the server's.
        Ser2net server(emu.Device(), "tcp", "9600n81");
        auto r = Cli(server.Name("tcp"), "115200", {"connect"});
        EXPECT_EQ(r.status, 0) << r.err << server.Log();
        r = Cli(server.Name("tcp"), "115200", {"print"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(emu.Paper().find("ИТОГ"), std::string::npos);
    }
    // The first server has ended at the block's close before a second one serves the same device
    // at 115200. That speed does not match the register's 9600, so connect fails with status 3
    // whatever the client asks.
    Ser2net server(emu.Device(), "tcp", "115200n81");
    EXPECT_EQ(Cli(server.Name("tcp"), "9600", {"connect"}).status, 3);
}

}  // namespace
}  // namespace kvarn::test
