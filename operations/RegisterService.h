// The register's operations: status, date and time, technical reset, exchange parameters,
// the model and its print layout, printing, feed and cut. Each one tells the operator what is
// happening and returns what it got.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "operations/Layout.h"
#include "protocol/Link.h"

namespace kvarn {

// The register's state, as the status command reports it.
struct StatusReport {
    uint8_t mode = 0, subMode = 0;
    uint8_t day = 0, month = 0, year = 0, hour = 0, minute = 0;
    int32_t serial = 0;
    std::optional<uint64_t> taxpayer;  // none when the register has none entered
};

struct StatusOutcome {
    Reply reply;
    std::optional<StatusReport> report;  // the answer was whole and long enough
};

// The register's own exchange speed (as its code) and timeout (as its byte).
struct ExchangeParams {
    uint8_t speedCode = 0;
    uint8_t timeoutByte = 0;
};

struct ParamsOutcome {
    Reply reply;
    std::optional<ExchangeParams> params;  // the answer carried both bytes
};

// The text to print, read line by line when each line's turn comes (the operator may edit it
// during the run).
class IReceiptText {
  public:
    virtual ~IReceiptText() = default;
    virtual size_t LineCount() const = 0;
    virtual Text Line(size_t index) const = 0;
};

// A receipt text held as lines.
class ReceiptLines : public IReceiptText {
  public:
    explicit ReceiptLines(std::vector<Text> lines) : lines_(std::move(lines)) {}
    size_t LineCount() const override { return lines_.size(); }
    Text Line(size_t index) const override {
        return index < lines_.size() ? lines_[index] : Text();
    }

  private:
    std::vector<Text> lines_;
};

// A line the register did not carry out, numbered from 1, with its reply.
struct RefusedLine {
    size_t line = 0;
    Reply reply;
};

struct PrintOutcome {
    size_t lines = 0;                  // lines sent
    std::vector<RefusedLine> refused;  // the lines the register did not carry out
    std::optional<Reply> last;         // the last line's reply
    bool lineLost = false;             // the run stopped because the port went away
    bool Ok() const { return lines > 0 && refused.empty() && !lineLost; }
};

class RegisterService {
  public:
    // Hooks itself into the link as its ready-register step (model query, layout).
    explicit RegisterService(RegisterLink& link);

    // The status command; the state lines go to the operator.
    StatusOutcome QueryStatus();

    Reply TechnicalReset();
    // Date and time texts are checked first: a bad one throws InputError, an empty one is
    // shown as missing, and in both cases nothing is sent (no reply).
    std::optional<Reply> SetDate(const Text& date);
    std::optional<Reply> ConfirmDate(const Text& date);
    std::optional<Reply> SetTime(const Text& time);

    ParamsOutcome ReadExchangeParams();
    // speed: one of kLineSpeeds (else InputError); timeout: 0..15000 ms, empty or larger for
    // the register's default (else ConvertError or InputError). Nothing is sent on a bad one.
    Reply SetExchangeParams(const Text& speed, const Text& timeout);

    // The device-type query: the model's name, none when the register did not give it.
    std::optional<Text> QueryModel();
    // Chooses the print layout for a model name and offers its receipt sample.
    void AdaptToModel(const Text& name);

    // Prints every line; a line the register refuses does not stop the run, a port that
    // went away does. An empty text is shown as missing and nothing is sent.
    PrintOutcome PrintReceipt(const IReceiptText& text);
    Reply Feed(int lines);
    Reply Cut();

    const Text& ModelName() const { return modelName_; }
    const PrintLayout& Layout() const { return layout_; }

  private:
    std::optional<Reply> SendDateOrTime(uint8_t command, const Text& text, bool isDate);

    RegisterLink& link_;
    IOperator& op_;
    Text modelName_;
    PrintLayout layout_{};
};

// The state lines as the status memo shows them.
std::vector<Text> StatusLines(const StatusReport& report);
// The report from a status answer's data bytes; none when there are too few.
std::optional<StatusReport> ParseStatus(const std::vector<uint8_t>& data);

// Timeout byte of the exchange parameters to the value shown, and back; empty for no value.
Text TimeoutText(int timeoutByte);
int TimeoutByte(const Text& text);

}  // namespace kvarn
