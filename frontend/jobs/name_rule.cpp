#include "name_rule.h"

#include <QMimeDatabase>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr size_t kMaxCounterLetters = 8; // a run of "#" is filled to at most this many letters

// Copies text into a fixed-width field, cut so that it stays zero-terminated and no UTF-8 character is split.
template <size_t N> void CopyField(char (&field)[N], std::string_view text) {
  size_t length = std::min(text.size(), N - 1);
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
      --length;
    }
  }
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The path's last component without its extension, which starts at its last ".".
std::string_view NameWithoutExtension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

struct FileFacts {
  uint64_t size = 0;
  std::time_t creation = 0;
  std::time_t lastAccess = 0;
  std::time_t lastWrite = 0;
};

// Size and times of the file, all zero when it cannot be opened for reading.
FileFacts ReadFileFacts(const std::string &path) {
  FileFacts facts;
  // Non-blocking, so that a FIFO in the list cannot stall the caller in open().
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return facts;
  }
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    facts.size = sx.stx_size;
    facts.lastAccess = sx.stx_atime.tv_sec;
    facts.lastWrite = sx.stx_mtime.tv_sec;
    // Not every file system records a birth time; the last write is then the closest thing to it.
    facts.creation = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  } else {
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      facts.size = static_cast<uint64_t>(st.st_size);
      facts.lastAccess = st.st_atime;
      facts.lastWrite = st.st_mtime;
      facts.creation = st.st_mtime;
    }
  }
  ::close(fd);
  return facts;
}

void AppendToAll(std::vector<std::string> &names, std::string_view text) {
  for (std::string &name : names) {
    name += text;
  }
}

size_t RunLength(std::string_view text, size_t from) {
  size_t end = text.find_first_not_of('#', from);
  return (end == std::string_view::npos ? text.size() : end) - from;
}

// The start text's leading decimal digits without leading zeros; "0" when it has none. Kept as text so that a
// start of any length counts on without overflowing.
std::string DecimalStart(std::string_view start) {
  size_t digits = 0;
  while (digits < start.size() && start[digits] >= '0' && start[digits] <= '9') {
    ++digits;
  }
  std::string_view number = start.substr(0, digits);
  size_t nonZero = number.find_first_not_of('0');
  return nonZero == std::string_view::npos ? std::string("0") : std::string(number.substr(nonZero));
}

void IncrementDecimal(std::string &number) {
  for (size_t i = number.size(); i-- > 0;) {
    if (number[i] != '9') {
      ++number[i];
      return;
    }
    number[i] = '0';
  }
  number.insert(number.begin(), '1');
}

} // namespace

FileMetadata NameRule::ReadFileMetadata(const std::string &path) {
  QMimeDatabase mimeDatabase;
  QByteArray type = mimeDatabase.mimeTypeForFile(QString::fromUtf8(path.c_str())).comment().toUtf8();
  CopyField(metadata_.FileType, std::string_view(type.constData(), size_t(type.size())));

  FileFacts facts = ReadFileFacts(path);
  CopyField(metadata_.FileName, NameWithoutExtension(path));
  // The record's size field is 32-bit; the text shows the real size of larger files.
  metadata_.FileSize = static_cast<int32_t>(std::min<uint64_t>(facts.size, INT32_MAX));
  CopyField(metadata_.FileSizeText, SizeToKbText(facts.size));
  CopyField(metadata_.CreationTime, FileTimeText(facts.creation));
  CopyField(metadata_.LastAccessTime, FileTimeText(facts.lastAccess));
  CopyField(metadata_.LastWriteTime, FileTimeText(facts.lastWrite));
  return metadata_;
}

void NameRule::SetFileMetadata(std::string_view name, std::string_view type, std::string_view sizeText,
                               std::string_view creationTime, std::string_view lastAccessTime,
                               std::string_view lastWriteTime) {
  CopyField(metadata_.FileName, name);
  CopyField(metadata_.FileType, type);
  CopyField(metadata_.FileSizeText, sizeText);
  CopyField(metadata_.CreationTime, creationTime);
  CopyField(metadata_.LastAccessTime, lastAccessTime);
  CopyField(metadata_.LastWriteTime, lastWriteTime);
}

