/*
 * Runs the kvarn-cli binary end to end and checks its exit status, standard output and standard
 * error against an emulated register, pseudo-terminals and ports that do not exist. Tests use the
 * Cli fixture: Cmd puts the binary's path before the arguments, At adds --port with an emulator's
 * device, and Env gives each run the private settings folder and an English C locale, changing
 * single variables on request. The statuses checked are 0 for success, 1 when the register refuses
 * or is lost mid-print, 2 for a usage or value error caught before the port opens, 3 when the
 * register is busy, silent or not found, and 130 after an interrupt. RunOnTerminal forks the
 * binary itself so that its standard error is a terminal, where printing shows progress.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/Process.h"
#include "tests/PtyPair.h"

namespace kvarn::test {
namespace {

// Counts every match, overlapping ones too, because each search resumes one character past the
// last hit: in "aaaa", "aa" counts 3.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// kvarn-cli with a private settings folder, in English unless a test names another locale.
class Cli : public testing::Test {
  protected:
    // args is taken by value so the binary path can be put in front of a copy without touching the
    // caller's vector.
    RunResult Cmd(std::vector<std::string> args, const std::string& input = {},
                  const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), BinaryPath("kvarn-cli"));
        return test::Run(args, Env(env), input);
    }
    // Puts --port and the emulator's device ahead of the caller's arguments; since options may
    // stand anywhere, commands and further options follow unchanged.
    RunResult At(const Emulator& emu, std::vector<std::string> args, const std::string& input = {},
                 const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), {"--port", emu.Device()});
        return Cmd(args, input, env);
    }
    // The locale variables cleared (an empty one counts as unset) and LANG=C, then `extra`.
    std::vector<std::string> Env(const std::vector<std::string>& extra) const {
        // Overrides match on the text before the first '=': "LANG=ru_RU.UTF-8" replaces LANG=C in
        // place, while a new name such as KVARN_LOCALEDIR is appended. A name without '=' is
        // compared whole, since find gives npos and substr then takes everything.
        std::vector<std::string> env = {home.Env(),
                                        "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=C"};
        for (const std::string& e : extra) {
            const auto same = std::find_if(env.begin(), env.end(), [&](const std::string& x) {
                return x.substr(0, x.find('=')) == e.substr(0, e.find('='));
            });
            if (same != env.end())
                *same = e;
            else
                env.push_back(e);
        }
        return env;
    }
    // gtest builds a fresh fixture for each test, so each test has its own settings folder and a
    // settings file written in one never reaches another.
    ConfigHome home;
};

TEST_F(Cli, ConnectReadyBusySilentAndUnknownModel) {
    {
        // Default emulator: connect prints the model on standard output and the register's success
        // message on standard error.
        Emulator emu;
        const auto r = At(emu, {"connect"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "КВАРН-ФР-К\n");
        EXPECT_NE(r.err.find("Команда выполнена.Ошибок нет."), std::string::npos);
    }
    {
        Emulator emu({"--busy"});
        // --trace writes the exchange to standard error; with --busy the cli sends its enquiry 05
        // three times, then ends with status 3 and the busy message.
        const auto r = At(emu, {"--trace", "connect"});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(Count(r.err, "PC> 05"), 3);
        EXPECT_NE(r.err.find("ФР занят."), std::string::npos);
    }
    {
        // The emulator answers only at 9600 while the cli keeps its default speed, so the same
        // three enquiries go unanswered and the no-connection message follows.
        Emulator emu({"--speed", "9600"});
        const auto r = At(emu, {"--trace", "connect"});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(Count(r.err, "PC> 05"), 3);
        EXPECT_NE(r.err.find("С ФР нет связи"), std::string::npos);
        // The same emulator answers once the cli is told 9600, so only the speed stood between
        // them.
        EXPECT_EQ(At(emu, {"--speed", "9600", "connect"}).status, 0);
    }
    {
        // The model printed follows whatever name the emulator is started with.
        Emulator emu({"--model", "Касса-2000"});
        const auto r = At(emu, {"connect"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Касса-2000\n");
    }
}

TEST_F(Cli, UsageAndConversionErrors) {
    Emulator emu;
    // A number with trailing text is refused whole, with status 2 and a message quoting it.
    const auto speed = At(emu, {"--speed", "9600x", "connect"});
    EXPECT_EQ(speed.status, 2);
    EXPECT_NE(speed.err.find("'9600x' is not a valid integer value."), std::string::npos);
    EXPECT_EQ(Cmd({}).status, 2);
    EXPECT_EQ(Cmd({"frobnicate"}).status, 2);
    // Wrong arguments are refused before the port is even opened.
    EXPECT_EQ(Cmd({"--port", "/nonexistent/tty", "cut", "now"}).status, 2);
    EXPECT_EQ(Cmd({"--bogus", "connect"}).status, 2);
    // set-params takes a speed and a timeout: one argument, or a speed outside the list, is status
    // 2; feed 31 is past its range of 1 to 30.
    EXPECT_EQ(At(emu, {"set-params", "9600"}).status, 2);
    EXPECT_EQ(At(emu, {"set-params", "1234", "100"}).status, 2);
    EXPECT_EQ(At(emu, {"feed", "31"}).status, 2);
    // Dates, times and files are checked before the port is opened: a port that does not
    // exist would give 3.
    for (std::vector<std::string> bad : {std::vector<std::string>{"set-date", "32.13.26"},
                                         {"set-date", "05.06.27x"},
                                         {"confirm-date", "1.1.26x"},
                                         {"set-time", "25:00:00"},
                                         {"set-time", "12"},
                                         {"print", home.Dir() + "/missing.txt"},
                                         {"set-params", "9600", "99999999999"},
                                         {"set-params", "9600", "-1"},
                                         {"feed", "0"}}) {
        // Each case gets a port that cannot exist in front, so status 2 proves the value was
        // refused before opening; bad[2] names the command in the failure message.
        bad.insert(bad.begin(), {"--port", "/nonexistent/tty"});
        EXPECT_EQ(Cmd(bad).status, 2) << bad[2];
    }
    // Zero, a negative and a non-number are all usage errors for --speed.
    for (const char* speed : {"0", "-1", "x"})
        EXPECT_EQ(Cmd({"--port", "/nonexistent/tty", "--speed", speed, "connect"}).status, 2)
            << speed;
    // Options may stand anywhere, in either GNU form.
    EXPECT_EQ(At(emu, {"connect", "--speed=115200", "-m", "КВАРН-ФР-К"}).status, 0);
    // The help must name every command.
    const auto help = Cmd({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"connect", "search", "status", "reset", "set-date", "confirm-date",
                                "set-time", "read-params", "set-params", "print", "feed", "cut"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

TEST_F(Cli, NoRegisterAtAPortThatDoesNotOpen) {
    const auto r = Cmd({"--port", "/nonexistent/tty", "status"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("С ФР нет связи"), std::string::npos);
}

TEST_F(Cli, PrintsTheModelsSampleAFileOrStandardInput) {
    Emulator emu({"--model", "КВАРН-МИНИ-ФР-К"});
    // print with no file prints the model's sample; 15 newlines are expected on the paper for this
    // model.
    auto r = At(emu, {"print"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string paper = emu.Paper();
    EXPECT_EQ(Count(paper, "\n"), 15);
    EXPECT_NE(paper.find("B │ИТОГ              ≡500.00"), std::string::npos) << paper;

    const std::string file = home.Dir() + "/receipt.txt";
    // CRLF line ends, and a leading '!' that the paper shows as a bold line, marked B, without the
    // '!'.
    std::ofstream(file) << "Привет\r\n!Жирно\r\n";
    r = At(emu, {"print", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(emu.Paper().find("  │Привет\nB │Жирно\n"), std::string::npos);

    // '-' reads the receipt from standard input; --model given after the port switches the model
    // for this run.
    r = At(emu, {"--model", "КВАРН-ФР-К", "print", "-"}, "_1 _1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(emu.Paper().find("  │_1 ≡1\n"), std::string::npos);

    EXPECT_EQ(At(emu, {"print", home.Dir() + "/missing.txt"}).status, 2);
}

// Whatever stands where a receipt or the settings should be, nothing blocks and nothing
// grows without bound: devices and FIFOs are refused, an endless stream is cut at the
// memo's capacity.
TEST_F(Cli, EndlessAndFifoInputsAreRefused) {
    const std::string fifo = home.Dir() + "/fifo";
    // A FIFO without a writer: opening it for reading would block, which the time bound at the end
    // of the test would catch.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    // A device that never ends, the FIFO and a directory are each refused as not openable, before
    // the nonexistent port is tried.
    for (const std::string& path : {std::string("/dev/zero"), fifo, home.Dir()}) {
        const auto r = Cmd({"--port", "/nonexistent/tty", "print", path});
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_NE(r.err.find("Cannot open file"), std::string::npos) << r.err;
    }
    // yes writes without end; a pipeline's status is that of its last command, so 2 here is
    // kvarn-cli's, stopping at the memo's capacity.
    const auto endless = test::Run(
        {"/bin/sh", "-c", "yes | " + BinaryPath("kvarn-cli") + " --port /nonexistent/tty print -"},
        {home.Env()});
    EXPECT_EQ(endless.status, 2);
    EXPECT_NE(endless.err.find("Text exceeds memo capacity"), std::string::npos) << endless.err;
    // A settings file that is a device or a FIFO: the defaults stand.
    for (const std::string& target : {std::string("/dev/zero"), fifo}) {
        // Replaces the settings file with a symbolic link to a device or the FIFO: the cli warns
        // that it is not a regular file and goes on with defaults, reaching the nonexistent port
        // and so status 3.
        std::filesystem::remove(home.IniPath());
        std::filesystem::create_symlink(target, home.IniPath());
        const auto r = Cmd({"--port", "/nonexistent/tty", "connect"});
        EXPECT_EQ(r.status, 3) << target;
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
    // No case may block: all of them together must finish within 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The register goes away in the middle of a print run: the run stops at once and says so.
TEST_F(Cli, RegisterGoneMidPrint) {
    Emulator emu;
    std::string receipt;
    // A 400-line receipt; the emulator is stopped 600 ms into the run, and status 1 with the
    // lost-connection message shows the print was still going then.
    for (int i = 0; i < 400; ++i) receipt += "line " + std::to_string(i) + "\n";
    const std::string file = home.Dir() + "/long.txt";
    std::ofstream(file) << receipt;
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        emu.Stop();
    });
    rusage before{}, after{};
    // RUSAGE_CHILDREN covers children that have been waited for, so the difference holds the CPU
    // time of the cli run; under 2 seconds shows it did not spin after the register vanished.
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    const auto r = At(emu, {"print", file});
    const auto took = std::chrono::steady_clock::now() - start;
    getrusage(RUSAGE_CHILDREN, &after);
    killer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Связь с ФР потеряна"), std::string::npos) << r.err;
    EXPECT_LT(took, std::chrono::seconds(5));
    // Seconds and microseconds are subtracted apart and summed, so a borrow works out: from 1 s
    // 900000 µs to 2 s 100000 µs gives 1 − 0.8 = 0.2 s.
    const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                       (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 2.0);
}

TEST_F(Cli, AnswersWithAWrongCheckByteAreRefused) {
    // --bad-check 11 makes the answer to command 11, the status command as the other cases map it,
    // arrive with a wrong check byte; the cli refuses it with status 1 and prints no status.
    Emulator emu({"--bad-check", "11"});
    const auto r = At(emu, {"--trace", "status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Ответ ФР искажён: неверная контрольная сумма."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("PC> 15"), std::string::npos) << r.err;  // NAK, not ACK
    EXPECT_EQ(r.out.find("РЕЖИМ"), std::string::npos);
}

TEST_F(Cli, PrintWithoutPaperFailsAndSaysWhy) {
    // Without paper both print and feed fail with status 1.
    Emulator emu({"--no-paper"});
    const auto r = At(emu, {"print"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Нет чековой ленты."), std::string::npos);
    EXPECT_EQ(At(emu, {"feed"}).status, 1);
}

TEST_F(Cli, FeedCutStatusAndReset) {
    Emulator emu;
    EXPECT_EQ(At(emu, {"feed", "3"}).status, 0);
    EXPECT_EQ(At(emu, {"cut"}).status, 0);
    // Three feed lines, then the cut mark, with nothing else on the paper.
    EXPECT_EQ(emu.Paper(), "  │\n  │\n  │\n✂ - - - - - - - - - - - - - - - - - - -\n");
    const auto status = At(emu, {"status"});
    EXPECT_EQ(status.status, 0);
    // The whole status output is matched, anchored at both ends; date and time are checked only
    // for their digit pattern.
    EXPECT_TRUE(std::regex_search(
        status.out, std::regex("^РЕЖИМ ФР -Закрытая смена.\nПОДРЕЖИМ ФР -Бумага есть.\n"
                               "ДАТА В ФР  \\d\\d\\.\\d\\d\\.\\d\\d\nВРЕМЯ В ФР  \\d\\d-\\d\\d\n"
                               "ЗАВ.НОМЕР  12345\nИНН  1234567890\n$")))
        << status.out;
    // A technical reset goes out only when confirmed.
    const auto unconfirmed = At(emu, {"--trace", "reset"});
    EXPECT_EQ(unconfirmed.status, 2);
    // Nothing traced as sent by the PC: the refusal came before any exchange.
    EXPECT_EQ(Count(unconfirmed.err, "PC>"), 0);
    EXPECT_EQ(At(emu, {"reset", "--yes"}).status, 0);
}

TEST_F(Cli, DateAndTimeOnTheRegister) {
    Emulator emu;
    // After set-date the register waits for the same date to be confirmed; a different date is
    // refused with status 1.
    EXPECT_EQ(At(emu, {"set-date", "24.02.16"}).status, 0);
    EXPECT_NE(At(emu, {"status"}).out.find("Ожидание подтверждения ввода даты."),
              std::string::npos);
    const auto wrong = At(emu, {"confirm-date", "25.02.16"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("Не совпадает дата."), std::string::npos);
    EXPECT_EQ(At(emu, {"confirm-date", "24.02.16"}).status, 0);
    EXPECT_EQ(At(emu, {"set-time", "07:08:09"}).status, 0);
    const auto status = At(emu, {"status"}).out;
    EXPECT_NE(status.find("ДАТА В ФР  24.02.16"), std::string::npos) << status;
    EXPECT_NE(status.find("ВРЕМЯ В ФР  07-08"), std::string::npos) << status;
    EXPECT_EQ(At(emu, {"set-date"}).status, 0);  // the PC's date
    EXPECT_EQ(At(emu, {"confirm-date"}).status, 0);
    // A four-digit year is accepted and shown as its last two digits.
    EXPECT_EQ(At(emu, {"set-date", "12.12.2026"}).status, 0);
    EXPECT_NE(At(emu, {"status"}).out.find("ДАТА В ФР  12.12.26"), std::string::npos);
    EXPECT_EQ(At(emu, {"set-date", "31.02.16"}).status, 2);  // not in the calendar
}

TEST_F(Cli, ExchangeSpeedSetAndReconnectAtTheNewOne) {
    Emulator emu({"--speed", "115200"});
    EXPECT_EQ(At(emu, {"read-params"}).out, "115200 100\n");
    // read-params prints speed and timeout; after set-params 9600 300 the register is reached only
    // with --speed 9600.
    EXPECT_EQ(At(emu, {"set-params", "9600", "300"}).status, 0);
    EXPECT_EQ(At(emu, {"read-params"}).status, 3);  // 115200 no longer answers
    const auto r = At(emu, {"--speed", "9600", "read-params"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "9600 300\n");
}

TEST_F(Cli, ErrorCodesFromTheRegister) {
    // --fail makes the emulator answer command 11 with result 50 and command FC with 37; status
    // shows the result message, then the no-answer line, and nothing on standard output.
    Emulator emu({"--fail", "11:50", "--fail", "FC:37"});
    const auto r = At(emu, {"status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Идет печать предыдущей команды.\nНет ответа на команду СОСТОЯНИЕ.\n"),
              std::string::npos)
        << r.err;
}

TEST_F(Cli, SavedSettingsAreTheDefaults) {
    Emulator emu({"--speed", "19200"});
    // Saved settings: Comport names COM4, Speed gives 19200 and Ports maps COM4 to the emulator's
    // device, so connect with no options reaches the emulator.
    std::ofstream(home.IniPath()) << "[Comport]\n1=COM4\n[Speed]\n2=19200\n[Ports]\nCOM4="
                                  << emu.Device() << "\n";
    EXPECT_EQ(Cmd({"connect"}).status, 0);
}

TEST_F(Cli, SearchFindsTheRegisterBehindThePortMap) {
    Emulator emu({"--speed", "9600"});
    std::string ini = "[Ports]\n";
    // COM1 to COM9, with only COM3 leading to the emulator at 9600; the search reports the map's
    // name and the speed found.
    for (int n = 1; n <= 9; ++n)
        ini += "COM" + std::to_string(n) + "=" +
               (n == 3 ? emu.Device() : "/nonexistent/tty" + std::to_string(n)) + "\n";
    std::ofstream(home.IniPath()) << ini;
    const auto r = Cmd({"search"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "COM3 9600\n");
    EXPECT_NE(r.err.find("Поиск фискального регистратора."), std::string::npos);
}

TEST_F(Cli, SearchWithNothingThere) {
    std::string ini = "[Ports]\n";
    for (int n = 1; n <= 9; ++n)
        ini += "COM" + std::to_string(n) + "=/nonexistent/tty" + std::to_string(n) + "\n";
    std::ofstream(home.IniPath()) << ini;
    const auto r = Cmd({"search"});
    // Nothing found anywhere is status 3 with an empty standard output.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Фискальный регистратор не найден."), std::string::npos);
}

// SIGINT stops a search promptly, with the ports closed and nothing printed as found.
TEST_F(Cli, SearchStopsOnInterrupt) {
    // Nine pseudo-terminals that never answer, kept open until the test ends, so the search has
    // slow ports to work through when it is interrupted.
    std::vector<std::unique_ptr<PtyPair>> silent;
    std::string ini = "[Ports]\n";
    for (int n = 1; n <= 9; ++n) {
        silent.push_back(std::make_unique<PtyPair>());
        ini += "COM" + std::to_string(n) + "=" + silent.back()->SlavePath() + "\n";
    }
    std::ofstream(home.IniPath()) << ini;
    const auto start = std::chrono::steady_clock::now();
    // timeout sends SIGINT after 1.5 s and, with --preserve-status, returns the cli's own status;
    // 130 is 128 plus SIGINT's number 2.
    const auto r = test::Run({"/usr/bin/timeout", "--preserve-status", "-s", "INT", "1.5",
                              BinaryPath("kvarn-cli"), "search"},
                             {home.Env()}, {}, 20000);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Поиск остановлен."), std::string::npos) << r.err;
    // Under 4 seconds in all, so the search ended within about 2.5 seconds of the signal.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// With --port, the search tries that port's speeds only.
TEST_F(Cli, SearchOnOnePort) {
    // With --port given as a device path, the result names that path.
    Emulator emu({"--speed", "57600"});
    const auto r = At(emu, {"search"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, emu.Device() + " 57600\n");
}

// --- Scripting: option forms, usage errors, standard output, JSON, locale, quiet ---

TEST_F(Cli, OptionsInEveryFormAndPlace) {
    // The register answers only at 9600, and no port is saved: a form that is not taken
    // leaves COM1 at 115200, which finds nothing.
    Emulator emu({"--speed", "9600"});
    const std::string dev = emu.Device();
    // The forms mix long and short options, attached and separate values, options before and after
    // the command, the bundled -qp, and '--' ending the options; every one must connect at 9600.
    const std::vector<std::vector<std::string>> forms = {
        {"--port=" + dev, "--speed=9600", "connect"},
        {"--port", dev, "--speed", "9600", "connect"},
        {"-p" + dev, "-s9600", "connect"},
        {"-p", dev, "-s", "9600", "connect"},
        {"connect", "--port", dev, "-s", "9600"},
        {"-s", "9600", "connect", "--port=" + dev},
        {"connect", "-q", "-p", dev, "--speed=9600", "--model", "КВАРН-ФР-К"},
        {"-qp", dev, "-s", "9600", "--", "connect"},
    };
    for (const auto& args : forms) {
        const auto r = Cmd(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << "\n" << r.err;
        EXPECT_EQ(r.out, "КВАРН-ФР-К\n") << testing::PrintToString(args);
    }
    // --json after the command, in the short and long forms of the rest.
    const auto json = Cmd({"connect", "--json", "-p", dev, "--speed=9600"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(nlohmann::json::parse(json.out)["model"], "КВАРН-ФР-К");
}

TEST_F(Cli, UsageErrorsSayWhatIsWrongAndWhereToLook) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
        bool pointsToHelp;  // a mistake in the invocation; a wrong value only names itself
    };
    const Case cases[] = {
        {{}, "no command", true},
        {{"frobnicate"}, "unknown command frobnicate", true},
        {{"--bogus", "connect"}, "unknown option --bogus", true},
        {{"connect", "--quiet=yes"}, "unknown option --quiet=yes", true},
        {{"connect", "--port"}, "option --port needs a value", true},
        {{"-s"}, "option -s needs a value", true},
        {{"cut", "now"}, "wrong number of arguments for cut", true},
        {{"set-params", "9600"}, "wrong number of arguments for set-params", true},
        {{"--port", "/nonexistent/tty", "feed", "31"},
         "feed takes a number of lines from 1 to 30",
         false},
        {{"--port", "/nonexistent/tty", "set-params", "1234", "100"},
         "SPEED must be one of 2400 .. 115200",
         false},
        {{"--port", "/nonexistent/tty", "--speed", "0", "status"},
         "--speed must be a positive number of bits per second",
         false},
    };
    for (const Case& c : cases) {
        const auto r = Cmd(c.args);
        EXPECT_EQ(r.status, 2) << c.problem;
        EXPECT_EQ(r.out, "") << c.problem;
        // Standard error must be exactly the program's prefix, the problem and, only for
        // invocation mistakes, the pointer to --help.
        EXPECT_EQ(r.err,
                  "kvarn-cli: " + c.problem + "\n" +
                      (c.pointsToHelp ? "Try 'kvarn-cli --help' for more information.\n" : ""));
    }
    // --json changes nothing for an error found before the port is opened.
    const auto json = Cmd({"--json", "cut", "now"});
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(json.out, "");
}

// A register that refuses: standard output holds no message, whichever command it was.
TEST_F(Cli, StandardOutputHoldsOnlyResultsWhenTheRegisterRefuses) {
    struct Case {
        std::string failing;  // the command code and result, as kvarn-emu --fail takes them
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"FC:37", {"connect"}},     {"11:50", {"status"}},
        {"15:50", {"read-params"}}, {"14:50", {"set-params", "9600", "300"}},
        {"22:50", {"set-date"}},    {"23:50", {"confirm-date"}},
        {"21:50", {"set-time"}},    {"16:50", {"reset", "--yes"}},
        {"17:50", {"print"}},       {"29:50", {"feed"}},
        {"25:50", {"cut"}},
    };
    for (const Case& c : cases) {
        Emulator emu({"--fail", c.failing});
        const auto r = At(emu, c.args);
        EXPECT_EQ(r.status, 1) << c.failing << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.failing;
        // FC is the connect command in this table and fails with 37, the unsupported-command
        // message; every other command fails with 50, the busy-printing message.
        const std::string expected = c.failing == "FC:37"
                                         ? "Команда не поддерживается в данной реализации ФР."
                                         : "Идет печать предыдущей команды.";
        EXPECT_NE(r.err.find(expected), std::string::npos) << c.failing << "\n" << r.err;
    }
}

// Every field of the object, from the real emulator.
TEST_F(Cli, JsonObjects) {
    using nlohmann::json;
    const json ok = "Команда выполнена.Ошибок нет.";
    const json busy = "Идет печать предыдущей команды.";
    struct Case {
        std::vector<std::string> emulator, args;
        int status;
        json expected;  // fields that must be as given
    };
    const Case cases[] = {
        {{},
         {"connect"},
         0,
         {{"command", "connect"}, {"result", 0}, {"message", ok}, {"model", "КВАРН-ФР-К"}}},
        {{"--fail", "FC:37"},
         {"connect"},
         1,
         {{"command", "connect"},
          {"result", 0x37},
          {"message", "Команда не поддерживается в данной реализации ФР."},
          {"model", nullptr}}},
        {{},
         {"status"},
         0,
         {{"command", "status"},
          {"result", 0},
          {"message", ok},
          {"mode", {{"code", 4}, {"text", "Закрытая смена."}}},
          {"subMode", {{"code", 0}, {"text", "Бумага есть."}}},
          {"serialNumber", 12345},
          {"taxpayerNumber", 1234567890}}},
        {{"--fail", "11:50"},
         {"status"},
         1,
         {{"command", "status"},
          {"result", 0x50},
          {"message", busy},
          {"mode", nullptr},
          {"subMode", nullptr},
          {"date", nullptr},
          {"time", nullptr},
          {"serialNumber", nullptr},
          {"taxpayerNumber", nullptr}}},
        {{"--speed", "19200"},
         {"--speed", "19200", "read-params"},
         0,
         {{"command", "read-params"}, {"result", 0}, {"speed", 19200}, {"timeout", 100}}},
        {{"--fail", "15:50"},
         {"read-params"},
         1,
         {{"command", "read-params"},
          {"result", 0x50},
          {"message", busy},
          {"speed", nullptr},
          {"timeout", nullptr}}},
        {{}, {"feed", "2"}, 0, {{"command", "feed"}, {"result", 0}, {"message", ok}}},
        {{"--no-paper"},
         {"cut"},
         1,
         {{"command", "cut"}, {"result", 0x6B}, {"message", "Нет чековой ленты."}}},
        {{"--busy"},
         {"connect"},
         3,
         {{"command", "connect"},
          {"result", nullptr},
          {"message", "ФР занят."},
          {"model", nullptr}}},
        // Bold lines (12h) refused, plain ones printed.
        {{"--fail", "12:50"},
         {"print", "-"},
         1,
         {{"command", "print"},
          {"result", 0x50},
          {"message", busy},
          {"lines", 3},
          {"refused", {{{"line", 2}, {"result", 0x50}, {"message", busy}}}},
          {"cut", json::array()},
          {"connectionLost", false}}},
    };
    for (const Case& c : cases) {
        Emulator emu(c.emulator);
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Every case gets the same three lines on standard input, which only print reads; the
        // second, '!b', is a bold line, which --fail 12:50 refuses.
        const auto run = At(emu, args, "a\n!b\nc\n");
        const std::string name = testing::PrintToString(c.args);
        EXPECT_EQ(run.status, c.status) << name << "\n" << run.err;
        // One object on one line, and nothing else.
        ASSERT_EQ(Count(run.out, "\n"), 1) << name << "\n" << run.out;
        const json object = json::parse(run.out);
        ASSERT_TRUE(object.is_object()) << name;
        EXPECT_EQ(object.begin().key(), "command");
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(object.value(key, json("absent")), value) << name << " " << key;
        // The status of a register error is still on standard error.
        if (c.status != 0) {
            EXPECT_NE(run.err, "") << name;
        }
    }
}

TEST_F(Cli, JsonStatusDateTimeAndTheRestOfTheCommands) {
    using nlohmann::json;
    Emulator emu;
    ASSERT_EQ(At(emu, {"set-date", "24.02.16"}).status, 0);
    const json waiting = json::parse(At(emu, {"--json", "status"}).out);
    EXPECT_EQ(waiting["mode"], json({{"code", 6}, {"text", "Ожидание подтверждения ввода даты."}}));
    ASSERT_EQ(At(emu, {"confirm-date", "24.02.16"}).status, 0);
    ASSERT_EQ(At(emu, {"set-time", "07:08:09"}).status, 0);
    // Parsed keeping the order of the keys.
    const nlohmann::ordered_json status =
        nlohmann::ordered_json::parse(At(emu, {"--json", "status"}).out);
    // The date comes out as YYYY-MM-DD and the time as HH:MM, from what set-date and set-time
    // stored.
    EXPECT_EQ(status["date"], "2016-02-24");
    EXPECT_EQ(status["time"], "07:08");
    // The object's keys are exactly the ones the help lists for it, in order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : status.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"command", "result", "message", "mode", "subMode",
                                              "date", "time", "serialNumber", "taxpayerNumber"}));
    const std::string help = Cmd({"--help"}).out;
    EXPECT_NE(
        help.find("  status        mode {code, text}, subMode {code, text}, date (YYYY-MM-DD), "
                  "time (HH:MM),\n                serialNumber, taxpayerNumber"),
        std::string::npos)
        << help;

    // No register: the object still comes, with nothing in its fields.
    const auto none = Cmd({"--json", "--port", "/nonexistent/tty", "status"});
    EXPECT_EQ(none.status, 3);
    const json noneObject = json::parse(none.out);
    // With no register, result and mode are null and message begins with the no-connection text;
    // rfind at position 0 is a starts-with test.
    EXPECT_EQ(noneObject["result"], nullptr);
    EXPECT_EQ(noneObject["mode"], nullptr);
    EXPECT_EQ(noneObject["message"].get<std::string>().rfind("С ФР нет связи", 0), 0u);

    // ports: what the machine has (not checked here) and the map, exactly.
    std::ofstream(home.IniPath()) << "[Ports]\nCOM3=" << emu.Device() << "\nCOM7=/dev/ttyUSB7\n";
    // ports needs no register: the machine's ports are checked only for field types, the map must
    // equal the settings file in file order, and result and message are null.
    const json ports = json::parse(Cmd({"--json", "ports"}).out);
    EXPECT_TRUE(ports["ports"].is_array());
    for (const json& p : ports["ports"]) {
        EXPECT_TRUE(p["device"].is_string());
        EXPECT_TRUE(p["byId"].is_string() || p["byId"].is_null());
        EXPECT_TRUE(p["description"].is_string());
    }
    EXPECT_EQ(ports["map"], json::parse(R"([{"name":"COM3","device":")" + emu.Device() +
                                        R"("},{"name":"COM7","device":"/dev/ttyUSB7"}])"));
    EXPECT_EQ(ports["result"], nullptr);
    EXPECT_EQ(ports["message"], nullptr);

    // search: the port by its name in the map, the speed as a number.
    Emulator slow({"--speed", "9600"});
    std::ofstream(home.IniPath()) << "[Ports]\nCOM3=" << slow.Device() << "\n";
    // --port COM3 is a name from the map; the search reports that name, not the device path.
    const auto search = Cmd({"--json", "--port", "COM3", "search"});
    EXPECT_EQ(search.status, 0) << search.err;
    const json found = json::parse(search.out);
    EXPECT_EQ(found["port"], "COM3");
    EXPECT_EQ(found["speed"], 9600);
    EXPECT_EQ(found["result"], 0);
}

// kvarn-cli's own texts follow the locale; the register's messages stay Russian.
TEST_F(Cli, TextsFollowTheLocale) {
    const std::string english =
        "kvarn-cli: unknown command frobnicate\n"
        "Try 'kvarn-cli --help' for more information.\n";
    const std::string russian =
        "kvarn-cli: неизвестная команда frobnicate\n"
        "Подробности: kvarn-cli --help.\n";
    struct Case {
        std::vector<std::string> env;
        bool inRussian;
    };
    // As the cases show, LC_ALL and LC_MESSAGES each outrank LANG, LANGUAGE outranks them even
    // over LC_ALL=C.UTF-8, and a catalogue folder that does not exist leaves English.
    const Case cases[] = {
        {{}, false},
        {{"LANG=ru_RU.UTF-8"}, true},
        {{"LC_ALL=ru_RU.UTF-8"}, true},
        {{"LC_MESSAGES=ru_RU.UTF-8"}, true},
        {{"LANG=ru_RU.UTF-8", "LC_MESSAGES=C"}, false},
        {{"LANG=ru_RU.UTF-8", "LC_ALL=C"}, false},
        {{"LANG=ru_RU.UTF-8", "LC_ALL=C.UTF-8"}, false},
        {{"LANG=en_US.UTF-8"}, false},
        {{"LANG=de_DE.UTF-8"}, false},
        // A locale that no machine has generated: the language is still the one asked for.
        {{"LC_ALL=ru_KV.UTF-8"}, true},
        {{"LC_ALL=C.UTF-8", "LANGUAGE=ru"}, true},
        {{"LANG=ru_RU.UTF-8", "LANGUAGE=en"}, false},
        // The catalogue is looked for where KVARN_LOCALEDIR says.
        {{"LANG=ru_RU.UTF-8", "KVARN_LOCALEDIR=/nonexistent"}, false},
    };
    for (const Case& c : cases) {
        const auto r = Cmd({"frobnicate"}, {}, c.env);
        // Both the usage error and the first line of --help are checked in each environment.
        EXPECT_EQ(r.err, c.inRussian ? russian : english) << testing::PrintToString(c.env);
        const auto help = Cmd({"--help"}, {}, c.env);
        EXPECT_EQ(help.out.rfind(c.inRussian ? "Использование: kvarn-cli" : "Usage: kvarn-cli", 0),
                  0u)
            << testing::PrintToString(c.env);
    }
    const std::vector<std::string> ru = {"LANG=ru_RU.UTF-8"};
    EXPECT_NE(Cmd({"--help"}, {}, ru).out.find("  set-date [ДД.ММ.ГГ]          установить дату"),
              std::string::npos);
    // reset without --yes is refused with a message naming both ways to confirm.
    EXPECT_EQ(Cmd({"reset"}, {}, ru).err,
              "kvarn-cli: для reset нужен --yes (или ответ \"y\" в терминале)\n");
    // Translation changes the texts only: a bad speed is still status 2.
    EXPECT_EQ(Cmd({"--port", "/nonexistent/tty", "-s", "x", "connect"}, {}, ru).status, 2);
    // The register's messages are the same in either language.
    Emulator emu({"--fail", "11:50"});
    for (const auto& env : {std::vector<std::string>{}, ru}) {
        const auto r = At(emu, {"status"}, {}, env);
        EXPECT_NE(r.err.find("Идет печать предыдущей команды."), std::string::npos);
    }
}

// Lines longer than their kind allows are named, and printed as the register cuts them.
TEST_F(Cli, LinesTheRegisterCutsAreNamed) {
    // КВАРН-ФР-К: 40 characters to a plain line, 20 to a bold or font line.
    const std::string receipt = std::string(40, 'a') + "\n" +        // 1 fits
                                std::string(41, 'b') + "\n" +        // 2 cut
                                "!" + std::string(20, 'c') + "\n" +  // 3 fits
                                "!" + std::string(21, 'd') + "\n" +  // 4 cut
                                "%" + std::string(25, 'e') + "\n" +  // 5 cut
                                "?" + std::string(60, 'f') + "\n" +  // 6 a bar: no text
                                "$" + std::string(60, 'g') + "\n" +  // 7 a rule: no text
                                "Ё" + std::string(39, 'h') + "\n";   // 8 one byte a letter
    Emulator emu;
    const auto r = At(emu, {"print", "-"}, receipt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.err, "cut to"), 3) << r.err;
    EXPECT_NE(r.err.find("line 2 cut to 40 characters\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 4 cut to 20 characters\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 5 cut to 20 characters\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Printed 8 lines.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The print went on: every line is on the paper, cut where the register cuts it.
    const std::string paper = emu.Paper();
    // The long lines reach the paper cut to their width, not dropped: 40 b's plain and 20 d's
    // bold.
    EXPECT_NE(paper.find("  │" + std::string(40, 'b') + "\n"), std::string::npos) << paper;
    EXPECT_NE(paper.find("B │" + std::string(20, 'd') + "\n"), std::string::npos) << paper;

    const auto ru = At(emu, {"print", "-"}, receipt, {"LANG=ru_RU.UTF-8"});
    EXPECT_NE(ru.err.find("строка 2 обрезана до 40 символов\n"), std::string::npos) << ru.err;
    EXPECT_NE(ru.err.find("строка 4 обрезана до 20 символов\n"), std::string::npos) << ru.err;
    EXPECT_NE(ru.err.find("Напечатано 8 строк.\n"), std::string::npos) << ru.err;
    // Quiet keeps the warnings; JSON lists them.
    const auto quiet = At(emu, {"-q", "print", "-"}, receipt);
    EXPECT_EQ(quiet.err,
              "line 2 cut to 40 characters\nline 4 cut to 20 characters\n"
              "line 5 cut to 20 characters\n");
    // In JSON each cut line is an object with its number and the width it was cut to.
    const auto json = nlohmann::json::parse(At(emu, {"--json", "print", "-"}, receipt).out);
    EXPECT_EQ(json["cut"], nlohmann::json::parse(R"([{"line":2,"width":40},{"line":4,"width":20},
                                                     {"line":5,"width":20}])"));
    EXPECT_EQ(json["lines"], 8);
}

TEST_F(Cli, QuietShowsOnlyProblems) {
    struct Case {
        std::vector<std::string> emulator, args;
        int status;
        std::string err;  // exactly; "*" for anything not empty
    };
    const Case cases[] = {
        {{}, {"connect"}, 0, ""},
        {{}, {"status"}, 0, ""},
        {{}, {"print"}, 0, ""},
        {{}, {"feed", "1"}, 0, ""},
        {{}, {"set-params", "115200", "100"}, 0, ""},
        {{"--fail", "11:50"},
         {"status"},
         1,
         "Идет печать предыдущей команды.\nНет ответа на команду СОСТОЯНИЕ.\n"},
        {{"--fail", "12:50"}, {"print", "-"}, 1, "line 2: Идет печать предыдущей команды.\n"},
        {{"--no-paper"}, {"cut"}, 1, "Нет чековой ленты.\n"},
        {{"--busy"}, {"connect"}, 3, "ФР занят.\n"},
    };
    for (const Case& c : cases) {
        Emulator emu(c.emulator);
        // --quiet goes in front of each case's arguments: successes leave standard error empty,
        // failures keep exactly their problem lines.
        std::vector<std::string> args = {"--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = At(emu, args, "a\n!b\nc\n");
        const std::string name = testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(r.err, c.err) << name;
    }
    const auto silent = Cmd({"-q", "--port", "/nonexistent/tty", "connect"});
    EXPECT_EQ(silent.status, 3);
    // Quiet still reports a failed connection, starting with the no-connection text and the device
    // path.
    EXPECT_EQ(silent.err.rfind("С ФР нет связи /nonexistent/tty", 0), 0u) << silent.err;
}

TEST_F(Cli, PrintingSaysLittleWhenNotOnATerminal) {
    Emulator emu({"--fail", "12:50"});
    // Standard error here is not a terminal, so the print shows no progress: the connect's two
    // messages, the refused line by number and a summary of sent and refused lines.
    auto r = At(emu, {"print", "-"}, "a\n!b\nc\n");
    EXPECT_EQ(r.status, 1);
    // The connect's own messages, the refused line with its number, and the final line.
    EXPECT_EQ(r.err,
              "Ждем ответ от фискального регистратора.\nКоманда выполнена.Ошибок нет.\n"
              "line 2: Идет печать предыдущей команды.\n"
              "Lines sent: 3, refused by the register: 1.\n");
    r = At(emu, {"print", "-"}, "a\n!b\nc\n", {"LC_ALL=ru_RU.UTF-8"});
    EXPECT_NE(r.err.find("строка 2: Идет печать предыдущей команды.\n"
                         "Отправлено строк: 3, не выполнено ФР: 1.\n"),
              std::string::npos)
        << r.err;
}

// kvarn-cli with its standard error on a terminal (a pseudo-terminal whose other end this
// test reads), standard output on a pipe.
RunResult RunOnTerminal(std::vector<std::string> args, const std::vector<std::string>& env) {
    // The pseudo-terminal's slave end becomes the child's standard error; this process reads what
    // was written from the master.
    PtyPair tty;
    int out[2];
    // O_CLOEXEC on both ends leaves the exec'd program only the duplicated write end on descriptor
    // 1, so end of file arrives once it exits.
    if (pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
    // env(1) applies the extra variables over the inherited ones.
    args.insert(args.begin(), BinaryPath("kvarn-cli"));
    // The variables go between /usr/bin/env and the binary: env VAR=... kvarn-cli ARGS.
    args.insert(args.begin(), env.begin(), env.end());
    args.insert(args.begin(), "/usr/bin/env");
    std::vector<char*> argp;
    // argp points into the strings of args, which stay alive in the child up to execv.
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // O_NOCTTY keeps the terminal from becoming the child's controlling terminal; standard
        // input is /dev/null, so only standard error is a terminal.
        const int err = open(tty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err, 2);
        execv(argp[0], argp.data());
        // Reached only if execv fails; _exit skips the exit handlers inherited from the test
        // process, and 127 is the status the result then shows.
        _exit(127);
    }
    // The parent must drop its write end, or the pipe would never report end of file.
    close(out[1]);
    RunResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool outOpen = true, exited = false;
    int status = 0;
    // Runs until standard output has ended and the child has been reaped, checking both every 100
    // ms at most; after 60 seconds the child is killed and the test fails.
    while (outOpen || !exited) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "kvarn-cli did not end";
            break;
        }
        // A descriptor of -1 makes poll skip the first entry once standard output is closed.
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {tty.Master(), POLLIN, 0}};
        poll(fds, 2, 100);
        char buf[4096];
        // POLLHUP without data makes read return 0, which marks standard output closed.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0)
                r.out.append(buf, size_t(n));
            else
                outOpen = false;
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = read(tty.Master(), buf, sizeof buf);
            if (n > 0) r.err.append(buf, size_t(n));
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    }
    close(out[0]);
    // Output still in the pseudo-terminal after the child exits is collected until 100 ms pass
    // with nothing new.
    const auto rest = tty.ReadUntilQuiet(100);
    r.err.append(rest.begin(), rest.end());
    // A child killed by a signal reports 128 plus the signal's number, as a shell does.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

TEST_F(Cli, PrintingOnATerminalKeepsOneProgressLine) {
    Emulator emu;
    // Env({}) gives the fixture's environment, so only where standard error goes differs from Cmd.
    const auto r = RunOnTerminal({"--port", emu.Device(), "print"}, Env({}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The sample's 16 lines, each updating the same line, which the final line replaces.
    for (int n = 1; n <= 16; ++n)
        EXPECT_NE(r.err.find("\r\033[KPrinting: line " + std::to_string(n) + " of 16"),
                  std::string::npos)
            << n;
    // Exactly three newlines: the connect's two messages and the final one; each progress update
    // starts with a carriage return and erase-to-end-of-line instead.
    EXPECT_EQ(Count(r.err, "\n"), 3) << r.err;
    EXPECT_EQ(Count(r.err, "Команда выполнена.Ошибок нет."), 1) << r.err;  // the connect's
    // The last progress line is followed directly by the summary, which erases and overwrites it
    // on the same line.
    EXPECT_NE(r.err.find("Printing: line 16 of 16\r\033[KPrinted 16 lines.\n"), std::string::npos)
        << r.err;

    // Quiet: nothing at all on the terminal.
    const auto quiet = RunOnTerminal({"--port", emu.Device(), "-q", "print"}, Env({}));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    // Russian.
    const auto ru = RunOnTerminal({"--port", emu.Device(), "print"}, Env({"LANG=ru_RU.UTF-8"}));
    EXPECT_NE(ru.err.find("\r\033[KПечать: строка 5 из 16"), std::string::npos) << ru.err;
    EXPECT_NE(ru.err.find("Напечатано 16 строк.\n"), std::string::npos) << ru.err;
}

}  // namespace
}  // namespace kvarn::test

namespace kvarn::test {
namespace {

// A user who may not open the port is told what to fix.
TEST(CliPermissions, MissingRightsAreExplained) {
    // Running a command as another user through setpriv needs root; other runs skip the test.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a command as another user";
    // setpriv changes user and group and drops supplementary groups, so the child has no group
    // that could open the device.
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), asNobody.begin(), asNobody.end());
        return test::Run(args, {"XDG_CONFIG_HOME=/nonexistent"});
    };
    // If that user cannot even run --version, nothing can be learned about the port and the test
    // is skipped.
    if (run({BinaryPath("kvarn-cli"), "--version"}).status != 0)
        GTEST_SKIP() << "the build is not reachable for another user";
    Emulator emu;  // its device belongs to root, mode 0620
    const auto r = run({BinaryPath("kvarn-cli"), "--port", emu.Device(), "connect"});
    EXPECT_EQ(r.status, 3);
    // The message names the device and tells the user to join the dialout group.
    EXPECT_NE(r.err.find("С ФР нет связи " + emu.Device() +
                         ": нет прав доступа к порту: добавьте пользователя в группу dialout"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace kvarn::test
