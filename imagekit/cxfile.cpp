#include "cxfile.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CxFile::CxFile(std::FILE *file) : file(file) {}

CxFile::~CxFile() {
  if (ownsFile && file)
    std::fclose(file);
}

bool CxFile::Open(const char *path, const char *mode) {
  Close();
  return Adopt(std::fopen(path, mode));
}

bool CxFile::Adopt(std::FILE *stream) {
  Close();
  file = stream;
  ownsFile = file != nullptr;
  lastAccess = LastAccess::None;
  writeFailed = false;
  return file != nullptr;
}

bool CxFile::Close() {
  bool ok = !writeFailed;
  if (file && ownsFile)
    ok = std::fclose(file) == 0 && ok;
  else if (file)
    ok = std::fflush(file) == 0 && ok;
  file = nullptr;
  ownsFile = false;
  return ok;
}

void CxFile::switchTo(LastAccess access) {
  if (lastAccess != LastAccess::None && lastAccess != access)
    fseeko(file, 0, SEEK_CUR);
  lastAccess = access;
}

size_t CxFile::Read(void *buffer, size_t size, size_t count) {
  if (!file || size == 0)
    return 0;
  switchTo(LastAccess::Read);
  return std::fread(buffer, size, count, file);
}

size_t CxFile::Write(const void *buffer, size_t size, size_t count) {
  if (!file) {
    writeFailed = true;
    return 0;
  }
  if (size == 0 || count == 0)
    return count;
  switchTo(LastAccess::Write);
  size_t written = std::fwrite(buffer, size, count, file);
  if (written != count)
    writeFailed = true;
  return written;
}

bool CxFile::Seek(int64_t offset, int origin) {
  if (!file || fseeko(file, off_t(offset), origin) != 0)
    return false;
  lastAccess = LastAccess::None;
  return true;
}

bool CxFile::Truncate(int64_t length) {
  if (!file || length < 0)
    return false;
  // Bytes still in the buffer are dropped, not written: written later, they would land past the new end.
  __fpurge(file);
  std::clearerr(file);
  writeFailed = false;
  return ::ftruncate(fileno(file), off_t(length)) == 0 && Seek(length, SEEK_SET);
}

int64_t CxFile::Tell() { return file ? int64_t(ftello(file)) : -1; }

int64_t CxFile::Size() {
  if (!file)
    return -1;
  off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
    return -1;
  off_t end = ftello(file);
  fseeko(file, here, SEEK_SET);
  lastAccess = LastAccess::None;
  return int64_t(end);
}

bool CxFile::Flush() {
  if (!file)
    return false;
  if (std::fflush(file) != 0)
    writeFailed = true;
  return !writeFailed;
}

bool CxFile::Error() { return writeFailed || !file || std::ferror(file) != 0; }

CxMemFile::CxMemFile() = default;
CxMemFile::~CxMemFile() = default;

bool CxMemFile::Close() {
  data.clear();
  data.shrink_to_fit();
  position = 0;
  writeFailed = false;
  return true;
}

size_t CxMemFile::Read(void *buffer, size_t size, size_t count) {
  if (size == 0 || position >= data.size())
    return 0;
  size_t items = std::min(count, (data.size() - position) / size);
  std::memcpy(buffer, data.data() + position, items * size);
  position += items * size;
  return items;
}

size_t CxMemFile::Write(const void *buffer, size_t size, size_t count) {
  if (size == 0 || count == 0)
    return count;
  if (count > std::numeric_limits<size_t>::max() / size) {
    writeFailed = true;
    return 0;
  }
  size_t bytes = size * count;
  // A position sought far past the end cannot be written at: the block could never be that large.
  if (bytes > data.max_size() || position > data.max_size() - bytes) {
    writeFailed = true;
    return 0;
  }
  try {
    if (position + bytes > data.size()) {
      // Grow geometrically so that many small writes stay linear overall.
      if (position + bytes > data.capacity())
        data.reserve(std::max(position + bytes, data.capacity() * 2));
      data.resize(position + bytes);
    }
  } catch (const std::bad_alloc &) {
    writeFailed = true;
    return 0;
  }
  std::memcpy(data.data() + position, buffer, bytes);
  position += bytes;
  return count;
}

bool CxMemFile::Seek(int64_t offset, int origin) {
  int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? int64_t(position) : int64_t(data.size());
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)
    return false;
  int64_t target = base + offset;
  if (target < 0)
    return false;
  // Seeking past the end is allowed, as on a file: a later write fills the gap with zeros.
  position = size_t(target);
  return true;
}

bool CxMemFile::Truncate(int64_t length) {
  if (length < 0 || uint64_t(length) > data.max_size())
    return false;
  try {
    data.resize(size_t(length));
  } catch (const std::bad_alloc &) {
    return false;
  }
  position = size_t(length);
  writeFailed = false;
  return true;
}

int64_t CxMemFile::Tell() { return int64_t(position); }
int64_t CxMemFile::Size() { return int64_t(data.size()); }
bool CxMemFile::Flush() { return !writeFailed; }
bool CxMemFile::Error() { return writeFailed; }

std::vector<uint8_t> CxMemFile::Detach() {
  std::vector<uint8_t> out;
  out.swap(data);
  position = 0;
  return out;
}

bool PutU8(CxFile &out, uint8_t value) { return out.Write(&value, 1, 1) == 1; }

bool PutU16(CxFile &out, uint16_t value) {
  uint8_t bytes[2];
  StoreU16(bytes, value);
  return out.Write(bytes, 2, 1) == 1;
}

bool PutU32(CxFile &out, uint32_t value) {
  uint8_t bytes[4];
  StoreU32(bytes, value);
  return out.Write(bytes, 4, 1) == 1;
}

bool PutI32(CxFile &out, int32_t value) { return PutU32(out, uint32_t(value)); }

bool GetU8(CxFile &in, uint8_t &value) { return in.Read(&value, 1, 1) == 1; }

bool GetU16(CxFile &in, uint16_t &value) {
  uint8_t bytes[2];
  if (in.Read(bytes, 2, 1) != 1)
    return false;
  value = LoadU16(bytes);
  return true;
}

bool GetU32(CxFile &in, uint32_t &value) {
  uint8_t bytes[4];
  if (in.Read(bytes, 4, 1) != 1)
    return false;
  value = LoadU32(bytes);
  return true;
}

bool GetI32(CxFile &in, int32_t &value) {
  uint32_t raw;
  if (!GetU32(in, raw))
    return false;
  value = int32_t(raw);
  return true;
}
