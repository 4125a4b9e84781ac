// Little-endian field writer for the binary formats the program writes (BMP, PCX, EMF, WMF headers and
// records): one call per field, so a layout reads line by line against the format's table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv {

class LittleEndianWriter {
public:
  void u8(std::uint8_t v) { data_.push_back(v); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void bytes(std::span<const std::uint8_t> b) { data_.insert(data_.end(), b.begin(), b.end()); }
  void zeros(std::size_t n) { data_.insert(data_.end(), n, 0); }

  // Overwrites a field written earlier, for sizes and counts known only at the end.
  void patchU16(std::size_t at, std::uint16_t v) {
    data_.at(at) = static_cast<std::uint8_t>(v);
    data_.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
  }
  void patchU32(std::size_t at, std::uint32_t v) {
    patchU16(at, static_cast<std::uint16_t>(v));
    patchU16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }

  std::size_t size() const { return data_.size(); }
  const std::vector<std::uint8_t> &data() const { return data_; }
  void clear() { data_.clear(); }

private:
  std::vector<std::uint8_t> data_;
};

} // namespace qv
