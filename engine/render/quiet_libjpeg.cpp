#include "quiet_libjpeg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <jpeglib.h>

// The relocation types below are those of x86-64, the platform this builds for.
#if !defined(__x86_64__)
#error "quiet_libjpeg.cpp reads x86-64 relocations"
#endif

namespace qv {

namespace {

void dropMessage(j_common_ptr) {}

// Stands in for jpeg_std_error in Poppler's calls: the standard manager, with its printing left out.
jpeg_error_mgr *quietStdError(jpeg_error_mgr *manager) {
  jpeg_error_mgr *result = jpeg_std_error(manager);
  manager->output_message = &dropMessage;
  return result;
}

bool isPoppler(const dl_phdr_info *info) {
  return info->dlpi_name && std::strstr(info->dlpi_name, "libpoppler.so");
}

struct DynamicTables {
  const ElfW(Sym) *symbols = nullptr;
  const char *names = nullptr;
  const ElfW(Rela) *pltRelocations = nullptr;
  std::size_t pltBytes = 0;
  const ElfW(Rela) *relocations = nullptr;
  std::size_t relocationBytes = 0;
};

// The loader relocates most addresses of the dynamic section in place; where it does not, they are still
// relative to the object's base.
template <typename T> const T *atAddress(ElfW(Addr) base, ElfW(Addr) value) {
  return reinterpret_cast<const T *>(value < base ? base + value : value);
}

DynamicTables readDynamic(ElfW(Addr) base, const ElfW(Dyn) *entry) {
  DynamicTables tables;
  for (; entry->d_tag != DT_NULL; ++entry) {
    const ElfW(Addr) value = entry->d_un.d_ptr;
    switch (entry->d_tag) {
    case DT_SYMTAB: tables.symbols = atAddress<ElfW(Sym)>(base, value); break;
    case DT_STRTAB: tables.names = atAddress<char>(base, value); break;
    case DT_JMPREL: tables.pltRelocations = atAddress<ElfW(Rela)>(base, value); break;
    case DT_PLTRELSZ: tables.pltBytes = entry->d_un.d_val; break;
    case DT_RELA: tables.relocations = atAddress<ElfW(Rela)>(base, value); break;
    case DT_RELASZ: tables.relocationBytes = entry->d_un.d_val; break;
    default: break;
    }
  }
  return tables;
}

std::size_t pageSize() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

ElfW(Addr) pageStart(ElfW(Addr) address) { return address & ~static_cast<ElfW(Addr)>(pageSize() - 1); }

// The pages the loader made read-only after relocating: PT_GNU_RELRO from its start to its end, both rounded
// down to a page, so that a partial last page stays writable.
struct ReadOnlyPages {
  ElfW(Addr) start = 0;
  ElfW(Addr) end = 0;
  bool hold(ElfW(Addr) page) const { return page >= start && page < end; }
};

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// The protection of the mapping that holds `page`, from /proc/self/maps; -1 when that cannot be read.
int mappedProtection(ElfW(Addr) page) {
  const std::unique_ptr<std::FILE, FileCloser> maps(std::fopen("/proc/self/maps", "re"));
  if (!maps)
    return -1;
  unsigned long start = 0;
  unsigned long end = 0;
  char access[5] = {};
  while (std::fscanf(maps.get(), "%lx-%lx %4s%*[^\n]", &start, &end, access) == 3) {
    if (page >= start && page < end)
      return (access[0] == 'r' ? PROT_READ : 0) | (access[1] == 'w' ? PROT_WRITE : 0) |
             (access[2] == 'x' ? PROT_EXEC : 0);
  }
  return -1;
}

enum class SlotWrite {
  Refused,     // the page could not be opened: the slot is as it was
  Done,        // the slot holds the value, its page the protection it had
  PageLeftOpen // the slot holds the value, but its read-only page could not be closed again
};

// Puts `value` into an import slot, opening its page for the write when it is read-only and giving it back
// the protection it had. Without /proc the protection is taken to be the loader's.
SlotWrite writeSlot(void **slot, void *value, ReadOnlyPages readOnly) {
  const ElfW(Addr) page = pageStart(reinterpret_cast<ElfW(Addr)>(slot));
  int protection = mappedProtection(page);
  if (protection < 0)
    protection = readOnly.hold(page) ? PROT_READ : PROT_READ | PROT_WRITE;
  const bool closed = (protection & PROT_WRITE) == 0;
  void *start = reinterpret_cast<void *>(page);
  if (closed && ::mprotect(start, pageSize(), protection | PROT_WRITE) != 0)
    return SlotWrite::Refused;
  *slot = value;
  if (closed && ::mprotect(start, pageSize(), protection) != 0)
    return SlotWrite::PageLeftOpen;
  return SlotWrite::Done;
}

// A slot of libpoppler's that holds the stand-in, with what the loader had resolved there.
struct PatchedSlot {
  ElfW(Addr) base; // libpoppler's, to tell it is still the same object
  void **slot;
  void *resolved;
  ReadOnlyPages readOnly;
};

// The engine is unloaded while libpoppler stays (its unique symbols keep it loaded), so the slots get their
// own values back then, or Poppler would call code that is gone.
struct Patch {
  std::mutex mutex;
  std::vector<PatchedSlot> slots;
  bool applied = false;

