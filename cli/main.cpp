// kvarn-cli: the register operations from the command line, for scripts and service work
// without a display.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/Console.h"
#include "cli/TraceLog.h"
#include "operations/DateTimeText.h"
#include "operations/InputError.h"
#include "operations/MemoLines.h"
#include "operations/PrintFrames.h"
#include "operations/ReceiptFile.h"
#include "operations/RegisterService.h"
#include "protocol/HexText.h"
#include "protocol/LineSpeeds.h"
#include "protocol/PortList.h"
#include "protocol/PortSearch.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialLine.h"
#include "settings/PortMap.h"
#include "settings/SavedSettings.h"
#include "settings/SettingsPath.h"

namespace {

using namespace kvarn;

enum Exit { kOk = 0, kRegisterError = 1, kUsage = 2, kNoRegister = 3, kInterrupted = 130 };

constexpr const char* kDefaultPort = "COM1";
constexpr const char* kDefaultSpeed = "115200";
constexpr int kDefaultFeedLines = 5;

struct Options {
    std::optional<std::string> port, speed, model;
    bool trace = false;
    bool yes = false;
};

// What a command needs before the port is opened, checked and converted from its arguments.
struct Prepared {
    Text text;             // date, time, or the receipt
    Text second;           // the timeout of set-params
    bool hasText = false;  // print: a file or standard input was given
    int count = kDefaultFeedLines;
};

class Session;
struct Command {
    const char* name;
    size_t minArgs, maxArgs;
    const char* args;  // as the help shows them
    const char* help;
    bool connects;  // connect first (search does its own)
    std::function<void(const std::vector<std::string>&, const Options&, Prepared&)> prepare;
    std::function<int(Session&, const Prepared&)> run;
};

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
    interrupted = true;
}

class Session {
  public:
    explicit Session(const Options& options) : op_(std::cerr), link_(line_, op_), service_(link_) {
        const SavedSettings saved = LoadSettings(SettingsPath());
        port_ = options.port ? Cp1251FromUtf8(*options.port) : saved.port.value_or(kDefaultPort);
        speed_ =
            options.speed ? Cp1251FromUtf8(*options.speed) : saved.speed.value_or(kDefaultSpeed);
        portGiven_ = options.port.has_value();
        model_ = options.model;
        line_.SetBaudRateValue(115200);
        line_.SetPortResolver(SettingsPortResolver(SettingsPath()));
        if (options.trace) {
            line_.SetOnTrace([this](bool sent, const uint8_t* data, uint32_t size) {
                trace_.Add(sent, data, size);
            });
            op_.SetBeforeMessage([this] { trace_.Flush(); });
        }
    }

    bool Connect() {
        const Readiness r = link_.Connect(port_, speed_);
        if (model_) service_.AdaptToModel(Cp1251FromUtf8(*model_));
        return r == Readiness::Ready;
    }

    int Search() {
        std::vector<Text> names = portGiven_ ? std::vector<Text>{port_} : OfferedPorts();
        const auto resolver = MapPortResolver(PortMapEntries(IniFile::Load(SettingsPath())));
        op_.SetStopFlag(&interrupted);
        op_.SetShowSearchProgress(isatty(STDERR_FILENO));
        std::signal(SIGINT, OnInterrupt);
        const SearchResult r =
            kvarn::Search(link_, port_, speed_, ResolveSearchPorts(names, resolver), kLineSpeeds);
        line_.ClosePort();
        if (r.stopped) return kInterrupted;
        if (!r.found) return kNoRegister;
        std::cout << Utf8FromCp1251(r.port) << " " << Utf8FromCp1251(r.speed) << std::endl;
        return link_.LastReadiness() == Readiness::Ready ? kOk : kNoRegister;
    }

    static int Of(const Reply& reply) { return reply.Ok() ? kOk : kRegisterError; }
    static int Of(const std::optional<Reply>& reply) { return reply ? Of(*reply) : kUsage; }

    RegisterService& Service() { return service_; }
    cli::CliOperator& Operator() { return op_; }

  private:
    cli::TraceLog trace_{stderr};  // outlives the line, whose last bytes it still logs
    TSerialLine line_;
    cli::CliOperator op_;
    RegisterLink link_;
    RegisterService service_;
    Text port_, speed_;
    bool portGiven_ = false;
    std::optional<std::string> model_;
};

