// The TIFF encoder: one page of a kit image as one TIFF directory, through libtiff over the kit's stream.
#include "cximage_tif.h"

#include "cxfile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kNoStripEstimate = 0xFFFFFFFF;

void SilentTiffHandler(const char *, const char *, va_list) {}

// libtiff's handlers are process-wide; they are set once, before the first encoder exists. libtiff stays
// loaded after the engine (libpoppler holds it), so the handlers found are put back when the engine is
// unloaded, or libtiff's next report would call code that is gone.
class LibtiffSilence {
public:
  void Begin() {
    std::call_once(once_, [this] {
      previousError_ = TIFFSetErrorHandler(SilentTiffHandler);
      previousWarning_ = TIFFSetWarningHandler(SilentTiffHandler);
      begun_ = true;
    });
  }
  ~LibtiffSilence() {
    if (!begun_)
      return;
    Restore(TIFFSetErrorHandler, previousError_);
    Restore(TIFFSetWarningHandler, previousWarning_);
  }

private:
  // A handler that someone else has set since is theirs and stays.
  static void Restore(TIFFErrorHandler (*set)(TIFFErrorHandler), TIFFErrorHandler previous) {
    const TIFFErrorHandler current = set(previous);
    if (current != SilentTiffHandler)
      set(current);
  }

  std::once_flag once_;
  bool begun_ = false;
  TIFFErrorHandler previousError_ = nullptr;
  TIFFErrorHandler previousWarning_ = nullptr;
};

LibtiffSilence libtiffSilence;

int Grey(const PaletteEntry &entry) {
  return (117 * entry.blue + 601 * entry.green + 306 * entry.red) >> 10;
}

struct Buffer {
  explicit Buffer(size_t size) : data(static_cast<uint8_t *>(_TIFFmalloc(static_cast<tmsize_t>(size)))) {}
  ~Buffer() { _TIFFfree(data); }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  uint8_t *data;
};

} // namespace

// What libtiff's procedures work on: the stream the handle was opened over. Writes can be refused, so that a
// handle closed after a failed page cannot add that page's directory to the file. The position and size are
// kept here as the handle moves them (the stream serves this handle alone while it is open): libtiff seeks to
// the end before every strip, and a seek on a stdio stream flushes its buffer, so a seek to where the stream
// already stands is not passed on.
struct CxImageTIF::StreamClient {
  CxFile *stream = nullptr;
  bool refuseWrites = false;
  int64_t startOffset = 0;
  int64_t position = 0;
  int64_t size = 0;
  // Where the last whole page ends: the stream's end when the handle was opened (before the header libtiff
  // writes into an empty file), then the end of each page whose directory reached the file. libtiff links a
  // new directory into the chain (the last directory's next offset, or the header's first) before it writes
  // the directory; linkOffset is where that happened inside the whole pages during this page (-1: nowhere).
  int64_t wholeEnd = 0;
  int64_t linkOffset = -1;
  size_t linkSize = 0;
  // Set when a failed page of a multi-page file could not be cut off: the file then takes no more pages.
  bool appending = false;
  bool damaged = false;

  void Attach(CxFile *over, bool append) {
    stream = over;
    refuseWrites = false;
    appending = append;
    damaged = false;
    startOffset = position = over->Tell();
    size = std::max<int64_t>(over->Size(), position);
    wholeEnd = size;
    linkOffset = -1;
  }
  void BeginPage() { linkOffset = -1; }
  void EndPage() {
    wholeEnd = size;
    linkOffset = -1;
  }
  // After a failed page: the file is cut back to its whole pages, so that nothing of that page takes room or
  // sits between the pages; a link to its directory is set back to 0, the end of the chain, which it held
  // before, or every page appended later would be out of a reader's reach. The stream is put back where the
  // file begins.
  bool CutToWholePages() {
    bool cut = stream->Truncate(wholeEnd);
    if (cut && linkOffset >= 0) {
      const uint8_t endOfChain[8] = {};
      cut = stream->Seek(linkOffset, SEEK_SET) && stream->Write(endOfChain, 1, linkSize) == linkSize &&
            stream->Flush();
    }
    linkOffset = -1;
    cut = stream->Seek(startOffset, SEEK_SET) && cut;
    damaged = appending && !cut;
    return cut;
  }

