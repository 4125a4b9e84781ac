#include "tcgauge.h"

#include <QPainter>

#include <algorithm>

TCGauge::TCGauge(QWidget *parent) : QWidget(parent) {}

void TCGauge::setProgress(int value) {
  value = std::clamp(value, 0, 100);
  if (value == progress_)
    return;
  progress_ = value;
  repaint();
}

void TCGauge::setForeColor(const QColor &color) {
  foreColor_ = color;
  update();
}

void TCGauge::setBackColor(const QColor &color) {
  backColor_ = color;
  update();
}

void TCGauge::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  p.fillRect(rect(), backColor_);
  const QRect inside = rect().adjusted(1, 1, -1, -1);
  const int filled = inside.width() * progress_ / 100;
  const QRect bar(inside.left(), inside.top(), filled, inside.height());
  p.fillRect(bar, foreColor_);
  p.setPen(QColor(0x8f, 0xa6, 0xc4));
  p.drawRect(frame);

  QFont font = p.font();
  font.setPixelSize(std::max(8, height() - 2));
  p.setFont(font);
  const QString text = QString::number(progress_) + QLatin1Char('%');
  // The text changes colour where the bar lies under it, so it reads on both parts.
  p.setClipRect(bar);
  p.setPen(backColor_);
  p.drawText(inside, Qt::AlignCenter, text);
  p.setClipRect(QRect(inside.left() + filled, inside.top(), inside.width() - filled, inside.height()));
  p.setPen(foreColor_.darker(150));
  p.drawText(inside, Qt::AlignCenter, text);
}
