#include "pdf_page_renderer.h"
#include "render_test_support.h"

#include <GlobalParams.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using qvtest::fixture;
using qvtest::makePdf;
using qvtest::TestFolder;
using qvtest::TestPage;
using qvtest::u16At;
using qvtest::u32At;

namespace {

// Checks every header field of the page image against the table of its layout, and the size of its rows.
void expectBmpHeader(const qv::PdfPageRenderer::PageImage &image, std::uint32_t width, std::uint32_t height) {
  ASSERT_NE(image.headers, nullptr);
  ASSERT_NE(image.rows, nullptr);
  const std::uint8_t *headers = image.headers;
  const std::uint32_t rowSize = (3 * width + 3) / 4 * 4;
  EXPECT_EQ(headers[0], 'B');
  EXPECT_EQ(headers[1], 'M');
  EXPECT_EQ(u32At(headers, 2), rowSize * height + 54) << "file size";
  EXPECT_EQ(u16At(headers, 6), 0) << "reserved";
  EXPECT_EQ(u16At(headers, 8), 0) << "reserved";
  EXPECT_EQ(u32At(headers, 10), 54u) << "pixel offset";
  EXPECT_EQ(u32At(headers, 14), 40u) << "information header size";
  EXPECT_EQ(u32At(headers, 18), width);
  EXPECT_EQ(u32At(headers, 22), height);
  EXPECT_EQ(u16At(headers, 26), 1) << "planes";
  EXPECT_EQ(u16At(headers, 28), 24) << "bits per pixel";
  EXPECT_EQ(u32At(headers, 30), 0u) << "compression";
  EXPECT_EQ(u32At(headers, 34), rowSize * height) << "image size";
  EXPECT_EQ(u32At(headers, 38), 0u) << "horizontal pixels per metre";
  EXPECT_EQ(u32At(headers, 42), 0u) << "vertical pixels per metre";
  EXPECT_EQ(u32At(headers, 46), 0u) << "colours used";
  EXPECT_EQ(u32At(headers, 50), 0u) << "important colours";
  EXPECT_EQ(static_cast<std::uint32_t>(image.rowsSize), rowSize * height) << "size of the rows";
}

qvtest::Bgr pixelAt(const qv::PdfPageRenderer::PageImage &image, int x, int row) {
  return qvtest::pixelAt(image.headers, image.rows, x, row);
}

void expectNoPageImage(const qv::PdfPageRenderer::PageImage &image) {
  EXPECT_EQ(image.headers, nullptr);
  EXPECT_EQ(image.rows, nullptr);
  EXPECT_EQ(image.rowsSize, 0);
}

// The page image as it stands, headers and rows, for comparisons with a later state or another renderer.
std::string pageBytes(const qv::PdfPageRenderer::PageImage &image) {
  if (!image.rows)
    return {};
  return std::string(reinterpret_cast<const char *>(image.headers), qv::PdfPageRenderer::kHeadersSize) +
         std::string(reinterpret_cast<const char *>(image.rows), static_cast<std::size_t>(image.rowsSize));
}

// A renderer opened on a hand-made document kept in its own scratch folder.
struct OpenedRenderer {
  explicit OpenedRenderer(const std::vector<TestPage> &pages) {
    qvtest::writeFile(dir.file("doc.pdf"), makePdf(pages));
    result = renderer.open(dir.file("doc.pdf").c_str(), nullptr, nullptr);
  }
  TestFolder dir;
  qv::PdfPageRenderer renderer;
  int result = 0;
};

TEST(RenderParams, RefusedBeforeOpen) {
  qv::PdfPageRenderer renderer;
  EXPECT_EQ(renderer.setParam(1, 50), 0);
  EXPECT_EQ(renderer.setParam(2, 300, 150), 0);
  EXPECT_EQ(renderer.zoom(), 100);
  EXPECT_EQ(renderer.dpiX(), 72);
  EXPECT_EQ(renderer.dpiY(), 72);
  EXPECT_EQ(renderer.scaleX(), 1.0);
  EXPECT_EQ(renderer.scaleY(), 1.0);
  EXPECT_EQ(renderer.renderPage(1), 0);
  EXPECT_EQ(renderer.getPageCount(), 0);
  expectNoPageImage(renderer.pageImage());
  EXPECT_EQ(renderer.close(), 1);
}

TEST(RenderParams, RefusalsChangeNothing) {
  OpenedRenderer doc({TestPage{}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.setParam(1, 50), 1);
  ASSERT_EQ(doc.renderer.setParam(2, 120, 96), 1);
  const struct {
    int kind, a, b;
  } refused[] = {{1, 0, 0}, {1, -5, 0}, {2, 0, 96}, {2, 120, 0}, {2, -1, -1}, {0, 10, 10}, {3, 10, 10}};
  for (const auto &c : refused) {
    EXPECT_EQ(doc.renderer.setParam(c.kind, c.a, c.b), 0) << c.kind << " " << c.a << " " << c.b;
    EXPECT_EQ(doc.renderer.zoom(), 50);
    EXPECT_EQ(doc.renderer.dpiX(), 120);
    EXPECT_EQ(doc.renderer.dpiY(), 96);
    EXPECT_EQ(doc.renderer.scaleX(), (120 * (1.0 / 72)) * (50 * 0.01));
    EXPECT_EQ(doc.renderer.scaleY(), (96 * (1.0 / 72)) * (50 * 0.01));
  }
}

TEST(RenderResolution, ZoomAndResolutionGiveThePixelSize) {
  // A page of one inch square renders at exactly its resolution x zoom / 100 pixels. The small pages sit on
  // rounding edges: at zoom 50 the resolution (120 x (1 / 72)) x (50 x 0.01) x 72 is 59.99999999999999 and
  // gives 6 pixels where an exact 60 would give 7; at zoom 100 the resolution is 84 itself (4 pixels), not
  // the scale's 83.99999999999999 (3 pixels).
  const struct {
    const char *side;
    int zoom, dpiX, dpiY, width, height;
  } cases[] = {{"72", 100, 300, 150, 300, 150},
               {"72", 50, 120, 120, 60, 60},
               {"72", 10, 72, 72, 7, 7},
               {"72", 200, 96, 72, 192, 144},
               {"7.8", 50, 120, 120, 6, 6},
               {"3", 100, 84, 84, 4, 4}};
  for (const auto &c : cases) {
    OpenedRenderer doc({TestPage{.mediaBox = std::string("0 0 ") + c.side + " " + c.side}});
    ASSERT_EQ(doc.result, 1);
    // The converter's order: zoom first, then the resolution.
    ASSERT_EQ(doc.renderer.setParam(1, c.zoom), 1);
    ASSERT_EQ(doc.renderer.setParam(2, c.dpiX, c.dpiY), 1);
    ASSERT_EQ(doc.renderer.renderPage(1), 1) << c.side << " " << c.zoom;
    EXPECT_EQ(doc.renderer.bitmapWidth(), c.width) << c.side << " " << c.zoom << " " << c.dpiX;
    EXPECT_EQ(doc.renderer.bitmapHeight(), c.height) << c.side << " " << c.zoom << " " << c.dpiY;
    const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
    expectBmpHeader(image, c.width, c.height);
  }
}

TEST(RenderPageImage, RowsArePaddedToFourBytes) {
  const struct {
    int width;
    std::uint32_t rowSize;
  } cases[] = {{1, 4}, {2, 8}, {4, 12}, {5, 16}};
  for (const auto &c : cases) {
    OpenedRenderer doc({TestPage{.mediaBox = "0 0 " + std::to_string(c.width) + " 3"}});
    ASSERT_EQ(doc.result, 1);
    ASSERT_EQ(doc.renderer.renderPage(1), 1);
    const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
    expectBmpHeader(image, c.width, 3);
    EXPECT_EQ(u32At(image.headers, 34), c.rowSize * 3) << c.width;
    EXPECT_EQ(doc.renderer.bitmapWidth(), c.width);
    EXPECT_EQ(doc.renderer.bitmapHeight(), 3);
  }
}

TEST(RenderPageImage, BottomRowFirstInBlueGreenRed) {
  // Red along the bottom of the page, blue down the left edge, white paper elsewhere.
  OpenedRenderer doc({TestPage{.mediaBox = "0 0 5 4", .content = "1 0 0 rg 0 0 5 1 re f 0 0 1 rg 0 1 1 3 re f"}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
  expectBmpHeader(image, 5, 4);
  for (int x = 0; x < 5; ++x) {
    const qvtest::Bgr bottom = pixelAt(image, x, 0);
    EXPECT_EQ(bottom.b, 0) << x;
    EXPECT_EQ(bottom.g, 0) << x;
    EXPECT_EQ(bottom.r, 255) << x;
  }
  for (int row = 1; row < 4; ++row) {
    const qvtest::Bgr left = pixelAt(image, 0, row);
    EXPECT_EQ(left.b, 255) << row;
    EXPECT_EQ(left.r, 0) << row;
    const qvtest::Bgr paper = pixelAt(image, 4, row);
    EXPECT_EQ(paper.b + paper.g + paper.r, 3 * 255) << row;
  }
}

// Rows wide enough to be turned around in place (at least as long as the headers): every row keeps all of
// its own pixels, the left edge included, which the row behind the headers covers while the rows move. Odd
// and even heights, one and two rows.
TEST(RenderPageImage, WideRowsTurnedInPlaceKeepTheirLeftEdge) {
  constexpr int kWidth = 24; // 72 bytes a row
  for (const int height : {1, 2, 5, 6}) {
    SCOPED_TRACE("height " + std::to_string(height));
    // Page row r from the top, a colour of its own across the whole width.
    std::string content;
    for (int r = 0; r < height; ++r)
      content += std::to_string(0.1 * (r + 1)) + " " + std::to_string(0.9 - 0.1 * r) + " 0.5 rg 0 " +
                 std::to_string(height - 1 - r) + " " + std::to_string(kWidth) + " 1 re f ";
    OpenedRenderer doc({TestPage{.mediaBox = "0 0 " + std::to_string(kWidth) + " " + std::to_string(height),
                                 .content = content}});
    ASSERT_EQ(doc.result, 1);
    ASSERT_EQ(doc.renderer.renderPage(1), 1);
    const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
    expectBmpHeader(image, kWidth, height);
    for (int row = 0; row < height; ++row) {
      const int pageRow = height - 1 - row;
      const auto expected = [&](double value) { return static_cast<int>(value * 255 + 0.5); };
      for (int x = 0; x < kWidth; ++x) {
        const qvtest::Bgr pixel = pixelAt(image, x, row);
        EXPECT_NEAR(pixel.r, expected(0.1 * (pageRow + 1)), 1) << x << "," << row;
        EXPECT_NEAR(pixel.g, expected(0.9 - 0.1 * pageRow), 1) << x << "," << row;
        EXPECT_NEAR(pixel.b, expected(0.5), 1) << x << "," << row;
      }
    }
  }
}

TEST(RenderPageImage, OnePixelImageBeforeTheFirstRender) {
  OpenedRenderer doc({TestPage{}});
  ASSERT_EQ(doc.result, 1);
  const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
  expectBmpHeader(image, 1, 1);
  const std::uint8_t header[54] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                   0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(image.headers, image.headers + 54),
            std::vector<std::uint8_t>(header, header + 54));
  EXPECT_EQ(doc.renderer.bitmapWidth(), 0);
  EXPECT_EQ(doc.renderer.bitmapHeight(), 0);
}

TEST(RenderPageImage, ReaderWritesStayAndTheNextPageOfTheSizeReusesTheRows) {
  OpenedRenderer doc(
      {TestPage{.mediaBox = "0 0 7 3", .content = "1 0 0 rg 0 0 7 3 re f"}, TestPage{.mediaBox = "0 0 7 3"}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
  ASSERT_NE(image.rows, nullptr);
  // The page image writer fills in the resolution fields in place, and the kit's reductions may write into
  // the rows: both keep what was written until the next render.
  image.headers[38] = 0x13;
  image.headers[45] = 0x0B;
  image.rows[0] = 0x5A;
  image.rows[image.rowsSize - 1] = 0xA5;
  const qv::PdfPageRenderer::PageImage again = doc.renderer.pageImage();
  EXPECT_EQ(again.headers, image.headers);
  EXPECT_EQ(again.rows, image.rows);
  EXPECT_EQ(again.rowsSize, image.rowsSize);
  EXPECT_EQ(again.headers[38] + again.headers[45] + again.rows[0] + again.rows[again.rowsSize - 1],
            0x13 + 0x0B + 0x5A + 0xA5);

  // The device draws the next page of the same size into the same memory, cleared: byte for byte what a fresh
  // renderer gives.
  ASSERT_EQ(doc.renderer.renderPage(2), 1);
  const qv::PdfPageRenderer::PageImage next = doc.renderer.pageImage();
  EXPECT_EQ(next.rows, image.rows) << "the device's bitmap is reused";
  qv::PdfPageRenderer fresh;
  ASSERT_EQ(fresh.open(doc.dir.file("doc.pdf").c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(fresh.renderPage(2), 1);
  EXPECT_EQ(pageBytes(next), pageBytes(fresh.pageImage()));
}

TEST(RenderPageImage, PagesOfOtherSizesInOneRendererMatchFreshRenders) {
  // Large, small, wide, large again: the block kept between pages must carry neither the size nor the pixels
  // of the page before. Each page is compared byte for byte with the same page rendered by a fresh renderer.
  const std::vector<TestPage> pages = {
      TestPage{.mediaBox = "0 0 9 7", .content = "1 0 0 rg 0 0 9 7 re f"},
      TestPage{.mediaBox = "0 0 3 2", .content = "0 0 1 rg 0 0 1 1 re f"},
      TestPage{.mediaBox = "0 0 11 2", .content = "0 1 0 rg 5 0 6 2 re f"},
      TestPage{.mediaBox = "0 0 9 7"},
  };
  OpenedRenderer doc(pages);
  ASSERT_EQ(doc.result, 1);
  const struct {
    int page;
    std::uint32_t width, height;
  } order[] = {{1, 9, 7}, {4, 9, 7}, {2, 3, 2}, {3, 11, 2}, {1, 9, 7}, {2, 3, 2}, {2, 3, 2}};
  for (const auto &c : order) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    ASSERT_EQ(doc.renderer.renderPage(c.page), 1);
    const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
    expectBmpHeader(image, c.width, c.height);
    EXPECT_EQ(doc.renderer.bitmapWidth(), static_cast<std::int32_t>(c.width));
    EXPECT_EQ(doc.renderer.bitmapHeight(), static_cast<std::int32_t>(c.height));

    qv::PdfPageRenderer fresh;
    ASSERT_EQ(fresh.open(doc.dir.file("doc.pdf").c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(fresh.renderPage(c.page), 1);
    EXPECT_EQ(pageBytes(image), pageBytes(fresh.pageImage()));
  }
  // Page 4 is plain paper of page 1's size: nothing of page 1's red may remain in it.
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  ASSERT_EQ(doc.renderer.renderPage(4), 1);
  const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
  for (int row = 0; row < 7; ++row)
    for (int x = 0; x < 9; ++x) {
      const qvtest::Bgr paper = pixelAt(image, x, row);
      EXPECT_EQ(paper.b + paper.g + paper.r, 3 * 255) << x << "," << row;
    }
}

TEST(RenderPage, CropBoxWithoutAreaKeepsThePreviousImage) {
  OpenedRenderer doc({TestPage{.mediaBox = "0 0 10 6"}, TestPage{.cropBox = "10 10 10 10"}, TestPage{.cropBox = "5 5 5 40"},
                      TestPage{.cropBox = "5 5 40 5"}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  const qv::PdfPageRenderer::PageImage first = doc.renderer.pageImage();
  const std::string firstBytes = pageBytes(first);
  for (int page = 2; page <= 4; ++page) {
    EXPECT_EQ(doc.renderer.renderPage(page), 0) << page;
    const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
    EXPECT_EQ(image.rows, first.rows) << page;
    EXPECT_EQ(pageBytes(image), firstBytes) << page;
    expectBmpHeader(image, 10, 6);
    EXPECT_EQ(doc.renderer.bitmapWidth(), 10);
    EXPECT_EQ(doc.renderer.bitmapHeight(), 6);
  }
}

TEST(RenderPage, RefusesPagesOutsideTheDocument) {
  OpenedRenderer doc({TestPage{}, TestPage{}});
  ASSERT_EQ(doc.result, 1);
  EXPECT_EQ(doc.renderer.getPageCount(), 2);
  for (int page : {3, 0, -1, std::numeric_limits<int>::min()})
    EXPECT_EQ(doc.renderer.renderPage(page), 0) << page;
  expectBmpHeader(doc.renderer.pageImage(), 1, 1);
}

TEST(RenderPage, APageThatCannotBeLoadedKeepsThePreviousImage) {
  // The page tree counts three pages but holds two: the library has no page 3 to draw.
  TestFolder dir;
  std::string pdf = makePdf({TestPage{.mediaBox = "0 0 10 6"}, TestPage{}});
  const std::size_t count = pdf.find("/Count 2");
  ASSERT_NE(count, std::string::npos);
  pdf[count + 7] = '3';
  qvtest::writeFile(dir.file("doc.pdf"), pdf);
  qv::PdfPageRenderer renderer;
  ASSERT_EQ(renderer.open(dir.file("doc.pdf").c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(renderer.getPageCount(), 3);
  ASSERT_EQ(renderer.renderPage(1), 1);
  const std::string first = pageBytes(renderer.pageImage());
  EXPECT_EQ(renderer.renderPage(3), 0);
  EXPECT_EQ(pageBytes(renderer.pageImage()), first);
  expectBmpHeader(renderer.pageImage(), 10, 6);
}

TEST(RenderOpen, CloseLeavesTheRendererClosed) {
  OpenedRenderer doc({TestPage{}, TestPage{}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  EXPECT_EQ(doc.renderer.close(), 1);
  EXPECT_EQ(doc.renderer.getPageCount(), 0);
  expectNoPageImage(doc.renderer.pageImage());
  EXPECT_EQ(doc.renderer.renderPage(1), 0);
  EXPECT_EQ(doc.renderer.setParam(1, 50), 0);
  EXPECT_EQ(doc.renderer.close(), 1) << "harmless a second time";
  // The renderer opens again after a close.
  ASSERT_EQ(doc.renderer.open(doc.dir.file("doc.pdf").c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(doc.renderer.getPageCount(), 2);
}

TEST(RenderPage, RefusesImagesTooLargeForTheSizeField) {
  // Page 2 is one pixel row whose 2147483596 row bytes + 54 just pass 2^31 - 1; page 3 is the largest page
  // size PDF allows at the largest resolution and zoom the engine accepts.
  OpenedRenderer doc({TestPage{.mediaBox = "0 0 4 4"}, TestPage{.mediaBox = "0 0 715827865 1"}, TestPage{.mediaBox = "0 0 14400 14400"},
                      TestPage{.mediaBox = "0 0 1 715827865", .rotate = 90}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  const std::string first = pageBytes(doc.renderer.pageImage());
  EXPECT_EQ(doc.renderer.renderPage(2), 0);
  ASSERT_EQ(doc.renderer.setParam(1, 200), 1);
  ASSERT_EQ(doc.renderer.setParam(2, 500, 500), 1);
  EXPECT_EQ(doc.renderer.renderPage(3), 0);
  ASSERT_EQ(doc.renderer.setParam(1, 100), 1);
  ASSERT_EQ(doc.renderer.setParam(2, 72, 72), 1);
  EXPECT_EQ(doc.renderer.renderPage(4), 0) << "rotated a quarter turn, the tall page is as wide as page 2";
  EXPECT_EQ(pageBytes(doc.renderer.pageImage()), first);
}

// Pages no image can hold, or wider or taller than Poppler can draw, are refused before anything is drawn or
// allocated. At 72 dpi a point is a pixel.
TEST(RenderPage, RefusesPagesPopplerCannotDraw) {
  const std::string beyond = std::to_string(qv::PdfPageRenderer::kLargestSide + 1);
  OpenedRenderer doc({TestPage{.mediaBox = "0 0 4 4"}, TestPage{.mediaBox = "0 0 2147483647 2147483647"},
                      TestPage{.mediaBox = "0 0 " + beyond + " 1"}, TestPage{.mediaBox = "0 0 1 " + beyond},
                      TestPage{.mediaBox = "0 0 536870912 1"}, TestPage{.mediaBox = "0 0 4 4"}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  const std::string first = pageBytes(doc.renderer.pageImage());
  for (int page = 2; page <= 5; ++page)
    EXPECT_EQ(doc.renderer.renderPage(page), 0) << page;
  EXPECT_EQ(pageBytes(doc.renderer.pageImage()), first) << "refused before the previous page went";
}

// Poppler falls back to a one-pixel bitmap when it cannot allocate a page: no page is rendered, and there is
// no page image until the next render. Run again in a child process whose allocator refuses blocks over 8 MiB.
TEST(RenderPage, APageWithoutMemoryGivesNoPageImage) {
  if (std::getenv("QV_RENDER_TEST_SMALL_HEAP")) {
    OpenedRenderer doc({TestPage{.mediaBox = "0 0 10 6"}, TestPage{.mediaBox = "0 0 2000 2000"}});
    ASSERT_EQ(doc.result, 1);
    ASSERT_EQ(doc.renderer.renderPage(1), 1);
    EXPECT_EQ(doc.renderer.renderPage(2), 0) << "12 MB of rows";
    expectNoPageImage(doc.renderer.pageImage());
    ASSERT_EQ(doc.renderer.renderPage(1), 1);
    expectBmpHeader(doc.renderer.pageImage(), 10, 6);
    return;
  }
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the allocator's limit is set through the address sanitizer";
#endif
  const char *options = std::getenv("ASAN_OPTIONS");
  const std::string saved = options ? options : "";
  setenv("ASAN_OPTIONS", (saved + ":allocator_may_return_null=1:max_allocation_size_mb=8").c_str(), 1);
  setenv("QV_RENDER_TEST_SMALL_HEAP", "1", 1);
  const int result = qvtest::runProgram({std::filesystem::read_symlink("/proc/self/exe").string(),
                                         "--gtest_filter=RenderPage.APageWithoutMemoryGivesNoPageImage"});
  unsetenv("QV_RENDER_TEST_SMALL_HEAP");
  if (options)
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  EXPECT_EQ(result, 0);
}

// At the bound itself Poppler draws the page: one pixel row as wide as a side may be.
TEST(RenderPage, DrawsAPageAsWideAsASideMayBe) {
  const std::string largest = std::to_string(qv::PdfPageRenderer::kLargestSide);
  OpenedRenderer doc({TestPage{.mediaBox = "0 0 " + largest + " 1", .content = "0 0 1 rg 0 0 4 1 re f"}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  const qv::PdfPageRenderer::PageImage image = doc.renderer.pageImage();
  ASSERT_NE(image.rows, nullptr);
  EXPECT_EQ(doc.renderer.bitmapWidth(), qv::PdfPageRenderer::kLargestSide);
  EXPECT_EQ(doc.renderer.bitmapHeight(), 1);
  EXPECT_EQ(pixelAt(image, 0, 0).b, 255);
  EXPECT_EQ(pixelAt(image, 0, 0).r, 0);
}

TEST(RenderOpen, FailuresGiveMinusOneAndLeaveTheRendererClosed) {
  TestFolder dir;
  const std::string pdf = makePdf({TestPage{}});
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"empty.pdf", ""},
      {"text.pdf", "This is not a PDF document.\n"},
      {"header-only.pdf", "%PDF-1.4\n"},
      {"half.pdf", pdf.substr(0, pdf.size() / 2)},
      {"garbage.pdf", std::string(4096, '\xff')},
  };
  for (const auto &c : cases)
    qvtest::writeFile(dir.file(c.name), c.bytes);
  std::vector<std::string> paths = {dir.file("missing.pdf"), dir.path()};
  for (const auto &c : cases)
    paths.push_back(dir.file(c.name));
  for (const std::string &path : paths) {
    qv::PdfPageRenderer renderer;
    EXPECT_EQ(renderer.open(path.c_str(), nullptr, nullptr), -1) << path;
    EXPECT_EQ(renderer.getPageCount(), 0) << path;
    EXPECT_EQ(renderer.pageImage().rows, nullptr) << path;
  }
  qv::PdfPageRenderer renderer;
  EXPECT_EQ(renderer.open(nullptr, nullptr, nullptr), -1);
}

TEST(RenderOpen, APipeIsRefusedWithoutWaitingForAWriter) {
  TestFolder dir;
  const std::string pipe = dir.file("pipe.pdf");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::future<int> opened = std::async(std::launch::async, [&pipe] {
    qv::PdfPageRenderer renderer;
    return renderer.open(pipe.c_str(), nullptr, nullptr);
  });
  if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "open waits for a writer";
    // Let the waiting open go on: a writer that closes at once gives it an empty pipe.
    ::close(::open(pipe.c_str(), O_WRONLY));
  }
  EXPECT_EQ(opened.get(), -1);
}

TEST(RenderOpen, ASecondOpenReplacesTheFirstDocumentOnlyOnSuccess) {
  // The first document is closed when the second one opens; leak checking watches that nothing is lost.
  OpenedRenderer doc({TestPage{}, TestPage{}, TestPage{}});
  ASSERT_EQ(doc.result, 1);
  ASSERT_EQ(doc.renderer.renderPage(2), 1);
  EXPECT_EQ(doc.renderer.open(doc.dir.file("missing.pdf").c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(doc.renderer.getPageCount(), 3);
  EXPECT_EQ(doc.renderer.pageImage().rowsSize, 72 * 72 * 3) << "page 2 is still there";

  qvtest::writeFile(doc.dir.file("one.pdf"), makePdf({TestPage{.mediaBox = "0 0 9 9"}}));
  ASSERT_EQ(doc.renderer.open(doc.dir.file("one.pdf").c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(doc.renderer.getPageCount(), 1);
  // Nothing of the new document is rendered yet: the sizes must not describe the old page beside the new
  // document's one-pixel image.
  expectBmpHeader(doc.renderer.pageImage(), 1, 1);
  EXPECT_EQ(doc.renderer.bitmapWidth(), 0);
  EXPECT_EQ(doc.renderer.bitmapHeight(), 0);
  ASSERT_EQ(doc.renderer.renderPage(1), 1);
  expectBmpHeader(doc.renderer.pageImage(), 9, 9);
}

TEST(RenderOpen, Passwords) {
  const struct {
    const char *file;
    const char *owner;
    const char *user;
    int result;
  } cases[] = {
      {"libreoffice-writer-password.pdf", nullptr, nullptr, -2},
      {"libreoffice-writer-password.pdf", "wrong", "wrong", -2},
      {"libreoffice-writer-password.pdf", "wrong", nullptr, -2},
      {"libreoffice-writer-password.pdf", "permissionpassword", nullptr, 1},
      {"libreoffice-writer-password.pdf", nullptr, "openpassword", 1},
      {"libreoffice-writer-password.pdf", "wrong", "openpassword", 1},
      {"aes256.pdf", nullptr, nullptr, -2},
      {"aes256.pdf", "user", "owner", -2},
      {"aes256.pdf", "owner-aes", nullptr, 1},
      {"aes256.pdf", nullptr, "user-aes", 1},
  };
  for (const auto &c : cases) {
    qv::PdfPageRenderer renderer;
    const std::string path = fixture(c.file);
    EXPECT_EQ(renderer.open(path.c_str(), c.owner, c.user), c.result)
        << c.file << " " << (c.owner ? c.owner : "-") << " " << (c.user ? c.user : "-");
    EXPECT_EQ(renderer.getPageCount() > 0, c.result == 1) << c.file;
  }
}

TEST(RenderOpen, EncryptedPageRendersDecrypted) {
  // aes256.pdf: a 72 x 72 pt page with a blue square from 18 to 54 pt, AES-256 with user password "user-aes"
  // and owner password "owner-aes" (made with qpdf --encrypt user-aes owner-aes 256).
  qv::PdfPageRenderer renderer;
  ASSERT_EQ(renderer.open(fixture("aes256.pdf").c_str(), nullptr, "user-aes"), 1);
  ASSERT_EQ(renderer.renderPage(1), 1);
  const qv::PdfPageRenderer::PageImage image = renderer.pageImage();
  expectBmpHeader(image, 72, 72);
  const qvtest::Bgr centre = pixelAt(image, 36, 36);
  EXPECT_EQ(centre.b, 255);
  EXPECT_EQ(centre.g, 0);
  EXPECT_EQ(centre.r, 0);
  const qvtest::Bgr corner = pixelAt(image, 2, 2);
  EXPECT_EQ(corner.b + corner.g + corner.r, 3 * 255);
}

TEST(RenderGlobalParameters, LiveFromTheFirstRendererToTheLast) {
  ASSERT_EQ(qv::PdfPageRenderer::liveRendererCount(), 0);
  ASSERT_EQ(globalParams, nullptr);
  auto first = std::make_unique<qv::PdfPageRenderer>();
  EXPECT_EQ(qv::PdfPageRenderer::liveRendererCount(), 1);
  const GlobalParams *shared = globalParams.get();
  ASSERT_NE(shared, nullptr);
  auto second = std::make_unique<qv::PdfPageRenderer>();
  EXPECT_EQ(qv::PdfPageRenderer::liveRendererCount(), 2);
  EXPECT_EQ(globalParams.get(), shared) << "one instance for all renderers";
  first.reset();
  EXPECT_EQ(qv::PdfPageRenderer::liveRendererCount(), 1);
  EXPECT_EQ(globalParams.get(), shared);
  second.reset();
  EXPECT_EQ(qv::PdfPageRenderer::liveRendererCount(), 0);
  EXPECT_EQ(globalParams, nullptr);

  // Made again by the next renderer, which renders text with the base fonts as before.
  qv::PdfPageRenderer third;
  EXPECT_EQ(qv::PdfPageRenderer::liveRendererCount(), 1);
  EXPECT_NE(globalParams, nullptr);
  TestFolder dir;
  const TestPage text{.mediaBox = "0 0 200 40",
                      .content = "BT /F1 24 Tf 10 10 Td (Quirevane) Tj ET",
                      .resources = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"};
  qvtest::writeFile(dir.file("text.pdf"), makePdf({text}));
  ASSERT_EQ(third.open(dir.file("text.pdf").c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(third.renderPage(1), 1);
  const qv::PdfPageRenderer::PageImage image = third.pageImage();
  int inked = 0;
  for (int row = 0; row < 40; ++row)
    for (int x = 0; x < 200; ++x)
      inked += pixelAt(image, x, row).g < 128;
  EXPECT_GT(inked, 100) << "the text was drawn";
}

TEST(RenderGlobalParameters, RenderersComeAndGoOnTwoThreadsAtOnce) {
  // One worker converts documents while another opens, counts and closes them, each with renderers of its
  // own, as two converters of the program do: the shared parameters are made and deleted many times over
  // while the other thread draws, and nothing of it runs on the main thread.
  ASSERT_EQ(qv::PdfPageRenderer::liveRendererCount(), 0);
  const std::string document = fixture("pdflatex-4-pages.pdf");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  auto converting = std::async(std::launch::async, [&] {
    int pages = 0;
    while (std::chrono::steady_clock::now() < until) {
      qv::PdfPageRenderer renderer;
      if (renderer.open(document.c_str(), nullptr, nullptr) != 1 || renderer.setParam(2, 36, 36) != 1)
        return -1;
      for (int page = 1; page <= renderer.getPageCount(); ++page) {
        if (renderer.renderPage(page) != 1)
          return -1;
        ++pages;
      }
    }
    return pages;
  });
  auto counting = std::async(std::launch::async, [&] {
    int counted = 0;
    while (std::chrono::steady_clock::now() < until) {
      auto renderer = std::make_unique<qv::PdfPageRenderer>();
      if (renderer->open(document.c_str(), nullptr, nullptr) != 1 || renderer->getPageCount() != 4)
        return -1;
      renderer.reset();
      ++counted;
    }
    return counted;
  });
  EXPECT_GT(converting.get(), 0);
  EXPECT_GT(counting.get(), 0);
  EXPECT_EQ(qv::PdfPageRenderer::liveRendererCount(), 0);
  EXPECT_EQ(globalParams, nullptr);
}

} // namespace
