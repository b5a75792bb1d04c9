// The system's own Windows-1251 decoder, as an oracle for the program's table: iconv on POSIX
// systems, MultiByteToWideChar on Windows.
#pragma once

#include <string>

namespace kvarn::test {

// The byte's character as UTF-8; empty when the system gives it none.
std::string SystemCp1251ToUtf8(unsigned char byte);

}  // namespace kvarn::test
