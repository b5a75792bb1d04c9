#include "cli/Console.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#endif

namespace kvarn::cli {

#ifdef _WIN32

namespace {
// The code pages belong to the console window, which outlives the program.
UINT savedOutput = 0;
UINT savedInput = 0;

void RestoreConsole() {
    if (savedOutput) SetConsoleOutputCP(savedOutput);
    if (savedInput) SetConsoleCP(savedInput);
}
}  // namespace

void PrepareConsole() {
    savedOutput = GetConsoleOutputCP();  // 0 when there is no console
    savedInput = GetConsoleCP();
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    std::atexit(RestoreConsole);
}

#else

void PrepareConsole() {}

#endif

}  // namespace kvarn::cli
