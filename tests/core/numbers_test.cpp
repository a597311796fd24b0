// Rounding halves to even, and the fatal end of a number that does not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/headless/headless.h"
#include "saver/numbers.h"

namespace {

// Checks that halves go to the even neighbour, that a number fitting no target integer ends the
// process with code 1, and that a running sum is rounded to single at every step. Fatal cases go
// through headless::Run, which hands back the exit code. The sum is compared bit for bit.
TEST(RoundHalfEven, RoundsHalvesToTheEvenNeighbour) {
  const struct {
    double value;
    double rounded;
  } cases[] = {
      {0.5, 0},       {1.5, 2},       {2.5, 2},
      {3.5, 4},       {-0.5, -0},     {-1.5, -2},
      {-2.5, -2},     {160.5, 160},   {161.5, 162},
      {2.4999999, 2}, {2.5000001, 3}, {-7.3, -7},
      {-7.7, -8},     {1e300, 1e300}, {4503599627370497.0, 4503599627370497.0},
  };
  // 4503599627370497 is 2^52 + 1, where a double has no fraction bits; adding 0.5 first would give
  // ...498. The sign of zero goes untested, since -0 == 0.
  for (const auto& c : cases) {
    EXPECT_EQ(numbers::RoundHalfEven(c.value), c.rounded) << c.value;
  }
}

TEST(ToInt32, ConvertsTheWholeRangeAndEndsFatallyOutsideIt) {
  EXPECT_EQ(numbers::ToInt32(2147483647.4), 2147483647);
  EXPECT_EQ(numbers::ToInt32(-2147483648.5), -2147483648LL);  // to even
  // The range is judged after rounding: 2147483647.4 fits, but 2147483647.5 goes to the even
  // 2147483648.
  const double outside[] = {2147483647.5, -2147483649.0, 1e20,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (double value : outside) {
    headless::Reset();
    static double current;
    current = value;
    EXPECT_EQ(headless::Run([] { numbers::ToInt32(current); }), 1) << value;
  }
}

TEST(ToInt16, NarrowsOrEndsFatally) {
  EXPECT_EQ(numbers::ToInt16(32767), 32767);
  EXPECT_EQ(numbers::ToInt16(-32768), -32768);
  headless::Reset();
  EXPECT_EQ(headless::Run([] { numbers::ToInt16(32768); }), 1);
  EXPECT_EQ(headless::Run([] { numbers::ToInt16(-32769); }), 1);
  EXPECT_EQ(headless::Run([] { numbers::ToInt32(std::int64_t(1) << 31); }), 1);
}

// Single-precision accumulation must give the same bits on every build:
// with x87 extended precision the 361st sum differs in its last bit.
TEST(SinglePrecision, AccumulationIsRoundedAtEveryStep) {
  float angle = 0;
  const float step = numbers::ToSingle(1 * 3.141593 / 180);
  // Adding in double and rounding once gives the correctly rounded float sum.
  for (int i = 0; i < 361; ++i) angle = numbers::ToSingle(double(angle) + step);
  float plain = 0;
  for (int i = 0; i < 361; ++i) plain = plain + step;
  EXPECT_EQ(angle, plain);
  unsigned bits;
  std::memcpy(&bits, &angle, sizeof bits);
  EXPECT_EQ(bits, 0x40C99EA5u) << std::hex << bits;
}

}  // namespace
