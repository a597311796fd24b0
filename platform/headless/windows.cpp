// The windows of the headless platform: frmScreen, ImeForm and frmSetup
// exist only as names in the record; input arrives at the pumps a test
// chose, and the dialog plays the user's actions a test scheduled.
#include <cstdio>

#include "platform/headless/world.h"
#include "platform/portable/profile_text.h"
#include "resources/setup_layout.h"

namespace platform {

using headless::NameOf;
using headless::Record;
using headless::world;

namespace {
std::string N(int value) { return std::to_string(value); }
// Pads to two digits, so 1 gives "0x01"; a larger value takes as many digits as it needs.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}
}  // namespace

Hwnd GetDesktopWindow() {
  Record("GetDesktopWindow");
  return &world().desktop;
}

bool GetClientRect(Hwnd window, Rect* rect) {
  Record("GetClientRect(" + NameOf(window) + ")");
  // The desktop is the only window with a size here; for others `rect` is left untouched and the
  // call fails.
  if (window != &world().desktop) return false;
  *rect = {0, 0, world().screen.width, world().screen.height};
  return true;
}

int ShowCursor(bool show) {
  // A count, not a switch, as on Windows: from 0, one call with false gives -1, and a second gives
  // -2, which takes two calls with true to undo. The count is changed first, so the record shows
  // the new value.
  world().cursorCount += show ? 1 : -1;
  Record(std::string("ShowCursor(") + (show ? "true" : "false") +
         ")=" + N(world().cursorCount));
  return world().cursorCount;
}

// Moves nothing and reports success; a test sees the placement only in the record.
bool SetWindowPos(Hwnd window, std::intptr_t insertAfter, int x, int y,
                  int width, int height, unsigned flags) {
  Record("SetWindowPos(" + NameOf(window) + "," +
         (insertAfter == kHwndTopmost ? "HWND_TOPMOST" : N(int(insertAfter))) +
         "," + N(x) + "," + N(y) + "," + N(width) + "," + N(height) + "," +
         Hex(flags) + ")");
  return true;
}

// Delivers the input scheduled for exactly this pump. The count goes up first, so the first call
// is pump 1, and input scheduled for a number already passed is not delivered.
void PumpMessages() {
  headless::World& w = world();
  const int pump = ++w.pumpCount;
  auto [first, last] = w.scheduledInput.equal_range(pump);
  // The input is copied out and erased before a handler runs. A handler may then schedule more, or
  // end the process by an exception, without disturbing this loop or having the same input
  // delivered twice.
  std::vector<headless::Input> due;
  for (auto it = first; it != last; ++it) due.push_back(it->second);
  w.scheduledInput.erase(first, last);
  // This comes after the erase, so input that falls due while no screen window is loaded is
  // dropped, not kept for later.
  if (!w.screenLoaded) return;
  for (const headless::Input& input : due) {
    switch (input.kind) {
      case headless::InputKind::KeyDown:
        w.screenHandlers.keyDown(input.code, 0);
        break;
      case headless::InputKind::MouseDown:
        w.screenHandlers.mouseDown(input.code, 0, input.x, input.y);
        break;
      case headless::InputKind::MouseMove:
        w.screenHandlers.mouseMove(0, 0, input.x, input.y);
        break;
    }
  }
}

// The handlers, a black surface of the screen's size and fresh tracking are all in place before
// load() runs, so a load handler can already pump or draw. The caller gets the window handle only
// after load() has returned.
Hwnd LoadScreenWindow(const ScreenWindowHandlers& handlers) {
  Record("LoadScreenWindow");
  headless::World& w = world();
  w.screenHandlers = handlers;
  w.screenLoaded = true;
  w.windowPixels = soft::Surface(w.screen.width, w.screen.height, 0);
  w.windowTracking = soft::DeviceTracking{};
  handlers.load();
  return &w.screenWindow;
}

void ShowScreenWindow(Hwnd window) {
  Record("ShowScreenWindow(" + NameOf(window) + ")");
}

Hwnd LoadImeWindow() {
  Record("LoadImeWindow");
  return &world().imeWindow;
}

void ShowImeWindow(Hwnd window) {
  Record("ShowImeWindow(" + NameOf(window) + ")");
}

void SetWindowTopTwips(Hwnd window, int twips) {
  Record("SetWindowTopTwips(" + NameOf(window) + "," + N(twips) + ")");
}

void SetWindowLeftTwips(Hwnd window, int twips) {
  Record("SetWindowLeftTwips(" + NameOf(window) + "," + N(twips) + ")");
}

// A control's number is its row in kSetupControls. Captions and slider positions are set from the
// table before load() runs, so whatever the load handler sets replaces the table's values and not
// the other way round.
Hwnd LoadSetupDialog(const DialogHandlers& handlers) {
  Record("LoadSetupDialog");
  world().dialogHandlers = handlers;
  // The controls as the table creates them.
  for (int i = 0; i < kSetupControlCount; ++i) {
    world().captions[i] = kSetupControls[i].caption;
    if (kSetupControls[i].kind == ControlKind::Slider) {
      world().sliderValues[i] = kSetupControls[i].initialValue;
    }
  }
  handlers.load();
  return &world().setupDialog;
}

void SetControlCaption(Hwnd, int control, const std::string& utf8) {
  Record("SetControlCaption(" + N(control) + "," + utf8 + ")");
  world().captions[control] = utf8;
}

// Stores the position without calling the change handler; only events played by ShowModal reach
// the handlers.
void SetSliderValue(Hwnd, int control, int value) {
  Record("SetSliderValue(" + N(control) + "," + N(value) + ")");
  world().sliderValues[control] = value;
}

// Plays the queue until it is empty, events added by a handler included. If a handler ends the
// process, the exception leaves from here and no CloseBox is recorded.
void ShowModal(Hwnd window) {
  Record("ShowModal(" + NameOf(window) + ")");
  headless::World& w = world();
  const DialogHandlers& h = w.dialogHandlers;
  while (!w.dialogEvents.empty()) {
    // Copied, since pop_front destroys the element. It is taken off before its handler runs, so an
    // exception does not leave it to be played again.
    const headless::DialogEvent event = w.dialogEvents.front();
    w.dialogEvents.pop_front();
    switch (event.action) {
      case headless::DialogAction::Change:
        // The slider moves before the handler hears of it, so a position the handler sets itself
        // through SetSliderValue is the one that stays.
        w.sliderValues[event.control] = event.value;
        h.change(event.control, event.value);
        break;
      case headless::DialogAction::Scroll:
        w.sliderValues[event.control] = event.value;
        h.scroll(event.control, event.value);
        break;
      case headless::DialogAction::LostFocus: h.lostFocus(event.control); break;
      case headless::DialogAction::KeyPress:
        h.keyPress(event.control, event.value);
        break;
      case headless::DialogAction::Click: h.click(event.control); break;
    }
  }
  Record("CloseBox(" + NameOf(window) + ")");
}

// ---- The settings file, kept in memory ------------------------------------

int GetPrivateProfileStringA(const char* section, const char* key,
                             const char* defaultText, char* buffer,
                             std::uint32_t size, const char* fileName) {
  // A missing file is read as an empty text. The file name goes only into the record: the one text
  // in memory answers for whatever name is passed.
  const int length =
      profile_text::Read(world().settingsFile.value_or(""), section, key,
                         defaultText, buffer, size);
  Record(std::string("GetPrivateProfileStringA(") + section + "," + key + "," +
         defaultText + "," + N(int(size)) + "," + fileName + ")=" + N(length));
  return length;
}

int WritePrivateProfileStringA(const char* section, const char* key,
                               const char* text, const char* fileName) {
  const bool fails = world().failingKey == key;
  Record(std::string("WritePrivateProfileStringA(") + section + "," + key +
         "," + text + "," + fileName + ")=" + (fails ? "0" : "1"));
  // A write made to fail is recorded with "=0" and leaves before the text is touched.
  if (fails) return 0;
  // The whole text is replaced by the edited one. With no file yet, the edit starts from an empty
  // text and the assignment brings the file into being.
  world().settingsFile = profile_text::Write(world().settingsFile.value_or(""),
                                             section, key, text);
  return 1;
}

}  // namespace platform
