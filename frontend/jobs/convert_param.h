// The conversion settings record: one per list row, one as the main window's default settings, one in each
// settings dialog and one in each settings-apply worker, copied whole wherever it goes. The settings fields
// are named after their keys in "Setting.ini" and as wide as those keep; the row's document path takes any
// length, since folders of non-Latin names pass a fixed width long before the system's limit.
#pragma once

#include "file_metadata.h"

#include <QStringList>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

// Texts are UTF-8; the fixed-width ones zero-terminated inside their width.
struct ConvertParam {
  int32_t SaveMode;        // 0 = beside the source document, 1 = into SavePath
  char SavePath[260];      // output folder, ends with "/" once read back from the dialog
  char O_passWord[32];     // owner password
  int32_t Record_Log;      // 1 = append the run's log to the log file
  char LogPath[260];       // folder of the log file, ends with "/" once read back from the dialog
  int32_t PageRange;       // 0 all, 1 even, 2 odd, 3 first, 4 last, 5 custom C_Pages
  char C_Pages[60];        // custom page expression
  int32_t PageZoom;        // percent
  int32_t C_ImgSize;       // 1 = scale to C_ImgSizeW x C_ImgSizeH
  int32_t C_ImgSizeW;
  int32_t C_ImgSizeH;
  int32_t C_ImgSize_Sel;   // paper index, 12 = "Custom"
  int32_t C_ImgRotate;     // 1 = rotate by C_ImgAngle
  int32_t C_ImgAngle;      // 90, 180 or 270
  int32_t UseTemplate;     // 1 = name the output files by Template
  int32_t ReplaceMode;     // "#" runs filled by 0 numbers, 1 letters
  char StartAt[5];         // first counter value
  char Template[1024];     // output name template
  int32_t Dpi_X;
  int32_t Dpi_Y;
  int32_t BitCount;        // colour index 0..3 = 24, 8, 4, 1 bits per pixel
  int32_t Grayscale;       // 0 = grey palette, 1 = colour palette, whatever the key's name says
  int32_t Tiff_Compress;   // 0 none, 1 LZW, 2 JPEG, 3 PackBits, 4 CCITT G4, 5 CCITT G3, 6 RLE
  int32_t Tiff_Jpg_Quality;
  int32_t Tiff_IsAppend;   // 1 = all pages of a document into one multi-page TIFF
  // The row's tail: empty in default records.
  std::string SourcePath;
  int32_t PageCount;       // page count, or the engine's non-positive open result
  int32_t ExtractCount;
  QStringList *OutputNames; // owned by the row's record; a copy shares it until the copy settles its own
  FileMetadata Metadata;

  bool operator==(const ConvertParam &) const = default;
};

// Every number zero, every text empty: the state before defaults or file values are filled in.
inline void ClearRecord(ConvertParam &record) { record = ConvertParam{}; }

// The whole record; the copy shares the source's OutputNames until it settles its own.
inline void CopyRecord(ConvertParam &destination, const ConvertParam &source) { destination = source; }

// The field's text up to its terminating zero (or its whole width when a byte copy brought none).
template <std::size_t N> std::string TextOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Puts text into a field of N bytes: at most N - 1 bytes, cut before a UTF-8 character that would not fit
// whole, then zero-filled.
std::size_t FittingLength(std::string_view text, std::size_t maxBytes);
template <std::size_t N> void SetText(char (&field)[N], std::string_view text) {
  const std::size_t length = FittingLength(text, N - 1);
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), length);
}

} // namespace qv
