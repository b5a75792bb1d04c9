// A fuzz input read as a script of bytes and silences. FEh followed by any other byte is a
// silence, that byte saying how long in milliseconds where time matters; FEh FEh is the byte
// FEh itself. A lone FEh at the end is a silence too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvarn::fuzz {

inline constexpr uint8_t kEscape = 0xFE;

struct ScriptItem {
    std::optional<uint8_t> byte;  // nothing: a silence
    uint8_t quietMs = 0;
};

inline std::vector<ScriptItem> ReadScript(const uint8_t* data, size_t size) {
    std::vector<ScriptItem> items;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != kEscape) {
            items.push_back({data[i], 0});
        } else if (i + 1 < size && data[i + 1] == kEscape) {
            items.push_back({kEscape, 0});
            ++i;
        } else {
            items.push_back({std::nullopt, i + 1 < size ? data[i + 1] : uint8_t(0)});
            ++i;
        }
    }
    return items;
}

}  // namespace kvarn::fuzz
