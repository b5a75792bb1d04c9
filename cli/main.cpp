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
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/Console.h"
#include "cli/JsonResults.h"
#include "cli/PrintWatch.h"
#include "cli/TraceLog.h"
#include "cli/Translation.h"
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
using cli::Json;

// These are the exit statuses the help lists. 130 is the usual shell status after SIGINT.
enum Exit { kOk = 0, kRegisterError = 1, kUsage = 2, kNoRegister = 3, kInterrupted = 130 };

// These defaults apply only when neither an option nor the saved settings give a port or speed.
constexpr const char* kDefaultPort = "COM1";
constexpr const char* kDefaultSpeed = "115200";
// The number of lines fed when feed has no argument.
constexpr int kDefaultFeedLines = 5;

// The parsed command-line options. Port, speed and model stay empty when not given, so Session
// falls back to the saved settings or the defaults.
struct Options {
    std::optional<std::string> port, speed, model;
    bool trace = false;
    bool yes = false;
    bool quiet = false;
    bool json = false;
};

// A wrong argument of kvarn-cli's own, found before the port is opened; the message is
// translated UTF-8 (the core's InputError carries Windows-1251).
class ArgumentError : public std::runtime_error {
  public:
    // main catches this, prints it after "kvarn-cli: " and exits with kUsage.
    explicit ArgumentError(const std::string& message) : std::runtime_error(message) {}
};

// What a command needs before the port is opened, checked and converted from its arguments.
struct Prepared {
    Text text;             // date, time, or the receipt
    Text second;           // the timeout of set-params
    bool hasText = false;  // print: a file or standard input was given
    // Only feed's preparation changes this count.
    int count = kDefaultFeedLines;
};

// What a command ran to: its exit status, its result as text and as JSON fields, and the
// exchange that "result" and "message" tell of.
struct Outcome {
    // Starts at kOk. Each run sets its own failure status.
    int status = kOk;
    std::optional<Reply> reply;
    std::optional<Text> message;  // when not the last message shown
    std::string text;             // standard output without --json, UTF-8
    // The command's run fills this. Only names listed in its Command::fields reach the JSON
    // object.
    Json fields = Json::object();
};

// A field of the command's JSON object, and what the help says about its value.
struct Field {
    const char* name;
    const char* note;  // translated; may be empty
};

class Session;
// One row of the command table. main checks the name and the argument count, Run calls prepare
// before any port is opened, and run is called afterwards.
struct Command {
    const char* name;
    size_t minArgs, maxArgs;
    const char* args;  // as the help shows them, translated
    const char* help;  // translated
    std::vector<Field> fields;
    bool connects;  // connect first (search does its own)
    // Rejects bad arguments by throwing. It runs before the Session exists, so nothing is opened
    // or sent on failure.
    std::function<void(const std::vector<std::string>&, const Options&, Prepared&)> prepare;
    // When connects is set, this runs only after Connect has found a ready register.
    std::function<void(Session&, const Prepared&, Outcome&)> run;
};

// The SIGINT handler sets this flag during search, and the operator's StopRequested reads it.
std::atomic<bool> interrupted{false};

// The handler only stores to an atomic flag. The search loop notices it.
void OnInterrupt(int) {
    interrupted = true;
}

