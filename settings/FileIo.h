// Files read from outside and files written for the user: reads are bounded and refuse
// anything that is not a regular file (a FIFO or a device would block or never end); writes
// go through a temporary file, fsync and rename, so a crash leaves the old file or the new
// one, never half of one.
#pragma once

#include <cstddef>
#include <string>

namespace kvarn {

struct FileRead {
    enum Status { Ok, Missing, NotRegular, TooLarge, Unreadable };
    Status status = Ok;
    int sysErrno = 0;
    std::string bytes;  // whole when Ok, empty otherwise
};

// Reads at most limit bytes of a regular file; never waits on a FIFO or a device.
FileRead ReadBoundedFile(const std::string& path, size_t limit);
// The same for an open descriptor (standard input): whatever it is, more than limit bytes
// stop the read with TooLarge.
FileRead ReadBoundedDescriptor(int fd, size_t limit);

// 0 on success, else the errno of the step that failed. mode: the new file's permissions,
// unless keepMode and the file exists, when it keeps its own.
int WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode,
                        bool keepMode);

// Creates a folder and its parents as needed; false when one cannot be made.
bool MakeFolders(const std::string& dir);

}  // namespace kvarn
