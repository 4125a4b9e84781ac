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
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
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
// Spare room behind the rows, part of the block but not of the image.
constexpr std::int64_t kSpareBytes = 102400;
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

// Turns the rows of a page (top-down BGR, padded to 4 bytes, in a malloc'd buffer that is taken over) into the
// page image block in place: the buffer grows by the headers and the spare room, and the rows move behind the
// headers with the page's bottom row first. The page is never held twice, and no new page-sized memory is
// touched. The spare room behind the rows is part of the block, never of the image.
bool PdfPageRenderer::buildPageImage(std::uint8_t *rows, std::int64_t width, std::int64_t height) {
  pageImage_.reset(rows);
  pageImageSize_ = 0;
  if (!rows || !pageImageFits(width, height))
    return false;
  const std::int64_t rowSize = rowBytes(width);
  const std::int64_t fileSize = rowSize * height + kPixelOffset;
  void *grown = std::realloc(pageImage_.get(), static_cast<std::size_t>(fileSize + kSpareBytes));
  if (!grown)
    return false;
  pageImage_.release();
  pageImage_.reset(static_cast<std::uint8_t *>(grown));

  std::uint8_t *block = pageImage_.get();
  if (rowSize >= kPixelOffset)
    turnRowsInPlace(block, height, rowSize);
  else
    turnNarrowRows(block, height, rowSize);
  writeHeaders(block, width, height, rowSize);
  pageImageSize_ = static_cast<std::int32_t>(fileSize);
  return true;
}

// Top-down rows at the start of the block go behind the headers, bottom row first, in one pass over the page:
// the rows of each pair from the two ends swap through two row buffers. Writing a row behind the headers
// covers the first bytes of the next top-down row, which are kept aside just before.
void PdfPageRenderer::turnRowsInPlace(std::uint8_t *block, std::int64_t height, std::int64_t rowSize) {
  const auto bytes = static_cast<std::size_t>(rowSize);
  const auto head = static_cast<std::size_t>(kPixelOffset);
  rowBuffers_.resize(2 * bytes + head);
  std::uint8_t *const upper = rowBuffers_.data();
  std::uint8_t *const lower = upper + bytes;
  std::uint8_t *const covered = lower + bytes;
  const auto source = [&](std::int64_t row) { return block + row * rowSize; };
  const auto target = [&](std::int64_t row) { return block + kPixelOffset + row * rowSize; };
  std::memcpy(covered, source(0), head);
  std::int64_t top = 0;
  std::int64_t bottom = height - 1;
  for (; top < bottom; ++top, --bottom) {
    std::memcpy(upper, covered, head);
    std::memcpy(upper + head, source(top) + head, bytes - head);
    std::memcpy(lower, source(bottom), bytes);
    std::memcpy(covered, source(top + 1), head);
    std::memcpy(target(top), lower, bytes);
    std::memcpy(target(bottom), upper, bytes);
  }
  if (top == bottom) {
    std::memcpy(upper, covered, head);
    std::memcpy(upper + head, source(top) + head, bytes - head);
    std::memcpy(target(top), upper, bytes);
  }
}

// Rows shorter than the headers (pages a few pixels wide) go through a copy of the rows.
void PdfPageRenderer::turnNarrowRows(std::uint8_t *block, std::int64_t height, std::int64_t rowSize) {
  const auto bytes = static_cast<std::size_t>(rowSize);
  rowBuffers_.assign(block, block + height * rowSize);
  for (std::int64_t row = 0; row < height; ++row)
    std::memcpy(block + kPixelOffset + row * rowSize, rowBuffers_.data() + (height - 1 - row) * rowSize, bytes);
}

// The device's bitmap in the layout that the page image is built from; null for any other layout.
std::uint8_t *PdfPageRenderer::takeRows(SplashBitmap &bitmap) {
  if (bitmap.getWidth() < 1 || bitmap.getHeight() < 1 || !bitmap.getDataPtr() ||
      bitmap.getMode() != splashModeBGR8 || bitmap.getRowSize() != rowBytes(bitmap.getWidth()))
    return nullptr;
  return bitmap.takeData();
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

    // The device's initial one-pixel image stays the device's: the page image is made from a copy.
    const SplashBitmap &initial = *device->getBitmap();
    const std::int64_t initialBytes = static_cast<std::int64_t>(initial.getRowSize()) * initial.getHeight();
    if (initial.getMode() != splashModeBGR8 || initial.getRowSize() != rowBytes(initial.getWidth()) ||
        initialBytes < 1)
      return -1;
    auto *copy = static_cast<std::uint8_t *>(std::malloc(static_cast<std::size_t>(initialBytes)));
    if (copy)
      std::memcpy(copy, initial.getDataPtr(), static_cast<std::size_t>(initialBytes));
    if (!buildPageImage(copy, initial.getWidth(), initial.getHeight()))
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

    // Refuse a page whose image would not fit its 32-bit size, or that Poppler cannot draw, before the library
    // tries to allocate it.
    const bool sideways = pdfPage->getRotate() == 90 || pdfPage->getRotate() == 270;
    const std::int64_t width = devicePixels(horizontal, sideways ? boxHeight : boxWidth);
    const std::int64_t height = devicePixels(vertical, sideways ? boxWidth : boxHeight);
    if (!pageImageFits(width, height))
      return 0;

    // The previous page's block goes before drawing starts, so that a page is held once while it is drawn
    // (the memory usually comes straight back as the device's new bitmap).
    pageImage_.reset();
    pageImageSize_ = 0;
    document_->displayPage(outputDevice_.get(), page, horizontal, vertical, 0, false, true, true);

    std::unique_ptr<SplashBitmap> bitmap(outputDevice_->takeBitmap());
    // The device falls back to one pixel when it cannot allocate the page: that is no rendered page.
    if (bitmap->getWidth() != width || bitmap->getHeight() != height)
      return 0;
    std::uint8_t *rows = takeRows(*bitmap);
    // The bitmap's alpha plane goes before the rows grow into the page image.
    bitmap.reset();
    if (!buildPageImage(rows, width, height))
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
  pageImageSize_ = 0;
  return 1;
}

} // namespace qv
