// Renders the pages of one PDF document through Poppler into an in-memory BMP page image in two parts.
//
// The headers, 54 bytes of the renderer's own, all fields little-endian:
//   bytes  0-13  file header: "BM", file size R x H + 54, two reserved 0s, pixel offset 54
//   bytes 14-53  information header: size 40, width, height H (positive: rows bottom-up), planes 1, 24 bits,
//                compression 0, image size R x H, X and Y pixels per metre 0 (bytes 38-45, a reader may fill
//                them in place), colours used 0, important colours 0
// The rows, R x H bytes in the output device's own bitmap: the page's bottom row first; each row is width
// pixels of blue, green, red, then padding up to R = 3 x width rounded up to a multiple of 4.
// Both parts stay valid and unchanged (but for a reader's own in-place writes) until the next renderPage or
// close of the same renderer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PDFDoc;
class SplashBitmap;
class SplashOutputDev;

namespace qv {

class PdfPageRenderer {
public:
  // The first renderer of the process creates Poppler's global parameters, the last one deletes them.
  // Renderers may be created, used and destroyed on any threads at once; each one is used by one thread at a
  // time.
  PdfPageRenderer();
  ~PdfPageRenderer();
  PdfPageRenderer(const PdfPageRenderer &) = delete;
  PdfPageRenderer &operator=(const PdfPageRenderer &) = delete;

  // 1 opened; -2 encrypted and neither password opens it; -1 any other failure (the renderer is unchanged).
  // Either password may be null.
  int open(const char *path, const char *ownerPassword, const char *userPassword);

  // Kind 1: zoom percent a. Kind 2: X resolution a, Y resolution b. 1 accepted, 0 refused (nothing changed):
  // before open, for values of 0 or less and for any other kind.
  int setParam(int kind, int a, int b = 0);

  // The most pixels along either side of a page that Poppler can draw, with room to spare.
  static constexpr std::int64_t kLargestSide = 535822334;

  // Renders the 1-based page. 0 when nothing was rendered: no document, no such page, a crop box without
  // area, a side beyond kLargestSide or a page image too large for its 32-bit size field (the previous page
  // image stays in place in these cases), or no memory for the page (then there is no page image until the
  // next render).
  int renderPage(int page);

  static constexpr std::int32_t kHeadersSize = 54;
  struct PageImage {
    std::uint8_t *headers = nullptr; // kHeadersSize bytes
    std::uint8_t *rows = nullptr;
    std::int32_t rowsSize = 0; // R x H
  };
  // The page image; null parts while no document is open or there is no page image. Before the first render
  // it is the output device's initial one-pixel image.
  PageImage pageImage();

  int getPageCount() const;
  int close();

  // Size of the last rendered page image; 0 before the first render.
  std::int32_t bitmapWidth() const { return bitmapWidth_; }
  std::int32_t bitmapHeight() const { return bitmapHeight_; }

  std::int32_t zoom() const { return zoom_; }
  std::int32_t dpiX() const { return dpiX_; }
  std::int32_t dpiY() const { return dpiY_; }
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }

  // How many renderers exist in the process.
  static std::int32_t liveRendererCount();

private:
  bool adoptBitmap(SplashBitmap &bitmap);
  static bool holdsPageImage(SplashBitmap &bitmap);

  std::unique_ptr<PDFDoc> document_;
  std::unique_ptr<SplashOutputDev> outputDevice_;
  std::int32_t zoom_ = 100;
  std::int32_t dpiX_ = 72;
  std::int32_t dpiY_ = 72;
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;
  std::int32_t bitmapWidth_ = 0;
  std::int32_t bitmapHeight_ = 0;
  // The page image: headers of its own, rows in the output device's bitmap (null: no page image).
  std::array<std::uint8_t, kHeadersSize> headers_{};
  std::uint8_t *rows_ = nullptr;
  std::int32_t rowsSize_ = 0;
  // One row, for turning the rows around in place.
  std::vector<std::uint8_t> rowBuffer_;
};

} // namespace qv
