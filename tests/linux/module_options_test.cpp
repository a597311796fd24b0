// The Linux build's module options: which command lines enter module mode,
// what they set, and which ones are refused (exit code 2 in the program).
#include "platform/linux/module_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/setup_layout.h"

namespace {

using linux_module::Outcome;
using linux_module::ParseCommandLine;
using linux_module::Target;

// Hands argument lists, each with the window text of a daemon or null, to ParseCommandLine and
// checks the outcome, then the options or the message that come with it. Only strings go in, so no
// X server is needed, and the tests share no state and can run in any order. Ranges and defaults
// are compared with the setup dialog's table, and the usage text with the option table, so
// changing one side alone fails here.
TEST(ModuleOptions, TheProgramsOwnSwitchesAreLeftToItsSwitchTable) {
  // A list that begins with /s stays with the switch table even though --root follows; the reverse
  // order, --root then /s, is refused in a later test.
  const std::vector<std::vector<std::string>> lines = {
      {},     {"/s"}, {"-s"},           {"/c"}, {"/p", "1234"},
      {"-x"}, {"s"},  {"/s", "--root"}, {"-"},  {"--"},
  };
  for (const auto& line : lines)
    EXPECT_EQ(ParseCommandLine(line, nullptr).outcome, Outcome::SwitchTable)
        << (line.empty() ? "(none)" : line[0]);
  // Even under a daemon, /c still opens the dialog.
  EXPECT_EQ(ParseCommandLine({"/c"}, "0x600008").outcome, Outcome::SwitchTable);
}

// --window-id beats the daemon's window, and the daemon's window beats --root. underDaemon tells
// only that a daemon gave a window, so it stays true when --window-id picks another one.
TEST(ModuleOptions, TheWindowComesFromTheDaemonTheCommandLineOrTheRoot) {
  struct Case {
    std::vector<std::string> line;
    const char* daemon;
    Target target;
    // In the Root cases this 0 is a filler and is not compared.
    unsigned long window;
    bool underDaemon;
  };
  // Ids may be decimal or hexadecimal with either case of x: 0x2a is 2 * 16 + 10 = 42, and 6291464
  // is 0x600008 in decimal. The empty line runs here because a daemon gives the window; without
  // one it goes to the switch table.
  const Case cases[] = {
      {{"--root"}, nullptr, Target::Root, 0, false},
      {{"-root"}, nullptr, Target::Root, 0, false},
      {{"--root"},
       "0x600008",
       Target::DaemonWindow,
       0x600008,
       true},                                                // XScreenSaver
      {{}, "6291464", Target::DaemonWindow, 6291464, true},  // xsecurelock
      {{"-root"}, "6291464", Target::DaemonWindow, 6291464, true},
      {{"--window-id", "0x2a"}, nullptr, Target::GivenWindow, 42, false},
      {{"-window-id", "42"}, nullptr, Target::GivenWindow, 42, false},
      {{"--window-id=0X2A"}, nullptr, Target::GivenWindow, 42, false},
      {{"--window-id", "42"}, "0x600008", Target::GivenWindow, 42, true},
  };
  for (const Case& c : cases) {
    const auto result = ParseCommandLine(c.line, c.daemon);
    ASSERT_EQ(result.outcome, Outcome::Run) << result.message;
    EXPECT_EQ(result.options.target, c.target);
    if (c.target != Target::Root) {
      EXPECT_EQ(result.options.window, c.window);
    }
    EXPECT_EQ(result.options.underDaemon, c.underDaemon);
  }
}

TEST(ModuleOptions, SettingsDelayAndImageAreTaken) {
  const auto result = ParseCommandLine(
      {"--root", "--max", "80", "-min=20", "--speed", "50", "--threed", "10",
       "--delay", "0", "--image", "/tmp/a picture.png"},
      nullptr);
  ASSERT_EQ(result.outcome, Outcome::Run) << result.message;
  const auto& options = result.options;
  // Delay and image have fields of their own and do not count here. The size is asserted because
  // the loop below indexes four entries.
  ASSERT_EQ(options.settings.size(), 4u);
  const char* keys[] = {"max", "min", "speed", "threed"};
  const char* texts[] = {"80", "20", "50", "10"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(options.settings[i].key, keys[i]);
    // A setting is kept as the text that was typed, not as a number.
    EXPECT_EQ(options.settings[i].text, texts[i]);
  }
  // Zero is a valid delay and must not be mistaken for one left out, which gives the default
  // checked below.
  EXPECT_EQ(options.delayMicroseconds, 0);
  EXPECT_EQ(options.image, "/tmp/a picture.png");
  EXPECT_EQ(ParseCommandLine({"--root"}, nullptr).options.delayMicroseconds,
            linux_module::kDefaultDelayMicroseconds);
}

TEST(ModuleOptions, TheSettingsRangesAreTheDialogsSliders) {
  const struct {
    linux_module::Option option;
    // Index of the matching slider in kSetupControls.
    int slider;
  } pairs[] = {{linux_module::Option::Max, hsbMAX},
               {linux_module::Option::Min, hsbMIN},
               {linux_module::Option::Speed, hsbSPEED},
               {linux_module::Option::Threed, hsb3D}};
  for (const auto& pair : pairs) {
    const linux_module::OptionSpec* spec =
        linux_module::FindOption(pair.option);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->minimum, kSetupControls[pair.slider].minimum) << spec->name;
    EXPECT_EQ(spec->maximum, kSetupControls[pair.slider].maximum) << spec->name;
    EXPECT_EQ(spec->defaultValue, kSetupControls[pair.slider].initialValue)
        << spec->name;
    const std::string name = std::string("--") + spec->name;
    // Both ends belong to the range: 1 and 100 are accepted for --max.
    for (long value : {spec->minimum, spec->maximum})
      EXPECT_EQ(
          ParseCommandLine({"--root", name, std::to_string(value)}, nullptr)
              .outcome,
          Outcome::Run)
          << name << " " << value;
    // One step past either end is refused, not clamped: 0 and 101 for --max.
    for (long value : {spec->minimum - 1, spec->maximum + 1})
      EXPECT_EQ(
          ParseCommandLine({"--root", name, std::to_string(value)}, nullptr)
              .outcome,
          Outcome::Error)
          << name << " " << value;
  }
}

