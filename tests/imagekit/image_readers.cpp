/*
 * Decodes PNG, GIF, JPEG, PCX and BMP files into one plain form, Decoded, whose At gives the
 * colour of a pixel whatever the format. PNG, GIF and JPEG go through their libraries, while PCX
 * and BMP are taken apart by hand from the bytes Slurp returns. Samples are stored from the top
 * row down, one byte for an index or grey and three for a colour. ok becomes true only after the
 * samples are in place, and a failed read may leave other fields filled, so it has to be checked
 * first.
 */
#include "image_readers.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include <jpeglib.h>

namespace qvtest {
namespace {

struct FileCloser {
  // unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
  // fclose.
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A file that cannot be opened gives an empty vector, which the size checks of the callers turn
// into a failed read.
std::vector<std::uint8_t> Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An error inside libpng jumps back to the setjmp here and makes the result false. The libpng
// objects belong to ReadPng, which destroys them on both paths.
bool ReadPngInto(png_structp png, png_infop info, std::FILE *file, Decoded &d) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  d.width = static_cast<int>(png_get_image_width(png, info));
  d.height = static_cast<int>(png_get_image_height(png, info));
  d.depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  d.indexed = type == PNG_COLOR_TYPE_PALETTE;
  d.components = type == PNG_COLOR_TYPE_RGB ? 3 : 1;
  if (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_PALETTE && type != PNG_COLOR_TYPE_GRAY) return false;
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    d.xPixelsPerMetre = x;
    d.yPixelsPerMetre = y;
  }
  png_colorp colors = nullptr;
  int count = 0;
  if (d.indexed && png_get_PLTE(png, info, &colors, &count) != 0) {
    for (int i = 0; i < count; ++i) d.palette.push_back({colors[i].red, colors[i].green, colors[i].blue});
  }
  // Small depths come out one sample a byte, grey scaled to 0..255.
  if (d.depth < 8) {
    if (type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    else png_set_packing(png);
  }
  // This has to follow the choice of transformations and precede the first row, as it makes them
  // take effect.
  png_read_update_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(d.width) * d.components;
  d.samples.resize(rowBytes * d.height);
  for (int row = 0; row < d.height; ++row) png_read_row(png, d.samples.data() + rowBytes * row, nullptr);
  png_read_end(png, nullptr);
  return true;
}

// giflib calls this for its input. UserData is the pair set up in ReadGif, the bytes and the
// position reached; near the end fewer bytes are returned than asked for.
int ReadFromMemory(GifFileType *gif, GifByteType *out, int length) {
  auto *source = static_cast<std::pair<const std::vector<std::uint8_t> *, std::size_t> *>(gif->UserData);
  const std::size_t left = source->first->size() - source->second;
  const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(length));
  std::copy_n(source->first->data() + source->second, n, out);
  source->second += n;
  return static_cast<int>(n);
}

struct JpegError {
  // base must stay the first member: JpegErrorExit gets a pointer to it and casts that to the
  // whole JpegError.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process; the
// jump goes to ReadJpegInto instead.
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1); }

