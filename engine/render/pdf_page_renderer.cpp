#include "pdf_page_renderer.h"

#include <ErrorCodes.h>
#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace qv {

namespace {

std::int32_t liveRenderers = 0;

constexpr std::int64_t kFileHeaderSize = 14;
constexpr std::int64_t kInfoHeaderSize = 40;
constexpr std::int64_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize;
// Spare room behind the rows, part of the block but not of the image.
constexpr std::int64_t kSpareBytes = 102400;
constexpr std::int64_t kLargestImage = std::numeric_limits<std::int32_t>::max();

// The engine never prints: every report of the library is dropped here.
void discardLibraryError(ErrorCategory, Goffset, const char *) {}

// libjpeg, which Poppler decodes JPEG images with, prints its warnings about damaged data to the C stderr
// stream past Poppler's error callback. While the library reads or draws, that stream points at /dev/null.
// Only the stream is swapped, not file descriptor 2, so whatever writes to the descriptor itself still
// arrives; the null stream stays open for good because another thread may still hold it.
class QuietStderr {
public:
  QuietStderr() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_++ == 0) {
      static FILE *const nullStream = std::fopen("/dev/null", "w");
      saved_ = stderr;
      if (nullStream)
        stderr = nullStream;
    }
  }
  ~QuietStderr() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--depth_ == 0)
      stderr = saved_;
  }
  QuietStderr(const QuietStderr &) = delete;
  QuietStderr &operator=(const QuietStderr &) = delete;

private:
  static inline std::mutex mutex_;
  static inline int depth_ = 0;
  static inline FILE *saved_ = nullptr;
};

std::int64_t rowBytes(std::int64_t width) { return (3 * width + 3) / 4 * 4; }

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

// Writes the block's file and information headers for a page of width x height and rowSize bytes a row.
void writeHeaders(std::uint8_t *block, std::int64_t width, std::int64_t height, std::int64_t rowSize) {
  const std::int64_t imageSize = rowSize * height;
  const std::int64_t fileSize = imageSize + kPixelOffset;
  LittleEndianWriter out(block);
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

// Builds the page image block from the device's top-down BGR bitmap padded to 4 bytes: rows go over in
// reverse so that the page's bottom row comes first. The block's allocation is kept from page to page while
// the next page fits into it, so that a document of equal pages allocates (and the kernel maps) it once;
// every byte of header and rows is written again, so nothing of an earlier page shows. The spare room
// behind the rows is part of the block, never of the image.
bool PdfPageRenderer::buildPageImage(const SplashBitmap &bitmap) {
  pageImageSize_ = 0;
  const std::int64_t width = bitmap.getWidth();
  const std::int64_t height = bitmap.getHeight();
  const std::int64_t rowSize = rowBytes(width);
  const std::uint8_t *top = bitmap.getDataPtr();
  if (width < 1 || height < 1 || !top || bitmap.getMode() != splashModeBGR8 || bitmap.getRowSize() != rowSize)
    return false;
  const std::int64_t imageSize = rowSize * height;
  if (imageSize + kPixelOffset > kLargestImage)
    return false;
  const std::int64_t fileSize = imageSize + kPixelOffset;
  const std::int64_t blockSize = fileSize + kSpareBytes;

  if (!pageImage_ || pageImageCapacity_ < blockSize) {
    // The old block goes first, so that a page is never held three times.
    pageImage_.reset();
    pageImageCapacity_ = 0;
    pageImage_.reset(new (std::nothrow) std::uint8_t[blockSize]);
    if (!pageImage_)
      return false;
    pageImageCapacity_ = blockSize;
  }

  writeHeaders(pageImage_.get(), width, height, rowSize);
  std::uint8_t *row = pageImage_.get() + kPixelOffset;
  for (std::int64_t y = height - 1; y >= 0; --y, row += rowSize)
    std::memcpy(row, top + y * rowSize, static_cast<std::size_t>(rowSize));
  pageImageSize_ = static_cast<std::int32_t>(fileSize);
  return true;
}

PdfPageRenderer::PdfPageRenderer() {
  setErrorCallback(&discardLibraryError);
  if (liveRenderers == 0) {
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setupBaseFonts(nullptr);
  }
  ++liveRenderers;
}

PdfPageRenderer::~PdfPageRenderer() {
  close();
  if (liveRenderers > 0)
    --liveRenderers;
  if (liveRenderers <= 0)
    globalParams.reset();
}

std::int32_t PdfPageRenderer::liveRendererCount() { return liveRenderers; }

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
      QuietStderr quiet;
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

    if (!buildPageImage(*device->getBitmap()))
      return -1;
    // A second open replaces the first document rather than leaking it; the device refers to the
    // document, so it goes first. The page image just built stays.
    outputDevice_.reset();
    document_ = std::move(document);
    outputDevice_ = std::move(device);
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

    // Refuse a page whose image would not fit its 32-bit size before the library tries to allocate it.
    const bool sideways = pdfPage->getRotate() == 90 || pdfPage->getRotate() == 270;
    const std::int64_t width = devicePixels(horizontal, sideways ? boxHeight : boxWidth);
    const std::int64_t height = devicePixels(vertical, sideways ? boxWidth : boxHeight);
    if (width == 0 || height == 0 || rowBytes(width) * height + kPixelOffset > kLargestImage)
      return 0;

    // The previous image is no longer handed out once drawing starts; its allocation stays for the next
    // image, so that a page is held at most twice (the device's bitmap and the page image block).
    pageImageSize_ = 0;
    {
      QuietStderr quiet;
      document_->displayPage(outputDevice_.get(), page, horizontal, vertical, 0, false, true, true);
    }

    std::unique_ptr<SplashBitmap> bitmap(outputDevice_->takeBitmap());
    // The device falls back to one pixel when it cannot allocate the page: that is no rendered page.
    if (bitmap->getWidth() != width || bitmap->getHeight() != height)
      return 0;
    const bool built = buildPageImage(*bitmap);
    bitmap.reset();
    if (!built)
      return 0;
    bitmapWidth_ = static_cast<std::int32_t>(width);
    bitmapHeight_ = static_cast<std::int32_t>(height);
    return 1;
  } catch (...) {
    return 0;
  }
}

std::uint8_t *PdfPageRenderer::getBmpImage(std::int32_t &size) {
  if (!document_ || !outputDevice_ || !pageImage_ || pageImageSize_ == 0)
    return nullptr;
  size = pageImageSize_;
  return pageImage_.get();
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
  pageImage_.reset();
  pageImageCapacity_ = 0;
  pageImageSize_ = 0;
  return 1;
}

} // namespace qv
