// The TIFF page output end to end: a page image through the writer into a file, read back with libtiff and
// checked with tiffinfo.
#include "output_test_support.h"
#include "page_image_writer.h"
#include "pdf_page_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using qvtest::Bgr;
using qvtest::TiffPage;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// White paper, a black bar across the top, red, green and blue patches, a grey ramp along the bottom.
Bgr SamplePixel(int x, int y, int width, int height) {
  if (y < height / 6)
    return {0, 0, 0};
  if (y >= height - height / 6)
    return {static_cast<uint8_t>(255 * x / width), static_cast<uint8_t>(255 * x / width),
            static_cast<uint8_t>(255 * x / width)};
  if (y >= height / 3 && y < height / 2) {
    if (x < width / 4)
      return {0, 0, 255};
    if (x < width / 2)
      return {0, 255, 0};
    if (x < 3 * width / 4)
      return {255, 0, 0};
  }
  return {255, 255, 255};
}

qvtest::PageImage SamplePage(int width, int height) {
  return qvtest::MakePageImage(width, height, [=](int x, int y) { return SamplePixel(x, y, width, height); });
}

uint32_t Rgba(Bgr c) {
  return 0xFF000000u | c.blue << 16 | c.green << 8 | c.red;
}

int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 24; shift += 8)
    worst = std::max(worst,
                     std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

struct PageSettings {
  int width = 64;
  int height = 48;
  int depth = 24;
  int grayscale = 0;
  int compression = 0;
  int rotation = 0;
  int customWidth = 0;
  int customHeight = 0;
  int dpiX = 120;
  int dpiY = 120;
};

// One page through a writer of its own, as the converter drives it; the file's directories read back.
std::vector<TiffPage> WriteSinglePage(const std::string &path, const PageSettings &s,
                                      qvtest::PageImage page = {}) {
  if (page.rows.empty())
    page = SamplePage(s.width, s.height);
  PageImageWriter writer;
  writer.Setup(s.width, s.height, s.depth, s.grayscale, PageImageWriter::kKindTif, path.c_str(),
               page.headers.data(), page.rows.data(), page.RowsSize(), 0, s.dpiX, s.dpiY);
  writer.SetCompression(s.compression);
  writer.SetQuality(90);
  writer.SetRotation(s.rotation);
  if (s.customWidth > 0 && s.customHeight > 0)
    writer.SetSize(s.customWidth, s.customHeight);
  EXPECT_EQ(writer.Write(path.c_str()), 1);
  writer.Close();
  EXPECT_EQ(qvtest::TiffinfoComplaints(path), "") << path;
  return qvtest::ReadTiff(path);
}

} // namespace

// Every row of the compression table at every depth, as the tags that land in the file show it.
TEST(OutputTiffPage, CompressionTableByIndexAndDepth) {
  struct Column {
    int depth;
    uint16_t bits, samples;
  };
  const Column columns[] = {{1, 1, 1}, {4, 4, 1}, {8, 8, 1}, {24, 8, 3}};
  // Compression tag expected per index (rows 0..6 and an index outside them), per column 1, 4, 8, 24 bits.
  const int indices[] = {0, 1, 2, 3, 4, 5, 6, 9};
  const uint16_t expected[8][4] = {
      {1, 1, 1, 1}, {5, 5, 5, 5}, {4, 5, 7, 7}, {4, 32773, 32773, 32773},
      {4, 5, 5, 5}, {3, 5, 5, 5}, {2, 5, 5, 5}, {4, 5, 5, 5},
  };
  qvtest::TestFolder folder;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 4; ++column) {
      const int index = indices[row];
      const Column &c = columns[column];
      SCOPED_TRACE("index " + std::to_string(index) + " depth " + std::to_string(c.depth));
      PageSettings settings;
      settings.depth = c.depth;
      settings.compression = index;
      const auto pages = WriteSinglePage(folder.file("table.tif"), settings);
      ASSERT_EQ(pages.size(), 1u);
      const TiffPage &page = pages[0];
      EXPECT_EQ(page.compression, expected[row][column]);
      // JPEG at 4 bits leaves the page at 24 bits (written with LZW); JPEG at 8 bits makes it grey.
      const bool stays24 = index == 2 && c.depth == 4;
      EXPECT_EQ(page.bitsPerSample, stays24 ? 8 : c.bits);
      EXPECT_EQ(page.samplesPerPixel, stays24 ? 3 : c.samples);
      const bool lzw = expected[row][column] == 5;
      EXPECT_EQ(page.predictor, lzw && page.bitsPerSample * page.samplesPerPixel >= 8 ? 2 : 0);
      EXPECT_EQ(page.width, 64u);
      EXPECT_EQ(page.height, 48u);
      EXPECT_EQ(page.rgba.size(), 64u * 48u);
      EXPECT_EQ(page.subfileType, 0u);
      EXPECT_FALSE(page.hasPageNumber);
      EXPECT_FALSE(page.hasPageName);
    }
  }
}

