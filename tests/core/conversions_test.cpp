// The leading-number and strict conversions of settings texts, and the
// 15-digit decimal text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/headless/headless.h"
#include "settings/conversions.h"

namespace {

// Blanks are skipped even inside a number, so "1 2 . 5" reads as 12.5. An exponent without digits
// is dropped, which makes "2E+" 2, and "0x10" stops at the x and leaves 0.
TEST(LeadingNumber, ReadsTheNumberAtTheStartOfTheText) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"90", 90},        {"12.5", 12.5}, {"abc", 0},
      {"75abc", 75},     {"9 0", 90},    {" \t\n42", 42},
      {"-3", -3},        {"+3", 3},      {"1.2.3", 1.2},
      {".5", 0.5},       {"5.", 5},      {"1E2", 100},
      {"1e-2", 0.01},    {"2E", 2},      {"2E+", 2},
      {"1 2 . 5", 12.5}, {"", 0},        {"-", 0},
      {".", 0},          {"1,5", 1},     {"123456789", 123456789},
      {"0x10", 0},       {"  - 7", -7},  {"90.4", 90.4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

// Out of range is decided by the number's size, not by its exponent's sign.
const std::string k400Zeros(400, '0');
// The positive part alone is 1E400, so the negative exponent still leaves a number far above the
// largest double, about 1.8E308.
const std::string kHugeWithNegativeExponent = "1" + k400Zeros + "e-1";  // 1E399
// The 1 stands at the 401st decimal place, too small for a double although no exponent says so.
const std::string kTinyWithoutExponent = "0." + k400Zeros + "1";  // 1E-401

// Digits and exponent have to be weighed together: 400 zeros after the point and then 5 is 5E-401,
// and e400 brings it back to 0.5. Leading zeros add no size, so the padded 12E1 is just 120. At
// the lower end 2E-324 is less than half the smallest double and rounds to 0.
TEST(LeadingNumber, OverflowGivesInfinityAndUnderflowZero) {
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"9E9999", infinity},
      {"-9E9999", -infinity},
      {"1E-9999", 0},
      {kHugeWithNegativeExponent, infinity},
      {"-" + kHugeWithNegativeExponent, -infinity},
      {kTinyWithoutExponent, 0},
      {"-" + kTinyWithoutExponent, -0.0},
      {"0." + k400Zeros + "5e400",
       0.5},  // each part out of range, not the whole
      {"1" + k400Zeros + "e-400", 1},
      {"00000" + k400Zeros + "12E1", 120},
      {"1E99999999999999999999999999", infinity},
      {"1E-99999999999999999999999999", 0},
      {"0E99999999999999999999999999", 0},
      // The ends of the range: the largest double, the smallest above 0.
      {"1.7976931348623157E308", std::numeric_limits<double>::max()},
      {"1.7976931348623159E308", infinity},
      {"4.9E-324", std::numeric_limits<double>::denorm_min()},
      {"2E-324", 0},
  };
  for (const auto& c : cases) {
    const double value = LeadingNumber(c.text.c_str());
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    // -0.0 == 0.0 is true, so the comparison above cannot tell whether a negative underflow kept
    // its sign.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value))
        << '"' << c.text << '"';
  }
}

TEST(LeadingNumber, StopsAtTheFirstNul) {
  // If the NUL were skipped as blanks are, the result would be 4299.
  const char field[10] = {'4', '2', '\0', '9', '9'};
  EXPECT_EQ(LeadingNumber(field), 42);
}

// Underflow is accepted as 0, unlike overflow, which the next test expects to be fatal.
TEST(StrictNumber, AcceptsOneWholeNumberWithBlanksAround) {
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"1", 1},
      {" 5 ", 5},
      {"-2.5", -2.5},
      {"1E1", 10},
      {"0.5", 0.5},
      {"+4", 4},
      {kTinyWithoutExponent, 0},  // too small for a double: 0, a valid number
      {"1E-9999", 0},
  };
  for (const auto& c : cases) {
    headless::Reset();
    EXPECT_EQ(StrictNumber(c.text.c_str()), c.value) << c.text;
  }
}

// Some of these are fine for the leading-number conversion, which takes "1.2.3" as 1.2 and ignores
// blanks between digits. Here a blank inside the number, a second point or an exponent without
// digits refuses the whole text.
TEST(StrictNumber, AnythingElseIsAFatalError) {
  const std::string texts[] = {"abc",
                               "",
                               " ",
                               "1a",
                               "1 2",
                               "1.2.3",
                               "E5",
                               "1E",
                               "-",
                               "9E9999",
                               kHugeWithNegativeExponent};
  for (const std::string& text : texts) {
    headless::Reset();
    // A static local can be used in the lambda without a capture, so this pointer carries each
    // text into it.
    static const char* current;
    current = text.c_str();
    EXPECT_EQ(headless::Run([] { StrictNumber(current); }), 1)
        << '"' << text << '"';
  }
}

// 3 * 0.1 is 0.30000000000000004 as a double, and rounding to 15 digits gives "0.3". A third shows
// all fifteen digits, minus zero loses its sign, and an exponent has at least two digits, as in
// "1E-05".
TEST(NumberText, WritesAtMostFifteenSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {90, "90"},       {90.4, "90.4"},
      {12.5, "12.5"},   {0, "0"},
      {-0.0, "0"},      {3 * 0.1, "0.3"},
      {0.1, "0.1"},     {1.0 / 3, "0.333333333333333"},
      {1e-5, "1E-05"},  {123456789, "123456789"},
      {-4.25, "-4.25"}, {1e20, "1E+20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.text) << c.value;
  }
}

}  // namespace
