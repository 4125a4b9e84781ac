// Rendered content against Poppler's own command-line renderer, and robustness on damaged documents.
#include "pdf_page_renderer.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using qvtest::fixture;
using qvtest::StderrCapture;
using qvtest::TestFolder;

namespace {

struct Ppm {
  int width = 0;
  int height = 0;
  std::string pixels; // top row first, red green blue
};

bool readPpm(const std::string &bytes, Ppm &ppm) {
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  in >> magic >> ppm.width >> ppm.height >> maxValue;
  if (magic != "P6" || maxValue != 255 || ppm.width <= 0 || ppm.height <= 0)
    return false;
  in.get();
  const std::size_t size = static_cast<std::size_t>(ppm.width) * ppm.height * 3;
  ppm.pixels.resize(size);
  in.read(ppm.pixels.data(), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount()) == size;
}

TEST(RenderContent, MatchesPopplersCommandLineRenderer) {
  if (!qvtest::programOnPath("pdftoppm"))
    GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  const struct {
    const char *file;
    int page;
  } cases[] = {{"pdflatex-4-pages.pdf", 1}, {"habibi-rotated.pdf", 1}, {"inline-image.pdf", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page));
    TestFolder dir;
    const std::string page = std::to_string(c.page);
    ASSERT_EQ(qvtest::runProgram({"pdftoppm", "-r", "100", "-f", page, "-l", page, "-singlefile", fixture(c.file),
                                  dir.file("reference")}),
              0);
    Ppm reference;
    ASSERT_TRUE(readPpm(qvtest::readFile(dir.file("reference.ppm")), reference));

    qv::PdfPageRenderer renderer;
    ASSERT_EQ(renderer.open(fixture(c.file).c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(renderer.setParam(1, 100), 1);
    ASSERT_EQ(renderer.setParam(2, 100, 100), 1);
    ASSERT_EQ(renderer.renderPage(c.page), 1);
    const qv::PdfPageRenderer::PageImage image = renderer.pageImage();
    ASSERT_NE(image.rows, nullptr);
    const int width = renderer.bitmapWidth();
    const int height = renderer.bitmapHeight();
    // Both round the page size, possibly one pixel apart.
    EXPECT_LE(std::abs(width - reference.width), 1);
    EXPECT_LE(std::abs(height - reference.height), 1);

    // Compared over the common area: BMP rows run bottom-up in blue, green, red.
    long long difference = 0;
    long long inked = 0;
    long long far = 0;
    const int commonWidth = std::min(width, reference.width);
    const int commonHeight = std::min(height, reference.height);
    for (int y = 0; y < commonHeight; ++y) {
      for (int x = 0; x < commonWidth; ++x) {
        const qvtest::Bgr ours = qvtest::pixelAt(image.headers, image.rows, x, height - 1 - y);
        const auto *theirs =
            reinterpret_cast<const unsigned char *>(reference.pixels.data()) + (y * reference.width + x) * 3;
        const int delta = std::abs(ours.r - theirs[0]) + std::abs(ours.g - theirs[1]) + std::abs(ours.b - theirs[2]);
        difference += delta;
        far += delta > 96;
        inked += theirs[0] + theirs[1] + theirs[2] < 3 * 250;
      }
    }
    const double pixels = static_cast<double>(commonWidth) * commonHeight;
    EXPECT_GT(inked, 200) << "the page has visible content";
    EXPECT_LT(difference / pixels, 1.0) << "mean difference per pixel";
    EXPECT_LT(far / pixels, 0.002) << "share of pixels far apart";
  }
}

// Truncated at several points and overwritten in places: the trailer, the cross-reference table,
// stream data and random bytes.
std::vector<std::pair<std::string, std::string>> damagedCopies(const std::string &bytes) {
  std::vector<std::pair<std::string, std::string>> copies;
  const std::size_t n = bytes.size();
  for (std::size_t eighth = 1; eighth < 8; ++eighth)
    copies.emplace_back("cut at " + std::to_string(eighth) + "/8", bytes.substr(0, n * eighth / 8));
  copies.emplace_back("last byte cut", bytes.substr(0, n - 1));
  copies.emplace_back("trailer cut", bytes.substr(0, n > 40 ? n - 40 : 0));
  for (std::size_t third = 1; third < 3; ++third) {
    std::string copy = bytes;
    const std::size_t at = n * third / 3;
    copy.replace(at, std::min<std::size_t>(64, n - at), std::min<std::size_t>(64, n - at), '\xff');
    copies.emplace_back("64 bytes overwritten at " + std::to_string(third) + "/3", copy);
  }
  {
    std::string copy = bytes;
    const std::size_t tail = std::min<std::size_t>(400, n);
    copy.replace(n - tail, tail, tail, '0');
    copies.emplace_back("tail zeroed", copy);
  }
  std::mt19937 random(static_cast<std::uint32_t>(n));
  for (int round = 0; round < 4; ++round) {
    std::string copy = bytes;
    for (int flip = 0; flip < 24; ++flip)
      copy[random() % n] = static_cast<char>(random());
    copies.emplace_back("random bytes " + std::to_string(round), copy);
  }
  return copies;
}

// Opens and renders every page (at most four) of one document at a small resolution; every outcome is one
// of the documented results and every page image is well formed. An intact document renders every page.
void openAndRenderAll(const std::string &path, const char *owner, const char *user, bool intact) {
  qv::PdfPageRenderer renderer;
  const int opened = renderer.open(path.c_str(), owner, user);
  ASSERT_TRUE(opened == 1 || opened == -1 || opened == -2) << opened;
  EXPECT_TRUE(opened == 1 || !intact);
  if (opened != 1) {
    EXPECT_EQ(renderer.getPageCount(), 0);
    return;
  }
  ASSERT_EQ(renderer.setParam(2, 36, 36), 1);
  const int pages = std::min(renderer.getPageCount(), 4);
  for (int page = 1; page <= pages; ++page) {
    const int rendered = renderer.renderPage(page);
    ASSERT_TRUE(rendered == 0 || rendered == 1) << rendered;
    EXPECT_TRUE(rendered == 1 || !intact) << "page " << page;
    if (rendered == 0)
      continue;
    const qv::PdfPageRenderer::PageImage image = renderer.pageImage();
    ASSERT_NE(image.rows, nullptr);
    const std::uint32_t rowSize = (3 * static_cast<std::uint32_t>(renderer.bitmapWidth()) + 3) / 4 * 4;
    EXPECT_EQ(static_cast<std::uint32_t>(image.rowsSize), rowSize * renderer.bitmapHeight());
    EXPECT_EQ(qvtest::u32At(image.headers, 2), static_cast<std::uint32_t>(image.rowsSize) + 54);
    EXPECT_EQ(qvtest::u32At(image.headers, 18), static_cast<std::uint32_t>(renderer.bitmapWidth()));
    EXPECT_EQ(qvtest::u32At(image.headers, 22), static_cast<std::uint32_t>(renderer.bitmapHeight()));
  }
}

std::vector<std::string> robustnessDocuments() {
  std::vector<std::string> paths;
  std::vector<std::string> folders = {QV_FIXTURES_DIR};
  // More documents on request, e.g. a whole corpus folder; too slow for every run.
  if (const char *extra = std::getenv("QV_RENDER_EXTRA_PDF_DIR"))
    folders.push_back(extra);
  for (const std::string &folder : folders)
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".pdf")
        paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Besides the corpus files, the fixtures hold our own aes256.pdf (see RenderOpen) and damaged-jpeg.pdf, a
// page with a 32 x 32 JPEG image whose scan data has 16 bytes overwritten by 0xFF: libjpeg warns about it
// on stderr by itself.
TEST(RenderRobustness, DocumentsAndDamagedCopiesNeitherCrashNorPrint) {
  const struct {
    const char *file;
    const char *owner;
    const char *user;
  } passwords[] = {{"libreoffice-writer-password.pdf", "permissionpassword", "openpassword"},
                   {"aes256.pdf", "owner-aes", "user-aes"}};
  TestFolder dir;
  for (const std::string &path : robustnessDocuments()) {
    const std::string name = std::filesystem::path(path).filename().string();
    const char *owner = nullptr;
    const char *user = nullptr;
    for (const auto &p : passwords)
      if (name == p.file)
        owner = p.owner, user = p.user;

    std::vector<std::pair<std::string, std::string>> documents = {{"as is", ""}};
    for (auto &copy : damagedCopies(qvtest::readFile(path)))
      documents.push_back(std::move(copy));
    for (std::size_t i = 0; i < documents.size(); ++i) {
      SCOPED_TRACE(name + ": " + documents[i].first);
      std::string document = path;
      if (i > 0) {
        document = dir.file("damaged.pdf");
        qvtest::writeFile(document, documents[i].second);
      }
      StderrCapture capture(dir.file("stderr.txt"));
      openAndRenderAll(document, owner, user, i == 0 && path.rfind(QV_FIXTURES_DIR, 0) == 0);
      EXPECT_EQ(capture.release(), "") << "nothing printed";
    }
  }
}

TEST(RenderRobustness, TheProgramsOwnMessagesStillArriveAfterARender) {
  // The program's own messages reach stderr after renders of a damaged image, also when two renderers were
  // at work.
  TestFolder dir;
  StderrCapture capture(dir.file("stderr.txt"));
  {
    qv::PdfPageRenderer first;
    qv::PdfPageRenderer second;
    ASSERT_EQ(first.open(fixture("damaged-jpeg.pdf").c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(second.open(fixture("damaged-jpeg.pdf").c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(first.renderPage(1), 1);
    ASSERT_EQ(second.renderPage(1), 1);
  }
  std::fputs("still here\n", stderr);
  EXPECT_EQ(capture.release(), "still here\n");
}

TEST(RenderRobustness, AnotherThreadsMessagesDuringRendersAllArrive) {
  // libjpeg warns about the damaged image of every render; the warnings are silenced where they are made,
  // so the process's stderr stays the program's all along and nothing another thread prints is lost.
  TestFolder dir;
  constexpr int kLines = 400;
  StderrCapture capture(dir.file("stderr.txt"));
  std::atomic<bool> printing{true};
  std::thread renders([&] {
    while (printing.load()) {
      qv::PdfPageRenderer renderer;
      ASSERT_EQ(renderer.open(fixture("damaged-jpeg.pdf").c_str(), nullptr, nullptr), 1);
      ASSERT_EQ(renderer.renderPage(1), 1);
    }
  });
  for (int line = 0; line < kLines; ++line) {
    std::fprintf(stderr, "line %d\n", line);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  printing = false;
  renders.join();
  std::string expected;
  for (int line = 0; line < kLines; ++line)
    expected += "line " + std::to_string(line) + "\n";
  EXPECT_EQ(capture.release(), expected);
}

} // namespace
