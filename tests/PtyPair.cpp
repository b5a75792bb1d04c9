/*
 * Wraps a raw pseudo-terminal for tests. The constructor opens it; Write and WriteSoon play the
 * register's side on the master; Read and ReadUntilQuiet collect what the tested side sent. HangUp
 * or the destructor then closes both descriptors the pair holds.
 */
#include "tests/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "emulator/PtyHost.h"

namespace kvarn::test {

PtyPair::PtyPair() {
    const emu::RawPty pty = emu::OpenRawPty(false);
    master_ = pty.master;
    keepSlave_ = pty.keepSlave;
    slavePath_ = pty.path;
    // Throws with the reason that OpenRawPty gave when opening failed.
    if (!pty.error.empty()) throw std::runtime_error(pty.error);
}

PtyPair::~PtyPair() {
    if (keepSlave_ >= 0) close(keepSlave_);
    if (master_ >= 0) close(master_);
}

void PtyPair::Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        // Retries interrupted writes and loops over short ones until every byte is out; any other
        // failure throws.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("pty write failed");
        done += size_t(n);
    }
}

std::vector<uint8_t> PtyPair::ReadUntilQuiet(int quietMs) {
    std::vector<uint8_t> out;
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        // Returns once quietMs pass with nothing to read, or on hang-up or error, so the result
        // may be empty.
        if (poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) return out;
        uint8_t buf[512];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return out;
        out.insert(out.end(), buf, buf + n);
    }
}

std::vector<uint8_t> PtyPair::Read(size_t n, int timeoutMs) {
    std::vector<uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{master_, POLLIN, 0};
        // A poll that timed out or failed just loops back, and the deadline check above ends the
        // loop.
        if (poll(&p, 1, int(left)) <= 0 || !(p.revents & POLLIN)) continue;
        uint8_t buf[512];
        // Reads no more than is still wanted, so bytes past n stay in the pty for the next read.
        const ssize_t got = read(master_, buf, std::min(sizeof buf, n - out.size()));
        if (got > 0) out.insert(out.end(), buf, buf + got);
    }
    return out;
}

termios2 PtyPair::Settings() const {
    termios2 t{};
    ioctl(master_, TCGETS2, &t);
    return t;
}

void PtyPair::HangUp() {
    if (keepSlave_ >= 0) close(keepSlave_);
    if (master_ >= 0) close(master_);
    // Setting both to -1 keeps the destructor from closing them a second time.
    keepSlave_ = master_ = -1;
}

std::thread PtyPair::WriteSoon(std::vector<uint8_t> bytes, int afterMs) {
    // The thread captures this, so it must be joined before the PtyPair is destroyed.
    return std::thread([this, bytes = std::move(bytes), afterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        Write(bytes);
    });
}

}  // namespace kvarn::test
