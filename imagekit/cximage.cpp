#include "cximage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "codecs.h"
#include "cxfile.h"
#include "file_replacement.h"

namespace {

constexpr const char *kCreateNoMemory = CxImage::NoMemoryText;
constexpr char kCreateBadBpp[] = "CxImage::Create: bits per pixel must be 1, 4, 8 or 24";
constexpr char kCreateNoSize[] = "CxImage::Create: width and height must not be 0";

uint32_t paletteEntriesFor(uint32_t bpp) { return bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0; }

uint64_t strideFor(uint32_t width, uint32_t bpp) { return ((uint64_t(bpp) * width + 31) / 32) * 4; }

bool validFormatSlot(int format) { return format >= 0 && format < CxImage::FormatSlots; }

} // namespace

CxImage::CxImage(int type) : type(type) {}

CxImage::~CxImage() = default;

bool CxImage::allocate(uint32_t newWidth, uint32_t newHeight, uint32_t newBpp,
                       std::unique_ptr<uint8_t[]> &newBlock, bool cleared) {
  if (newBpp != 1 && newBpp != 4 && newBpp != 8 && newBpp != 24) {
    SetLastError(kCreateBadBpp);
    return false;
  }
  if (newWidth == 0 || newHeight == 0) {
    SetLastError(kCreateNoSize);
    return false;
  }
  uint64_t rowBytes = strideFor(newWidth, newBpp);
  uint64_t imageBytes = rowBytes * newHeight;
  // Sizes beyond what a packed bitmap can describe are refused like an allocation that fails.
  if (imageBytes > MaxImageBytes) {
    SetLastError(kCreateNoMemory);
    return false;
  }
  size_t total = InfoHeaderSize + 4 * size_t(paletteEntriesFor(newBpp)) + size_t(imageBytes);
  // A new image starts black, with its padding bytes zero; a caller that writes every row itself (padding
  // included) skips the clearing pass over the page. Header and palette are written out when asked for.
  newBlock.reset(cleared ? new (std::nothrow) uint8_t[total]() : new (std::nothrow) uint8_t[total]);
  if (!newBlock) {
    SetLastError(kCreateNoMemory);
    return false;
  }
  return true;
}

void CxImage::adopt(std::unique_ptr<uint8_t[]> newBlock, uint32_t newWidth, uint32_t newHeight,
                    uint32_t newBpp) {
  block = std::move(newBlock);
  viewed = nullptr;
  width = newWidth;
  height = newHeight;
  bpp = newBpp;
  effWidth = uint32_t(strideFor(newWidth, newBpp));
  numColors = paletteEntriesFor(newBpp);
  importantColors = 0;
  palette.fill(PaletteEntry{});
  pixels = block.get() + headerBytes();
  alpha.reset();
  paletteChanged();
}

bool CxImage::Create(uint32_t newWidth, uint32_t newHeight, uint32_t newBpp) {
  std::unique_ptr<uint8_t[]> newBlock;
  if (!allocate(newWidth, newHeight, newBpp, newBlock))
    return false;
  adopt(std::move(newBlock), newWidth, newHeight, newBpp);
  return true;
}

void CxImage::Destroy() {
  block.reset();
  viewed = nullptr;
  pixels = nullptr;
  alpha.reset();
  width = height = bpp = effWidth = numColors = importantColors = 0;
  palette.fill(PaletteEntry{});
  paletteChanged();
}

