// UTF-16 settings text to UTF-8 and back, exact for every file: a lone
// surrogate kept in its three-byte form comes back as the same unit, so a
// write that changes one line leaves every other unit of the file as it
// was, well-formed or not.
#include "platform/portable/utf16_text.h"

#include <cstdint>

namespace utf16_text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string* out, char32_t point) {
  if (point < 0x80) {
    *out += static_cast<char>(point);
  } else if (point < 0x800) {
    *out += static_cast<char>(0xC0 | (point >> 6));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *out += static_cast<char>(0xE0 | (point >> 12));
    *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (point >> 18));
    *out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

void AppendUnit(std::string* out, std::uint16_t unit, ByteOrder order) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  if (order == ByteOrder::kBigEndian) {
    *out += high;
    *out += low;
  } else {
    *out += low;
    *out += high;
  }
}

bool IsSurrogate(char32_t point) { return point >= 0xD800 && point <= 0xDFFF; }

enum class Surrogates { kAccepted, kRefused };

// One code point of UTF-8 at `at`, advancing it; a malformed byte gives
// U+FFFD and advances by one. Overlong forms and points beyond U+10FFFF
// are malformed; surrogate points only when refused.
char32_t NextPoint(std::string_view text, std::size_t* at,
                   Surrogates surrogates) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  const unsigned char lead = byte(*at);
  int length = 0;
  char32_t point = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, least = 0x10000;
  }
  if (length == 0 || *at + length > text.size()) {
    ++*at;
    return kReplacement;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(*at + k);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return kReplacement;
    }
    point = (point << 6) | (next & 0x3F);
  }
  if (point < least || point > 0x10FFFF ||
      (IsSurrogate(point) && surrogates == Surrogates::kRefused)) {
    ++*at;
    return kReplacement;
  }
  *at += length;
  return point;
}

}  // namespace

ByteOrder Detect(std::string_view file) {
  if (file.substr(0, 2) == "\xFF\xFE") return ByteOrder::kLittleEndian;
  if (file.substr(0, 2) == "\xFE\xFF") return ByteOrder::kBigEndian;
  return ByteOrder::kNone;
}

std::string_view Mark(ByteOrder order) {
  switch (order) {
    case ByteOrder::kLittleEndian: return "\xFF\xFE";
    case ByteOrder::kBigEndian: return "\xFE\xFF";
    case ByteOrder::kNone: break;
  }
  return {};
}

std::string ToUtf8(std::string_view file, ByteOrder order,
                   LoneSurrogates lone) {
  std::string text;
  const std::size_t start = Mark(order).size();
  const std::size_t bytes = file.size() > start ? file.size() - start : 0;
  // An odd last byte is a unit of its own, the byte its low half in either
  // order, as Windows reads it.
  const std::size_t count = (bytes + 1) / 2;
  const auto byte = [&](std::size_t k) -> char32_t {
    return static_cast<unsigned char>(file[start + k]);
  };
  const auto unit = [&](std::size_t k) -> char32_t {
    if (2 * k + 1 == bytes) return byte(2 * k);
    return order == ByteOrder::kBigEndian
               ? (byte(2 * k) << 8) | byte(2 * k + 1)
               : (byte(2 * k + 1) << 8) | byte(2 * k);
  };
  text.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const char32_t current = unit(k);
    if (current >= 0xD800 && current <= 0xDBFF && k + 1 < count) {
      const char32_t next = unit(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(&text,
                   0x10000 + ((current - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    if (IsSurrogate(current) && lone == LoneSurrogates::kReplaced) {
      AppendUtf8(&text, kReplacement);
    } else {
      AppendUtf8(&text, current);
    }
  }
  return text;
}

std::string FromUtf8(std::string_view text, ByteOrder order) {
  std::string file;
  file.reserve(2 * text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char32_t point = NextPoint(text, &at, Surrogates::kAccepted);
    if (point < 0x10000) {
      AppendUnit(&file, static_cast<std::uint16_t>(point), order);
    } else {
      const char32_t offset = point - 0x10000;
      AppendUnit(&file, static_cast<std::uint16_t>(0xD800 + (offset >> 10)),
                 order);
      AppendUnit(&file, static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF)),
                 order);
    }
  }
  return file;
}

std::string WellFormed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();)
    AppendUtf8(&out, NextPoint(text, &at, Surrogates::kRefused));
  return out;
}

}  // namespace utf16_text
