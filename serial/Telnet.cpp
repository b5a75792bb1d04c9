/*
 * Implements the Telnet client side of a network serial port: escaping data, building option
 * negotiations and COM-PORT-OPTION sub-negotiations, and turning a LineConfig into SET commands.
 * CommandsForLine compares each setting of the wanted and previous configs through ValueOf,
 * FlowOf, RtsOf and DtrOf, so only changed settings produce bytes. Receiver is a byte-at-a-time
 * state machine whose state survives between Receive calls. Each call appends data and queues
 * replies and finished sub-negotiations, which the caller then drains with TakeReplies and
 * TakeSubnegotiations.
 */
#include "serial/Telnet.h"

#include <iterator>
#include <utility>

namespace kvarn::telnet {

namespace {

// A sub-negotiation longer than this (a long signature text) is cut: nothing the port reads
// needs more.
constexpr size_t kMaxSubnegotiation = 64;

// Indexed by the ComCommand value, so the order must match the enum from Signature (0) to
// PurgeData (12).
constexpr const char* kComCommandNames[] = {
    "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",
    "SET-STOPSIZE",        "SET-CONTROL",        "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
    "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
    "PURGE-DATA"};

// The upper four bits of a NOTIFY-MODEMSTATE value; LineSignalsOfModemState moves each one to the
// driver's bit 0..3, so 0x30 becomes lsCTS | lsDSR (0x03).
constexpr uint8_t kModemCts = 0x10;
constexpr uint8_t kModemDsr = 0x20;
constexpr uint8_t kModemRing = 0x40;
constexpr uint8_t kModemCd = 0x80;

// The options this client takes part in; every other one is refused.
bool Agreeable(uint8_t option) {
    return option == opt::Binary || option == opt::SuppressGoAhead;
}

Control FlowOf(const LineConfig& c) {
    // Hardware RTS/CTS takes precedence when XON/XOFF is also set.
    if (c.hwFlow == hfRTSCTS) return Control::RtsCts;
    return c.swFlow == sfXONXOFF ? Control::XonXoff : Control::NoFlow;
}

// RTS follows the flow control under RTS/CTS: then it is not the client's to set.
std::optional<Control> RtsOf(const LineConfig& c) {
    if (c.hwFlow == hfRTSCTS) return std::nullopt;
    // hfNONE drives RTS off; hfNONERTSON drives it on.
    return c.hwFlow == hfNONERTSON ? Control::RtsOn : Control::RtsOff;
}

Control DtrOf(const LineConfig& c) {
    return c.dtrOn ? Control::DtrOn : Control::DtrOff;
}

}  // namespace

const char* ComCommandName(ComCommand command) {
    const size_t i = size_t(command);
    // Codes past the table, 13 and up, get the generic option name.
    return i < std::size(kComCommandNames) ? kComCommandNames[i] : "COM-PORT-OPTION";
}

void AppendEscaped(std::vector<uint8_t>& out, std::span<const uint8_t> data) {
    for (uint8_t b : data) {
        out.push_back(b);
        // Each 255 is followed by a second one, so {0x41, 0xFF} becomes {0x41, 0xFF, 0xFF}.
        if (b == cmd::IAC) out.push_back(cmd::IAC);
    }
}

std::vector<uint8_t> Escaped(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(data.size());
    AppendEscaped(out, data);
    return out;
}

std::vector<uint8_t> Negotiation(uint8_t verb, uint8_t option) {
    return {cmd::IAC, verb, option};
}

std::vector<uint8_t> ComPortCommand(ComCommand command, std::span<const uint8_t> value) {
    // Only the value is escaped; the command byte is at most 12, so it can never be 255.
    std::vector<uint8_t> out = {cmd::IAC, cmd::SB, opt::ComPort, uint8_t(command)};
    AppendEscaped(out, value);
    out.push_back(cmd::IAC);
    out.push_back(cmd::SE);
    return out;
}

std::vector<uint8_t> ValueOf(ComCommand command, const LineConfig& c) {
    switch (command) {
        case ComCommand::SetBaudRate:
            // Big-endian 32 bits: 9600 gives 00 00 25 80.
            return {uint8_t(c.baud >> 24), uint8_t(c.baud >> 16), uint8_t(c.baud >> 8),
                    uint8_t(c.baud)};
        case ComCommand::SetDataSize:
            // db5BITS..db8BITS are 0..3, giving 5..8.
            return {uint8_t(5 + int(c.dataBits))};
        case ComCommand::SetParity:
            // ptNONE..ptSPACE are 0..4, giving 1..5.
            return {uint8_t(1 + int(c.parity))};
        case ComCommand::SetStopSize:
            // 1.5 stop bits is sent as 3.
            return {uint8_t(c.stopBits == sb1BITS ? 1 : c.stopBits == sb2BITS ? 2 : 3)};
        default:
            return {};
    }
}

std::vector<uint8_t> SetControl(Control value) {
    const uint8_t v = uint8_t(value);
    return ComPortCommand(ComCommand::SetControl, std::span(&v, 1));
}

std::vector<uint8_t> PurgeData(bool input, bool output) {
    if (!input && !output) return {};
    // 1 purges input only, 2 output only, 3 both; with neither, nothing is sent.
    const uint8_t which = input && output ? 3 : input ? 1 : 2;
    return ComPortCommand(ComCommand::PurgeData, std::span(&which, 1));
}

LineCommands CommandsForLine(const LineConfig& wanted, const std::optional<LineConfig>& previous) {
    LineCommands out;
    auto add = [&](const std::vector<uint8_t>& bytes) {
        out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
    };
    // Compares one projection of the two configs; with no previous config, every setting counts as
    // changed.
    auto changed = [&](auto of) { return !previous || of(*previous) != of(wanted); };
    using C = const LineConfig&;
    const ComCommand valued[] = {ComCommand::SetBaudRate, ComCommand::SetDataSize,
                                 ComCommand::SetParity, ComCommand::SetStopSize};
    for (ComCommand command : valued) {
        // For example, if only the baud goes from 9600 to 19200, only SET-BAUDRATE is sent and
        // listed in answered.
        if (!changed([command](C c) { return ValueOf(command, c); })) continue;
        add(ComPortCommand(command, ValueOf(command, wanted)));
        out.answered.push_back(command);
    }
    // SET-CONTROL answers share one code whatever they answer, and some servers leave the
    // DTR and RTS ones unanswered: these are sent, not awaited.
    if (changed([](C c) { return FlowOf(c); })) add(SetControl(FlowOf(wanted)));
    // Leaving RTS/CTS for hfNONERTSON turns RtsOf(previous) from nullopt into RtsOn, which counts
    // as a change, so RTS is set again.
    if (const auto rts = RtsOf(wanted); rts && changed([](C c) { return RtsOf(c); }))
        add(SetControl(*rts));
    if (changed([](C c) { return DtrOf(c); })) add(SetControl(DtrOf(wanted)));
    return out;
}

TLineSignals LineSignalsOfModemState(uint8_t state) {
    TLineSignals lines = 0;
    if (state & kModemCts) lines |= lsCTS;
    if (state & kModemDsr) lines |= lsDSR;
    if (state & kModemRing) lines |= lsRING;
    if (state & kModemCd) lines |= lsRLSD;
    return lines;
}

std::optional<ComPortAnswer> ComPortAnswerOf(const Subnegotiation& sub) {
    if (sub.option != opt::ComPort || sub.bytes.empty()) return std::nullopt;
    const uint8_t code = sub.bytes[0];
    // Only server codes 100..112 are answers; anything else yields nullopt.
    if (code < kServerCodeOffset || code > kServerCodeOffset + uint8_t(ComCommand::PurgeData))
        return std::nullopt;
    // The value is everything after the code byte.
    return ComPortAnswer{ComCommand(code - kServerCodeOffset),
                         {sub.bytes.begin() + 1, sub.bytes.end()}};
}

Receiver::Receiver(bool comPort) : comPort_(comPort) {}

bool Receiver::Acceptable(bool local, uint8_t option) const {
    return Agreeable(option) || (local && comPort_ && option == opt::ComPort);
}

void Receiver::Reply(uint8_t verb, uint8_t option) {
    const auto bytes = Negotiation(verb, option);
    replies_.insert(replies_.end(), bytes.begin(), bytes.end());
}

void Receiver::Ask(bool local, uint8_t option) {
    // A 256-entry table per side covers every option byte.
    OptionState& state = local ? local_[option] : remote_[option];
    // Only an option still at No is asked for, so repeated calls send nothing more.
    if (state != OptionState::No) return;
    state = OptionState::WantYes;
    Reply(local ? cmd::WILL : cmd::DO, option);
}

std::vector<uint8_t> Receiver::Start() {
    for (uint8_t option : {opt::Binary, opt::SuppressGoAhead}) {
        Ask(true, option);
        Ask(false, option);
    }
    // COM-PORT-OPTION is offered only on the client's own side (WILL).
    if (comPort_) Ask(true, opt::ComPort);
    return TakeReplies();
}

// RFC 1143 without the queue: a request answers a pending ask of ours or is acknowledged
// once; a request for the state an option is already in gets no answer.
void Receiver::OnOption(uint8_t verb, uint8_t option) {
    // DO and DONT concern the client's own side; WILL and WONT concern the peer's.
    const bool local = verb == cmd::DO || verb == cmd::DONT;
    const bool enable = verb == cmd::WILL || verb == cmd::DO;
    OptionState& state = local ? local_[option] : remote_[option];
    const uint8_t yes = local ? cmd::WILL : cmd::DO;
    const uint8_t no = local ? cmd::WONT : cmd::DONT;
    switch (state) {
        case OptionState::No:
            // Refusing what is already off needs no answer.
            if (!enable) return;
            if (Acceptable(local, option)) {
                state = OptionState::Yes;
                Reply(yes, option);
            } else {
                // For example, DO ECHO from the peer gets WONT ECHO, and the option stays No.
                Reply(no, option);
            }
            return;
        case OptionState::Yes:
            if (enable) return;
            state = OptionState::No;
            Reply(no, option);
            return;
        case OptionState::WantNo:
            state = OptionState::No;
            return;
        case OptionState::WantYes:
            // This is the answer to our own Ask; replying again could set off a loop of
            // acknowledgements.
            state = enable ? OptionState::Yes : OptionState::No;
            return;
    }
}

// The first byte of a sub-negotiation names its option; the rest is its value.
void Receiver::SubByte(uint8_t b) {
    if (!subStarted_) {
        sub_.option = b;
        subStarted_ = true;
    } else if (sub_.bytes.size() < kMaxSubnegotiation) {
        sub_.bytes.push_back(b);
    }
}

void Receiver::EndSub() {
    // SB followed at once by IAC SE has no option byte and yields nothing.
    if (subStarted_) subs_.push_back(std::move(sub_));
    sub_ = {};
    subStarted_ = false;
}

// The byte after an IAC outside a sub-negotiation.
void Receiver::OnCommand(uint8_t byte) {
    switch (byte) {
        case cmd::WILL:
        case cmd::WONT:
        case cmd::DO:
        case cmd::DONT:
            verb_ = byte;
            state_ = State::Option;
            return;
        case cmd::SB:
            // Clears any sub-negotiation left half-built before starting the new one.
            sub_ = {};
            subStarted_ = false;
            state_ = State::Sub;
            return;
        default:  // NOP, GA, a stray SE and the other two-byte commands mean nothing here
            state_ = State::Data;
            return;
    }
}

// state_ persists across calls, so an IAC at the end of one piece is completed by the next.
void Receiver::Receive(std::span<const uint8_t> in, std::vector<uint8_t>& data) {
    for (uint8_t b : in) {
        switch (state_) {
            case State::Data:
                if (b == cmd::IAC)
                    state_ = State::Command;
                else
                    data.push_back(b);
                break;
            case State::Command:
                // IAC IAC is one data byte of 255.
                if (b == cmd::IAC) {
                    data.push_back(b);
                    state_ = State::Data;
                } else {
                    OnCommand(b);
                }
                break;
            case State::Option:
                // The byte after the verb is the option it applies to.
                OnOption(verb_, b);
                state_ = State::Data;
                break;
            case State::Sub:
                if (b == cmd::IAC)
                    state_ = State::SubCommand;
                else
                    SubByte(b);
                break;
            case State::SubCommand:
                if (b == cmd::IAC) {
                    // A doubled IAC inside a sub-negotiation is a single 255 of its value.
                    SubByte(b);
                    state_ = State::Sub;
                } else if (b == cmd::SE) {
                    EndSub();
                    state_ = State::Data;
                } else {
                    // A sub-negotiation left open: close it, and take the byte as the command
                    // it is.
                    EndSub();
                    OnCommand(b);
                }
                break;
        }
    }
}

std::vector<uint8_t> Receiver::TakeReplies() {
    // Leaves the queue empty, so each reply is handed out once.
    return std::exchange(replies_, {});
}

std::vector<Subnegotiation> Receiver::TakeSubnegotiations() {
    return std::exchange(subs_, {});
}

}  // namespace kvarn::telnet
