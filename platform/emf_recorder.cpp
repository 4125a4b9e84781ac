// Enhanced metafile records, laid out as the published EMF format gives them. Every record length is a
// multiple of 4 bytes; the header is rewritten at the end with the file's size, record and handle counts
// and the bounds of what was drawn.
#include <algorithm>
#include <limits>

#include "little_endian.h"
#include "metafile.h"

namespace qv {
namespace {

// These values go into the file as the first field of each record, so they are fixed by the format
// and must not be renumbered.
enum EmfRecordType : std::uint32_t {
  kEmrHeader = 1,
  kEmrEof = 14,
  kEmrSetStretchBltMode = 21,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrRectangle = 43,
  kEmrStretchDIBits = 81,
};

constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kEmfVersion = 0x00010000;
// Set in an object index to say that the low bits are a stock object number and not a slot of the
// handle table.
constexpr std::uint32_t kStockObjectFlag = 0x80000000;
// Twenty-seven 4-byte units, with Handles and Reserved sharing one; it is also where the
// description starts, so adding or dropping a field in Header() must change it too.
constexpr std::size_t kHeaderFixedBytes = 108;      // with both header extensions
// Twenty 4-byte fields before the bitmap header; the offsets in the record are counted from its
// start, so this must match the fields written.
constexpr std::size_t kStretchDIBitsFixedBytes = 80;

void PutRect(LittleEndianWriter &w, const RectL &r) {
  w.i32(r.left);   // left
  w.i32(r.top);    // top
  w.i32(r.right);  // right
  w.i32(r.bottom); // bottom
}

// Each Record override turns one canvas call into one complete record and hands it to the base
// class for writing. Beside that stream the class keeps only what the final header needs: the
// union of drawn areas and the highest handle slot used.
class EnhMetafileRecorder final : public MetafileCanvas {
public:
  EnhMetafileRecorder(std::unique_ptr<FileReplacement> target, std::FILE *file, const RectL &frame,
                      std::u16string description)
      : MetafileCanvas(std::move(target), file), frame_(frame), description_(std::move(description)) {
    // This first header is provisional and holds the place at the start of the file. Finish()
    // writes over it, which works only because the description never changes after construction
    // and both headers therefore have the same length.
    WriteRecord(Header());
  }

  // Closing has to happen here: once the base destructor runs, this class's members are gone and
  // virtual calls no longer reach its overrides.
  ~EnhMetafileRecorder() override { Close(); }

private:
  std::vector<std::uint8_t> Header() const {
    // Rounded up to a multiple of 4. A description of 9 characters takes 18 bytes, (18 + 3) / 4 *
    // 4 gives 20, so 2 zero bytes follow the text and the record is 128 bytes long.
    const std::size_t descriptionBytes = (description_.size() * 2 + 3) / 4 * 4;
    // The table's entry 0 stands for the metafile itself.
    const int handles = std::max(maxSlot_ + 1, 1);
    LittleEndianWriter w;
    w.u32(kEmrHeader);                                               // Type
    w.u32(static_cast<std::uint32_t>(kHeaderFixedBytes + descriptionBytes)); // Size
    // With nothing drawn the bounds are an empty inclusive rectangle, its right and bottom edges
    // lying before the left and top ones.
    PutRect(w, drawn_ ? bounds_ : RectL{0, 0, -1, -1});              // Bounds, inclusive device pixels
    PutRect(w, frame_);                                              // Frame, 0.01 mm
    w.u32(kEmfSignature);                                            // RecordSignature
    w.u32(kEmfVersion);                                              // Version
    w.u32(static_cast<std::uint32_t>(bytesWritten()));              // Bytes
    w.u32(recordCount());                                            // Records
    w.u16(static_cast<std::uint16_t>(handles));                     // Handles
    w.u16(0);                                                        // Reserved
    w.u32(static_cast<std::uint32_t>(description_.size()));         // nDescription, in 16-bit characters
    w.u32(description_.empty() ? 0 : kHeaderFixedBytes);             // offDescription
    w.u32(0);                                                        // nPalEntries
    w.i32(ScreenDeviceCaps(DeviceCap::HorzRes));                     // Device.cx
    w.i32(ScreenDeviceCaps(DeviceCap::VertRes));                     // Device.cy
    w.i32(ScreenDeviceCaps(DeviceCap::HorzSize));                    // Millimeters.cx
    w.i32(ScreenDeviceCaps(DeviceCap::VertSize));                    // Millimeters.cy
    w.u32(0);                                                        // cbPixelFormat
    w.u32(0);                                                        // offPixelFormat
    w.u32(0);                                                        // bOpenGL
    w.u32(static_cast<std::uint32_t>(ScreenDeviceCaps(DeviceCap::HorzSize) * 1000)); // MicrometersX
    w.u32(static_cast<std::uint32_t>(ScreenDeviceCaps(DeviceCap::VertSize) * 1000)); // MicrometersY
    for (char16_t c : description_) w.u16(c);                        // description, UTF-16LE
    w.zeros(descriptionBytes - description_.size() * 2);             // padding to 4 bytes
    return w.data();
  }

