// Metafile recorder: writes Windows enhanced (EMF) and old-style (WMF) metafiles with the few drawing calls
// the page writers use, following the published record layouts so that other programs open the files.
// The calls keep the names and meanings of the drawing interface they stand in for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_replacement.h"

namespace qv {

// 0x00BBGGRR, as the metafile formats store colours.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return ColorRef{red} | ColorRef{green} << 8 | ColorRef{blue} << 16;
}

enum class DeviceCap { HorzSize, VertSize, HorzRes, VertRes };

// The reference screen every metafile is recorded against: a fixed 96-dpi screen, 1920 x 1440 pixels and
// 508 x 381 mm, so that a page gives the same file on every machine, with or without a display.
int ScreenDeviceCaps(DeviceCap cap);

struct RectL {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The arguments of one StretchDIBits call.
struct StretchDraw {
  int xDest = 0;
  int yDest = 0;
  int destWidth = 0;
  int destHeight = 0;
  int xSrc = 0;
  int ySrc = 0;
  int srcWidth = 0;
  int srcHeight = 0;
  std::uint32_t usage = 0;
  std::uint32_t rop = 0;
};

inline constexpr int kPsSolid = 0;
inline constexpr int kBlackOnWhite = 1;
inline constexpr int kColorOnColor = 3;
inline constexpr std::uint32_t kDibRgbColors = 0;
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020;

// A pen or brush of one metafile; 0 is none. The recorder starts with the default black pen and white brush
// selected, as a new drawing context does.
using GdiObject = int;

class MetafileCanvas {
public:
  MetafileCanvas(const MetafileCanvas &) = delete;
  MetafileCanvas &operator=(const MetafileCanvas &) = delete;
  // Finishes the file when Close was not called.
  virtual ~MetafileCanvas();

  GdiObject CreatePen(int style, int width, ColorRef color);
  GdiObject CreateSolidBrush(ColorRef color);
  // Returns the object of the same kind selected before, 0 for an unknown or deleted object.
  GdiObject SelectObject(GdiObject object);
  // False for an unknown, stock or still selected object.
  bool DeleteObject(GdiObject object);
  bool Rectangle(int left, int top, int right, int bottom);
  // Returns the previous mode, 0 on failure.
  int SetStretchBltMode(int mode);
  // bitmapInfo: a 40-byte information header and its palette; bits: the rows it describes, bottom-up.
  // Returns the number of source rows drawn, 0 on failure (a bitmap the format cannot hold included).
  int StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, std::span<const std::uint8_t> bits, std::span<const std::uint8_t> bitmapInfo,
                    std::uint32_t usage, std::uint32_t rop);
  // Ends the file, completes its header and puts it in place of the path. A file that could not be written
  // whole, or that was asked to hold a drawing its format cannot express, is removed and the result is false;
  // an older file of the same name then stays as it was.
  bool Close();

  // For the recorders: a new file beside `path`, as a stream; null when it cannot be made.
  static std::FILE *OpenTarget(const std::string &path, std::unique_ptr<FileReplacement> &target);

protected:
  enum class ObjectKind { Pen, Brush };
  struct Object {
    ObjectKind kind = ObjectKind::Pen;
    std::uint32_t style = 0;
    std::int32_t width = 0;
    ColorRef color = 0;
    int stockNumber = -1; // -1: made by the caller
    int slot = -1;        // index in the file's object table once recorded, -1 before
    bool deleted = false;
  };

  // The file is written beside its path through `target`, over the stream `file` of its descriptor.
  MetafileCanvas(std::unique_ptr<FileReplacement> target, std::FILE *file);

  // Format hooks. Each writes its records through WriteRecord; false marks a drawing the format cannot hold.
  virtual void RecordCreate(Object &object) = 0;
  virtual void RecordSelect(const Object &object) = 0;
  virtual void RecordDelete(Object &object) = 0;
  virtual bool RecordRectangle(const RectL &box) = 0;
  virtual void RecordStretchMode(int mode) = 0;
  virtual bool RecordStretchDIBits(const StretchDraw &draw, std::span<const std::uint8_t> bitmapInfo,
                                   std::span<const std::uint8_t> bits) = 0;
  // Writes the end-of-file record and rewrites the header at the file's start.
  virtual void Finish() = 0;

  // Writes one record made of a fixed part and an optional bulk part (the bitmap), counting it.
  void WriteRecord(const std::vector<std::uint8_t> &head, std::span<const std::uint8_t> tail = {});
  // Writes a header that is not a record of its format, counting only its bytes.
  void WriteHeader(const std::vector<std::uint8_t> &header);
  void RewriteAtStart(const std::vector<std::uint8_t> &header);
  void MarkUnrepresentable() { broken_ = true; }

  // Lowest free table index from `first` up, given the objects that hold a slot now.
  int FreeSlot(int first) const;

  std::uint64_t bytesWritten() const { return bytesWritten_; }
  std::uint32_t recordCount() const { return recordCount_; }
  std::uint64_t largestRecord() const { return largestRecord_; }

private:
  Object *Find(GdiObject object);
  GdiObject Add(const Object &object);

  struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
  };
  std::unique_ptr<FileReplacement> target_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::vector<Object> objects_; // handle n is objects_[n - 1]
  GdiObject selectedPen_ = 0;
  GdiObject selectedBrush_ = 0;
  int stretchMode_ = kBlackOnWhite;
  std::uint64_t bytesWritten_ = 0;
  std::uint32_t recordCount_ = 0;
  std::uint64_t largestRecord_ = 0;
  bool writeFailed_ = false;
  bool broken_ = false;
  bool closed_ = false;
};

// Creates the EMF file at `path`, recorded against the reference screen, with `frame` in 0.01 mm and the
// description "application\0picture\0\0". Null when the file cannot be created (no file is left).
std::unique_ptr<MetafileCanvas> CreateEnhMetaFile(const std::string &path, const RectL &frame,
                                                  std::string_view application, std::string_view picture);

// Creates the WMF file at `path` (no placeable header). Null when the file cannot be created.
std::unique_ptr<MetafileCanvas> CreateMetaFile(const std::string &path);

} // namespace qv
