// The conversation with the register: the ENQ probe, the answer reader, the result step, the
// readiness check, connect and port search, and the state the last exchange left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "protocol/Cp1251.h"
#include "protocol/Operator.h"
#include "serial/SerialLine.h"

namespace kvarn {

class RegisterLink {
  public:
    RegisterLink(TSerialLine& line, IOperator& op);

    TSerialLine& Line() { return line_; }
    IOperator& Op() { return op_; }

    // Called by the readiness check on a ready register: the model query and layout selection.
    void SetOnReady(std::function<void()> onReady) { onReady_ = std::move(onReady); }
    // The fixed pauses (10 ms, 100 ms, 300 ms) go through here.
    void SetPause(std::function<void(uint32_t)> pause) { pause_ = std::move(pause); }

    // Sends a frame byte by byte, as the register expects it; results are not looked at.
    void SendFrame(std::span<const uint8_t> frame);

    void Zapros();         // ENQ probe: up to three ENQs; sets EnqReply
    void Otwet();          // reads and acknowledges one answer; sets AnswerHex, AnswerText
    void Oshibka();        // result step: message to the status bar, sets CommandFailed
    void Gotow();          // readiness check on EnqReply
    void Button4Click();   // connect
    void Button12Click();  // port search

    // Runs one operation unless another is running (an operation lets the window process
    // events, and a second exchange on the same port would corrupt the first). Returns
    // whether it ran.
    bool Exclusive(const std::function<void()>& operation);
    bool Busy() const { return busy_; }

    // The last probe was answered (NAK: ready, or ACK: busy): a register is there.
    bool Answered() const;

    // The last exchange.
    std::string EnqReply;
    std::string AnswerHex;
    Text AnswerText;
    bool CommandFailed = false;

  private:
    void Pause(uint32_t ms) { pause_(ms); }
    void ShowConnection(bool withSpeed);
    uint32_t SpeedFromBox() const;

    TSerialLine& line_;
    IOperator& op_;
    std::function<void()> onReady_;
    std::function<void(uint32_t)> pause_;
    bool busy_ = false;
};

}  // namespace kvarn