  static tmsize_t Read(thandle_t handle, void *buffer, tmsize_t count) {
    auto *client = static_cast<StreamClient *>(handle);
    // Nothing to read at the end: libtiff's header probe of a new file then leaves a write-only stream (the
    // single-file road opens "wb") without a read error on it.
    if (client->position >= client->size)
      return 0;
    const size_t read = client->stream->Read(buffer, 1, static_cast<size_t>(count));
    client->position += static_cast<int64_t>(read);
    return static_cast<tmsize_t>(read);
  }
  static tmsize_t Write(thandle_t handle, void *buffer, tmsize_t count) {
    auto *client = static_cast<StreamClient *>(handle);
    if (client->refuseWrites)
      return 0;
    const int64_t at = client->position;
    const size_t written = client->stream->Write(buffer, 1, static_cast<size_t>(count));
    if (at < client->wholeEnd && (written == 4 || written == 8)) {
      client->linkOffset = at;
      client->linkSize = written;
    }
    client->position += static_cast<int64_t>(written);
    client->size = std::max(client->size, client->position);
    return static_cast<tmsize_t>(written);
  }
  static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto *client = static_cast<StreamClient *>(handle);
    if (offset == 0xFFFFFFFF)
      return static_cast<toff_t>(-1);
    // Offsets from the current position or the end arrive as two's complement when negative.
    const auto relative = static_cast<int64_t>(offset);
    const int64_t target = whence == SEEK_SET   ? relative
                           : whence == SEEK_CUR ? client->position + relative
                                                : client->size + relative;
    if (target < 0)
      return static_cast<toff_t>(-1);
    if (target != client->position) {
      if (!client->stream->Seek(target, SEEK_SET))
        return static_cast<toff_t>(-1);
      client->position = target;
    }
    return whence == SEEK_SET ? offset : static_cast<toff_t>(target);
  }
  // Closing the handle never closes the stream: the stream belongs to whoever opened the file.
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t handle) {
    return static_cast<toff_t>(static_cast<StreamClient *>(handle)->size);
  }
  static int Map(thandle_t, void **, toff_t *) { return 0; }
  static void Unmap(thandle_t, void *, toff_t) {}
};

CxImageTIF::CxImageTIF() : CxImage(FormatTif), client(std::make_unique<StreamClient>()) {
  libtiffSilence.Begin();
}

CxImageTIF::~CxImageTIF() {
  CloseTiffHandle();
}

bool CxImageTIF::Encode(CxFile &stream, int format) {
  if (format != FormatTif)
    return CxImage::Encode(stream, format);
  return EncodeToStream(&stream, false);
}

void CxImageTIF::CloseTiffHandle() {
  if (tiffHandle != nullptr)
    TIFFClose(tiffHandle);
  tiffHandle = nullptr;
  pagesWritten = 0;
  client->damaged = false;
}

// After a failed page: the handle goes without writing anything more, and the file keeps only its whole
// pages, for the next page of a multi-page file to follow. libtiff keeps its own idea of the file's end and
// of its last directory, so the next page opens a handle of its own over what the file now holds.
void CxImageTIF::DiscardTiffHandle() {
  if (tiffHandle == nullptr)
    return;
  client->refuseWrites = true;
  TIFFClose(tiffHandle);
  client->refuseWrites = false;
  tiffHandle = nullptr;
  pagesWritten = 0;
  client->CutToWholePages();
}

bool CxImageTIF::Fail(const char *text) {
  SetLastError(text);
  DiscardTiffHandle();
  return false;
}

bool CxImageTIF::OpenTiffHandle(CxFile *stream, bool append) {
  if (append && client->damaged && client->stream == stream)
    return false;
  client->Attach(stream, append);
  tiffHandle = TIFFClientOpen("TIFF IMAGE", "a", client.get(), StreamClient::Read, StreamClient::Write,
                              StreamClient::Seek, StreamClient::Close, StreamClient::Size, StreamClient::Map,
                              StreamClient::Unmap);
  if (tiffHandle == nullptr) {
    // A header that did not fit leaves nothing of itself either.
    client->CutToWholePages();
    return false;
  }
  // A multi-page file that goes on after a failed page: its pages keep their numbers and the next one
  // follows.
  if (append && stream->Size() > client->startOffset)
    pagesWritten = static_cast<int32_t>(TIFFNumberOfDirectories(tiffHandle));
  return true;
}

