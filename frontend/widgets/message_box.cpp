#include "message_box.h"

#include <utility>

namespace qv {

namespace {
MessageAnswerer &Answerer() {
  static MessageAnswerer answerer;
  return answerer;
}
} // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget *owner, const QString &text, const QString &caption,
                                           QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  const MessageRequest request{owner, text, caption, icon, buttons};
  if (const MessageAnswerer &answerer = Answerer())
    return answerer(request);
  QMessageBox box(icon, caption, text, buttons, owner);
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
