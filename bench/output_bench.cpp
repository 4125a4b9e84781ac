// Speed of the colour reduction and rotation steps on full 300-dpi letter pages (2550 × 3300): a rendered text
// page and a synthetic photo-like page. Reported as Mpx/s of source pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "color_quantizer.h"
#include "color_reduction.h"
#include "cximage.h"
#include "page_rotation.h"

extern char **environ;

namespace {

// Everything here relies on this one size: the row buffer, the pixel loops and the Mpx/s counter.
// A rendered page of any other size is therefore turned down.
constexpr uint32_t kWidth = 2550;
constexpr uint32_t kHeight = 3300;

// Renders page 1 of a fixture PDF with pdftoppm into a PPM in a private temporary folder and reads it back.
bool renderTextPage(CxImage &page) {
  char folder[] = "/tmp/qv_bench_XXXXXX";
  if (!mkdtemp(folder))
    return false;
  std::string pdf = std::string(QV_SOURCE_DIR) + "/tests/fixtures/pdflatex-4-pages.pdf";
  std::string stem = std::string(folder) + "/page";
  std::string w = std::to_string(kWidth), h = std::to_string(kHeight);
  // argv holds bare pointers into w, h, pdf and stem, so those strings must stay alive until the
  // spawn. The two scale options force the exact pixel size that is checked below, and -singlefile
  // keeps the page number out of the output name, which makes it stem plus ".ppm".
  const char *argv[] = {"pdftoppm", "-r",  "300",       "-f",      "1",         "-l", "1", "-singlefile",
                        "-scale-to-x", w.c_str(), "-scale-to-y", h.c_str(), pdf.c_str(), stem.c_str(), nullptr};
  pid_t pid;
  bool ok = posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, const_cast<char **>(argv), environ) == 0;
  int status = 0;
  // The chain stops at the first failure, so pid is read only after a successful spawn. A child
  // ended by a signal counts as a failure too.
  ok = ok && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::string ppm = stem + ".ppm";
  std::FILE *file = ok ? std::fopen(ppm.c_str(), "rb") : nullptr;
  unsigned width = 0, height = 0, maxValue = 0;
  // fgetc takes exactly the one whitespace byte that ends the header. A trailing space in the
  // scanf format would also swallow leading pixel bytes that happen to have whitespace values.
  // Create comes last, so the page stays untouched unless the header fits.
  ok = file && std::fscanf(file, "P6 %u %u %u", &width, &height, &maxValue) == 3 && std::fgetc(file) != EOF &&
       width == kWidth && height == kHeight && maxValue == 255 && page.Create(width, height, 24);
  std::vector<uint8_t> row(3 * size_t(kWidth));
  // PPM rows run top-down in red-green-blue; the page keeps them bottom-up in blue-green-red.
  for (uint32_t y = 0; ok && y < kHeight; ++y) {
    ok = std::fread(row.data(), 1, row.size(), file) == row.size();
    uint8_t *out = page.GetBits(kHeight - 1 - y);
    for (uint32_t x = 0; ok && x < kWidth; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  if (file)
    std::fclose(file);
  // Runs after a failure as well. The file has to go first, because rmdir removes only an empty
  // folder.
  std::remove(ppm.c_str());
  rmdir(folder);
  return ok;
}

// Without pdftoppm: black text-like strokes on white paper, with anti-aliased grey edges.
void synthesiseTextPage(CxImage &page) {
  page.Create(kWidth, kHeight, 24);
  // The fixed seed gives the same page on every run, so timings can be compared between runs.
  std::mt19937 random(1);
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint8_t *row = page.GetBits(y);
    // Bands of 50 rows alternate between text and blank paper inside a 300-pixel margin: row 320
    // gives 320 / 50 = 6, a text row, and row 360 gives 7, a blank one.
    bool textLine = (y / 50) % 2 == 0 && y > 300 && y < kHeight - 300;
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t v = 255;
      // About one pixel in five of a text row is inked. Two thirds of those are black and the rest
      // take a random grey.
      if (textLine && x > 300 && x < kWidth - 300 && (random() % 5) == 0)
        v = uint8_t(random() % 3 == 0 ? random() % 256 : 0);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
}

// Smooth colour gradients with noise: nearly every pixel differs from its neighbours.
void synthesisePhotoPage(CxImage &page) {
  page.Create(kWidth, kHeight, 24);
  std::mt19937 random(2);
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint8_t *row = page.GetBits(y);
    for (uint32_t x = 0; x < kWidth; ++x) {
      double fx = x / double(kWidth), fy = y / double(kHeight);
      // Noise runs from -12 to 11 and is shared by the three channels of a pixel. The clamp is
      // needed because a peak of 255 + 11 = 266 would otherwise wrap to 10 in a byte.
      int noise = int(random() % 24) - 12;
      auto channel = [&](double v) { return uint8_t(std::clamp(int(v * 255) + noise, 0, 255)); };
      row[3 * x] = channel(0.5 + 0.5 * std::sin(6.0 * fx + 2.0 * fy));
      row[3 * x + 1] = channel(0.5 + 0.5 * std::cos(4.0 * fy - 3.0 * fx));
      row[3 * x + 2] = channel(fx * fy);
    }
  }
}

// The source pages that all benchmarks share. They must stay 24-bit and unchanged, so a step that
// alters its image works on a copy.
struct Pages {
  CxImage text;
  CxImage photo;
  bool textRendered = false;
  Pages() {
    textRendered = renderTextPage(text);
    if (!textRendered)
      synthesiseTextPage(text);
    synthesisePhotoPage(photo);
  }
};

// Built on first use. Each benchmark fetches its page before its timing loop, so rendering or
// synthesis is not measured.
Pages &pages() {
  static Pages all;
  return all;
}

CxImage &pageFor(int which) { return which == 0 ? pages().text : pages().photo; }

void label(benchmark::State &state, int which) {
  state.SetLabel(which == 0 ? (pages().textRendered ? "text page (pdftoppm)" : "text page (synthetic)")
                            : "photo-like page");
  // The library multiplies this per-iteration value by the iteration count and divides by the
  // time: 2550 × 3300 is 8.415 Mpx, so 10 ms an iteration reports 841.5 Mpx/s.
  state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// A fresh copy of a page, made outside the timed part.
void freshCopy(benchmark::State &state, CxImage &source, CxImage &copy) {
  // Without a new copy, the second iteration would start from the already reduced result of the
  // first.
  state.PauseTiming();
  copy.CreateFromPackedBitmap(source.GetPackedBitmap(), source.GetPackedBitmapSize());
  state.ResumeTiming();
}

void BM_ToGrayScale(benchmark::State &state) {
  CxImage &page = pageFor(int(state.range(0)));
  CxImage work;
  for (auto _ : state) {
    freshCopy(state, page, work);
    benchmark::DoNotOptimize(ToGrayScale(work));
  }
  label(state, int(state.range(0)));
}

void BM_QuantizerScan(benchmark::State &state) {
  CxImage &page = pageFor(int(state.range(0)));
  const uint8_t *bitmap = page.GetPackedBitmap();
  uint32_t maxColors = uint32_t(state.range(1));
  for (auto _ : state) {
    // A new quantizer for each iteration, since a scan adds to the tree already there. Its
    // construction and destruction are part of the measured time.
    ColorQuantizer quantizer(maxColors, maxColors == 256 ? 7 : 8);
    benchmark::DoNotOptimize(quantizer.ScanImage(bitmap));
  }
  label(state, int(state.range(0)));
}

void BM_DecreaseBpp(benchmark::State &state) {
  CxImage &page = pageFor(int(state.range(0)));
  uint32_t bits = uint32_t(state.range(1));
  // The page writer's palette for this depth, built once.
  std::vector<PaletteEntry> palette(bits == 1 ? 0 : (1u << bits));
  // One bit needs no palette: the vector stays empty and the call below gets a null pointer with a
  // count of 2. For 4 bits the tree is built for 16 colours, for 8 bits for 256.
  if (bits != 1) {
    ColorQuantizer quantizer(1u << bits, bits == 8 ? 7 : 8);
    quantizer.ScanImage(page.GetPackedBitmap());
    quantizer.BuildPalette(palette.data());
  }
  CxImage work;
  for (auto _ : state) {
    freshCopy(state, page, work);
    benchmark::DoNotOptimize(
        DecreaseBpp(work, bits, false, bits == 1 ? nullptr : palette.data(), bits == 1 ? 2 : 1u << bits));
  }
  label(state, int(state.range(0)));
}

// For comparison: the same 8-bit reduction through the plain search with its one-colour cache.
void BM_PlainNearestSearch(benchmark::State &state) {
  CxImage &page = pageFor(int(state.range(0)));
  std::vector<PaletteEntry> palette(256);
  ColorQuantizer quantizer(256, 7);
  quantizer.ScanImage(page.GetPackedBitmap());
  quantizer.BuildPalette(palette.data());
  CxImage target;
  target.Create(kWidth, kHeight, 8);
  target.SetPalette(palette.data(), 256);
  target.SetImportantColors(256);
  for (auto _ : state) {
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t *src = page.GetBits(y);
      uint8_t *dst = target.GetBits(y);
      for (uint32_t x = 0; x < kWidth; ++x, src += 3)
        dst[x] = NearestPaletteIndex(target, PaletteEntry{src[0], src[1], src[2], 0});
    }
    // Makes the compiler treat the written indexes as observed, so it cannot drop the search as
    // dead work.
    benchmark::ClobberMemory();
  }
  label(state, int(state.range(0)));
}

void BM_Rotate(benchmark::State &state) {
  CxImage &page = pageFor(int(state.range(0)));
  float angle = float(state.range(1));
  uint32_t bits = uint32_t(state.range(2));
  CxImage source;
  // The 1-bit case reduces its source in place, which would spoil the shared page for benchmarks
  // that run later. Copy and reduction happen once, before timing.
  source.CreateFromPackedBitmap(page.GetPackedBitmap(), page.GetPackedBitmapSize());
  if (bits == 1)
    DecreaseBpp(source, 1, false, nullptr, 2);
  CxImage turned;
  for (auto _ : state)
    benchmark::DoNotOptimize(RotateImage(source, angle, &turned));
  label(state, int(state.range(0)));
}

} // namespace

// Arguments: page (0 text, 1 photo-like), then the step's own parameters.
BENCHMARK(BM_ToGrayScale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuantizerScan)->Args({0, 256})->Args({1, 256})->Args({0, 16})->Args({1, 16})->Unit(benchmark::kMillisecond);
// The product of both lists gives six runs: each page at 1, 4 and 8 bits.
BENCHMARK(BM_DecreaseBpp)
    ->ArgsProduct({{0, 1}, {1, 4, 8}})
    ->ArgNames({"page", "bits"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainNearestSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate)
    ->Args({0, 90, 24})->Args({1, 90, 24})->Args({0, 90, 1})->Args({0, 45, 24})->Args({1, 45, 24})
    ->ArgNames({"page", "angle", "bits"})
    ->Unit(benchmark::kMillisecond);
