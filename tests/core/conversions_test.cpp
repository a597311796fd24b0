// The leading-number and strict conversions of settings texts, and the
// 15-digit decimal text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/headless/headless.h"
#include "settings/conversions.h"

namespace {

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfTheText) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"90", 90},           {"12.5", 12.5},      {"abc", 0},
      {"75abc", 75},        {"9 0", 90},         {" \t\n42", 42},
      {"-3", -3},           {"+3", 3},           {"1.2.3", 1.2},
      {".5", 0.5},          {"5.", 5},           {"1E2", 100},
      {"1e-2", 0.01},       {"2E", 2},           {"2E+", 2},
      {"1 2 . 5", 12.5},    {"", 0},             {"-", 0},
      {".", 0},             {"1,5", 1},          {"123456789", 123456789},
      {"0x10", 0},          {"  - 7", -7},       {"90.4", 90.4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(LeadingNumber, OverflowGivesInfinityAndUnderflowZero) {
  EXPECT_TRUE(std::isinf(LeadingNumber("9E9999")));
  EXPECT_EQ(LeadingNumber("1E-9999"), 0);
}

TEST(LeadingNumber, StopsAtTheFirstNul) {
  const char field[10] = {'4', '2', '\0', '9', '9'};
  EXPECT_EQ(LeadingNumber(field), 42);
}

TEST(StrictNumber, AcceptsOneWholeNumberWithBlanksAround) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1", 1}, {" 5 ", 5}, {"-2.5", -2.5}, {"1E1", 10}, {"0.5", 0.5}, {"+4", 4},
  };
  for (const auto& c : cases) {
    headless::Reset();
    EXPECT_EQ(StrictNumber(c.text), c.value) << c.text;
  }
}

TEST(StrictNumber, AnythingElseIsAFatalError) {
  const char* const texts[] = {"abc", "", " ", "1a", "1 2", "1.2.3", "E5",
                               "1E", "-", "9E9999"};
  for (const char* text : texts) {
    headless::Reset();
    static const char* current;
    current = text;
    EXPECT_EQ(headless::Run([] { StrictNumber(current); }), 1) << '"' << text << '"';
  }
}

TEST(NumberText, WritesAtMostFifteenSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {90, "90"},       {90.4, "90.4"},         {12.5, "12.5"},
      {0, "0"},         {-0.0, "0"},            {3 * 0.1, "0.3"},
      {0.1, "0.1"},     {1.0 / 3, "0.333333333333333"},
      {1e-5, "1E-05"},  {123456789, "123456789"},
      {-4.25, "-4.25"}, {1e20, "1E+20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.text) << c.value;
  }
}

}  // namespace
