#include "color_reduction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cxfile.h"
#include "palette_search.h"

namespace {

constexpr char kTargetTooDeep[] = "DecreaseBpp: target BPP greater than source BPP";
constexpr char kTargetDepthWrong[] = "DecreaseBpp: target BPP must be 1, 4 or 8";

// Grey of a blue-green-red colour, in 10-bit fixed point.
inline uint8_t greyOf(uint32_t blue, uint32_t green, uint32_t red) {
  return uint8_t((117 * blue + 601 * green + 306 * red) >> 10);
}

bool copyAlpha(const CxImage &from, CxImage &to) {
  if (!from.HasAlpha())
    return true;
  if (!to.AlphaCreate())
    return false;
  std::memcpy(to.AlphaRow(0), from.AlphaRow(0), size_t(from.GetWidth()) * from.GetHeight());
  return true;
}

// A new image of the source's size and settings; on failure its text becomes the source's last error.
bool createLike(CxImage &source, CxImage &made, uint32_t bits) {
  made.CopySettings(source);
  if (!made.Create(source.GetWidth(), source.GetHeight(), bits) || !copyAlpha(source, made)) {
    source.SetLastError(made.GetLastError());
    return false;
  }
  return true;
}

// 1- and 4-bit images become 8-bit, each pixel the grey that its entry's blue byte now holds.
bool expandToGrey(CxImage &image, const uint8_t *greys) {
  CxImage grey;
  if (!createLike(image, grey, 8))
    return false;
  grey.SetGrayPalette();
  const uint32_t bits = image.GetBpp();
  for (uint32_t y = 0; y < image.GetHeight(); ++y) {
    const uint8_t *src = image.GetBits(y);
    uint8_t *dst = grey.GetBits(y);
    for (uint32_t x = 0; x < image.GetWidth(); ++x)
      dst[x] = greys[ReadPackedIndex(src, x, bits)];
  }
  image.Transfer(grey);
  return true;
}

} // namespace

bool ToGrayScale(CxImage &image) {
  if (!image.IsValid())
    return false;
  const uint32_t width = image.GetWidth();
  const uint32_t height = image.GetHeight();
  if (image.GetBpp() == 24) {
    CxImage grey;
    if (!createLike(image, grey, 8))
      return false;
    grey.SetGrayPalette();
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t *src = image.GetBits(y);
      uint8_t *dst = grey.GetBits(y);
      for (uint32_t x = 0; x < width; ++x, src += 3)
        dst[x] = greyOf(src[0], src[1], src[2]);
    }
    image.Transfer(grey);
    return true;
  }

  // Palette images: every entry's blue byte becomes its grey, and the pixels follow their entries.
  const uint32_t entries = image.GetNumColors();
  uint8_t greys[256] = {};
  for (uint32_t i = 0; i < entries; ++i) {
    PaletteEntry e = image.GetPaletteColor(i);
    greys[i] = greyOf(e.blue, e.green, e.red);
  }
  if (image.GetBpp() != 8) {
    // The new image is made before anything changes, so that a failure leaves the source untouched.
    if (!expandToGrey(image, greys))
      return false;
  } else {
    uint8_t *pixels = image.GetBits(0);
    const size_t size = image.GetSize();
    for (size_t i = 0; i < size; ++i)
      pixels[i] = greys[pixels[i]];
    image.SetGrayPalette();
  }
  int background = image.GetBackgroundIndex();
  if (background >= 0 && uint32_t(background) < entries)
    image.SetBackgroundIndex(greys[background]);
  return true;
}

uint8_t NearestPaletteIndex(CxImage &image, PaletteEntry colour) {
  if (!image.IsValid() || image.GetNumColors() == 0)
    return 0;
  NearestIndexCache &cache = image.NearestCache();
  if (cache.valid && cache.colour == colour)
    return cache.index;
  cache.colour = colour;
  cache.valid = true;
  uint32_t n = image.GetImportantColors() ? image.GetImportantColors() : image.GetNumColors();
  cache.index = PlainNearestIndex(image.GetPalette(), n, colour.blue, colour.green, colour.red);
  return cache.index;
}

