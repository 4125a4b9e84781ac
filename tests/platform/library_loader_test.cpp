/*
 * Checks how Windows-style library names become shared-object names, and how a LibraryHandle opens
 * a library from a folder and hands out its functions by ordinal, including after a failed open.
 */
#include "library_loader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SharedObjectName, MapsLibraryNamesToSharedObjects) {
  // The suffix matches in either case; a bare ".dll" has no stem and comes back unchanged.
  const struct {
    const char *asked;
    const char *linux;
  } cases[] = {
      {"qvengine.dll", "libqvengine.so"},
      {"qvfolders.DLL", "libqvfolders.so"},
      {"libfoo.so", "libfoo.so"},
      {".dll", ".dll"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(qv::SharedObjectName(c.asked), c.linux) << c.asked;
}

TEST(LibraryHandle, ResolvesOrdinalsWithinTheTable) {
  qv::LibraryHandle lib;
  ASSERT_TRUE(lib.open(QV_LOADER_DIR, "qvloadertest.dll")) << lib.error();
  EXPECT_EQ(lib.tableSize(), 3u);
  using Fn = int32_t (*)();
  ASSERT_NE(lib.resolveAs<Fn>(1), nullptr);
  EXPECT_EQ(lib.resolveAs<Fn>(1)(), 1);
  EXPECT_EQ(lib.resolveAs<Fn>(2)(), 2);
  EXPECT_EQ(lib.resolve(0), nullptr);
  // Ordinals 3 and -1 lie outside slots 0 to 2.
  EXPECT_EQ(lib.resolve(3), nullptr);
  EXPECT_EQ(lib.resolve(-1), nullptr);
}

TEST(LibraryHandle, MissingLibraryFailsWithAReason) {
  qv::LibraryHandle lib;
  EXPECT_FALSE(lib.open(QV_LOADER_DIR, "nosuchlib.dll"));
  EXPECT_FALSE(lib.isOpen());
  EXPECT_FALSE(lib.error().empty());
  EXPECT_EQ(lib.resolve(1), nullptr);
}

} // namespace
