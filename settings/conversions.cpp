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

}  // namespace

double LeadingNumber(const char* text) {
  // Blanks are dropped first, as if they were not there at all: "9 0" is 90.
  std::string compact;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!IsBlank(*p)) compact += *p;
  }
  std::string number;
  std::size_t i = 0;
  if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) {
    if (compact[i] == '-') number += '-';
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (; i < compact.size(); ++i) {
    const char c = compact[i];
    if (IsDigit(c)) {
      digits = true;
      number += c;
    } else if (c == '.' && !point) {
      point = true;
      number += c;
    } else {
      break;
    }
  }
  if (!digits) return 0.0;
  bool negativeExponent = false;
  if (i < compact.size() && (compact[i] == 'E' || compact[i] == 'e')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < compact.size() && (compact[j] == '+' || compact[j] == '-')) {
      negativeExponent = compact[j] == '-';
      if (negativeExponent) exponent += '-';
      ++j;
    }
    const std::size_t exponentDigits = j;
    while (j < compact.size() && IsDigit(compact[j])) exponent += compact[j++];
    if (j > exponentDigits) number += exponent;  // "5E" alone stays 5
  }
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
  if (i < whole.size() && (whole[i] == '+' || whole[i] == '-')) {
    if (whole[i] == '-') number += '-';
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (; i < whole.size(); ++i) {
    const char c = whole[i];
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!digits) platform::FatalError();
  bool negativeExponent = false;
  if (i < whole.size() && (whole[i] == 'E' || whole[i] == 'e')) {
    ++i;
    number += 'e';
    if (i < whole.size() && (whole[i] == '+' || whole[i] == '-')) {
      negativeExponent = whole[i] == '-';
      if (negativeExponent) number += '-';
      ++i;
    }
    const std::size_t exponentDigits = i;
    while (i < whole.size() && IsDigit(whole[i])) number += whole[i++];
    if (i == exponentDigits) platform::FatalError();
  }
  if (i != whole.size()) platform::FatalError();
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
