// Helpers for windows drawn without the system's caption and frame: moving them by a title bar of our
// own, resizing them from their edges (by the window system's own resize when the platform offers one, by
// hand otherwise) and keeping Qt's idea of their place true.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace qv {

// Moves a window by a title bar of our own. The bar's press arms it; the window follows the mouse, still
// pressed, once it leaves the drag distance (so a double click on the bar stays a double click), by exactly
// the pointer's way since the press, and the release ends it. The bar's owner forwards its mouse events here.
// The window system's own move is not used: it starts from wherever the pointer is when the request arrives,
// so started past the drag distance it loses that distance, and started at the press it swallows the
// double click.
class WindowMover {
public:
  void Press(QWidget *window, QPointF globalPress);
  // True while the move is under way (the event is then the mover's).
  bool Move(QPointF global);
  void Release();

private:
  QPointer<QWidget> window_;
  QPointF press_;
  QPoint start_;
  bool moving_ = false;
};

// For every top-level window the window manager places, once, before it is shown:
// - Qt's idea of where the window stands is kept equal to where the window system put it. A placement made
//   just before the window is mapped can be answered while the window manager still holds the window in a
//   frame it has not placed yet; the real placement then never reaches Qt, and pop-ups and the system resize
//   start from the stale place. Each exposure mends it, before anything can be opened or dragged there.
// - A modal box cannot be put out of reach: shown, it stands over the window that was active (so the window
//   manager keeps it with that window), the window manager's hints offer it no minimise or maximise (not
//   every window manager follows them), and should it be minimised anyway, a click on a window of the
//   program or the restore of one brings it back. The box's own title-bar buttons are its skin's to hide.
void KeepPlacedAndReachable(QWidget *window);
// True for a box that blocks other windows while shown.
bool IsModalBox(const QWidget *box);

// Lets a frameless window be resized by pressing within `border` pixels of its edges, wherever a child
// widget lies there. The window's minimum and maximum sizes hold. Does nothing for a maximised window, nor
// for one whose "qvMaximised" property is true (it fills the work area by a maximise of its own).
void AllowEdgeResize(QWidget *window, int border = 4);

} // namespace qv
