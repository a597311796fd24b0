// The desktop's picture by screencopy: one frame of every output, without
// the cursor, placed at the output's region of the desktop. A frame of
// another size than its region (an output of a smaller scale than the
// desktop's) is scaled to it, nearest pixel. Lacks: the frames of rotated
// or flipped outputs are placed unturned.
#include <algorithm>
#include <vector>

#include "platform/linux/wayland/client.h"

namespace linux_wayland {
namespace {

// One frame is requested from each known output, and the listener's events then fill in that
// output's Shot: an offered format leads to a buffer and a copy request, and the end is Ready or
// Failed. CaptureOutputs reads events until no shot is Waiting or this limit, shared by all
// outputs, has passed. Only when every shot is Ready are they drawn, so a failed capture leaves
// the target surface untouched.
constexpr std::chrono::seconds kCaptureLimit{3};

enum class Outcome { Waiting, Ready, Failed };

struct Shot {
  State* state = nullptr;
  Output* output = nullptr;
  zwlr_screencopy_frame_v1* frame = nullptr;
  bool offered = false;  // a format we read was offered
  std::uint32_t format = 0;
  int width = 0, height = 0, stride = 0;
  std::unique_ptr<ShmBuffer> buffer;
  bool yInverted = false;
  Outcome outcome = Outcome::Waiting;
};

Shot& Of(void* data) { return *static_cast<Shot*>(data); }

// All four formats take 4 bytes a pixel, which the stride check in OnBuffer and the 32-bit reads
// in Place rely on.
bool Readable(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 ||
         format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

// Drops the top byte and puts red in bits 16 to 23. An XBGR pixel 0xFF3366CC becomes 0xCC6633; the
// same value as XRGB becomes 0x3366CC.
std::uint32_t ToSurfacePixel(std::uint32_t pixel, std::uint32_t format) {
  if (format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888)
    return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
  return pixel & 0xFFFFFF;
}

// Without a usable offer or a buffer the shot fails at once, so the wait needn't run to its
// deadline. After the copy request it stays Waiting until the ready or failed event.
void StartCopy(Shot& shot) {
  if (!shot.offered) {
    shot.outcome = Outcome::Failed;
    return;
  }
  shot.buffer = ShmBuffer::Create(shot.state->shm, shot.width, shot.height,
                                  shot.stride, shot.format);
  if (!shot.buffer) {
    shot.outcome = Outcome::Failed;
    return;
  }
  zwlr_screencopy_frame_v1_copy(shot.frame, shot.buffer->buffer);
}

void OnBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
              std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
  Shot& shot = Of(data);
  // The first readable offer wins and later ones are ignored. The size limit also keeps width * 4
  // from overflowing its 32 bits.
  if (!shot.offered && Readable(format) && width > 0 && height > 0 &&
      width <= 65536 && height <= 65536 && stride >= width * 4) {
    shot.offered = true;
    shot.format = format;
    shot.width = int(width);
    shot.height = int(height);
    shot.stride = int(stride);
  }
  // Before version 3 the shm buffer is the only offer and nothing follows.
  if (zwlr_screencopy_frame_v1_get_version(frame) < 3) StartCopy(shot);
}

void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  Of(data).yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}

void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t,
             std::uint32_t, std::uint32_t) {
  Of(data).outcome = Outcome::Ready;
}

void OnFailed(void* data, zwlr_screencopy_frame_v1*) {
  Of(data).outcome = Outcome::Failed;
}

// Events of no interest still need a handler: libwayland aborts the program when an event arrives
// for a null listener entry.
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
              std::uint32_t, std::uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
              std::uint32_t) {}
// From version 3 on, this event closes the list of offers, so the copy starts here and not in
// OnBuffer.
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
  StartCopy(Of(data));
}

zwlr_screencopy_frame_v1_listener FrameListener() {
  zwlr_screencopy_frame_v1_listener listener{};
  listener.buffer = OnBuffer;
  listener.flags = OnFlags;
  listener.ready = OnReady;
  listener.failed = OnFailed;
  listener.damage = OnDamage;
  listener.linux_dmabuf = OnDmabuf;
  listener.buffer_done = OnBufferDone;
  return listener;
}
const zwlr_screencopy_frame_v1_listener kFrameListener = FrameListener();

