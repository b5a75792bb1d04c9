// Telnet as a network serial port speaks it (RFC 854 framing, RFC 1143 option negotiation,
// RFC 2217 Com Port Control): bytes in, bytes out, no sockets here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "serial/SerialTypes.h"

namespace kvarn::telnet {

namespace cmd {
constexpr uint8_t SE = 240;
constexpr uint8_t SB = 250;
constexpr uint8_t WILL = 251;
constexpr uint8_t WONT = 252;
constexpr uint8_t DO = 253;
constexpr uint8_t DONT = 254;
constexpr uint8_t IAC = 255;
}  // namespace cmd

namespace opt {
constexpr uint8_t Binary = 0;
constexpr uint8_t Echo = 1;
constexpr uint8_t SuppressGoAhead = 3;
constexpr uint8_t ComPort = 44;
}  // namespace opt

// COM-PORT-OPTION commands as the client sends them; the server answers with code + 100.
enum class ComCommand : uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
constexpr uint8_t kServerCodeOffset = 100;
// "SET-BAUDRATE" and so on, for messages.
const char* ComCommandName(ComCommand command);

// Values of SET-CONTROL.
enum class Control : uint8_t {
    NoFlow = 1,
    XonXoff = 2,
    RtsCts = 3,
    DtrOn = 8,
    DtrOff = 9,
    RtsOn = 11,
    RtsOff = 12,
};

// Data as it travels: every 255 doubled.
void AppendEscaped(std::vector<uint8_t>& out, std::span<const uint8_t> data);
std::vector<uint8_t> Escaped(std::span<const uint8_t> data);

// IAC verb option.
std::vector<uint8_t> Negotiation(uint8_t verb, uint8_t option);

// IAC SB 44 command value IAC SE, the value escaped.
std::vector<uint8_t> ComPortCommand(ComCommand command, std::span<const uint8_t> value);
std::vector<uint8_t> SetControl(Control value);
std::vector<uint8_t> PurgeData(bool input, bool output);

// The commands that put a line into `wanted`: only those whose setting differs from
// `previous`, every one when nothing was sent before.
struct LineCommands {
    std::vector<uint8_t> bytes;
    std::vector<ComCommand> answered;  // the commands whose answer tells the value applied
};
LineCommands CommandsForLine(const LineConfig& wanted, const std::optional<LineConfig>& previous);

// The value a SET command carries for a setting, as the server echoes it back.
std::vector<uint8_t> ValueOf(ComCommand command, const LineConfig& config);

// NOTIFY-MODEMSTATE bits to the driver's modem line bits.
TLineSignals LineSignalsOfModemState(uint8_t state);

struct Subnegotiation {
    uint8_t option = 0;
    std::vector<uint8_t> bytes;  // after the option byte, un-escaped
};

// One side's view of an option (RFC 1143): enabled, disabled, or asked for and not yet answered.
enum class OptionState : uint8_t { No, Yes, WantNo, WantYes };

// The receiving half of a Telnet client: separates data from commands, answers the peer's
// negotiation, and collects sub-negotiations. It agrees to BINARY and SUPPRESS-GO-AHEAD in
// both directions and, when asked to, to COM-PORT-OPTION on its own side; it refuses the rest.
// An option already in the asked-for state is never acknowledged again, so two such sides
// cannot loop.
class Receiver {
  public:
    explicit Receiver(bool comPort);

    // What the client says first: the options it wants, each asked for once.
    std::vector<uint8_t> Start();

    // Bytes from the peer, in any pieces: the data among them is appended to `data`.
    void Receive(std::span<const uint8_t> in, std::vector<uint8_t>& data);
    // Answers to send back, in order.
    std::vector<uint8_t> TakeReplies();
    std::vector<Subnegotiation> TakeSubnegotiations();

    OptionState Local(uint8_t option) const { return local_[option]; }
    OptionState Remote(uint8_t option) const { return remote_[option]; }

  private:
    enum class State : uint8_t { Data, Command, Option, Sub, SubCommand };
    void OnCommand(uint8_t byte);
    void OnOption(uint8_t verb, uint8_t option);
    bool Acceptable(bool local, uint8_t option) const;
    void Ask(bool local, uint8_t option);
    void Reply(uint8_t verb, uint8_t option);
    void SubByte(uint8_t b);
    void EndSub();

    bool comPort_;
    State state_ = State::Data;
    uint8_t verb_ = 0;
    Subnegotiation sub_;
    bool subStarted_ = false;
    OptionState local_[256] = {};
    OptionState remote_[256] = {};
    std::vector<uint8_t> replies_;
    std::vector<Subnegotiation> subs_;
};

// A COM-PORT-OPTION answer from the server: the command it answers and the value applied.
struct ComPortAnswer {
    ComCommand command;
    std::vector<uint8_t> value;
};
std::optional<ComPortAnswer> ComPortAnswerOf(const Subnegotiation& sub);

}  // namespace kvarn::telnet
