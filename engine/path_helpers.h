// File-system helpers of the page converter. Paths use "/" and have no drive; a full path is an absolute one
// whose file need not exist. Nothing here limits a path's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// The absolute, lexically normalised form of `path` (relative paths resolve against the current folder).
std::string FullPath(const std::string &path);

// True when `path` names a file that opens for reading; it is closed again at once. Folders are not files.
bool FileExists(const char *path);

// True when `path` names an existing folder; the current folder is left alone.
bool FolderExists(const char *path);

// Creates the folder named by the text before every "/" of `path`, from the left, so that each level exists
// before the next one is made. Failures (the level exists, no permission) are left to the later write.
void CreateAllFolders(const char *path);

// The longest file name the file system of `folder` (or of its nearest existing level) takes, in bytes.
std::size_t FileNameLimit(const std::string &folder);

// The file extension of an output kind; "bmp" for a kind outside 1..8.
const char *ExtensionOfKind(int32_t kind);

} // namespace qv
