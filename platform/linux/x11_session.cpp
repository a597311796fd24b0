// The X connection and the moving of whole pictures (see x11_session.h).
#include "platform/linux/x11_session.h"

#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/twips.h"
#include "platform/linux/no_display.h"
#include "platform/platform.h"

namespace linux_x11 {
namespace {

// Opens one lazily created X connection, finds out how the screen stores pixels, and moves whole
// pictures between 0x00RRGGBB surfaces and X drawables. The getters go through Connection(), which
// fills the file-wide session on first use, and the conversions read the channel layout from
// there. A Presenter draws a frame in two steps: SurfaceFor hands out the memory to draw on, then
// Present sends the changed part through a shared segment or, failing that, plain XPutImage. A
// shared put is read by the server later, so putPending_ makes the next frame wait before that
// segment is written again.
struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  unsigned long maximum = 0;  // the largest value of the channel, shifted down
};

// Splits a channel mask into a shift and a largest value: 0xF800 gives shift 11 and maximum 31. An
// empty mask has to return early, since the loop below looks for a set bit and would never find
// one; its maximum of 0 makes ToChannel and FromChannel yield 0.
Channel MakeChannel(unsigned long mask) {
  Channel channel;
  channel.mask = mask;
  if (mask == 0) return channel;
  while (((mask >> channel.shift) & 1) == 0) ++channel.shift;
  channel.maximum = mask >> channel.shift;
  return channel;
}

// State of the single connection, filled by Open. The MIT-SHM answer and the resolution are found
// only when first asked for.
struct Session {
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  int width = 0;
  int height = 0;
  bool trueColor = false;
  // 0x00RRGGBB in memory is exactly the server's pixel: no conversion.
  bool nativeFormat = false;
  Channel red, green, blue;
  int sharedMemory = -1;  // -1 not probed yet, 0 no, 1 yes
  bool sharedAllowed = true;
  int pixelsPerInch = 0;
};

Session session;
unsigned long errorCount = 0;

// Replaces Xlib's default handler, which would end the program. Errors arrive some time after the
// request that caused them, so whoever compares the count around a request must call XSync before
// reading it again.
int CountError(Display*, XErrorEvent*) {
  ++errorCount;
  return 0;
}

// A server that goes away ends the program with one line of ours in
// place of Xlib's own report; under a daemon stderr is its log.
int LoseConnection(Display* display) {
  std::fprintf(stderr, "gyrosav: lost the connection to the X server %s\n",
               DisplayString(display));
  std::fflush(stderr);
  // _exit runs no exit handlers or static destructors, so none of them can call Xlib on the dead
  // connection. It flushes no stdio buffers either, hence the flush before it.
  _exit(1);
}

bool HostIsLittleEndian() {
  const std::uint32_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// Looks up how many bits a pixel of this depth takes in an image, which can differ from the depth:
// depth 24 is commonly stored in 32 bits. Gives 0 when the server lists no such depth.
int BitsPerPixel(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  int bits = 0;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  if (formats) XFree(formats);
  return bits;
}

void Open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) EndWithoutDisplay();
  XSetErrorHandler(CountError);
  XSetIOErrorHandler(LoseConnection);
  session.display = display;
  session.screen = DefaultScreen(display);
  session.root = RootWindow(display, session.screen);
  session.visual = DefaultVisual(display, session.screen);
  session.depth = DefaultDepth(display, session.screen);
  session.width = DisplayWidth(display, session.screen);
  session.height = DisplayHeight(display, session.screen);
  Visual* visual = session.visual;
  session.trueColor =
      visual->c_class == TrueColor || visual->c_class == DirectColor;
  session.red = MakeChannel(visual->red_mask);
  session.green = MakeChannel(visual->green_mask);
  session.blue = MakeChannel(visual->blue_mask);
  // A plain memory copy is right only if all of this holds: the masks match 0x00RRGGBB, a pixel
  // fills 32 bits, and server and host both put the low byte first. If one condition fails, pixels
  // go through the channel conversion.
  session.nativeFormat =
      session.trueColor && visual->red_mask == 0xFF0000 &&
      visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
      BitsPerPixel(display, session.depth) == 32 &&
      ImageByteOrder(display) == LSBFirst && HostIsLittleEndian();
}

