// An operator that remembers what the core showed it, for tests of the core.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "operations/MemoLines.h"
#include "operations/RegisterService.h"
#include "operations/Texts.h"
#include "protocol/Operator.h"

namespace kvarn::test {

// Each Show call overwrites its field, so a test sees the last value shown, while panelHistory and
// steps keep every value in order.
class FakeOperator : public IOperator {
  public:
    void ShowConnection(const Text& text) override {
        // Index 0 of panels and panelHistory is the connection panel, and index 1 is the progress
        // panel.
        panels[0] = text;
        panelHistory[0].push_back(text);
    }
    void ShowProgress(const Text& text) override {
        panels[1] = text;
        panelHistory[1].push_back(text);
    }
    // Clearing leaves memo1 with no lines at all, unlike its initial four blank ones.
    void ClearStatusLines() override { memo1.clear(); }
    void ShowStatusLines(const std::vector<Text>& lines) override { memo1 = lines; }
    void ShowModel(const Text& name) override {
        // caption gets the name with the caption suffix, and model gets the bare name.
        caption = name + msg::kCaptionSuffix;
        model = name;
    }
    void OfferSample(const Text& text) override { memo2 = text; }
    void ShowExchangeParams(const std::optional<Text>& speed, const Text& t) override {
        paramSpeed = speed;
        timeout = t;
        // paramsShown counts calls, so a test can tell the parameters were shown again even when
        // the values did not change.
        ++paramsShown;
    }
    // Shares speed with ShowPortAndSpeed, and whichever runs last wins.
    void ShowLineSpeed(const Text& s) override { speed = s; }
    void ShowSearchStep(const SearchStep& step) override { steps.push_back(step); }
    void ShowPortAndSpeed(const Text& p, const Text& s) override {
        port = p;
        speed = s;
    }
    void ShowInputError(const Text& message) override { errors.push_back(message); }
    // Each call is counted and then runs onEvents, the test's hook for acting in the middle of an
    // operation.
    void KeepResponsive() override {
        ++eventRuns;
        if (onEvents) onEvents();
    }
    // Asks to stop once stopAfterSteps search steps have been shown; while it is unset, it never
    // asks.
    bool StopRequested() override { return stopAfterSteps && steps.size() >= *stopAfterSteps; }

    // The print memo, read line by line as the print run asks for it.
    class Memo : public IReceiptText {
      public:
        explicit Memo(const FakeOperator& op) : op_(op) {}
        // Both re-split memo2 on every call, so changes to memo2 after PrintText show up in the
        // lines. at throws for an index past the end.
        size_t LineCount() const override { return MemoLines(op_.memo2).size(); }
        Text Line(size_t i) const override { return MemoLines(op_.memo2).at(i); }

      private:
        // A reference, so a Memo must not outlive the FakeOperator it came from.
        const FakeOperator& op_;
    };
    Memo PrintText() const { return Memo(*this); }

    Text panels[2];
    std::vector<Text> panelHistory[2];
    std::vector<Text> memo1 = {"", "", "", ""};
    Text memo2;
    Text caption;
    Text model;
    // These start as COM1 and 115200 and change only through ShowPortAndSpeed or ShowLineSpeed.
    Text port = "COM1", speed = "115200";
    std::optional<Text> paramSpeed;
    Text timeout;
    int paramsShown = 0;
    std::vector<SearchStep> steps;
    std::optional<size_t> stopAfterSteps;
    std::vector<Text> errors;
    int eventRuns = 0;
    std::function<void()> onEvents;
};

}  // namespace kvarn::test
