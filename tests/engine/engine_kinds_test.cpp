// One page of a real document converted to each of the eight output kinds through the engine's ordinals, every
// file read back with the library that reads its format.
#include "engine_test_support.h"

#include "../imagekit/image_readers.h"
#include "../platform/metafile_parse.h"

namespace qvtest {
namespace {

class EngineKinds : public EngineTest {
protected:
  // Page 1 of the document at 72 dpi as `kind`, named "page"; the path of the file written.
  std::string Convert(int32_t kind, const char *extension, int32_t bits = 0) {
    const intptr_t handle = OpenOrFail(Fixture("pdflatex-4-pages.pdf"));
    EXPECT_EQ(SetOption(handle, qv::OptOutputKind, kind), qv::ResultDone);
    EXPECT_EQ(SetOption(handle, qv::OptDpiX, 72), qv::ResultDone);
    EXPECT_EQ(SetOption(handle, qv::OptDpiY, 72), qv::ResultDone);
    if (bits != 0) {
      EXPECT_EQ(SetOption(handle, qv::OptBitsPerPixel, bits), qv::ResultDone);
    }
    EXPECT_EQ(engine().convertPage(handle, 1, "page", MakeCallerToken()), qv::ResultDone);
    EXPECT_EQ(Close(handle), qv::ResultDone);
    return dir_ + "page." + extension;
  }

  // Share of the page's pixels that are dark: the text of a page of prose.
  static double DarkShare(const Decoded &d) {
    std::size_t dark = 0;
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        const Rgb c = d.At(x, y);
        if (c.red + c.green + c.blue < 3 * 100) ++dark;
      }
    }
    return static_cast<double>(dark) / (static_cast<double>(d.width) * d.height);
  }
};

TEST_F(EngineKinds, EveryKindHoldsTheSamePage) {
  const TiffFacts tiff = ReadTiff(Convert(7, "tif"));
  ASSERT_EQ(tiff.pages, 1);
  const int width = static_cast<int>(tiff.width), height = static_cast<int>(tiff.height);
  EXPECT_EQ(width, 595); // A4 at 72 dpi
  EXPECT_EQ(height, 842);

  struct Raster {
    int32_t kind;
    const char *extension;
    int32_t bits;
    Decoded (*read)(const std::string &);
  };
  const Raster rasters[] = {
      {5, "png", 0, ReadPng}, {6, "gif", 0, ReadGif}, {4, "jpg", 0, ReadJpeg}, {8, "pcx", 4, ReadPcx}};
  for (const Raster &r : rasters) {
    const Decoded d = r.read(Convert(r.kind, r.extension, r.bits));
    ASSERT_TRUE(d.ok) << r.extension;
    EXPECT_EQ(d.width, width) << r.extension;
    EXPECT_EQ(d.height, height) << r.extension;
    const double dark = DarkShare(d);
    EXPECT_GT(dark, 0.005) << r.extension;
    EXPECT_LT(dark, 0.2) << r.extension;
  }

  const Decoded bmp = ReadBmp(Convert(1, "bmp", 1));
  ASSERT_TRUE(bmp.ok);
  EXPECT_EQ(bmp.depth, 1);
  EXPECT_EQ(bmp.width, width);
  EXPECT_EQ(bmp.xDpi, 72);

  const auto emf = ReadWholeFile(Convert(2, "emf"));
  const auto emfRecords = EmfRecords(emf);
  ASSERT_EQ(emfRecords.size(), 13u);
  EXPECT_EQ(I32(emf, emfRecords[11].offset + 40), width);
  EXPECT_EQ(I32(emf, emfRecords[11].offset + 44), height);
  EXPECT_EQ(U32(emf, 48), emf.size());

  const auto wmf = ReadWholeFile(Convert(3, "wmf"));
  const auto wmfRecords = WmfRecords(wmf);
  ASSERT_EQ(wmfRecords.size(), 14u);
  EXPECT_EQ(I16(wmf, wmfRecords[12].offset + 14), width);
  EXPECT_EQ(I16(wmf, wmfRecords[12].offset + 12), height);
}

} // namespace
} // namespace qvtest
