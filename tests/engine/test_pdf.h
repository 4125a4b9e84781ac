// Writes small PDF documents for the engine's tests: pages of one size, each with a grey square in its lower
// left quarter and an optional crop box of its own.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

struct TestPage {
  double grey = 0.0;    // fill of the square, 0 black .. 1 white
  std::string cropBox;  // "x1 y1 x2 y2", or empty for the media box
};

// A document of `pages` (none is allowed) of width x height points. Large page counts are grouped into
// intermediate page-tree nodes, as real producers do.
bool WriteTestPdf(const std::string &path, const std::vector<TestPage> &pages, double width = 72,
                  double height = 72);

} // namespace qvtest
