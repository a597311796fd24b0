// Profile (INI) text, read and rewritten as Windows' profile calls do.
//
// Reads follow the real GetPrivateProfileStringA as measured under Wine;
// writes keep the file as Windows' WritePrivateProfileStringA does, which
// Wine does not (tests/profile holds the cases, run against both):
//  - A line ends at CR LF, LF or CR; blanks (tab to CR, ^Z and space)
//    around a line, a section name, a key name and a value are dropped.
//    "[name]" starts a section (text after the last ']' is ignored); a '['
//    line without ']' and a line without '=' are lines like any other:
//    kept, never a value.
//  - Names match without regard to case. Only the first section of a name
//    is searched, and in it the first key of a name, even one without '='
//    (which then reads as missing).
//  - A read copies the value, or else the default (its trailing spaces
//    dropped), without one pair of matching surrounding quotes, cut to the
//    buffer; a quoted value that fills the buffer exactly loses its last
//    character as well, as on Wine.
//  - A write that changes nothing leaves the text as it was, byte for byte.
//    Any other write touches one place only: the found key's line keeps
//    everything up to its '=' and takes the new value up to its end; a new
//    key goes after the last line of its section that is not blank; a new
//    section goes at the end. Every other byte stays: blank lines,
//    comments, junk, indentation and line breaks. A new line breaks as the
//    file's first line does (LF in a new file).
// Differences from Wine, by choice: Wine rewrites the whole file on every
// change (no blank lines, no blanks around '=', CR LF throughout); case is
// folded for ASCII letters only and bytes are taken as they are, without a
// code page.
//  - A file that begins with a UTF-16 byte-order mark (either order) is
//    read as UTF-16; a write keeps it in UTF-16 with its mark, every unit
//    it does not change as it was, an odd last byte too. The caller's
//    texts are UTF-8 there (Windows takes the ANSI code page), malformed
//    bytes U+FFFD. A UTF-8 byte-order mark is skipped and kept.
// Lacking: the null arguments that list names or delete keys and sections.
#include "platform/portable/profile_text.h"

#include "platform/portable/utf16_text.h"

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

// One line of the text as it stands: its characters are [begin, end), its
// line break (CR LF, LF, CR or none at the end) is [end, next).
struct RawLine {
  std::size_t begin = 0, end = 0, next = 0;
};

std::vector<RawLine> SplitLines(std::string_view text, std::size_t start) {
  std::vector<RawLine> lines;
  while (start < text.size()) {
    RawLine line;
    line.begin = start;
    line.end = std::min(text.find_first_of("\r\n", start), text.size());
    line.next = line.end;
    if (line.next < text.size()) {
      line.next += (text[line.next] == '\r' && line.next + 1 < text.size() &&
                    text[line.next + 1] == '\n')
                       ? 2
                       : 1;
    }
    lines.push_back(line);
    start = line.next;
  }
  return lines;
}

enum class Kind { kBlank, kHeader, kEntry };

// What one line means; reads and writes share it so that both find the
// same section and key.
struct LineInfo {
  Kind kind = Kind::kBlank;
  std::string_view name;       // the section's or key's, trimmed
  bool hasValue = false;       // an entry with '='
  std::string_view value;      // trimmed
  std::size_t equals = 0;      // where '=' stands in the raw line
  std::size_t contentEnd = 0;  // where the raw line's trailing blanks start
};

LineInfo Classify(std::string_view raw) {
  LineInfo info;
  const std::string_view line = Trim(raw);
  if (line.empty()) return info;
  info.contentEnd = TrimRight(raw).size();
  if (line.front() == '[') {
    const auto close = line.rfind(']');
    if (close != std::string_view::npos) {
      info.kind = Kind::kHeader;
      info.name = Trim(line.substr(1, close - 1));
      return info;
    }
  }
  info.kind = Kind::kEntry;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) {
    info.name = line;
  } else {
    info.name = TrimRight(line.substr(0, equals));
    info.hasValue = true;
    info.value = TrimLeft(line.substr(equals + 1));
    info.equals = raw.find('=');
  }
  return info;
}

std::size_t TextStart(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark
             ? kByteOrderMark.size()
             : 0;
}

struct Key {
  std::string_view name;
  bool hasValue = false;  // false for a line without '='
  std::string_view value;
};

struct Section {
  std::string_view name;  // empty for the lines before the first header
  std::vector<Key> keys;
};

// The sections and keys as a read sees them; views into the text.
std::vector<Section> Parse(std::string_view text, std::size_t start) {
  std::vector<Section> sections(1);
  for (const RawLine& raw : SplitLines(text, start)) {
    const LineInfo info = Classify(text.substr(raw.begin, raw.end - raw.begin));
    if (info.kind == Kind::kBlank) continue;
    if (info.kind == Kind::kHeader) {
      sections.push_back(Section{info.name, {}});
      continue;
    }
    // Wine keeps only the first of consecutive lines with an empty name.
    auto& keys = sections.back().keys;
    if (!info.name.empty() || keys.empty() || !keys.back().name.empty())
      keys.push_back(Key{info.name, info.hasValue, info.value});
  }
  return sections;
}

