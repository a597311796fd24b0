// How module mode ends on a signal. A daemon ends its saver with SIGTERM
// (SIGINT and SIGHUP do the same) and expects it gone at once, at any
// moment: while the saver starts (reading or scaling a picture, waiting for
// the image helper, laying out a large window) the handler ends the process
// itself, killing the helper first; once frames are drawn, the pump ends it
// after the saver's own clean-up. Either way the process dies by that
// signal, as the daemons' own display modes do, so their logs show a normal
// end.
#pragma once

#include <sys/types.h>

namespace linux_signals {

// Catches the end signals; from here on no signal finds the saver deaf.
void InstallEndSignals();
// Blocks or unblocks them (around an exec, so that one sent in between
// waits for the new program's handler).
void SetEndSignalsBlocked(bool blocked);

// The first frame is out: from now on a signal is acted on by the pump.
void StartDrawing();
// The end signal that arrived, or 0.
int EndSignal();
// A descriptor that becomes readable when a signal arrives, or -1.
int WakeDescriptor();
// Empties WakeDescriptor.
void DrainWake();

// The process group of a helper program that must not outlive the saver
// (0: none). Set before it can run, cleared once it was waited for.
void SetHelperGroup(pid_t group);

// Dies by the signal that asked for the end, if one did; returns otherwise.
void DieByEndSignal();

}  // namespace linux_signals
