// A replacement file is made beside its target, reaches the target's name only when it is committed, and
// leaves the older file what it was: its mode, owner, other names and links. Where a rename cannot keep that,
// the file is written in place.
#include "file_replacement.h"
#include "write_all.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace {
// A file system without unnamed files, stood in for by refusing O_TMPFILE with this error; 0 lets it through.
std::atomic<int> unnamedRefusal{0};
// Where the open file is said to be, when set: a file moved between its open and the look at its path.
const char *movedTo = nullptr;
} // namespace

extern "C" ssize_t readlink(const char *path, char *buffer, size_t size) noexcept {
  if (movedTo != nullptr && std::strncmp(path, "/proc/self/fd/", 14) == 0) {
    const size_t length = std::min(std::strlen(movedTo), size);
    std::memcpy(buffer, movedTo, length);
    return static_cast<ssize_t>(length);
  }
  using ReadLink = ssize_t (*)(const char *, char *, size_t);
  static const auto next = reinterpret_cast<ReadLink>(::dlsym(RTLD_NEXT, "readlink"));
  return next(path, buffer, size);
}

// Every other open goes on to the C library.
extern "C" int openat(int folder, const char *path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && unnamedRefusal != 0) {
    errno = unnamedRefusal;
    return -1;
  }
  using OpenAt = int (*)(int, const char *, int, ...);
  static const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  return next(folder, path, flags, mode);
}

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;
constexpr const char *kNeedsRoot = "needs root, to own files as another user and to run as one";

struct NoUnnamedFiles {
  explicit NoUnnamedFiles(int error) { unnamedRefusal = error; }
  ~NoUnnamedFiles() { unnamedRefusal = 0; }
};

// The two ways a new file is made: unnamed, and named where the file system has no unnamed files.
const int kRefusals[] = {0, EOPNOTSUPP};
std::string KindName(int refusal) { return refusal == 0 ? "unnamed new file" : "named new file"; }

class FileReplacementTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/qv_replace_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Put(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
  static struct stat Info(const std::string &path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
  }
  std::vector<std::string> Names(const std::string &below = {}) const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder_ + below))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool WriteAndCommit(qv::FileReplacement &file, const std::string &bytes) {
    return qv::WriteAll(file.Descriptor(), bytes.data(), bytes.size()) && file.Commit();
  }
  // Runs `step` in a child process, as another user when `otherUser`; its exit code: 0 when it returned true,
  // 1 when false, 2 when the user could not be changed, 3 when it did not end within seconds.
  static int InChild(const std::function<bool()> &step, bool otherUser = false) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(10);
      if (otherUser && (::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0))
        ::_exit(2);
      ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
      return -1;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
      return 3;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs `step` for each way a new file is made, over an older file "p.tif" and where there is none; what it
  // leaves at the target is removed after it.
  void ForEachKindAndTarget(const std::function<void(int refusal, bool existed, const std::string &target)> &step) {
    const std::string target = folder_ + "/p.tif";
    for (const int refusal : kRefusals) {
      const NoUnnamedFiles kind(refusal);
      for (const bool existed : {true, false}) {
        SCOPED_TRACE(KindName(refusal) + (existed ? ", over an older file" : ", no file before"));
        if (existed)
          Put(target, "older");
        step(refusal, existed, target);
        fs::remove_all(target);
      }
    }
  }
  // Lets other users reach the test's folder.
  void OpenToOthers() const { fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add); }

  std::string folder_;
};

