// The imaging kit's image: a Windows-style device-independent bitmap (bottom-up rows padded to 4 bytes, 1- and
// 4-bit pixels packed from the high bit, a palette of blue-green-red-reserved entries) together with the
// settings that the encoders read (resolution, per-format codec options, JPEG quality, background) and a
// last-error text that every failing operation fills in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CxFile;

// Index of pixel x in a stored row of 1, 4 or 8 bits per pixel (1- and 4-bit pixels packed from the high bit).
inline uint8_t ReadPackedIndex(const uint8_t *row, uint32_t x, uint32_t bpp) {
  if (bpp == 8)
    return row[x];
  if (bpp == 4)
    return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Sets pixel x of such a row, leaving its neighbours in the same byte alone.
inline void WritePackedIndex(uint8_t *row, uint32_t x, uint32_t bpp, uint8_t index) {
  if (bpp == 8) {
    row[x] = index;
  } else if (bpp == 4) {
    uint8_t &b = row[x >> 1];
    b = (x & 1) ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | (index << 4));
  } else {
    uint8_t mask = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = (index & 1) ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
  }
}

struct PaletteEntry {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  friend bool operator==(const PaletteEntry &, const PaletteEntry &) = default;
};

// The last colour that the nearest-palette search answered, kept per image; any palette change makes it invalid.
struct NearestIndexCache {
  PaletteEntry colour;
  uint8_t index = 0;
  bool valid = false;
};

class CxImage {
public:
  // The kit's format numbers, as the writers pass them to Save and Encode.
  static constexpr int FormatUnknown = 0;
  static constexpr int FormatBmp = 1;
  static constexpr int FormatGif = 2;
  static constexpr int FormatJpg = 3;
  static constexpr int FormatPng = 4;
  static constexpr int FormatTif = 6;
  static constexpr int FormatPcx = 8;
  static constexpr int FormatSlots = 9;

  // Bits of the JPEG codec option.
  static constexpr uint32_t JpegOptimize = 8;     // optimised Huffman tables
  static constexpr uint32_t JpegProgressive = 16; // the standard simple progression

  // The creation text for an image whose memory cannot be had.
  static constexpr const char *NoMemoryText = "CxImage::Create can't allocate memory";

  static constexpr size_t InfoHeaderSize = 40;
  static constexpr size_t LastErrorSize = 256;
  // Pixel rows may not exceed this many bytes: the packed bitmap's size fields are 32-bit.
  static constexpr uint64_t MaxImageBytes = 0x7FFFFFFF - 4096;

  // type is the kit's format number of the image class (0 for a generic image).
  explicit CxImage(int type = FormatUnknown);
  virtual ~CxImage();
  CxImage(const CxImage &) = delete;
  CxImage &operator=(const CxImage &) = delete;

  // A blank image: zero pixels, all-black palette of 2, 16 or 256 entries (none at 24 bits), no alpha. The
  // settings stay. On failure the image is left as it was and the last-error text says why.
  bool Create(uint32_t width, uint32_t height, uint32_t bpp);
  // Frees pixels, palette and alpha; the settings stay.
  void Destroy();
  // From a 40-byte information header and its palette (infoLength bytes) and its rows (rowsLength bytes). The
  // resolution comes from the pixels-per-metre fields (72 dpi where a field is 0).
  bool CreateFromBitmap(const uint8_t *info, size_t infoLength, const uint8_t *rows, size_t rowsLength);
  // The same from one block of length bytes: header, palette, rows.
  bool CreateFromPackedBitmap(const uint8_t *data, size_t length);
  // The same image over the rows of a 24-bit bottom-up bitmap without a copy (a 40-byte header of infoLength
  // bytes or more, rowsLength bytes of rows): the rows stay the caller's and must outlive the image's use of
  // them; whatever writes the pixels writes into the caller's rows, and nothing writes the header. False
  // (image unchanged) for any other layout.
  bool ViewBitmap(const uint8_t *info, size_t infoLength, uint8_t *rows, size_t rowsLength);

