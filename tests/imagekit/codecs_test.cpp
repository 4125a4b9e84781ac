// The kit's BMP, PNG, GIF, PCX and JPG encoders: every file is read back with the library that reads its
// format (minimal decoders for BMP and PCX) and compared with the image that was saved.
#include "cxfile.h"
#include "cximage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../platform/test_folder.h"
#include "image_readers.h"

namespace {

using qvtest::Decoded;
using qvtest::Rgb;
namespace fs = std::filesystem;

// At 1 bit a row fills two bytes with three bits to spare; at 24 bits it is 39 bytes, which BMP
// pads to 40.
constexpr int kWidth = 13; // odd, so that packed rows end in padding
constexpr int kHeight = 5;

Rgb ToRgb(PaletteEntry e) { return {e.red, e.green, e.blue}; }

// Index of pixel (x, row from the top): every entry of a small palette appears, neighbours differ.
std::uint8_t PatternIndex(int x, int top, int entries) { return static_cast<std::uint8_t>((x * 3 + top * 5) % entries); }

// A palette of distinct, non-grey colours.
PaletteEntry PatternEntry(std::uint32_t i) {
  // PaletteEntry lists blue first, then green and red, so entry 0 is blue 3, green 255, red 1.
  // Green alone differs for every i up to 255, and blue never equals green: that would need 8 * i
  // to equal 252 modulo 256, but 252 is no multiple of 8. So no entry is grey.
  return {static_cast<std::uint8_t>(i * 7 + 3), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 13 + 1)};
}

// Red depends only on x and green only on the row, so every pixel has a colour of its own and a
// flipped or shifted picture shows. The largest values, 12 * 19 = 228 and 4 * 50 = 200, fit in a
// byte without wrapping; blue runs from 200 down to 140.
Rgb PatternColour(int x, int top) {
  return {static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(top * 50), static_cast<std::uint8_t>(200 - x * 5)};
}

// A test image of the given depth, 150 x 300 dpi; stored row y is picture row kHeight - 1 - y.
void MakeImage(CxImage &image, int bpp) {
  ASSERT_TRUE(image.Create(kWidth, kHeight, bpp)) << image.GetLastError();
  // Different values for the two directions let a test catch a swap.
  image.SetXDPI(150);
  image.SetYDPI(300);
  const int entries = static_cast<int>(image.GetNumColors());
  for (int i = 0; i < entries; ++i) image.SetPaletteColor(i, PatternEntry(i));
  for (int top = 0; top < kHeight; ++top) {
    for (int x = 0; x < kWidth; ++x) {
      const int y = kHeight - 1 - top;
      if (bpp == 24) {
        const Rgb c = PatternColour(x, top);
        image.SetPixelColor(x, y, {c.blue, c.green, c.red, 0});
      } else {
        // Two entries give a checkerboard, (x + top) % 2. With 256 the index reaches only 12 * 3 +
        // 4 * 5 = 56, so the rest of that palette is left to ExpectSamePalette.
        image.SetPixelIndex(x, y, PatternIndex(x, top, entries));
      }
    }
  }
}

// Colours are compared, not indices, so one check serves every depth. Row 0 from the top is stored
// row 4.
Rgb Expected(const CxImage &image, int x, int top) {
  return ToRgb(image.GetPixelColor(x, kHeight - 1 - top));
}

class CodecTest : public ::testing::Test {
protected:
  std::string Path(const std::string &name) const { return folder_.file(name); }

  // Every pixel of the decoded file against the image.
  static void ExpectSamePixels(const Decoded &d, const CxImage &image) {
    // The size comes first, so that At() is not asked for a pixel outside the picture.
    ASSERT_EQ(d.width, kWidth);
    ASSERT_EQ(d.height, kHeight);
    for (int top = 0; top < kHeight; ++top) {
      // The assertion stops at the first wrong pixel, so a broken file gives one message instead
      // of up to 65.
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(d.At(x, top), Expected(image, x, top)) << x << "," << top;
    }
  }
  static void ExpectSamePalette(const Decoded &d, const CxImage &image) {
    ASSERT_EQ(d.palette.size(), image.GetNumColors());
    for (std::uint32_t i = 0; i < image.GetNumColors(); ++i) EXPECT_EQ(d.palette[i], ToRgb(image.GetPaletteColor(i)));
  }

  // gtest builds a new fixture object for each test and each depth, so each has a TestFolder of
  // its own. SizesBeyondTheFormatAreRefused counts the folder's entries and expects just its one
  // file.
  qv::testing::TestFolder folder_;
};

