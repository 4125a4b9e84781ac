// The seven output kinds besides TIFF, written by the page image writer as the converter drives it and read
// back with the library that reads each format (the kit for BMP, a minimal decoder for PCX, a record walk
// for the metafiles).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../imagekit/image_readers.h"
#include "../../platform/metafile_parse.h"
#include "cximage.h"
#include "output_test_support.h"
#include "page_image_writer.h"

namespace {

using qvtest::Decoded;
using qvtest::Rgb;
namespace fs = std::filesystem;

constexpr int kPageWidth = 40;
constexpr int kPageHeight = 30;
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0};

// White paper with a black line of "text", a red block at the bottom left and a green mark in the top-left
// corner; (x, y) counts from the top left.
Rgb PageColour(int x, int y) {
  if (x == 0 && y == 0) return kGreen;
  if (y >= 5 && y < 8 && x >= 4 && x < 36) return kBlack;
  if (y >= 20 && x < 10) return kRed;
  return kWhite;
}

qvtest::PageImage MakePage(int width = kPageWidth, int height = kPageHeight) {
  return qvtest::MakePageImage(width, height, [](int x, int y) {
    const Rgb c = PageColour(x, y);
    return qvtest::Bgr{c.blue, c.green, c.red};
  });
}

struct Job {
  int kind = PageImageWriter::kKindPng;
  int depth = 0;
  bool grey = false;
  int rotation = 0;
  int customWidth = 0;
  int customHeight = 0;
  int quality = 75;
};

// The converter's calls for one page: set-up, compression, quality, rotation, size, write, close.
void WritePage(PageImageWriter &writer, qvtest::PageImage &page, int width, int height, const Job &job,
               const std::string &path, bool written = true) {
  writer.Setup(width, height, job.depth, job.grey, job.kind, path.c_str(), page.headers.data(),
               page.rows.data(), page.RowsSize(), 0, 150, 300);
  writer.SetCompression(0);
  writer.SetQuality(job.quality);
  writer.SetRotation(job.rotation);
  writer.SetSize(job.customWidth, job.customHeight);
  EXPECT_EQ(writer.Write(path.c_str()), written);
  writer.Close();
}

void WritePage(const Job &job, const std::string &path) {
  qvtest::PageImage page = MakePage();
  PageImageWriter writer;
  WritePage(writer, page, kPageWidth, kPageHeight, job, path);
}

Decoded ReadAny(int kind, const std::string &path) {
  switch (kind) {
  case PageImageWriter::kKindBmp: return qvtest::ReadBmp(path);
  case PageImageWriter::kKindPng: return qvtest::ReadPng(path);
  case PageImageWriter::kKindGif: return qvtest::ReadGif(path);
  case PageImageWriter::kKindPcx: return qvtest::ReadPcx(path);
  default: return qvtest::ReadJpeg(path);
  }
}

Rgb Grey(int v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; }

struct RasterCase {
  const char *name;
  Job job;
  int depth;       // as the reader reports it
  bool indexed;
  std::size_t paletteEntries;
  Rgb red, green;  // what the red block and the green mark become
};

void PrintTo(const RasterCase &c, std::ostream *out) { *out << c.name; }

class RasterKinds : public ::testing::TestWithParam<RasterCase> {};

TEST_P(RasterKinds, WriteTheReducedPageAsItStands) {
  const RasterCase &c = GetParam();
  qvtest::TestFolder folder;
  const std::string path = folder.file("page");
  WritePage(c.job, path);
  const Decoded d = ReadAny(c.job.kind, path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, kPageWidth);
  EXPECT_EQ(d.height, kPageHeight);
  EXPECT_EQ(d.depth, c.depth);
  EXPECT_EQ(d.indexed, c.indexed);
  if (c.indexed) {
    EXPECT_EQ(d.palette.size(), c.paletteEntries);
  }
  EXPECT_EQ(d.At(20, 15), kWhite);
  EXPECT_EQ(d.At(20, 6), kBlack);
  EXPECT_EQ(d.At(3, 25), c.red);
  EXPECT_EQ(d.At(0, 0), c.green);
  // Each format's own resolution field.
  switch (c.job.kind) {
  case PageImageWriter::kKindPng:
    EXPECT_EQ(d.xPixelsPerMetre, 5906u);
    EXPECT_EQ(d.yPixelsPerMetre, 11811u);
    break;
  case PageImageWriter::kKindGif:
    EXPECT_EQ(d.version, "GIF89a");
    break;
  default:
    EXPECT_EQ(d.xDpi, 150);
    EXPECT_EQ(d.yDpi, 300);
  }
}

