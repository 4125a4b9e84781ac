// Pages that cannot be written, seen through the ordinal table: the page's call gives -7 without printing,
// nothing half-made stays behind, a file that was there before and was not touched stays as it was, and a run
// goes on.
#include "engine_test_support.h"

#include "../platform/write_limit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Every regular file below `folder` with its bytes, or just their number for a longer file.
std::map<std::string, std::string> FilesBelow(const std::string &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    if (bytes.size() > 32)
      bytes = std::to_string(bytes.size()) + " bytes";
    files[fs::relative(entry.path(), folder).string()] = bytes;
  }
  return files;
}

// The grey of the pixel at the top left of each page of a TIFF file, in directory order.
std::vector<int> CornerGreys(const std::string &path) {
  std::vector<int> greys;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF *tif = TIFFOpen(path.c_str(), "r");
  if (!tif)
    return greys;
  do {
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    if (TIFFReadRGBAImageOriented(tif, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0) != 1)
      greys.push_back(-1);
    else
      greys.push_back(static_cast<int>(TIFFGetG(pixels[0])));
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return greys;
}

constexpr const char *kNoLimit = "the file-size limit cannot be set here, so a full disk cannot be shown";

bool FileSizeLimitWorks() {
  const qv::testing::FileSizeLimit probe(1 << 20);
  return probe.active();
}

class EngineFailures : public EngineTest {
protected:
  int32_t Convert(intptr_t handle, int32_t page, const char *name) {
    return engine().convertPage(handle, page, name, MakeCallerToken());
  }
  // A document whose pages are each filled with a grey of their own from the top left corner: 0, 64, 128...
  std::string MakeGreyPages(const std::string &name, int pageCount) {
    std::vector<TestPage> pages(pageCount);
    for (int i = 0; i < pageCount; ++i)
      pages[i].content = std::to_string(0.25 * i) + " g 0 36 36 36 re f";
    return MakePdf(name, pages);
  }
};

std::vector<int32_t> progressSeen;
int cancelQueries = 0;
int stopAtQuery = 0;
extern "C" void RecordRunProgress(int32_t, int32_t percent) { progressSeen.push_back(percent); }
extern "C" int32_t AnswerRunCancel() { return ++cancelQueries == stopAtQuery ? 2 : 0; }
extern "C" void NoteRunCancel(int32_t) {}

// Each row fails its page in another way. The rows that make a file or folder first show that one already
// there is left alone, and that the name check is what stops the page, not a missing folder.
TEST_F(EngineFailures, PagesThatCannotBeWrittenGiveMinusSevenAndLeaveNoFile) {
  std::vector<TestPage> plain(1), wide(1), noArea(1), hostile(2);
  plain[0].content = "0.5 g 0 0 36 36 re f";
  // 5000 x 1 points at 500 dpi and zoom 200: 69,445 x 14 pixels, wider than JPEG, GIF, PCX and WMF hold,
  // and a page whose turn by 45 degrees needs a canvas of some 7 GB.
  wide[0].mediaBox = "0 0 5000 1";
  wide[0].content = plain[0].content;
  noArea[0].cropBox = "10 10 10 60";
  // Sides Poppler cannot draw: a size whose bytes overflow 64 bits, and a strip past its anti-aliasing rows.
  hostile[0].mediaBox = "0 0 2147483647 2147483647";
  hostile[1].mediaBox = "0 0 536870912 1";
  const std::string plainPdf = MakePdf("plain.pdf", plain);
  const std::string hostilePdf = MakePdf("hostile.pdf", hostile);
  const std::string widePdf = MakePdf("wide.pdf", wide);
  const std::string noAreaPdf = MakePdf("noarea.pdf", noArea);
  const std::string longName(300, 'n');
  if (!FileSizeLimitWorks())
    GTEST_SKIP() << kNoLimit;

  struct Case {
    std::string what;
    const std::string *pdf;
    int32_t kind = 7;
    int32_t compression = 0;
    int32_t bits = 24;
    int32_t rotation = 0;
    int32_t customWidth = 0;         // a custom size when both are set
    int32_t customHeight = 0;
    std::string name = "page";       // the name the page is converted under
    int32_t page = 1;
    std::string folder{};            // the output folder, below the case's own
    std::string existing{};          // made first below the case's folder: a file, or a folder when it ends in "/"
    std::string baseName{};          // set when not empty
    bool multiPage = false;
    rlim_t fileSizeLimit = 0;        // a disk that takes this many bytes of a file; 0 no limit
  };
  std::vector<Case> cases = {
      {.what = "folder below a regular file", .pdf = &plainPdf, .folder = "file/sub/", .existing = "file"},
      {.what = "multi-page file below a regular file", .pdf = &plainPdf, .folder = "file/sub/",
       .existing = "file", .multiPage = true},
      {.what = "a path that is a folder", .pdf = &plainPdf, .name = "taken", .existing = "taken.tif/"},
      {.what = "a name with a slash", .pdf = &plainPdf, .name = "sub/page", .existing = "sub/"},
      {.what = "a name leading out", .pdf = &plainPdf, .name = "../page", .folder = "out/", .existing = "out/"},
      {.what = "the name ..", .pdf = &plainPdf, .name = ".."},
      {.what = "the name .", .pdf = &plainPdf, .name = "."},
      {.what = "a 300-byte name", .pdf = &plainPdf, .name = longName},
      {.what = "a base name with a slash, multi-page", .pdf = &plainPdf, .existing = "sub/",
       .baseName = "sub/all", .multiPage = true},
      {.what = "JPEG-in-TIFF wider than 65,500", .pdf = &widePdf, .compression = 2},
      {.what = "GIF wider than 65,535", .pdf = &widePdf, .kind = 6},
      {.what = "JPG wider than 65,500", .pdf = &widePdf, .kind = 4},
      {.what = "PCX wider than 65,535", .pdf = &widePdf, .kind = 8},
      {.what = "WMF wider than 32,767", .pdf = &widePdf, .kind = 3},
      {.what = "a turn whose canvas cannot be made", .pdf = &widePdf, .rotation = 45},
      {.what = "a size whose canvas cannot be made", .pdf = &plainPdf, .kind = 5, .customWidth = 30000,
       .customHeight = 30000, .existing = "page.png"},
      {.what = "PNG wider than libpng's 1,000,000", .pdf = &plainPdf, .kind = 5, .customWidth = 1000001,
       .customHeight = 1, .existing = "page.png"},
      {.what = "a page the renderer refuses", .pdf = &noAreaPdf, .existing = "page.tif"},
      {.what = "a page too large on both sides", .pdf = &hostilePdf, .existing = "page.tif"},
      {.what = "a page too wide to draw", .pdf = &hostilePdf, .page = 2, .existing = "page.tif"},
      {.what = "full disk, LZW", .pdf = &plainPdf, .compression = 1, .fileSizeLimit = 64},
      {.what = "full disk, Group 4", .pdf = &plainPdf, .compression = 4, .bits = 1, .fileSizeLimit = 64},
      {.what = "full disk, multi-page", .pdf = &plainPdf, .multiPage = true, .fileSizeLimit = 64},
  };
  const char *const extensions[] = {"", "bmp", "emf", "wmf", "jpg", "png", "gif", "tif", "pcx"};
  for (int32_t kind = 1; kind <= 8; ++kind)
    cases.push_back({.what = std::string("full disk, ") + extensions[kind], .pdf = &plainPdf, .kind = kind,
                     .fileSizeLimit = 64});
  // Where the page itself cannot be written, an older file of its name is there first: converting again into
  // the same folder must not lose it.
  for (Case &c : cases)
    if (c.existing.empty() && (c.fileSizeLimit > 0 || c.pdf == &widePdf || c.rotation != 0))
      c.existing = c.multiPage ? "plain.tif" : c.name + "." + extensions[c.kind];

  for (size_t n = 0; n < cases.size(); ++n) {
    const Case &c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string caseDir = dir_ + "cases/" + std::to_string(n) + "/";
    fs::create_directories(caseDir);
    if (!c.existing.empty()) {
      if (c.existing.back() == '/')
        fs::create_directories(caseDir + c.existing);
      else
        std::ofstream(caseDir + c.existing) << "there before";
    }
    const auto before = FilesBelow(caseDir);

    const intptr_t handle = OpenOrFail(*c.pdf);
    const std::string folder = caseDir + c.folder;
    SetText(handle, qv::OptOutputFolder, folder.c_str());
    SetOption(handle, qv::OptOutputKind, c.kind);
    SetOption(handle, qv::OptCompression, c.compression);
    SetOption(handle, qv::OptBitsPerPixel, c.bits);
    SetOption(handle, qv::OptRotation, c.rotation);
    SetOption(handle, qv::OptMultiPage, c.multiPage);
    if (c.customWidth > 0) {
      SetOption(handle, qv::OptWidth, c.customWidth);
      SetOption(handle, qv::OptHeight, c.customHeight);
    }
    if (c.pdf == &widePdf) {
      SetOption(handle, qv::OptZoom, 200);
      SetOption(handle, qv::OptDpiX, 500);
      SetOption(handle, qv::OptDpiY, 500);
    }
    if (!c.baseName.empty())
      SetText(handle, qv::OptBaseName, c.baseName.c_str());
    {
      std::optional<qv::testing::FileSizeLimit> limit;
      if (c.fileSizeLimit > 0)
        limit.emplace(c.fileSizeLimit);
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(Convert(handle, c.page, c.name.c_str()), qv::ResultPageNotWritten);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing printed";
    }
    // Closing finishes a multi-page file: one without a page goes too.
    EXPECT_EQ(Close(handle), qv::ResultDone);
    EXPECT_EQ(FilesBelow(caseDir), before);
    if (!c.existing.empty() && c.existing.back() == '/') {
      EXPECT_TRUE(fs::is_directory(caseDir + c.existing));
    }
  }
}

// A page that is written replaces the older file of its name whole and leaves nothing else behind; the file
// keeps what it was: its mode, owner, other names and links.
TEST_F(EngineFailures, WrittenPageKeepsWhatTheOlderFileWas) {
  std::vector<TestPage> plain(1);
  plain[0].content = "0.5 g 0 0 36 36 re f";
  const std::string pdf = MakePdf("plain.pdf", plain);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const bool root = ::geteuid() == 0;
  struct Case {
    std::string what;
    mode_t mode = 0;            // the older file's, and the page's after
    std::string other{};        // a second name of the older file, or where a link to it names
    bool link = false;          // the output name is a link to `other`, which does not exist yet
    uid_t owner = ::geteuid();  // the older file's, and the page's after
  };
  std::vector<Case> cases = {
      {.what = "a file for its user only", .mode = 0600},
      {.what = "a file with a second name", .mode = 0640, .other = "second.tif"},
      {.what = "a link that names no file yet", .mode = 0666 & ~mask, .other = "named.tif", .link = true},
  };
  if (root)
    cases.push_back({.what = "another user's file", .mode = 0664, .owner = 65534});
  for (const int32_t multiPage : {0, 1}) {
    for (size_t n = 0; n < cases.size(); ++n) {
      const Case &c = cases[n];
      SCOPED_TRACE(c.what + (multiPage ? ", multi-page" : ", a file a page"));
      const std::string folder = dir_ + "out" + std::to_string(multiPage) + "-" + std::to_string(n) + "/";
      const std::string name = multiPage ? "plain.tif" : "page.tif";
      const std::string file = folder + name;
      fs::create_directories(folder);
      if (c.link) {
        fs::create_symlink(c.other, file);
      } else {
        std::ofstream(file) << "there before";
        fs::permissions(file, static_cast<fs::perms>(c.mode));
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner == ::geteuid() ? ::getegid() : c.owner), 0);
        if (!c.other.empty())
          fs::create_hard_link(file, folder + c.other);
      }
      const intptr_t handle = OpenOrFail(pdf);
      SetText(handle, qv::OptOutputFolder, folder.c_str());
      SetOption(handle, qv::OptOutputKind, 7);
      SetOption(handle, qv::OptMultiPage, multiPage);
      EXPECT_EQ(Convert(handle, 1, "page"), qv::ResultDone);
      EXPECT_EQ(Close(handle), qv::ResultDone);
      const std::string written = c.other.empty() ? file : folder + c.other;
      EXPECT_EQ(ReadTiff(written).pages, 1);
      struct stat info {};
      ASSERT_EQ(::stat(written.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, c.mode);
      EXPECT_EQ(info.st_uid, c.owner);
      EXPECT_EQ(fs::is_symlink(file), c.link);
      EXPECT_TRUE(fs::equivalent(file, written));
      std::vector<std::string> names{name};
      if (!c.other.empty())
        names.push_back(c.other);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(FilesIn(folder), names);
    }
  }
  if (!root)
    GTEST_SKIP() << "another user's file needs root";
}

