#include "pdf_page_renderer.h"

#include <ErrorCodes.h>
#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>
#include <splash/SplashTypes.h>

#include "quiet_libjpeg.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace qv {

namespace {

// The renderers of the process share Poppler's global parameters: the count and the parameters' creation and
// deletion go under one lock, so that converters may come and go on any thread.
std::mutex sharedSetUpMutex;
std::int32_t liveRenderers = 0;

constexpr std::int64_t kFileHeaderSize = 14;
constexpr std::int64_t kInfoHeaderSize = 40;
constexpr std::int64_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;
static_assert(kPixelOffset == PdfPageRenderer::kHeadersSize);
constexpr std::int64_t kLargestImage = std::numeric_limits<std::int32_t>::max();
// Splash draws anti-aliased edges through a one-bit bitmap splashAASize times as wide as the page, whose row
// size it counts in an int, (splashAASize x width + 7) / 8, and its scanner works in int coordinates
// splashAASize times the page's along both sides: from 536,870,911 pixels the count wraps and Poppler writes
// far outside its memory. A side keeps 2^20 pixels clear of that bound.
static_assert(PdfPageRenderer::kLargestSide ==
              (std::numeric_limits<int>::max() - 7) / splashAASize - (std::int64_t{1} << 20));

// Drops the reports made while the parameters are set up, before they can be told to be quiet.
void discardLibraryError(ErrorCategory, Goffset, const char *) {}

// libpoppler can stay loaded after the engine is unloaded: its error callback must then not point into the
// engine's code any more.
struct ErrorCallbackReset {
  ~ErrorCallbackReset() {
    std::lock_guard<std::mutex> lock(sharedSetUpMutex);
    if (liveRenderers == 0)
      setErrorCallback(nullptr);
  }
} errorCallbackReset;

std::int64_t rowBytes(std::int64_t width) { return (3 * width + 3) / 4 * 4; }

// The sides are checked first, so that the size is computed without overflow.
bool pageImageFits(std::int64_t width, std::int64_t height) {
  constexpr std::int64_t kLargestSide = PdfPageRenderer::kLargestSide;
  return width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide &&
         rowBytes(width) * height + kPixelOffset <= kLargestImage;
}

class LittleEndianWriter {
public:
  explicit LittleEndianWriter(std::uint8_t *out) : out_(out) {}
  void u8(std::uint8_t v) { *out_++ = v; }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }

private:
  std::uint8_t *out_;
};

// Writes the file and information headers for a page of width x height and rowSize bytes a row.
void writeHeaders(std::uint8_t *headers, std::int64_t width, std::int64_t height, std::int64_t rowSize) {
  const std::int64_t imageSize = rowSize * height;
  const std::int64_t fileSize = imageSize + kPixelOffset;
  LittleEndianWriter out(headers);
  out.u8('B');                                    // signature
  out.u8('M');                                    //
  out.u32(static_cast<std::uint32_t>(fileSize));  // file size
  out.u16(0);                                     // reserved
  out.u16(0);                                     // reserved
  out.u32(kPixelOffset);                          // offset of the pixel rows
  out.u32(kInfoHeaderSize);                       // information header size
  out.u32(static_cast<std::uint32_t>(width));     // width
  out.u32(static_cast<std::uint32_t>(height));    // height, positive: rows bottom-up
  out.u16(1);                                     // planes
  out.u16(24);                                    // bits per pixel
  out.u32(0);                                     // compression: none
  out.u32(static_cast<std::uint32_t>(imageSize)); // image size
  out.u32(0);                                     // horizontal pixels per metre
  out.u32(0);                                     // vertical pixels per metre
  out.u32(0);                                     // colours used
  out.u32(0);                                     // important colours
}

// Pixels along one side as the output device computes them from the page box; 0 when the page image
// could never fit its 32-bit size (also for non-finite extents).
std::int64_t devicePixels(double dpi, double extent) {
  const double pixels = dpi / 72.0 * extent + 0.5;
  if (pixels < 1.0)
    return 1;
  if (!(pixels < 2147483648.0))
    return 0;
  return static_cast<std::int64_t>(pixels);
}

} // namespace

