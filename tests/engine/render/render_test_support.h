// Helpers for the renderer tests: tiny hand-made PDFs and readers for the page image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../../platform/test_folder.h"

namespace qvtest {

using qv::testing::TestFolder;

// Redirects stderr to a file while it lives; sanitizer reports still reach the real stderr.
class StderrCapture {
public:
  explicit StderrCapture(const std::string &path);
  ~StderrCapture() { release(); }
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;
  // What was printed; stderr is the real one again from here on.
  std::string release();

private:
  std::string path_;
  int saved_ = -1;
};

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
std::string fixture(const std::string &name);

struct TestPage {
  std::string mediaBox = "0 0 72 72";
  std::string cropBox; // none when empty
  int rotate = 0;
  std::string content;   // page content operators
  std::string resources; // the page's resource dictionary entries
};

// A complete PDF with a correct cross-reference table, one page object per entry.
std::string makePdf(const std::vector<TestPage> &pages);

std::uint16_t u16At(const std::uint8_t *p, std::size_t offset);
std::uint32_t u32At(const std::uint8_t *p, std::size_t offset);

// Blue, green, red of pixel x in page image row `row` (row 0 = the page's bottom row), from the page image's
// 54 bytes of headers and its rows.
struct Bgr {
  int b, g, r;
};
Bgr pixelAt(const std::uint8_t *headers, const std::uint8_t *rows, int x, int row);

// Runs a program found on PATH with the given arguments, no shell; its exit code, or -1 when it cannot run.
int runProgram(const std::vector<std::string> &argv);
bool programOnPath(const std::string &name);

} // namespace qvtest
