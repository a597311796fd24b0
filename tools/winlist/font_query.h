// The exchange between winlist and winlist_hook.dll: winlist sends the
// registered message kFontQueryMessage to a control with its own process id
// in wParam; the hook, running in the control's process, answers in the
// named mapping of that id.
#pragma once

#include <windows.h>

#include <cwchar>

constexpr wchar_t kFontQueryMessage[] = L"winlist.font-query";

struct FontAnswer {
  HWND window;   // the control answered for; null until answered
  BOOL hasFont;  // false: the control draws with the system font
  LOGFONTW font;
};

inline void FontAnswerName(DWORD processId, wchar_t (&name)[64]) {
  std::swprintf(name, 64, L"Local\\winlist.font-answer.%lu",
                static_cast<unsigned long>(processId));
}
