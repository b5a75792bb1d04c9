/*
 * Bounded reads of regular files, atomic replacement of files, and creation of nested folders,
 * using POSIX calls. A read opens the path without blocking, refuses anything fstat does not
 * report as a regular file, then gathers 64 KiB chunks until end of file or until the limit is
 * passed. A write first deletes temporary files left by writers that have exited, then writes a
 * temporary file named with its own pid, sets its mode, fsyncs it, closes it and renames it over
 * the target. A failure at any step removes the temporary file and returns that step's errno.
 */
#include "settings/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kvarn {

namespace {

constexpr const char* kTempSuffix = ".tmp";

FileRead Failed(FileRead::Status status, int err = 0) {
    FileRead r;
    r.status = status;
    r.sysErrno = err;
    return r;
}

// The errno is taken as an argument, which is evaluated before close runs, so a failing close
// cannot overwrite it.
int CloseKeepingErrno(int fd, int err) {
    ::close(fd);
    return err;
}

// "<file>.<pid>.tmp": the writer's process id tells a temporary file whose writer died (a
// save killed midway) from one that another instance is writing right now.
std::string TempName(const std::string& path, long pid) {
    return path + "." + std::to_string(pid) + kTempSuffix;
}

// Only names of the form "<base>.<digits>.tmp" are touched. A file is deleted only when kill
// reports ESRCH, so a writer that is alive but owned by another user (EPERM) keeps its file.
void RemoveStaleTemps(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // The name must be longer than base plus ".tmp", so at least one digit remains:
        // "cfg.123.tmp" gives "123".
        if (name.size() <= base.size() + 4 || name.compare(0, base.size(), base) != 0) continue;
        if (name.compare(name.size() - 4, 4, kTempSuffix) != 0) continue;
        const std::string digits = name.substr(base.size(), name.size() - base.size() - 4);
        // Nine digits at most keeps strtol and the pid_t cast from overflowing.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            unlink((dir + "/" + name).c_str());
    }
    closedir(d);
}

}  // namespace

FileRead ReadBoundedDescriptor(int fd, size_t limit) {
    FileRead r;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(FileRead::Unreadable, errno);
        if (n == 0) break;
        // The check comes before the append, so exactly limit bytes is still Ok, and a limit of 0
        // accepts only an empty input.
        if (r.bytes.size() + size_t(n) > limit) return Failed(FileRead::TooLarge);
        r.bytes.append(chunk, size_t(n));
    }
    return r;
}

FileRead ReadBoundedFile(const std::string& path, size_t limit) {
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failed(errno == ENOENT ? FileRead::Missing : FileRead::Unreadable, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) return Failed(FileRead::Unreadable, CloseKeepingErrno(fd, errno));
    if (!S_ISREG(st.st_mode)) return Failed(FileRead::NotRegular, CloseKeepingErrno(fd, 0));
    FileRead r = ReadBoundedDescriptor(fd, limit);
    ::close(fd);
    return r;
}

int WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode,
                        bool keepMode) {
    RemoveStaleTemps(path);
    const std::string temp = TempName(path, long(getpid()));
    // Mode 0600 keeps the contents private until fchmod sets the final mode.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    auto fail = [&](int err) {
        ::close(fd);
        unlink(temp.c_str());
        return err;
    };
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 would loop forever, so it is reported as EIO.
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        done += size_t(n);
    }
    struct stat old {};
    const bool keep = keepMode && stat(path.c_str(), &old) == 0;
    if (fchmod(fd, keep ? old.st_mode & 07777 : mode) != 0) return fail(errno);
    // The data reaches the disk before the rename, so the target name never points at unwritten
    // bytes.
    if (fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return err;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return err;
    }
    return 0;
}

bool MakeFolders(const std::string& dir) {
    if (dir.empty()) return true;
    struct stat st {};
    // An existing path counts only if it is a folder; otherwise the parents are made first, and
    // slash > 0 stops the recursion at the root.
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace kvarn