bool ReadJpegInto(jpeg_decompress_struct &cinfo, JpegError &error, std::FILE *file, Decoded &d) {
  if (setjmp(error.jump) != 0) return false;
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  d.components = cinfo.num_components;
  d.progressive = cinfo.progressive_mode != 0;
  if (cinfo.saw_JFIF_marker) {
    d.densityUnit = cinfo.density_unit;
    d.xDensity = cinfo.X_density;
    d.yDensity = cinfo.Y_density;
  }
  // The output colours can be chosen only between reading the header and starting to decompress.
  cinfo.out_color_space = d.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  d.depth = 8;
  const std::size_t rowBytes = static_cast<std::size_t>(d.width) * d.components;
  d.samples.resize(rowBytes * d.height);
  // Reading a line advances output_scanline, which both moves the row pointer and ends the loop.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.samples.data() + rowBytes * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

std::uint16_t Le16(const std::vector<std::uint8_t> &b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t Le32(const std::vector<std::uint8_t> &b, std::size_t at) {
  // The high half is widened before the shift, since a value such as 0x8000 would not fit a signed
  // int after it.
  return Le16(b, at) | static_cast<std::uint32_t>(Le16(b, at + 2)) << 16;
}

} // namespace

// For 5 pixels of 3 components, (2, 1) starts at (1 * 5 + 2) * 3 = 21. An index beyond the palette
// gives a default Rgb, but x and y themselves must lie inside the image.
Rgb Decoded::At(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * components;
  if (components == 3) return {samples[at], samples[at + 1], samples[at + 2]};
  const std::uint8_t v = samples[at];
  if (indexed) return v < palette.size() ? palette[v] : Rgb{};
  return {v, v, v};
}

Decoded ReadPng(const std::string &path) {
  Decoded d;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  d.ok = ReadPngInto(png, info, file.get(), d);
  png_destroy_read_struct(&png, &info, nullptr);
  return d;
}

Decoded ReadGif(const std::string &path) {
  Decoded d;
  const std::vector<std::uint8_t> bytes = Slurp(path);
  if (bytes.size() < 6) return d;
  d.version.assign(bytes.begin(), bytes.begin() + 6);
  std::pair<const std::vector<std::uint8_t> *, std::size_t> source{&bytes, 0};
  int error = 0;
  GifFileType *gif = DGifOpen(&source, ReadFromMemory, &error);
  if (gif == nullptr) return d;
  // Accepted are files with exactly one image and a global palette.
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap != nullptr) {
    const SavedImage &image = gif->SavedImages[0];
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    d.depth = gif->SColorMap->BitsPerPixel;
    d.components = 1;
    d.indexed = true;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType &c = gif->SColorMap->Colors[i];
      d.palette.push_back({c.Red, c.Green, c.Blue});
    }
    const std::size_t count = static_cast<std::size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
    d.samples.assign(image.RasterBits, image.RasterBits + count);
    // At steps by the screen width, so an image smaller than the screen is not ok.
    d.ok = image.ImageDesc.Width == d.width && image.ImageDesc.Height == d.height;
  }
  DGifCloseFile(gif, &error);
  return d;
}

