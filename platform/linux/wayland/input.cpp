// The seat's keyboard, pointer and touch, as the screen window's handlers
// want them: a key press, a button, a touch, and every pointer position
// (the place where the pointer enters a surface is reported as a move, as
// X and Windows report the first position), in desktop pixels, whole
// pixels as on Windows. Keys are looked up at the first level of the
// active layout (the key's own symbol, not the shifted one).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/wayland/client.h"
#include "platform/linux/wayland/keys.h"

namespace linux_wayland {
namespace {

// Turns the seat's events into calls on the saver's handlers. BindSeat takes a seat; its
// Capabilities event then creates or drops the keyboard, pointer and touch, whose listeners get
// the same State as their data. Keymap and Modifiers keep the xkb state from which Key looks up a
// symbol, and a pointer's enter sets the surface that later motion is measured against. Modifiers,
// held buttons and pointer position are tracked even before the saver shows, but the handlers are
// called only while state.shown is set.
State& Of(void* data) { return *static_cast<State*>(data); }

// ---- Keyboard -------------------------------------------------------------

void Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
            std::uint32_t size) {
  State& state = Of(data);
  // An empty text is left out because mmap refuses a length of zero.
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // The text ends with a NUL inside `size`; a compositor that sends
      // none gets its text read to `size` and no further.
      const char* keys = static_cast<const char*>(text);
      xkb_keymap* keymap = xkb_keymap_new_from_buffer(
          state.xkbContext, keys, strnlen(keys, size),
          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
      // A text that does not compile leaves the former keymap and state in use. The new state
      // starts with no modifier or layout set; the next Modifiers event fills it in.
      if (keymap) {
        if (state.keyState) xkb_state_unref(state.keyState);
        if (state.keymap) xkb_keymap_unref(state.keymap);
        state.keymap = keymap;
        state.keyState = xkb_state_new(keymap);
      }
    }
  }
  // The descriptor is ours once the event arrives, so it is closed on every path, an unknown
  // format included.
  close(fd);
}

// Does nothing, but has to exist: libwayland aborts the program when an event meets a null
// handler. Keys already held when the focus arrives are not reported as presses.
void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
}
void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}

// Gives 0 (no symbol) before a keymap has arrived and for keys without a symbol at the first
// level.
std::uint32_t SymbolOf(const State& state, std::uint32_t key) {
  if (!state.keymap || !state.keyState) return 0;
  // KEY_A, for example, is 30 in evdev and 38 in XKB.
  const xkb_keycode_t code = key + 8;  // evdev to XKB
  const xkb_layout_index_t layout =
      xkb_state_key_get_layout(state.keyState, code);
  const xkb_keysym_t* symbols = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(
      state.keymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0,
      &symbols);
  return count > 0 ? symbols[0] : 0;
}

void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t,
         std::uint32_t key, std::uint32_t pressed) {
  State& state = Of(data);
  // Releases are dropped here. Wayland leaves key repeat to the client and none is made here, so a
  // key held down gives one call.
  if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  if (!state.shown || !state.handlers.keyDown) return;
  const std::uint32_t symbol = SymbolOf(state, key);
  state.handlers.keyDown(VirtualKey(symbol),
                         ShiftStateWith(symbol, state.shift));
}

void Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
               std::uint32_t latched, std::uint32_t locked,
               std::uint32_t group) {
  State& state = Of(data);
  if (!state.keyState) return;
  // The compositor sends one effective layout, so it goes in as the locked layout with depressed
  // and latched at 0. SymbolOf then follows a layout switch by itself.
  xkb_state_update_mask(state.keyState, depressed, latched, locked, 0, 0,
                        group);
  // The query gives -1 when the keymap has no modifier of that name; testing for more than 0
  // counts that as not held.
  auto active = [&](const char* name) {
    return xkb_state_mod_name_is_active(state.keyState, name,
                                        XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  // Ctrl and Alt together give 2 | 4 = 6.
  state.shift = (active(XKB_MOD_NAME_SHIFT) ? 1 : 0) |
                (active(XKB_MOD_NAME_CTRL) ? 2 : 0) |
                (active(XKB_MOD_NAME_ALT) ? 4 : 0);
}

void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

// Filled by member name, so members that newer headers add stay null. That holds only while
// BindSeat binds at most version 5: a higher version can send events that have no handler here.
wl_keyboard_listener KeyboardListener() {
  wl_keyboard_listener listener{};
  listener.keymap = Keymap;
  listener.enter = KeyboardEnter;
  listener.leave = KeyboardLeave;
  listener.key = Key;
  listener.modifiers = Modifiers;
  listener.repeat_info = RepeatInfo;
  return listener;
}
// Static because libwayland keeps the pointer to the listener and makes no copy.
const wl_keyboard_listener kKeyboardListener = KeyboardListener();

// ---- Pointer and touch ------------------------------------------------------

// A surface's point in desktop pixels.
void ToDesktop(const State& state, const SaverSurface& surface, wl_fixed_t sx,
               wl_fixed_t sy, float* x, float* y) {
  // The surface's logical size is stretched over its region. With 1280 logical units over 1920
  // pixels the factor is 1.5, so x 100.5 in a region starting at 0 gives 150.75, floored to 150. A
  // size of 0 takes factor 1 instead of dividing by zero.
  const soft::Box region = RegionOf(state, surface);
  const double perX = surface.width > 0
                          ? double(region.right - region.left) / surface.width
                          : 1;
  const double perY = surface.height > 0
                          ? double(region.bottom - region.top) / surface.height
                          : 1;
  *x = float(std::floor(region.left + wl_fixed_to_double(sx) * perX));
  *y = float(std::floor(region.top + wl_fixed_to_double(sy) * perY));
}

// Stores the position before looking at state.shown, since a later button press reports the stored
// one: button events carry no position.
void ReportMove(State& state, wl_fixed_t sx, wl_fixed_t sy) {
  if (!state.pointerSurface) return;
  ToDesktop(state, *state.pointerSurface, sx, sy, &state.pointerX,
            &state.pointerY);
  if (state.shown && state.handlers.mouseMove)
    state.handlers.mouseMove(ButtonMask(state.left, state.right, state.middle),
                             state.shift, state.pointerX, state.pointerY);
}

void PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial,
                  wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy) {
  State& state = Of(data);
  // Null when the surface is not one of the saver's; moves are then ignored until the next enter.
  state.pointerSurface = SurfaceOf(state, surface);
  state.pointerSerial = serial;
  if (!state.pointerSurface) return;
  // The cursor image is undefined after every enter, so hiding it has to be repeated each time,
  // with this enter's serial. A null surface means no cursor.
  if (state.cursorHidden) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
  ReportMove(state, sx, sy);
}

// The last position and the held buttons stay as they were; only moves stop.
void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
  Of(data).pointerSurface = nullptr;
}

void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t sx,
                   wl_fixed_t sy) {
  ReportMove(Of(data), sx, sy);
}

void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t,
                   std::uint32_t button, std::uint32_t pressed) {
  State& state = Of(data);
  const bool down = pressed == WL_POINTER_BUTTON_STATE_PRESSED;
  const int code = VisualBasicButton(button);
  // Press and release both update the flags, shown or not, because ReportMove builds its button
  // mask from them.
  if (code == 1) state.left = down;
  if (code == 2) state.right = down;
  if (code == 4) state.middle = down;
  // A button outside the three has code 0: it changes no flag, yet its press is still handed on.
  if (!down || !state.shown || !state.handlers.mouseDown) return;
  state.handlers.mouseDown(code, state.shift, state.pointerX, state.pointerY);
}

// The wheel is no button on Windows, and the saver ignores it.
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {
}
// Frame events group what belongs together; here each event is acted on as it comes, so there is
// nothing to gather.
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

wl_pointer_listener PointerListener() {
  wl_pointer_listener listener{};
  listener.enter = PointerEnter;
  listener.leave = PointerLeave;
  listener.motion = PointerMotion;
  listener.button = PointerButton;
  listener.axis = PointerAxis;
  listener.frame = PointerFrame;
  listener.axis_source = PointerAxisSource;
  listener.axis_stop = PointerAxisStop;
  listener.axis_discrete = PointerAxisDiscrete;
  return listener;
}
const wl_pointer_listener kPointerListener = PointerListener();

// A touch is a press of the left button where the finger lands, as
// Windows turns a touch into mouse input.
void TouchDown(void* data, wl_touch*, std::uint32_t, std::uint32_t,
               wl_surface* surface, std::int32_t, wl_fixed_t sx,
               wl_fixed_t sy) {
  // Works from the surface in the event, since touch has a focus of its own apart from
  // state.pointerSurface. The pointer's position and the left button's flag stay untouched, and a
  // second finger is one more press.
  State& state = Of(data);
  SaverSurface* touched = SurfaceOf(state, surface);
  if (!touched || !state.shown || !state.handlers.mouseDown) return;
  float x = 0, y = 0;
  ToDesktop(state, *touched, sx, sy, &x, &y);
  state.handlers.mouseDown(1, state.shift, x, y);
}

