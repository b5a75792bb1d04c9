/*
 * Turns the emulator's paper text into PaperLine records and draws them as a roll of paper in a
 * scrolling window. PaperWindow::Feed gathers text until a newline and hands the complete lines to
 * ParsePaperText. ParsePaperText runs the emulator's parser and maps each kind through
 * PaperLineOf. Each line is then appended to the PaperRoll, which resizes to its sizeHint and
 * repaints every line, so sizeHint and paintEvent must agree on the height of each kind.
 */
#include "paperview/PaperView.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "emulator/Paper.h"

namespace {

// These three glyphs are painted as filled cells rather than drawn as text, with kStripe in a
// lighter grey than the other two.
const QChar kStripe = QChar(0x2591);  // ░
const QChar kMarkA = QChar(0x2592);   // ▒
const QChar kMarkB = QChar(0x2593);   // ▓
constexpr int kMargin = 16;
constexpr int kCutGap = 18;

QFont PaperFont() {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(10);
    return f;
}

}  // namespace

// The emulator's paper format is read by the emulator's own module; here only its kinds and
// texts become the window's.
PaperLine PaperLineOf(kvarn::emu::PaperKind kind, const QString& text, int count) {
    using kvarn::emu::PaperKind;
    switch (kind) {
        case PaperKind::Plain:
            return {PaperLine::Plain, text, 0};
        case PaperKind::Bold:
            return {PaperLine::Bold, text, 0};
        case PaperKind::Font:
            return {PaperLine::Font, text, count};
        case PaperKind::Feed:
            return {PaperLine::Feed, {}, count};
        case PaperKind::Cut:
            return {PaperLine::Cut, {}, 0};
    }
    return {};
}

std::vector<PaperLine> ParsePaperText(const QString& text) {
    std::string utf8 = text.toStdString();
    // Feed passes text up to, but not including, its last newline, so one is added back here to
    // end the last line like the others.
    if (!utf8.empty() && utf8.back() != '\n') utf8 += '\n';
    std::vector<PaperLine> lines;
    for (const auto& l : kvarn::emu::ParsePaperText(utf8))
        lines.push_back(PaperLineOf(l.kind, QString::fromStdString(l.text), l.count));
    return lines;
}

PaperRoll::PaperRoll(int columns, QWidget* parent) : QWidget(parent), columns_(columns) {
    setFont(PaperFont());
    setAutoFillBackground(false);
}

int PaperRoll::RowHeight() const {
    return fontMetrics().height() + 2;
}

QSize PaperRoll::sizeHint() const {
    // The width holds columns_ digit widths plus both margins; for example, 40 columns of a
    // 7-pixel zero with 16-pixel margins give 312 pixels.
    const int width = fontMetrics().horizontalAdvance(QLatin1Char('0')) * columns_ + 2 * kMargin;
    int height = 2 * kMargin;
    for (const PaperLine& l : lines_)
        height += l.kind == PaperLine::Cut    ? kCutGap
                  : l.kind == PaperLine::Feed ? RowHeight() * l.count
                                              : RowHeight();
    return {width, height};
}

void PaperRoll::Append(const PaperLine& line) {
    lines_.push_back(line);
    resize(sizeHint());
    update();
}

void PaperRoll::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF7, 0xF5, 0xEE));
    const int cell = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int row = RowHeight();
    int y = kMargin;
    for (const PaperLine& l : lines_) {
        if (l.kind == PaperLine::Cut) {
            p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
            p.drawLine(0, y + kCutGap / 2, width(), y + kCutGap / 2);
            p.drawText(2, y + kCutGap / 2 + fontMetrics().ascent() / 2, QStringLiteral("✂"));
            y += kCutGap;
            continue;
        }
        if (l.kind == PaperLine::Feed) {
            y += row * l.count;
            continue;
        }
        QFont f = font();
        int step = cell;
        if (l.kind == PaperLine::Bold) {
            f.setBold(true);
            step = cell * 2;  // a bold line holds half as many characters
        } else if (l.kind == PaperLine::Font) {
            // The smaller font steps three quarters of a cell; with a 7-pixel cell, integer
            // division gives 5 pixels.
            f.setPointSize(f.pointSize() - 2);
            step = cell * 3 / 4;
        }
        p.setFont(f);
        p.setPen(Qt::black);
        int x = kMargin;
        for (const QChar c : l.text) {
            if (c == kStripe || c == kMarkA || c == kMarkB) {
                p.fillRect(x, y + 2, step, row - 4,
                           c == kStripe ? QColor(190, 190, 190) : QColor(110, 110, 110));
            } else if (l.kind == PaperLine::Bold) {
                // Bold characters are centred in their double-width cell, while other text starts
                // at the cell's left edge on the baseline.
                p.drawText(QRect(x, y, step, row), Qt::AlignCenter, QString(c));
            } else {
                p.drawText(x, y + fontMetrics().ascent(), QString(c));
            }
            x += step;
        }
        y += row;
    }
}

// roll_ starts without a parent; setWidget below hands it to the scroll area, which then owns it.
PaperWindow::PaperWindow(int columns, QWidget* parent)
    : QWidget(parent, Qt::Window), scroll_(new QScrollArea(this)), roll_(new PaperRoll(columns)) {
    setObjectName(QStringLiteral("PaperWindow"));
    setWindowTitle(QStringLiteral("Чековая лента"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    scroll_->setWidget(roll_);
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAlignment(Qt::AlignHCenter);
    // The roll is sized by hand because a scroll area leaves its widget's size alone unless
    // widgetResizable is set.
    roll_->resize(roll_->sizeHint());
    resize(roll_->sizeHint().width() + 40, 520);
}

void PaperWindow::Append(const PaperLine& line) {
    roll_->Append(line);
    // Keep the newest paper in view, as it comes out of the printer.
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    scroll_->ensureVisible(0, roll_->height(), 0, 0);
}

void PaperWindow::Feed(const QString& text) {
    pending_ += text;
    // Only text up to the last newline is parsed, and the rest waits in pending_; for example,
    // "AB\nC" appends the line AB and keeps "C".
    const int end = pending_.lastIndexOf(QLatin1Char('\n'));
    if (end < 0) return;
    for (const PaperLine& line : ParsePaperText(pending_.left(end))) Append(line);
    pending_ = pending_.mid(end + 1);
}