class Session {
  public:
    // Members are built in declaration order. trace_ comes before line_ and is destroyed after it,
    // and line_ and op_ exist before link_ takes them.
    explicit Session(const Options& options) : op_(std::cerr), link_(line_, op_), service_(link_) {
        std::string problem;
        // A settings file that cannot be read is only reported. The command still runs.
        const SavedSettings saved = LoadSettings(SettingsPath(), &problem);
        if (!problem.empty())
            std::cerr << "kvarn-cli: "
                      << cli::Format(_("settings not read (%s); the defaults stand"),
                                     problem.c_str())
                      << "\n";
        // The option comes first, then the saved value, then the default. For example, with no
        // --port and nothing saved the port is COM1. Option texts are UTF-8 and are converted for
        // the core.
        port_ = options.port ? Cp1251FromUtf8(*options.port) : saved.port.value_or(kDefaultPort);
        speed_ =
            options.speed ? Cp1251FromUtf8(*options.speed) : saved.speed.value_or(kDefaultSpeed);
        portGiven_ = options.port.has_value();
        model_ = options.model;
        line_.SetBaudRateValue(115200);
        // COMn names are resolved through the [Ports] section of the settings file.
        line_.SetPortResolver(SettingsPortResolver(SettingsPath()));
        op_.SetQuiet(options.quiet);
        // The exchange log writes its own lines, which would break into a line kept in place.
        op_.SetLiveLine(isatty(STDERR_FILENO) && !options.quiet && !options.trace);
        // With --trace every byte the line sends or receives goes to the trace log. The pending
        // burst is flushed before each message, so the two interleave in order.
        if (options.trace) {
            line_.SetOnTrace([this](bool sent, const uint8_t* data, uint32_t size) {
                trace_.Add(sent, data, size);
            });
            op_.SetBeforeMessage([this] { trace_.Flush(); });
        }
    }

    // Connects; a ready register has answered the model query, whose reply stays for
    // "result".
    bool Connect() {
        // Only a Ready connection keeps the model query's reply. Otherwise connectReply_ stays
        // empty and connect's result is null.
        const Readiness r = link_.Connect(port_, speed_);
        if (r == Readiness::Ready) connectReply_ = link_.LastReply();
        // A --model is applied whatever the connection's outcome.
        if (model_) service_.AdaptToModel(Cp1251FromUtf8(*model_));
        return r == Readiness::Ready;
    }

    void Search(Outcome& out) {
        // With --port only that port is tried. Otherwise every offered port is tried.
        std::vector<Text> names = portGiven_ ? std::vector<Text>{port_} : OfferedPorts();
        const auto resolver = PortMapNow(SettingsPath());
        op_.SetStopFlag(&interrupted);
        // From here SIGINT only sets the flag. The search can then stop and report 130 rather than
        // the process being terminated.
        std::signal(SIGINT, OnInterrupt);
        const SearchResult r =
            kvarn::Search(link_, port_, speed_, ResolveSearchPorts(names, resolver), kLineSpeeds);
        // The search leaves the port closed. It reports what it found; it does not stay connected.
        line_.ClosePort();
        // The status starts as a failure. A stop gives 130; otherwise it is 3 unless a ready
        // register turns up below.
        out.status = r.stopped ? kInterrupted : kNoRegister;
        if (r.stopped || !r.found) return;
        out.text = Utf8FromCp1251(r.port) + " " + Utf8FromCp1251(r.speed) + "\n";
        out.fields["port"] = Utf8FromCp1251(r.port);
        out.fields["speed"] = StrToInt(r.speed);
        // A port and speed that answered but were not Ready are still printed, and the status
        // stays kNoRegister.
        if (link_.LastReadiness() != Readiness::Ready) return;
        out.status = kOk;
        out.reply = link_.LastReply();
    }

    RegisterService& Service() { return service_; }
    RegisterLink& Link() { return link_; }
    cli::CliOperator& Operator() { return op_; }
    const std::optional<Reply>& ConnectReply() const { return connectReply_; }

  private:
    cli::TraceLog trace_{stderr};  // outlives the line, whose last bytes it still logs
    TSerialLine line_;
    cli::CliOperator op_;
    RegisterLink link_;
    RegisterService service_;
    Text port_, speed_;
    bool portGiven_ = false;
    std::optional<std::string> model_;
    std::optional<Reply> connectReply_;
};

// The outcome of a command that is one exchange.
void Took(const Reply& reply, Outcome& out) {
    out.reply = reply;
    out.status = reply.Ok() ? kOk : kRegisterError;
}

// Date and time commands send nothing (and return no reply) for an empty text.
void Took(const std::optional<Reply>& reply, Outcome& out) {
    // For example, set-date with an empty text sends nothing and exits with 2.
    if (reply)
        Took(*reply, out);
    else
        out.status = kUsage;
}

