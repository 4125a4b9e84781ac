// Output names of a row's pages from a name template: metadata tags such as "<File_Name>" are replaced by the
// source file's metadata and every run of "#" by a counter, in numbers or in letters, from a start text.
#pragma once

#include "file_metadata.h"

#include <QStringList>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class NameRule {
public:
  NameRule() = default;
  ~NameRule() = default;

  // Reads the metadata of the file at path (UTF-8) into metadata() and returns a copy. A file that cannot be
  // opened gives size 0 and the text of time 0; its name and type still come from the path.
  FileMetadata ReadFileMetadata(const std::string &path);
  // Sets the six text fields of metadata(), each cut to its width; FileSize is not touched.
  void SetFileMetadata(std::string_view name, std::string_view type, std::string_view sizeText,
                       std::string_view creationTime, std::string_view lastAccessTime,
                       std::string_view lastWriteTime);
  const FileMetadata &metadata() const { return metadata_; }

  // Appends count names to names (which callers pass empty). Nothing for a missing list, an empty start,
  // an empty template or a count below 1.
  void MakeNames(std::vector<std::string> *names, std::string_view start, std::string_view templateText,
                 bool useNumbers, int count);
  void MakeNames(QStringList *names, std::string_view start, std::string_view templateText, bool useNumbers,
                 int count);

  // "N KB"; a size from 1 to 1023 bytes counts as 1 KB.
  static std::string SizeToKbText(uint64_t size);
  // The time as local time, "%02d-%02d-%d %d:%02d:%02d" (month, day, year, hour, minute, second).
  static std::string FileTimeText(std::time_t time);
  // The template with its tags replaced by metadata() and its stray brackets dropped.
  std::string ExpandTags(std::string_view templateText) const;
  // count names from text, each run of "#" replaced by start + i in decimal.
  std::vector<std::string> NumberNames(std::string_view text, int count, std::string_view start) const;
  // count names from text, each run of "#" replaced by the letter counter from start onwards.
  std::vector<std::string> LetterNames(std::string_view text, int count, std::string_view start);

private:
  std::string TagValue(std::string_view tag) const;
  void SetLetters(std::string_view counterText);
  void AdvanceLetters();
  std::string LettersText() const;

  FileMetadata metadata_;
  // Base-26 digits, A = 0 ... Z = 25, most significant first; grows without limit as the counter carries.
  std::vector<uint8_t> letters_;
};

} // namespace qv
