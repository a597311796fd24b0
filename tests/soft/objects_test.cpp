// Contexts and drawing objects of the software surfaces: what SelectObject
// hands back, how creation and release pair up, stock objects, null and
// released handles, bitmap sizes, Rectangle, and the device and default
// bitmaps as sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "tests/soft/soft_fixture.h"

namespace {

using platform::Hdc;
using platform::Hgdiobj;
using platform::kBlackBrush;
using platform::kSrcCopy;
using soft_test::kWhite;
using soft_test::Picture;
using soft_test::Row;
using soft_test::Screen;

// These two are the Windows stock numbers of the white brush and the black pen, passed to
// GetStockObject. The black brush's number comes from the platform header.
constexpr int kWhiteBrush = 0;
constexpr int kBlackPen = 7;

// The defaults are read off by displacing them: SelectObject returns what the context held until
// then, so each first selection reveals one default.
TEST(Objects, ANewMemoryContextHoldsTheDefaultBitmapWhiteBrushAndBlackPen) {
  Screen screen;
  Hdc dc = soft::CreateCompatibleDC(screen.dc);
  Hgdiobj bitmap = soft::CreateCompatibleBitmap(screen.dc, 4, 3);
  Hgdiobj displacedBitmap = soft::SelectObject(dc, bitmap);
  Hgdiobj displacedBrush =
      soft::SelectObject(dc, soft::GetStockObject(kBlackBrush));
  // The black pen is selected over itself, so this call changes nothing and still hands back the
  // default pen.
  Hgdiobj displacedPen =
      soft::SelectObject(dc, soft::GetStockObject(kBlackPen));
  // A zero-sized request is answered with that same default bitmap.
  EXPECT_EQ(displacedBitmap, soft::CreateCompatibleBitmap(screen.dc, 0, 5));
  EXPECT_EQ(displacedBrush, soft::GetStockObject(kWhiteBrush));
  EXPECT_EQ(displacedPen, soft::GetStockObject(kBlackPen));
  EXPECT_EQ(soft::SelectObject(dc, displacedBrush),
            soft::GetStockObject(kBlackBrush));
  // Putting the default back also lets go of the bitmap, so the DeleteObject below can free it at
  // once.
  EXPECT_EQ(soft::SelectObject(dc, displacedBitmap), bitmap);
  EXPECT_EQ(soft::SurfaceOf(dc), nullptr)
      << "a context holding its default bitmap has no surface";
  soft::DeleteObject(bitmap);
  soft::DeleteDC(dc);
}

TEST(Objects, EveryCreationPairedWithItsReleaseLeavesNothingAlive) {
  // The counts may already include objects alive elsewhere in the process, so the checks compare
  // with these starting values and not with zero.
  const int contexts = soft::LiveDeviceContexts();
  const int bitmaps = soft::LiveBitmaps();
  {
    Screen screen;
    Hdc dc = soft::CreateCompatibleDC(screen.dc);
    Hgdiobj bitmap = soft::CreateCompatibleBitmap(screen.dc, 8, 8);
    // One of the two contexts is the screen's own, the other is dc. The bitmap count rises by one
    // alone, so the default bitmap inside dc is not counted.
    EXPECT_EQ(soft::LiveDeviceContexts(), contexts + 2);
    EXPECT_EQ(soft::LiveBitmaps(), bitmaps + 1);
    Hgdiobj displaced = soft::SelectObject(dc, bitmap);
    // The bitmap has to leave the context before it is deleted; deleted while selected it would
    // stay alive until deselected.
    EXPECT_EQ(soft::SelectObject(dc, displaced), bitmap);
    EXPECT_TRUE(soft::DeleteObject(bitmap));
    EXPECT_TRUE(soft::DeleteDC(dc));
  }
  EXPECT_EQ(soft::LiveDeviceContexts(), contexts);
  EXPECT_EQ(soft::LiveBitmaps(), bitmaps);
}

TEST(Objects, ABitmapDeletedWhileSelectedLivesUntilItIsDeselected) {
  Screen screen;
  const int bitmaps = soft::LiveBitmaps();
  Hdc dc = soft::CreateCompatibleDC(screen.dc);
  Hgdiobj bitmap = soft::CreateCompatibleBitmap(screen.dc, 2, 2);
  Hgdiobj displaced = soft::SelectObject(dc, bitmap);
  // Deletion succeeds here but is put off: the count below stays one up and the context keeps its
  // surface.
  EXPECT_TRUE(soft::DeleteObject(bitmap));
  EXPECT_EQ(soft::LiveBitmaps(), bitmaps + 1);
  EXPECT_NE(soft::SurfaceOf(dc), nullptr) << "the context still draws on it";
  // Selecting the default bitmap back is what completes the postponed deletion, and the count
  // falls without a second DeleteObject.
  soft::SelectObject(dc, displaced);
  EXPECT_EQ(soft::LiveBitmaps(), bitmaps);
  EXPECT_FALSE(soft::DeleteObject(bitmap)) << "now it is gone";
  soft::DeleteDC(dc);
}

TEST(Objects, DeletingAContextReleasesItsBitmapButDoesNotFreeIt) {
  Screen screen;
  Hdc first = soft::CreateCompatibleDC(screen.dc);
  Hgdiobj bitmap = soft::CreateCompatibleBitmap(screen.dc, 2, 2);
  // The displaced default bitmap is not kept, because the context is deleted with the bitmap still
  // in it and nothing is selected back.
  soft::SelectObject(first, bitmap);
  EXPECT_TRUE(soft::DeleteDC(first));
  EXPECT_NE(soft::SurfaceOf(bitmap), nullptr);
  Hdc second = soft::CreateCompatibleDC(screen.dc);
  // A bitmap may sit in one memory context at a time, so a non-null answer proves that deleting
  // the first context ended its hold.
  EXPECT_NE(soft::SelectObject(second, bitmap), nullptr)
      << "it is free to be selected again";
  soft::DeleteDC(second);
  EXPECT_TRUE(soft::DeleteObject(bitmap));
}

TEST(Objects, SelectObjectRefusesWhatGdiRefuses) {
  Screen screen;
  Hdc first = soft::CreateCompatibleDC(screen.dc);
  Hdc second = soft::CreateCompatibleDC(screen.dc);
  Hgdiobj bitmap = soft::CreateCompatibleBitmap(screen.dc, 2, 2);
  Hgdiobj displaced = soft::SelectObject(first, bitmap);
  EXPECT_EQ(soft::SelectObject(first, bitmap), bitmap)
      << "selecting it again hands it back";
  EXPECT_EQ(soft::SelectObject(second, bitmap), nullptr)
      << "another context holds it";
  // The handle displaced from the first context equals the one the second holds, so this is a
  // selection of the same object over itself.
  EXPECT_EQ(soft::SelectObject(second, displaced), displaced)
      << "the default bitmap may sit in many contexts";
  EXPECT_EQ(soft::SelectObject(screen.dc, bitmap), nullptr)
      << "a device context takes no bitmap";
  EXPECT_EQ(soft::SelectObject(first, nullptr), nullptr);
  // The first context must give the bitmap up before the deletion, or the bitmap would live on
  // until that context let it go.
  soft::SelectObject(first, displaced);
  soft::DeleteObject(bitmap);
  soft::DeleteDC(first);
  soft::DeleteDC(second);
}

TEST(Objects, StockObjectsAreNeverFreed) {
  Hgdiobj brush = soft::GetStockObject(kBlackBrush);
  EXPECT_NE(brush, nullptr);
  EXPECT_EQ(soft::GetStockObject(kBlackBrush), brush);
  // Deleting a stock object reports success although nothing is released, as the selection and the
  // fill further down show.
  EXPECT_TRUE(soft::DeleteObject(brush));
  Picture picture(3, 3, std::vector<std::uint32_t>(9, kWhite));
  Hgdiobj previous = soft::SelectObject(picture.dc, brush);
  EXPECT_NE(previous, nullptr)
      << "the deleted stock brush can still be selected";
  soft::Rectangle(picture.dc, 0, 0, 3, 3);
  // The centre is the one pixel of a 3 by 3 figure that the brush paints; the other eight belong
  // to the outline, which the default pen draws black anyway.
  EXPECT_EQ(picture.at(1, 1), 0u) << "and still paints black";
  soft::SelectObject(picture.dc, previous);
  EXPECT_EQ(soft::GetStockObject(99), nullptr);
}

TEST(Objects, EveryCallOnANullHandleDoesNothingAndFails) {
  Picture picture(2, 2);
  EXPECT_EQ(soft::CreateCompatibleBitmap(nullptr, 2, 2), nullptr);
  EXPECT_EQ(soft::SelectObject(nullptr, soft::GetStockObject(kBlackBrush)),
            nullptr);
  EXPECT_EQ(soft::SelectObject(picture.dc, nullptr), nullptr);
  EXPECT_FALSE(soft::DeleteObject(nullptr));
  EXPECT_FALSE(soft::DeleteDC(nullptr));
  EXPECT_FALSE(
      soft::StretchBlt(nullptr, 0, 0, 1, 1, picture.dc, 0, 0, 1, 1, kSrcCopy));
  EXPECT_FALSE(
      soft::StretchBlt(picture.dc, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, kSrcCopy));
  EXPECT_FALSE(soft::BitBlt(picture.dc, 0, 0, 1, 1, nullptr, 0, 0, kSrcCopy));
  EXPECT_FALSE(soft::Rectangle(nullptr, 0, 0, 1, 1));
  // The casts pick the handle type, context or object, that a bare nullptr would leave open.
  EXPECT_EQ(soft::SurfaceOf(Hdc(nullptr)), nullptr);
  EXPECT_EQ(soft::SurfaceOf(Hgdiobj(nullptr)), nullptr);
  EXPECT_EQ(soft::CreateDeviceDC(nullptr), nullptr);
  // As on Windows, a null model asks for a context compatible with the screen.
  Hdc dc = soft::CreateCompatibleDC(nullptr);
  EXPECT_NE(dc, nullptr);
  soft::DeleteDC(dc);
}

TEST(Objects, CallsOnAReleasedContextFail) {
  Screen screen;
  Hdc dc = soft::CreateCompatibleDC(screen.dc);
  soft::DeleteDC(dc);
  // The stale handle is passed on purpose: a second release, use as a model and drawing must each
  // report failure.
  EXPECT_FALSE(soft::DeleteDC(dc));
  EXPECT_EQ(soft::CreateCompatibleDC(dc), nullptr);
  EXPECT_EQ(soft::CreateCompatibleBitmap(dc, 2, 2), nullptr);
  EXPECT_FALSE(soft::Rectangle(dc, 0, 0, 2, 2));
}

TEST(Bitmaps, ANewBitmapIsBlackAndANegativeSizeGivesItsMagnitude) {
  Screen screen;
  Hgdiobj bitmap = soft::CreateCompatibleBitmap(screen.dc, -5, 3);
  ASSERT_NE(soft::SurfaceOf(bitmap), nullptr);
  EXPECT_EQ(soft::SurfaceOf(bitmap)->width, 5);
  EXPECT_EQ(soft::SurfaceOf(bitmap)->height, 3);
  for (std::uint32_t pixel : soft::SurfaceOf(bitmap)->pixels)
    EXPECT_EQ(pixel, 0u);
  soft::DeleteObject(bitmap);
}

TEST(Bitmaps, ABitmapMadeWhereAFreedOneWasIsBlack) {
  // Large bitmaps take the memory of one freed before them (a cycle's
  // picture, the next one's), and fresh memory has room for the largest
  // bitmap alive (the desktop's): white pictures of several sizes, freed
  // one after the other, leave black bitmaps of sizes smaller, equal and
  // larger, within the desktop's size and beyond it.
  const Picture desktop(1400, 1200);
  // Each size is used twice, as the black bitmap after its predecessor and then as the white
  // picture before its successor. The desktop has 1,680,000 pixels; 1500 x 1200 makes 1,800,000
  // and goes beyond it.
  const int sizes[][2] = {{1100, 1000}, {1024, 1024}, {1100, 1000},
                          {1200, 1100}, {1300, 900},  {700, 1500},
                          {1500, 1200}, {1400, 1200}};
  // Stops one short of the end because each round also reads the next entry: eight sizes make
  // seven pairs.
  for (std::size_t i = 0; i + 1 < std::size(sizes); ++i) {
    const int width = sizes[i][0], height = sizes[i][1];
    {
      // The inner block ends this picture's life before the next bitmap is made; without it both
      // would be alive and no memory could be taken over.
      Picture white(
          width, height,
          std::vector<std::uint32_t>(std::size_t(width) * height, kWhite));
      ASSERT_EQ(white.at(width - 1, height - 1), kWhite);
    }
    Picture next(sizes[i + 1][0], sizes[i + 1][1]);
    const std::vector<std::uint32_t>& pixels = next.surface().pixels;
    // Counting the zeros gives one failure for a bad bitmap, not one for each of more than a
    // million pixels.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u),
              std::ptrdiff_t(pixels.size()))
        << sizes[i + 1][0] << " x " << sizes[i + 1][1] << " after " << width
        << " x " << height;
  }
}

