// Option codes of EngineSetOption: what each one does to the written page, its clamps, and refused codes.
#include "engine_test_support.h"

#include "../platform/metafile_parse.h"

#include <filesystem>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class EngineOptions : public EngineTest {
protected:
  // Writes page 1 of a 72 x 36 point document as TIFF after the given options, and reads it back.
  struct Option {
    int32_t code;
    intptr_t value;
  };
  TiffFacts PageWith(std::initializer_list<Option> options, const char *name = "page") {
    const std::string pdf = dir_ + "wide.pdf";
    if (!fs::exists(pdf))
      MakePdf("wide.pdf", 1, 72, 36);
    const intptr_t handle = OpenOrFail(pdf);
    EXPECT_EQ(SetOption(handle, qv::OptOutputKind, 7), qv::ResultDone);
    for (const Option &option : options)
      EXPECT_EQ(SetOption(handle, option.code, option.value), qv::ResultDone) << option.code;
    EXPECT_EQ(engine().convertPage(handle, 1, name, MakeCallerToken()), qv::ResultDone);
    EXPECT_EQ(Close(handle), qv::ResultDone);
    return ReadTiff(dir_ + name + ".tif");
  }
};

TEST_F(EngineOptions, UnknownCodesAreRefusedAndChangeNothing) {
  const intptr_t handle = OpenOrFail(MakePdf("doc.pdf", 1));
  for (int32_t code : {0, 16, 39, 41, 90, 95, -1})
    EXPECT_EQ(SetOption(handle, code, 7), qv::ResultUnknownOption) << code;
  // Codes accepted without an effect.
  EXPECT_EQ(SetOption(handle, qv::OptBackgroundColor, 0xFF0000), qv::ResultDone);
  EXPECT_EQ(SetOption(handle, qv::OptSpareFlag, 1), qv::ResultDone);
  // Nothing changed: still the default kind, JPG.
  EXPECT_EQ(engine().convertPage(handle, 1, "p", MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"doc.pdf", "p.jpg"}));
}

TEST_F(EngineOptions, ZoomAndResolutionAreClamped) {
  const struct {
    const char *what;
    int32_t zoom, dpiX, dpiY;
    uint32_t width, height;
    float xResolution, yResolution;
  } cases[] = {
      {"defaults", 100, 120, 120, 120, 60, 120, 120},
      {"zoom 5 is 10", 5, 120, 120, 12, 6, 120, 120},
      {"zoom 250 is 200", 250, 120, 120, 240, 120, 120, 120},
      {"zoom 50", 50, 120, 120, 60, 30, 120, 120},
      {"dpi 50 is 72", 100, 50, 50, 72, 36, 72, 72},
      {"dpi 600 is 500", 100, 600, 600, 500, 250, 500, 500},
      {"x and y apart", 100, 300, 150, 300, 75, 300, 150},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const TiffFacts page =
        PageWith({{qv::OptZoom, c.zoom}, {qv::OptDpiX, c.dpiX}, {qv::OptDpiY, c.dpiY}}, c.what);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    EXPECT_FLOAT_EQ(page.xResolution, c.xResolution);
    EXPECT_FLOAT_EQ(page.yResolution, c.yResolution);
  }
}

TEST_F(EngineOptions, OutputKindPicksTheExtension) {
  const intptr_t handle = OpenOrFail(MakePdf("doc.pdf", 1));
  const struct {
    int32_t kind;
    const char *file;
  } cases[] = {{0, "k0.bmp"}, {1, "k1.bmp"}, {4, "k4.jpg"}, {5, "k5.png"}, {6, "k6.gif"},
               {7, "k7.tif"}, {8, "k8.pcx"}, {9, "k9.bmp"}, {2, "k2.emf"}, {3, "k3.wmf"}};
  for (const auto &c : cases) {
    EXPECT_EQ(SetOption(handle, qv::OptOutputKind, c.kind), qv::ResultDone);
    const std::string name = "k" + std::to_string(c.kind);
    EXPECT_EQ(engine().convertPage(handle, 1, name.c_str(), MakeCallerToken()), qv::ResultDone);
    EXPECT_TRUE(fs::is_regular_file(dir_ + c.file)) << c.file;
  }
  EXPECT_EQ(Close(handle), qv::ResultDone);
}

TEST_F(EngineOptions, DepthCompressionAndGreyReachTheWriter) {
  const struct {
    const char *what;
    int32_t bits, compression, grey;
    uint16_t bitsPerSample, samplesPerPixel, tiffCompression;
  } cases[] = {
      {"24-bit uncompressed", 24, 0, 0, 8, 3, 1}, {"24-bit LZW", 24, 1, 0, 8, 3, 5},
      {"1-bit Group 4", 1, 4, 0, 1, 1, 4},        {"8-bit grey LZW", 8, 1, 1, 8, 1, 5},
      {"24-bit JPEG", 24, 2, 0, 8, 3, 7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const TiffFacts page = PageWith(
        {{qv::OptBitsPerPixel, c.bits}, {qv::OptCompression, c.compression}, {qv::OptGrayscale, c.grey}},
        c.what);
    EXPECT_EQ(page.bitsPerSample, c.bitsPerSample);
    EXPECT_EQ(page.samplesPerPixel, c.samplesPerPixel);
    EXPECT_EQ(page.compression, c.tiffCompression);
  }
}

TEST_F(EngineOptions, CustomSizeNeedsBothSidesAndKeepsPositiveValues) {
  const struct {
    const char *what;
    std::initializer_list<Option> options;
    uint32_t width, height;
  } cases[] = {
      {"none", {}, 120, 60},
      {"both", {{qv::OptWidth, 50}, {qv::OptHeight, 40}}, 50, 40},
      {"width only", {{qv::OptWidth, 50}}, 120, 60},
      {"zero and negative keep the size",
       {{qv::OptWidth, 50}, {qv::OptHeight, 40}, {qv::OptWidth, 0}, {qv::OptHeight, -3}},
       50,
       40},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const TiffFacts page = PageWith(c.options, c.what);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
  }
}

TEST_F(EngineOptions, RotationTurnsThePage) {
  const TiffFacts turned = PageWith({{qv::OptRotation, 90}});
  EXPECT_EQ(turned.width, 60u);
  EXPECT_EQ(turned.height, 120u);
}

TEST_F(EngineOptions, JpegQualityIsPassedOn) {
  const auto sizeAt = [&](int32_t quality) {
    const std::string name = "q" + std::to_string(quality);
    PageWith({{qv::OptCompression, 2}, {qv::OptJpegQuality, quality}}, name.c_str());
    return fs::file_size(dir_ + name + ".tif");
  };
  EXPECT_LT(sizeAt(5), sizeAt(100));
  // Without the option the quality is 75.
  const auto bytesAt = [&](std::initializer_list<Option> options, const char *name) {
    PageWith(options, name);
    return ReadWholeFile(dir_ + name + ".tif");
  };
  const auto unset = bytesAt({{qv::OptCompression, 2}}, "unset");
  ASSERT_FALSE(unset.empty());
  EXPECT_EQ(unset, bytesAt({{qv::OptCompression, 2}, {qv::OptJpegQuality, 75}}, "q75"));
  EXPECT_NE(unset, bytesAt({{qv::OptCompression, 2}, {qv::OptJpegQuality, 50}}, "q50"));
}

} // namespace
} // namespace qvtest
