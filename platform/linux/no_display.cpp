// Without a display every mode that shows a window ends at once, telling
// the user why on stderr, as X clients do: the saver never ends silently
// and never reports success when it could show nothing.
#include "platform/linux/no_display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace linux_x11 {

void EndWithoutDisplay(const char* unshown) {
  const char* name = std::getenv("DISPLAY");
  if (name != nullptr && *name != '\0') {
    std::fprintf(stderr, "gyrosav: cannot open display \"%s\"", name);
  } else {
    std::fprintf(stderr, "gyrosav: cannot open display: DISPLAY is not set");
  }
  if (unshown != nullptr)
    std::fprintf(stderr, "; message not shown: %s", unshown);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace linux_x11