// Scales 0..255 to 0..maximum, rounding to nearest, then moves the result into place. For a 5-bit
// channel at shift 11, 128 becomes (128 * 31 + 127) / 255 = 16, stored as 0x8000; 255 becomes
// exactly 31.
unsigned long ToChannel(std::uint32_t value8, const Channel& channel) {
  if (channel.maximum == 0) return 0;
  return ((value8 * channel.maximum + 127) / 255) << channel.shift;
}

// The inverse scaling, also rounded; adding half the maximum before dividing does the rounding.
// The 16 that ToChannel made of 128 comes back as (16 * 255 + 15) / 31 = 132, so narrow channels
// lose detail, while 0 and the maximum return as exactly 0 and 255.
std::uint32_t FromChannel(unsigned long pixel, const Channel& channel) {
  if (channel.maximum == 0) return 0;
  unsigned long value = (pixel & channel.mask) >> channel.shift;
  return std::uint32_t((value * 255 + channel.maximum / 2) / channel.maximum);
}

unsigned long ServerPixel(std::uint32_t rgb) {
  return ToChannel((rgb >> 16) & 0xFF, session.red) |
         ToChannel((rgb >> 8) & 0xFF, session.green) |
         ToChannel(rgb & 0xFF, session.blue);
}

std::uint32_t SurfacePixel(unsigned long pixel) {
  return FromChannel(pixel, session.red) << 16 |
         FromChannel(pixel, session.green) << 8 |
         FromChannel(pixel, session.blue);
}

// Image rows to surface rows; the image is at least as large as the surface.
void ImageToSurface(XImage* image, soft::Surface& surface) {
  for (int y = 0; y < surface.height; ++y) {
    std::uint32_t* out = &surface.data()[std::size_t(y) * surface.width];
    if (session.nativeFormat && image->bits_per_pixel == 32) {
      const char* row = image->data + std::size_t(y) * image->bytes_per_line;
      std::memcpy(out, row, std::size_t(surface.width) * 4);
      // The copied top byte belongs to no colour channel and may hold anything the server left
      // there; surface pixels keep it zero.
      for (int x = 0; x < surface.width; ++x) out[x] &= 0xFFFFFF;
    } else if (session.trueColor) {
      for (int x = 0; x < surface.width; ++x)
        out[x] = SurfacePixel(XGetPixel(image, x, y));
    } else {
      for (int x = 0; x < surface.width; ++x) out[x] = 0;
    }
  }
}

// The pixels of `area` (inside both) from the surface into the image.
void SurfaceToImage(const soft::Surface& surface, XImage* image,
                    const soft::Box& area) {
  // The area must already be clipped: a negative left edge would turn into a huge unsigned offset
  // here.
  const std::size_t left = std::size_t(area.left);
  const std::size_t width = std::size_t(area.right - area.left);
  for (std::int64_t y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* in = &surface.data()[std::size_t(y) * surface.width];
    if (session.nativeFormat && image->bits_per_pixel == 32) {
      std::memcpy(
          image->data + std::size_t(y) * image->bytes_per_line + left * 4,
          in + left, width * 4);
    } else {
      for (std::size_t x = left; x < left + width; ++x)
        XPutPixel(image, int(x), int(y), ServerPixel(in[x]));
    }
  }
}

