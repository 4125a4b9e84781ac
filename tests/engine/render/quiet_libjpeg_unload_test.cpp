// The engine loaded and unloaded as the program does, in a process that keeps libpoppler (and the libtiff it
// uses) loaded: the patch of libpoppler's import of jpeg_std_error and libtiff's report handlers go with the
// engine, so neither library calls into code that is gone.
#include "engine_interface.h"
#include "library_loader.h"
#include "loaded_objects.h"
#include "render_test_support.h"

#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <goo/GooString.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// After <cstdio>: it uses FILE and size_t without declaring them.
#include <jpeglib.h>

namespace {

// How many bytes Poppler decodes from the image Im0 of the document's first page; -1 without one.
int decodedImageBytes(const std::string &path) {
  PDFDoc document(std::make_unique<GooString>(path));
  if (!document.isOk())
    return -1;
  Object images = document.getPage(1)->getResourceDict()->lookup("XObject");
  Object image = images.isDict() ? images.dictLookup("Im0") : Object();
  if (!image.isStream())
    return -1;
  Stream *stream = image.getStream();
  stream->reset();
  int bytes = 0;
  while (stream->getChar() != EOF)
    ++bytes;
  stream->close();
  return bytes;
}

TEST(QuietLibjpegUnload, PopplerHasItsOwnJpegStdErrorBackOnceTheEngineIsUnloaded) {
  const std::vector<void **> slots = qvtest::popplerImportSlots("jpeg_std_error");
  ASSERT_FALSE(slots.empty());
  void *const resolved = reinterpret_cast<void *>(&jpeg_std_error);
  const std::string pdf = qvtest::fixture("damaged-jpeg.pdf");
  // Twice: a fresh copy of the engine patches again, and undoes its own patch.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    {
      qv::LibraryHandle engine;
      ASSERT_TRUE(engine.open(QV_PROGRAM_DIR, "qvengine.dll")) << engine.error();
      const auto open = engine.resolveAs<QvEngineOpenFn>(qv::OrdinalEngineOpen);
      const auto close = engine.resolveAs<QvEngineCloseFn>(qv::OrdinalEngineClose);
      const intptr_t handle = open(pdf.c_str(), nullptr, nullptr, MakeCallerToken());
      ASSERT_GT(handle, 0);
      for (void **slot : slots)
        EXPECT_NE(*slot, resolved) << "patched by the engine's renderer";
      EXPECT_EQ(close(handle, MakeCallerToken()), qv::ResultDone);
    }
    ASSERT_FALSE(qvtest::isLoaded("libqvengine.so"));
    ASSERT_TRUE(qvtest::isLoaded("libpoppler.so"));
    for (void **slot : slots)
      EXPECT_EQ(*slot, resolved) << "restored at the unload";
  }

  globalParams = std::make_unique<GlobalParams>();
  const qvtest::TestFolder dir;
  qvtest::StderrCapture capture(dir.file("stderr.txt"));
  EXPECT_EQ(decodedImageBytes(pdf), 32 * 32 * 3);
  // Poppler's decoder is libjpeg's as it comes again, warning about the damaged data on stderr itself.
  // Poppler's own reports no longer go to the engine's callback, which is gone with it.
  error(errSyntaxError, -1, "a report after the engine");
  const std::string printed = capture.release();
  EXPECT_NE(printed.find("Corrupt JPEG data"), std::string::npos);
  EXPECT_NE(printed.find("a report after the engine"), std::string::npos);
  globalParams.reset();
}

int errorsSeen = 0;
int warningsSeen = 0;
void CountError(const char *, const char *, va_list) {
  ++errorsSeen;
}
void CountWarning(const char *, const char *, va_list) {
  ++warningsSeen;
}
void OtherHandler(const char *, const char *, va_list) {}

// libtiff hands out a handler only in exchange for another.
TIFFErrorHandler currentHandler(TIFFErrorHandler (*set)(TIFFErrorHandler)) {
  const TIFFErrorHandler current = set(nullptr);
  set(current);
  return current;
}

// libtiff's error and warning handlers, which the engine silences, are the process's own again after the
// unload, and libtiff's next reports reach them; handlers set while the engine was loaded stay.
TEST(LibtiffHandlersUnload, HandlersFoundAreBackOnceTheEngineIsUnloaded) {
  const TIFFErrorHandler startError = TIFFSetErrorHandler(CountError);
  const TIFFErrorHandler startWarning = TIFFSetWarningHandler(CountWarning);
  const std::string pdf = qvtest::fixture("pdflatex-4-pages.pdf");
  const qvtest::TestFolder dir;
  for (const bool setMeanwhile : {false, true}) {
    SCOPED_TRACE(setMeanwhile ? "other handlers set while the engine is loaded"
                              : "handlers left to the engine");
    const TIFFErrorHandler expected[2] = {setMeanwhile ? OtherHandler : CountError,
                                          setMeanwhile ? OtherHandler : CountWarning};
    {
      qv::LibraryHandle engine;
      ASSERT_TRUE(engine.open(QV_PROGRAM_DIR, "qvengine.dll")) << engine.error();
      const auto open = engine.resolveAs<QvEngineOpenFn>(qv::OrdinalEngineOpen);
      const auto setOption = engine.resolveAs<QvEngineSetOptionFn>(qv::OrdinalEngineSetOption);
      const auto convert = engine.resolveAs<QvEngineConvertPageFn>(qv::OrdinalEngineConvertPage);
      const auto close = engine.resolveAs<QvEngineCloseFn>(qv::OrdinalEngineClose);
      const intptr_t handle = open(pdf.c_str(), nullptr, nullptr, MakeCallerToken());
      ASSERT_GT(handle, 0);
      setOption(handle, qv::OptOutputFolder, dir.path().c_str(), 0, 0, MakeCallerToken());
      setOption(handle, qv::OptOutputKind, nullptr, 7, 0, MakeCallerToken());
      EXPECT_EQ(convert(handle, 1, "page", MakeCallerToken()), qv::ResultDone);
      EXPECT_TRUE(std::filesystem::exists(dir.file("page.tif")));
      EXPECT_EQ(close(handle, MakeCallerToken()), qv::ResultDone);
      EXPECT_NE(currentHandler(TIFFSetErrorHandler), CountError) << "silenced by the engine";
      EXPECT_NE(currentHandler(TIFFSetWarningHandler), CountWarning) << "silenced by the engine";
      if (setMeanwhile) {
        TIFFSetErrorHandler(OtherHandler);
        TIFFSetWarningHandler(OtherHandler);
      }
    }
    ASSERT_FALSE(qvtest::isLoaded("libqvengine.so"));
    ASSERT_TRUE(qvtest::isLoaded("libtiff.so"));
    // Checked before libtiff reports anything, which would call a handler that is gone.
    ASSERT_EQ(currentHandler(TIFFSetErrorHandler), expected[0]);
    ASSERT_EQ(currentHandler(TIFFSetWarningHandler), expected[1]);
    errorsSeen = warningsSeen = 0;
    EXPECT_EQ(TIFFOpen(dir.file("missing.tif").c_str(), "r"), nullptr);
    TIFFWarning("test", "a warning after the engine");
    EXPECT_EQ(errorsSeen, setMeanwhile ? 0 : 1);
    EXPECT_EQ(warningsSeen, setMeanwhile ? 0 : 1);
  }
  TIFFSetErrorHandler(startError);
  TIFFSetWarningHandler(startWarning);
}

} // namespace
