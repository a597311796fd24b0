// Prints the argument text of its own command line, for process_test.
#include <cstdio>

#include "platform/platform.h"

int main() {
  std::fputs(platform::ArgumentText().c_str(), stdout);
  std::fflush(stdout);
  platform::EndProcess();
}
