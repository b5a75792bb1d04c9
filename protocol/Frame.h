// The command frame: STX, length, command code, the operator password (when the command takes
// one), data, and the check byte, the XOR of the length byte and every byte after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace kvarn {

namespace ctl {
inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t ENQ = 0x05;
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t NAK = 0x15;
}  // namespace ctl

namespace cmd {
inline constexpr uint8_t SetTime = 0x21;
inline constexpr uint8_t SetDate = 0x22;
inline constexpr uint8_t ConfirmDate = 0x23;
inline constexpr uint8_t Status = 0x11;
inline constexpr uint8_t PrintBold = 0x12;
inline constexpr uint8_t SetParams = 0x14;
inline constexpr uint8_t ReadParams = 0x15;
inline constexpr uint8_t Reset = 0x16;
inline constexpr uint8_t PrintLine = 0x17;
inline constexpr uint8_t Cut = 0x25;
inline constexpr uint8_t Feed = 0x29;
inline constexpr uint8_t PrintFont = 0x2F;
inline constexpr uint8_t DeviceType = 0xFC;
}  // namespace cmd

// The operator password, least significant byte first.
inline constexpr std::array<uint8_t, 4> kPassword = {0x0E, 0x33, 0x15, 0x93};

// Frame positions, STX at 0.
inline constexpr size_t kLengthPos = 1;
inline constexpr size_t kCommandPos = 2;
inline constexpr size_t kPasswordPos = 3;
inline constexpr size_t kDataPos = 7;

// XOR of bytes [1, end) of a frame: from the length byte through the last data byte.
constexpr uint8_t CheckByte(std::span<const uint8_t> frame, size_t end) {
    uint8_t x = 0;
    for (size_t i = kLengthPos; i < end; ++i) x ^= frame[i];
    return x;
}

// A whole frame with the password, built at compile time for the fixed commands.
template <size_t N>
constexpr std::array<uint8_t, N + 8> PasswordFrame(uint8_t command, std::array<uint8_t, N> data) {
    std::array<uint8_t, N + 8> f{};
    f[0] = ctl::STX;
    f[kLengthPos] = uint8_t(N + 5);
    f[kCommandPos] = command;
    for (size_t i = 0; i < 4; ++i) f[kPasswordPos + i] = kPassword[i];
    for (size_t i = 0; i < N; ++i) f[kDataPos + i] = data[i];
    f[N + 7] = CheckByte(f, N + 7);
    return f;
}

// A frame of a command that takes no password and no data: STX, 01h, code, check byte.
constexpr std::array<uint8_t, 4> BareFrame(uint8_t command) {
    std::array<uint8_t, 4> f{ctl::STX, 0x01, command, 0};
    f[3] = CheckByte(f, 3);
    return f;
}

std::vector<uint8_t> BuildFrame(uint8_t command, std::initializer_list<uint8_t> data);

// The fixed frames.
inline constexpr auto kStatusFrame = PasswordFrame<0>(cmd::Status, {});
inline constexpr auto kReadParamsFrame = PasswordFrame<1>(cmd::ReadParams, {0x00});
inline constexpr auto kCutFrame = PasswordFrame<1>(cmd::Cut, {0x01});
inline constexpr auto kResetFrame = BareFrame(cmd::Reset);
inline constexpr auto kDeviceTypeFrame = BareFrame(cmd::DeviceType);

}  // namespace kvarn
