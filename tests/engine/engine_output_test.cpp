// Output files of the engine: their names, folders, the multi-page file and the whole-document run.
#include "engine_test_support.h"

#include <chrono>
#include <filesystem>
#include <future>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class EngineOutput : public EngineTest {
protected:
  // A TIFF converter with default settings otherwise.
  intptr_t OpenTiff(const std::string &pdf) {
    const intptr_t handle = OpenOrFail(pdf);
    EXPECT_EQ(SetOption(handle, qv::OptOutputKind, 7), qv::ResultDone);
    return handle;
  }
  int32_t Convert(intptr_t handle, int32_t page, const char *name) {
    return engine().convertPage(handle, page, name, MakeCallerToken());
  }
};

// Callbacks are plain C functions; they record into these.
std::vector<int32_t> progressSeen;
std::vector<int32_t> progressUsers;
int cancelQueries = 0;
int cancelNotices = 0;
int stopAfterQuery = 0; // the query that answers 2; 0 never
int32_t cancelAnswer = 0;

extern "C" void RecordProgress(int32_t user, int32_t percent) {
  progressUsers.push_back(user);
  progressSeen.push_back(percent);
}
extern "C" int32_t AnswerCancel() {
  ++cancelQueries;
  return cancelQueries == stopAfterQuery ? 2 : cancelAnswer;
}
extern "C" void NoteCancel(int32_t value) {
  EXPECT_EQ(value, 0);
  ++cancelNotices;
}

void ResetCallbacks() {
  progressSeen.clear();
  progressUsers.clear();
  cancelQueries = cancelNotices = stopAfterQuery = 0;
  cancelAnswer = 0;
}

TEST_F(EngineOutput, RunNamesPagesAfterTheDocumentInItsFolder) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 7));
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"report.pdf", "report00001.tif", "report00002.tif",
                                                     "report00003.tif", "report00004.tif", "report00005.tif",
                                                     "report00006.tif", "report00007.tif"}));
  const TiffFacts page7 = ReadTiff(dir_ + "report00007.tif");
  EXPECT_EQ(page7.pages, 1);
  // 72 points at the default 120 dpi and zoom 100, 24 bits, uncompressed.
  EXPECT_EQ(page7.width, 120u);
  EXPECT_EQ(page7.height, 120u);
  EXPECT_FLOAT_EQ(page7.xResolution, 120);
  EXPECT_FLOAT_EQ(page7.yResolution, 120);
  EXPECT_EQ(page7.bitsPerSample, 8);
  EXPECT_EQ(page7.samplesPerPixel, 3);
  EXPECT_EQ(page7.compression, 1);
}

TEST_F(EngineOutput, RelativeDocumentPathIsTakenFromTheCurrentFolder) {
  MakePdf("report.pdf", 1);
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const intptr_t handle = OpenTiff("./report.pdf");
  fs::current_path(before);
  // The default folder is the document's own, not the current folder at the time of writing.
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"report.pdf", "report00001.tif"}));
}

TEST_F(EngineOutput, PageNumbersPastFiveDigitsAreWrittenWhole) {
  // Every page but the last has a crop box without area and is not written, so the run stays short.
  std::vector<TestPage> pages(123456);
  for (TestPage &page : pages)
    page.cropBox = "10 10 10 60";
  pages.back().cropBox.clear();
  pages.back().content = "0 g 0 0 36 36 re f";
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", pages));
  EXPECT_EQ(engine().getPageCount(handle, MakeCallerToken()), 123456);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultPageNotWritten);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"report.pdf", "report123456.tif"}));
}

TEST_F(EngineOutput, PageWhoseRenderIsRefusedWritesNoFile) {
  std::vector<TestPage> pages(4);
  pages[1].cropBox = "10 10 10 60";
  pages[2].cropBox = "20 20 60 20";
  for (TestPage &page : pages)
    page.content = "0.5 g 0 0 36 36 re f";
  const intptr_t handle = OpenTiff(MakePdf("doc.pdf", pages));
  // Also before any page was rendered, when the renderer holds no page image at all.
  EXPECT_EQ(Convert(handle, 2, "early"), qv::ResultPageNotWritten);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultPageNotWritten);
  EXPECT_EQ(Convert(handle, 3, "late"), qv::ResultPageNotWritten);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"doc.pdf", "doc00001.tif", "doc00004.tif"}));
}

