#include "file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace qv {

namespace {

constexpr std::size_t kSuffixLength = 6;
constexpr int kNameAttempts = 100;
constexpr const char *kAccessList = "system.posix_acl_access";

// Keeps errno across clean-up calls that may set it.
struct ErrnoKeeper {
  int saved = errno;
  ~ErrnoKeeper() { errno = saved; }
};

void CloseQuietly(int &fd) {
  if (fd >= 0) {
    const ErrnoKeeper keep;
    ::close(fd);
  }
  fd = -1;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The path of the file a descriptor holds, as the kernel found it; empty when it cannot be told.
std::string OpenedPath(int fd) {
  const std::string link = DescriptorPath(fd);
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length < 0)
      return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path.empty() || path[0] != '/' ? std::string() : path;
    }
    path.resize(path.size() * 2);
  }
}

// The path up to its last "/" (kept), and the name after it.
void SplitPath(const std::string &path, std::string &folder, std::string &name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// True where a bind mount (or any mount) sits on the file: a rename over it gives EBUSY.
bool IsMountPoint(int fd, const struct stat &info, const struct stat &folder) {
  if (info.st_dev != folder.st_dev)
    return true;
  struct statx extended {};
  return ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0 &&
         (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// A folder that takes new names but no rename over an old one. A sticky folder needs nothing of its own here:
// it refuses the rename only over another user's file, which a process that may not give a new file that
// user's owner writes in place anyway.
bool FolderIsAppendOnly(int folder) {
  struct statx extended {};
  return ::statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0 &&
         (extended.stx_attributes & STATX_ATTR_APPEND) != 0;
}

std::size_t NameLimit(int folder) {
  const long limit = ::fpathconf(folder, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// ".<name>." before the random suffix, the name cut (never inside a UTF-8 sequence) so that the whole fits the
// file system's name limit.
std::string TemporaryStem(int folder, const std::string &name) {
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
  return "." + kept + ".";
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

// Runs `attempt` with fresh ".<name>.XXXXXX" names until one is not taken.
template <typename Attempt> bool WithTemporaryName(int folder, const std::string &name, Attempt attempt) {
  const std::string stem = TemporaryStem(folder, name);
  std::string suffix;
  for (int i = 0; i < kNameAttempts; ++i) {
    if (!RandomSuffix(suffix))
      return false;
    if (attempt(stem + suffix))
      return true;
    if (errno != EEXIST)
      return false;
  }
  return false;
}

bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Create(const std::string &path, mode_t mode) {
  Abandon();
  if (path.empty() || path.back() == '/') {
    errno = EISDIR;
    return false;
  }
  // Opened as the kernel would for any writer (its permission and protected-link checks decide), and never
  // waiting for a pipe's reader.
  constexpr int kProbe = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int target = ::open(path.c_str(), kProbe);
  if (target < 0 && errno == ENOENT) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
      return CreateMissing(path, mode);
    // A link that names no file yet: the kernel makes the file it names, and the link stays.
    target = ::open(path.c_str(), kProbe | O_CREAT, mode);
    created_ = target >= 0;
  }
  struct stat info {};
  if (target < 0 || ::fstat(target, &info) != 0) {
    CloseQuietly(target);
    Abandon();
    return false;
  }
  createdDevice_ = info.st_dev;
  createdInode_ = info.st_ino;
  final_ = path;
  existed_ = true;
  if (FindFolder(target, info)) {
    if (CreateInFolder(&info, mode)) {
      CloseQuietly(target);
      return true;
    }
    // Only a refusal is left to the write in place; a file that cannot be made for want of room or
    // descriptors fails as it would have failed there.
    if (errno != EACCES && errno != EPERM && errno != EROFS) {
      CloseQuietly(target);
      Abandon();
      return false;
    }
  }
  return WriteInPlace(target, info);
}

bool FileReplacement::CreateMissing(const std::string &path, mode_t mode) {
  SplitPath(path, folderPath_, name_);
  final_ = path;
  folder_ = ::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ >= 0 && CreateInFolder(nullptr, mode))
    return true;
  Abandon();
  return false;
}

// The folder of the regular file `target` when a new file renamed over it would be what it is: its only name,
// no access list, no mount on it, and a folder that takes the rename.
bool FileReplacement::FindFolder(int target, const struct stat &info) {
  // An access list is not carried over to a new file.
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || ::fgetxattr(target, kAccessList, nullptr, 0) >= 0)
    return false;
  const std::string opened = OpenedPath(target);
  if (opened.empty())
    return false;
  SplitPath(opened, folderPath_, name_);
  final_ = opened;
  folder_ = ::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat folderInfo {}, named {};
  return folder_ >= 0 && ::fstat(folder_, &folderInfo) == 0 &&
         ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == info.st_dev &&
         named.st_ino == info.st_ino && !IsMountPoint(target, info, folderInfo) &&
         !FolderIsAppendOnly(folder_);
}

// The new file in folder_: unnamed where the file system has such files, so that nothing of it outlives the
// process before Commit. With `older`, it takes that file's owner, group and permission bits; EPERM where the
// process may not give it them.
bool FileReplacement::CreateInFolder(const struct stat *older, mode_t mode) {
  // An unnamed file is named through /proc; without it, the file is named from the start.
  if (::access("/proc/self/fd", X_OK) == 0) {
    file_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  } else {
    errno = EOPNOTSUPP;
  }
  unnamed_ = file_ >= 0;
  if (file_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    WithTemporaryName(folder_, name_, [&](const std::string &candidate) {
      file_ = ::openat(folder_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (file_ >= 0)
        temporary_ = candidate;
      return file_ >= 0;
    });
  }
  if (file_ < 0)
    return false;
  if (older == nullptr)
    return true;
  // A folder's default access list reaches a new file, which the older file (without a list) is not.
  const bool listed = ::fgetxattr(file_, kAccessList, nullptr, 0) >= 0;
  struct stat made {};
  const bool owned = !listed && ::fstat(file_, &made) == 0 &&
                     ((made.st_uid == older->st_uid && made.st_gid == older->st_gid) ||
                      ::fchown(file_, older->st_uid, older->st_gid) == 0);
  // The permission bits only: a page is no program, and a set-id bit on it would only be a hazard.
  if (owned && ::fchmod(file_, older->st_mode & 0777) == 0)
    return true;
  if (listed)
    errno = EPERM;
  const ErrnoKeeper keep;
  DiscardNewFile();
  return false;
}

// Written where it is, as opening it for writing would: a regular file truncated now.
bool FileReplacement::WriteInPlace(int target, const struct stat &info) {
  if ((S_ISREG(info.st_mode) && ::ftruncate(target, 0) != 0) || !ClearNonBlocking(target)) {
    CloseQuietly(target);
    Abandon();
    return false;
  }
  file_ = target;
  // The folder is kept only to remove a file made through a dangling link.
  if (!created_)
    CloseQuietly(folder_);
  return true;
}

std::FILE *FileReplacement::OpenStream(const char *mode) {
  int fd = -1;
  struct stat info {};
  if (file_ >= 0 && !streamed_ && ::fstat(file_, &info) == 0) {
    const bool reads = std::strchr(mode, 'r') != nullptr || std::strchr(mode, '+') != nullptr;
    if (!reads || (S_ISREG(info.st_mode) && (::fcntl(file_, F_GETFL) & O_ACCMODE) == O_RDWR)) {
      // Our own descriptor stays open: the unnamed file is named through it.
      fd = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
    } else if (S_ISREG(info.st_mode)) {
      // A file written in place, opened again for reading too.
      fd = ::open(DescriptorPath(file_).c_str(), O_RDWR | O_CLOEXEC);
    } else {
      // What is read back must be what was written: a device or pipe does not give it back.
      errno = ESPIPE;
    }
  }
  std::FILE *stream = fd >= 0 ? ::fdopen(fd, mode) : nullptr;
  if (stream == nullptr) {
    CloseQuietly(fd);
    Abandon();
    return nullptr;
  }
  streamed_ = true;
  return stream;
}

bool FileReplacement::CloseFile() {
  const bool closed = file_ < 0 || ::close(file_) == 0;
  file_ = -1;
  streamed_ = false;
  return closed;
}

bool FileReplacement::LinkAs(const std::string &name) {
  if (::linkat(AT_FDCWD, DescriptorPath(file_).c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return false;
  temporary_ = name;
  unnamed_ = false;
  return true;
}

// Where nothing had the final name, the file is linked there straight away; otherwise it gets a temporary
// name that the rename then puts over the older file.
bool FileReplacement::GiveName() {
  if (!existed_ && LinkAs(name_))
    return true;
  if (!existed_ && errno != EEXIST)
    return false;
  return WithTemporaryName(folder_, name_, [&](const std::string &candidate) { return LinkAs(candidate); });
}

bool FileReplacement::Commit() {
  if (!Pending())
    return CloseFile();
  bool placed = !unnamed_ || GiveName();
  placed = CloseFile() && placed;
  // A file linked straight to its final name has nothing left to rename.
  if (placed && !temporary_.empty() && temporary_ != name_)
    placed = ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0;
  if (!placed) {
    Abandon();
    return false;
  }
  temporary_.clear();
  created_ = false;
  CloseQuietly(folder_);
  return true;
}

void FileReplacement::DiscardNewFile() {
  CloseFile();
  unnamed_ = false;
  if (!temporary_.empty()) {
    const ErrnoKeeper keep;
    ::unlinkat(folder_, temporary_.c_str(), 0);
  }
  temporary_.clear();
}

void FileReplacement::Abandon() {
  const ErrnoKeeper keep;
  DiscardNewFile();
  // The file made through a dangling link goes again, unless something else has taken its name since.
  struct stat info {};
  if (created_ && folder_ >= 0 && ::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      info.st_dev == createdDevice_ && info.st_ino == createdInode_)
    ::unlinkat(folder_, name_.c_str(), 0);
  created_ = false;
  existed_ = false;
  CloseQuietly(folder_);
}

} // namespace qv
