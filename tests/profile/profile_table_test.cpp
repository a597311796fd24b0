// One table of profile cases, run against the platform's profile calls (the
// Linux file, or Windows' own under Wine) and against profile_text in
// memory. Each case gives the file before, one call, what the call returns
// and copies, and the file afterwards, byte for byte. Our write keeps every
// line it does not change, as Windows does; Wine rewrites the whole file
// with CR LF line breaks, so under Wine a case's file afterwards is the
// one given for Wine where the case gives one (else ours), with every line
// break made CR LF. The texts for Wine were measured on it.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/portable/profile_text.h"
#include "platform/portable/utf16_text.h"
#include "tests/profile/profile_fixture.h"

namespace {

// Runs one table of profile cases through two parameterised Google Test suites. The builders fill
// Case rows, Cases() keeps them in one static vector, and AllCases and TextCases hand out pointers
// into it. ProfileCallTest puts the starting state on disk inside a place made by BeginCase,
// checks it, makes one platform call, and compares the result, the buffer and the file as Look
// reads it back. ProfileTextTest gives the same starting text to profile_text and compares
// strings, with no file involved. A row therefore ties both implementations to the same behaviour,
// and changing one changes what both must do.
enum class Place { kNoFile, kDirectory, kFile };

// What stands where the settings file goes.
struct State {
  // The default matches NoFile(), so a State that is not filled in stands for an absent file
  // rather than an empty one.
  Place place = Place::kNoFile;
  // Left empty for no file and for a directory, so that two such states compare equal.
  // ProfileTextTest passes this text on as it is, which makes a missing file and an empty one the
  // same input there.
  std::string text;  // the file's bytes when there is a file
};

State NoFile() { return {Place::kNoFile, {}}; }
State Directory() { return {Place::kDirectory, {}}; }
State File(std::string text) { return {Place::kFile, std::move(text)}; }

// Compares the place as well as the bytes, because an empty file and no file both have empty text.
// EXPECT_EQ and ASSERT_EQ on a State rely on this operator.
bool operator==(const State& a, const State& b) {
  return a.place == b.place && a.text == b.text;
}

// Google Test prints a State through this operator when a comparison fails. Line breaks and
// unprintable bytes are escaped, since many cases differ in nothing but a CR, an LF or a blank
// line.
std::ostream& operator<<(std::ostream& out, const State& state) {
  if (state.place == Place::kNoFile) return out << "no file";
  if (state.place == Place::kDirectory) return out << "a directory";
  out << "file \"";
  for (const char c : state.text) {
    if (c == '\r') {
      out << "\\r";
    } else if (c == '\n') {
      // The escape stands in for the break itself, so a whole file prints on one line and expected
      // and actual text can be compared by eye.
      out << "\\n";
    } else if (std::isprint(static_cast<unsigned char>(c))) {
      // The cast in the test above matters: isprint is undefined for negative values, and where
      // char is signed the bytes from 0x80 up are negative.
      out << c;
    } else {
      // The mask undoes sign extension: a signed char holding 0xEF widens to 0xFFFFFFEF and is cut
      // back to ef. Then std::dec puts the stream back to decimal for whatever is printed next.
      // There is no zero padding, so the little-endian UTF-16 character 9 prints as 9\x0.
      out << "\\x" << std::hex << (static_cast<unsigned>(c) & 0xFF) << std::dec;
    }
  }
  return out << "\"";
}

// One row of the table, for a read or a write alike. The builders below fill it by position, so a
// field added, removed or moved here must be changed in each of them too.
struct Case {
  const char* says;  // the expectation, as a sentence
  State before;
  // Chooses the branch in both tests. For a read, `after` and `afterOnWine` are not looked at; for
  // a write, `size` and `buffer` are not.
  bool write;
  const char* section;
  const char* key;
  const char* argument;  // the default of a read, the value of a write
  std::uint32_t size;    // a read's buffer size
  // For a read, the number of characters copied without the closing NUL; for a write, 1 for
  // success or 0 for failure. ProfileTextTest does not check it for writes, as profile_text::Write
  // returns the new text and no status.
  int result;
  std::string buffer;  // what a read copies
  bool fileUnchanged;  // the file afterwards is `before`, byte for byte
  std::string after;   // otherwise the file written
  // Written with LF breaks, because WrittenByCalls turns them into CR LF before comparing. When it
  // is not set, `after` serves for Wine too.
  std::optional<std::string> afterOnWine;  // where Wine's rewrite differs
};

// The fields in the order of Case, as they fill its lines.
// clang-format off
Case Read(const char* says, State before, const char* key, int result,
          std::string buffer) {
  // Fixes the section to "screen", the default to empty and the buffer to 10 characters. Ten
  // leaves room for nine and the NUL, which is why the long values in these cases come back as
  // nine characters.
  return {says, std::move(before), false, "screen", key, "", 10, result,
          std::move(buffer), true, {}, {}};
}

// For reads that vary what Read holds fixed: the section, the default text or the buffer size.
// Like Read, it marks the file as unchanged, so the disk is compared with `before` after the call.
Case ReadWith(const char* says, State before, const char* section,
              const char* key, const char* defaultText, std::uint32_t size,
              int result, std::string buffer) {
  return {says, std::move(before), false, section, key, defaultText, size,
          result, std::move(buffer), true, {}, {}};
}

// For writes to "screen" that succeed and change the file: the result is fixed at 1 and `after` is
// compared. Give `afterOnWine` when Wine's tidy rewrite differs from `after` in more than its line
// breaks.
Case Write(const char* says, State before, const char* key, const char* value,
           std::string after, std::optional<std::string> afterOnWine = {}) {
  return {says, std::move(before), true, "screen", key, value, 0, 1, {},
          false, std::move(after), std::move(afterOnWine)};
}

// For writes where the section or the requested names matter. It takes no text for Wine, so a case
// belongs here when `after` with its breaks made CR LF is also what Wine leaves.
Case WriteWith(const char* says, State before, const char* section,
               const char* key, const char* value, int result,
               std::string after) {
  return {says, std::move(before), true, section, key, value, 0, result, {},
          false, std::move(after), {}};
}

// For writes after which the place must look just as before. The result is a parameter because
// there are two ways to get there: 1 when the value is already the one asked for, 0 when a
// directory stands in the way.
Case WriteLeavingFile(const char* says, State before, const char* key,
                      const char* value, int result) {
  return {says, std::move(before), true, "screen", key, value, 0, result, {},
          true, {}, {}};
}

// clang-format on

// Failures name the case by its sentence rather than by its address.
void PrintTo(const Case* c, std::ostream* out) {
  *out << "\"" << c->says << "\"";
}

// A tidy file with LF breaks and no stray blanks, so a case using it shows the effect of the call
// alone.
const std::string kSettings = "[screen]\nmax=90\nmin=10\nspeed=1\nthreed=1\n";
// Holds an indented header, blank lines, an indented comment, a key with blanks around its equals
// sign, a line without one, and a second section. The writes that use it show which of these
// survive untouched and where a new key lands among them.
const std::string kUntidy =
    "  [ screen ]  \n\n ; comment \n  max =  80  \n\njunk line\n\n"
    "[other]\nx = 1\n";
// The UTF-8 byte-order mark. Passed through Little, it becomes a second mark character after the
// UTF-16 one, which is how the case about a second mark builds its file.
const std::string kMark = "\xEF\xBB\xBF";

// A file in UTF-16 of either byte order, with its mark, holding `text`
// (UTF-8 here).
std::string Little(std::string_view text) {
  // The two bytes FF FE come first, then the converted text: "x" gives FF FE 78 00. A case that
  // adds "X" after the call gets one byte more, and so a file with half a character at its end.
  return "\xFF\xFE" +
         utf16_text::FromUtf8(text, utf16_text::ByteOrder::kLittleEndian);
}
std::string Big(std::string_view text) {
  // The same with the bytes of each unit swapped: "x" gives FE FF 00 78.
  return "\xFE\xFF" +
         utf16_text::FromUtf8(text, utf16_text::ByteOrder::kBigEndian);
}

// The vector is built on the first call and lives until the program ends. Both suites keep
// pointers to its elements as parameters, so it must stay const and be returned by reference;
// pointers into a copy would dangle. Each sentence must also be unlike the others once TestName
// has reduced it to letters and digits.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Reading: what is found, and the count returned.
      Read("A missing file reads as the empty default", NoFile(), "max", 0, ""),
      Read("An empty file reads as the empty default", File(""), "max", 0, ""),
      Read("A value is copied and its length returned", File(kSettings), "max",
           2, "90"),
      Read("A file with CR LF line breaks reads alike",
           File("[screen]\r\nmax=90\r\nmin=10\r\n"), "min", 2, "10"),
      Read("A file with lone CR line breaks reads alike",
           File("[screen]\rmax=90\rmin=10\r"), "min", 2, "10"),
      Read("The last line needs no line break", File("[screen]\nmax=90"), "max",
           2, "90"),
      Read("A value of twelve digits reads as its first nine",
           File("[screen]\nmax=123456789012\n"), "max", 9, "123456789"),
      Read("A value of nine characters fits whole",
           File("[screen]\nmax=abcdefghi\n"), "max", 9, "abcdefghi"),
      Read("A key with nothing after the equals sign reads as empty",
           File("[screen]\nmax=90\nmin=\nspeed=1\n"), "min", 0, ""),
      Read("A missing section reads as the default", File("[other]\nmax=90\n"),
           "max", 0, ""),
      Read("A missing key reads as the default", File("[screen]\nmin=10\n"),
           "max", 0, ""),
      Read("A key before the first header belongs to no section",
           File("max=90\n[screen]\n"), "max", 0, ""),
      Read("A line without an equals sign is no value", File("[screen]\nmax\n"),
           "max", 0, ""),
      Read("A line without an equals sign hides a later key of its name",
           File("[screen]\nmax\nmax=5\n"), "max", 0, ""),
      Read("Blanks around names and values are dropped but not inside",
           File("  [ screen ]  \n   max   =   9 0   \n"), "max", 3, "9 0"),
      Read("Tabs count as blanks", File("[screen]\n\tmax\t=\t7\t\n"), "max", 1,
           "7"),
      Read("A trailing control Z counts as a blank",
           File("[screen]\nmax=7\x1a\n"), "max", 1, "7"),
      Read("Section and key names match in any case",
           File("[SCREEN]\nMax=90\n"), "mAX", 2, "90"),
      ReadWith("Blanks around the requested names are dropped",
               File("[screen]\nmax=90\n"), "  screen  ", "  max  ", "", 10, 2,
               "90"),
      Read("Double quotes around a value are removed",
           File("[screen]\nmax=\"90\"\n"), "max", 2, "90"),
      Read("Single quotes around a value are removed",
           File("[screen]\nmax='90'\n"), "max", 2, "90"),
      Read("Quotes that do not match are kept", File("[screen]\nmax=\"90'\n"),
           "max", 4, "\"90'"),
      Read("A lone quote is kept", File("[screen]\nmax=\"\n"), "max", 1, "\""),
      Read("A pair of quotes alone reads as empty",
           File("[screen]\nmax=\"\"\n"), "max", 0, ""),
      Read("Blanks inside quotes are kept", File("[screen]\nmax=\" 9 \"\n"),
           "max", 3, " 9 "),
      Read("A long quoted value is cut to nine characters",
           File("[screen]\nmax=\"123456789012\"\n"), "max", 9, "123456789"),
      Read("A quoted value of nine characters loses its last one",
           File("[screen]\nmax=\"123456789\"\n"), "max", 8, "12345678"),
      Read("The first of two keys of one name wins",
           File("[screen]\nmax=1\nmax=2\n"), "max", 1, "1"),
      Read("Only the first of two sections of one name is searched",
           File("[screen]\nmin=1\n[screen]\nmax=2\n"), "max", 0, ""),
      Read("A section after another one is found",
           File("[other]\nmax=1\n[screen]\nmax=2\n"), "max", 1, "2"),
      Read("A comment line is no key", File("[screen]\n;max=1\n"), "max", 0,
           ""),
      Read("An equals sign inside a value is part of it",
           File("[screen]\nmax = a=b\n"), "max", 3, "a=b"),
      Read("Text after the bracket of a header is ignored",
           File("[screen] ; note\nmax=4\n"), "max", 1, "4"),
      Read("A header without its closing bracket opens no section",
           File("[screen\nmax=4\n"), "max", 0, ""),
      Read("A UTF-8 byte-order mark is skipped",
           File(kMark + "[screen]\nmax=90\n"), "max", 2, "90"),
      Read("A UTF-16 little-endian file is read",
           File(Little("[screen]\r\nmax=90\r\nmin=10\r\n")), "min", 2, "10"),
      Read("A UTF-16 big-endian file is read",
           File(Big("[screen]\r\nmax=90\r\nmin=10\r\n")), "min", 2, "10"),
      Read("A UTF-16 file follows the rules of any other",
           File(Little(" [ SCREEN ] \n; note\nmax\n  MIN =  \"7 5\"  \n")),
           "min", 3, "7 5"),
      Read("A UTF-16 value is cut to nine characters",
           File(Big("[screen]\nmax=123456789012\n")), "max", 9, "123456789"),
      Read("A UTF-16 file of its mark alone reads as the empty default",
           File("\xFF\xFE"), "max", 0, ""),
      Read("A UTF-16 file without the key reads as the empty default",
           File(Little("[screen]\nmin=1\n")), "max", 0, ""),
      Read("An odd last byte of a UTF-16 file is a character of its own",
           File(Little("[screen]\nmax=90") + "X"), "max", 3, "90X"),
      Read("An odd last byte of a big-endian file is a character of its own",
           File(Big("[screen]\nmax=90") + "X"), "max", 3, "90X"),
      Read("A UTF-16 value ends at a NUL character",
           File(Little(std::string("[screen]\nmax=9\0"
                                   "8\nmin=1\n",
                                   19))),
           "max", 1, "9"),
      Read("A second byte-order mark in a UTF-16 file is a character",
           File(Little(kMark + "[screen]\nmax=7\n")), "max", 0, ""),
      ReadWith("The default is copied for a missing key",
               File("[screen]\nmax=90\n"), "screen", "min", "dflt", 10, 4,
               "dflt"),
      ReadWith("Trailing spaces of the default are dropped, leading ones kept",
               File("[screen]\nmax=90\n"), "screen", "min", "  dflt  ", 10, 6,
               "  dflt"),
      ReadWith("Quotes around the default are removed", NoFile(), "screen",
               "min", "\"q\"", 10, 1, "q"),
      ReadWith("A long default is cut to nine characters",
               File("[screen]\nmax=90\n"), "screen", "min", "abcdefghijkl", 10,
               9, "abcdefghi"),
      ReadWith("A buffer of one character holds only the NUL",
               File("[screen]\nmax=90\n"), "screen", "max", "", 1, 0, ""),
      ReadWith("A buffer of two characters holds one",
               File("[screen]\nmax=90\n"), "screen", "max", "", 2, 1, "9"),
      ReadWith("A directory in the file's place reads as the default with its "
               "quotes",
               Directory(), "screen", "max", "\"q\" ", 10, 3, "\"q\""),

