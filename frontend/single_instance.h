// One running copy per user: the first copy listens on a local socket named from "QV_Quirevane" and the
// user id; a later copy asks it to show and raise its window, then ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

namespace qv {

class SingleInstance : public QObject {
  Q_OBJECT
public:
  // The socket's full path: in the user's runtime folder when there is one, so no other user can take it.
  static QString ServerName();

  // True when another copy runs; that copy has then been asked to show itself.
  bool AskRunningCopy();
  // Starts listening (user-only access); `showRequested` runs on each later copy's request.
  bool Listen(std::function<void()> showRequested);

private:
  QLocalServer server_;
  std::function<void()> showRequested_;
};

} // namespace qv