TEST(ModuleOptions, FaultyCommandLinesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> line;
    const char* daemon;
    const char* reason;  // a piece of the message
  };
  // Most lines name a window, so that the fault under test is the only one; --max 50 alone is
  // refused just for lacking it. The twenty nines exceed 64 bits and must fail, not wrap. The -1
  // after --delay is read as its value, not as another option. Bad daemon text is an error even
  // with --root.
  const Case cases[] = {
      {{"--bogus"}, nullptr, "unknown option --bogus"},
      {{"--root", "--bogus"}, nullptr, "unknown option --bogus"},
      {{"--root", "-x"}, nullptr, "unexpected argument"},
      {{"--root", "/s"}, nullptr, "unexpected argument"},
      {{"--max", "50"}, nullptr, "no window to draw on"},
      {{"--root", "--max"}, nullptr, "--max needs a value"},
      {{"--root", "--max", "abc"},
       nullptr,
       "--max must be a whole number from 1 to 100"},
      {{"--root", "--max", "50.5"}, nullptr, "whole number"},
      {{"--root", "--max", ""}, nullptr, "whole number"},
      {{"--root", "--max", "99999999999999999999"}, nullptr, "whole number"},
      {{"--root", "--speed", "51"}, nullptr, "from 1 to 50"},
      {{"--root", "--threed", "0"}, nullptr, "from 1 to 10"},
      {{"--root", "--delay", "-1"}, nullptr, "--delay must be"},
      {{"--root=1"}, nullptr, "--root takes no value"},
      {{"--window-id", "0"}, nullptr, "window id"},
      {{"--window-id", "0x"}, nullptr, "window id"},
      {{"--window-id", "12ab"}, nullptr, "window id"},
      {{"--window-id", "0x40000000"}, nullptr, "window id"},
      {{"--root"}, "not-a-window", "XSCREENSAVER_WINDOW"},
      {{"--image", ""}, "0x600008", "--image needs a file name"},
  };
  for (const Case& c : cases) {
    const auto result = ParseCommandLine(c.line, c.daemon);
    EXPECT_EQ(result.outcome, Outcome::Error) << c.reason;
    EXPECT_NE(result.message.find(c.reason), std::string::npos)
        << result.message;
    EXPECT_EQ(result.message.find('\n'), std::string::npos) << "one line";
  }
}

// After --root, -h still gives help, where -x in the same place is an unexpected argument. Neither
// help nor version needs a window.
TEST(ModuleOptions, HelpAndVersionWinWhereverTheyStand) {
  EXPECT_EQ(ParseCommandLine({"--help"}, nullptr).outcome, Outcome::Help);
  EXPECT_EQ(ParseCommandLine({"-help"}, nullptr).outcome, Outcome::Help);
  EXPECT_EQ(ParseCommandLine({"-h"}, nullptr).outcome, Outcome::Help);
  EXPECT_EQ(ParseCommandLine({"--root", "-h"}, nullptr).outcome, Outcome::Help);
  EXPECT_EQ(ParseCommandLine({"--root", "--help"}, nullptr).outcome,
            Outcome::Help);
  EXPECT_EQ(ParseCommandLine({"--version"}, "0x600008").outcome,
            Outcome::Version);
}

TEST(ModuleOptions, TheUsageNamesEveryOption) {
  const std::string usage = linux_module::UsageText();
  // The space after the name keeps a longer option from standing in for a shorter one that begins
  // it.
  for (int i = 0; i < linux_module::kOptionCount; ++i)
    EXPECT_NE(
        usage.find(std::string("--") + linux_module::kOptions[i].name + " "),
        std::string::npos)
        << linux_module::kOptions[i].name;
  EXPECT_NE(usage.find("/s"), std::string::npos);
  EXPECT_NE(usage.find("/c"), std::string::npos);
}

}  // namespace
