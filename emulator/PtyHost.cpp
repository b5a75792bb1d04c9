/*
 * Serves the emulated register on a Linux pseudo-terminal and, if asked, on a TCP port. Open
 * creates a raw pseudo-terminal, keeps its slave open, links it under the chosen path and starts
 * the TCP listener. Run then polls the master, the TCP sockets, a signal descriptor and a stop
 * eventfd. It passes each received byte to the register through Take and returns the register's
 * answer the way the byte came. While a frame is in progress, the register's frame timeout bounds
 * each poll, and whatever OnQuiet returns goes to the side that sent last.
 */
#include "emulator/PtyHost.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "protocol/LineSpeeds.h"
#include "serial/Clock.h"

namespace kvarn::emu {

namespace {

// The rate of an exchange speed code, 0 for a code outside the program's speed list.
uint32_t RateOfCode(int code) {
    const auto speed = kvarn::SpeedOfCode(code);
    // The speed list holds rates as decimal text, so the entry found is parsed as a number.
    return speed ? uint32_t(std::stoul(*speed)) : 0;
}

}  // namespace

PtyHost::PtyHost(EmulatedRegister& reg, HostOptions options)
    : reg_(reg), options_(std::move(options)), stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void PtyHost::RequestStop() {
    const uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
}

void BlockStopSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
}

PtyHost::~PtyHost() {
    // The link is removed only when Open got as far as a device path. A failed symlink clears that
    // path, so the destructor then leaves the name alone.
    if (!options_.linkPath.empty() && !devicePath_.empty()) unlink(options_.linkPath.c_str());
    if (keepSlave_ >= 0) close(keepSlave_);
    if (stopFd_ >= 0) close(stopFd_);
    if (master_ >= 0) close(master_);
}

RawPty OpenRawPty(bool nonBlocking) {
    RawPty pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) {
        pty.error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return pty;
    }
    pty.path = ptsname(pty.master);
    // Holding the slave open keeps the master from reporting a hang-up between clients.
    pty.keepSlave = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.keepSlave < 0) {
        pty.error = "cannot open " + pty.path + ": " + std::strerror(errno);
        return pty;
    }
    // Raw from the start, so nothing is echoed or translated before a client sets the line.
    termios2 t{};
    // Starting from the slave's current settings, input, output and local processing are cleared
    // and the line is set to eight data bits with the receiver on and modem lines ignored.
    ioctl(pty.keepSlave, TCGETS2, &t);
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS8 | CREAD | CLOCAL;
    ioctl(pty.keepSlave, TCSETS2, &t);
    return pty;
}

std::string PtyHost::Open() {
    const RawPty pty = OpenRawPty(true);
    // Descriptors are stored before the error check, so the destructor closes whatever OpenRawPty
    // managed to open.
    master_ = pty.master;
    keepSlave_ = pty.keepSlave;
    if (!pty.error.empty()) return pty.error;
    devicePath_ = pty.path;
    if (!options_.linkPath.empty()) {
        unlink(options_.linkPath.c_str());
        if (symlink(devicePath_.c_str(), options_.linkPath.c_str()) != 0) {
            const std::string err = std::strerror(errno);
            devicePath_.clear();
            return "cannot make the link " + options_.linkPath + ": " + err;
        }
    }
    // The listener's error text, if any, becomes Open's result.
    if (!options_.tcp.empty()) return tcp_.Listen(options_.tcp);
    return {};
}

std::string PtyHost::ReadyLines() const {
    return devicePath_ + "\n" + (tcp_.PortName().empty() ? "" : tcp_.PortName() + "\n");
}

bool PtyHost::SpeedMatches() const {
    if (!options_.speed) return true;
    termios2 t{};
    // Reads through the master the output speed set on the line. If it cannot be read, the line
    // counts as mismatched and the register stays silent.
    if (ioctl(master_, TCGETS2, &t) != 0) return false;
    return t.c_ospeed == *options_.speed;
}

void PtyHost::Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    // The master is non-blocking, so a full buffer gives EAGAIN. The loop then waits up to 100 ms
    // for room and retries. It also retries after EINTR, and on any other error it drops the rest.
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

void PtyHost::Take(uint8_t byte, bool fromTcp) {
    lastFromTcp_ = fromTcp;
    const auto answer = reg_.OnByte(byte, TickMs());
    if (fromTcp)
        tcp_.Send(answer);
    else
        Send(answer);
    // The answer is sent first, at the old speed. After SetParams changes the speed code, the
    // expected speed follows it, so the next bytes must arrive at the new rate. A code with no
    // known rate gives 0.
    if (reg_.TakeSpeedChanged() && options_.speed) options_.speed = RateOfCode(reg_.SpeedCode());
}

int PtyHost::Run() {
    BlockStopSignals();
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    const int sigfd = signalfd(-1, &mask, SFD_CLOEXEC);
    if (sigfd < 0) return 1;

    for (;;) {
        const auto deadline = reg_.QuietDeadline(TickMs());
        // Descriptors that are -1 (no TCP door, no client) are left out by poll.
        pollfd fds[5] = {{master_, POLLIN, 0},
                         {sigfd, POLLIN, 0},
                         {stopFd_, POLLIN, 0},
                         {tcp_.ListenFd(), POLLIN, 0},
                         {tcp_.ClientFd(), POLLIN, 0}};
        // The extra millisecond makes sure the frame timeout has passed when OnQuiet runs. With no
        // frame in progress, poll waits without limit.
        const int rc = poll(fds, 5, deadline ? int(*deadline) + 1 : -1);
        if (rc < 0 && errno != EINTR) break;
        // A pending signal or stop request ends the loop; Run then returns 0, and it returns 1
        // only when the signal descriptor could not be made.
        if ((fds[1].revents | fds[2].revents) & POLLIN) break;
        if (fds[0].revents & POLLIN) {
            uint8_t buf[256];
            const ssize_t n = read(master_, buf, sizeof buf);
            // The speed is checked for each byte because a SetParams frame inside this buffer can
            // change it before the next byte.
            for (ssize_t i = 0; i < n; ++i) {
                // A register set to another speed hears only noise: it stays silent.
                if (SpeedMatches()) Take(buf[i], false);
            }
        }
        if (fds[4].revents)
            for (uint8_t b : tcp_.Receive()) Take(b, true);
        if (fds[3].revents & POLLIN) tcp_.Accept();
        // Runs on every pass. It returns nothing until the frame timeout has run out, then a NAK
        // that goes back on the side of the last byte.
        const auto quiet = reg_.OnQuiet(TickMs());
        if (lastFromTcp_)
            tcp_.Send(quiet);
        else
            Send(quiet);
    }
    close(sigfd);
    return 0;
}

}  // namespace kvarn::emu
