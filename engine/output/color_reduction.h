// Grey conversion, bit-depth reduction and the nearest-palette search that together bring a rendered 24-bit
// page down to the 1, 4 or 8 bits per pixel of the output file.
#pragma once

#include <cstdint>

#include "cximage.h"

// The image becomes 8-bit grey: (117 × blue + 601 × green + 306 × red) >> 10 for every pixel. False, image
// unchanged, without pixels or memory.
bool ToGrayScale(CxImage &image);

// The image is replaced by one of bits (1, 4 or 8) per pixel whose pixels are the nearest entries of palette
// (count entries; none: the standard palette of that depth). False, with the last-error text, when bits exceeds
// the image's depth or the new image cannot be made; the image is then unchanged.
bool DecreaseBpp(CxImage &image, uint32_t bits, bool errorDiffusion, const PaletteEntry *palette, uint32_t count);

// A plain 24-bit bottom-up bitmap (information header of 40 bytes, no palette; its rows apart, rowsLength
// bytes) becomes the 1-bit image that CreateFromBitmap followed by DecreaseBpp(image, 1, false, nullptr, 2)
// makes of it, the image's settings kept, without the 24-bit copy of the page in between. False, image
// unchanged, for any other bitmap or without memory: the caller then takes those two steps.
bool ReduceToBlackAndWhite(CxImage &image, const uint8_t *info, size_t infoLength, const uint8_t *rows,
                           size_t rowsLength);

// The first palette entry nearest to colour (blue, green and red; reserved ignored), through the image's
// one-colour cache; 0 without pixels or palette.
uint8_t NearestPaletteIndex(CxImage &image, PaletteEntry colour);
