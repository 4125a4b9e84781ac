// Test support for the page output tests: in-memory BMP page images as the renderer hands them out, and TIFF
// files read back with libtiff and checked with tiffinfo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../../platform/test_folder.h"

namespace qvtest {

struct Bgr {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
};

// A 24-bit page image as the renderer hands it out: 54 bytes of file and information headers and, apart from
// them, the rows bottom-up padded to 4 bytes.
struct PageImage {
  std::vector<uint8_t> headers;
  std::vector<uint8_t> rows;
  int RowsSize() const { return static_cast<int>(rows.size()); }
  bool operator==(const PageImage &) const = default;
};
// pixel(x, y) gives the colour at column x of picture row y counted from the top.
PageImage MakePageImage(int width, int height, const std::function<Bgr(int x, int y)> &pixel);
int32_t ReadLittleEndian32(const uint8_t *at);

// One directory of a TIFF file as libtiff reads it back.
struct TiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samplesPerPixel = 0;
  uint16_t bitsPerSample = 0;
  uint16_t compression = 0;
  uint16_t photometric = 0;
  uint16_t planar = 0;
  uint16_t orientation = 0;
  uint16_t resolutionUnit = 0;
  float xResolution = 0;
  float yResolution = 0;
  uint32_t subfileType = 0;
  bool hasPageNumber = false;
  uint16_t pageNumber[2] = {0, 0};
  std::string pageName; // "" when the tag is missing
  bool hasPageName = false;
  uint16_t predictor = 0;  // 0 when the tag is missing
  int colorMapEntries = 0; // 0 when the tag is missing
  std::vector<uint16_t> colorMap[3];
  uint32_t rowsPerStrip = 0;
  bool hasYCbCrTags = false;
  uint16_t ycbcrSubsampling[2] = {0, 0};
  uint16_t ycbcrPositioning = 0;
  std::vector<float> referenceBlackWhite;
  std::vector<float> ycbcrCoefficients;
  // Decoded pixels, top row first, as 0xAABBGGRR (libtiff's RGBA reader).
  std::vector<uint32_t> rgba;
  // Decoded samples of each row as stored (for JPEG in raw colour mode: Y, Cb, Cr), top row first.
  std::vector<std::vector<uint8_t>> rows;
};

// Every directory of the file; an empty list when libtiff cannot open it.
std::vector<TiffPage> ReadTiff(const std::string &path);
std::vector<TiffPage> ReadTiffMemory(const uint8_t *data, size_t size);

// Runs `tiffinfo -D` over the file; "" when it exits 0 and prints no warning or error, else what it printed.
std::string TiffinfoComplaints(const std::string &path);

using qv::testing::TestFolder;

} // namespace qvtest
