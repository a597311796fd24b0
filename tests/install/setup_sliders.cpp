// Prints the settings dialog's sliders, one a line, tab-separated: name,
// the caption of its group box, the captions at its small and large ends,
// its range and its initial value. The installed option file is checked
// against these lines, so that its sliders cannot drift from the dialog's.
// With --client-size it prints the dialog's client area in pixels at 96
// dots per inch instead (15 twips a pixel): "WIDTH HEIGHT".
#include <cstdio>
#include <cstring>
#include <utility>

#include "resources/setup_layout.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--client-size") == 0) {
    std::printf("%d %d\n", kSetupForm.clientWidth / 15,
                kSetupForm.clientHeight / 15);
    return 0;
  }
  for (const ControlLayout& slider : kSetupControls) {
    if (slider.kind != ControlKind::Slider) continue;
    // The two caption labels of the slider's group box; the small end is
    // the left one.
    const ControlLayout* ends[2] = {nullptr, nullptr};
    int found = 0;
    for (const ControlLayout& control : kSetupControls) {
      if (control.kind == ControlKind::CaptionLabel &&
          control.parent == slider.parent) {
        if (found < 2) ends[found] = &control;
        ++found;
      }
    }
    if (found != 2) {
      std::fprintf(stderr, "%s: %d caption labels beside it, not 2\n",
                   slider.name, found);
      return 1;
    }
    if (ends[1]->left < ends[0]->left) std::swap(ends[0], ends[1]);
    std::printf("%s\t%s\t%s\t%s\t%d\t%d\t%d\n", slider.name,
                kSetupControls[slider.parent].caption, ends[0]->caption,
                ends[1]->caption, slider.minimum, slider.maximum,
                slider.initialValue);
  }
  return 0;
}