// Takes the device's bitmap as the page image, where it stays: the rows are turned bottom-up in place, pairs
// of rows from the two ends swapping through one row buffer, and the headers are written beside them. The
// device reuses the bitmap for the next page of the same size and clears it first. False (no page image) for
// a bitmap of any other layout or a page too large for the headers.
bool PdfPageRenderer::adoptBitmap(SplashBitmap &bitmap) {
  rows_ = nullptr;
  rowsSize_ = 0;
  const std::int64_t width = bitmap.getWidth();
  const std::int64_t height = bitmap.getHeight();
  if (!holdsPageImage(bitmap))
    return false;
  const std::int64_t rowSize = rowBytes(width);
  std::uint8_t *rows = bitmap.getDataPtr();
  const auto bytes = static_cast<std::size_t>(rowSize);
  rowBuffer_.resize(bytes);
  for (std::int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::memcpy(rowBuffer_.data(), rows + top * rowSize, bytes);
    std::memcpy(rows + top * rowSize, rows + bottom * rowSize, bytes);
    std::memcpy(rows + bottom * rowSize, rowBuffer_.data(), bytes);
  }
  writeHeaders(headers_.data(), width, height, rowSize);
  rows_ = rows;
  rowsSize_ = static_cast<std::int32_t>(rowSize * height);
  return true;
}

bool PdfPageRenderer::holdsPageImage(SplashBitmap &bitmap) {
  return bitmap.getDataPtr() && bitmap.getMode() == splashModeBGR8 &&
         pageImageFits(bitmap.getWidth(), bitmap.getHeight()) &&
         bitmap.getRowSize() == rowBytes(bitmap.getWidth());
}

PdfPageRenderer::PdfPageRenderer() {
  SilenceLibjpegInPoppler();
  std::lock_guard<std::mutex> lock(sharedSetUpMutex);
  if (liveRenderers == 0) {
    // With no callback and the parameters quiet, Poppler drops its reports before formatting them (a damaged
    // content stream can make millions); until the parameters exist, the callback drops them.
    setErrorCallback(&discardLibraryError);
    auto params = std::make_unique<GlobalParams>();
    params->setErrQuiet(true);
    params->setupBaseFonts(nullptr);
    globalParams = std::move(params);
    setErrorCallback(nullptr);
  }
  ++liveRenderers;
}

PdfPageRenderer::~PdfPageRenderer() {
  close();
  std::lock_guard<std::mutex> lock(sharedSetUpMutex);
  if (liveRenderers > 0)
    --liveRenderers;
  if (liveRenderers <= 0) {
    // A report made while nothing is set up would otherwise go to stderr.
    setErrorCallback(&discardLibraryError);
    globalParams.reset();
  }
}

std::int32_t PdfPageRenderer::liveRendererCount() {
  std::lock_guard<std::mutex> lock(sharedSetUpMutex);
  return liveRenderers;
}

