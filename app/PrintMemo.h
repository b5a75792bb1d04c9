// The print memo: plain text without word wrap, so that each line on screen is one printed
// line, with a guide at the column where the paper ends.
#pragma once

#include <QPlainTextEdit>

class PrintMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit PrintMemo(QWidget* parent = nullptr);
    // Characters per printed line; 0 hides the guide.
    void SetGuideColumn(int column);
    int GuideColumn() const { return guideColumn_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int guideColumn_ = 0;
};
