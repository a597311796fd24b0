// The module options and their parser (see module_options.h).
#include "platform/linux/module_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "resources/setup_layout.h"

namespace linux_module {
namespace {

// Fills the three numeric fields of options that have no range; TakesNumber is asked before these
// fields are used, so this zero is never taken for a limit.
constexpr long kNoNumber = 0;

// The range and default are copied from the kSetupControls row that `control` indexes. The name
// doubles as the settings key, and that non-null key is what makes TakesNumber true for the
// option.
OptionSpec Slider(Option option, const char* name, int control,
                  const char* help) {
  const ControlLayout& slider = kSetupControls[control];
  return {
      option, name, "N", slider.minimum, slider.maximum, slider.initialValue,
      name,   help};
}

// The null settings key keeps these options out of the number path in ParseCommandLine and out of
// the range lines in UsageText.
OptionSpec Plain(Option option, const char* name, const char* valueName,
                 const char* help) {
  return {option,    name,      valueName, kNoNumber,
          kNoNumber, kNoNumber, nullptr,   help};
}

// Delay has a range but no settings key, so it is named here. Another number without a key would
// have to be added too, or its text would skip the range check and reach the switch.
bool TakesNumber(const OptionSpec& spec) {
  return spec.settingsKey != nullptr || spec.option == Option::Delay;
}

// A whole decimal number, nothing before or after it.
std::optional<long> ParseWhole(const std::string& text) {
  // At most 18 characters, sign included, always fit a 64-bit long, so strtol cannot overflow
  // there.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (start == text.size()) return std::nullopt;
  for (std::size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  return std::strtol(text.c_str(), nullptr, 10);
}

// Names must match exactly, case included; the pointer returned leads into kOptions.
const OptionSpec* FindByName(const std::string& name) {
  // -h, as most programs take it.
  if (name == "h") return FindOption(Option::Help);
  for (int i = 0; i < kOptionCount; ++i)
    if (name == kOptions[i].name) return &kOptions[i];
  return nullptr;
}

// "--max" or "-max" (and "--max=5") name an option; "-s", "/s" do not.
bool LooksLikeOption(const std::string& word) {
  // Any word with two dashes and something after them counts, known or not, so that "--foo" ends
  // as "unknown option" instead of falling through to the switch table.
  if (word.size() > 2 && word[0] == '-' && word[1] == '-') return true;
  if (word.size() < 2 || word[0] != '-') return false;
  std::string name = word.substr(1);
  // The value is cut off before the lookup: "-max=5" is looked up as "max".
  const std::size_t equals = name.find('=');
  if (equals != std::string::npos) name.resize(equals);
  return FindByName(name) != nullptr;
}

// Starts from a fresh result, so options gathered before the fault are dropped.
ParseResult Fail(std::string message) {
  ParseResult result;
  result.outcome = Outcome::Error;
  result.message = std::move(message);
  return result;
}

std::string RangeText(const OptionSpec& spec) {
  return std::to_string(spec.minimum) + " to " + std::to_string(spec.maximum);
}

}  // namespace

// A new row that takes no number also needs a case in ParseCommandLine's switch, whose default
// ignores it silently.
const OptionSpec kOptions[] = {
    Plain(Option::Root, "root", nullptr,
          "draw on the root window (or the daemon's: $XSCREENSAVER_WINDOW)"),
    Plain(Option::WindowId, "window-id", "ID",
          "draw on the window ID (decimal, or hexadecimal after 0x)"),
    Slider(Option::Max, "max", hsbMAX,
           "largest size, in percent of the window"),
    Slider(Option::Min, "min", hsbMIN,
           "smallest size, in percent of the window"),
    Slider(Option::Speed, "speed", hsbSPEED, "degrees of turn per frame"),
    Slider(Option::Threed, "threed", hsb3D, "depth of the perspective"),
    {Option::Delay, "delay", "N", 0, 10000000, kDefaultDelayMicroseconds,
     nullptr, "microseconds from one frame to the next"},
    Plain(Option::Image, "image", "FILE",
          "a picture to turn where the daemon gives none"),
    Plain(Option::Help, "help", nullptr, "print this help and exit"),
    Plain(Option::Version, "version", nullptr, "print the version and exit"),
};
const int kOptionCount = int(sizeof kOptions / sizeof kOptions[0]);

const OptionSpec* FindOption(Option option) {
  for (int i = 0; i < kOptionCount; ++i)
    if (kOptions[i].option == option) return &kOptions[i];
  return nullptr;
}

std::optional<unsigned long> ParseWindowId(const std::string& text) {
  std::string digits = text;
  int base = 10;
  // "0x2A" becomes "2A" in base 16, which is 42. A bare "0x" is too short for this branch and
  // fails below on its 'x'.
  if (digits.size() > 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    base = 16;
  }
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  // strtoull would skip leading blanks, accept a sign and stop quietly at the first foreign
  // character, so each character is checked first.
  for (char c : digits) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(base == 16 && hex)) return std::nullopt;
  }
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, base);
  // X resource ids have 29 bits; 0 is None.
  if (errno != 0 || value == 0 || value > 0x1FFFFFFFull) return std::nullopt;
  return static_cast<unsigned long>(value);
}

