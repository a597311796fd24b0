// Process services on Linux: the previous-instance test (a lock file held
// with flock until the process ends), the argument text from
// main's command line, and the two ways the process ends. In module mode
// (module_host.h) no claim is taken, since a daemon may run one saver per
// screen and a preview beside them, and the argument text is the saver
// switch.
//
// The lock file is gyrosav.lock in $XDG_RUNTIME_DIR, or, when that is not
// set, in a directory of the user's own: gyrosav-<uid> in $TMPDIR (when it
// is an absolute path) or /tmp, made with mode 0700 when missing. That
// directory is used only when it is a real directory (no link), owned by
// the user and closed to everyone else; the lock file only when it is a
// regular file owned by the user, never through a link. Anything else may
// be another user's doing: the saver then runs without the claim, so that
// nobody can stop it from starting, and says so in one line on stderr.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/display_backend.h"
#include "platform/linux/module_host.h"
#include "platform/linux/module_signals.h"
#include "platform/linux/x11/session.h"
#include "platform/platform.h"

namespace {

constexpr const char* kLockName = "gyrosav.lock";

int lockDescriptor = -1;

// Where the lock file lives (its path in `path`), opened as a directory;
// -1 with the reason in `problem` when there is no such place fit for it.
int OpenLockDirectory(std::string* path, std::string* problem) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    *path = runtime;
    const int directory = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) *problem = *path + " cannot be opened";
    return directory;
  }
  // /tmp is shared by every user: a directory of our own in it.
  const char* temporary = std::getenv("TMPDIR");
  const std::string base =
      (temporary && temporary[0] == '/') ? temporary : "/tmp";
  *path = base + "/gyrosav-" + std::to_string(getuid());
  const std::string& where = *path;
  if (mkdir(where.c_str(), 0700) != 0 && errno != EEXIST) {
    *problem = where + " cannot be made";
    return -1;
  }
  const int directory =
      open(where.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) {
    *problem = where + " is a link or no directory";
    return -1;
  }
  struct stat info;
  if (fstat(directory, &info) != 0 || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    *problem = where + " is not private to this user";
    close(directory);
    return -1;
  }
  return directory;
}

// The lock file, created if missing; -1 with the reason in `problem`.
int OpenLockFile(std::string* problem) {
  std::string where;
  const int directory = OpenLockDirectory(&where, problem);
  if (directory < 0) return -1;
  where += std::string("/") + kLockName;
  const int descriptor = openat(
      directory, kLockName,
      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  close(directory);
  if (descriptor < 0) {
    *problem = where + " cannot be opened";
    return -1;
  }
  struct stat info;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != getuid()) {
    *problem = where + " is not a file of this user";
    close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

namespace platform {

bool PreviousInstance() {
  if (linux_host::Hosted()) return false;
  if (lockDescriptor >= 0) return false;  // the claim is already ours
  std::string problem;
  const int descriptor = OpenLockFile(&problem);
  // Without a lock file nothing can tell another copy apart: run.
  if (descriptor < 0) {
    std::fprintf(stderr, "gyrosav: %s; running without the instance check\n",
                 problem.c_str());
    return false;
  }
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

void KeepCommandLine(int count, char** words) {
  linux_host::KeepCommandLine(count, words);
}

std::string ArgumentText() {
  if (linux_host::Hosted()) return "/s";
  std::string text;
  bool first = true;
  for (const std::string& argument : linux_host::CommandLineArguments()) {
    if (!first) text += ' ';
    text += argument;
    first = false;
  }
  return text;
}

void EndProcess() {
  // Closing the connection destroys our windows and ends our grabs at
  // once, before the process is gone.
  if (linux_display::Backend* display = linux_display::BackendIfMade())
    display->Close();
  linux_x11::CloseConnection();
  // A daemon's signal asked for the end: the process dies by it.
  linux_signals::DieByEndSignal();
  _exit(0);
}

void FatalError() {
  // In module mode stderr goes to the daemon's log, the only place where a
  // user can learn why the saver is gone; the texts are fixed, so that
  // saying one needs no memory.
  if (linux_host::Hosted()) {
    std::fputs(linux_host::FatalErrorText(), stderr);
    std::fflush(stderr);
  }
  _exit(1);
}

}  // namespace platform
