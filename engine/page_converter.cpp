/*
 * Turns the pages of one PDF into image files: the setters store options, Open hands the document
 * to the renderer, and the convert calls render a page and pass its image to a writer. Run walks
 * the pages through ConvertPage, which like ConvertPageNamed ends in ConvertOne, where range,
 * name, rendering, writing and the stop question are handled in that order. Options are read again
 * for each page, so a change between two calls applies from the next page on. Pages of a
 * multi-page TIFF share documentWriter; other pages get a writer of their own.
 */
#include "page_converter.h"

#include "page_image_writer.h"
#include "path_helpers.h"
#include "pdf_page_renderer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace qv {

namespace {

constexpr int32_t kCancelStop = 2;

// CreateAllFolders makes only the levels that stand before a slash, so without the closing "/" the
// last folder would not be created.
std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

// The "%s%05d.%s" name of engine-made files, without any length limit.
std::string NumberedName(const std::string &base, int32_t page, const char *ext) {
  // An int32_t needs at most 11 characters and the end mark, so 16 is enough. Five digits is a
  // minimum width: page 7 gives "00007", page 123456 keeps its six digits.
  char number[16];
  std::snprintf(number, sizeof number, "%05d", page);
  return base + number + "." + ext;
}

// The "%s.%s" name.
std::string NamedFile(const std::string &name, const char *ext) {
  return name + "." + ext;
}

// Files land only inside the output folder: the part of the name a caller chose may not climb out of it or
// lead into a folder below it, and the whole name has to fit the file system.
bool NameStaysInFolder(const std::string &chosen, const std::string &fileName, const std::string &folder) {
  if (chosen == "." || chosen == ".." || chosen.find('/') != std::string::npos)
    return false;
  return fileName.size() <= FileNameLimit(folder);
}

} // namespace

PageConverter::PageConverter()
    : renderer(std::make_unique<PdfPageRenderer>()), documentWriter(std::make_unique<PageImageWriter>()) {}

PageConverter::~PageConverter() {
  renderer.reset();
  // Closing the document's writer finishes a multi-page file that pages were appended to.
  documentWriter->Close();
  documentWriter.reset();
}

int32_t PageConverter::Open(const char *path, const char *ownerPassword, const char *userPassword) {
  if (!path)
    return ResultFileMissing;
  const std::string full = FullPath(path);
  if (!FileExists(full.c_str()))
    return ResultFileMissing;

  const std::filesystem::path split(full);
  // Fills only what is still empty, so a folder or name set before the open wins. "/docs/a.b.pdf"
  // gives the folder "/docs/" and the base name "a.b".
  if (outputFolder.empty())
    outputFolder = WithTrailingSlash(split.parent_path().string());
  if (baseName.empty())
    baseName = split.stem().string();

  const int opened = renderer->open(full.c_str(), ownerPassword, userPassword);
  if (opened > 0)
    return ResultDone;
  if (opened == -1)
    return ResultDocumentRefused;
  if (opened == -2)
    return ResultPasswordRefused;
  return ResultOtherFailure;
}

void PageConverter::SetOutputFolder(const char *folder) {
  if (!folder || !*folder)
    return;
  // Made absolute at this moment, so a later change of the working directory does not move the
  // output.
  outputFolder = WithTrailingSlash(FullPath(folder));
}

void PageConverter::SetBaseName(const char *name) {
  if (!name || !*name)
    return;
  baseName = name;
}

void PageConverter::SetZoom(int32_t percent) {
  zoom = std::clamp(percent, 10, 200);
}

void PageConverter::SetOutputKind(int32_t kind) {
  outputKind = (kind >= 2 && kind <= 8) ? kind : PageImageWriter::kKindBmp;
}

void PageConverter::SetBitsPerPixel(int32_t bits) {
  bitsPerPixel = bits;
}

void PageConverter::SetDpiX(int32_t dpi) {
  dpiX = std::clamp(dpi, 72, 500);
}

void PageConverter::SetDpiY(int32_t dpi) {
  dpiY = std::clamp(dpi, 72, 500);
}

void PageConverter::SetJpegQuality(int32_t value) {
  jpegQuality = value;
}

void PageConverter::SetCompression(int32_t index) {
  compression = index;
}

void PageConverter::SetMultiPage(bool on) {
  multiPage = on;
}

void PageConverter::SetGrayscale(bool on) {
  grayscale = on;
}

void PageConverter::SetRotation(int32_t degrees) {
  rotation = degrees;
}

void PageConverter::SetWidth(int32_t pixels) {
  // Zero and negative values leave the earlier width in place; a width takes effect only once a
  // height is set too.
  if (pixels > 0)
    customWidth = pixels;
}

void PageConverter::SetHeight(int32_t pixels) {
  if (pixels > 0)
    customHeight = pixels;
}

void PageConverter::SetProgressCallback(QvProgressCallback callback, int32_t userValue) {
  // A null callback changes nothing, so the earlier callback keeps the user value it was
  // registered with.
  if (!callback)
    return;
  progressCallback = callback;
  progressUserValue = userValue;
}

