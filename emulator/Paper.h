// The register's paper roll as text: what the emulator prints, drawn with visible characters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kvarn::emu {

enum class PaperKind { Plain, Bold, Font, Feed, Cut };

// One event on the paper. Text is the raw field the register received (Windows-1251 with the
// register's glyph bytes); count is the font number or the number of lines fed.
struct PaperEvent {
    PaperKind kind = PaperKind::Plain;
    std::string field;
    int count = 0;
};

using PaperSink = std::function<void(const PaperEvent&)>;

// The printable part of a text field as UTF-8: trailing zero bytes end the text, the
// three-bar sign, the grey stripe and its marks become visible characters.
std::string RenderField(const std::string& field);

// One event as lines of UTF-8 text for a terminal or a file, each ending in a newline.
std::string RenderText(const PaperEvent& event);

}  // namespace kvarn::emu
