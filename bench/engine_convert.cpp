// Converts every page of one PDF through the engine library's ordinals, as the program drives it, so that
// the benchmark measures the engine a caller gets.
//   engine_convert <pdf> <output folder> <dpi> <lzw24|g4>
#include "engine_interface.h"
#include "library_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <pdf> <output folder> <dpi> <lzw24|g4>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[4];
  if (mode != "lzw24" && mode != "g4") {
    std::fprintf(stderr, "unknown mode %s\n", argv[4]);
    return 2;
  }
  qv::LibraryHandle library;
  if (!library.open(QV_PROGRAM_DIR, "qvengine.dll")) {
    std::fprintf(stderr, "%s\n", library.error().c_str());
    return 1;
  }
  const auto open = library.resolveAs<QvEngineOpenFn>(qv::OrdinalEngineOpen);
  const auto close = library.resolveAs<QvEngineCloseFn>(qv::OrdinalEngineClose);
  const auto run = library.resolveAs<QvEngineRunFn>(qv::OrdinalEngineRun);
  const auto setOption = library.resolveAs<QvEngineSetOptionFn>(qv::OrdinalEngineSetOption);
  const auto pageCount = library.resolveAs<QvEngineGetPageCountFn>(qv::OrdinalEngineGetPageCount);

  const intptr_t handle = open(argv[1], nullptr, nullptr, MakeCallerToken());
  if (handle <= 0) {
    std::fprintf(stderr, "open failed: %ld\n", static_cast<long>(handle));
    return 1;
  }
  const int dpi = std::atoi(argv[3]);
  const bool mono = mode == "g4";
  const auto set = [&](int32_t code, intptr_t value) {
    setOption(handle, code, nullptr, value, 0, MakeCallerToken());
  };
  setOption(handle, qv::OptOutputFolder, argv[2], 0, 0, MakeCallerToken());
  set(qv::OptOutputKind, 7);
  set(qv::OptDpiX, dpi);
  set(qv::OptDpiY, dpi);
  set(qv::OptBitsPerPixel, mono ? 1 : 24);
  set(qv::OptCompression, mono ? 4 : 1);
  const int32_t pages = pageCount(handle, MakeCallerToken());
  const int32_t result = run(handle, MakeCallerToken());
  close(handle, MakeCallerToken());
  std::printf("%d pages, result %d\n", pages, result);
  return result == qv::ResultDone ? 0 : 1;
}
