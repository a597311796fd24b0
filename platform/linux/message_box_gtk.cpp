// The stop message on Linux: a modal GTK message dialog with the error
// icon, one OK button, the given title and the message's text. Also the
// lazy, once-only GTK start-up and the style sheet shared with the
// settings dialog (platform/linux/setup_dialog_gtk.cpp).
//
// Without a display the program ends with code 1 and one line on the
// standard error stream that names the display and holds the message.
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/linux/display_backend.h"
#include "platform/linux/message_box_gtk.h"
#include "platform/linux/module_host.h"
#include "platform/linux/no_display.h"
#include "platform/platform.h"
#include "resources/messages.h"

namespace platform {
namespace gtk {
namespace {

// Windows-like look for the program's own windows only: the setup window
// carries the class "gyrosav-setup", message boxes "gyrosav-message".
constexpr char kStyleSheet[] = R"css(
.gyrosav-setup, .gyrosav-message {
  font-family: "MS UI Gothic", "VL PGothic", sans-serif;
  font-size: 9pt;
}
.gyrosav-setup {
  background-color: rgb(192, 192, 192);
  background-image: none;
  color: black;
}
.gyrosav-setup label { padding: 0; margin: 0; min-height: 0; }
.gyrosav-setup label.gyrosav-credit {
  font-family: "ＭＳ Ｐゴシック", "VL PGothic", sans-serif;
  font-size: 9.75pt;
  font-weight: normal;
}
.gyrosav-setup frame > border {
  border: 1px solid rgb(128, 128, 128);
  border-radius: 0;
  box-shadow: inset 1px 1px white, 1px 1px white;
}
.gyrosav-setup button.gyrosav-push {
  min-height: 0;
  min-width: 0;
  padding: 0;
  border-radius: 0;
  border: 1px solid rgb(64, 64, 64);
  background-image: none;
  background-color: rgb(212, 208, 200);
  box-shadow: inset -1px -1px rgb(128, 128, 128), inset 1px 1px white;
  color: black;
  outline-offset: -4px;
}
.gyrosav-setup button.gyrosav-push:active {
  box-shadow: inset 1px 1px rgb(128, 128, 128);
}
.gyrosav-setup button.gyrosav-push:focus { border: 2px solid black; }
.gyrosav-setup scrollbar {
  -GtkScrollbar-has-backward-stepper: true;
  -GtkScrollbar-has-forward-stepper: true;
  background-color: rgb(232, 232, 232);
  background-image: none;
  border: none;
  padding: 0;
  margin: 0;
  min-height: 0;
  min-width: 0;
  transition: none;
}
.gyrosav-setup scrollbar contents,
.gyrosav-setup scrollbar trough {
  min-height: 0;
  min-width: 0;
  margin: 0;
  padding: 0;
  border: none;
  background-color: transparent;
}
.gyrosav-setup scrollbar slider {
  min-height: 0;
  margin: 0;
  border-radius: 0;
  border: 1px solid rgb(64, 64, 64);
  background-color: rgb(212, 208, 200);
  box-shadow: inset -1px -1px rgb(128, 128, 128), inset 1px 1px white;
  transition: none;
}
.gyrosav-setup scrollbar:focus slider { background-color: rgb(96, 96, 96); }
.gyrosav-setup scrollbar button {
  min-height: 0;
  padding: 0;
  border-radius: 0;
  border: 1px solid rgb(64, 64, 64);
  background-color: rgb(212, 208, 200);
  box-shadow: inset -1px -1px rgb(128, 128, 128), inset 1px 1px white;
  color: black;
}
)css";

bool g_tried = false;
bool g_ready = false;

}  // namespace

bool EnsureGtk() {
  if (g_tried) return g_ready;
  g_tried = true;
  // The dialog and the boxes go where the saver goes.
  gdk_set_allowed_backends(linux_display::ChosenSystem() ==
                                   linux_display::System::Wayland
                               ? "wayland"
                               : "x11");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  g_ready = true;

  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kStyleSheet, -1, nullptr);
  gtk_style_context_add_provider_for_screen(
      gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  return true;
}

void Flush() {
  if (!g_ready) return;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  gdk_display_flush(gdk_display_get_default());
}

}  // namespace gtk

void ShowStopMessage(MessageId message, const char* title) {
  const char* text = MessageText(message);
  if (!title) title = kDisplayName;
  // A saver in a daemon's window has no screen to show a box on.
  if (linux_host::Hosted()) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    return;
  }
  if (!gtk::EnsureGtk()) linux_x11::EndWithoutDisplay(text);
  GtkWidget* box = gtk_message_dialog_new(
      nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(box), title);
  // GTK stopped drawing the message type's icon; the stop icon is wanted.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* icon =
      gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
  gtk_widget_show(icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(box),
                              "gyrosav-message");
  // Closing through the title bar counts as OK: there is nothing else.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  gtk::Flush();
}

}  // namespace platform
