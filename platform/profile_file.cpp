#include "profile_file.h"

#include "file_replacement.h"
#include "write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace qv {
namespace {

const char *const kSpaces = " \t\r\n\v\f";

std::string Trim(const std::string &text) {
  const auto first = text.find_first_not_of(kSpaces);
  if (first == std::string::npos)
    return {};
  const auto last = text.find_last_not_of(kSpaces);
  return text.substr(first, last - first + 1);
}

bool SameName(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The file as lines without their line ends; the line end and a leading byte-order mark are remembered so a
// rewrite keeps them.
struct ProfileLines {
  std::vector<std::string> lines;
  std::string lineEnd = "\n";
  std::string bom;
};

std::optional<ProfileLines> ReadLines(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad())
    return std::nullopt;
  std::string text = all.str();

  ProfileLines result;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    result.bom = text.substr(0, 3);
    text.erase(0, 3);
  }
  const auto firstEnd = text.find('\n');
  if (firstEnd != std::string::npos && firstEnd > 0 && text[firstEnd - 1] == '\r')
    result.lineEnd = "\r\n";
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    result.lines.push_back(std::move(line));
    start = end + 1;
  }
  return result;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string> SectionOf(const std::string &line) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[')
    return std::nullopt;
  const auto close = t.find(']');
  if (close == std::string::npos)
    return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// Splits a "key=value" line; nothing for lines without "=".
bool SplitKey(const std::string &line, std::string &key, std::string &value) {
  const auto eq = line.find('=');
  if (eq == std::string::npos)
    return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

// Index of the key's line in the section, or -1; `sectionLine` gets the section's header line or -1.
long FindKey(const std::vector<std::string> &lines, const std::string &section, const std::string &key,
             long &sectionLine) {
  sectionLine = -1;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionOf(lines[i])) {
      if (inSection)
        return -1; // the first section of that name is the one used, as the Windows reader does
      inSection = SameName(*name, section);
      if (inSection)
        sectionLine = static_cast<long>(i);
      continue;
    }
    std::string k, v;
    if (inSection && SplitKey(lines[i], k, v) && SameName(k, key))
      return static_cast<long>(i);
  }
  return -1;
}

std::optional<std::string> LookUp(const std::string &path, const std::string &section, const std::string &key) {
  const auto file = ReadLines(path);
  if (!file)
    return std::nullopt;
  long sectionLine = -1;
  const long at = FindKey(file->lines, section, key, sectionLine);
  if (at < 0)
    return std::nullopt;
  std::string k, v;
  SplitKey(file->lines[static_cast<std::size_t>(at)], k, v);
  // A value written in double quotes is read without them, as the Windows reader does.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
    v = v.substr(1, v.size() - 2);
  return v;
}

// A value cannot span lines in this format; a line break in it would smuggle in keys of its own.
std::string OneLine(std::string text) {
  for (char &c : text)
    if (c == '\r' || c == '\n')
      c = ' ';
  return text;
}

// Writes the new contents beside the old file and renames it over the old one, which keeps the old file's
// mode; a new settings file is for its user only.
bool ReplaceFile(const std::string &path, const std::string &contents) {
  FileReplacement target;
  if (!target.Create(path, 0600))
    return false;
  if (!WriteAll(target.Descriptor(), contents.data(), contents.size()) || ::fsync(target.Descriptor()) != 0)
    return false;
  return target.Commit();
}

} // namespace

std::string GetProfileString(const std::string &path, const std::string &section, const std::string &key,
                             const std::string &defaultValue) {
  return LookUp(path, section, key).value_or(defaultValue);
}

int32_t ProfileTextToInt(const std::string &text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  uint32_t value = 0; // unsigned, so an overlong number wraps instead of overflowing
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative)
    value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t GetProfileInt(const std::string &path, const std::string &section, const std::string &key,
                      int32_t defaultValue) {
  const auto value = LookUp(path, section, key);
  if (!value || value->empty())
    return defaultValue;
  return ProfileTextToInt(*value);
}

bool WriteProfileString(const std::string &path, const std::string &section, const std::string &key,
                        const std::string &value) {
  return WriteProfileStrings(path, {{section, key, value}});
}

bool WriteProfileStrings(const std::string &path, const std::vector<ProfileEntry> &entries) {
  ProfileLines file;
  if (const auto read = ReadLines(path))
    file = *read;
  else if (::access(path.c_str(), F_OK) == 0)
    return false; // present but unreadable: never replace what could not be read

  auto &lines = file.lines;
  for (const auto &[section, key, rawValue] : entries) {
    const std::string value = OneLine(rawValue);
    long sectionLine = -1;
    const long at = FindKey(lines, section, key, sectionLine);
    if (at >= 0) {
      // Keep the key's own spelling; only the value changes.
      std::string k, v;
      SplitKey(lines[static_cast<std::size_t>(at)], k, v);
      lines[static_cast<std::size_t>(at)] = k + "=" + value;
    } else if (sectionLine >= 0) {
      // After the section's last non-blank line, so blank separators stay between sections.
      std::size_t insertAt = static_cast<std::size_t>(sectionLine) + 1;
      for (std::size_t i = insertAt; i < lines.size() && !SectionOf(lines[i]); ++i)
        if (!Trim(lines[i]).empty())
          insertAt = i + 1;
      lines.insert(lines.begin() + static_cast<long>(insertAt), key + "=" + value);
    } else {
      lines.push_back("[" + section + "]");
      lines.push_back(key + "=" + value);
    }
  }

  std::string contents = file.bom;
  for (const auto &line : lines)
    contents += line + file.lineEnd;
  return ReplaceFile(path, contents);
}

} // namespace qv
