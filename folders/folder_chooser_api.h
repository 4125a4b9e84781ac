// How the program calls the folder library "qvfolders.dll" (libqvfolders.so) through its ordinal table.
#pragma once

#include <cstdint>

namespace qv::folders {

// Ordinal 1: present for the program's check at start; returns 1 and does nothing else.
using FolderLibraryReadyFn = int32_t (*)();

// Ordinal 2: a modal folder chooser owned by `owner` (a QWidget*, or null). `initialFolder` and
// `chosenFolder` are 260-byte buffers, usually the same one; the chooser starts in the initial folder
// (the home folder when it is empty or not a folder). Returns non-zero when a folder was chosen: its path
// is then in `chosenFolder`, zero-ended, and `*includeSubFolders` is 1 when the user asked for the
// sub-folders too, else 0. Returns 0 on cancel and leaves the buffer and flag alone. A folder whose path
// would not fit in 259 bytes is refused with a message and the chooser stays open. `extra` is not read.
using FolderChooserFn = int32_t (*)(void *owner, const char *caption, char *initialFolder, char *chosenFolder,
                                    int32_t *includeSubFolders, int32_t *extra);

inline constexpr int kFolderLibraryReadyOrdinal = 1;
inline constexpr int kFolderChooserOrdinal = 2;
inline constexpr int kFolderBufferSize = 260;

} // namespace qv::folders
