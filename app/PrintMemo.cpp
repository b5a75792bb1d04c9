#include "app/PrintMemo.h"

#include <QPainter>
#include <QScrollBar>

PrintMemo::PrintMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void PrintMemo::SetGuideColumn(int column) {
    if (column == guideColumn_) return;
    guideColumn_ = column;
    viewport()->update();
}

void PrintMemo::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (guideColumn_ <= 0) return;
    QPainter painter(viewport());
    const qreal x = contentOffset().x() + document()->documentMargin() +
                    fontMetrics().horizontalAdvance(QString(guideColumn_, QLatin1Char('0')));
    painter.setPen(QPen(QColor(200, 80, 80, 160), 1, Qt::DashLine));
    painter.drawLine(QPointF(x, 0), QPointF(x, viewport()->height()));
}
