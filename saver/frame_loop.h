// The animation of one cycle: frame after frame, the strips are rotated,
// the canvas is cleared, the strips are drawn far to near in perspective
// and the canvas is copied to the saver window. Window messages are pumped
// after every rotated strip, before every drawn strip and after every
// presented frame: 2 x stripCount + 1 times a frame. That is where input
// reaches frmScreen and may end the process.
#pragma once

#include <cstdint>

// One revolution of rows about the horizontal axis; forward for
// TumbleForward, backward otherwise.
void TumbleRows();
// One revolution of columns about the vertical axis; forward for
// SpinForward, backward otherwise.
void SpinColumns();

// Draw strip i (1 to stripCount) of the current frame into the canvas.
void DrawRow(std::int32_t i);
void DrawColumn(std::int32_t i);

// The phases of one frame, in the order the frame loops run them (also
// timed one by one by the benchmark).
enum class StripAxis { Rows, Columns };
// Turns every strip to `angle` into rotatedStrips; pumps after each strip.
void RotateStrips(StripAxis axis, float angle);
// Fills the whole canvas with the stock black brush.
void ClearCanvas();
// Draws the strips far to near.
void DrawStrips(StripAxis axis);
// Copies the canvas to frmScreen.
void Present();

// The end of a forward turn: 2 x 3.141593 in single precision.
float FullTurn();
