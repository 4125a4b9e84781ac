// The TIFF encoder on kit images of every depth: tags, photometric choice, pixel layout, the YCbCr codes of
// both row conversions, the kept handle of a multi-page file, what a failed page leaves of it, and the failure
// texts.
#include "cxfile.h"
#include "cximage_tif.h"
#include "output_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

using qvtest::TiffPage;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// A palette image whose left half holds index 0 and right half index 1 (1 bit) or index x % entries.
std::unique_ptr<CxImageTIF> PaletteImage(uint32_t bpp, uint32_t width = 16, uint32_t height = 4) {
  auto image = std::make_unique<CxImageTIF>();
  EXPECT_TRUE(image->Create(width, height, bpp));
  const uint32_t entries = image->GetNumColors();
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image->SetPixelIndex(x, y, static_cast<uint8_t>(bpp == 1 ? (x >= width / 2) : x % entries));
  image->SetXDPI(200);
  image->SetYDPI(200);
  return image;
}

void SetGreyRamp(CxImage &image) {
  for (uint32_t i = 0; i < image.GetNumColors(); ++i)
    image.SetPaletteColor(
        i, PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
}

std::unique_ptr<CxImageTIF> ColourImage(uint32_t width = 16, uint32_t height = 8) {
  auto image = std::make_unique<CxImageTIF>();
  EXPECT_TRUE(image->Create(width, height, 24));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image->SetPixelColor(x, y,
                           PaletteEntry{static_cast<uint8_t>(16 * x), static_cast<uint8_t>(32 * y), 200, 0});
  image->SetXDPI(300);
  image->SetYDPI(150);
  return image;
}

// Encodes one single-image file and reads it back.
std::vector<TiffPage> EncodeFile(CxImageTIF &image, const std::string &path, bool *ok = nullptr) {
  const bool saved = image.Save(path.c_str(), CxImage::FormatTif);
  if (ok != nullptr) {
    *ok = saved;
  } else {
    EXPECT_TRUE(saved) << image.GetLastError();
  }
  if (saved) {
    EXPECT_EQ(qvtest::TiffinfoComplaints(path), "");
  }
  return qvtest::ReadTiff(path);
}

} // namespace

namespace {

// Codes worked out by hand: Y = 0.299 red + 0.587 green + 0.114 blue, rounded half up; Cb = (blue - Y) /
// (2 - 2 x 0.114) + 128 and Cr = (red - Y) / (2 - 2 x 0.299) + 128 from the unrounded Y, rounded half up and
// capped at 255. For blue 100, green 150, red 200: Y = 159.25, Cb = -59.25 x 0.564334 + 128 = 94.56,
// Cr = 40.75 x 0.713267 + 128 = 157.07. The colours keep every code well away from a rounding boundary, where
// the last bit could go either way; the second and third codes would come out one lower with Y rounded inside
// the chroma terms.
struct HandWorked {
  PaletteEntry colour; // blue, green, red
  uint8_t y, cb, cr;
};
const HandWorked kHandWorked[] = {
    {{255, 255, 255, 0}, 255, 128, 128}, {{0, 0, 0, 0}, 0, 128, 128},
    {{35, 30, 0, 0}, 22, 136, 113},      {{238, 65, 0, 0}, 65, 225, 81},
    {{0, 0, 255, 0}, 76, 85, 255},       {{255, 0, 0, 0}, 29, 255, 107},
    {{0, 255, 0, 0}, 150, 44, 21},       {{128, 128, 128, 0}, 128, 128, 128},
    {{100, 150, 200, 0}, 159, 95, 157},
};
constexpr uint32_t kHandWorkedCount = sizeof kHandWorked / sizeof kHandWorked[0];

} // namespace

