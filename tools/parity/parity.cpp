// The parity tool: draws a fixed set of frames from a fixed picture
// through the platform layer, exactly the drawing calls the saver makes,
// and writes every canvas to one file. Built natively it draws on our
// software surfaces (headless platform), built for Windows it draws with
// GDI; the two files must be equal byte for byte.
//
//   gyrosav_parity OUTPUT            draw the frames into OUTPUT
//   gyrosav_parity --compare A B     name the first difference of two files
//
// Only picture_io_*.cpp differ between the builds. Frames are integer
// arithmetic only, so both builds ask for the very same calls.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/parity/picture_io.h"

namespace {

using platform::Hdc;
using platform::Hgdiobj;
using platform::kSrcCopy;

// SaverRun and the frames of single operations repeat 320 and 240 as literals, so a new canvas
// size means changing those calls as well.
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;
// Fifteen characters and the closing zero fill the sixteen bytes exactly; WriteFrames stores that
// zero and ReadFrames compares it too.
constexpr char kMagic[16] = "gyrosav-parity1";
constexpr std::size_t kNameBytes = 32;

// Multiplications wrap modulo 2^32, so the result is the same in both builds. Shifted xors and odd
// factors can be undone, so two different inputs never give the same word; zero stays zero.
std::uint32_t Mix(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352du;
  v ^= v >> 15;
  v *= 0x846ca68bu;
  v ^= v >> 16;
  return v;
}

// Random colours, so that every AND of the default stretch mode shows.
std::vector<std::uint32_t> Noise(int width, int height, std::uint32_t seed) {
  std::vector<std::uint32_t> pixels(std::size_t(width) * height);
  // A pixel depends on the seed and its index alone. The mask clears the top byte, which is zero
  // in the 0x00RRGGBB form that WritePixels takes.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = Mix(seed * 0x9E3779B9u + std::uint32_t(i)) & 0x00FFFFFFu;
  return pixels;
}

// The fixed picture: gradients and a grid a person can follow, with noise
// in the low bits of every channel for the ANDs.
std::vector<std::uint32_t> Picture(int width, int height) {
  std::vector<std::uint32_t> pixels = Noise(width, height, 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // 0xE0 keeps the top three bits, which makes bands: x = 160 of 320 gives 160 * 255 / 319 =
      // 127, and 127 & 0xE0 is 0x60. The divisor needs a width above 1, and the next line a height
      // above 1.
      std::uint32_t red = std::uint32_t(x * 255 / (width - 1)) & 0xE0;
      std::uint32_t green = std::uint32_t(y * 255 / (height - 1)) & 0xE0;
      std::uint32_t blue = ((x / 20 + y / 20) % 2) ? 0xC0 : 0x40;
      if (x % 40 == 0 || y % 40 == 0) red = green = blue = 0xE0;
      std::uint32_t& p = pixels[std::size_t(y) * width + x];
      // The three colours have their low five bits clear, so the OR puts the noise there without
      // disturbing bands or grid.
      p = (red << 16 | green << 8 | blue) | (p & 0x001F1F1Fu);
    }
  }
  return pixels;
}

// A bitmap held by its own memory context, as the saver holds its own.
struct Bitmap {
  Hdc dc = nullptr;
  platform::Hbitmap bitmap = nullptr;
  // What the context held before the bitmap went in. It has to go back before the bitmap is
  // deleted, and WritePixels and ReadPixels ask for it as well.
  Hgdiobj displaced = nullptr;
  int width = 0, height = 0;
};

// The caller owns the result and passes it to FreeBitmap once; a copy of the struct shares the
// same handles. The bitmap is made to match the display and not b.dc, because a new memory context
// holds a monochrome bitmap and would yield another one.
Bitmap MakeBitmap(Hdc display, int width, int height) {
  Bitmap b;
  b.dc = platform::CreateCompatibleDC(display);
  b.bitmap = platform::CreateCompatibleBitmap(display, width, height);
  b.displaced = platform::SelectObject(b.dc, b.bitmap);
  b.width = width;
  b.height = height;
  return b;
}

