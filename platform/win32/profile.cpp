// The profile calls of platform.h, forwarded to Windows' ANSI functions.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/platform.h"

namespace platform {

// The result counts the characters copied, without the terminating null; a value too long for the
// buffer is cut, giving 9 for a size of 10.
int GetPrivateProfileStringA(const char* section, const char* key,
                             const char* defaultText, char* buffer,
                             std::uint32_t size, const char* fileName) {
  return static_cast<int>(::GetPrivateProfileStringA(section, key, defaultText,
                                                     buffer, size, fileName));
}

// A null text deletes the key and a null key the whole section, as Windows defines.
int WritePrivateProfileStringA(const char* section, const char* key,
                               const char* text, const char* fileName) {
  return ::WritePrivateProfileStringA(section, key, text, fileName) ? 1 : 0;
}

}  // namespace platform
