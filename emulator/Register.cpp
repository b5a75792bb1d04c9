/*
 * Emulates the register's side of the serial exchange, one byte at a time. OnByte moves through
 * Idle, Length and Body to collect a frame made of a length byte, a body and an XOR check. It
 * answers a bad frame with NAK and a good one with ACK followed by Execute's answer frame, while
 * OnQuiet drops an unfinished frame after the frame timeout. Execute applies configured failures,
 * serves device type and reset without a password, checks the password and hands the rest to Run.
 * Run keeps the mode, a pending date, the line parameters and a clock held as an offset from
 * system time, and turns print commands into PaperEvents for the sink.
 */
#include "emulator/Register.h"

#include <algorithm>
#include <utility>

#include "protocol/Frame.h"
#include "protocol/LineSpeeds.h"

namespace kvarn::emu {

namespace {

// Result codes the emulated register answers with.
namespace rc {
constexpr uint8_t Ok = 0x00;
constexpr uint8_t BadLength = 0x09;
constexpr uint8_t BadDate = 0x22;
constexpr uint8_t BadParameters = 0x33;
constexpr uint8_t Unsupported = 0x37;
constexpr uint8_t WrongPassword = 0x4F;
constexpr uint8_t NoPaper = 0x6B;
constexpr uint8_t WrongMode = 0x73;
constexpr uint8_t DateMismatch = 0x7C;
}  // namespace rc

// These are the mode bytes reported in the status answer. SetDate switches to the waiting mode,
// and ConfirmDate or Reset brings it back to the closed shift.
constexpr uint8_t kModeClosedShift = 0x04;
constexpr uint8_t kModeAwaitDate = 0x06;
constexpr uint8_t kSubModePaper = 0x00;
constexpr uint8_t kSubModeNoPaper = 0x01;

// Status answer layout: data byte k sits at index k - 1.
constexpr size_t kStatusSize = 46;
// Date and time take three bytes each, in the order day, month, year and hour, minute, second.
constexpr size_t kModeAt = 13, kSubModeAt = 14, kDateAt = 23, kTimeAt = 26, kSerialAt = 30,
                 kTaxpayerAt = 40;
// Written low byte first: 12345 is 0x3039, so the four serial bytes read 0x39, 0x30, 0, 0.
constexpr uint32_t kSerialNumber = 12345;
constexpr uint64_t kTaxpayerNumber = 1234567890;  // printed as 001234567890 on the samples

// Device-type answer: type, subtype, protocol version and subversion, model, language.
constexpr uint8_t kDeviceFields[6] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

// The year is two digits after 2000, and every fourth year counts as leap. So 29.02.24 passes,
// while 29.02.23 fails against the 28-day limit.
bool ValidDate(int d, int m, int y) {
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    const bool leap = (2000 + y) % 4 == 0;
    return d <= (m == 2 && !leap ? 28 : kDays[m - 1]);
}

}  // namespace

EmulatedRegister::EmulatedRegister(RegisterOptions options, PaperSink paper)
    : options_(std::move(options)), paper_(std::move(paper)), speedCode_(options_.speedCode) {}

bool EmulatedRegister::TakeSpeedChanged() {
    // Reports a SetParams speed change once and clears the flag, so each change is seen by a
    // single call.
    return std::exchange(speedChanged_, false);
}

std::optional<uint32_t> EmulatedRegister::QuietDeadline(uint32_t nowMs) const {
    if (state_ == State::Idle) return std::nullopt;
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond counter.
    // With a 50 ms timeout, a last byte at 1000 and now 1030, 20 ms remain; past the timeout the
    // deadline is 0.
    const uint32_t spent = nowMs - lastByteMs_;
    return spent >= options_.frameTimeoutMs ? 0 : options_.frameTimeoutMs - spent;
}

std::vector<uint8_t> EmulatedRegister::OnQuiet(uint32_t nowMs) {
    // An idle register has no frame to drop, and a frame still within its timeout is left alone.
    // Only a stalled frame is discarded and answered with NAK.
    if (state_ == State::Idle || nowMs - lastByteMs_ < options_.frameTimeoutMs) return {};
    state_ = State::Idle;
    frame_.clear();
    return {ctl::NAK};
}

std::vector<uint8_t> EmulatedRegister::OnByte(uint8_t byte, uint32_t nowMs) {
    // Every byte, noise included, restarts the frame timeout.
    lastByteMs_ = nowMs;
    switch (state_) {
        case State::Idle:
            // An enquiry is answered at once: ACK when the busy option is set, otherwise NAK.
            if (byte == ctl::ENQ) return {options_.busy ? ctl::ACK : ctl::NAK};
            if (byte == ctl::STX) state_ = State::Length;
            return {};  // the client's ACK after an answer, or noise
        case State::Length:
            frame_ = {byte};
            expected_ = size_t(byte) + 1;  // body and check byte
            state_ = State::Body;
            return {};
        case State::Body: {
            frame_.push_back(byte);
            // frame_ holds the length byte, the body and the check. For a length of 5, expected_
            // is 6 and the frame is complete at 7 bytes.
            if (frame_.size() < expected_ + 1) return {};
            state_ = State::Idle;
            const uint8_t check = frame_.back();
            uint8_t x = 0;
            for (size_t i = 0; i + 1 < frame_.size(); ++i) x ^= frame_[i];
            // The check is the XOR of the length byte and the body. A zero length is refused
            // because the body must hold at least the command byte, which Execute reads without a
            // test.
            if (x != check || frame_[0] == 0) return {ctl::NAK};
            const std::vector<uint8_t> body(frame_.begin() + 1, frame_.end() - 1);
            // The ACK for the frame is returned together with the answer frame, in one vector.
            std::vector<uint8_t> out{ctl::ACK};
            const auto answer = Execute(body);
            out.insert(out.end(), answer.begin(), answer.end());
            return out;
        }
    }
    return {};
}

std::vector<uint8_t> EmulatedRegister::Answer(uint8_t command, uint8_t result,
                                              const std::vector<uint8_t>& data) {
    // The length byte counts the command, the result and the data: 46 status bytes give 48.
    std::vector<uint8_t> f{ctl::STX, uint8_t(data.size() + 2), command, result};
    f.insert(f.end(), data.begin(), data.end());
    uint8_t x = 0;
    // The XOR starts after STX and covers length, command, result and data, the same span OnByte
    // checks on incoming frames.
    for (size_t i = 1; i < f.size(); ++i) x ^= f[i];
    // A fault on request: the answer to this command carries a wrong check byte.
    if (options_.badCheck.count(command)) x ^= 0xFF;
    f.push_back(x);
    return f;
}

std::vector<uint8_t> EmulatedRegister::Execute(const std::vector<uint8_t>& body) {
    const uint8_t command = body[0];
    // A configured failure takes precedence over everything else for that command, device type and
    // reset included, and carries no data.
    if (auto it = options_.fails.find(command); it != options_.fails.end())
        return Answer(command, it->second, {});

    std::vector<uint8_t> data;
    if (command == cmd::DeviceType) {
        data.assign(std::begin(kDeviceFields), std::end(kDeviceFields));
        // The model name follows the six fixed fields byte for byte, with no terminator.
        data.insert(data.end(), options_.modelName.begin(), options_.modelName.end());
        return Answer(command, rc::Ok, data);
    }
    if (command == cmd::Reset) {
        // Reset needs no password and drops any date awaiting confirmation.
        mode_ = kModeClosedShift;
        pendingDate_.reset();
        return Answer(command, rc::Ok, {});
    }
    // The password follows the command byte; a frame too short to hold it is a length error, not a
    // password error.
    if (body.size() < 1 + kPassword.size()) return Answer(command, rc::BadLength, {});
    if (!std::equal(kPassword.begin(), kPassword.end(), body.begin() + 1))
        return Answer(command, rc::WrongPassword, {});
    const std::vector<uint8_t> args(body.begin() + 5, body.end());
    const uint8_t result = Run(command, args, data);
    return Answer(command, result, data);
}

std::tm EmulatedRegister::Now() const {
    // The emulated clock is system time shifted by the offset that the date and time commands
    // accumulate.
    const std::time_t t = std::time(nullptr) + clockOffsetSec_;
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::vector<uint8_t> EmulatedRegister::StatusData() const {
    std::vector<uint8_t> d(kStatusSize, 0);
    const std::tm now = Now();
    d[0] = 30;  // operator number
    d[kModeAt] = mode_;
    d[kSubModeAt] = options_.noPaper ? kSubModeNoPaper : kSubModePaper;
    d[kDateAt] = uint8_t(now.tm_mday);
    d[kDateAt + 1] = uint8_t(now.tm_mon + 1);
    // tm_year counts from 1900, so 2024 is 124 and is sent as 24.
    d[kDateAt + 2] = uint8_t(now.tm_year % 100);
    d[kTimeAt] = uint8_t(now.tm_hour);
    d[kTimeAt + 1] = uint8_t(now.tm_min);
    d[kTimeAt + 2] = uint8_t(now.tm_sec);
    for (size_t i = 0; i < 4; ++i) d[kSerialAt + i] = uint8_t(kSerialNumber >> (8 * i));
    for (size_t i = 0; i < 6; ++i) d[kTaxpayerAt + i] = uint8_t(kTaxpayerNumber >> (8 * i));
    return d;
}

uint8_t EmulatedRegister::Print(PaperKind kind, const std::vector<uint8_t>& args, size_t textFrom,
                                int count) {
    // A missing paper roll is reported before the length check, so every print command then
    // answers NoPaper.
    if (options_.noPaper) return rc::NoPaper;
    if (args.size() < textFrom) return rc::BadLength;
    // The field is whatever follows textFrom; for a feed or cut with exactly sized arguments it is
    // empty.
    PaperEvent e{kind, std::string(args.begin() + long(textFrom), args.end()), count};
    // Without a sink the text is dropped, but the command still succeeds.
    if (paper_) paper_(e);
    return rc::Ok;
}

uint8_t EmulatedRegister::Run(uint8_t command, const std::vector<uint8_t>& args,
                              std::vector<uint8_t>& data) {
    auto moveClock = [this](std::tm wanted) {
        const std::tm now = Now();
        std::tm current = now;
        // mktime reads both values as local time and normalizes them, so the offset grows by their
        // difference. current is a copy because mktime rewrites its argument.
        clockOffsetSec_ += long(std::mktime(&wanted) - std::mktime(&current));
    };
    switch (command) {
        case cmd::Status:
            data = StatusData();
            return rc::Ok;
        case cmd::SetDate:
            if (args.size() != 3) return rc::BadLength;
            if (!ValidDate(args[0], args[1], args[2])) return rc::BadDate;
            // The pending date keeps the current time of day; only the day, month and year are
            // replaced.
            pendingDate_ = Now();
            pendingDate_->tm_mday = args[0];
            pendingDate_->tm_mon = args[1] - 1;
            pendingDate_->tm_year = 100 + args[2];
            mode_ = kModeAwaitDate;
            return rc::Ok;
        case cmd::ConfirmDate: {
            if (args.size() != 3) return rc::BadLength;
            if (mode_ != kModeAwaitDate || !pendingDate_) return rc::WrongMode;
            const std::tm& p = *pendingDate_;
            // Confirmation must repeat the date SetDate stored. The clock moves only then, keeping
            // the time of day read at confirmation.
            if (p.tm_mday != args[0] || p.tm_mon != args[1] - 1 || p.tm_year != 100 + args[2])
                return rc::DateMismatch;
            std::tm wanted = Now();
            wanted.tm_mday = p.tm_mday;
            wanted.tm_mon = p.tm_mon;
            wanted.tm_year = p.tm_year;
            // tm_isdst -1 lets mktime work out daylight saving for the new date.
            wanted.tm_isdst = -1;
            moveClock(wanted);
            pendingDate_.reset();
            mode_ = kModeClosedShift;
            return rc::Ok;
        }
        case cmd::SetTime: {
            if (args.size() != 3) return rc::BadLength;
            if (args[0] > 23 || args[1] > 59 || args[2] > 59) return rc::BadParameters;
            std::tm wanted = Now();
            wanted.tm_hour = args[0];
            wanted.tm_min = args[1];
            wanted.tm_sec = args[2];
            wanted.tm_isdst = -1;
            moveClock(wanted);
            return rc::Ok;
        }
        case cmd::ReadParams:
            if (args.size() != 1) return rc::BadLength;
            // Answers with the stored speed code and timeout byte; the single argument is not
            // inspected.
            data = {uint8_t(speedCode_), timeoutByte_};
            return rc::Ok;
        case cmd::SetParams:
            if (args.size() != 3) return rc::BadLength;
            // The speed code must index the program's speed list; the first argument is not used.
            if (args[1] >= kLineSpeeds.size()) return rc::BadParameters;
            // The host picks this flag up through TakeSpeedChanged after it has sent this answer.
            speedChanged_ = true;
            speedCode_ = args[1];
            timeoutByte_ = args[2];
            return rc::Ok;
        case cmd::PrintLine:
            // The text begins after the first argument byte.
            return Print(PaperKind::Plain, args, 1, 0);
        case cmd::PrintBold:
            return Print(PaperKind::Bold, args, 1, 0);
        case cmd::PrintFont:
            if (args.size() < 2) return rc::BadLength;
            // The second argument byte is the font number, and the text follows it.
            return Print(PaperKind::Font, args, 2, args[1]);
        case cmd::Feed:
            if (args.size() != 2) return rc::BadLength;
            // The second argument byte is the number of lines to feed.
            return Print(PaperKind::Feed, args, 2, args[1]);
        case cmd::Cut:
            if (args.size() != 1) return rc::BadLength;
            return Print(PaperKind::Cut, args, 1, 0);
        default:
            return rc::Unsupported;
    }
}

}  // namespace kvarn::emu
