// The settings file's INI document. The input is the file's text, then (after NUL bytes) a
// section, a key and a value to set. Parse then Text keeps every line as a reader sees it;
// Parse(Text()) is a fixed point; Set then Get returns what was set, before and
// after a save and a reload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/Require.h"
#include "settings/IniFile.h"

namespace {

bool Trimmed(const std::string& s) {
    static const std::string kBlank = " \t\r";
    return s.empty() || (kBlank.find(s.front()) == std::string::npos &&
                         kBlank.find(s.back()) == std::string::npos);
}

// The lines of a file as a reader sees them: LF ends a line, and a CR just before it (or at the
// end of the file) belongs to the line break.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// A section, key and value the program could set: one line each, no blanks at the ends, a key
// that is neither a comment nor an "=", and a pair that does not read as a section header.
bool Settable(const std::string& section, const std::string& key, const std::string& value) {
    for (const std::string* s : {&section, &key, &value})
        if (s->find('\n') != std::string::npos || !Trimmed(*s)) return false;
    if (key.empty() || key.find('=') != std::string::npos || key[0] == ';' || key[0] == '#')
        return false;
    const std::string pair = key + "=" + value;
    return !(pair.front() == '[' && pair.back() == ']');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (size_t from = 0, end; parts.size() < 3; from = end + 1) {
        end = input.find('\0', from);
        if (end == std::string::npos) break;
        parts.push_back(input.substr(from, end - from));
    }
    const std::string text = parts.empty() ? input : parts[0];

    kvarn::IniFile ini = kvarn::IniFile::Parse(text);
    const std::string written = ini.Text();
    REQUIRE(LinesOf(written) == LinesOf(text));
    REQUIRE(kvarn::IniFile::Parse(written).Text() == written);

    if (parts.size() < 3) return 0;
    size_t valueAt = 0;
    for (size_t i = 0; i < 3; ++i) valueAt += parts[i].size() + 1;
    const std::string& section = parts[1];
    const std::string& key = parts[2];
    const std::string value = input.substr(valueAt);
    if (!Settable(section, key, value)) return 0;

    ini.Set(section, key, value);
    REQUIRE(ini.Get(section, key) == value);
    const std::string saved = ini.Text();
    const kvarn::IniFile reloaded = kvarn::IniFile::Parse(saved);
    REQUIRE(reloaded.Get(section, key) == value);
    REQUIRE(reloaded.Text() == saved);
    return 0;
}
