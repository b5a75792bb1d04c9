// Where the paper window ("Чековая лента") goes beside the main window, and the exchange
// log's window over it. The rules are pure
// functions of frame rectangles (window decorations included) and the screen's free area;
// the two functions at the end apply them to the windows.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Between the two windows.
inline constexpr int kWindowGap = 8;

// The paper window's frame beside the main window's: to its right when there is room, else
// to its left, else at the right edge of the screen over the main window; top-aligned with
// it; always inside the free area, shrunk to it when larger.
QRect PaperBeside(const QRect& available, const QRect& main, QSize paper, int gap);

// Both at the start: the pair centred in the free area when it fits side by side (else the
// main window centred and the paper window placed as above), the paper window as tall as
// the main window.
struct PairPlacement {
    QRect main, paper;
};
PairPlacement CentredPair(const QRect& available, QSize main, QSize paper, int gap);

// A window of the given frame size centred over its owner's frame, inside the free area.
QRect CentredOver(const QRect& available, const QRect& owner, QSize window);

// The same applied to shown windows (the paper window may still be hidden), on the main
// window's screen.
void PlacePairCentred(QWidget& main, QWidget& paper);
void PlacePaperBeside(QWidget& main, QWidget& paper);
void PlaceCentredOver(QWidget& owner, QWidget& window);
