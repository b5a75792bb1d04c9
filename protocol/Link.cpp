#include "protocol/Link.h"

#include "protocol/DeviceText.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"
#include "protocol/ResultCodes.h"
#include "serial/Clock.h"

namespace kvarn {

namespace {

constexpr int kEnqTries = 3;
constexpr int kStxReads = 100;
constexpr uint32_t kAckPauseMs = 10;
constexpr uint32_t kModelPauseMs = 100;
const std::string kReplyReady = ByteHex(ctl::NAK);
const std::string kReplyBusy = ByteHex(ctl::ACK);

// Characters 9-10 of the answer's hex text: the result code.
constexpr size_t kResultCodePos = 8;

}  // namespace

RegisterLink::RegisterLink(TSerialLine& line, IOperator& op)
    : line_(line), op_(op), pause_(SleepMs) {}

void RegisterLink::SendFrame(std::span<const uint8_t> frame) {
    for (uint8_t b : frame) line_.SendOneByte(b);
}

void RegisterLink::Zapros() {
    uint8_t reply = 0x00;
    for (int attempt = 0; attempt < kEnqTries; ++attempt) {
        op_.ProcessEvents();
        line_.SendOneByte(ctl::ENQ);
        line_.ReceiveOneByte(reply);  // silence keeps the previous reply
        EnqReply = ByteHex(reply);
        if (EnqReply == kReplyReady) break;
    }
}

void RegisterLink::Otwet() {
    op_.ClearStatusMemo();
    AnswerHex.clear();
    AnswerText.clear();

    // Each slot keeps its value when a read times out.
    uint8_t first = 0, stx = 0, length = 0, body = 0, check = 0;
    line_.ReceiveOneByte(first);
    if (first != ctl::ACK) {
        op_.SetPanel(1, msg::kNoAck);
        return;
    }
    for (int i = 0; i < kStxReads; ++i) {
        line_.ReceiveOneByte(stx);
        if (stx == ctl::STX) break;
    }
    line_.ReceiveOneByte(length);

    std::string hex = ByteHex(first) + ByteHex(stx) + ByteHex(length);
    Text decoded;
    for (int i = 0; i < length; ++i) {
        line_.ReceiveOneByte(body);
        hex += ByteHex(body);
        decoded += kodir(body);
    }
    AnswerHex = hex;
    // Drop the command code and the result code, then trailing blanks.
    decoded.erase(0, 2);
    decoded.erase(decoded.find_last_not_of(' ') + 1);
    AnswerText = decoded;

    line_.ReceiveOneByte(check);  // not verified: the register's answer is taken as it is
    Pause(kAckPauseMs);
    line_.SendOneByte(ctl::ACK);
}

void RegisterLink::Oshibka() {
    op_.SetPanel(1, msg::kResultPending);
    CommandFailed = true;
    const std::string code =
        AnswerHex.size() >= kResultCodePos + 2 ? AnswerHex.substr(kResultCodePos, 2) : "";
    if (code == "00") CommandFailed = false;
    op_.SetPanel(1, ResultMessage(code));
}

void RegisterLink::ShowConnection(bool withSpeed) {
    Text text = op_.FieldText(Field::Port);
    if (withSpeed) text += msg::kConnectionSeparator + op_.FieldText(Field::Speed);
    op_.SetPanel(0, text);
}

void RegisterLink::Gotow() {
    if (EnqReply == kReplyReady) {
        Pause(kModelPauseMs);
        if (onReady_) onReady_();
        ShowConnection(true);
    } else if (EnqReply == kReplyBusy) {
        ShowConnection(true);
        op_.SetPanel(1, msg::kBusy);
    } else {
        ShowConnection(false);
        Text message = msg::kNoLink;
        // Say why when the port could not be opened for lack of rights: the fix is the user's.
        const PortStatus& why = line_.LastStatus();
        if (!line_.IsOpen() && why.error == PortError::Permission)
            message += " " + why.device + ": " + msg::kNoPermission;
        op_.SetPanel(1, message);
        line_.ClosePort();
    }
}

bool RegisterLink::Answered() const {
    return EnqReply == kReplyReady || EnqReply == kReplyBusy;
}

uint32_t RegisterLink::SpeedFromBox() const {
    return static_cast<uint32_t>(StrToInt(op_.FieldText(Field::Speed)));
}

void RegisterLink::Button4Click() {
    op_.SetPanel(1, msg::kWaitReply);
    line_.SetPortName(op_.FieldText(Field::Port));
    line_.SetBaudRateValue(SpeedFromBox());
    line_.OpenPort();
    Zapros();
    Gotow();
}

bool RegisterLink::Exclusive(const std::function<void()>& operation) {
    if (busy_) return false;
    busy_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};
    operation();
    return true;
}

}  // namespace kvarn
