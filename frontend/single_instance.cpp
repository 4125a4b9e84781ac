#include "single_instance.h"

#include <QDir>
#include <QLocalSocket>

#include <unistd.h>

namespace qv {
namespace {

constexpr int kWaitMs = 1000;
const QByteArray kShowRequest = "show\n";

} // namespace

QString SingleInstance::ServerName() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QDir::tempPath();
  return folder + QStringLiteral("/QV_Quirevane-%1").arg(::getuid());
}

bool SingleInstance::AskRunningCopy() {
  QLocalSocket socket;
  socket.connectToServer(ServerName());
  if (!socket.waitForConnected(kWaitMs))
    return false;
  socket.write(kShowRequest);
  socket.waitForBytesWritten(kWaitMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::Listen(std::function<void()> showRequested) {
  showRequested_ = std::move(showRequested);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(ServerName())) {
    // Nobody answered AskRunningCopy, so the socket is left over from a copy that ended abnormally.
    QLocalServer::removeServer(ServerName());
    if (!server_.listen(ServerName()))
      return false;
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->readAll().contains("show") && showRequested_)
          showRequested_();
      });
    }
  });
  return true;
}

} // namespace qv
