// TIFF page output: the page in the writer's TIFF image, reduced, rotated and resized, as one file of its own
// or as the next page of the document's multi-page file.
#include "page_image_writer.h"

#include "color_reduction.h"
#include "cxfile.h"
#include "cximage_tif.h"

#include <cstdio>
#include <memory>

namespace {

constexpr int kJpegIndex = 2;

// TIFF compression values by compression index (rows 0..6, then any other index) and depth (1, 4, 8, 24
// bits).
constexpr uint32_t kCompressionTable[8][4] = {
    {1, 1, 1, 1},                 // 0 none
    {5, 5, 5, 5},                 // 1 LZW
    {4, 5, JpegYCbCr, JpegYCbCr}, // 2 JPEG
    {4, 32773, 32773, 32773},     // 3 PackBits
    {4, 5, 5, 5},                 // 4 CCITT Group 4
    {3, 5, 5, 5},                 // 5 CCITT Group 3
    {2, 5, 5, 5},                 // 6 RLE
    {4, 5, 5, 5},                 // any other index
};

uint32_t TiffCompressionValue(int index, int depth) {
  int column;
  switch (depth) {
  case 1:
    column = 0;
    break;
  case 4:
    column = 1;
    break;
  case 8:
    column = 2;
    break;
  case 24:
    column = 3;
    break;
  default:
    return 1;
  }
  const int row = (index >= 0 && index <= 6) ? index : 7;
  return kCompressionTable[row][column];
}

bool IsPaletteDepth(int depth) {
  return depth == 1 || depth == 4 || depth == 8;
}

} // namespace

bool PageImageWriter::WriteTif(const char *path) {
  if (tiffImage == nullptr)
    return false;
  CxImageTIF &image = *tiffImage;
  // The writer's image outlives the page and may be a view of the renderer's block, which the next page frees:
  // it lets go of the page however the write ends.
  struct PageRelease {
    CxImage &image;
    ~PageRelease() { image.Destroy(); }
  } release{image};

  if (multiPage && multiPageFile == nullptr && path != nullptr)
    OpenMultiPageFile(path);

  // One bit is the common scan-like setting: the reduction reads the page image itself, which saves the
  // kit a 24-bit copy of the page (and the memory of it); every other depth loads and then reduces.
  const bool inOneBit = targetDepth == 1 && LoadPageInOneBit(image);
  if (!inOneBit && !LoadPage(image))
    return false;

  if (!inOneBit && IsPaletteDepth(targetDepth)) {
    // An 8-bit JPEG page is always grey.
    if (targetDepth == 8 && compression == kJpegIndex)
      grayscale = true;
    if (grayscale && targetDepth != 1)
      ToGrayScale(image);
    // JPEG keeps 24 bits or the grey of the step before; a 1-bit target still becomes black and white, which
    // the table writes as Group 4 instead of losing the page.
    if (compression != kJpegIndex || targetDepth == 1)
      DecreaseToTargetDepth(image);
  }

  ApplyResolution(image);
  const int depth = IsPaletteDepth(targetDepth) ? targetDepth : pageDepth;
  image.SetCodecOption(compression == 0 ? 1 : TiffCompressionValue(compression, depth), CxImage::FormatTif);
  if (!ApplyRotation(image))
    return false;
  ApplyResolution(image);
  image.SetJpegQuality(quality);
  if (!ApplyCustomSize(image))
    return false;

  if (multiPage) {
    // A failed page leaves no byte of itself: the file holds the pages before it, and the next page follows
    // them (a first page that fails leaves the file empty). The first whole page puts the file in place, and
    // later pages are appended to it there.
    if (!image.EncodeToStream(multiPageStream.get(), true))
      return false;
    if (multiPageTarget.Pending() && !multiPageTarget.Commit()) {
      CloseMultiPageFile();
      return false;
    }
    return true;
  }
  return path != nullptr && image.Save(path, CxImage::FormatTif);
}
