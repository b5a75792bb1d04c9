/*
 * Keeps an INI document as its raw lines and interprets them only when asked. Load reads the whole
 * file and Parse splits it into lines, dropping a trailing carriage return from each. Get and Set
 * scan the lines from the top, following the bracketed headers to know which section the scan is
 * in. Set rewrites or inserts a single line, so comments and unknown lines stay where they were,
 * and Text joins the lines back with '\n'. Save writes that text to a temporary file beside the
 * target and renames it over the target.
 */
#include "serial/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kvarn {

namespace {

// Strips spaces, tabs and carriage returns at both ends, so " a b\t" gives "a b"; a line of blanks
// alone gives an empty string.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A line is a header only if, once trimmed, it both starts with '[' and ends with ']'; the name
// inside is trimmed too, so "[ Port ]" names section "Port" and "[]" names an empty one.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
        return Trim(t.substr(1, t.size() - 2));
    return std::nullopt;
}

// Lines starting with ';' or '#' are comments, and a line without '=' is no pair; the split is at
// the first '=', so "a=b=c" gives key "a" and value "b=c".
bool SplitPair(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    const auto eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

// Parents are created first by recursing on the part before the last '/'; an existing path
// succeeds only if it is a directory, and EEXIST also counts as success when the folder appears
// between stat and mkdir.
bool MakeDirs(const std::string& dir) {
    if (dir.empty()) return true;
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

IniFile IniFile::Parse(const std::string& text) {
    IniFile ini;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ini.lines_.push_back(line);
    }
    return ini;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
    // Pairs before the first header belong to no section and never match; keys compare exactly,
    // and the first matching pair in the file wins.
    bool inSection = false;
    for (const auto& line : lines_) {
        if (auto name = SectionName(line)) {
            inSection = *name == section;
            continue;
        }
        std::string k, v;
        if (inSection && SplitPair(line, k, v) && k == key) return v;
    }
    return std::nullopt;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string pair = key + "=" + value;
    bool inSection = false;
    // sectionEnd ends up just past the last non-blank line of the section's last occurrence, or
    // just past its header, so a new pair goes after the existing content and before any trailing
    // blank lines.
    std::optional<size_t> sectionEnd;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (auto name = SectionName(lines_[i])) {
            inSection = *name == section;
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        std::string k, v;
        if (inSection && SplitPair(lines_[i], k, v) && k == key) {
            lines_[i] = pair;
            return;
        }
        if (inSection && !Trim(lines_[i]).empty()) sectionEnd = i + 1;
    }
    if (sectionEnd) {
        lines_.insert(lines_.begin() + long(*sectionEnd), pair);
        return;
    }
    // A section not yet present is appended at the end, with one blank line between it and the
    // last non-blank line.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
    lines_.push_back("[" + section + "]");
    lines_.push_back(pair);
}

std::string IniFile::Text() const {
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
}

std::string IniFile::Save(const std::string& path) const {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakeDirs(dir)) return "cannot create folder " + dir + ": " + std::strerror(errno);

    // mkstemp replaces the six X's to make a unique file in the target's own folder, so the rename
    // never crosses a file system.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
    const std::string text = Text();
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // A write cut short by a signal is retried; a failed or zero-byte write removes the
        // temporary file and leaves the target untouched.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            close(fd);
            unlink(temp.c_str());
            return "cannot write " + path + ": " + std::strerror(err);
        }
        done += size_t(n);
    }
    fchmod(fd, 0600);
    const bool synced = fsync(fd) == 0;
    // fsync's errno is kept because close may overwrite it before the error is reported.
    const int err = errno;
    if (close(fd) != 0 || !synced || rename(temp.c_str(), path.c_str()) != 0) {
        const int e = synced ? errno : err;
        unlink(temp.c_str());
        return "cannot write " + path + ": " + std::strerror(e);
    }
    return {};
}

std::string SettingsPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    // XDG_CONFIG_HOME is used only when it is an absolute path; otherwise HOME/.config, or
    // ./.config when HOME is unset.
    if (xdg && *xdg == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home ? home : ".") + "/.config";
    }
    return dir + "/Kvarn_print.ini";
}

}  // namespace kvarn