// TouchDown sets no held flag, so lifting the finger has nothing to undo.
void TouchUp(void*, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {}
void TouchMotion(void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t,
                 wl_fixed_t) {}
void TouchFrame(void*, wl_touch*) {}
void TouchCancel(void*, wl_touch*) {}

wl_touch_listener TouchListener() {
  wl_touch_listener listener{};
  listener.down = TouchDown;
  listener.up = TouchUp;
  listener.motion = TouchMotion;
  listener.frame = TouchFrame;
  listener.cancel = TouchCancel;
  return listener;
}
const wl_touch_listener kTouchListener = TouchListener();

// ---- Seat -------------------------------------------------------------------

template <typename Device>
void Drop(Device*& device, void (*release)(Device*), void (*destroy)(Device*),
          std::uint32_t version) {
  // The release requests exist from version 3 on and tell the compositor to let go too; sending
  // one to an older object is a protocol error, so that one only loses its client side. The
  // pointer is passed by reference and nulled, which lets Capabilities create the device again
  // later.
  if (!device) return;
  if (version >= 3)
    release(device);
  else
    destroy(device);
  device = nullptr;
}

// The event carries the seat's full set, not a change, so it is compared with the devices held: a
// gained one is created, a lost one dropped, the rest left alone. ForgetSeat passes 0 to drop all
// three.
void Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  State& state = Of(data);
  // Devices inherit the version of the seat they come from, so this one number decides for all
  // three.
  const std::uint32_t version = wl_seat_get_version(seat);
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !state.keyboard) {
    state.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(state.keyboard, &kKeyboardListener, &state);
  } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) {
    Drop(state.keyboard, wl_keyboard_release, wl_keyboard_destroy, version);
  }
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !state.pointer) {
    state.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(state.pointer, &kPointerListener, &state);
  } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER)) {
    Drop(state.pointer, wl_pointer_release, wl_pointer_destroy, version);
    // No leave event can come from a dropped pointer, so its focus is cleared here.
    state.pointerSurface = nullptr;
  }
  if ((capabilities & WL_SEAT_CAPABILITY_TOUCH) && !state.touch) {
    state.touch = wl_seat_get_touch(seat);
    wl_touch_add_listener(state.touch, &kTouchListener, &state);
  } else if (!(capabilities & WL_SEAT_CAPABILITY_TOUCH)) {
    Drop(state.touch, wl_touch_release, wl_touch_destroy, version);
  }
}

void SeatName(void*, wl_seat*, const char*) {}

wl_seat_listener SeatListener() {
  wl_seat_listener listener{};
  listener.capabilities = Capabilities;
  listener.name = SeatName;
  return listener;
}
const wl_seat_listener kSeatListener = SeatListener();

}  // namespace

void BindSeat(State& state, std::uint32_t name, std::uint32_t version) {
  if (state.seat) return;  // the first seat is the user's
  // Made before the listener is added, as Keymap needs it. It outlives ForgetSeat, and a later
  // seat uses it again.
  if (!state.xkbContext)
    state.xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  // A seat offered at version 7 is bound at 5, one offered at 3 stays at 3.
  state.seat = static_cast<wl_seat*>(wl_registry_bind(
      state.registry, name, &wl_seat_interface, std::min(version, 5u)));
  // OnGlobalRemove knows a vanished seat by this number.
  state.seatName = name;
  wl_seat_add_listener(state.seat, &kSeatListener, &state);
}

void ForgetSeat(State& state) {
  if (!state.seat) return;
  // The devices go first, while the seat can still be asked for its version.
  Capabilities(&state, state.seat, 0);
  if (wl_seat_get_version(state.seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
    wl_seat_release(state.seat);
  else
    wl_seat_destroy(state.seat);
  // With the pointer null, BindSeat accepts the next seat announced.
  state.seat = nullptr;
  state.seatName = 0;
}

// DestroySurface calls this before freeing the surface; otherwise the next motion would reach
// through a dangling pointer.
void ForgetSurface(State& state, SaverSurface* surface) {
  if (state.pointerSurface == surface) state.pointerSurface = nullptr;
}

}  // namespace linux_wayland