using K = PageImageWriter;
INSTANTIATE_TEST_SUITE_P(
    Kinds, RasterKinds,
    ::testing::Values(
        RasterCase{"Bmp24", {K::kKindBmp, 0}, 24, false, 0, kRed, kGreen},
        // Grey first, then a 16-entry palette of those greys: red and green become their grey values.
        RasterCase{"Bmp4Grey", {K::kKindBmp, 4, true}, 4, true, 16, Grey(76), Grey(149)},
        // The standard black-and-white palette: red and green lie nearer to black.
        RasterCase{"Bmp1", {K::kKindBmp, 1}, 1, true, 2, kBlack, kBlack},
        RasterCase{"Png24", {K::kKindPng, 0}, 8, false, 0, kRed, kGreen},
        RasterCase{"Png8", {K::kKindPng, 8}, 8, true, 256, kRed, kGreen},
        // 24 bits asked for: a GIF is always a palette image.
        RasterCase{"GifFrom24", {K::kKindGif, 24}, 8, true, 256, kRed, kGreen},
        RasterCase{"GifFrom1", {K::kKindGif, 1}, 1, true, 2, kBlack, kBlack},
        RasterCase{"Pcx24", {K::kKindPcx, 0}, 8, false, 0, kRed, kGreen},
        RasterCase{"Pcx4", {K::kKindPcx, 4}, 1, true, 16, kRed, kGreen},
        RasterCase{"Pcx8Grey", {K::kKindPcx, 8, true}, 8, true, 256, Grey(76), Grey(149)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OutputOtherKinds, GifPalettesHoldTheColoursOfThePage) {
  qvtest::TestFolder folder;
  WritePage({K::kKindGif, 1}, folder.file("a.gif"));
  EXPECT_EQ(qvtest::ReadGif(folder.file("a.gif")).palette, (std::vector<Rgb>{kBlack, kWhite}));
  // Grey page at 4 bits: the quantizer's greys in ascending order, the rest of the 16 entries black.
  WritePage({K::kKindBmp, 4, true}, folder.file("a.bmp"));
  const Decoded bmp = qvtest::ReadBmp(folder.file("a.bmp"));
  ASSERT_EQ(bmp.palette.size(), 16u);
  EXPECT_EQ(std::vector<Rgb>(bmp.palette.begin(), bmp.palette.begin() + 4),
            (std::vector<Rgb>{Grey(0), Grey(76), Grey(149), Grey(255)}));
  for (std::size_t i = 4; i < 16; ++i) EXPECT_EQ(bmp.palette[i], kBlack);
}

TEST(OutputOtherKinds, RasterRotationTurnsThePageClockwise) {
  qvtest::TestFolder folder;
  Job job{K::kKindPng};
  job.rotation = 90;
  WritePage(job, folder.file("a.png"));
  const Decoded d = qvtest::ReadPng(folder.file("a.png"));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, kPageHeight);
  EXPECT_EQ(d.height, kPageWidth);
  EXPECT_EQ(d.At(kPageHeight - 1, 0), kGreen);
  EXPECT_EQ(d.At(0, 0), kRed);
}

TEST(OutputOtherKinds, CustomSizeNeedsBothSides) {
  qvtest::TestFolder folder;
  Job job{K::kKindPng};
  job.customWidth = 0;
  job.customHeight = 300;
  WritePage(job, folder.file("a.png"));
  Decoded d = qvtest::ReadPng(folder.file("a.png"));
  EXPECT_EQ(d.width, kPageWidth);
  EXPECT_EQ(d.height, kPageHeight);

  job.customWidth = 80;
  job.customHeight = 15;
  WritePage(job, folder.file("b.png"));
  d = qvtest::ReadPng(folder.file("b.png"));
  EXPECT_EQ(d.width, 80);
  EXPECT_EQ(d.height, 15);
  EXPECT_EQ(d.At(9, 3), kBlack);  // old (4, 7)
  EXPECT_EQ(d.At(1, 12), kRed);   // old (0, 25)
}

TEST(OutputOtherKinds, JpegIsProgressiveJfifWithTheResolution) {
  qvtest::TestFolder folder;
  struct Case {
    Job job;
    int components;
  };
  // Grey is all that counts for the components: depth 1 asked with grey still gives an 8-bit grey JPEG.
  for (const Case &c : {Case{{K::kKindJpg, 0}, 3}, Case{{K::kKindJpg, 1, true}, 1}, Case{{K::kKindJpg, 4}, 3}}) {
    const std::string path = folder.file("a.jpg");
    WritePage(c.job, path);
    const Decoded d = qvtest::ReadJpeg(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.components, c.components);
    EXPECT_EQ(d.width, kPageWidth);
    EXPECT_EQ(d.height, kPageHeight);
    EXPECT_TRUE(d.progressive);
    EXPECT_EQ(d.densityUnit, 1);
    EXPECT_EQ(d.xDensity, 150);
    EXPECT_EQ(d.yDensity, 300);
  }
}

std::vector<std::uint8_t> Bytes(const std::string &path) { return qvtest::ReadWholeFile(path); }

TEST(OutputOtherKinds, JpegQualityZeroIsQualityOne) {
  qvtest::TestFolder folder;
  Job job{K::kKindJpg};
  for (int quality : {0, 1, 75}) {
    job.quality = quality;
    WritePage(job, folder.file("q" + std::to_string(quality) + ".jpg"));
  }
  EXPECT_EQ(Bytes(folder.file("q0.jpg")), Bytes(folder.file("q1.jpg")));
  EXPECT_NE(Bytes(folder.file("q1.jpg")), Bytes(folder.file("q75.jpg")));
}

// Neither a set-up without a path nor a write without one leaves a file, the metafiles (which write to the
// set-up path) included.
TEST(OutputOtherKinds, WritingWithoutAPathLeavesNothing) {
  qvtest::TestFolder folder;
  for (int kind = 1; kind <= 8; ++kind) {
    if (kind == K::kKindTif) continue;
    for (const std::string &setupPath : {std::string(), folder.file("page")}) {
      qvtest::PageImage page = MakePage();
      PageImageWriter writer;
      writer.Setup(kPageWidth, kPageHeight, 0, 0, kind, setupPath.c_str(), page.headers.data(),
                   page.rows.data(), page.RowsSize(), 0, 150, 300);
      EXPECT_FALSE(writer.Write(""));
      EXPECT_FALSE(writer.Write(nullptr));
      writer.Close();
      EXPECT_TRUE(folder.names().empty()) << kind << " set up with \"" << setupPath << "\"";
    }
  }
}

// The EMF of a 1000 x 1400 page turned by 90: frame, background and drawing come from 1400 x 1000, and the
// custom size plays no part.
TEST(OutputOtherKinds, EmfOfATurnedPage) {
  using namespace qvtest;
  TestFolder folder;
  const std::string path = folder.file("page.emf");
  qvtest::PageImage page = qvtest::MakePageImage(1000, 1400, [](int x, int y) {
    return (x < 10 && y < 10) ? Bgr{0, 255, 0} : Bgr{255, 255, 255};
  });
  PageImageWriter writer;
  Job job{K::kKindEmf};
  job.rotation = 90;
  job.customWidth = 300;
  job.customHeight = 200;
  WritePage(writer, page, 1000, 1400, job, path);
  EXPECT_EQ(writer.width, 1400);
  EXPECT_EQ(writer.height, 1000);

  const auto file = ReadWholeFile(path);
  const auto records = EmfRecords(file);
  ASSERT_EQ(records.size(), 13u);
  EXPECT_EQ(records[5].type, 43u); // EMR_RECTANGLE
  EXPECT_EQ(records[11].type, 81u); // EMR_STRETCHDIBITS
  // Frame: trunc(508 x 1400 x 100.0 / 1920), trunc(381 x 1000 x 100.0 / 1440).
  EXPECT_EQ((std::vector<std::int32_t>{I32(file, 24), I32(file, 28), I32(file, 32), I32(file, 36)}),
            (std::vector<std::int32_t>{0, 0, 37041, 26458}));
  EXPECT_EQ(I32(file, 16), 1399); // Bounds
  EXPECT_EQ(I32(file, 20), 999);
  // Description: the application part with the program's web address, then an empty picture part.
  const std::u16string description = u"Quirevane https://example.org/quirevane";
  ASSERT_EQ(U32(file, 60), description.size() + 3);
  for (std::size_t i = 0; i < description.size() + 3; ++i) {
    EXPECT_EQ(U16(file, U32(file, 64) + 2 * i), i < description.size() ? description[i] : 0) << i;
  }
  const std::size_t rect = records[5].offset;
  EXPECT_EQ(I32(file, rect + 16), 1400);
  EXPECT_EQ(I32(file, rect + 20), 1000);
  const std::size_t s = records[11].offset;
  EXPECT_EQ(I32(file, s + 40), 1400); // cxSrc
  EXPECT_EQ(I32(file, s + 44), 1000); // cySrc
  EXPECT_EQ(I32(file, s + 72), 1400); // cxDest
  EXPECT_EQ(I32(file, s + 76), 1000); // cyDest
  const std::size_t bmi = s + U32(file, s + 48);
  EXPECT_EQ(I32(file, bmi + 4), 1400);
  EXPECT_EQ(I32(file, bmi + 8), 1000);
  EXPECT_EQ(U16(file, bmi + 14), 24);
  EXPECT_EQ(I32(file, bmi + 24), 5906); // the page's 150 dpi, as its header carries it
  // The green corner turned to the top right: stored row 999 (the top), last pixel.
  const std::size_t bits = s + U32(file, s + 56);
  const std::size_t topRight = bits + 999 * 4200 + 3 * 1399;
  EXPECT_EQ((std::vector<std::uint8_t>{file.at(topRight), file.at(topRight + 1), file.at(topRight + 2)}),
            (std::vector<std::uint8_t>{0, 255, 0}));
}

// A WMF holds the page's own rows unchanged, written to the set-up path; neither the depth and grey asked
// for nor the custom size plays a part.
TEST(OutputOtherKinds, WmfHoldsThePageRowsUnchanged) {
  using namespace qvtest;
  TestFolder folder;
  qvtest::PageImage page = MakePage();
  PageImageWriter writer;
  Job job{K::kKindWmf};
  job.customWidth = 300;
  job.customHeight = 200;
  writer.Setup(kPageWidth, kPageHeight, 4, 1, job.kind, folder.file("setup.wmf").c_str(), page.headers.data(),
               page.rows.data(), page.RowsSize(), 0, 150, 300);
  writer.SetSize(job.customWidth, job.customHeight);
  writer.Write(folder.file("other.wmf").c_str());
  writer.Close();
  EXPECT_EQ(folder.names(), std::vector<std::string>{"setup.wmf"});

  const auto file = ReadWholeFile(folder.file("setup.wmf"));
  const auto records = WmfRecords(file);
  ASSERT_EQ(records.size(), 14u);
  const MetaRecord &stretch = records[12];
  ASSERT_EQ(stretch.type, 0x0F43u);
  EXPECT_EQ(I16(file, stretch.offset + 12), kPageHeight); // SrcHeight
  EXPECT_EQ(I16(file, stretch.offset + 14), kPageWidth);  // SrcWidth
  EXPECT_EQ(I16(file, stretch.offset + 20), kPageHeight); // DestHeight
  EXPECT_EQ(I16(file, stretch.offset + 22), kPageWidth);  // DestWidth
  const std::size_t rowBytes = (kPageWidth * 3 + 3) / 4 * 4;
  const std::size_t dib = stretch.offset + 28;
  ASSERT_EQ(stretch.bytes, 28 + 40 + rowBytes * kPageHeight);
  EXPECT_TRUE(std::equal(page.rows.begin(), page.rows.end(), file.begin() + dib + 40));
  const std::size_t rect = records[4].offset;
  EXPECT_EQ(I16(file, rect + 6), kPageHeight); // bottom
  EXPECT_EQ(I16(file, rect + 8), kPageWidth);  // right
}

// Sixteen-bit coordinates end at 32767: a wider page cannot be drawn into a WMF, so none is left behind,
// while the EMF of the same page is complete.
TEST(OutputOtherKinds, WmfRefusesPagesBeyondItsCoordinates) {
  qvtest::TestFolder folder;
  for (int kind : {K::kKindWmf, K::kKindEmf}) {
    qvtest::PageImage page = MakePage(33000, 2);
    PageImageWriter writer;
    WritePage(writer, page, 33000, 2, Job{kind}, folder.file(kind == K::kKindWmf ? "wide.wmf" : "wide.emf"),
              kind == K::kKindEmf);
  }
  EXPECT_EQ(folder.names(), std::vector<std::string>{"wide.emf"});
  EXPECT_EQ(qvtest::EmfRecords(qvtest::ReadWholeFile(folder.file("wide.emf"))).size(), 13u);
}

// 508 mm x 4,300,000 pixels is beyond 32 bits; the frame still comes out as the page's width in 0.01 mm.
TEST(OutputOtherKinds, EmfFrameOfAVeryWidePage) {
  using namespace qvtest;
  TestFolder folder;
  constexpr int kWidth = 4300000;
  qvtest::PageImage page = MakePageImage(kWidth, 1, [](int, int) { return Bgr{255, 255, 255}; });
  PageImageWriter writer;
  WritePage(writer, page, kWidth, 1, Job{K::kKindEmf}, folder.file("wide.emf"));
  const auto file = ReadWholeFile(folder.file("wide.emf"));
  ASSERT_EQ(EmfRecords(file).size(), 13u);
  EXPECT_EQ(I32(file, 32), 113770833); // trunc(508 x 4300000 x 100.0 / 1920)
  EXPECT_EQ(I32(file, 36), 26);        // trunc(381 x 1 x 100.0 / 1440)
}

} // namespace
