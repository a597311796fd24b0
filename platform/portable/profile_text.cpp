// Profile (INI) text, read and rewritten as Windows' profile calls do.
//
// The rules follow the real GetPrivateProfileStringA and
// WritePrivateProfileStringA as measured under Wine (tests/profile holds the
// cases, run against both):
//  - A line ends at CR, LF or any run of them; blanks (tab to CR, ^Z and
//    space) around a line, a section name, a key name and a value are
//    dropped. "[name]" starts a section (text after the last ']' is
//    ignored); a '[' line without ']' and a line without '=' are lines
//    like any other: kept, never a value.
//  - Names match without regard to case. Only the first section of a name
//    is searched, and in it the first key of a name, even one without '='
//    (which then reads as missing).
//  - A read copies the value, or else the default (its trailing spaces
//    dropped), without one pair of matching surrounding quotes, cut to the
//    buffer; a quoted value that fills the buffer exactly loses its last
//    character as well, as on Wine.
//  - A write that changes nothing leaves the text as it was, byte for byte.
//    Any other write rewrites the whole text tidily: one line per header
//    and per key, no blank lines, no blanks around '='; a new key goes at
//    the end of its section, a new section at the end of the text.
// Differences, by choice: the line break written is the one the text
// already uses (CR LF, else LF; Wine always writes CR LF); case is folded
// for ASCII letters only and bytes are taken as they are, without a code
// page. Lacking: UTF-16 files (a UTF-8 byte-order mark is kept), and the
// null arguments that list names or delete keys and sections.
#include "platform/portable/profile_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace profile_text {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x09 && u <= 0x0D) || u == 0x1A || u == 0x20;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  return TrimRight(TrimLeft(text));
}

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

struct Key {
  std::string name;
  bool hasValue = false;  // false for a line without '='
  std::string value;
};

struct Section {
  std::string name;  // empty for the lines before the first header
  std::vector<Key> keys;
};

struct Profile {
  bool byteOrderMark = false;
  std::string lineBreak = "\n";
  std::vector<Section> sections;
};

Profile Parse(const std::string& text) {
  Profile profile;
  std::string_view rest = text;
  if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    profile.byteOrderMark = true;
    rest.remove_prefix(kByteOrderMark.size());
  }
  const auto firstBreak = rest.find_first_of("\r\n");
  if (firstBreak != std::string_view::npos && rest[firstBreak] == '\r')
    profile.lineBreak = "\r\n";

  profile.sections.push_back(Section{});
  while (!rest.empty()) {
    auto end = std::min(rest.find_first_of("\r\n"), rest.size());
    std::string_view line = Trim(rest.substr(0, end));
    end = std::min(rest.find_first_not_of("\r\n", end), rest.size());
    rest.remove_prefix(end);
    if (line.empty()) continue;

    if (line.front() == '[') {
      const auto close = line.rfind(']');
      if (close != std::string_view::npos) {
        Section section;
        section.name = std::string(Trim(line.substr(1, close - 1)));
        profile.sections.push_back(std::move(section));
        continue;
      }
    }

    Key key;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      key.name = std::string(line);
    } else {
      key.name = std::string(TrimRight(line.substr(0, equals)));
      key.hasValue = true;
      key.value = std::string(TrimLeft(line.substr(equals + 1)));
    }
    // Wine keeps only the first of consecutive lines with an empty name.
    auto& keys = profile.sections.back().keys;
    if (!key.name.empty() || keys.empty() || !keys.back().name.empty())
      keys.push_back(std::move(key));
  }
  return profile;
}

std::string Serialize(const Profile& profile) {
  std::string text;
  if (profile.byteOrderMark) text += kByteOrderMark;
  for (const Section& section : profile.sections) {
    if (!section.name.empty())
      text += "[" + section.name + "]" + profile.lineBreak;
    for (const Key& key : section.keys) {
      text += key.name;
      if (key.hasValue) text += "=" + key.value;
      text += profile.lineBreak;
    }
  }
  return text;
}

// The first section of the name is the only one searched.
Section* FindSection(Profile& profile, std::string_view name) {
  for (Section& section : profile.sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

Key* FindKey(Section& section, std::string_view name) {
  for (Key& key : section.keys)
    if (SameName(key.name, name)) return &key;
  return nullptr;
}

// Copies as Wine does: one pair of matching quotes is dropped, and the
// closing quote's place is cleared even when the cut has already taken it.
void CopyEntry(char* buffer, std::string_view value, std::uint32_t size) {
  bool quoted = false;
  if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    quoted = true;
    value.remove_prefix(1);
  }
  const std::size_t count = std::min<std::size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), count);
  buffer[count] = '\0';
  if (quoted && size >= value.size() && count > 0) buffer[count - 1] = '\0';
}

}  // namespace

int Read(const std::string& fileText, const char* section, const char* key,
         const char* defaultText, char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::string_view fallback = defaultText ? defaultText : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);

  std::string_view value = fallback;
  Profile profile;
  if (section != nullptr && key != nullptr) {
    profile = Parse(fileText);
    if (Section* found = FindSection(profile, Trim(section))) {
      const Key* entry = FindKey(*found, Trim(key));
      if (entry != nullptr && entry->hasValue) value = entry->value;
    }
  }
  // Like the C strings of the real call, a value ends at its first NUL.
  value = value.substr(0, std::min(value.find('\0'), value.size()));
  CopyEntry(buffer, value, size);
  return static_cast<int>(std::strlen(buffer));
}

std::string Write(const std::string& fileText, const char* section,
                  const char* key, const char* value) {
  if (section == nullptr || key == nullptr || value == nullptr) return fileText;
  Profile profile = Parse(fileText);

  // Names are matched trimmed; a new one keeps what follows its leading
  // blanks, trailing blanks included, as Wine writes it.
  Section* target = FindSection(profile, Trim(section));
  if (target == nullptr) {
    Section created;
    created.name = std::string(TrimLeft(section));
    profile.sections.push_back(std::move(created));
    target = &profile.sections.back();
  }
  Key* entry = FindKey(*target, Trim(key));
  if (entry == nullptr) {
    Key created;
    created.name = std::string(TrimLeft(key));
    target->keys.push_back(std::move(created));
    entry = &target->keys.back();
  }

  const std::string_view newValue = TrimLeft(value);
  if (entry->hasValue && entry->value == newValue) return fileText;
  entry->hasValue = true;
  entry->value = std::string(newValue);
  return Serialize(profile);
}

}  // namespace profile_text