void NoPreparation(const std::vector<std::string>&, const Options&, Prepared&) {}

void PrepareDate(const std::vector<std::string>& a, const Options&, Prepared& p) {
    // With no argument the PC's local date is used. ParseDate runs here only as a check before the
    // port is opened, and its result is not kept.
    p.text = a.empty() ? DateText(LocalNow()) : Cp1251FromUtf8(a[0]);
    ParseDate(p.text);
}

void Connected(Session& s, const Prepared&, Outcome& out) {
    const Text& model = s.Service().ModelName();
    out.reply = s.ConnectReply();
    // The model is put in the fields even when the connection failed.
    out.fields["model"] = cli::TextJson(model);
    // With no ready reply, or a reply that is not Ok, the exit is 1 and nothing goes to standard
    // output.
    if (!out.reply || !out.reply->Ok()) {
        out.status = kRegisterError;
        return;
    }
    out.text = Utf8FromCp1251(model) + "\n";
}

void Status(Session& s, const Prepared&, Outcome& out) {
    const StatusOutcome status = s.Service().QueryStatus();
    Took(status.reply, out);
    // Without a report, the status lines hold the no-answer text. It is shown as a problem on
    // standard error, and the exit is 1 whatever Took set.
    if (!status.report) {
        // "No answer" in place of the state: a message, not a result.
        for (const Text& line : s.Operator().StatusLines())
            s.Operator().ShowProblem(Utf8FromCp1251(line));
        out.status = kRegisterError;
        return;
    }
    // The state stands whenever the register sent it, whatever its result code.
    for (const Text& line : s.Operator().StatusLines()) out.text += Utf8FromCp1251(line) + "\n";
    cli::AddStatus(out.fields, *status.report);
}

void ReadParams(Session& s, const Prepared&, Outcome& out) {
    const ParamsOutcome params = s.Service().ReadExchangeParams();
    Took(params.reply, out);
    if (!params.params) {
        out.status = kRegisterError;
        return;
    }
    const auto speed = SpeedOfCode(params.params->speedCode);
    const Text timeout = TimeoutText(params.params->timeoutByte);
    // A speed code or timeout byte outside the known lists cannot be printed, so the command fails
    // with 1 instead.
    if (!speed || timeout.empty()) {
        s.Operator().ShowProblem(
            std::string("kvarn-cli: ") +
            _("the register reported an exchange speed or timeout outside the list"));
        out.status = kRegisterError;
        return;
    }
    out.text = Utf8FromCp1251(*speed) + " " + Utf8FromCp1251(timeout) + "\n";
    // JSON carries both values as numbers, for example "9600" becomes 9600.
    out.fields["speed"] = StrToInt(*speed);
    out.fields["timeout"] = StrToInt(timeout);
}

void Print(Session& s, const Prepared& p, Outcome& out) {
    // Without a file or standard input, the sample the core offered for the model is printed.
    std::vector<Text> lines = MemoLines(p.hasText ? p.text : s.Operator().Sample());
    // receipt holds a reference to watch. Declaring watch first means it is destroyed after
    // receipt.
    cli::PrintWatch watch(s.Operator(), s.Link(), s.Service().Layout(), lines.size());
    const cli::WatchedLines receipt(std::move(lines), watch);
    const PrintOutcome printed = s.Service().PrintReceipt(receipt);
    watch.Finish(printed);
    // An input error shown during the run makes this a usage error. The empty message keeps the
    // JSON "message" from repeating the shown error through LastMessage.
    if (s.Operator().InputErrorShown()) {
        out.status = kUsage;
        out.message = Text();
        return;
    }
    cli::AddPrint(out.fields, printed, watch);
    out.status = printed.Ok() ? kOk : kRegisterError;
    // The first refusal tells what went wrong; else the last line's reply.
    if (!watch.Refused().empty()) {
        out.reply = watch.Refused().front().reply;
        out.message = watch.Refused().front().message;
    } else {
        // With no refusal, "result" is the reply to the last line sent.
        out.reply = printed.last;
    }
}

