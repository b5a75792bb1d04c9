// A small INI document that keeps every line it does not change exactly as it was read,
// so that sections owned by the user (the port map) survive a save untouched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvarn {

class IniFile {
  public:
    // The most a settings file may hold; a larger one is not read.
    static constexpr size_t kMaxSize = 256 * 1024;

    // A missing, unreadable, oversized or non-regular file gives an empty document, and says
    // why in problem (but a missing file is no problem). Lines that are not sections or
    // key=value pairs are kept but mean nothing.
    static IniFile Load(const std::string& path, std::string* problem = nullptr);
    static IniFile Parse(const std::string& text);

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Every key=value pair of a section, in file order (a later duplicate key comes later).
    std::vector<std::pair<std::string, std::string>> Pairs(const std::string& section) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    std::string Text() const;

    // Writes through a temporary file and a rename, so a crash leaves the old file or the new
    // one, never half of one. Returns an empty string on success, else what went wrong.
    std::string Save(const std::string& path) const;

  private:
    std::vector<std::string> lines_;
};

}  // namespace kvarn
