/*
 * Holds the settings file as its raw lines and interprets them only on demand. Load reads a
 * bounded file and hands the bytes to Parse, which splits them into lines. Get and Pairs rescan
 * those lines for a section's key=value pairs, and Set edits or inserts a single line in place.
 * Text joins the lines back together and Save writes them, so comments, blank lines and unknown
 * lines come back out exactly as they were read.
 */
#include "settings/IniFile.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "settings/FileIo.h"

namespace kvarn {

namespace {

// Strips spaces, tabs and CRs from both ends; an all-blank string gives an empty one, so " a b \r"
// gives "a b".
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A line is a section header when, once trimmed, it starts with '[' and ends with ']'. The name
// inside is trimmed too, so "[ Ports ]" names "Ports" and "[]" names the empty section.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
        return Trim(t.substr(1, t.size() - 2));
    return std::nullopt;
}

bool SplitPair(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    // Blank lines and lines starting with ';' or '#' are comments and never pairs, even when they
    // contain '='.
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c"; a line with no '=' is not
    // a pair.
    const auto eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

}  // namespace

// Only a successful read is parsed. Every other status gives an empty document, and only Missing
// leaves problem untouched.
IniFile IniFile::Load(const std::string& path, std::string* problem) {
    const FileRead read = ReadBoundedFile(path, kMaxSize);
    switch (read.status) {
        case FileRead::Ok:
            return Parse(read.bytes);
        case FileRead::Missing:
            return {};
        case FileRead::NotRegular:
            if (problem) *problem = path + ": not a regular file";
            return {};
        case FileRead::TooLarge:
            if (problem) *problem = path + ": larger than " + std::to_string(kMaxSize) + " bytes";
            return {};
        case FileRead::Unreadable:
            if (problem) *problem = path + ": " + std::strerror(read.sysErrno);
            return {};
    }
    return {};
}

IniFile IniFile::Parse(const std::string& text) {
    IniFile ini;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // getline splits at LF only, so each line of a CRLF file arrives with a CR, dropped here.
        // A line ending in CR CR LF keeps one CR, which Text writes back as CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ini.lines_.push_back(line);
    }
    return ini;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
    // Returns the first matching pair, so with a duplicate key the earlier one wins.
    for (const auto& [k, v] : Pairs(section))
        if (k == key) return v;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> IniFile::Pairs(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> pairs;
    bool inSection = false;
    for (const auto& line : lines_) {
        // Every header resets inSection, so a section that appears twice is read from both places
        // in file order.
        if (auto name = SectionName(line)) {
            inSection = *name == section;
            continue;
        }
        std::string k, v;
        if (inSection && SplitPair(line, k, v)) pairs.emplace_back(k, v);
    }
    return pairs;
}

// Replaces the first pair with this key in any block headed by this section. Otherwise it inserts
// after the last non-blank line of the last such block, or appends a new section at the end.
void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string pair = key + "=" + value;
    bool inSection = false;
    std::optional<size_t> sectionEnd;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (auto name = SectionName(lines_[i])) {
            inSection = *name == section;
            // sectionEnd starts just after the header, so an empty section gets the pair right
            // below it.
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        std::string k, v;
        if (inSection && SplitPair(lines_[i], k, v) && k == key) {
            lines_[i] = pair;
            return;
        }
        // Non-blank lines, comments included, move the insertion point down, so blank lines before
        // the next section stay after the new pair. For example, "[S]", "a=1", "", "[T]" gives
        // sectionEnd 2, and the pair lands before the blank line.
        if (inSection && !Trim(lines_[i]).empty()) sectionEnd = i + 1;
    }
    if (sectionEnd) {
        lines_.insert(lines_.begin() + long(*sectionEnd), pair);
        return;
    }
    // A new section is set off by one blank line unless the document is empty or already ends
    // blank.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
    lines_.push_back("[" + section + "]");
    lines_.push_back(pair);
}

std::string IniFile::Text() const {
    std::string text;
    // A line that itself ends in CR gets CR LF, so that reading it back keeps that CR.
    for (const auto& line : lines_)
        text += line + (!line.empty() && line.back() == '\r' ? "\r\n" : "\n");
    return text;
}

std::string IniFile::Save(const std::string& path) const {
    // The folder is everything before the last '/', or "." for a bare file name; "a/b.ini" gives
    // "a".
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakeFolders(dir)) return "cannot create folder " + dir + ": " + std::strerror(errno);
    // A nonzero result is an error number, turned into text by strerror; the file is written with
    // mode 0600.
    if (const int err = WriteFileAtomically(path, Text(), 0600, false))
        return "cannot write " + path + ": " + std::strerror(err);
    return {};
}

}  // namespace kvarn
