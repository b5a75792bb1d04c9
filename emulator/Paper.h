// The register's paper roll as text: what the emulator prints, drawn with visible characters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// One event as lines of UTF-8 text for a terminal or a file, each ending in a newline: the
// emulator's paper format. A margin tells the kind: "  │" plain, "B │" bold, "F4│" a font
// line, "✂" a cut; a feed is that many empty plain lines.
std::string RenderText(const PaperEvent& event);

// One line of the paper format read back: its kind, its text as printed (UTF-8, glyphs
// shown), the font number of a font line.
struct PaperLine {
    PaperKind kind = PaperKind::Plain;
    std::string text;
    int count = 0;
    bool operator==(const PaperLine&) const = default;
};

// Reads the paper format back, whole lines only; lines in no known form are skipped.
std::vector<PaperLine> ParsePaperText(const std::string& utf8);

}  // namespace kvarn::emu