// Flat 8 x 8 blocks come through JPEG at quality 100 unchanged, so the codes handed to the codec can be read
// back.
TEST(OutputTiffEncoder, YCbCrCodesOfFlatColours) {
  constexpr uint32_t kBlock = 8;
  CxImageTIF image;
  ASSERT_TRUE(image.Create(kBlock, kBlock * kHandWorkedCount, 24));
  for (uint32_t n = 0; n < kHandWorkedCount; ++n)
    for (uint32_t row = 0; row < kBlock; ++row)
      for (uint32_t x = 0; x < kBlock; ++x) // band n from the top
        image.SetPixelColor(x, kBlock * (kHandWorkedCount - 1 - n) + row, kHandWorked[n].colour);
  image.SetCodecOption(JpegYCbCr, CxImage::FormatTif);
  image.SetJpegQuality(100);
  std::vector<uint8_t> buffer;
  int32_t size = 0;
  ASSERT_TRUE(image.EncodeToMemory(buffer, size)) << image.GetLastError();
  const auto pages = qvtest::ReadTiffMemory(buffer.data(), buffer.size());
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].photometric, 6);
  ASSERT_EQ(pages[0].rows.size(), kBlock * kHandWorkedCount);
  for (uint32_t n = 0; n < kHandWorkedCount; ++n) {
    SCOPED_TRACE(n);
    const uint8_t *sample = pages[0].rows[kBlock * n + 3].data() + 3 * 5;
    EXPECT_EQ(sample[0], kHandWorked[n].y);
    EXPECT_EQ(sample[1], kHandWorked[n].cb);
    EXPECT_EQ(sample[2], kHandWorked[n].cr);
  }
}

namespace {

class OutputTiffEncoderYCbCrRow : public testing::TestWithParam<CxImageTIF::YCbCrPath> {};

bool HasAvx2() {
  return __builtin_cpu_supports("avx2");
}

} // namespace

// Scalar or Avx2 in the tests' names.
static void PrintTo(CxImageTIF::YCbCrPath path, std::ostream *out) {
  *out << (path == CxImageTIF::YCbCrPath::Avx2 ? "Avx2" : "Scalar");
}

