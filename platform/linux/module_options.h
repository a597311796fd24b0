// The Linux build's options for screen-saver daemons and lockers: the one
// table of them (names, values, ranges, defaults, help lines), the usage
// text that --help prints, and the parser of the command line.
//
// Module mode draws into a window that someone else owns: the daemon's
// ($XSCREENSAVER_WINDOW, hexadecimal or decimal), the root window
// (--root) or a given one (--window-id). A command line whose first word
// is no option of this table (/s, /c, /p 123, ...) is left to the
// program's own switch table, as on Windows. Both -name and --name are
// accepted, and --name=value as well as --name value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace linux_module {

enum class Option {
  Root,
  WindowId,
  Max,
  Min,
  Speed,
  Threed,
  Delay,
  Image,
  Help,
  Version
};

struct OptionSpec {
  Option option;
  const char* name;       // without dashes
  const char* valueName;  // null for an option that takes no value
  // Whole numbers only: the accepted range and the value when not given.
  long minimum, maximum, defaultValue;
  const char* settingsKey;  // the key of gyrosav.ini it overrides, or null
  const char* help;
};

// In the order --help lists them.
extern const OptionSpec kOptions[];
extern const int kOptionCount;

// About 60 frames a second.
constexpr long kDefaultDelayMicroseconds = 16667;

const OptionSpec* FindOption(Option option);

// Whose window module mode draws on.
enum class Target {
  DaemonWindow,  // $XSCREENSAVER_WINDOW
  GivenWindow,   // --window-id
  Root,          // --root
};

struct SettingOverride {
  const char* key;  // "max", "min", "speed", "threed"
  std::string text;
};

struct ModuleOptions {
  Target target = Target::Root;
  unsigned long window = 0;  // for DaemonWindow and GivenWindow
  // $XSCREENSAVER_WINDOW is set: a daemon or locker runs us, and what is
  // on the screen must never be read.
  bool underDaemon = false;
  std::vector<SettingOverride> settings;
  long delayMicroseconds = kDefaultDelayMicroseconds;
  std::string image;  // empty: none named
};

enum class Outcome {
  SwitchTable,  // not module options: the program's own switches decide
  Run,          // module mode with `options`
  Help,
  Version,
  Error,  // `message` says why; exit code 2
};

struct ParseResult {
  Outcome outcome = Outcome::SwitchTable;
  ModuleOptions options;
  std::string message;  // one line, for Error
};

// `arguments` without the program's name; `daemonWindow` is the value of
// $XSCREENSAVER_WINDOW, or null when it is not set.
ParseResult ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* daemonWindow);

// A window id as daemons write it: decimal, or hexadecimal after 0x.
std::optional<unsigned long> ParseWindowId(const std::string& text);

// The text --help prints.
std::string UsageText();

}  // namespace linux_module
