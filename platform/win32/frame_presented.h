// The Windows pump's pacing (platform/common/pump_pacing.h) is told when a
// frame has gone to the screen, so that the pump after it looks at the
// queue whatever the clock says.
#pragma once

namespace platform::win32 {

void NoteFramePresented();

}  // namespace platform::win32
