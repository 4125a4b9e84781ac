// Small readings of an image that several encoders share.
#pragma once

#include <cstdint>

class CxImage;

// Palette index of pixel x in a stored row of 1, 4 or 8 bits (1- and 4-bit pixels packed from the high bit).
inline int RowIndex(const std::uint8_t *row, std::uint32_t x, std::uint32_t bpp) {
  switch (bpp) {
  case 1: return row[x / 8] >> (7 - x % 8) & 1;
  case 4: return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
  default: return row[x];
  }
}

// True when the palette is the grey ramp of the image's depth (entry i = i * 255 / (entries - 1) in all
// three channels), so that a palette image can be stored as plain grey.
bool IsGreyRamp(const CxImage &image);
// True when every palette entry is grey (red = green = blue).
bool IsGreyPalette(const CxImage &image);
