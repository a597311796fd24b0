// One cycle: a random size, place and motion for the snapshot, one
// revolution animated, and the cycle image freed again. StartUp calls the
// four routines in this order, for ever.
#pragma once

// Draws the scale, makes the cycle image from the snapshot, places it.
void NewCycle();
// Re-creates both strip arrays for the larger extent, all (0, 0, 0).
void AllocateStrips();
// Draws the motion, lays out the strips and runs one revolution.
void StartMotion();
// Takes the cycle image out of its context and frees both.
void ReleaseCycle();
