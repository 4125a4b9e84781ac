// Old-style metafile records, laid out as the published WMF format gives them: sizes count 16-bit words and
// coordinates are 16-bit, so a drawing beyond +-32767 pixels cannot be recorded. No placeable header: the
// file starts with the standard header, rewritten at the end with the file size, the largest record and
// the object table's size.
#include <algorithm>
#include <limits>

#include "little_endian.h"
#include "metafile.h"

namespace qv {
namespace {

enum WmfRecordFunction : std::uint16_t {
  kMetaEof = 0x0000,
  kMetaSetStretchBltMode = 0x0107,
  kMetaSelectObject = 0x012D,
  kMetaDeleteObject = 0x01F0,
  kMetaCreatePenIndirect = 0x02FA,
  kMetaCreateBrushIndirect = 0x02FC,
  kMetaRectangle = 0x041B,
  kMetaStretchDib = 0x0F43,
};

// Type 1 is what files written by the drawing interface carry, on disk as in memory; readers accept it.
constexpr std::uint16_t kMetafileType = 1;
constexpr std::uint16_t kHeaderWords = 9;
constexpr std::uint16_t kMetaVersion300 = 0x0300; // the version that holds device-independent bitmaps

bool Fits16(std::int64_t v) {
  return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
}

// Starts a record whose size, in words, is known from its parameters.
void BeginRecord(LittleEndianWriter &w, std::uint64_t bytes, std::uint16_t function) {
  w.u32(static_cast<std::uint32_t>(bytes / 2)); // RecordSize, in words
  w.u16(function);                               // RecordFunction
}

class MetafileRecorder final : public MetafileCanvas {
public:
  MetafileRecorder(std::unique_ptr<FileReplacement> target, std::FILE *file)
      : MetafileCanvas(std::move(target), file) {
    // The header is not a record: it counts towards the file size only.
    WriteHeader(Header());
  }

  ~MetafileRecorder() override { Close(); }

private:
  std::vector<std::uint8_t> Header() const {
    const std::uint64_t words = bytesWritten() / 2;
    LittleEndianWriter w;
    w.u16(kMetafileType);                                       // Type
    w.u16(kHeaderWords);                                        // HeaderSize
    w.u16(kMetaVersion300);                                     // Version
    w.u16(static_cast<std::uint16_t>(words));                  // SizeLow
    w.u16(static_cast<std::uint16_t>(words >> 16));            // SizeHigh
    w.u16(static_cast<std::uint16_t>(maxSlot_ + 1));           // NumberOfObjects
    w.u32(static_cast<std::uint32_t>(largestRecord() / 2));    // MaxRecord, in words
    w.u16(0);                                                   // NumberOfMembers
    return w.data();
  }

  void RecordCreate(Object &object) override {
    object.slot = FreeSlot(0);
    maxSlot_ = std::max(maxSlot_, object.slot);
    LittleEndianWriter w;
    if (object.kind == ObjectKind::Pen) {
      BeginRecord(w, 16, kMetaCreatePenIndirect);
      w.u16(static_cast<std::uint16_t>(object.style));          // LogPen.PenStyle
      w.i16(static_cast<std::int16_t>(object.width));           // LogPen.Width.x
      w.i16(0);                                                  // LogPen.Width.y, unused
      w.u32(object.color);                                       // LogPen.ColorRef
    } else {
      BeginRecord(w, 14, kMetaCreateBrushIndirect);
      w.u16(static_cast<std::uint16_t>(object.style));          // LogBrush.BrushStyle
      w.u32(object.color);                                       // LogBrush.ColorRef
      w.u16(0);                                                  // LogBrush.BrushHatch
    }
    WriteRecord(w.data());
  }

  void RecordSelect(const Object &object) override { WriteObjectRecord(kMetaSelectObject, object.slot); }

  void RecordDelete(Object &object) override { WriteObjectRecord(kMetaDeleteObject, object.slot); }

  void WriteObjectRecord(std::uint16_t function, int slot) {
    LittleEndianWriter w;
    BeginRecord(w, 8, function);
    w.u16(static_cast<std::uint16_t>(slot)); // ObjectIndex
    WriteRecord(w.data());
  }

  bool RecordRectangle(const RectL &box) override {
    if (!Fits16(box.left) || !Fits16(box.top) || !Fits16(box.right) || !Fits16(box.bottom)) return false;
    LittleEndianWriter w;
    BeginRecord(w, 14, kMetaRectangle);
    w.i16(static_cast<std::int16_t>(box.bottom)); // BottomRect
    w.i16(static_cast<std::int16_t>(box.right));  // RightRect
    w.i16(static_cast<std::int16_t>(box.top));    // TopRect
    w.i16(static_cast<std::int16_t>(box.left));   // LeftRect
    WriteRecord(w.data());
    return true;
  }

  void RecordStretchMode(int mode) override {
    LittleEndianWriter w;
    BeginRecord(w, 10, kMetaSetStretchBltMode);
    w.u16(static_cast<std::uint16_t>(mode)); // StretchMode
    w.u16(0);                                // Reserved
    WriteRecord(w.data());
  }

  bool RecordStretchDIBits(const StretchDraw &d, std::span<const std::uint8_t> bitmapInfo,
                           std::span<const std::uint8_t> bits) override {
    for (std::int64_t v : {d.xDest, d.yDest, d.destWidth, d.destHeight, d.xSrc, d.ySrc, d.srcWidth, d.srcHeight}) {
      if (!Fits16(v)) return false;
    }
    const std::uint64_t size = 28 + bitmapInfo.size() + bits.size();
    if ((size + bytesWritten()) / 2 + 3 > std::numeric_limits<std::uint32_t>::max()) return false;
    LittleEndianWriter w;
    BeginRecord(w, size, kMetaStretchDib);
    w.u32(d.rop);                                       // RasterOperation
    w.u16(static_cast<std::uint16_t>(d.usage));         // ColorUsage
    w.i16(static_cast<std::int16_t>(d.srcHeight));      // SrcHeight
    w.i16(static_cast<std::int16_t>(d.srcWidth));       // SrcWidth
    w.i16(static_cast<std::int16_t>(d.ySrc));           // YSrc
    w.i16(static_cast<std::int16_t>(d.xSrc));           // XSrc
    w.i16(static_cast<std::int16_t>(d.destHeight));     // DestHeight
    w.i16(static_cast<std::int16_t>(d.destWidth));      // DestWidth
    w.i16(static_cast<std::int16_t>(d.yDest));          // yDst
    w.i16(static_cast<std::int16_t>(d.xDest));          // xDst
    w.bytes(bitmapInfo);                                // DIB: information header and palette
    WriteRecord(w.data(), bits);                        // DIB: rows
    return true;
  }

  void Finish() override {
    LittleEndianWriter w;
    BeginRecord(w, 6, kMetaEof);
    WriteRecord(w.data());
    RewriteAtStart(Header());
  }

  int maxSlot_ = -1;
};

} // namespace

std::unique_ptr<MetafileCanvas> CreateMetaFile(const std::string &path) {
  std::unique_ptr<FileReplacement> target;
  std::FILE *file = MetafileCanvas::OpenTarget(path, target);
  if (file == nullptr) return nullptr;
  return std::make_unique<MetafileRecorder>(std::move(target), file);
}

} // namespace qv
