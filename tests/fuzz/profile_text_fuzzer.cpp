// Fuzzes the settings file's text rules (platform/portable/profile_text).
// The input is a section, a key, a value and a file text, parted by NULs.
// Reads of any file stay inside the buffer and agree across buffer sizes.
// A write of a legal key changes one place only: every other line stays
// byte for byte, the key's line is rewritten in place, or the new key
// follows the last line of its section that is not blank, or a new
// section ends the file, as Windows' profile calls place them; reading
// back gives the value written, and every other key reads as before. A
// UTF-16 file is checked alike in its UTF-8 form, and stays UTF-16.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portable/profile_text.h"
#include "platform/portable/utf16_text.h"

namespace {

// An invariant that does not hold is a finding: say which, then crash.
#define Check(holds)                                                           \
  ((holds) ? void(0)                                                           \
           : (std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #holds), \
              std::abort()))

bool IsBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x09 && u <= 0x0D) || u == 0x1A || u == 0x20;
}
std::string TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return std::string(text);
}
std::string TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}
std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }
bool SameName(std::string_view a, std::string_view b) {
  auto fold = [](char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return fold(x) == fold(y); });
}

// A line as the file holds it: its text and its break (CR LF, LF, CR or
// none at the very end).
struct Line {
  std::string text, lineBreak;
  bool operator==(const Line& other) const {
    return text == other.text && lineBreak == other.lineBreak;
  }
};

std::vector<Line> SplitLines(const std::string& body) {
  std::vector<Line> lines;
  std::size_t i = 0;
  while (i < body.size()) {
    Line line;
    while (i < body.size() && body[i] != '\r' && body[i] != '\n')
      line.text += body[i++];
    if (i < body.size()) {
      line.lineBreak = body[i++];
      if (line.lineBreak == "\r" && i < body.size() && body[i] == '\n') {
        line.lineBreak += body[i++];
      }
    }
    lines.push_back(line);
  }
  return lines;
}

bool IsHeader(const Line& line, std::string* name) {
  const std::string trimmed = Trim(line.text);
  if (trimmed.empty() || trimmed[0] != '[') return false;
  const std::size_t close = trimmed.rfind(']');
  if (close == std::string::npos) return false;
  *name = Trim(std::string_view(trimmed).substr(1, close - 1));
  return true;
}

// The key a line names, trimmed; empty for blank lines and headers.
std::string KeyOf(const Line& line) {
  std::string ignored;
  if (IsHeader(line, &ignored)) return "";
  const std::string trimmed = Trim(line.text);
  return TrimRight(std::string_view(trimmed).substr(0, trimmed.find('=')));
}

std::string Read(const std::string& file, const std::string& section,
                 const std::string& key) {
  // Room for any value: UTF-8 takes up to 3 bytes for 2 of UTF-16.
  std::vector<char> buffer(2 * file.size() + 2);
  const int count =
      profile_text::Read(file, section.c_str(), key.c_str(), "", buffer.data(),
                         std::uint32_t(buffer.size()));
  return std::string(buffer.data(), std::size_t(count));
}

// Any request on any file: the count is the copied text's length, the
// copy fits the buffer, and a smaller buffer gives a prefix of it.
void CheckReads(const std::string& file, const std::string& section,
                const std::string& key, const std::string& fallback) {
  std::vector<char> large(file.size() + fallback.size() + 2);
  const int full =
      profile_text::Read(file, section.c_str(), key.c_str(), fallback.c_str(),
                         large.data(), std::uint32_t(large.size()));
  Check(full >= 0 && std::size_t(full) < large.size() &&
        large[std::size_t(full)] == '\0' &&
        std::strlen(large.data()) == std::size_t(full));
  for (std::uint32_t size : {1u, 2u, 5u, 10u}) {
    std::vector<char> small(size);  // exactly this large, for the sanitizer
    const int count = profile_text::Read(file, section.c_str(), key.c_str(),
                                         fallback.c_str(), small.data(), size);
    Check(count >= 0 && std::uint32_t(count) < size &&
          small[std::size_t(count)] == '\0');
    Check(std::strncmp(small.data(), large.data(), std::size_t(count)) == 0);
  }
  Check(profile_text::Read(file, section.c_str(), key.c_str(), "", nullptr,
                           0) == 0);
}

// What the profile calls accept as a name or value to write: one line,
// and for names nothing that would read back as something else.
bool Writable(const std::string& section, const std::string& key,
              const std::string& value) {
  auto oneLine = [](const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
  };
  const std::string keyName = Trim(key);
  return oneLine(section) && oneLine(key) && oneLine(value) &&
         !Trim(section).empty() && !keyName.empty() && keyName[0] != '[' &&
         key.find('=') == std::string::npos;
}

// The value a read gives back: trimmed, one pair of matching quotes off.
std::string AsRead(const std::string& value) {
  std::string trimmed = Trim(value);
  if (trimmed.size() > 1 && (trimmed[0] == '"' || trimmed[0] == '\'') &&
      trimmed.back() == trimmed[0]) {
    trimmed = trimmed.substr(1, trimmed.size() - 2);
  }
  return trimmed;
}