// Names up to the file system's limit, in one-byte and three-byte characters: the temporary name of a named
// new file is shortened to fit (never inside a character), shows what it stands for, and the target gets its
// full name. Each error that tells a file system has no unnamed files leads there.
TEST_F(FileReplacementTest, TemporaryNameFitsBesideAnyTargetName) {
  const std::string character = "\xE6\x96\x87"; // three bytes
  std::string cjkName;
  while (cjkName.size() + character.size() <= 255)
    cjkName += character;
  const int refusals[] = {EOPNOTSUPP, EISDIR, EINVAL};
  int n = 0;
  for (const std::string &name : {std::string("p.tif"), std::string(247, 'a'), std::string(255, 'b'), cjkName}) {
    for (const int refusal : refusals) {
      SCOPED_TRACE(std::to_string(name.size()) + " bytes, " + std::strerror(refusal));
      const NoUnnamedFiles named(refusal);
      const std::string target = folder_ + "/" + name;
      Put(target, "older");
      qv::FileReplacement file;
      ASSERT_TRUE(file.Create(target, 0644)) << std::strerror(errno);
      const std::string temporary = fs::path(file.TemporaryPath()).filename().string();
      ASSERT_LE(temporary.size(), 255u);
      ASSERT_GT(temporary.size(), 8u);
      // ".<name, perhaps cut>.XXXXXX"
      const std::string kept = temporary.substr(1, temporary.size() - 8);
      EXPECT_EQ(temporary[0], '.');
      EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
      EXPECT_GE(kept.size(), std::min<size_t>(name.size(), 245)) << "cut more than needed";
      if (kept.size() < name.size()) {
        EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
      }
      EXPECT_EQ(Names(), (std::vector<std::string>{temporary, name}));
      EXPECT_EQ(Contents(target), "older");
      ASSERT_TRUE(WriteAndCommit(file, "newer" + std::to_string(++n)));
      EXPECT_EQ(Contents(target), "newer" + std::to_string(n));
      EXPECT_EQ(Names(), std::vector<std::string>{name});
      fs::remove(target);
    }
  }
}

// Until it is committed nothing reaches the target: abandoning, or dropping the object, leaves the older file
// alone (or no file, where there was none) and nothing beside it.
TEST_F(FileReplacementTest, UncommittedFileLeavesTheTarget) {
  for (const int refusal : kRefusals) {
    SCOPED_TRACE(KindName(refusal));
    const NoUnnamedFiles kind(refusal);
    const std::string target = folder_ + "/p.tif";
    const std::string missing = folder_ + "/new.tif";
    Put(target, "older");
    {
      qv::FileReplacement file;
      for (const std::string &path : {target, missing}) {
        ASSERT_TRUE(file.Create(path, 0644));
        EXPECT_TRUE(file.Pending());
        ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
        file.Abandon();
        EXPECT_FALSE(file.Pending());
        EXPECT_EQ(Names(), std::vector<std::string>{"p.tif"});
      }
      ASSERT_TRUE(file.Create(target, 0644));
      ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
    }
    EXPECT_EQ(Contents(target), "older");
    EXPECT_EQ(Names(), std::vector<std::string>{"p.tif"});
  }
}

