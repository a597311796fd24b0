// Fuzzes the two conversions of settings texts. The leading-number
// conversion never fails and reads what a slow reader written here from
// the rules reads: blanks dropped wherever they stand, then a sign, digits
// with at most one point and an exponent, the value rounded to the nearest
// double (strtod in the C locale, the libFuzzer process never sets one).
// The strict conversion ends fatally exactly on the texts that are not one
// finite number with blanks around it, and otherwise gives the same value.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "settings/conversions.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Reading {
  std::string number;   // the text of the number read, empty for none
  std::size_t end = 0;  // where the reading stopped
};

// One character at a time: [sign] digits-and-one-point [E [sign] digits].
Reading Read(const std::string& text) {
  Reading reading;
  std::size_t i = 0;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    number += text[i++];
  bool point = false, digit = false;
  while (i < text.size()) {
    if (IsDigit(text[i])) {
      digit = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += text[i++];
  }
  if (!digit) return reading;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
      exponent += text[j++];
    const std::size_t digits = j;
    while (j < text.size() && IsDigit(text[j])) exponent += text[j++];
    if (j > digits) {
      number += exponent;
      i = j;
    }
  }
  reading.number = number;
  reading.end = i;
  return reading;
}

double ValueOf(const Reading& reading) {
  if (reading.number.empty()) return 0.0;
  return std::strtod(reading.number.c_str(), nullptr);
}

// An invariant that does not hold is a finding: say which, then crash.
#define Check(holds)                                                           \
  ((holds) ? void(0)                                                           \
           : (std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #holds), \
              std::abort()))

bool Same(double actual, double expected) {
  return std::memcmp(&actual, &expected, sizeof actual) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static const bool quiet = (headless::SetRecording(false), true);
  (void)quiet;
  const std::string field(reinterpret_cast<const char*>(data), size);
  const char* text = field.c_str();  // both conversions stop at the first NUL
  const std::string upToNul(text);

  std::string compact;
  for (char c : upToNul) {
    if (!IsBlank(c)) compact += c;
  }
  Check(Same(LeadingNumber(text), ValueOf(Read(compact))));

  std::size_t begin = 0, end = upToNul.size();
  while (begin < end && IsBlank(upToNul[begin])) ++begin;
  while (end > begin && IsBlank(upToNul[end - 1])) --end;
  const std::string whole = upToNul.substr(begin, end - begin);
  const Reading reading = Read(whole);
  const double value = ValueOf(reading);
  const bool oneNumber = !reading.number.empty() &&
                         reading.end == whole.size() && std::isfinite(value);
  try {
    const double strict = StrictNumber(text);
    Check(oneNumber);  // else it took a text that is not one number
    Check(Same(strict, value));
  } catch (const headless::ProcessEnded& ended) {
    Check(ended.exitCode == 1 && !oneNumber);
  }
  return 0;
}
