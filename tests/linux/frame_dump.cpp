// frame_dump: runs whole cycles of the saver on a fixed desktop picture and
// writes, for each cycle, what it drew: the cycle's parameters, the canvas
// after the last frame and the saver window's pixels. Built three times:
//
//   frame_dump_linux     the X11 platform: paints the picture on the root
//                        window of the running X server, takes its numbers
//                        from the real generator, and reads the window back
//                        from the server (it must show the canvas, clipped
//                        to the screen, black elsewhere);
//   frame_dump_wayland   the Linux platform on a Wayland compositor (one
//                        640x480 output at scale 1, showing the picture in
//                        a window of its own: tests/wayland/desktop_window
//                        distinct); it requires the picture the backend
//                        takes by screencopy to be that picture exactly,
//                        takes the real generator's numbers, and writes as
//                        the window the buffers last committed to the
//                        compositor (they must show the canvas as above),
//                        and besides, as the screen, what grim shows of
//                        the output once the compositor has shown them;
//   frame_dump_headless  the headless platform: the same picture as its
//                        virtual screen, and random numbers that reproduce
//                        the cycles whose "cycle" lines it reads on stdin;
//                        with the argument "screen" it writes its window
//                        a second time, as the screen.
//
// Each real platform's text equals the headless one's byte for byte
// (tests/linux/frames_parity.sh, tests/wayland/frames_parity.py). Each
// cycle ends on a different angle: the
// step changes from cycle to cycle. Only the last frame of a cycle is kept;
// the frames before it are drawn but not compared. After it, a frame of
// another kind goes over it (TouchUp), and the window is written again.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"
#include "saver/cycle.h"
#include "saver/saver_state.h"
#include "saver/screen_form.h"

#if FRAME_DUMP_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/x11/session.h"
#include "tests/linux/x_client.h"
#elif FRAME_DUMP_WAYLAND
#include "platform/linux/display_backend.h"
#include "platform/linux/wayland/backend.h"
#include "platform/linux/wayland/wayland_display.h"
#else
#include "platform/headless/headless.h"
#endif

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr float kScale = 0.53f;  // 640 -> 341 and 480 -> 255: no whole ratio
constexpr float kDepthFactor = 0.5f;
// Degrees per frame, one entry per cycle in turn: none divides a whole
// turn, so every cycle stops short of its end at an angle of its own (200:
// the picture seen from behind, upside down or mirrored).
constexpr double kStepsInDegrees[] = {100, 77, 200, 47, 163, 29, 111, 53};
constexpr int kMinCycles = 4, kMaxCycles = 24;

// Distinct for every pixel (an odd multiplier permutes 24-bit values), and
// every channel varies.
std::uint32_t Desktop(int x, int y) {
  return (std::uint32_t(y * kWidth + x) * 0x9E3779u) & 0xFFFFFFu;
}

float StepOf(int cycle) {
  const double degrees =
      kStepsInDegrees[(cycle - 1) % std::size(kStepsInDegrees)];
  return float(degrees * 3.141593 / 180);
}

std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// One row a line, led by where it is, so that the first differing line of
// two dumps names the picture, the cycle and the row.
void WritePixels(int cycle, const char* name, const soft::Surface& surface) {
  static const char hex[] = "0123456789abcdef";
  std::printf("cycle %d %s %d %d\n", cycle, name, surface.width,
              surface.height);
  std::string line;
  for (int y = 0; y < surface.height; ++y) {
    line = "cycle " + std::to_string(cycle) + " " + name + " y " +
           std::to_string(y) + ":";
    for (int x = 0; x < surface.width; ++x) {
      const std::uint32_t p = surface.at(x, y);
      char text[7] = {' '};
      for (int k = 0; k < 6; ++k) text[6 - k] = hex[(p >> (4 * k)) & 0xF];
      line.append(text, 7);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
}

struct CycleLine {
  int cycle, left, top, roomX, roomY, motion;
};

void WriteCycleLine(int cycle) {
  std::printf(
      "cycle %d step %08x scale %08x depth %08x left %d top %d room %d %d "
      "motion %d\n",
      cycle, Bits(saver.angleStep), Bits(saver.cycleScale),
      Bits(saver.depthFactor), saver.cycleLeft, saver.cycleTop,
      saver.canvasWidth - saver.cycleWidth,
      saver.canvasHeight - saver.cycleHeight, int(saver.motion));
}

// Whether each cycle also writes what the screen shows.
bool withScreen = false;

// What the window must show after a touch-up (TouchUp), else null: the
// canvas at its place, black around it.
const soft::Surface* wanted = nullptr;

#if FRAME_DUMP_X11 || FRAME_DUMP_WAYLAND

// The first pixel where `shown`, the screen's pixels as the saver's window
// covers it, is not the canvas at its place, black around it; false where
// there is none.
bool FirstDifference(const soft::Surface& shown, int* at_x, int* at_y,
                     std::uint32_t* pixel, std::uint32_t* expected) {
  const soft::Surface& canvas = *soft::SurfaceOf(saver.canvasDC);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int cx = x - saver.canvasLeft, cy = y - saver.canvasTop;
      const bool inside =
          cx >= 0 && cy >= 0 && cx < canvas.width && cy < canvas.height;
      *expected = wanted ? wanted->at(x, y) : inside ? canvas.at(cx, cy) : 0;
      *pixel = shown.at(x, y) & 0xFFFFFF;
      *at_x = x;
      *at_y = y;
      if (*pixel != *expected) return true;
    }
  }
  return false;
}