void NoPreparation(const std::vector<std::string>&, const Options&, Prepared&) {}

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"connect", 0, 0, "", "connect; prints the model name", true, NoPreparation,
         [](Session& s, const Prepared&) {
             std::cout << Utf8FromCp1251(s.Service().ModelName()) << std::endl;
             return int(kOk);
         }},
        {"search", 0, 0, "",
         "try every port and speed (with --port: that port's speeds);\n"
         "                           prints \"PORT SPEED\"",
         false, NoPreparation, [](Session& s, const Prepared&) { return s.Search(); }},
        {"ports", 0, 0, "",
         "list the serial ports found (device, by-id name, description)\n"
         "                           and the [Ports] map of the settings file",
         false, NoPreparation,
         [](Session&, const Prepared&) {
             for (const FoundPort& p : FindSerialPorts())
                 std::cout << p.device << "\t" << (p.byId.empty() ? "-" : p.byId) << "\t"
                           << p.description << "\n";
             for (const auto& [com, device] : PortMapEntries(IniFile::Load(SettingsPath())))
                 std::cout << com << "\t" << device << "\t[Ports]\n";
             return int(kOk);
         }},
        {"status", 0, 0, "", "prints the register's state (six lines)", true, NoPreparation,
         [](Session& s, const Prepared&) {
             const StatusOutcome out = s.Service().QueryStatus();
             for (const Text& line : s.Operator().StatusLines())
                 std::cout << Utf8FromCp1251(line) << "\n";
             return out.report && out.reply.Ok() ? int(kOk) : int(kRegisterError);
         }},
        {"reset", 0, 0, "", "technical reset (asks first; --yes does not)", true,
         [](const std::vector<std::string>&, const Options& o, Prepared&) {
             if (o.yes) return;
             if (!isatty(STDIN_FILENO))
                 throw InputError("reset needs --yes (or a \"y\" typed on a terminal)");
             std::cerr << "Выполнить технологическое обнуление ФР? [y/N] " << std::flush;
             std::string answer;
             std::getline(std::cin, answer);
             if (answer != "y" && answer != "Y" && answer != "д" && answer != "Д")
                 throw InputError("reset not confirmed; nothing was sent");
         },
         [](Session& s, const Prepared&) { return Session::Of(s.Service().TechnicalReset()); }},
        {"set-date", 0, 1, "[DD.MM.YY]", "set the date (default: the PC's date)", true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             p.text = a.empty() ? DateText(LocalNow()) : Cp1251FromUtf8(a[0]);
             ParseDate(p.text);
         },
         [](Session& s, const Prepared& p) { return Session::Of(s.Service().SetDate(p.text)); }},
        {"confirm-date", 0, 1, "[DD.MM.YY]", "confirm the date set before", true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             p.text = a.empty() ? DateText(LocalNow()) : Cp1251FromUtf8(a[0]);
             ParseDate(p.text);
         },
         [](Session& s, const Prepared& p) {
             return Session::Of(s.Service().ConfirmDate(p.text));
         }},
        {"set-time", 0, 1, "[HH:MM[:SS]]", "set the time (default: the PC's time)", true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             p.text = a.empty() ? TimeText(LocalNow()) : Cp1251FromUtf8(a[0]);
             ParseTime(p.text);
         },
         [](Session& s, const Prepared& p) { return Session::Of(s.Service().SetTime(p.text)); }},
        {"read-params", 0, 0, "", "prints the register's exchange \"SPEED TIMEOUT\"", true,
         NoPreparation,
         [](Session& s, const Prepared&) {
             const ParamsOutcome out = s.Service().ReadExchangeParams();
             if (!out.params) return int(kRegisterError);
             const auto speed = SpeedOfCode(out.params->speedCode);
             const Text timeout = TimeoutText(out.params->timeoutByte);
             if (!speed || timeout.empty()) {
                 std::cerr << "kvarn-cli: the register reported an exchange speed or timeout "
                              "outside the list\n";
                 return int(kRegisterError);
             }
             std::cout << Utf8FromCp1251(*speed) << " " << Utf8FromCp1251(timeout) << std::endl;
             return int(kOk);
         }},
        {"set-params", 2, 2, "SPEED TIMEOUT",
         "set the register's exchange speed (2400 .. 115200) and timeout", true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             p.text = Cp1251FromUtf8(a[0]);
             p.second = Cp1251FromUtf8(a[1]);
             if (!SpeedCodeOf(p.text)) throw InputError("SPEED must be one of 2400 .. 115200");
             TimeoutByte(p.second);
         },
         [](Session& s, const Prepared& p) {
             const Reply r = s.Service().SetExchangeParams(p.text, p.second);
             if (r.Ok())
                 std::cerr << "kvarn-cli: the register now talks at " << Utf8FromCp1251(p.text)
                           << "; connect with --speed " << Utf8FromCp1251(p.text) << std::endl;
             return Session::Of(r);
         }},
        {"print", 0, 1, "[FILE|-]", "print a receipt text (default: the model's sample)", true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             if (a.empty()) return;
             p.text = a[0] == "-" ? LoadReceiptFrom(STDIN_FILENO, "-") : LoadReceipt(a[0]);
             p.hasText = true;
         },
         [](Session& s, const Prepared& p) {
             const ReceiptLines lines(MemoLines(p.hasText ? p.text : s.Operator().Sample()));
             const PrintOutcome out = s.Service().PrintReceipt(lines);
             if (s.Operator().InputErrorShown()) return int(kUsage);
             return out.Ok() ? int(kOk) : int(kRegisterError);
         }},
        {"feed", 0, 1, "[N]", "feed N lines (1..30, default 5)", true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             if (a.empty()) return;
             const std::string& n = a[0];
             if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != n.npos ||
                 std::stoi(n) < kFeedLines.min || std::stoi(n) > kFeedLines.max)
                 throw InputError("feed takes a number of lines from 1 to 30");
             p.count = std::stoi(n);
         },
         [](Session& s, const Prepared& p) { return Session::Of(s.Service().Feed(p.count)); }},
        {"cut", 0, 0, "", "cut the receipt", true, NoPreparation,
         [](Session& s, const Prepared&) { return Session::Of(s.Service().Cut()); }},
    };
    return commands;
}

