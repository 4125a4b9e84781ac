// Turns one rendered page (the renderer's in-memory BMP page image: headers and rows) into an output file of
// one of the eight output kinds, reducing colours, rotating, resizing and setting the resolution on the way.
// One writer normally serves one page; the writer of a multi-page TIFF serves every page of its document and
// keeps the file open until Close.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "file_replacement.h"

class CxFile;
class CxImage;
class CxImageTIF;

class PageImageWriter {
public:
  // Output kinds as the converter numbers them.
  static constexpr int kKindBmp = 1;
  static constexpr int kKindEmf = 2;
  static constexpr int kKindWmf = 3;
  static constexpr int kKindJpg = 4;
  static constexpr int kKindPng = 5;
  static constexpr int kKindGif = 6;
  static constexpr int kKindTif = 7;
  static constexpr int kKindPcx = 8;

  PageImageWriter();
  ~PageImageWriter();
  PageImageWriter(const PageImageWriter &) = delete;
  PageImageWriter &operator=(const PageImageWriter &) = delete;

  // Always 1. The flags are on for any non-zero value. headers (54 bytes of BMP file and information header)
  // and rows (rowsSize bytes) are the renderer's page image: the headers are written in place (resolution
  // fields), the rows read until the page has been written. Every page, however large, is read from those
  // rows: a copy would hold the page twice.
  int Setup(int width, int height, int depth, int grayscale, int kind, const char *path, uint8_t *headers,
            uint8_t *rows, int rowsSize, int multiPage, int dpiX, int dpiY);
  void SetCompression(int index);
  void SetQuality(int quality);
  void SetRotation(int degrees);
  void SetSize(int width, int height);
  void SetDpiX(int dpi);
  void SetDpiY(int dpi);

  // True when the page was written whole: its own file, or its page of the multi-page file. A file of its
  // own that was begun and not finished is removed; the kit image's last-error text says why.
  bool Write(const char *path);
  // Finishes a multi-page TIFF (never put in place when no page reached it) and destroys the TIFF image.
  void Close();

  // Entries of a depth's palette: 2, 16, 256, or 0 for any other depth.
  static int PaletteEntries(int depth);

  // The writer's state; public so that the converter's tests and the per-kind writers' tests can see what
  // set-up and the setters left.
  // The page image's information header and rows; null when the page image is not read.
  uint8_t *infoHeader = nullptr;
  uint8_t *pageRows = nullptr;
  // Kept whole: a path cut to a fixed width would name another file.
  std::string outputPath;
  int32_t kind = kKindBmp;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pageDepth = 24;
  int32_t dpiX = 120;
  int32_t dpiY = 120;
  int32_t quality = 75;
  int32_t rotation = 0;
  int32_t compression = 0;
  bool grayscale = false;
  bool multiPage = false;
  int32_t customWidth = 0;
  int32_t customHeight = 0;
  int32_t headerSize = 40;
  int32_t imageSize = 0;
  int32_t stride = 0;
  int32_t targetDepth = 0;

private:
  struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };

  // Declared in this order so that destruction closes the encoder's handle before its stream and file.
  std::unique_ptr<std::FILE, FileCloser> multiPageFile;
  std::unique_ptr<CxFile> multiPageStream;
  std::unique_ptr<CxImageTIF> tiffImage;
  // The multi-page file is made beside its path and put in place with its first whole page.
  qv::FileReplacement multiPageTarget;

  void AttachPageImage(uint8_t *headers, uint8_t *rows, int rowsSize);
  void WriteResolutionField(int offset, int dpi);
  void DetachPageImage();
  void OpenMultiPageFile(const char *path);
  void CloseMultiPageFile();

  // Steps the per-kind writers share (each kind's writer lives in its own source file).
  // False (image empty) when the page could not be loaded.
  bool LoadPage(CxImage &image);
  // LoadPage followed by the reduction to 1 bit in one pass over the page image, without the kit's 24-bit
  // copy of the page; false when the page could not be loaded or reduced.
  bool LoadPageInOneBit(CxImage &image);
  void ReduceColors(CxImage &image);
  // The palette and bit-depth steps of ReduceColors, without the grey conversion.
  void DecreaseToTargetDepth(CxImage &image);
  // False when the turned or resized canvas cannot be made: the page is then not written at all.
  bool ApplyRotation(CxImage &image);
  void ApplyResolution(CxImage &image);
  bool ApplyCustomSize(CxImage &image);

  // One writer per output kind; each is true when the page was written whole.
  bool WriteBmp(const char *path);
  bool WriteEmf(const char *path);
  bool WriteWmf(const char *path);
  bool WriteJpg(const char *path);
  bool WritePng(const char *path);
  bool WriteGif(const char *path);
  bool WriteTif(const char *path);
  bool WritePcx(const char *path);
  // The four raster kinds: BMP, PNG, GIF and PCX, by the kit's format number.
  bool WriteRaster(const char *path, int format);
  // EMF (enhanced) and WMF.
  bool WriteMetafile(bool enhanced);
};