namespace {

// Packs the chosen indices of one row; rows of a new image start zeroed, so bits are only ever set.
inline void putIndex(uint8_t *row, uint32_t x, uint32_t bits, uint8_t index) {
  if (bits == 8)
    row[x] = index;
  else if (bits == 4)
    row[x >> 1] |= (x & 1) ? index : uint8_t(index << 4);
  else if (index & 1)
    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// A 24-bit page against two entries (black and white): the nearest entry is a linear test of the colour,
// since |c - p0|² - |c - p1|² = 2 c·(p1 - p0) + |p0|² - |p1|², and entry 1 wins only when that is positive
// (the first entry wins a tie, as in the search). The test runs over a whole row without branches, which the
// compiler turns into vector code (with AVX2 where the processor has it, chosen at load time).
struct TwoEntryTest {
  int32_t blue, green, red, limit;
};

__attribute__((target_clones("avx2", "default"))) void twoEntryRow(const uint8_t *__restrict src,
                                                                   uint8_t *__restrict chosen, uint32_t width,
                                                                   TwoEntryTest test) {
  for (uint32_t x = 0; x < width; ++x, src += 3)
    chosen[x] = uint8_t(test.blue * src[0] + test.green * src[1] + test.red * src[2] > test.limit);
}

// Eight 0/1 bytes, the first in the lowest address, as one byte with the first in the high bit: the factor
// moves byte i's bit to bit 63 - i, and no two partial products meet, so nothing carries.
inline uint8_t packEight(const uint8_t *chosen) {
  uint64_t eight;
  std::memcpy(&eight, chosen, sizeof eight);
  return uint8_t((eight * 0x8040201008040201ull) >> 56);
}

// rows: the source's bottom row first, stride bytes apart, width x target height pixels of blue-green-red.
void reduceRowsToTwoEntries(const uint8_t *rows, size_t stride, uint32_t width, CxImage &target) {
  const PaletteEntry p0 = target.GetPaletteColor(0);
  const PaletteEntry p1 = target.GetPaletteColor(1);
  TwoEntryTest test;
  test.blue = 2 * (int32_t(p1.blue) - p0.blue);
  test.green = 2 * (int32_t(p1.green) - p0.green);
  test.red = 2 * (int32_t(p1.red) - p0.red);
  test.limit = int32_t(p1.blue) * p1.blue + int32_t(p1.green) * p1.green + int32_t(p1.red) * p1.red -
               (int32_t(p0.blue) * p0.blue + int32_t(p0.green) * p0.green + int32_t(p0.red) * p0.red);
  // Rounded up to whole bytes; the bytes past the width stay 0, so the row's last byte has zero padding bits.
  std::vector<uint8_t> chosen((size_t(width) + 7) / 8 * 8, 0);
  for (uint32_t y = 0; y < target.GetHeight(); ++y) {
    twoEntryRow(rows + y * stride, chosen.data(), width, test);
    uint8_t *dst = target.GetBits(y);
    for (uint32_t x = 0; x < width; x += 8)
      dst[x >> 3] = packEight(&chosen[x]);
  }
}

void reduceDirect(const CxImage &source, CxImage &target, PaletteSearch &search, uint32_t searched) {
  const uint32_t width = source.GetWidth();
  const uint32_t bits = target.GetBpp();
  if (source.GetBpp() == 24 && bits == 1 && searched == 2) {
    reduceRowsToTwoEntries(source.GetBits(0), source.GetEffWidth(), width, target);
    return;
  }
  if (source.GetBpp() == 24) {
    for (uint32_t y = 0; y < source.GetHeight(); ++y) {
      const uint8_t *src = source.GetBits(y);
      uint8_t *dst = target.GetBits(y);
      // The previous pixel's answer serves a run of one colour (the paper) without a search.
      uint32_t lastKey = 0xFFFFFFFF;
      uint8_t lastIndex = 0;
      for (uint32_t x = 0; x < width; ++x, src += 3) {
        uint32_t key = uint32_t(src[0]) | (uint32_t(src[1]) << 8) | (uint32_t(src[2]) << 16);
        if (key != lastKey) {
          lastKey = key;
          lastIndex = search.Find(src[0], src[1], src[2]);
        }
        putIndex(dst, x, bits, lastIndex);
      }
    }
    return;
  }
  // A palette image has at most 256 colours: each entry is searched once.
  uint8_t map[256] = {};
  for (uint32_t i = 0; i < source.GetNumColors(); ++i) {
    PaletteEntry e = source.GetPaletteColor(i);
    map[i] = search.Find(e.blue, e.green, e.red);
  }
  const uint32_t sourceBits = source.GetBpp();
  for (uint32_t y = 0; y < source.GetHeight(); ++y) {
    const uint8_t *src = source.GetBits(y);
    uint8_t *dst = target.GetBits(y);
    for (uint32_t x = 0; x < width; ++x)
      putIndex(dst, x, bits, map[ReadPackedIndex(src, x, sourceBits)]);
  }
}

inline uint8_t clampAdd(uint8_t value, int add) { return uint8_t(std::clamp(int(value) + add, 0, 255)); }

// Floyd-Steinberg-like diffusion over working copies of the current and the next source row, so that the
// source itself (which may be a palette image) is never written.
void reduceDiffused(const CxImage &source, CxImage &target, PaletteSearch &search) {
  const uint32_t width = source.GetWidth();
  const uint32_t height = source.GetHeight();
  const uint32_t bits = target.GetBpp();
  std::vector<uint8_t> current(3 * size_t(width)), next(3 * size_t(width));
  auto load = [&](std::vector<uint8_t> &row, uint32_t y) {
    for (uint32_t x = 0; x < width; ++x) {
      PaletteEntry c = source.GetPixelColor(x, y);
      row[3 * x] = c.blue;
      row[3 * x + 1] = c.green;
      row[3 * x + 2] = c.red;
    }
  };
  load(current, 0);
  for (uint32_t y = 0; y < height; ++y) {
    bool hasNext = y + 1 < height;
    if (hasNext)
      load(next, y + 1);
    uint8_t *dst = target.GetBits(y);
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t *c = &current[3 * x];
      uint8_t index = search.Find(c[0], c[1], c[2]);
      putIndex(dst, x, bits, index);
      PaletteEntry chosen = target.GetPaletteColor(index);
      const int error[3] = {int(c[0]) - chosen.blue, int(c[1]) - chosen.green, int(c[2]) - chosen.red};
      for (int k = 0; k < 3; ++k) {
        if (x + 1 < width)
          current[3 * (x + 1) + k] = clampAdd(current[3 * (x + 1) + k], error[k] * 7 / 16);
        if (!hasNext)
          continue;
        if (x > 0)
          next[3 * (x - 1) + k] = clampAdd(next[3 * (x - 1) + k], error[k] * 2 / 16);
        next[3 * x + k] = clampAdd(next[3 * x + k], error[k] * 4 / 16);
        if (x + 1 < width)
          next[3 * (x + 1) + k] = clampAdd(next[3 * (x + 1) + k], error[k] * 1 / 16);
      }
    }
    current.swap(next);
  }
}

} // namespace

