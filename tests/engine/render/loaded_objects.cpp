#include "loaded_objects.h"

#include "render_test_support.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace qvtest {

namespace {

struct Found {
  const char *name;
  std::string path;
  ElfW(Addr) base = 0;
  bool loaded = false;
};

int noteObject(dl_phdr_info *info, std::size_t, void *data) {
  auto &found = *static_cast<Found *>(data);
  if (!info->dlpi_name || !std::strstr(info->dlpi_name, found.name))
    return 0;
  found = {found.name, info->dlpi_name, info->dlpi_addr, true};
  return 1;
}

Found findObject(const char *name) {
  Found found{name, {}};
  dl_iterate_phdr(&noteObject, &found);
  return found;
}

template <typename T> const T *at(const std::string &file, std::uint64_t offset) {
  return offset + sizeof(T) <= file.size() ? reinterpret_cast<const T *>(file.data() + offset) : nullptr;
}

} // namespace

bool isLoaded(const char *name) { return findObject(name).loaded; }

std::vector<void **> popplerImportSlots(const char *symbol) {
  std::vector<void **> slots;
  const Found poppler = findObject("libpoppler.so");
  if (!poppler.loaded)
    return slots;
  const std::string file = readFile(poppler.path);
  const auto *header = at<Elf64_Ehdr>(file, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0)
    return slots;
  const auto section = [&](std::uint32_t index) {
    return at<Elf64_Shdr>(file, header->e_shoff + index * sizeof(Elf64_Shdr));
  };
  for (std::uint32_t i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr *relocations = section(i);
    if (!relocations || relocations->sh_type != SHT_RELA)
      continue;
    const Elf64_Shdr *symbols = section(relocations->sh_link);
    const Elf64_Shdr *names = symbols ? section(symbols->sh_link) : nullptr;
    if (!names)
      continue;
    for (std::uint64_t offset = 0; offset + sizeof(Elf64_Rela) <= relocations->sh_size;
         offset += sizeof(Elf64_Rela)) {
      const auto *relocation = at<Elf64_Rela>(file, relocations->sh_offset + offset);
      if (!relocation)
        break;
      const auto type = ELF64_R_TYPE(relocation->r_info);
      if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT)
        continue;
      const auto *entry =
          at<Elf64_Sym>(file, symbols->sh_offset + ELF64_R_SYM(relocation->r_info) * sizeof(Elf64_Sym));
      // The file's bytes end in the string's terminator, so the name is read within them.
      const std::uint64_t name = entry ? names->sh_offset + entry->st_name : file.size();
      if (name < file.size() && std::strcmp(file.c_str() + name, symbol) == 0)
        slots.push_back(reinterpret_cast<void **>(poppler.base + relocation->r_offset));
    }
  }
  return slots;
}

int mappedProtection(const void *address) {
  std::ifstream maps("/proc/self/maps");
  const auto where = reinterpret_cast<unsigned long>(address);
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    char access[4] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %3s", &start, &end, access) == 3 && where >= start && where < end)
      return (access[0] == 'r' ? PROT_READ : 0) | (access[1] == 'w' ? PROT_WRITE : 0) |
             (access[2] == 'x' ? PROT_EXEC : 0);
  }
  return -1;
}

} // namespace qvtest
