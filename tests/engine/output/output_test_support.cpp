/*
 * Builds in-memory 24-bit BMP pages from a pixel function and reads TIFFs back into plain page
 * records with libtiff. A TIFF given by path or by memory block ends up in the same directory
 * walk, which owns the handle, collects one record per directory and closes the file before
 * returning. A separate check runs the tiffinfo program on a file and hands back what it printed
 * as errors.
 */
#include "output_test_support.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {
namespace {

void Put16(std::vector<uint8_t> &out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low byte first, into a vector that is already long enough. The image size of a 40 x 30 page,
// 3600 or 0x0E10, is stored as 10 0E 00 00.
void Put32(std::vector<uint8_t> &out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct TiffCloser {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// A tag missing from the file leaves the field at its initial value, except where the defaulted
// call supplies the TIFF default. Strings and arrays come back as pointers into libtiff's own
// memory, so they are copied before the directory is read again below.
TiffPage ReadDirectory(TIFF *tiff) {
  TiffPage page;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &page.compression);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric);
  TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &page.planar);
  TIFFGetField(tiff, TIFFTAG_ORIENTATION, &page.orientation);
  TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &page.resolutionUnit);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.xResolution);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &page.yResolution);
  TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &page.subfileType);
  page.hasPageNumber = TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page.pageNumber[0], &page.pageNumber[1]) == 1;
  char *name = nullptr;
  page.hasPageName = TIFFGetField(tiff, TIFFTAG_PAGENAME, &name) == 1;
  if (page.hasPageName && name != nullptr)
    page.pageName = name;
  TIFFGetField(tiff, TIFFTAG_PREDICTOR, &page.predictor);
  uint16_t *maps[3] = {nullptr, nullptr, nullptr};
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2]) == 1) {
    // Needs the bits per sample read above: 4 bits give 16 entries in each of the three channel
    // maps.
    page.colorMapEntries = 1 << page.bitsPerSample;
    for (int c = 0; c < 3; ++c)
      page.colorMap[c].assign(maps[c], maps[c] + page.colorMapEntries);
  }
  TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &page.rowsPerStrip);
  float *values = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, &values) == 1) {
    page.hasYCbCrTags = true;
    page.referenceBlackWhite.assign(values, values + 6);
  }
  if (TIFFGetField(tiff, TIFFTAG_YCBCRCOEFFICIENTS, &values) == 1) {
    page.hasYCbCrTags = true;
    page.ycbcrCoefficients.assign(values, values + 3);
  }
  // The call stands on the right of |=, which does not short-circuit, so the subsampling is
  // fetched even when an earlier tag has already set the flag.
  page.hasYCbCrTags |=
      TIFFGetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, &page.ycbcrSubsampling[0], &page.ycbcrSubsampling[1]) == 1;
  page.hasYCbCrTags |= TIFFGetField(tiff, TIFFTAG_YCBCRPOSITIONING, &page.ycbcrPositioning) == 1;

  // Samples as stored, row by row; JPEG stays in its default raw colour mode here.
  const tmsize_t rowBytes = TIFFScanlineSize(tiff);
  for (uint32_t y = 0; y < page.height && rowBytes > 0; ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // A failed row ends the loop, so fewer rows than the height means that decoding stopped there.
    if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
      break;
    page.rows.push_back(std::move(row));
  }
  // The RGBA reader switches the JPEG codec to RGB output, so it runs on a freshly read directory.
  TIFFSetDirectory(tiff, TIFFCurrentDirectory(tiff));
  // Widened before multiplying, so that the pixel count is not cut to 32 bits. An empty vector
  // afterwards tells the caller that the RGBA read failed.
  page.rgba.resize(static_cast<size_t>(page.width) * page.height);
  if (TIFFReadRGBAImageOriented(tiff, page.width, page.height, page.rgba.data(), ORIENTATION_TOPLEFT, 0) != 1)
    page.rgba.clear();
  return page;
}

// Takes over the handle; a null one, from a failed open, gives an empty list. Opening has already
// loaded directory 0, so the loop reads first and advances after: with two pages, index 1 succeeds
// and index 2 fails, which ends it.
std::vector<TiffPage> ReadAll(TIFF *tiff) {
  std::vector<TiffPage> pages;
  if (tiff == nullptr)
    return pages;
  TiffHandle owner(tiff);
  int index = 0;
  do {
    pages.push_back(ReadDirectory(tiff));
    ++index;
  } while (TIFFSetDirectory(tiff, static_cast<tdir_t>(index)) == 1);
  return pages;
}

// The state behind the libtiff callbacks below. It only points at the caller's bytes, which must
// outlive the open TIFF.
struct MemoryReader {
  const uint8_t *data;
  size_t size;
  size_t position;
};

