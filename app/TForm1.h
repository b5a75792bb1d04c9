// The main window: the operator's side of the register operations. It holds no protocol;
// every slot is one call into the core:
//   Button4Click  "Подключить ФР"           RegisterLink::Connect
//   Button12Click "Поиск ФР"                Search (protocol/PortSearch); while it runs the
//                 "Остановить поиск"        button stops it, and so do Esc and closing
//                                           the window
//   Button15Click "Получить состояние ФР"   RegisterService::QueryStatus
//   Button1Click  "Тех.обнуление"           RegisterService::TechnicalReset (asks first)
//   Button17Click date and time of the PC   DateText, TimeText
//   Button8Click  set date                  RegisterService::SetDate
//   Button14Click confirm date              RegisterService::ConfirmDate
//   Button16Click set time                  RegisterService::SetTime
//   Button38Click read exchange parameters  RegisterService::ReadExchangeParams
//   Button37Click set exchange parameters   RegisterService::SetExchangeParams
//   Button18Click "Печать"                  RegisterService::PrintReceipt
//   Button42Click feed                      RegisterService::Feed
//   Button6Click  cut                       RegisterService::Cut
//   ComboBox3Change model typed or chosen   RegisterService::AdaptToModel
//   N2Click, N3Click sample files           LoadReceipt, SaveReceipt
//   ShowExchangeLog "Журнал обмена"         the exchange log's window (app/ExchangeLogWindow)
//   ShowPaper     "Чековая лента"           the paper window, in demo mode
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>

#include "app/DialogSink.h"
#include "app/ExchangeJournal.h"
#include "app/QtPollTimer.h"
#include "operations/RegisterService.h"
#include "protocol/Link.h"
#include "serial/SerialLine.h"

class ExchangeLogWindow;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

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
    kvarn::RegisterService& Operations() { return service_; }
    QLabel* StatusPanel(int index) const { return panels_[index & 1]; }
    const QString& SettingsError() const { return settingsError_; }
    // The lines of the print memo as the print run counts them.
    int PrintLineCount() const;
    // Demo mode: COM1 is the emulator's device for this run, the boxes start at its port and
    // speed, and the saved settings are neither read nor written.
    void SetDemo(const std::string& emulatorDevice);
    // Demo mode's paper window: the menu shows it again after it was closed, and it closes
    // with this window.
    void SetPaperWindow(QWidget* paper);
    // The exchange log, kept from the start whether or not its window is open.
    ExchangeJournal& Journal() { return journal_; }
    ExchangeLogWindow* LogWindow() const { return logWindow_; }
    bool Searching() const { return searching_; }
    // Closes as the operator would, but with no box at all (a stop signal: nobody may be
    // there to answer one); a settings error stays in SettingsError().
    void CloseWithoutBoxes();

    // kvarn::IOperator
    void ShowConnection(const kvarn::Text& text) override;
    void ShowProgress(const kvarn::Text& message) override;
    void ClearStatusLines() override;
    void ShowStatusLines(const std::vector<kvarn::Text>& lines) override;
    void ShowModel(const kvarn::Text& name) override;
    void OfferSample(const kvarn::Text& text) override;
    void ShowExchangeParams(const std::optional<kvarn::Text>& speed,
                            const kvarn::Text& timeout) override;
    void ShowLineSpeed(const kvarn::Text& speed) override;
    void ShowSearchStep(const kvarn::SearchStep& step) override;
    void ShowPortAndSpeed(const kvarn::Text& port, const kvarn::Text& speed) override;
    void ShowInputError(const kvarn::Text& message) override;
    void KeepResponsive() override;
    bool StopRequested() override { return stopRequested_; }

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
    void ShowExchangeLog();
    void ShowPaper();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Runs a handler: errors that escape it go to the application's error box; an exchange
    // is not started while another one runs.
    void Handle(const std::function<void()>& handler, bool exchange = true);
    void ShowErrorBox(void (DialogSink::*box)(QWidget*, const QString&), const QString& text);
    // The search's look: the search button stops it, the other operations are disabled.
    void SetSearching(bool on);
    void ShowPanel1(const QString& text);
    void UpdatePortTip();
    void SetBoxText(QComboBox* box, const kvarn::Text& text);
    kvarn::PortResolver PortMapNow() const;
    void RefreshPortList();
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
    kvarn::RegisterService service_;
    std::unique_ptr<kvarn::IReceiptText> memoText_;
    bool shown_ = false;
    bool demo_ = false;
    std::map<std::string, std::string> demoPorts_;
    QString openName_ = QStringLiteral("*.txt");
    QString saveName_ = QStringLiteral("*.txt");
    QString settingsError_;
    QString uiLogPath_;  // KVARN_UI_LOG: what the window shows, for tests that drive it
    ExchangeJournal journal_;
    ExchangeLogWindow* logWindow_ = nullptr;  // made when first opened
    QWidget* paper_ = nullptr;
    std::vector<QWidget*> operationControls_;  // disabled while the search runs
    QString searchCaption_;
    bool searching_ = false;
    bool stopRequested_ = false;
    bool boxesAtClose_ = true;
};

// Between the core's Windows-1251 texts and Qt's.
QString Q(const kvarn::Text& text);
kvarn::Text T(const QString& text);