const std::vector<Command>& Commands() {
    // The table is built once, on first use. Its help texts are only marked with N_ and are
    // translated where the help prints them.
    static const std::vector<Command> commands = {
        {"connect",
         0,
         0,
         "",
         N_("connect; prints the model name"),
         {{"model", ""}},
         true,
         NoPreparation,
         Connected},
        {"search",
         0,
         0,
         "",
         N_("try every port and speed (with --port: that port's speeds);\n"
            "prints \"PORT SPEED\""),
         {{"port", ""}, {"speed", ""}},
         false,
         NoPreparation,
         [](Session& s, const Prepared&, Outcome& out) { s.Search(out); }},
        {"ports",
         0,
         0,
         "",
         N_("list the serial ports found (device, by-id name, description)\n"
            "and the [Ports] map of the settings file"),
         {{"ports", "[{device, byId, description}]"}, {"map", "[{name, device}]"}},
         false,
         NoPreparation,
         [](Session&, const Prepared&, Outcome& out) {
             // ports opens no connection. It lists the devices found, with "-" for a missing by-id
             // name, then the [Ports] entries of the settings file.
             const auto found = FindSerialPorts();
             const auto portMap = PortMapEntries(IniFile::Load(SettingsPath()));
             for (const FoundPort& p : found)
                 out.text += p.device + "\t" + (p.byId.empty() ? "-" : p.byId) + "\t" +
                             p.description + "\n";
             for (const auto& [com, device] : portMap)
                 out.text += com + "\t" + device + "\t[Ports]\n";
             cli::AddPorts(out.fields, found, portMap);
         }},
        {"status",
         0,
         0,
         "",
         N_("prints the register's state (six lines)"),
         {{"mode", "{code, text}"},
          {"subMode", "{code, text}"},
          {"date", "(YYYY-MM-DD)"},
          {"time", "(HH:MM)"},
          {"serialNumber", ""},
          {"taxpayerNumber", N_("(null: none entered)")}},
         true,
         NoPreparation,
         Status},
        {"reset",
         0,
         0,
         "",
         N_("technical reset (asks first; --yes does not)"),
         {},
         true,
         [](const std::vector<std::string>&, const Options& o, Prepared&) {
             // --yes skips the question. Without a terminal on standard input there is nobody to
             // ask, so the command is refused.
             if (o.yes) return;
             if (!isatty(STDIN_FILENO))
                 throw ArgumentError(_("reset needs --yes (or a \"y\" typed on a terminal)"));
             std::cerr << _("Run a technical reset of the register? [y/N] ") << std::flush;
             std::string answer;
             std::getline(std::cin, answer);
             // Only y or Y, or the Cyrillic letters for a Russian yes, confirm. An empty line or
             // anything else refuses, and nothing is sent.
             if (answer != "y" && answer != "Y" && answer != "д" && answer != "Д")
                 throw ArgumentError(_("reset not confirmed; nothing was sent"));
         },
         [](Session& s, const Prepared&, Outcome& out) {
             Took(s.Service().TechnicalReset(), out);
         }},
        {"set-date",
         0,
         1,
         N_("[DD.MM.YY]"),
         N_("set the date (default: the PC's date)"),
         {},
         true,
         PrepareDate,
         [](Session& s, const Prepared& p, Outcome& out) {
             Took(s.Service().SetDate(p.text), out);
         }},
        {"confirm-date",
         0,
         1,
         N_("[DD.MM.YY]"),
         N_("confirm the date set before"),
         {},
         true,
         PrepareDate,
         [](Session& s, const Prepared& p, Outcome& out) {
             Took(s.Service().ConfirmDate(p.text), out);
         }},
        {"set-time",
         0,
         1,
         N_("[HH:MM[:SS]]"),
         N_("set the time (default: the PC's time)"),
         {},
         true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             // As with the date, the PC's time is the default, and ParseTime runs only as a check
             // before connecting.
             p.text = a.empty() ? TimeText(LocalNow()) : Cp1251FromUtf8(a[0]);
             ParseTime(p.text);
         },
         [](Session& s, const Prepared& p, Outcome& out) {
             Took(s.Service().SetTime(p.text), out);
         }},
        {"read-params",
         0,
         0,
         "",
         N_("prints the register's exchange \"SPEED TIMEOUT\""),
         {{"speed", ""}, {"timeout", N_("(ms)")}},
         true,
         NoPreparation,
         ReadParams},
        {"set-params",
         2,
         2,
         N_("SPEED TIMEOUT"),
         N_("set the register's exchange speed (2400 .. 115200) and timeout"),
         {},
         true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             p.text = Cp1251FromUtf8(a[0]);
             p.second = Cp1251FromUtf8(a[1]);
             // The speed must be one the register's speed codes know. TimeoutByte then converts
             // the timeout only as a check.
             if (!SpeedCodeOf(p.text))
                 throw ArgumentError(_("SPEED must be one of 2400 .. 115200"));
             TimeoutByte(p.second);
         },
         [](Session& s, const Prepared& p, Outcome& out) {
             Took(s.Service().SetExchangeParams(p.text, p.second), out);
             const std::string speed = Utf8FromCp1251(p.text);
             // The note appears only on success, because the register then answers at the new
             // speed.
             if (out.status == kOk)
                 s.Operator().ShowNote(
                     "kvarn-cli: " +
                     cli::Format(_("the register now talks at %s; connect with --speed %s"),
                                 speed.c_str(), speed.c_str()));
         }},
        {"print",
         0,
         1,
         N_("[FILE|-]"),
         N_("print a receipt text (default: the model's sample)"),
         {{"lines", N_("(sent)")},
          {"refused", "[{line, result, message}]"},
          {"cut", "[{line, width}]"},
          {"connectionLost", ""}},
         true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             if (a.empty()) return;
             // "-" reads the receipt from standard input. Any other argument names a file.
             p.text = a[0] == "-" ? LoadReceiptFrom(STDIN_FILENO, "-") : LoadReceipt(a[0]);
             p.hasText = true;
         },
         Print},
        {"feed",
         0,
         1,
         N_("[N]"),
         N_("feed N lines (1..30, default 5)"),
         {},
         true,
         [](const std::vector<std::string>& a, const Options&, Prepared& p) {
             if (a.empty()) return;
             const std::string& n = a[0];
             // The argument must be at most two digits, checked before stoi converts it. For
             // example, "07" gives 7, while "031" and "+5" are refused.
             if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != n.npos ||
                 std::stoi(n) < kFeedLines.min || std::stoi(n) > kFeedLines.max)
                 throw ArgumentError(_("feed takes a number of lines from 1 to 30"));
             p.count = std::stoi(n);
         },
         [](Session& s, const Prepared& p, Outcome& out) { Took(s.Service().Feed(p.count), out); }},
        {"cut",
         0,
         0,
         "",
         N_("cut the receipt"),
         {},
         true,
         NoPreparation,
         [](Session& s, const Prepared&, Outcome& out) { Took(s.Service().Cut(), out); }},
    };
    return commands;
}

