// A second X client for the Linux platform's tests: it plays the desktop
// and the user (root picture, XTest input) and reads from outside what the
// program shows (screen pixels, cursor image, window properties).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/soft/soft_gdi.h"

namespace x11_test {

class Client {
 public:
  Client();
  ~Client();
  Display* display() const { return display_; }
  ::Window root() const;
  int width() const;
  int height() const;

  // Sets the root window's background to a picture and shows it.
  void PaintRoot(const std::function<std::uint32_t(int x, int y)>& pixel);
  // The screen as it shows now, after the program's requests are done.
  soft::Surface ReadScreen();
  // True when every pixel of the current cursor is transparent.
  bool CursorInvisible();
  std::string Property(::Window window, const char* name);
  // The top-level windows, bottom to top.
  std::vector<::Window> Stack();

  void MovePointer(int x, int y);
  void Button(unsigned button);  // press and release
  void Key(unsigned long keysym, bool press);
  void Sync();

 private:
  Display* display_;
};

// Waits until the program's connection has sent and the server handled
// everything it asked for.
void SyncProgram();

// What a window of this TrueColor visual and depth shows for one of our
// 0x00RRGGBB pixels: each channel at its nearest level, the bits that no
// channel uses (a depth-32 visual's alpha) set.
unsigned long ExpectedPixel(const Visual& visual, int depth, std::uint32_t rgb);

// An Xvfb of the test's own, started with one screen ("320x200x16") and
// any further arguments; DISPLAY names it from then on. Stopped when it
// goes out of scope, unless Kill ended it first.
class PrivateServer {
 public:
  explicit PrivateServer(const std::string& screen,
                         const std::vector<std::string>& arguments = {});
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  // Ends the server at once, as a crash would.
  void Kill();

 private:
  int pid_ = 0;
};

}  // namespace x11_test