// Prepared by root for another user, who converts: an older file that user may not write is not replaced,
// although the folder would allow a rename; one that user may write is written, in place where a new file
// could not take its place.
TEST_F(EngineFailures, AnotherUsersOlderFiles) {
  std::vector<TestPage> plain(1);
  plain[0].content = "0.5 g 0 0 36 36 re f";
  const std::string pdf = MakePdf("plain.pdf", plain);
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms anyone = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write | readOnly;
  const fs::perms reachable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
  const struct {
    std::string what;
    fs::perms folder;
    fs::perms file;
    int32_t multiPage = 0;
    int32_t result = qv::ResultDone;
  } cases[] = {
      {"a file it may not write", fs::perms::all, readOnly, 0, qv::ResultPageNotWritten},
      {"a folder it may not write", reachable, anyone},
      {"a folder it may not write, multi-page", reachable, anyone, 1},
      {"a sticky folder that is not its own", fs::perms::all | fs::perms::sticky_bit, anyone},
  };
  const bool root = ::geteuid() == 0;
  // Permissions do not bind the superuser: the conversion then runs in a child as another user.
  fs::permissions(dir_, fs::perms::others_exec, fs::perm_options::add);
  for (size_t n = 0; n < (root ? std::size(cases) : 1); ++n) {
    const auto &c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string folder = dir_ + "out" + std::to_string(n) + "/";
    const std::string file = folder + (c.multiPage ? "plain.tif" : "page.tif");
    fs::create_directories(folder);
    std::ofstream(file) << "there before";
    fs::permissions(file, c.file);
    fs::permissions(folder, c.folder);
    const intptr_t handle = OpenOrFail(pdf);
    SetText(handle, qv::OptOutputFolder, folder.c_str());
    SetOption(handle, qv::OptOutputKind, 7);
    SetOption(handle, qv::OptMultiPage, c.multiPage);
    // The multi-page file is finished by closing, in the child too.
    const auto convert = [&] { return Convert(handle, 1, "page") == c.result && Close(handle) == qv::ResultDone; };
    if (!root) {
      EXPECT_TRUE(convert());
    } else {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const bool dropped = ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0;
        ::_exit(!dropped ? 2 : convert() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not the result looked for, 2: no other user to run as";
      EXPECT_EQ(Close(handle), qv::ResultDone);
    }
    if (c.result == qv::ResultDone) {
      EXPECT_EQ(ReadTiff(file).pages, 1);
      EXPECT_EQ(FilesIn(folder), std::vector<std::string>{fs::path(file).filename().string()});
      struct stat info {};
      ASSERT_EQ(::stat(file.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, ::geteuid()) << "the older file's owner";
    } else {
      EXPECT_EQ(FilesBelow(folder), (std::map<std::string, std::string>{{"page.tif", "there before"}}));
    }
  }
  if (!root)
    GTEST_SKIP() << "another user's folders need root";
}

// An output name that is no regular file never holds a page up: a pipe without a reader gives -7 at once. A
// device (through a link) takes a file a page; the multi-page file, which reads back its directories, is
// refused there.
TEST_F(EngineFailures, OutputNamesThatAreNoRegularFile) {
  std::vector<TestPage> plain(2);
  plain[0].content = plain[1].content = "0.5 g 0 0 36 36 re f";
  const std::string pdf = MakePdf("plain.pdf", plain);
  const std::string pipe = dir_ + "page.tif";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const intptr_t handle = OpenOrFail(pdf);
  SetOption(handle, qv::OptOutputKind, 7);
  auto waiting = std::async(std::launch::async, [&] { return Convert(handle, 1, "page"); });
  if (waiting.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the page waits for a reader of the pipe";
    ::close(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK)); // lets the writer's open through
  }
  EXPECT_EQ(waiting.get(), qv::ResultPageNotWritten);

  fs::create_symlink("/dev/null", dir_ + "null.tif");
  fs::create_symlink("/dev/null", dir_ + "plain.tif");
  EXPECT_EQ(Convert(handle, 1, "null"), qv::ResultDone);
  SetOption(handle, qv::OptMultiPage, 1);
  EXPECT_EQ(Convert(handle, 1, nullptr), qv::ResultPageNotWritten);
  EXPECT_EQ(Convert(handle, 2, nullptr), qv::ResultPageNotWritten);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_TRUE(fs::is_symlink(dir_ + "null.tif") && fs::is_symlink(dir_ + "plain.tif"));
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"plain.pdf"});
}

