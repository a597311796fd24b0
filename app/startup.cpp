/*
 * Turns the argument text into a settings dialog, a saver run or nothing. StartUp asks ModeOf for
 * the choice; for the saver, RunSaver carries the stored settings through DeriveRunParameters into
 * the shared `saver` state before a window is loaded, then repeats cycles without end. The dialog
 * and saver paths leave only by the end of the process or an exception.
 */
#include "app/startup.h"

#include "platform/platform.h"
#include "saver/cycle.h"
#include "saver/saver_state.h"
#include "saver/screen_form.h"
#include "settings/run_parameters.h"
#include "settings/saver_settings.h"
#include "settings/setup_dialog.h"

namespace {

const char* const kConfigurationSwitches[] = {"/c", "-c", "/C", "-C"};
const char* const kSaverSwitches[] = {"/s", "-s", "/S", "-S"};

template <std::size_t N>
bool Matches(const std::string& text, const char* const (&switches)[N]) {
  for (const char* candidate : switches) {
    if (text == candidate) return true;
  }
  return false;
}

void RunSaver() {
  LoadSettings();
  const RunParameters parameters = DeriveRunParameters(saverSettings);
  saver.maxScale = parameters.maxScale;
  saver.minScale = parameters.minScale;
  saver.angleStep = parameters.angleStep;
  saver.depthFactor = parameters.depthFactor;
  // A negative speed would fail every frame loop before its first pump and
  // lock the user out; refuse it as an invalid speed value.
  if (saver.angleStep < 0) {
    platform::ShowStopMessage(MessageId::SpeedInvalid, kDisplayName);
    platform::EndProcess();
  }

  frmScreen::Load();
  frmScreen::Show();
  // kSwpNoSize has the zero width and height ignored, so the window is placed and raised but keeps
  // its size.
  platform::SetWindowPos(frmScreen::window, platform::kHwndTopmost,
                         saver.desktopRect.left, saver.desktopRect.top, 0, 0,
                         platform::kSwpShowWindow | platform::kSwpNoSize);

  ImeForm::Load();
  ImeForm::Show();
  platform::SetWindowTopTwips(ImeForm::window, -2200);
  platform::SetWindowLeftTwips(ImeForm::window, -2200);

  platform::ShowCursor(false);
  // Unseeded, the generator would start from its fixed default and give the same numbers on every
  // run.
  platform::Randomize();
  for (;;) {
    NewCycle();
    AllocateStrips();
    StartMotion();
    ReleaseCycle();
  }
}

}  // namespace

Mode ModeOf(const std::string& argumentText) {
  if (Matches(argumentText, kConfigurationSwitches)) return Mode::Configuration;
  if (Matches(argumentText, kSaverSwitches)) return Mode::Saver;
  return Mode::None;
}

void StartUp() {
  if (platform::PreviousInstance()) platform::EndProcess();
  switch (ModeOf(platform::ArgumentText())) {
    case Mode::Configuration:
      frmSetup::Load();
      frmSetup::Show();
      // EndProcess does not come back, which keeps this case from running on into the saver.
      platform::EndProcess();
    case Mode::Saver: RunSaver();
    case Mode::None: return;
  }
}
