// The desktop's picture from the desktop portal, for compositors without
// screencopy (GNOME, KDE): org.freedesktop.portal.Screenshot, not
// interactive, on the session bus. The answer comes as a Response signal
// on a request object whose path we know beforehand, so we listen there
// before asking. The picture file is read, scaled to the desktop (nearest
// pixel) and removed: the saver asked for no screenshot to keep.
//
// Everything is bounded by one limit: connecting, the call, the answer. A
// first-time permission prompt may take longer; the saver then goes on
// with no picture.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/linux/wayland/client.h"

namespace linux_wayland {
namespace {

struct Answer {
  bool arrived = false;
  guint32 response = 2;  // the portal's "other", until told
  std::string uri;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                const gchar*, GVariant* parameters, gpointer data) {
  Answer& answer = *static_cast<Answer*>(data);
  if (answer.arrived ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
    return;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer.response, &results);
  const gchar* uri = nullptr;
  if (g_variant_lookup(results, "uri", "&s", &uri) && uri) answer.uri = uri;
  g_variant_unref(results);
  answer.arrived = true;
}

gboolean OnTimeout(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

// The request path the portal will use for `token`.
std::string RequestPath(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  std::replace(sender.begin(), sender.end(), '.', '_');
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

guint Listen(GDBusConnection* bus, const std::string& path, Answer* answer) {
  return g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request",
      "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse,
      answer, nullptr);
}

int MillisecondsLeft(gint64 deadline) {
  return int(std::max<gint64>(0, (deadline - g_get_monotonic_time()) / 1000));
}

// The portal's answer, or an empty uri.
std::string AskPortal(GMainContext* context, std::chrono::milliseconds limit) {
  const gint64 deadline = g_get_monotonic_time() + limit.count() * 1000;
  GError* error = nullptr;
  gchar* address =
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    g_clear_error(&error);
    return "";
  }
  // A connection of our own, so that its signals come to our context.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus) {
    g_clear_error(&error);
    return "";
  }
  Answer answer;
  const std::string token = "gyrosav" + std::to_string(getpid());
  const std::string expected = RequestPath(bus, token);
  // The match rule reaches the bus before the call, on the same
  // connection, so the answer cannot slip by.
  guint subscription = Listen(bus, expected, &answer);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token",
                        g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive",
                        g_variant_new_boolean(FALSE));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Screenshot", "Screenshot",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, std::max(1, MillisecondsLeft(deadline)), nullptr,
      &error);
  guint otherSubscription = 0;
  if (reply) {
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // An old portal names the request its own way.
    if (handle && expected != handle)
      otherSubscription = Listen(bus, handle, &answer);
    g_variant_unref(reply);
    bool late = false;
    GSource* timer = g_timeout_source_new(guint(MillisecondsLeft(deadline)));
    g_source_set_callback(timer, OnTimeout, &late, nullptr);
    g_source_attach(timer, context);
    while (!answer.arrived && !late) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
  } else {
    g_clear_error(&error);
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  if (otherSubscription)
    g_dbus_connection_signal_unsubscribe(bus, otherSubscription);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return answer.arrived && answer.response == 0 ? answer.uri : "";
}

// The picture file scaled into `into`; false when it cannot be read.
bool ReadPicture(const std::string& path, soft::Surface& into) {
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!picture) {
    g_clear_error(&error);
    return false;
  }
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const bool usable =
      gdk_pixbuf_get_colorspace(picture) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(picture) == 8 && channels >= 3 &&
      width > 0 && height > 0;
  if (usable) {
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    for (int y = 0; y < into.height; ++y) {
      const guchar* row =
          pixels + std::size_t(std::int64_t(y) * height / into.height) * stride;
      for (int x = 0; x < into.width; ++x) {
        const guchar* p =
            row + std::size_t(std::int64_t(x) * width / into.width) * channels;
        into.at(x, y) =
            std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
      }
    }
  }
  g_object_unref(picture);
  return usable;
}

}  // namespace

bool PortalScreenshot(soft::Surface& into, std::chrono::milliseconds limit) {
  if (into.width <= 0 || into.height <= 0) return false;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  const std::string uri = AskPortal(context, limit);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (uri.empty()) return false;
  gchar* name = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!name) return false;
  const std::string path = name;
  g_free(name);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const bool read = ReadPicture(path, into);
  if (info.st_uid == getuid()) unlink(path.c_str());
  return read;
}

}  // namespace linux_wayland