// The multi-page file on a disk that fills during the second of four pages and frees again: that page's call
// gives -7, and the file holds the other three, whole and in order.
TEST_F(EngineFailures, FailedPageOfTheMultiPageFileLeavesTheOthersWhole) {
  if (!FileSizeLimitWorks())
    GTEST_SKIP() << kNoLimit;
  const intptr_t handle = OpenOrFail(MakeGreyPages("doc.pdf", 4));
  SetOption(handle, qv::OptOutputKind, 7);
  SetOption(handle, qv::OptCompression, 1);
  SetOption(handle, qv::OptMultiPage, 1);
  const std::string file = dir_ + "doc.tif";
  EXPECT_EQ(Convert(handle, 1, nullptr), qv::ResultDone);
  {
    // Room for a little of the page only.
    qv::testing::FileSizeLimit limit(fs::file_size(file) + 100);
    EXPECT_EQ(Convert(handle, 2, nullptr), qv::ResultPageNotWritten);
  }
  EXPECT_EQ(CornerGreys(file), std::vector<int>{0});
  EXPECT_EQ(Convert(handle, 3, nullptr), qv::ResultDone);
  EXPECT_EQ(Convert(handle, 4, nullptr), qv::ResultDone);
  EXPECT_EQ(Close(handle), qv::ResultDone);
  EXPECT_EQ(ReadTiff(file).pages, 3);
  EXPECT_EQ(CornerGreys(file), (std::vector<int>{0, 128, 191}));
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"doc.pdf", "doc.tif"}));
}

