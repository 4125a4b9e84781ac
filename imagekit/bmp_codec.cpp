// BMP encoder: the 14-byte file header, then the image's packed bitmap (information header with the
// resolution as pixels per metre, palette of 2, 16 or 256 entries, rows bottom-up padded to 4 bytes), which
// is how a Windows bitmap file stores them.
#include "codecs.h"

#include "cxfile.h"
#include "cximage.h"

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;

} // namespace

bool EncodeBmp(CxImage &image, CxFile &out) {
  const std::uint8_t *header = image.GetPackedHeader();
  const std::size_t headerBytes = image.GetPackedHeaderSize();
  if (header == nullptr) {
    image.SetLastError("null image!!!");
    return false;
  }
  const std::size_t rowBytes = image.GetSize();
  const bool written = PutU8(out, 'B') &&                                                   // bfType
                       PutU8(out, 'M') &&
                       PutU32(out, static_cast<std::uint32_t>(kFileHeaderBytes + headerBytes + rowBytes)) && // bfSize
                       PutU16(out, 0) &&                                                    // bfReserved1
                       PutU16(out, 0) &&                                                    // bfReserved2
                       PutU32(out, static_cast<std::uint32_t>(kFileHeaderBytes + headerBytes)) && // bfOffBits
                       out.Write(header, 1, headerBytes) == headerBytes &&                  // header, palette
                       out.Write(image.GetBits(), 1, rowBytes) == rowBytes;                 // rows
  if (!written) image.SetLastError("can't write the BMP file");
  return written;
}
