// Helpers for windows drawn without the system's caption and frame: moving them by a title bar of our
// own and resizing them from their edges. Both use the window system's own move and resize when the
// platform offers them, and follow the mouse by hand otherwise.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace qv {

// Moves a window by a title bar of our own. The bar's press arms it; the window moves once the mouse,
// still pressed, leaves the drag distance (so a double click on the bar stays a double click), and the
// release ends it. The bar's owner forwards its mouse events here.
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

// Lets a frameless window be resized by pressing within `border` pixels of its edges, wherever a child
// widget lies there. The window's minimum and maximum sizes hold. Does nothing for a maximised window, nor
// for one whose "qvMaximised" property is true (it fills the work area by a maximise of its own).
void AllowEdgeResize(QWidget *window, int border = 4);

} // namespace qv