// `shown` must be the canvas at its place, black around it; and the canvas
// must hold the picture, or the comparison would be vacuous.
void CheckAgainstCanvas(int cycle, const char* what,
                        const soft::Surface& shown) {
  const soft::Surface& canvas = *soft::SurfaceOf(saver.canvasDC);
  int lit = 0;
  for (std::uint32_t p : canvas.pixels) lit += p != 0;
  if (lit < 1000) {
    std::fprintf(stderr,
                 "frame_dump: cycle %d: only %d pixels of the canvas lit\n",
                 cycle, lit);
    std::exit(1);
  }
  int x = 0, y = 0;
  std::uint32_t pixel = 0, expected = 0;
  if (FirstDifference(shown, &x, &y, &pixel, &expected)) {
    std::fprintf(stderr,
                 "frame_dump: cycle %d: %s shows %06x at (%d, %d), "
                 "where %06x belongs\n",
                 cycle, what, pixel, x, y, expected);
    std::exit(1);
  }
}

#endif

#if FRAME_DUMP_X11

void PrepareDesktop() {
  x11_test::Client desktop;
  if (desktop.width() != kWidth || desktop.height() != kHeight) {
    std::fprintf(stderr, "frame_dump: the screen is %dx%d, not %dx%d\n",
                 desktop.width(), desktop.height(), kWidth, kHeight);
    std::exit(2);
  }
  desktop.PaintRoot(Desktop);
  platform::Randomize();
}

// The saver window: our override-redirect window the size of the screen.
::Window SaverWindow() {
  Display* display = linux_x11::Connection();
  ::Window rootReturn, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  XQueryTree(display, linux_x11::RootId(), &rootReturn, &parent, &children,
             &count);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, children[i], &attributes);
    if (attributes.override_redirect && attributes.map_state == IsViewable &&
        attributes.width == kWidth && attributes.height == kHeight)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

