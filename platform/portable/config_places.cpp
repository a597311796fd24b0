// The XDG rules for the settings file's places; see config_places.h.
#include "platform/portable/config_places.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace config_places {
namespace {

// Without its trailing slashes ("/" stays "/").
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Expects a directory already trimmed: only "/" may still end in a slash, so "/" and "a.ini" give
// "/a.ini" rather than "//a.ini".
std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The system configuration directory of a prefix, as GNU's installation
// directories have it: /etc for /usr, else P/etc.
std::string SystemDirectoryOf(const std::string& prefix) {
  // Trimming first lets "/usr/" match the special case below; "/usr/local" does not match and
  // gives "/usr/local/etc/xdg".
  const std::string trimmed = Trimmed(prefix);
  if (trimmed == "/usr" || trimmed == "/") return "/etc/xdg";
  return trimmed + "/etc/xdg";
}

// An unset variable and an empty one both come back as "", so callers need only test for empty.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string UserFile(const Environment& environment, const std::string& name) {
  // XDG: a relative path in these variables is to be ignored.
  if (!environment.configHome.empty() && environment.configHome[0] == '/')
    return Join(Trimmed(environment.configHome), name);
  if (environment.home.empty()) return {};
  return Join(Trimmed(environment.home), ".config/" + name);
}

std::vector<std::string> SystemFiles(const Environment& environment,
                                     const std::string& name) {
  std::vector<std::string> directories;
  // Keeps the first place of a repeated directory. Entries are compared as trimmed text, so
  // "/etc/xdg/" and "/etc/xdg" count as one, but two links to one directory do not.
  const auto add = [&directories](const std::string& directory) {
    if (std::find(directories.begin(), directories.end(), directory) ==
        directories.end())
      directories.push_back(directory);
  };
  const std::string& list = environment.configDirs;
  std::size_t start = 0;
  // With "/a:b:/c/" the entries are "/a", "b" and "/c/"; "b" is dropped as relative, and start
  // then becomes 9, past the size of 8, which ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    if (!entry.empty() && entry[0] == '/') add(Trimmed(entry));
    start = end + 1;
  }
  // An empty or wholly relative list counts as unset.
  if (directories.empty()) add("/etc/xdg");
  // Added last, so listed directories win over the prefix's; for /usr with the default list it
  // adds nothing new.
  if (!environment.prefix.empty()) add(SystemDirectoryOf(environment.prefix));

  std::vector<std::string> files;
  files.reserve(directories.size());
  for (const std::string& directory : directories)
    files.push_back(Join(directory, name));
  return files;
}

std::string PrefixOf(const std::string& executable) {
  const auto slash = executable.rfind('/');
  if (slash == std::string::npos || executable[0] != '/') return {};
  const std::string directory = executable.substr(0, slash);
  const auto parentSlash = directory.rfind('/');
  // A program directly under the root, such as "/app", leaves an empty directory here.
  if (parentSlash == std::string::npos) return {};
  if (directory.substr(parentSlash + 1) != "bin") return {};
  const std::string prefix = directory.substr(0, parentSlash);
  // For "/bin/app" the prefix is cut to nothing; "/" is returned because empty means no prefix.
  return prefix.empty() ? "/" : prefix;
}

Environment Current() {
  Environment environment;
  environment.configHome = Variable("XDG_CONFIG_HOME");
  environment.home = Variable("HOME");
  if (environment.home.empty())
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
      environment.home = user->pw_dir;
  environment.configDirs = Variable("XDG_CONFIG_DIRS");
  // The link in libexec/xscreensaver resolves to P/bin/gyrosav.
  if (char* executable = realpath("/proc/self/exe", nullptr)) {
    // The path is copied before the buffer from realpath is freed; if realpath fails, the prefix
    // stays empty and SystemFiles skips it.
    environment.prefix = PrefixOf(executable);
    std::free(executable);
  }
  return environment;
}

}  // namespace config_places
