// Loads a shared library by the name the program asks for ("qvengine.dll"), mapped to this system's file
// name, and resolves its exports by ordinal through the one table each of our libraries exports,
// `qv_ordinal_table`.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

// "qvengine.dll" -> "libqvengine.so"; a name that already looks like a shared object is kept.
std::string SharedObjectName(const std::string &libraryName);

class LibraryHandle {
public:
  LibraryHandle() = default;
  ~LibraryHandle();
  LibraryHandle(const LibraryHandle &) = delete;
  LibraryHandle &operator=(const LibraryHandle &) = delete;
  LibraryHandle(LibraryHandle &&other) noexcept;
  LibraryHandle &operator=(LibraryHandle &&other) noexcept;

  // Opens folder + "/" + SharedObjectName(libraryName). False when the file is missing, is not a library or
  // has no ordinal table; error() then says why.
  bool open(const std::string &folder, const std::string &libraryName);
  void close();
  bool isOpen() const { return handle_ != nullptr; }

  // The address at entry `ordinal` of the table; null for 0, for an ordinal past the table's end and for an
  // empty entry.
  void *resolve(int ordinal) const;
  template <typename Fn> Fn resolveAs(int ordinal) const {
    return reinterpret_cast<Fn>(resolve(ordinal));
  }
  std::size_t tableSize() const { return tableSize_; }
  const std::string &error() const { return error_; }

private:
  void *handle_ = nullptr;
  void *const *table_ = nullptr;
  std::size_t tableSize_ = 0;
  std::string error_;
};

} // namespace qv
