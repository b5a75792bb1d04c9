// The operator as a terminal: progress and result messages on standard error, what the core
// shows kept for the command to print.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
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
    // Progress of the search on one updating line (a terminal only).
    void SetShowSearchProgress(bool show) { showSearch_ = show; }

    const std::vector<Text>& StatusLines() const { return statusLines_; }
    const Text& Sample() const { return sample_; }
    bool InputErrorShown() const { return inputError_; }

  private:
    void EndProgressLine();

    std::ostream& err_;
    std::vector<Text> statusLines_;
    Text sample_;
    bool inputError_ = false;
    bool showSearch_ = false;
    bool progressLineOpen_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    std::function<void()> beforeMessage_;
};

}  // namespace kvarn::cli
