#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "color_quantizer.h"
#include "color_reduction.h"
#include "cximage.h"
#include "palette_search.h"

namespace {

const PaletteEntry kBlack{0, 0, 0, 0};

// A 24-bit image whose pixels repeat the given colours (blue, green, red) in row order.
void colourImage(CxImage &image, uint32_t width, uint32_t height, const std::vector<PaletteEntry> &colours) {
  ASSERT_TRUE(image.Create(width, height, 24));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image.SetPixelColor(x, y, colours[(y * width + x) % colours.size()]);
}

std::vector<PaletteEntry> quantize(CxImage &image, uint32_t maxColors, uint32_t colorBits, uint32_t *leaves) {
  ColorQuantizer quantizer(maxColors, colorBits);
  EXPECT_EQ(quantizer.ScanImage(image.GetPackedBitmap()), 1);
  std::vector<PaletteEntry> palette(maxColors);
  quantizer.BuildPalette(palette.data());
  *leaves = quantizer.GetLeafCount();
  return palette;
}

PaletteEntry grey(uint8_t v) { return PaletteEntry{v, v, v, 0}; }

} // namespace

TEST(OutputQuantizer, ThreeColoursGiveExactlyThoseEntriesInChildOrder) {
  // Child order: top bit of red first, then green, then blue.
  const PaletteEntry blueish{200, 10, 10, 0}, greenish{10, 200, 10, 0}, redish{10, 10, 200, 0};
  CxImage image;
  colourImage(image, 7, 5, {redish, blueish, greenish});
  uint32_t leaves = 0;
  auto palette = quantize(image, 16, 8, &leaves);
  EXPECT_EQ(leaves, 3u);
  EXPECT_EQ(palette[0], blueish);
  EXPECT_EQ(palette[1], greenish);
  EXPECT_EQ(palette[2], redish);
  for (size_t i = 3; i < palette.size(); ++i)
    EXPECT_EQ(palette[i], kBlack) << i;
}

TEST(OutputQuantizer, EveryGreyOnceGives128AscendingGreys) {
  CxImage image;
  ASSERT_TRUE(image.Create(256, 1, 8));
  image.SetGrayPalette();
  for (uint32_t x = 0; x < 256; ++x)
    image.SetPixelIndex(x, 0, uint8_t(x));
  uint32_t leaves = 0;
  auto palette = quantize(image, 256, 7, &leaves);
  EXPECT_EQ(leaves, 128u);
  for (uint32_t k = 0; k < 128; ++k)
    EXPECT_EQ(palette[k], grey(uint8_t(2 * k))) << k;
  for (uint32_t k = 128; k < 256; ++k)
    EXPECT_EQ(palette[k], kBlack) << k;
}

TEST(OutputQuantizer, FourOutputColoursFromAtMostSixteenLeaves) {
  ColorQuantizer small(4, 9);
  EXPECT_EQ(small.GetColorBits(), 8u);
  EXPECT_EQ(small.GetMaxColors(), 16u);
  EXPECT_EQ(small.GetOutputColors(), 4u);

  // Sixteen greys 16k + 3, grey k appearing k + 1 times: each entry is the count-weighted mean of four leaves.
  std::vector<PaletteEntry> pixels;
  for (int k = 0; k < 16; ++k)
    for (int n = 0; n <= k; ++n)
      pixels.push_back(grey(uint8_t(16 * k + 3)));
  CxImage image;
  colourImage(image, uint32_t(pixels.size()), 1, pixels);
  uint32_t leaves = 0;
  auto palette = quantize(image, 4, 9, &leaves);
  EXPECT_EQ(leaves, 16u);
  const uint8_t expected[4] = {35, 94, 156, 220};
  for (int j = 0; j < 4; ++j)
    EXPECT_EQ(palette[j], grey(expected[j])) << j;

  // Many more colours: the scan never keeps more than 16 leaves.
  std::vector<PaletteEntry> many;
  for (int i = 0; i < 500; ++i)
    many.push_back(PaletteEntry{uint8_t(i * 37), uint8_t(i * 91), uint8_t(i * 13), 0});
  CxImage busy;
  colourImage(busy, 50, 10, many);
  quantize(busy, 4, 9, &leaves);
  EXPECT_LE(leaves, 16u);
  EXPECT_GE(leaves, 4u);
}

