// The settings dialog frmSetup on Linux with GTK 3: a fixed-size dialog
// window whose controls are placed by pixel on a GtkFixed, from the control
// table in resources/setup_layout (twips converted at the screen's
// resolution). Group boxes are frames drawn beneath the controls placed on
// them, which sit at the box's position plus their own.
//
// What the user does is reported through DialogHandlers, as on Windows:
// keys and clicks on the scroll bars are turned into the same line, page
// and drag steps; values set by the program raise nothing. Tab and
// Shift+Tab follow the table's focus order, Enter is key code 13, Esc has
// no meaning. One dialog at a time. The mouse wheel moves no slider, as
// on Windows, and no jump does but the drag of a pressed thumb: both are
// refused here, whatever the scroll bar's page size.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/common/twips.h"
#include "platform/linux/message_box_gtk.h"
#include "platform/linux/no_display.h"
#include "platform/linux/program_icon.h"
#include "platform/platform.h"
#include "resources/setup_layout.h"

namespace {

// The parts of a scroll bar under the pointer, as Windows names them.
enum class Part { None, LineLeft, PageLeft, Thumb, PageRight, LineRight };

struct SliderState {
  GtkAdjustment* adjustment = nullptr;
  int value = 0;
  bool pressed = false;   // the thumb is held with the mouse
  bool dragging = false;  // the thumb has followed the pointer
  int valueBeforeDrag = 0;
  int lastTrack = 0;
  Part repeating = Part::None;  // an arrow or the trough is held
  guint timer = 0;
};

// Width of each arrow button and of the thumb, in pixels, as Windows
// draws them at 96 dots per inch.
constexpr int kArrowWidth = 17;
constexpr int kThumbWidth = 17;
// Auto-repeat of a held arrow or trough: first delay, then interval (ms).
constexpr guint kRepeatDelay = 200;
constexpr guint kRepeatInterval = 50;

struct DialogState {
  GtkWidget* window = nullptr;
  GtkWidget* controls[kSetupControlCount] = {};
  SliderState sliders[kSetupControlCount];
  platform::DialogHandlers handlers = {};
  bool closed = false;  // after the close box no event is reported
  bool modalRunning = false;
};

DialogState g_dialog;

using platform::TwipsToPixels;

int ScreenDotsPerInch() {
  double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  if (resolution <= 0) return 96;
  return static_cast<int>(std::nearbyint(resolution));
}

bool Reporting() { return !g_dialog.closed; }

int ControlIndex(GtkWidget* widget) {
  if (!widget) return -1;
  for (int i = 0; i < kSetupControlCount; ++i)
    if (g_dialog.controls[i] == widget) return i;
  return -1;
}

int IndexOf(gpointer data) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(data));
}

gpointer DataOf(int index) {
  return reinterpret_cast<gpointer>(static_cast<std::intptr_t>(index));
}

int Clamp(int index, int value) {
  const ControlLayout& layout = kSetupControls[index];
  if (value < layout.minimum) return layout.minimum;
  if (value > layout.maximum) return layout.maximum;
  return value;
}

void MoveSlider(int index, int value) {
  SliderState& slider = g_dialog.sliders[index];
  slider.value = value;
  gtk_adjustment_set_value(slider.adjustment, value);
}

// A line, page or end step: one change when the value differs from the
// one before.
void StepSlider(int index, int value) {
  int next = Clamp(index, value);
  if (next == g_dialog.sliders[index].value) return;
  MoveSlider(index, next);
  if (Reporting() && g_dialog.handlers.change)
    g_dialog.handlers.change(index, next);
}

void EndDrag(int index) {
  SliderState& slider = g_dialog.sliders[index];
  if (!slider.dragging) return;
  slider.dragging = false;
  if (slider.value != slider.valueBeforeDrag && Reporting() &&
      g_dialog.handlers.change)
    g_dialog.handlers.change(index, slider.value);
}

