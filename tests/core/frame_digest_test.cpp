// Every frame of whole cycles, drawn the fast ways (walks call by call;
// recorded and drawn in bands by 1, 2, 3 and 4 threads, and by as many as
// each frame's work takes, bands of odd sizes)
// must equal, pixel for pixel, the frame drawn the plain way: one call at
// a time through the reference copy, whole clears, whole copies. Frames
// are compared by digest, cycle by cycle, over the four motions, depths
// 0.1, 0.5 and 3 (the last gives strips of negative length, mirrored),
// several screen sizes and scales, and places at the edges of the canvas.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "saver/cycle.h"
#include "saver/saver_state.h"
#include "saver/screen_form.h"
#include "tests/core/fixture.h"

namespace {

struct CycleCase {
  int width, height;
  float scale, depth;
  double degreesPerFrame;
  double left, top;  // the random numbers that place the cycle image
};

// Frames are 50 to 120 a cycle; the places reach both edges.
const CycleCase kCases[] = {
    {320, 200, 0.9f, 0.1f, 3, 0.5, 0.5},
    {320, 200, 0.53f, 0.5f, 5, 0.0, 0.999},
    {257, 311, 0.7f, 3.0f, 4, 0.999, 0.0},  // tall: mirrored tumble rows
    {401, 123, 0.8f, 3.0f, 7, 0.3, 0.6},    // wide: mirrored spin columns
    {97, 61, 0.1f, 0.5f, 6, 0.2, 0.8},
};

const soft::DrawingOptions kReference{soft::Drawing::Reference, 1, 32};
const soft::DrawingOptions kFastWays[] = {
    {soft::Drawing::Direct, 1, 32},
    {soft::Drawing::Deferred, 1, 32},
    {soft::Drawing::Deferred, 2, 11},
    {soft::Drawing::Deferred, 3, 7},
    {soft::Drawing::Deferred, 4, 13},
    {soft::Drawing::Deferred, 4, 1},
    // The band size the program draws with.
    {soft::Drawing::Deferred, 1, soft::DrawingOptions{}.bandRows},
    {soft::Drawing::Deferred, 4, soft::DrawingOptions{}.bandRows},
    {soft::Drawing::Deferred, 4, soft::DrawingOptions{}.bandRows,
     soft::ThreadUse::ByWork},
};

std::uint64_t Digest(const soft::Surface& surface) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint32_t pixel : surface.pixels) {
    hash = (hash ^ pixel) * 0x100000001b3ull;
  }
  return hash;
}

// The digest of every frame of one cycle of `motion`.
std::vector<std::uint64_t> CycleFrames(const CycleCase& c, Motion motion,
                                       const soft::DrawingOptions& options) {
  const soft::DrawingOptions saved = soft::CurrentDrawingOptions();
  soft::SetDrawingOptions(options);
  fixture::FreshSaver(c.width, c.height, c.scale, c.scale,
                      float(c.degreesPerFrame * 3.141593 / 180), c.depth);
  headless::SetRecording(false);
  headless::SetRandomNumbers({0.5, c.left, c.top, (int(motion) + 0.5) / 4});
  static std::vector<std::uint64_t> frames;
  frames.clear();
  headless::SetPresentObserver(
      [](const soft::Surface& shown) { frames.push_back(Digest(shown)); });
  const auto ended = headless::Run([] {
    frmScreen::Load();
    NewCycle();
    AllocateStrips();
    StartMotion();
    ReleaseCycle();
  });
  EXPECT_EQ(ended, std::nullopt);
  headless::SetPresentObserver(nullptr);
  soft::SetDrawingOptions(saved);
  return frames;
}

std::string Describe(const CycleCase& c, Motion motion,
                     const soft::DrawingOptions& o) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " scale " +
         std::to_string(c.scale) + " depth " + std::to_string(c.depth) +
         " motion " + std::to_string(int(motion)) + ", drawing " +
         std::to_string(int(o.drawing)) + " threads " +
         std::to_string(o.threads) + " band rows " +
         std::to_string(o.bandRows) +
         (o.threadUse == soft::ThreadUse::ByWork ? " by work" : "");
}

TEST(FrameDigests, EveryFrameDrawnTheFastWaysEqualsThePlainDrawing) {
  for (const CycleCase& c : kCases) {
    for (Motion motion : {Motion::TumbleForward, Motion::TumbleBackward,
                          Motion::SpinForward, Motion::SpinBackward}) {
      const std::vector<std::uint64_t> plain =
          CycleFrames(c, motion, kReference);
      ASSERT_GE(plain.size(), 50u);
      for (const soft::DrawingOptions& fast : kFastWays) {
        const std::vector<std::uint64_t> frames = CycleFrames(c, motion, fast);
        ASSERT_EQ(frames.size(), plain.size()) << Describe(c, motion, fast);
        for (std::size_t f = 0; f < frames.size(); ++f) {
          ASSERT_EQ(frames[f], plain[f])
              << "frame " << f << " of " << Describe(c, motion, fast);
        }
      }
    }
  }
}

// The cycles above must reach what they are meant to: strips longer than
// the image, strips that reach past the canvas, and mirrored strips.
TEST(FrameDigests, TheCasesReachMirroredAndClippedStrips) {
  const CycleCase& wide = kCases[3];
  fixture::FreshSaver(wide.width, wide.height, wide.scale, wide.scale, 0.1f,
                      wide.depth);
  headless::SetRecording(false);
  headless::SetRandomNumbers({0.5, wide.left, wide.top, 2.5 / 4});
  ASSERT_EQ(headless::Run([] {
              frmScreen::Load();
              NewCycle();
            }),
            std::nullopt);
  // A spin's farthest column is cycleHeight - depth x halfExtent long.
  EXPECT_LT(saver.cycleHeight - wide.depth * (saver.cycleWidth - 1) / 2, 0);
  const CycleCase& edge = kCases[1];
  fixture::FreshSaver(edge.width, edge.height, edge.scale, edge.scale, 0.1f,
                      edge.depth);
  headless::SetRecording(false);
  headless::SetRandomNumbers({0.5, edge.left, edge.top, 0.5 / 4});
  ASSERT_EQ(headless::Run([] {
              frmScreen::Load();
              NewCycle();
            }),
            std::nullopt);
  // The nearest rows of a tumble grow by depth x halfExtent / 2 on each
  // side; the image sits on the left and bottom edges.
  EXPECT_EQ(saver.cycleLeft, 0);
  EXPECT_GT(edge.depth * (saver.cycleHeight - 1) / 2, 1);
  EXPECT_GE(saver.cycleTop + saver.cycleHeight, saver.canvasHeight - 1);
}

}  // namespace