// A page of the multi-page file that fails leaves none of its bytes: the file is cut back to the pages before
// it, so that on a disk that stays full a later page that fits is still taken, and the file ends up the very
// bytes of one written without the failed page (its later pages numbered on from the ones kept).
TEST_F(EngineFailures, FailedPageOfTheMultiPageFileLeavesNoBytes) {
  if (!FileSizeLimitWorks())
    GTEST_SKIP() << kNoLimit;
  // Page 2 is 120 x 120 pixels, the others 30 x 30.
  std::vector<TestPage> pages(4);
  for (int i = 0; i < 4; ++i) {
    pages[i].mediaBox = i == 1 ? "0 0 72 72" : "0 0 18 18";
    pages[i].content = std::to_string(0.25 * i) + " g 0 0 72 72 re f";
  }
  const std::string pdf = MakePdf("doc.pdf", pages);
  const int kGreys[] = {0, 64, 128, 191};
  // The multi-page file of these pages, converted in this order into a folder of its own.
  int folders = 0;
  const auto convertAll = [&](const std::vector<int32_t> &order, std::optional<rlim_t> limit,
                              int limitedPage) {
    const std::string folder = dir_ + "run" + std::to_string(++folders) + "/";
    const intptr_t handle = OpenOrFail(pdf);
    SetText(handle, qv::OptOutputFolder, folder.c_str());
    SetOption(handle, qv::OptOutputKind, 7);
    SetOption(handle, qv::OptCompression, 1);
    SetOption(handle, qv::OptMultiPage, 1);
    std::vector<int32_t> results;
    for (size_t n = 0; n < order.size(); ++n) {
      std::optional<qv::testing::FileSizeLimit> full;
      if (limit && (limitedPage < 0 || limitedPage == static_cast<int>(n)))
        full.emplace(*limit);
      results.push_back(Convert(handle, order[n], nullptr));
    }
    EXPECT_EQ(Close(handle), qv::ResultDone);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"doc.tif"});
    return std::make_pair(folder + "doc.tif", results);
  };
  constexpr int32_t kDone = qv::ResultDone, kNotWritten = qv::ResultPageNotWritten;
  struct Case {
    const char *what;
    std::vector<int32_t> order;   // pages converted, in this order
    std::vector<int32_t> limitOf; // the disk holds just the file of these pages
    int extra;                    // bytes more (or fewer) than that
    int limitedPage;              // the one converted on that disk (index into order), -1 for all
    std::vector<int32_t> results;
    std::vector<int32_t> kept; // the pages the file holds at the end
  };
  const Case cases[] = {
      {"page 2 of 3 fills the disk", {1, 2, 3}, {1, 3}, 0, -1, {kDone, kNotWritten, kDone}, {1, 3}},
      {"a first page fills the disk", {2, 1}, {1}, 0, -1, {kNotWritten, kDone}, {1}},
      {"page 2's directory a byte too long", {1, 3, 4}, {1, 3}, -1, 1, {kDone, kNotWritten, kDone}, {1, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string reference = convertAll(c.kept, std::nullopt, -1).first;
    const auto room = static_cast<rlim_t>(
        static_cast<int64_t>(fs::file_size(convertAll(c.limitOf, std::nullopt, -1).first)) + c.extra);
    const auto [file, results] = convertAll(c.order, room, c.limitedPage);
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(ReadTiff(file).pages, static_cast<int>(c.kept.size()));
    std::vector<int> greys;
    for (int32_t page : c.kept)
      greys.push_back(kGreys[page - 1]);
    EXPECT_EQ(CornerGreys(file), greys);
    const std::string bytes = readFile(file), expected = readFile(reference);
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected) << "not the file of the pages kept";
  }
}

