// What the core tells the person at the register, by intent: the window, the command line
// or a test's recorder shows it in its own way. Texts are Windows-1251.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "protocol/Cp1251.h"

namespace kvarn {

// One combination the search is trying, and how far it has come.
struct SearchStep {
    Text port;
    Text speed;
    size_t number = 0;  // 1-based
    size_t total = 0;
};

class IOperator {
  public:
    virtual ~IOperator() = default;

    // The connection: the port, or the port and the speed.
    virtual void ShowConnection(const Text& text) = 0;
    // What the current step is doing, or how it ended.
    virtual void ShowProgress(const Text& message) = 0;

    // The register's state lines; cleared when an answer starts coming, so that what is shown
    // never belongs to an older answer.
    virtual void ClearStatusLines() = 0;
    virtual void ShowStatusLines(const std::vector<Text>& lines) = 0;

    // The model the register named.
    virtual void ShowModel(const Text& name) = 0;
    // A receipt sample laid out for the model, in place of the text to print.
    virtual void OfferSample(const Text& text) = 0;
    // The exchange parameters read: the speed (none when the code is not one of the list)
    // and the timeout.
    virtual void ShowExchangeParams(const std::optional<Text>& speed, const Text& timeout) = 0;
    // The register now talks at this speed.
    virtual void ShowLineSpeed(const Text& speed) = 0;

    // The search is trying this combination.
    virtual void ShowSearchStep(const SearchStep& step) = 0;
    // The search found the register here: the port and speed to connect with from now on.
    virtual void ShowPortAndSpeed(const Text& port, const Text& speed) = 0;

    // A field that the operation needs is empty or wrong; nothing was sent.
    virtual void ShowInputError(const Text& message) = 0;

    // Let the window breathe (repaint, timer ticks, operator input) during a long step.
    virtual void KeepResponsive() = 0;
    // The operator asked to stop the long operation in progress.
    virtual bool StopRequested() { return false; }
};

}  // namespace kvarn
