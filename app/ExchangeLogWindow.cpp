/*
 * A top-level window over the shared ExchangeJournal. At construction it shows the lines logged so
 * far, then follows LineAdded and Cleared to mirror the journal. Its clear button empties the
 * journal itself, which empties this view through Cleared. Save writes the journal's text, not the
 * view's, asking for the name through the dialog sink.
 */
#include "app/ExchangeLogWindow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstring>

#include "app/TForm1.h"
#include "operations/Texts.h"
#include "settings/FileIo.h"

namespace {

const QString kLogFilter = QStringLiteral("Журнал (*.log);;Текстовый (*.txt);;Любой файл (*.*)");
constexpr unsigned kFileMode = 0644;
constexpr QSize kStartSize{560, 420};

}  // namespace

ExchangeLogWindow::ExchangeLogWindow(ExchangeJournal& journal, DialogSink& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      journal_(journal),
      dialogs_(dialogs),
      view_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("ExchangeLogWindow"));
    setWindowTitle(QStringLiteral("Журнал обмена"));
    view_->setObjectName(QStringLiteral("ExchangeLogView"));
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Capped at the journal's limit, so the view drops its oldest line just as the journal drops
    // its own.
    view_->setMaximumBlockCount(ExchangeJournal::kMaxLines);

    auto* save = new QPushButton(QStringLiteral("Сохранить"), this);
    save->setObjectName(QStringLiteral("SaveLog"));
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    clear->setObjectName(QStringLiteral("ClearLog"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    resize(kStartSize);

    // What was logged before the window opened, then each line as it comes.
    QStringList lines;
    for (const QString& line : journal_.Lines()) lines << line;
    view_->setPlainText(lines.join(QLatin1Char('\n')));
    // Opens scrolled to the newest line, so appended lines keep the view at its end.
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
    connect(&journal_, &ExchangeJournal::LineAdded, view_, &QPlainTextEdit::appendPlainText);
    connect(&journal_, &ExchangeJournal::Cleared, view_, &QPlainTextEdit::clear);
    connect(save, &QPushButton::clicked, this, &ExchangeLogWindow::Save);
    connect(clear, &QPushButton::clicked, &journal_, &ExchangeJournal::Clear);
}

void ExchangeLogWindow::Save() {
    const QString name = dialogs_.SaveFileName(this, saveName_, kLogFilter);
    if (name.isEmpty()) return;
    // The chosen name becomes the next dialog's start, so a second save offers the same file.
    saveName_ = name;
    // Written as UTF-8 with mode 0644. A nonzero result is an errno value, shown through strerror
    // in the application's error box, and the saved message is then skipped.
    const int error = kvarn::WriteFileAtomically(
        name.toStdString(), journal_.Text().toUtf8().toStdString(), kFileMode, true);
    if (error != 0) {
        dialogs_.AppError(this, QStringLiteral("Журнал не сохранён: %1: %2")
                                    .arg(name, QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    dialogs_.Message(this, Q(kvarn::msg::kMessageCaption), Q(kvarn::msg::kFileSaved));
}
