#include "frameless.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
    // The filter sees every event of the program; only its window's exposure matters.
    if (event->type() != QEvent::Expose || !window_)
      return false;
    QWindow *handle = window_->windowHandle();
    // The widget keeps the place asked for or reported last; the window's stale one is the one to mend.
    if (handle && watched == handle && handle->isExposed())
      Mend(handle, window_->pos());
    return false;
  }

private:
  static void Mend(QWindow *handle, QPoint place) {
    // Asking for the place the window already has costs no move and sets Qt's idea right.
    if (handle->position() != place)
      handle->setPosition(place);
  }

  QPointer<QWidget> window_;
};

// The window manager's functions of a window, as the Motif hints give them.
enum MotifFunction : uint32_t { kMotifResize = 2, kMotifMove = 4, kMotifClose = 32 };

void OfferOnlyMoveResizeClose(QWidget *box) {
  // Only the X11 platform has the hints; another may still answer for the interface, without a connection.
  auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t *c = x11 ? x11->connection() : nullptr;
  if (!c || QGuiApplication::platformName() != QLatin1String("xcb") || !box->windowHandle())
    return;
  static const char name[] = "_MOTIF_WM_HINTS";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &free);
  if (!atom)
    return;
  // Functions and decorations given; no decorations, as Qt writes them for a frameless window.
  const uint32_t hints[5] = {1 | 2, kMotifResize | kMotifMove | kMotifClose, 0, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(box->winId()), atom->atom, atom->atom,
                      32, 5, hints);
  xcb_flush(c);
}

class ModalKeeper : public QObject, public QAbstractNativeEventFilter {
public:
  explicit ModalKeeper(QWidget *box) : QObject(box), box_(box) {
    box->installEventFilter(this);
    qApp->installNativeEventFilter(this);
  }
  ~ModalKeeper() override { qApp->removeNativeEventFilter(this); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (!box_)
      return false;
    if (watched == box_ && event->type() == QEvent::Show && !event->spontaneous() && IsModalBox(box_)) {
      StandOverActiveWindow();
      // Qt writes a frameless window's hints with every function; written again here, before the window is
      // mapped. A framed box has Qt's own, which offer no minimise or maximise to a dialog.
      if (box_->windowFlags() & Qt::FramelessWindowHint)
        OfferOnlyMoveResizeClose(box_);
    }
    return false;
  }

  bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
    // A click on a window the box blocks, or its restore, never reaches Qt's widgets, but the window manager's
    // focus does.
    if (type == "xcb_generic_event_t" &&
        (static_cast<const xcb_generic_event_t *>(message)->response_type & 0x7f) == XCB_FOCUS_IN)
      QMetaObject::invokeMethod(this, [this] { BringBack(); }, Qt::QueuedConnection);
    return false;
  }

private:
  void StandOverActiveWindow() {
    QWindow *handle = box_->windowHandle();
    if (!handle || box_->parentWidget())
      return;
    QWidget *owner = QApplication::activeWindow();
    if (!owner || owner == box_)
      return;
    owner->winId(); // the owner's window exists, so its id can be named
    handle->setTransientParent(owner->windowHandle());
  }

  void BringBack() {
    if (!box_ || !IsModalBox(box_) || box_->isHidden())
      return;
    QWindow *handle = box_->windowHandle();
    if (!(box_->windowState() & Qt::WindowMinimized) && handle && handle->isExposed())
      return;
    box_->setWindowState(box_->windowState() & ~Qt::WindowMinimized);
    box_->raise();
    box_->activateWindow();
  }

  QPointer<QWidget> box_;
};

void KeepPositionTrue(QWidget *window) {
  if (window && !window->property("qvKeepPosition").toBool()) {
    window->setProperty("qvKeepPosition", true);
    new PositionKeeper(window);
  }
}

void KeepModalReachable(QWidget *box) {
  if (box && !box->property("qvModalKeeper").toBool()) {
    box->setProperty("qvModalKeeper", true);
    new ModalKeeper(box);
  }
}

} // namespace

bool IsModalBox(const QWidget *box) { return box && (box->isModal() || box->windowModality() != Qt::NonModal); }

void KeepPlacedAndReachable(QWidget *window) {
  KeepPositionTrue(window);
  KeepModalReachable(window);
}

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

void AllowEdgeResize(QWidget *window, int border) {
  // One resizer a window, however often this is asked.
  if (window && !window->property("qvEdgeResize").toBool()) {
    window->setProperty("qvEdgeResize", true);
    new EdgeResizer(window, border);
  }
}

} // namespace qv