// Each way a row becomes YCbCr gives the hand-worked codes. The row holds the colours in turn, one more than
// eight of them, so that each colour comes to every place of the eight-pixel loop and to its remainder.
TEST_P(OutputTiffEncoderYCbCrRow, HandWorkedCodes) {
  if (GetParam() == CxImageTIF::YCbCrPath::Avx2 && !HasAvx2())
    GTEST_SKIP() << "this processor has no AVX2";
  const uint32_t width = 8 * kHandWorkedCount + 5;
  std::vector<uint8_t> pixels, codes(3 * width);
  for (uint32_t x = 0; x < width; ++x) {
    const PaletteEntry &colour = kHandWorked[x % kHandWorkedCount].colour;
    pixels.insert(pixels.end(), {colour.blue, colour.green, colour.red});
  }
  CxImageTIF::ConvertYCbCrRow(pixels.data(), codes.data(), width, GetParam());
  for (uint32_t x = 0; x < width; ++x) {
    SCOPED_TRACE(x);
    const HandWorked &c = kHandWorked[x % kHandWorkedCount];
    EXPECT_EQ(codes[3 * x], c.y);
    EXPECT_EQ(codes[3 * x + 1], c.cb);
    EXPECT_EQ(codes[3 * x + 2], c.cr);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputTiffEncoderYCbCrRow,
                         testing::Values(CxImageTIF::YCbCrPath::Scalar, CxImageTIF::YCbCrPath::Avx2),
                         testing::PrintToStringParamName());

// The AVX2 path gives every colour the codes of the scalar one, the encoder taking either by the processor.
// Rows of 1 to 64 pixels leave the eight-pixel loop every remainder.
TEST(OutputTiffEncoder, YCbCrPathsAgreeOnEveryColour) {
  if (!HasAvx2())
    GTEST_SKIP() << "this processor has no AVX2";
  // Every colour once, each pixel blue first as in the image's rows.
  std::vector<uint8_t> pixels(3u << 24);
  for (size_t i = 0; i < pixels.size() / 3; ++i) {
    pixels[3 * i] = static_cast<uint8_t>(i);
    pixels[3 * i + 1] = static_cast<uint8_t>(i >> 8);
    pixels[3 * i + 2] = static_cast<uint8_t>(i >> 16);
  }
  const size_t count = pixels.size() / 3;
  std::vector<uint8_t> scalar(pixels.size()), avx2(pixels.size());
  CxImageTIF::ConvertYCbCrRow(pixels.data(), scalar.data(), static_cast<uint32_t>(count),
                              CxImageTIF::YCbCrPath::Scalar);
  uint32_t width = 1;
  for (size_t first = 0; first < count; first += width, width = width % 64 + 1)
    CxImageTIF::ConvertYCbCrRow(pixels.data() + 3 * first, avx2.data() + 3 * first,
                                static_cast<uint32_t>(std::min<size_t>(width, count - first)),
                                CxImageTIF::YCbCrPath::Avx2);

  const auto triple = [](const uint8_t *p) {
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
  };
  size_t differing = 0;
  for (size_t i = 0; i < pixels.size(); i += 3) {
    if (std::equal(avx2.begin() + i, avx2.begin() + i + 3, scalar.begin() + i))
      continue;
    if (differing++ < 5)
      ADD_FAILURE() << "blue green red " << triple(pixels.data() + i) << " gives Y Cb Cr "
                    << triple(avx2.data() + i) << " with AVX2, " << triple(scalar.data() + i) << " without";
  }
  EXPECT_EQ(differing, 0u);
}

// Value 0 chooses by depth; the file shows it with the samples and the predictor that go with it.
TEST(OutputTiffEncoder, DefaultCompressionAndPredictorByDepth) {
  struct Case {
    uint32_t bpp;
    uint32_t value;
    uint16_t compression, photometric, predictor;
  };
  const Case cases[] = {
      {1, 0, 4, 0, 0}, {4, 0, 5, 3, 0}, {8, 0, 5, 3, 2},         {24, 0, 7, 6, 0},
      {1, 5, 5, 0, 0}, {4, 5, 5, 3, 0}, {8, 5, 5, 3, 2},         {24, 5, 5, 2, 2},
      {1, 2, 2, 0, 0}, {1, 3, 3, 0, 0}, {8, 32773, 32773, 3, 0}, {24, 1, 1, 2, 0},
  };
  qvtest::TestFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.bpp) + " bits, value " + std::to_string(c.value));
    auto image = c.bpp == 24 ? ColourImage() : PaletteImage(c.bpp);
    if (c.bpp == 1) {
      image->SetPaletteColor(0, PaletteEntry{255, 255, 255, 0});
      image->SetPaletteColor(1, PaletteEntry{0, 0, 0, 0});
    } else if (c.bpp != 24) {
      image->SetPaletteColor(1, PaletteEntry{10, 200, 30, 0});
    }
    image->SetCodecOption(c.value, CxImage::FormatTif);
    const auto pages = EncodeFile(*image, folder.file("d.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].compression, c.compression);
    EXPECT_EQ(pages[0].photometric, c.photometric);
    EXPECT_EQ(pages[0].predictor, c.predictor);
    EXPECT_EQ(pages[0].bitsPerSample, c.bpp == 24 ? 8 : c.bpp);
    EXPECT_EQ(pages[0].samplesPerPixel, c.bpp == 24 ? 3 : 1);
    EXPECT_EQ(pages[0].xResolution, c.bpp == 24 ? 300.0f : 200.0f);
  }
}

