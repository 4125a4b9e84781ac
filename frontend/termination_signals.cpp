#include "termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace qv {

namespace {

constexpr int kWatched[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> writeEnd{-1};

// Only what is async-signal-safe: the signal's number goes down the pipe, the UI thread does the rest.
extern "C" void WriteSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  const int fd = writeEnd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(fd, &number, 1); // a full pipe holds enough already
  }
  errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
  if (writeEnd.load() >= 0 || pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
  writeEnd.store(pipe_[1]);
  struct sigaction action = {};
  action.sa_handler = WriteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART; // the engine's and Qt's blocking calls go on undisturbed
  for (std::size_t i = 0; i < std::size(kWatched); ++i)
    sigaction(kWatched[i], &action, &previous_[i]);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_)
    return;
  for (std::size_t i = 0; i < std::size(kWatched); ++i)
    sigaction(kWatched[i], &previous_[i], nullptr);
  writeEnd.store(-1);
  notifier_.reset();
  close(pipe_[0]);
  close(pipe_[1]);
}

void TerminationSignals::ReadPipe() {
  unsigned char numbers[16];
  ssize_t count;
  while ((count = read(pipe_[0], numbers, sizeof numbers)) > 0)
    for (ssize_t i = 0; i < count; ++i)
      emit received(numbers[i]);
}

} // namespace qv