gboolean OnChangeValue(GtkRange*, GtkScrollType scroll, gdouble value,
                       gpointer data) {
  int index = IndexOf(data);
  const ControlLayout& layout = kSetupControls[index];
  SliderState& slider = g_dialog.sliders[index];
  switch (scroll) {
    case GTK_SCROLL_STEP_BACKWARD:
    case GTK_SCROLL_STEP_LEFT:
    case GTK_SCROLL_STEP_UP: StepSlider(index, slider.value - 1); break;
    case GTK_SCROLL_STEP_FORWARD:
    case GTK_SCROLL_STEP_RIGHT:
    case GTK_SCROLL_STEP_DOWN: StepSlider(index, slider.value + 1); break;
    case GTK_SCROLL_PAGE_BACKWARD:
    case GTK_SCROLL_PAGE_LEFT:
    case GTK_SCROLL_PAGE_UP:
      StepSlider(index, slider.value - layout.largeChange);
      break;
    case GTK_SCROLL_PAGE_FORWARD:
    case GTK_SCROLL_PAGE_RIGHT:
    case GTK_SCROLL_PAGE_DOWN:
      StepSlider(index, slider.value + layout.largeChange);
      break;
    case GTK_SCROLL_START: StepSlider(index, layout.minimum); break;
    case GTK_SCROLL_END: StepSlider(index, layout.maximum); break;
    case GTK_SCROLL_JUMP: {
      // Only the thumb held with the mouse follows the pointer; a jump
      // from anything else (the wheel, a warp to a click) moves nothing.
      if (!slider.pressed) break;
      int track = Clamp(index, static_cast<int>(std::nearbyint(value)));
      if (!slider.dragging) {
        slider.dragging = true;
        slider.valueBeforeDrag = slider.value;
        slider.lastTrack = slider.value;
      }
      MoveSlider(index, track);
      if (track != slider.lastTrack) {
        slider.lastTrack = track;
        if (Reporting() && g_dialog.handlers.scroll)
          g_dialog.handlers.scroll(index, track);
      }
      break;
    }
    default: break;
  }
  // The adjustment holds whole numbers only, set above.
  return TRUE;
}

// Where the pointer is on the scroll bar, in the widget's own pixels.
Part PartAt(int index, double x) {
  GtkWidget* widget = g_dialog.controls[index];
  int width = gtk_widget_get_allocated_width(widget);
  if (x < 0 || x >= width) return Part::None;
  if (x < kArrowWidth) return Part::LineLeft;
  if (x >= width - kArrowWidth) return Part::LineRight;
  int start = 0, end = 0;
  gtk_range_get_slider_range(GTK_RANGE(widget), &start, &end);
  if (x < start) return Part::PageLeft;
  if (x >= end) return Part::PageRight;
  return Part::Thumb;
}

bool PointerX(int index, double* x) {
  GtkWidget* widget = g_dialog.controls[index];
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (!window || !seat) return false;
  int px = 0, py = 0;
  gdk_window_get_device_position(window, gdk_seat_get_pointer(seat), &px, &py,
                                 nullptr);
  int wx = 0, wy = 0;
  if (!gtk_widget_translate_coordinates(gtk_widget_get_toplevel(widget), widget,
                                        0, 0, &wx, &wy))
    return false;
  // The widget has no window of its own: its window is the toplevel's.
  *x = px + wx;
  return true;
}

void RepeatStep(int index, Part part) {
  const ControlLayout& layout = kSetupControls[index];
  int value = g_dialog.sliders[index].value;
  switch (part) {
    case Part::LineLeft: StepSlider(index, value - 1); break;
    case Part::LineRight: StepSlider(index, value + 1); break;
    case Part::PageLeft: StepSlider(index, value - layout.largeChange); break;
    case Part::PageRight: StepSlider(index, value + layout.largeChange); break;
    default: break;
  }
}

void StopRepeat(int index) {
  SliderState& slider = g_dialog.sliders[index];
  slider.repeating = Part::None;
  if (slider.timer) {
    g_source_remove(slider.timer);
    slider.timer = 0;
  }
}

gboolean OnRepeat(gpointer data) {
  int index = IndexOf(data);
  SliderState& slider = g_dialog.sliders[index];
  if (slider.repeating == Part::None) {
    slider.timer = 0;
    return G_SOURCE_REMOVE;
  }
  // Held in place: repeats only while the pointer stays on the same part,
  // so the trough stops paging once the thumb reaches the pointer.
  double x = 0;
  if (PointerX(index, &x) && PartAt(index, x) == slider.repeating)
    RepeatStep(index, slider.repeating);
  if (slider.repeating == Part::None) {  // a handler ended the hold
    slider.timer = 0;
    return G_SOURCE_REMOVE;
  }
  slider.timer = g_timeout_add(kRepeatInterval, OnRepeat, data);
  return G_SOURCE_REMOVE;
}