bool CxImageTIF::EncodeToStream(CxFile *stream, bool append) {
  if (stream == nullptr)
    return Fail("null file handler");
  if (!IsValid())
    return Fail("null image!!!");
  if (tiffHandle == nullptr && !OpenTiffHandle(stream, append))
    return Fail("initialization fail");
  // A handle kept from an earlier call serves a multi-page file.
  const bool multiPage = append || pagesWritten != 0;
  pagesWritten += 1;
  client->BeginPage();
  if (!WriteTiffPage(tiffHandle, multiPage, pagesWritten, pagesWritten))
    return Fail("Error saving TIFF file");
  if (append) {
    // The page is whole once its directory has left the stream's buffer: a reader, or a program that dies,
    // sees every page written so far, and a directory the disk refused fails the page.
    if (TIFFWriteDirectory(tiffHandle) == 0 || !client->stream->Flush())
      return Fail("Error saving TIFF directory");
    client->EndPage();
    return true;
  }
  // The directory goes out here, as the close would write it, because the close cannot report a failure.
  if (TIFFFlush(tiffHandle) == 0)
    return Fail("Error saving TIFF directory");
  CloseTiffHandle();
  return true;
}

bool CxImageTIF::EncodeToMemory(std::vector<uint8_t> &buffer, int32_t &size) {
  if (!buffer.empty()) {
    SetLastError("the buffer must be empty");
    return false;
  }
  CxMemFile memory;
  if (!EncodeToStream(&memory, false))
    return false;
  buffer = memory.Detach();
  size = static_cast<int32_t>(buffer.size());
  return true;
}

namespace {

// The luma weights of red, green and blue, which the file also names as its YCbCr coefficients.
constexpr float kLumaWeights[3] = {0.299f, 0.587f, 0.114f};
// Y from 0 to 255, Cb and Cr from 0 to 255 around 128.
constexpr float kReferenceBlackWhite[6] = {0.0f, 255.0f, 128.0f, 255.0f, 128.0f, 255.0f};

// One row of blue-green-red pixels as red-green-blue. The rows never overlap, which lets the compiler turn
// the loop into vector shuffles; the baseline instruction set has no byte shuffle, so a second version for
// processors with AVX2 is chosen at load time (it halves the time of this pass over the page).
__attribute__((target_clones("avx2", "default"))) void SwapRedBlue(const uint8_t *__restrict from, uint8_t *__restrict to, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, from += 3, to += 3) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
  }
}

} // namespace

bool CxImageTIF::WriteTiffPage(TIFF *tiff, bool multiPage, int page, int pageCount) {
  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  const uint32_t effWidth = GetEffWidth();
  uint8_t *bits0 = GetBits();

  // Samples and bits; the engine's pages carry no alpha plane.
  const int bits = GetBpp();
  const int samples = bits == 24 ? 3 : 1;
  const int bitsPerSample = bits / samples;

  // Photometric interpretation.
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  const PaletteEntry *palette = GetPalette();
  const int paletteEntries = static_cast<int>(GetNumColors());
  if (bits == 1) {
    // Entry 0 must be the lighter one: WhiteIsZero then shows the page's two colours as white and black.
    if (palette != nullptr && Grey(palette[0]) - Grey(palette[1]) < 0) {
      const PaletteEntry darker = palette[0];
      const PaletteEntry lighter = palette[1];
      SetPaletteColor(0, lighter);
      SetPaletteColor(1, darker);
      const size_t size = GetSize();
      for (size_t i = 0; i < size; ++i)
        bits0[i] = static_cast<uint8_t>(~bits0[i]);
    }
    photometric = PHOTOMETRIC_MINISWHITE;
  } else if (bits == 4 || bits == 8) {
    photometric = PHOTOMETRIC_MINISBLACK;
    for (int i = 0; i < paletteEntries; ++i) {
      if (palette[i].red != i || palette[i].green != i || palette[i].blue != i) {
        photometric = PHOTOMETRIC_PALETTE;
        break;
      }
    }
  } else if (bits == 24) {
    photometric = PHOTOMETRIC_RGB;
  }

  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(GetXDPI()));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(GetYDPI()));
  if (multiPage) {
    char pageName[32];
    std::snprintf(pageName, sizeof pageName, "Page %d", page);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, pageCount);
    TIFFSetField(tiff, TIFFTAG_PAGENAME, pageName);
  } else {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
  }

  if (photometric == PHOTOMETRIC_PALETTE) {
    std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    for (int i = 0; i < std::min(paletteEntries, 256); ++i) {
      red[i] = static_cast<uint16_t>(palette[i].red * 65535 / 255);
      green[i] = static_cast<uint16_t>(palette[i].green * 65535 / 255);
      blue[i] = static_cast<uint16_t>(palette[i].blue * 65535 / 255);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }

  uint32_t value = GetCodecOption(FormatTif);
  if (value == 0) {
    if (bits == 1)
      value = COMPRESSION_CCITTFAX4;
    else if (bits == 4 || bits == 8)
      value = COMPRESSION_LZW;
    else if (bits == 24)
      value = JpegYCbCr;
    else
      value = COMPRESSION_NONE;
  }
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, value == JpegYCbCr ? COMPRESSION_JPEG : value);

  if (value == COMPRESSION_LZW) {
    if (bits >= 8)
      TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  } else if (value == COMPRESSION_JPEG) {
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, GetJpegQuality());
  } else if (value == JpegYCbCr && photometric == PHOTOMETRIC_RGB) {
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
    TIFFSetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, kReferenceBlackWhite);
    // Every block is one pixel: the writer's pages keep all their chroma.
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    TIFFSetField(tiff, TIFFTAG_YCBCRPOSITIONING, YCBCRPOSITION_CENTERED);
    TIFFSetField(tiff, TIFFTAG_YCBCRCOEFFICIENTS, kLumaWeights);
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, GetJpegQuality());
    photometric = PHOTOMETRIC_YCBCR;
  } else if (value == JpegYCbCr) {
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, GetJpegQuality());
  }

  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  const uint32_t rowsPerStrip = TIFFDefaultStripSize(tiff, kNoStripEstimate);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

  // Pixel data, top row first (the image keeps its bottom row first).
  if (bits == 24 && photometric == PHOTOMETRIC_YCBCR)
    return WriteYCbCrStrips(tiff, width, height, rowsPerStrip);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
    return true;

  Buffer row(effWidth);
  if (row.data == nullptr)
    return false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t *source = bits0 + static_cast<size_t>(effWidth) * (height - 1 - y);
    if (bits == 24) {
      SwapRedBlue(source, row.data, width);
    } else {
      std::memcpy(row.data, source, effWidth);
    }
    if (TIFFWriteScanline(tiff, row.data, y, 0) == -1)
      return false;
  }
  return true;
}