      // Writing: what the file holds afterwards.
      Write("A write creates a missing file", NoFile(), "max", "90",
            "[screen]\nmax=90\n"),
      Write("A write fills an empty file", File(""), "max", "90",
            "[screen]\nmax=90\n"),
      Write("A write replaces a value in place", File(kSettings), "speed", "5",
            "[screen]\nmax=90\nmin=10\nspeed=5\nthreed=1\n"),
      WriteLeavingFile("A write of the same value leaves the file untouched",
                       File(" [screen]\n\n max = 90 \n"), "max", "90", 1),
      Write("A value differing only in case is replaced",
            File("[screen]\nmax=abc\n"), "max", "ABC", "[screen]\nmax=ABC\n"),
      Write("A new key goes at the end of its section",
            File("[screen]\nmax=90\n[other]\nx=1\n"), "min", "10",
            "[screen]\nmax=90\nmin=10\n[other]\nx=1\n"),
      Write("A new section goes at the end of the file", File("[other]\nx=1\n"),
            "max", "90", "[other]\nx=1\n[screen]\nmax=90\n"),
      Write("A new section follows a last line without line break",
            File("[other]\nx=1"), "max", "90",
            "[other]\nx=1\n[screen]\nmax=90\n"),
      Write("Lines before the first header are kept",
            File("; settings\n[screen]\nmax=1\n"), "max", "2",
            "; settings\n[screen]\nmax=2\n"),
      Write("A new value follows the equals sign and every other line stays",
            File(kUntidy), "max", "90",
            "  [ screen ]  \n\n ; comment \n  max =90\n\njunk line\n\n"
            "[other]\nx = 1\n",
            "[screen]\n; comment\nmax=90\njunk line\n[other]\nx=1\n"),
      Write("A new key goes after the last line of its section that is not "
            "blank",
            File(kUntidy), "min", "10",
            "  [ screen ]  \n\n ; comment \n  max =  80  \n\njunk line\n"
            "min=10\n\n[other]\nx = 1\n",
            "[screen]\n; comment\nmax=80\njunk line\nmin=10\n[other]\nx=1\n"),
      Write("Blank lines and comments between keys stay",
            File("[screen]\nmax=90\n\n; in steps\nspeed=1\n\nthreed=1\n"),
            "speed", "5",
            "[screen]\nmax=90\n\n; in steps\nspeed=5\n\nthreed=1\n",
            "[screen]\nmax=90\n; in steps\nspeed=5\nthreed=1\n"),
      Write("Indentation and blanks around other keys stay",
            File("[screen]\n  max = 90\n\tmin\t=\t10\n"), "min", "20",
            "[screen]\n  max = 90\n\tmin\t=20\n", "[screen]\nmax=90\nmin=20\n"),
      Write("Other sections stay as they are",
            File("[before]\n a = 1 \n\n[screen]\nmax=1\n\n[after]\n b = 2 \n"),
            "max", "2",
            "[before]\n a = 1 \n\n[screen]\nmax=2\n\n[after]\n b = 2 \n",
            "[before]\na=1\n[screen]\nmax=2\n[after]\nb=2\n"),
      Write("A new key goes before the blank lines that end its section",
            File("[screen]\nmax=90\n\n\n[other]\nx=1\n"), "min", "10",
            "[screen]\nmax=90\nmin=10\n\n\n[other]\nx=1\n",
            "[screen]\nmax=90\nmin=10\n[other]\nx=1\n"),
      Write("A new key follows the header of a section without keys",
            File("[screen]\n\n[other]\nx=1\n"), "max", "90",
            "[screen]\nmax=90\n\n[other]\nx=1\n",
            "[screen]\nmax=90\n[other]\nx=1\n"),
      Write("A new key follows a last line without line break",
            File("[screen]\nmax=90"), "min", "10",
            "[screen]\nmax=90\nmin=10\n"),
      Write("A value on a last line without line break is replaced in place",
            File("[screen]\nmax=90"), "max", "5", "[screen]\nmax=5",
            "[screen]\nmax=5\n"),
      Write("A new section goes after the blank lines and comments at the end",
            File("[other]\nx=1\n\n; end\n\n"), "max", "90",
            "[other]\nx=1\n\n; end\n\n[screen]\nmax=90\n",
            "[other]\nx=1\n; end\n[screen]\nmax=90\n"),
      Write("Names keep their spelling when a value is replaced",
            File("[SCREEN]\nMAX=1\n"), "max", "2", "[SCREEN]\nMAX=2\n"),
      WriteWith("Blanks around the requested names are dropped to match",
                File("[screen]\nmax=1\n"), "  screen  ", "  max  ", "2", 1,
                "[screen]\nmax=2\n"),
      WriteWith("New names lose their leading blanks only", File("[a]\nx=1\n"),
                "  new  ", "  key  ", "3", 1, "[a]\nx=1\n[new  ]\nkey  =3\n"),
      Write("A value loses its leading blanks only", File("[screen]\nmax=80\n"),
            "max", "  70  ", "[screen]\nmax=70  \n"),
      Write("An empty value is written", File("[screen]\nmax=80\n"), "max", "",
            "[screen]\nmax=\n"),
      Write("Quotes in a value are written as given",
            File("[screen]\nmax=80\n"), "max", "\"q\"",
            "[screen]\nmax=\"q\"\n"),
      Write("A line without an equals sign takes the value after its name",
            File("[screen]\n  max  \n"), "max", "5", "[screen]\n  max=5\n",
            "[screen]\nmax=5\n"),
      Write("The first of two keys of one name is replaced",
            File("[screen]\nmax=1\nmax=2\n"), "max", "3",
            "[screen]\nmax=3\nmax=2\n"),
      Write("A new key goes into the first of two sections of one name",
            File("[screen]\nmin=1\n[screen]\nmax=2\n"), "max", "3",
            "[screen]\nmin=1\nmax=3\n[screen]\nmax=2\n"),
      Write("Text after the bracket of a header stays",
            File("[screen] ; note\nmax=4\n"), "max", "5",
            "[screen] ; note\nmax=5\n", "[screen]\nmax=5\n"),
      Write("A header without its closing bracket is kept as a line",
            File("[screen\nmax=4\n"), "max", "5",
            "[screen\nmax=4\n[screen]\nmax=5\n"),
      Write("Consecutive lines without a name stay",
            File("[screen]\n=5\n=6\nmax=3\n"), "max", "4",
            "[screen]\n=5\n=6\nmax=4\n", "[screen]\n=5\nmax=4\n"),
      Write("A UTF-8 byte-order mark is kept",
            File(kMark + "[screen]\nmax=90\n"), "max", "1",
            kMark + "[screen]\nmax=1\n"),
      Write("A file with CR LF line breaks keeps them",
            File("[screen]\r\nmax=80\r\n"), "max", "90",
            "[screen]\r\nmax=90\r\n"),
      Write("A new line in a CR LF file ends in CR LF",
            File("[screen]\r\nmax=80\r\n\r\n[other]\r\nx=1\r\n"), "min", "10",
            "[screen]\r\nmax=80\r\nmin=10\r\n\r\n[other]\r\nx=1\r\n",
            "[screen]\nmax=80\nmin=10\n[other]\nx=1\n"),
      Write("A new line breaks as the first line does, and the others stay",
            File("[screen]\rmax=80\n"), "min", "10",
            "[screen]\rmax=80\nmin=10\r", "[screen]\nmax=80\nmin=10\n"),
      Write(
          "A new line that breaks with a lone CR keeps the empty line after it",
          File("[screen]\rmax=80\n\n[other]\nx=1\n"), "min", "10",
          "[screen]\rmax=80\nmin=10\r\n\n[other]\nx=1\n",
          "[screen]\nmax=80\nmin=10\n[other]\nx=1\n"),
      Write("A UTF-16 little-endian file keeps its encoding",
            File(Little("[screen]\r\nmax=80\r\nmin=10\r\n")), "max", "90",
            Little("[screen]\r\nmax=90\r\nmin=10\r\n")),
      Write("A UTF-16 big-endian file keeps its encoding",
            File(Big("[screen]\r\nmax=80\r\nmin=10\r\n")), "max", "90",
            Big("[screen]\r\nmax=90\r\nmin=10\r\n")),
      Write("A new key in a UTF-16 file is UTF-16",
            File(Big("[screen]\r\nmax=80\r\n\r\n[other]\r\nx=1\r\n")), "speed",
            "3", Big("[screen]\r\nmax=80\r\nspeed=3\r\n\r\n[other]\r\nx=1\r\n"),
            Big("[screen]\nmax=80\nspeed=3\n[other]\nx=1\n")),
      Write("A new section in a UTF-16 file is UTF-16",
            File(Little("[other]\r\nx=1\r\n")), "max", "90",
            Little("[other]\r\nx=1\r\n[screen]\r\nmax=90\r\n")),
      Write("A UTF-16 file of its mark alone takes the section and key",
            File("\xFF\xFE"), "max", "90", Little("[screen]\nmax=90\n")),
      Write("Other lines of a UTF-16 file stay, letters beyond ASCII too",
            File(Little("[screen]\n; \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9 "
                        "\xF0\x9F\x98\x80\n  max = 1 \n")),
            "max", "2",
            Little("[screen]\n; \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9 "
                   "\xF0\x9F\x98\x80\n  max =2\n"),
            Little("[screen]\n; \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9 "
                   "\xF0\x9F\x98\x80\nmax=2\n")),
      WriteLeavingFile(
          "A write of the same value leaves a UTF-16 file untouched",
          File(Big("[screen]\n max = 90 \n")), "max", "90", 1),
      Write("An odd last byte of a UTF-16 file stays where a write keeps it",
            File(Little("[screen]\r\nmax=80\r\n") + "X"), "max", "90",
            Little("[screen]\r\nmax=90\r\n") + "X",
            Little("[screen]\nmax=90\nX\n")),
      Write("An odd last byte of a UTF-16 file becomes whole when lines follow",
            File(Little("[screen]\r\nmax=80") + "X"), "min", "90",
            Little("[screen]\r\nmax=80X\r\nmin=90\r\n")),
      WriteLeavingFile("A write fails on a directory in the file's place",
                       Directory(), "max", "90", 0),
  };
  return cases;
}

