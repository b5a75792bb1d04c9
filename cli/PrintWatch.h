// A receipt as kvarn-cli prints it: when a line's turn comes it is checked against the
// model's layout and moves the progress line on; at the end the run's outcome is told.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "operations/RegisterService.h"

namespace kvarn::cli {

// A line that the register did not carry out, with the message shown for it.
struct Refusal {
    size_t line;  // from 1
    Reply reply;
    Text message;
};

// A line longer than its kind allows: the register prints the first `width` characters.
struct CutLine {
    size_t line;
    size_t width;
};

class PrintWatch {
  public:
    PrintWatch(CliOperator& op, const RegisterLink& link, const PrintLayout& layout, size_t total);

    // Line `index` (from 0) is about to go out.
    void LineGoesOut(size_t index, const Text& line);
    // The run is over: its refused lines, and the line that ends the progress.
    void Finish(const PrintOutcome& outcome);

    const std::vector<Refusal>& Refused() const { return refused_; }
    const std::vector<CutLine>& Cut() const { return cut_; }

  private:
    CliOperator& op_;
    const RegisterLink& link_;
    const PrintLayout layout_;
    const size_t total_;
    std::vector<Refusal> refused_;
    std::vector<CutLine> cut_;
};

// The receipt's lines as the print run reads them, each one reported to the watch.
class WatchedLines : public IReceiptText {
  public:
    WatchedLines(std::vector<Text> lines, PrintWatch& watch)
        : lines_(std::move(lines)), watch_(watch) {}
    size_t LineCount() const override { return lines_.size(); }
    Text Line(size_t index) const override;

  private:
    std::vector<Text> lines_;
    PrintWatch& watch_;
};

}  // namespace kvarn::cli
