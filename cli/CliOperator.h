// The operator as a terminal: progress and result messages on standard error, what the core
// shows kept for the command to print.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/Operator.h"

namespace kvarn::cli {

class CliOperator : public IOperator {
  public:
    explicit CliOperator(std::ostream& err) : err_(err) {}

    void ShowConnection(const Text&) override {}
    void ShowProgress(const Text& message) override;
    void ClearStatusLines() override { statusLines_.clear(); }
    void ShowStatusLines(const std::vector<Text>& lines) override { statusLines_ = lines; }
    void ShowModel(const Text&) override {}
    void OfferSample(const Text& text) override { sample_ = text; }
    void ShowExchangeParams(const std::optional<Text>&, const Text&) override {}
    void ShowLineSpeed(const Text&) override {}
    void ShowSearchStep(const SearchStep& step) override;
    void ShowPortAndSpeed(const Text&, const Text&) override {}
    void ShowInputError(const Text& message) override;
    void KeepResponsive() override {}
    bool StopRequested() override { return stop_ && *stop_; }

    // Called before a message is written, so that the exchange log stays in order with it.
    void SetBeforeMessage(std::function<void()> hook) { beforeMessage_ = std::move(hook); }
    // Where a stop request (SIGINT) shows up.
    void SetStopFlag(const std::atomic<bool>* flag) { stop_ = flag; }
    // Only problems: the messages that say a step is under way or went well are not shown.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // Whether a line updated in place (search and print progress) is shown: on a terminal
    // only, where nothing else writes between its updates.
    void SetLiveLine(bool live) { live_ = live; }
    // The number (from 1) of the receipt line going out, 0 outside a print run. Meanwhile a
    // line that went through says nothing, and a refusal is shown with the line's number.
    void SetPrintLine(size_t number) { printLine_ = number; }

    // The program's own texts, UTF-8: a line updated in place, a note (not shown when quiet)
    // and a problem (always shown).
    void ShowLiveLine(const std::string& text);
    void ShowNote(const std::string& text);
    void ShowProblem(const std::string& text);

    const std::vector<Text>& StatusLines() const { return statusLines_; }
    const Text& Sample() const { return sample_; }
    bool InputErrorShown() const { return inputError_; }
    // The message of the last step, as the window's status bar keeps it; empty for none.
    const Text& LastMessage() const { return lastMessage_; }

  private:
    void Write(const std::string& text);
    void EndLiveLine();

    std::ostream& err_;
    std::vector<Text> statusLines_;
    Text sample_;
    Text lastMessage_;
    bool inputError_ = false;
    bool quiet_ = false;
    bool live_ = false;
    bool liveLineOpen_ = false;
    size_t printLine_ = 0;
    const std::atomic<bool>* stop_ = nullptr;
    std::function<void()> beforeMessage_;
};

}  // namespace kvarn::cli
