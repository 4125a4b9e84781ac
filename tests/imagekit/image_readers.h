// Readers for the tests: every encoded file is read back with the library that reads its format (libpng,
// giflib, libjpeg) or, for PCX and BMP, with a minimal decoder written from the format's description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb &) const = default;
};

// A decoded picture: `samples` holds rows top-down; a palette picture keeps one index a pixel.
struct Decoded {
  bool ok = false;
  int width = 0;
  int height = 0;
  int depth = 0;           // bits per sample as stored (per plane for PCX)
  int components = 0;      // samples per pixel after decoding: 1 (index or grey) or 3 (RGB)
  bool indexed = false;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> samples;
  // Format details.
  std::uint32_t xPixelsPerMetre = 0, yPixelsPerMetre = 0; // PNG pHYs, BMP header
  int densityUnit = -1, xDensity = 0, yDensity = 0;       // JPEG JFIF
  bool progressive = false;                               // JPEG
  std::string version;                                    // GIF signature
  int planes = 0, xDpi = 0, yDpi = 0, paletteInfo = 0;    // PCX header; BMP resolution in dots per inch

  // Colour of the pixel at column x, row y counted from the top.
  Rgb At(int x, int y) const;
};

Decoded ReadPng(const std::string &path);
Decoded ReadGif(const std::string &path);
Decoded ReadJpeg(const std::string &path);
Decoded ReadPcx(const std::string &path);
Decoded ReadBmp(const std::string &path);

} // namespace qvtest