TEST(Bitmaps, ABitmapTooLargeToAllocateIsRefusedWithANullHandle) {
  Screen screen;
  const int bitmaps = soft::LiveBitmaps();
  // This is 16,385 x 16,384 pixels, 16,384 more than 2^28, which at four bytes each is just over 1
  // GiB.
  EXPECT_EQ(soft::CreateCompatibleBitmap(screen.dc, (1 << 14) + 1, 1 << 14),
            nullptr);
  // The magnitudes multiply to 2^60, which wraps to 0 in 32 bits, so a size check must use wider
  // arithmetic to refuse it.
  EXPECT_EQ(soft::CreateCompatibleBitmap(screen.dc, 1 << 30, -(1 << 30)),
            nullptr);
  EXPECT_EQ(soft::LiveBitmaps(), bitmaps);
}

TEST(Bitmaps, ZeroSizesAllGetTheSharedDefaultBitmap) {
  Screen screen;
  Hgdiobj a = soft::CreateCompatibleBitmap(screen.dc, 0, 0);
  Hgdiobj b = soft::CreateCompatibleBitmap(screen.dc, 7, 0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(soft::DeleteObject(a))
      << "deleting it is allowed and does nothing";
  // The same handle comes back after the deletion, so the shared bitmap outlived it.
  EXPECT_EQ(soft::CreateCompatibleBitmap(screen.dc, 0, 1), a);
}

// Rectangle outlines with the pen and fills with the brush; drawn on a grey
// picture, '#' is black, 'W' white, '.' untouched.
std::vector<std::string> Shape(int left, int top, int right, int bottom,
                               bool blackBrush) {
  // Grey differs from both black and white, so a pixel the call left alone can be told from one it
  // painted.
  const std::uint32_t kGrey = 0x808080;
  Picture picture(6, 4, std::vector<std::uint32_t>(24, kGrey));
  Hgdiobj previous = nullptr;
  // With blackBrush false nothing is selected, and the picture's context fills with its default
  // white brush. The pen is the default black one in both cases.
  if (blackBrush)
    previous =
        soft::SelectObject(picture.dc, soft::GetStockObject(kBlackBrush));
  EXPECT_TRUE(soft::Rectangle(picture.dc, left, top, right, bottom));
  if (blackBrush) soft::SelectObject(picture.dc, previous);
  std::vector<std::string> rows;
  for (int y = 0; y < 4; ++y) {
    std::string row;
    for (int x = 0; x < 6; ++x) {
      std::uint32_t p = picture.at(x, y);
      row += p == 0 ? '#' : p == kWhite ? 'W' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}
using Rows = std::vector<std::string>;

TEST(Rectangle, TheWholeSurfaceWithTheBlackBrushTurnsEveryPixelBlack) {
  // Right and bottom are exclusive, so 6 and 4 reach exactly the last column, 5, and the last row,
  // 3.
  EXPECT_EQ(Shape(0, 0, 6, 4, true),
            (Rows{"######", "######", "######", "######"}));
}

TEST(Rectangle, TheDefaultWhiteBrushFillsInsideABlackOutline) {
  // The outline lies inside the box: columns 0 and 4, rows 0 and 3. Column 5 stays grey because
  // the right edge, 5, is exclusive.
  EXPECT_EQ(Shape(0, 0, 5, 4, false),
            (Rows{"#####.", "#WWW#.", "#WWW#.", "#####."}));
}

TEST(Rectangle, SwappedCornersDrawTheSameFigure) {
  // The corners are put in order first, so the larger coordinate is the exclusive one whichever
  // argument carries it.
  EXPECT_EQ(Shape(5, 4, 0, 0, false), Shape(0, 0, 5, 4, false));
  EXPECT_EQ(Shape(5, 0, 0, 4, true), Shape(0, 0, 5, 4, true));
}

TEST(Rectangle, OnePixelOrNoAreaDrawsNothingButOneRowOrColumnDoes) {
  EXPECT_EQ(Shape(1, 1, 2, 2, true),
            (Rows{"......", "......", "......", "......"}));
  EXPECT_EQ(Shape(1, 1, 1, 3, true),
            (Rows{"......", "......", "......", "......"}));
  EXPECT_EQ(Shape(1, 1, 4, 2, false),
            (Rows{"......", ".###..", "......", "......"}));
  EXPECT_EQ(Shape(1, 1, 2, 4, false),
            (Rows{"......", ".#....", ".#....", ".#...."}));
  // A 2 by 2 figure is all outline, with no inside left for the white brush.
  EXPECT_EQ(Shape(1, 1, 3, 3, false),
            (Rows{"......", ".##...", ".##...", "......"}));
}

TEST(Rectangle, AFigureReachingPastTheEdgesIsCut) {
  // The outline belongs to the uncut figure, columns and rows -2 to 1. Its right and bottom edges
  // show at 1, while pixel (0, 0) is inside and white; no new outline is drawn along the cut.
  EXPECT_EQ(Shape(-2, -2, 2, 2, false),
            (Rows{"W#....", "##....", "......", "......"}));
  EXPECT_EQ(Shape(4, 2, 9, 9, false),
            (Rows{"......", "......", "....##", "....#W"}));
}

TEST(DeviceContexts, DrawOnTheirSurfaceAndReadBlackBeyondItsEdges) {
  Screen screen(3, 2, kWhite);
  int reads = 0;
  // The callback counts how often the surface is read through this context.
  Hdc dc = soft::CreateDeviceDC(&screen.surface, [&reads] { ++reads; });
  EXPECT_EQ(soft::SurfaceOf(dc), &screen.surface);
  Picture picture(4, 1, std::vector<std::uint32_t>(4, 0x808080));
  // Source columns 1 to 4 are asked of a surface 3 wide: 1 and 2 are white, 3 and 4 lie outside
  // and arrive as black instead of leaving the grey.
  soft::BitBlt(picture.dc, 0, 0, 4, 1, dc, 1, 0, kSrcCopy);
  EXPECT_EQ(Row(picture.surface(), 0),
            (std::vector<std::uint32_t>{kWhite, kWhite, 0, 0}));
  // Four source columns, -2 to 1, shrink into two pixels: the first pair lies outside and gives
  // black, the second is white. Pixels 2 and 3 keep the black of the copy before.
  soft::StretchBlt(picture.dc, 0, 0, 2, 1, dc, -2, 0, 4, 1, kSrcCopy);
  EXPECT_EQ(Row(picture.surface(), 0),
            (std::vector<std::uint32_t>{0, kWhite, 0, 0}));
  EXPECT_EQ(reads, 2) << "each read of the device is announced";
  soft::Rectangle(dc, 0, 0, 2, 2);
  EXPECT_EQ(screen.surface.at(0, 0), 0u);
  soft::DeleteDC(dc);
}

TEST(DefaultBitmap, IsOneSharedMonochromePixel) {
  Screen screen;
  // Neither context gets a bitmap of its own, so both hold the default one, and what the writer
  // draws the reader must see.
  Hdc writer = soft::CreateCompatibleDC(screen.dc);
  Hdc reader = soft::CreateCompatibleDC(screen.dc);
  Picture white(1, 1, {kWhite});
  // One step below white in a single channel, the nearest miss that must still turn black.
  Picture almostWhite(1, 1, {0xFEFFFF});
  Picture target(2, 1, {0x808080, 0x808080});
  // White stays white; every other colour turns black.
  soft::BitBlt(writer, 0, 0, 1, 1, white.dc, 0, 0, kSrcCopy);
  soft::BitBlt(target.dc, 0, 0, 1, 1, reader, 0, 0, kSrcCopy);
  soft::BitBlt(writer, 0, 0, 1, 1, almostWhite.dc, 0, 0, kSrcCopy);
  // The second result goes to the next target pixel, so both outcomes can be compared in one row;
  // the grey start shows that each copy really wrote.
  soft::BitBlt(target.dc, 1, 0, 1, 1, reader, 0, 0, kSrcCopy);
  EXPECT_EQ(Row(target.surface(), 0), (std::vector<std::uint32_t>{kWhite, 0}));
  soft::DeleteDC(writer);
  soft::DeleteDC(reader);
}

}  // namespace