// The text after a column `indent` characters wide, its own line breaks indented to it.
std::string Column(const std::string& head, size_t indent, const std::string& text) {
    // The head is padded to indent characters, counted as UTF-8 characters. A head already that
    // wide or wider gets one space. For example, a 35-character head with indent 31 is followed by
    // one space.
    std::string out =
        head + std::string(indent > cli::Utf8Width(head) ? indent - cli::Utf8Width(head) : 1, ' ');
    for (char c : text) {
        out += c;
        // Each line break in the text is followed by indent spaces, so continuation lines line up
        // under the column.
        if (c == '\n') out += std::string(indent, ' ');
    }
    return out + "\n";
}

// Fields joined by ", " and wrapped before the line grows past `width`.
std::string FieldList(const std::vector<Field>& fields, size_t indent, size_t width) {
    std::string text, line;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string item = fields[i].name;
        // The note is translated here, since the table only marks it. An empty note adds nothing.
        if (*fields[i].note) item += std::string(" ") + _(fields[i].note);
        if (i + 1 < fields.size()) item += ",";
        // The line breaks before an item when indent + line + a space + the item would pass width.
        // The first item on a line never breaks, so an overlong item stands on its own line.
        if (!line.empty() && indent + cli::Utf8Width(line) + 1 + cli::Utf8Width(item) > width) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    return text + line;
}

