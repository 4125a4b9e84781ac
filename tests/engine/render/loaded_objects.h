// What the loader has made of this process, read without the code under test: which objects are loaded, where
// libpoppler keeps a resolved import, the protection of a page.
#pragma once

#include <vector>

namespace qvtest {

// Whether an object whose file name contains `name` is loaded.
bool isLoaded(const char *name);

// The import slots (GOT entries) of the loaded libpoppler that hold its address of `symbol`, found through
// the relocation sections of its file.
std::vector<void **> popplerImportSlots(const char *symbol);

// PROT_READ, PROT_WRITE and PROT_EXEC of the mapping that holds `address`, from /proc/self/maps; -1 for none.
int mappedProtection(const void *address);

} // namespace qvtest
