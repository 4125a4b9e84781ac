// Row records: each batch-list row keeps the handle of its own settings record as text in its hidden fifth
// sub-item. Handles are positive 32-bit ids issued here, since a 64-bit address does not fit the text the
// rows and workers share.
#pragma once

#include "convert_param.h"

#include <QString>

#include <cstdint>
#include <string>

namespace qv {

// Every function may be called from any thread: the conversion worker looks records up while the UI thread
// may add rows for files dropped during a run.
class ItemRecords {
public:
  // Takes ownership of the record (and of its OutputNames) and returns its handle, never 0 or negative.
  static int32_t Add(const ConvertParam &record);
  // The record of a handle, or null for 0, a negative handle or one already freed.
  static ConvertParam *Find(int32_t handle);
  // Frees the record and its OutputNames; unknown handles free nothing.
  static void Free(int32_t handle);
};

// The handle text of a row as a decimal 32-bit number, signed and with blanks around it allowed; 0 for
// anything that is not such a number as a whole.
int32_t HandleOfText(const QString &text);

// The folder part of a path, ending with "/" (empty when the path has none).
std::string FolderOf(const std::string &path);
// The file name of a path without its last extension.
std::string BaseNameOf(const std::string &path);
// Where a row's files go: SavePath as stored when SaveMode is set, else the source document's folder.
std::string OutputFolderText(const ConvertParam &record);

// The "Extract Pages" text of a page selection.
QString ExtractPagesText(const ConvertParam &record);
// The number of pages the record's selection yields from a document of pageCount pages; a custom expression
// that does not parse counts every page.
int ExtractCountOf(const ConvertParam &record, int pageCount, bool multiPage);

} // namespace qv
