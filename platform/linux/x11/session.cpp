// The X connection and the moving of whole pictures (see session.h).
#include "platform/linux/x11/session.h"

#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xpresent.h>
#include <poll.h>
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

struct Session {
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  int width = 0;
  int height = 0;
  PixelFormat format;     // of the screen's default visual and depth
  int sharedMemory = -1;  // -1 not probed yet, 0 no, 1 yes
  bool sharedAllowed = true;
  int sharedPixmaps = -1;
  int present = -1;
  int presentOpcode = 0;
  bool presentAllowed = true;
  int pixelsPerInch = 0;
};

Session session;
unsigned long errorCount = 0;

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
  _exit(1);
}

void Open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) EndWithoutDisplay();
  XSetErrorHandler(CountError);
  XSetIOErrorHandler(LoseConnection);
  // What an earlier connection found (a test's other server) goes; the
  // choices about MIT-SHM and Present stay.
  const bool sharedAllowed = session.sharedAllowed;
  const bool presentAllowed = session.presentAllowed;
  session = Session{};
  session.sharedAllowed = sharedAllowed;
  session.presentAllowed = presentAllowed;
  session.display = display;
  session.screen = DefaultScreen(display);
  session.root = RootWindow(display, session.screen);
  session.width = DisplayWidth(display, session.screen);
  session.height = DisplayHeight(display, session.screen);
  session.format = MakePixelFormat(DefaultVisual(display, session.screen),
                                   DefaultDepth(display, session.screen));
}

