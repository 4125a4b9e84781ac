// The file information a batch-list row keeps about its source document; shown by the name template tags and
// the main window's labels. Fixed-width fields, because the row's settings record embeds it and is copied
// whole.
#pragma once

#include <cstdint>

namespace qv {

// Texts are UTF-8 and zero-terminated inside their width.
struct FileMetadata {
  char FileName[260] = {};    // file name without folder and extension
  char FileType[32] = {};     // the desktop's type name of the file
  char FileSizeText[32] = {}; // size in KB followed by " KB"
  int32_t FileSize = 0;       // size in bytes, at most INT32_MAX
  char CreationTime[32] = {}; // "%02d-%02d-%d %d:%02d:%02d": month, day, year, hour, minute, second
  char LastAccessTime[32] = {};
  char LastWriteTime[32] = {};

  bool operator==(const FileMetadata &) const = default;
};

} // namespace qv
