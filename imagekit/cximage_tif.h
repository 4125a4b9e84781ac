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

  // One page through the stream; append keeps the handle open for the next page of a multi-page file.
  bool EncodeToStream(CxFile *stream, bool append);
  // A complete single-image file in buffer, which must be empty on entry; size is its length.
  bool EncodeToMemory(std::vector<uint8_t> &buffer, int32_t &size);
  // Ends a multi-page file: closes a kept handle; every page already has its directory.
  void CloseTiffHandle();

  bool HasTiffHandle() const { return tiffHandle != nullptr; }
  bool MultiPageMode() const { return multiPageMode; }
  int32_t PagesWritten() const { return pagesWritten; }

private:
  struct StreamClient;

  bool Fail(const char *text);
  bool OpenTiffHandle(CxFile *stream, bool append);
  void DiscardTiffHandle();

  bool WriteTiffPage(TIFF *tiff, bool multiPage, int page, int pageCount);
  void SetupYCbCrTables();
  bool WriteYCbCrStrips(TIFF *tiff, uint32_t width, uint32_t height, uint32_t rowsPerStrip);
  // One row of blue-green-red pixels as Y, Cb and Cr.
  void ConvertYCbCrRow(const uint8_t *pixel, uint8_t *output, uint32_t width) const;

  TIFF *tiffHandle = nullptr;
  bool multiPageMode = false;
  int32_t pagesWritten = 0;
  std::unique_ptr<StreamClient> client;

  // YCbCr set-up, filled before every YCbCr page.
  float referenceBlackWhite[6] = {};
  float ycbcrCoefficients[3] = {};
  float lumaWeights[3] = {};
  float redLumaTable[256] = {};
  float greenLumaTable[256] = {};
  float blueLumaTable[256] = {};
  float cbScale = 0;
  float crScale = 0;
};
