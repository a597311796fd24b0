// The picture of module mode (see module_picture.h). It is read once per
// run, when the saver takes its snapshot.
#include "platform/linux/module_picture.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/linux/image_helper.h"
#include "platform/linux/x11/session.h"

namespace linux_picture {
namespace {

// XScreenSaver's daemon (and its settings panel, for the preview) leaves a
// picture of the whole desktop, taken before it blanked the screen, as a
// pixmap named by this property of the window it gives its savers.
constexpr char kScreenshotProperty[] = "_SCREENSAVER_SCREENSHOT";

Pixmap ScreenshotOf(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Pixmap pixmap = None;
  if (XGetWindowProperty(display, window,
                         XInternAtom(display, kScreenshotProperty, False), 0, 1,
                         False, XA_PIXMAP, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_PIXMAP && format == 32 && count == 1)
    pixmap = Pixmap(reinterpret_cast<unsigned long*>(data)[0]);
  if (data) XFree(data);
  return pixmap;
}

// Where a window lies on the screen, and whether it is a top-level one
// (a monitor's saver window, not a preview inside a dialog).
bool TopLevelPlace(Display* display, Window window, int* x, int* y) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count))
    return false;
  if (children) XFree(children);
  Window child = 0;
  return parent == root &&
         XTranslateCoordinates(display, window, root, 0, 0, x, y, &child);
}

GdkPixbuf* PixbufOf(const soft::Surface& surface) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8,
                                     surface.width, surface.height);
  if (!pixbuf) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < surface.height; ++y) {
    guchar* out = pixels + std::size_t(y) * stride;
    for (int x = 0; x < surface.width; ++x, out += 3) {
      const std::uint32_t pixel = surface.at(x, y);
      out[0] = guchar(pixel >> 16);
      out[1] = guchar(pixel >> 8);
      out[2] = guchar(pixel);
    }
  }
  return pixbuf;
}

// A transparent picture lies on black, the saver's background.
void CopyPixbuf(const GdkPixbuf* pixbuf, soft::Surface& into) {
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int width = std::min(into.width, gdk_pixbuf_get_width(pixbuf));
  const int height = std::min(into.height, gdk_pixbuf_get_height(pixbuf));
  for (int y = 0; y < height; ++y) {
    const guchar* in = pixels + std::size_t(y) * stride;
    for (int x = 0; x < width; ++x, in += channels) {
      const unsigned a = alpha ? in[3] : 255;
      auto over = [a](guchar value) {
        return std::uint32_t((value * a + 127) / 255);
      };
      into.at(x, y) = over(in[0]) << 16 | over(in[1]) << 8 | over(in[2]);
    }
  }
}

// Scales to cover the whole surface, keeping the proportions, centred.
void CoverWith(const GdkPixbuf* source, soft::Surface& into) {
  const int width = gdk_pixbuf_get_width(source),
            height = gdk_pixbuf_get_height(source);
  if (width == into.width && height == into.height) {
    CopyPixbuf(source, into);
    return;
  }
  const double scale =
      std::max(double(into.width) / width, double(into.height) / height);
  GdkPixbuf* scaled =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(source), 8,
                     into.width, into.height);
  if (!scaled) {
    std::fputs("gyrosav: out of memory for the picture\n", stderr);
    return;
  }
  gdk_pixbuf_fill(scaled, 0);
  gdk_pixbuf_scale(source, scaled, 0, 0, into.width, into.height,
                   (into.width - width * scale) / 2,
                   (into.height - height * scale) / 2, scale, scale,
                   GDK_INTERP_BILINEAR);
  CopyPixbuf(scaled, into);
  g_object_unref(scaled);
}

// The same, from a picture already read into a surface.
bool CoverWithSurface(const soft::Surface& source, soft::Surface& into) {
  GdkPixbuf* pixbuf = PixbufOf(source);
  if (!pixbuf) return false;
  CoverWith(pixbuf, into);
  g_object_unref(pixbuf);
  return true;
}