TEST(OutputTiffPage, LosslessColourAndPaletteDepthsKeepPixels) {
  qvtest::TestFolder folder;
  PageSettings settings;
  for (int compression : {0, 1, 3}) {
    settings.compression = compression;
    const auto pages = WriteSinglePage(folder.file("rgb.tif"), settings);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].photometric, 2);
    for (int y = 0; y < settings.height; ++y)
      for (int x = 0; x < settings.width; ++x)
        ASSERT_EQ(pages[0].rgba[y * settings.width + x],
                  Rgba(SamplePixel(x, y, settings.width, settings.height)))
            << compression << " at " << x << "," << y;
  }
  // Few colours: the 16-entry palette holds the page's colours exactly.
  settings.depth = 4;
  settings.compression = 1;
  const auto pages =
      WriteSinglePage(folder.file("p4.tif"), settings, qvtest::MakePageImage(64, 48, [](int x, int y) {
                        return x < 32 ? Bgr{0, 0, 200} : (y < 24 ? Bgr{10, 20, 30} : Bgr{255, 255, 255});
                      }));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].photometric, 3);
  EXPECT_EQ(pages[0].colorMapEntries, 16);
  EXPECT_EQ(pages[0].rgba[0], Rgba({0, 0, 200}));
  EXPECT_EQ(pages[0].rgba[63], Rgba({10, 20, 30}));
  EXPECT_EQ(pages[0].rgba[47 * 64 + 63], kWhite);
}

// Black pixels are stored as bit 1 under WhiteIsZero; the file keeps no colour map.
TEST(OutputTiffPage, OneBitPageStoresBlackAsOne) {
  qvtest::TestFolder folder;
  PageSettings settings;
  settings.depth = 1;
  for (int compression : {0, 4, 5, 6}) {
    settings.compression = compression;
    const auto pages = WriteSinglePage(folder.file("bw.tif"), settings);
    ASSERT_EQ(pages.size(), 1u);
    const TiffPage &page = pages[0];
    EXPECT_EQ(page.photometric, 0);
    EXPECT_EQ(page.colorMapEntries, 0);
    ASSERT_EQ(page.rows.size(), 48u);
    EXPECT_EQ(page.rows[0][0], 0xFF) << "top bar is black";
    EXPECT_EQ(page.rows[20][7], 0x00) << "paper is white";
    EXPECT_EQ(page.rgba[0], kBlack);
    EXPECT_EQ(page.rgba[20 * 64 + 63], kWhite);
  }
}

