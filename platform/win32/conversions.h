// Small conversions the Windows platform needs, kept free of <windows.h>
// so that they can be tested on their own: UTF-8 <-> UTF-16 text, the
// argument part of a command line, and twips to pixels.
#pragma once

#include <string>

#include "platform/common/twips.h"

namespace platform::win32 {

// UTF-8 to UTF-16 and back; malformed input becomes U+FFFD.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The part of a command line behind the program's name and the blanks
// (spaces and tabs) after it. A name in double quotes ends at the closing
// quote, blanks inside it included; an unquoted name ends at the first
// blank. The rest is returned as it stands: not split, not trimmed at its
// end.
const wchar_t* SkipProgramName(const wchar_t* commandLine);

using platform::TwipsToPixels;  // from platform/common/twips.h

}  // namespace platform::win32