TEST(OutputQuantizer, ScanBuildsTheTreeThatInsertingEveryPixelBuilds) {
  // Runs of one colour, noise and a palette image, so that the scan's shortcuts meet merges at every level.
  std::mt19937 random(11);
  std::vector<PaletteEntry> colours;
  for (int i = 0; i < 4000; ++i) {
    PaletteEntry c{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    for (int n = int(random() % 4); n >= 0; --n)
      colours.push_back(c);
  }
  CxImage colour;
  colourImage(colour, 97, 61, colours);
  CxImage indexed;
  ASSERT_TRUE(indexed.Create(83, 29, 8));
  for (uint32_t i = 0; i < 256; ++i)
    indexed.SetPaletteColor(i, PaletteEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(i)});
  for (uint32_t y = 0; y < 29; ++y)
    for (uint32_t x = 0; x < 83; ++x)
      indexed.SetPixelIndex(x, y, uint8_t(random() % 3 ? (x / 4 + y) % 256 : random() % 256));
  struct Setting {
    uint32_t maxColors, colorBits;
  } settings[] = {{256, 7}, {16, 8}, {4, 9}, {40, 5}};
  for (CxImage *image : {&colour, &indexed}) {
    for (const Setting &setting : settings) {
      ColorQuantizer scanned(setting.maxColors, setting.colorBits);
      ASSERT_EQ(scanned.ScanImage(image->GetPackedBitmap()), 1);
      ColorQuantizer oneByOne(setting.maxColors, setting.colorBits);
      for (uint32_t y = 0; y < image->GetHeight(); ++y)
        for (uint32_t x = 0; x < image->GetWidth(); ++x) {
          PaletteEntry c = image->GetPixelColor(x, y);
          oneByOne.InsertColor(c.red, c.green, c.blue, image->GetBpp() == 24 ? 0 : c.reserved);
          while (oneByOne.GetLeafCount() > oneByOne.GetMaxColors())
            oneByOne.MergeDeepestNode();
        }
      EXPECT_EQ(scanned.GetLeafCount(), oneByOne.GetLeafCount());
      std::vector<PaletteEntry> a(setting.maxColors), b(setting.maxColors);
      scanned.BuildPalette(a.data());
      oneByOne.BuildPalette(b.data());
      EXPECT_EQ(a, b) << image->GetBpp() << " bits, " << setting.maxColors << " colours";
    }
  }
}

TEST(OutputQuantizer, PaperOfALargePageKeepsItsColour) {
  // 4200 × 4200 white pixels: their channel sums pass 2^32, which a 32-bit sum would wrap.
  CxImage page;
  ASSERT_TRUE(page.Create(4200, 4200, 8));
  page.SetPaletteColor(255, grey(255));
  std::memset(page.GetBits(0), 255, page.GetSize());
  uint32_t leaves = 0;
  auto palette = quantize(page, 256, 7, &leaves);
  EXPECT_EQ(leaves, 1u);
  EXPECT_EQ(palette[0], grey(255));
}

TEST(OutputQuantizer, PaletteImagesAndOddDepths) {
  // A 4-bit image scans through its palette: two entries in use give two leaves with their exact colours.
  CxImage image;
  ASSERT_TRUE(image.Create(9, 3, 4));
  image.SetPaletteColor(3, PaletteEntry{1, 2, 250, 0});
  image.SetPaletteColor(12, PaletteEntry{250, 2, 1, 0});
  for (uint32_t x = 0; x < 9; ++x)
    image.SetPixelIndex(x, 1, x % 2 ? 3 : 12);
  for (uint32_t x = 0; x < 9; ++x) {
    image.SetPixelIndex(x, 0, 12);
    image.SetPixelIndex(x, 2, 12);
  }
  uint32_t leaves = 0;
  auto palette = quantize(image, 16, 8, &leaves);
  EXPECT_EQ(leaves, 2u);
  EXPECT_EQ(palette[0], (PaletteEntry{250, 2, 1, 0}));
  EXPECT_EQ(palette[1], (PaletteEntry{1, 2, 250, 0}));

  std::vector<uint8_t> header(40 + 64, 0);
  header[0] = 40;
  header[4] = 4;
  header[8] = 4;
  header[14] = 16;
  ColorQuantizer quantizer(16, 8);
  EXPECT_EQ(quantizer.ScanImage(header.data()), 0);
  EXPECT_EQ(quantizer.ScanImage(nullptr), 0);
  std::vector<PaletteEntry> untouched(16, PaletteEntry{9, 9, 9, 9});
  quantizer.BuildPalette(untouched.data());
  EXPECT_EQ(untouched[0], (PaletteEntry{9, 9, 9, 9}));
}

