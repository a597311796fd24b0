// The entry point runs StartUp and nothing else. A failed allocation, or
// any other exception that nothing catches (a vector too long for the
// address space, for one), is a fault the program does not test for: the
// fatal error, with nothing on the screen and nothing printed, never the
// runtime's abort and its message.
#include <exception>

#include "app/startup.h"
#include "platform/platform.h"

int main() {
  // Exceptions thrown inside a system callback (a window procedure, an X
  // or GTK handler) cannot unwind to the catch below and end here.
  std::set_terminate([] { platform::FatalError(); });
  try {
    StartUp();
  } catch (...) {
    platform::FatalError();
  }
  return 0;
}