// Arrows and trough behave as the Windows scroll bar does (a step at once,
// then auto-repeat); only a press on the thumb is left to GTK, which drags.
gboolean OnSliderPress(GtkWidget* widget, GdkEventButton* event,
                       gpointer data) {
  int index = IndexOf(data);
  SliderState& slider = g_dialog.sliders[index];
  if (event->button != GDK_BUTTON_PRIMARY) return TRUE;
  if (event->type != GDK_BUTTON_PRESS)
    return TRUE;  // a second click is a click
  if (!gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
  double x = 0;
  Part part = PointerX(index, &x) ? PartAt(index, x) : Part::None;
  if (part == Part::Thumb) {
    slider.pressed = true;
    return FALSE;
  }
  if (part == Part::None) return TRUE;
  StopRepeat(index);
  slider.repeating = part;
  RepeatStep(index, part);
  slider.timer = g_timeout_add(kRepeatDelay, OnRepeat, data);
  return TRUE;
}

gboolean OnSliderRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  int index = IndexOf(data);
  if (event->button != GDK_BUTTON_PRIMARY) return TRUE;
  StopRepeat(index);
  bool wasPressed = g_dialog.sliders[index].pressed;
  g_dialog.sliders[index].pressed = false;
  EndDrag(index);
  return wasPressed ? FALSE : TRUE;
}

// The wheel over a scroll bar is swallowed: it neither moves the slider
// nor reaches the dialog.
gboolean OnSliderWheel(GtkWidget*, GdkEventScroll*, gpointer) { return TRUE; }

gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer data) {
  int index = IndexOf(data);
  StopRepeat(index);
  g_dialog.sliders[index].pressed = false;
  EndDrag(index);
  return FALSE;
}

// The program's icon, shared with the saver window.
void SetProgramIcon(GtkWindow* window) {
  static guchar rgba[linux_icon::kSize * linux_icon::kSize * 4];
  for (int i = 0; i < linux_icon::kSize * linux_icon::kSize; ++i) {
    const std::uint32_t pixel = linux_icon::kPixels[i];
    rgba[4 * i + 0] = guchar(pixel >> 16);
    rgba[4 * i + 1] = guchar(pixel >> 8);
    rgba[4 * i + 2] = guchar(pixel);
    rgba[4 * i + 3] = guchar(pixel >> 24);
  }
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(
      rgba, GDK_COLORSPACE_RGB, TRUE, 8, linux_icon::kSize, linux_icon::kSize,
      linux_icon::kSize * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

// Lost-focus means the focus moved to another control of the dialog: when
// the whole window is deactivated (another program, a message box) GTK has
// already marked it inactive, and nothing is reported.
gboolean OnFocusOut(GtkWidget* widget, GdkEventFocus*, gpointer data) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(toplevel) && !gtk_window_is_active(GTK_WINDOW(toplevel)))
    return FALSE;
  if (Reporting() && g_dialog.handlers.lostFocus)
    g_dialog.handlers.lostFocus(IndexOf(data));
  return FALSE;
}

void OnClicked(GtkButton*, gpointer data) {
  if (Reporting() && g_dialog.handlers.click)
    g_dialog.handlers.click(IndexOf(data));
}

void MoveFocus(int from, bool backwards) {
  gtk_widget_grab_focus(g_dialog.controls[NextInFocusOrder(from, backwards)]);
}

// The character a key types, as Windows would send it, or 0.
int CharacterCode(const GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return 13;
    case GDK_KEY_Escape: return 27;
    case GDK_KEY_BackSpace: return 8;
    default: break;
  }
  guint32 code = gdk_keyval_to_unicode(event->keyval);
  if (code == 0) return 0;
  if ((event->state & GDK_CONTROL_MASK) &&
      ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')))
    return static_cast<int>(code & 0x1F);
  return static_cast<int>(code);
}

// Keys on a scroll bar, as the Windows scroll bar maps them.
bool SliderKey(int index, guint keyval) {
  const ControlLayout& layout = kSetupControls[index];
  int value = g_dialog.sliders[index].value;
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: StepSlider(index, value - 1); return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: StepSlider(index, value + 1); return true;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      StepSlider(index, value - layout.largeChange);
      return true;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      StepSlider(index, value + layout.largeChange);
      return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: StepSlider(index, layout.minimum); return true;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: StepSlider(index, layout.maximum); return true;
    default: return false;
  }
}