bool CxImage::CreateFromBitmap(const uint8_t *info, size_t infoLength, const uint8_t *rows,
                               size_t rowsLength) {
  if (!info || infoLength < InfoHeaderSize) {
    SetLastError("bitmap header too short");
    return false;
  }
  const BitmapInfoHeader header = ReadBitmapInfoHeader(info);
  const uint32_t headerSize = header.size;
  const int32_t headerWidth = header.width;
  const int32_t headerHeight = header.height;
  const uint16_t bitCount = header.bitCount;
  const uint32_t coloursUsed = header.coloursUsed;
  if (headerSize < InfoHeaderSize || headerSize > infoLength) {
    SetLastError("bitmap header size is wrong");
    return false;
  }
  if (header.compression != 0) {
    SetLastError("compressed bitmaps are not supported");
    return false;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) {
    SetLastError("bitmap bits per pixel must be 1, 4, 8 or 24");
    return false;
  }
  if (headerWidth <= 0 || headerHeight == 0 || headerHeight == INT32_MIN) {
    SetLastError("bitmap width or height is wrong");
    return false;
  }
  uint32_t entries = paletteEntriesFor(bitCount);
  uint64_t tableEntries = coloursUsed ? coloursUsed : entries;
  if (tableEntries * 4 > infoLength - headerSize) {
    SetLastError("bitmap palette is cut short");
    return false;
  }
  bool topDown = headerHeight < 0;
  uint32_t newWidth = uint32_t(headerWidth);
  uint32_t newHeight = topDown ? uint32_t(-int64_t(headerHeight)) : uint32_t(headerHeight);
  uint64_t rowBytes = strideFor(newWidth, bitCount);
  // Overflow-safe: rowsLength is what the caller has behind the rows.
  if (rowBytes * newHeight > rowsLength) {
    SetLastError("bitmap pixel data is cut short");
    return false;
  }

  std::unique_ptr<uint8_t[]> newBlock;
  if (!allocate(newWidth, newHeight, bitCount, newBlock, false))
    return false;
  adopt(std::move(newBlock), newWidth, newHeight, bitCount);
  const uint8_t *table = info + headerSize;
  for (uint32_t i = 0; i < std::min<uint64_t>(tableEntries, entries); ++i)
    palette[i] = PaletteEntry{table[4 * i], table[4 * i + 1], table[4 * i + 2], table[4 * i + 3]};
  SetImportantColors(header.coloursImportant);
  if (topDown) {
    for (uint32_t y = 0; y < newHeight; ++y)
      std::memcpy(GetBits(newHeight - 1 - y), rows + y * rowBytes, rowBytes);
  } else {
    std::memcpy(pixels, rows, GetSize());
  }
  xDpi = DpiFromPixelsPerMetre(header.xPixelsPerMetre);
  yDpi = DpiFromPixelsPerMetre(header.yPixelsPerMetre);
  return true;
}

bool CxImage::CreateFromPackedBitmap(const uint8_t *data, size_t length) {
  if (!data || length < InfoHeaderSize) {
    SetLastError("bitmap header too short");
    return false;
  }
  const BitmapInfoHeader header = ReadBitmapInfoHeader(data);
  uint64_t tableBytes = 4 * uint64_t(header.coloursUsed ? header.coloursUsed : paletteEntriesFor(header.bitCount));
  uint64_t rowsOffset = uint64_t(header.size) + tableBytes;
  if (header.size < InfoHeaderSize || rowsOffset > length) {
    SetLastError("bitmap header or palette is cut short");
    return false;
  }
  return CreateFromBitmap(data, size_t(rowsOffset), data + rowsOffset, length - size_t(rowsOffset));
}

bool CxImage::ViewBitmap(const uint8_t *info, size_t infoLength, uint8_t *rows, size_t rowsLength) {
  if (!info || !rows || infoLength < InfoHeaderSize)
    return false;
  const BitmapInfoHeader header = ReadBitmapInfoHeader(info);
  if (header.size != InfoHeaderSize || header.compression != 0 || header.bitCount != 24 || header.width <= 0 ||
      header.height <= 0)
    return false;
  const uint64_t rowBytes = strideFor(uint32_t(header.width), 24);
  const uint64_t imageBytes = rowBytes * uint32_t(header.height);
  if (imageBytes > MaxImageBytes || imageBytes > rowsLength)
    return false;
  Destroy();
  viewed = rows;
  pixels = rows;
  width = uint32_t(header.width);
  height = uint32_t(header.height);
  bpp = 24;
  effWidth = uint32_t(rowBytes);
  SetImportantColors(header.coloursImportant);
  xDpi = DpiFromPixelsPerMetre(header.xPixelsPerMetre);
  yDpi = DpiFromPixelsPerMetre(header.yPixelsPerMetre);
  return true;
}

bool CxImage::Save(const char *path, int format) {
  // The image goes to a new file beside the path and replaces what is there only once it is whole.
  qv::FileReplacement target;
  CxFile out;
  if (!path || !target.Create(path, 0666) || !out.Adopt(target.OpenStream("wb"))) {
    SetLastError("can't open the file for writing");
    return false;
  }
  const bool encoded = Encode(out, format);
  const bool complete = !out.Error();
  const bool closed = out.Close();
  if (encoded && complete && closed && target.Commit())
    return true;
  target.Abandon();
  if (encoded)
    SetLastError("can't write the file");
  return false;
}

bool CxImage::Encode(CxFile &out, int format) {
  if (!IsValid()) {
    SetLastError("null image!!!");
    return false;
  }
  switch (format) {
  case FormatBmp:
    return EncodeBmp(*this, out);
  case FormatGif:
    return EncodeGif(*this, out);
  case FormatJpg:
    return EncodeJpg(*this, out);
  case FormatPng:
    return EncodePng(*this, out);
  case FormatPcx:
    return EncodePcx(*this, out);
  case FormatTif:
    SetLastError("TIFF is written by the TIFF image class");
    return false;
  default:
    SetLastError("unknown format");
    return false;
  }
}

