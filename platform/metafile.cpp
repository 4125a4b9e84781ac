/*
 * Keeps the state of a drawing context and turns drawing calls into records of a metafile. Each
 * call checks that the canvas is open and its arguments are usable, then passes them to a Record
 * method; WriteRecord appends bytes to the stream and keeps the running totals. Objects live in
 * one list, where a handle is a position and a slot is the object's number in the file. Failures
 * are remembered rather than undone, and Close uses them to choose between committing and
 * abandoning the target.
 */
#include "metafile.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qv {
namespace {

// Stock objects a new drawing context holds, by their stock numbers.
constexpr int kWhiteBrushStock = 0;
constexpr int kBlackPenStock = 7;
constexpr std::uint32_t kBsSolid = 0;

// Does no bounds check, so callers must have checked the length. Each byte is widened before its
// shift, as a high byte of 0x80 or more would not fit a signed int.
std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Sizes of a packed device-independent bitmap: its information header with palette, and its rows.
struct DibLayout {
  std::size_t infoBytes = 0;
  std::size_t bitsBytes = 0;
};

// Accepts only uncompressed bitmaps of 1, 4, 8 or 24 bits. The first test covers the fixed fields
// read below it; the last one makes sure the palette is there too. The length of the rows is left
// to the caller to compare.
bool MeasureDib(std::span<const std::uint8_t> info, DibLayout &layout) {
  if (info.size() < 40) return false;
  const std::uint32_t headerSize = ReadU32(info, 0);
  const auto width = static_cast<std::int32_t>(ReadU32(info, 4));
  const auto height = static_cast<std::int32_t>(ReadU32(info, 8));
  const std::uint16_t bitCount = ReadU16(info, 14);
  const std::uint32_t compression = ReadU32(info, 16);
  const std::uint32_t colorsUsed = ReadU32(info, 32);
  if (headerSize < 40 || headerSize > info.size() || width <= 0 || height == 0 || compression != 0) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return false;
  const std::uint64_t maxColors = bitCount <= 8 ? 1u << bitCount : 0;
  if (colorsUsed > maxColors && bitCount <= 8) return false;
  // A count of zero means a full palette: at 8 bits that is 256 entries, so a 40-byte header gives
  // 40 + 1024 = 1064 bytes.
  const std::uint64_t entries = colorsUsed != 0 ? colorsUsed : maxColors;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
  // bytes.
  const std::uint64_t stride = (std::uint64_t{bitCount} * static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  // A negative height marks rows stored top down. It is widened before the sign change because the
  // lowest 32-bit value has no positive counterpart.
  const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  layout.infoBytes = headerSize + entries * 4;
  layout.bitsBytes = stride * rows;
  return layout.infoBytes <= info.size();
}

} // namespace

// Fixed values, so output does not depend on a real display. Sizes are in millimetres and agree
// with 96 dots per inch both ways: 1920 * 25.4 / 508 and 1440 * 25.4 / 381.
int ScreenDeviceCaps(DeviceCap cap) {
  switch (cap) {
  case DeviceCap::HorzSize: return 508;
  case DeviceCap::VertSize: return 381;
  case DeviceCap::HorzRes: return 1920;
  case DeviceCap::VertRes: return 1440;
  }
  return 0;
}

std::FILE *MetafileCanvas::OpenTarget(const std::string &path, std::unique_ptr<FileReplacement> &target) {
  target = std::make_unique<FileReplacement>();
  return target->Create(path, 0666) ? target->OpenStream("wb") : nullptr;
}

MetafileCanvas::MetafileCanvas(std::unique_ptr<FileReplacement> target, std::FILE *file)
    : target_(std::move(target)), file_(file) {
  selectedPen_ = Add({ObjectKind::Pen, kPsSolid, 0, Rgb(0, 0, 0), kBlackPenStock});
  selectedBrush_ = Add({ObjectKind::Brush, kBsSolid, 0, Rgb(255, 255, 255), kWhiteBrushStock});
}

MetafileCanvas::~MetafileCanvas() = default;

// The handle is the index plus one, which leaves 0 free to mean failure. Entries are never erased,
// so handles stay valid, but a pointer from Find may dangle after the list grows.
GdiObject MetafileCanvas::Add(const Object &object) {
  objects_.push_back(object);
  return static_cast<GdiObject>(objects_.size());
}

MetafileCanvas::Object *MetafileCanvas::Find(GdiObject object) {
  if (object <= 0 || static_cast<std::size_t>(object) > objects_.size()) return nullptr;
  Object &found = objects_[object - 1];
  return found.deleted ? nullptr : &found;
}

GdiObject MetafileCanvas::CreatePen(int style, int width, ColorRef color) {
  if (closed_) return 0;
  return Add({ObjectKind::Pen, static_cast<std::uint32_t>(style), width, color});
}

GdiObject MetafileCanvas::CreateSolidBrush(ColorRef color) {
  if (closed_) return 0;
  return Add({ObjectKind::Brush, kBsSolid, 0, color});
}

GdiObject MetafileCanvas::SelectObject(GdiObject object) {
  Object *found = closed_ ? nullptr : Find(object);
  if (found == nullptr) return 0;
  // Pen and brush are selected independently, so the handle returned is the previous one of the
  // same kind.
  GdiObject &slot = found->kind == ObjectKind::Pen ? selectedPen_ : selectedBrush_;
  const GdiObject previous = slot;
  // Like the drawing interface, an object enters the file when it is first selected.
  if (found->slot < 0) RecordCreate(*found);
  RecordSelect(*found);
  slot = object;
  return previous;
}

bool MetafileCanvas::DeleteObject(GdiObject object) {
  Object *found = closed_ ? nullptr : Find(object);
  if (found == nullptr || found->stockNumber >= 0 || object == selectedPen_ || object == selectedBrush_) {
    return false;
  }
  // The record needs the slot number, so it is written before the slot is given up. An object that
  // was never selected has no slot and leaves no record.
  if (found->slot >= 0) RecordDelete(*found);
  found->slot = -1;
  found->deleted = true;
  return true;
}

bool MetafileCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (closed_) return false;
  if (!RecordRectangle({left, top, right, bottom})) {
    MarkUnrepresentable();
    return false;
  }
  return true;
}