// A 1-bit page whose entry 0 is the darker one is swapped and inverted; one whose entry 0 is lighter is not.
TEST(OutputTiffEncoder, OneBitSwapAndInversion) {
  qvtest::TestFolder folder;
  const PaletteEntry black{0, 0, 0, 0}, white{255, 255, 255, 0}, red{0, 0, 255, 0};
  struct Case {
    PaletteEntry entry0, entry1;
    bool swapped;
    uint32_t left, right; // decoded pixel of index 0 (left half) and 1 (right half)
  };
  const Case cases[] = {
      {black, white, true, kBlack, kWhite},
      {white, black, false, kWhite, kBlack},
      {red, white, true, kBlack, kWhite},
      {black, black, false, kWhite, kBlack}, // equal greys swap nothing
  };
  for (const Case &c : cases) {
    auto image = PaletteImage(1);
    image->SetPaletteColor(0, c.entry0);
    image->SetPaletteColor(1, c.entry1);
    image->SetCodecOption(1, CxImage::FormatTif);
    const uint8_t leftByteBefore = image->GetBits(0)[0];
    const auto pages = EncodeFile(*image, folder.file("bw.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].photometric, 0);
    EXPECT_EQ(pages[0].colorMapEntries, 0);
    EXPECT_EQ(image->GetPaletteColor(0), c.swapped ? c.entry1 : c.entry0);
    EXPECT_EQ(image->GetBits(0)[0], c.swapped ? static_cast<uint8_t>(~leftByteBefore) : leftByteBefore);
    EXPECT_EQ(pages[0].rgba[0], c.left);
    EXPECT_EQ(pages[0].rgba[15], c.right);
    // A black pixel is bit 1 in the file.
    EXPECT_EQ(pages[0].rows[0][0], c.left == kBlack ? 0xFF : 0x00);
  }
}

TEST(OutputTiffEncoder, GreyRampOrPaletteAndColorMapSize) {
  qvtest::TestFolder folder;
  for (uint32_t bpp : {4u, 8u}) {
    SCOPED_TRACE(bpp);
    auto image = PaletteImage(bpp);
    SetGreyRamp(*image);
    image->SetCodecOption(5, CxImage::FormatTif);
    auto pages = EncodeFile(*image, folder.file("ramp.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].photometric, 1);
    EXPECT_EQ(pages[0].colorMapEntries, 0);
    EXPECT_EQ(pages[0].rows[0][bpp == 8 ? 5 : 2], bpp == 8 ? 5 : 0x45);

    // One entry off the ramp makes it a palette page with 2^bits entries, each value times 257.
    image->SetPaletteColor(3, PaletteEntry{30, 20, 10, 0});
    pages = EncodeFile(*image, folder.file("pal.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].photometric, 3);
    ASSERT_EQ(pages[0].colorMapEntries, bpp == 8 ? 256 : 16);
    EXPECT_EQ(pages[0].colorMap[0][3], 10 * 257);
    EXPECT_EQ(pages[0].colorMap[1][3], 20 * 257);
    EXPECT_EQ(pages[0].colorMap[2][3], 30 * 257);
    EXPECT_EQ(pages[0].colorMap[0][7], 7 * 257);
    EXPECT_EQ(pages[0].rgba[3], 0xFF000000u | 30 << 16 | 20 << 8 | 10);
  }
}

TEST(OutputTiffEncoder, RgbRowsTopDownRedFirst) {
  qvtest::TestFolder folder;
  auto image = ColourImage();
  image->SetCodecOption(1, CxImage::FormatTif);
  const auto pages = EncodeFile(*image, folder.file("rgb.tif"));
  ASSERT_EQ(pages.size(), 1u);
  // File row 0 is the image's top row (stored last); pixel (x, 7) has blue 16x, green 224, red 200.
  EXPECT_EQ(pages[0].rows[0][3 * 2 + 0], 200);
  EXPECT_EQ(pages[0].rows[0][3 * 2 + 1], 224);
  EXPECT_EQ(pages[0].rows[0][3 * 2 + 2], 32);
  EXPECT_EQ(pages[0].rows[7][3 * 2 + 1], 0);
}

// Combinations libtiff's codecs refuse fail with the encoder's text, and libtiff prints nothing.
TEST(OutputTiffEncoder, RefusedCompressionsFail) {
  struct Case {
    uint32_t bpp, value;
  };
  const Case cases[] = {{24, 4}, {24, 3}, {8, 2}, {1, 7}, {4, JpegYCbCr}, {8, 7}};
  qvtest::TestFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.bpp) + " bits, value " + std::to_string(c.value));
    auto image = c.bpp == 24 ? ColourImage() : PaletteImage(c.bpp);
    if (c.bpp == 8)
      image->SetPaletteColor(1, PaletteEntry{10, 200, 30, 0});
    image->SetCodecOption(c.value, CxImage::FormatTif);
    testing::internal::CaptureStderr();
    bool ok = true;
    EncodeFile(*image, folder.file("bad.tif"), &ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ok);
    EXPECT_STREQ(image->GetLastError(), "Error saving TIFF file");
    EXPECT_FALSE(image->HasTiffHandle());
  }
}

TEST(OutputTiffEncoder, FailureTexts) {
  CxImageTIF empty;
  EXPECT_FALSE(empty.EncodeToStream(nullptr, false));
  EXPECT_STREQ(empty.GetLastError(), "null file handler");
  CxMemFile memory;
  EXPECT_FALSE(empty.EncodeToStream(&memory, false));
  EXPECT_STREQ(empty.GetLastError(), "null image!!!");
  EXPECT_EQ(memory.Size(), 0);

  auto image = ColourImage();
  std::vector<uint8_t> buffer{1, 2, 3};
  int32_t size = -1;
  EXPECT_FALSE(image->EncodeToMemory(buffer, size));
  EXPECT_STREQ(image->GetLastError(), "the buffer must be empty");
  EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(size, -1);

  buffer.clear();
  ASSERT_TRUE(image->EncodeToMemory(buffer, size));
  EXPECT_EQ(size, static_cast<int32_t>(buffer.size()));
  const auto pages = qvtest::ReadTiffMemory(buffer.data(), buffer.size());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].photometric, 6);
  EXPECT_EQ(pages[0].subfileType, 0u);
  EXPECT_FALSE(image->HasTiffHandle());
}

// A failed page of a multi-page file leaves the pages before it readable, and the next page follows them with
// the next number.
TEST(OutputTiffEncoder, MultiPageFileGoesOnAfterAFailedPage) {
  qvtest::TestFolder folder;
  const std::string path = folder.file("doc.tif");
  std::FILE *file = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  {
    CxFile stream(file);
    CxImageTIF encoder;
    auto page = ColourImage();
    const uint32_t values[] = {5, 4, JpegYCbCr, 1};
    const bool expected[] = {true, false, true, true};
    for (int n = 0; n < 4; ++n) {
      encoder.Transfer(*ColourImage(16 + n, 8));
      encoder.SetCodecOption(values[n], CxImage::FormatTif);
      // The last page ends the file: append off while the handle is open.
      EXPECT_EQ(encoder.EncodeToStream(&stream, n < 3), expected[n]) << n;
      if (!expected[n]) {
        EXPECT_STREQ(encoder.GetLastError(), "Error saving TIFF file");
      }
      EXPECT_EQ(encoder.HasTiffHandle(), n < 3 && expected[n]);
    }
  }
  std::fclose(file);
  EXPECT_EQ(qvtest::TiffinfoComplaints(path), "");
  const auto pages = qvtest::ReadTiff(path);
  ASSERT_EQ(pages.size(), 3u);
  const uint32_t widths[] = {16, 18, 19};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(pages[n].width, widths[n]);
    EXPECT_EQ(pages[n].subfileType, 2u);
    EXPECT_EQ(pages[n].pageNumber[0], n + 1);
    EXPECT_EQ(pages[n].pageNumber[1], n + 1);
    EXPECT_EQ(pages[n].pageName, "Page " + std::to_string(n + 1));
  }
}

