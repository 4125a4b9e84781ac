// The kit's TIFF image: a kit image that carries the TIFF encoder and keeps its libtiff handle from page to
// page, so that one object can write every page of a multi-page file. The encoder is built with the page
// output (engine/output/tiff_encoder.cpp), which is where libtiff is linked.
#pragma once

#include "cximage.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct tiff TIFF;

// Private compression value: JPEG compression (TIFF value 7) with colour pages converted to YCbCr here.
inline constexpr uint32_t JpegYCbCr = 19999;

class CxImageTIF : public CxImage {
public:
  CxImageTIF();
  ~CxImageTIF() override;
  CxImageTIF(const CxImageTIF &) = delete;
  CxImageTIF &operator=(const CxImageTIF &) = delete;

  // The kit's save in TIFF format lands here: one complete single-image file.
  bool Encode(CxFile &stream, int format) override;

  // One page through the stream; append keeps the handle open for the next page of a multi-page file. True
  // once the page's directory has left the stream's buffer; a page that fails is cut off the stream again.
  bool EncodeToStream(CxFile *stream, bool append);
  // A complete single-image file in buffer, which must be empty on entry; size is its length.
  bool EncodeToMemory(std::vector<uint8_t> &buffer, int32_t &size);
  // Ends a multi-page file: closes a kept handle; every page already has its directory.
  void CloseTiffHandle();

  bool HasTiffHandle() const { return tiffHandle != nullptr; }

  // The two ways a row of pixels becomes YCbCr, which give the same codes: eight pixels at a time with AVX2,
  // or one at a time. The encoder takes Avx2 where the processor has it.
  enum class YCbCrPath { Scalar, Avx2 };
  // One row of blue-green-red pixels as Y, Cb and Cr by the path given (Avx2 only where the processor has
  // it); public so that either path can be checked, whichever one the encoder takes.
  static void ConvertYCbCrRow(const uint8_t *pixel, uint8_t *output, uint32_t width, YCbCrPath path);

private:
  struct StreamClient;

  bool Fail(const char *text);
  bool OpenTiffHandle(CxFile *stream, bool append);
  void DiscardTiffHandle();

  bool WriteTiffPage(TIFF *tiff, bool multiPage, int page, int pageCount);
  bool WriteYCbCrStrips(TIFF *tiff, uint32_t width, uint32_t height, uint32_t rowsPerStrip);

  TIFF *tiffHandle = nullptr;
  // Pages encoded through the kept handle, or found in the file it was opened over.
  int32_t pagesWritten = 0;
  std::unique_ptr<StreamClient> client;
};
