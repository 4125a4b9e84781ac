#include "page_rotation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One plane of pixels: the image's rows or its alpha plane, bottom-up.
struct Plane {
  uint8_t *base;
  size_t stride;
  uint8_t *row(uint32_t y) const { return base + size_t(y) * stride; }
};

// Pixel values of one depth: a palette index, or blue-green-red packed into 24 bits.
template <uint32_t Bits> inline uint32_t readPixel(const uint8_t *row, uint32_t x) {
  if constexpr (Bits == 24)
    return uint32_t(row[3 * x]) | (uint32_t(row[3 * x + 1]) << 8) | (uint32_t(row[3 * x + 2]) << 16);
  else if constexpr (Bits == 8)
    return row[x];
  else
    return ReadPackedIndex(row, x, Bits);
}

// Canvas rows start zeroed, so packed pixels are only ever or-ed in.
template <uint32_t Bits> inline void writePixel(uint8_t *row, uint32_t x, uint32_t value) {
  if constexpr (Bits == 24) {
    row[3 * x] = uint8_t(value);
    row[3 * x + 1] = uint8_t(value >> 8);
    row[3 * x + 2] = uint8_t(value >> 16);
  } else if constexpr (Bits == 8) {
    row[x] = uint8_t(value);
  } else if constexpr (Bits == 4) {
    row[x >> 1] |= (x & 1) ? uint8_t(value) : uint8_t(value << 4);
  } else if (value & 1) {
    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
}

// Exact quarter turns, clockwise on screen: canvas (i, j) takes source (W − 1 − j, i) for one turn,
// (W − 1 − i, H − 1 − j) for two and (j, H − 1 − i) for three. Worked in square tiles so that the column-wise
// side of the copy stays in cache.
template <uint32_t Bits>
void turnQuarters(const Plane &src, uint32_t width, uint32_t height, const Plane &dst, int turns) {
  const uint32_t canvasWidth = (turns & 1) ? height : width;
  const uint32_t canvasHeight = (turns & 1) ? width : height;
  constexpr uint32_t Tile = 64;
  for (uint32_t j0 = 0; j0 < canvasHeight; j0 += Tile) {
    const uint32_t j1 = std::min(j0 + Tile, canvasHeight);
    for (uint32_t i0 = 0; i0 < canvasWidth; i0 += Tile) {
      const uint32_t i1 = std::min(i0 + Tile, canvasWidth);
      for (uint32_t j = j0; j < j1; ++j) {
        uint8_t *out = dst.row(j);
        if (turns == 1) {
          const uint32_t sx = width - 1 - j;
          for (uint32_t i = i0; i < i1; ++i)
            writePixel<Bits>(out, i, readPixel<Bits>(src.row(i), sx));
        } else if (turns == 2) {
          const uint8_t *in = src.row(height - 1 - j);
          for (uint32_t i = i0; i < i1; ++i)
            writePixel<Bits>(out, i, readPixel<Bits>(in, width - 1 - i));
        } else if (turns == 3) {
          for (uint32_t i = i0; i < i1; ++i)
            writePixel<Bits>(out, i, readPixel<Bits>(src.row(height - 1 - i), j));
        } else {
          const uint8_t *in = src.row(j);
          for (uint32_t i = i0; i < i1; ++i)
            writePixel<Bits>(out, i, readPixel<Bits>(in, i));
        }
      }
    }
  }
}

// The inverse mapping for any other angle, with every product formed as the turn's arithmetic states it: the
// column products are computed once and reused for every row, which gives the same doubles.
struct AngleMapping {
  double c, s;
  int32_t x0, y0;
};

template <uint32_t Bits>
void turnByAngle(const Plane &src, uint32_t width, uint32_t height, const Plane &dst, uint32_t canvasWidth,
                 uint32_t canvasHeight, const AngleMapping &m, uint32_t fill) {
  std::vector<double> xc(canvasWidth), xs(canvasWidth);
  for (uint32_t i = 0; i < canvasWidth; ++i) {
    const double x = double(int64_t(m.x0) + i);
    xc[i] = x * m.c;
    xs[i] = x * m.s;
  }
  for (uint32_t j = 0; j < canvasHeight; ++j) {
    const double y = double(int64_t(m.y0) + j);
    const double ys = y * m.s, yc = y * m.c;
    uint8_t *out = dst.row(j);
    for (uint32_t i = 0; i < canvasWidth; ++i) {
      // Truncation toward zero: anything in (−1, W) lands on a column 0..W − 1.
      const double fx = xc[i] + ys + 0.5;
      const double fy = yc - xs[i] + 0.5;
      uint32_t value = fill;
      if (fx > -1.0 && fx < double(width) && fy > -1.0 && fy < double(height))
        value = readPixel<Bits>(src.row(uint32_t(fy)), uint32_t(fx));
      writePixel<Bits>(out, i, value);
    }
  }
}

template <uint32_t Bits>
void turnPlane(const Plane &src, uint32_t width, uint32_t height, const Plane &dst, uint32_t canvasWidth,
               uint32_t canvasHeight, int turns, const AngleMapping &m, uint32_t fill) {
  if (turns >= 0)
    turnQuarters<Bits>(src, width, height, dst, turns);
  else
    turnByAngle<Bits>(src, width, height, dst, canvasWidth, canvasHeight, m, fill);
}

// Quarter turns (clockwise) for angles that are whole multiples of 90 degrees, −1 for any other angle.
int quarterTurns(float angle) {
  if (!std::isfinite(angle) || std::fmod(angle, 90.0f) != 0.0f)
    return -1;
  int turns = int(std::fmod(angle / 90.0f, 4.0f));
  return (turns + 4) % 4;
}

} // namespace

