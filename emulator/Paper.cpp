/*
 * Turns paper events from the emulated register into the text paper format and reads that format
 * back. RenderField cuts trailing zero bytes, swaps the register's glyph bytes for box characters
 * and control bytes for spaces, and converts the rest from Windows-1251. RenderText puts a margin
 * before that text to name the kind, and ParsePaperText recognises those margins to rebuild each
 * line's kind, text and font number.
 */
#include "emulator/Paper.h"

#include "protocol/Cp1251.h"

namespace kvarn::emu {

namespace {

// Glyph bytes of the register's character set that have other meanings in Windows-1251.
struct Glyph {
    uint8_t byte;
    const char* shown;
};
// Searched in full for every byte of a field; a byte not listed here goes through the Windows-1251
// conversion.
constexpr Glyph kGlyphs[] = {
    {0x8A, "≡"},  // three-bar sign before an amount
    {0x9A, "░"},  // grey stripe
    {0x9C, "▒"},  // stripe marks
    {0x9D, "▓"}, {0x9E, "▒"},
};

constexpr const char* kPlainMargin = "  │";
constexpr const char* kBoldMargin = "B │";
constexpr const char* kFontMark = "F";
constexpr const char* kFontBar = "│";
constexpr const char* kCutMark = "✂";
constexpr const char* kCutLine = "✂ - - - - - - - - - - - - - - - - - - -\n";

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string RenderField(const std::string& field) {
    // Only trailing zeros are cut: a zero inside the text stays and, being below 0x20, prints as a
    // space. An all-zero field gives empty text.
    const auto end = field.find_last_not_of('\0');
    const std::string text = end == std::string::npos ? std::string() : field.substr(0, end + 1);
    std::string out;
    for (char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        const char* glyph = nullptr;
        for (const Glyph& g : kGlyphs)
            if (g.byte == b) glyph = g.shown;
        if (glyph)
            out += glyph;
        else if (b < 0x20)
            out += ' ';
        else
            out += Utf8FromCp1251(std::string(1, ch));
    }
    return out;
}

std::string RenderText(const PaperEvent& e) {
    switch (e.kind) {
        case PaperKind::Plain:
            return kPlainMargin + RenderField(e.field) + "\n";
        case PaperKind::Bold:
            return kBoldMargin + RenderField(e.field) + "\n";
        case PaperKind::Font:
            // For font 2 and the field "AB" the line is "F2│AB".
            return kFontMark + std::to_string(e.count) + kFontBar + RenderField(e.field) + "\n";
        case PaperKind::Feed: {
            std::string out;
            // A count of zero or less gives no lines. Read back, feed lines come out as plain
            // lines with empty text.
            for (int i = 0; i < e.count; ++i) out += std::string(kPlainMargin) + "\n";
            return out;
        }
        case PaperKind::Cut:
            return kCutLine;
    }
    return {};
}

std::vector<PaperLine> ParsePaperText(const std::string& utf8) {
    std::vector<PaperLine> lines;
    size_t start = 0;
    // A last line without a newline is never read.
    for (size_t end; (end = utf8.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string raw = utf8.substr(start, end - start);
        const std::string bar = kFontBar;
        if (StartsWith(raw, kCutMark)) {
            lines.push_back({PaperKind::Cut, {}, 0});
        } else if (StartsWith(raw, kBoldMargin)) {
            lines.push_back({PaperKind::Bold, raw.substr(std::string(kBoldMargin).size()), 0});
        } else if (StartsWith(raw, kPlainMargin)) {
            lines.push_back({PaperKind::Plain, raw.substr(std::string(kPlainMargin).size()), 0});
        } else if (raw.size() > 1 + bar.size() && StartsWith(raw, kFontMark) && raw[1] >= '0' &&
                   raw[1] <= '9' && raw.compare(2, bar.size(), bar) == 0) {
            lines.push_back({PaperKind::Font, raw.substr(2 + bar.size()), raw[1] - '0'});
        }
    }
    return lines;
}

}  // namespace kvarn::emu
