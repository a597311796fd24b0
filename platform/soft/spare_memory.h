// Memory for large bitmaps, kept when they are freed and given, black, to
// the next ones that fit. A cycle's picture is freed at its end and the
// next one made, and fresh memory costs its page faults and the kernel's
// zeroing on the frame that makes the picture: 20 to 30 ms for a 4K
// picture here, 60 to 130 with its huge pages gathered. Kept memory is
// cleared whole, every page of it, by a thread of its own a moment after
// it comes (at once when it is taken), so that the bitmap that takes it
// has nothing left to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soft::detail {

using Pixels = std::vector<std::uint32_t>;

// Bitmaps of fewer pixels cost little either way and are left out.
constexpr std::size_t kSpareLeast = std::size_t(1) << 20;

// `count` black pixels in kept memory with room for them, or false.
bool TakeSpare(std::size_t count, Pixels& pixels);

// Keeps the memory of `pixels` (leaving it whatever memory it is given in
// return) where it is large enough and more than the smallest kept.
void KeepSpare(Pixels& pixels);

// Whether memory is kept.
bool HasSpare();

// Makes memory of `capacity` pixels ready, as if a bitmap of that size
// had been freed: for the next bitmap, where none will be freed first.
void PrepareSpare(std::size_t capacity);

// Asks for huge pages for the memory `pixels` has reserved, before it is
// first touched: a strip of a spin steps through a new 4 KiB page on every
// row.
void AskForHugePages(Pixels& pixels);

}  // namespace soft::detail