TEST(OutputQuantizer, PixelIndexAtReadsEachDepth) {
  const uint8_t rows[8] = {0xA5, 0x3C, 0, 0, 0x12, 0x34, 0, 0};
  EXPECT_EQ(ColorQuantizer::PixelIndexAt(1, 1, 8, 4, rows), 0x34);
  EXPECT_EQ(ColorQuantizer::PixelIndexAt(2, 0, 4, 4, rows), 0x3);
  EXPECT_EQ(ColorQuantizer::PixelIndexAt(3, 0, 4, 4, rows), 0xC);
  EXPECT_EQ(ColorQuantizer::PixelIndexAt(0, 0, 1, 4, rows), 1);
  EXPECT_EQ(ColorQuantizer::PixelIndexAt(1, 0, 1, 4, rows), 0);
  EXPECT_EQ(ColorQuantizer::PixelIndexAt(15, 0, 1, 4, rows), 0);
  EXPECT_EQ(ColorQuantizer::PixelIndexAt(0, 0, 24, 4, rows), 0);
}

TEST(OutputGrey, PrimaryColoursAndWhite) {
  struct Case {
    PaletteEntry colour;
    uint8_t grey;
  } cases[] = {{{255, 255, 255, 0}, 255}, {{0, 0, 255, 0}, 76}, {{0, 255, 0, 0}, 149}, {{255, 0, 0, 0}, 29},
               {{0, 0, 0, 0}, 0}};
  std::vector<PaletteEntry> colours;
  for (const Case &c : cases)
    colours.push_back(c.colour);
  CxImage image;
  colourImage(image, 5, 2, colours);
  image.SetXDPI(300);
  ASSERT_TRUE(ToGrayScale(image));
  EXPECT_EQ(image.GetBpp(), 8u);
  EXPECT_EQ(image.GetXDPI(), 300);
  EXPECT_EQ(image.GetPaletteColor(77), grey(77));
  for (uint32_t x = 0; x < 5; ++x) {
    EXPECT_EQ(image.GetPixelIndex(x, 0), cases[x].grey) << x;
    EXPECT_EQ(image.GetPixelIndex(x, 1), cases[x].grey) << x;
  }
}

TEST(OutputGrey, PaletteImagesFollowTheirEntries) {
  for (uint32_t bits : {1u, 4u, 8u}) {
    CxImage image;
    ASSERT_TRUE(image.Create(5, 2, bits));
    image.SetPaletteColor(0, PaletteEntry{0, 0, 255, 0}); // red: 76
    image.SetPaletteColor(1, PaletteEntry{0, 255, 0, 0}); // green: 149
    image.SetPixelIndex(1, 0, 1);
    image.SetPixelIndex(4, 1, 1);
    image.SetBackgroundIndex(1);
    ASSERT_TRUE(ToGrayScale(image)) << bits;
    EXPECT_EQ(image.GetBpp(), 8u);
    EXPECT_EQ(image.GetPaletteColor(149), grey(149));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 76) << bits;
    EXPECT_EQ(image.GetPixelIndex(1, 0), 149) << bits;
    EXPECT_EQ(image.GetPixelIndex(4, 1), 149) << bits;
    EXPECT_EQ(image.GetBackgroundIndex(), 149) << bits;
  }
  CxImage empty;
  EXPECT_FALSE(ToGrayScale(empty));
}

TEST(OutputReduce, OneBitThresholdIsAt128) {
  CxImage image;
  colourImage(image, 4, 1, {grey(128), grey(127), grey(255), grey(0)});
  ASSERT_TRUE(DecreaseBpp(image, 1, false, nullptr, 2));
  EXPECT_EQ(image.GetBpp(), 1u);
  EXPECT_EQ(image.GetPaletteColor(0), kBlack);
  EXPECT_EQ(image.GetPaletteColor(1), grey(255));
  EXPECT_EQ(image.GetImportantColors(), 2u);
  const uint8_t expected[4] = {1, 0, 1, 0};
  for (uint32_t x = 0; x < 4; ++x)
    EXPECT_EQ(image.GetPixelIndex(x, 0), expected[x]) << x;
}