class CodecDepthTest : public CodecTest, public ::testing::WithParamInterface<int> {};

TEST_P(CodecDepthTest, PngKeepsDepthPaletteResolutionAndPixels) {
  CxImage image;
  MakeImage(image, GetParam());
  ASSERT_TRUE(image.Save(Path("a.png").c_str(), CxImage::FormatPng)) << image.GetLastError();
  const Decoded d = qvtest::ReadPng(Path("a.png"));
  ASSERT_TRUE(d.ok);
  // PNG counts bits per channel, so a 24-bit picture reads as depth 8.
  EXPECT_EQ(d.depth, GetParam() == 24 ? 8 : GetParam());
  EXPECT_EQ(d.indexed, GetParam() != 24);
  // PNG stores pixels per metre: 150 / 0.0254 = 5905.5 rounds to 5906, and 300 / 0.0254 = 11811.02
  // to 11811.
  EXPECT_EQ(d.xPixelsPerMetre, 5906u);
  EXPECT_EQ(d.yPixelsPerMetre, 11811u);
  if (GetParam() != 24) ExpectSamePalette(d, image);
  ExpectSamePixels(d, image);
}

TEST_P(CodecDepthTest, PcxStoresPlanesAndPalette) {
  CxImage image;
  MakeImage(image, GetParam());
  ASSERT_TRUE(image.Save(Path("a.pcx").c_str(), CxImage::FormatPcx)) << image.GetLastError();
  const Decoded d = qvtest::ReadPcx(Path("a.pcx"));
  ASSERT_TRUE(d.ok);
  struct Layout {
    int depth, planes;
  };
  // Depth here is bits per plane: a 4-bit index is split over four planes of one bit, a 24-bit
  // colour over three planes of eight.
  const Layout expected = GetParam() == 1 ? Layout{1, 1} : GetParam() == 4 ? Layout{1, 4} : GetParam() == 8 ? Layout{8, 1} : Layout{8, 3};
  EXPECT_EQ(d.depth, expected.depth);
  EXPECT_EQ(d.planes, expected.planes);
  EXPECT_EQ(d.xDpi, 150);
  EXPECT_EQ(d.yDpi, 300);
  // 1 marks a colour palette; a grey one gives 2, as GreyRampPalettesAreWrittenAsGrey expects.
  EXPECT_EQ(d.paletteInfo, 1);
  ExpectSamePixels(d, image);
}

