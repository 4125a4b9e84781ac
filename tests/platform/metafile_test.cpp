/*
 * Draws a small page through a qv metafile canvas, then reads the EMF or WMF file back from disk
 * and compares its records and fields with fixed values. MakeDib supplies the bitmap and DrawPage
 * issues one call sequence for both formats. A recording is read only after its canvas was closed,
 * by Close or by destruction. The remaining tests cover refusals and failures: a refused argument
 * records nothing, and a failed recording must leave no new file.
 */
#include "metafile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "little_endian.h"
#include "metafile_parse.h"
#include "test_folder.h"

namespace {

using namespace qvtest;
namespace fs = std::filesystem;

constexpr std::uint32_t kEmrHeader = 1, kEmrEof = 14, kEmrSetStretchBltMode = 21, kEmrSelectObject = 37,
                        kEmrCreatePen = 38, kEmrCreateBrush = 39, kEmrDeleteObject = 40, kEmrRectangle = 43,
                        kEmrStretchDIBits = 81;
constexpr std::uint32_t kMetaEof = 0x0000, kMetaSetStretchBltMode = 0x0107, kMetaSelectObject = 0x012D,
                        kMetaDeleteObject = 0x01F0, kMetaCreatePen = 0x02FA, kMetaCreateBrush = 0x02FC,
                        kMetaRectangle = 0x041B, kMetaStretchDib = 0x0F43;

// A 24-bit bitmap of width x height with distinct bytes, as a packed information header and rows.
struct Dib {
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> bits;
};

Dib MakeDib(int width, int height) {
  qv::LittleEndianWriter w;
  w.u32(40);     // biSize
  w.i32(width);  // biWidth
  w.i32(height); // biHeight
  w.u16(1);      // biPlanes
  w.u16(24);     // biBitCount
  w.u32(0);      // biCompression
  // Rows round up to whole 32-bit words: width 5 gives 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes of which 15 hold pixels. Three such rows make 48 bytes.
  const std::size_t stride = (24 * static_cast<std::size_t>(width) + 31) / 32 * 4;
  w.u32(static_cast<std::uint32_t>(stride * height)); // biSizeImage
  w.i32(3780);                                        // biXPelsPerMeter
  w.i32(3780);                                        // biYPelsPerMeter
  w.u32(0);                                           // biClrUsed
  w.u32(0);                                           // biClrImportant
  Dib dib{w.data(), std::vector<std::uint8_t>(stride * height)};
  // Since 7 is odd, i * 7 + 1 takes 256 different byte values before it repeats, so a shifted or
  // swapped row of a small bitmap does not compare equal. Padding is filled as well, which makes a
  // dropped pad byte visible.
  for (std::size_t i = 0; i < dib.bits.size(); ++i) dib.bits[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return dib;
}

// The page writers' drawing: a white background rectangle, then the bitmap one to one.
void DrawPage(qv::MetafileCanvas &dc, const Dib &dib, int width, int height) {
  const qv::GdiObject pen = dc.CreatePen(qv::kPsSolid, 1, qv::Rgb(255, 255, 255));
  const qv::GdiObject brush = dc.CreateSolidBrush(qv::Rgb(255, 255, 255));
  const qv::GdiObject oldPen = dc.SelectObject(pen);
  const qv::GdiObject oldBrush = dc.SelectObject(brush);
  EXPECT_TRUE(dc.Rectangle(0, 0, width, height));
  // The canvas refuses to delete a selected object, so the old pen and brush go back first;
  // otherwise both DeleteObject checks below would fail.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  EXPECT_TRUE(dc.DeleteObject(pen));
  EXPECT_TRUE(dc.DeleteObject(brush));
  // The call returns the previous mode, so this expects a canvas whose mode was never changed;
  // drawing twice on one canvas would fail here.
  EXPECT_EQ(dc.SetStretchBltMode(qv::kColorOnColor), qv::kBlackOnWhite);
  EXPECT_EQ(dc.StretchDIBits(0, 0, width, height, 0, 0, width, height, dib.bits, dib.info, qv::kDibRgbColors,
                             qv::kSrcCopy),
            height);
}

class MetafileTest : public ::testing::Test {
protected:
  std::string Path(const char *name) const { return folder_.file(name); }
  qv::testing::TestFolder folder_;
};

TEST(ReferenceScreen, IsA96DpiScreen) {
  // An inch is 25.4 mm, so pixels * 25.4 = mm * 96; a factor of 10 keeps it in integers: 1920 *
  // 254 = 508 * 960 = 487680.
  EXPECT_EQ(qv::ScreenDeviceCaps(qv::DeviceCap::HorzRes) * 254,
            qv::ScreenDeviceCaps(qv::DeviceCap::HorzSize) * 96 * 10);
  EXPECT_EQ(qv::ScreenDeviceCaps(qv::DeviceCap::VertRes) * 254,
            qv::ScreenDeviceCaps(qv::DeviceCap::VertSize) * 96 * 10);
}

TEST_F(MetafileTest, EmfHoldsTheDrawingRecordByRecord) {
  const Dib dib = MakeDib(5, 3);
  const std::string path = Path("page.emf");
  {
    // The frame is in hundredths of a millimetre: 5 pixels at 508 mm / 1920 are about 1.32 mm,
    // hence 132, and 3 pixels give 79.
    auto dc = qv::CreateEnhMetaFile(path, {0, 0, 132, 79}, "Quirevane https://example.org/quirevane", "");
    ASSERT_NE(dc, nullptr);
    DrawPage(*dc, dib, 5, 3);
    EXPECT_TRUE(dc->Close());
  }
  const auto file = ReadWholeFile(path);
  const auto records = EmfRecords(file);
  ASSERT_FALSE(records.empty());
  // This order fixes the indices used below: records[5] is the rectangle and records[11] the
  // bitmap. Selecting the stock objects back adds two select records and no create records.
  EXPECT_EQ(Types(records),
            (std::vector<std::uint32_t>{kEmrHeader, kEmrCreatePen, kEmrSelectObject, kEmrCreateBrush,
                                        kEmrSelectObject, kEmrRectangle, kEmrSelectObject, kEmrSelectObject,
                                        kEmrDeleteObject, kEmrDeleteObject, kEmrSetStretchBltMode,
                                        kEmrStretchDIBits, kEmrEof}));

  // Header.
  EXPECT_EQ(I32(file, 8), 0);            // Bounds
  EXPECT_EQ(I32(file, 16), 4);
  EXPECT_EQ(I32(file, 20), 2);
  EXPECT_EQ(I32(file, 32), 132);         // Frame
  EXPECT_EQ(I32(file, 36), 79);
  EXPECT_EQ(U32(file, 40), 0x464D4520u); // " EMF"
  EXPECT_EQ(U32(file, 44), 0x10000u);
  EXPECT_EQ(U32(file, 48), file.size()); // Bytes
  EXPECT_EQ(U32(file, 52), records.size());
  EXPECT_EQ(U16(file, 56), 3);           // the metafile itself, one pen, one brush
  const std::string description = "Quirevane https://example.org/quirevane";
  // The count is in 16-bit characters and takes in three zero characters after the text: 39 + 3 =
  // 42. The loops below therefore step two bytes per character.
  EXPECT_EQ(U32(file, 60), description.size() + 3);
  const std::uint32_t offDescription = U32(file, 64);
  for (std::size_t i = 0; i < description.size(); ++i) EXPECT_EQ(U16(file, offDescription + 2 * i), description[i]);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(U16(file, offDescription + 2 * (description.size() + i)), 0);
  EXPECT_EQ(I32(file, 72), 1920);        // Device
  EXPECT_EQ(I32(file, 76), 1440);
  EXPECT_EQ(I32(file, 80), 508);         // Millimeters
  EXPECT_EQ(I32(file, 84), 381);
  EXPECT_EQ(U32(file, 100), 508000u);    // MicrometersX
  EXPECT_EQ(U32(file, 104), 381000u);

  // White pen one pixel wide in slot 1, white solid brush in slot 2, the stock objects selected back.
  const std::size_t pen = records[1].offset, brush = records[3].offset;
  EXPECT_EQ(U32(file, pen + 8), 1u);
  EXPECT_EQ(U32(file, pen + 12), 0u);
  EXPECT_EQ(I32(file, pen + 16), 1);
  EXPECT_EQ(U32(file, pen + 24), 0x00FFFFFFu);
  EXPECT_EQ(U32(file, records[2].offset + 8), 1u);
  EXPECT_EQ(U32(file, brush + 8), 2u);
  EXPECT_EQ(U32(file, brush + 16), 0x00FFFFFFu);
  // Stock objects carry the high bit and are not slots in the handle table, so selecting them
  // needs no create record and leaves the count at 3.
  EXPECT_EQ(U32(file, records[6].offset + 8), 0x80000007u); // BLACK_PEN
  EXPECT_EQ(U32(file, records[7].offset + 8), 0x80000000u); // WHITE_BRUSH
  EXPECT_EQ(U32(file, records[8].offset + 8), 1u);
  EXPECT_EQ(U32(file, records[9].offset + 8), 2u);
  const std::size_t rect = records[5].offset;
  // The record keeps the call's own right and bottom, 5 and 3, while the header's inclusive bounds
  // end at 4 and 2.
  EXPECT_EQ((std::vector<std::int32_t>{I32(file, rect + 8), I32(file, rect + 12), I32(file, rect + 16),
                                       I32(file, rect + 20)}),
            (std::vector<std::int32_t>{0, 0, 5, 3}));
  EXPECT_EQ(U32(file, records[10].offset + 8), 3u); // COLORONCOLOR

  // StretchDIBits with the bitmap embedded unchanged.
  const std::size_t s = records[11].offset;
  EXPECT_EQ(I32(file, s + 24), 0);              // xDest
  EXPECT_EQ(I32(file, s + 28), 0);              // yDest
  EXPECT_EQ(I32(file, s + 40), 5);              // cxSrc
  EXPECT_EQ(I32(file, s + 44), 3);              // cySrc
  // Offsets count from the start of the record: 80 fixed bytes, then the 40-byte bitmap header, so
  // the pixels begin at 120 and the whole record takes 120 + 48 = 168 bytes.
  EXPECT_EQ(U32(file, s + 48), 80u);            // offBmiSrc
  EXPECT_EQ(U32(file, s + 52), 40u);            // cbBmiSrc
  EXPECT_EQ(U32(file, s + 56), 120u);           // offBitsSrc
  EXPECT_EQ(U32(file, s + 60), dib.bits.size()); // cbBitsSrc
  EXPECT_EQ(U32(file, s + 64), 0u);             // DIB_RGB_COLORS
  EXPECT_EQ(U32(file, s + 68), 0x00CC0020u);    // SRCCOPY
  EXPECT_EQ(I32(file, s + 72), 5);              // cxDest
  EXPECT_EQ(I32(file, s + 76), 3);              // cyDest
  EXPECT_TRUE(std::equal(dib.info.begin(), dib.info.end(), file.begin() + s + 80));
  EXPECT_TRUE(std::equal(dib.bits.begin(), dib.bits.end(), file.begin() + s + 120));
  EXPECT_EQ(records[11].bytes, 120 + dib.bits.size());

  const std::size_t eof = records.back().offset;
  EXPECT_EQ(records.back().bytes, 20u);
  EXPECT_EQ(U32(file, eof + 16), 20u); // SizeLast
}

TEST_F(MetafileTest, WmfHoldsTheDrawingRecordByRecord) {
  const Dib dib = MakeDib(5, 3);
  const std::string path = Path("page.wmf");
  {
    // The braces end the canvas's life before the file is read; Close is not called here, so
    // destruction alone has to finish the file.
    auto dc = qv::CreateMetaFile(path);
    ASSERT_NE(dc, nullptr);
    DrawPage(*dc, dib, 5, 3);
  } // closed by its destruction
  const auto file = ReadWholeFile(path);
  const auto records = WmfRecords(file);
  ASSERT_FALSE(records.empty());
  // The stock pen and brush have no number in this format: selecting them back records them first.
  EXPECT_EQ(Types(records),
            (std::vector<std::uint32_t>{kMetaCreatePen, kMetaSelectObject, kMetaCreateBrush, kMetaSelectObject,
                                        kMetaRectangle, kMetaCreatePen, kMetaSelectObject, kMetaCreateBrush,
                                        kMetaSelectObject, kMetaDeleteObject, kMetaDeleteObject,
                                        kMetaSetStretchBltMode, kMetaStretchDib, kMetaEof}));
  EXPECT_EQ(U16(file, 0), 1);     // Type
  EXPECT_EQ(U16(file, 2), 9);     // HeaderSize
  EXPECT_EQ(U16(file, 4), 0x300); // Version
  EXPECT_EQ(U16(file, 6) + (std::size_t{U16(file, 8)} << 16), file.size() / 2);
  // Pen, brush, default pen and default brush are alive together before the first delete, so they
  // take slots 0 to 3.
  EXPECT_EQ(U16(file, 10), 4);    // NumberOfObjects
  std::size_t largest = 0;
  // MaxRecord is in 16-bit words; the bitmap record wins with 68 + 48 = 116 bytes, or 58 words.
  for (const MetaRecord &r : records) largest = std::max(largest, r.bytes / 2);
  EXPECT_EQ(U32(file, 12), largest); // MaxRecord
  EXPECT_EQ(U16(file, 16), 0);

  const std::size_t pen = records[0].offset;
  EXPECT_EQ(records[0].bytes, 16u);
  EXPECT_EQ(U16(file, pen + 6), 0);           // PS_SOLID
  EXPECT_EQ(I16(file, pen + 8), 1);           // width
  EXPECT_EQ(U32(file, pen + 12), 0x00FFFFFFu);
  EXPECT_EQ(records[2].bytes, 14u);
  EXPECT_EQ(U32(file, records[2].offset + 8), 0x00FFFFFFu);
  EXPECT_EQ(U16(file, records[1].offset + 6), 0);
  EXPECT_EQ(U16(file, records[3].offset + 6), 1);
  EXPECT_EQ(U32(file, records[5].offset + 12), 0u);          // the default pen is black
  EXPECT_EQ(U16(file, records[6].offset + 6), 2);
  EXPECT_EQ(U32(file, records[7].offset + 8), 0x00FFFFFFu);  // the default brush is white
  EXPECT_EQ(U16(file, records[8].offset + 6), 3);
  EXPECT_EQ(U16(file, records[9].offset + 6), 0);
  EXPECT_EQ(U16(file, records[10].offset + 6), 1);
  const std::size_t rect = records[4].offset;
  // Parameters follow the 6-byte record head in reverse call order, so Rectangle(0, 0, 5, 3) is
  // stored as 3, 5, 0, 0.
  EXPECT_EQ((std::vector<int>{I16(file, rect + 6), I16(file, rect + 8), I16(file, rect + 10), I16(file, rect + 12)}),
            (std::vector<int>{3, 5, 0, 0})); // bottom, right, top, left
  EXPECT_EQ(records[11].bytes, 10u);
  EXPECT_EQ(U16(file, records[11].offset + 6), 3);

  const std::size_t s = records[12].offset;
  EXPECT_EQ(U32(file, s + 6), 0x00CC0020u); // RasterOperation
  EXPECT_EQ(U16(file, s + 10), 0);          // ColorUsage
  EXPECT_EQ((std::vector<int>{I16(file, s + 12), I16(file, s + 14), I16(file, s + 16), I16(file, s + 18),
                              I16(file, s + 20), I16(file, s + 22), I16(file, s + 24), I16(file, s + 26)}),
            (std::vector<int>{3, 5, 0, 0, 3, 5, 0, 0}));
  // The head of 6 bytes, raster operation of 4, usage of 2 and eight coordinates of 2 bytes each
  // put the bitmap header at 28 and the pixels at 68.
  EXPECT_TRUE(std::equal(dib.info.begin(), dib.info.end(), file.begin() + s + 28));
  EXPECT_TRUE(std::equal(dib.bits.begin(), dib.bits.end(), file.begin() + s + 68));
  EXPECT_EQ(records[12].bytes, 68 + dib.bits.size());
  EXPECT_EQ(records.back().bytes, 6u);
}

TEST_F(MetafileTest, EmptyEmfHasEmptyBoundsAndOneHandle) {
  const std::string path = Path("empty.emf");
  auto dc = qv::CreateEnhMetaFile(path, {0, 0, 0, 0}, "", "");
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(dc->Close());
  const auto file = ReadWholeFile(path);
  EXPECT_EQ(Types(EmfRecords(file)), (std::vector<std::uint32_t>{kEmrHeader, kEmrEof}));
  // With inclusive bounds, an end of -1 against a start of 0 covers no pixel; an end of 0 would
  // stand for one pixel.
  EXPECT_EQ(I32(file, 16), -1);
  EXPECT_EQ(I32(file, 20), -1);
  EXPECT_EQ(U16(file, 56), 1);
}

TEST_F(MetafileTest, RefusedCallsRecordNothing) {
  const Dib dib = MakeDib(4, 2);
  std::vector<std::uint8_t> badInfo = dib.info;
  badInfo[14] = 16; // a depth the recorder does not know
  const std::string path = Path("refusals.emf");
  auto dc = qv::CreateEnhMetaFile(path, {0, 0, 10, 10}, "a", "b");
  ASSERT_NE(dc, nullptr);
  const qv::GdiObject pen = dc->CreatePen(qv::kPsSolid, 1, 0);
  const qv::GdiObject old = dc->SelectObject(pen);
  // A refusal shows in the return value only: it writes no record and does not spoil the file, as
  // the successful Close below shows.
  EXPECT_FALSE(dc->DeleteObject(pen)) << "still selected";
  EXPECT_FALSE(dc->DeleteObject(old)) << "stock object";
  EXPECT_EQ(dc->SelectObject(999), 0);
  EXPECT_EQ(dc->SetStretchBltMode(9), 0);
  EXPECT_EQ(dc->StretchDIBits(0, 0, 4, 2, 0, 0, 4, 2, dib.bits, badInfo, 0, qv::kSrcCopy), 0);
  // A 4 x 2 bitmap has 12-byte rows and needs 24 bytes, so 10 are too few.
  EXPECT_EQ(dc->StretchDIBits(0, 0, 4, 2, 0, 0, 4, 2, std::span(dib.bits).first(10), dib.info, 0, qv::kSrcCopy), 0)
      << "fewer bytes than the rows";
  EXPECT_TRUE(dc->Close());
  EXPECT_FALSE(dc->Close());
  EXPECT_EQ(Types(EmfRecords(ReadWholeFile(path))),
            (std::vector<std::uint32_t>{kEmrHeader, kEmrCreatePen, kEmrSelectObject, kEmrEof}));
}

TEST_F(MetafileTest, UncreatableFileGivesNoCanvasAndNoFile) {
  const std::string path = Path("missing/folder/page.emf");
  EXPECT_EQ(qv::CreateEnhMetaFile(path, {}, "", ""), nullptr);
  EXPECT_EQ(qv::CreateMetaFile(Path("missing/folder/page.wmf")), nullptr);
  EXPECT_FALSE(fs::exists(Path("missing")));
}

// Sixteen-bit coordinates cannot hold such a page: no truncated drawing is left behind, and an older file of
// the same name stays as it was.
TEST_F(MetafileTest, WmfBeyondSixteenBitCoordinatesLeavesNoFile) {
  const Dib dib = MakeDib(1, 1);
  const std::string path = Path("wide.wmf");
  auto dc = qv::CreateMetaFile(path);
  ASSERT_NE(dc, nullptr);
  // 40000 exceeds 32767, the largest signed 16-bit value.
  EXPECT_FALSE(dc->Rectangle(0, 0, 40000, 10));
  EXPECT_EQ(dc->StretchDIBits(0, 0, 40000, 1, 0, 0, 1, 1, dib.bits, dib.info, 0, qv::kSrcCopy), 0);
  // Unlike the refused arguments in the EMF test above, a coordinate that cannot be stored makes
  // the whole recording fail at Close.
  EXPECT_FALSE(dc->Close());
  EXPECT_FALSE(fs::exists(path));

  // The temporary stream closes at the end of this statement, so the older content is written out
  // before the new canvas starts.
  std::ofstream(path) << "older";
  dc = qv::CreateMetaFile(path);
  ASSERT_NE(dc, nullptr);
  EXPECT_FALSE(dc->Rectangle(0, 0, 40000, 10));
  EXPECT_FALSE(dc->Close());
  std::ifstream kept(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

// Draws the page into a metafile under a file-size limit far below its size; 0 when Close reports the
// failure and no file is left. Run in a child process, which the limit must not outlive.
int WriteUnderSizeLimit(bool enhanced, const std::string &path, const Dib &dib) {
  const rlimit limit{4096, 4096};
  // By default SIGXFSZ kills the process when a write passes the limit; ignored, it turns into a
  // write error that the canvas can report.
  std::signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  auto dc = enhanced ? qv::CreateEnhMetaFile(path, {0, 0, 100, 100}, "a", "") : qv::CreateMetaFile(path);
  if (!dc) return 3;
  // The pixels alone take 300 * 100 = 30000 bytes, far over 4096. Expectations that fail in here
  // stay in the child; the parent judges by the exit code.
  DrawPage(*dc, dib, 100, 100);
  const bool closed = dc->Close();
  return !closed && !fs::exists(path) ? 0 : 1;
}

// A disk that takes only part of the file: neither kind leaves the truncated file behind.
TEST_F(MetafileTest, FileThatCannotBeWrittenWholeIsRemoved) {
  const Dib dib = MakeDib(100, 100);
  for (bool enhanced : {true, false}) {
    const std::string path = Path(enhanced ? "cut.emf" : "cut.wmf");
    // _Exit leaves the child at once with the result as its status and runs no exit handlers, so
    // nothing inherited from the parent is torn down twice.
    EXPECT_EXIT(std::_Exit(WriteUnderSizeLimit(enhanced, path, dib)), ::testing::ExitedWithCode(0), "") << path;
  }
}

} // namespace
