// What the core needs from the person at the register: the window, the command line, or a
// test's fake. Texts are Windows-1251.
#pragma once

#include <vector>

#include "protocol/Cp1251.h"

namespace kvarn {

// The boxes that operations read and write.
enum class Field {
    Port,        // port box, ComboBox1
    Speed,       // speed box, ComboBox2
    Model,       // model box, ComboBox3
    ParamSpeed,  // exchange-parameter speed box, ComboBox4
    Timeout,     // exchange-parameter timeout, Edit1
    Date,        // Edit2
    Time,        // Edit3
    FeedLines,   // SpinEdit1
};

// The fixed item lists of the port and speed boxes (the parameter speed box has the same
// speeds). An item's index is what the search and the exchange parameters work with.
inline const std::vector<Text> kPortItems = {"COM1", "COM2", "COM3", "COM4", "COM5",
                                             "COM6", "COM7", "COM8", "COM9"};
inline const std::vector<Text> kSpeedItems = {"2400",  "4800",  "9600",  "19200",
                                              "38400", "57600", "115200"};

class IOperator {
  public:
    virtual ~IOperator() = default;

    // Status bar: panel 0 the connection, panel 1 the last step's message.
    virtual void SetPanel(int index, const Text& text) = 0;
    virtual Text Panel(int index) const = 0;

    // The status memo (Memo1).
    virtual void ClearStatusMemo() = 0;
    virtual void AppendStatusLine(const Text& line) = 0;
    virtual void SetStatusText(const Text& text) = 0;

    virtual void SetCaption(const Text& caption) = 0;

    virtual Text FieldText(Field field) const = 0;
    virtual void SetFieldText(Field field, const Text& text) = 0;
    // The chosen item of a list box, -1 for none.
    virtual int ItemIndex(Field field) const = 0;
    // Chooses an item (its text shows, -1 or an index past the list chooses none) and
    // repaints the box at once, as the search shows its progress.
    virtual void SetItemIndex(Field field, int index) = 0;

    // The print memo (Memo2): its lines as they will be printed, and its replacement by a
    // sample (which the operator can undo).
    virtual int PrintLineCount() const = 0;
    virtual Text PrintLine(int index) const = 0;
    virtual void SetPrintText(const Text& text) = 0;

    // The standard error dialog (caption "Error") and a plain message box.
    virtual void ShowError(const Text& message) = 0;
    virtual void ShowMessage(const Text& caption, const Text& message) = 0;

    // Let pending window events run (repaint, timer ticks, operator input).
    virtual void ProcessEvents() = 0;
};

}  // namespace kvarn
