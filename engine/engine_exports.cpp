// The engine's exports. The library exports one symbol, qv_ordinal_table, whose entry n is ordinal n; a
// linker version script keeps every other symbol local. No exception leaves an export.
#include "engine_interface.h"
#include "page_converter.h"

#include <ctime>
#include <memory>

namespace {

using qv::PageConverter;

// A call made just before midnight carries the previous day's token and is still accepted just after it.
bool TokenAccepted(int32_t token) {
  const std::time_t now = std::time(nullptr);
  return token == MakeCallerTokenDaysBack(now, 0) || token == MakeCallerTokenDaysBack(now, 1);
}

PageConverter *ConverterOf(intptr_t handle) {
  return reinterpret_cast<PageConverter *>(handle);
}

// Runs `operation` on the converter behind `handle` after the token and handle checks.
template <typename Operation> int32_t WithConverter(intptr_t handle, int32_t token, Operation operation) {
  if (!TokenAccepted(token))
    return qv::ResultCallTokenRefused;
  if (handle == 0)
    return qv::ResultNullHandle;
  try {
    return operation(*ConverterOf(handle));
  } catch (...) {
    return qv::ResultOtherFailure;
  }
}

} // namespace

extern "C" intptr_t EngineOpen(const char *pdfPath, const char *ownerPassword, const char *userPassword,
                               int32_t token) {
  if (!TokenAccepted(token))
    return qv::ResultTokenRefused;
  try {
    auto converter = std::make_unique<PageConverter>();
    const int32_t opened = converter->Open(pdfPath, ownerPassword, userPassword);
    if (opened != qv::ResultDone)
      return opened;
    return reinterpret_cast<intptr_t>(converter.release());
  } catch (...) {
    return qv::ResultOtherFailure;
  }
}

extern "C" int32_t EngineClose(intptr_t handle, int32_t token) {
  return WithConverter(handle, token, [handle](PageConverter &converter) {
    converter.CloseDocument();
    delete ConverterOf(handle);
    return qv::ResultDone;
  });
}

extern "C" int32_t EngineRun(intptr_t handle, int32_t token) {
  return WithConverter(handle, token, [](PageConverter &converter) { return converter.Run(); });
}

extern "C" int32_t EngineConvertPage(intptr_t handle, int32_t page, const char *outputName, int32_t token) {
  return WithConverter(
      handle, token, [&](PageConverter &converter) { return converter.ConvertPageNamed(page, outputName); });
}

namespace {

int32_t SetOption(PageConverter &converter, int32_t code, const char *text, intptr_t value,
                  intptr_t secondValue) {
  const auto number = static_cast<int32_t>(value);
  // One line a code, so the table reads like the interface's own.
  // clang-format off
  switch (code) {
  case qv::OptOutputFolder: converter.SetOutputFolder(text); break;
  case qv::OptBaseName: converter.SetBaseName(text); break;
  case qv::OptZoom: converter.SetZoom(number); break;
  case qv::OptBackgroundColor: break;
  case qv::OptOutputKind: converter.SetOutputKind(number); break;
  case qv::OptBitsPerPixel: converter.SetBitsPerPixel(number); break;
  case qv::OptDpiX: converter.SetDpiX(number); break;
  case qv::OptDpiY: converter.SetDpiY(number); break;
  case qv::OptJpegQuality: converter.SetJpegQuality(number); break;
  case qv::OptCompression: converter.SetCompression(number); break;
  case qv::OptMultiPage: converter.SetMultiPage(value != 0); break;
  case qv::OptGrayscale: converter.SetGrayscale(value != 0); break;
  case qv::OptWidth: converter.SetWidth(number); break;
  case qv::OptHeight: converter.SetHeight(number); break;
  case qv::OptRotation: converter.SetRotation(number); break;
  case qv::OptProgressCallback:
    converter.SetProgressCallback(reinterpret_cast<QvProgressCallback>(value), static_cast<int32_t>(secondValue));
    break;
  case qv::OptCancelNotify: converter.SetCancelNotify(reinterpret_cast<QvCancelNotify>(value)); break;
  case qv::OptCancelQuery: converter.SetCancelQuery(reinterpret_cast<QvCancelQuery>(value)); break;
  case qv::OptSpareFlag: break;
  default: return qv::ResultUnknownOption;
  }
  // clang-format on
  return qv::ResultDone;
}

} // namespace

// The token is not examined here: callers pass theirs all the same.
extern "C" int32_t EngineSetOption(intptr_t handle, int32_t code, const char *text, intptr_t value,
                                   intptr_t secondValue, int32_t /*token*/) {
  if (handle == 0)
    return qv::ResultNullHandle;
  try {
    return SetOption(*ConverterOf(handle), code, text, value, secondValue);
  } catch (...) {
    return qv::ResultOtherFailure;
  }
}

extern "C" int32_t EngineGetPageCount(intptr_t handle, int32_t token) {
  return WithConverter(handle, token, [](PageConverter &converter) { return converter.GetPageCount(); });
}

// The unused ordinals answer a fixed number each and do nothing else.
// clang-format off
extern "C" int32_t EnginePlaceholderAt2() { return 1; }
extern "C" int32_t EnginePlaceholderAt4() { return 2; }
extern "C" int32_t EnginePlaceholderAt6() { return 3; }
extern "C" int32_t EnginePlaceholderAt8() { return 4; }
extern "C" int32_t EnginePlaceholderAt10() { return 5; }
extern "C" int32_t EnginePlaceholderAt12() { return 6; }
extern "C" int32_t EnginePlaceholderAt13() { return 88; }
extern "C" int32_t EnginePlaceholderAt14() { return 99; }
// clang-format on

#define QV_ENTRY(function) reinterpret_cast<void *>(&function)

extern "C" __attribute__((visibility("default"))) void *const qv_ordinal_table[qv::OrdinalTableSize] = {
    nullptr,
    QV_ENTRY(EngineOpen),
    QV_ENTRY(EnginePlaceholderAt2),
    QV_ENTRY(EngineClose),
    QV_ENTRY(EnginePlaceholderAt4),
    QV_ENTRY(EngineRun),
    QV_ENTRY(EnginePlaceholderAt6),
    QV_ENTRY(EngineConvertPage),
    QV_ENTRY(EnginePlaceholderAt8),
    QV_ENTRY(EngineSetOption),
    QV_ENTRY(EnginePlaceholderAt10),
    QV_ENTRY(EngineGetPageCount),
    QV_ENTRY(EnginePlaceholderAt12),
    QV_ENTRY(EnginePlaceholderAt13),
    QV_ENTRY(EnginePlaceholderAt14),
};
