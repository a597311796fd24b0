// The table of display backends and the choice among them (see
// display_backend.h).
#include "platform/linux/display_backend.h"

#include <cstdlib>
#include <string>

#include "platform/linux/module_host.h"
#include "platform/linux/wayland/backend.h"
#include "platform/linux/x11/backends.h"

namespace linux_display {
namespace {

struct Entry {
  const char* name;  // as GDK_BACKEND names it
  System system;
  // Whether the system answers here; the last entry is taken regardless,
  // and says itself why there is no display when there is none.
  bool (*answers)();
  std::unique_ptr<Backend> (*make)();
};

std::unique_ptr<Backend> MakeX11() {
  return linux_host::Hosted() ? linux_x11::MakeHostedWindow()
                              : linux_x11::MakeFullScreenWindow();
}

// In the order they are tried.
const Entry kBackends[] = {
    {"wayland", System::Wayland, linux_wayland::CompositorAnswers,
     linux_wayland::MakeBackend},
    {"x11", System::X11, [] { return true; }, MakeX11},
};

const Entry& Fallback() { return kBackends[std::size(kBackends) - 1]; }

const Entry* Find(const std::string& name) {
  for (const Entry& entry : kBackends)
    if (name == entry.name) return &entry;
  return nullptr;
}

const Entry& Choose() {
  // Module mode's hosts are X11 programs.
  if (linux_host::Hosted()) return *Find("x11");
  const char* forced = std::getenv("GDK_BACKEND");
  const std::string list = forced && *forced ? forced : "*";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    start = end + 1;
    if (name == "*") {
      for (const Entry& entry : kBackends)
        if (entry.answers()) return entry;
    } else if (const Entry* entry = Find(name); entry && entry->answers()) {
      return *entry;
    }
  }
  return Fallback();
}

const Entry& Chosen() {
  static const Entry& chosen = Choose();
  return chosen;
}

// Never destroyed, like the windows it holds: nothing runs on a live
// window at exit, and what it keeps (a GC, a shared image) stays reachable
// until the process is gone.
std::unique_ptr<Backend>& Made() {
  static auto* backend = new std::unique_ptr<Backend>();
  return *backend;
}

}  // namespace

System ChosenSystem() { return Chosen().system; }

Backend& CurrentBackend() {
  std::unique_ptr<Backend>& backend = Made();
  if (!backend) backend = Chosen().make();
  return *backend;
}

Backend* BackendIfMade() { return Made().get(); }

}  // namespace linux_display
