// The engine's object for one open PDF document: its options, its renderer and, for a multi-page TIFF, the
// one writer that every page of the document is appended through. The engine handle is its address.
#pragma once

#include "engine_interface.h"

#include <cstdint>
#include <memory>
#include <string>

class PageImageWriter;

namespace qv {

class PdfPageRenderer;

class PageConverter {
public:
  PageConverter();
  ~PageConverter();
  PageConverter(const PageConverter &) = delete;
  PageConverter &operator=(const PageConverter &) = delete;

  // 1 opened; -2 no path or no readable file; -3 refused by the PDF library; -4 encrypted, neither password
  // accepted; -99 any other renderer result.
  int32_t Open(const char *path, const char *ownerPassword, const char *userPassword);

  // One setter per option code; each writes its field and does nothing else.
  void SetOutputFolder(const char *folder);
  void SetBaseName(const char *name);
  void SetZoom(int32_t percent);
  void SetOutputKind(int32_t kind);
  void SetBitsPerPixel(int32_t bits);
  void SetDpiX(int32_t dpi);
  void SetDpiY(int32_t dpi);
  void SetJpegQuality(int32_t value);
  void SetCompression(int32_t index);
  void SetMultiPage(bool on);
  void SetGrayscale(bool on);
  void SetWidth(int32_t pixels);
  void SetHeight(int32_t pixels);
  void SetRotation(int32_t degrees);
  void SetProgressCallback(QvProgressCallback callback, int32_t userValue);
  void SetCancelNotify(QvCancelNotify notify);
  void SetCancelQuery(QvCancelQuery query);

  // Every page with engine-made names: 1; -6 at once when stopped; otherwise -7 at the end when a page
  // was not written (the pages after it are still converted).
  int32_t Run();
  // One page, named base name + five-digit page number: 1, -5, -6 (stopped, also when the page was not
  // written) or -7 (its file, or its page of the multi-page file, not written whole).
  int32_t ConvertPage(int32_t page);
  // One page, named by the caller (null is written "(null)"): as ConvertPage. A name holding "/", a name
  // "." or "..", or one that makes a file name beyond the file system's limit writes nothing: -7.
  int32_t ConvertPageNamed(int32_t page, const char *name);
  int32_t GetPageCount() const;
  int32_t CloseDocument();

private:
  // chosenName: the part of ownFileName the caller (or the base name option) gave.
  int32_t ConvertOne(int32_t page, const std::string &chosenName, const std::string &ownFileName);
  bool WriteRenderedPage(const std::string &path, bool toDocumentFile);
  bool WritesMultiPageFile() const;
  int32_t AskToStop();

  std::string baseName;
  std::string outputFolder; // ends with "/" once set
  int32_t zoom = 100;
  int32_t outputKind = 4;
  int32_t rotation = 0;
  int32_t jpegQuality = 75;
  int32_t dpiX = 120;
  int32_t dpiY = 120;
  int32_t bitsPerPixel = 24;
  bool grayscale = false;
  int32_t compression = 0;
  bool multiPage = false;
  int32_t progressUserValue = -1;
  int32_t customWidth = 0;
  int32_t customHeight = 0;
  std::unique_ptr<PdfPageRenderer> renderer;
  std::unique_ptr<PageImageWriter> documentWriter;
  QvProgressCallback progressCallback = nullptr;
  QvCancelQuery cancelQuery = nullptr;
  QvCancelNotify cancelNotify = nullptr;
};

} // namespace qv