// The shot scaled into its region of `into`, clipped to it.
void Place(const State& state, const Shot& shot, soft::Surface& into) {
  const OutputGeometry geometry = GeometryOf(*shot.output);
  const soft::Box region =
      RegionOf(state.layout, geometry.logicalX, geometry.logicalY,
               geometry.logicalWidth, geometry.logicalHeight);
  // 64-bit, so that the products of offset and shot size below cannot overflow an int.
  const std::int64_t width = region.right - region.left;
  const std::int64_t height = region.bottom - region.top;
  if (width <= 0 || height <= 0) return;
  const std::int64_t left = std::max<std::int64_t>(region.left, 0);
  const std::int64_t right = std::min<std::int64_t>(region.right, into.width);
  const std::int64_t top = std::max<std::int64_t>(region.top, 0);
  const std::int64_t bottom =
      std::min<std::int64_t>(region.bottom, into.height);
  if (left >= right || top >= bottom) return;
  // The source column of each target pixel is worked out once and reused for every row. With a
  // 1920 pixel wide shot in a 2560 wide region, offset 1000 reads column 1000 * 1920 / 2560 = 750.
  // Offsets count from the region's edge, not the clipped one, so clipping cuts the picture
  // without shifting it.
  std::vector<int> columns(std::size_t(right - left));
  for (std::int64_t x = left; x < right; ++x)
    columns[std::size_t(x - left)] =
        int((x - region.left) * shot.width / width);
  for (std::int64_t y = top; y < bottom; ++y) {
    int row = int((y - region.top) * shot.height / height);
    // An inverted frame has its bottom row first in memory.
    if (shot.yInverted) row = shot.height - 1 - row;
    // The stride is in bytes and may exceed width * 4, hence the step through a char pointer.
    const auto* source = reinterpret_cast<const std::uint32_t*>(
        reinterpret_cast<const char*>(shot.buffer->pixels) +
        std::size_t(row) * std::size_t(shot.stride));
    std::uint32_t* out = &into.at(int(left), int(y));
    for (std::size_t i = 0; i < columns.size(); ++i)
      out[i] = ToSurfacePixel(source[columns[i]], shot.format);
  }
}

}  // namespace

bool CaptureOutputs(State& state, soft::Surface& into) {
  if (!state.screencopy || !state.shm) return false;
  std::vector<std::unique_ptr<Shot>> shots;
  for (Output* output : KnownOutputs(state)) {
    // Allocated singly because the listener keeps the shot's address, which must not change as the
    // vector grows.
    auto shot = std::make_unique<Shot>();
    shot->state = &state;
    shot->output = output;
    shot->frame = zwlr_screencopy_manager_v1_capture_output(state.screencopy, 0,
                                                            output->output);
    zwlr_screencopy_frame_v1_add_listener(shot->frame, &kFrameListener,
                                          shot.get());
    shots.push_back(std::move(shot));
  }
  const Clock::time_point deadline = Clock::now() + kCaptureLimit;
  auto waiting = [&] {
    for (const auto& shot : shots)
      if (shot->outcome == Outcome::Waiting) return true;
    return false;
  };
  while (waiting() && Clock::now() < deadline)
    ReadEvents(state, std::chrono::milliseconds(50));
  // With no outputs there is nothing to wait for or draw, and the result is false.
  bool all = !shots.empty();
  for (const auto& shot : shots)
    if (shot->outcome != Outcome::Ready) all = false;
  if (all)
    for (const auto& shot : shots) Place(state, *shot, into);
  // Done whatever the outcome, and before the shots are freed: a late event on a live frame would
  // write into a Shot that is gone.
  for (const auto& shot : shots) zwlr_screencopy_frame_v1_destroy(shot->frame);
  return all;
}

}  // namespace linux_wayland
