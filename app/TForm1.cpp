#include "app/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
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

#include "operations/ReceiptFile.h"
#include "operations/Texts.h"
#include "protocol/HexText.h"
#include "settings/PortMap.h"
#include "settings/SavedSettings.h"
#include "settings/SettingsPath.h"
#include "ui_Form1.h"

using namespace kvarn;

namespace {

constexpr int kPanel0Width = 80;
constexpr int kStatusBarHeight = 19;
constexpr int kClientWidth = 627;
constexpr int kClientHeight = 509;
const QString kFileFilter = QStringLiteral("Текстовый (*.txt);;Любой файл (*.*)");

// Line breaks of any kind become the memo's own.
QString MemoText(const Text& text) {
    Text joined;
    const auto lines = MemoLines(text);
    for (size_t i = 0; i < lines.size(); ++i) joined += lines[i] + "\n";
    return Q(joined);
}

}  // namespace

QString Q(const Text& text) {
    return QString::fromStdString(Utf8FromCp1251(text));
}
Text T(const QString& text) {
    return Cp1251FromUtf8(text.toStdString());
}

TForm1::TForm1(DialogSink* dialogs, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      dialogs_(dialogs ? dialogs : &modalDialogs_),
      serialLine1_(&pollTimer_),
      link_(serialLine1_, *this),
      ops_(link_) {
    ui_->setupUi(this);

    // The driver as the window loads it: port and speed are set by connect and search.
    serialLine1_.SetPort(pnCustom);
    serialLine1_.SetPortName("\\\\.\\COM2");
    serialLine1_.SetBaudRate(brCustom);
    serialLine1_.SetBaudRateValue(115200);
    serialLine1_.SetPortResolver(SettingsPortResolver(SettingsPath()));

    for (auto* label : findChildren<QLabel*>()) label->adjustSize();
    ui_->ComboBox3->setEditText(Q(msg::kModelBoxStart));
    ui_->ComboBox4->setCurrentIndex(-1);
    ui_->ComboBox4->setEditText(QStringLiteral("115200"));
    ui_->SpinEdit1->findChild<QLineEdit*>()->setMaxLength(1);
    ui_->PageControl1->setCurrentIndex(0);
    ui_->Memo1->setPlainText(QStringLiteral("\n\n\n"));  // four empty lines

    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    panels_[0]->setFixedWidth(kPanel0Width);
    ui_->StatusBar1->addWidget(panels_[0]);
    ui_->StatusBar1->addWidget(panels_[1], 1);
    ui_->StatusBar1->setFixedHeight(kStatusBarHeight);

    // The receipt samples, kept in hidden memos as the window always had them.
    const Sample samples[] = {Sample::Memo3, Sample::Memo4, Sample::Memo5, Sample::Memo6,
                              Sample::Memo7};
    for (int i = 0; i < 5; ++i) {
        samples_[i] = new QPlainTextEdit(ui_->TabSheet4);
        samples_[i]->setObjectName(QStringLiteral("Memo%1").arg(i + 3));
        samples_[i]->setPlainText(MemoText(SampleText(samples[i])));
        samples_[i]->hide();
    }

    setWindowTitle(Q(msg::kStartCaption));
    const int menuHeight = ui_->MainMenu1->sizeHint().height();
    ui_->centralwidget->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    setFixedSize(kClientWidth, kClientHeight + menuHeight);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto on = [this](QPushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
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
}

void TForm1::SetDemo(const std::string& emulatorDevice) {
    demo_ = true;
    serialLine1_.SetPortResolver(MapPortResolver({{"COM1", emulatorDevice}}));
}

TForm1::~TForm1() {
    serialLine1_.ClosePort();
}

void TForm1::Handle(const std::function<void()>& handler, bool exchange) {
    try {
        if (exchange)
            link_.Exclusive(handler);
        else
            handler();
    } catch (const std::exception& e) {
        // Conversion and file errors end the handler; the window goes on.
        dialogs_->AppError(this, Q(WithFullStop(e.what())));
    }
    UpdatePrintGuide();
}

void TForm1::UpdatePrintGuide() {
    ui_->Memo2->SetGuideColumn(ops_.Layout().LineWidth);
}

void TForm1::LogUi(const QString& line) {
    if (uiLogPath_.isEmpty()) return;
    QFile log(uiLogPath_);
    if (log.open(QIODevice::Append | QIODevice::Text)) log.write((line + "\n").toUtf8());
}

// Where the tabs and their pages are on the screen, for a test that clicks at the controls'
// positions.
void TForm1::LogLayout() {
    if (uiLogPath_.isEmpty()) return;
    QTabBar* bar = ui_->PageControl1->tabBar();
    for (int i = 0; i < ui_->PageControl1->count(); ++i) {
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
    if (shown_) return;
    shown_ = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
    QTimer::singleShot(0, this, &TForm1::LogLayout);  // once the window has its place
}

void TForm1::FormShow() {
    const SavedSettings saved = demo_ ? SavedSettings{} : LoadSettings(SettingsPath());
    const QSignalBlocker block(ui_->ComboBox1);
    if (saved.port) ui_->ComboBox1->setEditText(Q(*saved.port));
    if (saved.speed) ui_->ComboBox2->setEditText(Q(*saved.speed));
}

void TForm1::closeEvent(QCloseEvent* event) {
    serialLine1_.ClosePort();
    const std::string error = demo_ ? std::string()
                                    : SaveSettings(SettingsPath(), T(ui_->ComboBox1->currentText()),
                                                   T(ui_->ComboBox2->currentText()));
    if (!error.empty()) {
        settingsError_ = QString::fromStdString(error);
        dialogs_->AppError(this, QStringLiteral("Настройки не сохранены: ") + settingsError_);
    }
    LogUi(QStringLiteral("closed"));
    event->accept();
    emit Closed();
}

// --- handlers ----------------------------------------------------------------------------

void TForm1::ComboBox1Change() {
    SetPanel(0, T(ui_->ComboBox1->currentText()));
    SetPanel(1, "");
}

void TForm1::ComboBox3Change() {
    Handle([this] { ops_.ComboBox3Change(); }, false);
}

void TForm1::Button4Click() {
    Handle([this] { link_.Button4Click(); });
}
void TForm1::Button12Click() {
    Handle([this] { link_.Button12Click(); });
}
void TForm1::Button15Click() {
    Handle([this] { ops_.Button15Click(); });
}
void TForm1::Button1Click() {
    Handle([this] { ops_.Button1Click(); });
}
void TForm1::Button17Click() {
    Handle([this] { ops_.Button17Click(); }, false);
}
void TForm1::Button8Click() {
    Handle([this] { ops_.Button8Click(); });
}
void TForm1::Button14Click() {
    Handle([this] { ops_.Button14Click(); });
}
void TForm1::Button16Click() {
    Handle([this] { ops_.Button16Click(); });
}
void TForm1::Button38Click() {
    Handle([this] { ops_.Button38Click(); });
}
void TForm1::Button37Click() {
    Handle([this] { ops_.Button37Click(); });
}
void TForm1::Button18Click() {
    Handle([this] { ops_.Button18Click(); });
}
void TForm1::Button42Click() {
    Handle([this] { ops_.Button42Click(); });
}
void TForm1::Button6Click() {
    Handle([this] { ops_.Button6Click(); });
}

void TForm1::N2Click() {
    Handle(
        [this] {
            const QString name = dialogs_->OpenFileName(this, openName_, kFileFilter);
            if (name.isEmpty()) return;
            openName_ = name;
            SetPrintText(LoadReceipt(name.toStdString()));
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
            ShowMessage(msg::kMessageCaption, msg::kFileSaved);
        },
        false);
}

// --- the operator interface --------------------------------------------------------------

void TForm1::SetPanel(int index, const Text& text) {
    panels_[index & 1]->setText(Q(text));
    LogUi(QStringLiteral("panel%1 %2").arg(index & 1).arg(Q(text)));
}

Text TForm1::Panel(int index) const {
    return T(panels_[index & 1]->text());
}

void TForm1::ClearStatusMemo() {
    ui_->Memo1->clear();
}

void TForm1::AppendStatusLine(const Text& line) {
    ui_->Memo1->appendPlainText(Q(line));
}

void TForm1::SetStatusText(const Text& text) {
    ui_->Memo1->setPlainText(Q(text));
}

void TForm1::SetCaption(const Text& caption) {
    setWindowTitle(Q(caption));
}

QWidget* TForm1::Box(Field field) const {
    switch (field) {
        case Field::Port:
            return ui_->ComboBox1;
        case Field::Speed:
            return ui_->ComboBox2;
        case Field::Model:
            return ui_->ComboBox3;
        case Field::ParamSpeed:
            return ui_->ComboBox4;
        case Field::Timeout:
            return ui_->Edit1;
        case Field::Date:
            return ui_->Edit2;
        case Field::Time:
            return ui_->Edit3;
        case Field::FeedLines:
            return ui_->SpinEdit1;
    }
    return nullptr;
}

QComboBox* TForm1::Combo(Field field) const {
    return qobject_cast<QComboBox*>(Box(field));
}

Text TForm1::FieldText(Field field) const {
    QWidget* box = Box(field);
    if (auto* combo = qobject_cast<QComboBox*>(box)) return T(combo->currentText());
    if (auto* edit = qobject_cast<QLineEdit*>(box)) return T(edit->text());
    if (auto* spin = qobject_cast<QSpinBox*>(box)) return T(spin->cleanText());
    return {};
}

// Texts set by the program are not the operator's changes: no change handler runs.
void TForm1::SetFieldText(Field field, const Text& text) {
    QWidget* box = Box(field);
    const QSignalBlocker block(box);
    if (auto* combo = qobject_cast<QComboBox*>(box)) combo->setEditText(Q(text));
    if (auto* edit = qobject_cast<QLineEdit*>(box)) edit->setText(Q(text));
    if (auto* spin = qobject_cast<QSpinBox*>(box)) spin->setValue(Q(text).toInt());
}

int TForm1::ItemIndex(Field field) const {
    const QComboBox* combo = Combo(field);
    return combo ? combo->currentIndex() : -1;
}

void TForm1::SetItemIndex(Field field, int index) {
    QComboBox* combo = Combo(field);
    if (!combo) return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    combo->repaint();
}

int TForm1::PrintLineCount() const {
    const QTextDocument* doc = ui_->Memo2->document();
    int count = doc->blockCount();
    if (doc->lastBlock().text().isEmpty()) --count;  // text ending in a line break
    return count;
}

Text TForm1::PrintLine(int index) const {
    return T(ui_->Memo2->document()->findBlockByNumber(index).text());
}

// One edit step, so that Ctrl+Z brings back what the operator had typed.
void TForm1::SetPrintText(const Text& text) {
    QTextCursor cursor(ui_->Memo2->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(MemoText(text));
    cursor.endEditBlock();
    ui_->Memo2->moveCursor(QTextCursor::Start);
}

void TForm1::ShowError(const Text& message) {
    dialogs_->StandardError(this, Q(message));
}

void TForm1::ShowMessage(const Text& caption, const Text& message) {
    dialogs_->Message(this, Q(caption), Q(message));
}

void TForm1::ProcessEvents() {
    QCoreApplication::processEvents();
}
