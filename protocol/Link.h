// The conversation with the register: the ENQ probe, one exchange (frame out, answer in,
// acknowledged), the result shown to the operator, the readiness check and connect; the port
// search lives in PortSearch. Exchanges return what they got; the record of the last one
// stays for whoever shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "protocol/Cp1251.h"
#include "protocol/Operator.h"
#include "protocol/Reply.h"
#include "serial/SerialLine.h"

namespace kvarn {

// The last exchange as the operator's tools show it: bytes as two-digit hex texts.
struct ExchangeRecord {
    std::string enqReply;   // the byte that answered the last ENQ, "00" for none yet
    std::string answerHex;  // the last answer: first byte, STX, length, body
    Text answerText;        // its body decoded, without command and result code, trimmed
};

class RegisterLink {
  public:
    RegisterLink(TSerialLine& line, IOperator& op);

    IOperator& Operator() { return op_; }
    TSerialLine& Line() { return line_; }

    // Runs when the readiness check finds the register ready: the model query and layout.
    void SetOnReady(std::function<void()> onReady) { onReady_ = std::move(onReady); }
    // The fixed pauses (10 ms, 100 ms, 300 ms) go through here.
    void SetPause(std::function<void(uint32_t)> pause) { pause_ = std::move(pause); }
    void Pause(uint32_t ms) { pause_(ms); }

    // Up to three ENQs, until the register says it is ready; lets the window breathe before
    // each. Silence keeps the previous reply, as the register's last word.
    Readiness Probe();

    // Sends the frame and reads its answer; the answer is acknowledged (ACK when it was taken,
    // NAK when it was refused). Input nobody asked for is dropped first, so that a late
    // answer cannot pass for this one.
    Reply Exchange(std::span<const uint8_t> frame);
    // The same, then the result shown to the operator.
    Reply Run(std::span<const uint8_t> frame);
    // The result's message in the status bar; true when the command was carried out.
    bool ShowResult(const Reply& reply);
    // That message.
    const Text& ResultText(const Reply& reply) const;

    // Turns the last probe's reply into what the operator sees; a ready register gets its
    // model queried. A silent port is closed.
    void CheckReady(const Text& port, const Text& speed);
    // Closes whatever is open, opens the port named at the speed given and checks it.
    // Throws ConvertError when the speed is not a number (nothing is opened then).
    Readiness Connect(const Text& port, const Text& speed);

    // The last probe was answered (ready or busy): a register is there.
    bool Answered() const;
    Readiness LastReadiness() const { return readiness_; }
    const ExchangeRecord& Record() const { return record_; }
    // The reply of the last exchange, for callers that see only an operation's summary (the
    // model query of a connect, each line of a print run).
    const Reply& LastReply() const { return lastReply_; }
    // For the search, which probes on lines of its own.
    void SetLastReadiness(Readiness r, uint8_t byte);

    // Runs one operation unless another is running (an operation lets the window process
    // events, and a second exchange on the same port would corrupt the first). Returns
    // whether it ran.
    bool Exclusive(const std::function<void()>& operation);
    bool Busy() const { return busy_; }

  private:
    void SendFrame(std::span<const uint8_t> frame);
    void ShowPortProblem();

    TSerialLine& line_;
    IOperator& op_;
    std::function<void()> onReady_;
    std::function<void(uint32_t)> pause_;
    Readiness readiness_ = Readiness::Silent;
    uint8_t readinessByte_ = 0x00;
    ExchangeRecord record_{"00", {}, {}};
    Reply lastReply_;
    bool busy_ = false;
};

// The probe on a line of its own: up to three ENQs until NAK; the byte that answered last
// (0 for none). keepResponsive runs before each ENQ.
Readiness ProbeLine(TSerialLine& line, uint8_t& lastByte,
                    const std::function<void()>& keepResponsive);

}  // namespace kvarn
