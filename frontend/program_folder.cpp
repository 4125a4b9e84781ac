/*
 * Supplies the program and home folders with a trailing "/", preferring a stored override to the
 * executable's folder.
 */
#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>

namespace qv {
namespace {

std::string &Override() {
  static std::string folder;
  return folder;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

} // namespace

std::string ProgramFolder() {
  if (!Override().empty())
    return Override();
  return WithSlash(QCoreApplication::applicationDirPath().toStdString());
}

// Empty text skips WithSlash, which would turn it into "/" and leave an override in force.
void SetProgramFolder(const std::string &folder) { Override() = folder.empty() ? folder : WithSlash(folder); }

std::string HomeFolder() { return WithSlash(QDir::homePath().toStdString()); }

} // namespace qv
