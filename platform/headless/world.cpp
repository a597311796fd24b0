/*
 * Keeps the state of a simulated platform in one World object and lets a test script it, run code
 * against it and inspect the result. Setters store what the program will be told, the platform
 * functions answer from that store and log their calls through Record, and getters expose what
 * happened. Ending the process is an exception, so Run has to surround code that may end it. Reset
 * comes before the scripting, since it discards earlier settings along with the results.
 */
#include "platform/headless/world.h"

#include <stdexcept>

namespace headless {

World& world() {
  static World instance;
  return instance;
}

void Record(const std::string& call) {
  if (world().recording) world().calls.push_back(call);
}

std::string NameOf(platform::Hdc dc) {
  if (dc == nullptr) return "null";
  // find rather than operator[], so that asking for a name never adds an entry to the map.
  auto found = world().names.find(dc);
  return found == world().names.end() ? "dc?" : found->second;
}

std::string NameOf(platform::Hgdiobj object) {
  if (object == nullptr) return "null";
  auto found = world().names.find(object);
  return found == world().names.end() ? "obj?" : found->second;
}

std::string NameOf(platform::Hwnd window) {
  return window == nullptr ? "null" : window->name;
}

// Numbers a handle and passes it through, so the call can wrap the expression that creates it. The
// first is "dc1", the next "dc2"; null uses up no number, and naming the same handle again
// replaces its old name.
platform::Hdc Named(platform::Hdc dc) {
  if (dc != nullptr)
    world().names[dc] = "dc" + std::to_string(++world().dcCount);
  return dc;
}

platform::Hgdiobj Named(platform::Hbitmap bitmap) {
  if (bitmap != nullptr) {
    world().names[bitmap] = "bmp" + std::to_string(++world().bitmapCount);
  }
  return bitmap;
}

// Gives 0 after EndProcess, 1 after FatalError and no value when body returns normally. Other
// exceptions, such as the logic_error from Rnd, pass through to the caller.
std::optional<int> Run(void (*body)()) {
  try {
    body();
  } catch (const ProcessEnded& ended) {
    return ended.exitCode;
  }
  return std::nullopt;
}

void Reset() {
  World& w = world();
  // Assigned in place, so references from world() and the addresses of its windows stay valid. The
  // counters restart too: the next named context is "dc1" again.
  w = World{};
  // The assignment emptied the name map, so the stock brush has to be named anew.
  w.names[soft::GetStockObject(platform::kBlackBrush)] = "BLACK_BRUSH";
}

void SetScreen(const soft::Surface& picture) { world().screen = picture; }
void SetArgumentText(const std::string& text) { world().argumentText = text; }
void SetPreviousInstance(bool running) { world().previousInstance = running; }
void SetRandomNumbers(const std::vector<double>& numbers) {
  world().randomNumbers.assign(numbers.begin(), numbers.end());
}
void ScheduleInput(int pump, const Input& input) {
  world().scheduledInput.emplace(pump, input);
}
int PumpCount() { return world().pumpCount; }
const std::vector<std::string>& Calls() { return world().calls; }
void SetRecording(bool on) { world().recording = on; }
int CursorCount() { return world().cursorCount; }
const soft::Surface& ScreenWindowPixels() { return world().windowPixels; }
void SetPresentObserver(std::function<void(const soft::Surface&)> observer) {
  world().presentObserver = std::move(observer);
}
const std::vector<ShownMessage>& Messages() { return world().messages; }
void SetSettingsFile(const std::optional<std::string>& text) {
  world().settingsFile = text;
}
const std::optional<std::string>& SettingsFile() {
  return world().settingsFile;
}
void FailWritesOf(const std::string& key) { world().failingKey = key; }
void ScheduleDialogEvents(const std::vector<DialogEvent>& events) {
  world().dialogEvents.assign(events.begin(), events.end());
}
// A control without a caption yields an empty string, and operator[] leaves an entry for it
// behind.
std::string ShownCaption(int control) { return world().captions[control]; }
int ShownSliderValue(int control) { return world().sliderValues[control]; }

}  // namespace headless

namespace platform {

using headless::Record;
using headless::world;

bool PreviousInstance() {
  Record("PreviousInstance");
  return world().previousInstance;
}

// The argument text of a test comes from SetArgumentText.
void KeepCommandLine(int, char**) {}

std::string ArgumentText() {
  Record("ArgumentText");
  return world().argumentText;
}

void EndProcess() {
  Record("EndProcess");
  throw headless::ProcessEnded{0};
}

void FatalError() {
  Record("FatalError");
  throw headless::ProcessEnded{1};
}

void Randomize() { Record("Randomize"); }

double Rnd() {
  auto& numbers = world().randomNumbers;
  if (numbers.empty())
    throw std::logic_error("the test scripted too few random numbers");
  const double r = numbers.front();
  numbers.pop_front();
  return r;
}

void ShowStopMessage(MessageId message, const char* title) {
  Record("ShowStopMessage(" + std::to_string(int(message)) + "," + title + ")");
  // Kept even while recording is off, unlike the line in Calls.
  world().messages.push_back({message, title});
}

}  // namespace platform
