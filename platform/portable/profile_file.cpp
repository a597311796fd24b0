// The profile calls of platform.h on Linux, over a real file.
//
// A bare file name (one without '/') is the user's own file in the
// configuration directory: $XDG_CONFIG_HOME when it is an absolute path,
// else ~/.config. This is the one directory that takes the place of the
// Windows directory, and the only one ever written; any other name is
// used as given. When the user has no file of that name, a read takes the
// system's instead: the first of $XDG_CONFIG_DIRS (else /etc/xdg) and the
// program's own prefix's etc/xdg that holds one (config_places.h), which
// the installation puts there. The user's file, once there, is the whole
// of the settings: nothing of the system's is merged into it, as Windows
// too has one file. The text rules are profile_text's.
// A write replaces the file atomically: the new text goes to a temporary
// file in the same directory, is synced, and is renamed over the old one,
// so a crash leaves either the old file or the new one, never a mix. The
// file keeps its permission bits; a symbolic link is written through. A
// missing configuration directory is created (mode 0700, as XDG asks) by
// the first write, never by a read. Anything in the file's place that is
// not a regular file (a directory, a FIFO, a device, a socket) is looked at
// without blocking and never opened for its content: it counts as no file,
// so a read goes on to the system's file, and a write fails. A regular
// file that is there but cannot be read gives nothing; the system's file
// does not stand in for it. A write cut short by the file-size limit fails
// like any other, without the signal that would end the process.
// Values given for the run (run_values.h) are answered before the file is
// read (an override) or where it gives nothing (a fallback).
// Lacking: no locking against another process writing the same file at
// the same time (the last rename wins, each result whole).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/portable/config_places.h"
#include "platform/portable/profile_text.h"
#include "platform/portable/run_values.h"

