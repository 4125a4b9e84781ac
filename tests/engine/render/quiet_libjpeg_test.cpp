// The renderer's patch of libpoppler's import of jpeg_std_error, seen in the slot and its page.
#include "loaded_objects.h"
#include "quiet_libjpeg.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// After <cstdio>: it uses FILE and size_t without declaring them.
#include <jpeglib.h>

namespace {

// When on, every mprotect that takes write access away fails, as it does when the kernel cannot split the
// mapping (ENOMEM).
bool refuseClosingPages = false;

} // namespace

// Stands in for the C library's mprotect in this program, the renderer's calls included.
extern "C" int mprotect(void *start, size_t length, int protection) {
  if (refuseClosingPages && (protection & PROT_WRITE) == 0) {
    errno = ENOMEM;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_mprotect, start, length, protection));
}

namespace {

void *pageOf(void **slot) {
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(slot) & ~(pageSize - 1));
}

// Patching and restoring change the slot and leave its page as they found it: read-only as the loader left it
// after relocating, writable or executable as another patcher may have left it.
TEST(QuietLibjpeg, PatchAndRestoreKeepTheSlotsPageProtection) {
  qv::RestoreLibjpegInPoppler();
  const std::vector<void **> slots = qvtest::popplerImportSlots("jpeg_std_error");
  ASSERT_FALSE(slots.empty());
  void *const resolved = reinterpret_cast<void *>(&jpeg_std_error);
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (void **slot : slots) {
    ASSERT_EQ(*slot, resolved);
    const int loaded = qvtest::mappedProtection(slot);
    ASSERT_NE(loaded, -1);
    for (const int before : {loaded, PROT_READ | PROT_WRITE, PROT_READ | PROT_EXEC}) {
      SCOPED_TRACE(before);
      ASSERT_EQ(mprotect(pageOf(slot), pageSize, before), 0);
      qv::SilenceLibjpegInPoppler();
      EXPECT_NE(*slot, resolved) << "patched";
      EXPECT_EQ(qvtest::mappedProtection(slot), before);
      qv::RestoreLibjpegInPoppler();
      EXPECT_EQ(*slot, resolved) << "restored";
      EXPECT_EQ(qvtest::mappedProtection(slot), before);
    }
    ASSERT_EQ(mprotect(pageOf(slot), pageSize, loaded), 0);
  }
  qv::SilenceLibjpegInPoppler();
}

// A read-only page that cannot be closed again after the write keeps the slot as the loader resolved it: the
// engine's address is not left in a table that stays writable, and nothing is left to undo.
TEST(QuietLibjpeg, SlotWhosePageCannotBeClosedAgainIsNotPatched) {
  qv::RestoreLibjpegInPoppler();
  const std::vector<void **> slots = qvtest::popplerImportSlots("jpeg_std_error");
  ASSERT_FALSE(slots.empty());
  void *const resolved = reinterpret_cast<void *>(&jpeg_std_error);
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<int> loaded;
  for (void **slot : slots) {
    loaded.push_back(qvtest::mappedProtection(slot));
    ASSERT_EQ(mprotect(pageOf(slot), pageSize, PROT_READ), 0);
  }
  refuseClosingPages = true;
  qv::SilenceLibjpegInPoppler();
  refuseClosingPages = false;
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(*slots[i], resolved);
    EXPECT_EQ(qvtest::mappedProtection(slots[i]), PROT_READ | PROT_WRITE) << "left open by the refusal";
    ASSERT_EQ(mprotect(pageOf(slots[i]), pageSize, loaded[i]), 0);
  }
  qv::RestoreLibjpegInPoppler();
  for (void **slot : slots)
    EXPECT_EQ(*slot, resolved);
  qv::SilenceLibjpegInPoppler();
  for (void **slot : slots)
    EXPECT_NE(*slot, resolved) << "patched once the pages close again";
}

} // namespace