// A shared-memory image with its segment; null when the server refuses.
XImage* CreateSharedImage(const PixelFormat& format, int width, int height,
                          XShmSegmentInfo* info) {
  Display* display = Connection();
  XImage* image =
      XShmCreateImage(display, format.visual, unsigned(format.depth), ZPixmap,
                      nullptr, info, unsigned(width), unsigned(height));
  if (!image) return nullptr;
  const std::size_t bytes =
      std::size_t(image->bytes_per_line) * std::size_t(height);
  info->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info->shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  info->shmaddr = image->data =
      static_cast<char*>(shmat(info->shmid, nullptr, 0));
  info->readOnly = False;
  if (info->shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(info->shmid, IPC_RMID, nullptr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  // Every page given now (the segment is black either way): a 4K frame
  // drawn into parts not yet touched took 20 ms more, faulting page by
  // page.
  std::memset(info->shmaddr, 0, bytes);
  // A remote server (or one that forbids it) answers the attach with an
  // error; wait for the answer before trusting the segment.
  unsigned long errorsBefore = errorCount;
  Status attached = XShmAttach(display, info);
  XSync(display, False);
  // Marked for removal now, so it goes when both sides detach or exit.
  shmctl(info->shmid, IPC_RMID, nullptr);
  if (!attached || errorCount != errorsBefore) {
    shmdt(info->shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

void DestroySharedImage(XImage* image, XShmSegmentInfo* info) {
  Display* display = ConnectionIfOpen();
  if (display) {
    XShmDetach(display, info);
    XSync(display, False);
  }
  shmdt(info->shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
}

bool ProbeSharedMemory() {
  Display* display = Connection();
  if (!XShmQueryExtension(display)) return false;
  XShmSegmentInfo info;
  XImage* image = CreateSharedImage(session.format, 1, 1, &info);
  if (!image) return false;
  DestroySharedImage(image, &info);
  return true;
}

bool ProbeSharedPixmaps() {
  Display* display = Connection();
  int major = 0, minor = 0;
  Bool pixmaps = False;
  return XShmQueryVersion(display, &major, &minor, &pixmaps) && pixmaps &&
         XShmPixmapFormat(display) == ZPixmap;
}

// Present 1.0 with XFixes 2 for the regions of a present.
bool ProbePresent() {
  Display* display = Connection();
  int event = 0, error = 0;
  if (!XPresentQueryExtension(display, &session.presentOpcode, &event, &error))
    return false;
  int major = 0, minor = 0;
  if (!XPresentQueryVersion(display, &major, &minor) || major < 1) return false;
  if (!XFixesQueryExtension(display, &event, &error)) return false;
  major = 2;
  minor = 0;
  return XFixesQueryVersion(display, &major, &minor) && major >= 2;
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
  if (session.sharedMemory < 0)
    session.sharedMemory = ProbeSharedMemory() ? 1 : 0;
  return session.sharedMemory == 1;
}

void AllowSharedMemory(bool allow) { session.sharedAllowed = allow; }

bool SharedPixmapsInUse() {
  if (!SharedMemoryInUse()) return false;
  if (session.sharedPixmaps < 0)
    session.sharedPixmaps = ProbeSharedPixmaps() ? 1 : 0;
  return session.sharedPixmaps == 1;
}

bool PresentInUse() {
  if (!session.presentAllowed) return false;
  if (session.present < 0) session.present = ProbePresent() ? 1 : 0;
  return session.present == 1;
}

int PresentOpcode() { return PresentInUse() ? session.presentOpcode : -1; }

void AllowPresent(bool allow) { session.presentAllowed = allow; }

unsigned long ErrorCount() { return errorCount; }

void WaitForEvents(std::int64_t microseconds) {
  Display* display = Connection();
  if (XEventsQueued(display, QueuedAfterReading) == 0) {
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    const std::int64_t milliseconds =
        std::clamp<std::int64_t>((microseconds + 999) / 1000, 1, 50);
    poll(&descriptor, 1, int(milliseconds));
  }
  XEventsQueued(display, QueuedAfterReading);
}

void ReadRootWindow(soft::Surface& into) {
  // Plain XGetImage: read once per run into fresh memory, a shared segment
  // is no faster (its new pages fault in on the server's side instead).
  const int width = ScreenWidth(), height = ScreenHeight();
  if (into.width != width || into.height != height)
    into = soft::Surface(width, height);
  ReadDrawable(session.root, 0, 0, into);
}

bool ReadDrawable(Drawable drawable, int x, int y, soft::Surface& into) {
  Display* display = Connection();
  if (into.width <= 0 || into.height <= 0) return false;
  XImage* image = XGetImage(display, drawable, x, y, unsigned(into.width),
                            unsigned(into.height), AllPlanes, ZPixmap);
  if (!image) return false;  // the surface stays as it was
  ImageToSurface(session.format, image, into);
  XDestroyImage(image);
  return true;
}

Presenter::~Presenter() { Reset(); }

void Presenter::UseVisual(Visual* visual, int depth) {
  if (formatChosen_ && format_.visual == visual && format_.depth == depth)
    return;
  Reset();
  format_ = MakePixelFormat(visual, depth);
  formatChosen_ = true;
  sharedFailed_ = false;
  wholeNext_ = true;
}

const PixelFormat& Presenter::Format() {
  if (!formatChosen_) {
    Connection();
    format_ = session.format;
    formatChosen_ = true;
  }
  return format_;
}

void Presenter::Reset() {
  if (sharedPixmap_) {
    if (Display* display = ConnectionIfOpen())
      XFreePixmap(display, sharedPixmap_);
    sharedPixmap_ = 0;
  }
  if (sharedImage_) {
    auto* info = static_cast<XShmSegmentInfo*>(sharedInfo_);
    DestroySharedImage(sharedImage_, info);
    delete info;
    sharedImage_ = nullptr;
    sharedInfo_ = nullptr;
    if (surfaceLent_) {
      surface_ = soft::Surface();
      surfaceLent_ = false;
    }
  }
  putPending_ = false;
  imageCurrent_ = false;
}

soft::Surface& Presenter::SurfaceFor(int width, int height) {
  Display* display = Connection();
  if (putPending_) {
    XSync(display, False);
    putPending_ = false;
  }
  if (sharedImage_ && (!SharedMemoryInUse() || sharedImage_->width != width ||
                       sharedImage_->height != height))
    Reset();
  if (!sharedImage_ && !sharedFailed_ && SharedMemoryInUse() && width > 0 &&
      height > 0) {
    sharedFailed_ = !CreateSharedImage(width, height);
    wholeNext_ = true;  // a new image holds nothing yet
  }
  const bool lend = sharedImage_ &&
                    HoldsSurfacePixels(Format(), *sharedImage_) &&
                    sharedImage_->bytes_per_line == width * 4;
  if (lend) {
    auto* memory = reinterpret_cast<std::uint32_t*>(sharedImage_->data);
    if (!surfaceLent_ || surface_.data() != memory) {
      surface_ = soft::Surface::Over(memory, width, height);
      surfaceLent_ = true;
      replaced_ = true;
      imageCurrent_ = false;
    }
  } else if (surfaceLent_ || surface_.width != width ||
             surface_.height != height) {
    surface_ = soft::Surface(width, height);
    surfaceLent_ = false;
    replaced_ = true;
    imageCurrent_ = false;
  }
  return surface_;
}

bool Presenter::CreateSharedImage(int width, int height) {
  auto* info = new XShmSegmentInfo();
  XImage* image = linux_x11::CreateSharedImage(Format(), width, height, info);
  if (!image) {
    delete info;
    return false;
  }
  sharedImage_ = image;
  sharedInfo_ = info;
  return true;
}

void Presenter::Repair(const soft::Box& box) {
  repair_ = soft::Union(repair_, box);
}

soft::Box Presenter::Prepare(const soft::Box& changed) {
  const soft::Surface& surface = surface_;
  const PixelFormat& format = Format();
  const int width = surface.width, height = surface.height;
  if (width <= 0 || height <= 0) return {};
  if (sharedImage_ &&
      (sharedImage_->width != width || sharedImage_->height != height))
    Reset();
  if (!sharedImage_ && !sharedFailed_ && SharedMemoryInUse()) {
    sharedFailed_ = !CreateSharedImage(width, height);
    wholeNext_ = true;  // a new image holds nothing yet
  }
  if (width != width_ || height != height_) wholeNext_ = true;
  width_ = width;
  height_ = height;
  const soft::Box wanted = soft::Union(changed, repair_);
  repair_ = soft::Box{};
  const soft::Box whole{0, 0, width, height};
  const soft::Box clipped = soft::Intersect(wanted, whole);
  soft::Box area = whole;
  if (!wholeNext_) {
    area = clipped;
    if (area.Empty()) return {};  // the window shows the surface already
  }
  wholeNext_ = false;
  if (sharedImage_ && !surfaceLent_) {
    // The server reads the segment when it handles the put; the previous
    // put must be done before the segment is overwritten.
    if (putPending_) {
      XSync(Connection(), False);
      putPending_ = false;
    }
    // The image keeps the pixels it was given: once it holds the whole
    // surface, only what the frame changed needs converting again, even
    // where the whole window is sent.
    SurfaceToImage(format, surface, sharedImage_,
                   imageCurrent_ ? clipped : whole);
    imageCurrent_ = true;
  }
  return area;
}

void Presenter::Present(Drawable window, GC gc, const soft::Box& changed) {
  Put(window, gc, Prepare(changed));
}

Pixmap Presenter::SharedPixmap(Drawable drawable) {
  if (sharedPixmap_ || !sharedImage_ || !SharedPixmapsInUse())
    return sharedPixmap_;
  Display* display = Connection();
  const unsigned long errorsBefore = ErrorCount();
  sharedPixmap_ = XShmCreatePixmap(
      display, drawable, sharedImage_->data,
      static_cast<XShmSegmentInfo*>(sharedInfo_), unsigned(sharedImage_->width),
      unsigned(sharedImage_->height), unsigned(sharedImage_->depth));
  XSync(display, False);
  if (ErrorCount() != errorsBefore) sharedPixmap_ = 0;
  return sharedPixmap_;
}

void Presenter::Put(Drawable window, GC gc, const soft::Box& area) {
  if (area.Empty()) return;
  const soft::Surface& surface = surface_;
  Display* display = Connection();
  const PixelFormat& format = Format();
  const int width = surface.width, height = surface.height;
  const int x = int(area.left), y = int(area.top);
  const unsigned areaWidth = unsigned(area.right - area.left);
  const unsigned areaHeight = unsigned(area.bottom - area.top);

  if (sharedImage_) {
    // Waiting for the put to be read at the next frame rather than right
    // after it lets the server copy while the next frame is drawn.
    XShmPutImage(display, window, gc, sharedImage_, x, y, x, y, areaWidth,
                 areaHeight, False);
    putPending_ = true;
    XFlush(display);
    return;
  }

  {
    // Where the surface's memory is the image, Xlib writes it straight
    // into the connection.
    XImage* image = XCreateImage(
        display, format.visual, unsigned(format.depth), ZPixmap, 0,
        reinterpret_cast<char*>(const_cast<std::uint32_t*>(surface.data())),
        unsigned(width), unsigned(height), 32, width * 4);
    if (image && HoldsSurfacePixels(format, *image)) {
      XPutImage(display, window, gc, image, x, y, x, y, areaWidth, areaHeight);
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
      XCreateImage(display, format.visual, unsigned(format.depth), ZPixmap, 0,
                   nullptr, unsigned(width), unsigned(height), 32, 0);
  if (!image) return;
  image->data = static_cast<char*>(
      std::malloc(std::size_t(image->bytes_per_line) * height));
  if (!image->data) {
    XDestroyImage(image);
    return;
  }
  SurfaceToImage(format, surface, image, area);
  XPutImage(display, window, gc, image, x, y, x, y, areaWidth, areaHeight);
  XDestroyImage(image);  // frees the pixels too
  XFlush(display);
}

}  // namespace linux_x11
