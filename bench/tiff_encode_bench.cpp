// TIFF encoding speed of a rendered 300-dpi page for each compression (items/s = pixels/s), and the memory
// that encoding a 24-bit JPEG page takes beyond the page itself. The page is page 1 of the fixture
// pdflatex-4-pages.pdf rendered by the engine's renderer at 300 dpi, unless QV_BENCH_PDF names another
// document (QV_BENCH_PAGE another page, QV_BENCH_DPI another resolution).
#include "color_quantizer.h"
#include "color_reduction.h"
#include "cximage_tif.h"
#include "pdf_page_renderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Dpi() {
  const char *dpi = std::getenv("QV_BENCH_DPI");
  return dpi ? std::atoi(dpi) : 300;
}

struct RenderedPage {
  qv::PdfPageRenderer renderer;
  qv::PdfPageRenderer::PageImage image;
};

// The page is rendered once and kept for the whole run.
RenderedPage &Page() {
  static std::unique_ptr<RenderedPage> page = [] {
    auto rendered = std::make_unique<RenderedPage>();
    const char *path = std::getenv("QV_BENCH_PDF");
    const std::string document = path ? path : QV_SOURCE_DIR "/tests/fixtures/pdflatex-4-pages.pdf";
    const char *number = std::getenv("QV_BENCH_PAGE");
    if (rendered->renderer.open(document.c_str(), nullptr, nullptr) != 1) {
      std::fprintf(stderr, "cannot open %s\n", document.c_str());
      std::exit(1);
    }
    rendered->renderer.setParam(1, 100);
    rendered->renderer.setParam(2, Dpi(), Dpi());
    rendered->renderer.renderPage(number ? std::atoi(number) : 1);
    rendered->image = rendered->renderer.pageImage();
    return rendered;
  }();
  return *page;
}

// The page as the TIFF writer holds it before encoding: loaded, reduced to the depth, given its compression.
// Grey JPEG pages are grey conversion alone, as the writer does under JPEG.
std::unique_ptr<CxImageTIF> PreparedImage(int depth, bool grey, uint32_t compression) {
  RenderedPage &page = Page();
  auto image = std::make_unique<CxImageTIF>();
  image->CreateFromBitmap(page.image.headers + 14, 40, page.image.rows,
                          static_cast<size_t>(page.image.rowsSize));
  if (grey)
    ToGrayScale(*image);
  if (grey && compression == JpegYCbCr) {
    // already the 8-bit grey page
  } else if (depth == 4 || depth == 8) {
    const uint32_t entries = depth == 4 ? 16 : 256;
    ColorQuantizer quantizer(entries, depth == 4 ? 8 : 7);
    quantizer.ScanImage(image->GetPackedBitmap());
    std::vector<PaletteEntry> palette(entries);
    quantizer.BuildPalette(palette.data());
    DecreaseBpp(*image, depth, false, palette.data(), entries);
  } else if (depth == 1) {
    DecreaseBpp(*image, 1, false, nullptr, 2);
  }
  image->SetXDPI(Dpi());
  image->SetYDPI(Dpi());
  image->SetJpegQuality(75);
  image->SetCodecOption(compression, CxImage::FormatTif);
  return image;
}

std::string ScratchFile() {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/qv_bench_" + std::to_string(getpid()) + ".tif";
}

void EncodePage(benchmark::State &state, int depth, bool grey, uint32_t compression) {
  auto image = PreparedImage(depth, grey, compression);
  const std::string path = ScratchFile();
  for (auto _ : state) {
    if (!image->Save(path.c_str(), CxImage::FormatTif))
      state.SkipWithError(image->GetLastError());
  }
  std::ifstream written(path, std::ios::binary | std::ios::ate);
  state.counters["file_KiB"] = static_cast<double>(written.tellg()) / 1024.0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(image->GetWidth()) * image->GetHeight());
  std::remove(path.c_str());
}

long StatusKiB(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

// Peak resident memory while a 24-bit JPEG page is encoded, beyond what the loaded page already holds.
void PeakMemoryJpegPage(benchmark::State &state) {
  auto image = PreparedImage(24, false, JpegYCbCr);
  const std::string path = ScratchFile();
  long beyond = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the current resident size
    const long before = StatusKiB("VmRSS:");
    image->Save(path.c_str(), CxImage::FormatTif);
    beyond = StatusKiB("VmHWM:") - before;
  }
  std::remove(path.c_str());
  const double stripRows = 8; // rows per strip of a page more than 1024 pixels wide
  state.counters["page_MiB"] = static_cast<double>(image->GetSize()) / (1024.0 * 1024.0);
  state.counters["peak_beyond_page_KiB"] = static_cast<double>(beyond);
  state.counters["strip_KiB"] = stripRows * 2 * image->GetEffWidth() / 1024.0;
}

} // namespace

BENCHMARK(PeakMemoryJpegPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, rgb24_none, 24, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, rgb24_lzw, 24, false, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, rgb24_packbits, 24, false, 32773)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, rgb24_jpeg_ycbcr, 24, false, JpegYCbCr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, grey8_jpeg, 8, true, JpegYCbCr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, palette8_lzw, 8, false, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, palette8_packbits, 8, false, 32773)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, palette4_lzw, 4, false, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, bw1_group4, 1, false, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, bw1_group3, 1, false, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, bw1_huffman_rle, 1, false, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, bw1_lzw, 1, false, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodePage, bw1_packbits, 1, false, 32773)->Unit(benchmark::kMillisecond);