std::string UsageText() {
    // Command names sit in a 31-character column and JSON field lists in a 16-character column,
    // wrapped at 92.
    constexpr size_t kCommandColumn = 31, kFieldColumn = 16, kWidth = 92;
    std::string text =
        _("Usage: kvarn-cli [OPTIONS] COMMAND [ARGS]\n\n"
          "Talks to a KVARN fiscal register on a serial port. Every command except search first\n"
          "connects as the window's \"Подключить ФР\" does. Results go to standard output,\n"
          "messages to standard error.\n\n"
          "Options:\n"
          "  -p, --port NAME   COMn (through the section \"Ports\" of the settings file) or a\n"
          "                    device path; default: the saved port, else COM1\n"
          "  -s, --speed BAUD  default: the saved speed, else 115200\n"
          "  -m, --model NAME  print for this model, as if typed into the model box\n"
          "  -y, --yes         run reset without asking\n"
          "  -q, --quiet       no messages on standard error but problems: errors, the\n"
          "                    register's refusals, receipt lines it cuts\n"
          "      --json        the result as one JSON object (below)\n"
          "      --trace       log every byte sent and received to standard error\n"
          "  -h, --help, --version\n\n"
          "Commands:\n");
    for (const Command& c : Commands()) {
        // Argument texts are translated here as well. A command without arguments adds nothing
        // after its name.
        const std::string args = *c.args ? std::string(" ") + _(c.args) : "";
        text += Column(std::string("  ") + c.name + args, kCommandColumn, _(c.help));
    }
    text +=
        _("\nWith --json, standard output holds one JSON object on one line once the port was\n"
          "opened: \"command\"; \"result\", the register's result code for it (null when no\n"
          "answer was taken); \"message\", the register's message for it (null for none); then\n"
          "the command's own fields, null when nothing came:\n");
    // Only commands with JSON fields get a row in the field list.
    for (const Command& c : Commands())
        if (!c.fields.empty())
            text += Column(std::string("  ") + c.name, kFieldColumn,
                           FieldList(c.fields, kFieldColumn, kWidth));
    text += _(
        "Printing reports its refused lines; the first refusal gives \"result\" and \"message\".\n"
        "\nExit status: 0 done; 1 the register reported an error, sent an answer that was\n"
        "refused, or did not answer; 2 usage or argument error; 3 no ready register found;\n"
        "130 interrupted.\n");
    return text;
}

// Every usage failure found before a command runs returns kUsage (2).
int Usage(const std::string& problem) {
    std::cerr << "kvarn-cli: " << problem << "\n"
              << _("Try 'kvarn-cli --help' for more information.") << "\n";
    return kUsage;
}

// The line's speed must be a positive number; anything else is refused before connecting.
void CheckSpeed(const std::string& speed) {
    // Anything StrToInt does not read as a positive number, such as "0", is refused.
    if (StrToInt(Cp1251FromUtf8(speed)) <= 0)
        throw ArgumentError(_("--speed must be a positive number of bits per second"));
}

// The command's object: "command", "result", "message", then its own fields, each present.
Json ObjectOf(const Command& command, const Outcome& out, const Text& message) {
    // Keys keep insertion order (ordered_json): command, result, message, then the fields in table
    // order. A field the run did not fill is null.
    Json object = {{"command", command.name},
                   {"result", cli::ResultJson(out.reply)},
                   {"message", cli::TextJson(message)}};
    for (const Field& f : command.fields)
        object[f.name] = out.fields.contains(f.name) ? out.fields.at(f.name) : Json(nullptr);
    return object;
}

