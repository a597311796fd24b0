#include "settings/conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal order of a number text ("-12.5e-3"): the power of ten just
// above its magnitude, so 0.5 has order 0 and 12.5 order 2; `nonzero`
// says whether any digit is not 0 (else there is no order). The exponent
// saturates far beyond the range of a double, so no text overflows it.
std::int64_t DecimalOrder(const std::string& number, bool& nonzero) {
  constexpr std::int64_t kFar = std::int64_t(1) << 40;
  std::int64_t digitsBeforePoint = 0;  // counted from the first nonzero digit
  std::int64_t zerosAfterPoint = 0;    // before the first nonzero digit
  bool point = false;
  nonzero = false;
  std::size_t i = 0;
  if (i < number.size() && number[i] == '-') ++i;
  for (; i < number.size() && number[i] != 'e'; ++i) {
    const char c = number[i];
    if (c == '.') {
      point = true;
    } else if (c != '0' || nonzero) {
      nonzero = true;
      if (!point) ++digitsBeforePoint;
    } else if (point) {
      ++zerosAfterPoint;
    }
  }
  std::int64_t exponent = 0;
  if (i < number.size()) {  // at 'e'
    ++i;
    const bool minus = i < number.size() && number[i] == '-';
    if (minus) ++i;
    for (; i < number.size(); ++i) {
      exponent = std::min(exponent * 10 + (number[i] - '0'), kFar);
    }
    if (minus) exponent = -exponent;
  }
  return digitsBeforePoint - zerosAfterPoint + exponent;
}

// Parses the number text built by the converters ("-12.5e-3"; a leading
// '+' already dropped). Out of range gives an infinity or zero, as strtod
// would, but without its dependence on the locale. Which of the two is
// decided by the size of the number, not by the sign of its exponent:
// "1" and 400 zeros "e-1" is too large, "0." and 400 zeros "1" too small.
double ParseNumber(const std::string& number) {
  double value = 0.0;
  const char* first = number.data();
  const char* last = first + number.size();
  const auto result = std::from_chars(first, last, value);
  if (result.ec == std::errc::result_out_of_range) {
    const bool negative = !number.empty() && number[0] == '-';
    bool nonzero = false;
    const std::int64_t order = DecimalOrder(number, nonzero);
    value =
        nonzero && order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
  }
  return value;
}

// Reads an optional sign and decimal digits with at most one point from
// text[i...] into `number` (a '-' is kept, a '+' dropped). Returns whether
// any digit was read.
bool ReadMantissa(const std::string& text, std::size_t& i,
                  std::string& number) {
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
bool ReadExponent(const std::string& text, std::size_t& i,
                  std::string& number) {
  if (i >= text.size() || (text[i] != 'E' && text[i] != 'e')) return false;
  std::size_t j = i + 1;
  bool minus = false;
  if (j < text.size() && (text[j] == '+' || text[j] == '-'))
    minus = text[j++] == '-';
  const std::size_t firstDigit = j;
  while (j < text.size() && IsDigit(text[j])) ++j;
  if (j == firstDigit) return false;
  number += minus ? "e-" : "e";
  number.append(text, firstDigit, j - firstDigit);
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
  ReadExponent(compact, i, number);  // "5E" alone stays 5
  return ParseNumber(number);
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
  ReadExponent(whole, i, number);
  if (i != whole.size()) platform::FatalError();  // also a broken exponent
  const double value = ParseNumber(number);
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
