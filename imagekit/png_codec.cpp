// PNG encoder over libpng: a palette image as an indexed PNG of its own depth (or as grey when its palette is
// the grey ramp of that depth), a 24-bit image as RGB; the resolution goes into pHYs as pixels per metre.
#include "codecs.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "codec_support.h"
#include "cxfile.h"
#include "cximage.h"

namespace {

void WriteToStream(png_structp png, png_bytep data, png_size_t length) {
  auto *out = static_cast<CxFile *>(png_get_io_ptr(png));
  if (out->Write(data, 1, length) != length) png_error(png, "can't write the PNG file");
}

void FlushNothing(png_structp) {}

// libpng would print its error before the long jump; the kit keeps it as the image's error text instead.
[[noreturn]] void KeepError(png_structp png, png_const_charp message) {
  static_cast<CxImage *>(png_get_error_ptr(png))->SetLastError(message);
  png_longjmp(png, 1);
}

// The library's warnings are of no use to a converter that shows nothing.
void IgnoreWarning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back here; everything that owns memory lives in the caller.
bool WritePng(png_structp png, png_infop info, const CxImage &image, std::vector<png_color> &palette,
              std::vector<png_bytep> &rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  const std::uint32_t bpp = image.GetBpp();
  int colorType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  if (bpp <= 8) {
    depth = static_cast<int>(bpp);
    colorType = IsGreyRamp(image) ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
  }
  png_set_IHDR(png, info, image.GetWidth(), image.GetHeight(), depth, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_set_pHYs(png, info, static_cast<png_uint_32>(CxImage::PixelsPerMetreFromDpi(image.GetXDPI())),
               static_cast<png_uint_32>(CxImage::PixelsPerMetreFromDpi(image.GetYDPI())), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // The kit stores blue, green, red.
  if (bpp == 24) png_set_bgr(png);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  return true;
}

} // namespace

bool EncodePng(CxImage &image, CxFile &out) {
  if (!image.IsValid()) {
    image.SetLastError("null image!!!");
    return false;
  }
  std::vector<png_color> palette;
  for (std::uint32_t i = 0; i < image.GetNumColors(); ++i) {
    const PaletteEntry e = image.GetPaletteColor(i);
    palette.push_back({e.red, e.green, e.blue});
  }
  // PNG rows run top-down, the kit's bottom-up.
  std::vector<png_bytep> rows(image.GetHeight());
  for (std::uint32_t y = 0; y < image.GetHeight(); ++y) rows[y] = image.GetBits(image.GetHeight() - 1 - y);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &image, KeepError, IgnoreWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, &info);
    image.SetLastError("can't write the PNG file");
    return false;
  }
  png_set_write_fn(png, &out, WriteToStream, FlushNothing);
  // A failure has left libpng's own text.
  const bool ok = WritePng(png, info, image, palette, rows);
  png_destroy_write_struct(&png, &info);
  return ok;
}
