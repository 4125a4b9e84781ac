// A small gauge for the status bar: a flat bar filled to `progress` percent with the percentage written
// across it.
#pragma once

#include <QColor>
#include <QWidget>

class TCGauge : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int progress READ progress WRITE setProgress)
  Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
  Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)

public:
  explicit TCGauge(QWidget *parent = nullptr);

  int progress() const { return progress_; }
  // Values outside 0..100 are clamped; the gauge repaints at once.
  void setProgress(int value);
  QColor foreColor() const { return foreColor_; }
  void setForeColor(const QColor &color);
  QColor backColor() const { return backColor_; }
  void setBackColor(const QColor &color);

  QSize sizeHint() const override { return {170, 12}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int progress_ = 0;
  QColor foreColor_{0x2f, 0x6d, 0xb5};
  QColor backColor_{Qt::white};
};