TEST_F(EngineOutput, RefusedPageMakesNoFolderButStillAsksToStop) {
  ResetCallbacks();
  std::vector<TestPage> pages(1);
  pages[0].cropBox = "10 10 10 60";
  const intptr_t handle = OpenTiff(MakePdf("doc.pdf", pages));
  const std::string out = dir_ + "out/";
  EXPECT_EQ(SetText(handle, qv::OptOutputFolder, out.c_str()), qv::ResultDone);
  SetOption(handle, qv::OptCancelQuery, reinterpret_cast<intptr_t>(&AnswerCancel));
  SetOption(handle, qv::OptCancelNotify, reinterpret_cast<intptr_t>(&NoteCancel));
  stopAfterQuery = 1;
  EXPECT_EQ(Convert(handle, 1, "page"), qv::ResultStopped);
  EXPECT_EQ(cancelQueries, 1);
  EXPECT_EQ(cancelNotices, 1);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(EngineOutput, ConvertPageUsesTheCallersName) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 2));
  const struct {
    const char *name;
    const char *file;
  } cases[] = {
      {"chosen", "chosen.tif"},
      {"", ".tif"},            // only the dot and the extension
      {nullptr, "(null).tif"}, // printed as the C library prints a null text
      {"two.parts", "two.parts.tif"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Convert(handle, 2, c.name), qv::ResultDone);
    EXPECT_TRUE(fs::is_regular_file(dir_ + c.file));
    EXPECT_EQ(ReadTiff(dir_ + c.file).pages, 1);
  }
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_).size(), std::size(cases) + 1);
}

TEST_F(EngineOutput, FolderAndBaseNameOptionsReplaceTheDocumentsOwn) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 2));
  const std::string out = dir_ + "out"; // without the final "/": the engine adds it
  fs::create_directory(out);
  EXPECT_EQ(SetText(handle, qv::OptOutputFolder, out.c_str()), qv::ResultDone);
  EXPECT_EQ(SetText(handle, qv::OptBaseName, "scan"), qv::ResultDone);
  // Null and empty texts change nothing.
  for (int32_t code : {qv::OptOutputFolder, qv::OptBaseName}) {
    EXPECT_EQ(SetText(handle, code, nullptr), qv::ResultDone);
    EXPECT_EQ(SetText(handle, code, ""), qv::ResultDone);
  }
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(Convert(handle, 1, "named"), qv::ResultDone);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"named.tif", "scan00001.tif", "scan00002.tif"}));
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"report.pdf"});
}

TEST_F(EngineOutput, RelativeOutputFolderIsTakenFromTheCurrentFolder) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 1));
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(SetText(handle, qv::OptOutputFolder, "rel/./sub/../here"), qv::ResultDone);
  fs::current_path(before);
  EXPECT_EQ(Convert(handle, 1, "p"), qv::ResultDone);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_TRUE(fs::is_regular_file(dir_ + "rel/here/p.tif"));
}

TEST_F(EngineOutput, MissingFoldersAreCreatedLevelByLevel) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 1));
  const std::string out = dir_ + "a/b/c/";
  EXPECT_EQ(SetText(handle, qv::OptOutputFolder, out.c_str()), qv::ResultDone);
  EXPECT_FALSE(fs::exists(dir_ + "a")); // nothing is made before a page is written
  EXPECT_EQ(Convert(handle, 1, "page"), qv::ResultDone);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  for (const char *level : {"a", "a/b", "a/b/c"})
    EXPECT_TRUE(fs::is_directory(dir_ + level)) << level;
  EXPECT_EQ(ReadTiff(out + "page.tif").pages, 1);
}

TEST_F(EngineOutput, FolderThatCannotBeMadeWritesNothing) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 2));
  // A level of the folder is a file, so nothing can be created below it.
  const std::string out = dir_ + "report.pdf/sub/";
  EXPECT_EQ(SetText(handle, qv::OptOutputFolder, out.c_str()), qv::ResultDone);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultPageNotWritten);
  EXPECT_EQ(Convert(handle, 1, "page"), qv::ResultPageNotWritten);
  // The multi-page file cannot be opened there either.
  EXPECT_EQ(SetOption(handle, qv::OptMultiPage, 1), qv::ResultDone);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultPageNotWritten);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"report.pdf"});
}

