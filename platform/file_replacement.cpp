#include "file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace qv {

namespace {

constexpr std::size_t kSuffixLength = 6;
constexpr int kNameAttempts = 100;

// The file a symbolic link names; any other path as it is (also a link that names nothing yet).
std::string ResolvedTarget(const std::string &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

std::size_t NameLimit(const std::string &folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// "<folder>/.<name>." before the random suffix, the name cut (never inside a UTF-8 sequence) so that the whole
// fits the file system's name limit.
std::string TemporaryStem(const std::string &folder, const std::string &name) {
  const std::size_t limit = NameLimit(folder);
  std::string kept = name;
  const std::size_t overhead = 2 + kSuffixLength;
  if (kept.size() + overhead > limit) {
    kept.resize(limit > overhead ? limit - overhead : 0);
    while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80)
      kept.pop_back();
    if (!kept.empty() && static_cast<unsigned char>(kept.back()) >= 0xC0)
      kept.pop_back();
  }
  return (folder == "/" ? folder : folder + "/") + "." + kept + ".";
}

bool RandomSuffix(std::string &suffix) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kSuffixLength];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    return false;
  suffix.clear();
  for (unsigned char b : bytes)
    suffix.push_back(kLetters[b % (sizeof kLetters - 1)]);
  return true;
}

} // namespace

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Create(const std::string &path, mode_t mode) {
  Abandon();
  if (path.empty() || path.back() == '/') {
    errno = EISDIR;
    return false;
  }
  final_ = ResolvedTarget(path);
  struct stat info {};
  if (::stat(final_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      fd_ = ::open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      return fd_ >= 0;
    }
    // The rename would replace a file that the user may not write; refuse it as opening it would be.
    if (::faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0)
      return false;
  }
  const std::size_t slash = final_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : final_.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? final_ : final_.substr(slash + 1);
  const std::string base = TemporaryStem(folder, name);
  std::string suffix;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!RandomSuffix(suffix))
      return false;
    const std::string candidate = base + suffix;
    fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      temporary_ = candidate;
      return true;
    }
    if (errno != EEXIST)
      return false;
  }
  return false;
}

std::FILE *FileReplacement::OpenStream(const char *mode) {
  std::FILE *stream = fd_ >= 0 ? ::fdopen(fd_, mode) : nullptr;
  if (stream == nullptr) {
    Abandon();
    return nullptr;
  }
  fd_ = -1;
  return stream;
}

bool FileReplacement::CloseDescriptor() {
  const bool closed = fd_ < 0 || ::close(fd_) == 0;
  fd_ = -1;
  return closed;
}

bool FileReplacement::Commit() {
  const bool closed = CloseDescriptor();
  if (temporary_.empty())
    return closed;
  if (closed && ::rename(temporary_.c_str(), final_.c_str()) == 0) {
    temporary_.clear();
    return true;
  }
  Abandon();
  return false;
}

void FileReplacement::Abandon() {
  CloseDescriptor();
  if (!temporary_.empty()) {
    const int saved = errno;
    ::unlink(temporary_.c_str());
    errno = saved;
  }
  temporary_.clear();
}

} // namespace qv
