/*
 * Talks to the register over a TSerialLine. ProbeLine sends ENQs and reads NAK as ready and ACK as
 * busy. Exchange sends a frame, reads and acknowledges the answer, and keeps it in record_ and
 * lastReply_. ResultText and ShowResult turn a Reply into a status-bar message, and Connect
 * reopens the port, probes, and hands the readiness to CheckReady. readiness_ persists between
 * calls, so CheckReady acts on the latest Probe or on a SetLastReadiness made by the search, and
 * Exclusive blocks re-entry while an operation lets the window process events.
 */
#include "protocol/Link.h"

#include "protocol/DeviceText.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"
#include "protocol/ResultCodes.h"
#include "serial/Clock.h"

namespace kvarn {

namespace {

// Three ENQ tries, 10 ms before acknowledging an answer, and 100 ms before the ready callback
// runs.
constexpr int kEnqTries = 3;
constexpr uint32_t kAckPauseMs = 10;
constexpr uint32_t kModelPauseMs = 100;

// The line as a source of answer bytes: a byte, or silence after the input time-out.
class LineSource : public IByteSource {
  public:
    explicit LineSource(TSerialLine& line) : line_(line) {}
    std::optional<uint8_t> NextByte() override {
        uint8_t b = 0;
        // A false ReceiveOneByte, the input time-out, becomes nullopt for the answer reader.
        if (line_.ReceiveOneByte(b)) return b;
        return std::nullopt;
    }

