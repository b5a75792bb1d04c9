// The main window: the operator's side of the register operations. It holds no protocol;
// every handler calls the core.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/DialogSink.h"
#include "app/QtPollTimer.h"
#include "operations/Operations.h"
#include "protocol/Link.h"
#include "serial/SerialLine.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow, public kvarn::IOperator {
    Q_OBJECT
  public:
    // dialogs: where modal boxes go (the real ones when null).
    explicit TForm1(DialogSink* dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    kvarn::RegisterLink& Link() { return link_; }
    kvarn::RegisterOperations& Operations() { return ops_; }
    QLabel* StatusPanel(int index) const { return panels_[index & 1]; }
    const QString& SettingsError() const { return settingsError_; }
    // Demo mode: COM1 is the emulator's device for this run, the boxes start at its port and
    // speed, and the saved settings are neither read nor written.
    void SetDemo(const std::string& emulatorDevice);

    // kvarn::IOperator
    void SetPanel(int index, const kvarn::Text& text) override;
    kvarn::Text Panel(int index) const override;
    void ClearStatusMemo() override;
    void AppendStatusLine(const kvarn::Text& line) override;
    void SetStatusText(const kvarn::Text& text) override;
    void SetCaption(const kvarn::Text& caption) override;
    kvarn::Text FieldText(kvarn::Field field) const override;
    void SetFieldText(kvarn::Field field, const kvarn::Text& text) override;
    int ItemIndex(kvarn::Field field) const override;
    void SetItemIndex(kvarn::Field field, int index) override;
    int PrintLineCount() const override;
    kvarn::Text PrintLine(int index) const override;
    void SetPrintText(const kvarn::Text& text) override;
    void ShowError(const kvarn::Text& message) override;
    void ShowMessage(const kvarn::Text& caption, const kvarn::Text& message) override;
    void ProcessEvents() override;

  signals:
    void Closed();

  public slots:
    void FormShow();
    void ComboBox1Change();
    void ComboBox3Change();
    void Button4Click();
    void Button12Click();
    void Button15Click();
    void Button1Click();
    void Button17Click();
    void Button8Click();
    void Button14Click();
    void Button16Click();
    void Button38Click();
    void Button37Click();
    void Button18Click();
    void Button42Click();
    void Button6Click();
    void N2Click();
    void N3Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Runs a handler: errors that escape it go to the application's error box; an exchange
    // is not started while another one runs.
    void Handle(const std::function<void()>& handler, bool exchange = true);
    QWidget* Box(kvarn::Field field) const;
    QComboBox* Combo(kvarn::Field field) const;
    void UpdatePrintGuide();
    void LogUi(const QString& line);
    void LogLayout();

    std::unique_ptr<Ui::TForm1> ui_;
    ModalDialogs modalDialogs_;
    DialogSink* dialogs_;
    QLabel* panels_[2] = {};
    QtPollTimer pollTimer_;
    kvarn::TSerialLine serialLine1_;
    kvarn::RegisterLink link_;
    kvarn::RegisterOperations ops_;
    QPlainTextEdit* samples_[5] = {};  // Memo3 .. Memo7, never shown
    bool shown_ = false;
    bool demo_ = false;
    QString openName_ = QStringLiteral("*.txt");
    QString saveName_ = QStringLiteral("*.txt");
    QString settingsError_;
    QString uiLogPath_;  // KVARN_UI_LOG: what the window shows, for tests that drive it
};

// Between the core's Windows-1251 texts and Qt's.
QString Q(const kvarn::Text& text);
kvarn::Text T(const QString& text);
