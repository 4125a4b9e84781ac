// A slider that also shows a highlighted selection span, as the settings dialog's zoom and quality bars do:
// their change handlers move the span's end with the thumb.
#pragma once

#include <QSlider>

namespace qv {

class TrackBar : public QSlider {
  Q_OBJECT
public:
  explicit TrackBar(QWidget *parent = nullptr);

  int SelStart() const { return selStart_; }
  int SelEnd() const { return selEnd_; }
  void SetSelStart(int value);
  void SetSelEnd(int value);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int selStart_ = 0;
  int selEnd_ = 0;
};

} // namespace qv