TEST(OutputReduce, GreyPageThroughTheWritersStepsCarriesAtMost128AscendingGreys) {
  std::vector<PaletteEntry> colours;
  for (int i = 0; i < 300; ++i)
    colours.push_back(PaletteEntry{uint8_t(i * 7), uint8_t(i * 3), uint8_t(255 - i % 256), 0});
  CxImage page;
  colourImage(page, 30, 10, colours);
  ASSERT_TRUE(ToGrayScale(page));
  CxImage grey;
  ASSERT_TRUE(grey.CreateFromPackedBitmap(page.GetPackedBitmap(), page.GetPackedBitmapSize()));
  std::vector<PaletteEntry> palette(256);
  ColorQuantizer quantizer(256, 7);
  ASSERT_EQ(quantizer.ScanImage(page.GetPackedBitmap()), 1);
  quantizer.BuildPalette(palette.data());
  ASSERT_LE(quantizer.GetLeafCount(), 128u);
  ASSERT_TRUE(DecreaseBpp(page, 8, false, palette.data(), 256));
  EXPECT_EQ(page.GetBpp(), 8u);
  EXPECT_EQ(page.GetImportantColors(), 256u);
  for (uint32_t i = 1; i < quantizer.GetLeafCount(); ++i) {
    PaletteEntry e = page.GetPaletteColor(i);
    EXPECT_EQ(e.blue, e.red);
    EXPECT_GT(e.blue, page.GetPaletteColor(i - 1).blue) << i;
  }
  // Each pixel now indexes the palette grey nearest to its own grey.
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 30; ++x) {
      int g = grey.GetPixelIndex(x, y);
      int chosen = page.GetPaletteColor(page.GetPixelIndex(x, y)).blue;
      for (uint32_t i = 0; i < 256; ++i)
        ASSERT_LE(std::abs(g - chosen), std::abs(g - int(palette[i].blue))) << x << "," << y;
    }
}

TEST(OutputReduce, RefusalsLeaveTheImageAsItWas) {
  std::vector<PaletteEntry> palette(256, grey(7));
  CxImage four;
  ASSERT_TRUE(four.Create(3, 3, 4));
  four.SetPixelIndex(1, 1, 9);
  EXPECT_FALSE(DecreaseBpp(four, 8, false, palette.data(), 256));
  EXPECT_STREQ(four.GetLastError(), "DecreaseBpp: target BPP greater than source BPP");
  EXPECT_EQ(four.GetBpp(), 4u);
  EXPECT_EQ(four.GetPixelIndex(1, 1), 9);

  CxImage eight;
  ASSERT_TRUE(eight.Create(3, 3, 8));
  eight.SetPixelIndex(2, 2, 200);
  EXPECT_TRUE(DecreaseBpp(eight, 8, false, palette.data(), 0));
  EXPECT_EQ(eight.GetPixelIndex(2, 2), 200);
  EXPECT_EQ(eight.GetPaletteColor(0), kBlack);

  CxImage empty;
  EXPECT_FALSE(DecreaseBpp(empty, 1, false, nullptr, 2));

  // Only 1, 4 and 8 bits can be made; other depths are refused with a reason and change nothing.
  CxImage colour;
  colourImage(colour, 2, 2, {grey(40)});
  for (uint32_t bits : {0u, 2u, 24u}) {
    colour.SetLastError("");
    EXPECT_FALSE(DecreaseBpp(colour, bits, false, palette.data(), 256)) << bits;
    EXPECT_STREQ(colour.GetLastError(), "DecreaseBpp: target BPP must be 1, 4 or 8") << bits;
    EXPECT_EQ(colour.GetBpp(), 24u);
    EXPECT_EQ(colour.GetPixelColor(1, 1), grey(40));
  }
}

TEST(OutputReduce, PalettesAndPackingAtEachDepth) {
  std::mt19937 random(7);
  std::vector<PaletteEntry> colours(97);
  for (PaletteEntry &c : colours)
    c = PaletteEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
  // One bit takes the two-entry path: its random entries are neither black nor white.
  for (uint32_t bits : {1u, 4u, 8u}) {
    uint32_t count = 1u << bits;
    std::vector<PaletteEntry> palette(count);
    for (PaletteEntry &p : palette)
      p = PaletteEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    CxImage source;
  colourImage(source, 13, 5, colours);
    CxImage reduced;
  colourImage(reduced, 13, 5, colours);
    reduced.SetYDPI(150);
    ASSERT_TRUE(DecreaseBpp(reduced, bits, false, palette.data(), count));
    EXPECT_EQ(reduced.GetBpp(), bits);
    EXPECT_EQ(reduced.GetYDPI(), 150);
    EXPECT_EQ(reduced.GetPaletteColor(count - 1), palette[count - 1]);
    CxImage lookup;
    ASSERT_TRUE(lookup.Create(1, 1, 8));
    lookup.SetPalette(palette.data(), count);
    lookup.SetImportantColors(count);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 13; ++x)
        ASSERT_EQ(reduced.GetPixelIndex(x, y), NearestPaletteIndex(lookup, source.GetPixelColor(x, y)))
            << bits << " bits at " << x << "," << y;
    if (bits == 1) {
      // 13 pixels fill one byte and five bits of the next; the rest of the stored row stays zero.
      for (uint32_t y = 0; y < 5; ++y) {
        const uint8_t *row = reduced.GetBits(y);
        EXPECT_EQ(row[1] & 0x07, 0) << y;
        EXPECT_EQ(row[2] | row[3], 0) << y;
      }
    }
  }
}

