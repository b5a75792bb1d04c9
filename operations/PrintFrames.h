// The frames of the print commands, built by pure functions: a line of the memo and the
// model's layout in, the bytes to send out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "operations/Layout.h"
#include "protocol/Cp1251.h"

namespace kvarn {

// A line frame is built in a buffer of this size; nothing longer is ever sent.
inline constexpr size_t kPrintBufferSize = 70;

// The feed command's line count.
struct LineCountRange {
    int min, max;
};
inline constexpr LineCountRange kFeedLines{1, 30};

// The frame for one memo line (its first character chooses bold, stripe, font, rule or
// plain), check byte included. Empty when the layout gives the line no size (no model yet).
std::vector<uint8_t> PrintLineFrame(const Text& line, const PrintLayout& layout);

// The register's three-bar sign: the last "_" of a text field becomes 8Ah when a blank
// comes before it and a digit-like byte (bits 4 and 5 set) after it. field: the buffer from
// the text field on.
void ThreeBarSign(std::span<uint8_t> buffer);

// The feed frame for a line count, clamped to kFeedLines.
std::vector<uint8_t> FeedFrame(int lines);

// The most characters of a line's text that the register prints for its kind; 0 for a rule
// line, which carries no text.
size_t PrintableWidth(const Text& line, const PrintLayout& layout);
// The characters of a line that its kind prints as text: a bold or font line without its
// mark, a plain line whole; none for a bar or rule line, which print no text of the line.
Text PrintedText(const Text& line);
// The first character of a memo line that lies past the paper for its kind, none when the
// whole line fits.
std::optional<size_t> FirstColumnPastPaper(const Text& line, const PrintLayout& layout);

}  // namespace kvarn
