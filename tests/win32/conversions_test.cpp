// The command-line split behind ArgumentText, the twips rounding behind
// the window positions, and the UTF-8 / UTF-16 conversions.
#include "platform/win32/conversions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::win32::Narrow;
using platform::win32::SkipProgramName;
using platform::win32::TwipsToPixels;
using platform::win32::Widen;

struct CommandLineCase {
  const wchar_t* commandLine;
  const wchar_t* argumentText;
};

TEST(SkipProgramName, LeavesTheWholeTextBehindTheNameAndItsBlanks) {
  const CommandLineCase cases[] = {
      {L"prog.exe /s", L"/s"},
      {L"\"C:\\a b\\prog.exe\"   /c", L"/c"},
      {L"prog.exe", L""},
      {L"\"C:\\a b\\prog.exe\"", L""},
      {L"", L""},
      {L"prog.exe\t \t/S", L"/S"},
      // Nothing behind the switch is cut off, nothing is split.
      {L"prog.exe /s /c", L"/s /c"},
      {L"prog.exe /p 1234", L"/p 1234"},
      {L"prog.exe /c:5678", L"/c:5678"},
      {L"prog.exe /s ", L"/s "},
      // A quoted name ends at its closing quote, even with no blank after.
      {L"\"prog.exe\"/s", L"/s"},
      // An unquoted name ends at the first blank, quotes or not.
      {L"C:\\x\"y\\prog.exe -s", L"-s"},
      // An unclosed quote takes the rest as the name.
      {L"\"C:\\prog.exe /s", L""},
      // Blanks before the name are not skipped: the name is then empty.
      {L" /s", L"/s"},
  };
  for (const CommandLineCase& c : cases)
    EXPECT_EQ(std::wstring(SkipProgramName(c.commandLine)), c.argumentText)
        << "command line: " << Narrow(c.commandLine);
}

TEST(SkipProgramName, ReturnsAPointerIntoTheCommandLine) {
  const wchar_t* line = L"prog.exe  /s";
  EXPECT_EQ(SkipProgramName(line), line + 10);
  EXPECT_STREQ(SkipProgramName(nullptr), L"");
}

struct TwipsCase {
  int twips, dotsPerInch, pixels;
};

TEST(TwipsToPixels, RoundsToTheNearestPixelHalvesToEven) {
  const TwipsCase cases[] = {
      {0, 96, 0},
      {1560, 96, 104},  // the width of ImeForm
      {7275, 96, 485},  // ImeForm's design position
      {3720, 96, 248},
      {-2200, 96, -147},   // -146.67
      {-2200, 120, -183},  // -183.33
      {-2200, 144, -220},
      {1560, 120, 130},
      {7, 96, 0},  // 0.4667
      {8, 96, 1},  // 0.5333
      {15, 96, 1},
      {-7, 96, 0},
      {-8, 96, -1},
      // Exact halves go to the even neighbour.
      {15, 48, 0},    // 0.5
      {45, 48, 2},    // 1.5
      {75, 48, 2},    // 2.5
      {-15, 48, 0},   // -0.5
      {-45, 48, -2},  // -1.5
      {-75, 48, -2},  // -2.5
  };
  for (const TwipsCase& c : cases)
    EXPECT_EQ(TwipsToPixels(c.twips, c.dotsPerInch), c.pixels)
        << c.twips << " twips at " << c.dotsPerInch << " dpi";
}

TEST(TextConversion, JapaneseTextSurvivesTheRoundTrip) {
  const std::string utf8 = "gyrosav.ini\xE3\x81\xAEmax\xE5\x80\xA4";  // のmax値
  const std::wstring utf16 = L"gyrosav.ini\u306Emax\u5024";
  EXPECT_EQ(Widen(utf8), utf16);
  EXPECT_EQ(Narrow(utf16), utf8);
  EXPECT_EQ(Widen(""), L"");
  EXPECT_EQ(Narrow(L""), "");
  // Characters outside the basic plane come as surrogate pairs.
  EXPECT_EQ(Narrow(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

}  // namespace