namespace {

// Each entry is a sample times its luma weight, so that a pixel's luma is three lookups.
struct LumaTables {
  float red[256];
  float green[256];
  float blue[256];
};

constexpr LumaTables MakeLumaTables() {
  LumaTables tables{};
  for (int i = 0; i < 256; ++i) {
    tables.red[i] = static_cast<float>(i) * kLumaWeights[0];
    tables.green[i] = static_cast<float>(i) * kLumaWeights[1];
    tables.blue[i] = static_cast<float>(i) * kLumaWeights[2];
  }
  return tables;
}

constexpr LumaTables kLumaTables = MakeLumaTables();
constexpr float kCbScale = 1.0f / (2.0f - 2.0f * kLumaWeights[2]);
constexpr float kCrScale = 1.0f / (2.0f - 2.0f * kLumaWeights[0]);

#define QV_AVX2 __attribute__((target("avx2"), always_inline)) inline
// Eight bytes of one channel, gathered from the two overlapping loads of eight pixels, as floats.
QV_AVX2 __m256 ChannelOfEight(__m128i low, __m128i high, __m128i lowMask, __m128i highMask) {
  const __m128i bytes = _mm_or_si128(_mm_shuffle_epi8(low, lowMask), _mm_shuffle_epi8(high, highMask));
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
}

// Truncation after adding 0.5, within 0..255, as eight bytes.
QV_AVX2 __m128i CodesOfEight(__m256 value) {
  const __m256i codes = _mm256_cvttps_epi32(
      _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(value, _mm256_set1_ps(0.5f)), _mm256_setzero_ps()),
                    _mm256_set1_ps(255.0f)));
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(codes), _mm256_extracti128_si256(codes, 1));
  return _mm_packus_epi16(words, words);
}