gboolean OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer) {
  int focus = ControlIndex(gtk_window_get_focus(GTK_WINDOW(window)));
  bool slider = focus >= 0 && kSetupControls[focus].kind == ControlKind::Slider;
  bool button =
      focus >= 0 && kSetupControls[focus].kind == ControlKind::PushButton;
  guint keyval = event->keyval;
  if (keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab ||
      keyval == GDK_KEY_KP_Tab) {
    bool backwards =
        keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK) != 0;
    MoveFocus(focus, backwards);
    return TRUE;
  }
  if (event->state & GDK_MOD1_MASK) return FALSE;
  if (slider && SliderKey(focus, keyval)) return TRUE;
  if (button && (keyval == GDK_KEY_Left || keyval == GDK_KEY_Right ||
                 keyval == GDK_KEY_Up || keyval == GDK_KEY_Down))
    return TRUE;  // no arrow-key focus moves
  if (!slider && !button) return FALSE;
  int code = CharacterCode(event);
  if (code == 0) return FALSE;
  if (Reporting() && g_dialog.handlers.keyPress)
    g_dialog.handlers.keyPress(focus, code);
  // Enter is a character to the control, never a button activation;
  // Space goes on to press the button.
  return code == 13 ? TRUE : FALSE;
}

gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer) {
  // The close box ends the modal loop; the window stays for the logic.
  g_dialog.closed = true;
  gtk_widget_hide(window);
  if (g_dialog.modalRunning) {
    g_dialog.modalRunning = false;
    gtk_main_quit();
  }
  return TRUE;
}

// Scroll bar parts fill the bar's height, as on Windows; the height comes
// from the table, so the rules are made per slider, by widget name.
void AddSliderStyle(const std::string& rules) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, rules.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(
      gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(provider);
}

std::string SliderRules(const char* name, int height) {
  std::string inner = std::to_string(height > 2 ? height - 2 : 0);
  std::string full = std::to_string(height);
  std::string scope = std::string(".gyrosav-setup scrollbar#") + name;
  std::string arrow = std::to_string(kArrowWidth - 2);
  std::string thumb = std::to_string(kThumbWidth - 2);
  return scope + " { min-height: " + full + "px; }\n" + scope +
         " trough { min-height: " + full + "px; }\n" + scope +
         " slider { min-height: " + inner + "px; min-width: " + thumb +
         "px; }\n" + scope + " button { min-height: " + inner +
         "px; min-width: " + arrow + "px; }\n";
}

GtkWidget* MakeLabel(const ControlLayout& layout, float xalign) {
  GtkWidget* label = gtk_label_new(layout.caption);
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  return label;
}

GtkWidget* Control(platform::Hwnd dialog, int control) {
  // The load handler runs before LoadSetupDialog has returned the handle,
  // so a null handle names the one dialog as well.
  GtkWidget* window = reinterpret_cast<GtkWidget*>(dialog);
  if ((window && window != g_dialog.window) || !g_dialog.window ||
      control < 0 || control >= kSetupControlCount)
    return nullptr;
  return g_dialog.controls[control];
}

}  // namespace

namespace platform {

Hwnd LoadSetupDialog(const DialogHandlers& handlers) {
  if (!gtk::EnsureGtk()) linux_x11::EndWithoutDisplay();
  g_dialog.handlers = handlers;
  g_dialog.closed = false;
  int dpi = ScreenDotsPerInch();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_dialog.window = window;
  GtkWindow* gtkWindow = GTK_WINDOW(window);
  gtk_window_set_title(gtkWindow, kSetupForm.caption);
  SetProgramIcon(gtkWindow);
  gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(gtkWindow, FALSE);
  gtk_window_set_modal(gtkWindow, TRUE);
  // The place given is the client area's, whatever frame the window
  // manager adds.
  gtk_window_set_gravity(gtkWindow, GDK_GRAVITY_STATIC);
  gtk_window_move(gtkWindow, TwipsToPixels(kSetupForm.left, dpi),
                  TwipsToPixels(kSetupForm.top, dpi));
  gtk_style_context_add_class(gtk_widget_get_style_context(window),
                              "gyrosav-setup");
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, TwipsToPixels(kSetupForm.clientWidth, dpi),
                              TwipsToPixels(kSetupForm.clientHeight, dpi));
  gtk_container_add(GTK_CONTAINER(window), fixed);

