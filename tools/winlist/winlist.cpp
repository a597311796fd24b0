// winlist: lists the windows of the session as JSON, for tests that drive
// the program from the outside (run under Wine in the same prefix and on
// the same display as the program under test).
//
//   winlist            one line per top-level window (hidden ones too),
//                      each with its child controls
//   winlist --cursor   whether the cursor shows, and where it is
//   winlist --focus    the focused, active and foreground windows
//
// Texts are UTF-8. Rectangles are in screen pixels. A control's font is
// read inside its own process by winlist_hook.dll (beside winlist.exe):
// "font" is an object (face, height, weight, italic, charset), "system"
// when the control has no font of its own, or null when it cannot be read
// (a process of the other bitness, or the hook not found).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "tools/winlist/font_query.h"

namespace {

std::string Narrow(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0,
                                         nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, &narrow[0], size, nullptr,
                          nullptr);
  return narrow;
}

// A small JSON writer: values are appended in order; the caller places the
// commas through Key() and Item().
class Json {
 public:
  void Open(char bracket) {
    Separate();
    text_ += bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    text_ += bracket;
    first_.pop_back();
  }
  void Key(const char* name) {
    Separate();
    Quoted(name);
    text_ += ':';
    pendingValue_ = true;
  }
  void String(const std::string& utf8) {
    Separate();
    Quoted(utf8);
  }
  // A key and its value.
  void NumberField(const char* name, long long value) {
    Key(name);
    Number(value);
  }
  void BoolField(const char* name, bool value) {
    Key(name);
    Bool(value);
  }
  void StringField(const char* name, const std::string& utf8) {
    Key(name);
    String(utf8);
  }
  void Number(long long value) {
    Separate();
    text_ += std::to_string(value);
  }
  void Bool(bool value) {
    Separate();
    text_ += value ? "true" : "false";
  }
  void Null() {
    Separate();
    text_ += "null";
  }
  // Writes the document as one line and starts a new one.
  void Flush() {
    text_ += '\n';
    std::fwrite(text_.data(), 1, text_.size(), stdout);
    text_.clear();
    first_.clear();
  }

 private:
  void Quoted(const std::string& utf8) {
    text_ += '"';
    for (unsigned char c : utf8) {
      switch (c) {
        case '"': text_ += "\\\""; break;
        case '\\': text_ += "\\\\"; break;
        case '\n': text_ += "\\n"; break;
        case '\r': text_ += "\\r"; break;
        case '\t': text_ += "\\t"; break;
        default:
          if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            text_ += escaped;
          } else {
            text_ += static_cast<char>(c);
          }
      }
    }
    text_ += '"';
  }

  void Separate() {
    if (pendingValue_) {
      pendingValue_ = false;
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) text_ += ',';
    first_.back() = false;
  }

  std::string text_;
  std::vector<bool> first_;
  bool pendingValue_ = false;
};

std::string ClassName(HWND window) {
  wchar_t name[256];
  return Narrow(name, ::GetClassNameW(window, name, 256));
}

std::string WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = ::GetWindowTextW(window, text.data(), length + 1);
  return Narrow(text.data(), got);
}

// A window handle as a number: the same value xdotool and the program see.
long long HandleNumber(HWND window) {
  return static_cast<long long>(reinterpret_cast<std::uintptr_t>(window));
}

void WriteRect(Json& json, const char* name, const RECT& r) {
  json.Key(name);
  json.Open('{');
  json.NumberField("left", r.left);
  json.NumberField("top", r.top);
  json.NumberField("right", r.right);
  json.NumberField("bottom", r.bottom);
  json.NumberField("width", r.right - r.left);
  json.NumberField("height", r.bottom - r.top);
  json.Close('}');
}