bool CxImage::EncodeToMemory(std::vector<uint8_t> &buffer, int format) {
  if (!buffer.empty()) {
    SetLastError("the buffer must be empty");
    return false;
  }
  CxMemFile memory;
  if (!Encode(memory, format))
    return false;
  if (memory.Error()) {
    SetLastError("can't allocate memory for the encoded image");
    return false;
  }
  buffer = memory.Detach();
  return true;
}

void CxImage::CopySettings(const CxImage &source) {
  if (&source == this)
    return;
  type = source.type;
  xDpi = source.xDpi;
  yDpi = source.yDpi;
  codecOptions = source.codecOptions;
  jpegQuality = source.jpegQuality;
  backgroundIndex = source.backgroundIndex;
  backgroundColor = source.backgroundColor;
}

void CxImage::Transfer(CxImage &source) {
  if (&source == this)
    return;
  CopySettings(source);
  block = std::move(source.block);
  viewed = source.viewed;
  viewHeader = source.viewHeader;
  pixels = source.pixels;
  width = source.width;
  height = source.height;
  bpp = source.bpp;
  effWidth = source.effWidth;
  numColors = source.numColors;
  importantColors = source.importantColors;
  palette = source.palette;
  alpha = std::move(source.alpha);
  paletteChanged();
  source.pixels = nullptr;
  source.Destroy();
}

PaletteEntry CxImage::GetPaletteColor(uint32_t index) const {
  return index < numColors ? palette[index] : PaletteEntry{};
}

void CxImage::SetPaletteColor(uint32_t index, PaletteEntry colour) {
  if (index >= numColors)
    return;
  palette[index] = colour;
  paletteChanged();
}

void CxImage::SetPalette(const PaletteEntry *entries, uint32_t count) {
  if (!entries)
    return;
  std::copy_n(entries, std::min(count, numColors), palette.begin());
  paletteChanged();
}

void CxImage::SetGrayPalette() {
  if (numColors < 2)
    return;
  uint32_t step = 255 / (numColors - 1);
  for (uint32_t i = 0; i < numColors; ++i) {
    uint8_t v = uint8_t(i * step);
    palette[i] = PaletteEntry{v, v, v, 0};
  }
  paletteChanged();
}

void CxImage::SetStdPalette() {
  if (numColors == 2) {
    palette[0] = PaletteEntry{0, 0, 0, 0};
    palette[1] = PaletteEntry{255, 255, 255, 0};
    paletteChanged();
  } else {
    SetGrayPalette();
  }
}

void CxImage::SetImportantColors(uint32_t count) {
  importantColors = (count >= 1 && count <= 256) ? std::min(count, numColors) : 0;
}

uint8_t CxImage::GetPixelIndex(int64_t x, int64_t y) const {
  if (bpp > 8 || !inside(x, y))
    return 0;
  return ReadPackedIndex(GetBits(uint32_t(y)), uint32_t(x), bpp);
}

void CxImage::SetPixelIndex(int64_t x, int64_t y, uint8_t index) {
  if (bpp > 8 || !inside(x, y))
    return;
  WritePackedIndex(GetBits(uint32_t(y)), uint32_t(x), bpp, index);
}

PaletteEntry CxImage::GetPixelColor(int64_t x, int64_t y) const {
  if (!inside(x, y))
    return PaletteEntry{};
  PaletteEntry colour;
  if (bpp == 24) {
    const uint8_t *p = GetBits(uint32_t(y)) + 3 * x;
    colour = PaletteEntry{p[0], p[1], p[2], 0};
  } else {
    colour = palette[GetPixelIndex(x, y)];
  }
  if (alpha)
    colour.reserved = AlphaRow(uint32_t(y))[x];
  return colour;
}

void CxImage::SetPixelColor(int64_t x, int64_t y, PaletteEntry colour) {
  if (bpp != 24 || !inside(x, y))
    return;
  uint8_t *p = GetBits(uint32_t(y)) + 3 * x;
  p[0] = colour.blue;
  p[1] = colour.green;
  p[2] = colour.red;
}

uint32_t CxImage::GetCodecOption(int format) const {
  return validFormatSlot(format) ? codecOptions[size_t(format)] : 0;
}

void CxImage::SetCodecOption(uint32_t option, int format) {
  if (validFormatSlot(format))
    codecOptions[size_t(format)] = option;
}

void CxImage::SetJpegQuality(int quality) { jpegQuality = std::clamp(quality, 0, 255); }

bool CxImage::AlphaCreate() {
  if (!pixels)
    return false;
  if (!alpha) {
    alpha.reset(new (std::nothrow) uint8_t[size_t(width) * height]());
    if (!alpha) {
      SetLastError(kCreateNoMemory);
      return false;
    }
  }
  return true;
}