  // Takes inclusive bounds. The first rectangle is copied, since merging it with the unset bounds_
  // would stretch the result towards a point where nothing was drawn. After that the area only
  // grows: 80..99 joined with 10..29 gives 10..99, the gap included.
  void Include(const RectL &r) {
    if (!drawn_) {
      bounds_ = r;
      drawn_ = true;
      return;
    }
    bounds_.left = std::min(bounds_.left, r.left);
    bounds_.top = std::min(bounds_.top, r.top);
    bounds_.right = std::max(bounds_.right, r.right);
    bounds_.bottom = std::max(bounds_.bottom, r.bottom);
  }

  void RecordCreate(Object &object) override {
    if (object.stockNumber >= 0) return; // stock objects are named by number, never created
    object.slot = FreeSlot(1);
    // A high-water mark that deletion does not lower, because the header must size the table for
    // the busiest moment. If slots 1 and 2 were used, Handles is 3 even after both are deleted.
    maxSlot_ = std::max(maxSlot_, object.slot);
    LittleEndianWriter w;
    // Anything that is not a pen is written as a brush. Each Size is the field count times 4, 7
    // fields for a pen and 6 for a brush.
    if (object.kind == ObjectKind::Pen) {
      w.u32(kEmrCreatePen);                               // Type
      w.u32(28);                                          // Size
      w.u32(static_cast<std::uint32_t>(object.slot));     // ihPen
      w.u32(object.style);                                // LogPen.PenStyle
      w.i32(object.width);                                // LogPen.Width.x
      w.i32(0);                                           // LogPen.Width.y, unused
      w.u32(object.color);                                // LogPen.ColorRef
    } else {
      w.u32(kEmrCreateBrushIndirect);                     // Type
      w.u32(24);                                          // Size
      w.u32(static_cast<std::uint32_t>(object.slot));     // ihBrush
      w.u32(object.style);                                // LogBrush.BrushStyle
      w.u32(object.color);                                // LogBrush.Color
      w.u32(0);                                           // LogBrush.BrushHatch
    }
    WriteRecord(w.data());
  }

  void RecordSelect(const Object &object) override {
    // Stock object 5 is written as 0x80000005, a created object in slot 2 as plain 2.
    const std::uint32_t index = object.stockNumber >= 0
                                    ? kStockObjectFlag | static_cast<std::uint32_t>(object.stockNumber)
                                    : static_cast<std::uint32_t>(object.slot);
    WriteObjectRecord(kEmrSelectObject, index);
  }

  void RecordDelete(Object &object) override {
    // The slot is used without a look at stockNumber, so the object must be one that RecordCreate
    // gave a slot.
    WriteObjectRecord(kEmrDeleteObject, static_cast<std::uint32_t>(object.slot));
  }

  void WriteObjectRecord(std::uint32_t type, std::uint32_t index) {
    LittleEndianWriter w;
    w.u32(type);  // Type
    w.u32(12);    // Size
    w.u32(index); // ihObject
    WriteRecord(w.data());
  }

  bool RecordRectangle(const RectL &box) override {
    LittleEndianWriter w;
    w.u32(kEmrRectangle); // Type
    w.u32(24);            // Size
    // The corners are recorded as given, even when swapped; only the bounds below are put in
    // order.
    PutRect(w, box);      // Box
    WriteRecord(w.data());
    // A one-pixel outline covers the box up to, not including, its right and bottom edges.
    Include({std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right) - 1,
             std::max(box.top, box.bottom) - 1});
    return true;
  }

  void RecordStretchMode(int mode) override {
    LittleEndianWriter w;
    w.u32(kEmrSetStretchBltMode);           // Type
    w.u32(12);                              // Size
    w.u32(static_cast<std::uint32_t>(mode)); // StretchMode
    WriteRecord(w.data());
  }