// A writer killed before its file is whole leaves nothing of it: not beside an older file, not where there
// was none.
TEST_F(FileReplacementTest, KilledWriterLeavesNothing) {
  const std::string target = folder_ + "/p.tif";
  Put(target, "older");
  for (const std::string &path : {target, folder_ + "/new.tif"}) {
    SCOPED_TRACE(path);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      qv::FileReplacement file;
      const std::vector<char> page(1 << 20, 'x');
      if (!file.Create(path, 0666) || !qv::WriteAll(file.Descriptor(), page.data(), page.size()))
        ::_exit(1);
      (void)!::write(ready[1], "w", 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char written = 0;
    EXPECT_EQ(::read(ready[0], &written, 1), 1) << "the child could not write its file";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(Names(), std::vector<std::string>{"p.tif"});
    EXPECT_EQ(Contents(target), "older");
  }
}

// What the older file is, after it was replaced or written in place; and what an abandoned file leaves of it.
TEST_F(FileReplacementTest, OlderFileKeepsWhatItIs) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const bool root = ::geteuid() == 0;
  struct Case {
    std::string what;
    std::function<void(const std::string &folder)> prepare; // makes the older file "p.tif" (or not)
    std::string written = "p.tif";                          // the file that gets the new bytes
    std::vector<std::string> names = {"p.tif"};             // in the folder at the end
    bool inPlace = false;
    mode_t mode = 0;                                        // the file's permission bits at the end
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    std::optional<std::string> abandoned = "older file";    // the written file after an abandoned try (what
                                                            // was written, in place)
  };
  const auto older = [](mode_t mode) {
    return [mode](const std::string &folder) {
      Put(folder + "/p.tif", "older file");
      fs::permissions(folder + "/p.tif", static_cast<fs::perms>(mode));
    };
  };
  std::vector<Case> cases = {
      {.what = "a file for its user only", .prepare = older(0600), .mode = 0600},
      {.what = "a file its group may write", .prepare = older(0664), .mode = 0664},
      {.what = "no file yet", .prepare = [](const std::string &) {}, .mode = 0666 & ~mask,
       .abandoned = std::nullopt},
      {.what = "a file with a second name",
       .prepare =
           [&](const std::string &folder) {
             older(0640)(folder);
             fs::create_hard_link(folder + "/p.tif", folder + "/other.tif");
           },
       .written = "other.tif", .names = {"other.tif", "p.tif"}, .inPlace = true, .mode = 0640, .abandoned = "newer"},
      {.what = "a link to a file",
       .prepare =
           [&](const std::string &folder) {
             Put(folder + "/real.tif", "older file");
             fs::permissions(folder + "/real.tif", static_cast<fs::perms>(0604));
             fs::create_symlink("real.tif", folder + "/p.tif");
           },
       .written = "real.tif", .names = {"p.tif", "real.tif"}, .mode = 0604},
      {.what = "a link that names no file yet",
       .prepare = [](const std::string &folder) { fs::create_symlink("real.tif", folder + "/p.tif"); },
       .written = "real.tif", .names = {"p.tif", "real.tif"}, .mode = 0666 & ~mask, .abandoned = std::nullopt},
  };
  // user::rw- user:65534:rw- group::r-- mask::rw- other::r--
  static const uint32_t acl[] = {2,          0x00060001, 0xffffffff, 0x00060002, kOtherUser, 0x00040004,
                                 0xffffffff, 0x00060010, 0xffffffff, 0x00040020, 0xffffffff};
  const auto setAcl = [](const std::string &path) {
    return ::setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
  };
  Put(folder_ + "/probe", "");
  const bool acls = setAcl(folder_ + "/probe");
  fs::remove(folder_ + "/probe");
  if (acls) {
    cases.push_back({.what = "a file with an access list",
                     .prepare =
                         [&](const std::string &folder) {
                           older(0664)(folder);
                           ASSERT_TRUE(setAcl(folder + "/p.tif"));
                         },
                     .inPlace = true, .mode = 0664, .abandoned = "newer"});
    cases.push_back({.what = "a file without an access list in a folder with a default list",
                     .prepare =
                         [&](const std::string &folder) {
                           older(0664)(folder);
                           ASSERT_EQ(::setxattr(folder.c_str(), "system.posix_acl_default", acl, sizeof acl, 0), 0);
                         },
                     .inPlace = true, .mode = 0664, .abandoned = "newer"});
  }
  if (root) {
    cases.push_back({.what = "another user's file",
                     .prepare =
                         [&](const std::string &folder) {
                           older(0664)(folder);
                           ASSERT_EQ(::chown((folder + "/p.tif").c_str(), kOtherUser, kOtherUser), 0);
                         },
                     .mode = 0664, .owner = kOtherUser, .group = kOtherUser});
  }
  for (const int refusal : kRefusals) {
    const NoUnnamedFiles kind(refusal);
    for (size_t n = 0; n < cases.size(); ++n) {
      const Case &c = cases[n];
      SCOPED_TRACE(c.what + ", " + KindName(refusal));
      const std::string folder = folder_ + "/" + std::to_string(refusal) + "-" + std::to_string(n);
      fs::create_directory(folder);
      c.prepare(folder);
      const std::string target = folder + "/p.tif";
      const std::string written = folder + "/" + c.written;
      qv::FileReplacement file;
      ASSERT_TRUE(file.Create(target, 0666)) << std::strerror(errno);
      ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
      file.Abandon();
      if (c.abandoned) {
        EXPECT_EQ(Contents(written), *c.abandoned);
      } else {
        EXPECT_FALSE(fs::exists(written)) << "a file that was not there before stays away";
      }
      const ino_t before = fs::exists(written) ? Info(written).st_ino : 0;
      ASSERT_TRUE(file.Create(target, 0666)) << std::strerror(errno);
      EXPECT_EQ(file.Pending(), !c.inPlace);
      ASSERT_TRUE(WriteAndCommit(file, "newer"));
      EXPECT_EQ(Contents(written), "newer");
      const struct stat info = Info(written);
      EXPECT_EQ(info.st_ino == before, c.inPlace) << "written in place";
      EXPECT_EQ(info.st_mode & 07777, c.mode);
      EXPECT_EQ(info.st_uid, c.owner);
      EXPECT_EQ(info.st_gid, c.group);
      EXPECT_EQ(Names("/" + fs::path(folder).filename().string()), c.names);
      if (c.written != "p.tif") {
        EXPECT_TRUE(fs::is_symlink(target) || fs::equivalent(target, written));
      }
    }
  }
  if (!root)
    GTEST_SKIP() << "another user's file: " << kNeedsRoot;
  if (!acls)
    GTEST_SKIP() << "no access lists on this file system";
}

