// fault_probe FAULT: runs one fault the program does not test for through
// the program's entry (RunEntry) over the real platform, so that a test
// can see how the process ends: its exit code and what it printed.
//   allocation     new of more than the address space
//   strips         a strip array longer than a vector can be
//   unwindable     an exception that cannot unwind to the entry (thrown
//                  where no exception may pass, as inside a callback of
//                  the system)
//   none           no fault: the entry returns
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "app/entry.h"
#include "saver/strip_point.h"

namespace {

const char* fault = "";
volatile std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
char* volatile kept = nullptr;

void Throw() { throw std::bad_alloc(); }
void (*volatile thrower)() = Throw;

void NoExceptionMayPass() noexcept { thrower(); }

void Body() {
  if (std::strcmp(fault, "allocation") == 0) {
    kept = new char[huge];  // kept where the compiler cannot drop it
  } else if (std::strcmp(fault, "strips") == 0) {
    std::vector<StripPoint> strips;
    strips.assign(strips.max_size() + (huge & 1), StripPoint{0, 0, 0});
  } else if (std::strcmp(fault, "unwindable") == 0) {
    NoExceptionMayPass();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) fault = argv[1];
  return RunEntry(Body, argc, argv);
}
