// The engine library bound as the program binds it: loaded by the name the program asks for from its folder,
// entry points taken from its ordinal table. Each test gets a fresh folder of its own.
#pragma once

#include "engine_interface.h"
#include "library_loader.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

struct EngineEntries {
  QvEngineOpenFn open = nullptr;
  QvEngineCloseFn close = nullptr;
  QvEngineRunFn run = nullptr;
  QvEngineConvertPageFn convertPage = nullptr;
  QvEngineSetOptionFn setOption = nullptr;
  QvEngineGetPageCountFn getPageCount = nullptr;
};

class EngineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  static qv::LibraryHandle &library();
  static const EngineEntries &engine() { return entries_; }

  // Opens with the current token and fails the test unless a handle comes back.
  intptr_t OpenOrFail(const std::string &pdf, const char *owner = nullptr, const char *user = nullptr);
  int32_t SetOption(intptr_t handle, int32_t code, intptr_t value, intptr_t second = 0);
  int32_t SetText(intptr_t handle, int32_t code, const char *text);
  int32_t Close(intptr_t handle) { return entries_.close(handle, MakeCallerToken()); }

  // A document of `pageCount` pages of width x height points, each with a grey square of its own, written
  // into the test's folder.
  std::string MakePdf(const std::string &name, int pageCount, int width = 72, int height = 72);
  // The same for pages given in full.
  std::string MakePdf(const std::string &name, const std::vector<TestPage> &pages);
  std::string Fixture(const std::string &name) const;

  // Files directly inside `folder`, sorted.
  static std::vector<std::string> FilesIn(const std::string &folder);

  std::unique_ptr<TestFolder> temp_;
  std::string dir_; // the test's own folder, ending with "/"

private:
  static EngineEntries entries_;
};

// The facts of a TIFF file that the tests look at.
struct TiffFacts {
  int pages = 0; // directories
  uint32_t width = 0, height = 0;
  uint16_t bitsPerSample = 0, samplesPerPixel = 0, compression = 0;
  float xResolution = 0, yResolution = 0;
};
TiffFacts ReadTiff(const std::string &path);

} // namespace qvtest