std::string UsageText() {
    std::string text =
        "Usage: kvarn-cli [OPTIONS] COMMAND [ARGS]\n\n"
        "Talks to a KVARN fiscal register on a serial port. Every command except search first\n"
        "connects as the window's \"Подключить ФР\" does.\n\n"
        "Options:\n"
        "  -p, --port NAME   COMn (through the section \"Ports\" of the settings file) or a\n"
        "                    device path; default: the saved port, else COM1\n"
        "  -s, --speed BAUD  default: the saved speed, else 115200\n"
        "  -m, --model NAME  print for this model, as if typed into the model box\n"
        "  -y, --yes         run reset without asking\n"
        "      --trace       log every byte sent and received to standard error\n"
        "  -h, --help, --version\n\n"
        "Commands:\n";
    for (const Command& c : Commands()) {
        std::string head = std::string("  ") + c.name + (*c.args ? " " : "") + c.args;
        head.resize(std::max<size_t>(head.size() + 1, 29), ' ');
        text += head + c.help + "\n";
    }
    text +=
        "\nExit status: 0 done; 1 the register reported an error, sent an answer that was\n"
        "refused, or did not answer; 2 usage or argument error; 3 no ready register found;\n"
        "130 interrupted.\n";
    return text;
}

int Usage(const std::string& problem) {
    std::cerr << "kvarn-cli: " << problem << "\nTry 'kvarn-cli --help' for more information.\n";
    return kUsage;
}

// The line's speed must be a positive number; anything else is refused before connecting.
void CheckSpeed(const std::string& speed) {
    if (StrToInt(Cp1251FromUtf8(speed)) <= 0)
        throw InputError("--speed must be a positive number of bits per second");
}

int Run(const Command& command, const std::vector<std::string>& args, const Options& options) {
    Prepared prepared;
    if (options.speed) CheckSpeed(*options.speed);
    command.prepare(args, options, prepared);
    Session session(options);
    if (command.connects && !session.Connect()) return kNoRegister;
    const int status = command.run(session, prepared);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kvarn-cli: cannot write the result to standard output\n";
        return kRegisterError;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    cli::PrepareConsole();
    Options options;
    enum { kTrace = 256, kVersion };
    static const option longOptions[] = {
        {"port", required_argument, nullptr, 'p'},   {"speed", required_argument, nullptr, 's'},
        {"model", required_argument, nullptr, 'm'},  {"yes", no_argument, nullptr, 'y'},
        {"trace", no_argument, nullptr, kTrace},     {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":p:s:m:yh", longOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            case 'p':
                options.port = optarg;
                break;
            case 's':
                options.speed = optarg;
                break;
            case 'm':
                options.model = optarg;
                break;
            case 'y':
                options.yes = true;
                break;
            case kTrace:
                options.trace = true;
                break;
            case 'h':
                std::cout << UsageText();
                return kOk;
            case kVersion:
                std::cout << "kvarn-cli " KVARN_VERSION "\n";
                return kOk;
            case ':':
                return Usage(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (optind >= argc) return Usage("no command");
    const std::string name = argv[optind++];
    const std::vector<std::string> args(argv + optind, argv + argc);
    const auto& commands = Commands();
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [&](const Command& c) { return name == c.name; });
    if (it == commands.end()) return Usage("unknown command " + name);
    if (args.size() < it->minArgs || args.size() > it->maxArgs)
        return Usage("wrong number of arguments for " + name);
    try {
        return Run(*it, args, options);
    } catch (const ConvertError& e) {
        std::cerr << "kvarn-cli: " << Utf8FromCp1251(WithFullStop(e.what())) << std::endl;
    } catch (const InputError& e) {
        std::cerr << "kvarn-cli: " << Utf8FromCp1251(e.what()) << std::endl;
    } catch (const FileError& e) {
        std::cerr << "kvarn-cli: " << Utf8FromCp1251(WithFullStop(e.what())) << std::endl;
    }
    return kUsage;
}
