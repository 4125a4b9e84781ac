/*
 * Checks CxImage and the streams CxMemFile and CxFile through their public calls, against bytes
 * known in advance. packedBitmap lays out a header, palette and patterned rows; the creation and
 * round-trip tests hand them to an image and compare what comes back. Tests that write real files
 * ask tempPath for a name, which makes the shared testFolder on first use, and a listener
 * registered before main removes that folder when the test ends. Several stream tests run the same
 * steps over a memory block and a file through the CxFile interface, so that both have to behave
 * alike.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../platform/test_folder.h"
#include "../platform/write_limit.h"
#include "cxfile.h"
#include "cximage.h"

namespace {

// A packed bitmap built field by field, as a renderer or another program would hand it over.
std::vector<uint8_t> packedBitmap(int32_t width, int32_t height, uint16_t bits, int32_t ppmX, int32_t ppmY,
                                  const std::vector<PaletteEntry> &palette, uint32_t coloursUsed) {
  // Rows are padded to whole 32-bit words: 7 pixels of 4 bits are 28 bits, (28 + 31) / 32 = 1
  // word, so 4 bytes; 5 pixels of 24 bits take 16 bytes.
  uint32_t stride = ((bits * uint32_t(width) + 31) / 32) * 4;
  uint32_t rows = stride * uint32_t(height < 0 ? -height : height);
  // The vector starts zeroed, so the fields not stored below, the compression at offset 16 among
  // them, read as 0.
  std::vector<uint8_t> data(40 + 4 * palette.size() + rows);
  StoreU32(&data[0], 40);
  StoreI32(&data[4], width);
  StoreI32(&data[8], height);
  StoreU16(&data[12], 1);
  StoreU16(&data[14], bits);
  StoreU32(&data[20], rows);
  StoreI32(&data[24], ppmX);
  StoreI32(&data[28], ppmY);
  // The count is stored as given, whatever the number of entries written: a test may pass 256
  // entries and 0 here, which in a bitmap header means the full palette of the depth.
  StoreU32(&data[32], coloursUsed);
  for (size_t i = 0; i < palette.size(); ++i) {
    data[40 + 4 * i] = palette[i].blue;
    data[41 + 4 * i] = palette[i].green;
    data[42 + 4 * i] = palette[i].red;
    data[43 + 4 * i] = palette[i].reserved;
  }
  // Every byte of the rows gets its offset, so that misplaced rows or a lost palette show.
  for (uint32_t i = 0; i < rows; ++i)
    data[40 + 4 * palette.size() + i] = uint8_t(i * 7 + 1);
  return data;
}

// Each test's files go to a folder of its own, made at the test's first file and removed when the test ends.
std::optional<qv::testing::TestFolder> testFolder;

class TestFolderRemoval : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo &) override { testFolder.reset(); }
};

// The initialiser runs before main, so the listener is in place before the first test. The
// listener list takes ownership of it, which is why nothing here deletes it.
const bool testFoldersRemoved = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TestFolderRemoval);
  return true;
}();

// A returned path serves the running test only: its folder goes when the test ends, and the first
// call in a later test makes a new one.
std::string tempPath(const char *name) {
  if (!testFolder)
    testFolder.emplace();
  return testFolder->file(name);
}

} // namespace

TEST(ImagekitCreate, PackedBitmapGivesSizeDepthPaletteRowsAndResolution) {
  struct Case {
    int32_t ppmX, ppmY;
    int32_t dpiX, dpiY;
  } cases[] = {{2835, 11811, 72, 300},   {4724, 23622, 120, 600}, {0, 3937, 72, 100},
               {3780, 0, 96, 72},       {-5, 5906, 72, 150},     {INT32_MAX, 19685, 54546085, 500}};
  std::vector<PaletteEntry> palette(16);
  for (int i = 0; i < 16; ++i)
    palette[i] = PaletteEntry{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0};
  for (const Case &c : cases) {
    auto data = packedBitmap(7, 3, 4, c.ppmX, c.ppmY, palette, 16);
    CxImage image;
    ASSERT_TRUE(image.CreateFromPackedBitmap(data.data(), data.size())) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 7u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(image.GetBpp(), 4u);
    EXPECT_EQ(image.GetEffWidth(), 4u);
    EXPECT_EQ(image.GetNumColors(), 16u);
    EXPECT_EQ(image.GetXDPI(), c.dpiX);
    EXPECT_EQ(image.GetYDPI(), c.dpiY);
    EXPECT_EQ(image.GetPaletteColor(5), (PaletteEntry{5, 10, 15, 0}));
    // The rows start behind the 40-byte header and 16 * 4 = 64 bytes of palette; three rows of 4
    // bytes make 12.
    EXPECT_EQ(std::memcmp(image.GetBits(0), data.data() + 40 + 64, 12), 0);
    // Pixel 1 of row 0: low nibble of byte 0 (value 1); pixel 2: high nibble of byte 1 (value 8).
    EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
    // Byte 1 is 1 * 7 + 1 = 0x08: its high nibble gives pixel 2 the index 0, its low nibble gives
    // pixel 3 the index 8.
    EXPECT_EQ(image.GetPixelIndex(2, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(3, 0), 8);
    // The packed bitmap handed out again carries the same resolution, even at the field's largest value.
    CxImage again;
    ASSERT_TRUE(again.CreateFromPackedBitmap(image.GetPackedBitmap(), image.GetPackedBitmapSize()));
    EXPECT_EQ(again.GetXDPI(), c.dpiX);
    EXPECT_EQ(again.GetYDPI(), c.dpiY);
  }
}

// Each case spoils one field, or the length, of the same 104-byte bitmap (40 of header, four rows
// of 16), so that a refusal can be put down to that one change.
TEST(ImagekitCreate, PackedBitmapRefusesDamagedHeaders) {
  auto good = packedBitmap(5, 4, 24, 0, 0, {}, 0);
  struct Case {
    const char *name;
    size_t offset;
    uint32_t value;
    size_t cutBytes;
  } cases[] = {
      {"header size below 40", 0, 12, 0},      {"16 bits per pixel", 14, 16, 0},
      {"compressed", 16, 1, 0},                {"zero width", 4, 0, 0},
      {"negative width", 4, uint32_t(-5), 0},  {"zero height", 8, 0, 0},
      {"palette larger than block", 32, 1000000, 0}, {"rows cut short", 0, 40, 1},
  };
  for (const Case &c : cases) {
    auto data = good;
    // The store writes four bytes even over a two-byte field: at offset 14 the value 16 sets the
    // depth and writes zeros again to the low half of the compression. The last case stores the 40
    // that is already there, so only the missing byte counts.
    StoreU32(&data[c.offset], c.value);
    data.resize(data.size() - c.cutBytes);
    CxImage image;
    EXPECT_FALSE(image.CreateFromPackedBitmap(data.data(), data.size())) << c.name;
    EXPECT_FALSE(image.IsValid()) << c.name;
    EXPECT_STRNE(image.GetLastError(), "") << c.name;
  }
}

// A negative height marks rows listed from the top. Each row is 2 bytes padded to 4, so the first
// one must land in row 2, the top, and the one at offset 8 in row 0.
TEST(ImagekitCreate, TopDownRowsAreStoredBottomUp) {
  auto data = packedBitmap(2, -3, 8, 0, 0, std::vector<PaletteEntry>(256), 256);
  CxImage image;
  ASSERT_TRUE(image.CreateFromPackedBitmap(data.data(), data.size()));
  const uint8_t *firstRowInData = data.data() + 40 + 1024;
  EXPECT_EQ(std::memcmp(image.GetBits(2), firstRowInData, 4), 0);
  EXPECT_EQ(std::memcmp(image.GetBits(0), firstRowInData + 8, 4), 0);
}

TEST(ImagekitCreate, ViewOfA24BitBitmapIsTheCopyWithoutCopying) {
  // Header and rows apart, as the renderer hands them out.
  const std::vector<uint8_t> data = packedBitmap(5, 3, 24, 11811, 3780, {}, 0);
  const std::vector<uint8_t> info(data.begin(), data.begin() + 40);
  std::vector<uint8_t> rows(data.begin() + 40, data.end());
  CxImage copy;
  ASSERT_TRUE(copy.CreateFromBitmap(info.data(), info.size(), rows.data(), rows.size()));
  CxImage view;
  ASSERT_TRUE(view.ViewBitmap(info.data(), info.size(), rows.data(), rows.size()));
  EXPECT_EQ(view.GetBits(), rows.data()) << "the caller's rows";
  EXPECT_EQ(view.GetWidth(), copy.GetWidth());
  EXPECT_EQ(view.GetHeight(), copy.GetHeight());
  EXPECT_EQ(view.GetBpp(), 24u);
  EXPECT_EQ(view.GetEffWidth(), copy.GetEffWidth());
  EXPECT_EQ(view.GetXDPI(), copy.GetXDPI());
  EXPECT_EQ(view.GetYDPI(), copy.GetYDPI());
  // The view reports the size of a whole packed bitmap although it has no such block to hand out,
  // so a size above zero does not promise a pointer.
  ASSERT_EQ(view.GetPackedBitmapSize(), copy.GetPackedBitmapSize());
  ASSERT_EQ(view.GetPackedHeaderSize(), copy.GetPackedHeaderSize());
  // The view's header is its own, written as the copy's is; the caller's header and rows are never written.
  view.SetXDPI(150);
  // The copy gets the same change, or the headers compared next would differ in their resolution.
  copy.SetXDPI(150);
  EXPECT_EQ(std::memcmp(view.GetPackedHeader(), copy.GetPackedHeader(), copy.GetPackedHeaderSize()), 0);
  EXPECT_EQ(std::memcmp(view.GetBits(), copy.GetBits(), copy.GetSize()), 0);
  EXPECT_EQ(info, std::vector<uint8_t>(data.begin(), data.begin() + 40));
  EXPECT_EQ(rows, std::vector<uint8_t>(data.begin() + 40, data.end()));
  EXPECT_EQ(view.GetPackedBitmap(), nullptr) << "the rows are not behind the image's header";

  // Transfer carries the view along; a new image over the view's pixels is a copy of its own.
  CxImage moved;
  moved.Transfer(view);
  EXPECT_FALSE(view.IsValid());
  EXPECT_EQ(moved.GetBits(), rows.data());
  // Resampling reads the caller's rows but has to put the result into memory of the image's own,
  // so the pointer must no longer be theirs.
  ASSERT_TRUE(moved.Resample(10, 6));
  EXPECT_NE(moved.GetBits(), rows.data());
  moved.Destroy();
  EXPECT_FALSE(moved.IsValid());

  // Anything but bottom-up 24-bit rows, complete, is refused and leaves the image as it was.
  const std::vector<uint8_t> eightBit = packedBitmap(5, 3, 8, 0, 0, std::vector<PaletteEntry>(256), 0);
  const std::vector<uint8_t> topDown = packedBitmap(5, -3, 24, 0, 0, {}, 0);
  struct {
    const char *name;
    std::vector<uint8_t> info;
    size_t rowsLength;
  } refused[] = {
      {"8 bits", std::vector<uint8_t>(eightBit.begin(), eightBit.begin() + 40 + 1024), rows.size()},
      {"top-down", std::vector<uint8_t>(topDown.begin(), topDown.begin() + 40), rows.size()},
      {"rows cut short", info, rows.size() - 1},
      {"header cut short", std::vector<uint8_t>(info.begin(), info.end() - 1), rows.size()}};
  // The target already holds a picture, so a refusal that cleared it or half took over the new
  // rows would show in the width or the pointer.
  for (auto &c : refused) {
    EXPECT_FALSE(copy.ViewBitmap(c.info.data(), c.info.size(), rows.data(), c.rowsLength)) << c.name;
    EXPECT_EQ(copy.GetWidth(), 5u) << c.name;
    EXPECT_NE(copy.GetBits(), rows.data()) << c.name;
  }
}

TEST(ImagekitCreate, FailureSetsTextAndKeepsTheImage) {
  CxImage image;
  ASSERT_TRUE(image.Create(3, 2, 24));
  image.SetPixelColor(0, 0, PaletteEntry{1, 2, 3, 0});
  // 2^31 bytes of rows cannot be described by the packed bitmap, let alone allocated safely.
  EXPECT_FALSE(image.Create(65536, 65536, 24));
  EXPECT_STREQ(image.GetLastError(), "CxImage::Create can't allocate memory");
  EXPECT_EQ(image.GetWidth(), 3u);
  EXPECT_EQ(image.GetPixelColor(0, 0), (PaletteEntry{1, 2, 3, 0}));
  EXPECT_FALSE(image.Create(0, 5, 8));
  EXPECT_FALSE(image.Create(5, 5, 16));
  // The refusals of a zero width and of 16 bits must leave the first picture in place as well.
  EXPECT_TRUE(image.IsValid());
}

// Queries answer null or 0 and operations answer false when there are no pixels. An index of 0 is
// also a real index, so a caller has to ask IsValid to tell the two apart.
TEST(ImagekitCreate, OperationsOnAnImageWithoutPixelsFailQuietly) {
  CxImage image;
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.GetPackedBitmap(), nullptr);
  EXPECT_EQ(image.GetPackedBitmapSize(), 0u);
  EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
  EXPECT_FALSE(image.Resample(10, 10));
  EXPECT_FALSE(image.AlphaCreate());
  std::vector<uint8_t> buffer;
  EXPECT_FALSE(image.EncodeToMemory(buffer, CxImage::FormatBmp));
  EXPECT_STREQ(image.GetLastError(), "null image!!!");
}

// A nearest-colour result kept from an older palette could name an entry whose colour has changed.
// The flag is set by hand and not through a lookup, so the test sees just whether the change
// clears it. Create stands last because it replaces the 8-bit image the other changes work on.
TEST(ImagekitPalette, EveryPaletteChangeInvalidatesTheNearestCache) {
  CxImage image;
  ASSERT_TRUE(image.Create(4, 4, 8));
  const PaletteEntry entries[2] = {{1, 1, 1, 0}, {2, 2, 2, 0}};
  auto changes = std::vector<void (*)(CxImage &, const PaletteEntry *)>{
      [](CxImage &i, const PaletteEntry *e) { i.SetPalette(e, 2); },
      [](CxImage &i, const PaletteEntry *e) { i.SetPaletteColor(3, e[0]); },
      [](CxImage &i, const PaletteEntry *) { i.SetGrayPalette(); },
      [](CxImage &i, const PaletteEntry *) { i.SetStdPalette(); },
      [](CxImage &i, const PaletteEntry *) { i.Create(2, 2, 4); },
  };
  for (auto change : changes) {
    // Set again in each round, since the change before it has cleared the flag.
    image.NearestCache().valid = true;
    change(image, entries);
    EXPECT_FALSE(image.NearestCache().valid);
  }
}

TEST(ImagekitPalette, GreyAndStandardPalettesAndImportantColours) {
  CxImage image;
  ASSERT_TRUE(image.Create(1, 1, 4));
  // Sixteen greys span 0 to 255 in steps of 255 / 15 = 17.
  image.SetGrayPalette();
  EXPECT_EQ(image.GetPaletteColor(15), (PaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(image.GetPaletteColor(1), (PaletteEntry{17, 17, 17, 0}));
  ASSERT_TRUE(image.Create(1, 1, 1));
  image.SetStdPalette();
  EXPECT_EQ(image.GetPaletteColor(0), (PaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(image.GetPaletteColor(1), (PaletteEntry{255, 255, 255, 0}));
  // A 1-bit palette has two entries: a count of 256 is cut down to 2, while 300, more than the
  // largest palette holds, becomes 0.
  image.SetImportantColors(256);
  EXPECT_EQ(image.GetImportantColors(), 2u);
  image.SetImportantColors(300);
  EXPECT_EQ(image.GetImportantColors(), 0u);
}

TEST(ImagekitResample, NearestPixelWithSinglePrecisionRatios) {
  CxImage image;
  ASSERT_TRUE(image.Create(5, 3, 8));
  // Each index spells its own position, 23 being column 3 of row 2, so a wrong result shows which
  // pixel was taken.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      image.SetPixelIndex(x, y, uint8_t(10 * y + x));
  image.SetXDPI(300);
  image.SetPaletteColor(7, PaletteEntry{7, 8, 9, 0});
  ASSERT_TRUE(image.Resample(3, 7));
  EXPECT_EQ(image.GetWidth(), 3u);
  EXPECT_EQ(image.GetHeight(), 7u);
  EXPECT_EQ(image.GetXDPI(), 300);
  EXPECT_EQ(image.GetPaletteColor(7), (PaletteEntry{7, 8, 9, 0}));
  // The source coordinate is the target one times the ratio, cut to a whole number: target (2, 6)
  // gives 3.33 and 2.57, so it takes pixel (3, 2), index 23.
  const float rx = 5.0f / 3.0f, ry = 3.0f / 7.0f;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(image.GetPixelIndex(x, y), 10 * int(float(y) * ry) + int(float(x) * rx)) << x << "," << y;
}

// Nine pixels leave the last byte of a row partly used at both depths. Row 3 of the enlarged image
// comes from row 1, as 3 * 0.5 = 1.5 is cut to 1; row 0 comes from the row that was never set and
// has to read as zeros after Create.
TEST(ImagekitResample, PackedDepthsKeepTheirPixels) {
  for (uint32_t bits : {1u, 4u}) {
    CxImage image;
    ASSERT_TRUE(image.Create(9, 2, bits));
    uint8_t top = bits == 1 ? 1 : 15;
    for (int x = 0; x < 9; ++x)
      image.SetPixelIndex(x, 1, uint8_t(x % (top + 1)));
    ASSERT_TRUE(image.Resample(18, 4));
    for (int x = 0; x < 18; ++x) {
      EXPECT_EQ(image.GetPixelIndex(x, 3), (x / 2) % (top + 1)) << bits << " bits, x " << x;
      EXPECT_EQ(image.GetPixelIndex(x, 0), 0);
    }
  }
}

TEST(ImagekitRoundTrip, PackedBitmapAndResample) {
  std::vector<PaletteEntry> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = PaletteEntry{uint8_t(255 - i), uint8_t(i), uint8_t(i / 2), 0};
  auto data = packedBitmap(13, 6, 8, 11811, 5906, palette, 256);
  CxImage original;
  ASSERT_TRUE(original.CreateFromPackedBitmap(data.data(), data.size()));
  // The packed bitmap handed out again is the one taken in, byte for byte (the size field included).
  ASSERT_EQ(original.GetPackedBitmapSize(), data.size());
  EXPECT_EQ(std::memcmp(original.GetPackedBitmap(), data.data(), data.size()), 0);

  EXPECT_EQ(original.GetXDPI(), 300);
  EXPECT_EQ(original.GetYDPI(), 150);

  // Doubling and then halving loses nothing with nearest pixels: on the way back column x takes
  // column 2x, which was itself filled from column x.
  ASSERT_TRUE(original.Resample(26, 12));
  ASSERT_TRUE(original.Resample(13, 6));
  // The resampled rows have zero padding; the pixels themselves are the original ones.
  const uint8_t *back = original.GetPackedBitmap();
  EXPECT_EQ(std::memcmp(back, data.data(), 40 + 1024), 0);
  // A row holds 13 pixels in 16 bytes. The input's three padding bytes carry the pattern and not
  // zeros, so the comparison stops at 13.
  for (size_t y = 0; y < 6; ++y)
    EXPECT_EQ(std::memcmp(back + 40 + 1024 + 16 * y, data.data() + 40 + 1024 + 16 * y, 13), 0) << y;
}

TEST(ImagekitSave, FailedEncodingIsReportedAndTheSettingsTravel) {
  CxImage image(CxImage::FormatTif);
  ASSERT_TRUE(image.Create(2, 2, 24));
  image.SetXDPI(200);
  image.SetYDPI(300);
  // The quality is kept as given, even above 100: the copy below must read back 150.
  image.SetJpegQuality(150);
  image.SetCodecOption(5, CxImage::FormatTif);
  // Options are kept for each format apart, so the 5 stored for TIFF must survive this call.
  image.SetCodecOption(CxImage::JpegOptimize | CxImage::JpegProgressive, CxImage::FormatJpg);
  image.SetBackgroundIndex(3);
  // The generic image has no TIFF encoder: the save fails and says so.
  std::string path = tempPath("fail.tif");
  EXPECT_FALSE(image.Save(path.c_str(), CxImage::FormatTif));
  EXPECT_STRNE(image.GetLastError(), "");
  // The file the save opened holds no image and is gone again.
  std::FILE *left = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(left, nullptr);
  if (left != nullptr)
    std::fclose(left);
  EXPECT_FALSE(image.Save("/nonexistent-folder/x.bmp", CxImage::FormatBmp));
  EXPECT_STREQ(image.GetLastError(), "can't open the file for writing");

  // A buffer with content is refused and left alone, so encoded bytes cannot be mixed with older
  // ones.
  std::vector<uint8_t> buffer(1);
  EXPECT_FALSE(image.EncodeToMemory(buffer, CxImage::FormatBmp));
  EXPECT_STREQ(image.GetLastError(), "the buffer must be empty");
  EXPECT_EQ(buffer.size(), 1u);

  CxImage copy;
  // Only the settings cross over: the source holds a 2 by 2 picture, yet the copy stays without
  // pixels.
  copy.CopySettings(image);
  EXPECT_EQ(copy.GetType(), CxImage::FormatTif);
  EXPECT_EQ(copy.GetXDPI(), 200);
  EXPECT_EQ(copy.GetYDPI(), 300);
  EXPECT_EQ(copy.GetJpegQuality(), 150);
  EXPECT_EQ(copy.GetCodecOption(CxImage::FormatTif), 5u);
  EXPECT_EQ(copy.GetCodecOption(CxImage::FormatJpg), 24u);
  EXPECT_EQ(copy.GetBackgroundIndex(), 3);
  EXPECT_FALSE(copy.IsValid());
}

TEST(ImagekitTransfer, MovesPixelsPaletteAndAlpha) {
  CxImage source;
  ASSERT_TRUE(source.Create(3, 3, 8));
  source.SetPaletteColor(4, PaletteEntry{9, 9, 9, 0});
  source.SetPixelIndex(2, 2, 4);
  ASSERT_TRUE(source.AlphaCreate());
  source.AlphaRow(2)[2] = 200;
  CxImage target;
  ASSERT_TRUE(target.Create(10, 10, 24));
  // The target's own 10 by 10 picture is given up, depth included. Pixel (2, 2) then joins the
  // colour of palette entry 4 with its alpha of 200, which comes back in the reserved field.
  target.Transfer(source);
  EXPECT_FALSE(source.IsValid());
  EXPECT_EQ(target.GetWidth(), 3u);
  EXPECT_EQ(target.GetPixelColor(2, 2), (PaletteEntry{9, 9, 9, 200}));
}

TEST(ImagekitStreams, MemoryAndFileStreamsReadWriteSeek) {
  std::string path = tempPath("stream.bin");
  CxMemFile memory;
  CxFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "w+b"));
  // The cast gives both pointers one type, without which the element type of the list could not be
  // deduced.
  for (CxFile *stream : {static_cast<CxFile *>(&memory), &file}) {
    EXPECT_TRUE(PutU32(*stream, 0x11223344));
    EXPECT_TRUE(PutU16(*stream, 0xABCD));
    EXPECT_EQ(stream->Tell(), 6);
    EXPECT_EQ(stream->Size(), 6);
    // A seek past the end and a write there leave a zero-filled gap, as files do.
    EXPECT_TRUE(stream->Seek(10, SEEK_SET));
    EXPECT_TRUE(PutU8(*stream, 0x77));
    EXPECT_EQ(stream->Size(), 11);
    EXPECT_TRUE(stream->Seek(-11, SEEK_END));
    uint32_t word = 0;
    uint16_t half = 0;
    uint8_t bytes[5] = {};
    EXPECT_TRUE(GetU32(*stream, word));
    EXPECT_TRUE(GetU16(*stream, half));
    EXPECT_EQ(stream->Read(bytes, 1, 10), 5u);
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(half, 0xABCD);
    // The gap covers offsets 6 to 9, and reading went on from offset 6, so bytes[3] is its last
    // byte and bytes[4] the one written at 10.
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[4], 0x77);
    EXPECT_FALSE(stream->Seek(-1, SEEK_SET));
    EXPECT_TRUE(stream->Flush());
    // Neither the refused seek nor the read that met the end counts as a failure of the stream.
    EXPECT_FALSE(stream->Error());
  }
  auto block = memory.Detach();
  EXPECT_EQ(block.size(), 11u);
  // Numbers are stored low byte first, so 0x11223344 begins with 0x44.
  EXPECT_EQ(block[0], 0x44);
  EXPECT_EQ(memory.Size(), 0);
  EXPECT_TRUE(file.Close());
  std::remove(path.c_str());
}

// C streams opened for update need a seek or a flush when reading turns to writing, so CxFile has
// to see to that itself. Here the read takes "bc", "XY" replaces "de", and the next read continues
// at offset 5 with 'f'.
TEST(ImagekitStreams, ReadsAndWritesMayFollowEachOtherWithoutASeek) {
  std::string path = tempPath("mixed.bin");
  CxMemFile memory;
  CxFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "w+b"));
  for (CxFile *stream : {static_cast<CxFile *>(&memory), &file}) {
    ASSERT_EQ(stream->Write("abcdef", 1, 6), 6u);
    ASSERT_TRUE(stream->Seek(1, SEEK_SET));
    char two[2];
    ASSERT_EQ(stream->Read(two, 1, 2), 2u);
    ASSERT_EQ(stream->Write("XY", 1, 2), 2u);
    char back = 0;
    ASSERT_EQ(stream->Read(&back, 1, 1), 1u);
    EXPECT_EQ(back, 'f');
    char all[7] = {};
    ASSERT_TRUE(stream->Seek(0, SEEK_SET));
    ASSERT_EQ(stream->Read(all, 1, 6), 6u);
    EXPECT_STREQ(all, "abcXYf");
  }
  EXPECT_TRUE(file.Close());
  std::remove(path.c_str());
}

// A cut drops what the stream still holds for the part cut off, and the failure of writes there: what is
// written next lands at the new end.
TEST(ImagekitStreams, TruncateDropsWhatIsCutOffAndItsFailures) {
  CxMemFile memory;
  CxFile file;
  const std::string path = tempPath("cut.bin");
  ASSERT_TRUE(file.Open(path.c_str(), "w+b"));
  for (CxFile *stream : {static_cast<CxFile *>(&memory), &file}) {
    ASSERT_EQ(stream->Write("abcdef", 1, 6), 6u);
    // The flush puts "abcdef" into the file itself, so the cut to 4 has to shorten the file and
    // also drop the later bytes; if those stayed buffered, the next flush would still write them.
    ASSERT_TRUE(stream->Flush());
    ASSERT_EQ(stream->Write("ghij", 1, 4), 4u); // still in the file's buffer
    ASSERT_TRUE(stream->Truncate(4));
    EXPECT_EQ(stream->Tell(), 4);
    ASSERT_EQ(stream->Write("XY", 1, 2), 2u);
    EXPECT_TRUE(stream->Flush());
    EXPECT_EQ(stream->Size(), 6);
    char all[7] = {};
    ASSERT_TRUE(stream->Seek(0, SEEK_SET));
    ASSERT_EQ(stream->Read(all, 1, 6), 6u);
    EXPECT_STREQ(all, "abcdXY");
  }
  EXPECT_TRUE(file.Close());

  // A memory block sought beyond what it can hold, a file beyond the file-size limit.
  ASSERT_TRUE(memory.Seek(INT64_MAX - 1, SEEK_SET));
  EXPECT_EQ(memory.Write("xy", 1, 2), 0u);
  ASSERT_TRUE(file.Open(path.c_str(), "w+b"));
  {
    const qv::testing::FileSizeLimit limit(8);
    if (!limit.active())
      GTEST_SKIP() << "the file-size limit cannot be set here";
    const std::vector<uint8_t> bytes(16, 1);
    // The result is not tested, because a buffered write may report success; it is the flush that
    // must fail, with 16 bytes against a limit of 8.
    file.Write(bytes.data(), 1, bytes.size());
    EXPECT_FALSE(file.Flush());
  }
  for (CxFile *stream : {static_cast<CxFile *>(&memory), &file}) {
    EXPECT_TRUE(stream->Error());
    // The failure lasts until the cut clears it. Two bytes are kept and two more written, which
    // gives the size of 4 for both streams.
    ASSERT_TRUE(stream->Truncate(2));
    EXPECT_FALSE(stream->Error());
    EXPECT_EQ(stream->Write("zz", 1, 2), 2u);
    EXPECT_TRUE(stream->Flush());
    EXPECT_EQ(stream->Size(), 4);
  }
  EXPECT_TRUE(file.Close());
}

TEST(ImagekitStreams, WritesToAClosedOrFullFileAreRemembered) {
  CxFile closed;
  EXPECT_EQ(closed.Write("x", 1, 1), 0u);
  EXPECT_TRUE(closed.Error());
  // A memory block cannot grow to a position sought near the end of the offset range.
  CxMemFile far;
  ASSERT_TRUE(far.Seek(INT64_MAX - 1, SEEK_SET));
  EXPECT_EQ(far.Write("xy", 1, 2), 0u);
  EXPECT_TRUE(far.Error());
  // A write that fails must not enlarge the block either.
  EXPECT_EQ(far.Size(), 0);
  CxFile full;
  if (!full.Open("/dev/full", "wb"))
    GTEST_SKIP() << "no /dev/full";
  // The device /dev/full opens normally and fails writes for lack of space. That may surface as
  // late as the flush, and Close must still report it.
  std::vector<uint8_t> bytes(1 << 16, 1);
  full.Write(bytes.data(), 1, bytes.size());
  EXPECT_FALSE(full.Flush());
  EXPECT_TRUE(full.Error());
  EXPECT_FALSE(full.Close());
}
