// The engine loaded and unloaded as the program does, in a process that keeps libpoppler loaded: the patch
// of libpoppler's import of jpeg_std_error goes with the engine, so Poppler does not call into code that is
// gone.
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

#include <cstddef>
#include <cstdio>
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
  const qvtest::TempDir dir;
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

} // namespace
