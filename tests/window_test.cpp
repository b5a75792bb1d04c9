/*
 * Drives the main window on Qt's offscreen platform and checks what the operator sees and what
 * reaches the register, the settings file and the exchange journal. Each Window test gets a fresh
 * config home, pointed to by XDG_CONFIG_HOME before TForm1 is built. It also gets a
 * RecordingDialogs, which records every error, message, question and file dialog instead of
 * showing it and answers with preset replies. Tests that need a register start an Emulator, type
 * its device into the port box and click the connect button, then read the emulator's paper text
 * or the journal. The Search fixture maps ports to devices that do not exist, so a search lasts
 * long enough for a timer callback to stop it. main sets the platform and the application setup
 * before any test runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Application.h"
#include "app/ExchangeLogWindow.h"
#include "app/PrintMemo.h"
#include "app/TForm1.h"
#include "app/WindowPlacement.h"
#include "operations/Layout.h"
#include "paperview/PaperView.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "serial/PortDiscovery.h"
#include "tests/Process.h"

namespace {

using kvarn::test::ConfigHome;
using kvarn::test::Emulator;

// Dialogs answered by the test: what was shown, and the file names to give.
struct RecordingDialogs : DialogSink {
    // Each entry joins a kind or caption, a bar and the text, so one string check covers both
    // parts. Standard errors are tagged Error, and application errors carry the application's
    // name.
    void StandardError(QWidget*, const QString& text) override { errors << "Error|" + text; }
    void AppError(QWidget*, const QString& text) override { errors << "Kvarn_print|" + text; }
    void Message(QWidget*, const QString& caption, const QString& text) override {
        messages << caption + "|" + text;
    }
    // Confirm records the question and returns the preset answer, which is false by default, so a
    // test must opt in to yes.
    bool Confirm(QWidget*, const QString& caption, const QString& text) override {
        questions << caption + "|" + text;
        return confirm;
    }
    // File dialogs record their start path, and the open dialog also records its filter, then
    // return the preset name. The sample-file test leaves it empty to act as a cancel.
    QString OpenFileName(QWidget*, const QString& start, const QString& filter) override {
        starts << start;
        filters << filter;
        return openName;
    }
    QString SaveFileName(QWidget*, const QString& start, const QString&) override {
        starts << start;
        return saveName;
    }
    QStringList errors, messages, starts, filters, questions;
    QString openName, saveName;
    bool confirm = false;
};

class Window : public testing::Test {
  protected:
    // XDG_CONFIG_HOME is set before TForm1 is built, so the window loads and saves its settings
    // under this test's config home. The destructor unsets it for the tests that follow.
    Window() {
        qputenv("XDG_CONFIG_HOME", home.Dir().c_str());
        form = std::make_unique<TForm1>(&dialogs);
    }
    ~Window() override { qunsetenv("XDG_CONFIG_HOME"); }
    template <class T>
    T* Child(const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    void Click(const char* button) {
        QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton);
    }
    // Reads the whole settings file so tests can search it for exact section and key lines.
    std::string Ini() {
        std::ifstream in(home.IniPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    QString Panel(int i) { return form->StatusPanel(i)->text(); }

    ConfigHome home;
    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

TEST_F(Window, ControlsAreWhereTheOperatorExpectsThem) {
    struct Control {
        const char* name;
        const char* tab;
        QRect geometry;  // labels: only the position counts
        QString text;
    } controls[] = {
        {"ComboBox1", "TabSheet3", {136, 96, 140, 21}, "COM1"},
        {"ComboBox2", "TabSheet3", {136, 144, 140, 21}, "115200"},
        {"Button4", "TabSheet3", {312, 96, 120, 25}, "Подключить ФР"},
        {"Button12", "TabSheet3", {312, 144, 120, 25}, "Поиск ФР"},
        {"Button37", "TabSheet3", {312, 352, 177, 25}, "Установить параметры связи"},
        {"Button38", "TabSheet3", {312, 312, 177, 25}, "Прочитать параметры связи"},
        {"ComboBox4", "TabSheet3", {136, 312, 140, 21}, "115200"},
        {"Edit1", "TabSheet3", {136, 360, 140, 21}, "200"},
        {"Label42", "TabSheet3", {176, 80, 0, 0}, "СОМ порт"},
        {"Label43", "TabSheet3", {176, 128, 0, 0}, "Скорость"},
        {"Label6", "TabSheet3", {184, 296, 0, 0}, "Скорость"},
        {"Label44", "TabSheet3", {184, 344, 0, 0}, "Таймаут"},
        {"Memo1", "TabSheet4", {24, 16, 409, 417}, "\n\n\n"},
        {"Button15", "TabSheet4", {448, 192, 161, 25}, "Получить состояние ФР"},
        {"Button17", "TabSheet1", {304, 184, 129, 25}, "Получить дату из ПК"},
        {"Button8", "TabSheet1", {304, 228, 129, 25}, "Установить дату"},
        {"Button16", "TabSheet1", {304, 324, 129, 25}, "Установить время"},
        {"Button14", "TabSheet1", {304, 276, 129, 25}, "Подтвердить дату"},
        {"Edit2", "TabSheet1", {144, 188, 97, 21}, ""},
        {"Edit3", "TabSheet1", {144, 244, 97, 21}, ""},
        {"Button1", "TabSheet1", {304, 80, 129, 25}, "Тех.обнуление"},
        {"Label4", "TabSheet1", {176, 172, 0, 0}, "Дата"},
        {"Label3", "TabSheet1", {176, 228, 0, 0}, "Время"},
        {"Button18", "TabSheet11", {472, 120, 135, 25}, "Печать"},
        {"Button42", "TabSheet11", {472, 200, 135, 25}, "Продвинуть документ"},
        {"Button6", "TabSheet11", {472, 344, 135, 25}, "Отрезка чека"},
        {"Memo2", "TabSheet11", {8, 24, 449, 409}, ""},
        {"SpinEdit1", "TabSheet11", {501, 243, 52, 22}, "5"},
        {"ComboBox3", "TabSheet11", {472, 40, 140, 21}, "Модель"},
        {"Label2", "TabSheet11", {488, 24, 0, 0}, "Выбран образец"},
        {"Label5", "TabSheet11", {480, 248, 0, 0}, "на"},
        {"Label1", "TabSheet11", {560, 248, 0, 0}, "строк"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* w = Child<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        // Each control must sit directly on its tab page.
        EXPECT_EQ(w->parentWidget()->objectName(), c.tab);
        if (c.geometry.width() > 0)
            EXPECT_EQ(w->geometry(), c.geometry);
        else
            EXPECT_EQ(w->pos(), c.geometry.topLeft());
        // Reads the visible text from whichever widget kind the cast matches, the current text for
        // combo boxes.
        QString text;
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        if (auto* cb = qobject_cast<QComboBox*>(w)) text = cb->currentText();
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) text = m->toPlainText();
        if (auto* s = qobject_cast<QSpinBox*>(w)) text = s->text();
        EXPECT_EQ(text, c.text);
    }

    // The four tabs must appear in this order with these titles, and the first must be showing at
    // start.
    auto* tabs = Child<QTabWidget>("PageControl1");
    ASSERT_EQ(tabs->count(), 4);
    const char* tabNames[] = {"TabSheet3", "TabSheet4", "TabSheet1", "TabSheet11"};
    const char* titles[] = {"Подключение ФР", "Запрос состояния", "Тех.обнуление и дата", "Печать"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), tabNames[i]);
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->geometry(), QRect(0, 0, 627, 490));

    EXPECT_EQ(form->windowTitle(), "Кварн-ФР  ПЕЧАТЬ v2.1");
    // The central area plus the status bar must add up to the fixed client size. Equal minimum and
    // maximum sizes and the missing maximize button keep the window from being resized.
    EXPECT_EQ(form->centralWidget()->size() + QSize(0, form->statusBar()->height()),
              QSize(627, 509));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->StatusPanel(0)->width(), 80);
    EXPECT_EQ(Panel(0), "");
    EXPECT_EQ(Panel(1), "");

    // Collects a combo box's items and checks that it is editable, since the operator may type a
    // port, speed or model that is not listed.
    auto items = [&](const char* name) {
        QStringList list;
        auto* cb = Child<QComboBox>(name);
        for (int i = 0; i < cb->count(); ++i) list << cb->itemText(i);
        EXPECT_TRUE(cb->isEditable()) << name;
        return list;
    };
    const QStringList speeds = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    // COM1 .. COM9, then the serial ports this machine has.
    QStringList ports = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"};
    for (const auto& found : kvarn::FindSerialPorts())
        ports << QString::fromStdString(found.device);
    EXPECT_EQ(items("ComboBox1"), ports);
    EXPECT_EQ(items("ComboBox2"), speeds);
    EXPECT_EQ(items("ComboBox4"), speeds);
    // The second speed box starts with no item chosen, even though its edit text shows a speed.
    EXPECT_EQ(Child<QComboBox>("ComboBox4")->currentIndex(), -1);
    QStringList models;
    for (const auto& m : kvarn::ModelBoxItems()) models << Q(m);
    EXPECT_EQ(items("ComboBox3"), models);

    auto* spin = Child<QSpinBox>("SpinEdit1");
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 30);
    EXPECT_EQ(Child<PrintMemo>("Memo2")->lineWrapMode(), QPlainTextEdit::NoWrap);

    // The sample menu must hold exactly two actions. Only the first one's object name is fixed
    // here.
    auto* menu = Child<QMenu>("N1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Образец чека");
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->objectName(), "N2");
    EXPECT_EQ(menu->actions()[0]->text(), "Открыть");
    EXPECT_EQ(menu->actions()[1]->text(), "Сохранить");
}

TEST_F(Window, TabOrderOnEachTab) {
    const std::vector<std::vector<const char*>> orders = {
        {"ComboBox1", "ComboBox2", "Button4", "Button12", "Button37", "Button38", "ComboBox4",
         "Edit1"},
        {"Memo1", "Button15"},
        {"Button17", "Button8", "Button16", "Button14", "Edit2", "Edit3", "Button1"},
        {"Button18", "Button42", "Button6", "Memo2", "SpinEdit1", "ComboBox3"},
    };
    // Walks the focus chain from each control, skipping widgets that take no focus and the
    // control's own inner parts or parents, such as the line edit inside an editable combo box, so
    // only the next real control is compared.
    for (const auto& order : orders) {
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            QWidget* w = Child<QWidget>(order[i]);
            QWidget* next = w->nextInFocusChain();
            while (next && (next->focusPolicy() == Qt::NoFocus || next->parentWidget() == w ||
                            next->isAncestorOf(w) || w->isAncestorOf(next)))
                next = next->nextInFocusChain();
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->objectName(), order[i + 1]) << "after " << order[i];
        }
    }
}

TEST_F(Window, SettingsRoundTripKeepsForeignTextsAndThePortMap) {
    // A [Ports] section written before start must survive the save on close, since the window
    // writes its own keys into the same file.
    std::ofstream(home.IniPath()) << "[Ports]\nCOM3=/dev/ttyUSB7\n";
    form->show();
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->currentText(), "COM1");
    Child<QComboBox>("ComboBox1")->setEditText("COM12");
    Child<QComboBox>("ComboBox2")->setEditText("9600");
    form->close();
    EXPECT_TRUE(form->SettingsError().isEmpty());
    const std::string ini = Ini();
    EXPECT_NE(ini.find("[Comport]\n1=COM12\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Speed]\n2=9600\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Ports]\nCOM3=/dev/ttyUSB7\n"), std::string::npos) << ini;

    // A second window on the same config home must load what the first saved. Loading must not put
    // the port into the first status panel.
    TForm1 again(&dialogs);
    again.show();
    EXPECT_EQ(again.findChild<QComboBox*>("ComboBox1")->currentText(), "COM12");
    EXPECT_EQ(again.findChild<QComboBox*>("ComboBox2")->currentText(), "9600");
    EXPECT_EQ(again.StatusPanel(0)->text(), "");
}

TEST_F(Window, DemoModeLeavesTheSettingsAlone) {
    const std::string ini = "[Comport]\n1=COM4\n[Speed]\n2=9600\n";
    std::ofstream(home.IniPath()) << ini;
    // In demo mode the settings file is neither read, so the boxes show their defaults, nor
    // written on close, so it stays byte for byte as it was.
    form->SetDemo("/dev/null");
    form->show();
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->currentText(), "COM1");
    EXPECT_EQ(Child<QComboBox>("ComboBox2")->currentText(), "115200");
    Child<QComboBox>("ComboBox1")->setEditText("COM2");
    form->close();
    EXPECT_EQ(Ini(), ini);
}

// A settings file that is a FIFO would block the start for ever: it is refused, said, and
// the defaults stand.
TEST_F(Window, SettingsThatAreNotAFileAreRefusedAtStart) {
    // mkfifo turns the settings path into a named pipe, which reading would wait on until a writer
    // appears.
    ASSERT_EQ(mkfifo(home.IniPath().c_str(), 0600), 0);
    form->show();
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->currentText(), "COM1");
    EXPECT_TRUE(Panel(1).startsWith("Настройки не прочитаны")) << Panel(1).toStdString();
}

// The technical reset goes out only after the operator says yes; No is the default.
TEST_F(Window, TechnicalResetAsksFirst) {
    Emulator emu;
    form->show();
    Child<QComboBox>("ComboBox1")->setEditText(QString::fromStdString(emu.Device()));
    Click("Button4");
    // Setting a date first leaves the register waiting for confirmation, a state the status report
    // names.
    Child<QLineEdit>("Edit2")->setText("25.12.11");
    Click("Button8");  // the register now waits for the date to be confirmed
    dialogs.confirm = false;
    Click("Button1");
    // The first click must ask exactly one question, and the refusal must leave the register state
    // unchanged.
    ASSERT_EQ(dialogs.questions.size(), 1);
    form->Button15Click();
    EXPECT_NE(Child<QPlainTextEdit>("Memo1")->toPlainText().indexOf("Ожидание подтверждения"), -1);
    dialogs.confirm = true;
    // Only after a yes does the reset go out, reported as done, and the status report then names
    // another state.
    Click("Button1");
    EXPECT_EQ(Panel(1), "Команда выполнена.Ошибок нет.");
    form->Button15Click();
    EXPECT_NE(Child<QPlainTextEdit>("Memo1")->toPlainText().indexOf("Закрытая смена"), -1);
}

TEST_F(Window, GarbledOrUnwritableSettings) {
    // The file holds a NUL, a high byte, an unclosed section header and an empty key. The explicit
    // length of 14 keeps the leading NUL, which a plain C string would cut.
    std::ofstream(home.IniPath(), std::ios::binary) << std::string("\0\xFF[Comport\n=\n1", 14);
    form->show();
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->currentText(), "COM1");
    EXPECT_EQ(Child<QComboBox>("ComboBox2")->currentText(), "115200");
    std::filesystem::remove(home.IniPath());
    std::filesystem::create_directory(home.IniPath());  // a folder where the file should be
    form->close();
    // Saving onto a folder must fail, leave the reason in SettingsError and show exactly one
    // application error box.
    EXPECT_FALSE(form->SettingsError().isEmpty());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith("Kvarn_print|"));
}

TEST_F(Window, PortBoxChangeShowsThePortAndClearsTheMessage) {
    form->show();
    form->StatusPanel(1)->setText("old");
    auto* box = Child<QComboBox>("ComboBox1");
    // Index 4 is COM5, since the list starts at COM1. Choosing it shows the port in the first
    // panel and clears the second, while a speed change leaves the second panel alone.
    box->setCurrentIndex(4);
    EXPECT_EQ(Panel(0), "COM5");
    EXPECT_EQ(Panel(1), "");
    form->StatusPanel(1)->setText("old");
    Child<QComboBox>("ComboBox2")->setCurrentIndex(1);
    EXPECT_EQ(Panel(1), "old");
}

TEST_F(Window, ConversionErrorsReachTheErrorBoxAndTheWindowGoesOn) {
    form->show();
    // A missing device is paired with a speed that is not a number, and the error shown must be
    // the speed conversion's, with a full stop added.
    Child<QComboBox>("ComboBox1")->setEditText("/nonexistent/tty");
    Child<QComboBox>("ComboBox2")->setEditText("9600x");
    Click("Button4");
    EXPECT_EQ(dialogs.errors, QStringList({"Kvarn_print|'9600x' is not a valid integer value."}));
    // After the box the status bar tells what failed, no longer that an answer is awaited.
    EXPECT_EQ(Panel(1), "'9600x' is not a valid integer value.");
    // The link must not be left busy after the failure, or later operations would be refused as
    // they are during a print run.
    EXPECT_FALSE(form->Link().Busy());
    // With no date typed, the date and print buttons must each show their own standard error box.
    Click("Button8");
    EXPECT_EQ(dialogs.errors.last(), "Error|Нет даты!");
    EXPECT_EQ(Panel(1), "Нет даты!");
    Click("Button18");
    EXPECT_EQ(dialogs.errors.last(), "Error|Нет текста для печати!");
}

TEST_F(Window, ConnectPrintAndUndoTheSample) {
    // The emulator runs as one model, and connecting must carry that model into the window title,
    // the model box and the sample text, with a 50-column guide.
    Emulator emu({"--model", "КВАРН-МИНИ-ФР-К"});
    form->show();
    auto* memo = Child<PrintMemo>("Memo2");
    QTest::keyClicks(memo, "typed by hand");
    Child<QComboBox>("ComboBox1")->setEditText(QString::fromStdString(emu.Device()));
    Click("Button4");
    EXPECT_EQ(form->windowTitle(), "КВАРН-МИНИ-ФР-К  ПЕЧАТЬ");
    EXPECT_EQ(form->windowHandle()->title(), "КВАРН-МИНИ-ФР-К  ПЕЧАТЬ");
    EXPECT_EQ(Child<QComboBox>("ComboBox3")->currentText(), "КВАРН-МИНИ-ФР-К");
    // The first panel shows the device path and the speed joined by a dash.
    EXPECT_EQ(Panel(0), QString::fromStdString(emu.Device()) + " - 115200");
    EXPECT_EQ(memo->toPlainText(), Q(kvarn::SampleText(kvarn::Sample::Mini50)));
    EXPECT_EQ(memo->GuideColumn(), 50);
    EXPECT_EQ(form->PrintLineCount(), 15);

    Click("Button18");
    EXPECT_EQ(Panel(1), "Команда выполнена.Ошибок нет.");
    // Printing must put the total line on the emulator's paper, marked bold by the B prefix of the
    // paper text.
    EXPECT_NE(emu.Paper().find("B │ИТОГ              ≡500.00"), std::string::npos);

    memo->setFocus();
    // Loading the sample on connect must be undoable, so one Ctrl+Z brings back what was typed by
    // hand.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), "typed by hand");
}

TEST_F(Window, ModelBoxTypingChoosesALayout) {
    form->show();
    auto* box = Child<QComboBox>("ComboBox3");
    box->setCurrentIndex(2);  // КВАРН-КОМБО-ФР-К
    // Choosing a model sets the layout width, which the memo's guide column follows.
    EXPECT_EQ(form->Operations().Layout().LineWidth, 48);
    EXPECT_EQ(Child<PrintMemo>("Memo2")->GuideColumn(), 48);
    box->setCurrentIndex(3);  // КВАРН-LIGHT-ФР-К has no sample: the memo keeps its text
    EXPECT_EQ(Child<PrintMemo>("Memo2")->toPlainText(),
              Q(kvarn::SampleText(kvarn::Sample::Combo48)));
}

TEST_F(Window, OpenAndSaveSampleFiles) {
    form->show();
    const QString dir = QString::fromStdString(home.Dir());
    // A missing file must give an application error naming it, and the open dialog must start at
    // the *.txt pattern with both filters.
    dialogs.openName = dir + "/missing.txt";
    form->N2Click();
    EXPECT_EQ(dialogs.errors.last(), "Kvarn_print|Cannot open file " + dir + "/missing.txt.");
    EXPECT_EQ(dialogs.filters.last(), "Текстовый (*.txt);;Любой файл (*.*)");
    EXPECT_EQ(dialogs.starts.last(), "*.txt");

    // The file is written as W produces it, with CRLF endings, and opening it must show the text
    // with plain newlines.
    std::ofstream(home.Dir() + "/in.txt", std::ios::binary) << kvarn::W("Строка 1\r\n!ИТОГ\r\n");
    dialogs.openName = dir + "/in.txt";
    form->N2Click();
    EXPECT_EQ(Child<PrintMemo>("Memo2")->toPlainText(), "Строка 1\n!ИТОГ\n");

    dialogs.saveName = dir + "/out";
    // Saving must write the same bytes back, CRLF endings included, so the file round-trips
    // unchanged.
    form->N3Click();
    EXPECT_EQ(dialogs.messages.last(), "Сообщение|Файл  сохранен.");
    std::ifstream in(home.Dir() + "/out", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), kvarn::W("Строка 1\r\n!ИТОГ\r\n"));

    dialogs.openName.clear();  // cancelled
    form->N2Click();
    // After an open, the dialog starts at the last file opened, and a cancel leaves the memo as it
    // was.
    EXPECT_EQ(dialogs.starts.last(), dir + "/in.txt");
    EXPECT_EQ(Child<PrintMemo>("Memo2")->toPlainText(), "Строка 1\n!ИТОГ\n");
}

TEST_F(Window, AnotherOperationDuringAPrintRunIsIgnored) {
    Emulator emu;
    form->show();
    Child<QComboBox>("ComboBox1")->setEditText(QString::fromStdString(emu.Device()));
    Click("Button4");
    int nested = 0;
    QTimer timer;
    // Every 5 ms while the print run holds the link busy, the timer tries a cut. The nested count
    // proves such attempts really happened.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (form->Link().Busy()) {
            ++nested;
            form->Button6Click();  // a cut in the middle of the print run
        }
    });
    timer.start(5);
    Click("Button18");
    timer.stop();
    EXPECT_GT(nested, 0);
    // None of the cuts tried during the run may reach the paper, while a cut after the run must.
    EXPECT_EQ(emu.Paper().find("✂"), std::string::npos);
    form->Button6Click();
    EXPECT_NE(emu.Paper().find("✂"), std::string::npos);
}

TEST_F(Window, CaptionIsExactlyWhatTheProgramSetsAndTheWindowsHaveTheIcon) {
    form->show();
    // No display name is set, so Qt appends none to the caption.
    EXPECT_EQ(form->windowHandle()->title(), "Кварн-ФР  ПЕЧАТЬ v2.1");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Kvarn_print");
    EXPECT_FALSE(form->windowIcon().pixmap(32).isNull());
    PaperWindow paper(40);
    EXPECT_FALSE(paper.windowIcon().pixmap(32).isNull());
    // Both windows must share one icon, shown by their equal cache keys.
    EXPECT_EQ(paper.windowIcon().cacheKey(), form->windowIcon().cacheKey());
}

// Runs without the fixture and relies only on the application setup done in main, which must make
// Qt's standard button texts Russian.
TEST(QtTexts, DialogsAndStandardButtonsAreRussian) {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Отмена");
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), "&Да");
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), "&Нет");
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), "Сохранить");
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
}

TEST_F(Window, PortBoxTipNamesTheDevice) {
    std::ofstream(home.IniPath()) << "[Ports]\nCOM3=/dev/ttyUSB7\n";
    form->show();
    auto* box = Child<QComboBox>("ComboBox1");
    // Each typed port text sets the tooltip to the text, an arrow and the device it resolves to:
    // the [Ports] entry, the default device for that COM number, the path itself, or a no-device
    // note.
    const struct {
        const char* typed;
        std::string tip;
    } cases[] = {
        {"COM3", "COM3 → /dev/ttyUSB7"},
        {"COM12", "COM12 → " + kvarn::DefaultDeviceForCom(12)},
        {"/dev/ttyACM0", "/dev/ttyACM0 → /dev/ttyACM0"},
        {"порт", "порт → нет устройства"},
    };
    for (const auto& c : cases) {
        box->setEditText(c.typed);
        EXPECT_EQ(box->toolTip(), QString::fromStdString(c.tip));
    }
}

// Bytes lines as kvarn-cli --trace writes them, merged per direction, with the messages
// between them: what crossed the line, whatever the bursts' timing.
std::vector<std::string> Exchange(const std::vector<std::string>& lines) {
    // A bytes line is optional blanks, seconds with three decimals, a direction marker and
    // two-digit hex bytes. Consecutive lines in one direction are merged, so bursts split at
    // different moments still compare equal.
    static const QRegularExpression byteLine("^ *\\d+\\.\\d{3} (PC>|<FR)((?: [0-9A-F]{2})+)$");
    std::vector<std::string> merged;
    std::string way;
    for (const auto& l : lines) {
        const auto m = byteLine.match(QString::fromStdString(l));
        // Any other line is a message, and it ends the current burst, so bytes after it start a
        // new entry.
        if (!m.hasMatch()) {
            merged.push_back(l);
            way.clear();
            continue;
        }
        EXPECT_GE(m.capturedStart(1), 11) << l;  // the time fills at least ten places
        if (m.captured(1).toStdString() == way)
            merged.back() += m.captured(2).toStdString();
        else
            merged.push_back(m.captured(1).toStdString() + m.captured(2).toStdString());
        way = m.captured(1).toStdString();
    }
    return merged;
}

// Formats bytes as the trace does, each after a blank. For example, {0x06, 0x02} gives " 06 02".
std::string Hex(std::initializer_list<uint8_t> bytes) {
    std::string hex;
    for (uint8_t b : bytes) hex += " " + kvarn::ByteHex(b);
    return hex;
}

TEST_F(Window, ExchangeLogHoldsTheConnectAsTheTraceOfKvarnCliDoes) {
    Emulator emu;
    form->show();
    Child<QComboBox>("ComboBox1")->setEditText(QString::fromStdString(emu.Device()));
    Click("Button4");
    QTest::qWait(20);  // the last burst is written once it is over
    std::vector<std::string> window;
    for (const QString& l : form->Journal().Lines()) window.push_back(l.toStdString());
    form->close();  // the port is free for kvarn-cli

    // The command-line tool connects through the same emulator with the same config home and
    // writes its trace to standard error.
    const auto cli = kvarn::test::Run(
        {kvarn::test::BinaryPath("kvarn-cli"), "--port", emu.Device(), "--trace", "connect"},
        {home.Env()});
    ASSERT_EQ(cli.status, 0) << cli.err;
    std::vector<std::string> traced;
    std::istringstream err(cli.err);
    for (std::string l; std::getline(err, l);) traced.push_back(l);

    const auto exchange = Exchange(window);
    // The window's journal and the tool's trace must match entry for entry once merged.
    EXPECT_EQ(exchange, Exchange(traced));
    std::string deviceType;
    for (uint8_t b : kvarn::kDeviceTypeFrame) deviceType += " " + kvarn::ByteHex(b);
    // The first six entries fix the handshake: the waiting message, the probe and its answer, the
    // device-type request, an answer beginning with two given bytes, and one byte sent back.
    ASSERT_GE(exchange.size(), 6u);
    EXPECT_EQ(exchange[0], "Ждем ответ от фискального регистратора.");
    EXPECT_EQ(exchange[1], "PC>" + Hex({0x05}));
    EXPECT_EQ(exchange[2], "<FR" + Hex({0x15}));
    EXPECT_EQ(exchange[3], "PC>" + deviceType);
    // rfind at position 0 checks only that the answer starts with these bytes, since the rest
    // comes from the emulator.
    EXPECT_EQ(exchange[4].rfind("<FR" + Hex({0x06, 0x02}), 0), 0u) << exchange[4];
    EXPECT_EQ(exchange[5], "PC>" + Hex({0x06}));
    EXPECT_EQ(exchange.back(), "Команда выполнена.Ошибок нет.");
}

TEST_F(Window, ExchangeLogWindowFollowsSavesClearsAndKeepsTheNewestLines) {
    form->show();
    // A message and one sent byte are logged before the log window exists, and opening it must
    // show that history.
    form->Journal().AddMessage("before the window opened");
    const uint8_t enq = 0x05;
    form->Journal().AddBytes(true, &enq, 1);
    Child<QAction>("ShowExchangeLog")->trigger();
    ExchangeLogWindow* log = form->LogWindow();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), "Журнал обмена");
    form->Journal().AddMessage("after");  // the burst before it is written first
    QStringList shown = log->View()->toPlainText().split('\n');
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "before the window opened");
    EXPECT_TRUE(shown[1].endsWith(" PC> 05")) << shown[1].toStdString();
    EXPECT_EQ(shown[2], "after");
    // A burst shows up once it is over, with no message or bytes after it to push it out.
    const uint8_t nak = 0x15;
    form->Journal().AddBytes(false, &nak, 1);
    // Polls up to 200 times at 5 ms, about one second, for the last burst to appear as the fourth
    // block without any further message.
    for (int i = 0; i < 200 && log->View()->document()->blockCount() < 4; ++i) QTest::qWait(5);
    ASSERT_EQ(log->View()->document()->blockCount(), 4);
    EXPECT_TRUE(log->View()->document()->lastBlock().text().endsWith(" <FR 15"));
    // The flushed line joins shown so the saved file can be compared against all four lines.
    shown << log->View()->document()->lastBlock().text();

    dialogs.saveName = QString::fromStdString(home.Dir() + "/exchange.log");
    QTest::mouseClick(log->findChild<QPushButton*>("SaveLog"), Qt::LeftButton);
    std::ifstream in(home.Dir() + "/exchange.log");
    std::stringstream saved;
    saved << in.rdbuf();
    // The saved file holds the shown lines joined by newlines, with one trailing newline.
    EXPECT_EQ(QString::fromStdString(saved.str()), shown.join('\n') + '\n');
    EXPECT_EQ(dialogs.messages.last(), "Сообщение|Файл  сохранен.");
    // A path in a folder that does not exist must raise an application error box instead of a
    // message.
    dialogs.saveName = QString::fromStdString(home.Dir() + "/no/such/folder/x.log");
    log->Save();
    EXPECT_TRUE(dialogs.errors.last().startsWith("Kvarn_print|Журнал не сохранён: "));

    QTest::mouseClick(log->findChild<QPushButton*>("ClearLog"), Qt::LeftButton);
    // Clearing must empty both the journal and the view.
    EXPECT_TRUE(form->Journal().Lines().empty());
    EXPECT_EQ(log->View()->toPlainText(), "");

    // Five messages beyond kMaxLines drop the five oldest from both the journal and the view, so
    // the first line left is "5".
    for (int i = 0; i < ExchangeJournal::kMaxLines + 5; ++i)
        form->Journal().AddMessage(QString::number(i));
    ASSERT_EQ(form->Journal().Lines().size(), size_t(ExchangeJournal::kMaxLines));
    EXPECT_EQ(form->Journal().Lines().front(), "5");
    EXPECT_EQ(log->View()->document()->blockCount(), ExchangeJournal::kMaxLines);
    EXPECT_EQ(log->View()->document()->firstBlock().text(), "5");

    form->close();
    EXPECT_FALSE(log->isVisible());  // nothing stays open to keep the program running
}

// The search against ports that mean devices which do not exist: every probe is a pause,
// so the search runs long enough to be stopped. COM1 may be given a real device.
class Search : public Window {
  protected:
    // Saves COM4 at 9600 as the current choice, maps COM1 to the given device, and maps COM2
    // through COM9 to paths that do not exist.
    void MapPorts(const std::string& com1 = "/nonexistent/tty1") {
        std::ofstream ini(home.IniPath());
        ini << "[Comport]\n1=COM4\n[Speed]\n2=9600\n[Ports]\nCOM1=" << com1 << "\n";
        for (int i = 2; i <= 9; ++i) ini << "COM" << i << "=/nonexistent/tty" << i << "\n";
    }
    // Runs the search; act is called once, at the first progress text it shows.
    void RunSearch(const std::function<void()>& act) {
        // Every 10 ms the timer waits for the first progress text, then records it, the search
        // button's caption and whether the other controls are disabled, and calls act. The timer
        // fires while the search runs inside the click.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (progress.isEmpty() && Panel(1).startsWith("Поиск фискального регистратора: ")) {
                progress = Panel(1);
                stopCaption = Child<QPushButton>("Button12")->text();
                othersDisabled = !Child<QPushButton>("Button4")->isEnabled() &&
                                 !Child<QPushButton>("Button18")->isEnabled() &&
                                 !Child<QComboBox>("ComboBox1")->isEnabled();
                act();
            }
        });
        timer.start(10);
        Click("Button12");
    }
    void ExpectStoppedAndAsBefore() {
        // The progress text must name a port, a speed and two counts in brackets.
        EXPECT_TRUE(
            QRegularExpression("^Поиск фискального регистратора: \\S+, \\d+ \\(\\d+ из \\d+\\)$")
                .match(progress)
                .hasMatch())
            << progress.toStdString();
        EXPECT_EQ(stopCaption, "Остановить поиск");
        EXPECT_TRUE(othersDisabled);
        EXPECT_FALSE(form->Searching());
        EXPECT_EQ(Panel(1), "Поиск остановлен.");
        // After a stop, the boxes must hold what they held before the search, COM4 and 9600 from
        // MapPorts, and every control is enabled again.
        EXPECT_EQ(Child<QComboBox>("ComboBox1")->currentText(), "COM4");
        EXPECT_EQ(Child<QComboBox>("ComboBox2")->currentText(), "9600");
        EXPECT_EQ(Child<QPushButton>("Button12")->text(), "Поиск ФР");
        for (const char* name : {"Button4", "Button15", "Button18", "Button6"})
            EXPECT_TRUE(Child<QPushButton>(name)->isEnabled()) << name;
        EXPECT_TRUE(Child<QComboBox>("ComboBox1")->isEnabled());
    }
    QString progress, stopCaption;
    bool othersDisabled = false;
};

TEST_F(Search, TheButtonStopsIt) {
    MapPorts();
    form->show();
    // A second click on the same button, now captioned as a stop, ends the search.
    RunSearch([&] { Click("Button12"); });
    ExpectStoppedAndAsBefore();
}

TEST_F(Search, EscStopsIt) {
    MapPorts();
    form->show();
    RunSearch([&] { QTest::keyClick(Child<QPushButton>("Button12"), Qt::Key_Escape); });
    ExpectStoppedAndAsBefore();
}

TEST_F(Search, ClosingTheWindowStopsItAndSavesWhatTheBoxesHeldBefore) {
    MapPorts();
    form->show();
    // Closing during the search must stop it and save the values from before the search, not the
    // last port and speed it tried.
    RunSearch([&] { form->close(); });
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Panel(1), "Поиск остановлен.");
    EXPECT_NE(Ini().find("[Comport]\n1=COM4\n"), std::string::npos) << Ini();
    EXPECT_NE(Ini().find("[Speed]\n2=9600\n"), std::string::npos) << Ini();
}

TEST_F(Search, FindsTheRegisterAndShowsWhereInTheBoxes) {
    Emulator emu;  // answers at every speed: found at COM1 with the first one
    MapPorts(emu.Device());
    form->show();
    Click("Button12");
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->currentText(), "COM1");
    // 2400 is the first speed in the list, so a register that answers at every speed is found
    // there first.
    EXPECT_EQ(Child<QComboBox>("ComboBox2")->currentText(), "2400");
    EXPECT_EQ(Child<QComboBox>("ComboBox1")->toolTip(),
              QString::fromStdString("COM1 → " + emu.Device()));
    EXPECT_EQ(Panel(0), "COM1 - 2400");
    EXPECT_EQ(Child<QPushButton>("Button12")->text(), "Поиск ФР");
}

TEST_F(Window, PrintMemoMarksWhatDoesNotFitForEachKindOfLine) {
    form->show();
    auto* memo = Child<PrintMemo>("Memo2");
    memo->setPlainText(QString(60, 'x'));
    EXPECT_TRUE(memo->Overflows().empty());             // no model yet: no layout to measure by
    Child<QComboBox>("ComboBox3")->setCurrentIndex(2);  // КВАРН-КОМБО-ФР-К
    const kvarn::PrintLayout layout = form->Operations().Layout();
    // The two kinds of line can only be told apart if the bold width is below the plain width.
    ASSERT_GT(layout.LineWidth, layout.BoldWidth);
    const int plain = layout.LineWidth, bold = layout.BoldWidth;
    // The leading character chooses the width. '!' and '%' lines are held to the bold width after
    // their marker, and '?' and unmarked lines to the plain width. Nothing may follow '$', and
    // Cyrillic letters count one column each.
    const struct {
        QString line;
        std::optional<int> first;  // the first column not printed
    } lines[] = {
        {QString(plain, 'a'), std::nullopt},
        {QString(plain + 3, 'a'), plain},
        {"!" + QString(bold, 'b'), std::nullopt},
        {"!" + QString(bold + 1, 'b'), bold + 1},
        {"!" + QString(plain, 'b'), bold + 1},  // fits a plain line, not a bold one
        {"%" + QString(bold + 4, 'f'), bold + 1},
        {"?" + QString(plain + 2, 's'), plain},
        {"$", std::nullopt},
        {"$ignored", 1},
        {QString(plain - 1, 'c') + "ЖЖ", plain},
        {"", std::nullopt},
    };
    QStringList text;
    std::vector<std::pair<int, int>> expected;
    for (size_t i = 0; i < std::size(lines); ++i) {
        text << lines[i].line;
        // Only overflowing lines enter expected, each as its line index and first unprinted
        // column.
        if (lines[i].first) expected.emplace_back(int(i), *lines[i].first);
    }
    memo->setPlainText(text.join('\n'));
    EXPECT_EQ(memo->Overflows(), expected);
    ASSERT_EQ(memo->extraSelections().size(), qsizetype(expected.size()));
    // The second selection belongs to the bold line one letter too long and covers exactly that
    // letter.
    const auto mark = memo->extraSelections()[1].cursor;  // the bold line one too long
    EXPECT_EQ(mark.selectedText(), "b");
}

TEST(PaperPlacement, BesideTheMainWindowAndOnTheScreen) {
    const QSize main(635, 560), paper(400, 520);
    const QRect screens[] = {{0, 0, 1280, 1024},
                             {0, 0, 1024, 768},
                             {0, 28, 1280, 996},
                             {1280, 0, 1280, 1024},
                             {0, 0, 800, 600}};
    for (const QRect& screen : screens) {
        SCOPED_TRACE(screen.width());
        const PairPlacement p = CentredPair(screen, main, paper, kWindowGap);
        EXPECT_TRUE(screen.contains(p.main)) << p.main.x() << "," << p.main.y();
        EXPECT_TRUE(screen.contains(p.paper)) << p.paper.x() << "," << p.paper.y();
        EXPECT_EQ(p.main.size(), main);
        EXPECT_EQ(p.paper.height(), main.height());
        // Where both windows fit side by side, the paper window must start one gap after the main
        // one, with the pair centred to within a pixel.
        if (main.width() + kWindowGap + paper.width() <= screen.width()) {
            EXPECT_EQ(p.paper.left(), p.main.right() + 1 + kWindowGap);
            const int leftMargin = p.main.left() - screen.left();
            const int rightMargin = screen.right() - p.paper.right();
            EXPECT_LE(std::abs(leftMargin - rightMargin), 1);
        }
    }
    const QRect screen(0, 0, 1280, 1024);
    // Room on the right, then only on the left, then none: at the right edge.
    EXPECT_EQ(PaperBeside(screen, {100, 50, 635, 560}, paper, 8), QRect(743, 50, 400, 520));
    EXPECT_EQ(PaperBeside(screen, {600, 50, 635, 560}, paper, 8), QRect(192, 50, 400, 520));
    // A 1000-wide screen has room on neither side, so the paper sits at the right edge, 1000 - 400
    // = 600, and moves up to 180 so its 520 height ends at 700.
    EXPECT_EQ(PaperBeside({0, 0, 1000, 700}, {200, 300, 635, 560}, paper, 8),
              QRect(600, 180, 400, 520));
    // The size is centred on the rectangle: 100 + (600 - 400) / 2 = 200 across and 50 + (500 -
    // 300) / 2 = 150 down. In the second case it is pulled back inside the screen, to 1280 - 400 =
    // 880 and 1024 - 300 = 724.
    EXPECT_EQ(CentredOver(screen, {100, 50, 600, 500}, {400, 300}), QRect(200, 150, 400, 300));
    EXPECT_EQ(CentredOver(screen, {1000, 900, 600, 500}, {400, 300}), QRect(880, 724, 400, 300));
    // Taller than the screen: as tall as the screen.
    EXPECT_EQ(PaperBeside({0, 0, 1280, 400}, {0, 0, 635, 400}, paper, 8), QRect(643, 0, 400, 400));
}

TEST_F(Window, PaperWindowIsShownAgainFromTheMenu) {
    PaperWindow paper(40);
    // ShowPaper stays hidden until a paper window is attached.
    EXPECT_FALSE(Child<QAction>("ShowPaper")->isVisible());
    form->SetPaperWindow(&paper);
    EXPECT_TRUE(Child<QAction>("ShowPaper")->isVisible());
    form->show();
    PlacePairCentred(*form, paper);
    paper.show();
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(paper.frameGeometry()));
    // Closing the paper window only hides it, so the action can show it again inside the screen,
    // and closing the main window takes it along.
    paper.close();
    EXPECT_FALSE(paper.isVisible());
    Child<QAction>("ShowPaper")->trigger();
    EXPECT_TRUE(paper.isVisible());
    EXPECT_TRUE(screen.contains(paper.frameGeometry()));
    form->close();
    EXPECT_FALSE(paper.isVisible());
}

TEST(PaperView, DrawsWhatTheEmulatorPrinted) {
    // Each paper line has a two-character prefix, a bar and the text: blank for plain, B for bold,
    // F with a count for a font. A scissors line marks a cut, and a line without the bar is
    // dropped, so seven input lines give six.
    const auto lines =
        ParsePaperText("  │ООО\nB │ИТОГ ≡100.00\nF4│small\n  │░░▒▓▒░░\n  │\n✂ - - -\nnoise\n");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].kind, PaperLine::Plain);
    EXPECT_EQ(lines[0].text, "ООО");
    EXPECT_EQ(lines[1].kind, PaperLine::Bold);
    EXPECT_EQ(lines[1].text, "ИТОГ ≡100.00");
    EXPECT_EQ(lines[2].kind, PaperLine::Font);
    EXPECT_EQ(lines[2].count, 4);
    EXPECT_EQ(lines[4].text, "");
    EXPECT_EQ(lines[5].kind, PaperLine::Cut);

    PaperWindow window(40);
    window.Feed("  │first\nB │sec");  // a line arrives in two pieces
    // Only the complete first line is added, and the partial second one waits for its newline.
    EXPECT_EQ(window.Roll()->Lines().size(), 1u);
    window.Feed("ond\n");
    ASSERT_EQ(window.Roll()->Lines().size(), 2u);
    EXPECT_EQ(window.Roll()->Lines()[1].text, "second");
    EXPECT_EQ(window.windowTitle(), "Чековая лента");
    const int height = window.Roll()->height();
    // A feed of five lines must make the roll taller.
    window.Append({PaperLine::Feed, {}, 5});
    EXPECT_GT(window.Roll()->height(), height);
    QImage image(window.Roll()->size(), QImage::Format_RGB32);
    window.Roll()->render(&image);  // paints without a display
}

TEST(PaperView, EmulatorWithItsOwnWindowStillPrintsAndStops) {
    Emulator emu({"--window", "--model", "ГЕЛВО-ФР-К"});  // offscreen, as this test runs
    const auto r =
        kvarn::test::Run({kvarn::test::BinaryPath("kvarn-cli"), "--port", emu.Device(), "print"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(emu.Paper().find("B │ИТОГ     ≡100.00"), std::string::npos) << emu.Paper();
    // Stop returns the emulator's exit status, which must be zero after it has printed with its
    // own window.
    EXPECT_EQ(emu.Stop(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set before QApplication is built. SetUpApplication then applies
    // the program's own setup, which the caption, icon and language tests depend on.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication(app);  // as kvarn-print runs
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