TEST(OutputReduce, BlackAndWhiteStraightFromABitmapIsLoadingThenReducing) {
  std::mt19937 random(11);
  std::vector<PaletteEntry> colours(61);
  for (PaletteEntry &c : colours)
    c = PaletteEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
  // 13 pixels: a row of two bytes, five bits in the second.
  CxImage page;
  colourImage(page, 13, 5, colours);
  page.SetXDPI(300);
  page.SetYDPI(150);
  // Header and rows apart, as the renderer hands them out.
  const std::vector<uint8_t> info(page.GetPackedHeader(),
                                  page.GetPackedHeader() + page.GetPackedHeaderSize());
  const std::vector<uint8_t> rows(page.GetBits(), page.GetBits() + page.GetSize());

  CxImage expected;
  expected.SetJpegQuality(42);
  ASSERT_TRUE(expected.CreateFromBitmap(info.data(), info.size(), rows.data(), rows.size()));
  ASSERT_TRUE(DecreaseBpp(expected, 1, false, nullptr, 2));
  CxImage direct;
  direct.SetJpegQuality(42);
  ASSERT_TRUE(ReduceToBlackAndWhite(direct, info.data(), info.size(), rows.data(), rows.size()));
  EXPECT_EQ(direct.GetBpp(), 1u);
  EXPECT_EQ(direct.GetWidth(), 13u);
  EXPECT_EQ(direct.GetHeight(), 5u);
  EXPECT_EQ(direct.GetXDPI(), expected.GetXDPI());
  EXPECT_EQ(direct.GetYDPI(), expected.GetYDPI());
  EXPECT_EQ(direct.GetJpegQuality(), 42);
  EXPECT_EQ(direct.GetImportantColors(), expected.GetImportantColors());
  EXPECT_EQ(direct.GetPaletteColor(0), expected.GetPaletteColor(0));
  EXPECT_EQ(direct.GetPaletteColor(1), expected.GetPaletteColor(1));
  ASSERT_EQ(direct.GetSize(), expected.GetSize());
  EXPECT_EQ(std::memcmp(direct.GetBits(), expected.GetBits(), direct.GetSize()), 0) << "rows and their padding";

  // Anything but plain 24-bit bottom-up rows is left to the long way, the image untouched.
  std::vector<uint8_t> topDown = info;
  topDown[8] = 0xFB; // height -5
  topDown[9] = topDown[10] = topDown[11] = 0xFF;
  std::vector<uint8_t> withTable = info;
  withTable[32] = 1; // one colour used
  CxImage grey;
  ASSERT_TRUE(grey.Create(13, 5, 8));
  const std::vector<uint8_t> eightBit(grey.GetPackedHeader(),
                                      grey.GetPackedHeader() + grey.GetPackedHeaderSize());
  const struct {
    const char *name;
    const std::vector<uint8_t> &info;
    size_t rowsLength;
  } refused[] = {{"cut short", info, rows.size() - 1},
                 {"header cut short", std::vector<uint8_t>(info.begin(), info.end() - 1), rows.size()},
                 {"top-down", topDown, rows.size()},
                 {"colour table", withTable, rows.size()},
                 {"8 bits", eightBit, rows.size()}};
  for (const auto &c : refused) {
    CxImage untouched;
    EXPECT_FALSE(ReduceToBlackAndWhite(untouched, c.info.data(), c.info.size(), rows.data(), c.rowsLength))
        << c.name;
    EXPECT_FALSE(untouched.IsValid()) << c.name;
  }
}