void PageConverter::SetCancelNotify(QvCancelNotify notify) {
  if (notify)
    cancelNotify = notify;
}

void PageConverter::SetCancelQuery(QvCancelQuery query) {
  if (query)
    cancelQuery = query;
}

int32_t PageConverter::GetPageCount() const {
  return renderer->getPageCount();
}

int32_t PageConverter::CloseDocument() {
  // Only the renderer is closed here; documentWriter is closed in the destructor.
  renderer->close();
  return ResultDone;
}

bool PageConverter::WritesMultiPageFile() const {
  return outputKind == PageImageWriter::kKindTif && multiPage;
}

int32_t PageConverter::ConvertPage(int32_t page) {
  return ConvertOne(page, baseName, NumberedName(baseName, page, ExtensionOfKind(outputKind)));
}

int32_t PageConverter::ConvertPageNamed(int32_t page, const char *name) {
  // A null name prints as "(null)", as the C library does.
  const std::string chosen = name ? name : "(null)";
  return ConvertOne(page, chosen, NamedFile(chosen, ExtensionOfKind(outputKind)));
}

int32_t PageConverter::ConvertOne(int32_t page, const std::string &chosenName, const std::string &ownFileName) {
  // Returns before the stop question, so the cancel callbacks are not called for such a page.
  if (page < 1 || page > GetPageCount())
    return ResultPageOutOfRange;

  const bool toDocumentFile = WritesMultiPageFile();
  // In a multi-page file the caller's name plays no part: with the base name "doc", each page goes
  // to "doc.tif", and it is the base name that gets checked.
  const std::string &chosen = toDocumentFile ? baseName : chosenName;
  const std::string fileName = toDocumentFile ? NamedFile(baseName, ExtensionOfKind(outputKind)) : ownFileName;
  bool written = false;
  if (NameStaysInFolder(chosen, fileName, outputFolder)) {
    renderer->setParam(1, zoom, 0);
    renderer->setParam(2, dpiX, dpiY);
    // A refused page (a crop box without area) leaves the previous page's image in the renderer; writing it
    // under this page's name would put a wrong page on disk, so nothing is written for it.
    written = renderer->renderPage(page) && WriteRenderedPage(outputFolder + fileName, toDocumentFile);
  }
  // Asked after the page was tried, whether or not it was written. A stop outranks the page's own
  // result, and a file already written stays.
  const int32_t stopped = AskToStop();
  if (stopped != ResultDone)
    return stopped;
  return written ? ResultDone : ResultPageNotWritten;
}

bool PageConverter::WriteRenderedPage(const std::string &path, bool toDocumentFile) {
  const PdfPageRenderer::PageImage image = renderer->pageImage();
  if (!image.rows)
    return false;

  if (!FolderExists(outputFolder.c_str()))
    CreateAllFolders(outputFolder.c_str());

  // Owns the writer of a single-page file; writer itself only points to this one or to
  // documentWriter, which has to outlive the page because its open file takes the next one.
  std::unique_ptr<PageImageWriter> pageWriter;
  PageImageWriter *writer = documentWriter.get();
  if (!toDocumentFile) {
    pageWriter = std::make_unique<PageImageWriter>();
    writer = pageWriter.get();
  }

  // The headers and rows are the renderer's memory, so Write has to be done with them before the
  // next page is rendered.
  writer->Setup(renderer->bitmapWidth(), renderer->bitmapHeight(), bitsPerPixel, grayscale, outputKind,
                path.c_str(), image.headers, image.rows, image.rowsSize, multiPage, dpiX, dpiY);
  writer->SetCompression(compression);
  writer->SetQuality(jpegQuality);
  writer->SetRotation(rotation);
  if (customWidth > 0 && customHeight > 0)
    writer->SetSize(customWidth, customHeight);
  const bool written = writer->Write(path.c_str());
  if (pageWriter)
    pageWriter->Close();
  return written;
}

int32_t PageConverter::AskToStop() {
  // Without both callbacks the query is not even called. The notification goes out before the
  // result is returned.
  if (cancelQuery && cancelNotify && cancelQuery() == kCancelStop) {
    cancelNotify(0);
    return ResultStopped;
  }
  return ResultDone;
}

int32_t PageConverter::Run() {
  renderer->setParam(1, zoom, 0);
  renderer->setParam(2, dpiX, dpiY);
  const int32_t pages = GetPageCount();
  bool pageNotWritten = false;
  for (int32_t page = 1; page <= pages; ++page) {
    const int32_t result = ConvertPage(page);
    // One page that could not be written does not cost the others.
    if (result == ResultPageNotWritten)
      pageNotWritten = true;
    else if (result != ResultDone)
      return result;
    const double share = static_cast<double>(page) / static_cast<double>(pages);
    // The fraction is cut off, not rounded: page 2 of 3 reports 66, and the last page reports 100.
    const int32_t percent = static_cast<int32_t>(share * 100.0);
    if (progressCallback)
      progressCallback(progressUserValue, percent);
  }
  return pageNotWritten ? ResultPageNotWritten : ResultDone;
}

} // namespace qv
