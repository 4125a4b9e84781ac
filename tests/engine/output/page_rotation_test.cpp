/*
 * Checks image rotation by asking of canvas pixels which source pixel they came from. The labelled
 * images carry each pixel's position in its colour, and a table of quarter turns gives the
 * expected canvas size and the inverse mapping, which both the 24-bit and the palette tests walk
 * through. Rows are counted as stored, from the bottom of the picture up. Slanted angles are
 * checked at chosen pixels and for the fill around the page. Refused rotations must leave the
 * image and the caller's width and height untouched.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cximage.h"
#include "page_rotation.h"

namespace {

// Every pixel of a W × H 24-bit image gets its own colour: blue = x, green = y, red = 100.
void labelled(CxImage &image, uint32_t width, uint32_t height) {
  // A fatal assertion in a helper leaves only the helper; the calling test would go on with an
  // image that was not made.
  ASSERT_TRUE(image.Create(width, height, 24));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image.SetPixelColor(x, y, PaletteEntry{uint8_t(x), uint8_t(y), 100, 0});
}

// The colour that labelled() gives to column x of stored row y, for comparing with a canvas pixel.
PaletteEntry at(int x, int y) { return PaletteEntry{uint8_t(x), uint8_t(y), 100, 0}; }

struct Turn {
  float angle;
  // Canvas size for a 5 x 3 source only; the two mappings below take the source size as arguments
  // and serve other sizes too.
  int32_t width, height;
  // Source column and row of canvas pixel (i, j), for a W × H source.
  int (*sx)(int i, int j, int w, int h);
  int (*sy)(int i, int j, int w, int h);
};

// For 90 degrees, canvas pixel (2, 4) comes from column 5 - 1 - 4 = 0 of row 2. Angles outside
// 0..360 must match their equivalents: -90 has the mapping of 270, and 450 that of 90.
const Turn kTurns[] = {
    {90, 3, 5, [](int, int j, int w, int) { return w - 1 - j; }, [](int i, int, int, int) { return i; }},
    {180, 5, 3, [](int i, int, int w, int) { return w - 1 - i; }, [](int, int j, int, int h) { return h - 1 - j; }},
    {270, 3, 5, [](int, int j, int, int) { return j; }, [](int i, int, int, int h) { return h - 1 - i; }},
    {-90, 3, 5, [](int, int j, int, int) { return j; }, [](int i, int, int, int h) { return h - 1 - i; }},
    {450, 3, 5, [](int, int j, int w, int) { return w - 1 - j; }, [](int i, int, int, int) { return i; }},
    {0, 5, 3, [](int i, int, int, int) { return i; }, [](int, int j, int, int) { return j; }},
    {360, 5, 3, [](int i, int, int, int) { return i; }, [](int, int j, int, int) { return j; }},
};

} // namespace

TEST(OutputRotate, QuarterTurnsAreExactAndLossless) {
  for (const Turn &t : kTurns) {
    CxImage image;
  labelled(image, 5, 3);
    // Neither size can be -1, so a value the call fails to write shows up.
    int32_t width = -1, height = -1;
    ASSERT_TRUE(RotateImageSized(image, t.angle, width, height));
    EXPECT_EQ(width, t.width) << t.angle;
    EXPECT_EQ(height, t.height) << t.angle;
    ASSERT_EQ(image.GetWidth(), uint32_t(t.width));
    ASSERT_EQ(image.GetHeight(), uint32_t(t.height));
    for (int j = 0; j < t.height; ++j)
      for (int i = 0; i < t.width; ++i)
        EXPECT_EQ(image.GetPixelColor(i, j), at(t.sx(i, j, 5, 3), t.sy(i, j, 5, 3)))
            << t.angle << " degrees, canvas " << i << "," << j;
  }
}

TEST(OutputRotate, PositiveAnglesTurnClockwiseOnScreen) {
  // The picture's top-left pixel (column 0 of the top stored row) ends top-right after a quarter turn.
  CxImage image;
  labelled(image, 5, 3);
  ASSERT_TRUE(RotateImage(image, 90));
  // Row 2 is the top of the three source rows, and (2, 4) is the last column of the top row of the
  // 3 x 5 canvas.
  EXPECT_EQ(image.GetPixelColor(2, 4), at(0, 2));
}

TEST(OutputRotate, PackedDepthsTurnLikeTheirIndices) {
  for (uint32_t bits : {1u, 4u, 8u}) {
    for (const Turn &t : kTurns) {
      // Rows of 13 or 5 pixels end inside a byte at 1 and 4 bits, so the turn must get partly
      // filled bytes right as well.
      const int w = 13, h = 5;
      CxImage image;
      ASSERT_TRUE(image.Create(w, h, bits));
      uint32_t entries = image.GetNumColors();
      for (uint32_t i = 0; i < entries; ++i)
        image.SetPaletteColor(i, PaletteEntry{uint8_t(i), uint8_t(255 - i), 7, 0});
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          image.SetPixelIndex(x, y, uint8_t((x * 3 + y * 5 + x * y) % entries));
      CxImage turned;
      int32_t width = 0, height = 0;
      ASSERT_TRUE(RotateImageSized(image, t.angle, width, height, &turned));
      EXPECT_EQ(image.GetWidth(), uint32_t(w)) << "the source stays when a destination is given";
      ASSERT_EQ(turned.GetBpp(), bits);
      ASSERT_EQ(turned.GetNumColors(), entries);
      for (uint32_t i = 0; i < entries; ++i)
        EXPECT_EQ(turned.GetPaletteColor(i), image.GetPaletteColor(i));
      // The table's sizes belong to a 5 x 3 source, so its width only tells whether the sides
      // swap: 3 means a canvas of 5 x 13, 5 one of 13 x 5.
      int cw = (t.width == 3) ? h : w, ch = (t.width == 3) ? w : h;
      ASSERT_EQ(width, cw);
      ASSERT_EQ(height, ch);
      for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i)
          ASSERT_EQ(turned.GetPixelIndex(i, j), image.GetPixelIndex(t.sx(i, j, w, h), t.sy(i, j, w, h)))
              << bits << " bits, " << t.angle << " degrees, canvas " << i << "," << j;
    }
  }
}

TEST(OutputRotate, ThirtyDegreesKeepsTheInverseMappingAndFill) {
  CxImage image;
  labelled(image, 5, 3);
  int32_t width = 0, height = 0;
  ASSERT_TRUE(RotateImageSized(image, 30, width, height));
  // The turned page spans 5 x 0.866 + 3 x 0.5 = 5.83 by 5 x 0.5 + 3 x 0.866 = 5.10 pixels, hence 6
  // by 5.
  EXPECT_EQ(width, 6);
  EXPECT_EQ(height, 5);
  // Worked by hand: c = cos(-30°), s = sin(-30°), x = i, y = j - 2.
  const PaletteEntry fill = at(0, 0);
  EXPECT_EQ(image.GetPixelColor(0, 0), fill);   // source row -1
  EXPECT_EQ(image.GetPixelColor(0, 2), at(0, 0));
  EXPECT_EQ(image.GetPixelColor(4, 0), at(4, 0));
  EXPECT_EQ(image.GetPixelColor(3, 1), at(3, 1));
  // Source column x c + y s and row y c - x s, each rounded: here x = 2 and y = 1 give 1.73 - 0.5
  // = 1.23 and 0.87 + 1 = 1.87, so pixel (1, 2).
  EXPECT_EQ(image.GetPixelColor(2, 3), at(1, 2));
  // sin(-30°) is a little above -0.5 in double: 5 × 0.5 + 0.5 falls just short of 3, so source row 2.
  EXPECT_EQ(image.GetPixelColor(5, 2), at(4, 2));
  EXPECT_EQ(image.GetPixelColor(5, 4), fill);   // source row 4
  EXPECT_EQ(image.GetPixelColor(2, 4), fill);   // source row 3
}

TEST(OutputRotate, FortyFiveDegreesFillsTheCornersWithTheBackground) {
  CxImage image;
  ASSERT_TRUE(image.Create(5, 3, 8));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      image.SetPixelIndex(x, y, uint8_t(10 + 5 * y + x));
  // The picture uses indices 10 to 24, so a 200 on the canvas can only be fill.
  image.SetBackgroundIndex(200);
  image.SetXDPI(300);
  image.SetCodecOption(5, CxImage::FormatTif);
  int32_t width = 0, height = 0;
  ASSERT_TRUE(RotateImageSized(image, 45, width, height));
  EXPECT_EQ(width, 6);
  EXPECT_EQ(height, 6);
  // The image now holds the turned canvas, and resolution and codec option must have come along
  // with it.
  EXPECT_EQ(image.GetXDPI(), 300);
  EXPECT_EQ(image.GetCodecOption(CxImage::FormatTif), 5u);
  EXPECT_EQ(image.GetPixelIndex(0, 0), 200);
  EXPECT_EQ(image.GetPixelIndex(5, 5), 200);
  // Turning keeps the area, so about 15 of the 36 canvas pixels should hold picture; the bounds
  // leave room for rounding along the slanted edges.
  int inside = 0;
  for (uint32_t j = 0; j < 6; ++j)
    for (uint32_t i = 0; i < 6; ++i)
      inside += image.GetPixelIndex(i, j) != 200;
  // The turned page covers about half of the canvas.
  EXPECT_GE(inside, 12);
  EXPECT_LE(inside, 24);
}

TEST(OutputRotate, WhitePaperGivesWhiteFillAndAlphaTravels) {
  CxImage image;
  labelled(image, 20, 10);
  // With no background set, the fill takes the colour of pixel (0, 0), so whitening this one pixel
  // is enough.
  image.SetPixelColor(0, 0, PaletteEntry{255, 255, 255, 0});
  ASSERT_TRUE(image.AlphaCreate());
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 20; ++x)
      image.AlphaRow(y)[x] = 255;
  ASSERT_TRUE(RotateImage(image, 45));
  EXPECT_EQ(image.GetPixelColor(0, 0), (PaletteEntry{255, 255, 255, 0}));
  ASSERT_TRUE(image.HasAlpha());
  // All source pixels have alpha 255, so the 0 belongs to the fill: corners outside the page are
  // transparent, while the centre keeps its 255.
  EXPECT_EQ(image.AlphaRow(0)[0], 0);
  uint32_t cx = image.GetWidth() / 2, cy = image.GetHeight() / 2;
  EXPECT_EQ(image.AlphaRow(cy)[cx], 255);
  ASSERT_TRUE(RotateImage(image, 90));
  EXPECT_TRUE(image.HasAlpha());

  // A background, when one is set, fills instead of the bottom-left pixel; at 24 bits it is a colour.
  CxImage marked;
  labelled(marked, 20, 10);
  marked.SetBackgroundIndex(0);
  marked.SetBackgroundColor(PaletteEntry{1, 2, 3, 0});
  ASSERT_TRUE(RotateImage(marked, 45));
  // The bottom-left pixel of this image is labelled 0, 0, 100, so this colour can only come from
  // the background.
  EXPECT_EQ(marked.GetPixelColor(0, 0), (PaletteEntry{1, 2, 3, 0}));
}

TEST(OutputRotate, ImageWithoutPixelsIsRefused) {
  CxImage image;
  // Any value no rotation would give serves here: a refused call must not write the sizes.
  int32_t width = -7, height = -7;
  EXPECT_FALSE(RotateImageSized(image, 90, width, height));
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
  EXPECT_FALSE(RotateImage(image, 45));

  // An angle that is not a finite number turns nothing: the page stays as it was.
  CxImage page;
  labelled(page, 5, 3);
  for (float angle : {std::nanf(""), INFINITY, -INFINITY}) {
    EXPECT_FALSE(RotateImageSized(page, angle, width, height)) << angle;
    EXPECT_EQ(width, -7);
    EXPECT_EQ(page.GetWidth(), 5u);
    EXPECT_EQ(page.GetPixelColor(4, 2), at(4, 2));
  }
}

TEST(OutputRotate, CanvasThatCannotBeMadeLeavesThePageAsItWas) {
  // One row of 200000 black-and-white pixels: turned by 45 degrees its canvas would need 2.5 GB.
  CxImage image;
  // The canvas would be about 141422 pixels each way, at 1 bit some 17.7 KB for each of as many
  // rows.
  ASSERT_TRUE(image.Create(200000, 1, 1));
  image.SetPixelIndex(7, 0, 1);
  int32_t width = -1, height = -1;
  EXPECT_FALSE(RotateImageSized(image, 45, width, height));
  // The text is read from the page itself, so the reason for the failed canvas must reach the
  // image the caller holds.
  EXPECT_STREQ(image.GetLastError(), "CxImage::Create can't allocate memory");
  EXPECT_EQ(width, -1);
  EXPECT_EQ(image.GetWidth(), 200000u);
  EXPECT_EQ(image.GetPixelIndex(7, 0), 1);
}
