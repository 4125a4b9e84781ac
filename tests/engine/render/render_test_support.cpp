/*
 * Makes small PDFs in memory, picks values and pixels out of image bytes, captures what the
 * process prints on stderr and starts other programs. The capture works on file descriptor 2
 * rather than on a C++ stream, so output that C libraries print is caught too, and release() reads
 * it back through readFile(). pixelAt() relies on u32At(), which is built from two u16At() reads.
 * The file helpers report no errors, so a test notices a failed read or write by the contents.
 */
#include "render_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char **environ;

// Only present under the sanitizers: lets their reports bypass a captured stderr.
extern "C" void __sanitizer_set_report_fd(void *fd) __attribute__((weak));

namespace qvtest {

// The flush sends text buffered earlier to the real stderr, not to the file. saved_ holds a
// duplicate of the real descriptor, the way back for release().
StderrCapture::StderrCapture(const std::string &path) : path_(path) {
  std::fflush(stderr);
  saved_ = dup(2);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  ::close(fd);
  // A weak function that is not linked in has a null address, so this tests whether the sanitizer
  // runtime is there. Its reports go to saved_, which has to stay open until release() points them
  // back to 2.
  if (__sanitizer_set_report_fd)
    __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<std::intptr_t>(saved_)));
}

// Can be called again: with saved_ at -1 nothing is restored twice and the file is just read once
// more. The destructor relies on this after an explicit call.
std::string StderrCapture::release() {
  if (saved_ >= 0) {
    // Flushed while descriptor 2 is still the file; after the dup2 the rest would land on the real
    // stderr.
    std::fflush(stderr);
    dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
    if (__sanitizer_set_report_fd)
      __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<std::intptr_t>(2)));
  }
  return readFile(path_);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string fixture(const std::string &name) { return std::string(QV_FIXTURES_DIR) + "/" + name; }

// Object numbers follow from the push order: 1 is the catalog, 2 the page tree, and page i takes 3
// + 2i with its content at 4 + 2i, so the second page is 5 and 6. Another object pushed in between
// would break these references.
std::string makePdf(const std::vector<TestPage> &pages) {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i)
    kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const TestPage &page = pages[i];
    std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox [" + page.mediaBox + "]";
    if (!page.cropBox.empty())
      dict += " /CropBox [" + page.cropBox + "]";
    if (page.rotate)
      dict += " /Rotate " + std::to_string(page.rotate);
    if (!page.resources.empty())
      dict += " /Resources << " + page.resources + " >>";
    dict += " /Contents " + std::to_string(4 + 2 * i) + " 0 R >>";
    objects.push_back(dict);
    objects.push_back("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" + page.content +
                      "\nendstream");
  }

  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it is the position of its "N 0 obj" line. The first
    // is 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    // Cross-reference entries have a fixed 20 bytes: 9 becomes "0000000009" plus ten more
    // characters.
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Low byte first, so 34 12 (hex) reads as 0x1234; going byte by byte, the offset needs no
// alignment.
std::uint16_t u16At(const std::uint8_t *p, std::size_t offset) {
  return static_cast<std::uint16_t>(p[offset] | p[offset + 1] << 8);
}

std::uint32_t u32At(const std::uint8_t *p, std::size_t offset) {
  return u16At(p, offset) | static_cast<std::uint32_t>(u16At(p, offset + 2)) << 16;
}

Bgr pixelAt(const std::uint8_t *headers, const std::uint8_t *rows, int x, int row) {
  // Rows are padded to a multiple of 4 bytes: a width of 10 has 30 bytes of pixels and a row size
  // of 33 / 4 * 4 = 32.
  const std::size_t rowSize = (3 * u32At(headers, 18) + 3) / 4 * 4;
  const std::uint8_t *pixel = rows + row * rowSize + 3 * x;
  return {pixel[0], pixel[1], pixel[2]};
}

// argv needs at least the program's name. A program ended by a signal also gives -1, as it has no
// exit code.
int runProgram(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// An unset PATH counts as empty and finds nothing; empty entries in it are skipped.
bool programOnPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
      return true;
  return false;
}

} // namespace qvtest
