// Byte streams the encoders write through: CxFile over a stdio file, CxMemFile over a block of memory that grows
// as it is written. Both read, write, seek, tell, report their size and flush; a failed write is remembered so
// that a caller can tell a complete file from a truncated one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class CxFile {
public:
  // Wraps an open file without taking it over: the caller closes it.
  explicit CxFile(std::FILE *file = nullptr);
  virtual ~CxFile();
  CxFile(const CxFile &) = delete;
  CxFile &operator=(const CxFile &) = delete;

  // Opens a file of its own (closed by Close or the destructor); false when fopen fails.
  bool Open(const char *path, const char *mode);
  // Takes over an open stream as a file of its own; false for null.
  bool Adopt(std::FILE *stream);
  // Closes a file of its own; false when data could not be written out. A borrowed file stays open.
  virtual bool Close();

  // Items of size bytes, like fread and fwrite: the number of whole items moved.
  virtual size_t Read(void *buffer, size_t size, size_t count);
  virtual size_t Write(const void *buffer, size_t size, size_t count);
  // origin is SEEK_SET, SEEK_CUR or SEEK_END; false when the position cannot be reached.
  virtual bool Seek(int64_t offset, int origin);
  // Makes the file `length` bytes long and stands at its end, with no error remembered; what the stream has
  // not yet written out is dropped. False when the file cannot be cut (a pipe).
  virtual bool Truncate(int64_t length);
  virtual int64_t Tell();
  virtual int64_t Size();
  virtual bool Flush();
  // True once a write came up short (or the underlying file reports an error).
  virtual bool Error();

  bool IsOpen() const { return file != nullptr; }
  std::FILE *Handle() const { return file; }

protected:
  bool writeFailed = false;

private:
  // stdio needs a positioning call between a write and a read on one file; the stream makes it itself.
  enum class LastAccess { None, Read, Write };
  void switchTo(LastAccess access);

  std::FILE *file = nullptr;
  bool ownsFile = false;
  LastAccess lastAccess = LastAccess::None;
};

class CxMemFile : public CxFile {
public:
  CxMemFile();
  ~CxMemFile() override;

  bool Close() override;
  size_t Read(void *buffer, size_t size, size_t count) override;
  size_t Write(const void *buffer, size_t size, size_t count) override;
  bool Seek(int64_t offset, int origin) override;
  bool Truncate(int64_t length) override;
  int64_t Tell() override;
  int64_t Size() override;
  bool Flush() override;
  bool Error() override;

  const uint8_t *Data() const { return data.data(); }
  // Hands the written bytes to the caller; the stream is empty afterwards.
  std::vector<uint8_t> Detach();

private:
  std::vector<uint8_t> data;
  size_t position = 0;
};

// Little-endian fields for the binary formats, one call a field. Each gives false when the stream refused it.
bool PutU8(CxFile &out, uint8_t value);
bool PutU16(CxFile &out, uint16_t value);
bool PutU32(CxFile &out, uint32_t value);
bool PutI32(CxFile &out, int32_t value);
bool GetU8(CxFile &in, uint8_t &value);
bool GetU16(CxFile &in, uint16_t &value);
bool GetU32(CxFile &in, uint32_t &value);
bool GetI32(CxFile &in, int32_t &value);

// The same over plain bytes in memory (headers read or written in place).
inline uint16_t LoadU16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t LoadI32(const uint8_t *p) { return int32_t(LoadU32(p)); }
inline void StoreU16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void StoreI32(uint8_t *p, int32_t v) { StoreU32(p, uint32_t(v)); }

// The fields of a 40-byte bitmap information header that the kit reads; the caller makes sure the 40 bytes
// are there.
struct BitmapInfoHeader {
  uint32_t size;             // biSize
  int32_t width;             // biWidth
  int32_t height;            // biHeight, negative for top-down rows
  uint16_t bitCount;         // biBitCount
  uint32_t compression;      // biCompression
  int32_t xPixelsPerMetre;   // biXPelsPerMeter
  int32_t yPixelsPerMetre;   // biYPelsPerMeter
  uint32_t coloursUsed;      // biClrUsed
  uint32_t coloursImportant; // biClrImportant
};
inline BitmapInfoHeader ReadBitmapInfoHeader(const uint8_t *info) {
  return BitmapInfoHeader{LoadU32(info + 0),  LoadI32(info + 4),  LoadI32(info + 8),
                          LoadU16(info + 14), LoadU32(info + 16), LoadI32(info + 24),
                          LoadI32(info + 28), LoadU32(info + 32), LoadU32(info + 36)};
}