TEST(OutputTiffPage, GreyAndPaletteEightBitPages) {
  qvtest::TestFolder folder;
  PageSettings settings;
  settings.depth = 8;
  // JPEG: grey even without grey asked for, a grey ramp and so BlackIsZero without a colour map.
  settings.compression = 2;
  auto pages = WriteSinglePage(folder.file("grey.tif"), settings);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].compression, 7);
  EXPECT_EQ(pages[0].photometric, 1);
  EXPECT_EQ(pages[0].colorMapEntries, 0);
  EXPECT_FALSE(pages[0].hasYCbCrTags);
  // Red (76) and the paper come back close to their greys.
  EXPECT_LE(ChannelDistance(pages[0].rgba[20 * 64 + 2], 0xFF4C4C4C), 8);
  EXPECT_LE(ChannelDistance(pages[0].rgba[20 * 64 + 62], kWhite), 8);
  // Grey through the quantizer: at most 128 greys, not the ramp, so a palette page with a full colour map.
  settings.grayscale = 1;
  settings.compression = 1;
  pages = WriteSinglePage(folder.file("pal.tif"), settings);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].photometric, 3);
  EXPECT_EQ(pages[0].colorMapEntries, 256);
  EXPECT_EQ(pages[0].predictor, 2);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(pages[0].colorMap[0][i] % 257, 0) << i;
    EXPECT_EQ(pages[0].colorMap[0][i], pages[0].colorMap[2][i]) << i;
  }
  // JPEG at 4 bits with grey asked for: the grey conversion's 8-bit ramp, no palette built, written with LZW.
  settings.depth = 4;
  settings.compression = 2;
  pages = WriteSinglePage(folder.file("grey4.tif"), settings);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].compression, 5);
  EXPECT_EQ(pages[0].bitsPerSample, 8);
  EXPECT_EQ(pages[0].photometric, 1);
  EXPECT_EQ(pages[0].colorMapEntries, 0);
  EXPECT_EQ(pages[0].predictor, 2);
  EXPECT_EQ(pages[0].rgba[20 * 64 + 2], 0xFF4C4C4Cu);
}

TEST(OutputTiffPage, JpegColourPageAsYCbCr) {
  qvtest::TestFolder folder;
  PageSettings settings;
  settings.compression = 2;
  const auto pages = WriteSinglePage(folder.file("jpeg.tif"), settings);
  ASSERT_EQ(pages.size(), 1u);
  const TiffPage &page = pages[0];
  EXPECT_EQ(page.compression, 7);
  EXPECT_EQ(page.photometric, 6);
  EXPECT_EQ(page.samplesPerPixel, 3);
  EXPECT_EQ(page.bitsPerSample, 8);
  EXPECT_EQ(page.ycbcrSubsampling[0], 1);
  EXPECT_EQ(page.ycbcrSubsampling[1], 1);
  EXPECT_EQ(page.ycbcrPositioning, 1);
  EXPECT_EQ(page.referenceBlackWhite, (std::vector<float>{0, 255, 128, 255, 128, 255}));
  ASSERT_EQ(page.ycbcrCoefficients.size(), 3u);
  EXPECT_FLOAT_EQ(page.ycbcrCoefficients[0], 0.299f);
  EXPECT_FLOAT_EQ(page.ycbcrCoefficients[1], 0.587f);
  EXPECT_FLOAT_EQ(page.ycbcrCoefficients[2], 0.114f);
  // Samples as stored: black bar Y 0, paper Y 255, both with neutral chroma.
  ASSERT_EQ(page.rows.size(), 48u);
  const uint8_t *bar = page.rows[2].data() + 3 * 30;
  const uint8_t *paper = page.rows[20].data() + 3 * 60;
  EXPECT_LE(std::abs(bar[0] - 0), 2);
  EXPECT_LE(std::abs(bar[1] - 128), 2);
  EXPECT_LE(std::abs(bar[2] - 128), 2);
  EXPECT_LE(std::abs(paper[0] - 255), 2);
  EXPECT_LE(std::abs(paper[1] - 128), 2);
  EXPECT_LE(std::abs(paper[2] - 128), 2);
  // Decoded pixels away from colour edges stay close to the source.
  for (auto [x, y] : {std::pair{4, 20}, {20, 20}, {36, 20}, {60, 30}, {30, 2}, {60, 2}})
    EXPECT_LE(ChannelDistance(page.rgba[y * 64 + x], Rgba(SamplePixel(x, y, 64, 48))), 12) << x << "," << y;
}

TEST(OutputTiffPage, OnePixelYCbCrPage) {
  qvtest::TestFolder folder;
  PageSettings settings;
  settings.width = 1;
  settings.height = 1;
  settings.compression = 2;
  const auto pages =
      WriteSinglePage(folder.file("one.tif"), settings, qvtest::MakePageImage(1, 1, [](int, int) {
                        return Bgr{40, 80, 200};
                      }));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].photometric, 6);
  EXPECT_LE(ChannelDistance(pages[0].rgba[0], Rgba({40, 80, 200})), 6);
}

