// Random sequences of the calls the program makes (fills with the black and
// the white brush, stretched and plain copies between bitmaps and onto a
// tracked window, copies out of bitmaps), drawn the plain way and the fast
// ways, must leave the same pixels everywhere; and a tracked window's
// damage must cover every pixel that changed, its ink every pixel that is
// not black. Where the system refuses the drawing threads, the banded
// drawing is done by the calling thread alone, with the same pixels (on
// POSIX systems, whose process limit takes the room away).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/soft/soft_fixture.h"

namespace {

using platform::kSrcCopy;
using soft_test::Picture;

constexpr int kSteps = 400;

struct Outcome {
  std::vector<std::vector<std::uint32_t>> bitmaps;
  std::vector<std::uint32_t> window;
  int damageMisses = 0;  // changed window pixels outside the damage
  int inkMisses = 0;     // non-black window pixels outside the ink
};

bool Inside(const soft::Box& box, int x, int y) {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

Outcome Draw(unsigned seed, const soft::DrawingOptions& options) {
  const soft::DrawingOptions saved = soft::CurrentDrawingOptions();
  soft::SetDrawingOptions(options);
  std::mt19937 random(seed);
  auto number = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  std::vector<std::uint32_t> start(53 * 41);
  for (std::uint32_t& pixel : start) pixel = random() & 0xFFFFFF;
  Picture a(53, 41, start), b(37, 29), c(61, 23);
  Picture* pictures[] = {&a, &b, &c};
  soft::Surface windowPixels(59, 47);
  soft::DeviceTracking tracking;
  Outcome run;
  for (int step = 0; step < kSteps; ++step) {
    Picture& to = *pictures[number(0, 2)];
    Picture& from = *pictures[number(0, 2)];
    const int x = number(-20, 60), y = number(-20, 50);
    const int width = number(-30, 40), height = number(-30, 40);
    switch (number(0, 5)) {
      case 0: {  // a fill, black or white
        platform::Hgdiobj brush =
            soft::GetStockObject(number(0, 1) ? platform::kBlackBrush : 0);
        platform::Hgdiobj previous = soft::SelectObject(to.dc, brush);
        soft::Rectangle(to.dc, x, y, x + width, y + height);
        soft::SelectObject(to.dc, previous);
        break;
      }
      case 1:  // a strip, as the frame loops draw them
        if (number(0, 1)) {
          soft::StretchBlt(to.dc, x, y, width, 1, from.dc, 0, number(0, 40), 53,
                           1, kSrcCopy);
        } else {
          soft::StretchBlt(to.dc, x, y, 1, height, from.dc, number(0, 52), 0, 1,
                           41, kSrcCopy);
        }
        break;
      case 2:
        soft::StretchBlt(to.dc, x, y, width, height, from.dc, number(-5, 40),
                         number(-5, 30), number(-40, 40), number(-40, 40),
                         kSrcCopy);
        break;
      case 3:
        soft::BitBlt(to.dc, x, y, width, height, from.dc, number(-10, 40),
                     number(-10, 30), kSrcCopy);
        break;
      default: {  // onto the window, mostly whole, as a present
        const std::vector<std::uint32_t> before = windowPixels.pixels;
        platform::Hdc window =
            soft::CreateTrackedDeviceDC(&windowPixels, &tracking);
        // One or two copies between two looks at the damage.
        for (int copies = number(1, 2); copies > 0; --copies) {
          Picture& source = *pictures[number(0, 2)];
          if (number(0, 2)) {
            soft::BitBlt(window, 0, 0, 59, 47, source.dc, 0, 0, kSrcCopy);
          } else {
            soft::BitBlt(window, number(-20, 50), number(-20, 40),
                         number(-30, 40), number(-30, 40), source.dc,
                         number(-10, 40), number(-10, 30), kSrcCopy);
          }
        }
        soft::DeleteDC(window);
        for (int py = 0; py < 47; ++py) {
          for (int px = 0; px < 59; ++px) {
            const std::size_t i = std::size_t(py) * 59 + px;
            if (before[i] != windowPixels.pixels[i] &&
                !Inside(tracking.damage, px, py))
              ++run.damageMisses;
            if (windowPixels.pixels[i] != 0 && !Inside(tracking.ink, px, py))
              ++run.inkMisses;
          }
        }
        tracking.damage = soft::Box{};
        break;
      }
    }
  }
  for (Picture* picture : pictures)
    run.bitmaps.push_back(picture->surface().pixels);
  run.window = windowPixels.pixels;
  soft::SetDrawingOptions(saved);
  return run;
}

std::string Describe(unsigned seed, const soft::DrawingOptions& options) {
  return "seed " + std::to_string(seed) + ", drawing " +
         std::to_string(int(options.drawing)) + ", threads " +
         std::to_string(options.threads) + ", band rows " +
         std::to_string(options.bandRows);
}

TEST(DrawingWays, RandomCallsLeaveThePixelsThePlainDrawingLeaves) {
  const soft::DrawingOptions reference{soft::Drawing::Reference, 1, 32};
  const soft::DrawingOptions fast[] = {
      {soft::Drawing::Direct, 1, 32},
      {soft::Drawing::Deferred, 1, 5},
      {soft::Drawing::Deferred, 3, 3},
      {soft::Drawing::Deferred, 4, 1},
  };
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const Outcome plain = Draw(seed, reference);
    for (const soft::DrawingOptions& options : fast) {
      const Outcome run = Draw(seed, options);
      const std::string what = Describe(seed, options);
      for (std::size_t i = 0; i < plain.bitmaps.size(); ++i)
        EXPECT_EQ(run.bitmaps[i], plain.bitmaps[i])
            << "bitmap " << i << ", " << what;
      EXPECT_EQ(run.window, plain.window) << what;
      EXPECT_EQ(run.damageMisses, 0) << what;
      EXPECT_EQ(run.inkMisses, 0) << what;
    }
  }
}

// Frames as the saver draws them: the canvas cleared, strips of a turning
// picture onto it (many on the same column or row, nearer ones longer),
// and the canvas copied onto a window smaller than it, at an offset or
// whole, with now and then a partial copy, a look at the canvas, a frame
// without its clear, a white fill among the strips or a new picture to
// turn (the old one freed while the last frame's record reads it). Each
// copy from a cleared canvas is drawn from its record straight onto the
// window.
struct Frames {
  std::vector<std::uint32_t> canvas, window;
  std::vector<std::vector<std::uint32_t>> looks;  // the canvas, read
  int inkMisses = 0;
};

Frames DrawFrames(unsigned seed, const soft::DrawingOptions& options) {
  const soft::DrawingOptions saved = soft::CurrentDrawingOptions();
  soft::SetDrawingOptions(options);
  std::mt19937 random(seed);
  auto number = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  std::vector<std::uint32_t> start(31 * 27);
  for (std::uint32_t& pixel : start) pixel = random() & 0xFFFFFF;
  Picture snapshot(31, 27, start), canvas(48, 40);
  // The turning picture, made anew from the snapshot now and then (a new
  // cycle): freed while the last frame's record still reads it.
  platform::Hdc imageDC = soft::CreateCompatibleDC(canvas.dc);
  platform::Hbitmap image = nullptr;
  platform::Hgdiobj imagePrevious = nullptr;
  auto newImage = [&] {
    if (image) {
      soft::SelectObject(imageDC, imagePrevious);
      soft::DeleteObject(image);
    }
    const int width = number(20, 31), height = number(15, 27);
    image = soft::CreateCompatibleBitmap(canvas.dc, width, height);
    imagePrevious = soft::SelectObject(imageDC, image);
    soft::StretchBlt(imageDC, 0, 0, width, height, snapshot.dc, 0, 0, 31, 27,
                     kSrcCopy);
  };
  newImage();
  soft::Surface windowPixels(45, 38);
  soft::DeviceTracking tracking;
  Frames run;
  for (int frame = 0; frame < 60; ++frame) {
    if (number(0, 7) == 0) newImage();
    if (number(0, 9) != 0) {
      platform::Hgdiobj previous = soft::SelectObject(
          canvas.dc, soft::GetStockObject(platform::kBlackBrush));
      soft::Rectangle(canvas.dc, 0, 0, 48, 40);
      soft::SelectObject(canvas.dc, previous);
    }
    const bool columns = number(0, 1);
    const int strips = number(5, 40);
    for (int i = 0; i < strips; ++i) {
      const int place = number(0, 12) + (columns ? 17 : 13);
      const int length = number(10, 45);
      const int centre = columns ? 20 : 24;
      if (number(0, 19) == 0) {
        // The context's own brush, white, inside the black pen.
        soft::Rectangle(canvas.dc, place - 3, place - 5, place + 2, place + 6);
      } else if (columns) {
        soft::StretchBlt(canvas.dc, place, centre - length / 2, 1, length,
                         imageDC, number(0, 30), 0, 1, 27, kSrcCopy);
      } else {
        soft::StretchBlt(canvas.dc, centre - length / 2, place, length, 1,
                         imageDC, 0, number(0, 26), 31, 1, kSrcCopy);
      }
    }
    platform::Hdc window =
        soft::CreateTrackedDeviceDC(&windowPixels, &tracking);
    switch (number(0, 5)) {
      case 0:
        soft::BitBlt(window, number(-8, 8), number(-8, 8), 48, 40, canvas.dc, 0,
                     0, kSrcCopy);
        break;
      case 1:
        soft::BitBlt(window, number(0, 20), number(0, 20), number(1, 30),
                     number(1, 30), canvas.dc, number(-5, 30), number(-5, 30),
                     kSrcCopy);
        break;
      default: soft::BitBlt(window, 0, 0, 48, 40, canvas.dc, 0, 0, kSrcCopy);
    }
    soft::DeleteDC(window);
    if (number(0, 7) == 0) run.looks.push_back(canvas.surface().pixels);
    for (int py = 0; py < 38; ++py)
      for (int px = 0; px < 45; ++px)
        run.inkMisses +=
            windowPixels.at(px, py) != 0 && !Inside(tracking.ink, px, py);
  }
  run.window = windowPixels.pixels;
  run.canvas = canvas.surface().pixels;
  soft::SelectObject(imageDC, imagePrevious);
  soft::DeleteObject(image);
  soft::DeleteDC(imageDC);
  soft::SetDrawingOptions(saved);
  return run;
}

TEST(DrawingWays, FramesDrawnOntoTheWindowLeaveThePixelsOfThePlainDrawing) {
  const soft::DrawingOptions reference{soft::Drawing::Reference, 1, 32};
  const soft::DrawingOptions fast[] = {
      {soft::Drawing::Direct, 1, 32},
      {soft::Drawing::Deferred, 1, 7},
      {soft::Drawing::Deferred, 3, 2},
  };
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const Frames plain = DrawFrames(seed, reference);
    for (const soft::DrawingOptions& options : fast) {
      const Frames run = DrawFrames(seed, options);
      const std::string what = Describe(seed, options);
      EXPECT_EQ(run.window, plain.window) << what;
      EXPECT_EQ(run.canvas, plain.canvas) << what;
      EXPECT_EQ(run.looks, plain.looks) << what;
      EXPECT_EQ(run.inkMisses, 0) << what;
    }
  }
}

