// The print memo: plain text without word wrap, so that each line on screen is one printed
// line, with a guide at the column where a plain line's paper ends, and what will not fit on
// the paper marked line by line for that line's kind (a bold or font line holds fewer
// characters than a plain one).
#pragma once

#include <QPlainTextEdit>
#include <utility>
#include <vector>

#include "operations/Layout.h"

class PrintMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit PrintMemo(QWidget* parent = nullptr);
    // The model's layout; a zero layout (no model yet) marks nothing.
    void SetLayout(const kvarn::PrintLayout& layout);
    int GuideColumn() const { return layout_.LineWidth; }
    // The marked lines: line number and the first column that is not printed.
    const std::vector<std::pair<int, int>>& Overflows() const { return overflows_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void MarkOverflows();

    kvarn::PrintLayout layout_;
    std::vector<std::pair<int, int>> overflows_;
};