Decoded ReadJpeg(const std::string &path) {
  Decoded d;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return d;
  jpeg_decompress_struct cinfo{};
  JpegError error{};
  cinfo.err = jpeg_std_error(&error.base);
  // This must follow jpeg_std_error, which fills in the whole table, error_exit included.
  error.base.error_exit = JpegErrorExit;
  jpeg_create_decompress(&cinfo);
  d.ok = ReadJpegInto(cinfo, error, file.get(), d);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

// Version 5 run-length PCX: 128-byte header, scan lines top-down with each plane's bytes in turn.
Decoded ReadPcx(const std::string &path) {
  Decoded d;
  const std::vector<std::uint8_t> b = Slurp(path);
  if (b.size() < 128 || b[0] != 0x0A || b[2] != 1) return d;
  d.depth = b[3];
  // The window's corners are inclusive: 0 to 12 is 13 pixels.
  d.width = Le16(b, 8) - Le16(b, 4) + 1;
  d.height = Le16(b, 10) - Le16(b, 6) + 1;
  d.xDpi = Le16(b, 12);
  d.yDpi = Le16(b, 14);
  d.planes = b[65];
  const int bytesPerLine = Le16(b, 66);
  d.paletteInfo = Le16(b, 68);
  const std::size_t lineBytes = static_cast<std::size_t>(bytesPerLine) * d.planes;
  std::vector<std::uint8_t> raw;
  std::size_t at = 128;
  while (raw.size() < lineBytes * d.height && at < b.size()) {
    std::uint8_t v = b[at++];
    std::size_t run = 1;
    // Two set top bits mark a run: 0xC5 0x07 stands for five bytes of 7. Other bytes stand for
    // themselves.
    if ((v & 0xC0) == 0xC0) {
      run = v & 0x3F;
      if (at >= b.size()) return d;
      v = b[at++];
    }
    raw.insert(raw.end(), run, v);
  }
  if (raw.size() != lineBytes * d.height) return d;

  const bool threePlanes = d.depth == 8 && d.planes == 3;
  d.components = threePlanes ? 3 : 1;
  d.indexed = !threePlanes;
  if (d.depth == 8 && d.planes == 1) {
    // The 256 colours are the last 768 bytes, behind a 0x0C marker, and the rows must end exactly
    // at that marker.
    if (b.size() < 769 || b[b.size() - 769] != 0x0C || at != b.size() - 769) return d;
    for (std::size_t i = b.size() - 768; i < b.size(); i += 3) d.palette.push_back({b[i], b[i + 1], b[i + 2]});
  } else if (d.depth == 1) {
    for (int i = 0; i < 16; ++i) d.palette.push_back({b[16 + 3 * i], b[17 + 3 * i], b[18 + 3 * i]});
  }
  for (int y = 0; y < d.height; ++y) {
    const std::uint8_t *line = raw.data() + lineBytes * y;
    for (int x = 0; x < d.width; ++x) {
      if (threePlanes) {
        for (int p = 0; p < 3; ++p) d.samples.push_back(line[p * bytesPerLine + x]);
      } else if (d.depth == 8) {
        d.samples.push_back(line[x]);
      } else {
        int index = 0;
        // Plane p supplies bit p of the index: set bits in planes 0, 2 and 3 give 1 + 4 + 8 = 13.
        // Pixel 10 is in byte 1, shifted right by 5.
        for (int p = 0; p < d.planes; ++p) index |= (line[p * bytesPerLine + x / 8] >> (7 - x % 8) & 1) << p;
        d.samples.push_back(static_cast<std::uint8_t>(index));
      }
    }
  }
  d.ok = true;
  return d;
}

// Uncompressed BMP: 14-byte file header, 40-byte information header, palette, rows padded to 4 bytes
// (bottom-up for a positive height).
Decoded ReadBmp(const std::string &path) {
  Decoded d;
  const std::vector<std::uint8_t> b = Slurp(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le32(b, 2) != b.size() || Le32(b, 14) != 40 ||
      Le32(b, 30) != 0)
    return d;
  const auto height = static_cast<std::int32_t>(Le32(b, 22));
  d.width = static_cast<int>(Le32(b, 18));
  d.height = height < 0 ? -height : height;
  d.depth = Le16(b, 28);
  d.indexed = d.depth <= 8;
  d.components = d.indexed ? 1 : 3;
  d.xPixelsPerMetre = Le32(b, 38);
  d.yPixelsPerMetre = Le32(b, 42);
  d.xDpi = static_cast<int>(d.xPixelsPerMetre * 0.0254 + 0.5);
  d.yDpi = static_cast<int>(d.yPixelsPerMetre * 0.0254 + 0.5);
  // A stored count of 0 means the full palette, 256 entries for 8 bits.
  const std::size_t entries = d.indexed ? (Le32(b, 46) != 0 ? Le32(b, 46) : 1u << d.depth) : 0;
  for (std::size_t i = 0; i < entries && 58 + 4 * i <= b.size(); ++i)
    d.palette.push_back({b[56 + 4 * i], b[55 + 4 * i], b[54 + 4 * i]});
  const std::size_t rowBytes = (static_cast<std::size_t>(d.width) * d.depth + 31) / 32 * 4;
  const std::size_t offset = Le32(b, 10);
  // The rows must follow the palette directly, at 54 + 1024 = 1078 for 256 entries, and lie wholly
  // inside the file.
  if (offset != 54 + 4 * entries || offset + rowBytes * d.height > b.size())
    return d;
  for (int y = 0; y < d.height; ++y) {
    const std::uint8_t *row = b.data() + offset + rowBytes * (height < 0 ? y : d.height - 1 - y);
    for (int x = 0; x < d.width; ++x) {
      if (d.depth == 24) {
        // The file stores blue, green, red; the samples are red, green, blue.
        d.samples.insert(d.samples.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
      } else {
        // With 4 bits, pixel 3 starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, so the low nibble.
        const int bit = x * d.depth;
        d.samples.push_back(
            static_cast<std::uint8_t>(row[bit / 8] >> (8 - d.depth - bit % 8) & ((1 << d.depth) - 1)));
      }
    }
  }
  d.ok = true;
  return d;
}

} // namespace qvtest
