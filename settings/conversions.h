// The two ways a settings text becomes a number, and the way a number is
// written back as text. All three ignore the C locale (GTK sets it from
// the environment), so a point is always the decimal separator.
#pragma once

#include <string>

// Leading-number conversion: reads `text` up to its first NUL, skipping
// blanks, tabs and line feeds wherever they stand, and takes an optional
// sign, digits with at most one point and an optional exponent (E, sign,
// digits), up to the first character that does not fit. A text that does
// not begin with a number gives 0. Never fails.
double LeadingNumber(const char* text);

// Strict conversion: the whole text up to its first NUL, blanks allowed
// before and after, must be one number; anything else (and a number too
// large for a double) is a fatal error.
double StrictNumber(const char* text);

// Decimal text with at most 15 significant digits, no leading blank and no
// decimal point for a whole number ("90", "90.4", "1E-05").
std::string NumberText(double value);