#ifndef _WIN32
// Takes away the room for any new thread: the process limit of a user
// that cannot raise it (root is above the limit, so root becomes nobody
// first). Then draws with four threads and the plain way; exits 0 when
// every pixel is the same, with a line that says what went wrong if not.
[[noreturn]] void DrawWithoutRoomForThreads() {
  constexpr uid_t kNobody = 65534;
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                         setuid(kNobody) != 0)) {
    std::fprintf(stderr, "cannot become nobody\n");
    _exit(2);
  }
  const rlimit none{0, 0};
  setrlimit(RLIMIT_NPROC, &none);
  try {
    std::thread([] {}).join();
    std::fprintf(stderr, "a thread still starts\n");
    _exit(2);
  } catch (const std::system_error&) {
  }
  const soft::DrawingOptions reference{soft::Drawing::Reference, 1, 32};
  const soft::DrawingOptions banded{soft::Drawing::Deferred, 4, 1};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const Outcome plain = Draw(seed, reference);
    const Outcome run = Draw(seed, banded);
    if (run.bitmaps != plain.bitmaps || run.window != plain.window) {
      std::fprintf(stderr, "seed %u: other pixels\n", seed);
      _exit(3);
    }
  }
  std::fprintf(stderr, "the same pixels\n");
  _exit(0);
}

TEST(DrawingWays, WithoutRoomForThreadsTheCallerDrawsThemAlone) {
  // A fresh process of this program, in which no drawing thread has
  // started yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DrawWithoutRoomForThreads(), ::testing::ExitedWithCode(0),
              "the same pixels");
}
#endif

}  // namespace
