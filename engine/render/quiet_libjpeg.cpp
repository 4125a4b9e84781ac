#include "quiet_libjpeg.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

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

// Points one resolved import at the stand-in; the slot may lie in the part the loader made read-only.
void patchSlot(void **slot, ElfW(Addr) relroStart, ElfW(Addr) relroEnd) {
  const auto address = reinterpret_cast<ElfW(Addr)>(slot);
  const bool readOnly = address >= relroStart && address < relroEnd;
  const auto pageSize = static_cast<ElfW(Addr)>(::sysconf(_SC_PAGESIZE));
  void *page = reinterpret_cast<void *>(address & ~(pageSize - 1));
  if (readOnly && ::mprotect(page, pageSize, PROT_READ | PROT_WRITE) != 0)
    return;
  *slot = reinterpret_cast<void *>(&quietStdError);
  if (readOnly)
    ::mprotect(page, pageSize, PROT_READ);
}

void patchTable(ElfW(Addr) base, const DynamicTables &tables, const ElfW(Rela) *relocation, std::size_t bytes,
                ElfW(Addr) relroStart, ElfW(Addr) relroEnd) {
  if (!relocation)
    return;
  for (std::size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i, ++relocation) {
    const auto type = ELF64_R_TYPE(relocation->r_info);
    if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT)
      continue;
    const ElfW(Sym) &symbol = tables.symbols[ELF64_R_SYM(relocation->r_info)];
    if (std::strcmp(tables.names + symbol.st_name, "jpeg_std_error") == 0)
      patchSlot(reinterpret_cast<void **>(base + relocation->r_offset), relroStart, relroEnd);
  }
}

int patchPoppler(dl_phdr_info *info, std::size_t, void *) {
  if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libpoppler.so"))
    return 0;
  const ElfW(Addr) base = info->dlpi_addr;
  const ElfW(Dyn) *dynamic = nullptr;
  ElfW(Addr) relroStart = 0;
  ElfW(Addr) relroEnd = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &header = info->dlpi_phdr[i];
    if (header.p_type == PT_DYNAMIC)
      dynamic = reinterpret_cast<const ElfW(Dyn) *>(base + header.p_vaddr);
    if (header.p_type == PT_GNU_RELRO) {
      relroStart = base + header.p_vaddr;
      relroEnd = relroStart + header.p_memsz;
    }
  }
  if (!dynamic)
    return 0;
  const DynamicTables tables = readDynamic(base, dynamic);
  if (!tables.symbols || !tables.names)
    return 0;
  patchTable(base, tables, tables.pltRelocations, tables.pltBytes, relroStart, relroEnd);
  patchTable(base, tables, tables.relocations, tables.relocationBytes, relroStart, relroEnd);
  return 0;
}

} // namespace

void SilenceLibjpegInPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { dl_iterate_phdr(&patchPoppler, nullptr); });
}

} // namespace qv
