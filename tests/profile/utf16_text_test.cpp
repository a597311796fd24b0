// UTF-16 settings files beyond the shared table: what the caller is given
// for letters beyond ASCII, and the units that a write must keep exactly
// even where they are not well-formed.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/portable/profile_text.h"
#include "platform/portable/utf16_text.h"

namespace {

using utf16_text::ByteOrder;

// A file from raw units, with its mark (little-endian unless told).
std::string Units(std::initializer_list<char16_t> units,
                  ByteOrder order = ByteOrder::kLittleEndian) {
  std::string file(utf16_text::Mark(order));
  for (const char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    file += order == ByteOrder::kBigEndian ? high : low;
    file += order == ByteOrder::kBigEndian ? low : high;
  }
  return file;
}

std::string Ascii(const char* text) {
  std::string file;
  for (const char* c = text; *c; ++c) {
    file += *c;
    file += '\0';
  }
  return file;
}

std::string ReadMax(const std::string& file, std::uint32_t size = 10) {
  char buffer[32];
  std::memset(buffer, '#', sizeof buffer);
  const int count = profile_text::Read(file, "screen", "max", "", buffer, size);
  EXPECT_EQ(count, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

TEST(Utf16TextTest, ValuesReachTheCallerAsUtf8) {
  // "max=日é" in both byte orders, and a character beyond the BMP.
  EXPECT_EQ(ReadMax("\xFF\xFE" + Ascii("[screen]\nmax=") +
                    std::string("\xE5\x65\xE9\x00", 4)),
            "\xE6\x97\xA5\xC3\xA9");
  EXPECT_EQ(ReadMax(Units({'[', 's', 'c', 'r', 'e', 'e', 'n', ']', '\n', 'm',
                           'a', 'x', '=', 0xD83D, 0xDE00},
                          ByteOrder::kBigEndian)),
            "\xF0\x9F\x98\x80");
}

TEST(Utf16TextTest, LoneSurrogatesReadAsReplacementCharacters) {
  EXPECT_EQ(ReadMax(Units({'[', 's', 'c', 'r', 'e', 'e', 'n', ']', '\n', 'm',
                           'a', 'x', '=', 0xD800, '1', 0xDC00})),
            "\xEF\xBF\xBD"
            "1"
            "\xEF\xBF\xBD");
}

TEST(Utf16TextTest, AWriteKeepsEveryOtherUnitExactly) {
  // A comment with lone surrogates of both kinds, a NUL, a reversed pair,
  // and an odd last byte: none of it is touched.
  const std::string comment =
      Units({';', 0xDC00, 0xD800, 0xDBFF, 'x', 0xDFFF, 0x0000, 0xFFFF, '\n'})
          .substr(2);
  const std::string before = "\xFF\xFE" + Ascii("[screen]\nmax=1\n") + comment +
                             Ascii("min=2\n") + "\x7F";
  const std::string after = profile_text::Write(before, "screen", "max", "35");
  EXPECT_EQ(after, "\xFF\xFE" + Ascii("[screen]\nmax=35\n") + comment +
                       Ascii("min=2\n") + "\x7F");
  EXPECT_EQ(ReadMax(after), "35");
}

TEST(Utf16TextTest, AnOddLastByteOfABigEndianFileStaysOneByte) {
  const std::string before = Units({'[', 's', 'c', 'r', 'e', 'e', 'n', ']',
                                    '\n', 'm', 'a', 'x', '=', '1', '\n'},
                                   ByteOrder::kBigEndian) +
                             "X";
  EXPECT_EQ(profile_text::Write(before, "screen", "max", "2"),
            Units({'[', 's', 'c', 'r', 'e', 'e', 'n', ']', '\n', 'm', 'a', 'x',
                   '=', '2', '\n'},
                  ByteOrder::kBigEndian) +
                "X");
}

TEST(Utf16TextTest, TheCallersUtf8IsWrittenAsItsCharacters) {
  // "é" and "日" from the caller become U+00E9 and U+65E5 in the file.
  EXPECT_EQ(profile_text::Write(Units({'[', 'a', ']', '\n'}), "a", "k",
                                "\xC3\xA9\xE6\x97\xA5"),
            Units({'[', 'a', ']', '\n', 'k', '=', 0x00E9, 0x65E5, '\n'}));
}

TEST(Utf16TextTest, MalformedTextOfTheCallerIsWrittenAsReplacement) {
  // A lone byte 0xFF and the UTF-8 form of a lone surrogate (ED A0 80)
  // bring no lone unit into the file.
  const std::string after = profile_text::Write(
      "\xFF\xFE" + Ascii("[screen]\n"), "screen", "max", "9\xFF\xED\xA0\x80");
  EXPECT_EQ(after, "\xFF\xFE" + Ascii("[screen]\nmax=9") +
                       std::string("\xFD\xFF\xFD\xFF\xFD\xFF\xFD\xFF", 8) +
                       Ascii("\n"));
}

TEST(Utf16TextTest, WellFormedTextComesBackWhole) {
  const std::string text =
      "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBF\x7F";
  for (const ByteOrder order :
       {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
    const std::string file = std::string(utf16_text::Mark(order)) +
                             utf16_text::FromUtf8(text, order);
    EXPECT_EQ(utf16_text::Detect(file), order);
    EXPECT_EQ(
        utf16_text::ToUtf8(file, order, utf16_text::LoneSurrogates::kReplaced),
        text);
  }
  EXPECT_EQ(utf16_text::WellFormed(text), text);
  // Overlong forms and points beyond U+10FFFF are malformed.
  std::string replaced;
  for (int k = 0; k < 6; ++k) replaced += "\xEF\xBF\xBD";
  EXPECT_EQ(utf16_text::WellFormed("\xC0\xAF\xF4\x90\x80\x80"), replaced);
}

// Random files, heavy in line breaks, '=', brackets and surrogates: the
// text a write edits always gives back the file's own units, and a write
// reads back as written and changes nothing when repeated.
TEST(Utf16TextTest, RandomFilesComeBackUnitForUnit) {
  std::mt19937 random(20261220);
  const char16_t common[] = {'\n',   '\r',   '=',    '[',    ']',    ' ',
                             'm',    'a',    'x',    's',    'c',    'r',
                             'e',    'n',    0,      0xD800, 0xDBFF, 0xDC00,
                             0xDFFF, 0xFEFF, 0xFFFF, 0x00E9};
  for (int round = 0; round < 3000; ++round) {
    const ByteOrder order =
        round % 2 ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian;
    std::string file(utf16_text::Mark(order));
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      const char16_t unit = random() % 3 ? common[random() % std::size(common)]
                                         : static_cast<char16_t>(random());
      const char low = static_cast<char>(unit & 0xFF);
      const char high = static_cast<char>(unit >> 8);
      file += order == ByteOrder::kBigEndian ? high : low;
      file += order == ByteOrder::kBigEndian ? low : high;
    }
    std::string expected = file.substr(2);
    if (random() % 4 == 0) {  // an odd last byte: a unit of its own
      const char last = static_cast<char>(random());
      file += last;
      expected += order == ByteOrder::kBigEndian ? std::string{'\0', last}
                                                 : std::string{last, '\0'};
    }
    SCOPED_TRACE("round " + std::to_string(round));

    const std::string text =
        utf16_text::ToUtf8(file, order, utf16_text::LoneSurrogates::kKept);
    EXPECT_EQ(utf16_text::FromUtf8(text, order), expected)
        << "every unit comes back";

    const std::string value = std::to_string(random() % 1000);
    const std::string written =
        profile_text::Write(file, "screen", "max", value.c_str());
    EXPECT_EQ(utf16_text::Detect(written), order);
    EXPECT_EQ(ReadMax(written), value);
    EXPECT_EQ(profile_text::Write(written, "screen", "max", value.c_str()),
              written)
        << "the same value again leaves every byte";
  }
}

}  // namespace