namespace {

// Section and key, in the case the caller gives.
using RunKey = std::pair<std::string, std::string>;

struct RunValues {
  std::map<RunKey, std::string> overrides, fallbacks;
};

RunValues& Values() {
  static RunValues values;
  return values;
}

const std::string* FindRunValue(const std::map<RunKey, std::string>& values,
                                const char* section, const char* key) {
  if (values.empty() || section == nullptr || key == nullptr) return nullptr;
  const auto found = values.find({section, key});
  return found == values.end() ? nullptr : &found->second;
}

// `text` in the caller's buffer, cut to fit; its length there.
int Answer(const std::string& text, char* buffer, std::uint32_t size) {
  const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

}  // namespace

namespace run_values {

void SetOverride(const std::string& section, const std::string& key,
                 std::string text) {
  Values().overrides[{section, key}] = std::move(text);
}

void SetFallback(const std::string& section, const std::string& key,
                 std::string text) {
  Values().fallbacks[{section, key}] = std::move(text);
}

void Clear() { Values() = RunValues(); }

}  // namespace run_values

namespace platform {
namespace {

struct Location {
  std::string path;   // empty when no directory can be found
  bool bare = false;  // the user's own file in the configuration directory
  std::vector<std::string> system;  // a bare name's system files, in order
};

Location Resolve(const char* fileName) {
  if (std::strchr(fileName, '/') != nullptr) return {fileName, false, {}};
  const config_places::Environment environment = config_places::Current();
  const std::string user = config_places::UserFile(environment, fileName);
  return {user, !user.empty(),
          config_places::SystemFiles(environment, fileName)};
}

// kMissing: nothing there; kNotRegular: something that is no regular file
// (a directory, a FIFO, a device, a socket); kFailed: a file that is there,
// or may be, but cannot be read.
enum class Load { kMissing, kNotRegular, kLoaded, kFailed };

// The whole file. Opened without blocking, so that a FIFO without a writer
// cannot hold the program, and without taking a terminal as the
// controlling one; for a regular file neither changes a read.
Load ReadWhole(const std::string& path, std::string* text) {
  const int fd =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? Load::kMissing : Load::kFailed;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return Load::kFailed;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return Load::kNotRegular;
  }
  text->clear();
  char chunk[4096];
  for (;;) {
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      close(fd);
      return Load::kFailed;
    }
    if (count == 0) break;
    text->append(chunk, static_cast<std::size_t>(count));
  }
  close(fd);
  return Load::kLoaded;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p with the mode XDG asks for; true when the directory exists.
bool MakeDirectories(const std::string& directory) {
  struct stat info;
  if (stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::string parent = DirectoryOf(directory);
  if (parent != directory && !MakeDirectories(parent)) return false;
  return mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

// While it lives, a write beyond the file-size limit fails with EFBIG
// instead of raising SIGXFSZ, whose default action ends the process.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved_ = sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (saved_) sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ = {};
  bool saved_ = false;
};

bool WriteAll(int fd, const std::string& text) {
  const FileSizeSignalIgnored fileSizeSignalIgnored;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool ReplaceAtomically(const std::string& target, const std::string& text) {
  const std::string directory = DirectoryOf(target);
  const auto slash = target.rfind('/');
  const std::string base =
      slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = directory + "/." + base + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;

  struct stat old;
  const mode_t mode =
      stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable; the new file is already in place.
  const int directoryFd =
      open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd >= 0) {
    fsync(directoryFd);
    close(directoryFd);
  }
  return true;
}

// The text of the file a read takes: the user's own, or where the user
// has none, the first system file that can be read. kMissing and
// kNotRegular only when none of them is there.
Load ReadSettingsText(const Location& location, std::string* text) {
  const Load user =
      location.path.empty() ? Load::kMissing : ReadWhole(location.path, text);
  if (user == Load::kLoaded || user == Load::kFailed) return user;
  for (const std::string& path : location.system)
    if (ReadWhole(path, text) == Load::kLoaded) return Load::kLoaded;
  text->clear();
  return location.path.empty() ? Load::kFailed : user;
}

// What the file gives, or the default when it cannot be opened.
int ReadProfileString(const char* section, const char* key,
                      const char* defaultText, char* buffer, std::uint32_t size,
                      const char* fileName) {
  std::string text;
  const Load load = ReadSettingsText(Resolve(fileName ? fileName : ""), &text);
  if (load == Load::kLoaded || load == Load::kMissing)
    return profile_text::Read(text, section, key, defaultText, buffer, size);

  // A file that cannot be opened gives the default as it stands: trailing
  // spaces dropped, but not its quotes (those go only when the file opens).
  std::string fallback = defaultText ? defaultText : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  return Answer(fallback, buffer, size);
}

}  // namespace

int GetPrivateProfileStringA(const char* section, const char* key,
                             const char* defaultText, char* buffer,
                             std::uint32_t size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  if (const std::string* value = FindRunValue(Values().overrides, section, key))
    return Answer(*value, buffer, size);
  const int length =
      ReadProfileString(section, key, defaultText, buffer, size, fileName);
  if (length == 0)
    if (const std::string* value =
            FindRunValue(Values().fallbacks, section, key))
      return Answer(*value, buffer, size);
  return length;
}

int WritePrivateProfileStringA(const char* section, const char* key,
                               const char* text, const char* fileName) {
  if (section == nullptr || key == nullptr || text == nullptr ||
      fileName == nullptr)
    return 0;
  const Location location = Resolve(fileName);
  if (location.path.empty()) return 0;

  // Write through a symbolic link, so that the link survives the rename.
  std::string target = location.path;
  struct stat link;
  if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = realpath(target.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }

  std::string old;
  const Load load = ReadWhole(target, &old);
  if (load == Load::kFailed || load == Load::kNotRegular) return 0;
  const std::string updated = profile_text::Write(old, section, key, text);
  if (load == Load::kLoaded && updated == old) return 1;  // nothing to change
  if (location.bare && !MakeDirectories(DirectoryOf(target))) return 0;
  return ReplaceAtomically(target, updated) ? 1 : 0;
}

}  // namespace platform
