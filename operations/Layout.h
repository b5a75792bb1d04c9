// Print layouts of the register models, and the receipt samples laid out for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Cp1251.h"

namespace kvarn {

struct PrintLayout {
    uint8_t LineWidth = 0;      // text bytes of a plain line, a bar line
    uint8_t BoldWidth = 0;      // text bytes of a bold line; most characters of a font line
    uint8_t LineFrameSize = 0;  // bytes sent for a plain or bar line, check byte included
    uint8_t BoldFrameSize = 0;  // bytes sent for a bold line
    uint8_t BarMarkPos = 0;     // frame position of the middle mark of the bar line
    uint8_t BarEnd = 0;         // the bar covers frame positions 8 .. BarEnd - 1
    bool operator==(const PrintLayout&) const = default;
};

// The receipt samples, by the layout each is laid out for (KvarnM48 holds the same text as
// Combo48).
enum class Sample { Kvarn40, Combo48, KvarnM48, Mini50, Gelvo40 };

struct ModelRow {
    Text name;
    PrintLayout layout;
    std::optional<Sample> sample;
};

// The models with their layouts; a name matches exactly, byte for byte.
const std::vector<ModelRow>& ModelTable();
// The row for a name, or the default row for any other text.
const ModelRow& ModelRowFor(const Text& name);
// The model box's items, in their order.
const std::vector<Text>& ModelBoxItems();

// A sample's lines, and the memo text they make (each line ends in a line break).
const std::vector<Text>& SampleLines(Sample sample);
Text SampleText(Sample sample);

}  // namespace kvarn