bool WithinLimits(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

// True when `id` names a window: XGetWindowAttributes answers only for
// windows, XGetGeometry for pixmaps too.
bool IsWindow(Display* display, XID id) {
  const unsigned long errorsBefore = linux_x11::ErrorCount();
  XWindowAttributes attributes;
  const Status known = XGetWindowAttributes(display, id, &attributes);
  XSync(display, False);
  return known && linux_x11::ErrorCount() == errorsBefore;
}

bool ReadScreenshot(Window window, soft::Surface& into) {
  Display* display = linux_x11::Connection();
  const Pixmap pixmap = ScreenshotOf(display, window);
  if (!pixmap) return false;
  // Any client may set the property: a window named there would show that
  // window's contents (another program's, or the live screen).
  if (IsWindow(display, pixmap)) {
    std::fprintf(stderr,
                 "gyrosav: _SCREENSAVER_SCREENSHOT names a window, not a "
                 "picture; ignored\n");
    return false;
  }
  const unsigned long errorsBefore = linux_x11::ErrorCount();
  Window root = 0;
  int ignored = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  const Status known = XGetGeometry(display, pixmap, &root, &ignored, &ignored,
                                    &width, &height, &border, &depth);
  XSync(display, False);
  if (!known || linux_x11::ErrorCount() != errorsBefore ||
      int(depth) != DefaultDepth(display, linux_x11::ScreenNumber()) ||
      width == 0 || height == 0)
    return false;
  if (!WithinLimits(width, height)) {
    std::fprintf(stderr,
                 "gyrosav: the _SCREENSAVER_SCREENSHOT picture, %u x %u, is "
                 "larger than %d x %d or %lld pixels; ignored\n",
                 width, height, kMaxSide, kMaxSide, kMaxPixels);
    return false;
  }
  // One monitor's window of a larger desktop shows its own part of it.
  int x = 0, y = 0;
  if (TopLevelPlace(display, window, &x, &y) && x >= 0 && y >= 0 &&
      x + into.width <= int(width) && y + into.height <= int(height))
    return linux_x11::ReadDrawable(pixmap, x, y, into);
  soft::Surface whole{int(width), int(height)};
  return linux_x11::ReadDrawable(pixmap, 0, 0, whole) &&
         CoverWithSurface(whole, into);
}

void Refuse(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "gyrosav: the picture %s %s\n", path.c_str(),
               why.c_str());
}

struct Loading {
  int windowWidth, windowHeight;
  bool tooLarge = false;
  int declaredWidth = 0, declaredHeight = 0;
};

// Called by the loader once it knows the declared size, before it takes
// memory for the pixels: refuses a picture too large, and asks for one just
// large enough to cover the window (which JPEG decodes at that size).
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height,
                    gpointer data) {
  Loading& loading = *static_cast<Loading*>(data);
  loading.declaredWidth = width;
  loading.declaredHeight = height;
  if (!WithinLimits(width, height)) {
    loading.tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);  // stops the loader
    return;
  }
  const double scale = std::max(double(loading.windowWidth) / width,
                                double(loading.windowHeight) / height);
  if (scale < 1)
    gdk_pixbuf_loader_set_size(loader,
                               std::max(1, int(std::ceil(width * scale))),
                               std::max(1, int(std::ceil(height * scale))));
}

// Reads a picture file in pieces through a loader. Only a regular file is
// opened, without waiting (a FIFO or a device would block or never end).
GdkPixbuf* LoadImageFile(const std::string& path, int windowWidth,
                         int windowHeight) {
  const int file =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    Refuse(path, std::string("cannot be opened: ") + std::strerror(errno));
    return nullptr;
  }
  struct stat info;
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    Refuse(path, "is not a regular file");
    close(file);
    return nullptr;
  }
  if (info.st_size > kMaxFileBytes) {
    Refuse(path,
           "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MB");
    close(file);
    return nullptr;
  }
  Loading loading{windowWidth, windowHeight};
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared),
                   &loading);
  GError* error = nullptr;
  bool fed = true;
  std::vector<guchar> piece(1 << 16);
  for (;;) {
    const ssize_t count = read(file, piece.data(), piece.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    if (!gdk_pixbuf_loader_write(loader, piece.data(), gsize(count), &error) ||
        loading.tooLarge) {
      fed = false;
      break;
    }
  }
  close(file);
  // Closing a loader that failed reports the failure again.
  const bool closed = gdk_pixbuf_loader_close(loader, fed ? &error : nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (loading.tooLarge) {
    Refuse(path, "declares " + std::to_string(loading.declaredWidth) + " x " +
                     std::to_string(loading.declaredHeight) +
                     " pixels, more than " + std::to_string(kMaxSide) + " x " +
                     std::to_string(kMaxSide) + " or " +
                     std::to_string(kMaxPixels) + " pixels");
  } else if (!fed || !closed) {
    Refuse(path, std::string("cannot be read: ") +
                     (error ? error->message : "unknown format"));
  } else if ((pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))) {
    g_object_ref(pixbuf);
  } else {
    Refuse(path, "cannot be read: unknown format");
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
  return pixbuf;
}

bool ReadImageFile(const std::string& path, soft::Surface& into) {
  GdkPixbuf* pixbuf = LoadImageFile(path, into.width, into.height);
  if (!pixbuf) return false;
  CoverWith(pixbuf, into);
  g_object_unref(pixbuf);
  return true;
}

void ReadRoot(soft::Surface& into) {
  soft::Surface screen;
  linux_x11::ReadRootWindow(screen);
  if (screen.width == into.width && screen.height == into.height) {
    into = std::move(screen);
    return;
  }
  CoverWithSurface(screen, into);
}

// ---- The built-in picture ---------------------------------------------

struct Colour {
  double red, green, blue;  // 0 to 255
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
          a.blue + (b.blue - a.blue) * t};
}