// A file with a mount on it (a bind-mounted file) cannot be renamed over: it is written in place.
TEST_F(FileReplacementTest, BindMountedFileIsWrittenInPlace) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to mount";
  const std::string target = folder_ + "/p.tif", source = folder_ + "/source.tif";
  Put(target, "older file");
  Put(source, "mounted");
  const int result = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(2);
    qv::FileReplacement file;
    return file.Create(target, 0666) && WriteAndCommit(file, "newer");
  });
  if (result == 2)
    GTEST_SKIP() << "no bind mount can be made here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Contents(source), "newer");
  EXPECT_EQ(Contents(target), "older file");
}

// Where the path the kernel gives for the open file names another file by then, the new file does not go
// there: the file opened is written in place.
TEST_F(FileReplacementTest, FileMovedWhileOpenedIsWrittenInPlace) {
  const std::string target = folder_ + "/p.tif";
  const std::string other = folder_ + "/other";
  fs::create_directory(other);
  Put(target, "older file");
  Put(other + "/p.tif", "someone else's");
  const std::string told = other + "/p.tif";
  movedTo = told.c_str();
  qv::FileReplacement file;
  const bool created = file.Create(target, 0666);
  movedTo = nullptr;
  ASSERT_TRUE(created);
  ASSERT_TRUE(WriteAndCommit(file, "newer"));
  EXPECT_EQ(Contents(target), "newer");
  EXPECT_EQ(Contents(other + "/p.tif"), "someone else's");
  EXPECT_EQ(Names("/other"), std::vector<std::string>{"p.tif"});
}

// Without /proc an unnamed file could not be given its name: a named one is made instead, and an older file
// found through a link is written in place.
TEST_F(FileReplacementTest, WithoutProcTheNewFileIsNamed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to take /proc away";
  Put(folder_ + "/real.tif", "older file");
  fs::create_symlink("real.tif", folder_ + "/link.tif");
  const int result = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::umount2("/proc", MNT_DETACH) != 0)
      ::_exit(2);
    qv::FileReplacement made, linked;
    return made.Create(folder_ + "/new.tif", 0666) && !made.TemporaryPath().empty() &&
           WriteAndCommit(made, "newer") && linked.Create(folder_ + "/link.tif", 0666) && !linked.Pending() &&
           WriteAndCommit(linked, "newer");
  });
  if (result == 2)
    GTEST_SKIP() << "/proc cannot be taken away here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Contents(folder_ + "/new.tif"), "newer");
  EXPECT_EQ(Contents(folder_ + "/real.tif"), "newer");
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.tif", "new.tif", "real.tif"}));
}