TEST_F(EngineOutput, PathsLongerThanTheOldLimitAreNotCut) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 1));
  std::string out = dir_;
  for (char level = 'a'; level < 'f'; ++level)
    out += std::string(120, level) + "/";
  const std::string name(200, 'n');
  ASSERT_GT(out.size() + name.size(), 800u);
  EXPECT_EQ(SetText(handle, qv::OptOutputFolder, out.c_str()), qv::ResultDone);
  EXPECT_EQ(Convert(handle, 1, name.c_str()), qv::ResultDone);
  // Every kind lands at the whole path, the metafiles included.
  const char *const extensions[] = {"", "bmp", "emf", "wmf", "jpg", "png", "gif", "tif", "pcx"};
  for (int kind = 1; kind <= 8; ++kind) {
    SCOPED_TRACE(extensions[kind]);
    EXPECT_EQ(SetOption(handle, qv::OptOutputKind, kind), qv::ResultDone);
    const std::string named = name + "-" + extensions[kind];
    EXPECT_EQ(Convert(handle, 1, named.c_str()), qv::ResultDone);
    EXPECT_TRUE(fs::is_regular_file(out + named + "." + extensions[kind]));
  }
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(ReadTiff(out + name + ".tif").pages, 1);
}

TEST_F(EngineOutput, MultiPageFileHoldsEveryPageWrittenSoFar) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 3));
  EXPECT_EQ(SetOption(handle, qv::OptMultiPage, 1), qv::ResultDone);
  const std::string file = dir_ + "report.tif";
  // A name passed with a page does not apply: every page goes to the document's file.
  EXPECT_EQ(Convert(handle, 2, "ignored"), qv::ResultDone);
  EXPECT_EQ(ReadTiff(file).pages, 1);
  EXPECT_EQ(Convert(handle, 1, nullptr), qv::ResultDone);
  EXPECT_EQ(ReadTiff(file).pages, 2);
  EXPECT_EQ(Convert(handle, 3, ""), qv::ResultDone);
  EXPECT_EQ(ReadTiff(file).pages, 3);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"report.pdf", "report.tif"}));
  EXPECT_EQ(Close(handle), qv::ResultDone);
  const TiffFacts finished = ReadTiff(file);
  EXPECT_EQ(finished.pages, 3);
  EXPECT_EQ(finished.width, 120u);
}

TEST_F(EngineOutput, MultiPageRunAndNamedBaseGoToOneFile) {
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 3));
  EXPECT_EQ(SetOption(handle, qv::OptMultiPage, 1), qv::ResultDone);
  EXPECT_EQ(SetText(handle, qv::OptBaseName, "all"), qv::ResultDone);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(ReadTiff(dir_ + "all.tif").pages, 3);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"all.tif", "report.pdf"}));
  EXPECT_EQ(ReadTiff(dir_ + "all.tif").pages, 3);
}

TEST_F(EngineOutput, MultiPageAppliesToTiffOnly) {
  const intptr_t handle = OpenOrFail(MakePdf("report.pdf", 2));
  EXPECT_EQ(SetOption(handle, qv::OptOutputKind, 1), qv::ResultDone);
  EXPECT_EQ(SetOption(handle, qv::OptMultiPage, 1), qv::ResultDone);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"report.pdf", "report00001.bmp", "report00002.bmp"}));
}

TEST_F(EngineOutput, RunReportsProgressPerPage) {
  ResetCallbacks();
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 3));
  EXPECT_EQ(SetOption(handle, qv::OptProgressCallback, reinterpret_cast<intptr_t>(&RecordProgress), 77),
            qv::ResultDone);
  // A null callback leaves the callback and its user value as they were.
  EXPECT_EQ(SetOption(handle, qv::OptProgressCallback, 0, 5), qv::ResultDone);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{33, 66, 100}));
  EXPECT_EQ(progressUsers, (std::vector<int32_t>{77, 77, 77}));
  // A single page reports no progress.
  EXPECT_EQ(Convert(handle, 1, "one"), qv::ResultDone);
  EXPECT_EQ(progressSeen.size(), 3u);
  EXPECT_EQ(Close(handle), qv::ResultDone);
}