TEST_P(CodecDepthTest, BmpKeepsDepthPaletteResolutionAndPixels) {
  CxImage image;
  MakeImage(image, GetParam());
  ASSERT_TRUE(image.Save(Path("a.bmp").c_str(), CxImage::FormatBmp)) << image.GetLastError();
  const Decoded d = qvtest::ReadBmp(Path("a.bmp"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.depth, GetParam());
  EXPECT_EQ(d.xDpi, 150);
  EXPECT_EQ(d.yDpi, 300);
  ExpectSamePalette(d, image);
  ExpectSamePixels(d, image);
}

INSTANTIATE_TEST_SUITE_P(Depths, CodecDepthTest, ::testing::Values(1, 4, 8, 24));

class GifDepthTest : public CodecTest, public ::testing::WithParamInterface<int> {};

TEST_P(GifDepthTest, GifIsA89FileWithTheWholePalette) {
  CxImage image;
  MakeImage(image, GetParam());
  ASSERT_TRUE(image.Save(Path("a.gif").c_str(), CxImage::FormatGif)) << image.GetLastError();
  const Decoded d = qvtest::ReadGif(Path("a.gif"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.version, "GIF89a");
  EXPECT_EQ(d.depth, GetParam());
  // Logical screen's packed field: a global table of 2^depth entries, colour resolution 8 bits a primary.
  std::ifstream in(Path("a.gif"), std::ios::binary);
  // The packed byte follows the 6-byte signature and two 16-bit screen sizes: 6 + 2 + 2 = 10.
  in.seekg(10);
  const int packed = in.get();
  EXPECT_EQ(packed & 0x80, 0x80);
  // The low three bits hold the table's exponent less one: at depth 4 they are 3, for 2^(3 + 1) =
  // 16 entries.
  EXPECT_EQ(packed & 7, GetParam() - 1);
  EXPECT_EQ(packed >> 4 & 7, 7);
  ExpectSamePalette(d, image);
  ExpectSamePixels(d, image);
}

INSTANTIATE_TEST_SUITE_P(Depths, GifDepthTest, ::testing::Values(1, 4, 8));

TEST_F(CodecTest, GifRefusesTwentyFourBits) {
  CxImage image;
  MakeImage(image, 24);
  EXPECT_FALSE(image.Save(Path("a.gif").c_str(), CxImage::FormatGif));
  EXPECT_STRNE(image.GetLastError(), "");
}

// Palettes that are the grey ramp of their depth are stored as grey where the format has grey.
TEST_F(CodecTest, GreyRampPalettesAreWrittenAsGrey) {
  for (int bpp : {1, 4, 8}) {
    CxImage image;
    MakeImage(image, bpp);
    image.SetGrayPalette();
    ASSERT_TRUE(image.Save(Path("g.png").c_str(), CxImage::FormatPng));
    const Decoded png = qvtest::ReadPng(Path("g.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_FALSE(png.indexed) << bpp;
    EXPECT_EQ(png.depth, bpp);
    ExpectSamePixels(png, image);

    ASSERT_TRUE(image.Save(Path("g.pcx").c_str(), CxImage::FormatPcx));
    EXPECT_EQ(qvtest::ReadPcx(Path("g.pcx")).paletteInfo, 2) << bpp;
  }
}

TEST_F(CodecTest, JpegWritesColourWithDensityAndOptions) {
  CxImage image;
  ASSERT_TRUE(image.Create(64, 32, 24));
  image.SetXDPI(150);
  image.SetYDPI(300);
  // Two flat halves survive compression nearly unchanged.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) image.SetPixelColor(x, y, x < 32 ? PaletteEntry{0, 0, 255, 0} : PaletteEntry{255, 255, 255, 0});
  }
  image.SetJpegQuality(90);
  for (std::uint32_t options : {0u, CxImage::JpegOptimize | CxImage::JpegProgressive}) {
    image.SetCodecOption(options, CxImage::FormatJpg);
    ASSERT_TRUE(image.Save(Path("c.jpg").c_str(), CxImage::FormatJpg)) << image.GetLastError();
    const Decoded d = qvtest::ReadJpeg(Path("c.jpg"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.components, 3);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 32);
    // Unit 1 in the JFIF header means dots per inch.
    EXPECT_EQ(d.densityUnit, 1);
    EXPECT_EQ(d.xDensity, 150);
    EXPECT_EQ(d.yDensity, 300);
    EXPECT_EQ(d.progressive, options != 0);
    // The halves meet at x = 32, a multiple of 8 and 16, so no coding block mixes the colours, and
    // both samples lie 24 pixels from the seam.
    const Rgb red = d.At(8, 8), white = d.At(56, 24);
    EXPECT_GT(red.red, 240);
    EXPECT_LT(red.green, 20);
    EXPECT_LT(red.blue, 20);
    EXPECT_GT(white.red + white.green + white.blue, 740);
  }
}

TEST_F(CodecTest, JpegOfAGreyImageHasOneComponentAndQualityMatters) {
  CxImage image;
  ASSERT_TRUE(image.Create(64, 64, 8));
  image.SetGrayPalette();
  for (int y = 0; y < 64; ++y) {
    // Neighbours differ by 37 or 91 modulo 256, a busy texture whose detail costs bytes, so that
    // quality shows in the file size.
    for (int x = 0; x < 64; ++x) image.SetPixelIndex(x, y, static_cast<std::uint8_t>((x * 37 + y * 91) % 256));
  }
  std::uintmax_t sizes[2] = {};
  for (int q : {1, 100}) {
    image.SetJpegQuality(q);
    const std::string path = Path("g" + std::to_string(q) + ".jpg");
    ASSERT_TRUE(image.Save(path.c_str(), CxImage::FormatJpg)) << image.GetLastError();
    const Decoded d = qvtest::ReadJpeg(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.components, 1);
    // The comparison serves as index: quality 1 goes to sizes[0], quality 100 to sizes[1].
    sizes[q == 100] = fs::file_size(path);
  }
  EXPECT_LT(sizes[0] * 2, sizes[1]);
}

// Sizes at and just beyond what each format's header holds: the largest is written, one more is refused with
// the encoder's text and nothing printed. A PCX line of 65535 pixels at 8 bits a plane would need 65536 bytes;
// PNG's bound is libpng's default limit of a million pixels a side, refused in libpng's words.
TEST_F(CodecTest, SizesBeyondTheFormatAreRefused) {
  struct Case {
    int format;
    std::uint32_t width, height, bpp;
    const char *refusal; // nullptr: written
  };
  // In PCX a line is counted per plane: 65535 pixels take 8192 bytes at 1 bit, and the same for
  // each of the four planes at 4 bits, so the width itself is the limit there. At 24 bits a width
  // of 65534 needs 65534 bytes in each plane, an even count that still fits.
  const Case cases[] = {
      {CxImage::FormatGif, 65535, 1, 8, nullptr},
      {CxImage::FormatGif, 65536, 1, 1, "image too large for GIF"},
      {CxImage::FormatGif, 1, 65536, 1, "image too large for GIF"},
      {CxImage::FormatPcx, 65535, 1, 1, nullptr},
      {CxImage::FormatPcx, 65535, 1, 4, nullptr},
      {CxImage::FormatPcx, 65534, 1, 24, nullptr},
      {CxImage::FormatPcx, 65535, 1, 8, "image too large for PCX"},
      {CxImage::FormatPcx, 65535, 1, 24, "image too large for PCX"},
      {CxImage::FormatPcx, 1, 65536, 1, "image too large for PCX"},
      {CxImage::FormatJpg, 65500, 1, 24, nullptr},
      {CxImage::FormatJpg, 65501, 1, 24, "image too large for JPEG"},
      {CxImage::FormatJpg, 1, 65501, 8, "image too large for JPEG"},
      {CxImage::FormatPng, 1000000, 1, 1, nullptr},
      {CxImage::FormatPng, 1000001, 1, 1, "Invalid IHDR data"},
      {CxImage::FormatPng, 1, 1000001, 1, "Invalid IHDR data"},
  };
  const std::string older = "an older file of the same name";
  for (const Case &c : cases) {
    CxImage image;
    ASSERT_TRUE(image.Create(c.width, c.height, c.bpp));
    const std::string path = Path("large");
    // Every case starts from the old text, so that a refused save can be shown to leave it and a
    // written one to replace it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << older;
    const std::string name = std::to_string(c.format) + ": " + std::to_string(c.width) + " x " +
                             std::to_string(c.height) + " x " + std::to_string(c.bpp);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(image.Save(path.c_str(), c.format), c.refusal == nullptr) << name;
    // libpng and libjpeg print their messages to stderr by default, hence the capture.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name;
    // Nothing of the new file is left beside the old one, whichever way the save ended.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1) << name;
    if (c.refusal != nullptr) {
      EXPECT_STREQ(image.GetLastError(), c.refusal) << name;
      std::ifstream kept(path, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), older) << name;
      continue;
    }
    const Decoded d = c.format == CxImage::FormatGif   ? qvtest::ReadGif(path)
                      : c.format == CxImage::FormatPcx ? qvtest::ReadPcx(path)
                      : c.format == CxImage::FormatPng ? qvtest::ReadPng(path)
                                                       : qvtest::ReadJpeg(path);
    EXPECT_TRUE(d.ok) << name;
    EXPECT_EQ(d.width, static_cast<int>(c.width)) << name;
    EXPECT_EQ(d.height, static_cast<int>(c.height)) << name;
  }
}

// A stream that takes no byte, as a full disk would.
class RefusingFile : public CxMemFile {
public:
  // Zero items is what fwrite reports when nothing could be written; writeFailed is set as well,
  // so the failure can be seen from either.
  size_t Write(const void *, size_t, size_t) override {
    writeFailed = true;
    return 0;
  }
};

TEST_F(CodecTest, AStreamThatRefusesWritesFailsEveryEncoderSilently) {
  const struct {
    int format;
    const char *text;
  } cases[] = {{CxImage::FormatBmp, "can't write the BMP file"},
               {CxImage::FormatGif, "can't write the GIF file"},
               {CxImage::FormatJpg, "can't write the JPEG file"},
               {CxImage::FormatPng, "can't write the PNG file"},
               {CxImage::FormatPcx, "can't write the PCX file"}};
  for (const auto &c : cases) {
    CxImage image;
    // 8 bits is a depth that each of these formats takes, so a failure points to the stream; GIF
    // would refuse 24 for its own reasons.
    MakeImage(image, 8);
    RefusingFile out;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(image.Encode(out, c.format)) << c.format;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.format;
    EXPECT_STREQ(image.GetLastError(), c.text) << c.format;
  }
}

TEST_F(CodecTest, EmptyImageIsRefusedByEveryEncoder) {
  for (int format : {CxImage::FormatBmp, CxImage::FormatGif, CxImage::FormatJpg, CxImage::FormatPng, CxImage::FormatPcx}) {
    // Create is not called, so the image has no pixels; a new one for each format keeps an earlier
    // error text from passing for this one's.
    CxImage image;
    EXPECT_FALSE(image.Save(Path("empty").c_str(), format)) << format;
    EXPECT_STRNE(image.GetLastError(), "") << format;
  }
}

} // namespace
