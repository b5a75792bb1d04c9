// kvarn-print: the service window for KVARN fiscal registers.
#include <QApplication>
#include <QFont>
#include <cstdio>
#include <cstring>

#include "app/TForm1.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("kvarn-print " KVARN_VERSION "\n");
            return 0;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf(
                "Usage: kvarn-print [--demo]\n"
                "The service window for KVARN fiscal registers on a serial port.\n\n"
                "  --demo     start the register emulator and use it as COM1 for this run\n"
                "  --help, --version\n\n"
                "Settings: $XDG_CONFIG_HOME/Kvarn_print.ini (~/.config when unset); its\n"
                "section [Ports] maps COMn to a device, e.g. COM3=/dev/ttyUSB0.\n");
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kvarn_print"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kvarn_print"));
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));

    TForm1 form;
    form.show();
    return app.exec();
}