int PdfPageRenderer::open(const char *path, const char *ownerPassword, const char *userPassword) {
  // Only a regular file can be a document: the library would wait forever on a pipe that has no writer.
  struct stat info {};
  if (!path || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
    return -1;
  try {
    std::unique_ptr<PDFDoc> document;
    {
      std::optional<GooString> owner;
      std::optional<GooString> user;
      if (ownerPassword)
        owner.emplace(ownerPassword);
      if (userPassword)
        user.emplace(userPassword);
      document = std::make_unique<PDFDoc>(std::make_unique<GooString>(path), owner, user);
    }
    if (!document->isOk())
      return document->getErrorCode() == errEncrypted ? -2 : -1;

    // Poppler's bottom-up mode also turns the drawing upside down, so its rows still start at the top and
    // its output strays from Poppler's usual renders; the device draws top-down and the page image is laid
    // out bottom-up when it is built.
    SplashColor paperColor = {255, 255, 255};
    auto device = std::make_unique<SplashOutputDev>(splashModeBGR8, 4, false, paperColor, true);
    device->setFontAntialias(true);
    device->setVectorAntialias(true);
    device->startDoc(document.get());

    // Until the first render the page image is the device's initial one-pixel bitmap.
    if (!holdsPageImage(*device->getBitmap()))
      return -1;
    // A second open replaces the first document rather than leaking it; the device refers to the
    // document, so it goes first.
    outputDevice_.reset();
    document_ = std::move(document);
    outputDevice_ = std::move(device);
    adoptBitmap(*outputDevice_->getBitmap());
    // Nothing of the new document is rendered yet; the old page's sizes would not fit its one-pixel image.
    bitmapWidth_ = 0;
    bitmapHeight_ = 0;
    return 1;
  } catch (...) {
    return -1;
  }
}

int PdfPageRenderer::setParam(int kind, int a, int b) {
  if (!document_ || !outputDevice_)
    return 0;
  switch (kind) {
  case 1:
    if (a <= 0)
      return 0;
    zoom_ = a;
    scaleX_ = (dpiX_ * (1.0 / 72)) * (a * 0.01);
    scaleY_ = (dpiY_ * (1.0 / 72)) * (a * 0.01);
    return 1;
  case 2:
    if (a <= 0 || b <= 0)
      return 0;
    dpiX_ = a;
    dpiY_ = b;
    scaleX_ = (a * (1.0 / 72)) * (zoom_ * 0.01);
    scaleY_ = (b * (1.0 / 72)) * (zoom_ * 0.01);
    return 1;
  default:
    return 0;
  }
}

int PdfPageRenderer::renderPage(int page) {
  if (!document_ || !outputDevice_ || page > getPageCount())
    return 0;
  try {
    const double horizontal = zoom_ == 100 ? dpiX_ : scaleX_ * 72.0;
    const double vertical = zoom_ == 100 ? dpiY_ : scaleY_ * 72.0;

    Page *pdfPage = document_->getPage(page);
    if (!pdfPage)
      return 0;
    const PDFRectangle *cropBox = pdfPage->getCropBox();
    const double boxWidth = cropBox->x2 - cropBox->x1;
    const double boxHeight = cropBox->y2 - cropBox->y1;
    if (boxWidth == 0 || boxHeight == 0)
      return 0;

    // Refuse a page whose image would not fit its 32-bit size, or that Poppler cannot draw, before the library
    // tries to allocate it.
    const bool sideways = pdfPage->getRotate() == 90 || pdfPage->getRotate() == 270;
    const std::int64_t width = devicePixels(horizontal, sideways ? boxHeight : boxWidth);
    const std::int64_t height = devicePixels(vertical, sideways ? boxWidth : boxHeight);
    if (!pageImageFits(width, height))
      return 0;

    // Drawing clears the device's bitmap, or replaces it for a page of another size: the previous page's
    // image is gone from here on.
    rows_ = nullptr;
    rowsSize_ = 0;
    document_->displayPage(outputDevice_.get(), page, horizontal, vertical, 0, false, true, true);

    SplashBitmap &bitmap = *outputDevice_->getBitmap();
    // The device falls back to one pixel when it cannot allocate the page: that is no rendered page.
    if (bitmap.getWidth() != width || bitmap.getHeight() != height || !adoptBitmap(bitmap))
      return 0;
    bitmapWidth_ = static_cast<std::int32_t>(width);
    bitmapHeight_ = static_cast<std::int32_t>(height);
    return 1;
  } catch (...) {
    return 0;
  }
}

PdfPageRenderer::PageImage PdfPageRenderer::pageImage() {
  if (!document_ || !outputDevice_ || !rows_)
    return {};
  return {headers_.data(), rows_, rowsSize_};
}

int PdfPageRenderer::getPageCount() const {
  if (!document_)
    return 0;
  const int count = document_->getNumPages();
  return count > 0 ? count : 0;
}

int PdfPageRenderer::close() {
  // The device refers to the document, so it goes first.
  outputDevice_.reset();
  document_.reset();
  rows_ = nullptr;
  rowsSize_ = 0;
  return 1;
}

} // namespace qv