// 8192 bytes of rows a strip, and under JPEG a count below the page height rounded up to 8 rows times the
// vertical subsampling: 1 on YCbCr pages, libtiff's default 2 on grey pages.
TEST(OutputTiffPage, JpegRowsPerStrip) {
  struct Case {
    int width, height, depth;
    uint32_t rows;
  };
  const Case cases[] = {{1000, 40, 24, 8}, {1000, 40, 8, 16}, {64, 48, 24, 48},
                        {64, 200, 8, 128}, {3000, 20, 24, 8}, {1, 1, 24, 2730}};
  qvtest::TestFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                 std::to_string(c.depth));
    PageSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.depth = c.depth;
    settings.compression = 2;
    const auto pages = WriteSinglePage(folder.file("strips.tif"), settings);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].rowsPerStrip, c.rows);
    EXPECT_EQ(pages[0].rgba.size(), static_cast<size_t>(c.width) * c.height);
  }
}

TEST(OutputTiffPage, ResolutionInTheFile) {
  qvtest::TestFolder folder;
  PageSettings settings;
  settings.dpiX = 300;
  settings.dpiY = 150;
  for (int depth : {1, 24}) {
    settings.depth = depth;
    const auto pages = WriteSinglePage(folder.file("dpi.tif"), settings);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].xResolution, 300.0f);
    EXPECT_EQ(pages[0].yResolution, 150.0f);
    EXPECT_EQ(pages[0].resolutionUnit, 2);
  }
}

// Rotation by 90 turns the page clockwise; a custom size then gives exactly that size.
TEST(OutputTiffPage, RotationAndCustomSize) {
  qvtest::TestFolder folder;
  PageSettings settings;
  settings.width = 40;
  settings.height = 30;
  settings.compression = 1;
  settings.rotation = 90;
  auto marked = qvtest::MakePageImage(40, 30, [](int x, int y) {
    return (x < 4 && y < 4) ? Bgr{0, 0, 255} : Bgr{255, 255, 255};
  });
  auto pages = WriteSinglePage(folder.file("turned.tif"), settings, marked);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 30u);
  EXPECT_EQ(pages[0].height, 40u);
  // The red top-left corner is now at the top right.
  EXPECT_EQ(pages[0].rgba[29], Rgba({0, 0, 255}));
  EXPECT_EQ(pages[0].rgba[0], kWhite);

  settings.customWidth = 600;
  settings.customHeight = 800;
  pages = WriteSinglePage(folder.file("sized.tif"), settings, marked);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 600u);
  EXPECT_EQ(pages[0].height, 800u);
  EXPECT_EQ(pages[0].rgba[599], Rgba({0, 0, 255}));
}

// The kept writer of a multi-page document: one file, one directory per page, complete after every page.
TEST(OutputTiffPage, ThreePagesAppended) {
  qvtest::TestFolder folder;
  const std::string path = folder.file("doc.tif");
  const Bgr colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  const int compressions[] = {2, 1, 2};
  PageImageWriter writer;
  for (int n = 0; n < 3; ++n) {
    auto page = qvtest::MakePageImage(32 + n, 24, [&](int, int) { return colours[n]; });
    writer.Setup(32 + n, 24, 24, 0, PageImageWriter::kKindTif, path.c_str(), page.headers.data(),
                 page.rows.data(), page.RowsSize(), 1, 200, 200);
    writer.SetCompression(compressions[n]);
    writer.SetQuality(90);
    writer.SetRotation(0);
    writer.Write(path.c_str());
    // Already on disk, before the writer is closed.
    EXPECT_EQ(qvtest::ReadTiff(path).size(), static_cast<size_t>(n + 1));
  }
  writer.Close();
  EXPECT_EQ(qvtest::TiffinfoComplaints(path), "");
  const auto pages = qvtest::ReadTiff(path);
  ASSERT_EQ(pages.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(pages[n].subfileType, 2u);
    EXPECT_TRUE(pages[n].hasPageNumber);
    EXPECT_EQ(pages[n].pageNumber[0], n + 1);
    EXPECT_EQ(pages[n].pageNumber[1], n + 1);
    EXPECT_EQ(pages[n].pageName, "Page " + std::to_string(n + 1));
    EXPECT_EQ(pages[n].width, static_cast<uint32_t>(32 + n));
    EXPECT_EQ(pages[n].compression, compressions[n] == 2 ? 7 : 5);
    EXPECT_LE(ChannelDistance(pages[n].rgba[5], Rgba(colours[n])), 8);
  }
}