TEST_F(EngineOutput, CancelQueryStopsAfterTheWrittenPage) {
  ResetCallbacks();
  stopAfterQuery = 2;
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 3));
  SetOption(handle, qv::OptProgressCallback, reinterpret_cast<intptr_t>(&RecordProgress), 1);
  SetOption(handle, qv::OptCancelQuery, reinterpret_cast<intptr_t>(&AnswerCancel));
  SetOption(handle, qv::OptCancelNotify, reinterpret_cast<intptr_t>(&NoteCancel));
  // Null callbacks are ignored; the ones set stay.
  EXPECT_EQ(SetOption(handle, qv::OptCancelQuery, 0), qv::ResultDone);
  EXPECT_EQ(SetOption(handle, qv::OptCancelNotify, 0), qv::ResultDone);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultStopped);
  EXPECT_EQ(cancelQueries, 2);
  EXPECT_EQ(cancelNotices, 1);
  // No progress for the page that ended the run, but its file is written.
  EXPECT_EQ(progressSeen, std::vector<int32_t>{33});
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"report.pdf", "report00001.tif", "report00002.tif"}));
  // The single-page operation asks too.
  stopAfterQuery = 3;
  EXPECT_EQ(Convert(handle, 3, "last"), qv::ResultStopped);
  EXPECT_TRUE(fs::is_regular_file(dir_ + "last.tif"));
  EXPECT_EQ(Close(handle), qv::ResultDone);
}

TEST_F(EngineOutput, CancelQueryNeedsANotificationAndOnlyTwoStops) {
  ResetCallbacks();
  const intptr_t handle = OpenTiff(MakePdf("report.pdf", 1));
  SetOption(handle, qv::OptCancelQuery, reinterpret_cast<intptr_t>(&AnswerCancel));
  stopAfterQuery = 1;
  EXPECT_EQ(Convert(handle, 1, "a"), qv::ResultDone); // no notification set: never asked
  EXPECT_EQ(cancelQueries, 0);
  SetOption(handle, qv::OptCancelNotify, reinterpret_cast<intptr_t>(&NoteCancel));
  stopAfterQuery = 0;
  for (int32_t answer : {0, 1, 3}) {
    cancelAnswer = answer;
    EXPECT_EQ(Convert(handle, 1, "b"), qv::ResultDone) << answer;
  }
  EXPECT_EQ(cancelQueries, 3);
  EXPECT_EQ(cancelNotices, 0);
  EXPECT_EQ(Close(handle), qv::ResultDone);
}

// Two converters at once, each on a worker thread of its own as the program's workers run them, and nothing on
// the main thread: one converts whole documents, the other opens, counts and closes them, again and again.
TEST_F(EngineOutput, TwoConvertersOnWorkerThreadsAtOnce) {
  const std::string pdf = MakePdf("doc.pdf", 4);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  const auto converter = [&](bool convert) {
    int done = 0;
    while (std::chrono::steady_clock::now() < until) {
      const intptr_t handle = engine().open(pdf.c_str(), nullptr, nullptr, MakeCallerToken());
      if (handle <= 0)
        return -1;
      bool ok = engine().getPageCount(handle, MakeCallerToken()) == 4;
      if (convert) {
        ok = ok && engine().setOption(handle, qv::OptOutputKind, nullptr, 7, 0, MakeCallerToken()) == qv::ResultDone &&
             engine().setOption(handle, qv::OptDpiX, nullptr, 36, 0, MakeCallerToken()) == qv::ResultDone &&
             engine().setOption(handle, qv::OptDpiY, nullptr, 36, 0, MakeCallerToken()) == qv::ResultDone &&
             engine().run(handle, MakeCallerToken()) == qv::ResultDone;
      }
      if (engine().close(handle, MakeCallerToken()) != qv::ResultDone || !ok)
        return -1;
      ++done;
    }
    return done;
  };
  auto converting = std::async(std::launch::async, converter, true);
  auto counting = std::async(std::launch::async, converter, false);
  EXPECT_GT(converting.get(), 0);
  EXPECT_GT(counting.get(), 0);
  EXPECT_EQ(ReadTiff(dir_ + "doc00004.tif").pages, 1);
}

TEST_F(EngineOutput, DocumentWithoutPages) {
  ResetCallbacks();
  const intptr_t handle = OpenTiff(MakePdf("empty.pdf", 0));
  SetOption(handle, qv::OptProgressCallback, reinterpret_cast<intptr_t>(&RecordProgress), 1);
  EXPECT_EQ(engine().getPageCount(handle, MakeCallerToken()), 0);
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultDone);
  EXPECT_EQ(Convert(handle, 1, "x"), qv::ResultPageOutOfRange);
  EXPECT_TRUE(progressSeen.empty());
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"empty.pdf"});
}

} // namespace
} // namespace qvtest