bool DecreaseBpp(CxImage &image, uint32_t bits, bool errorDiffusion, const PaletteEntry *palette, uint32_t count) {
  if (!image.IsValid())
    return false;
  if (bits > image.GetBpp()) {
    image.SetLastError(kTargetTooDeep);
    return false;
  }
  if (bits == image.GetBpp()) {
    uint32_t important = image.GetImportantColors();
    if (count == 0 || (important != 0 && important < count))
      return true;
  }
  if (bits != 1 && bits != 4 && bits != 8) {
    image.SetLastError(kTargetDepthWrong);
    return false;
  }
  CxImage reduced;
  if (!createLike(image, reduced, bits))
    return false;
  if (count != 0)
    reduced.SetImportantColors(count);
  if (palette && count != 0)
    reduced.SetPalette(palette, count);
  else if (palette)
    reduced.SetPalette(palette, 1u << bits);
  else
    reduced.SetStdPalette();

  uint32_t searched = reduced.GetImportantColors() ? reduced.GetImportantColors() : reduced.GetNumColors();
  PaletteSearch search(reduced.GetPalette(), searched);
  if (errorDiffusion)
    reduceDiffused(image, reduced, search);
  else
    reduceDirect(image, reduced, search, searched);
  image.Transfer(reduced);
  return true;
}

bool ReduceToBlackAndWhite(CxImage &image, const uint8_t *info, size_t infoLength, const uint8_t *rows,
                           size_t rowsLength) {
  if (info == nullptr || rows == nullptr || infoLength < CxImage::InfoHeaderSize)
    return false;
  const BitmapInfoHeader header = ReadBitmapInfoHeader(info);
  const int32_t width = header.width;
  const int32_t height = header.height; // positive: bottom-up rows
  if (header.size != CxImage::InfoHeaderSize || width <= 0 || height <= 0 || header.bitCount != 24 ||
      header.compression != 0 || header.coloursUsed != 0)
    return false;
  const uint64_t stride = (24 * uint64_t(width) + 31) / 32 * 4;
  const uint64_t rowsBytes = stride * uint64_t(height);
  if (rowsBytes > CxImage::MaxImageBytes || rowsBytes > rowsLength)
    return false;

  // What loading the page and then reducing it would leave: the settings stay, the resolution is the
  // header's, two important entries of the standard palette.
  CxImage reduced;
  reduced.CopySettings(image);
  reduced.SetXDPI(CxImage::DpiFromPixelsPerMetre(header.xPixelsPerMetre));
  reduced.SetYDPI(CxImage::DpiFromPixelsPerMetre(header.yPixelsPerMetre));
  if (!reduced.Create(uint32_t(width), uint32_t(height), 1))
    return false;
  reduced.SetImportantColors(2);
  reduced.SetStdPalette();
  reduceRowsToTwoEntries(rows, size_t(stride), uint32_t(width), reduced);
  image.Transfer(reduced);
  return true;
}