TEST(OutputTiffPage, MultiPageFileThatCannotBeOpened) {
  qvtest::TestFolder folder;
  const std::string path = folder.file("missing/doc.tif");
  auto page = SamplePage(16, 8);
  PageImageWriter writer;
  for (int n = 0; n < 2; ++n) {
    writer.Setup(16, 8, 24, 0, PageImageWriter::kKindTif, path.c_str(), page.headers.data(), page.rows.data(),
                 page.RowsSize(), 1, 120, 120);
    EXPECT_FALSE(writer.Write(path.c_str()));
  }
  writer.Close();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Rendered pages straight from the renderer's rows into one multi-page file, pixel for pixel.
TEST(OutputTiffPage, RenderedDocumentIntoOneFile) {
  qvtest::TestFolder folder;
  const std::string path = folder.file("pdflatex-4-pages.tif");
  qv::PdfPageRenderer renderer;
  ASSERT_EQ(renderer.open(QV_FIXTURES_DIR "/pdflatex-4-pages.pdf", nullptr, nullptr), 1);
  ASSERT_EQ(renderer.getPageCount(), 4);
  std::vector<std::vector<uint32_t>> expected;
  PageImageWriter writer;
  for (int n = 1; n <= 4; ++n) {
    renderer.setParam(1, 100);
    renderer.setParam(2, 60, 60);
    ASSERT_EQ(renderer.renderPage(n), 1);
    const qv::PdfPageRenderer::PageImage image = renderer.pageImage();
    const int width = renderer.bitmapWidth(), height = renderer.bitmapHeight();
    writer.Setup(width, height, 24, 0, PageImageWriter::kKindTif, path.c_str(), image.headers, image.rows,
                 image.rowsSize, 1, 60, 60);
    writer.SetCompression(1);
    writer.SetQuality(75);
    writer.SetRotation(0);
    writer.Write(path.c_str());
    const int rowBytes = (3 * width + 3) / 4 * 4;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
      const uint8_t *row = image.rows + static_cast<size_t>(rowBytes) * (height - 1 - y);
      for (int x = 0; x < width; ++x)
        pixels.push_back(Rgba({row[3 * x], row[3 * x + 1], row[3 * x + 2]}));
    }
    expected.push_back(std::move(pixels));
  }
  writer.Close();
  EXPECT_EQ(qvtest::TiffinfoComplaints(path), "");
  const auto pages = qvtest::ReadTiff(path);
  ASSERT_EQ(pages.size(), 4u);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(pages[n].xResolution, 72.0f); // the writer keeps resolutions within 72..600
    EXPECT_EQ(pages[n].pageName, "Page " + std::to_string(n + 1));
    EXPECT_TRUE(pages[n].rgba == expected[n]) << "page " << n + 1;
  }
}

// A page that cannot be loaded adds no page, and the earlier page is not written a second time.
TEST(OutputTiffPage, UnloadablePageAddsNoPage) {
  qvtest::TestFolder folder;
  const std::string path = folder.file("doc.tif");
  auto good = SamplePage(20, 10);
  PageImageWriter writer;
  const struct {
    uint8_t *headers;
    uint8_t *rows;
    int size;
    bool written;
  } pages[] = {{good.headers.data(), good.rows.data(), good.RowsSize(), true},
               {nullptr, nullptr, 0, false},
               {good.headers.data(), good.rows.data(), 100, false},
               {good.headers.data(), good.rows.data(), good.RowsSize(), true}};
  for (const auto &page : pages) {
    writer.Setup(20, 10, 24, 0, PageImageWriter::kKindTif, path.c_str(), page.headers, page.rows, page.size,
                 1, 120, 120);
    writer.SetCompression(1);
    EXPECT_EQ(writer.Write(path.c_str()), page.written) << page.size;
  }
  writer.Close();
  EXPECT_EQ(qvtest::TiffinfoComplaints(path), "");
  const auto written = qvtest::ReadTiff(path);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1].pageNumber[0], 2);
  EXPECT_EQ(written[1].pageName, "Page 2");
}
