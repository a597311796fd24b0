// The program's number rules: every real-to-integer conversion rounds to
// the nearest integer, halves to even, and a result that does not fit its
// integer type is a fatal error (never a blind, undefined conversion).
#pragma once

#include <cstdint>

namespace numbers {

// Nearest integer, halves to the even neighbour; NaN and infinities pass
// through unchanged.
double RoundHalfEven(double value);

// Rounded halves to even into signed 32 bits; fatal when out of range.
std::int32_t ToInt32(double value);
// A signed 32-bit result of integer arithmetic; fatal when out of range.
std::int32_t ToInt32(std::int64_t value);
// Narrowed into signed 16 bits; fatal when out of range.
std::int16_t ToInt16(std::int64_t value);

// Rounded to single precision, as when a value is stored into a
// single-precision field (IEEE: too large a value becomes infinite).
inline float ToSingle(double value) { return static_cast<float>(value); }

}  // namespace numbers
