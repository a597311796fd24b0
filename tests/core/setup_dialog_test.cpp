// The settings dialog's logic: the load sequence with its change events,
// the coupled size sliders, and every way out.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/headless/headless.h"
#include "resources/setup_layout.h"
#include "tests/core/fixture.h"

namespace {

using headless::DialogAction;
using headless::DialogEvent;

// Plays a scripted user against the settings dialog and then looks at the sliders, the labels and
// the settings file. OpenDialog starts the program with /c on a given file, and the scheduled
// events run once the dialog is up; when they run out, the dialog is closed as if by its close
// box. What gets saved are the label texts, not the slider positions, which is why fractions can
// survive. Code 0 is an ordinary end, 1 a fatal one.
std::optional<int> OpenDialog(const std::string& file,
                              const std::vector<DialogEvent>& events = {}) {
  // Reset comes first, since the arguments, file and events set below must all be in place before
  // StartUp runs.
  headless::Reset();
  headless::SetArgumentText("/c");
  headless::SetSettingsFile(file);
  headless::ScheduleDialogEvents(events);
  return headless::Run(StartUp);
}

TEST(SetupDialog, OpensWithTheStoredValuesAfterTheirChangeEvents) {
  // max is applied before min, so for 5 and 10 min first drops to 5, then its own 10 lifts both to
  // 10. Fractions round half to even: 12.5 shows 12, 13.5 shows 14. Those sliders move, so the
  // change event rewrites the label; 90.4 moves nothing and keeps its text.
  const struct {
    const char *max, *min;
    int maxValue, minValue;
    const char *maxLabel, *minLabel;
  } cases[] = {
      {"90", "10", 90, 10, "90", "10"},
      {"20", "50", 50, 50, "50", "50"},  // min rising to 50 pushes max up
      {"5", "10", 10, 10, "10",
       "10"},  // max 5 pulls min down, min 10 pushes back
      {"12.5", "10", 12, 10, "12", "10"},
      {"13.5", "10", 14, 10, "14", "10"},
      {"90.4", "10", 90, 10, "90.4",
       "10"},  // slider unchanged: label keeps 90.4
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenDialog(fixture::SettingsText(c.max, c.min, "1", "1")), 0);
    EXPECT_EQ(headless::ShownSliderValue(hsbMAX), c.maxValue)
        << c.max << "/" << c.min;
    EXPECT_EQ(headless::ShownSliderValue(hsbMIN), c.minValue)
        << c.max << "/" << c.min;
    EXPECT_EQ(headless::ShownCaption(lblMAX), c.maxLabel)
        << c.max << "/" << c.min;
    EXPECT_EQ(headless::ShownCaption(lblMIN), c.minLabel)
        << c.max << "/" << c.min;
    EXPECT_EQ(fixture::CountCalls("ShowModal"), 1u);
  }
}

TEST(SetupDialog, AStoredValueOutsideItsSliderIsFatalBeforeTheDialogShows) {
  // Columns are max, min, speed, threed. The min 0.4 fails because it rounds to 0. Speed 0 is
  // refused here although DeriveRunParameters accepts it.
  const char* const files[][4] = {
      {"90", "10", "0", "1"},  {"90", "10", "abc", "1"},
      {"90", "10", "1", "11"}, {"90", "0.4", "1", "1"},
      {"90", "10", "60", "1"}, {"101", "10", "1", "1"},
  };
  for (const auto& f : files) {
    EXPECT_EQ(OpenDialog(fixture::SettingsText(f[0], f[1], f[2], f[3])), 1)
        << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
    EXPECT_EQ(fixture::CountCalls("ShowModal"), 0u);
  }
}

TEST(SetupDialog, EnterAtOnceStoresTheFourLabelsAsShown) {
  const std::string stored = fixture::SettingsText("90.4", "10", "1", "1");
  // Enter saves from a slider as well as from the OK button.
  for (int control : {int(cmdOK), int(hsbMAX), int(hsb3D)}) {
    EXPECT_EQ(OpenDialog(stored, {{DialogAction::KeyPress, control, 13}}), 0);
    EXPECT_EQ(headless::SettingsFile(), stored)
        << "90.4 is stored back unchanged";
    // All four keys are written even though no text has changed.
    EXPECT_EQ(fixture::CountCalls("WritePrivateProfileStringA"), 4u);
  }
}