// Every LF made CR LF, as Wine writes a file; CR LF and a lone CR stay. A
// UTF-16 file stays UTF-16.
std::string WithCrLf(const std::string& text) {
  // The encoding has to be known first. In UTF-16 an LF takes two bytes, and putting a single CR
  // byte in front of it would shift every unit after it.
  const utf16_text::ByteOrder order = utf16_text::Detect(text);
  if (order != utf16_text::ByteOrder::kNone) {
    // Goes through UTF-8 and back, with the mark put in front again. The inner call ends in the
    // byte loop below, since FF and FE do not occur in UTF-8 and so no UTF-16 mark can be found
    // there. Lone surrogates are asked to be kept, so that the round trip changes nothing but line
    // breaks.
    return std::string(utf16_text::Mark(order)) +
           utf16_text::FromUtf8(
               WithCrLf(utf16_text::ToUtf8(text, order,
                                           utf16_text::LoneSurrogates::kKept)),
               order);
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Adds a CR only where none stands before the LF: "a\nb" becomes "a\r\nb", while "a\r\nb"
    // stays. In "\r\n\n" the second LF follows an LF and gets a CR of its own. Testing i == 0
    // first keeps text[i - 1] from reading before the start.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The file a write leaves, on this platform's profile calls.
std::string WrittenByCalls(const Case& c) {
  // Away from Wine the expectation is exact, line breaks included, because a write there must
  // leave the other lines as they were.
  if (!profile_fixture::UnderWine()) return c.after;
  // Texts that already have CR LF pass through WithCrLf unchanged, so `after` can serve here
  // whichever break it is written with.
  return WithCrLf(c.afterOnWine.value_or(c.after));
}

// Google Test accepts letters, digits and underscores in a parameter's name, and the names within
// a suite must differ. The sentence is run together with each word capitalised: "Tabs count as
// blanks" becomes TabsCountAsBlanks. Two sentences that differ only in punctuation would collide.
std::string TestName(const ::testing::TestParamInfo<const Case*>& info) {
  std::string name;
  bool upper = true;
  for (const char c : std::string(info.param->says)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      // A digit comes through toupper as it is, so "UTF-16" becomes UTF16.
      name += upper ? static_cast<char>(std::toupper(c)) : c;
      upper = false;
    } else {
      // Blanks and punctuation are dropped, and however many stand in a row, the next letter or
      // digit starts a new word.
      upper = true;
    }
  }
  return name;
}

// Pointers keep the parameters cheap to copy and let PrintTo name a case by its sentence.
std::vector<const Case*> AllCases() {
  std::vector<const Case*> all;
  // The loop variable must be a reference: its address is what gets stored, and that has to be an
  // element of the static vector, not a copy that ends with the loop step.
  for (const Case& c : Cases()) all.push_back(&c);
  return all;
}

// profile_text knows files only: no directory can stand in their place.
std::vector<const Case*> TextCases() {
  // Cases with no file stay in, and run on empty text.
  std::vector<const Case*> text;
  for (const Case& c : Cases())
    if (c.before.place != Place::kDirectory) text.push_back(&c);
  return text;
}

// ---- The platform's profile calls, on the real file -----------------------

void Put(const std::filesystem::path& path, const State& state) {
  // For kNoFile neither branch runs, since BeginCase has already left the place empty. An empty
  // text still creates a file, of no bytes.
  if (state.place == Place::kDirectory) {
    std::filesystem::create_directory(path);
  } else if (state.place == Place::kFile) {
    // Binary mode keeps Windows from writing each LF as CR LF, which would spoil the byte-for-byte
    // start. The stream is a temporary, so the file is flushed and closed by the end of this
    // statement, before the profile call opens it.
    std::ofstream(path, std::ios::binary) << state.text;
  }
}

// The counterpart of Put: it turns what stands at the path back into a State, so that the same
// comparison serves before and after the call.
State Look(const std::filesystem::path& path) {
  std::error_code error;
  // Asked before opening, because on Linux a directory can be opened for reading and would then
  // look like an empty file. The overload with an error code gives false for a missing path
  // instead of throwing.
  if (std::filesystem::is_directory(path, error)) return Directory();
  std::ifstream in(path, std::ios::binary);
  if (!in) return NoFile();
  return File(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Google Test makes a new object for each case, so every case begins with a place of its own and
// leaves none of its file to the next one.
class ProfileCallTest : public ::testing::TestWithParam<const Case*> {
 protected:
  void SetUp() override {
    path_ = profile_fixture::BeginCase();
    // On Linux BeginCase returns an empty path when it cannot make its directory. This fatal
    // failure skips the test body, which would otherwise work on an empty path; TearDown still
    // runs.
    ASSERT_FALSE(path_.empty());
  }
  // Runs after a failed assertion too, so the file is removed, and on Linux the environment
  // variables are put back, whatever the case did.
  void TearDown() override { profile_fixture::EndCase(); }

  // Used by Put and Look alone. The profile calls get the bare kFileName and must find the same
  // file by themselves, so a wrong lookup shows up as a failed case.
  std::filesystem::path path_;
};

// Sets the place up, makes the one call the row describes, and checks everything it could have
// affected: the result, the buffer with the bytes after it, and what stands on disk.
TEST_P(ProfileCallTest, BehavesAsTheTableSays) {
  const Case& c = *GetParam();
  Put(path_, c.before);
  // Reads the start back before the call. Without this, a file that was not written as asked would
  // be blamed on the profile call.
  ASSERT_EQ(Look(path_), c.before) << "the fixture sets the file up";

  if (!c.write) {
    // Larger than the largest `size` in the table, 10, so at least six bytes remain to show a
    // write past the end. A case with a size of 16 or more would need a larger buffer here.
    char buffer[16];
    // The filler is neither NUL nor a character used in the cases, so a missing NUL and a stray
    // write both show.
    std::memset(buffer, '#', sizeof buffer);
    const int result =
        platform::GetPrivateProfileStringA(c.section, c.key, c.argument, buffer,
                                           c.size, profile_fixture::kFileName);
    EXPECT_EQ(result, c.result) << "the count of characters copied";
    // strnlen stops at c.size, so a copy without its NUL fails the comparison instead of being
    // read on past the buffer.
    EXPECT_EQ(std::string(buffer, strnlen(buffer, c.size)), c.buffer);
    // With a size of 1 the expected text is empty, and this asks for the NUL in buffer[0].
    EXPECT_EQ(buffer[c.buffer.size()], '\0') << "the copy ends in a NUL";
    // Starts at the first byte the call was not given: for a size of 2 it checks bytes 2 to 15.
    for (std::size_t i = c.size; i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], '#') << "nothing is written beyond the buffer";
    // Covers the missing file as well: a read must not create it.
    EXPECT_EQ(Look(path_), c.before) << "a read changes nothing on disk";
    return;
  }

  const int result = platform::WritePrivateProfileStringA(
      c.section, c.key, c.argument, profile_fixture::kFileName);
  // The comparison is exact, so success has to be 1 and not just some nonzero value.
  EXPECT_EQ(result, c.result) << "nonzero for success, 0 for failure";
  if (c.fileUnchanged) {
    // Compares the whole State, so after the failed write the directory must still be a directory.
    EXPECT_EQ(Look(path_), c.before);
  } else {
    // Wrapping the expected text in File also makes the case fail when the write leaves no file at
    // all.
    EXPECT_EQ(Look(path_), File(WrittenByCalls(c)));
  }
}

// The sentence becomes the last part of the test's name, as in
// Table/ProfileCallTest.BehavesAsTheTableSays/TabsCountAsBlanks, which can be given to
// --gtest_filter to run one case.
INSTANTIATE_TEST_SUITE_P(Table, ProfileCallTest,
                         ::testing::ValuesIn(AllCases()), TestName);

// ---- profile_text, the same cases in memory --------------------------------

class ProfileTextTest : public ::testing::TestWithParam<const Case*> {};

// Needs no fixture: text goes in, and a buffer or a new text comes out.
TEST_P(ProfileTextTest, BehavesAsTheTableSays) {
  const Case& c = *GetParam();
  if (!c.write) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // Takes the file's text in place of a file name; the other arguments are those of the platform
    // call, so the row's result and buffer apply unchanged.
    const int result = profile_text::Read(c.before.text, c.section, c.key,
                                          c.argument, buffer, c.size);
    EXPECT_EQ(result, c.result) << "the count of characters copied";
    EXPECT_EQ(std::string(buffer, strnlen(buffer, c.size)), c.buffer);
    for (std::size_t i = c.size; i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], '#') << "nothing is written beyond the buffer";
    return;
  }
  // Returns the whole text after the write rather than changing its input, so `before` is still
  // there to compare with.
  const std::string after =
      profile_text::Write(c.before.text, c.section, c.key, c.argument);
  if (c.fileUnchanged) {
    EXPECT_EQ(File(after), c.before) << "the text stays byte for byte";
  } else {
    // Compares with `after` even under Wine, because profile_text is this program's own code and
    // keeps the lines that Wine would tidy. File() on both sides gives failures the escaped
    // printing.
    EXPECT_EQ(File(after), File(c.after));
  }
}

// Uses the same names as the other suite, so a failure in both points to the shared rules, and one
// in ProfileCallTest alone to the handling of the real file.
INSTANTIATE_TEST_SUITE_P(Table, ProfileTextTest,
                         ::testing::ValuesIn(TextCases()), TestName);

}  // namespace
