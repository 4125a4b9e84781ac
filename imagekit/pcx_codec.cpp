// PCX encoder, version 5 with run-length coding: 1 bit as one plane, 4 bits as four bit planes with the
// header's 16-colour palette, 8 bits as one byte plane followed by the 256-colour palette, 24 bits as three
// byte planes (red, green, blue). Scan lines go top-down; each plane's line is coded on its own, so no run
// crosses a plane or a line.
#include "codecs.h"

#include <algorithm>
#include <vector>

#include "codec_support.h"
#include "cxfile.h"
#include "cximage.h"

namespace {

constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::size_t kLongestRun = 63;
constexpr std::uint8_t kVgaPaletteMark = 0x0C;
constexpr std::size_t kFlushBytes = 1 << 16;

// One plane's scan line, run-length coded onto the end of `out`.
void PutRunLength(const std::vector<std::uint8_t> &line, std::vector<std::uint8_t> &out) {
  for (std::size_t at = 0; at < line.size();) {
    const std::uint8_t value = line[at];
    std::size_t run = 1;
    while (at + run < line.size() && run < kLongestRun && line[at + run] == value) ++run;
    // A lone byte with both top bits set would read as a count, so it gets a count of one.
    if (run > 1 || (value & kRunFlag) == kRunFlag) out.push_back(static_cast<std::uint8_t>(kRunFlag | run));
    out.push_back(value);
    at += run;
  }
}

struct PcxLayout {
  std::uint8_t bitsPerPlane;
  std::uint8_t planes;
};

PcxLayout LayoutOf(std::uint32_t bpp) {
  switch (bpp) {
  case 1: return {1, 1};
  case 4: return {1, 4};
  case 8: return {8, 1};
  default: return {8, 3};
  }
}

// The planes of one stored row, each already sized to the line length and left zero-padded.
void SplitRow(const CxImage &image, const std::uint8_t *row, std::vector<std::vector<std::uint8_t>> &planes) {
  for (auto &plane : planes) std::fill(plane.begin(), plane.end(), 0);
  const std::uint32_t width = image.GetWidth();
  switch (image.GetBpp()) {
  case 1:
    std::copy_n(row, (width + 7) / 8, planes[0].begin());
    break;
  case 4:
    for (std::uint32_t x = 0; x < width; ++x) {
      const int index = ReadPackedIndex(row, x, 4);
      for (int p = 0; p < 4; ++p) {
        if ((index >> p & 1) != 0) planes[p][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    break;
  case 8:
    std::copy_n(row, width, planes[0].begin());
    break;
  default:
    for (std::uint32_t x = 0; x < width; ++x) {
      planes[0][x] = row[3 * x + 2];
      planes[1][x] = row[3 * x + 1];
      planes[2][x] = row[3 * x];
    }
    break;
  }
}

bool PutHeader(CxFile &out, const CxImage &image, const PcxLayout &layout, std::uint16_t bytesPerLine) {
  bool ok = PutU8(out, 0x0A) &&                                              // Manufacturer
            PutU8(out, 5) &&                                                 // Version
            PutU8(out, 1) &&                                                 // Encoding, run-length
            PutU8(out, layout.bitsPerPlane) &&                               // BitsPerPixel, per plane
            PutU16(out, 0) &&                                                // Xmin
            PutU16(out, 0) &&                                                // Ymin
            PutU16(out, static_cast<std::uint16_t>(image.GetWidth() - 1)) && // Xmax
            PutU16(out, static_cast<std::uint16_t>(image.GetHeight() - 1)) && // Ymax
            PutU16(out, static_cast<std::uint16_t>(image.GetXDPI())) &&      // HDpi
            PutU16(out, static_cast<std::uint16_t>(image.GetYDPI()));        // VDpi
  for (std::uint32_t i = 0; i < 16 && ok; ++i) {                             // Colormap, 16 entries
    const PaletteEntry e = image.GetBpp() <= 4 && i < image.GetNumColors() ? image.GetPaletteColor(i) : PaletteEntry{};
    ok = PutU8(out, e.red) && PutU8(out, e.green) && PutU8(out, e.blue);
  }
  ok = ok && PutU8(out, 0) &&                                                // Reserved
       PutU8(out, layout.planes) &&                                          // NPlanes
       PutU16(out, bytesPerLine) &&                                          // BytesPerLine, per plane
       PutU16(out, IsGreyRamp(image) ? 2 : 1) &&                             // PaletteInfo: 1 colour, 2 grey
       PutU16(out, 0) &&                                                     // HscreenSize
       PutU16(out, 0);                                                       // VscreenSize
  const std::uint8_t filler[54] = {};
  return ok && out.Write(filler, 1, sizeof filler) == sizeof filler;        // Filler, to 128 bytes
}

bool PutVgaPalette(CxFile &out, const CxImage &image) {
  bool ok = PutU8(out, kVgaPaletteMark);
  for (std::uint32_t i = 0; i < 256 && ok; ++i) {
    const PaletteEntry e = i < image.GetNumColors() ? image.GetPaletteColor(i) : PaletteEntry{};
    ok = PutU8(out, e.red) && PutU8(out, e.green) && PutU8(out, e.blue);
  }
  return ok;
}

} // namespace

bool EncodePcx(CxImage &image, CxFile &out) {
  if (!image.IsValid()) {
    image.SetLastError("null image!!!");
    return false;
  }
  const PcxLayout layout = LayoutOf(image.GetBpp());
  // Each plane's line holds an even number of bytes; at 8 bits a plane a line 65535 pixels wide would need
  // 65536, one more than the header's field holds.
  const std::uint64_t lineBytes = (std::uint64_t{image.GetWidth()} * layout.bitsPerPlane + 15) / 16 * 2;
  if (image.GetWidth() > 0xFFFF || image.GetHeight() > 0xFFFF || lineBytes > 0xFFFF) {
    image.SetLastError("image too large for PCX");
    return false;
  }
  const auto bytesPerLine = static_cast<std::uint16_t>(lineBytes);
  bool ok = PutHeader(out, image, layout, bytesPerLine);

  std::vector<std::vector<std::uint8_t>> planes(layout.planes, std::vector<std::uint8_t>(bytesPerLine));
  std::vector<std::uint8_t> coded;
  for (std::uint32_t y = image.GetHeight(); y-- > 0 && ok;) {
    SplitRow(image, image.GetBits(y), planes);
    for (const auto &plane : planes) PutRunLength(plane, coded);
    // Written in slices, so that a large page never sits twice in memory.
    if (coded.size() >= kFlushBytes || y == 0) {
      ok = out.Write(coded.data(), 1, coded.size()) == coded.size();
      coded.clear();
    }
  }
  if (ok && image.GetBpp() == 8) ok = PutVgaPalette(out, image);
  if (!ok) image.SetLastError("can't write the PCX file");
  return ok;
}
