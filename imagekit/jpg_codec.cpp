// JPEG encoder over libjpeg: a JFIF file with the resolution as densities in dots per inch; one grey
// component for a grey palette image, three colour components otherwise. Of the codec option bits, 8 asks
// for optimised Huffman tables and 16 for progressive coding (the library's simple progression).
#include "codecs.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "codec_support.h"
#include "cxfile.h"
#include "cximage.h"

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;
constexpr UINT8 kDotsPerInch = 1;

struct ErrorJump {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump *>(cinfo->err)->jump, 1);
}

void NoMessage(j_common_ptr) {}

// The library's destination first, so that its address is the whole object's.
struct Destination {
  jpeg_destination_mgr base;
  CxFile *file;
  JOCTET *buffer;
  std::size_t bufferSize;
};

void InitDestination(j_compress_ptr cinfo) {
  auto *dest = reinterpret_cast<Destination *>(cinfo->dest);
  dest->base.next_output_byte = dest->buffer;
  dest->base.free_in_buffer = dest->bufferSize;
}

boolean EmptyBuffer(j_compress_ptr cinfo) {
  auto *dest = reinterpret_cast<Destination *>(cinfo->dest);
  if (dest->file->Write(dest->buffer, 1, dest->bufferSize) != dest->bufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
  InitDestination(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto *dest = reinterpret_cast<Destination *>(cinfo->dest);
  const std::size_t used = dest->bufferSize - dest->base.free_in_buffer;
  if (dest->file->Write(dest->buffer, 1, used) != used) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// One stored row as grey or red-green-blue samples.
void FillRow(const CxImage &image, const std::uint8_t *row, bool grey, std::vector<JSAMPLE> &out) {
  const std::uint32_t bpp = image.GetBpp();
  for (std::uint32_t x = 0; x < image.GetWidth(); ++x) {
    PaletteEntry e;
    if (bpp == 24) {
      e.blue = row[3 * x];
      e.green = row[3 * x + 1];
      e.red = row[3 * x + 2];
    } else {
      e = image.GetPaletteColor(ReadPackedIndex(row, x, bpp));
    }
    if (grey) {
      out[x] = e.red;
    } else {
      out[3 * x] = e.red;
      out[3 * x + 1] = e.green;
      out[3 * x + 2] = e.blue;
    }
  }
}

// libjpeg reports errors by a long jump back here; everything that owns memory lives in the caller.
bool Compress(jpeg_compress_struct &cinfo, ErrorJump &error, const CxImage &image, bool grey,
              std::vector<JSAMPLE> &samples) {
  if (setjmp(error.jump) != 0) return false;
  cinfo.image_width = image.GetWidth();
  cinfo.image_height = image.GetHeight();
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Tables are not forced to baseline limits; the encoder's default sampling stays.
  jpeg_set_quality(&cinfo, std::clamp(image.GetJpegQuality(), 1, 100), FALSE);
  const std::uint32_t options = image.GetCodecOption(CxImage::FormatJpg);
  if ((options & CxImage::JpegOptimize) != 0) cinfo.optimize_coding = TRUE;
  if ((options & CxImage::JpegProgressive) != 0) jpeg_simple_progression(&cinfo);
  cinfo.write_JFIF_header = TRUE;
  cinfo.density_unit = kDotsPerInch;
  cinfo.X_density = static_cast<UINT16>(std::clamp(image.GetXDPI(), 1, 0xFFFF));
  cinfo.Y_density = static_cast<UINT16>(std::clamp(image.GetYDPI(), 1, 0xFFFF));
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    FillRow(image, image.GetBits(image.GetHeight() - 1 - cinfo.next_scanline), grey, samples);
    JSAMPROW row = samples.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

} // namespace

bool EncodeJpg(CxImage &image, CxFile &out) {
  if (!image.IsValid()) {
    image.SetLastError("null image!!!");
    return false;
  }
  if (image.GetWidth() > JPEG_MAX_DIMENSION || image.GetHeight() > JPEG_MAX_DIMENSION) {
    image.SetLastError("image too large for JPEG");
    return false;
  }
  const bool grey = image.GetBpp() <= 8 && IsGreyPalette(image);

  jpeg_compress_struct cinfo{};
  ErrorJump error{};
  cinfo.err = jpeg_std_error(&error.base);
  error.base.error_exit = ErrorExit;
  error.base.output_message = NoMessage;
  jpeg_create_compress(&cinfo);
  std::vector<JOCTET> buffer(kBufferBytes);
  Destination dest{};
  dest.file = &out;
  dest.buffer = buffer.data();
  dest.bufferSize = buffer.size();
  dest.base.init_destination = InitDestination;
  dest.base.empty_output_buffer = EmptyBuffer;
  dest.base.term_destination = TermDestination;
  cinfo.dest = &dest.base;

  std::vector<JSAMPLE> samples(static_cast<std::size_t>(image.GetWidth()) * (grey ? 1 : 3));
  const bool ok = Compress(cinfo, error, image, grey, samples);
  jpeg_destroy_compress(&cinfo);
  if (!ok) image.SetLastError("can't write the JPEG file");
  return ok;
}