// A shared-memory image with its segment; null when the server refuses.
XImage* CreateSharedImage(int width, int height, XShmSegmentInfo* info) {
  Display* display = Connection();
  XImage* image = XShmCreateImage(display, session.visual, session.depth,
                                  ZPixmap, nullptr, info, width, height);
  if (!image) return nullptr;
  // Sized by the image's own row length, which may include padding, rather than by width times
  // pixel size. The mode lets only this user attach the segment.
  info->shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height,
                       IPC_CREAT | 0600);
  if (info->shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  info->shmaddr = image->data =
      static_cast<char*>(shmat(info->shmid, nullptr, 0));
  info->readOnly = False;
  if (info->shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(info->shmid, IPC_RMID, nullptr);
    // The pointer is cleared so that XDestroyImage is not left holding the failed mapping's
    // address; the same is done below after each shmdt.
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  // A remote server (or one that forbids it) answers the attach with an
  // error; wait for the answer before trusting the segment.
  unsigned long errorsBefore = errorCount;
  Status attached = XShmAttach(display, info);
  XSync(display, False);
  // Marked for removal now, so it goes when both sides detach or exit.
  shmctl(info->shmid, IPC_RMID, nullptr);
  // A zero status means the request was not sent, while a changed count means the server refused
  // it. As the segment is already marked for removal, the shmdt here drops the last attachment and
  // the kernel frees it.
  if (!attached || errorCount != errorsBefore) {
    shmdt(info->shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

void DestroySharedImage(XImage* image, XShmSegmentInfo* info) {
  // Uses the connection only if it is still open, so that destroying a Presenter after
  // CloseConnection does not open a new one. The XSync makes the server finish with the segment
  // before it is unmapped here.
  Display* display = ConnectionIfOpen();
  if (display) {
    XShmDetach(display, info);
    XSync(display, False);
  }
  shmdt(info->shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
}

// Having the extension is not enough, because a server on another machine can offer it and still
// be unable to attach our segment. So a 1 x 1 image is really created and destroyed again.
bool ProbeSharedMemory() {
  Display* display = Connection();
  if (!XShmQueryExtension(display)) return false;
  XShmSegmentInfo info;
  XImage* image = CreateSharedImage(1, 1, &info);
  if (!image) return false;
  DestroySharedImage(image, &info);
  return true;
}

int ReadPixelsPerInch(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (!resources) return 96;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  int result = 96;
  char* type = nullptr;
  XrmValue value;
  if (database &&
      XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
      value.addr) {
    // atof gives 0 for text that is no number, which falls outside the range and leaves 96.
    // Fractions are rounded: 120.4 becomes 120.
    double dpi = std::atof(value.addr);
    if (dpi >= 24 && dpi <= 960) result = int(std::lround(dpi));
  }
  if (database) XrmDestroyDatabase(database);
  return result;
}

}  // namespace

Display* Connection() {
  if (!session.display) Open();
  return session.display;
}

Display* ConnectionIfOpen() { return session.display; }

void CloseConnection() {
  if (!session.display) return;
  XCloseDisplay(session.display);
  session.display = nullptr;
}

int ScreenNumber() {
  Connection();
  return session.screen;
}

Window RootId() {
  Connection();
  return session.root;
}

int ScreenWidth() {
  Connection();
  return session.width;
}

int ScreenHeight() {
  Connection();
  return session.height;
}

int PixelsPerInch() {
  // 0 can mean "not read yet" because ReadPixelsPerInch returns 96 or a value from 24 to 960.
  if (session.pixelsPerInch == 0)
    session.pixelsPerInch = ReadPixelsPerInch(Connection());
  return session.pixelsPerInch;
}

int TwipsToPixels(int twips, int pixelsPerInch) {
  return platform::TwipsToPixels(twips, pixelsPerInch);
}

int TwipsToPixels(int twips) { return TwipsToPixels(twips, PixelsPerInch()); }

bool SharedMemoryInUse() {
  if (!session.sharedAllowed) return false;
  // The probe costs round trips to the server, so its answer is kept. Disallowing shared memory
  // and allowing it again reuses that answer.
  if (session.sharedMemory < 0)
    session.sharedMemory = ProbeSharedMemory() ? 1 : 0;
  return session.sharedMemory == 1;
}

void AllowSharedMemory(bool allow) { session.sharedAllowed = allow; }

unsigned long ErrorCount() { return errorCount; }

void ReadRootWindow(soft::Surface& into) {
  // Plain XGetImage: read once per run into fresh memory, a shared segment
  // is no faster (its new pages fault in on the server's side instead).
  const int width = ScreenWidth(), height = ScreenHeight();
  // ReadDrawable takes the size to read from the surface, so the surface must have the screen's
  // size first.
  if (into.width != width || into.height != height)
    into = soft::Surface(width, height);
  ReadDrawable(session.root, 0, 0, into);
}

bool ReadDrawable(Drawable drawable, int x, int y, soft::Surface& into) {
  Display* display = Connection();
  if (into.width <= 0 || into.height <= 0) return false;
  // A refused request gives null here instead of ending the program, because CountError is
  // installed.
  XImage* image = XGetImage(display, drawable, x, y, unsigned(into.width),
                            unsigned(into.height), AllPlanes, ZPixmap);
  if (!image) return false;  // the surface stays as it was
  ImageToSurface(image, into);
  XDestroyImage(image);
  return true;
}

Presenter::~Presenter() { Reset(); }

void Presenter::Reset() {
  if (sharedImage_) {
    auto* info = static_cast<XShmSegmentInfo*>(sharedInfo_);
    DestroySharedImage(sharedImage_, info);
    delete info;
    sharedImage_ = nullptr;
    sharedInfo_ = nullptr;
    // A lent surface points into the segment just unmapped, so it is replaced by an empty one. A
    // surface with its own memory keeps its pixels.
    if (surfaceLent_) {
      surface_ = soft::Surface();
      surfaceLent_ = false;
    }
  }
  // No put can still be outstanding: DestroySharedImage has synchronised with the server, or there
  // was no shared image.
  putPending_ = false;
}

// Reuses the image and surface while size and settings stay the same, so repeated calls with one
// size return the same pixels.
soft::Surface& Presenter::SurfaceFor(int width, int height) {
  Display* display = Connection();
  // When the surface is the segment itself, the caller draws straight into memory the server may
  // still be reading, so the last put has to finish first.
  if (putPending_) {
    XSync(display, False);
    putPending_ = false;
  }
  if (sharedImage_ && (!SharedMemoryInUse() || sharedImage_->width != width ||
                       sharedImage_->height != height))
    Reset();
  // A refusal is remembered in sharedFailed_, so that a failed creation is not tried again with
  // each frame.
  if (!sharedImage_ && !sharedFailed_ && SharedMemoryInUse() && width > 0 &&
      height > 0) {
    sharedFailed_ = !CreateSharedImage(width, height);
    wholeNext_ = true;  // a new image holds nothing yet
  }
  // A surface finds row y at y * width pixels, so the image can be lent only if its rows have no
  // padding: 100 pixels must take exactly 400 bytes.
  const bool lend = sharedImage_ && session.nativeFormat &&
                    sharedImage_->bits_per_pixel == 32 &&
                    sharedImage_->bytes_per_line == width * 4;
  if (lend) {
    auto* memory = reinterpret_cast<std::uint32_t*>(sharedImage_->data);
    // Keeps the surface while it already covers this segment. Reset clears surfaceLent_, so a new
    // segment mapped at the old address is still noticed and reported through replaced_.
    if (!surfaceLent_ || surface_.data() != memory) {
      surface_ = soft::Surface::Over(memory, width, height);
      surfaceLent_ = true;
      replaced_ = true;
    }
  } else if (surfaceLent_ || surface_.width != width ||
             surface_.height != height) {
    surface_ = soft::Surface(width, height);
    surfaceLent_ = false;
    replaced_ = true;
  }
  return surface_;
}

bool Presenter::CreateSharedImage(int width, int height) {
  // Allocated on the heap because the info must live as long as the image, whose puts and detach
  // need it. Reset deletes it.
  auto* info = new XShmSegmentInfo();
  XImage* image = linux_x11::CreateSharedImage(width, height, info);
  if (!image) {
    delete info;
    return false;
  }
  sharedImage_ = image;
  sharedInfo_ = info;
  return true;
}

// Invalidate makes the next present whole, so the empty box passed on is not looked at.
void Presenter::Present(Window window, GC gc, const soft::Surface& surface) {
  Invalidate();
  Present(window, gc, surface, soft::Box{});
}

// Picks the area to send, then one of three ways: the shared segment, the surface's own memory as
// an image, or a converted temporary copy.
void Presenter::Present(Window window, GC gc, const soft::Surface& surface,
                        const soft::Box& changed) {
  Display* display = Connection();
  const int width = surface.width, height = surface.height;
  if (width <= 0 || height <= 0) return;
  if (sharedImage_ &&
      (sharedImage_->width != width || sharedImage_->height != height))
    Reset();
  if (!sharedImage_ && !sharedFailed_ && SharedMemoryInUse()) {
    sharedFailed_ = !CreateSharedImage(width, height);
    wholeNext_ = true;  // a new image holds nothing yet
  }
  // A window of another size cannot be relied on to hold the earlier pixels, so the changed box is
  // ignored and everything is sent.
  if (width != width_ || height != height_) wholeNext_ = true;
  width_ = width;
  height_ = height;
  const soft::Box whole{0, 0, width, height};
  soft::Box area = whole;
  if (!wholeNext_) {
    // Clips the box to the surface, as SurfaceToImage and the unsigned sizes below require. On a
    // 640 x 480 surface, left -10, top 20, right 700, bottom 60 becomes 0, 20, 640, 60.
    area = soft::Box{std::max<std::int64_t>(changed.left, 0),
                     std::max<std::int64_t>(changed.top, 0),
                     std::min<std::int64_t>(changed.right, width),
                     std::min<std::int64_t>(changed.bottom, height)};
    if (area.Empty()) return;  // the window shows the surface already
  }
  wholeNext_ = false;
  const int x = int(area.left), y = int(area.top);
  const unsigned areaWidth = unsigned(area.right - area.left);
  const unsigned areaHeight = unsigned(area.bottom - area.top);

  if (sharedImage_) {
    // The server reads the segment when it handles the put; the previous
    // put must be done before the segment is overwritten. Waiting here
    // rather than right after the put lets the server copy while the next
    // frame is drawn.
    if (putPending_) XSync(display, False);
    // Copying is skipped only when the caller passes the very surface that lies over the segment;
    // a different surface must still be brought into it.
    if (!surfaceLent_ || &surface != &surface_)
      SurfaceToImage(surface, sharedImage_, area);
    XShmPutImage(display, window, gc, sharedImage_, x, y, x, y, areaWidth,
                 areaHeight, False);
    putPending_ = true;
    XFlush(display);
    return;
  }

  if (session.nativeFormat) {
    // The surface's own memory is the image: Xlib writes it straight into
    // the connection.
    XImage* image = XCreateImage(
        display, session.visual, unsigned(session.depth), ZPixmap, 0,
        reinterpret_cast<char*>(const_cast<std::uint32_t*>(surface.data())),
        unsigned(width), unsigned(height), 32, width * 4);
    // Xlib fills in bits_per_pixel from the server's format for this depth, so it is checked
    // before the surface's memory is sent as it stands.
    if (image && image->bits_per_pixel == 32) {
      XPutImage(display, window, gc, image, x, y, x, y, areaWidth, areaHeight);
      // XDestroyImage would free the pixels, which belong to the surface, so they are taken away
      // from the image first.
      image->data = nullptr;
      XDestroyImage(image);
      XFlush(display);
      return;
    }
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
  }
  XImage* image =
      XCreateImage(display, session.visual, unsigned(session.depth), ZPixmap, 0,
                   nullptr, unsigned(width), unsigned(height), 32, 0);
  if (!image) return;
  // Must come from malloc, as XDestroyImage releases it with free. The row length was worked out
  // by Xlib, since 0 was passed for it above.
  image->data = static_cast<char*>(
      std::malloc(std::size_t(image->bytes_per_line) * height));
  if (!image->data) {
    XDestroyImage(image);
    return;
  }
  // Only the area is converted; the rest of the buffer stays uninitialised, which does no harm
  // because the put below sends the same area and nothing else.
  SurfaceToImage(surface, image, area);
  XPutImage(display, window, gc, image, x, y, x, y, areaWidth, areaHeight);
  XDestroyImage(image);  // frees the pixels too
  XFlush(display);
}

}  // namespace linux_x11
