#include "message_box.h"

#include "frameless.h"
#include "interface_effect.h"

#include <QShowEvent>

#include <utility>

namespace qv {

namespace {
MessageAnswerer &Answerer() {
  static MessageAnswerer answerer;
  return answerer;
}
// Qt's own placement guesses a frame from the program's other windows, which have none, and lands the box
// 10 pixels left of and 40 above the owner's centre; the box takes its size only as it is shown.
class CentredMessageBox : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  void showEvent(QShowEvent *event) override {
    QMessageBox::showEvent(event);
    if (!event->spontaneous())
      InterFaceEffect::PlaceOverOwner(this);
  }
};

} // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget *owner, const QString &text, const QString &caption,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  const MessageRequest request{owner, text, caption, icon, buttons};
  if (const MessageAnswerer &answerer = Answerer())
    return answerer(request);
  CentredMessageBox box(icon, caption, text, buttons, owner);
  qv::KeepPlacedAndReachable(&box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

MessageAnswerer SetMessageAnswerer(MessageAnswerer answerer) { return std::exchange(Answerer(), std::move(answerer)); }

ScopedMessageAnswerer::ScopedMessageAnswerer(QMessageBox::StandardButton answer)
    : ScopedMessageAnswerer(MessageAnswerer([answer](const MessageRequest &) { return answer; })) {}

ScopedMessageAnswerer::ScopedMessageAnswerer(MessageAnswerer answerer) {
  previous_ = SetMessageAnswerer([this, inner = std::move(answerer)](const MessageRequest &request) {
    asked.append(request);
    return inner(request);
  });
}

ScopedMessageAnswerer::~ScopedMessageAnswerer() { SetMessageAnswerer(std::move(previous_)); }

} // namespace qv
