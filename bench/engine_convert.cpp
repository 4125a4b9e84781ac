// Converts every page of one PDF through the engine library's ordinals, as the program drives it, so that
// the benchmark measures the engine a caller gets.
//   engine_convert <pdf> <output folder> <dpi> <mode> [zoom=N] [rotate=N] [size=WxH] [multi] [pages=N]
//                [kind=N] [bits=N] [grey]
// Modes: lzw24 (24-bit LZW), jpeg24 (24-bit JPEG, quality 75), g4 (1-bit CCITT Group 4), pal8 (8-bit palette,
// LZW). pages=N converts pages 1 to N one call each instead of running the whole document (for profiles); kind, bits
// and grey set another output kind (1 BMP ... 8 PCX), depth and grey conversion.
// $QV_ENGINE_DIR picks another folder to load libqvengine.so from (to set two builds side by side).
// The document is opened, converted and closed on a second thread, as the program's worker does: the C library
// serves a worker thread from an arena of its own, so the main thread alone would measure another heap.
#include "engine_interface.h"
#include "library_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Mode {
  const char *name;
  int bits;
  int compression;
};

constexpr Mode kModes[] = {{"lzw24", 24, 1}, {"jpeg24", 24, 2}, {"g4", 1, 4}, {"pal8", 8, 1}};

} // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <pdf> <output folder> <dpi> <lzw24|jpeg24|g4|pal8> [zoom=N] [rotate=N] "
                         "[size=WxH] [multi] [pages=N] [kind=N] [bits=N] [grey]\n", argv[0]);
    return 2;
  }
  const Mode *mode = nullptr;
  for (const Mode &m : kModes)
    if (std::strcmp(m.name, argv[4]) == 0)
      mode = &m;
  if (!mode) {
    std::fprintf(stderr, "unknown mode %s\n", argv[4]);
    return 2;
  }
  const char *engineDir = std::getenv("QV_ENGINE_DIR");
  qv::LibraryHandle library;
  if (!library.open(engineDir && *engineDir ? engineDir : QV_PROGRAM_DIR, "qvengine.dll")) {
    std::fprintf(stderr, "%s\n", library.error().c_str());
    return 1;
  }
  const auto open = library.resolveAs<QvEngineOpenFn>(qv::OrdinalEngineOpen);
  const auto close = library.resolveAs<QvEngineCloseFn>(qv::OrdinalEngineClose);
  const auto run = library.resolveAs<QvEngineRunFn>(qv::OrdinalEngineRun);
  const auto setOption = library.resolveAs<QvEngineSetOptionFn>(qv::OrdinalEngineSetOption);
  const auto pageCount = library.resolveAs<QvEngineGetPageCountFn>(qv::OrdinalEngineGetPageCount);
  const auto convertPage = library.resolveAs<QvEngineConvertPageFn>(qv::OrdinalEngineConvertPage);

  // Sets the options and converts; 0, or the exit code of a bad argument.
  const auto convert = [&](intptr_t handle, int32_t &pages, int32_t &result) {
    const int dpi = std::atoi(argv[3]);
    const auto set = [&](int32_t code, intptr_t value, intptr_t second = 0) {
      setOption(handle, code, nullptr, value, second, MakeCallerToken());
    };
    setOption(handle, qv::OptOutputFolder, argv[2], 0, 0, MakeCallerToken());
    set(qv::OptOutputKind, 7);
    set(qv::OptDpiX, dpi);
    set(qv::OptDpiY, dpi);
    set(qv::OptBitsPerPixel, mode->bits);
    set(qv::OptCompression, mode->compression);
    set(qv::OptJpegQuality, 75);
    int firstPages = 0;
    for (int i = 5; i < argc; ++i) {
      const std::string arg = argv[i];
      int w = 0, h = 0;
      if (arg.rfind("zoom=", 0) == 0)
        set(qv::OptZoom, std::atoi(arg.c_str() + 5));
      else if (arg.rfind("rotate=", 0) == 0)
        set(qv::OptRotation, std::atoi(arg.c_str() + 7));
      else if (std::sscanf(arg.c_str(), "size=%dx%d", &w, &h) == 2) {
        set(qv::OptWidth, w);
        set(qv::OptHeight, h);
      } else if (arg.rfind("pages=", 0) == 0) {
        firstPages = std::atoi(arg.c_str() + 6);
      } else if (arg.rfind("kind=", 0) == 0) {
        set(qv::OptOutputKind, std::atoi(arg.c_str() + 5));
      } else if (arg.rfind("bits=", 0) == 0) {
        set(qv::OptBitsPerPixel, std::atoi(arg.c_str() + 5));
      } else if (arg == "grey") {
        set(qv::OptGrayscale, 1);
      } else if (arg == "multi") {
        set(qv::OptMultiPage, 1);
      } else {
        std::fprintf(stderr, "unknown argument %s\n", argv[i]);
        return 2;
      }
    }
    pages = pageCount(handle, MakeCallerToken());
    if (firstPages > 0) {
      for (int32_t page = 1; page <= firstPages && page <= pages && result == qv::ResultDone; ++page) {
        char name[16];
        std::snprintf(name, sizeof name, "p%05d", page);
        result = convertPage(handle, page, name, MakeCallerToken());
      }
    } else {
      result = run(handle, MakeCallerToken());
    }
    return 0;
  };

  int32_t pages = 0;
  int32_t result = qv::ResultDone;
  int exitCode = 0;
  std::thread worker([&] {
    const intptr_t handle = open(argv[1], nullptr, nullptr, MakeCallerToken());
    if (handle <= 0) {
      std::fprintf(stderr, "open failed: %ld\n", static_cast<long>(handle));
      exitCode = 1;
      return;
    }
    exitCode = convert(handle, pages, result);
    close(handle, MakeCallerToken());
  });
  worker.join();
  if (exitCode != 0)
    return exitCode;
  std::printf("%d pages, result %d\n", pages, result);
  return result == qv::ResultDone ? 0 : 1;
}