// The order matters: GDI does not delete a bitmap that is still selected into a context. The reset
// leaves null handles behind.
void FreeBitmap(Bitmap& b) {
  platform::SelectObject(b.dc, b.displaced);
  platform::DeleteObject(b.bitmap);
  platform::DeleteDC(b.dc);
  b = Bitmap{};
}

struct Frame {
  std::string name;
  int width, height;
  std::vector<std::uint32_t> pixels;
};

// Halves-to-even rounding of p / q, q > 0.
int RoundedQuotient(long long p, long long q) {
  // Division truncates towards zero, so a negative remainder is moved up to make the quotient the
  // floor: -7 / 2 gives -3 rest -1, which becomes -4 rest 1.
  long long quotient = p / q, remainder = p % q;
  if (remainder < 0) {
    remainder += q;
    --quotient;
  }
  // A tie goes up only from an odd floor: 5 / 2 stays at 2, 7 / 2 goes from 3 to 4, and -7 / 2
  // stays at -4.
  if (2 * remainder > q || (2 * remainder == q && (quotient & 1) != 0))
    ++quotient;
  return int(quotient);
}

// Cosine and sine times 16384 of the angles the strip frames turn to.
struct Turn {
  int degrees, cosine, sine;
};
// Constants instead of calls to a maths library, whose last digit could differ between builds. All
// four quadrants occur, so both signs of both factors are tried. SaverRun wraps its index with a
// literal 12, the length of this table.
constexpr Turn kTurns[] = {
    {0, 16384, 0},        {17, 15668, 4790},    {45, 11585, 11585},
    {80, 2845, 16135},    {90, 0, 16384},       {100, -2845, 16135},
    {135, -11585, 11585}, {190, -16135, -2845}, {250, -5604, -15396},
    {270, 0, -16384},     {315, 11585, -11585}, {350, 16135, -2845},
};

// Owns the display context, the picture, the canvas and the frames collected so far. The drawing
// functions share one Session by reference; a copy would free the same handles a second time.
class Session {
 public:
  Session() {
    platform::DeviceModeA mode{};
    display_ = platform::CreateDCA("DISPLAY", "", "", &mode);
    picture_ = MakeBitmap(display_, kCanvasWidth, kCanvasHeight);
    canvas_ = MakeBitmap(display_, kCanvasWidth, kCanvasHeight);
    parity::WritePixels(picture_.dc, picture_.bitmap, picture_.displaced,
                        picture_.width, picture_.height,
                        Picture(kCanvasWidth, kCanvasHeight));
    // Another seed than the picture's, so a pixel left alone can be told from one that was copied.
    backdrop_ = Noise(kCanvasWidth, kCanvasHeight, 2);
  }
  ~Session() {
    FreeBitmap(canvas_);
    FreeBitmap(picture_);
    platform::DeleteDC(display_);
  }

  Hdc display() const { return display_; }
  Hdc picture() const { return picture_.dc; }
  Hdc canvas() const { return canvas_.dc; }

  // Fills the canvas with a second pattern, so that untouched pixels show.
  void Backdrop() {
    // Covers the whole canvas, so nothing of the frame before remains and a frame's content does
    // not depend on its place in the list.
    parity::WritePixels(canvas_.dc, canvas_.bitmap, canvas_.displaced,
                        canvas_.width, canvas_.height, backdrop_);
  }
  // The saver's own clear: the stock black brush and the default pen.
  void Clear(const Bitmap& b) {
    Hgdiobj previous = platform::SelectObject(
        b.dc, platform::GetStockObject(platform::kBlackBrush));
    // Rectangle draws its outline with the pen and its inside with the brush; the default pen is
    // black, so the border is cleared too.
    platform::Rectangle(b.dc, 0, 0, b.width, b.height);
    // Putting the old brush back matters to Clearing, which draws its later rectangles with the
    // default white one.
    platform::SelectObject(b.dc, previous);
  }
  void Clear() { Clear(canvas_); }

  void Emit(const std::string& name) { Emit(name, canvas_); }
  void Emit(const std::string& name, const Bitmap& b) {
    // The pixels are copied out at once, so the canvas can be drawn over straight away. Frames
    // keep the order of these calls, and Compare pairs them by that order.
    frames_.push_back(
        {name, b.width, b.height,
         parity::ReadPixels(b.dc, b.bitmap, b.displaced, b.width, b.height)});
  }
  const std::vector<Frame>& frames() const { return frames_; }

