#include "codec_support.h"

#include "cximage.h"

bool IsGreyRamp(const CxImage &image) {
  const std::uint32_t entries = image.GetNumColors();
  if (entries < 2 || entries != 1u << image.GetBpp()) return false;
  const std::uint32_t step = 255 / (entries - 1);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const PaletteEntry e = image.GetPaletteColor(i);
    if (e.red != i * step || e.green != e.red || e.blue != e.red) return false;
  }
  return true;
}

bool IsGreyPalette(const CxImage &image) {
  const std::uint32_t entries = image.GetNumColors();
  if (entries == 0) return false;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const PaletteEntry e = image.GetPaletteColor(i);
    if (e.green != e.red || e.blue != e.red) return false;
  }
  return true;
}
