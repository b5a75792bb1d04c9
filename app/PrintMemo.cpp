/*
 * A plain text editor that marks, on each line, the part past the paper's edge and draws a dashed
 * guide at the plain line width. MarkOverflows runs on every text change and on each new layout.
 * It converts each block to CP1251 and asks FirstColumnPastPaper for the first unprinted column.
 * PositionOf turns that column, counted in code points, into a QString index, and an extra
 * selection colours the text from there to the line's end.
 */
#include "app/PrintMemo.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include "operations/PrintFrames.h"

namespace {

// The position in a QString of a code point count (a character outside the basic plane is
// two QChars there).
int PositionOf(const QString& text, size_t codePoints) {
    int pos = 0;
    // Example: for "a" followed by a character outside the basic plane and 2 code points, pos
    // moves 1 then 2, giving 3. Counts past the end stop at the text's length, and a lone high
    // surrogate at the end counts as one.
    for (size_t n = 0; n < codePoints && pos < text.size(); ++n)
        pos += text.at(pos).isHighSurrogate() && pos + 1 < text.size() ? 2 : 1;
    return pos;
}

}  // namespace

PrintMemo::PrintMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::textChanged, this, &PrintMemo::MarkOverflows);
}

void PrintMemo::SetLayout(const kvarn::PrintLayout& layout) {
    // An unchanged layout skips the rescan and the repaint.
    if (layout == layout_) return;
    layout_ = layout;
    MarkOverflows();
    viewport()->update();
}

void PrintMemo::MarkOverflows() {
    QList<QTextEdit::ExtraSelection> marks;
    overflows_.clear();
    if (layout_.LineWidth > 0) {
        QTextCharFormat format;
        format.setBackground(QColor(255, 205, 205));
        format.setForeground(QColor(150, 0, 0));
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            const auto first =
                kvarn::FirstColumnPastPaper(kvarn::Cp1251FromUtf8(text.toStdString()), layout_);
            if (!first) continue;
            const int from = PositionOf(text, *first);
            overflows_.emplace_back(block.blockNumber(), from);
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + from);
            cursor.setPosition(block.position() + int(text.size()), QTextCursor::KeepAnchor);
            marks.append({cursor, format});
        }
    }
    setExtraSelections(marks);
}

void PrintMemo::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (layout_.LineWidth == 0) return;
    QPainter painter(viewport());
    // Guide position: the width of LineWidth zeros in the memo's font, shifted by the scroll
    // offset and the document margin.
    const qreal x = contentOffset().x() + document()->documentMargin() +
                    fontMetrics().horizontalAdvance(QString(layout_.LineWidth, QLatin1Char('0')));
    painter.setPen(QPen(QColor(200, 80, 80, 160), 1, Qt::DashLine));
    painter.drawLine(QPointF(x, 0), QPointF(x, viewport()->height()));
}
