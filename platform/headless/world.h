// The headless platform's shared state, private to platform/headless.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

// What a window handle points to here; the name is what NameOf prints.
struct platform::Window {
  std::string name;
};

namespace headless {

// Reset assigns a default-constructed World, so the initializers here are the state a test starts
// from after it.
struct World {
  soft::Surface screen{640, 480, 0};
  soft::Surface windowPixels;
  soft::DeviceTracking windowTracking;  // drawn on only through GetDC
  std::function<void(const soft::Surface&)> presentObserver;
  std::string argumentText;
  bool previousInstance = false;
  std::deque<double> randomNumbers;
  // A multimap, so several inputs can share one pump number; they keep the order in which they
  // were scheduled.
  std::multimap<int, Input> scheduledInput;
  int pumpCount = 0;
  std::vector<std::string> calls;
  bool recording = true;
  int cursorCount = 0;
  std::vector<ShownMessage> messages;
  // No value and an empty text are different states.
  std::optional<std::string> settingsFile;
  std::string failingKey;
  std::deque<DialogEvent> dialogEvents;
  std::map<int, std::string> captions;
  std::map<int, int> sliderValues;

  platform::Window desktop{"desktop"};
  platform::Window screenWindow{"frmScreen"};
  platform::Window imeWindow{"ImeForm"};
  platform::Window setupDialog{"frmSetup"};
  bool screenLoaded = false;
  platform::ScreenWindowHandlers screenHandlers{};
  platform::DialogHandlers dialogHandlers{};

  // Keyed by untyped address, so contexts, bitmaps and the stock brush share one map. An entry
  // outlives its object until Named overwrites it or Reset clears the map.
  std::map<const void*, std::string> names;
  int dcCount = 0;
  int bitmapCount = 0;
};

World& world();
void Record(const std::string& call);

// Names for the record.
std::string NameOf(platform::Hdc dc);
std::string NameOf(platform::Hgdiobj object);
std::string NameOf(platform::Hwnd window);
platform::Hdc Named(platform::Hdc dc);
platform::Hgdiobj Named(platform::Hbitmap bitmap);

}  // namespace headless
