// StartUp: the previous-instance test, the switch table, and the ends of
// saver mode before any window.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/headless/headless.h"
#include "tests/core/fixture.h"

namespace {

using fixture::CountCalls;

// Follows StartUp through its decisions in order: an earlier instance, the argument text, the
// settings, and only then windows and cursor. Each test sets up the headless platform, runs
// StartUp to its end and compares the recorded calls, so a step taken too early shows up as an
// extra call. A plain return gives nullopt, while ending the process gives an exit code.
TEST(ModeOf, MatchesTheWholeTextExactly) {
  // clang-format off
  const struct {
    // Nothing is trimmed and no prefix counts, so a blank before or after /s, or the :1234 after
    // /c, already gives Mode::None. Only the case of the letter is free.
    const char* text;
    Mode mode;
  } cases[] = {
      {"/c", Mode::Configuration}, {"-c", Mode::Configuration},
      {"/C", Mode::Configuration}, {"-C", Mode::Configuration},
      {"/s", Mode::Saver},         {"-s", Mode::Saver},
      {"/S", Mode::Saver},         {"-S", Mode::Saver},
      {"", Mode::None},            {"/p 1234", Mode::None},
      {"/c:1234", Mode::None},     {"/a", Mode::None},
      {"/a 1234", Mode::None},     {"/s /c", Mode::None},
      {"s", Mode::None},           {"S", Mode::None},
      {" /s", Mode::None},         {"/s ", Mode::None},
      {"//s", Mode::None},         {"/x", Mode::None},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The quotes make leading and trailing blanks visible in a failure.
    EXPECT_EQ(ModeOf(c.text), c.mode) << '"' << c.text << '"';
  }
}

TEST(StartUp, ATextThatSelectsNoModeReturnsWithoutAWindow) {
  for (const char* text : {"", "/p 1234", "/s /c", "s"}) {
    headless::Reset();
    headless::SetArgumentText(text);
    // The file is valid, yet the two expected calls show that it is not even read. There is no
    // EndProcess either: StartUp simply returns.
    headless::SetSettingsFile(fixture::SettingsText("90", "10", "1", "1"));
    EXPECT_EQ(headless::Run(StartUp), std::nullopt) << text;
    const std::vector<std::string> expected = {"PreviousInstance",
                                               "ArgumentText"};
    EXPECT_EQ(headless::Calls(), expected);
  }
}

TEST(StartUp, ASecondInstanceEndsBeforeLookingAtTheArguments) {
  headless::Reset();
  headless::SetPreviousInstance(true);
  // /c would open the dialog, but ArgumentText is missing from the expected calls, so the switch
  // is never seen.
  headless::SetArgumentText("/c");
  EXPECT_EQ(headless::Run(StartUp), 0);
  const std::vector<std::string> expected = {"PreviousInstance", "EndProcess"};
  EXPECT_EQ(headless::Calls(), expected);
}

TEST(StartUp, WithoutASettingsFileBothModesShowTheMaxMessage) {
  for (const char* text : {"/s", "/c"}) {
    headless::Reset();
    headless::SetArgumentText(text);
    // Both modes load the settings first, and max is the first key read. The end is an ordinary
    // one, code 0, not a fatal 1.
    EXPECT_EQ(headless::Run(StartUp), 0);
    ASSERT_EQ(headless::Messages().size(), 1u);
    EXPECT_EQ(headless::Messages()[0].message, MessageId::MaxInvalid);
    EXPECT_EQ(headless::Messages()[0].title, "Whirlpane");
    EXPECT_EQ(headless::SettingsFile(), std::nullopt) << "no file is created";
    EXPECT_EQ(CountCalls("LoadScreenWindow"), 0u);
    EXPECT_EQ(CountCalls("ShowModal"), 0u);
    EXPECT_EQ(CountCalls("ShowCursor"), 0u);
  }
}

TEST(StartUp, SaverModeEndsBeforeAnyWindowOnABadThreedOrANegativeSpeed) {
  const struct {
    const char* speed;
    const char* threed;
    // The two refusals differ: a bad threed gives code 1 and no message, a negative speed gives
    // code 0 and the message for speed.
    int exitCode;
    std::size_t messages;
  } cases[] = {
      {"1", "abc", 1, 0},  // not a number: fatal
      {"-5", "1", 0, 1},   // would lock the user out: refused
  };
  for (const auto& c : cases) {
    headless::Reset();
    headless::SetArgumentText("/s");
    headless::SetSettingsFile(
        fixture::SettingsText("90", "10", c.speed, c.threed));
    EXPECT_EQ(headless::Run(StartUp), c.exitCode);
    EXPECT_EQ(headless::Messages().size(), c.messages);
    // The list is empty in the fatal case, so its first entry may be read only here.
    if (c.messages == 1) {
      EXPECT_EQ(headless::Messages()[0].message, MessageId::SpeedInvalid);
    }
    EXPECT_EQ(CountCalls("LoadScreenWindow"), 0u);
    EXPECT_EQ(CountCalls("CreateDCA"), 0u);
  }
}

// The order of saver mode's start, up to the first cycle.
TEST(StartUp, SaverModeShowsBothWindowsThenHidesTheCursorThenSeeds) {
  headless::Reset();
  headless::SetScreen(fixture::Gradient(40, 30));
  headless::SetArgumentText("/s");
  headless::SetSettingsFile(fixture::SettingsText("50", "50", "45", "1"));
  headless::SetRandomNumbers({0, 0, 0, 0});
  // This key press is what ends the saver, so that Run returns.
  headless::ScheduleInput(1, {headless::InputKind::KeyDown, 16, 0, 0});
  EXPECT_EQ(headless::Run(StartUp), 0);
  std::vector<std::string> order;
  for (const std::string& call : headless::Calls()) {
    for (const char* step :
         {"LoadScreenWindow", "ShowScreenWindow", "SetWindowPos",
          "LoadImeWindow", "ShowImeWindow", "SetWindowTopTwips",
          "SetWindowLeftTwips", "ShowCursor", "Randomize", "EndProcess"}) {
      // A prefix test: rfind from position 0 can match only at the start. No step is a prefix of
      // another, so a call is added at most once, and calls such as those that draw are left out.
      if (call.rfind(step, 0) == 0) order.push_back(call);
    }
  }
  // The flags 0x41 are SWP_NOSIZE and SWP_SHOWWINDOW, so the zero width and height are ignored.
  // The ImeForm window is shown and then moved above and left of the screen's corner. ShowCursor
  // returns its counter: -1 hides the cursor, and the matching call brings it back to 0 before the
  // process ends.
  const std::vector<std::string> expected = {
      "LoadScreenWindow",
      "ShowScreenWindow(frmScreen)",
      "SetWindowPos(frmScreen,HWND_TOPMOST,0,0,0,0,0x41)",
      "LoadImeWindow",
      "ShowImeWindow(ImeForm)",
      "SetWindowTopTwips(ImeForm,-2200)",
      "SetWindowLeftTwips(ImeForm,-2200)",
      "ShowCursor(false)=-1",
      "Randomize",
      "ShowCursor(true)=0",
      "EndProcess",
  };
  EXPECT_EQ(order, expected);
}

}  // namespace
