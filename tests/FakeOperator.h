// An operator that remembers what the core showed it, for tests of the core.
#pragma once

#include <map>
#include <vector>

#include "operations/Operations.h"
#include "protocol/Operator.h"

namespace kvarn::test {

class FakeOperator : public IOperator {
  public:
    FakeOperator() {
        SetFieldText(Field::Port, "COM1");
        SetFieldText(Field::Speed, "115200");
        boxes[Field::ParamSpeed] = {"115200", -1};
        SetFieldText(Field::Timeout, "200");
        SetFieldText(Field::FeedLines, "5");
        SetFieldText(Field::Model, W("Модель"));
    }

    void SetPanel(int index, const Text& text) override {
        panels[index] = text;
        panelHistory[index].push_back(text);
    }
    Text Panel(int index) const override { return panels[index]; }
    void ClearStatusMemo() override { memo1.clear(); }
    void AppendStatusLine(const Text& line) override { memo1.push_back(line); }
    void SetStatusText(const Text& text) override { memo1 = {text}; }
    void SetCaption(const Text& text) override { caption = text; }
    Text FieldText(Field f) const override {
        auto it = boxes.find(f);
        return it == boxes.end() ? Text() : it->second.text;
    }
    void SetFieldText(Field f, const Text& text) override {
        boxes[f].text = text;
        boxes[f].index = -1;
        const auto& items = f == Field::Port ? kPortItems : kSpeedItems;
        if (f == Field::Port || f == Field::Speed)
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] == text) boxes[f].index = int(i);
    }
    int ItemIndex(Field f) const override {
        auto it = boxes.find(f);
        return it == boxes.end() ? -1 : it->second.index;
    }
    void SetItemIndex(Field f, int index) override {
        const auto& items = f == Field::Port ? kPortItems : kSpeedItems;
        boxes[f].index = index >= 0 && index < int(items.size()) ? index : -1;
        if (boxes[f].index >= 0) boxes[f].text = items[size_t(index)];
        ++repaints[f];
    }
    int PrintLineCount() const override { return int(MemoLines(memo2).size()); }
    Text PrintLine(int i) const override { return MemoLines(memo2).at(size_t(i)); }
    void SetPrintText(const Text& text) override { memo2 = text; }
    void ShowError(const Text& message) override { errors.push_back(message); }
    void ShowMessage(const Text& caption, const Text& message) override {
        messages.push_back(caption + "|" + message);
    }
    void ProcessEvents() override {
        ++eventRuns;
        if (onEvents) onEvents();
    }

    struct Box {
        Text text;
        int index = -1;
    };
    Text panels[2];
    std::vector<Text> panelHistory[2];
    std::vector<Text> memo1 = {"", "", "", ""};
    Text memo2;
    Text caption;
    std::map<Field, Box> boxes;
    std::map<Field, int> repaints;
    std::vector<Text> errors;
    std::vector<Text> messages;
    int eventRuns = 0;
    std::function<void()> onEvents;
};

}  // namespace kvarn::test