RECT ClientRectOnScreen(HWND window) {
  RECT client = {};
  ::GetClientRect(window, &client);
  ::MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

// Reads control fonts inside their own process through winlist_hook.dll
// (font handles mean nothing outside the process that made them). Hooks
// only processes of winlist's own bitness; others' fonts stay unknown.
class FontReader {
 public:
  FontReader() {
    FontAnswerName(::GetCurrentProcessId(), mappingName_);
    mapping_ =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                             sizeof(FontAnswer), mappingName_);
    if (mapping_)
      answer_ = static_cast<FontAnswer*>(
          ::MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(FontAnswer)));
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, length);
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"winlist_hook.dll";
    module_ = ::LoadLibraryW(dll.c_str());
    if (module_)
      hook_ = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
          ::GetProcAddress(module_, "WinlistCallWindowHook")));
    query_ = ::RegisterWindowMessageW(kFontQueryMessage);
    BOOL wow = FALSE;
    ::IsWow64Process(::GetCurrentProcess(), &wow);
    ownWow64_ = wow != FALSE;
  }
  ~FontReader() {
    for (const auto& entry : hooks_)
      if (entry.second) ::UnhookWindowsHookEx(entry.second);
    if (answer_) ::UnmapViewOfFile(answer_);
    if (mapping_) ::CloseHandle(mapping_);
  }

  // True when the font is known; *font is null for the system font.
  bool Query(HWND control, bool* hasFont, LOGFONTW* font) {
    DWORD process = 0;
    const DWORD thread = ::GetWindowThreadProcessId(control, &process);
    if (!answer_ || !hook_ || !SameBitness(process)) return false;
    if (!HookThread(thread)) return false;
    answer_->window = nullptr;
    DWORD_PTR ignored = 0;
    if (!::SendMessageTimeoutW(control, query_, ::GetCurrentProcessId(), 0,
                               SMTO_ABORTIFHUNG, 2000, &ignored))
      return false;
    if (answer_->window != control) return false;
    *hasFont = answer_->hasFont != FALSE;
    *font = answer_->font;
    return true;
  }

 private:
  bool SameBitness(DWORD process) {
    HANDLE handle =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle) return false;
    BOOL wow = FALSE;
    const BOOL known = ::IsWow64Process(handle, &wow);
    ::CloseHandle(handle);
    return known && (wow != FALSE) == ownWow64_;
  }

  bool HookThread(DWORD thread) {
    auto found = hooks_.find(thread);
    if (found == hooks_.end())
      found = hooks_
                  .emplace(thread, ::SetWindowsHookExW(WH_CALLWNDPROC, hook_,
                                                       module_, thread))
                  .first;
    return found->second != nullptr;
  }

  wchar_t mappingName_[64];
  HANDLE mapping_ = nullptr;
  FontAnswer* answer_ = nullptr;
  HMODULE module_ = nullptr;
  HOOKPROC hook_ = nullptr;
  UINT query_ = 0;
  bool ownWow64_ = false;
  std::map<DWORD, HHOOK> hooks_;
};

FontReader* g_fonts = nullptr;

void WriteFont(Json& json, HWND window) {
  json.Key("font");
  bool hasFont = false;
  LOGFONTW font = {};
  if (!g_fonts || !g_fonts->Query(window, &hasFont, &font)) {
    json.Null();  // not known
    return;
  }
  if (!hasFont) {
    json.String("system");
    return;
  }
  json.Open('{');
  json.Key("face");
  json.String(Narrow(font.lfFaceName,
                     static_cast<int>(wcsnlen(font.lfFaceName, LF_FACESIZE))));
  json.NumberField("height", font.lfHeight);
  json.NumberField("weight", font.lfWeight);
  json.BoolField("italic", font.lfItalic != 0);
  json.NumberField("charset", font.lfCharSet);
  json.Close('}');
}

void WriteCommon(Json& json, HWND window) {
  json.NumberField("hwnd", HandleNumber(window));
  json.StringField("class", ClassName(window));
  RECT frame = {};
  ::GetWindowRect(window, &frame);
  WriteRect(json, "rect", frame);
  WriteRect(json, "client", ClientRectOnScreen(window));
  json.NumberField("style",
                   static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)));
  json.NumberField("exstyle",
                   static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE)));
  json.BoolField("visible", ::IsWindowVisible(window) != 0);
  json.BoolField("enabled", ::IsWindowEnabled(window) != 0);
}