namespace {

// A memory stream that fails as a disk does: a write that would grow it past `limit` fills it up to there and
// comes up short, the next `flushFailures` flushes report bytes that never reached the file, and it may
// refuse to be cut.
class FaultyStream : public CxMemFile {
public:
  size_t Write(const void *buffer, size_t size, size_t count) override {
    const auto at = static_cast<size_t>(Tell());
    if (size == 1 && at + count > limit) {
      writeFailed = true;
      return CxMemFile::Write(buffer, 1, at < limit ? limit - at : 0);
    }
    return CxMemFile::Write(buffer, size, count);
  }
  bool Flush() override {
    if (flushFailures > 0) {
      --flushFailures;
      return false;
    }
    return CxMemFile::Flush();
  }
  bool Truncate(int64_t length) override { return !refuseCut && CxMemFile::Truncate(length); }
  std::vector<uint8_t> Bytes() { return {Data(), Data() + Size()}; }

  size_t limit = SIZE_MAX;
  int flushFailures = 0;
  bool refuseCut = false;
};

// Uncompressed colour pages 8 rows high, by width.
bool AppendPage(CxImageTIF &encoder, CxFile &stream, uint32_t width) {
  encoder.Transfer(*ColourImage(width, 8));
  encoder.SetCodecOption(1, CxImage::FormatTif);
  return encoder.EncodeToStream(&stream, true);
}

// The multi-page file of these pages, none failing.
std::vector<uint8_t> MultiPageFile(const std::vector<uint32_t> &widths) {
  FaultyStream stream;
  CxImageTIF encoder;
  for (uint32_t width : widths)
    EXPECT_TRUE(AppendPage(encoder, stream, width));
  encoder.CloseTiffHandle();
  return stream.Bytes();
}

} // namespace