void CxImage::SetLastError(const char *text) {
  if (!text)
    text = "";
  std::snprintf(lastError, sizeof lastError, "%s", text);
}

const uint8_t *CxImage::GetPackedBitmap() {
  return viewed ? nullptr : GetPackedHeader();
}

const uint8_t *CxImage::GetPackedHeader() {
  if (!pixels)
    return nullptr;
  uint8_t *h = viewed ? viewHeader.data() : block.get();
  StoreU32(h + 0, uint32_t(InfoHeaderSize));              // biSize
  StoreI32(h + 4, int32_t(width));                        // biWidth
  StoreI32(h + 8, int32_t(height));                       // biHeight (bottom-up)
  StoreU16(h + 12, 1);                                    // biPlanes
  StoreU16(h + 14, uint16_t(bpp));                        // biBitCount
  StoreU32(h + 16, 0);                                    // biCompression: none
  StoreU32(h + 20, uint32_t(GetSize()));                  // biSizeImage
  StoreI32(h + 24, PixelsPerMetreFromDpi(xDpi));          // biXPelsPerMeter
  StoreI32(h + 28, PixelsPerMetreFromDpi(yDpi));          // biYPelsPerMeter
  StoreU32(h + 32, numColors);                            // biClrUsed
  StoreU32(h + 36, importantColors);                      // biClrImportant
  for (uint32_t i = 0; i < numColors; ++i) {
    uint8_t *e = h + InfoHeaderSize + 4 * i;
    e[0] = palette[i].blue;
    e[1] = palette[i].green;
    e[2] = palette[i].red;
    e[3] = palette[i].reserved;
  }
  return h;
}

bool CxImage::Resample(uint32_t newWidth, uint32_t newHeight) {
  if (!pixels) {
    SetLastError("null image!!!");
    return false;
  }
  if (newWidth == width && newHeight == height)
    return true;
  CxImage scaled;
  scaled.CopySettings(*this);
  if (!scaled.Create(newWidth, newHeight, bpp)) {
    SetLastError(scaled.GetLastError());
    return false;
  }
  scaled.palette = palette;
  scaled.importantColors = importantColors;
  if (alpha && !scaled.AlphaCreate()) {
    SetLastError(scaled.GetLastError());
    return false;
  }
  const float rx = float(width) / float(newWidth);
  const float ry = float(height) / float(newHeight);
  // Source column of every new column, computed once; clamped in case rounding reaches the old width.
  std::vector<uint32_t> columns(newWidth);
  for (uint32_t x = 0; x < newWidth; ++x)
    columns[x] = std::min(uint32_t(float(x) * rx), width - 1);
  for (uint32_t y = 0; y < newHeight; ++y) {
    uint32_t sy = std::min(uint32_t(float(y) * ry), height - 1);
    const uint8_t *src = GetBits(sy);
    uint8_t *dst = scaled.GetBits(y);
    switch (bpp) {
    case 24:
      for (uint32_t x = 0; x < newWidth; ++x)
        std::memcpy(dst + 3 * x, src + 3 * columns[x], 3);
      break;
    case 8:
      for (uint32_t x = 0; x < newWidth; ++x)
        dst[x] = src[columns[x]];
      break;
    case 4:
      for (uint32_t x = 0; x < newWidth; ++x) {
        uint32_t sx = columns[x];
        uint8_t v = (sx & 1) ? src[sx >> 1] & 0x0F : src[sx >> 1] >> 4;
        dst[x >> 1] |= (x & 1) ? v : uint8_t(v << 4);
      }
      break;
    default:
      for (uint32_t x = 0; x < newWidth; ++x) {
        uint32_t sx = columns[x];
        if ((src[sx >> 3] >> (7 - (sx & 7))) & 1)
          dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
      break;
    }
    if (alpha) {
      const uint8_t *srcAlpha = AlphaRow(sy);
      uint8_t *dstAlpha = scaled.AlphaRow(y);
      for (uint32_t x = 0; x < newWidth; ++x)
        dstAlpha[x] = srcAlpha[columns[x]];
    }
  }
  Transfer(scaled);
  return true;
}

int32_t CxImage::DpiFromPixelsPerMetre(int32_t ppm) {
  // A missing (or nonsensical negative) field means the customary 72 dpi.
  if (ppm <= 0)
    return 72;
  return int32_t(std::floor(double(ppm) * 0.0254 + 0.5));
}

int32_t CxImage::PixelsPerMetreFromDpi(int32_t dpi) {
  // Resolutions read from a file can be as large as the field allows; their metre value must still fit it.
  double ppm = std::floor(double(dpi) * 39.37007874015748 + 0.5);
  return int32_t(std::clamp(ppm, double(INT32_MIN), double(INT32_MAX)));
}
