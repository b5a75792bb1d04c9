// The fiscal register's side of the protocol: bytes in, bytes out. No I/O here; the host
// feeds it the bytes that arrive and writes back what it returns.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulator/Paper.h"

namespace kvarn::emu {

struct RegisterOptions {
    std::string modelName;             // Windows-1251, as the device-type answer carries it
    bool busy = false;                 // answer ENQ with ACK
    bool noPaper = false;              // print commands fail with 6Bh
    std::map<uint8_t, uint8_t> fails;  // command code -> result code
    std::set<uint8_t> badCheck;        // commands answered with a wrong check byte
    uint32_t frameTimeoutMs = 100;     // a frame that stops this long is cut off
    int speedCode = 6;                 // the exchange speed it keeps: 115200
};

class EmulatedRegister {
  public:
    explicit EmulatedRegister(RegisterOptions options, PaperSink paper = {});

    // One byte from the client; returns the bytes to send back.
    std::vector<uint8_t> OnByte(uint8_t byte, uint32_t nowMs);
    // Called when nothing arrived for a while: a frame cut off short gets NAK.
    std::vector<uint8_t> OnQuiet(uint32_t nowMs);
    // Milliseconds until OnQuiet has something to do, or nothing while no frame is open.
    std::optional<uint32_t> QuietDeadline(uint32_t nowMs) const;

    // The exchange speed the register keeps (its index in the speed list), and whether a
    // command has set it since the last look.
    int SpeedCode() const { return speedCode_; }
    bool TakeSpeedChanged();

    uint8_t Mode() const { return mode_; }

  private:
    std::vector<uint8_t> Execute(const std::vector<uint8_t>& body);
    std::vector<uint8_t> Answer(uint8_t command, uint8_t result, const std::vector<uint8_t>& data);
    uint8_t Run(uint8_t command, const std::vector<uint8_t>& args, std::vector<uint8_t>& data);
    std::vector<uint8_t> StatusData() const;
    std::tm Now() const;
    uint8_t Print(PaperKind kind, const std::vector<uint8_t>& args, size_t textFrom, int count);

    RegisterOptions options_;
    PaperSink paper_;

    enum class State { Idle, Length, Body } state_ = State::Idle;
    std::vector<uint8_t> frame_;
    size_t expected_ = 0;
    uint32_t lastByteMs_ = 0;

    uint8_t mode_ = 0x04;  // closed shift
    std::optional<std::tm> pendingDate_;
    long clockOffsetSec_ = 0;
    int speedCode_;
    uint8_t timeoutByte_ = 100;
    bool speedChanged_ = false;
};

}  // namespace kvarn::emu
