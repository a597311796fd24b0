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

}  // namespace x11_test
