// The emulated register answering on the far end of a pseudo-terminal, in a thread of the
// test, with every byte it received kept for inspection.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "emulator/Register.h"
#include "serial/Clock.h"
#include "tests/PtyPair.h"

namespace kvarn::test {

// Serve runs on its own thread, passing each byte from the master to the emulated register and
// writing the replies back. received_ and paper_ are guarded by mutex_, which Serve holds while
// the register works, so the test thread reads whole snapshots.
class RegisterPeer {
  public:
    // The thread starts in the body, after every member, the pty included, has been built.
    explicit RegisterPeer(emu::RegisterOptions options = DefaultOptions())
        // The register prints from inside Serve, which holds the lock already.
        : reg_(std::move(options), [this](const emu::PaperEvent& e) { paper_.push_back(e); }) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~RegisterPeer() {
        // Serve sees the flag within one 10 ms poll. Joining here, before the members are
        // destroyed, keeps Serve from using a closed pty.
        stop_ = true;
        thread_.join();
    }

    static emu::RegisterOptions DefaultOptions() {
        emu::RegisterOptions o;
        o.modelName = "KVARN";
        return o;
    }

    const std::string& Device() const { return pty_.SlavePath(); }

    // Every command frame received (STX through check byte), ENQs and ACKs left out.
    std::vector<std::vector<uint8_t>> Frames() const { return Split().first; }
    // ENQs received outside frames.
    size_t EnqCount() const { return Split().second; }

    std::vector<emu::PaperEvent> Paper() const {
        std::lock_guard lock(mutex_);
        return paper_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        received_.clear();
        paper_.clear();
    }

  private:
    std::pair<std::vector<std::vector<uint8_t>>, size_t> Split() const {
        std::lock_guard lock(mutex_);
        std::vector<std::vector<uint8_t>> frames;
        size_t enqs = 0;
        for (size_t i = 0; i < received_.size();) {
            // A byte that is not STX, or an STX that is the last byte, lies outside a frame; of
            // those, only ENQ (0x05) is counted.
            if (received_[i] != 0x02 || i + 1 >= received_.size()) {
                enqs += received_[i] == 0x05;
                ++i;
                continue;
            }
            // The length byte counts only the body, so a frame is STX, length, body and check,
            // that is length + 3 bytes; a length of 2 gives 5. A frame cut off at the end of the
            // buffer is kept as far as it goes.
            const size_t size = size_t(received_[i + 1]) + 3;
            const size_t end = std::min(received_.size(), i + size);
            frames.emplace_back(received_.begin() + long(i), received_.begin() + long(end));
            i = end;
        }
        return {frames, enqs};
    }

    void Serve() {
        while (!stop_) {
            pollfd p{pty_.Master(), POLLIN, 0};
            // With nothing to read for 10 ms, the register gets a quiet tick through OnQuiet, and
            // its reply, if any, goes out like any other.
            if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
                std::lock_guard lock(mutex_);
                Reply(reg_.OnQuiet(TickMs()));
                continue;
            }
            uint8_t buf[256];
            const ssize_t n = read(pty_.Master(), buf, sizeof buf);
            // The lock is taken only after the read, so the test thread can read or Clear while
            // Serve waits in poll; a failed read gives n of -1, and the loop does nothing.
            std::lock_guard lock(mutex_);
            for (ssize_t i = 0; i < n; ++i) {
                received_.push_back(buf[i]);
                // Each byte is recorded and then handed to the register with the current tick, and
                // any reply is written at once.
                Reply(reg_.OnByte(buf[i], TickMs()));
            }
        }
    }
    void Reply(const std::vector<uint8_t>& bytes) {
        if (!bytes.empty()) pty_.Write(bytes);
    }

    PtyPair pty_;
    emu::EmulatedRegister reg_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> received_;
    std::vector<emu::PaperEvent> paper_;
    // Atomic because the destructor sets it from the test thread while Serve reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kvarn::test
