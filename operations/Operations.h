// The register operations behind the window's buttons: status, date and time, technical
// reset, exchange parameters, printing, feed and cut, and the model and layout selection.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "operations/Layout.h"
#include "operations/MemoLines.h"
#include "protocol/Link.h"

namespace kvarn {

class RegisterOperations {
  public:
    static constexpr size_t kFrameBufferSize = 70;

    // Hooks itself into the link as its ready-register step (model query, layout selection).
    explicit RegisterOperations(RegisterLink& link);

    // Status (Memo1).
    void Button15Click();

    // Date, time and technical reset.
    void Button1Click();                     // technical reset
    void Button17Click(const std::tm& now);  // PC date and time into the fields
    void Button17Click();                    // the same with the PC's clock
    void Button8Click();                     // set date
    void Button14Click();                    // confirm date
    void Button16Click();                    // set time

    // Exchange parameters.
    void Button38Click();  // read
    void Button37Click();  // set

    // Models.
    void Model();
    void Modeledit();
    void ComboBox3Change();

    // Printing, feed and cut.
    void Button18Click();
    void paste_tri_tire();
    void Button42Click();
    void Button6Click();
    void Otrezka();

    const Text& ModelName() const { return modelName_; }
    const PrintLayout& Layout() const { return layout_; }
    const std::array<uint8_t, kFrameBufferSize>& FrameBuffer() const { return frameBuffer_; }

  private:
    void SendDateOrTime(uint8_t command, Field field, const Text& emptyMessage);
    size_t BuildLineFrame(const Text& line);
    void PlaceText(const Text& text, size_t limit, size_t from);
    void Exchange();  // Otwet, then Oshibka

    RegisterLink& link_;
    IOperator& op_;
    Text modelName_;
    PrintLayout layout_{};
    std::array<uint8_t, kFrameBufferSize> frameBuffer_{};
};


// A number in decimal with at least two digits, as dates and times are shown.
Text TwoDigitText(int value);

// Timeout byte of the exchange parameters to the value shown, and back; empty for no value.
Text TimeoutText(int timeoutByte);
int TimeoutByte(const Text& text);

}  // namespace kvarn
