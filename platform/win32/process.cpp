// Process services of platform.h on Windows: the previous-instance test (a
// named mutex in the session's namespace, held until the process ends),
// the argument text, the end of the process, and the stop message box.
// The message texts come from the string table through the wide functions,
// so the Japanese texts are right whatever the system's ANSI code page.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/conversions.h"

namespace platform {

bool PreviousInstance() {
  // Asked once: the handle is never closed, so the claim lasts as long as
  // the process, and a second question from the same process must not see
  // its own mutex as another copy.
  static const bool previous = [] {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"Local\\gyrosav.instance");
    const DWORD error = ::GetLastError();
    if (mutex == nullptr) return error == ERROR_ACCESS_DENIED;
    return error == ERROR_ALREADY_EXISTS;
  }();
  return previous;
}

// Windows keeps the command line as the user typed it; main's copy of it
// is split and in the ANSI code page.
void KeepCommandLine(int, char**) {}

std::string ArgumentText() {
  return win32::Narrow(win32::SkipProgramName(::GetCommandLineW()));
}

void EndProcess() { ::ExitProcess(0); }

void FatalError() { ::ExitProcess(1); }

void ShowStopMessage(MessageId message, const char* title) {
  wchar_t buffer[512];
  const int length =
      ::LoadStringW(::GetModuleHandleW(nullptr), static_cast<UINT>(message),
                    buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
  // A program linked without the string table still says something.
  const std::wstring text = length > 0 ? std::wstring(buffer, length)
                                       : win32::Widen(MessageText(message));
  const std::wstring caption = win32::Widen(title ? title : kDisplayName);
  // Task-modal: with no owner this still disables every window of the
  // program (the settings dialog) until OK is pressed.
  ::MessageBoxW(nullptr, text.c_str(), caption.c_str(),
                MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace platform
