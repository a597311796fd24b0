// The end signals of module mode (see module_signals.h). Everything the
// handler does is async-signal-safe: kill, sigaction, sigprocmask, raise,
// write.
#include "platform/linux/module_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace linux_signals {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t endSignal = 0;
volatile sig_atomic_t drawing = 0;
volatile sig_atomic_t helperGroup = 0;
int wakePipe[2] = {-1, -1};

[[noreturn]] void DieBy(int signal) {
  if (helperGroup > 0) kill(-pid_t(helperGroup), SIGKILL);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action ends the process
}

void OnEndSignal(int signal) {
  if (!drawing) DieBy(signal);
  endSignal = signal;
  const int saved = errno;
  const char byte = 1;
  (void)!write(wakePipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void SetEndSignalsBlocked(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndSignals) sigaddset(&set, signal);
  sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void InstallEndSignals() {
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits for the first to end.
  for (int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kEndSignals) sigaction(signal, &action, nullptr);
  SetEndSignalsBlocked(false);
}

void StartDrawing() { drawing = 1; }

int EndSignal() { return endSignal; }

int WakeDescriptor() { return wakePipe[0]; }

void DrainWake() {
  char drained[16];
  while (wakePipe[0] >= 0 && read(wakePipe[0], drained, sizeof drained) > 0) {
  }
}

void SetHelperGroup(pid_t group) { helperGroup = group; }

void DieByEndSignal() {
  if (endSignal) DieBy(endSignal);
}

}  // namespace linux_signals
