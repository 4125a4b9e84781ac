// A program folder of a test's own: both libraries and the data files copied from the built program, so
// that the main window binds the real engine without touching the build.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// False when a file could not be copied.
inline bool CopyProgramFolder(const QString &folder) {
  const QString built = QV_PROGRAM_DIR;
  QDir().mkpath(folder + "/res");
  for (const char *name : {"libqvengine.so", "libqvfolders.so"})
    if (!QFile::copy(built + "/" + name, folder + "/" + name))
      return false;
  for (int i = 1; i <= 10; ++i) {
    const QString data = QStringLiteral("/res/qvres%1.dat").arg(i, 2, 10, QChar('0'));
    if (!QFile::copy(built + data, folder + data))
      return false;
  }
  return true;
}
