// Twips to pixels: 1440 twips make an inch, so a length in twips is
// twips * dotsPerInch / 1440 pixels, rounded to the nearest pixel, halves
// to the even neighbour (15 twips are exactly one pixel at 96 DPI).
#pragma once

namespace platform {

inline int TwipsToPixels(int twips, int dotsPerInch) {
  const long long product = static_cast<long long>(twips) * dotsPerInch;
  long long quotient = product / 1440;
  long long remainder = product % 1440;
  if (remainder < 0) {  // floor division, so the remainder is 0..1439
    remainder += 1440;
    quotient -= 1;
  }
  if (remainder * 2 > 1440 || (remainder * 2 == 1440 && (quotient & 1) != 0)) {
    ++quotient;
  }
  return static_cast<int>(quotient);
}

}  // namespace platform
