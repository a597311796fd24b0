// winlist_hook.dll: a call-window-procedure hook that the system loads into
// the process whose controls winlist examines. Font handles belong to their
// process, so only there can GetObjectW describe a control's font.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "tools/winlist/font_query.h"

namespace {

void Answer(HWND control, DWORD askingProcess) {
  wchar_t name[64];
  FontAnswerName(askingProcess, name);
  HANDLE mapping = ::OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (!mapping) return;
  auto* answer = static_cast<FontAnswer*>(
      ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(FontAnswer)));
  if (answer) {
    HGDIOBJ font =
        reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0));
    answer->hasFont =
        font && ::GetObjectW(font, sizeof answer->font, &answer->font) ==
                    sizeof answer->font;
    answer->window = control;
    ::UnmapViewOfFile(answer);
  }
  ::CloseHandle(mapping);
}

}  // namespace

extern "C" __attribute__((dllexport)) LRESULT CALLBACK
WinlistCallWindowHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    static const UINT query = ::RegisterWindowMessageW(kFontQueryMessage);
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (call->message == query)
      Answer(call->hwnd, static_cast<DWORD>(call->wParam));
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
