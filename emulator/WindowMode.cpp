/*
 * Runs the emulated register with its paper shown in a Qt window. The pseudo-terminal host serves
 * on a worker thread while the GUI thread runs the event loop. Each paper event is written to the
 * optional text stream and posted to the window as a queued call. Either side ending stops the
 * other.
 */
#include "emulator/WindowMode.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <iostream>
#include <thread>

#include "emulator/Paper.h"
#include "operations/Layout.h"
#include "paperview/PaperView.h"

namespace kvarn::emu {

namespace {

::PaperLine ToPaperLine(const PaperEvent& e) {
    return PaperLineOf(e.kind, QString::fromStdString(RenderField(e.field)), e.count);
}

}  // namespace

int RunWithPaperWindow(int argc, char** argv, const RegisterOptions& reg, const HostOptions& host,
                       std::ostream* paper) {
    BlockStopSignals();  // before any thread starts: the host takes them
    QApplication app(argc, argv);
    PaperWindow window(ModelRowFor(reg.modelName).layout.LineWidth);
    window.setWindowTitle(QStringLiteral("Чековая лента — ") +
                          QString::fromStdString(Utf8FromCp1251(reg.modelName)));
    // The paper callback runs on the serving thread, so the window is reached only through calls
    // queued to app's thread. The QPointer makes a late Append do nothing once the window is gone.
    QPointer<PaperWindow> view(&window);

    EmulatedRegister device(reg, [&](const PaperEvent& e) {
        if (paper) *paper << RenderText(e) << std::flush;
        // The line is built on the serving thread and captured by value, so the queued call keeps
        // its own copy.
        const ::PaperLine line = ToPaperLine(e);
        QMetaObject::invokeMethod(
            &app,
            [view, line] {
                if (view) view->Append(line);
            },
            Qt::QueuedConnection);
    });
    PtyHost pty(device, host);
    if (const std::string err = pty.Open(); !err.empty()) {
        std::cerr << "kvarn-emu: " << err << "\n";
        return 1;
    }
    std::cout << pty.ReadyLines() << std::flush;
    window.show();

    std::thread serve([&] {
        pty.Run();
        // When Run returns, for example on a stop signal, this asks the event loop to quit from
        // its own thread.
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    });
    const int status = app.exec();
    // After the window closes, the host is stopped and joined, because the thread uses device and
    // pty by reference and they must outlive it.
    pty.RequestStop();
    serve.join();
    return status;
}

}  // namespace kvarn::emu