 private:
  Hdc display_ = nullptr;
  Bitmap picture_, canvas_;
  std::vector<std::uint32_t> backdrop_;
  std::vector<Frame> frames_;
};

// No stretch mode is set, so contexts keep the default, which ANDs the rows and columns lost in
// shrinking into those that stay. The frames ignore the result; what counts is the pixels.
bool Stretch(Hdc to, int x, int y, int w, int h, Hdc from, int sx, int sy,
             int sw, int sh) {
  return platform::StretchBlt(to, x, y, w, h, from, sx, sy, sw, sh, kSrcCopy);
}

// ---- Frames of single operations -------------------------------------------

// One call a line, with what it tries beside it.
// clang-format off
void Shrinking(Session& s) {
  s.Backdrop();
  Stretch(s.canvas(), 13, 7, 161, 121, s.picture(), 0, 0, 320, 240);
  Stretch(s.canvas(), 180, 10, 131, 97, s.picture(), 17, 9, 301, 227);
  Stretch(s.canvas(), 5, 140, 300, 91, s.picture(), 0, 0, 319, 239);
  s.Emit("shrink");
}

void Enlarging(Session& s) {
  s.Backdrop();
  Stretch(s.canvas(), 5, 5, 310, 150, s.picture(), 100, 80, 37, 23);
  Stretch(s.canvas(), 0, 160, 320, 40, s.picture(), 0, 0, 100, 240);  // one axis up, one down
  Stretch(s.canvas(), 0, 205, 20, 35, s.picture(), 3, 3, 1, 1);
  // Just one column and one row more than the source, so a single one of each has to be doubled.
  Stretch(s.canvas(), 30, 205, 290, 34, s.picture(), 0, 0, 289, 33);
  s.Emit("enlarge");
}

void Mirroring(Session& s) {
  s.Backdrop();
  // A negative length draws from the starting point backwards and mirrors that axis. The next call
  // flips the vertical axis, the third both, and the last mirrors through a negative source width
  // instead.
  Stretch(s.canvas(), 159, 0, -160, 120, s.picture(), 0, 0, 200, 150);
  Stretch(s.canvas(), 160, 119, 160, -120, s.picture(), 0, 0, 200, 150);
  Stretch(s.canvas(), 319, 239, -160, -120, s.picture(), 0, 0, 97, 61);
  Stretch(s.canvas(), 0, 120, 160, 120, s.picture(), 199, 0, -200, 150);
  s.Emit("mirror");
}

void Edges(Session& s) {
  s.Backdrop();
  Stretch(s.canvas(), -50, 20, 120, 60, s.picture(), 0, 0, 320, 240);   // left
  Stretch(s.canvas(), 280, 30, 77, 50, s.picture(), 0, 0, 320, 240);    // right
  Stretch(s.canvas(), 100, -40, 90, 70, s.picture(), 0, 0, 320, 240);   // top
  Stretch(s.canvas(), 120, 210, 60, 75, s.picture(), 0, 0, 320, 240);   // bottom
  Stretch(s.canvas(), -20, -15, 50, 40, s.picture(), 0, 0, 33, 21);     // corner
  Stretch(s.canvas(), 300, 225, 45, 33, s.picture(), 0, 0, 320, 240);   // corner
  Stretch(s.canvas(), 330, -5, 40, 40, s.picture(), 0, 0, 320, 240);    // wholly out
  // Ends at column -2, just short of the canvas. The next call starts at row 241, below the last
  // row 239, and the one after ends at row -2.
  Stretch(s.canvas(), -500, 100, 499, 20, s.picture(), 0, 0, 320, 240);
  Stretch(s.canvas(), 10, 241, 50, 50, s.picture(), 0, 0, 320, 240);
  Stretch(s.canvas(), 10, -91, 50, 90, s.picture(), 0, 0, 320, 240);
  Stretch(s.canvas(), 250, 100, -300, 60, s.picture(), 0, 0, 320, 240);  // mirrored, cut left
  Stretch(s.canvas(), 60, 200, 300, -60, s.picture(), 0, 0, 320, 240);   // mirrored, cut right
  s.Emit("edges");
}

