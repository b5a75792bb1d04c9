/*
 * Works out where the paper window and the exchange log's window go. The rectangle functions
 * (Inside, PaperBeside, CentredPair, CentredOver) work only on frame rectangles and the screen's
 * free area. The three Place functions turn a widget's client size into a frame size by adding the
 * decorations measured on the main or owner window, and SetFrame turns the resulting frame back
 * into a resize and a move. A paper window that is still hidden is therefore placed with the same
 * margins as the main window.
 */
#include "app/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// A rectangle moved (and shrunk, when larger) into the area.
QRect Inside(const QRect& area, QRect r) {
    // Shrinking comes before clamping so that each clamp's upper bound is never below its lower
    // bound. With an area 1000 wide and r 1200 wide, r becomes 1000 wide and its left edge is
    // pinned to the area's left edge.
    r.setSize(r.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.left() + area.width() - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.top() + area.height() - r.height()));
    return r;
}

QRect Available(const QWidget& main) {
    const QScreen* screen = main.screen();
    // Without a screen, the area is an empty rectangle at the window's frame corner.
    return screen ? screen->availableGeometry() : QRect(main.frameGeometry().topLeft(), QSize());
}

// The decorations' share of a window's frame, as the main window has them.
QSize Decorations(const QWidget& main) {
    // The frame size minus the client size: a frame of 808x630 around a client of 800x600 gives
    // 8x30.
    return main.frameGeometry().size() - main.geometry().size();
}

void SetFrame(QWidget& window, const QRect& frame, QSize decorations) {
    // resize takes the client size, so the decorations are subtracted from the frame.
    window.resize(frame.size() - decorations);
    window.move(frame.topLeft());  // a window's position is its frame's
}

}  // namespace

QRect PaperBeside(const QRect& available, const QRect& main, QSize paper, int gap) {
    paper = paper.boundedTo(available.size());
    const int right = main.left() + main.width() + gap;
    const int left = main.left() - gap - paper.width();
    // This is the fallback when neither side fits: the paper sits at the right edge, over the main
    // window. With the free area 0..1920, main at 1000 with width 600, gap 8 and paper 400, the
    // right side needs 2008 > 1920, and the left side gives 592 ≥ 0, so x = 592.
    int x = available.left() + available.width() - paper.width();
    if (right + paper.width() <= available.left() + available.width())
        x = right;
    else if (left >= available.left())
        x = left;
    return Inside(available, QRect(QPoint(x, main.top()), paper));
}

PairPlacement CentredPair(const QRect& available, QSize main, QSize paper, int gap) {
    paper.setHeight(main.height());
    const int pairWidth = main.width() + gap + paper.width();
    // When the pair is too wide, only the main window is centred. With 1000 free, main 700, gap 8
    // and paper 400, the pair needs 1108, so main's left is (1000 - 700) / 2 = 150.
    const int width = pairWidth <= available.width() ? pairWidth : main.width();
    const QPoint corner(available.left() + (available.width() - width) / 2,
                        available.top() + (available.height() - main.height()) / 2);
    const QRect mainFrame = Inside(available, QRect(corner, main));
    return {mainFrame, PaperBeside(available, mainFrame, paper, gap)};
}

QRect CentredOver(const QRect& available, const QRect& owner, QSize window) {
    QRect r(QPoint(), window);
    r.moveCenter(owner.center());
    return Inside(available, r);
}

void PlacePairCentred(QWidget& main, QWidget& paper) {
    const QSize decorations = Decorations(main);
    // The paper's frame size is its client size plus the main window's decorations. CentredPair
    // then replaces its height with the main window's frame height. The main window is only moved,
    // not resized.
    const PairPlacement place = CentredPair(Available(main), main.frameGeometry().size(),
                                            paper.size() + decorations, kWindowGap);
    main.move(place.main.topLeft());
    SetFrame(paper, place.paper, decorations);
}

void PlacePaperBeside(QWidget& main, QWidget& paper) {
    const QSize decorations = Decorations(main);
    SetFrame(
        paper,
        PaperBeside(Available(main), main.frameGeometry(), paper.size() + decorations, kWindowGap),
        decorations);
}

void PlaceCentredOver(QWidget& owner, QWidget& window) {
    const QSize decorations = Decorations(owner);
    SetFrame(window,
             CentredOver(Available(owner), owner.frameGeometry(), window.size() + decorations),
             decorations);
}
