// The terminate signals of a desktop session (logout, shutdown, a closed terminal, Ctrl+C) as a Qt signal on
// the UI thread, so the program can end a run the way Stop does instead of dying in the middle of it.
#pragma once

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace qv {

class TerminationSignals : public QObject {
  Q_OBJECT
public:
  // Watches SIGTERM, SIGHUP and SIGINT from now on; one watcher at a time.
  explicit TerminationSignals(QObject *parent = nullptr);
  // Gives the signals back to the handlers they had before.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals &) = delete;
  TerminationSignals &operator=(const TerminationSignals &) = delete;

  bool isWatching() const { return notifier_ != nullptr; }

signals:
  void received(int signal);

private:
  void ReadPipe();

  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3] = {}; // of SIGTERM, SIGHUP, SIGINT
};

} // namespace qv