void SourceEdges(Session& s) {
  s.Backdrop();
  // Reads up to column 360 and row 260 of a 320 by 240 picture. The calls below start before its
  // origin, pass only its bottom, run backwards past column 0, and lie wholly to its right.
  Stretch(s.canvas(), 0, 0, 100, 80, s.picture(), 280, 200, 80, 60);
  Stretch(s.canvas(), 110, 0, 100, 80, s.picture(), -30, -20, 90, 70);
  Stretch(s.canvas(), 220, 0, 100, 80, s.picture(), 40, 210, 120, 60);
  Stretch(s.canvas(), 0, 100, 100, 80, s.picture(), 30, 20, -60, 40);
  Stretch(s.canvas(), 110, 100, 100, 80, s.picture(), 330, 20, 60, 40);
  platform::BitBlt(s.canvas(), 220, 100, 100, 100, s.picture(), 270, -40, kSrcCopy);
  s.Emit("source-edges");
}

void ZeroLengths(Session& s) {
  s.Backdrop();
  // Destination lengths, source lengths or both are zero in these calls; the frame records whether
  // one of them leaves a mark on the backdrop.
  Stretch(s.canvas(), 10, 10, 0, 50, s.picture(), 0, 0, 320, 240);
  Stretch(s.canvas(), 10, 10, 50, 0, s.picture(), 0, 0, 320, 240);
  Stretch(s.canvas(), 10, 10, 50, 50, s.picture(), 0, 0, 0, 240);
  Stretch(s.canvas(), 10, 10, 50, 50, s.picture(), 0, 0, 320, 0);
  Stretch(s.canvas(), 10, 10, 0, 0, s.picture(), 0, 0, 0, 0);
  platform::BitBlt(s.canvas(), 10, 10, 0, 40, s.picture(), 0, 0, kSrcCopy);
  s.Emit("zero");
}

void Clearing(Session& s) {
  s.Backdrop();
  s.Clear();
  s.Emit("clear");
  // The default white brush inside the black outline; degenerate figures.
  s.Backdrop();
  platform::Rectangle(s.canvas(), 10, 10, 100, 50);
  // Right and bottom bounds are exclusive, so this is one pixel, the next two by two with no
  // inside, and the third one column of 50 rows. The fourth has its corners swapped, and the last
  // crosses the left and bottom edges.
  platform::Rectangle(s.canvas(), 120, 10, 121, 11);
  platform::Rectangle(s.canvas(), 130, 10, 132, 12);
  platform::Rectangle(s.canvas(), 140, 10, 141, 60);
  platform::Rectangle(s.canvas(), 300, 200, 250, 150);
  platform::Rectangle(s.canvas(), -10, 220, 30, 260);
  s.Emit("rectangles");
}

// Rows of the picture at its full width, stretched or shrunk to lengths
// that run from far below zero to twice the width, anywhere.
void Rows(Session& s) {
  s.Backdrop();
  for (int i = 0; i < 240; ++i) {
    // The lengths lie between -140 and 559.
    const int length = (i * 37) % 700 - 140;
    // Centres the row near column 160, shifted by -30 to 30. For i = 0 the length is -140 and x is
    // 160 + 70 - 30 = 200, so a mirrored row starts at its right end and runs left.
    const int x = 160 - length / 2 + ((i * 53) % 61 - 30);
    // 7 and 240 share no factor, so each picture row is used exactly once.
    Stretch(s.canvas(), x, i, length, 1, s.picture(), 0, (i * 7) % 240, 320, 1);
  }
  s.Emit("rows");
}

void Columns(Session& s) {
  s.Backdrop();
  for (int i = 0; i < 320; ++i) {
    const int length = (i * 29) % 540 - 100;
    // As in Rows, turned by a right angle: lengths from -100 to 439 around row 120, shifted by -23
    // to 23. For i = 0 the start is 120 + 50 - 23 = 147.
    const int y = 120 - length / 2 + ((i * 41) % 47 - 23);
    Stretch(s.canvas(), i, y, 1, length, s.picture(), (i * 11) % 320, 0, 1, 240);
  }
  s.Emit("columns");
}

