// Receipt sample files: Windows-1251 with CR LF. A file that is UTF-8 (as today's editors
// write) is read as UTF-8.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "protocol/Cp1251.h"

namespace kvarn {

// A file that cannot be read or written; the message is the window's error text.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr size_t kMemoCapacity = 1u << 20;  // 1 MiB of text

// The file's text in Windows-1251, line breaks as they stand. Throws FileError with
// "Cannot open file %s" or "Text exceeds memo capacity". Only a regular file is read: a FIFO
// or a device is refused, never waited on.
Text LoadReceipt(const std::string& path);
// The same from an open descriptor (standard input), read to its end or to the capacity.
Text LoadReceiptFrom(int fd, const std::string& name);

// The memo's lines, each followed by CR LF, written through a temporary file and a rename so
// a failed save leaves the old file. Throws FileError with "Cannot create file %s".
void SaveReceipt(const std::string& path, const Text& memoText);

// Bytes of a file as the memo takes them: UTF-8 (with or without a byte-order mark) when they
// are valid UTF-8 with non-ASCII characters, else Windows-1251 as they stand.
Text DecodeReceipt(const std::string& bytes);

}  // namespace kvarn
