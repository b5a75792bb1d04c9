// Demo mode: kvarn-emu as a child of the window, standing in for COM1 for this run only.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

class DemoRegister : public QObject {
    Q_OBJECT
  public:
    explicit DemoRegister(QObject* parent = nullptr);
    ~DemoRegister() override;

    // Starts the emulator found beside this program; false with a reason when it does not
    // come up.
    bool Start(QString* error);
    const QString& Device() const { return device_; }

  signals:
    // Paper text as the emulator prints it.
    void PaperText(const QString& text);

  private:
    QProcess process_;
    QString device_;
};