int Run(const Command& command, const std::vector<std::string>& args, const Options& options) {
    Prepared prepared;
    // Checks run before the Session exists, so a bad argument neither reads the settings nor opens
    // the port.
    if (options.speed) CheckSpeed(*options.speed);
    command.prepare(args, options, prepared);
    Session session(options);
    Outcome out;
    // A command that connects runs only when the register is Ready. Otherwise the status is 3 and
    // the outcome stays empty.
    if (!command.connects || session.Connect())
        command.run(session, prepared, out);
    else
        out.status = kNoRegister;
    if (options.json)
        std::cout << cli::JsonLine(ObjectOf(command, out,
                                            out.message.value_or(session.Operator().LastMessage())))
                  << "\n";
    else
        std::cout << out.text;
    std::cout.flush();
    // A failed write to standard output is reported and exits with 1, so a script does not take a
    // lost result for success.
    if (!std::cout) {
        std::cerr << "kvarn-cli: " << _("cannot write the result to standard output") << "\n";
        return kRegisterError;
    }
    return out.status;
}

}  // namespace

int main(int argc, char** argv) {
    // The console is set up first, so even usage errors show as UTF-8. The language is chosen
    // next, before any text is translated.
    cli::PrepareConsole();
    cli::UseUserLanguage();
    Options options;
    // Long-only options get values above any single character, so they cannot clash with the short
    // letters.
    enum { kTrace = 256, kVersion, kJson };
    static const option longOptions[] = {
        {"port", required_argument, nullptr, 'p'},   {"speed", required_argument, nullptr, 's'},
        {"model", required_argument, nullptr, 'm'},  {"yes", no_argument, nullptr, 'y'},
        {"quiet", no_argument, nullptr, 'q'},        {"json", no_argument, nullptr, kJson},
        {"trace", no_argument, nullptr, kTrace},     {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0},
    };
    // getopt_long then prints nothing itself. The leading ':' in the option string makes a missing
    // value return ':' rather than '?', so each case gets its own message.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":p:s:m:yqh", longOptions, nullptr);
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
            case 'q':
                options.quiet = true;
                break;
            case kJson:
                options.json = true;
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
                return Usage(cli::Format(_("option %s needs a value"), argv[optind - 1]));
            default:
                return Usage(cli::Format(_("unknown option %s"), argv[optind - 1]));
        }
    }
    if (optind >= argc) return Usage(_("no command"));
    // The first argument left after the options is the command, and the rest are its arguments.
    const std::string name = argv[optind++];
    const std::vector<std::string> args(argv + optind, argv + argc);
    const auto& commands = Commands();
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [&](const Command& c) { return name == c.name; });
    if (it == commands.end()) return Usage(cli::Format(_("unknown command %s"), name.c_str()));
    // For example, set-params with one argument is refused here with 2, before anything is opened.
    if (args.size() < it->minArgs || args.size() > it->maxArgs)
        return Usage(cli::Format(_("wrong number of arguments for %s"), name.c_str()));
    // Errors thrown while preparing or running end with exit 2. The core's texts are Windows-1251
    // and are converted; ArgumentError is already UTF-8.
    try {
        return Run(*it, args, options);
    } catch (const ArgumentError& e) {
        std::cerr << "kvarn-cli: " << e.what() << std::endl;
    } catch (const ConvertError& e) {
        std::cerr << "kvarn-cli: " << Utf8FromCp1251(WithFullStop(e.what())) << std::endl;
    } catch (const InputError& e) {
        std::cerr << "kvarn-cli: " << Utf8FromCp1251(e.what()) << std::endl;
    } catch (const FileError& e) {
        std::cerr << "kvarn-cli: " << Utf8FromCp1251(WithFullStop(e.what())) << std::endl;
    }
    // Only reached after one of the errors above has been caught and printed.
    return kUsage;
}
