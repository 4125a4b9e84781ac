// A minimal reader of EMF and WMF files for the tests: splits a file into its records as a player would,
// checking that every record's size stays inside the file.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvtest {

inline std::vector<std::uint8_t> ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint16_t U16(const std::vector<std::uint8_t> &b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
inline std::uint32_t U32(const std::vector<std::uint8_t> &b, std::size_t at) {
  return U16(b, at) | std::uint32_t{U16(b, at + 2)} << 16;
}
inline std::int32_t I32(const std::vector<std::uint8_t> &b, std::size_t at) {
  return static_cast<std::int32_t>(U32(b, at));
}
inline std::int16_t I16(const std::vector<std::uint8_t> &b, std::size_t at) {
  return static_cast<std::int16_t>(U16(b, at));
}

struct MetaRecord {
  std::uint32_t type = 0; // EMF record type or WMF record function
  std::size_t offset = 0; // of the record in the file
  std::size_t bytes = 0;
};

// EMF: every record is Type, Size in bytes; the walk ends at EMR_EOF. Empty on a malformed file.
inline std::vector<MetaRecord> EmfRecords(const std::vector<std::uint8_t> &file) {
  std::vector<MetaRecord> records;
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    const MetaRecord r{U32(file, at), at, U32(file, at + 4)};
    if (r.bytes < 8 || r.bytes % 4 != 0 || at + r.bytes > file.size()) return {};
    records.push_back(r);
    at += r.bytes;
    if (r.type == 14) break;
  }
  if (at != file.size()) return {};
  return records;
}

// WMF: a 9-word header, then records of RecordSize in words and RecordFunction; ends at META_EOF.
inline std::vector<MetaRecord> WmfRecords(const std::vector<std::uint8_t> &file) {
  std::vector<MetaRecord> records;
  std::size_t at = 18;
  while (at + 6 <= file.size()) {
    const MetaRecord r{U16(file, at + 4), at, std::size_t{U32(file, at)} * 2};
    if (r.bytes < 6 || at + r.bytes > file.size()) return {};
    records.push_back(r);
    at += r.bytes;
    if (r.type == 0) break;
  }
  if (at != file.size()) return {};
  return records;
}

inline std::vector<std::uint32_t> Types(const std::vector<MetaRecord> &records) {
  std::vector<std::uint32_t> types;
  for (const MetaRecord &r : records) types.push_back(r.type);
  return types;
}

} // namespace qvtest
