#include "engine_test_support.h"

#include <tiffio.h>

#include <algorithm>
#include <filesystem>

namespace qvtest {

EngineEntries EngineTest::entries_;

qv::LibraryHandle &EngineTest::library() {
  static qv::LibraryHandle handle;
  return handle;
}

void EngineTest::SetUpTestSuite() {
  if (library().isOpen())
    return;
  ASSERT_TRUE(library().open(QV_PROGRAM_DIR, "qvengine.dll")) << library().error();
  entries_.open = library().resolveAs<QvEngineOpenFn>(qv::OrdinalEngineOpen);
  entries_.close = library().resolveAs<QvEngineCloseFn>(qv::OrdinalEngineClose);
  entries_.run = library().resolveAs<QvEngineRunFn>(qv::OrdinalEngineRun);
  entries_.convertPage = library().resolveAs<QvEngineConvertPageFn>(qv::OrdinalEngineConvertPage);
  entries_.setOption = library().resolveAs<QvEngineSetOptionFn>(qv::OrdinalEngineSetOption);
  entries_.getPageCount = library().resolveAs<QvEngineGetPageCountFn>(qv::OrdinalEngineGetPageCount);
}

void EngineTest::SetUp() {
  ASSERT_TRUE(library().isOpen());
  ASSERT_NE(entries_.open, nullptr);
  ASSERT_NE(entries_.close, nullptr);
  ASSERT_NE(entries_.run, nullptr);
  ASSERT_NE(entries_.convertPage, nullptr);
  ASSERT_NE(entries_.setOption, nullptr);
  ASSERT_NE(entries_.getPageCount, nullptr);
  temp_ = std::make_unique<TestFolder>();
  dir_ = temp_->path() + "/";
}

void EngineTest::TearDown() {
  temp_.reset();
}

intptr_t EngineTest::OpenOrFail(const std::string &pdf, const char *owner, const char *user) {
  const intptr_t handle = entries_.open(pdf.c_str(), owner, user, MakeCallerToken());
  EXPECT_GT(handle, 0) << pdf;
  return handle;
}

int32_t EngineTest::SetOption(intptr_t handle, int32_t code, intptr_t value, intptr_t second) {
  return entries_.setOption(handle, code, nullptr, value, second, MakeCallerToken());
}

int32_t EngineTest::SetText(intptr_t handle, int32_t code, const char *text) {
  return entries_.setOption(handle, code, text, 0, 0, MakeCallerToken());
}

std::string EngineTest::MakePdf(const std::string &name, int pageCount, int width, int height) {
  std::vector<TestPage> pages(pageCount);
  for (int i = 0; i < pageCount; ++i) {
    pages[i].mediaBox = "0 0 " + std::to_string(width) + " " + std::to_string(height);
    pages[i].content = std::to_string(0.25 * (i % 4)) + " g 0 0 " + std::to_string(width / 2) + " " +
                       std::to_string(height / 2) + " re f";
  }
  return MakePdf(name, pages);
}

std::string EngineTest::MakePdf(const std::string &name, const std::vector<TestPage> &pages) {
  const std::string path = dir_ + name;
  writeFile(path, makePdf(pages));
  return path;
}

std::string EngineTest::Fixture(const std::string &name) const {
  // Copied into the test's folder, so that default output lands there too.
  const std::string copy = dir_ + name;
  std::filesystem::copy_file(fixture(name), copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

std::vector<std::string> EngineTest::FilesIn(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file())
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TiffFacts ReadTiff(const std::string &path) {
  TiffFacts facts;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF *tif = TIFFOpen(path.c_str(), "r");
  if (!tif)
    return facts;
  facts.pages = TIFFNumberOfDirectories(tif);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &facts.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &facts.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &facts.bitsPerSample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &facts.samplesPerPixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &facts.compression);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &facts.xResolution);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &facts.yResolution);
  TIFFClose(tif);
  return facts;
}

} // namespace qvtest