bool RotateImageSized(CxImage &image, float angle, int32_t &newWidth, int32_t &newHeight, CxImage *destination) {
  if (!image.IsValid())
    return false;
  const uint32_t width = image.GetWidth();
  const uint32_t height = image.GetHeight();
  const uint32_t bits = image.GetBpp();
  const int turns = quarterTurns(angle);

  AngleMapping mapping{};
  uint32_t canvasWidth, canvasHeight;
  if (turns >= 0) {
    canvasWidth = (turns & 1) ? height : width;
    canvasHeight = (turns & 1) ? width : height;
  } else {
    const double theta = -double(angle) * std::acos(0.0) * (1.0 / 90.0);
    mapping.c = std::cos(theta);
    mapping.s = std::sin(theta);
    const double w = width, h = height;
    const float xs[4] = {0.0f, float(w * mapping.c), float(-h * mapping.s), float(w * mapping.c - h * mapping.s)};
    const float ys[4] = {0.0f, float(w * mapping.s), float(h * mapping.c), float(w * mapping.s + h * mapping.c)};
    const float minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    const float minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    const float extentX = std::floor(maxX + 0.5f - minX), extentY = std::floor(maxY + 0.5f - minY);
    // No image this large can be made; refusing here keeps the conversions below in range.
    constexpr float kLimit = float(1 << 30);
    if (extentX > kLimit || extentY > kLimit || minX < -kLimit || minY < -kLimit) {
      image.SetLastError(CxImage::NoMemoryText);
      return false;
    }
    canvasWidth = uint32_t(extentX);
    canvasHeight = uint32_t(extentY);
    mapping.x0 = int32_t(minX);
    mapping.y0 = int32_t(minY);
  }

  CxImage canvas;
  canvas.CopySettings(image);
  if (!canvas.Create(canvasWidth, canvasHeight, bits) || (image.HasAlpha() && !canvas.AlphaCreate())) {
    image.SetLastError(canvas.GetLastError());
    return false;
  }
  canvas.SetPalette(image.GetPalette(), image.GetNumColors());
  canvas.SetImportantColors(image.GetImportantColors());

  // Outside the turned page: the background when one is set, else the source's bottom-left pixel.
  uint32_t fill;
  const int background = image.GetBackgroundIndex();
  if (background >= 0 && bits == 24) {
    const PaletteEntry colour = image.GetBackgroundColor();
    fill = uint32_t(colour.blue) | (uint32_t(colour.green) << 8) | (uint32_t(colour.red) << 16);
  } else if (background >= 0) {
    fill = uint32_t(background) & ((1u << bits) - 1);
  } else if (bits == 24) {
    fill = readPixel<24>(image.GetBits(0), 0);
  } else {
    fill = ReadPackedIndex(image.GetBits(0), 0, bits);
  }

  const Plane src{image.GetBits(0), image.GetEffWidth()};
  const Plane dst{canvas.GetBits(0), canvas.GetEffWidth()};
  switch (bits) {
  case 24:
    turnPlane<24>(src, width, height, dst, canvasWidth, canvasHeight, turns, mapping, fill);
    break;
  case 8:
    turnPlane<8>(src, width, height, dst, canvasWidth, canvasHeight, turns, mapping, fill);
    break;
  case 4:
    turnPlane<4>(src, width, height, dst, canvasWidth, canvasHeight, turns, mapping, fill);
    break;
  default:
    turnPlane<1>(src, width, height, dst, canvasWidth, canvasHeight, turns, mapping, fill);
    break;
  }
  if (image.HasAlpha()) {
    const Plane srcAlpha{image.AlphaRow(0), width};
    const Plane dstAlpha{canvas.AlphaRow(0), canvasWidth};
    turnPlane<8>(srcAlpha, width, height, dstAlpha, canvasWidth, canvasHeight, turns, mapping, 0);
  }

  if (destination && destination != &image)
    destination->Transfer(canvas);
  else
    image.Transfer(canvas);
  newWidth = int32_t(canvasWidth);
  newHeight = int32_t(canvasHeight);
  return true;
}

bool RotateImage(CxImage &image, float angle, CxImage *destination) {
  int32_t width = 0, height = 0;
  return RotateImageSized(image, angle, width, height, destination);
}
