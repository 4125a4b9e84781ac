// The settings file's profile format: "[Section]" lines open sections, "key=value" lines give keys. Names are
// matched without regard to case, values are trimmed, and a write changes one key in place while every other
// section, key and line stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The value of `key` in `section`, or `defaultValue` when the file, the section or the key is missing.
std::string GetProfileString(const std::string &path, const std::string &section, const std::string &key,
                             const std::string &defaultValue);

// Read like the Windows reader: optional sign, then the leading decimal digits (0 without any); a missing key
// or an empty value gives `defaultValue`. Numbers beyond 32 bits wrap as they do there.
int32_t GetProfileInt(const std::string &path, const std::string &section, const std::string &key,
                      int32_t defaultValue);

// Sets `key` in `section` to `value`, adding the section or the key when missing. The file is replaced
// atomically through a temporary file in the same folder, so a failed write leaves the old file untouched.
// Line breaks inside the value become spaces. False when it could not be written.
bool WriteProfileString(const std::string &path, const std::string &section, const std::string &key,
                        const std::string &value);

struct ProfileEntry {
  std::string section;
  std::string key;
  std::string value;
};

// Several keys at once, in order, in one atomic replacement of the file: all of them or none.
bool WriteProfileStrings(const std::string &path, const std::vector<ProfileEntry> &entries);

// The integer rule of GetProfileInt on a text of its own.
int32_t ProfileTextToInt(const std::string &text);

} // namespace qv
