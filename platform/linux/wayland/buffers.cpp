// Shared-memory buffers (see client.h): an anonymous memory file mapped
// into the process and handed to the compositor as one wl_buffer.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/linux/wayland/client.h"

namespace linux_wayland {
namespace {

void Released(void* data, wl_buffer*) {
  static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {Released};

}  // namespace

std::unique_ptr<ShmBuffer> ShmBuffer::Create(wl_shm* shm, int width, int height,
                                             int stride, std::uint32_t format) {
  if (!shm || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
  const std::size_t bytes = std::size_t(stride) * std::size_t(height);
  // wl_shm pools are sized in a signed 32-bit number.
  if (bytes > std::size_t(INT32_MAX)) return nullptr;
  const int fd = memfd_create("gyrosav-frame", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // Allocated now, so that writing into it later cannot fault for want of
  // memory.
  if (posix_fallocate(fd, 0, off_t(bytes)) != 0) {
    close(fd);
    return nullptr;
  }
  // Mapped whole now: a 4K frame written into parts of a buffer not yet
  // touched took 20 ms more than the next, faulting page by page.
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_POPULATE, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  wl_shm_pool_destroy(pool);
  close(fd);
  std::unique_ptr<ShmBuffer> result(new ShmBuffer());
  result->buffer = buffer;
  result->pixels = static_cast<std::uint32_t*>(memory);
  result->width = width;
  result->height = height;
  result->stride = stride;
  result->bytes_ = bytes;
  wl_buffer_add_listener(buffer, &kBufferListener, result.get());
  return result;
}

ShmBuffer::~ShmBuffer() {
  if (buffer) wl_buffer_destroy(buffer);
  if (pixels) munmap(pixels, bytes_);
}

}  // namespace linux_wayland
