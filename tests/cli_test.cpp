#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "tests/Process.h"
#include "tests/PtyPair.h"

namespace kvarn::test {
namespace {

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// kvarn-cli with a private settings folder.
class Cli : public testing::Test {
  protected:
    RunResult Cmd(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), BinaryPath("kvarn-cli"));
        return test::Run(args, {home.Env()}, input);
    }
    RunResult At(const Emulator& emu, std::vector<std::string> args,
                 const std::string& input = {}) {
        args.insert(args.begin(), {"--port", emu.Device()});
        return Cmd(args, input);
    }
    ConfigHome home;
};

TEST_F(Cli, ConnectReadyBusySilentAndUnknownModel) {
    {
        Emulator emu;
        const auto r = At(emu, {"connect"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "КВАРН-ФР-К\n");
        EXPECT_NE(r.err.find("Команда выполнена.Ошибок нет."), std::string::npos);
    }
    {
        Emulator emu({"--busy"});
        const auto r = At(emu, {"--trace", "connect"});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(Count(r.err, "PC> 05"), 3);
        EXPECT_NE(r.err.find("ФР занят."), std::string::npos);
    }
    {
        Emulator emu({"--speed", "9600"});
        const auto r = At(emu, {"--trace", "connect"});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(Count(r.err, "PC> 05"), 3);
        EXPECT_NE(r.err.find("С ФР нет связи"), std::string::npos);
        EXPECT_EQ(At(emu, {"--speed", "9600", "connect"}).status, 0);
    }
    {
        Emulator emu({"--model", "Касса-2000"});
        const auto r = At(emu, {"connect"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Касса-2000\n");
    }
}

TEST_F(Cli, UsageAndConversionErrors) {
    Emulator emu;
    const auto speed = At(emu, {"--speed", "9600x", "connect"});
    EXPECT_EQ(speed.status, 2);
    EXPECT_NE(speed.err.find("'9600x' is not a valid integer value."), std::string::npos);
    EXPECT_EQ(Cmd({}).status, 2);
    EXPECT_EQ(Cmd({"frobnicate"}).status, 2);
    // Wrong arguments are refused before the port is even opened.
    EXPECT_EQ(Cmd({"--port", "/nonexistent/tty", "cut", "now"}).status, 2);
    EXPECT_EQ(Cmd({"--bogus", "connect"}).status, 2);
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
        bad.insert(bad.begin(), {"--port", "/nonexistent/tty"});
        EXPECT_EQ(Cmd(bad).status, 2) << bad[2];
    }
    for (const char* speed : {"0", "-1", "x"})
        EXPECT_EQ(Cmd({"--port", "/nonexistent/tty", "--speed", speed, "connect"}).status, 2)
            << speed;
    // Options may stand anywhere, in either GNU form.
    EXPECT_EQ(At(emu, {"connect", "--speed=115200", "-m", "КВАРН-ФР-К"}).status, 0);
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
    auto r = At(emu, {"print"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string paper = emu.Paper();
    EXPECT_EQ(Count(paper, "\n"), 15);
    EXPECT_NE(paper.find("B │ИТОГ              ≡500.00"), std::string::npos) << paper;

    const std::string file = home.Dir() + "/receipt.txt";
    std::ofstream(file) << "Привет\r\n!Жирно\r\n";
    r = At(emu, {"print", file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(emu.Paper().find("  │Привет\nB │Жирно\n"), std::string::npos);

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
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : {std::string("/dev/zero"), fifo, home.Dir()}) {
        const auto r = Cmd({"--port", "/nonexistent/tty", "print", path});
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_NE(r.err.find("Cannot open file"), std::string::npos) << r.err;
    }
    const auto endless = test::Run(
        {"/bin/sh", "-c", "yes | " + BinaryPath("kvarn-cli") + " --port /nonexistent/tty print -"},
        {home.Env()});
    EXPECT_EQ(endless.status, 2);
    EXPECT_NE(endless.err.find("Text exceeds memo capacity"), std::string::npos) << endless.err;
    // A settings file that is a device or a FIFO: the defaults stand.
    for (const std::string& target : {std::string("/dev/zero"), fifo}) {
        std::filesystem::remove(home.IniPath());
        std::filesystem::create_symlink(target, home.IniPath());
        const auto r = Cmd({"--port", "/nonexistent/tty", "connect"});
        EXPECT_EQ(r.status, 3) << target;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The register goes away in the middle of a print run: the run stops at once and says so.
TEST_F(Cli, RegisterGoneMidPrint) {
    Emulator emu;
    std::string receipt;
    for (int i = 0; i < 400; ++i) receipt += "line " + std::to_string(i) + "\n";
    const std::string file = home.Dir() + "/long.txt";
    std::ofstream(file) << receipt;
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        emu.Stop();
    });
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    const auto r = At(emu, {"print", file});
    const auto took = std::chrono::steady_clock::now() - start;
    getrusage(RUSAGE_CHILDREN, &after);
    killer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Связь с ФР потеряна"), std::string::npos) << r.err;
    EXPECT_LT(took, std::chrono::seconds(5));
    const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                       (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 2.0);
}

TEST_F(Cli, AnswersWithAWrongCheckByteAreRefused) {
    Emulator emu({"--bad-check", "11"});
    const auto r = At(emu, {"--trace", "status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Ответ ФР искажён: неверная контрольная сумма."), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("PC> 15"), std::string::npos) << r.err;  // NAK, not ACK
    EXPECT_EQ(r.out.find("РЕЖИМ"), std::string::npos);
}

TEST_F(Cli, PrintWithoutPaperFailsAndSaysWhy) {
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
    EXPECT_EQ(emu.Paper(), "  │\n  │\n  │\n✂ - - - - - - - - - - - - - - - - - - -\n");
    const auto status = At(emu, {"status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_TRUE(std::regex_search(
        status.out, std::regex("^РЕЖИМ ФР -Закрытая смена.\nПОДРЕЖИМ ФР -Бумага есть.\n"
                               "ДАТА В ФР  \\d\\d\\.\\d\\d\\.\\d\\d\nВРЕМЯ В ФР  \\d\\d-\\d\\d\n"
                               "ЗАВ.НОМЕР  12345\nИНН  1234567890\n$")))
        << status.out;
    // A technical reset goes out only when confirmed.
    const auto unconfirmed = At(emu, {"--trace", "reset"});
    EXPECT_EQ(unconfirmed.status, 2);
    EXPECT_EQ(Count(unconfirmed.err, "PC>"), 0);
    EXPECT_EQ(At(emu, {"reset", "--yes"}).status, 0);
}

TEST_F(Cli, DateAndTimeOnTheRegister) {
    Emulator emu;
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
    EXPECT_EQ(At(emu, {"set-date", "12.12.2026"}).status, 0);
    EXPECT_NE(At(emu, {"status"}).out.find("ДАТА В ФР  12.12.26"), std::string::npos);
    EXPECT_EQ(At(emu, {"set-date", "31.02.16"}).status, 2);  // not in the calendar
}

TEST_F(Cli, ExchangeSpeedSetAndReconnectAtTheNewOne) {
    Emulator emu({"--speed", "115200"});
    EXPECT_EQ(At(emu, {"read-params"}).out, "115200 100\n");
    EXPECT_EQ(At(emu, {"set-params", "9600", "300"}).status, 0);
    EXPECT_EQ(At(emu, {"read-params"}).status, 3);  // 115200 no longer answers
    const auto r = At(emu, {"--speed", "9600", "read-params"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "9600 300\n");
}

TEST_F(Cli, ErrorCodesFromTheRegister) {
    Emulator emu({"--fail", "11:50", "--fail", "FC:37"});
    const auto r = At(emu, {"status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Нет ответа на команду СОСТОЯНИЕ.\n");
    EXPECT_NE(r.err.find("Идет печать предыдущей команды."), std::string::npos);
}

TEST_F(Cli, SavedSettingsAreTheDefaults) {
    Emulator emu({"--speed", "19200"});
    std::ofstream(home.IniPath()) << "[Comport]\n1=COM4\n[Speed]\n2=19200\n[Ports]\nCOM4="
                                  << emu.Device() << "\n";
    EXPECT_EQ(Cmd({"connect"}).status, 0);
}

TEST_F(Cli, SearchFindsTheRegisterBehindThePortMap) {
    Emulator emu({"--speed", "9600"});
    std::string ini = "[Ports]\n";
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
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Фискальный регистратор не найден."), std::string::npos);
}

// SIGINT stops a search promptly, with the ports closed and nothing printed as found.
TEST_F(Cli, SearchStopsOnInterrupt) {
    std::vector<std::unique_ptr<PtyPair>> silent;
    std::string ini = "[Ports]\n";
    for (int n = 1; n <= 9; ++n) {
        silent.push_back(std::make_unique<PtyPair>());
        ini += "COM" + std::to_string(n) + "=" + silent.back()->SlavePath() + "\n";
    }
    std::ofstream(home.IniPath()) << ini;
    const auto start = std::chrono::steady_clock::now();
    const auto r = test::Run({"/usr/bin/timeout", "--preserve-status", "-s", "INT", "1.5",
                              BinaryPath("kvarn-cli"), "search"},
                             {home.Env()}, {}, 20000);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Поиск остановлен."), std::string::npos) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// With --port, the search tries that port's speeds only.
TEST_F(Cli, SearchOnOnePort) {
    Emulator emu({"--speed", "57600"});
    const auto r = At(emu, {"search"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, emu.Device() + " 57600\n");
}

}  // namespace
}  // namespace kvarn::test

namespace kvarn::test {
namespace {

// A user who may not open the port is told what to fix.
TEST(CliPermissions, MissingRightsAreExplained) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a command as another user";
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), asNobody.begin(), asNobody.end());
        return test::Run(args, {"XDG_CONFIG_HOME=/nonexistent"});
    };
    if (run({BinaryPath("kvarn-cli"), "--version"}).status != 0)
        GTEST_SKIP() << "the build is not reachable for another user";
    Emulator emu;  // its device belongs to root, mode 0620
    const auto r = run({BinaryPath("kvarn-cli"), "--port", emu.Device(), "connect"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("С ФР нет связи " + emu.Device() +
                         ": нет прав доступа к порту: добавьте пользователя в группу dialout"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace kvarn::test