// The write's changes, seen in the text as the profile rules see it (for
// a UTF-16 file its UTF-8 form, every unit kept): `file` before and
// `written` after, their first `start` bytes a mark that stays.
void CheckPlacement(const std::string& file, const std::string& written,
                    std::size_t start, const std::string& section,
                    const std::string& key, const std::string& value) {
  Check(written.compare(0, start, file, 0, start) == 0);
  const std::vector<Line> before = SplitLines(file.substr(start));
  const std::vector<Line> after = SplitLines(written.substr(start));
  const std::string lineBreak = before.empty() || before[0].lineBreak.empty()
                                    ? "\n"
                                    : before[0].lineBreak;
  const Line keyLine{TrimLeft(key) + "=" + TrimLeft(value), lineBreak};

  // Where Windows puts the key: the first section of the name, in it the
  // first line of the key's name; else after the section's last line that
  // is not blank (or its header).
  std::size_t header = before.size(), found = before.size(),
              anchor = before.size();
  for (std::size_t i = 0; i < before.size() && header == before.size(); ++i) {
    std::string name;
    if (IsHeader(before[i], &name) && SameName(name, Trim(section)))
      header = anchor = i;
  }
  for (std::size_t i = header + 1; i < before.size(); ++i) {
    std::string name;
    if (IsHeader(before[i], &name)) break;
    if (Trim(before[i].text).empty()) continue;
    anchor = i;
    if (found == before.size() && SameName(KeyOf(before[i]), Trim(key)))
      found = i;
  }

  std::vector<Line> expected = before;
  if (header == before.size()) {
    if (!expected.empty() && expected.back().lineBreak.empty()) {
      expected.back().lineBreak = lineBreak;
    }
    expected.push_back({"[" + TrimLeft(section) + "]", lineBreak});
    expected.push_back(keyLine);
  } else if (found != before.size()) {
    Line& line = expected[found];
    const std::size_t equals = line.text.find('=');
    const std::string kept = equals == std::string::npos
                                 ? TrimRight(line.text) + "="
                                 : line.text.substr(0, equals + 1);
    const bool unchanged =
        equals != std::string::npos &&
        Trim(line.text.substr(equals + 1)) == TrimLeft(value);
    if (!unchanged) line.text = kept + TrimLeft(value);
  } else {
    if (expected[anchor].lineBreak.empty())
      expected[anchor].lineBreak = lineBreak;
    Line inserted = keyLine;
    // A lone CR must not join the empty LF line after it into one break.
    if (inserted.lineBreak == "\r" && anchor + 1 < before.size() &&
        before[anchor + 1].text.empty() &&
        before[anchor + 1].lineBreak == "\n") {
      inserted.lineBreak = "\r\n";
    }
    expected.insert(expected.begin() + std::ptrdiff_t(anchor) + 1, inserted);
  }
  Check(after == expected);

  // Every other key of the file reads as before.
  std::string current = "";
  int checked = 0;
  for (const Line& line : before) {
    std::string name;
    if (IsHeader(line, &name)) {
      current = name;
      continue;
    }
    const std::string other = KeyOf(line);
    // A name is passed as a C string: one with a NUL cannot be asked for.
    const bool askable = (current + other).find('\0') == std::string::npos;
    if (other.empty() || !askable ||
        (SameName(current, Trim(section)) && SameName(other, Trim(key)))) {
      continue;
    }
    if (++checked > 16) break;
    Check(Read(written, current, other) == Read(file, current, other));
  }
}

void CheckWrite(const std::string& file, const std::string& section,
                const std::string& key, const std::string& value) {
  const std::string written =
      profile_text::Write(file, section.c_str(), key.c_str(), value.c_str());
  Check(Read(written, section, key) == AsRead(value));

  const utf16_text::ByteOrder order = utf16_text::Detect(file);
  if (order == utf16_text::ByteOrder::kNone) {
    const std::size_t start = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    CheckPlacement(file, written, start, section, key, value);
    return;
  }
  // A UTF-16 file stays UTF-16, and its text as the rules see it encodes
  // back to every unit of the file, an odd last byte read as a unit of
  // its own (its low half).
  using utf16_text::LoneSurrogates;
  const std::string before =
      utf16_text::ToUtf8(file, order, LoneSurrogates::kKept);
  std::string units = file.substr(2);
  if (units.size() % 2 == 1) {
    units.insert(order == utf16_text::ByteOrder::kBigEndian ? units.size() - 1
                                                            : units.size(),
                 1, '\0');
  }
  Check(utf16_text::FromUtf8(before, order) == units);
  Check(utf16_text::Detect(written) == order);
  const std::string after =
      utf16_text::ToUtf8(written, order, LoneSurrogates::kKept);
  CheckPlacement(before, after, 0, section, key, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  std::size_t at = 0;
  for (std::string& part : parts) {
    const std::size_t nul = std::min(input.find('\0', at), input.size());
    part = input.substr(std::min(at, input.size()),
                        nul - std::min(at, input.size()));
    at = nul + 1;
  }
  const std::string file = at < input.size() ? input.substr(at) : "";
  const std::string& section = parts[0];
  const std::string& key = parts[1];
  const std::string& value = parts[2];

  CheckReads(file, section, key, value);
  if (!Writable(section, key, value)) return 0;
  if (utf16_text::Detect(file) == utf16_text::ByteOrder::kNone) {
    CheckWrite(file, section, key, value);
  } else {
    // Into a UTF-16 file a caller writes text, not stray bytes.
    CheckWrite(file, utf16_text::WellFormed(section),
               utf16_text::WellFormed(key), utf16_text::WellFormed(value));
  }
  return 0;
}