soft::Surface ReadWindow(Display* display, ::Window window) {
  XImage* image =
      XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  soft::Surface shown(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      shown.at(x, y) = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return shown;
}

// The window as the server shows it once the cycle's last frame has shown
// (the saver draws a frame ahead: the last may still be on its way, or
// held until the one before it has shown), checked against the canvas.
soft::Surface WindowPixels(int cycle) {
  Display* display = linux_x11::Connection();
  XSync(display, False);
  const ::Window window = SaverWindow();
  if (!window) {
    std::fprintf(stderr, "frame_dump: no saver window on the screen\n");
    std::exit(1);
  }
  soft::Surface shown = ReadWindow(display, window);
  const std::time_t deadline = std::time(nullptr) + 10;
  int x, y;
  std::uint32_t pixel, expected;
  while (FirstDifference(shown, &x, &y, &pixel, &expected) &&
         std::time(nullptr) < deadline) {
    // The pump takes the server's word that a frame has shown and sends a
    // held one; no frame is drawn meanwhile.
    platform::PumpMessages();
    XSync(display, False);
    shown = ReadWindow(display, window);
  }
  CheckAgainstCanvas(cycle, wanted ? "the touched-up window" : "the window",
                     shown);
  return shown;
}

// The window read back from the server is what the screen shows.
soft::Surface ScreenPixels(int, const soft::Surface& window) { return window; }

#elif FRAME_DUMP_WAYLAND

linux_wayland::Display& Client() {
  linux_wayland::Display* client =
      linux_wayland::ClientOf(linux_display::CurrentBackend());
  if (!client) {
    std::fprintf(stderr,
                 "frame_dump: the Linux platform did not choose "
                 "Wayland (is GDK_BACKEND=wayland set?)\n");
    std::exit(2);
  }
  return *client;
}

void PrepareDesktop() {
  withScreen = true;
  linux_wayland::Display& client = Client();
  if (client.DesktopWidth() != kWidth || client.DesktopHeight() != kHeight) {
    std::fprintf(stderr, "frame_dump: the desktop is %dx%d, not %dx%d\n",
                 client.DesktopWidth(), client.DesktopHeight(), kWidth,
                 kHeight);
    std::exit(2);
  }
  // The saver takes its own picture the same way when frmScreen loads;
  // nothing of ours is shown before then.
  soft::Surface picture;
  if (client.ReadDesktop(picture) != linux_wayland::Picture::Screencopy) {
    std::fprintf(stderr, "frame_dump: no desktop picture by screencopy\n");
    std::exit(1);
  }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (picture.at(x, y) != Desktop(x, y)) {
        std::fprintf(stderr,
                     "frame_dump: the desktop picture has %06x at (%d, %d), "
                     "the desktop window shows %06x\n",
                     picture.at(x, y), x, y, Desktop(x, y));
        std::exit(1);
      }
  platform::Randomize();
}

// The buffers last committed, once the compositor has shown them.
soft::Surface WindowPixels(int cycle) {
  linux_wayland::Display& client = Client();
  const timespec pause{0, 1000000};
  for (int waited = 0; !client.NewestFrameShown(); ++waited) {
    if (waited == 10000) {
      std::fprintf(stderr,
                   "frame_dump: cycle %d: the compositor did not call back "
                   "for the last frame within 10 s\n",
                   cycle);
      std::exit(1);
    }
    client.Dispatch();
    nanosleep(&pause, nullptr);
  }
  soft::Surface shown = client.CommittedPixels();
  CheckAgainstCanvas(
      cycle, wanted ? "the touched-up buffer" : "the committed buffer", shown);
  return shown;
}

// What the compositor shows of its output: grim's screenshot, by
// screencopy, read from its PPM ("P6 640 480 255", then RGB bytes).
soft::Surface ScreenPixels(int cycle, const soft::Surface&) {
  FILE* grim = popen("timeout 20 grim -t ppm -", "r");
  int width = 0, height = 0, maximum = 0;
  const bool header =
      grim &&
      std::fscanf(grim, "P6 %d %d %d", &width, &height, &maximum) == 3 &&
      std::fgetc(grim) != EOF;
  soft::Surface screen(kWidth, kHeight);
  std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
  const bool read = header && width == kWidth && height == kHeight &&
                    maximum == 255 &&
                    std::fread(rgb.data(), 1, rgb.size(), grim) == rgb.size();
  const int status = grim ? pclose(grim) : -1;
  if (!read || status != 0) {
    std::fprintf(stderr,
                 "frame_dump: cycle %d: no %dx%d screenshot from grim (%dx%d, "
                 "status %d)\n",
                 cycle, kWidth, kHeight, width, height, status);
    std::exit(1);
  }
  for (std::size_t i = 0; i < screen.pixels.size(); ++i)
    screen.pixels[i] = std::uint32_t(rgb[3 * i]) << 16 |
                       std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return screen;
}

#else

std::vector<CycleLine> cyclesToRun;

// The cycles to reproduce, from the "cycle N step ..." lines on stdin.
void ReadCycles() {
  std::string line;
  while (std::getline(std::cin, line)) {
    CycleLine c{};
    if (std::sscanf(
            line.c_str(),
            "cycle %d step %*x scale %*x depth %*x left %d top %d room %d %d "
            "motion %d",
            &c.cycle, &c.left, &c.top, &c.roomX, &c.roomY, &c.motion) == 6)
      cyclesToRun.push_back(c);
  }
}

// A number whose product with `room`, rounded, is `position`.
double PositionNumber(int position, int room) {
  return position > 0 && room > 0 ? (position - 0.25) / room : 0.0;
}

void PrepareDesktop() {
  ReadCycles();
  headless::Reset();
  headless::SetRecording(false);
  soft::Surface picture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) picture.at(x, y) = Desktop(x, y);
  headless::SetScreen(picture);
  // Scale (any: the range is empty), left, top, motion.
  std::vector<double> numbers;
  for (const CycleLine& c : cyclesToRun)
    numbers.insert(numbers.end(),
                   {0.5, PositionNumber(c.left, c.roomX),
                    PositionNumber(c.top, c.roomY), (c.motion + 0.5) / 4});
  headless::SetRandomNumbers(numbers);
}

