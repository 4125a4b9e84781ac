// The engine library's interface as both deliverables see it: ordinal numbers, argument types, result codes,
// option codes and the caller-token rule.
#pragma once

#include <cstdint>
#include <ctime>

// The token of the local date at `now` minus `daysBack` days; the rule both deliverables share.
int32_t MakeCallerTokenDaysBack(std::time_t now, int daysBack);
// The token a caller passes now.
int32_t MakeCallerToken();
// The rule itself: a hash of the date and a fixed word.
int32_t MakeCallerTokenOfDate(int year, int month, int day);

namespace qv {

// Ordinals of qv_ordinal_table; the even ones up to 14 and 13 are placeholders.
enum EngineOrdinal : int {
  OrdinalEngineOpen = 1,
  OrdinalEngineClose = 3,
  OrdinalEngineRun = 5,
  OrdinalEngineConvertPage = 7,
  OrdinalEngineSetOption = 9,
  OrdinalEngineGetPageCount = 11,
  OrdinalTableSize = 15,
};

enum EngineResult : int32_t {
  ResultDone = 1,
  ResultTokenRefused = 0,       // EngineOpen
  ResultFileMissing = -2,       // EngineOpen
  ResultDocumentRefused = -3,   // EngineOpen
  ResultPasswordRefused = -4,   // EngineOpen
  ResultPageOutOfRange = -5,    // EngineConvertPage
  ResultStopped = -6,           // EngineConvertPage, EngineRun
  ResultPageNotWritten = -7,    // EngineConvertPage, EngineRun: a page's file (or its page) not written whole
  ResultNullHandle = -10,       // every export but EngineOpen
  ResultUnknownOption = -11,    // EngineSetOption
  ResultCallTokenRefused = -12, // EngineClose, EngineRun, EngineConvertPage, EngineGetPageCount
  ResultOtherFailure = -99,     // EngineOpen, and any export that failed inside
};

enum EngineOption : int32_t {
  OptOutputFolder = 1,
  OptBaseName = 2,
  OptZoom = 3,
  OptBackgroundColor = 4,
  OptOutputKind = 5,
  OptBitsPerPixel = 6,
  OptDpiX = 7,
  OptDpiY = 8,
  OptJpegQuality = 9,
  OptCompression = 10,
  OptMultiPage = 11,
  OptGrayscale = 12,
  OptWidth = 13,
  OptHeight = 14,
  OptRotation = 15,
  OptProgressCallback = 40,
  OptCancelNotify = 91,
  OptCancelQuery = 92,
  OptSpareFlag = 93,
};

} // namespace qv

// Exports and callbacks, as a caller binds them from the table.
extern "C" {
typedef void (*QvProgressCallback)(int32_t userValue, int32_t percent);
typedef int32_t (*QvCancelQuery)();
typedef void (*QvCancelNotify)(int32_t always0);

typedef intptr_t (*QvEngineOpenFn)(const char *pdfPath, const char *ownerPassword, const char *userPassword,
                                   int32_t token);
typedef int32_t (*QvEngineCloseFn)(intptr_t handle, int32_t token);
typedef int32_t (*QvEngineRunFn)(intptr_t handle, int32_t token);
typedef int32_t (*QvEngineConvertPageFn)(intptr_t handle, int32_t page, const char *outputName,
                                         int32_t token);
typedef int32_t (*QvEngineSetOptionFn)(intptr_t handle, int32_t code, const char *text, intptr_t value,
                                       intptr_t secondValue, int32_t token);
typedef int32_t (*QvEngineGetPageCountFn)(intptr_t handle, int32_t token);
typedef int32_t (*QvEnginePlaceholderFn)();
}
