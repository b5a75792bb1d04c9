// kvarn-emu: a fiscal register on a pseudo-terminal, for trying the program without hardware.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "emulator/Paper.h"
#include "emulator/PtyHost.h"
#include "emulator/Register.h"
#include "protocol/Cp1251.h"
#include "protocol/LineSpeeds.h"
#ifdef KVARN_EMU_WINDOW
#include "emulator/WindowMode.h"
#endif

namespace {

constexpr const char* kUsage = R"(Usage: kvarn-emu [OPTIONS]
Plays a fiscal register (KVARN family) on a pseudo-terminal. The first line of standard
output is the device path; connect the program to it (for example through the section
"Ports" of the settings file: COM1=/dev/pts/5). Runs until interrupted (SIGINT, SIGTERM).

Options:
  --link PATH       also make PATH a symbolic link to the device (removed on exit)
  --model NAME      the model name the register reports (default "КВАРН-ФР-К")
  --speed BAUD      answer only while the line is set to this speed; silent otherwise
  --tcp [ADDR:]PORT also serve one raw TCP client at a time on ADDR (default 127.0.0.1,
                    the loopback only; 0.0.0.0 or [::] for every interface); PORT 0 lets
                    the system choose. The second line of standard output is then its port
                    name for the program, e.g. tcp://127.0.0.1:40123. The TCP client is
                    answered whatever --speed says: a socket has no line speed
  --busy            answer ENQ with ACK (busy)
  --fail CC:RR      answer command CC with result code RR (hex); may be repeated
  --bad-check CC    answer command CC (hex) with a wrong check byte; may be repeated
  --no-paper        report no paper; print commands fail with 6Bh
  --paper FILE      where the printed paper goes (default: standard output)
  --window          also draw the paper roll in a window ("Чековая лента")
  --help            show this help
  --version         show the version
)";

// Exits with 2 for a command-line error, unlike 1 when the device cannot be opened.
int Usage(const std::string& problem) {
    std::cerr << "kvarn-emu: " << problem << "\n" << kUsage;
    return 2;
}

// Takes one or two hex digits, so the value never exceeds 0xFF: "6B" gives 0x6B, while "" and
// "100" are refused, and a negative result is also refused.
bool ParseHexByte(const std::string& s, uint8_t& out) {
    if (s.empty() || s.size() > 2) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 16);
    if (*end != '\0' || v < 0) return false;
    out = uint8_t(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kvarn;
    emu::RegisterOptions reg;
    reg.modelName = W("КВАРН-ФР-К");
    emu::HostOptions host;
    std::string paperPath;
    bool window = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the option's argument and advances i so the loop skips it. Returns false when the
        // option is the last word.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "kvarn-emu " KVARN_VERSION "\n";
            return 0;
        } else if (arg == "--link") {
            if (!value(host.linkPath)) return Usage("--link needs a path");
        } else if (arg == "--model") {
            if (!value(v)) return Usage("--model needs a name");
            reg.modelName = Cp1251FromUtf8(v);
        } else if (arg == "--speed") {
            // Digits are checked first so stoul meets only a number. The empty check is needed
            // because an empty string has no non-digit either.
            if (!value(v) || v.find_first_not_of("0123456789") != std::string::npos || v.empty())
                return Usage("--speed needs a number");
            // "--speed 115200" sets the line speed. The register's speedCode changes only when
            // SpeedCodeOf knows that value; otherwise it keeps its default 6.
            host.speed = uint32_t(std::stoul(v));
            // The register keeps that speed as its exchange speed when it is one of the list.
            if (const auto code = SpeedCodeOf(std::to_string(*host.speed))) reg.speedCode = *code;
        } else if (arg == "--tcp") {
            if (!value(host.tcp)) return Usage("--tcp needs [ADDR:]PORT");
        } else if (arg == "--busy") {
            reg.busy = true;
        } else if (arg == "--no-paper") {
            reg.noPaper = true;
        } else if (arg == "--fail") {
            uint8_t c, r;
            // Splits at the first colon: "21:6B" fails command 21h with 6Bh. A later --fail for
            // the same command replaces the earlier one.
            if (!value(v) || v.find(':') == std::string::npos ||
                !ParseHexByte(v.substr(0, v.find(':')), c) ||
                !ParseHexByte(v.substr(v.find(':') + 1), r))
                return Usage("--fail needs CC:RR in hexadecimal");
            reg.fails[c] = r;
        } else if (arg == "--bad-check") {
            uint8_t c;
            if (!value(v) || !ParseHexByte(v, c))
                return Usage("--bad-check needs CC in hexadecimal");
            // A set, so repeating a command code has no further effect.
            reg.badCheck.insert(c);
        } else if (arg == "--window") {
            window = true;
        } else if (arg == "--paper") {
            if (!value(paperPath)) return Usage("--paper needs a file");
        } else {
            return Usage("unknown option " + arg);
        }
    }

    // The unique_ptr keeps the file open until main returns. std::ios::app adds to an existing
    // file instead of truncating it.
    std::unique_ptr<std::ofstream> paperFile;
    if (!paperPath.empty()) {
        paperFile = std::make_unique<std::ofstream>(paperPath, std::ios::app);
        if (!*paperFile) return Usage("cannot write " + paperPath);
    }
    // Without --paper, the paper text shares standard output with the ready lines.
    std::ostream& paper = paperFile ? *paperFile : std::cout;
    // Options are all parsed before this point, so window mode gets every setting whatever the
    // order of the arguments.
    if (window) {
#ifdef KVARN_EMU_WINDOW
        // argc and argv go on to QApplication, which may take its own options from them.
        return emu::RunWithPaperWindow(argc, argv, reg, host, &paper);
#else
        return Usage("this kvarn-emu is built without the window");
#endif
    }

    // Each event is flushed, so the paper appears as soon as it is printed.
    emu::EmulatedRegister device(
        reg, [&paper](const emu::PaperEvent& e) { paper << emu::RenderText(e) << std::flush; });
    emu::PtyHost pty(device, host);
    if (const std::string err = pty.Open(); !err.empty()) {
        std::cerr << "kvarn-emu: " << err << "\n";
        return 1;
    }
    // The ready lines are flushed before serving starts, so whoever reads standard output learns
    // the device path before the register answers.
    std::cout << pty.ReadyLines() << std::flush;
    // Run's result becomes the exit status.
    return pty.Run();
}
