/*
 * Writes a PDF with a two-level page tree: a root, nodes of up to 1000 pages, and the pages.
 * Parents and children name each other by object number, so WriteTestPdf() reserves a number for
 * each tree node first and sets its body once the children are known. Finish() then lays the
 * bodies out in number order and records their byte offsets for the cross-reference table. Pages
 * of the same grey share one content stream, which keeps large documents small.
 */
#include "test_pdf.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace qvtest {

namespace {

// Objects are numbered from 1 in the order they are added; the cross-reference table is built at the end.
class PdfBuilder {
public:
  // The number is the new size of bodies_, so the first is 1. The body stays empty until Set(),
  // which has to come before Finish().
  int Reserve() {
    bodies_.emplace_back();
    return static_cast<int>(bodies_.size());
  }
  void Set(int number, std::string body) { bodies_[number - 1] = std::move(body); }
  int Add(std::string body) {
    const int number = Reserve();
    Set(number, std::move(body));
    return number;
  }
  // `root` is the number of the catalog, not of the page tree's root.
  std::string Finish(int root) const {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t offset : offsets) {
      // Gives the 20 bytes an entry must have. The buffer has room even for a 20-digit offset: 20
      // + 10 characters and the terminator are 31.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " + std::to_string(root) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

private:
  std::vector<std::string> bodies_;
};

std::string Ref(int number) { return std::to_string(number) + " 0 R"; }

} // namespace

// 2500 pages make nodes of 1000, 1000 and 500. With no pages the loop is skipped and the root has
// no kids and a count of 0.
bool WriteTestPdf(const std::string &path, const std::vector<TestPage> &pages, double width, double height) {
  constexpr std::size_t kPagesPerNode = 1000;
  PdfBuilder pdf;
  const int catalog = pdf.Reserve();
  const int root = pdf.Reserve();
  pdf.Set(catalog, "<< /Type /Catalog /Pages " + Ref(root) + " >>");

  // The grey alone can be the key because width and height are the same for the whole document.
  std::map<double, int> contentOfGrey;
  std::ostringstream rootKids;
  for (std::size_t first = 0; first < pages.size(); first += kPagesPerNode) {
    const std::size_t last = std::min(pages.size(), first + kPagesPerNode);
    // Reserved before its pages, since each of them names it as parent; its body waits for the
    // list of kids.
    const int node = pdf.Reserve();
    rootKids << Ref(node) << ' ';
    std::ostringstream kids;
    for (std::size_t i = first; i < last; ++i) {
      const TestPage &page = pages[i];
      auto content = contentOfGrey.find(page.grey);
      if (content == contentOfGrey.end()) {
        std::ostringstream draw;
        // For grey 0.5 on 72 x 72 points this is "0.5 g 0 0 36 36 re f".
        draw << page.grey << " g 0 0 " << width / 2 << ' ' << height / 2 << " re f";
        const std::string stream = draw.str();
        const int number = pdf.Add("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                                   "\nendstream");
        content = contentOfGrey.emplace(page.grey, number).first;
      }
      std::string body = "<< /Type /Page /Parent " + Ref(node) + " /Contents " + Ref(content->second);
      if (!page.cropBox.empty())
        body += " /CropBox [" + page.cropBox + "]";
      kids << Ref(pdf.Add(body + " >>")) << ' ';
    }
    pdf.Set(node, "<< /Type /Pages /Parent " + Ref(root) + " /Kids [" + kids.str() + "] /Count " +
                      std::to_string(last - first) + " >>");
  }
  std::ostringstream media;
  media << "0 0 " << width << ' ' << height;
  // The count is of pages, not of the nodes below the root. The pages have no media box or
  // resources of their own and inherit these.
  pdf.Set(root, "<< /Type /Pages /Kids [" + rootKids.str() + "] /Count " + std::to_string(pages.size()) +
                    " /MediaBox [" + media.str() + "] /Resources << >> >>");

  std::ofstream file(path, std::ios::binary);
  file << pdf.Finish(catalog);
  // False when the file could not be opened, as the stream is then in a failed state.
  return static_cast<bool>(file);
}

} // namespace qvtest