void NameRule::MakeNames(std::vector<std::string> *names, std::string_view start,
                         std::string_view templateText, bool useNumbers, int count) {
  if (names == nullptr || start.empty() || templateText.empty() || count <= 0) {
    return;
  }
  std::string text = ExpandTags(templateText);
  std::vector<std::string> made =
      useNumbers ? NumberNames(text, count, start) : LetterNames(text, count, start);
  names->insert(names->end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

void NameRule::MakeNames(QStringList *names, std::string_view start, std::string_view templateText,
                         bool useNumbers, int count) {
  if (names == nullptr) {
    return;
  }
  std::vector<std::string> made;
  MakeNames(&made, start, templateText, useNumbers, count);
  for (const std::string &name : made) {
    names->append(QString::fromUtf8(name.data(), qsizetype(name.size())));
  }
}

std::string NameRule::SizeToKbText(uint64_t size) {
  if (size > 0 && size < 1024) {
    size = 1024;
  }
  return std::to_string(size / 1024) + " KB";
}

std::string NameRule::FileTimeText(std::time_t time) {
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) {
    // A time the calendar cannot hold is shown like a missing one.
    std::time_t zero = 0;
    localtime_r(&zero, &local);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%d %d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string NameRule::TagValue(std::string_view tag) const {
  const struct {
    const char *tag;
    const char *value;
  } table[] = {
      {"<File_Name>", metadata_.FileName},
      {"<File_Type>", metadata_.FileType},
      {"<File_Size>", metadata_.FileSizeText},
      {"<File_CreationTime>", metadata_.CreationTime},
      {"<File_LastAccessTime>", metadata_.LastAccessTime},
      {"<File_LastWriteTime>", metadata_.LastWriteTime},
  };
  for (const auto &entry : table) {
    if (tag == entry.tag) {
      return entry.value;
    }
  }
  return "0";
}

std::string NameRule::ExpandTags(std::string_view templateText) const {
  std::string text(templateText);
  // Everything before `from` is finished: inserted values are never searched again, so a value that itself
  // holds brackets or a tag (Linux file names may) cannot be expanded over and over.
  size_t from = 0;
  for (;;) {
    size_t a = text.find('<', from);
    size_t b = text.find('>', from);
    if (a == std::string::npos || b == std::string::npos) {
      break;
    }
    if (b < a) {
      // A ">" before the first "<" can close no tag; dropping it lets the search go on.
      text.erase(b, 1);
      continue;
    }
    std::string_view inner = std::string_view(text).substr(a + 1, b - a - 1);
    if (inner.find('<') != std::string_view::npos) {
      // The first of two opening brackets: only it goes, the inner tag is looked at next.
      text.erase(a, 1);
      continue;
    }
    std::string value = TagValue(std::string_view(text).substr(a, b - a + 1));
    text.erase(a, b - a + 1);
    from = a;
    if (value != "0") {
      text.insert(a, value);
      from += value.size();
    }
  }
  size_t a = text.find('<', from);
  size_t b = text.find('>', from);
  if (a != std::string::npos && b == std::string::npos) {
    text.erase(a, 1);
  } else if (b != std::string::npos && a == std::string::npos) {
    text.erase(b, 1);
  }
  return text;
}

std::vector<std::string> NameRule::NumberNames(std::string_view text, int count,
                                               std::string_view start) const {
  std::vector<std::string> names(static_cast<size_t>(std::max(count, 0)));
  // s + i for every name, the same for every run.
  std::vector<std::string> numbers;
  numbers.reserve(names.size());
  std::string number = DecimalStart(start);
  for (size_t i = 0; i < names.size(); ++i) {
    numbers.push_back(number);
    IncrementDecimal(number);
  }
  std::string_view rest = text;
  for (size_t p; (p = rest.find('#')) != std::string_view::npos;) {
    size_t r = RunLength(rest, p);
    AppendToAll(names, rest.substr(0, p));
    for (size_t i = 0; i < names.size(); ++i) {
      if (start.size() < r && numbers[i].size() < r) {
        names[i].append(r - numbers[i].size(), '0');
      }
      names[i] += numbers[i];
    }
    rest.remove_prefix(p + r);
  }
  AppendToAll(names, rest);
  return names;
}

std::vector<std::string> NameRule::LetterNames(std::string_view text, int count, std::string_view start) {
  std::vector<std::string> names(static_cast<size_t>(std::max(count, 0)));
  std::string_view rest = text;
  for (size_t p; (p = rest.find('#')) != std::string_view::npos;) {
    size_t r = RunLength(rest, p);
    AppendToAll(names, rest.substr(0, p));
    size_t n = std::min(r, kMaxCounterLetters);
    std::string counterText(start);
    if (start.size() < n) {
      counterText.insert(0, n - start.size(), 'A');
    }
    // Every run starts again from the start text, so all runs of one name carry the same counter.
    SetLetters(counterText);
    for (size_t i = 0; i < names.size(); ++i) {
      if (i == 0) {
        names[i] += counterText;
      } else {
        AdvanceLetters();
        names[i] += LettersText();
      }
    }
    rest.remove_prefix(p + r);
  }
  AppendToAll(names, rest);
  return names;
}

void NameRule::SetLetters(std::string_view counterText) {
  letters_.clear();
  for (char c : counterText) {
    if (c >= 'A' && c <= 'Z') {
      letters_.push_back(uint8_t(c - 'A'));
    } else if (c >= 'a' && c <= 'z') {
      letters_.push_back(uint8_t(c - 'a'));
    }
  }
}

// Base 26 with A as zero, except that a carry past the first digit adds a "B" in front: Z -> BA, ZZ -> BAA.
void NameRule::AdvanceLetters() {
  for (size_t i = letters_.size(); i-- > 0;) {
    if (letters_[i] < 25) {
      ++letters_[i];
      return;
    }
    letters_[i] = 0;
  }
  letters_.insert(letters_.begin(), 1);
}

std::string NameRule::LettersText() const {
  std::string text;
  for (uint8_t digit : letters_) {
    text += char('A' + digit);
  }
  return text;
}

} // namespace qv
