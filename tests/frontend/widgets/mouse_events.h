// Mouse events delivered straight to a widget, through the application's and the widget's filters, as
// the window system would deliver them.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void SendMouse(QWidget *widget, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons held = Qt::NoButton) {
  const QPointF global = widget->mapToGlobal(QPointF(local));
  QMouseEvent event(type, QPointF(local), QPointF(local), global, button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget *w, QPoint at) { SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
inline void Release(QWidget *w, QPoint at) { SendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
inline void DragTo(QWidget *w, QPoint at) { SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
inline void Hover(QWidget *w, QPoint at) { SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
// Press, move with the button held, release: a drag as the user makes it.
inline void Drag(QWidget *w, QPoint from, QPoint to) {
  Press(w, from);
  DragTo(w, to);
  Release(w, to);
}
inline void Click(QWidget *w, QPoint at = QPoint(3, 3)) {
  Press(w, at);
  Release(w, at);
}
inline void DoubleClick(QWidget *w, QPoint at = QPoint(3, 3)) {
  Click(w, at);
  SendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Release(w, at);
}