tmsize_t MemRead(thandle_t handle, void *buffer, tmsize_t size) {
  auto *reader = static_cast<MemoryReader *>(handle);
  // A seek may leave the position beyond the end; the test keeps the unsigned subtraction from
  // wrapping. With size 10 and position 8, a request for 4 bytes returns 2.
  const size_t available = reader->position < reader->size ? reader->size - reader->position : 0;
  const size_t count = std::min(available, static_cast<size_t>(size));
  std::memcpy(buffer, reader->data + reader->position, count);
  reader->position += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t MemWrite(thandle_t, void *, tmsize_t) {
  return 0;
}
toff_t MemSeek(thandle_t handle, toff_t offset, int whence) {
  auto *reader = static_cast<MemoryReader *>(handle);
  if (whence == SEEK_SET)
    reader->position = offset;
  else if (whence == SEEK_CUR)
    reader->position += offset;
  else
    reader->position = reader->size + offset;
  return reader->position;
}
int MemClose(thandle_t) {
  return 0;
}
toff_t MemSize(thandle_t handle) {
  return static_cast<MemoryReader *>(handle)->size;
}
// Zero says that mapping is not available, so libtiff goes through the read and seek callbacks
// instead.
int MemMap(thandle_t, void **, toff_t *) {
  return 0;
}
void MemUnmap(thandle_t, void *, toff_t) {}

} // namespace

PageImage MakePageImage(int width, int height, const std::function<Bgr(int x, int y)> &pixel) {
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16. The
  // padding keeps the 0xCD fill, as the loop below writes only the pixels.
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  const size_t imageBytes = rowBytes * static_cast<size_t>(height);
  PageImage page{std::vector<uint8_t>(54), std::vector<uint8_t>(imageBytes, 0xCD)};
  std::vector<uint8_t> &headers = page.headers;
  headers[0] = 'B'; // Signature
  headers[1] = 'M';
  Put32(headers, 2, static_cast<uint32_t>(imageBytes + 54)); // FileSize
  Put16(headers, 6, 0);                                      // Reserved1
  Put16(headers, 8, 0);                                      // Reserved2
  Put32(headers, 10, 54);                                    // PixelOffset
  Put32(headers, 14, 40);                                    // InfoHeaderSize
  Put32(headers, 18, static_cast<uint32_t>(width));          // Width
  Put32(headers, 22, static_cast<uint32_t>(height));         // Height
  Put16(headers, 26, 1);                                     // Planes
  Put16(headers, 28, 24);                                    // BitsPerPixel
  Put32(headers, 30, 0);                                     // Compression
  Put32(headers, 34, static_cast<uint32_t>(imageBytes));     // ImageSize
  Put32(headers, 38, 0);                                     // XPelsPerMeter
  Put32(headers, 42, 0);                                     // YPelsPerMeter
  Put32(headers, 46, 0);                                     // ColorsUsed
  Put32(headers, 50, 0);                                     // ColorsImportant
  for (int y = 0; y < height; ++y) {
    // BMP rows run bottom up, so y = 0, the top, lands in the last stored row.
    uint8_t *row = page.rows.data() + rowBytes * static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const Bgr colour = pixel(x, y);
      row[3 * x] = colour.blue;
      row[3 * x + 1] = colour.green;
      row[3 * x + 2] = colour.red;
    }
  }
  return page;
}

int32_t ReadLittleEndian32(const uint8_t *at) {
  // Each byte is widened to unsigned first, since shifting a byte of 0x80 or more by 24 would
  // overflow a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                              static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

std::vector<TiffPage> ReadTiff(const std::string &path) {
  return ReadAll(TIFFOpen(path.c_str(), "r"));
}

std::vector<TiffPage> ReadTiffMemory(const uint8_t *data, size_t size) {
  // A local is enough here, because ReadAll closes the TIFF before this function returns.
  MemoryReader reader{data, size, 0};
  return ReadAll(TIFFClientOpen("memory", "r", &reader, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                MemUnmap));
}

// An empty result means that tiffinfo exited with 0 and wrote nothing to stderr; its normal output
// is discarded.
std::string TiffinfoComplaints(const std::string &path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execlp("tiffinfo", "tiffinfo", "-D", path.c_str(), static_cast<char *>(nullptr));
    // Reached only if tiffinfo could not be started. _exit skips the exit handlers and buffered
    // output inherited from the test process.
    _exit(127);
  }
  // While the parent held its own write end open, the read loop would never see end of file.
  close(pipeEnds[1]);
  std::string printed;
  char buffer[4096];
  ssize_t count;
  // Drained before waiting, as a child blocked on a full pipe would never exit.
  while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    printed.append(buffer, static_cast<size_t>(count));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    printed += "\ntiffinfo exit status " + std::to_string(status);
  return printed;
}

} // namespace qvtest