// Pixels eight at a time, as long as eight are left; returns how many were converted. The same
// single-precision operations in the same order as the table version (each table entry is the product
// computed here), so every code comes out the same.
__attribute__((target("avx2"))) uint32_t YCbCrRowAvx2(const uint8_t *pixel, uint8_t *output, uint32_t width) {
  // Where each pixel's blue, green and red bytes lie in the two loads.
  const __m128i blueLow = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i blueHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i greenLow = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i greenHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i redLow = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i redHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  // Y0 Cb0 Cr0 ... from a register of eight Y then eight Cb, and one of eight Cr.
  const __m128i firstFromLumaCb = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m128i firstFromCr = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i secondFromLumaCb = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i secondFromCr = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256 redWeight = _mm256_set1_ps(kLumaWeights[0]);
  const __m256 greenWeight = _mm256_set1_ps(kLumaWeights[1]);
  const __m256 blueWeight = _mm256_set1_ps(kLumaWeights[2]);
  const __m256 cb = _mm256_set1_ps(kCbScale);
  const __m256 cr = _mm256_set1_ps(kCrScale);
  const __m256 offset = _mm256_set1_ps(128.0f);
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8, pixel += 24, output += 24) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixel));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixel + 8));
    const __m256 red = ChannelOfEight(low, high, redLow, redHigh);
    const __m256 green = ChannelOfEight(low, high, greenLow, greenHigh);
    const __m256 blue = ChannelOfEight(low, high, blueLow, blueHigh);
    __m256 luma = _mm256_mul_ps(green, greenWeight);
    luma = _mm256_add_ps(luma, _mm256_mul_ps(blue, blueWeight));
    luma = _mm256_add_ps(luma, _mm256_mul_ps(red, redWeight));
    const __m256 cbValue = _mm256_add_ps(_mm256_mul_ps(cb, _mm256_sub_ps(blue, luma)), offset);
    const __m256 crValue = _mm256_add_ps(_mm256_mul_ps(cr, _mm256_sub_ps(red, luma)), offset);
    const __m128i lumaCb = _mm_unpacklo_epi64(CodesOfEight(luma), CodesOfEight(cbValue));
    const __m128i crBytes = CodesOfEight(crValue);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(output),
                     _mm_or_si128(_mm_shuffle_epi8(lumaCb, firstFromLumaCb), _mm_shuffle_epi8(crBytes, firstFromCr)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(output + 16),
                     _mm_or_si128(_mm_shuffle_epi8(lumaCb, secondFromLumaCb), _mm_shuffle_epi8(crBytes, secondFromCr)));
  }
  return x;
}

#undef QV_AVX2

// Truncation after adding 0.5, capped at 255.
inline uint8_t RoundedCode(float value) {
  const float code = value + 0.5f;
  return code >= 255.0f ? 255 : static_cast<uint8_t>(code > 0.0f ? static_cast<unsigned>(code) : 0u);
}

// Chosen once, when the library loads.
const CxImageTIF::YCbCrPath kProcessorPath =
    __builtin_cpu_supports("avx2") ? CxImageTIF::YCbCrPath::Avx2 : CxImageTIF::YCbCrPath::Scalar;

} // namespace

void CxImageTIF::ConvertYCbCrRow(const uint8_t *pixel, uint8_t *output, uint32_t width, YCbCrPath path) {
  const uint32_t done = path == YCbCrPath::Avx2 ? YCbCrRowAvx2(pixel, output, width) : 0;
  pixel += 3 * static_cast<size_t>(done);
  output += 3 * static_cast<size_t>(done);
  for (uint32_t x = done; x < width; ++x, pixel += 3, output += 3) {
    const uint8_t blue = pixel[0];
    const uint8_t red = pixel[2];
    float luma = kLumaTables.green[pixel[1]];
    luma += kLumaTables.blue[blue];
    luma += kLumaTables.red[red];
    output[0] = RoundedCode(luma);
    output[1] = RoundedCode(kCbScale * (static_cast<float>(blue) - luma) + 128.0f);
    output[2] = RoundedCode(kCrScale * (static_cast<float>(red) - luma) + 128.0f);
  }
}

// The image keeps its bottom row first: each strip's rows are converted from the top-most one not yet written
// towards the start of the buffer.
bool CxImageTIF::WriteYCbCrStrips(TIFF *tiff, uint32_t width, uint32_t height, uint32_t rowsPerStrip) {
  const uint32_t rows = std::min(rowsPerStrip, height);
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  Buffer ycbcr(rowBytes * rows);
  if (ycbcr.data == nullptr)
    return false;

  const uint8_t *bits0 = GetBits();
  const size_t stride = GetEffWidth();
  uint32_t remaining = height;
  for (uint32_t strip = 0; remaining > 0; ++strip) {
    const uint32_t k = std::min(remaining, rows);
    for (uint32_t row = 0; row < k; ++row)
      ConvertYCbCrRow(bits0 + stride * (remaining - 1 - row), ycbcr.data + rowBytes * row, width,
                      kProcessorPath);
    const tmsize_t written =
        TIFFWriteEncodedStrip(tiff, strip, ycbcr.data, static_cast<tmsize_t>(rowBytes * k));
    if (written == 0 || written == -1)
      return false;
    remaining -= k;
  }
  return true;
}
