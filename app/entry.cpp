#include "app/entry.h"

#include <exception>

#include "platform/platform.h"

int RunEntry(void (*startUp)(), int argc, char** argv) {
  platform::KeepCommandLine(argc, argv);
  // An exception thrown inside a system callback (a window procedure, an
  // X or GTK handler) cannot unwind to the catch below and ends here.
  std::set_terminate([] { platform::FatalError(); });
  try {
    startUp();
  } catch (...) {
    platform::FatalError();
  }
  return 0;
}