  void apply();
  void undo();
  ~Patch() {
    std::lock_guard<std::mutex> lock(mutex);
    undo();
  }
};

Patch patch;

void patchTable(ElfW(Addr) base, const DynamicTables &tables, const ElfW(Rela) *relocation, std::size_t bytes,
                ReadOnlyPages readOnly, std::vector<PatchedSlot> &patched) {
  if (!relocation)
    return;
  for (std::size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i, ++relocation) {
    const auto type = ELF64_R_TYPE(relocation->r_info);
    if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT)
      continue;
    const ElfW(Sym) &symbol = tables.symbols[ELF64_R_SYM(relocation->r_info)];
    if (std::strcmp(tables.names + symbol.st_name, "jpeg_std_error") != 0)
      continue;
    // An aligned slot lies on one page.
    if (relocation->r_offset % alignof(void *) != 0)
      continue;
    auto **slot = reinterpret_cast<void **>(base + relocation->r_offset);
    void *resolved = *slot;
    const SlotWrite written = writeSlot(slot, reinterpret_cast<void *>(&quietStdError), readOnly);
    if (written == SlotWrite::Done) {
      patched.push_back({base, slot, resolved, readOnly});
    } else if (written == SlotWrite::PageLeftOpen) {
      // A page left writable is no place for this code's address: the slot gets its own value back while it
      // can still be written, and Poppler's libjpeg prints as it comes.
      *slot = resolved;
    }
  }
}

int patchPoppler(dl_phdr_info *info, std::size_t, void *patched) {
  if (!isPoppler(info))
    return 0;
  const ElfW(Addr) base = info->dlpi_addr;
  const ElfW(Dyn) *dynamic = nullptr;
  ReadOnlyPages readOnly;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &header = info->dlpi_phdr[i];
    if (header.p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn) *>(base + header.p_vaddr);
    if (header.p_type == PT_GNU_RELRO)
      readOnly = {pageStart(base + header.p_vaddr), pageStart(base + header.p_vaddr + header.p_memsz)};
  }
  if (!dynamic)
    return 0;
  const DynamicTables tables = readDynamic(base, dynamic);
  if (!tables.symbols || !tables.names)
    return 0;
  auto &slots = *static_cast<std::vector<PatchedSlot> *>(patched);
  patchTable(base, tables, tables.pltRelocations, tables.pltBytes, readOnly, slots);
  patchTable(base, tables, tables.relocations, tables.relocationBytes, readOnly, slots);
  return 0;
}

int notePopplerBase(dl_phdr_info *info, std::size_t, void *bases) {
  if (isPoppler(info))
    static_cast<std::vector<ElfW(Addr)> *>(bases)->push_back(info->dlpi_addr);
  return 0;
}

void Patch::apply() {
  if (applied)
    return;
  applied = true;
  dl_iterate_phdr(&patchPoppler, &slots);
}

void Patch::undo() {
  if (!applied)
    return;
  applied = false;
  // Only a libpoppler still loaded at the base it was patched at has the slots where they were.
  std::vector<ElfW(Addr)> loaded;
  dl_iterate_phdr(&notePopplerBase, &loaded);
  for (const PatchedSlot &patched : slots) {
    const bool present = std::find(loaded.begin(), loaded.end(), patched.base) != loaded.end();
    // A slot that someone else has set since is theirs. A page that cannot be closed again still gets its
    // slot back: this code is about to go.
    if (present && *patched.slot == reinterpret_cast<void *>(&quietStdError))
      writeSlot(patched.slot, patched.resolved, patched.readOnly);
  }
  slots.clear();
}

} // namespace

void SilenceLibjpegInPoppler() {
  std::lock_guard<std::mutex> lock(patch.mutex);
  patch.apply();
}

void RestoreLibjpegInPoppler() {
  std::lock_guard<std::mutex> lock(patch.mutex);
  patch.undo();
}

} // namespace qv