BOOL CALLBACK ListChild(HWND child, LPARAM parameter) {
  Json& json = *reinterpret_cast<Json*>(parameter);
  json.Open('{');
  WriteCommon(json, child);
  json.StringField("text", WindowText(child));
  json.NumberField("parent", HandleNumber(::GetAncestor(child, GA_PARENT)));
  json.NumberField("id", ::GetDlgCtrlID(child));
  WriteFont(json, child);
  if (ClassName(child) == "ScrollBar") {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    json.Key("scroll");
    if (::GetScrollInfo(child, SB_CTL, &info)) {
      json.Open('{');
      json.NumberField("min", info.nMin);
      json.NumberField("max", info.nMax);
      json.NumberField("pos", info.nPos);
      json.NumberField("page", info.nPage);
      json.Close('}');
    } else {
      json.Null();
    }
  }
  json.Close('}');
  return TRUE;
}

BOOL CALLBACK ListTopLevel(HWND window, LPARAM parameter) {
  auto& windows = *reinterpret_cast<std::vector<HWND>*>(parameter);
  windows.push_back(window);
  return TRUE;
}

int ListWindows() {
  FontReader fonts;
  g_fonts = &fonts;
  std::vector<HWND> windows;
  ::EnumWindows(ListTopLevel, reinterpret_cast<LPARAM>(&windows));
  Json json;
  for (HWND window : windows) {
    if (!::IsWindow(window)) continue;  // gone while we looked
    json.Open('{');
    WriteCommon(json, window);
    json.StringField("caption", WindowText(window));
    const LONG exStyle = ::GetWindowLongW(window, GWL_EXSTYLE);
    json.BoolField("topmost", (exStyle & WS_EX_TOPMOST) != 0);
    json.BoolField("maximized", ::IsZoomed(window) != 0);
    json.BoolField("minimized", ::IsIconic(window) != 0);
    DWORD process = 0;
    const DWORD thread = ::GetWindowThreadProcessId(window, &process);
    json.NumberField("pid", process);
    json.NumberField("tid", thread);
    json.NumberField("owner", HandleNumber(::GetWindow(window, GW_OWNER)));
    json.Key("children");
    json.Open('[');
    ::EnumChildWindows(window, ListChild, reinterpret_cast<LPARAM>(&json));
    json.Close(']');
    json.Close('}');
    json.Flush();
  }
  g_fonts = nullptr;
  return 0;
}

int ShowCursorState() {
  CURSORINFO info = {};
  info.cbSize = sizeof info;
  if (!::GetCursorInfo(&info)) return 1;
  Json json;
  json.Open('{');
  json.Key("cursor");
  json.Open('{');
  json.BoolField("showing", (info.flags & CURSOR_SHOWING) != 0);
  json.NumberField("flags", info.flags);
  json.NumberField("x", info.ptScreenPos.x);
  json.NumberField("y", info.ptScreenPos.y);
  json.Close('}');
  json.Close('}');
  json.Flush();
  return 0;
}

void WriteWindowBrief(Json& json, const char* name, HWND window) {
  json.Key(name);
  if (!window) {
    json.Null();
    return;
  }
  json.Open('{');
  json.NumberField("hwnd", HandleNumber(window));
  json.StringField("class", ClassName(window));
  json.StringField("text", WindowText(window));
  json.NumberField("id", ::GetDlgCtrlID(window));
  json.NumberField("toplevel", HandleNumber(::GetAncestor(window, GA_ROOT)));
  json.Close('}');
}

int ShowFocus() {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  const BOOL known = ::GetGUIThreadInfo(0, &info);
  Json json;
  json.Open('{');
  WriteWindowBrief(json, "focus", known ? info.hwndFocus : nullptr);
  WriteWindowBrief(json, "active", known ? info.hwndActive : nullptr);
  WriteWindowBrief(json, "foreground", ::GetForegroundWindow());
  json.Close('}');
  json.Flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Bytes go out as they are: no CR before LF, no code-page translation.
  _setmode(_fileno(stdout), _O_BINARY);
  int result = 2;
  if (argc == 1) {
    result = ListWindows();
  } else if (argc == 2 && std::strcmp(argv[1], "--cursor") == 0) {
    result = ShowCursorState();
  } else if (argc == 2 && std::strcmp(argv[1], "--focus") == 0) {
    result = ShowFocus();
  } else {
    std::fputs("usage: winlist [--cursor | --focus]\n", stderr);
  }
  std::fflush(stdout);
  return result;
}