  private:
    TSerialLine& line_;
};

std::string HexOf(const std::vector<uint8_t>& bytes) {
    std::string hex;
    for (uint8_t b : bytes) hex += ByteHex(b);
    return hex;
}

// The body as text: command and result code dropped.
Text TextOf(const std::vector<uint8_t>& body) {
    // A body holding only the command and result code, or less, gives an empty text.
    return body.size() > 2 ? DeviceTextOf(std::span(body).subspan(2)) : Text();
}

Readiness ReadinessOf(std::optional<uint8_t> reply) {
    if (!reply) return Readiness::Silent;
    // A NAK to ENQ counts as ready and an ACK as busy; any other byte is Other, and no byte at all
    // is Silent.
    if (*reply == ctl::NAK) return Readiness::Ready;
    if (*reply == ctl::ACK) return Readiness::Busy;
    return Readiness::Other;
}

const Text& RefusalMessage(AnswerStatus status) {
    switch (status) {
        case AnswerStatus::NoStart:
            return msg::kAnswerNoStart;
        case AnswerStatus::CutOff:
            return msg::kAnswerCutOff;
        case AnswerStatus::BadCheck:
            return msg::kAnswerBadCheck;
        case AnswerStatus::WrongCommand:
            return msg::kAnswerWrongCommand;
        case AnswerStatus::Whole:
        case AnswerStatus::NoAnswer:
            break;
    }
    // Whole and NoAnswer have no refusal text of their own and fall back to the default link
    // error.
    return msg::kDefaultResult;
}

const Text& PortProblem(PortError error) {
    switch (error) {
        case PortError::NotFound:
            return msg::kNoSuchDevice;
        case PortError::Permission:
            return msg::kNoPermission;
        case PortError::Busy:
            return msg::kPortInUse;
        case PortError::NotATerminal:
            return msg::kNotASerialPort;
        case PortError::BadName:
            return msg::kUnknownPortName;
        case PortError::Unsupported:
            return msg::kSettingsRefused;
        case PortError::Gone:
            return msg::kDeviceGone;
        case PortError::Refused:
            return msg::kConnectionRefused;
        case PortError::Dropped:
            return msg::kConnectionDropped;
        case PortError::HostNotFound:
            return msg::kHostNotFound;
        case PortError::TimedOut:
            return msg::kConnectTimedOut;
        case PortError::None:
        case PortError::Other:
            break;
    }
    // None and Other fall to the generic port error.
    return msg::kPortFailed;
}

}  // namespace

Reply Reply::From(const Answer& answer, bool lineLost) {
    Reply r;
    r.status = answer.status;
    r.lineLost = lineLost;
    // A refused or empty answer fills only status and lineLost, leaving command, result and data
    // unset.
    if (!answer.Whole() || answer.body.empty()) return r;
    r.command = answer.body[0];
    if (answer.body.size() > 1) r.result = answer.body[1];
    if (answer.body.size() > 2) r.data.assign(answer.body.begin() + 2, answer.body.end());
    return r;
}

Readiness ProbeLine(TSerialLine& line, uint8_t& lastByte,
                    const std::function<void()>& keepResponsive) {
    // A silent try keeps the reply of an earlier one.
    std::optional<uint8_t> reply;
    // Reset so that a wholly silent probe reports 0, which SetLastReadiness records as "00".
    lastByte = 0;
    for (int attempt = 0; attempt < kEnqTries; ++attempt) {
        if (keepResponsive) keepResponsive();
        line.SendOneByte(ctl::ENQ);
        uint8_t b = 0;
        if (line.ReceiveOneByte(b)) {
            reply = b;
            lastByte = b;
        }
        // Only NAK stops early; after an ACK it keeps asking, and silent tries keep that ACK, so
        // ACK, silence, silence gives Busy.
        if (reply == ctl::NAK) break;
    }
    return ReadinessOf(reply);
}

RegisterLink::RegisterLink(TSerialLine& line, IOperator& op)
    : line_(line), op_(op), pause_(SleepMs) {}

void RegisterLink::SendFrame(std::span<const uint8_t> frame) {
    for (uint8_t b : frame)
        if (!line_.SendOneByte(b)) break;  // the rest would only wait out the time-out
}

Readiness RegisterLink::Probe() {
    uint8_t byte = 0;
    const Readiness r = ProbeLine(line_, byte, [this] { op_.KeepResponsive(); });
    SetLastReadiness(r, byte);
    return r;
}

void RegisterLink::SetLastReadiness(Readiness r, uint8_t byte) {
    readiness_ = r;
    readinessByte_ = byte;
    record_.enqReply = ByteHex(byte);
}

Reply RegisterLink::Exchange(std::span<const uint8_t> frame) {
    if (line_.IsOpen()) line_.PurgeBuffers(true, false);
    SendFrame(frame);
    // The status lines are cleared after the frame is out and before the answer is read.
    op_.ClearStatusLines();
    LineSource source(line_);
    const std::optional<uint8_t> command =
        frame.size() > kCommandPos ? std::optional<uint8_t>(frame[kCommandPos]) : std::nullopt;
    const Answer answer = ReadAnswer(source, command);
    const PortError why = line_.LastStatus().error;
    // The line counts as lost only when it closed itself with Gone or Dropped; then neither
    // ACK/NAK nor the no-answer message is sent.
    const bool lost = !line_.IsOpen() && (why == PortError::Gone || why == PortError::Dropped);

    // The hex record is kept only for answers that get an ACK or NAK; otherwise it is emptied.
    record_.answerHex = answer.NeedsReply() ? HexOf(answer.record) : std::string();
    record_.answerText = TextOf(answer.body);
    if (answer.NeedsReply() && !lost) {
        Pause(kAckPauseMs);
        // ACK only for a whole answer; any refused one gets NAK.
        line_.SendOneByte(answer.Whole() ? ctl::ACK : ctl::NAK);
    }
    if (!answer.NeedsReply() && !lost) op_.ShowProgress(msg::kNoAck);
    lastReply_ = Reply::From(answer, lost);
    return lastReply_;
}

const Text& RegisterLink::ResultText(const Reply& reply) const {
    // The line's status is read now rather than at the exchange, and it chooses between the
    // dropped-connection and lost-device messages.
    if (reply.lineLost)
        return line_.LastStatus().error == PortError::Dropped ? msg::kConnectionLost
                                                              : msg::kLineLost;
    if (!reply.Whole()) return RefusalMessage(reply.status);
    // A whole answer without a result byte shows the default link error.
    return reply.result ? ResultMessage(*reply.result) : msg::kDefaultResult;
}

bool RegisterLink::ShowResult(const Reply& reply) {
    op_.ShowProgress(ResultText(reply));
    return reply.Ok();
}

Reply RegisterLink::Run(std::span<const uint8_t> frame) {
    const Reply reply = Exchange(frame);
    ShowResult(reply);
    return reply;
}

bool RegisterLink::Answered() const {
    return RegisterAnswered(readiness_);
}

void RegisterLink::ShowPortProblem() {
    Text message = msg::kNoLink;
    const PortStatus& why = line_.LastStatus();
    // The reason follows the device name only when the line is closed with a recorded error and a
    // known device; a bad name without a device still gets its own reason.
    if (!line_.IsOpen() && why.error != PortError::None && !why.device.empty())
        message += " " + why.device + ": " + PortProblem(why.error);
    else if (!line_.IsOpen() && why.error == PortError::BadName)
        message += ": " + msg::kUnknownPortName;
    op_.ShowProgress(message);
}

void RegisterLink::CheckReady(const Text& port, const Text& speed) {
    const Text withSpeed = port + msg::kConnectionSeparator + speed;
    if (readiness_ == Readiness::Ready) {
        // A ready register waits 100 ms before onReady_ runs, and the connection with its speed is
        // shown only after that.
        Pause(kModelPauseMs);
        if (onReady_) onReady_();
        op_.ShowConnection(withSpeed);
    } else if (readiness_ == Readiness::Busy) {
        op_.ShowConnection(withSpeed);
        op_.ShowProgress(msg::kBusy);
    } else {
        // Silent or Other readiness: only the port is shown, with the reason, and the port is
        // closed.
        op_.ShowConnection(port);
        ShowPortProblem();
        line_.ClosePort();
    }
}

Readiness RegisterLink::Connect(const Text& port, const Text& speed) {
    op_.ShowProgress(msg::kWaitReply);
    // StrToInt throws before ClosePort, so a bad speed leaves the current port as it was.
    const uint32_t rate = static_cast<uint32_t>(StrToInt(speed));
    // A port left open would keep its old device: the name shown is the one opened.
    line_.ClosePort();
    line_.SetPortName(port);
    line_.SetBaudRateValue(rate);
    line_.OpenPort();
    const Readiness r = Probe();
    CheckReady(port, speed);
    return r;
}

bool RegisterLink::Exclusive(const std::function<void()>& operation) {
    // A nested call made while busy_ is set returns false without running the operation.
    if (busy_) return false;
    busy_ = true;
    // The guard clears busy_ even when the operation throws, so a failed operation does not block
    // later ones.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};
    operation();
    return true;
}

}  // namespace kvarn