// A folder where files may be added but none replaced (append-only): the file is written in place.
TEST_F(FileReplacementTest, AppendOnlyFolderIsWrittenInPlace) {
  const std::string folder = folder_ + "/kept";
  fs::create_directory(folder);
  Put(folder + "/p.tif", "older file");
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(handle, 0);
  int flags = 0;
  const bool read = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= FS_APPEND_FL;
  if (!read || ::ioctl(handle, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(handle);
    GTEST_SKIP() << "no append-only folder can be made here (needs root and a file system that has them)";
  }
  qv::FileReplacement file;
  const bool created = file.Create(folder + "/p.tif", 0666);
  EXPECT_TRUE(created && WriteAndCommit(file, "newer"));
  flags &= ~FS_APPEND_FL;
  EXPECT_EQ(::ioctl(handle, FS_IOC_SETFLAGS, &flags), 0);
  ::close(handle);
  EXPECT_EQ(Contents(folder + "/p.tif"), "newer");
  EXPECT_EQ(Names("/kept"), std::vector<std::string>{"p.tif"});
}

// Files and folders prepared by root for another user: what that user may write is written, in place where
// the new file could not be what the older one is; what it may not write is refused before anything is made.
TEST_F(FileReplacementTest, AnotherUsersFilesAndFolders) {
  struct Case {
    std::string what;
    fs::perms folder;
    fs::perms file;
    int error = 0; // from Create; 0 when it writes
  };
  const fs::perms anyone = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
  const fs::perms reachable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read;
  const fs::perms writable = readable | fs::perms::group_write | fs::perms::others_write;
  const Case cases[] = {
      {"a file it may not write", anyone, readable, EACCES},
      {"a folder it may not write", reachable, writable},
      {"a sticky folder that is not its own", anyone | fs::perms::sticky_bit, writable},
      {"a file it may not give a new file's owner", anyone, writable},
  };
  if (::geteuid() != 0) {
    // Without root only the first holds: the file is the user's own.
    const std::string target = folder_ + "/p.tif";
    Put(target, "older");
    fs::permissions(target, fs::perms::owner_read);
    qv::FileReplacement file;
    EXPECT_FALSE(file.Create(target, 0666));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(Names(), std::vector<std::string>{"p.tif"});
    GTEST_SKIP() << kNeedsRoot;
  }
  OpenToOthers();
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case &c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string folder = folder_ + "/" + std::to_string(n);
    const std::string target = folder + "/p.tif";
    fs::create_directory(folder);
    Put(target, "older file");
    fs::permissions(target, c.file);
    fs::permissions(folder, c.folder);
    const ino_t before = Info(target).st_ino;
    const int result = InChild(
        [&] {
          qv::FileReplacement file;
          if (!file.Create(target, 0666))
            return errno == c.error;
          return c.error == 0 && !file.Pending() && WriteAndCommit(file, "newer");
        },
        true);
    ASSERT_NE(result, 2) << "no other user to run as";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Contents(target), c.error == 0 ? "newer" : "older file");
    EXPECT_EQ(Info(target).st_ino, before);
    EXPECT_EQ(Info(target).st_uid, 0u);
    EXPECT_EQ(Names("/" + std::to_string(n)), std::vector<std::string>{"p.tif"});
  }
}

// A link that another user planted in a sticky folder anyone may write is not followed where the kernel
// refuses to follow it.
TEST_F(FileReplacementTest, ProtectedLinkIsNotFollowed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << kNeedsRoot;
  if (Contents("/proc/sys/fs/protected_symlinks") != "1\n")
    GTEST_SKIP() << "fs.protected_symlinks is off here";
  fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit);
  const std::string victim = folder_ + "/victim";
  const std::string link = folder_ + "/p.tif";
  Put(victim, "older");
  fs::create_symlink(victim, link);
  ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0);
  qv::FileReplacement file;
  EXPECT_FALSE(file.Create(link, 0666));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(Contents(victim), "older");
}

// A commit that cannot rename (the target became a folder meanwhile) reports it and leaves nothing of the new
// file; a stream that cannot be made abandons the new file too.
TEST_F(FileReplacementTest, FailedRenameOrStreamLeavesNothing) {
  ForEachKindAndTarget([&](int, bool, const std::string &target) {
    qv::FileReplacement file;
    ASSERT_TRUE(file.Create(target, 0666));
    ASSERT_TRUE(qv::WriteAll(file.Descriptor(), "newer", 5));
    fs::remove(target);
    fs::create_directory(target);
    Put(target + "/inside", "");
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.Pending());
    EXPECT_EQ(Names(), std::vector<std::string>{"p.tif"});
    EXPECT_TRUE(fs::is_directory(target));
  });
  ForEachKindAndTarget([&](int, bool existed, const std::string &target) {
    qv::FileReplacement file;
    ASSERT_TRUE(file.Create(target, 0666));
    EXPECT_EQ(file.OpenStream("x"), nullptr) << "no such stream mode";
    EXPECT_FALSE(file.Pending());
    EXPECT_EQ(file.Descriptor(), -1);
    EXPECT_EQ(Names(), existed ? std::vector<std::string>{"p.tif"} : std::vector<std::string>{});
    EXPECT_EQ(Contents(target), existed ? "older" : "");
  });
}

