// StretchBlt and BitBlt of the software surfaces, pixel by pixel: the
// mapping of rows and columns (shrink, enlarge, mirror, the AND rule, the
// one-pixel rule, the edges of both surfaces) and whole pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/soft/soft_fixture.h"
#include "tests/soft/stretch_cases.h"

namespace {

using soft_test::Column;
using soft_test::kWhite;
using soft_test::Names;
using soft_test::NumberedPixels;
using soft_test::Picture;
using soft_test::Row;
using platform::kSrcCopy;

// Holds no state; it only carries one entry of kRowCases into both tests below, so each entry is
// checked along both axes.
class RowMapping : public testing::TestWithParam<soft_test::RowCase> {};

// Draws the case on surfaces one pixel high. Numbered source pixels make the result readable:
// 0xFFFFFE AND 0xFFFFFD is 0xFFFFFC, which Names prints as "01". The white start shows which
// pixels were left alone. A source row can have at most 24 pixels, one for each colour bit.
TEST_P(RowMapping, HoldsForRows) {
  const auto& c = GetParam();
  Picture source(c.sourceLength, 1, NumberedPixels(c.sourceLength));
  Picture destination(c.destinationLength, 1,
                      std::vector<std::uint32_t>(c.destinationLength, kWhite));
  soft::StretchBlt(destination.dc, c.x, 0, c.width, 1, source.dc, c.sourceX, 0,
                   c.sourceWidth, 1, kSrcCopy);
  EXPECT_EQ(Names(Row(destination.surface(), 0)), c.expected) << c.sentence;
}

// The same table turned on its side: x and width become y and height, and the expected names are
// read down the column. Rows and columns must therefore follow the same mapping.
TEST_P(RowMapping, HoldsForColumns) {
  const auto& c = GetParam();
  Picture source(1, c.sourceLength, NumberedPixels(c.sourceLength));
  Picture destination(1, c.destinationLength,
                      std::vector<std::uint32_t>(c.destinationLength, kWhite));
  soft::StretchBlt(destination.dc, 0, c.x, 1, c.width, source.dc, 0, c.sourceX,
                   1, c.sourceWidth, kSrcCopy);
  EXPECT_EQ(Names(Column(destination.surface(), 0)), c.expected) << c.sentence;
}

// An entry added to kRowCases runs in both tests without a change here.
INSTANTIATE_TEST_SUITE_P(Table, RowMapping,
                         testing::ValuesIn(soft_test::kRowCases));

// Pictures whose pixel (x, y) lacks bit x and bit 12 + y, so the AND of a
// block of them names the columns and the rows it came from.
std::uint32_t Cell(int x, int y) {
  // Cell(1, 2) clears bits 1 and 14 and gives 0xFFBFFD. Both x and y must stay below 12: x = 12
  // would clear the bit of row 0, and y = 12 would fall outside the 24 colour bits.
  return kWhite & ~((std::uint32_t(1) << x) | (std::uint32_t(1) << (12 + y)));
}
// Row by row, the order in which Picture takes its pixels.
std::vector<std::uint32_t> Cells(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(Cell(x, y));
  return pixels;
}
// "x01y2": the AND of columns 0 and 1 of row 2; "." untouched.
std::string CellName(std::uint32_t pixel) {
  // No cell or AND of cells is white, since each cell lacks two bits.
  if (pixel == kWhite) return ".";
  std::string name = "x";
  // The digit is the column modulo 10, so columns 10 and 11 would read as 0 and 1; the pictures
  // here are at most 7 wide, which keeps the names unambiguous.
  for (int bit = 0; bit < 12; ++bit)
    if ((pixel & (1u << bit)) == 0) name += char('0' + bit % 10);
  name += "y";
  for (int bit = 12; bit < 24; ++bit)
    if ((pixel & (1u << bit)) == 0) name += char('0' + (bit - 12) % 10);
  return name;
}
std::vector<std::string> CellRows(const soft::Surface& s) {
  std::vector<std::string> rows;
  for (int y = 0; y < s.height; ++y) {
    std::string row;
    for (int x = 0; x < s.width; ++x)
      row += (x ? " " : "") + CellName(s.at(x, y));
    rows.push_back(row);
  }
  return rows;
}

TEST(StretchPicture, OneBlackPixelStretchedBlackensEveryPixel) {
  Picture source(1, 1, {0});
  Picture destination(10, 5, std::vector<std::uint32_t>(50, kWhite));
  EXPECT_TRUE(soft::StretchBlt(destination.dc, 0, 0, 10, 5, source.dc, 0, 0, 1,
                               1, kSrcCopy));
  for (std::uint32_t pixel : destination.surface().pixels) EXPECT_EQ(pixel, 0u);
}

TEST(StretchPicture, ShrinkingBothAxesANDsTheBlocksThatMeet) {
  // 7 x 5 to 3 x 2: columns 01|234|56, rows 012|34.
  Picture source(7, 5, Cells(7, 5));
  // Starts black, not white: a pixel the stretch missed would carry all twelve column and row
  // digits and so fail the comparison.
  Picture destination(3, 2);
  // Source column i goes to ((2i+1)*3-1) div 14, giving 0 0 1 1 1 2 2, and source row i to
  // ((2i+1)*2-1) div 10, giving 0 0 0 1 1. Each destination pixel is the AND of the block where
  // its columns and rows cross.
  soft::StretchBlt(destination.dc, 0, 0, 3, 2, source.dc, 0, 0, 7, 5, kSrcCopy);
  EXPECT_EQ(CellRows(destination.surface()),
            (std::vector<std::string>{"x01y012 x234y012 x56y012",
                                      "x01y34 x234y34 x56y34"}));
}

TEST(StretchPicture, EnlargingBothAxesRepeatsRowsAndColumns) {
  Picture source(2, 2, Cells(2, 2));
  Picture destination(5, 3);
  // When enlarging, the destination index picks the source: column j reads ((2j+1)*2-1) div 10,
  // giving 0 0 0 1 1, and row j reads ((2j+1)*2-1) div 6, giving 0 0 1.
  soft::StretchBlt(destination.dc, 0, 0, 5, 3, source.dc, 0, 0, 2, 2, kSrcCopy);
  EXPECT_EQ(CellRows(destination.surface()),
            (std::vector<std::string>{"x0y0 x0y0 x0y0 x1y0 x1y0",
                                      "x0y0 x0y0 x0y0 x1y0 x1y0",
                                      "x0y1 x0y1 x0y1 x1y1 x1y1"}));
}

// Each axis follows its own rule: the width ANDs pairs of columns while the height repeats rows,
// so a name holds two columns but a single row.
TEST(StretchPicture, ShrinkingOneAxisAndEnlargingTheOther) {
  Picture source(4, 2, Cells(4, 2));
  Picture destination(2, 4);
  soft::StretchBlt(destination.dc, 0, 0, 2, 4, source.dc, 0, 0, 4, 2, kSrcCopy);
  EXPECT_EQ(CellRows(destination.surface()),
            (std::vector<std::string>{"x01y0 x23y0", "x01y0 x23y0",
                                      "x01y1 x23y1", "x01y1 x23y1"}));
}

TEST(StretchPicture, NegativeWidthAndHeightTurnThePictureHalfRound) {
  Picture source(3, 2, Cells(3, 2));
  Picture destination(3, 2);
  // Negative lengths cover x+w+1 to x: columns 0 to 2 and rows 0 to 1. Source pixel (0, 0) lands
  // at (2, 1).
  soft::StretchBlt(destination.dc, 2, 1, -3, -2, source.dc, 0, 0, 3, 2,
                   kSrcCopy);
  EXPECT_EQ(CellRows(destination.surface()),
            (std::vector<std::string>{"x2y1 x1y1 x0y1", "x2y0 x1y0 x0y0"}));
}

TEST(StretchPicture, AStripAcrossACornerDrawsOnlyItsVisiblePart) {
  Picture source(4, 4, Cells(4, 4));
  Picture destination(3, 3, std::vector<std::uint32_t>(9, kWhite));
  // The strip covers columns -2 to 1 and rows 1 to 4. Destination column 0 must still read source
  // column 2, as it would uncut; restarting at source column 0 would shift the picture.
  soft::StretchBlt(destination.dc, -2, 1, 4, 4, source.dc, 0, 0, 4, 4,
                   kSrcCopy);
  EXPECT_EQ(CellRows(destination.surface()),
            (std::vector<std::string>{". . .", "x2y0 x3y0 .", "x2y1 x3y1 ."}));
}

// Source and destination overlap. Copying in place from left to right would read pixels already
// overwritten and smear the first one to "0 0 0 0".
TEST(StretchPicture, ACopyWithinOneSurfaceReadsThePictureAsItWas) {
  Picture picture(4, 1, NumberedPixels(4));
  soft::StretchBlt(picture.dc, 1, 0, 3, 1, picture.dc, 0, 0, 3, 1, kSrcCopy);
  EXPECT_EQ(Names(Row(picture.surface(), 0)), "0 0 1 2");
  // Reads the row the first call left, "0 0 1 2", so the pairs are 0 AND 0, named "0", and 1 AND
  // 2, named "12". Names follow the contents, not the positions.
  soft::StretchBlt(picture.dc, 0, 0, 2, 1, picture.dc, 0, 0, 4, 1, kSrcCopy);
  EXPECT_EQ(Names(Row(picture.surface(), 0)), "0 12 1 2");
}

// At (1, -1) the top source row and the right source column fall outside, while destination column
// 0 and row 2 are not covered and stay white.
TEST(BitBlt, CopiesUnscaledAndClipsAtEveryEdge) {
  Picture source(3, 3, Cells(3, 3));
  Picture destination(3, 3, std::vector<std::uint32_t>(9, kWhite));
  EXPECT_TRUE(
      soft::BitBlt(destination.dc, 1, -1, 3, 3, source.dc, 0, 0, kSrcCopy));
  EXPECT_EQ(CellRows(destination.surface()),
            (std::vector<std::string>{". x0y1 x1y1", ". x0y2 x1y2", ". . ."}));
}

TEST(BitBlt, ASourceReachingPastItsBitmapLeavesTheRestAlone) {
  Picture source(2, 2, Cells(2, 2));
  Picture destination(3, 3, std::vector<std::uint32_t>(9, kWhite));
  // Destination column 0 maps to source column -1 and row 2 to source row 2, both outside the
  // bitmap. The part inside keeps its place at column 1 rather than sliding to the left edge.
  soft::BitBlt(destination.dc, 0, 0, 3, 3, source.dc, -1, 0, kSrcCopy);
  EXPECT_EQ(CellRows(destination.surface()),
            (std::vector<std::string>{". x0y0 x1y0", ". x0y1 x1y1", ". . ."}));
}

// The results GDI reports, which the program never tests.
TEST(StretchResult,
     IsTrueWhenNothingIsVisibleAndFalseWhenTheMappingMissesTheSource) {
  Picture source(4, 4);
  Picture destination(4, 4);
  // In turn: a zero width, a destination right of its bitmap and a source right of its bitmap. All
  // draw nothing and still count as success.
  EXPECT_TRUE(soft::StretchBlt(destination.dc, 0, 0, 0, 3, source.dc, 0, 0, 4,
                               4, kSrcCopy));
  EXPECT_TRUE(soft::StretchBlt(destination.dc, 9, 0, 3, 3, source.dc, 0, 0, 4,
                               4, kSrcCopy));
  EXPECT_TRUE(soft::StretchBlt(destination.dc, 0, 0, 3, 3, source.dc, 9, 0, 4,
                               4, kSrcCopy));
  // Measured under Wine: a 1-pixel-wide destination column taken from a
  // source whose visible part the stretch never reaches.
  Picture tall(1, 6);
  Picture narrow(8, 4);
  // Unlike the calls above, both rectangles overlap their bitmaps: the source spans columns 0 to
  // 13 and rows 1 to 6 of an 8 x 4 bitmap, and the destination covers all of the 1 x 6 one.
  // Overlap alone therefore does not decide the result.
  EXPECT_FALSE(soft::StretchBlt(tall.dc, 0, -6, 13, 17, narrow.dc, 13, 6, -14,
                                -6, kSrcCopy));
}

TEST(StretchResult, AnotherRasterOperationFailsAndDrawsNothing) {
  // Black source on a white destination: a plain copy and a fill with black would both show.
  Picture source(2, 2, {0, 0, 0, 0});
  Picture destination(2, 2, std::vector<std::uint32_t>(4, kWhite));
  const std::uint32_t kBlackness = 0x00000042;
  EXPECT_FALSE(soft::StretchBlt(destination.dc, 0, 0, 2, 2, source.dc, 0, 0, 2,
                                2, kBlackness));
  EXPECT_FALSE(
      soft::BitBlt(destination.dc, 0, 0, 2, 2, source.dc, 0, 0, kBlackness));
  EXPECT_EQ(destination.at(0, 0), kWhite);
}

}  // namespace
