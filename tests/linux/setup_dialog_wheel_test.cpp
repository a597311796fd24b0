// The settings dialog on X11 under real pointer input: the mouse wheel and
// a middle click (GTK's jump to the pointer) over any scroll bar move no
// slider and report nothing, whatever the scroll bar's page size, while a
// click in the trough still pages.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "resources/setup_layout.h"
#include "tests/linux/x_client.h"

namespace {

std::vector<std::pair<int, int>>
    reported;  // (control, value) of changes and drags

void OnChange(int control, int value) { reported.push_back({control, value}); }
void OnScroll(int control, int value) { reported.push_back({control, value}); }

GtkWidget* FindNamed(GtkWidget* widget, const char* name) {
  if (std::strcmp(gtk_widget_get_name(widget), name) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next)
    found = FindNamed(GTK_WIDGET(child->data), name);
  g_list_free(children);
  return found;
}

// Runs GTK's work for a while, so that the server's events arrive.
void Pump(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs GTK's work until `done` holds, for at most 30 s (room for a busy
// machine); true when it held.
template <typename Condition>
bool PumpUntil(Condition done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Pump(5);
  }
  return true;
}

// A point of the scroll bar on the screen, `fraction` of the way along.
void PointAt(GtkWidget* bar, double fraction, int* x, int* y) {
  GtkWidget* top = gtk_widget_get_toplevel(bar);
  int inTop = 0, topOfBar = 0;
  gtk_widget_translate_coordinates(bar, top, 0, 0, &inTop, &topOfBar);
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
  *x = originX + inTop +
       static_cast<int>(fraction * gtk_widget_get_allocated_width(bar));
  *y = originY + topOfBar + gtk_widget_get_allocated_height(bar) / 2;
}

struct Check {
  platform::Hwnd dialog = nullptr;
  x11_test::Client* user = nullptr;
};

// Runs inside the dialog's modal loop, then closes the dialog.
gboolean RunChecks(gpointer data) {
  const Check& check = *static_cast<Check*>(data);
  x11_test::Client& user = *check.user;
  // The dialog mapped and placed, as the server sees it.
  GtkWidget* const window = GTK_WIDGET(check.dialog);
  EXPECT_TRUE(PumpUntil([&] {
    if (!gtk_widget_get_mapped(window)) return false;
    user.Sync();
    return true;
  })) << "the dialog was never mapped";
  Pump(100);
  for (const int control : {hsbMAX, hsbMIN, hsbSPEED, hsb3D}) {
    const ControlLayout& layout = kSetupControls[control];
    GtkWidget* bar = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* top = toplevels; top && !bar; top = top->next)
      bar = FindNamed(GTK_WIDGET(top->data), layout.name);
    g_list_free(toplevels);
    EXPECT_NE(bar, nullptr) << layout.name;
    if (!bar) continue;
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(bar));
    const int middle = (layout.minimum + layout.maximum) / 2;

    for (const double pageSize : {0.0, double(layout.largeChange)}) {
      SCOPED_TRACE(std::string(layout.name) + " page size " +
                   std::to_string(static_cast<int>(pageSize)));
      gtk_adjustment_set_page_size(adjustment, pageSize);
      platform::SetSliderValue(check.dialog, control, middle);
      Pump(50);
      const double before = gtk_adjustment_get_value(adjustment);
      reported.clear();

      int x = 0, y = 0;
      PointAt(bar, 0.5, &x, &y);
      user.MovePointer(x, y);
      for (unsigned button : {4u, 5u, 6u, 7u})
        for (int turn = 0; turn < 3; ++turn) user.Button(button);
      // A middle click on the trough, away from the thumb.
      PointAt(bar, 0.25, &x, &y);
      user.MovePointer(x, y);
      user.Button(2);
      user.Sync();
      Pump(300);
      EXPECT_EQ(gtk_adjustment_get_value(adjustment), before)
          << "the wheel and the jump move no slider";
      EXPECT_TRUE(reported.empty()) << "and report nothing";
    }

    // A click in the trough still pages: the input did reach the bar.
    gtk_adjustment_set_page_size(adjustment, 0);
    platform::SetSliderValue(check.dialog, control, middle);
    Pump(50);
    reported.clear();
    int x = 0, y = 0;
    PointAt(bar, 0.97, &x, &y);
    x -= 20;  // inside the trough, left of the right arrow
    user.MovePointer(x, y);
    user.Button(1);
    user.Sync();
    PumpUntil([&] { return gtk_adjustment_get_value(adjustment) != middle; });
    const int paged = std::min(middle + layout.largeChange, layout.maximum);
    EXPECT_EQ(gtk_adjustment_get_value(adjustment), paged) << layout.name;
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{control, paged}}))
        << layout.name;
  }
  gtk_window_close(GTK_WINDOW(check.dialog));
  return G_SOURCE_REMOVE;
}

TEST(SetupDialogWheel, MovesNoSliderWhateverThePageSize) {
  platform::DialogHandlers handlers = {};
  handlers.load = [] {};
  handlers.change = OnChange;
  handlers.scroll = OnScroll;
  handlers.lostFocus = [](int) {};
  handlers.keyPress = [](int, int) {};
  handlers.click = [](int) {};
  const platform::Hwnd dialog = platform::LoadSetupDialog(handlers);
  ASSERT_NE(dialog, nullptr);
  x11_test::Client user;
  Check check{dialog, &user};
  g_timeout_add(100, RunChecks, &check);
  platform::ShowModal(dialog);  // returns when RunChecks closes it
}

}  // namespace
