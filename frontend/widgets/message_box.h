// Every message box of the program goes through ShowMessageBox, so that tests can answer them without a
// window by installing an answerer.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace qv {

struct MessageRequest {
  QPointer<QWidget> owner;
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Receives the box instead of the user and returns the button "pressed".
using MessageAnswerer = std::function<QMessageBox::StandardButton(const MessageRequest &)>;

// Shows a modal message box owned by `owner` (none for a box of the application) and returns the button
// pressed; Escape or closing the box gives the escape button Qt picks (Cancel when offered).
QMessageBox::StandardButton ShowMessageBox(QWidget *owner, const QString &text, const QString &caption,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Installs an answerer for the boxes that follow (an empty one shows real boxes again); returns the one
// it replaces.
MessageAnswerer SetMessageAnswerer(MessageAnswerer answerer);

// Answers every box shown during its life, keeping them in `asked`; the previous answerer comes back after.
class ScopedMessageAnswerer {
public:
  explicit ScopedMessageAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
  explicit ScopedMessageAnswerer(MessageAnswerer answerer);
  ~ScopedMessageAnswerer();
  ScopedMessageAnswerer(const ScopedMessageAnswerer &) = delete;
  ScopedMessageAnswerer &operator=(const ScopedMessageAnswerer &) = delete;

  QList<MessageRequest> asked;

private:
  MessageAnswerer previous_;
};

} // namespace qv
