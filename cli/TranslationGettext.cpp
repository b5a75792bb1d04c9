// The user's language through gettext and kvarn-cli's catalogue.
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/Translation.h"

namespace kvarn::cli {

namespace {

constexpr const char* kDomain = "kvarn-cli";

// The first of the variables that name the messages' locale.
std::string WantedLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

std::string CatalogueDir() {
    if (const char* dir = std::getenv("KVARN_LOCALEDIR"); dir && *dir) return dir;
    // Beside the program in a build, else where the installation put it relative to the
    // program, wherever it was installed (a package installs to /usr, cmake to /usr/local).
    std::error_code error;
    const auto bin = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (!error)
        for (const auto& dir : {bin / "locale", bin / KVARN_LOCALE_FROM_BIN})
            if (std::filesystem::is_directory(dir, error)) return dir.lexically_normal().string();
    return KVARN_LOCALE_DIR;
}

}  // namespace

void UseUserLanguage() {
    if (!std::setlocale(LC_MESSAGES, "")) {
        // The locale is not generated on this machine (a fresh Debian has only C and
        // C.UTF-8). gettext still follows LANGUAGE under C.UTF-8, though not under C, so the
        // language that was asked for is passed on that way.
        std::setlocale(LC_MESSAGES, "C.UTF-8");
        std::string language = WantedLocale();
        language = language.substr(0, language.find_first_of(".@"));
        const char* given = std::getenv("LANGUAGE");
        if ((!given || !*given) && !language.empty() && language != "C" && language != "POSIX")
            setenv("LANGUAGE", language.c_str(), 1);
    }
    bindtextdomain(kDomain, CatalogueDir().c_str());
    // The terminal gets UTF-8 whatever the locale's character set, as the register's
    // messages do.
    bind_textdomain_codeset(kDomain, "UTF-8");
    textdomain(kDomain);
}

const char* Tr(const char* english) {
    return gettext(english);
}

const char* TrCount(const char* one, const char* many, unsigned long count) {
    return ngettext(one, many, count);
}

}  // namespace kvarn::cli