TEST(SetupDialog, CancelCloseBoxAndEscLeaveTheFileAlone) {
  const std::string stored = fixture::SettingsText("90.4", "10", "1", "1");
  // Enter on cmdCANSEL cancels, although on the other controls tried above it saves.
  const std::vector<std::vector<DialogEvent>> ways = {
      {{DialogAction::Click, cmdCANSEL, 0}},
      {{DialogAction::KeyPress, cmdCANSEL, 13}},
      {},                                     // the close box
      {{DialogAction::KeyPress, cmdOK, 27}},  // Esc, then the close box
      {{DialogAction::Change, hsbSPEED, 7}},  // moved, then closed
  };
  for (const auto& events : ways) {
    EXPECT_EQ(OpenDialog(stored, events), 0);
    EXPECT_EQ(headless::SettingsFile(), stored);
    // An unchanged file alone would not prove this, because saving the same texts leaves it equal
    // too.
    EXPECT_EQ(fixture::CountCalls("WritePrivateProfileStringA"), 0u);
  }
}

TEST(SetupDialog, OkStoresWhatTheUserSet) {
  EXPECT_EQ(OpenDialog(fixture::SettingsText("90", "10", "1", "1"),
                       {{DialogAction::Change, hsbSPEED, 6},
                        {DialogAction::Change, hsb3D, 3},
                        {DialogAction::Change, hsbMIN, 95},  // pushes max to 95
                        {DialogAction::Click, cmdOK, 0}}),
            0);
  EXPECT_EQ(headless::SettingsFile(),
            fixture::SettingsText("95", "95", "6", "3"));
}

// Dragging the largest size left past the smallest pulls it along while
// the thumb moves, before any change event.
TEST(SetupDialog, DraggingMaxPastMinPullsMinAlong) {
  // With min at 40, the scroll to 60 moves only max; those to 30 and 20 each take min along. Enter
  // then saves 20 for both.
  EXPECT_EQ(OpenDialog(fixture::SettingsText("90", "40", "1", "1"),
                       {{DialogAction::Scroll, hsbMAX, 60},
                        {DialogAction::Scroll, hsbMAX, 30},
                        {DialogAction::Scroll, hsbMAX, 20},
                        {DialogAction::KeyPress, hsbMAX, 13}}),
            0);
  EXPECT_EQ(headless::ShownSliderValue(hsbMIN), 20);
  EXPECT_EQ(headless::ShownCaption(lblMIN), "20");
  EXPECT_EQ(headless::SettingsFile(),
            fixture::SettingsText("20", "20", "1", "1"));
}

TEST(SetupDialog, DraggingMinPastMaxPushesMaxAlong) {
  // Min passes max at 70, so max rises from 30 to 70.
  EXPECT_EQ(OpenDialog(fixture::SettingsText("30", "10", "1", "1"),
                       {{DialogAction::Scroll, hsbMIN, 70}}),
            0);
  EXPECT_EQ(headless::ShownSliderValue(hsbMAX), 70);
  EXPECT_EQ(headless::ShownCaption(lblMAX), "70");
}

// Leaving a size slider refreshes its label; the speed slider has no
// lost-focus handler.
TEST(SetupDialog, LosingTheFocusReappliesTheSizeRules) {
  const std::string stored = fixture::SettingsText("90.4", "9.6", "1.4", "1");
  // Losing the focus rewrites the max label from its slider, so 90.4 becomes 90 and is saved that
  // way. The min label keeps 9.6 because hsbMIN never lost the focus, and speed keeps 1.4.
  EXPECT_EQ(OpenDialog(stored, {{DialogAction::LostFocus, hsbMAX, 0},
                                {DialogAction::LostFocus, hsbSPEED, 0},
                                {DialogAction::Click, cmdOK, 0}}),
            0);
  EXPECT_EQ(headless::ShownCaption(lblMAX), "90");
  EXPECT_EQ(headless::ShownCaption(lblSPEED), "1.4");
  EXPECT_EQ(headless::SettingsFile(),
            fixture::SettingsText("90", "9.6", "1.4", "1"));
}

TEST(SetupDialog, AFailedWriteShowsItsKeysMessage) {
  headless::Reset();
  headless::SetArgumentText("/c");
  headless::SetSettingsFile(fixture::SettingsText("90", "10", "1", "1"));
  // Only writes fail, so the dialog still loads its values. The message is the one that a failed
  // read of min shows.
  headless::FailWritesOf("min");
  headless::ScheduleDialogEvents({{DialogAction::Click, cmdOK, 0}});
  EXPECT_EQ(headless::Run(StartUp), 0);
  ASSERT_EQ(headless::Messages().size(), 1u);
  EXPECT_EQ(headless::Messages()[0].message, MessageId::MinInvalid);
}

}  // namespace
