// A new file is written beside the one it replaces and put in its place only once it is whole: a write that
// fails leaves an older file of the same name as it was, byte for byte. Where a rename could not keep what
// the older file is, it is written in place instead, as a plain open for writing would.
#pragma once

#include <sys/stat.h>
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

  // Opens `path` for writing as the kernel would (symbolic links followed, its permission checks), then
  // decides how the file is written:
  // - replaced: a new file without a name (or, on a file system without such files, ".<name>.XXXXXX") in the
  //   folder of the file actually opened, with the older file's permission bits, owner and group;
  // - in place (truncated now): a device or pipe, a file with more than one name or an access list, an owner
  //   or group the process cannot give a new file, a folder that refuses new files or renames over this one,
  //   a mount point.
  // A missing file is made with `mode` before the umask; a link that names no file yet keeps the link, and the
  // file it names is made (and removed again by Abandon). False, with errno set, when the path cannot be
  // written: EACCES, EISDIR, ENOENT for a missing folder, ENXIO for a pipe without a reader (never waited for).
  bool Create(const std::string &path, mode_t mode);

  // The open file; -1 before Create, after OpenStream and after Commit.
  int Descriptor() const { return streamed_ ? -1 : file_; }
  // A stdio stream over the open file; it stays usable after Commit (later writes go to the named file). A
  // mode that reads too ("w+b") needs a regular file: a device or pipe is refused (ESPIPE). Null (the new file
  // abandoned) when no stream can be made.
  std::FILE *OpenStream(const char *mode);

  // Puts the written file in place of the final path; a stream from OpenStream should be flushed first. False
  // when that fails; the new file is then removed.
  bool Commit();
  // Removes the new file; the final path stays as it was.
  void Abandon();

  // True while Commit or Abandon would still change what the final path holds.
  bool Pending() const { return unnamed_ || !temporary_.empty() || created_; }
  // The file replaced: the one a symbolic link names, when the path is one.
  const std::string &FinalPath() const { return final_; }
  // The named temporary file, when the file system has no unnamed files; empty otherwise.
  std::string TemporaryPath() const { return temporary_.empty() ? std::string() : folderPath_ + temporary_; }

private:
  bool CreateMissing(const std::string &path, mode_t mode);
  bool FindFolder(int target, const struct stat &info);
  bool CreateInFolder(const struct stat *older, mode_t mode);
  bool WriteInPlace(int target, const struct stat &info);
  bool GiveName();
  bool LinkAs(const std::string &name);
  void DiscardNewFile();
  // False when closing reports that the data could not be written out.
  bool CloseFile();

  int file_ = -1;
  bool streamed_ = false;
  int folder_ = -1;        // the folder of the final file (O_PATH)
  std::string folderPath_; // the same, ending with "/"
  std::string name_;       // the final file's name in that folder
  std::string final_;
  bool unnamed_ = false;   // file_ has no name yet
  bool existed_ = false;   // a file of the final name was there
  std::string temporary_;  // the name in folder_ that Commit renames to name_ (name_ itself once linked there)
  bool created_ = false;   // the final file was made by Create through a dangling link
  dev_t createdDevice_ = 0;
  ino_t createdInode_ = 0;
};

} // namespace qv