void OnePixel(Session& s) {
  s.Backdrop();
  for (int i = 0; i < 40; ++i) {
    // A whole run of source pixels falls into one, with the sign of the destination alternating.
    // The longest run starts at 39 and is 275 wide, ending at 314, so it stays inside the picture.
    Stretch(s.canvas(), 10 + i * 7, 5, i % 2 ? 1 : -1, 1, s.picture(), i, i, 2 + i * 7, 1);
    Stretch(s.canvas(), 10 + i * 7, 10, 1, i % 2 ? -1 : 1, s.picture(), i, i, 1, 2 + i * 5);
    // The same with a square that grows from 1 to 40 pixels a side and is read right to left.
    Stretch(s.canvas(), 10 + i * 7, 15, 1, 1, s.picture(), 5 + i, 5, -(1 + i), 1 + i);
  }
  Stretch(s.canvas(), 20, 40, 40, 30, s.picture(), 7, 7, 1, 1);
  s.Emit("one-pixel");
}

void Copies(Session& s) {
  s.Backdrop();
  platform::BitBlt(s.canvas(), -20, -10, 200, 150, s.picture(), 0, 0, kSrcCopy);
  platform::BitBlt(s.canvas(), 200, 100, 200, 200, s.picture(), 10, 10, kSrcCopy);
  platform::BitBlt(s.canvas(), 10, 150, 100, 100, s.picture(), -50, 200, kSrcCopy);
  // Negative lengths in a plain copy, where source and destination share the same width and
  // height.
  platform::BitBlt(s.canvas(), 150, 10, -40, -30, s.picture(), 60, 60, kSrcCopy);
  s.Emit("bitblt");
}

// ---- A run like the saver's own ---------------------------------------------
// clang-format on

struct Cycle {
  const char* name;
  int width, height;  // the cycle image, shrunk or stretched from the snapshot
  int left, top;      // its place on the canvas
  // How much a strip's length changes with its depth: at 10 by one pixel for each step of z, at 5
  // by half a pixel.
  int depthTenths;    // depthFactor x 10
};

// One frame: clear, every strip far to near, as TumbleRows / SpinColumns.
void StripFrame(Session& s, const Bitmap& image, const Cycle& c, const Turn& t,
                bool rows) {
  s.Clear();
  const int count = rows ? c.height : c.width;
  // The middle strip, around which the image turns. The sizes in SaverRun are odd, so offsets are
  // symmetric: 113 strips run from -56 to 56.
  const int half = (count - 1) / 2;
  const int base = rows ? c.width : c.height;
  struct Strip {
    int offset, along, z;
  };
  std::vector<Strip> strips;
  for (int i = 0; i < count; ++i) {
    const int offset = i - half;
    strips.push_back({offset, RoundedQuotient(1LL * offset * t.cosine, 16384),
                      RoundedQuotient(1LL * offset * t.sine, 16384)});
  }
  // No sort is needed: z only rises or only falls along the strips, so its two ends tell the
  // direction. Drawing starts at the smallest z, and nearer strips overwrite farther ones; at 90
  // degrees all land on one line and the last wins. With a sine of 0 every z is 0 and nothing
  // overlaps, so either order will do.
  const bool ascending = strips.front().z < strips.back().z;
  for (int k = 0; k < count; ++k) {
    const Strip& strip = strips[ascending ? k : count - 1 - k];
    // With base 151, z = 55 and 5 tenths, 27.5 rounds to 28 and the length is 179. A far strip can
    // go below zero: base 41, z = -98 and 13 tenths give 41 - 127 = -86, which draws the strip
    // mirrored.
    const int length =
        base + RoundedQuotient(1LL * strip.z * c.depthTenths, 10);
    // Half the difference keeps the strip centred: 151 - 179 gives -14. For the length -86 it is
    // 127 / 2, rounded to 64, so the strip starts past the middle and runs back over it.
    const int centred = RoundedQuotient(base - length, 2);
    if (rows) {
      // strip.offset + half is the strip's index in the image again, while strip.along + half is
      // where the turn has moved it.
      Stretch(s.canvas(), c.left + centred, strip.along + half + c.top, length,
              1, image.dc, 0, strip.offset + half, c.width, 1);
    } else {
      Stretch(s.canvas(), strip.along + half + c.left, c.top + centred, 1,
              length, image.dc, strip.offset + half, 0, 1, c.height);
    }
  }
  s.Emit(std::string(c.name) + (rows ? "-tumble-" : "-spin-") +
         std::to_string(t.degrees));
}

