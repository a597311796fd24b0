/*
 * Converts strings between UTF-8 and UTF-16 through the Windows API, and finds where the arguments
 * begin in a raw command line.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/win32/conversions.h"

namespace platform::win32 {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // With no buffer this call only counts; as the size is explicit, the count includes no
  // terminator.
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, &wide[0], length);
  return wide;
}

std::string Narrow(const std::wstring& utf16) {
  // The API fails on a length of zero, so empty input is answered first.
  if (utf16.empty()) return std::string();
  const int size = static_cast<int>(utf16.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size,
                                           nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, &narrow[0], length,
                        nullptr, nullptr);
  return narrow;
}

// The result points into commandLine and lives no longer than it does; "a b.exe" /s yields /s.
const wchar_t* SkipProgramName(const wchar_t* commandLine) {
  const wchar_t* p = commandLine;
  if (p == nullptr) return L"";
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"') ++p;
    // An unclosed quote stops at the terminator, which must not be stepped over.
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace platform::win32