// Works in three stages: decide whether the words belong to module mode at all, read them one by
// one, then choose the window. Both early returns hand back the default outcome, SwitchTable; with
// a daemon window set, even an empty command line goes on to module mode.
ParseResult ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* daemonWindow) {
  ParseResult result;
  if (!arguments.empty() && !LooksLikeOption(arguments[0])) return result;
  if (arguments.empty() && daemonWindow == nullptr) return result;

  ModuleOptions& options = result.options;
  bool root = false;
  std::optional<unsigned long> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (!LooksLikeOption(word))
      return Fail("unexpected argument \"" + word + "\"");
    std::string name = word.substr(word[1] == '-' ? 2 : 1);
    std::optional<std::string> value;
    // Only the first '=' splits, so "--image=a=b" names the file "a=b".
    if (const std::size_t equals = name.find('=');
        equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionSpec* spec = FindByName(name);
    if (!spec) return Fail("unknown option " + word);
    const std::string shown = "--" + name;
    if (!spec->valueName) {
      if (value) return Fail(shown + " takes no value");
    } else if (!value) {
      // The next word is taken whatever it looks like: "--speed -5" reaches the range check as -5,
      // and "--image --root" names a file "--root".
      if (i + 1 >= arguments.size()) return Fail(shown + " needs a value");
      value = arguments[++i];
    }

    if (TakesNumber(*spec)) {
      const std::optional<long> number = ParseWhole(*value);
      if (!number || *number < spec->minimum || *number > spec->maximum)
        return Fail(shown + " must be a whole number from " + RangeText(*spec) +
                    ", not \"" + *value + "\"");
      if (spec->settingsKey) {
        // Written back from the number, so "+05" is stored as "5". A repeated option adds another
        // entry, in command-line order, whereas a repeated delay replaces the earlier one.
        options.settings.push_back(
            {spec->settingsKey, std::to_string(*number)});
      } else {
        options.delayMicroseconds = *number;
      }
      continue;
    }
    switch (spec->option) {
      // Only noted here; the target is chosen after the loop, so the order of --root and
      // --window-id does not matter.
      case Option::Root: root = true; break;
      case Option::WindowId:
        given = ParseWindowId(*value);
        if (!given)
          return Fail(shown + " must be a window id, not \"" + *value + "\"");
        break;
      case Option::Image:
        if (value->empty()) return Fail(shown + " needs a file name");
        options.image = *value;
        break;
      // Returns at once: later words go unchecked and no window is needed, but a fault in an
      // earlier word has already won.
      case Option::Help: result.outcome = Outcome::Help; return result;
      case Option::Version: result.outcome = Outcome::Version; return result;
      default: break;
    }
  }

  options.underDaemon = daemonWindow != nullptr;
  // An explicit --window-id beats the daemon's window, which beats --root. With
  // $XSCREENSAVER_WINDOW at 0x2A, --root therefore draws on window 42, and a malformed variable is
  // an error only when no --window-id was given.
  if (given) {
    options.target = Target::GivenWindow;
    options.window = *given;
  } else if (daemonWindow != nullptr) {
    const std::optional<unsigned long> window = ParseWindowId(daemonWindow);
    if (!window)
      return Fail(std::string("$XSCREENSAVER_WINDOW is no window id: \"") +
                  daemonWindow + "\"");
    options.target = Target::DaemonWindow;
    options.window = *window;
  } else if (root) {
    options.target = Target::Root;
  } else {
    // Reached by, say, "--delay 20000" alone with no daemon window set.
    return Fail("no window to draw on: give --root or --window-id ID");
  }
  result.outcome = Outcome::Run;
  return result;
}

std::string UsageText() {
  std::string text =
      "Usage: gyrosav /s              the saver, over the whole screen\n"
      "       gyrosav /c              the settings dialog\n"
      "       gyrosav [OPTION]...     the saver in a screen-saver daemon's window\n"
      "\n"
      "Options (also with a single dash):\n";
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionSpec& spec = kOptions[i];
    std::string left = std::string("  --") + spec.name;
    if (spec.valueName) left += std::string(" ") + spec.valueName;
    // Pads to the column where help starts: "  --window-id ID" has 16 characters and gets four
    // blanks. The range line below is indented by the same 20.
    if (left.size() < 20) left.resize(20, ' ');
    text += left + spec.help + "\n";
    if (TakesNumber(spec))
      text += std::string(20, ' ') + RangeText(spec) + ", default " +
              std::to_string(spec.defaultValue) + "\n";
  }
  // The option names and the delay here are plain text, not drawn from kOptions or
  // kDefaultDelayMicroseconds, so a change there must be repeated here.
  text +=
      "\n"
      "The settings are read from $XDG_CONFIG_HOME/gyrosav.ini (else\n"
      "~/.config/gyrosav.ini), or while there is none from the system's\n"
      "/etc/xdg/gyrosav.ini; --max, --min, --speed and --threed override them\n"
      "for one run. The delay 16667 gives about 60 frames a second.\n"
      "The --image picture (any format gdk-pixbuf reads) comes first. Under\n"
      "XScreenSaver the picture comes from xscreensaver-getimage, as your\n"
      "~/.xscreensaver allows: the desktop (grabDesktopImages), a picture of\n"
      "imageDirectory (chooseRandomImages), or colour bars. Under a locker the\n"
      "saver never reads the screen and turns a picture of its own.\n";
  return text;
}

}  // namespace linux_module
