// The Windows side of the file helpers: the same contract, with errors told as errno values
// so that callers word them alike on every system. Windows has no permission bits to set;
// a replaced file keeps its own attributes and access rights, a new one takes the folder's.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "settings/FileIo.h"

namespace kvarn {

namespace {

constexpr const char* kTempSuffix = ".tmp";
constexpr size_t kChunk = 65536;

struct ErrnoOf {
    DWORD code;
    int err;
};

constexpr ErrnoOf kErrnos[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
};

int ErrnoFromWin32(DWORD code) {
    for (const ErrnoOf& e : kErrnos)
        if (e.code == code) return e.err;
    return EIO;
}

int LastErrno() {
    return ErrnoFromWin32(GetLastError());
}

FileRead Failed(FileRead::Status status, int err = 0) {
    FileRead r;
    r.status = status;
    r.sysErrno = err;
    return r;
}

// Reads a handle to its end; a pipe whose writer has closed ends the read too.
FileRead ReadHandle(HANDLE h, size_t limit) {
    FileRead r;
    char chunk[kChunk];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &n, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;
            return Failed(FileRead::Unreadable, LastErrno());
        }
        if (n == 0) break;
        if (r.bytes.size() + n > limit) return Failed(FileRead::TooLarge);
        r.bytes.append(chunk, n);
    }
    return r;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// "<file>.<pid>.tmp": the writer's process id tells a temporary file whose writer died (a
// save killed midway) from one that another instance is writing right now.
std::string TempName(const std::string& path, DWORD pid) {
    return path + "." + std::to_string(pid) + kTempSuffix;
}

bool ProcessIsGone(DWORD pid) {
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    DWORD code = 0;
    const bool exited = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
    CloseHandle(h);
    return exited;
}

void RemoveStaleTemps(const std::string& path) {
    const std::string dir = FolderOf(path);
    const auto slash = path.find_last_of("/\\");
    const std::string base = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((dir + "\\" + base + "*" + kTempSuffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name.size() <= base.size() + 4 || name.compare(0, base.size(), base) != 0) continue;
        const std::string digits = name.substr(base.size(), name.size() - base.size() - 4);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const DWORD pid = DWORD(std::stoul(digits));
        if (pid > 0 && ProcessIsGone(pid)) DeleteFileA((dir + "\\" + name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace

FileRead ReadBoundedDescriptor(int fd, size_t limit) {
    // The system handle, not the C library's descriptor: no text-mode translation of the bytes.
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return Failed(FileRead::Unreadable, EBADF);
    return ReadHandle(h, limit);
}

FileRead ReadBoundedFile(const std::string& path, size_t limit) {
    // Backup semantics let a folder open too, so that it is refused as not a regular file.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const int err = LastErrno();
        return Failed(err == ENOENT ? FileRead::Missing : FileRead::Unreadable, err);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FileRead r;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        r = Failed(FileRead::NotRegular);
    else
        r = ReadHandle(h, limit);
    CloseHandle(h);
    return r;
}

int WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned /*mode*/,
                        bool keepMode) {
    RemoveStaleTemps(path);
    const std::string temp = TempName(path, GetCurrentProcessId());
    const HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastErrno();
    auto fail = [&](int err) {
        DeleteFileA(temp.c_str());
        return err;
    };
    for (size_t done = 0; done < bytes.size();) {
        const DWORD chunk = DWORD(std::min(bytes.size() - done, kChunk));
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) {
            const int err = LastErrno();
            CloseHandle(h);
            return fail(err);
        }
        done += n;
    }
    if (!FlushFileBuffers(h)) {
        const int err = LastErrno();
        CloseHandle(h);
        return fail(err);
    }
    if (!CloseHandle(h)) return fail(LastErrno());
    // ReplaceFile keeps the old file's attributes and access rights; a new file is moved in
    // place, and the move reaches the disk before it returns.
    const bool keep = keepMode && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool moved = keep ? ReplaceFileA(path.c_str(), temp.c_str(), nullptr,
                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                            : MoveFileExA(temp.c_str(), path.c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!moved) return fail(LastErrno());
    return 0;
}

bool MakeFolders(const std::string& dir) {
    if (dir.empty()) return true;
    const DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        errno = ENOTDIR;
        return false;
    }
    const auto slash = dir.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
    if (CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    errno = LastErrno();
    return false;
}

}  // namespace kvarn
