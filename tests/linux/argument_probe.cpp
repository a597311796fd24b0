// Prints the argument text of its own command line, for process_test.
#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::KeepCommandLine(argc, argv);
  std::fputs(platform::ArgumentText().c_str(), stdout);
  std::fflush(stdout);
  platform::EndProcess();
}