int MetafileCanvas::SetStretchBltMode(int mode) {
  if (closed_ || mode < 1 || mode > 4) return 0;
  RecordStretchMode(mode);
  return std::exchange(stretchMode_, mode);
}

int MetafileCanvas::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                                  int srcWidth, int srcHeight, std::span<const std::uint8_t> bits,
                                  std::span<const std::uint8_t> bitmapInfo, std::uint32_t usage,
                                  std::uint32_t rop) {
  DibLayout layout;
  if (closed_ || !MeasureDib(bitmapInfo, layout) || bits.size() < layout.bitsBytes) return 0;
  const StretchDraw draw{xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, usage, rop};
  // Both spans are cut to their measured lengths, so surplus bytes from the caller stay out of the
  // file.
  if (!RecordStretchDIBits(draw, bitmapInfo.first(layout.infoBytes), bits.first(layout.bitsBytes))) {
    MarkUnrepresentable();
    return 0;
  }
  return std::abs(srcHeight);
}

bool MetafileCanvas::Close() {
  if (closed_) return false;
  Finish();
  closed_ = true;
  // Buffered data may reach the disk only here, so a failed close counts as a failed write, and
  // the commit has to wait for it. release stops the pointer from closing the stream again.
  if (std::fclose(file_.release()) != 0) writeFailed_ = true;
  if (writeFailed_ || broken_) {
    target_->Abandon();
    return false;
  }
  return target_->Commit();
}

// After one failure nothing more is written. The totals move only when head and tail are both out,
// and the two count as one record.
void MetafileCanvas::WriteRecord(const std::vector<std::uint8_t> &head, std::span<const std::uint8_t> tail) {
  if (writeFailed_) return;
  if (std::fwrite(head.data(), 1, head.size(), file_.get()) != head.size() ||
      (!tail.empty() && std::fwrite(tail.data(), 1, tail.size(), file_.get()) != tail.size())) {
    writeFailed_ = true;
    return;
  }
  const std::uint64_t size = head.size() + tail.size();
  bytesWritten_ += size;
  recordCount_ += 1;
  largestRecord_ = std::max(largestRecord_, size);
}

// Adds to the byte total but not to the record count or the largest record.
void MetafileCanvas::WriteHeader(const std::vector<std::uint8_t> &header) {
  if (writeFailed_) return;
  if (std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size()) {
    writeFailed_ = true;
    return;
  }
  bytesWritten_ += header.size();
}

// The byte total stays as it is because these bytes replace earlier ones. The header must be no
// longer than the one first written, or it would run into the records.
void MetafileCanvas::RewriteAtStart(const std::vector<std::uint8_t> &header) {
  if (writeFailed_) return;
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size()) {
    writeFailed_ = true;
  }
}

// Returns the lowest number from `first` up that no object holds: with 1, 2 and 4 taken, 3.
// DeleteObject resets a slot to -1, so its number can be used again.
int MetafileCanvas::FreeSlot(int first) const {
  for (int slot = first;; ++slot) {
    const bool taken = std::any_of(objects_.begin(), objects_.end(), [&](const Object &o) { return o.slot == slot; });
    if (!taken) return slot;
  }
}

} // namespace qv
