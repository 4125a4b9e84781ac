// A new file is written beside the one it replaces and put in its place only once it is whole: a write that
// fails leaves an older file of the same name as it was, byte for byte.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace qv {

class FileReplacement {
public:
  FileReplacement() = default;
  // Abandons a file that was not put in place.
  ~FileReplacement();
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;

  // Creates the temporary file exclusively, with `mode` before the umask, beside `path` (the file a symbolic
  // link names, when `path` is one), as ".<name>.XXXXXX" (the name shortened when it would not fit the file
  // system). False, with errno set, when it cannot be made, or when `path` exists and may not be written
  // (EACCES) or is a folder (EISDIR). A target that exists and is no regular file (a device, a pipe) is
  // opened and written in place, as there is nothing to rename over it.
  bool Create(const std::string &path, mode_t mode);

  // The open file; -1 before Create and after OpenStream.
  int Descriptor() const { return fd_; }
  // A stdio stream over the open file, which takes the descriptor over: the caller closes it before Commit.
  // Null (the new file abandoned) when no stream can be made.
  std::FILE *OpenStream(const char *mode);

  // Puts the written file in place of the final path. False when the rename fails; the temporary file is
  // then removed. A descriptor still held is closed first.
  bool Commit();
  // Removes the temporary file; the final path stays as it was.
  void Abandon();

  bool Pending() const { return !temporary_.empty(); }
  const std::string &FinalPath() const { return final_; }
  const std::string &TemporaryPath() const { return temporary_; }

private:
  // False when closing reports that the data could not be written out.
  bool CloseDescriptor();

  int fd_ = -1;
  std::string final_;
  // Empty when nothing is waiting to be put in place (also for a target written in place).
  std::string temporary_;
};

} // namespace qv