  std::string sliderRules;
  // Group boxes first: GtkFixed draws its children in the order added.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kSetupControlCount; ++i) {
      const ControlLayout& layout = kSetupControls[i];
      bool groupBox = layout.kind == ControlKind::GroupBox;
      if (groupBox != (pass == 0)) continue;
      int x = TwipsToPixels(layout.left, dpi);
      int y = TwipsToPixels(layout.top, dpi);
      if (layout.parent >= 0) {
        x += TwipsToPixels(kSetupControls[layout.parent].left, dpi);
        y += TwipsToPixels(kSetupControls[layout.parent].top, dpi);
      }
      GtkWidget* widget = nullptr;
      switch (layout.kind) {
        case ControlKind::GroupBox:
          widget = gtk_frame_new(layout.caption);
          gtk_frame_set_shadow_type(GTK_FRAME(widget), GTK_SHADOW_ETCHED_IN);
          break;
        case ControlKind::ValueLabel: widget = MakeLabel(layout, 1.0f); break;
        case ControlKind::CaptionLabel: widget = MakeLabel(layout, 0.0f); break;
        case ControlKind::CreditLabel:
          widget = MakeLabel(layout, 0.0f);
          gtk_style_context_add_class(gtk_widget_get_style_context(widget),
                                      "gyrosav-credit");
          break;
        case ControlKind::Slider: {
          SliderState& slider = g_dialog.sliders[i];
          slider.value = layout.initialValue;
          // Page size 0: the upper bound is the largest value itself.
          slider.adjustment =
              gtk_adjustment_new(layout.initialValue, layout.minimum,
                                 layout.maximum, 1, layout.largeChange, 0);
          widget =
              gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, slider.adjustment);
          gtk_widget_set_name(widget, layout.name);
          sliderRules +=
              SliderRules(layout.name, TwipsToPixels(layout.height, dpi));
          gtk_widget_set_can_focus(widget, TRUE);
          gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK |
                                            GDK_BUTTON_RELEASE_MASK |
                                            GDK_FOCUS_CHANGE_MASK);
          g_signal_connect(widget, "change-value", G_CALLBACK(OnChangeValue),
                           DataOf(i));
          g_signal_connect(widget, "button-press-event",
                           G_CALLBACK(OnSliderPress), DataOf(i));
          g_signal_connect(widget, "button-release-event",
                           G_CALLBACK(OnSliderRelease), DataOf(i));
          g_signal_connect(widget, "scroll-event", G_CALLBACK(OnSliderWheel),
                           nullptr);
          g_signal_connect(widget, "grab-broken-event",
                           G_CALLBACK(OnGrabBroken), DataOf(i));
          g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnFocusOut),
                           DataOf(i));
          break;
        }
        case ControlKind::PushButton:
          widget = gtk_button_new_with_label(layout.caption);
          gtk_style_context_add_class(gtk_widget_get_style_context(widget),
                                      "gyrosav-push");
          gtk_widget_set_can_focus(widget, TRUE);
          g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), DataOf(i));
          break;
      }
      gtk_widget_set_size_request(widget, TwipsToPixels(layout.width, dpi),
                                  TwipsToPixels(layout.height, dpi));
      gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
      g_dialog.controls[i] = widget;
    }
  }
  AddSliderStyle(sliderRules);
  gtk_widget_show_all(fixed);
  gtk_widget_realize(window);
  // No minimize or maximize button, only the close box.
  gdk_window_set_functions(
      gtk_widget_get_window(window),
      static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(
      gtk_widget_get_window(window),
      static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE |
                                   GDK_DECOR_MENU));

  if (g_dialog.handlers.load) g_dialog.handlers.load();
  return reinterpret_cast<Hwnd>(window);
}

void SetControlCaption(Hwnd dialog, int control, const std::string& utf8) {
  GtkWidget* widget = Control(dialog, control);
  if (!widget) return;
  switch (kSetupControls[control].kind) {
    case ControlKind::GroupBox:
      gtk_frame_set_label(GTK_FRAME(widget), utf8.c_str());
      break;
    case ControlKind::PushButton:
      gtk_button_set_label(GTK_BUTTON(widget), utf8.c_str());
      break;
    case ControlKind::Slider: break;
    default: gtk_label_set_text(GTK_LABEL(widget), utf8.c_str()); break;
  }
}

void SetSliderValue(Hwnd dialog, int control, int value) {
  GtkWidget* widget = Control(dialog, control);
  if (!widget || kSetupControls[control].kind != ControlKind::Slider) return;
  MoveSlider(control, Clamp(control, value));
}

void ShowModal(Hwnd dialog) {
  GtkWidget* window = reinterpret_cast<GtkWidget*>(dialog);
  if (!window || window != g_dialog.window) return;
  g_dialog.closed = false;
  gtk_window_set_focus_visible(GTK_WINDOW(window), TRUE);
  gtk_window_set_focus(GTK_WINDOW(window), g_dialog.controls[kInitialFocus]);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(g_dialog.controls[kInitialFocus]);
  g_dialog.modalRunning = true;
  gtk_main();
  g_dialog.modalRunning = false;
  gtk::Flush();
}

}  // namespace platform
