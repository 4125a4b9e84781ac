// The page image writer's own rules: set-up, setters and clamps, resolution fields written into the page
// image's headers, and very large pages read from the renderer's rows.
#include "output_test_support.h"
#include "page_image_writer.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using qvtest::ReadLittleEndian32;

namespace {

// The lambda ignores its coordinates, so width and height alone shape the result: 5 x 3 gives rows
// of 16 bytes, 48 in all.
qvtest::PageImage WhitePage(int width, int height) {
  return qvtest::MakePageImage(width, height, [](int, int) { return qvtest::Bgr{255, 255, 255}; });
}

} // namespace

TEST(OutputWriter, NewWriterDefaults) {
  PageImageWriter writer;
  EXPECT_EQ(writer.infoHeader, nullptr);
  EXPECT_EQ(writer.pageRows, nullptr);
  EXPECT_EQ(writer.pageDepth, 24);
  EXPECT_EQ(writer.dpiX, 120);
  EXPECT_EQ(writer.dpiY, 120);
  EXPECT_EQ(writer.quality, 75);
  EXPECT_EQ(writer.rotation, 0);
  EXPECT_EQ(writer.compression, 0);
  EXPECT_FALSE(writer.grayscale);
  EXPECT_FALSE(writer.multiPage);
  EXPECT_EQ(writer.customWidth, 0);
  EXPECT_EQ(writer.customHeight, 0);
  EXPECT_EQ(writer.targetDepth, 0);
  // Resolution setters do nothing before a page image is attached.
  writer.SetDpiX(300);
  // With a page attached 50 would be raised to 72, so a value still at 120 tells an ignored call
  // from a clamped one.
  writer.SetDpiY(50);
  EXPECT_EQ(writer.dpiX, 120);
  EXPECT_EQ(writer.dpiY, 120);
}

TEST(OutputWriter, SetupKindDepthAndFlags) {
  struct Case {
    int kind, depth, grayscale;
    int wantKind, wantTarget;
  };
  // Kinds 0 and 9 fall back to kKindBmp. Kind 7 keeps depths 1, 4 and 8 as its target and gives 0
  // for 24 and for 2; kind 6 turns 16 and 24 into 8; kind 4 ignores the depth and gives 8 as soon
  // as the grayscale argument is not 0, be it 1 or 5.
  const Case cases[] = {
      {0, 24, 0, PageImageWriter::kKindBmp, 0},
      {9, 24, 0, PageImageWriter::kKindBmp, 0},
      {7, 1, 0, 7, 1},
      {7, 4, 0, 7, 4},
      {7, 8, 0, 7, 8},
      {7, 24, 0, 7, 0},
      {7, 2, 0, 7, 0},
      {6, 16, 0, 6, 8},
      {6, 24, 0, 6, 8},
      {6, 1, 0, 6, 1},
      {5, 16, 0, 5, 0},
      {4, 1, 0, 4, 0},
      {4, 1, 5, 4, 8},
      {4, 24, 1, 4, 8},
      {4, 8, 0, 4, 0},
  };
  auto page = WhitePage(5, 3);
  for (const Case &c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " depth " + std::to_string(c.depth));
    // A new writer for each case, so that no target depth or flag is left over from the one
    // before.
    PageImageWriter writer;
    EXPECT_EQ(writer.Setup(5, 3, c.depth, c.grayscale, c.kind, "/x/out.tif", page.headers.data(),
                           page.rows.data(), page.RowsSize(), 2, 120, 120),
              1);
    EXPECT_EQ(writer.kind, c.wantKind);
    EXPECT_EQ(writer.targetDepth, c.wantTarget);
    // The depth asked for goes into targetDepth; pageDepth describes the rows handed in and stays
    // 24 even when depth 1 is asked for.
    EXPECT_EQ(writer.pageDepth, 24);
    EXPECT_EQ(writer.grayscale, c.grayscale != 0);
    EXPECT_TRUE(writer.multiPage);
    EXPECT_EQ(writer.outputPath, "/x/out.tif");
    // Five pixels take 15 bytes, padded to 16; three such rows make the 48 of imageSize.
    EXPECT_EQ(writer.stride, 16);
    EXPECT_EQ(writer.headerSize, 40);
    EXPECT_EQ(writer.imageSize, 48);
    // The writer points into the caller's buffers, past the 14-byte file header, and keeps no
    // copy. Headers and rows must therefore outlive its use of them.
    EXPECT_EQ(writer.infoHeader, page.headers.data() + 14);
    EXPECT_EQ(writer.pageRows, page.rows.data());
  }
}

