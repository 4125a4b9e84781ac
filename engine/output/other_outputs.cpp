// The seven output kinds besides TIFF: BMP, PNG, GIF and PCX through the kit's encoders, JPG with fixed codec
// options, and EMF and WMF as metafiles holding the page as one bitmap on a white background.
#include "page_image_writer.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "color_reduction.h"
#include "cximage.h"
#include "metafile.h"
#include "page_rotation.h"

namespace {

// The metafile description: the application part names where the program comes from, the picture part is
// left empty.
constexpr char kMetafileApplication[] = "Quirevane https://example.org/quirevane";

bool HasPath(const char *path) { return path != nullptr && *path != '\0'; }

// The kit's stretched draw of an image into a drawing context: colour-on-colour stretching, then the whole
// image as a device-independent bitmap with its own colours.
void StretchImage(CxImage &image, qv::MetafileCanvas &dc, int x, int y, int width, int height, std::uint32_t rop) {
  const std::uint8_t *header = image.GetPackedHeader();
  if (header == nullptr) return;
  dc.SetStretchBltMode(qv::kColorOnColor);
  dc.StretchDIBits(x, y, width, height, 0, 0, static_cast<int>(image.GetWidth()), static_cast<int>(image.GetHeight()),
                   {image.GetBits(), image.GetSize()}, {header, image.GetPackedHeaderSize()}, qv::kDibRgbColors, rop);
}

// Both metafile kinds draw the same: a white background rectangle, then the page one to one.
void DrawPage(qv::MetafileCanvas &dc, CxImage &image, int width, int height) {
  const qv::GdiObject pen = dc.CreatePen(qv::kPsSolid, 1, qv::Rgb(255, 255, 255));
  const qv::GdiObject brush = dc.CreateSolidBrush(qv::Rgb(255, 255, 255));
  const qv::GdiObject oldPen = dc.SelectObject(pen);
  const qv::GdiObject oldBrush = dc.SelectObject(brush);
  dc.Rectangle(0, 0, width, height);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  dc.DeleteObject(pen);
  dc.DeleteObject(brush);
  StretchImage(image, dc, 0, 0, width, height, qv::kSrcCopy);
}

} // namespace

// Load, reduce, rotate, set the resolution, resize, save: the four raster kinds differ only in the format.
// A step that fails returns before the file is opened, so a file already at the path stays as it was.
bool PageImageWriter::WriteRaster(const char *path, int format) {
  if (!HasPath(path)) return false;
  CxImage image;
  if (!LoadPage(image)) return false;
  ReduceColors(image);
  if (!ApplyRotation(image)) return false;
  ApplyResolution(image);
  if (!ApplyCustomSize(image)) return false;
  return image.Save(path, format);
}

bool PageImageWriter::WriteBmp(const char *path) { return WriteRaster(path, CxImage::FormatBmp); }
bool PageImageWriter::WritePng(const char *path) { return WriteRaster(path, CxImage::FormatPng); }
bool PageImageWriter::WriteGif(const char *path) { return WriteRaster(path, CxImage::FormatGif); }
bool PageImageWriter::WritePcx(const char *path) { return WriteRaster(path, CxImage::FormatPcx); }

bool PageImageWriter::WriteJpg(const char *path) {
  if (!HasPath(path)) return false;
  CxImage image;
  if (!LoadPage(image)) return false;
  if (!ApplyRotation(image)) return false;
  ApplyResolution(image);
  image.SetCodecOption(CxImage::JpegOptimize | CxImage::JpegProgressive, CxImage::FormatJpg);
  image.SetJpegQuality(quality);
  if (grayscale) ToGrayScale(image);
  if (!ApplyCustomSize(image)) return false;
  return image.Save(path, CxImage::FormatJpg);
}

// The file goes to the set-up path; a write without a path of its own leaves no file, as for the other kinds.
bool PageImageWriter::WriteEmf(const char *path) { return HasPath(path) && WriteMetafile(true); }
bool PageImageWriter::WriteWmf(const char *path) { return HasPath(path) && WriteMetafile(false); }

// Both metafile kinds write to the set-up path and ignore reduction, grey and custom size; the size after
// rotation becomes the writer's width and height. Only the enhanced kind has a frame, from the reference
// screen.
bool PageImageWriter::WriteMetafile(bool enhanced) {
  if (outputPath.empty()) return false;
  CxImage image;
  if (!LoadPage(image)) return false;
  if (rotation != 0 && !RotateImageSized(image, static_cast<float>(rotation), width, height, nullptr)) return false;
  std::unique_ptr<qv::MetafileCanvas> dc;
  if (enhanced) {
    const int horzSize = qv::ScreenDeviceCaps(qv::DeviceCap::HorzSize);
    const int vertSize = qv::ScreenDeviceCaps(qv::DeviceCap::VertSize);
    const int horzRes = qv::ScreenDeviceCaps(qv::DeviceCap::HorzRes);
    const int vertRes = qv::ScreenDeviceCaps(qv::DeviceCap::VertRes);
    // The frame in 0.01 mm, floating point truncated. The size products are taken in 64 bits: a page some
    // four million pixels wide would overflow 32. A frame beyond the format's 32-bit fields gets no file.
    const double right = std::trunc(static_cast<double>(std::int64_t{horzSize} * width) * 100.0 / horzRes);
    const double bottom = std::trunc(static_cast<double>(std::int64_t{vertSize} * height) * 100.0 / vertRes);
    if (right > INT32_MAX || bottom > INT32_MAX) return false;
    const qv::RectL frame{0, 0, static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
    dc = qv::CreateEnhMetaFile(outputPath, frame, kMetafileApplication, "");
  } else {
    dc = qv::CreateMetaFile(outputPath);
  }
  if (!dc) return false;
  DrawPage(*dc, image, width, height);
  // Closing removes a file that could not be written whole or cannot hold the drawing.
  return dc->Close();
}