// The stream stays usable after the commit: the multi-page file appends its later pages to the named file,
// and reads back what it wrote.
TEST_F(FileReplacementTest, StreamGoesOnAfterCommit) {
  ForEachKindAndTarget([&](int refusal, bool existed, const std::string &target) {
    qv::FileReplacement file;
    ASSERT_TRUE(file.Create(target, 0666));
    std::FILE *stream = file.OpenStream("w+b");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(file.Descriptor(), -1);
    ASSERT_EQ(std::fputs("first", stream), 1);
    ASSERT_EQ(std::fflush(stream), 0);
    if (refusal == 0) {
      EXPECT_EQ(Names(), existed ? std::vector<std::string>{"p.tif"} : std::vector<std::string>{});
    }
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Contents(target), "first");
    ASSERT_GE(std::fputs(" second", stream), 0);
    ASSERT_EQ(std::fseek(stream, 0, SEEK_SET), 0);
    char back[6] = {};
    EXPECT_EQ(std::fread(back, 1, 5, stream), 5u);
    EXPECT_STREQ(back, "first");
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(Contents(target), "first second");
    EXPECT_EQ(Names(), std::vector<std::string>{"p.tif"});
  });
}

// Targets that are not plain files: refused when they cannot be written, written where they are otherwise,
// never waited for.
TEST_F(FileReplacementTest, TargetsOtherThanAPlainFile) {
  fs::create_directory(folder_ + "/taken");
  qv::FileReplacement file;
  EXPECT_FALSE(file.Create(folder_ + "/taken", 0644));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(file.Create(folder_ + "/missing/p.tif", 0644));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Names(), std::vector<std::string>{"taken"});

  // A pipe without a reader fails at once; with one, it is written where it is, and only as a stream that
  // does not read back.
  const std::string pipe = folder_ + "/pipe.tif";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(InChild([&] {
              qv::FileReplacement piped;
              return !piped.Create(pipe, 0644) && errno == ENXIO;
            }),
            0)
      << "1: the pipe was opened, 3: waited for a reader";
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(file.Create(pipe, 0644));
  EXPECT_FALSE(file.Pending());
  EXPECT_EQ(::fcntl(file.Descriptor(), F_GETFL) & O_NONBLOCK, 0) << "writes wait for the reader again";
  EXPECT_EQ(file.OpenStream("w+b"), nullptr);
  EXPECT_EQ(errno, ESPIPE);
  ASSERT_TRUE(file.Create(pipe, 0644));
  std::FILE *stream = file.OpenStream("wb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fputs("newer", stream), 1);
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_TRUE(file.Commit());
  char piped[8] = {};
  EXPECT_EQ(::read(reader, piped, sizeof piped), 5);
  ::close(reader);

  // A device, through a link as an output name would be; a stream that reads back is refused, as what the
  // device gives back is not what was written.
  fs::create_symlink("/dev/null", folder_ + "/null.tif");
  ASSERT_TRUE(file.Create(folder_ + "/null.tif", 0644));
  EXPECT_FALSE(file.Pending());
  EXPECT_EQ(file.OpenStream("w+b"), nullptr);
  EXPECT_EQ(errno, ESPIPE);
  ASSERT_TRUE(file.Create(folder_ + "/null.tif", 0644));
  stream = file.OpenStream("wb");
  ASSERT_NE(stream, nullptr) << std::strerror(errno);
  EXPECT_EQ(std::fputs("newer", stream), 1);
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_symlink(folder_ + "/null.tif"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"null.tif", "pipe.tif", "taken"}));
}

// Where nothing had the name, the whole file is linked straight to it: no other name is ever seen.
TEST_F(FileReplacementTest, NewFileAppearsOnlyUnderItsName) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, folder_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  qv::FileReplacement file;
  ASSERT_TRUE(file.Create(folder_ + "/p.tif", 0666));
  ASSERT_TRUE(WriteAndCommit(file, "newer"));
  alignas(inotify_event) char events[4096];
  const ssize_t length = ::read(watch, events, sizeof events);
  ::close(watch);
  std::vector<std::string> seen;
  for (ssize_t at = 0; at < length;) {
    const auto *event = reinterpret_cast<const inotify_event *>(events + at);
    seen.push_back(event->name);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  EXPECT_EQ(seen, std::vector<std::string>{"p.tif"});
}

} // namespace
