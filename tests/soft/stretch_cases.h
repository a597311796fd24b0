// Stretched copies of one numbered row, with what Windows' GDI (as Wine
// draws it) puts in each destination pixel. The destination row starts
// white; "." is a pixel left alone, "013" one that holds the AND of source
// pixels 0, 1 and 3 (see soft_fixture.h).
#pragma once

namespace soft_test {

struct RowCase {
  const char* sentence;
  int sourceLength;  // pixels in the source bitmap's row
  int destinationLength;
  int x, width;
  int sourceX, sourceWidth;
  const char* expected;
};

inline constexpr RowCase kRowCases[] = {
    // Plain copies, shrinking and enlarging.
    {"equal lengths copy pixel for pixel", 4, 4, 0, 4, 0, 4, "0 1 2 3"},
    {"five pixels shrunk to three AND the outer pairs and copy the middle one",
     5, 3, 0, 3, 0, 5, "01 2 34"},
    {"seven pixels shrunk to three follow ((2i+1)m-1) div 2n", 7, 3, 0, 3, 0, 7,
     "01 234 56"},
    {"ten pixels shrunk to four", 10, 4, 0, 4, 0, 10, "012 34 567 89"},
    {"two pixels enlarged to five: three copies of the first, two of the second",
     2, 5, 0, 5, 0, 2, "0 0 0 1 1"},
    {"three pixels enlarged to seven follow ((2j+1)n-1) div 2m", 3, 7, 0, 7, 0,
     3, "0 0 1 1 1 2 2"},
    {"one pixel stretched to six fills all six", 1, 6, 0, 6, 0, 1,
     "0 0 0 0 0 0"},
    {"part of a row is copied from where it starts", 8, 4, 0, 4, 3, 4,
     "3 4 5 6"},
    // The one-pixel destination.
    {"shrinking to one pixel ANDs every source pixel but the last", 4, 3, 1, 1,
     0, 4, ". 012 ."},
    {"shrinking two pixels to one copies the first", 2, 3, 1, 1, 0, 2, ". 0 ."},
    {"shrinking to one mirrored pixel ANDs them all", 4, 3, 1, -1, 0, 4,
     ". 0123 ."},
    {"shrinking a mirrored source to one pixel ANDs them all", 4, 3, 1, 1, 3,
     -4, ". 0123 ."},
    // Mirroring.
    {"a negative width draws from x leftwards, covering x+w+1 .. x", 4, 6, 4,
     -4, 0, 4, ". 3 2 1 0 ."},
    {"a negative source width reads from sourceX leftwards", 4, 4, 0, 4, 3, -4,
     "3 2 1 0"},
    {"negative on both sides is a plain copy", 4, 4, 3, -4, 3, -4, "0 1 2 3"},
    {"a mirrored shrink", 6, 4, 3, -3, 0, 6, ". 45 23 01"},
    {"a mirrored enlargement", 2, 5, 4, -5, 0, 2, "1 1 0 0 0"},
    // Zero lengths.
    {"a zero width draws nothing", 4, 3, 0, 0, 0, 4, ". . ."},
    {"a zero source width draws nothing", 4, 3, 0, 3, 0, 0, ". . ."},
    // The destination's edges.
    {"cut on the left, the visible part is as it would be uncut", 6, 4, -3, 6,
     0, 6, "3 4 5 ."},
    {"cut on the right", 6, 4, 2, 6, 0, 6, ". . 0 1"},
    {"cut on both sides while shrinking", 9, 3, -1, 5, 0, 9, "23 4 56"},
    {"cut on both sides while enlarging", 3, 4, -2, 9, 0, 3, "0 1 1 1"},
    {"wholly left of the destination draws nothing", 4, 3, -10, 5, 0, 4,
     ". . ."},
    {"wholly right of the destination draws nothing", 4, 3, 3, 5, 0, 4,
     ". . ."},
    {"mirrored and cut on the left", 4, 4, 1, -4, 0, 4, "1 0 . ."},
    {"mirrored and cut on the right", 4, 4, 5, -4, 0, 4, ". . 3 2"},
    // The source's edges: only what maps from inside the bitmap is drawn.
    {"a source reaching past its bitmap copies the part inside", 4, 4, 0, 4, 2,
     4, "2 3 . ."},
    {"a source starting before its bitmap copies the part inside", 4, 4, 0, 4,
     -2, 4, ". . 0 1"},
    {"a stretched source reaching past its bitmap", 4, 8, 0, 8, 2, 4,
     "2 2 3 3 . . . ."},
    {"a shrunk source reaching past its bitmap", 4, 3, 0, 3, 1, 6, "12 3 ."},
    {"a source wholly outside its bitmap draws nothing", 4, 3, 0, 3, 4, 4,
     ". . ."},
    {"a mirrored source cut by its bitmap moves the destination: the part that "
     "would land at the right end lands at the left end",
     4, 6, 0, 6, 5, -4, "3 3 2 . . ."},
};

}  // namespace soft_test