void SaverRun(Session& s) {
  // The snapshot: the "screen" (the picture) shrunk to 90 percent, odd sizes.
  Bitmap snapshot = MakeBitmap(s.display(), 289, 217);
  Stretch(snapshot.dc, 0, 0, 289, 217, s.picture(), 0, 0, 320, 240);
  // Each stage is emitted before the next one reads it, so a difference that starts here is
  // reported here and not first in a strip frame made from it.
  s.Emit("snapshot", snapshot);

  // clang-format off
  const Cycle cycles[] = {
      {"small", 151, 113, 84, 63, 5},
      {"equal", 289, 217, 15, 11, 10},
      {"larger", 301, 225, 9, 7, 3},
      {"corner", 97, 73, -30, 190, 10},
      {"wide", 201, 41, 60, 100, 10},
      {"wide-deep", 201, 41, 60, 100, 13},
  };
  // clang-format on
  const int frames[] = {1, 3, 4, 6, 8, 10};
  for (const Cycle& c : cycles) {
    Bitmap image = MakeBitmap(s.display(), c.width, c.height);
    Stretch(image.dc, 0, 0, c.width, c.height, snapshot.dc, 0, 0, 289, 217);
    s.Emit(std::string(c.name) + "-image", image);
    // Tumbles turn to 17, 80, 90, 135, 250 and 315 degrees. The spins below take the entry two
    // further on, and 10 + 2 wraps to 0, so only they include the unturned image.
    for (int f : frames) StripFrame(s, image, c, kTurns[f], true);
    for (int f : frames) StripFrame(s, image, c, kTurns[(f + 2) % 12], false);
    FreeBitmap(image);
  }

  // Presenting: the canvas copied to a larger "window" at an offset.
  Bitmap window = MakeBitmap(s.display(), 360, 270);
  // The canvas still holds the last strip frame, the "wide-deep" spin at 0 degrees.
  platform::BitBlt(window.dc, 20, 15, kCanvasWidth, kCanvasHeight, s.canvas(),
                   0, 0, kSrcCopy);
  s.Emit("present", window);
  FreeBitmap(window);
  FreeBitmap(snapshot);
}

// ---- The file ---------------------------------------------------------------

void PutWord(std::vector<unsigned char>& out, std::uint32_t word) {
  // Lowest byte first whatever the machine's own order: 0x00C0401F is written as 1F 40 C0 00.
  for (int i = 0; i < 4; ++i) out.push_back((word >> (8 * i)) & 0xFF);
}

// Layout: magic, frame count, then for each frame a 32-byte name, width, height and one word per
// pixel. ReadFrames follows the same order, so the two must change together.
bool WriteFrames(const char* path, const std::vector<Frame>& frames) {
  std::vector<unsigned char> out(kMagic, kMagic + sizeof kMagic);
  PutWord(out, std::uint32_t(frames.size()));
  for (const Frame& f : frames) {
    // Cutting at 31 characters leaves at least one zero byte in the field, which ReadFrames needs
    // to find the end of the name.
    std::string name = f.name.substr(0, kNameBytes - 1);
    name.resize(kNameBytes, '\0');
    out.insert(out.end(), name.begin(), name.end());
    PutWord(out, std::uint32_t(f.width));
    PutWord(out, std::uint32_t(f.height));
    for (std::uint32_t p : f.pixels) PutWord(out, p);
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // fclose comes first so that the file is closed even after a short write; it can also report an
  // error from writing out the last buffered bytes.
  return std::fclose(file) == 0 && ok;
}

// False for a file that cannot be opened, has another magic or ends too early. Frames read up to
// that point stay in the vector.
bool ReadFrames(const char* path, std::vector<Frame>& frames) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::vector<unsigned char> in;
  unsigned char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    in.insert(in.end(), buffer, buffer + n);
  std::fclose(file);
  std::size_t at = 0;
  auto word = [&](std::uint32_t& w) {
    if (at + 4 > in.size()) return false;
    // Bytes are promoted to int, where a top byte of 0x80 or more would not fit after the shift;
    // hence the cast on that one alone.
    w = in[at] | in[at + 1] << 8 | in[at + 2] << 16 |
        std::uint32_t(in[at + 3]) << 24;
    at += 4;
    return true;
  };
  if (in.size() < sizeof kMagic ||
      std::memcmp(in.data(), kMagic, sizeof kMagic) != 0)
    return false;
  at = sizeof kMagic;
  std::uint32_t count;
  if (!word(count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + kNameBytes > in.size()) return false;
    Frame f;
    f.name = std::string(reinterpret_cast<const char*>(&in[at]));
    at += kNameBytes;
    std::uint32_t w, h;
    if (!word(w) || !word(h)) return false;
    f.width = int(w);
    f.height = int(h);
    f.pixels.resize(std::size_t(w) * h);
    for (std::uint32_t& p : f.pixels)
      if (!word(p)) return false;
    frames.push_back(std::move(f));
  }
  return true;
}

