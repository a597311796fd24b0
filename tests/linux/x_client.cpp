// The tests' own X client (see x_client.h).
#include "tests/linux/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/linux/x11/session.h"

extern char** environ;

namespace x11_test {

// Connects to whatever server DISPLAY names at this moment, so a PrivateServer has to exist before
// the Client that should see it.
Client::Client() : display_(XOpenDisplay(nullptr)) {
  if (!display_) throw std::runtime_error("no X server for the test client");
  int major = 5, minor = 0;
  XFixesQueryVersion(display_, &major, &minor);
}

Client::~Client() { XCloseDisplay(display_); }

::Window Client::root() const { return DefaultRootWindow(display_); }
int Client::width() const {
  return DisplayWidth(display_, DefaultScreen(display_));
}
int Client::height() const {
  return DisplayHeight(display_, DefaultScreen(display_));
}

void Client::PaintRoot(const std::function<std::uint32_t(int, int)>& pixel) {
  const int w = width(), h = height();
  const int screen = DefaultScreen(display_);
  // Created without data, since Xlib works out bytes_per_line here and the buffer's size comes
  // from it: 320 pixels of 32 bits make 1280 bytes a line.
  XImage* image =
      XCreateImage(display_, DefaultVisual(display_, screen),
                   unsigned(DefaultDepth(display_, screen)), ZPixmap, 0,
                   nullptr, unsigned(w), unsigned(h), 32, 0);
  // From malloc, because XDestroyImage below frees the buffer along with the image.
  image->data =
      static_cast<char*>(malloc(std::size_t(image->bytes_per_line) * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) XPutPixel(image, x, y, pixel(x, y));
  Pixmap pixmap = XCreatePixmap(display_, root(), unsigned(w), unsigned(h),
                                unsigned(DefaultDepth(display_, screen)));
  GC gc = XCreateGC(display_, pixmap, 0, nullptr);
  XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
  // As a background rather than a drawing, the picture comes back when a window that covered the
  // root goes away. The clear after it paints it at once.
  XSetWindowBackgroundPixmap(display_, root(), pixmap);
  XClearWindow(display_, root());
  XFreeGC(display_, gc);
  XFreePixmap(display_, pixmap);
  XDestroyImage(image);
  XSync(display_, False);
}

// The two connections have no order between them, so the program's requests are finished first.
// Reading the root window takes in the windows on top of it.
soft::Surface Client::ReadScreen() {
  SyncProgram();
  const int w = width(), h = height();
  soft::Surface surface(w, h);
  XImage* image = XGetImage(display_, root(), 0, 0, unsigned(w), unsigned(h),
                            AllPlanes, ZPixmap);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      surface.at(x, y) = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return surface;
}

bool Client::CursorInvisible() {
  SyncProgram();
  XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
  if (!cursor) throw std::runtime_error("no cursor image");
  bool invisible = true;
  // Alpha is the top byte of each 32-bit ARGB pixel; one that is not zero makes the cursor
  // visible.
  for (int i = 0; i < cursor->width * cursor->height; ++i)
    if (cursor->pixels[i] & 0xFF000000UL) invisible = false;
  XFree(cursor);
  return invisible;
}

std::string Client::Property(::Window window, const char* name) {
  SyncProgram();
  Atom actualType;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  // Gives "" for a missing property or one not made of 8-bit items. The length counts 32-bit
  // units, so text beyond 4096 bytes is cut.
  if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False),
                         0, 1024, False, AnyPropertyType, &actualType, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (format == 8) text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

std::vector<::Window> Client::Stack() {
  SyncProgram();
  ::Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display_, root(), &rootReturn, &parent, &children, &count);
  std::vector<::Window> list(children, children + count);
  if (children) XFree(children);
  return list;
}

void Client::MovePointer(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XSync(display_, False);
}

void Client::Button(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void Client::Key(unsigned long keysym, bool press) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), press,
                    CurrentTime);
  XSync(display_, False);
}

void Client::Sync() { XSync(display_, False); }

// The program runs inside the test's process, so its connection is at hand. Events that arrive
// stay queued (False) for the program's own pump.
void SyncProgram() { XSync(linux_x11::Connection(), False); }

namespace {

// Mask 0xF800 gives shift 11 and top level 31: the value 200 becomes 200 * 31 / 255 = 24.3, so 24,
// placed as 0xC000.
unsigned long NearestLevel(std::uint32_t value, unsigned long mask) {
  // With a mask of zero the loop below would find no set bit to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // No 8-bit value lies half-way between two levels.
  return std::lround(value * double(mask >> shift) / 255.0) << shift;
}

}  // namespace

unsigned long ExpectedPixel(const Visual& visual, int depth,
                            std::uint32_t rgb) {
  // Depth 32 is kept apart because a shift by 32 overflows where unsigned long has 32 bits. Three
  // 8-bit channels at depth 32 leave 0xFF000000 to be set; 5-6-5 masks at depth 16 leave nothing.
  const unsigned long depthBits =
      depth >= 32 ? 0xFFFFFFFFul : (1ul << depth) - 1;
  return NearestLevel((rgb >> 16) & 0xFF, visual.red_mask) |
         NearestLevel((rgb >> 8) & 0xFF, visual.green_mask) |
         NearestLevel(rgb & 0xFF, visual.blue_mask) |
         (depthBits &
          ~(visual.red_mask | visual.green_mask | visual.blue_mask));
}

PrivateServer::PrivateServer(const std::string& screen,
                             const std::vector<std::string>& arguments) {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("no pipe for Xvfb");
  std::vector<std::string> words = {"Xvfb", "-displayfd", "3",   "-screen",
                                    "0",    screen,       "-ac", "-nolisten",
                                    "tcp",  "-noreset"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // "-displayfd 3" makes the server write its display number to descriptor 3, which becomes the
  // pipe's writing end here.
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Otherwise our own copy would hold the pipe open, and a server that dies early would be noticed
  // after the 20 s timeout instead of at once.
  close(ready[1]);
  if (spawned != 0) {
    close(ready[0]);
    throw std::runtime_error("Xvfb does not start");
  }
  pid_ = pid;
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  char c;
  // A timeout, a closed pipe or the newline ends the loop; "5\n" leads to DISPLAY=":5".
  while (poll(&wait, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ready[0]);
  if (number.empty()) {
    // The destructor does not run for a constructor that throws, so the child is ended and reaped
    // here.
    Kill();
    throw std::runtime_error("Xvfb tells no display number");
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateServer::~PrivateServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void PrivateServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Keeps the destructor from signalling a process number that may belong to another process by
  // then.
  pid_ = 0;
}

}  // namespace x11_test
