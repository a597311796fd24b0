// Where a bare settings file name lives on Linux, after the XDG base
// directory rules: the user's own file in $XDG_CONFIG_HOME (else
// ~/.config), which is read and written, and the system's files, read
// only when the user has none: each absolute directory of
// $XDG_CONFIG_DIRS (by default /etc/xdg), then the program's own
// prefix's etc/xdg. Pure: the environment is passed in.
#pragma once

#include <string>
#include <vector>

namespace config_places {

struct Environment {
  std::string configHome;  // $XDG_CONFIG_HOME
  std::string home;        // $HOME, else the password database's
  std::string configDirs;  // $XDG_CONFIG_DIRS
  std::string prefix;      // the install prefix, empty when there is none
};

// The user's own file; empty when no directory for it can be found.
std::string UserFile(const Environment& environment, const std::string& name);

// The system's files, in the order they are looked at, each once.
std::vector<std::string> SystemFiles(const Environment& environment,
                                     const std::string& name);

// The install prefix of a program at `executable` (a resolved path): P
// for P/bin/NAME, empty for a program outside a bin directory (a build
// tree, a test).
std::string PrefixOf(const std::string& executable);

// This process's environment and prefix.
Environment Current();

}  // namespace config_places
