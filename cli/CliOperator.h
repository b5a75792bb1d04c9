// The operator as a terminal: results on standard output, the status panel's messages on
// standard error, boxes held in memory.
#pragma once

#include <functional>
#include <map>
#include <ostream>

#include "protocol/Operator.h"

namespace kvarn::cli {

class CliOperator : public IOperator {
  public:
    CliOperator(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void SetPanel(int index, const Text& text) override;
    Text Panel(int index) const override { return panels_[index & 1]; }
    void ClearStatusMemo() override { statusMemo_.clear(); }
    void AppendStatusLine(const Text& line) override { statusMemo_ += line + "\n"; }
    void SetStatusText(const Text& text) override { statusMemo_ = text + "\n"; }
    void SetCaption(const Text& caption) override { caption_ = caption; }
    Text FieldText(Field field) const override;
    void SetFieldText(Field field, const Text& text) override;
    int ItemIndex(Field field) const override;
    void SetItemIndex(Field field, int index) override;
    int PrintLineCount() const override;
    Text PrintLine(int index) const override;
    void SetPrintText(const Text& text) override { printText_ = text; }
    void ShowError(const Text& message) override;
    void ShowMessage(const Text& caption, const Text& message) override;
    void ProcessEvents() override {}

    // Called before a message is written, so that the exchange log stays in order with it.
    void SetBeforeMessage(std::function<void()> hook) { beforeMessage_ = std::move(hook); }

    const Text& StatusMemo() const { return statusMemo_; }
    bool ErrorShown() const { return errorShown_; }

  private:
    struct Box {
        Text text;
        int index = -1;
    };
    std::ostream& out_;
    std::ostream& err_;
    Text panels_[2];
    Text statusMemo_;
    Text caption_;
    Text printText_;
    std::map<Field, Box> boxes_;
    bool errorShown_ = false;
    std::function<void()> beforeMessage_;
};

}  // namespace kvarn::cli
