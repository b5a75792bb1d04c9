/*
 * The main operator window. It builds the designer form and wires each button to a handler run
 * through Handle. It is also passed to link_, which reports back through its Show methods: panels,
 * status lines, model, speeds and search steps. Exchanges run inside link_.Exclusive. A
 * std::exception thrown by a handler becomes an error box, a status panel text and a journal
 * entry, and the print memo's paper guide is refreshed after each handler. The driver's traced
 * bytes feed the exchange journal, and settings are loaded on first show and saved on close,
 * except in demo mode.
 */
#include "app/TForm1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "app/ExchangeLogWindow.h"
#include "app/WindowPlacement.h"
#include "operations/DateTimeText.h"
#include "operations/MemoLines.h"
#include "operations/PrintFrames.h"
#include "operations/ReceiptFile.h"
#include "operations/Texts.h"
#include "protocol/HexText.h"
#include "protocol/LineSpeeds.h"
#include "protocol/PortList.h"
#include "protocol/PortSearch.h"
#include "settings/IniFile.h"
#include "settings/PortMap.h"
#include "settings/SavedSettings.h"
#include "settings/SettingsPath.h"
#include "ui_Form1.h"

using namespace kvarn;

namespace {

constexpr int kPanel0Width = 80;
constexpr int kStatusBarHeight = 19;
// Client height including the status bar: the central widget gets 509 − 19 = 490 px, and the
// window adds the menu bar's height on top.
constexpr int kClientWidth = 627;
constexpr int kClientHeight = 509;
const QString kFileFilter = QStringLiteral("Текстовый (*.txt);;Любой файл (*.*)");
const QString kStopSearch = QStringLiteral("Остановить поиск");
const QString kNoDevice = QStringLiteral("нет устройства");

// What the window shows before the operator or the saved settings say otherwise.
struct StartDefaults {
    const char* port;
    const char* speed;
    const char* paramSpeed;
};
constexpr StartDefaults kStart{"COM1", "115200", "115200"};
constexpr uint32_t kDriverStartRate = 115200;
const char* const kDriverStartPort = "\\\\.\\COM2";

// Line breaks of any kind become the memo's own.
QString MemoText(const Text& text) {
    // Each line gets a break after it, the last one too, so two lines become "a\nb\n"; MemoReceipt
    // then leaves out the empty block this leaves at the end.
    Text joined;
    const auto lines = MemoLines(text);
    for (size_t i = 0; i < lines.size(); ++i) joined += lines[i] + "\n";
    return Q(joined);
}

QStringList Items(const std::vector<Text>& texts) {
    QStringList items;
    for (const Text& t : texts) items << Q(t);
    return items;
}

// The print memo as the print run reads it: a line is read when its turn comes.
class MemoReceipt : public IReceiptText {
  public:
    explicit MemoReceipt(const QPlainTextEdit* memo) : memo_(memo) {}
    size_t LineCount() const override {
        const QTextDocument* doc = memo_->document();
        // A document always has at least one block, so an empty memo counts 0, and "a\nb\n" has
        // three blocks, the last empty, giving 2.
        int count = doc->blockCount();
        if (doc->lastBlock().text().isEmpty()) --count;  // text ending in a line break
        return size_t(std::max(count, 0));
    }
    Text Line(size_t index) const override {
        // Read when called, so the print run sees the memo as it is at that moment; an index past
        // the end gives an invalid block with empty text.
        return T(memo_->document()->findBlockByNumber(int(index)).text());
    }

  private:
    const QPlainTextEdit* memo_;
};

}  // namespace

// Q and T convert between the window's QString and the program's CP1251 Text, by way of UTF-8.
QString Q(const Text& text) {
    return QString::fromStdString(Utf8FromCp1251(text));
}
Text T(const QString& text) {
    return Cp1251FromUtf8(text.toStdString());
}

