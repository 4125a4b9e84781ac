/*
 * Loads one shared library at a time and turns ordinals into addresses. open maps the requested
 * name to a file, loads it, finds the exported table and measures it; resolve then indexes that
 * table within the measured bounds. The handle, table pointer and size are set and cleared
 * together, so an address from resolve holds only while the library stays loaded.
 */
#include "library_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace qv {

std::string SharedObjectName(const std::string &libraryName) {
  std::string base = libraryName;
  const std::string dll = ".dll";
  // The strict comparison keeps a bare ".dll" as it is. "QVEngine.DLL" matches in spite of its
  // case and becomes "libQVEngine.so".
  if (base.size() > dll.size()) {
    std::string tail = base.substr(base.size() - dll.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == dll) {
      base.resize(base.size() - dll.size());
      return "lib" + base + ".so";
    }
  }
  return base;
}

LibraryHandle::~LibraryHandle() { close(); }

// The members' null initial values matter here: the assignment calls close first, which must find
// nothing to unload.
LibraryHandle::LibraryHandle(LibraryHandle &&other) noexcept { *this = std::move(other); }

LibraryHandle &LibraryHandle::operator=(LibraryHandle &&other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    table_ = std::exchange(other.table_, nullptr);
    tableSize_ = std::exchange(other.tableSize_, 0);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool LibraryHandle::open(const std::string &folder, const std::string &libraryName) {
  close();
  std::string path = folder;
  if (!path.empty() && path.back() != '/')
    path += '/';
  path += SharedObjectName(libraryName);

  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // Kept in a variable because dlerror clears the message once it has been read.
    const char *why = dlerror();
    error_ = why ? why : "cannot load " + path;
    return false;
  }
  void *symbol = dlsym(handle_, "qv_ordinal_table");
  // The table's length comes from its ELF symbol size, so an ordinal past its end is refused, not read.
  Dl_info info{};
  void *extra = nullptr;
  if (!symbol || !dladdr1(symbol, &info, &extra, RTLD_DL_SYMENT) || !extra) {
    error_ = path + ": no ordinal table";
    close();
    return false;
  }
  table_ = static_cast<void *const *>(symbol);
  // With 8-byte pointers, a symbol of 80 bytes gives 10 entries, so ordinals 1 to 9 are in range.
  tableSize_ = static_cast<const ElfW(Sym) *>(extra)->st_size / sizeof(void *);
  error_.clear();
  return true;
}

void LibraryHandle::close() {
  if (handle_)
    dlclose(handle_);
  handle_ = nullptr;
  table_ = nullptr;
  tableSize_ = 0;
}

void *LibraryHandle::resolve(int ordinal) const {
  if (!table_ || ordinal <= 0 || static_cast<std::size_t>(ordinal) >= tableSize_)
    return nullptr;
  return table_[ordinal];
}

} // namespace qv
