// The drawing operations of the headless platform: our software surfaces,
// with every call recorded. The display context reads the virtual screen;
// a window context draws onto what frmScreen shows.
#include <cstdio>

#include "platform/headless/world.h"

namespace platform {

using headless::NameOf;
using headless::Named;
using headless::Record;
using headless::world;

namespace {
// Joins the parts with commas. The comma depends on the text so far, not on the position: {"a",
// "", "b"} gives "a,,b", while empty parts at the front leave no trace.
std::string Args(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ',';
    text += part;
  }
  return text;
}
std::string N(int value) { return std::to_string(value); }
std::string Rop(std::uint32_t rop) {
  if (rop == kSrcCopy) return "SRCCOPY";
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(rop));
  return text;
}
}  // namespace

// The new context covers the virtual screen whatever the arguments say; they only go into the
// record. The three texts become std::string there, so none of them may be null.
Hdc CreateDCA(const char* driver, const char* device, const char* output,
              const DeviceModeA* mode) {
  // Stays true only for a mode that is given and whose bytes are all 0; the loop stops at the
  // first other byte. A null mode is recorded as "mode".
  bool zero = mode != nullptr;
  for (unsigned i = 0; zero && i < sizeof mode->bytes; ++i)
    zero = mode->bytes[i] == 0;
  Hdc dc = Named(soft::CreateDeviceDC(&world().screen));
  Record("CreateDCA(" + Args({driver, device, output, zero ? "zero" : "mode"}) +
         ")=" + NameOf(dc));
  return dc;
}

Hdc CreateCompatibleDC(Hdc dc) {
  Hdc created = Named(soft::CreateCompatibleDC(dc));
  Record("CreateCompatibleDC(" + NameOf(dc) + ")=" + NameOf(created));
  return created;
}

Hbitmap CreateCompatibleBitmap(Hdc dc, int width, int height) {
  Hbitmap bitmap = Named(soft::CreateCompatibleBitmap(dc, width, height));
  Record("CreateCompatibleBitmap(" + Args({NameOf(dc), N(width), N(height)}) +
         ")=" + NameOf(bitmap));
  return bitmap;
}

Hgdiobj SelectObject(Hdc dc, Hgdiobj object) {
  Hgdiobj previous = soft::SelectObject(dc, object);
  // The object displaced may be one the program did not create, such as a fresh context's own
  // bitmap, and so has no name yet. It is named here, before the record asks for its name; an
  // object already named keeps that name.
  if (previous != nullptr && world().names.count(previous) == 0) {
    world().names[previous] = "default";
  }
  Record("SelectObject(" + Args({NameOf(dc), NameOf(object)}) +
         ")=" + NameOf(previous));
  return previous;
}

bool DeleteObject(Hgdiobj object) {
  // Recorded before the deletion and without its result, so a failed call leaves the same entry as
  // a successful one.
  Record("DeleteObject(" + NameOf(object) + ")");
  return soft::DeleteObject(object);
}

bool DeleteDC(Hdc dc) {
  Record("DeleteDC(" + NameOf(dc) + ")");
  return soft::DeleteDC(dc);
}

bool StretchBlt(Hdc destination, int x, int y, int width, int height,
                Hdc source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, std::uint32_t rop) {
  // Tested before the text is built: with the record off, a benchmark does not pay for eleven
  // formatted parts on each blit.
  if (world().recording)
    Record("StretchBlt(" +
           Args({NameOf(destination), N(x), N(y), N(width), N(height),
                 NameOf(source), N(sourceX), N(sourceY), N(sourceWidth),
                 N(sourceHeight), Rop(rop)}) +
           ")");
  return soft::StretchBlt(destination, x, y, width, height, source, sourceX,
                          sourceY, sourceWidth, sourceHeight, rop);
}

bool BitBlt(Hdc destination, int x, int y, int width, int height, Hdc source,
            int sourceX, int sourceY, std::uint32_t rop) {
  if (world().recording)
    Record("BitBlt(" +
           Args({NameOf(destination), N(x), N(y), N(width), N(height),
                 NameOf(source), N(sourceX), N(sourceY), Rop(rop)}) +
           ")");
  return soft::BitBlt(destination, x, y, width, height, source, sourceX,
                      sourceY, rop);
}

Hgdiobj GetStockObject(int object) {
  Hgdiobj stock = soft::GetStockObject(object);
  Record("GetStockObject(" + N(object) + ")=" + NameOf(stock));
  return stock;
}

bool Rectangle(Hdc dc, int left, int top, int right, int bottom) {
  Record("Rectangle(" +
         Args({NameOf(dc), N(left), N(top), N(right), N(bottom)}) + ")");
  return soft::Rectangle(dc, left, top, right, bottom);
}

// Only frmScreen's window yields a context; for another window the result is null, and the call is
// still recorded. The pixels and the tracking live in the world, not in the context, so what is
// drawn outlasts ReleaseDC and the next GetDC draws on top of it.
Hdc GetDC(Hwnd window) {
  Hdc dc = nullptr;
  if (window == &world().screenWindow) {
    dc = Named(soft::CreateTrackedDeviceDC(&world().windowPixels,
                                           &world().windowTracking));
  }
  Record("GetDC(" + NameOf(window) + ")=" + NameOf(dc));
  return dc;
}

int ReleaseDC(Hwnd window, Hdc dc) {
  Record("ReleaseDC(" + NameOf(window) + "," + NameOf(dc) + ")");
  const bool released = soft::DeleteDC(dc);
  // Releasing the window's context is what counts as presenting a frame. The observer runs after
  // the context is gone, and not at all if the deletion failed or the window is another one.
  if (released && window == &world().screenWindow && world().presentObserver) {
    world().presentObserver(world().windowPixels);
  }
  return released ? 1 : 0;
}

}  // namespace platform
