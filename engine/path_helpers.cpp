#include "path_helpers.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace qv {

std::string FullPath(const std::string &path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error)
    return path;
  return full.lexically_normal().string();
}

bool FileExists(const char *path) {
  if (!path)
    return false;
  const std::string full = FullPath(path);
  // Non-blocking, so that a named pipe in the list cannot hang the open waiting for a writer.
  const int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  // On Linux a folder opens for reading too; it is still no document.
  struct stat info {};
  const bool isFile = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  return isFile;
}

bool FolderExists(const char *path) {
  if (!path)
    return false;
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void CreateAllFolders(const char *path) {
  if (!path)
    return;
  const std::string text = path;
  for (std::size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
    if (slash == 0)
      continue; // the root
    mkdir(text.substr(0, slash).c_str(), 0777);
  }
}

std::size_t FileNameLimit(const std::string &folder) {
  // The folder may not be made yet: its parent, or one further up, is on the same file system as a rule.
  for (std::filesystem::path level(folder); !level.empty(); level = level.parent_path()) {
    const long limit = pathconf(level.c_str(), _PC_NAME_MAX);
    if (limit > 0)
      return static_cast<std::size_t>(limit);
    if (level == level.parent_path())
      break;
  }
  return NAME_MAX;
}

const char *ExtensionOfKind(int32_t kind) {
  static const char *const extensions[] = {"bmp", "bmp", "emf", "wmf", "jpg", "png", "gif", "tif", "pcx"};
  if (kind < 1 || kind > 8)
    return "bmp";
  return extensions[kind];
}

} // namespace qv