// Returns the exit code: 0 for identical files, 1 for a difference, 2 when one cannot be read.
int Compare(const char* nativePath, const char* windowsPath) {
  std::vector<Frame> a, b;
  if (!ReadFrames(nativePath, a) || !ReadFrames(windowsPath, b)) {
    std::printf("parity: cannot read %s or %s\n", nativePath, windowsPath);
    return 2;
  }
  if (a.size() != b.size()) {
    std::printf("parity: %zu frames against %zu\n", a.size(), b.size());
    return 1;
  }
  int differingFrames = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Frame& x = a[i];
    const Frame& y = b[i];
    // Pixels can be paired only in frames of the same size, so this ends the comparison. It also
    // guarantees the loop below equally long vectors.
    if (x.name != y.name || x.width != y.width || x.height != y.height) {
      std::printf("parity: frame %zu is '%s' %dx%d against '%s' %dx%d\n", i,
                  x.name.c_str(), x.width, x.height, y.name.c_str(), y.width,
                  y.height);
      return 1;
    }
    std::size_t differing = 0, first = 0;
    for (std::size_t p = 0; p < x.pixels.size(); ++p) {
      // The count goes up only for differing pixels, and its old value is 0 just once, which fixes
      // the first position.
      if (x.pixels[p] != y.pixels[p] && differing++ == 0) first = p;
    }
    if (differing == 0) continue;
    // Only the first differing frame is described; later ones are merely counted. Index 650 at
    // width 320 is reported as pixel (10, 2).
    if (differingFrames++ == 0) {
      std::printf(
          "parity: first difference in frame %zu '%s' at pixel (%zu, %zu): "
          "native %06X, windows %06X; %zu pixels of that frame differ\n",
          i, x.name.c_str(), first % x.width, first / x.width,
          unsigned(x.pixels[first]), unsigned(y.pixels[first]), differing);
    }
  }
  if (differingFrames == 0) {
    std::printf("parity: %zu frames, identical\n", a.size());
    return 0;
  }
  std::printf("parity: %d of %zu frames differ\n", differingFrames, a.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Comparing needs files only, so it returns before the platform is prepared.
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0)
    return Compare(argv[2], argv[3]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: gyrosav_parity OUTPUT | --compare A B\n");
    return 2;
  }
  parity::PreparePlatform();
  std::vector<Frame> frames;
  {
    Session s;
    // The order of this list is the order of frames in the file, so files made with different
    // lists do not compare.
    for (void (*draw)(Session&) :
         {Shrinking, Enlarging, Mirroring, Edges, SourceEdges, ZeroLengths,
          Clearing, Rows, Columns, OnePixel, Copies, SaverRun}) {
      draw(s);
    }
    // Copied out because the Session and its frames end with this block, which also frees its
    // contexts and bitmaps before the file is written.
    frames = s.frames();
  }
  if (!WriteFrames(argv[1], frames)) {
    std::fprintf(stderr, "gyrosav_parity: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("gyrosav_parity: %zu frames written to %s\n", frames.size(),
              argv[1]);
  return 0;
}
