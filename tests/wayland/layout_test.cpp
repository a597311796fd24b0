// The desktop's layout over the outputs: its density is the densest
// output's, its size the bounding box of the outputs' logical rectangles
// at that density, and each output's region lies at its logical place.
#include "platform/linux/wayland/layout.h"

#include <gtest/gtest.h>

namespace {

using linux_wayland::Layout;
using linux_wayland::OutputGeometry;
using linux_wayland::PlanLayout;
using linux_wayland::RegionOf;

// Checks the planned desktop and the place of an output in it, with numbers worked out by hand.
// This helper builds an output from its logical rectangle, its pixel size and the whole scale it
// names. Each table case goes through PlanLayout, and the resulting layout is then handed to
// RegionOf with the last output's logical rectangle. Two separate tests cover what the table does
// not: an empty list, and edges that may need rounding.
OutputGeometry Output(int x, int y, int logicalWidth, int logicalHeight,
                      int physicalWidth, int physicalHeight, int scale) {
  OutputGeometry output;
  output.logicalX = x;
  output.logicalY = y;
  output.logicalWidth = logicalWidth;
  output.logicalHeight = logicalHeight;
  output.physicalWidth = physicalWidth;
  output.physicalHeight = physicalHeight;
  output.integerScale = scale;
  return output;
}

// The expected width, height and region are in desktop pixels, counted from the desktop's top left
// corner; right and bottom lie one past the last pixel. The flag fractional says whether a scale
// such as 1.5 may be used as it is.
struct LayoutCase {
  const char* what;
  std::vector<OutputGeometry> outputs;
  bool fractional;
  double scale;
  int width, height;
  // The region of the last output.
  std::int64_t left, top, right, bottom;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, PlacesTheOutputs) {
  const LayoutCase& c = GetParam();
  const Layout layout = PlanLayout(c.outputs, c.fractional);
  // The cases are numbered, not named, in the test's output, so the text in what tells which one
  // failed.
  EXPECT_DOUBLE_EQ(layout.scale, c.scale) << c.what;
  EXPECT_EQ(layout.width, c.width) << c.what;
  EXPECT_EQ(layout.height, c.height) << c.what;
  // Needs at least one output, which is why the empty list has its own test. With two outputs, the
  // last is the one whose place depends on the other.
  const OutputGeometry& last = c.outputs.back();
  const soft::Box region = RegionOf(layout, last.logicalX, last.logicalY,
                                    last.logicalWidth, last.logicalHeight);
  EXPECT_EQ(region.left, c.left) << c.what;
  EXPECT_EQ(region.top, c.top) << c.what;
  EXPECT_EQ(region.right, c.right) << c.what;
  EXPECT_EQ(region.bottom, c.bottom) << c.what;
}

// In the mixed case the logical box is 1440x600, so density 2 gives 2880x1200, and the second
// output runs from 640 * 2 = 1280 to 1440 * 2 = 2880. In the fractional pair, 1920 / 1280 = 1.5 is
// used when allowed; otherwise scale 2 gives 2560x1440. With an output at x = -1024 the box spans
// -1024 to 800, 1824 wide, and that output's region starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Outputs, LayoutTest,
    testing::Values(
        LayoutCase{"one output at scale 1",
                   {Output(0, 0, 1280, 720, 1280, 720, 1)},
                   true,
                   1,
                   1280,
                   720,
                   0,
                   0,
                   1280,
                   720},
        LayoutCase{"one output at scale 2 is drawn at its physical pixels",
                   {Output(0, 0, 640, 360, 1280, 720, 2)},
                   true,
                   2,
                   1280,
                   720,
                   0,
                   0,
                   1280,
                   720},
        LayoutCase{"scale 2 beside scale 1: the second drawn at density 2",
                   {Output(0, 0, 640, 360, 1280, 720, 2),
                    Output(640, 0, 800, 600, 800, 600, 1)},
                   true,
                   2,
                   2880,
                   1200,
                   1280,
                   0,
                   2880,
                   1200},
        LayoutCase{"fractional 1.5 with a viewporter",
                   {Output(0, 0, 1280, 720, 1920, 1080, 2)},
                   true,
                   1.5,
                   1920,
                   1080,
                   0,
                   0,
                   1920,
                   1080},
        LayoutCase{"fractional 1.5 without: the whole scale the output names",
                   {Output(0, 0, 1280, 720, 1920, 1080, 2)},
                   false,
                   2,
                   2560,
                   1440,
                   0,
                   0,
                   2560,
                   1440},
        LayoutCase{"an output left of the origin moves the desktop's corner",
                   {Output(0, 0, 800, 600, 800, 600, 1),
                    Output(-1024, 100, 1024, 768, 1024, 768, 1)},
                   true,
                   1,
                   1824,
                   868,
                   0,
                   100,
                   1024,
                   868},
        LayoutCase{"a gap between outputs stays in the desktop",
                   {Output(0, 0, 100, 100, 100, 100, 1),
                    Output(300, 0, 100, 100, 100, 100, 1)},
                   true,
                   1,
                   400,
                   100,
                   300,
                   0,
                   400,
                   100}));

// Without outputs there is no rectangle to bound; only the size is checked, not the scale.
TEST(LayoutTest, NoOutputsGiveAnEmptyDesktop) {
  const Layout layout = PlanLayout({}, true);
  EXPECT_EQ(layout.width, 0);
  EXPECT_EQ(layout.height, 0);
}

TEST(LayoutTest, NeighbouringRegionsMeetWithoutGapOrOverlap) {
  // At 1.25 the edges fall between pixels; both sides round alike.
  const Layout layout = PlanLayout({Output(0, 0, 333, 200, 416, 250, 2),
                                    Output(333, 0, 333, 200, 416, 250, 2)},
                                   true);
  // At exactly 1.25 the shared edge 333 would lie at 416.25 and the far edge 666 at 832.5.
  // Rounding each region's width and adding it to its left side could disagree with rounding the
  // edges themselves.
  const soft::Box first = RegionOf(layout, 0, 0, 333, 200);
  const soft::Box second = RegionOf(layout, 333, 0, 333, 200);
  EXPECT_EQ(first.right, second.left);
  // The last region must also end at the desktop's own width, so that no column is left over or
  // cut off.
  EXPECT_EQ(second.right, layout.width);
}

}  // namespace
