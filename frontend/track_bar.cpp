#include "track_bar.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace qv {

TrackBar::TrackBar(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

void TrackBar::SetSelStart(int value) {
  selStart_ = value;
  update();
}

void TrackBar::SetSelEnd(int value) {
  selEnd_ = value;
  update();
}

void TrackBar::paintEvent(QPaintEvent *event) {
  QSlider::paintEvent(event);
  const int from = std::max(selStart_, minimum());
  const int to = std::min(selEnd_, maximum());
  if (to <= from || maximum() <= minimum())
    return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  const int span = groove.width() - handle.width();
  auto xOf = [&](int v) {
    return groove.left() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), v, span, option.upsideDown);
  };
  QPainter painter(this);
  QColor fill = palette().color(isEnabled() ? QPalette::Highlight : QPalette::Mid);
  fill.setAlpha(110);
  const int y = groove.center().y();
  painter.fillRect(QRect(QPoint(xOf(from), y - 2), QPoint(xOf(to), y + 1)), fill);
}

} // namespace qv