soft::Surface WindowPixels(int) { return headless::ScreenWindowPixels(); }

// Without a compositor, the window is the screen.
soft::Surface ScreenPixels(int, const soft::Surface& window) { return window; }

#endif

// A frame of another kind after a cycle's last: the canvas shrunk to a
// third in the window's corner, over the last frame. Drawn over the last
// frame rather than over all of it, it makes a platform that keeps frames
// in several surfaces bring the one it draws on up to the last frame. The
// window must then show `window` (the last frame) with the small canvas
// on it, as the plain drawing makes it.
soft::Surface TouchUp(const soft::Surface& window) {
  const auto shrink = [](platform::Hdc dc) {
    platform::StretchBlt(dc, 9, 7, kWidth / 3, kHeight / 3, saver.canvasDC, 0,
                         0, saver.canvasWidth, saver.canvasHeight,
                         platform::kSrcCopy);
  };
  platform::Hdc dc = platform::GetDC(frmScreen::window);
  shrink(dc);
  platform::ReleaseDC(frmScreen::window, dc);
  soft::Surface plain = window;
  const soft::DrawingOptions saved = soft::CurrentDrawingOptions();
  soft::SetDrawingOptions({soft::Drawing::Reference, 1, 32});
  platform::Hdc plainDC = soft::CreateDeviceDC(&plain);
  shrink(plainDC);
  soft::DeleteDC(plainDC);
  soft::SetDrawingOptions(saved);
  return plain;
}

int cyclesRun = 0;

void RunCycles() {
  saver.maxScale = kScale;
  saver.minScale = kScale;
  saver.depthFactor = kDepthFactor;
  saver.angleStep = StepOf(1);
  frmScreen::Load();
  frmScreen::Show();
  [[maybe_unused]] bool seen[4] = {false, false, false, false};
  for (int cycle = 1;; ++cycle) {
#if FRAME_DUMP_X11 || FRAME_DUMP_WAYLAND
    if (cycle > kMaxCycles ||
        (cycle > kMinCycles && seen[0] && seen[1] && seen[2] && seen[3]))
      break;
#else
    if (cycle > int(cyclesToRun.size())) break;
#endif
    saver.angleStep = StepOf(cycle);
    NewCycle();
    AllocateStrips();
    StartMotion();
    seen[int(saver.motion) & 3] = true;
    WriteCycleLine(cycle);
    const soft::Surface& canvas = *soft::SurfaceOf(saver.canvasDC);
    WritePixels(cycle, "canvas", canvas);
    const soft::Surface window = WindowPixels(cycle);
    WritePixels(cycle, "window", window);
    if (withScreen) WritePixels(cycle, "screen", ScreenPixels(cycle, window));
    const soft::Surface touched = TouchUp(window);
    wanted = &touched;
    WritePixels(cycle, "touched", WindowPixels(cycle));
    wanted = nullptr;
    ReleaseCycle();
    cyclesRun = cycle;
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
#if !FRAME_DUMP_X11 && !FRAME_DUMP_WAYLAND
  withScreen = argc > 1 && std::strcmp(argv[1], "screen") == 0;
#else
  (void)argc, (void)argv;
#endif
  PrepareDesktop();
#if FRAME_DUMP_X11 || FRAME_DUMP_WAYLAND
  RunCycles();
#else
  if (const auto ended = headless::Run(RunCycles)) {
    std::fprintf(stderr, "frame_dump: the saver ended with code %d\n", *ended);
    return 1;
  }
#endif
  std::fprintf(stderr, "frame_dump: %d cycles\n", cyclesRun);
  return 0;
}
