#include "page_image_writer.h"

#include "color_quantizer.h"
#include "color_reduction.h"
#include "cxfile.h"
#include "cximage_tif.h"
#include "page_rotation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Byte offsets inside the 40-byte information header.
constexpr int kXPelsPerMeterOffset = 24;
constexpr int kYPelsPerMeterOffset = 28;
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

void PutLittleEndian32(uint8_t *at, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  at[0] = static_cast<uint8_t>(bits);
  at[1] = static_cast<uint8_t>(bits >> 8);
  at[2] = static_cast<uint8_t>(bits >> 16);
  at[3] = static_cast<uint8_t>(bits >> 24);
}

} // namespace

int PageImageWriter::PaletteEntries(int depth) {
  switch (depth) {
  case 1:
    return 2;
  case 4:
    return 16;
  case 8:
    return 256;
  default:
    return 0;
  }
}

int PageImageWriter::Setup(int width_, int height_, int depth, int grayscale_, int kind_, const char *path,
                           uint8_t *headers, uint8_t *rows, int rowsSize, int multiPage_, int dpiX_,
                           int dpiY_) {
  width = width_;
  height = height_;
  grayscale = grayscale_ != 0;
  multiPage = multiPage_ != 0;

  kind = (kind_ >= kKindBmp && kind_ <= kKindPcx) ? kind_ : kKindBmp;

  if (depth != 1 && depth != 4 && depth != 8)
    depth = (kind == kKindGif) ? 8 : 24;
  if (kind == kKindJpg)
    depth = grayscale ? 8 : 24;
  targetDepth = (depth == 1 || depth == 4 || depth == 8) ? depth : 0;
  pageDepth = 24;

  if (path != nullptr)
    outputPath = path;

  AttachPageImage(headers, rows, rowsSize);
  SetDpiX(dpiX_);
  SetDpiY(dpiY_);
  return 1;
}

void PageImageWriter::AttachPageImage(uint8_t *headers, uint8_t *rows, int rowsSize) {
  const int64_t rowBytes = ((24 * static_cast<int64_t>(width) + 31) / 32) * 4;
  const int64_t rowsBytes = static_cast<int64_t>(height) * rowBytes;
  stride = static_cast<int32_t>(rowBytes);
  headerSize = kInfoHeaderSize + 4 * PaletteEntries(pageDepth);
  imageSize = static_cast<int32_t>(rowsBytes);
  // Rows too few for the page they are said to hold are not read at all: nothing is loaded from them and the
  // resolution setters leave the headers alone.
  const bool holdsPage = headers != nullptr && rows != nullptr && width > 0 && height > 0 &&
                         static_cast<int64_t>(rowsSize) >= rowsBytes;
  infoHeader = holdsPage ? headers + kFileHeaderSize : nullptr;
  pageRows = holdsPage ? rows : nullptr;
}

void PageImageWriter::WriteResolutionField(int offset, int dpi) {
  const double pixelsPerMetre = std::floor(dpi * 39.37007874015748 + 0.5);
  PutLittleEndian32(infoHeader + offset, static_cast<int32_t>(pixelsPerMetre));
}

void PageImageWriter::SetDpiX(int dpi) {
  if (infoHeader == nullptr)
    return;
  dpiX = std::clamp(dpi, 72, 600);
  WriteResolutionField(kXPelsPerMeterOffset, dpiX);
}

void PageImageWriter::SetDpiY(int dpi) {
  if (infoHeader == nullptr)
    return;
  dpiY = std::clamp(dpi, 72, 600);
  WriteResolutionField(kYPelsPerMeterOffset, dpiY);
}

void PageImageWriter::SetCompression(int index) {
  compression = index;
}

void PageImageWriter::SetQuality(int quality_) {
  quality = std::clamp(quality_, 1, 100);
}

void PageImageWriter::SetRotation(int degrees) {
  rotation = degrees;
}

void PageImageWriter::SetSize(int width_, int height_) {
  if (width_ > 0)
    customWidth = width_;
  if (height_ > 0)
    customHeight = height_;
}

void PageImageWriter::DetachPageImage() {
  infoHeader = nullptr;
  pageRows = nullptr;
}