// A null sink means the window's own modal dialogs, while tests pass their own. Each member is
// built from the one before it, so pollTimer_, serialLine1_, link_ and service_ must be declared
// in this order.
TForm1::TForm1(DialogSink* dialogs, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      dialogs_(dialogs ? dialogs : &modalDialogs_),
      serialLine1_(&pollTimer_),
      link_(serialLine1_, *this),
      service_(link_) {
    ui_->setupUi(this);
    // Holds only the widget pointer, so printing reads the memo's current text, not a copy.
    memoText_ = std::make_unique<MemoReceipt>(ui_->Memo2);

    // The driver as the window loads it: port and speed are set by connect and search.
    serialLine1_.SetPort(pnCustom);
    serialLine1_.SetPortName(kDriverStartPort);
    serialLine1_.SetBaudRate(brCustom);
    serialLine1_.SetBaudRateValue(kDriverStartRate);
    serialLine1_.SetPortResolver(SettingsPortResolver(SettingsPath()));
    // Every byte the driver sends or receives goes to the journal, whether or not the log window
    // exists.
    serialLine1_.SetOnTrace([this](bool sent, const uint8_t* data, uint32_t size) {
        journal_.AddBytes(sent, data, size);
    });

    for (auto* label : findChildren<QLabel*>()) label->adjustSize();
    ui_->ComboBox1->addItems(Items(OfferedPorts()));
    // The list is made anew each time it opens, so an adapter plugged in later shows up.
    ui_->ComboBox1->installEventFilter(this);
    // findText gives -1 when COM1 is not offered, which leaves no item chosen.
    ui_->ComboBox1->setCurrentIndex(ui_->ComboBox1->findText(kStart.port));
    ui_->ComboBox2->addItems(Items(kLineSpeeds));
    ui_->ComboBox2->setCurrentIndex(ui_->ComboBox2->findText(kStart.speed));
    ui_->ComboBox3->addItems(Items(ModelBoxItems()));
    ui_->ComboBox3->setCurrentIndex(-1);
    // These texts are set before the change handlers are connected at the end of the constructor,
    // so they reach neither AdaptToModel nor ComboBox1Change.
    ui_->ComboBox3->setEditText(Q(msg::kModelBoxStart));
    ui_->ComboBox4->addItems(Items(kLineSpeeds));
    ui_->ComboBox4->setCurrentIndex(-1);
    ui_->ComboBox4->setEditText(kStart.paramSpeed);
    ui_->SpinEdit1->setRange(kFeedLines.min, kFeedLines.max);
    // The spin box's editor takes a single character, so a typed count is one digit within
    // kFeedLines.
    ui_->SpinEdit1->findChild<QLineEdit*>()->setMaxLength(1);
    ui_->PageControl1->setCurrentIndex(0);
    ui_->Memo1->setPlainText(QStringLiteral("\n\n\n"));  // four empty lines

    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    panels_[0]->setMinimumWidth(kPanel0Width);  // and wider when its text needs it
    ui_->StatusBar1->addWidget(panels_[0]);
    ui_->StatusBar1->addWidget(panels_[1], 1);
    ui_->StatusBar1->setFixedHeight(kStatusBarHeight);

    setWindowTitle(Q(msg::kStartCaption));
    const int menuHeight = ui_->MainMenu1->sizeHint().height();
    // Fixed size: the status bar's height is taken from the central widget, and the window adds
    // the menu bar's height, so a 21 px menu gives 530 px in all.
    ui_->centralwidget->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    setFixedSize(kClientWidth, kClientHeight + menuHeight);
    // No maximize button, plus the fixed-size hint for Windows.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto on = [this](QPushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    // When KVARN_UI_LOG names a file, LogUi appends panel texts, tab positions and the close to
    // it; when it is unset, nothing is written.
    uiLogPath_ = qEnvironmentVariable("KVARN_UI_LOG");

    on(ui_->Button4, &TForm1::Button4Click);
    on(ui_->Button12, &TForm1::Button12Click);
    on(ui_->Button15, &TForm1::Button15Click);
    on(ui_->Button1, &TForm1::Button1Click);
    on(ui_->Button17, &TForm1::Button17Click);
    on(ui_->Button8, &TForm1::Button8Click);
    on(ui_->Button14, &TForm1::Button14Click);
    on(ui_->Button16, &TForm1::Button16Click);
    on(ui_->Button38, &TForm1::Button38Click);
    on(ui_->Button37, &TForm1::Button37Click);
    on(ui_->Button18, &TForm1::Button18Click);
    on(ui_->Button42, &TForm1::Button42Click);
    on(ui_->Button6, &TForm1::Button6Click);
    connect(ui_->ComboBox1, &QComboBox::editTextChanged, this, &TForm1::ComboBox1Change);
    connect(ui_->ComboBox3, &QComboBox::editTextChanged, this, &TForm1::ComboBox3Change);
    connect(ui_->N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(ui_->N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(ui_->ShowExchangeLog, &QAction::triggered, this, &TForm1::ShowExchangeLog);
    connect(ui_->ShowPaper, &QAction::triggered, this, &TForm1::ShowPaper);

    // The form's caption, put back when a search ends.
    searchCaption_ = ui_->Button12->text();
    // Disabled while a search runs, so no other exchange or port change can start; Button12 stays
    // enabled as the stop button.
    operationControls_ = {ui_->Button4,   ui_->Button15, ui_->Button1,  ui_->Button17,
                          ui_->Button8,   ui_->Button14, ui_->Button16, ui_->Button38,
                          ui_->Button37,  ui_->Button18, ui_->Button42, ui_->Button6,
                          ui_->ComboBox1, ui_->ComboBox2};
    UpdatePortTip();
}

void TForm1::SetDemo(const std::string& emulatorDevice) {
    demo_ = true;
    // In demo mode the name COM1 resolves to the emulator's device instead of the settings' port
    // map.
    demoPorts_ = {{"COM1", emulatorDevice}};
    serialLine1_.SetPortResolver(MapPortResolver(demoPorts_));
    UpdatePortTip();
}

void TForm1::SetPaperWindow(QWidget* paper) {
    paper_ = paper;
    // The menu entry is offered only when there is a paper window.
    ui_->ShowPaper->setVisible(paper != nullptr);
}

// The port map as it stands now, read once (a search resolves every name from one reading).
PortResolver TForm1::PortMapNow() const {
    return demo_ ? MapPortResolver(demoPorts_) : kvarn::PortMapNow(SettingsPath());
}

TForm1::~TForm1() {
    // The port is closed before the members are destroyed.
    serialLine1_.ClosePort();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // While the search runs the whole application is watched: Esc stops it wherever the
    // focus is in this window.
    if (searching_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Only keys for a widget of this window stop the search, and the key is consumed, so Esc
        // does nothing else there.
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            stopRequested_ = true;
            return true;
        }
    }
    // A click, or an Alt key such as the Alt+Down that opens the list, rebuilds the items before
    // the list shows.
    if (watched == ui_->ComboBox1 &&
        (event->type() == QEvent::MouseButtonPress ||
         (event->type() == QEvent::KeyPress &&
          static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier)))
        RefreshPortList();
    return QMainWindow::eventFilter(watched, event);
}

// The box's items anew, the text shown kept as it is.
void TForm1::RefreshPortList() {
    // Blocked so that clearing and refilling do not run ComboBox1Change with passing texts.
    const QSignalBlocker block(ui_->ComboBox1);
    const QString shown = ui_->ComboBox1->currentText();
    ui_->ComboBox1->clear();
    ui_->ComboBox1->addItems(Items(OfferedPorts()));
    ui_->ComboBox1->setEditText(shown);
}

// Handlers that touch only the window or files pass false and run directly; the others run inside
// link_.Exclusive.
void TForm1::Handle(const std::function<void()>& handler, bool exchange) {
    try {
        if (exchange)
            link_.Exclusive(handler);
        else
            handler();
    } catch (const std::exception& e) {
        // Conversion and file errors end the handler; the window goes on.
        ShowErrorBox(&DialogSink::AppError, Q(WithFullStop(e.what())));
    }
    // Runs whether or not the handler threw, so the guide follows the service's layout after each
    // handler.
    UpdatePrintGuide();
}

// After the box the status bar shows what failed, not the step that was under way.
void TForm1::ShowErrorBox(void (DialogSink::*box)(QWidget*, const QString&), const QString& text) {
    (dialogs_->*box)(this, text);
    ShowPanel1(text);
    journal_.AddMessage(text);
}

void TForm1::UpdatePrintGuide() {
    ui_->Memo2->SetLayout(service_.Layout());
}

// Which device the name in the port box means, by the port map as it stands now.
void TForm1::UpdatePortTip() {
    const QString name = ui_->ComboBox1->currentText();
    // The port map is read anew each time, so an edit of it shows at the next change of the box.
    const std::optional<std::string> device = PortMapNow()(T(name));
    ui_->ComboBox1->setToolTip(
        QStringLiteral("%1 → %2").arg(name, device ? QString::fromStdString(*device) : kNoDevice));
}

void TForm1::SetSearching(bool on) {
    searching_ = on;
    ui_->Button12->setText(on ? kStopSearch : searchCaption_);
    for (QWidget* control : operationControls_) control->setEnabled(!on);
    // Filtering the whole application lets eventFilter see Esc from any widget during the search;
    // the filter is removed when it ends.
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TForm1::LogUi(const QString& line) {
    if (uiLogPath_.isEmpty()) return;
    QFile log(uiLogPath_);
    // Opened and closed for each line, so the file is complete whenever a test reads it; a failed
    // open drops the line.
    if (log.open(QIODevice::Append | QIODevice::Text)) log.write((line + "\n").toUtf8());
}

// Where the tabs and their pages are on the screen, for a test that clicks at the controls'
// positions.
void TForm1::LogLayout() {
    if (uiLogPath_.isEmpty()) return;
    QTabBar* bar = ui_->PageControl1->tabBar();
    for (int i = 0; i < ui_->PageControl1->count(); ++i) {
        // Screen coordinates of each tab's centre and of its page's top-left corner.
        const QPoint tab = bar->mapToGlobal(bar->tabRect(i).center());
        const QPoint page = ui_->PageControl1->widget(i)->mapToGlobal(QPoint(0, 0));
        LogUi(QStringLiteral("tab %1 %2 %3 page %4 %5")
                  .arg(i)
                  .arg(tab.x())
                  .arg(tab.y())
                  .arg(page.x())
                  .arg(page.y()));
    }
}

// --- start and end -----------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show centres the window and loads the settings; later shows, such as after
    // minimising, change nothing.
    if (shown_) return;
    shown_ = true;
    // Centred on the available area of the window's screen.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
    QTimer::singleShot(0, this, &TForm1::LogLayout);  // once the window has its place
}

void TForm1::FormShow() {
    std::string problem;
    // Demo mode reads no settings and starts from the defaults.
    const SavedSettings saved = demo_ ? SavedSettings{} : LoadSettings(SettingsPath(), &problem);
    // Said where the operator looks, without a box in the way at start.
    if (!problem.empty())
        ShowPanel1(QStringLiteral("Настройки не прочитаны (%1); действуют значения по умолчанию.")
                       .arg(QString::fromStdString(problem)));
    // Blocked so the saved port does not run ComboBox1Change; UpdatePortTip below shows its device
    // instead.
    const QSignalBlocker block(ui_->ComboBox1);
    if (saved.port) ui_->ComboBox1->setEditText(Q(*saved.port));
    if (saved.speed) ui_->ComboBox2->setEditText(Q(*saved.speed));
    UpdatePortTip();
}

void TForm1::CloseWithoutBoxes() {
    // Closes without the settings error box; settingsError_ still records any error.
    boxesAtClose_ = false;
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A search ends at once; the boxes still hold what they held before it.
    if (searching_) stopRequested_ = true;
    // The port is closed before the settings are written.
    serialLine1_.ClosePort();
    // Demo mode writes no settings.
    const std::string error = demo_ ? std::string()
                                    : SaveSettings(SettingsPath(), T(ui_->ComboBox1->currentText()),
                                                   T(ui_->ComboBox2->currentText()));
    if (!error.empty()) {
        settingsError_ = QString::fromStdString(error);
        if (boxesAtClose_)
            dialogs_->AppError(this, QStringLiteral("Настройки не сохранены: ") + settingsError_);
    }
    // Nothing else keeps the program running.
    if (logWindow_) logWindow_->close();
    if (paper_) paper_->close();
    LogUi(QStringLiteral("closed"));
    event->accept();
}

// --- handlers ----------------------------------------------------------------------------

void TForm1::ComboBox1Change() {
    ShowConnection(T(ui_->ComboBox1->currentText()));
    // The empty progress text clears panel 1, and the journal ignores empty messages, so nothing
    // is logged.
    ShowProgress("");
    UpdatePortTip();
}

void TForm1::ComboBox3Change() {
    // Passes false, so it is not run inside link_.Exclusive.
    Handle([this] { service_.AdaptToModel(T(ui_->ComboBox3->currentText())); }, false);
}

void TForm1::Button4Click() {
    Handle([this] {
        link_.Connect(T(ui_->ComboBox1->currentText()), T(ui_->ComboBox2->currentText()));
    });
}
void TForm1::Button12Click() {
    if (searching_) {
        stopRequested_ = true;
        return;
    }
    // While the link is busy the click is ignored, not queued.
    if (link_.Busy()) return;
    stopRequested_ = false;
    // Handle returns once the search ends, is stopped or throws a std::exception, so
    // SetSearching(false) follows and enables the controls again.
    SetSearching(true);
    Handle([this] {
        // Tries the offered port names resolved through one reading of the port map, with every
        // listed speed.
        Search(link_, T(ui_->ComboBox1->currentText()), T(ui_->ComboBox2->currentText()),
               ResolveSearchPorts(OfferedPorts(), PortMapNow()), kLineSpeeds);
    });
    SetSearching(false);
}
void TForm1::Button15Click() {
    Handle([this] { service_.QueryStatus(); });
}
void TForm1::Button1Click() {
    Handle([this] {
        // The reset is sent only after Yes; No sends nothing.
        if (dialogs_->Confirm(this, Q(msg::kMessageCaption), Q(msg::kResetQuestion)))
            service_.TechnicalReset();
    });
}
void TForm1::Button17Click() {
    Handle(
        [this] {
            // Fills the date and time boxes from the local clock; nothing goes to the device until
            // the set buttons are pressed.
            const std::tm now = LocalNow();
            ui_->Edit2->setText(Q(DateText(now)));
            ui_->Edit3->setText(Q(TimeText(now)));
        },
        false);
}
void TForm1::Button8Click() {
    Handle([this] { service_.SetDate(T(ui_->Edit2->text())); });
}
void TForm1::Button14Click() {
    Handle([this] { service_.ConfirmDate(T(ui_->Edit2->text())); });
}
void TForm1::Button16Click() {
    Handle([this] { service_.SetTime(T(ui_->Edit3->text())); });
}
void TForm1::Button38Click() {
    Handle([this] { service_.ReadExchangeParams(); });
}
void TForm1::Button37Click() {
    Handle([this] {
        service_.SetExchangeParams(T(ui_->ComboBox4->currentText()), T(ui_->Edit1->text()));
    });
}
void TForm1::Button18Click() {
    // Gets the live memo through MemoReceipt.
    Handle([this] { service_.PrintReceipt(*memoText_); });
}
void TForm1::Button42Click() {
    Handle([this] { service_.Feed(ui_->SpinEdit1->value()); });
}
void TForm1::Button6Click() {
    Handle([this] { service_.Cut(); });
}

void TForm1::N2Click() {
    Handle(
        [this] {
            const QString name = dialogs_->OpenFileName(this, openName_, kFileFilter);
            // A cancel keeps the old start name.
            if (name.isEmpty()) return;
            openName_ = name;
            // The loaded text replaces the memo as one undo step.
            OfferSample(LoadReceipt(name.toStdString()));
        },
        false);
}

void TForm1::N3Click() {
    Handle(
        [this] {
            const QString name = dialogs_->SaveFileName(this, saveName_, kFileFilter);
            if (name.isEmpty()) return;
            saveName_ = name;
            SaveReceipt(name.toStdString(), T(ui_->Memo2->toPlainText()));
            // Shown only when SaveReceipt returned without throwing.
            dialogs_->Message(this, Q(msg::kMessageCaption), Q(msg::kFileSaved));
        },
        false);
}

void TForm1::ShowExchangeLog() {
    // Made once and reused after that. Parented to this window and placed over it only when first
    // opened, so a moved log window keeps its place.
    if (!logWindow_) {
        logWindow_ = new ExchangeLogWindow(journal_, *dialogs_, this);
        PlaceCentredOver(*this, *logWindow_);
    }
    logWindow_->show();
    logWindow_->raise();
    logWindow_->activateWindow();
}

void TForm1::ShowPaper() {
    if (!paper_) return;
    // Placed beside the window only when it is being shown from hidden; a visible one stays where
    // it is.
    if (!paper_->isVisible()) PlacePaperBeside(*this, *paper_);
    paper_->show();
    paper_->raise();
    paper_->activateWindow();
}

// --- the operator interface --------------------------------------------------------------

void TForm1::ShowConnection(const Text& text) {
    panels_[0]->setText(Q(text));
    LogUi(QStringLiteral("panel0 %1").arg(Q(text)));
}

void TForm1::ShowProgress(const Text& message) {
    ShowPanel1(Q(message));
    // Goes to both panel 1 and the journal; ShowPanel1 alone is used where a text should not be
    // logged.
    journal_.AddMessage(Q(message));
}

void TForm1::ShowPanel1(const QString& text) {
    panels_[1]->setText(text);
    LogUi(QStringLiteral("panel1 %1").arg(text));
}

void TForm1::ClearStatusLines() {
    ui_->Memo1->clear();
}

void TForm1::ShowStatusLines(const std::vector<Text>& lines) {
    ui_->Memo1->clear();
    for (const Text& line : lines) ui_->Memo1->appendPlainText(Q(line));
}

void TForm1::ShowModel(const Text& name) {
    // The box takes the name through SetBoxText, so ComboBox3Change does not call AdaptToModel
    // again.
    setWindowTitle(Q(name + msg::kCaptionSuffix));
    SetBoxText(ui_->ComboBox3, name);
}

// Texts set by the program are not the operator's changes: no change handler runs.
void TForm1::SetBoxText(QComboBox* box, const Text& text) {
    const QSignalBlocker block(box);
    box->setEditText(Q(text));
}

void TForm1::ShowExchangeParams(const std::optional<Text>& speed, const Text& timeout) {
    const QSignalBlocker block(ui_->ComboBox4);
    // An absent speed, or one not in the list, leaves no item chosen.
    ui_->ComboBox4->setCurrentIndex(speed ? ui_->ComboBox4->findText(Q(*speed)) : -1);
    ui_->Edit1->setText(Q(timeout));
}

void TForm1::ShowLineSpeed(const Text& speed) {
    const QSignalBlocker block(ui_->ComboBox2);
    // findText gives -1 for a speed not listed, which clears the choice.
    ui_->ComboBox2->setCurrentIndex(ui_->ComboBox2->findText(Q(speed)));
}

// Progress is shown, not logged: the exchange log keeps what the search ended with.
void TForm1::ShowSearchStep(const SearchStep& step) {
    ShowPanel1(Q(SearchStepText(step)));
}

void TForm1::ShowPortAndSpeed(const Text& port, const Text& speed) {
    SetBoxText(ui_->ComboBox1, port);
    SetBoxText(ui_->ComboBox2, speed);
    UpdatePortTip();
}

int TForm1::PrintLineCount() const {
    // The lines the print run will read, without the empty block after a final break.
    return int(memoText_->LineCount());
}

// One edit step, so that Ctrl+Z brings back what the operator had typed.
void TForm1::OfferSample(const Text& text) {
    QTextCursor cursor(ui_->Memo2->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(MemoText(text));
    cursor.endEditBlock();
    // Cursor back at the start, so the view shows the first line.
    ui_->Memo2->moveCursor(QTextCursor::Start);
}

void TForm1::ShowInputError(const Text& message) {
    // Input errors use the standard "Error" box, while failures thrown by handlers use the
    // application's box.
    ShowErrorBox(&DialogSink::StandardError, Q(message));
}

void TForm1::KeepResponsive() {
    // Lets queued events, such as Esc or the stop button's click, be handled while a long
    // operation runs in this thread.
    QCoreApplication::processEvents();
}
