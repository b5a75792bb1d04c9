// kvarn-print: the service window for KVARN fiscal registers.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/Application.h"
#include "app/DemoRegister.h"
#include "app/RuntimeDir.h"
#include "app/TForm1.h"
#include "app/WindowPlacement.h"
#include "operations/Layout.h"
#include "operations/Texts.h"
#include "paperview/PaperView.h"

namespace {

constexpr const char* kUsage =
    "Usage: kvarn-print [--demo]\n"
    "The service window for KVARN fiscal registers on a serial port.\n\n"
    "  --demo     start the register emulator, use it as COM1 for this run only and show\n"
    "             its paper roll in a second window\n"
    "  --help, --version\n\n"
    "Settings: $XDG_CONFIG_HOME/Kvarn_print.ini (~/.config when unset); its section\n"
    "[Ports] maps COMn to a device, e.g. COM3=/dev/ttyUSB0.\n";

// The signal handler writes to one end, and the event loop reads the other. Both stay -1 if
// socketpair fails.
int stopPipe[2] = {-1, -1};

// The handler only writes one byte. The closing itself happens later in the event loop, when the
// notifier sees that byte.
void OnStopSignal(int) {
    const char c = 1;
    (void)!write(stopPipe[1], &c, 1);
}

// SIGTERM and SIGINT close the window as the operator would (port closed, settings saved),
// but with no box: nobody may be there to answer it, and an open box would hold the close.
// A box already open (the save-error box of a close, a question) is dismissed. Should the
// close still not end the program, the next signal ends it.
void CloseOnStopSignals(TForm1* window) {
    // On failure this returns before any handler is set, so SIGTERM and SIGINT keep their default
    // action.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopPipe) != 0) return;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, window);
    // This runs in the event loop, so the dialogs are rejected and the window is closed outside
    // the signal handler.
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        // The count lasts across activations: the first signal closes the window, and any later
        // one exits the event loop with status 0.
        static int received = 0;
        char c;
        (void)!read(stopPipe[0], &c, 1);
        // Each visible dialog is rejected first, so an open question or save-error box cannot hold
        // up the close.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QDialog*>(w); box && box->isVisible()) box->reject();
        if (++received == 1)
            window->CloseWithoutBoxes();
        else
            QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    bool demo = false;
    // Unknown arguments are ignored. --version and --help return before the runtime directory or
    // Qt is set up.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("kvarn-print " KVARN_VERSION "\n");
            return 0;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("%s", kUsage);
            return 0;
        } else if (!std::strcmp(argv[i], "--demo")) {
            demo = true;
        }
    }
    kvarn::ProvideRuntimeDir();
    QApplication app(argc, argv);
    // A failed setup is only reported on stderr, and the program goes on.
    if (!SetUpApplication(app))
        std::fprintf(stderr,
                     "kvarn-print: Qt's Russian texts not found (package qt6-translations-l10n)\n");

    // Declared before the paper window and the form, so it is destroyed after both of them.
    DemoRegister register_;
    std::unique_ptr<PaperWindow> paper;
    if (demo) {
        QString error;
        // If the emulator does not start, the program ends with status 1 before any window is
        // made.
        if (!register_.Start(&error)) {
            std::fprintf(stderr, "kvarn-print: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        const auto& layout = kvarn::ModelRowFor(kvarn::W("КВАРН-ФР-К")).layout;
        paper = std::make_unique<PaperWindow>(layout.LineWidth);
        // Every text the emulator emits is fed to the paper window.
        QObject::connect(&register_, &DemoRegister::PaperText, paper.get(), &PaperWindow::Feed);
    }

    TForm1 form;
    if (demo) form.SetDemo(register_.Device().toStdString());
    CloseOnStopSignals(&form);
    form.show();
    if (paper) {
        // Placed after form.show so the main window already has its frame, and before paper->show.
        PlacePairCentred(form, *paper);
        paper->show();
        form.SetPaperWindow(paper.get());
    }
    const int status = app.exec();
    // A settings error kept by the window, for example from a close without boxes, is printed here
    // because no box showed it.
    if (!form.SettingsError().isEmpty())
        std::fprintf(stderr, "kvarn-print: Настройки не сохранены: %s\n",
                     form.SettingsError().toLocal8Bit().constData());
    return status;
}
