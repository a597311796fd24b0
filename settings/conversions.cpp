#include "settings/conversions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses the number text built by the converters ("-12.5e-3"; a leading
// '+' already dropped). Out of range gives an infinity or zero, as strtod
// would, but without its dependence on the locale.
double ParseNumber(const std::string& number, bool negativeExponent) {
  double value = 0.0;
  const char* first = number.data();
  const char* last = first + number.size();
  const auto result = std::from_chars(first, last, value);
  if (result.ec == std::errc::result_out_of_range) {
    const bool negative = !number.empty() && number[0] == '-';
    value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  }
  return value;
}

// Reads an optional sign and decimal digits with at most one point from
// text[i...] into `number` (a '-' is kept, a '+' dropped). Returns whether
// any digit was read.
bool ReadMantissa(const std::string& text, std::size_t& i, std::string& number) {
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  return digits;
}

// Reads an exponent (E, an optional sign, digits) at text[i...]. When one
// stands there it is appended to `number` and i moves past it; otherwise
// nothing changes and the result is false.
bool ReadExponent(const std::string& text, std::size_t& i, std::string& number,
                  bool& negative) {
  if (i >= text.size() || (text[i] != 'E' && text[i] != 'e')) return false;
  std::size_t j = i + 1;
  bool minus = false;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) minus = text[j++] == '-';
  const std::size_t firstDigit = j;
  while (j < text.size() && IsDigit(text[j])) ++j;
  if (j == firstDigit) return false;
  number += minus ? "e-" : "e";
  number.append(text, firstDigit, j - firstDigit);
  negative = minus;
  i = j;
  return true;
}

}  // namespace

double LeadingNumber(const char* text) {
  // Blanks are dropped first, as if they were not there at all: "9 0" is 90.
  std::string compact;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!IsBlank(*p)) compact += *p;
  }
  std::string number;
  std::size_t i = 0;
  if (!ReadMantissa(compact, i, number)) return 0.0;
  bool negativeExponent = false;
  ReadExponent(compact, i, number, negativeExponent);  // "5E" alone stays 5
  return ParseNumber(number, negativeExponent);
}

double StrictNumber(const char* text) {
  std::size_t begin = 0;
  std::size_t end = std::strlen(text);
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  const std::string whole(text + begin, end - begin);

  std::string number;
  std::size_t i = 0;
  if (!ReadMantissa(whole, i, number)) platform::FatalError();
  bool negativeExponent = false;
  ReadExponent(whole, i, number, negativeExponent);
  if (i != whole.size()) platform::FatalError();  // also a broken exponent
  const double value = ParseNumber(number, negativeExponent);
  if (!std::isfinite(value)) platform::FatalError();  // overflow
  return value;
}

std::string NumberText(double value) {
  if (value == 0.0) return "0";  // no "-0"
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}