TEST(OutputTiffEncoder, StreamThatFillsUp) {
  auto image = ColourImage();
  image->SetCodecOption(1, CxImage::FormatTif);
  FaultyStream full;
  full.limit = 0;
  EXPECT_FALSE(image->EncodeToStream(&full, true));
  EXPECT_STREQ(image->GetLastError(), "initialization fail");
  EXPECT_FALSE(image->HasTiffHandle());

  FaultyStream stream;
  stream.limit = 8; // the header and nothing more
  EXPECT_FALSE(image->EncodeToStream(&stream, true));
  EXPECT_STREQ(image->GetLastError(), "Error saving TIFF directory");
  EXPECT_FALSE(image->HasTiffHandle());
  EXPECT_EQ(stream.Tell(), 0);
  EXPECT_EQ(stream.Size(), 0) << "the header of a file without pages goes too";
}

// A page of a multi-page file that fails, wherever it fails, is cut off the stream: the file is then the very
// bytes of one written without it (the pages after it numbered on from the ones before), and a later page
// finds room the failed one took. A link from the last page to the failed page's directory is taken back.
TEST(OutputTiffEncoder, FailedPageOfAMultiPageFileIsCutOff) {
  // How the stream fails during the page at `failing`, its room counted from where that page begins.
  struct Case {
    const char *what;
    size_t failing;
    size_t room;
    int flushFailures;
    std::vector<bool> written;
    std::vector<uint32_t> kept;
  };
  const std::vector<uint32_t> widths = {16, 24, 20};
  const size_t secondStrip = 24 * 8 * 3;
  const Case cases[] = {
      {"its strip finds no room", 1, secondStrip / 2, 0, {true, false, true}, {16, 20}},
      {"its directory finds no room once linked", 1, secondStrip + 8, 0, {true, false, true}, {16, 20}},
      {"its directory stays in the buffer", 1, SIZE_MAX, 1, {true, false, true}, {16, 20}},
      {"a first page finds no room", 0, 100, 0, {false, true, true}, {24, 20}},
      {"a first page stays in the buffer", 0, SIZE_MAX, 1, {false, true, true}, {24, 20}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FaultyStream stream;
    CxImageTIF encoder;
    for (size_t n = 0; n < widths.size(); ++n) {
      const bool failing = n == c.failing;
      stream.limit = failing && c.room != SIZE_MAX ? static_cast<size_t>(stream.Size()) + c.room : SIZE_MAX;
      stream.flushFailures = failing ? c.flushFailures : 0;
      EXPECT_EQ(AppendPage(encoder, stream, widths[n]), c.written[n]) << n;
      if (failing) {
        EXPECT_STREQ(encoder.GetLastError(), "Error saving TIFF directory");
      }
    }
    encoder.CloseTiffHandle();
    EXPECT_EQ(stream.Bytes(), MultiPageFile(c.kept));
    const auto pages = qvtest::ReadTiffMemory(stream.Data(), static_cast<size_t>(stream.Size()));
    EXPECT_EQ(pages.size(), c.kept.size());
    if (pages.size() == c.kept.size()) {
      EXPECT_EQ(pages[1].width, c.kept[1]);
      EXPECT_EQ(pages[1].pageName, "Page 2");
    }
  }
}

// A failed page that cannot be cut off leaves a file no later page may follow: the encoder takes no more
// pages into that stream until its handle is closed.
TEST(OutputTiffEncoder, FileThatCannotBeCutTakesNoMorePages) {
  std::optional<FaultyStream> stream(std::in_place);
  CxImageTIF encoder;
  ASSERT_TRUE(AppendPage(encoder, *stream, 16));
  stream->refuseCut = true;
  stream->limit = static_cast<size_t>(stream->Size()) + 100;
  EXPECT_FALSE(AppendPage(encoder, *stream, 24));
  stream->limit = SIZE_MAX;
  EXPECT_FALSE(AppendPage(encoder, *stream, 20));
  EXPECT_STREQ(encoder.GetLastError(), "initialization fail");
  encoder.CloseTiffHandle();
  // The next file, whose stream may well stand where the last one stood.
  stream.emplace();
  EXPECT_TRUE(AppendPage(encoder, *stream, 20));
}
