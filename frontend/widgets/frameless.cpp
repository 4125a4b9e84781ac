#include "frameless.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qv {

namespace {

class EdgeResizer : public QObject {
public:
  EdgeResizer(QWidget *window, int border) : QObject(window), window_(window), border_(border) {
    window->setMouseTracking(true);
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::Enter)
      return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !window_ || widget->window() != window_)
      return false;
    // Widgets that do not track the mouse report only their entry; the resize cursor must not linger there.
    if (type == QEvent::Enter) {
      if (!resizing_)
        ShowCursorFor(EdgesAt(QCursor::pos()));
      return false;
    }
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF global = mouse->globalPosition();

    if (resizing_) {
      if (type == QEvent::MouseMove)
        ResizeTo(global.toPoint());
      else if (type == QEvent::MouseButtonRelease)
        resizing_ = false;
      return true;
    }
    const Qt::Edges edges = EdgesAt(global.toPoint());
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
      ShowCursorFor(edges);
      return false;
    }
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || !edges)
      return false;
    if (window_->windowHandle() && window_->windowHandle()->startSystemResize(edges))
      return true;
    resizing_ = true;
    edges_ = edges;
    press_ = global.toPoint();
    start_ = window_->geometry();
    return true;
  }

private:
  Qt::Edges EdgesAt(QPoint global) const {
    // A window that fills the work area by its own maximise (the "qvMaximised" property) counts as maximised.
    if (window_->isMaximized() || window_->isFullScreen() || window_->property("qvMaximised").toBool())
      return {};
    const QRect g = window_->geometry();
    if (!g.adjusted(-1, -1, 1, 1).contains(global))
      return {};
    Qt::Edges edges;
    if (global.x() < g.left() + border_)
      edges |= Qt::LeftEdge;
    if (global.x() > g.right() - border_)
      edges |= Qt::RightEdge;
    if (global.y() < g.top() + border_)
      edges |= Qt::TopEdge;
    if (global.y() > g.bottom() - border_)
      edges |= Qt::BottomEdge;
    return edges;
  }

  void ShowCursorFor(Qt::Edges edges) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
      shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
      shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
      shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
      shape = Qt::SizeVerCursor;
    if (edges) {
      window_->setCursor(shape);
      cursorSet_ = true;
    } else if (cursorSet_) {
      window_->unsetCursor();
      cursorSet_ = false;
    }
  }

  void ResizeTo(QPoint global) {
    const QPoint d = global - press_;
    const QSize least = window_->minimumSize().expandedTo(QSize(2 * border_ + 1, 2 * border_ + 1));
    const QSize most = window_->maximumSize();
    QRect g = start_;
    if (edges_ & Qt::LeftEdge)
      g.setLeft(std::clamp(start_.left() + d.x(), start_.right() + 1 - most.width(),
                           start_.right() + 1 - least.width()));
    if (edges_ & Qt::RightEdge)
      g.setRight(std::clamp(start_.right() + d.x(), start_.left() - 1 + least.width(),
                            start_.left() - 1 + std::min(most.width(), QWIDGETSIZE_MAX / 2)));
    if (edges_ & Qt::TopEdge)
      g.setTop(std::clamp(start_.top() + d.y(), start_.bottom() + 1 - most.height(),
                          start_.bottom() + 1 - least.height()));
    if (edges_ & Qt::BottomEdge)
      g.setBottom(std::clamp(start_.bottom() + d.y(), start_.top() - 1 + least.height(),
                             start_.top() - 1 + std::min(most.height(), QWIDGETSIZE_MAX / 2)));
    window_->setGeometry(g);
  }

  QPointer<QWidget> window_;
  int border_;
  bool resizing_ = false;
  bool cursorSet_ = false;
  Qt::Edges edges_;
  QPoint press_;
  QRect start_;
};

class PositionKeeper : public QObject {
public:
  explicit PositionKeeper(QWidget *window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (!window_)
      return false;
    QWindow *handle = window_->windowHandle();
    if (!handle)
      return false;
    if (event->type() == QEvent::Expose && watched == handle && handle->isExposed()) {
      // The widget keeps the place asked for or reported last; the window's stale one is the one to mend.
      Mend(handle, window_->pos());
    } else if (event->type() == QEvent::MouseButtonPress && event->spontaneous() && watched->isWidgetType() &&
               static_cast<QWidget *>(watched)->window() == window_ && !window_->isMaximized()) {
      // The pointer's screen position and its place in the window both come from the window system.
      const auto *mouse = static_cast<QMouseEvent *>(event);
      Mend(handle, (mouse->globalPosition() - mouse->scenePosition()).toPoint());
    }
    return false;
  }

private:
  static void Mend(QWindow *handle, QPoint truth) {
    // Asking for the place the window already has costs no move and sets Qt's idea right.
    if (handle->position() != truth)
      handle->setPosition(truth);
  }

  QPointer<QWidget> window_;
};

} // namespace

void WindowMover::Press(QWidget *window, QPointF globalPress) {
  window_ = window;
  press_ = globalPress;
  start_ = window ? window->pos() : QPoint();
  moving_ = false;
}

bool WindowMover::Move(QPointF global) {
  if (!window_)
    return false;
  if (!moving_) {
    if ((global - press_).manhattanLength() < QApplication::startDragDistance())
      return false;
    moving_ = true;
  }
  window_->move(start_ + (global - press_).toPoint());
  return true;
}

void WindowMover::Release() {
  window_ = nullptr;
  moving_ = false;
}

void KeepPositionTrue(QWidget *window) {
  if (window && !window->property("qvKeepPosition").toBool()) {
    window->setProperty("qvKeepPosition", true);
    new PositionKeeper(window);
  }
}

void AllowEdgeResize(QWidget *window, int border) {
  // One resizer a window, however often this is asked.
  if (window && !window->property("qvEdgeResize").toBool()) {
    window->setProperty("qvEdgeResize", true);
    new EdgeResizer(window, border);
  }
}

} // namespace qv