// The first section of the name is the only one searched.
const Section* FindSection(const std::vector<Section>& sections,
                           std::string_view name) {
  for (const Section& section : sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

const Key* FindKey(const Section& section, std::string_view name) {
  for (const Key& key : section.keys)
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

int ReadText(std::string_view text, std::size_t start, const char* section,
             const char* key, const char* defaultText, char* buffer,
             std::uint32_t size) {
  std::string_view fallback = defaultText ? defaultText : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);

  std::string_view value = fallback;
  if (section != nullptr && key != nullptr) {
    const std::vector<Section> sections = Parse(text, start);
    if (const Section* found = FindSection(sections, Trim(section))) {
      const Key* entry = FindKey(*found, Trim(key));
      if (entry != nullptr && entry->hasValue) value = entry->value;
    }
  }
  // Like the C strings of the real call, a value ends at its first NUL.
  value = value.substr(0, std::min(value.find('\0'), value.size()));
  CopyEntry(buffer, value, size);
  return static_cast<int>(std::strlen(buffer));
}

std::string WriteText(const std::string& fileText, std::size_t start,
                      const char* section, const char* key, const char* value) {
  const std::string_view text = fileText;
  const std::vector<RawLine> lines = SplitLines(text, start);
  std::vector<LineInfo> infos;
  for (const RawLine& raw : lines)
    infos.push_back(Classify(text.substr(raw.begin, raw.end - raw.begin)));

  // A new line breaks as the first line of the file does.
  std::string lineBreak = "\n";
  if (!lines.empty() && lines.front().next > lines.front().end)
    lineBreak = std::string(
        text.substr(lines.front().end, lines.front().next - lines.front().end));

  const std::string_view newValue = TrimLeft(value);
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  // Names are matched trimmed; a new one keeps what follows its leading
  // blanks, trailing blanks included, as Windows writes it.
  const std::string newKeyLine =
      std::string(TrimLeft(key)) + "=" + std::string(newValue) + lineBreak;

  // The first section of the name: the lines after its header up to the
  // next header. The lines before the first header have the empty name.
  std::size_t first = 0;
  bool found = sectionName.empty();
  for (std::size_t k = 0; k < lines.size() && !found; ++k) {
    if (infos[k].kind == Kind::kHeader &&
        SameName(infos[k].name, sectionName)) {
      found = true;
      first = k + 1;
    }
  }

  if (!found) {
    std::string updated = fileText;
    if (updated.size() > start && updated.back() != '\n' &&
        updated.back() != '\r')
      updated += lineBreak;
    return updated + "[" + std::string(TrimLeft(section)) + "]" + lineBreak +
           newKeyLine;
  }

  std::size_t last = first;  // one past the section's last line
  while (last < lines.size() && infos[last].kind != Kind::kHeader) ++last;

  for (std::size_t k = first; k < last; ++k) {
    const LineInfo& info = infos[k];
    if (info.kind != Kind::kEntry || !SameName(info.name, keyName)) continue;
    if (info.hasValue && info.value == newValue) return fileText;
    // Everything up to '=' stays; the value runs to the line's end.
    const std::size_t keep =
        lines[k].begin + (info.hasValue ? info.equals + 1 : info.contentEnd);
    return fileText.substr(0, keep) + (info.hasValue ? "" : "=") +
           std::string(newValue) + fileText.substr(lines[k].end);
  }

  // A new key follows the section's last line that is not blank (else its
  // header), before any blank lines that part it from the next section.
  std::size_t anchor = first > 0 ? first - 1 : lines.size();
  for (std::size_t k = first; k < last; ++k)
    if (infos[k].kind != Kind::kBlank) anchor = k;
  std::size_t at = start;  // the lines before any header may be empty
  bool needsBreak = false;
  if (anchor < lines.size()) {
    at = lines[anchor].next;
    needsBreak = lines[anchor].next == lines[anchor].end;
  }
  // A lone CR before an empty LF line would join it into one CR LF break
  // and take that line away; the new line then breaks with CR LF.
  std::string inserted = newKeyLine;
  if (lineBreak == "\r" && at < text.size() && text[at] == '\n')
    inserted += '\n';
  return fileText.substr(0, at) + (needsBreak ? lineBreak : "") + inserted +
         fileText.substr(at);
}

}  // namespace

int Read(const std::string& fileText, const char* section, const char* key,
         const char* defaultText, char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const utf16_text::ByteOrder order = utf16_text::Detect(fileText);
  if (order == utf16_text::ByteOrder::kNone)
    return ReadText(fileText, TextStart(fileText), section, key, defaultText,
                    buffer, size);
  const std::string text = utf16_text::ToUtf8(
      fileText, order, utf16_text::LoneSurrogates::kReplaced);
  return ReadText(text, 0, section, key, defaultText, buffer, size);
}

std::string Write(const std::string& fileText, const char* section,
                  const char* key, const char* value) {
  if (section == nullptr || key == nullptr || value == nullptr) return fileText;
  const utf16_text::ByteOrder order = utf16_text::Detect(fileText);
  if (order == utf16_text::ByteOrder::kNone)
    return WriteText(fileText, TextStart(fileText), section, key, value);

  // Edited as UTF-8 that keeps every unit, even a lone surrogate; the
  // caller's texts are made well-formed so that they bring in none.
  const std::string text =
      utf16_text::ToUtf8(fileText, order, utf16_text::LoneSurrogates::kKept);
  const std::string updated =
      WriteText(text, 0, utf16_text::WellFormed(section).c_str(),
                utf16_text::WellFormed(key).c_str(),
                utf16_text::WellFormed(value).c_str());
  if (updated == text) return fileText;
  std::string units = utf16_text::FromUtf8(updated, order);
  // An odd last byte read as a unit of its own stays a single byte while
  // it ends the file; elsewhere it takes its place as a whole unit.
  const bool big = order == utf16_text::ByteOrder::kBigEndian;
  const std::string whole = big ? std::string{'\0', fileText.back()}
                                : std::string{fileText.back(), '\0'};
  if (fileText.size() % 2 == 1 && units.size() >= 2 &&
      units.compare(units.size() - 2, 2, whole) == 0)
    units.erase(units.size() - (big ? 2 : 1), 1);
  return std::string(utf16_text::Mark(order)) + units;
}

}  // namespace profile_text
