#include "app/DemoRegister.h"

#include <sys/prctl.h>

#include <QCoreApplication>
#include <csignal>

namespace {
constexpr int kStartMs = 5000;
}

DemoRegister::DemoRegister(QObject* parent) : QObject(parent) {
    // The emulator ends with the window, even when the window is killed.
    process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
        if (device_.isEmpty()) return;  // the first line is read by Start
        emit PaperText(QString::fromUtf8(process_.readAllStandardOutput()));
    });
}

DemoRegister::~DemoRegister() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(2000)) process_.kill();
}

bool DemoRegister::Start(QString* error) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/kvarn-emu");
    // One speed, as a real register has: a search finds it where it would find the register.
    process_.start(program, {QStringLiteral("--speed"), QStringLiteral("115200")});
    if (!process_.waitForStarted(kStartMs)) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, process_.errorString());
        return false;
    }
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(kStartMs)) {
            *error = QStringLiteral("%1 did not report its device").arg(program);
            return false;
        }
    }
    device_ = QString::fromUtf8(process_.readLine()).trimmed();
    if (process_.bytesAvailable() > 0)
        emit PaperText(QString::fromUtf8(process_.readAllStandardOutput()));
    return !device_.isEmpty();
}
