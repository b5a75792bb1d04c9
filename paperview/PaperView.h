// "Чековая лента": the register's paper roll as it comes out of the printer, drawn as paper.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "emulator/Paper.h"

class QScrollArea;

// One printed line, or a feed, or a cut.
struct PaperLine {
    enum Kind { Plain, Bold, Font, Feed, Cut } kind = Plain;
    QString text;   // as printed, with the register's glyphs already shown as characters
    int count = 0;  // font number, or the lines fed
};

// A line of the window from one of the emulator's paper kinds.
PaperLine PaperLineOf(kvarn::emu::PaperKind kind, const QString& text, int count);

// Reads the emulator's paper text back into lines (the margin tells the kind).
std::vector<PaperLine> ParsePaperText(const QString& text);

class PaperRoll : public QWidget {
    Q_OBJECT
  public:
    explicit PaperRoll(int columns, QWidget* parent = nullptr);
    void Append(const PaperLine& line);
    const std::vector<PaperLine>& Lines() const { return lines_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int RowHeight() const;
    int columns_;
    std::vector<PaperLine> lines_;
};

class PaperWindow : public QWidget {
    Q_OBJECT
  public:
    explicit PaperWindow(int columns, QWidget* parent = nullptr);
    PaperRoll* Roll() const { return roll_; }
    // Takes the emulator's paper text as it arrives, in pieces of any size.
    void Feed(const QString& text);
    void Append(const PaperLine& line);

  private:
    QScrollArea* scroll_;
    PaperRoll* roll_;
    QString pending_;
};
