// Process services on Linux: the previous-instance test (a lock file held
// with flock until the process ends), the argument text from
// /proc/self/cmdline, and the two ways the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/linux/x11_session.h"
#include "platform/platform.h"

namespace {

std::string LockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/gyrosav.lock";
  // /tmp is shared by every user: one lock per user, as the runtime
  // directory would give.
  return "/tmp/gyrosav-" + std::to_string(getuid()) + ".lock";
}

int lockDescriptor = -1;

}  // namespace

namespace platform {

bool PreviousInstance() {
  if (lockDescriptor >= 0) return false;  // the claim is already ours
  std::string path = LockPath();
  int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without a lock file nothing can tell another copy apart: run.
  if (descriptor < 0) return false;
  int result;
  do {
    result = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(descriptor);
    return held;
  }
  // Kept open, never closed: the kernel drops the lock when the process
  // ends, however it ends.
  lockDescriptor = descriptor;
  return false;
}

std::string ArgumentText() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Each argument ends with a NUL; the first is the program's name.
  std::string text;
  std::size_t start = all.find('\0');
  if (start == std::string::npos) return text;
  ++start;
  bool first = true;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) text += ' ';
    text.append(all, start, end - start);
    first = false;
    start = end + 1;
  }
  return text;
}

void EndProcess() {
  // Closing the connection destroys our windows and ends our grabs at
  // once, before the process is gone.
  linux_x11::CloseConnection();
  _exit(0);
}

void FatalError() { _exit(1); }

}  // namespace platform