TEST(OutputReduce, ErrorDiffusionSpreadsSevenTwoFourOneSixteenths) {
  // All four pixels grey 100 against black and white: the bottom-left turns black, its error of 100 makes the
  // bottom-right 143 (white), whose error of -112 pulls the top row down to black.
  CxImage image;
  colourImage(image, 2, 2, {grey(100)});
  ASSERT_TRUE(DecreaseBpp(image, 1, true, nullptr, 2));
  EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
  EXPECT_EQ(image.GetPixelIndex(0, 1), 0);
  EXPECT_EQ(image.GetPixelIndex(1, 1), 0);

  // Greys whose outcome changes under the usual 3-5-1 weights, under rounding down instead of toward zero and
  // without the clamp to 0..255. Bottom row 130 90 120, top row 0 140 90.
  CxImage mixed;
  colourImage(mixed, 3, 2, {grey(130), grey(90), grey(120), grey(0), grey(140), grey(90)});
  ASSERT_TRUE(DecreaseBpp(mixed, 1, true, nullptr, 2));
  const uint8_t expected[2][3] = {{1, 0, 1}, {0, 1, 0}};
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      EXPECT_EQ(mixed.GetPixelIndex(x, y), expected[y][x]) << x << "," << y;
}

TEST(OutputNearest, TiesGoToTheFirstEntryAndTheCacheFollowsThePalette) {
  CxImage image;
  ASSERT_TRUE(image.Create(1, 1, 8));
  std::vector<PaletteEntry> palette(256, grey(250));
  palette[2] = PaletteEntry{10, 20, 30, 0};
  palette[5] = PaletteEntry{10, 20, 40, 0};
  palette[7] = PaletteEntry{100, 100, 100, 0};
  palette[9] = PaletteEntry{100, 100, 100, 0};
  image.SetPalette(palette.data(), 256);
  EXPECT_EQ(NearestPaletteIndex(image, PaletteEntry{10, 20, 35, 0}), 2);
  EXPECT_EQ(NearestPaletteIndex(image, PaletteEntry{100, 100, 100, 0}), 7);
  // The reserved byte plays no part in the distance.
  EXPECT_EQ(NearestPaletteIndex(image, PaletteEntry{100, 100, 100, 77}), 7);
  image.SetPaletteColor(1, grey(100));
  EXPECT_EQ(NearestPaletteIndex(image, PaletteEntry{100, 100, 100, 0}), 1);
  // Only the important colours are searched.
  image.SetImportantColors(2);
  image.SetPaletteColor(0, grey(0));
  EXPECT_EQ(NearestPaletteIndex(image, grey(250)), 1);

  CxImage empty;
  EXPECT_EQ(NearestPaletteIndex(empty, grey(3)), 0);
  CxImage colour;
  ASSERT_TRUE(colour.Create(1, 1, 24));
  EXPECT_EQ(NearestPaletteIndex(colour, grey(3)), 0);
}

TEST(OutputNearest, CellSearchMatchesTheFullSearchForEveryColourSampled) {
  std::mt19937 random(2024);
  std::vector<std::vector<PaletteEntry>> palettes;
  // Spread palettes, clustered ones full of ties and duplicates, a grey ramp and small palettes.
  for (int p = 0; p < 3; ++p) {
    std::vector<PaletteEntry> spread(256);
    for (PaletteEntry &e : spread)
      e = PaletteEntry{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
    palettes.push_back(spread);
  }
  std::vector<PaletteEntry> clustered(256);
  for (PaletteEntry &e : clustered)
    e = PaletteEntry{uint8_t(random() % 4 * 60), uint8_t(random() % 4 * 60), uint8_t(random() % 3 * 90), 0};
  palettes.push_back(clustered);
  std::vector<PaletteEntry> ramp(128);
  for (int i = 0; i < 128; ++i)
    ramp[i] = grey(uint8_t(2 * i));
  palettes.push_back(ramp);
  palettes.push_back({grey(0), grey(255)});
  palettes.push_back({grey(0), grey(90), grey(90), grey(180), PaletteEntry{0, 0, 255, 0}, grey(255)});
  for (size_t p = 0; p < palettes.size(); ++p) {
    const auto &palette = palettes[p];
    PaletteSearch search(palette.data(), uint32_t(palette.size()));
    for (int b = 0; b < 256; b += 3)
      for (int g = 1; g < 256; g += 5)
        for (int r = 2; r < 256; r += 4) {
          uint8_t expected = PlainNearestIndex(palette.data(), uint32_t(palette.size()), b, g, r);
          ASSERT_EQ(search.Find(uint8_t(b), uint8_t(g), uint8_t(r)), expected)
              << "palette " << p << " colour " << b << "," << g << "," << r;
        }
  }
}
