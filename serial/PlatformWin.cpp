// What the driver takes from the platform on Windows.
#include <windows.h>

#include <optional>

#include "serial/SerialLine.h"
#include "serial/Win32Port.h"

namespace kvarn {

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

// RtlGetVersion tells the version that runs; GetVersionExA, the fallback, tells what the
// program's manifest claims to support (at most 6.2 without one).
std::optional<OSVERSIONINFOW> RunningVersion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (const HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
        const auto query = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (query && query(&info) == 0) return info;
    }
    OSVERSIONINFOA ansi{};
    ansi.dwOSVersionInfoSize = sizeof ansi;
    if (!GetVersionExA(&ansi)) return std::nullopt;
    info.dwMajorVersion = ansi.dwMajorVersion;
    info.dwMinorVersion = ansi.dwMinorVersion;
    info.dwPlatformId = ansi.dwPlatformId;
    return info;
}

}  // namespace

std::unique_ptr<IPort> MakeSerialPort() {
    return std::make_unique<Win32Port>();
}

// Network ports are not built for Windows yet: their names reach the serial backend, which
// refuses them.
std::unique_ptr<IPort> MakeNetPort() {
    return nullptr;
}

std::string PlatformTag() {
    const auto info = RunningVersion();
    if (!info) return "??";
    switch (info->dwPlatformId) {
        case VER_PLATFORM_WIN32s:
            return "W32S";
        case VER_PLATFORM_WIN32_WINDOWS:
            return "W95";
        case VER_PLATFORM_WIN32_NT:
            return "WNT";
        default:
            return "??";
    }
}

uint32_t PlatformVersion() {
    const auto info = RunningVersion();
    return info ? uint32_t(info->dwMajorVersion << 16 | (info->dwMinorVersion & 0xFFFF)) : 0;
}

}  // namespace kvarn