  // Encodes into a new file beside path (mode 0666 before the umask) and puts it in place of path once it is
  // whole; false, with the last-error text, when the encoder fails or the file cannot be written completely.
  // Then nothing is left of the new file and a file already at path stays as it was. An existing path that
  // may not be written is refused.
  bool Save(const char *path, int format);
  // The encoders by format number; the TIFF image class supplies TIFF.
  virtual bool Encode(CxFile &out, int format);
  // Encodes into a fresh block; buffer must be empty on entry.
  bool EncodeToMemory(std::vector<uint8_t> &buffer, int format);

  // Takes over resolution, codec options, JPEG quality, background and image type: what a new image made from
  // this one by grey conversion, reduction or rotation keeps.
  void CopySettings(const CxImage &source);
  // Takes over source's pixels, palette, alpha and settings; source is left without pixels. Only the image data
  // moves: state of a derived class (an encoder's open handle) stays with its object.
  void Transfer(CxImage &source);

  bool IsValid() const { return pixels != nullptr; }
  int GetType() const { return type; }
  uint32_t GetWidth() const { return width; }
  uint32_t GetHeight() const { return height; }
  uint32_t GetBpp() const { return bpp; }
  // Bytes of one stored row (padded to 4).
  uint32_t GetEffWidth() const { return effWidth; }
  // Bytes of all pixel rows.
  size_t GetSize() const { return size_t(effWidth) * height; }
  // Stored row y, row 0 being the bottom row of the picture; null without pixels.
  uint8_t *GetBits(uint32_t row = 0) { return pixels ? pixels + size_t(row) * effWidth : nullptr; }
  const uint8_t *GetBits(uint32_t row = 0) const { return pixels ? pixels + size_t(row) * effWidth : nullptr; }

  // Palette: 2, 16 or 256 entries by depth, 0 at 24 bits.
  uint32_t GetNumColors() const { return numColors; }
  const PaletteEntry *GetPalette() const { return numColors ? palette.data() : nullptr; }
  PaletteEntry GetPaletteColor(uint32_t index) const;
  void SetPaletteColor(uint32_t index, PaletteEntry colour);
  // Copies min(count, GetNumColors()) entries from entry 0; later entries stay.
  void SetPalette(const PaletteEntry *entries, uint32_t count);
  // Entry i = i × (255 / (entries − 1)) in blue, green and red.
  void SetGrayPalette();
  // The kit's standard palette: black and white at 1 bit, the grey ramp at 4 and 8 bits.
  void SetStdPalette();
  // Important-colour count of the information header, 0 meaning all entries. Values 1..256 are kept, capped at
  // the palette's entry count; anything else gives 0.
  uint32_t GetImportantColors() const { return importantColors; }
  void SetImportantColors(uint32_t count);
  NearestIndexCache &NearestCache() { return nearestCache; }

  // Bounds-checked single pixels (0 / nothing outside the image); hot loops use GetBits instead.
  uint8_t GetPixelIndex(int64_t x, int64_t y) const;
  void SetPixelIndex(int64_t x, int64_t y, uint8_t index);
  // A palette image's entry, or blue-green-red with reserved 0 at 24 bits; the alpha value, when the image has
  // an alpha plane, stands in the reserved byte.
  PaletteEntry GetPixelColor(int64_t x, int64_t y) const;
  // 24-bit images only (blue, green, red; reserved ignored).
  void SetPixelColor(int64_t x, int64_t y, PaletteEntry colour);

  int32_t GetXDPI() const { return xDpi; }
  int32_t GetYDPI() const { return yDpi; }
  void SetXDPI(int32_t dpi) { xDpi = dpi; }
  void SetYDPI(int32_t dpi) { yDpi = dpi; }

  // Per format: the JPEG option bits, the TIFF compression value, ...
  uint32_t GetCodecOption(int format) const;
  void SetCodecOption(uint32_t option, int format);
  // 0..255; the writers keep it within 1..100.
  int GetJpegQuality() const { return jpegQuality; }
  void SetJpegQuality(int quality);