  bool RecordStretchDIBits(const StretchDraw &d, std::span<const std::uint8_t> bitmapInfo,
                           std::span<const std::uint8_t> bits) override {
    // Neither span is padded here, so their lengths must keep the record a multiple of 4. The sum
    // is 64-bit so that the limit check below sees the true size.
    const std::uint64_t size = kStretchDIBitsFixedBytes + bitmapInfo.size() + bits.size();
    // The 20 bytes are the end record still to come, so the header's 32-bit file size can hold the
    // total. A refused bitmap leaves both the file and the bounds untouched.
    if (size + bytesWritten() + 20 > std::numeric_limits<std::uint32_t>::max()) return false;
    // A negative extent runs left or up from the destination point: xDest 100 with destWidth -20
    // gives 80..99. The record itself keeps the signed values.
    const RectL bounds{std::min(d.xDest, d.xDest + d.destWidth), std::min(d.yDest, d.yDest + d.destHeight),
                       std::max(d.xDest, d.xDest + d.destWidth) - 1, std::max(d.yDest, d.yDest + d.destHeight) - 1};
    LittleEndianWriter w;
    w.u32(kEmrStretchDIBits);                                                    // Type
    w.u32(static_cast<std::uint32_t>(size));                                     // Size
    PutRect(w, bounds);                                                          // Bounds
    w.i32(d.xDest);                                                              // xDest
    w.i32(d.yDest);                                                              // yDest
    w.i32(d.xSrc);                                                               // xSrc
    w.i32(d.ySrc);                                                               // ySrc
    w.i32(d.srcWidth);                                                           // cxSrc
    w.i32(d.srcHeight);                                                          // cySrc
    w.u32(kStretchDIBitsFixedBytes);                                             // offBmiSrc
    w.u32(static_cast<std::uint32_t>(bitmapInfo.size()));                        // cbBmiSrc
    w.u32(static_cast<std::uint32_t>(kStretchDIBitsFixedBytes + bitmapInfo.size())); // offBitsSrc
    w.u32(static_cast<std::uint32_t>(bits.size()));                              // cbBitsSrc
    w.u32(d.usage);                                                              // UsageSrc
    w.u32(d.rop);                                                                // BitBltRasterOperation
    w.i32(d.destWidth);                                                          // cxDest
    w.i32(d.destHeight);                                                         // cyDest
    w.bytes(bitmapInfo);                                                         // BmiSrc
    // The pixels are passed separately, which spares a copy into the writer; Size already counts
    // them.
    WriteRecord(w.data(), bits);                                                 // BitsSrc
    Include(bounds);
    return true;
  }

  // The end record must go out before Header() is called again, so that the byte and record totals
  // put in the header include it.
  void Finish() override {
    LittleEndianWriter w;
    w.u32(kEmrEof); // Type
    w.u32(20);      // Size
    w.u32(0);       // nPalEntries
    w.u32(16);      // offPalEntries
    // Repeats Size as the record's last field, which lets a reader find the end record from the
    // end of the file.
    w.u32(20);      // SizeLast
    WriteRecord(w.data());
    RewriteAtStart(Header());
  }

  RectL frame_;
  std::u16string description_;
  RectL bounds_;
  bool drawn_ = false;
  int maxSlot_ = 0;
};

} // namespace

// Returns null when the target cannot be opened. Otherwise the canvas takes over the replacement
// target, and its provisional header has already been passed on for writing.
std::unique_ptr<MetafileCanvas> CreateEnhMetaFile(const std::string &path, const RectL &frame,
                                                  std::string_view application, std::string_view picture) {
  std::unique_ptr<FileReplacement> target;
  std::FILE *file = MetafileCanvas::OpenTarget(path, target);
  if (file == nullptr) return nullptr;
  // "application\0picture\0\0" in UTF-16; the texts are meant to be ASCII, anything else shows as '?'.
  std::u16string description;
  auto append = [&](std::string_view text) {
    for (unsigned char c : text) description.push_back(c < 0x80 ? c : u'?');
    description.push_back(u'\0');
  };
  append(application);
  append(picture);
  // The closing terminator means the description has at least 3 characters, even when both texts
  // are empty.
  description.push_back(u'\0');
  return std::make_unique<EnhMetafileRecorder>(std::move(target), file, frame, std::move(description));
}

} // namespace qv
