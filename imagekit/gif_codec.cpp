// GIF encoder over giflib: a GIF89a file of a 1-, 4- or 8-bit palette image with a global colour table of 2,
// 16 or 256 entries. A 24-bit image is refused: the writers reduce every GIF page to a palette first.
#include "codecs.h"

#include <gif_lib.h>

#include <memory>
#include <vector>

#include "cxfile.h"
#include "cximage.h"

namespace {

int WriteToStream(GifFileType *gif, const GifByteType *data, int length) {
  auto *out = static_cast<CxFile *>(gif->UserData);
  return static_cast<int>(out->Write(data, 1, static_cast<std::size_t>(length)));
}

struct MapFreer {
  void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

struct GifCloser {
  void operator()(GifFileType *gif) const { EGifCloseFile(gif, nullptr); }
};

bool Fail(CxImage &image, const char *text) {
  image.SetLastError(text);
  return false;
}

} // namespace

bool EncodeGif(CxImage &image, CxFile &out) {
  if (!image.IsValid()) return Fail(image, "null image!!!");
  const std::uint32_t bpp = image.GetBpp();
  if (bpp > 8) return Fail(image, "GIF holds palette images only");
  if (image.GetWidth() > 0xFFFF || image.GetHeight() > 0xFFFF) return Fail(image, "image too large for GIF");

  const int entries = 1 << bpp;
  std::unique_ptr<ColorMapObject, MapFreer> map(GifMakeMapObject(entries, nullptr));
  if (!map) return Fail(image, "can't allocate memory");
  for (int i = 0; i < entries; ++i) {
    const PaletteEntry e = static_cast<std::uint32_t>(i) < image.GetNumColors() ? image.GetPaletteColor(i)
                                                                                : PaletteEntry{};
    map->Colors[i] = {e.red, e.green, e.blue};
  }

  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, WriteToStream, &error));
  if (!gif) return Fail(image, "can't write the GIF file");
  EGifSetGifVersion(gif.get(), true);
  const int width = static_cast<int>(image.GetWidth());
  const int height = static_cast<int>(image.GetHeight());
  // The colour resolution is that of the palette's entries, 8 bits a primary, whatever the table's size.
  if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_ERROR ||
      EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR) {
    return Fail(image, "can't write the GIF file");
  }
  // One index a byte, rows top-down.
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = height - 1; y >= 0; --y) {
    const std::uint8_t *row = image.GetBits(static_cast<std::uint32_t>(y));
    for (int x = 0; x < width; ++x) line[x] = ReadPackedIndex(row, static_cast<std::uint32_t>(x), bpp);
    if (EGifPutLine(gif.get(), line.data(), width) == GIF_ERROR) return Fail(image, "can't write the GIF file");
  }
  if (EGifCloseFile(gif.release(), &error) != GIF_OK) return Fail(image, "can't write the GIF file");
  return true;
}