TEST(OutputWriter, SettersAndClamps) {
  PageImageWriter writer;
  const int qualities[][2] = {{0, 1}, {-5, 1}, {1, 1}, {75, 75}, {100, 100}, {150, 100}};
  for (const auto &q : qualities) {
    writer.SetQuality(q[0]);
    EXPECT_EQ(writer.quality, q[1]) << q[0];
  }
  writer.SetCompression(9);
  EXPECT_EQ(writer.compression, 9);
  writer.SetRotation(450);
  // The angle is stored as given: 450 is not reduced to 90 here.
  EXPECT_EQ(writer.rotation, 450);
  writer.SetSize(0, 500);
  EXPECT_EQ(writer.customWidth, 0);
  EXPECT_EQ(writer.customHeight, 500);
  // Each side is taken by itself: -1 leaves the 500 set before, while 600 still replaces the
  // width.
  writer.SetSize(600, -1);
  EXPECT_EQ(writer.customWidth, 600);
  EXPECT_EQ(writer.customHeight, 500);
}

TEST(OutputWriter, ResolutionWrittenIntoPageImage) {
  // Dots per inch against pixels per metre, which is dpi / 0.0254 rounded to nearest after
  // clamping to 72..600. So 96 gives 3779.5 and thus 3780, 50 gives the 2835 of 72, and 601 the
  // 23622 of 600.
  const int table[][2] = {{50, 2835},  {72, 2835},   {96, 3780},   {100, 3937},  {120, 4724}, {150, 5906},
                          {200, 7874}, {300, 11811}, {500, 19685}, {600, 23622}, {601, 23622}};
  auto page = WhitePage(4, 2);
  for (const auto &row : table) {
    PageImageWriter writer;
    writer.Setup(4, 2, 24, 0, 7, "/x/a.tif", page.headers.data(), page.rows.data(), page.RowsSize(), 0,
                 row[0], 150);
    EXPECT_EQ(writer.dpiX, std::min(std::max(row[0], 72), 600));
    // Bytes 38 and 42 of the headers are the horizontal and vertical resolution fields, 24 and 28
    // bytes into the information header.
    EXPECT_EQ(ReadLittleEndian32(page.headers.data() + 38), row[1]) << row[0];
    EXPECT_EQ(ReadLittleEndian32(page.headers.data() + 42), 5906);
    // On an attached page the setter rewrites the header field at once; until this call it held
    // the 5906 of 150 dpi.
    writer.SetDpiY(row[0]);
    EXPECT_EQ(ReadLittleEndian32(page.headers.data() + 42), row[1]) << row[0];
  }
}

