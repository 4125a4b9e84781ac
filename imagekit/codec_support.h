// Small readings of an image that several encoders share.
#pragma once

#include <cstdint>

class CxImage;

// True when the palette is the grey ramp of the image's depth (entry i = i * 255 / (entries - 1) in all
// three channels), so that a palette image can be stored as plain grey.
bool IsGreyRamp(const CxImage &image);
// True when every palette entry is grey (red = green = blue).
bool IsGreyPalette(const CxImage &image);