  // Background: a palette index (-1 = none) and the colour used for 24-bit images.
  int GetBackgroundIndex() const { return backgroundIndex; }
  void SetBackgroundIndex(int index) { backgroundIndex = index < 0 ? -1 : index; }
  PaletteEntry GetBackgroundColor() const { return backgroundColor; }
  void SetBackgroundColor(PaletteEntry colour) { backgroundColor = colour; }

  // Alpha plane: one byte a pixel, rows bottom-up like the pixels, width bytes a row.
  bool HasAlpha() const { return alpha != nullptr; }
  // A cleared plane (all 0); false without pixels or memory.
  bool AlphaCreate();
  void AlphaDelete() { alpha.reset(); }
  uint8_t *AlphaRow(uint32_t row) { return alpha ? alpha.get() + size_t(row) * width : nullptr; }
  const uint8_t *AlphaRow(uint32_t row) const { return alpha ? alpha.get() + size_t(row) * width : nullptr; }

  const char *GetLastError() const { return lastError; }
  // Keeps at most LastErrorSize − 1 characters.
  void SetLastError(const char *text);

  // The information header (filled in now) and the palette, GetPackedHeaderSize() bytes; the rows are at
  // GetBits(). A view's header is one of the image's own: the caller's header is read, never written. Null
  // without pixels.
  const uint8_t *GetPackedHeader();
  size_t GetPackedHeaderSize() const { return pixels ? headerBytes() : 0; }
  // The image as one packed bitmap: header and palette as GetPackedHeader gives them, then the rows. Null
  // without pixels and for a view, whose rows are not behind the image's header.
  const uint8_t *GetPackedBitmap();
  size_t GetPackedBitmapSize() const { return pixels ? headerBytes() + GetSize() : 0; }

  // Nearest pixel: new (x, y) takes old (trunc(x × rx), trunc(y × ry)), rx = old ÷ new width, ry likewise, in
  // single precision. Depth, palette and settings stay; the same size changes nothing.
  bool Resample(uint32_t newWidth, uint32_t newHeight);

  // Dots per inch from a header's pixels-per-metre field and back.
  static int32_t DpiFromPixelsPerMetre(int32_t ppm);
  static int32_t PixelsPerMetreFromDpi(int32_t dpi);

private:
  size_t headerBytes() const { return InfoHeaderSize + 4 * size_t(numColors); }
  // Builds header, palette and row storage for the size, the rows cleared unless the caller fills every
  // byte of them; false (image unchanged) when it cannot.
  bool allocate(uint32_t newWidth, uint32_t newHeight, uint32_t newBpp, std::unique_ptr<uint8_t[]> &block,
                bool cleared = true);
  void adopt(std::unique_ptr<uint8_t[]> block, uint32_t newWidth, uint32_t newHeight, uint32_t newBpp);
  void paletteChanged() { nearestCache.valid = false; }
  bool inside(int64_t x, int64_t y) const { return pixels && x >= 0 && y >= 0 && x < width && y < height; }

  int type;
  // Header, palette and rows live in one block so that the packed bitmap is available without a copy.
  std::unique_ptr<uint8_t[]> block;
  // The caller's rows that a view's pixels are (null unless the image is a view), and the header the view
  // hands out.
  uint8_t *viewed = nullptr;
  std::array<uint8_t, InfoHeaderSize> viewHeader{};
  uint8_t *pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bpp = 0;
  uint32_t effWidth = 0;
  uint32_t numColors = 0;
  uint32_t importantColors = 0;
  std::array<PaletteEntry, 256> palette{};
  std::unique_ptr<uint8_t[]> alpha;
  int32_t xDpi = 96;
  int32_t yDpi = 96;
  std::array<uint32_t, FormatSlots> codecOptions{};
  int jpegQuality = 90;
  int backgroundIndex = -1;
  PaletteEntry backgroundColor{};
  NearestIndexCache nearestCache;
  char lastError[LastErrorSize] = "";
};