std::uint32_t Pack(const Colour& colour) {
  auto channel = [](double value, long limit) {
    return std::uint32_t(std::clamp(std::lround(value), 0L, limit));
  };
  return channel(colour.red, 255) << 16 | channel(colour.green, 255) << 8 |
         channel(colour.blue, long(kBuiltInBlueLimit) - 1);
}

// A ridge line as the sum of a few slow waves, 0 (top) to 1 (bottom).
double Ridge(double x, double base, double height, double phase) {
  return base - height * (0.55 * std::sin(x * 5.1 + phase) +
                          0.3 * std::sin(x * 11.7 + phase * 2) +
                          0.15 * std::sin(x * 23.3 + phase * 3));
}

// A star's brightness at a cell of a fixed grid: most cells have none.
double Star(int cellX, int cellY) {
  std::uint32_t hash =
      std::uint32_t(cellX) * 73856093u ^ std::uint32_t(cellY) * 19349663u;
  hash ^= hash >> 13;
  hash *= 0x5bd1e995u;
  hash ^= hash >> 15;
  return (hash & 0xFF) < 10 ? 0.4 + (hash >> 8 & 0xFF) / 425.0 : 0.0;
}

}  // namespace

void DrawBuiltInPicture(soft::Surface& into) {
  const Colour night{20, 28, 70}, dusk{150, 80, 120}, glow{232, 160, 96};
  const Colour sun{236, 200, 120}, farHills{70, 58, 100}, nearHills{30, 34, 62};
  const Colour lake{18, 26, 48}, sheen{150, 96, 90};
  const int width = into.width, height = into.height;
  if (width <= 0 || height <= 0) return;
  const double horizon = 0.66;
  const double sunX = 0.7, sunY = 0.6, aspect = double(width) / height;
  const double sunRadius = 0.08;
  const int cell = std::max(3, std::min(width, height) / 90);
  for (int py = 0; py < height; ++py) {
    const double y = (py + 0.5) / height;
    for (int px = 0; px < width; ++px) {
      const double x = (px + 0.5) / width;
      const double dx = (x - sunX) * aspect, dy = y - sunY;
      const double sunDistance = std::sqrt(dx * dx + dy * dy);
      Colour colour;
      if (y < horizon) {
        colour = y < 0.4 ? Mix(night, dusk, y / 0.4)
                         : Mix(dusk, glow, (y - 0.4) / (horizon - 0.4));
        colour = Mix(colour, glow, 0.5 * std::exp(-sunDistance * 6));
        if (sunDistance < sunRadius)
          colour = Mix(sun, glow, sunDistance / sunRadius * 0.4);
        if (y < 0.45) {
          const double star = Star(px / cell, py / cell);
          if (star > 0 && px % cell == cell / 2 && py % cell == cell / 2)
            colour = Mix(colour, Colour{235, 225, 125}, star * (1 - y / 0.45));
        }
        if (y > Ridge(x, 0.6, 0.05, 0.8))
          colour = Mix(farHills, glow, (horizon - y) * 1.5);
        if (y > Ridge(x + 0.3, 0.65, 0.07, 2.1)) colour = nearHills;
      } else {
        // The lake mirrors the sky's glow, in ripples.
        const double depth = (y - horizon) / (1 - horizon);
        const double ripple =
            0.5 + 0.5 * std::sin(y * height * 0.35 + std::sin(x * 40) * 2);
        const double away = 1 - std::exp(-std::abs(x - sunX) * aspect * 5);
        colour = Mix(Mix(sheen, lake, depth * 1.2), lake, away);
        colour = Mix(colour, lake, ripple * 0.35);
      }
      into.at(px, py) = Pack(colour);
    }
  }
}

void ReadPicture(const linux_module::ModuleOptions& options,
                 unsigned long window, soft::Surface& into) {
  if (!options.image.empty() && ReadImageFile(options.image, into)) return;
  if (options.underDaemon) {
    // XScreenSaver's users choose what its savers may show; without its
    // helper they get the saver's own picture, never the desktop.
    const bool shown =
        linux_image_helper::XScreenSaverRuns(linux_x11::Connection())
            ? linux_image_helper::Read(window, into)
            : ReadScreenshot(window, into);
    if (!shown) DrawBuiltInPicture(into);
    return;
  }
  ReadRoot(into);
}

}  // namespace linux_picture
