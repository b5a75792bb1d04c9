// kvarn-cli: the register operations from the command line, for scripts and service work
// without a display.
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/Console.h"
#include "operations/Operations.h"
#include "operations/ReceiptFile.h"
#include "protocol/HexText.h"
#include "serial/SerialLine.h"
#include "settings/PortMap.h"
#include "settings/SavedSettings.h"
#include "settings/SettingsPath.h"

namespace {

using namespace kvarn;

enum Exit { kOk = 0, kRegisterError = 1, kUsage = 2, kNoRegister = 3 };

constexpr const char* kUsageText =
    R"(Usage: kvarn-cli [--port NAME] [--speed BAUD] [--model NAME] [--trace] COMMAND [ARGS]

Talks to a KVARN fiscal register on a serial port. Every command except search first
connects as the window's "Подключить ФР" does.

Options:
  --port NAME    COMn (through the section "Ports" of the settings file) or a device path;
                 default: the saved port, else COM1
  --speed BAUD   default: the saved speed, else 115200
  --model NAME   print for this model, as if typed into the model box
  --trace        log every byte sent and received to standard error
  --help, --version

Commands:
  connect                    connect; prints the model name
  search                     try every port and speed; prints "PORT SPEED"
  status                     prints the register's state (six lines)
  reset                      technical reset
  set-date [DD.MM.YY]        set the date (default: the PC's date)
  confirm-date [DD.MM.YY]    confirm the date set before
  set-time [HH:MM:SS]        set the time (default: the PC's time)
  read-params                prints the register's exchange "SPEED TIMEOUT"
  set-params SPEED TIMEOUT   set the register's exchange speed and timeout
  print [FILE|-]             print a receipt text (default: the model's sample)
  feed [N]                   feed N lines (1..30, default 5)
  cut                        cut the receipt

Exit status: 0 done; 1 the register reported an error or did not answer; 2 usage or
conversion error; 3 no ready register found.
)";

struct Options {
    std::optional<std::string> port, speed, model;
    bool trace = false;
    std::string command;
    std::vector<std::string> args;
};

int Usage(const std::string& problem) {
    std::cerr << "kvarn-cli: " << problem << "\n\n" << kUsageText;
    return kUsage;
}

// The exchange log: bytes that go one way without a pause share a line, stamped with the
// milliseconds since the start at their first byte.
class TraceLog {
  public:
    ~TraceLog() { Flush(); }
    void Add(bool sent, const uint8_t* data, uint32_t size) {
        const double now = Now();
        if (!bytes_.empty() && (sent != sent_ || now - last_ > kPauseMs)) Flush();
        if (bytes_.empty()) {
            sent_ = sent;
            first_ = now;
        }
        for (uint32_t i = 0; i < size; ++i) bytes_ += " " + ByteHex(data[i]);
        last_ = now;
    }
    void Flush() {
        if (bytes_.empty()) return;
        std::fprintf(stderr, "%10.3f %s%s\n", first_, sent_ ? "PC>" : "<FR", bytes_.c_str());
        bytes_.clear();
    }

  private:
    static constexpr double kPauseMs = 2.0;
    double Now() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
            .count();
    }
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::string bytes_;
    bool sent_ = false;
    double first_ = 0, last_ = 0;
};

class Session {
  public:
    Session(const Options& options) : op_(std::cout, std::cerr), link_(line_, op_), ops_(link_) {
        const SavedSettings saved = LoadSettings(SettingsPath());
        op_.SetFieldText(Field::Port, options.port ? Cp1251FromUtf8(*options.port)
                                                   : saved.port.value_or("COM1"));
        op_.SetFieldText(Field::Speed, options.speed ? Cp1251FromUtf8(*options.speed)
                                                     : saved.speed.value_or("115200"));
        op_.SetFieldText(Field::ParamSpeed, "115200");
        op_.SetItemIndex(Field::ParamSpeed, -1);
        op_.SetFieldText(Field::Timeout, "200");
        op_.SetFieldText(Field::FeedLines, "5");
        line_.SetBaudRateValue(115200);
        line_.SetPortResolver(SettingsPortResolver(SettingsPath()));
        if (options.trace) {
            line_.SetOnTrace([this](bool sent, const uint8_t* data, uint32_t size) {
                trace_.Add(sent, data, size);
            });
            op_.SetBeforeMessage([this] { trace_.Flush(); });
        }
        model_ = options.model;
    }

    int Run(const std::string& command, const std::vector<std::string>& args);

  private:
    bool Connect();
    int Outcome() const;

    TraceLog trace_;  // outlives the line, whose last bytes it still logs
    TSerialLine line_;
    cli::CliOperator op_;
    RegisterLink link_;
    RegisterOperations ops_;
    std::optional<std::string> model_;
};

bool Session::Connect() {
    link_.Button4Click();
    if (model_) {
        op_.SetFieldText(Field::Model, Cp1251FromUtf8(*model_));
        ops_.ComboBox3Change();
    }
    return link_.EnqReply == "15";
}

int Session::Outcome() const {
    if (op_.ErrorShown()) return kUsage;  // an empty field or text: the caller's to fix
    return link_.CommandFailed ? kRegisterError : kOk;
}

int Session::Run(const std::string& command, const std::vector<std::string>& args) {
    // How many arguments each command takes, checked before anything goes on the line.
    struct Arity {
        const char* command;
        size_t min, max;
    };
    static constexpr Arity kCommands[] = {
        {"connect", 0, 0},    {"search", 0, 0},       {"status", 0, 0},   {"reset", 0, 0},
        {"set-date", 0, 1},   {"confirm-date", 0, 1}, {"set-time", 0, 1}, {"read-params", 0, 0},
        {"set-params", 2, 2}, {"print", 0, 1},        {"feed", 0, 1},     {"cut", 0, 0},
    };
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [&](const Arity& a) { return command == a.command; });
    if (it == std::end(kCommands)) return Usage("unknown command " + command);
    if (args.size() < it->min || args.size() > it->max)
        return Usage("wrong number of arguments for " + command);
    const std::string arg = args.empty() ? std::string() : args[0];

    if (command == "search") {
        link_.Button12Click();
        if (!link_.Answered()) return kNoRegister;
        std::cout << Utf8FromCp1251(op_.FieldText(Field::Port)) << " "
                  << Utf8FromCp1251(op_.FieldText(Field::Speed)) << std::endl;
        return link_.EnqReply == "15" ? kOk : kNoRegister;
    }
    if (command == "set-params" &&
        std::find(kSpeedItems.begin(), kSpeedItems.end(), Cp1251FromUtf8(arg)) == kSpeedItems.end())
        return Usage("SPEED must be one of 2400 .. 115200");
    if (command == "feed" && !args.empty() &&
        (arg.empty() || arg.size() > 2 ||
         arg.find_first_not_of("0123456789") != std::string::npos || std::stoi(arg) < 1 ||
         std::stoi(arg) > 30))
        return Usage("feed takes a number of lines from 1 to 30");

    if (!Connect()) return kNoRegister;

    if (command == "connect") {
        std::cout << Utf8FromCp1251(ops_.ModelName()) << std::endl;
        return kOk;
    }
    if (command == "status") {
        ops_.Button15Click();
        std::cout << Utf8FromCp1251(op_.StatusMemo()) << std::flush;
        return Outcome();
    }
    if (command == "reset") {
        ops_.Button1Click();
        return Outcome();
    }
    if (command == "set-date" || command == "confirm-date" || command == "set-time") {
        ops_.Button17Click();  // the PC's clock unless a value is given
        const Field field = command == "set-time" ? Field::Time : Field::Date;
        if (!args.empty()) op_.SetFieldText(field, Cp1251FromUtf8(arg));
        if (command == "set-date") ops_.Button8Click();
        if (command == "confirm-date") ops_.Button14Click();
        if (command == "set-time") ops_.Button16Click();
        return Outcome();
    }
    if (command == "read-params") {
        ops_.Button38Click();
        if (link_.CommandFailed) return kRegisterError;
        std::cout << Utf8FromCp1251(op_.FieldText(Field::ParamSpeed)) << " "
                  << Utf8FromCp1251(op_.FieldText(Field::Timeout)) << std::endl;
        return kOk;
    }
    if (command == "set-params") {
        op_.SetFieldText(Field::ParamSpeed, Cp1251FromUtf8(arg));  // picks the matching item
        op_.SetFieldText(Field::Timeout, Cp1251FromUtf8(args[1]));
        ops_.Button37Click();
        if (!link_.CommandFailed)
            std::cerr << "kvarn-cli: the register now talks at " << arg << "; connect with --speed "
                      << arg << std::endl;
        return Outcome();
    }
    if (command == "print") {
        if (arg == "-")
            op_.SetPrintText(DecodeReceipt({std::istreambuf_iterator<char>(std::cin), {}}));
        else if (!args.empty())
            op_.SetPrintText(LoadReceipt(arg));
        ops_.Button18Click();
        return Outcome();
    }
    if (command == "feed") {
        if (!args.empty()) op_.SetFieldText(Field::FeedLines, arg);
        ops_.Button42Click();
        return Outcome();
    }
    ops_.Button6Click();  // cut
    return Outcome();
}

}  // namespace

int main(int argc, char** argv) {
    cli::PrepareConsole();
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::optional<std::string>& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsageText;
            return kOk;
        } else if (arg == "--version") {
            std::cout << "kvarn-cli " KVARN_VERSION "\n";
            return kOk;
        } else if (arg == "--port") {
            if (!value(options.port)) return Usage("--port needs a name");
        } else if (arg == "--speed") {
            if (!value(options.speed)) return Usage("--speed needs a number");
        } else if (arg == "--model") {
            if (!value(options.model)) return Usage("--model needs a name");
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            break;
        }
    }
    if (i >= argc) return Usage("no command");
    const std::string command = argv[i++];
    const std::vector<std::string> args(argv + i, argv + argc);
    try {
        Session session(options);
        return session.Run(command, args);
    } catch (const ConvertError& e) {
        std::cerr << "kvarn-cli: " << Utf8FromCp1251(WithFullStop(e.what())) << std::endl;
        return kUsage;
    } catch (const FileError& e) {
        std::cerr << "kvarn-cli: " << Utf8FromCp1251(WithFullStop(e.what())) << std::endl;
        return kUsage;
    }
}