// A run goes on past a page that is not written, reports progress for every page and ends with -7; a stop
// asked at that page still ends the run as stopped.
TEST_F(EngineFailures, RunGoesOnAndEndsWithMinusSeven) {
  std::vector<TestPage> pages(4);
  for (TestPage &page : pages)
    page.content = "0.5 g 0 0 36 36 re f";
  pages[1].cropBox = "10 10 10 60";
  const intptr_t handle = OpenOrFail(MakePdf("doc.pdf", pages));
  SetOption(handle, qv::OptOutputKind, 7);
  SetOption(handle, qv::OptProgressCallback, reinterpret_cast<intptr_t>(&RecordRunProgress), 1);
  SetOption(handle, qv::OptCancelQuery, reinterpret_cast<intptr_t>(&AnswerRunCancel));
  SetOption(handle, qv::OptCancelNotify, reinterpret_cast<intptr_t>(&NoteRunCancel));
  progressSeen.clear();
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultPageNotWritten);
  EXPECT_EQ(progressSeen, (std::vector<int32_t>{25, 50, 75, 100}));
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"doc.pdf", "doc00001.tif", "doc00003.tif",
                                                     "doc00004.tif"}));

  fs::remove(dir_ + "doc00003.tif");
  cancelQueries = 0;
  stopAtQuery = 2;
  EXPECT_EQ(engine().run(handle, MakeCallerToken()), qv::ResultStopped);
  EXPECT_EQ(cancelQueries, 2);
  EXPECT_FALSE(fs::exists(dir_ + "doc00003.tif"));
  EXPECT_EQ(Close(handle), qv::ResultDone);
}

} // namespace
} // namespace qvtest