// A page of more than 256 MiB is read where the renderer left it, like any other, and its pixels reach the
// file.
TEST(OutputWriter, LargePageIsReadFromTheRows) {
  qvtest::TestFolder folder;
  // A row is 24576 bytes and needs no padding; 10923 of them make 268443648 bytes, just above the
  // 268435456 of 256 MiB, where 10922 would stay below.
  const int width = 8192, height = 10923;
  const size_t rowBytes = 3 * width;
  // The headers come from a one-row page and only the height field at byte 22 is patched, which
  // saves building the big page pixel by pixel. 10923 fits in two bytes, and the upper two are
  // already 0.
  auto headers = WhitePage(width, 1).headers;
  headers[22] = static_cast<uint8_t>(height);
  headers[23] = static_cast<uint8_t>(height >> 8);
  std::vector<uint8_t> rows(rowBytes * height, 255);
  // Rows are stored bottom-up, so the picture's top row is the last one. Its first pixel becomes
  // red: blue 0, green 0, red 255.
  uint8_t *topLeft = rows.data() + rowBytes * (height - 1);
  topLeft[0] = 0;
  topLeft[1] = 0;
  topLeft[2] = 255;

  struct Case {
    const char *name;
    int depth;
    int compression;
    int multiPage;
  };
  for (const Case &c : {Case{"multi.tif", 24, 3, 1}, Case{"one.tif", 1, 4, 0}}) {
    SCOPED_TRACE(c.name);
    const std::string output = folder.file(c.name);
    {
      // The inner scope destroys the writer before libtiff opens the output, so the reading does
      // not depend on anything a multi-page writer still holds.
      PageImageWriter writer;
      writer.Setup(width, height, c.depth, 0, 7, output.c_str(), headers.data(), rows.data(),
                   static_cast<int>(rows.size()), c.multiPage, 300, 300);
      writer.SetCompression(c.compression);
      EXPECT_TRUE(writer.Write(output.c_str()));
    }
    TIFF *tiff = TIFFOpen(output.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t tiffWidth = 0, tiffHeight = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &tiffWidth);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &tiffHeight);
    EXPECT_EQ(tiffWidth, static_cast<uint32_t>(width));
    EXPECT_EQ(tiffHeight, static_cast<uint32_t>(height));
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
    ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 0, 0), 1);
    if (c.depth == 24) {
      // The file stores red first, so the red pixel reads 255, 0, 0; sample 3 is the red of the
      // white pixel beside it.
      EXPECT_EQ(row[0], 255);
      EXPECT_EQ(row[1], 0);
      EXPECT_EQ(row[3], 255);
    } else {
      // Red is dark in black and white: the first pixel differs from the white one beside it.
      EXPECT_NE(row[0] >> 7, (row[0] >> 6) & 1);
    }
    TIFFClose(tiff);
    std::filesystem::remove(output);
  }
}

// Rows fewer than the page they are said to hold are never read, nor the headers written.
TEST(OutputWriter, RowsTooFewForThePage) {
  auto page = WhitePage(4, 2);
  const auto before = page;
  PageImageWriter writer;
  // The page holds two rows of 12 bytes, 24 in all, while 4 x 3 would need 36.
  writer.Setup(4, 3, 24, 0, 7, "/x/a.tif", page.headers.data(), page.rows.data(), page.RowsSize(), 0, 300,
               300);
  EXPECT_EQ(writer.infoHeader, nullptr);
  // The resolution is refused along with the page: 300 was passed, yet the default stays.
  EXPECT_EQ(writer.dpiX, 120);
  EXPECT_EQ(page, before);
  writer.Setup(4, 2, 24, 0, 7, "/x/a.tif", nullptr, page.rows.data(), page.RowsSize(), 0, 300, 300);
  EXPECT_EQ(writer.infoHeader, nullptr);
  writer.Setup(4, 2, 24, 0, 7, "/x/a.tif", page.headers.data(), nullptr, page.RowsSize(), 0, 300, 300);
  EXPECT_EQ(writer.infoHeader, nullptr);
  EXPECT_EQ(page, before);

  // Negative sizes multiply to a large positive page; rows that are not read give no file either.
  qvtest::TestFolder folder;
  const std::string output = folder.file("neg.tif");
  writer.Setup(-8192, -10923, 24, 0, 7, output.c_str(), page.headers.data(), page.rows.data(),
               page.RowsSize(), 0, 300, 300);
  EXPECT_EQ(writer.infoHeader, nullptr);
  EXPECT_TRUE(folder.names().empty());
  // The return value is left unchecked; what counts is that no readable TIFF results, for which
  // ReadTiff gives an empty list.
  writer.Write(output.c_str());
  EXPECT_TRUE(qvtest::ReadTiff(output).empty());
  EXPECT_EQ(page, before);
}