PageImageWriter::PageImageWriter() : tiffImage(std::make_unique<CxImageTIF>()) {}

PageImageWriter::~PageImageWriter() {
  Close();
}

bool PageImageWriter::Write(const char *path) {
  switch (kind) {
  case kKindEmf:
    return WriteEmf(path);
  case kKindWmf:
    return WriteWmf(path);
  case kKindJpg:
    return WriteJpg(path);
  case kKindPng:
    return WritePng(path);
  case kKindGif:
    return WriteGif(path);
  case kKindTif:
    return WriteTif(path);
  case kKindPcx:
    return WritePcx(path);
  default:
    return WriteBmp(path);
  }
}

void PageImageWriter::Close() {
  CloseMultiPageFile();
  tiffImage.reset();
  DetachPageImage();
}

void PageImageWriter::OpenMultiPageFile(const char *path) {
  std::FILE *file = multiPageTarget.Create(path, 0666) ? multiPageTarget.OpenStream("w+b") : nullptr;
  if (file == nullptr)
    return;
  multiPageFile.reset(file);
  multiPageStream = std::make_unique<CxFile>(file);
}

void PageImageWriter::CloseMultiPageFile() {
  if (multiPageFile == nullptr)
    return;
  // Every page already ends with its own directory: closing the handle adds nothing to the file.
  if (tiffImage != nullptr)
    tiffImage->CloseTiffHandle();
  multiPageStream.reset();
  multiPageFile.reset();
  // A file that no page reached was never put in place: an older file of its name stays as it was.
  multiPageTarget.Abandon();
}

bool PageImageWriter::LoadPage(CxImage &image) {
  // A page that is not loaded leaves the image empty, so that nothing of an earlier page is written again.
  image.Destroy();
  if (infoHeader == nullptr)
    return false;
  // The rows are read where the renderer left them, which it keeps until the page is written: a copy would
  // hold the page twice.
  const auto infoLength = static_cast<size_t>(headerSize);
  const auto rowsLength = static_cast<size_t>(imageSize);
  return image.ViewBitmap(infoHeader, infoLength, pageRows, rowsLength) ||
         image.CreateFromBitmap(infoHeader, infoLength, pageRows, rowsLength);
}

bool PageImageWriter::LoadPageInOneBit(CxImage &image) {
  if (infoHeader == nullptr)
    return false;
  return ReduceToBlackAndWhite(image, infoHeader, static_cast<size_t>(headerSize), pageRows,
                               static_cast<size_t>(imageSize));
}

void PageImageWriter::ReduceColors(CxImage &image) {
  if (targetDepth != 1 && targetDepth != 4 && targetDepth != 8)
    return;
  if (grayscale && targetDepth != 1)
    ToGrayScale(image);
  DecreaseToTargetDepth(image);
}

void PageImageWriter::DecreaseToTargetDepth(CxImage &image) {
  const int entries = PaletteEntries(targetDepth);
  if (entries == 0)
    return;
  std::vector<PaletteEntry> palette;
  if (targetDepth != 1) {
    // Quantizer depth: 8 bits of each colour for 16 entries, 7 for 256.
    ColorQuantizer quantizer(static_cast<unsigned>(entries), targetDepth == 4 ? 8u : 7u);
    quantizer.ScanImage(image.GetPackedHeader(), image.GetBits());
    palette.assign(static_cast<size_t>(entries), PaletteEntry{});
    quantizer.BuildPalette(palette.data());
  }
  DecreaseBpp(image, targetDepth, false, palette.empty() ? nullptr : palette.data(), entries);
}

bool PageImageWriter::ApplyRotation(CxImage &image) {
  return rotation == 0 || RotateImage(image, static_cast<float>(rotation), nullptr);
}

void PageImageWriter::ApplyResolution(CxImage &image) {
  image.SetXDPI(dpiX);
  image.SetYDPI(dpiY);
}

bool PageImageWriter::ApplyCustomSize(CxImage &image) {
  return customWidth <= 0 || customHeight <= 0 || image.Resample(customWidth, customHeight);
}
