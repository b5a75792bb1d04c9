#include "app/RuntimeDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kvarn {

std::string ProvideRuntimeDir(const std::string& base) {
    if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set) return set;
    const std::string dir = base + "/runtime-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Checked and fixed through one descriptor, so that the name cannot be swapped for a
    // link to someone else's directory in between.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    // The umask may have taken owner bits from a new directory; Qt wants exactly 0700.
    const bool usable = fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
                        fchmod(fd, 0700) == 0;
    close(fd);
    if (!usable || setenv("XDG_RUNTIME_DIR", dir.c_str(), 1) != 0) return {};
    return dir;
}

}  // namespace kvarn
