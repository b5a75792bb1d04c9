// A small INI document that keeps every line it does not change exactly as it was read,
// so that sections owned by the user (the port map) survive a save untouched.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvarn {

class IniFile {
  public:
    // A missing or unreadable file gives an empty document; lines that are not sections or
    // key=value pairs are kept but mean nothing.
    static IniFile Load(const std::string& path);
    static IniFile Parse(const std::string& text);

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    std::string Text() const;

    // Writes through a temporary file and a rename, so a crash leaves the old file or the new
    // one, never half of one. Returns an empty string on success, else what went wrong.
    std::string Save(const std::string& path) const;

  private:
    std::vector<std::string> lines_;
};

// $XDG_CONFIG_HOME/Kvarn_print.ini, or ~/.config/Kvarn_print.ini when it is unset.
std::string SettingsPath();

}  // namespace kvarn
