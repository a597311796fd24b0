// frmScreen, the full-screen black window of saver mode, and ImeForm, the
// empty auxiliary window kept outside the screen. frmScreen's load handler
// takes the one snapshot of the desktop and creates the canvas; any mouse
// button, any key, or a mouse move after the first report calls ShutDown.
#pragma once

#include "platform/platform.h"

namespace frmScreen {

extern platform::Hwnd window;
extern bool mouseArmed;
extern float lastMouseX;
extern float lastMouseY;

// Loads the window (running Form_Load while it is still hidden).
void Load();
// Shows it, maximized and black.
void Show();

void Form_Load();
void Form_KeyDown(int keyCode, int shift);
void Form_MouseDown(int button, int shift, float x, float y);
void Form_MouseMove(int button, int shift, float x, float y);

}  // namespace frmScreen

namespace ImeForm {
extern platform::Hwnd window;
void Load();
void Show();
}  // namespace ImeForm

// Frees the cycle image, the canvas and the snapshot, shows the cursor
// again and ends the process. Never returns.
[[noreturn]] void ShutDown();
