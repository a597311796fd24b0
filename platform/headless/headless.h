// The headless platform: a virtual screen whose size and picture a test
// sets, input that a test schedules to arrive at a chosen pump, a record
// of every platform call, readable pixels, an in-memory settings file,
// and an end of the process that a test observes without ending itself.
//
// Drawing goes to our software surfaces (platform/soft), the same code the
// Linux build draws with. Lacking: real windows, real time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/soft/soft_gdi.h"

namespace headless {

// What EndProcess (code 0) and FatalError (code 1) throw.
struct ProcessEnded {
  int exitCode;
};

// Runs `body` until it returns (nullopt) or the process ends (its code).
std::optional<int> Run(void (*body)());

// A fresh world: a black 640 x 480 screen, no windows, no objects, no
// settings file, an empty argument text, no other instance, no recorded
// calls, no scheduled input, no random numbers, the cursor count at 0.
void Reset();

void SetScreen(const soft::Surface& picture);
void SetArgumentText(const std::string& text);
void SetPreviousInstance(bool running);
// The numbers Rnd gives, in order; running out is a test error.
void SetRandomNumbers(const std::vector<double>& numbers);

// ---- Input to frmScreen ---------------------------------------------------
enum class InputKind { KeyDown, MouseDown, MouseMove };
struct Input {
  InputKind kind;
  int code;  // key code or button
  float x, y;
};
// Delivered during the pump-th call of PumpMessages (counting from 1).
void ScheduleInput(int pump, const Input& input);
int PumpCount();

// ---- The record ----------------------------------------------------------
// Every platform call, formatted like "StretchBlt(dc3,0,0,577,433,dc1,0,0,
// 640,480,SRCCOPY)". Device contexts are named dc1, dc2, ... and bitmaps
// bmp1, bmp2, ... in the order of their creation; a call that creates an
// object ends with "=name".
const std::vector<std::string>& Calls();
// Benchmarks switch the record off; Reset switches it on again.
void SetRecording(bool on);

// ---- What a test can read --------------------------------------------------
int CursorCount();
// The pixels presented to frmScreen so far (black before the first frame).
const soft::Surface& ScreenWindowPixels();
// Called with the window's pixels each time a frame has been presented.
void SetPresentObserver(std::function<void(const soft::Surface&)> observer);
struct ShownMessage {
  MessageId message;
  std::string title;
};
const std::vector<ShownMessage>& Messages();

// ---- The settings file -----------------------------------------------------
// Its whole content, or nullopt when there is no file.
void SetSettingsFile(const std::optional<std::string>& text);
const std::optional<std::string>& SettingsFile();
// Writes of this key fail (return 0) and change nothing.
void FailWritesOf(const std::string& key);

// ---- The settings dialog ---------------------------------------------------
enum class DialogAction { Change, Scroll, LostFocus, KeyPress, Click };
struct DialogEvent {
  DialogAction action;
  int control;
  int value;  // the new value, or the character code
};
// Played by ShowModal in order; when they run out the user closes the
// dialog through its close box and ShowModal returns.
void ScheduleDialogEvents(const std::vector<DialogEvent>& events);
// The caption and slider position the dialog shows.
std::string ShownCaption(int control);
int ShownSliderValue(int control);

}  // namespace headless
