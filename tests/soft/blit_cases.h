// A fixed, generated set of StretchBlt and BitBlt calls between two
// bitmaps, and a digest of what they draw. The same file builds a small
// program against real GDI; kWineDigests in wine_digests_test.cpp holds
// what that program printed under Wine, group by group. Self-contained:
// standard library only.
#pragma once

#include <cstdint>
#include <vector>

namespace soft_test {

struct BlitCase {
  bool unscaled;  // BitBlt rather than StretchBlt
  int sourceWidth, sourceHeight, destinationWidth, destinationHeight;
  int x, y, width, height;
  int sx, sy, sw, sh;
};

class CaseRandom {
 public:
  explicit CaseRandom(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return std::uint32_t(state_ >> 33);
  }
  int Range(int lo, int hi) {
    return lo + int(Next() % std::uint32_t(hi - lo + 1));
  }

 private:
  std::uint64_t state_;
};

inline void Transpose(BlitCase& c) {
  auto swap = [](int& a, int& b) {
    int t = a;
    a = b;
    b = t;
  };
  swap(c.sourceWidth, c.sourceHeight);
  swap(c.destinationWidth, c.destinationHeight);
  swap(c.x, c.y);
  swap(c.width, c.height);
  swap(c.sx, c.sy);
  swap(c.sw, c.sh);
}

constexpr int kCasesPerGroup = 500;

inline std::vector<BlitCase> MakeBlitCases() {
  std::vector<BlitCase> cases;
  CaseRandom r(20240611);
  // Small pictures, sources inside their bitmap, anything else anywhere.
  for (int k = 0; k < 3000; ++k) {
    BlitCase c{};
    c.sourceWidth = r.Range(1, 20);
    c.sourceHeight = r.Range(1, 20);
    c.destinationWidth = r.Range(1, 20);
    c.destinationHeight = r.Range(1, 20);
    c.sw = r.Range(1, c.sourceWidth);
    c.sh = r.Range(1, c.sourceHeight);
    c.sx = r.Range(0, c.sourceWidth - c.sw);
    c.sy = r.Range(0, c.sourceHeight - c.sh);
    if (r.Next() % 4 == 0) {
      c.sx += c.sw - 1;
      c.sw = -c.sw;
    }
    if (r.Next() % 4 == 0) {
      c.sy += c.sh - 1;
      c.sh = -c.sh;
    }
    c.width = r.Range(-26, 26);
    c.height = r.Range(-26, 26);
    c.x = r.Range(-26, 26);
    c.y = r.Range(-26, 26);
    cases.push_back(c);
  }
  // Small extents near every edge of both bitmaps.
  for (int k = 0; k < 3000; ++k) {
    BlitCase c{};
    c.sourceWidth = r.Range(1, 9);
    c.sourceHeight = r.Range(1, 9);
    c.destinationWidth = r.Range(1, 9);
    c.destinationHeight = r.Range(1, 9);
    c.width = r.Range(-3, 3);
    c.height = r.Range(-3, 3);
    c.sw = r.Range(-4, 4);
    c.sh = r.Range(-4, 4);
    if (r.Next() % 3 == 0) c.width = r.Range(-12, 12);
    if (r.Next() % 3 == 0) c.sw = r.Range(-12, 12);
    c.x = r.Range(-4, c.destinationWidth + 3);
    c.y = r.Range(-4, c.destinationHeight + 3);
    c.sx = r.Range(-4, c.sourceWidth + 3);
    c.sy = r.Range(-4, c.sourceHeight + 3);
    cases.push_back(c);
  }
  // Unscaled copies anywhere.
  for (int k = 0; k < 1000; ++k) {
    BlitCase c{};
    c.unscaled = true;
    c.sourceWidth = r.Range(1, 12);
    c.sourceHeight = r.Range(1, 12);
    c.destinationWidth = r.Range(1, 12);
    c.destinationHeight = r.Range(1, 12);
    c.width = r.Range(-15, 15);
    c.height = r.Range(-15, 15);
    c.x = r.Range(-15, 15);
    c.y = r.Range(-15, 15);
    c.sx = r.Range(-15, 15);
    c.sy = r.Range(-15, 15);
    c.sw = c.width;
    c.sh = c.height;
    cases.push_back(c);
  }
  // Rows and columns as the strips are drawn: a whole row of the picture
  // stretched or shrunk to any length, also mirrored, anywhere.
  for (int k = 0; k < 2000; ++k) {
    BlitCase c{};
    const int length = r.Range(1, 160);
    c.sourceWidth = length;
    c.sourceHeight = r.Range(1, 3);
    c.destinationWidth = r.Range(1, 160);
    c.destinationHeight = r.Range(1, 3);
    c.sw = length;
    c.sh = 1;
    c.sy = r.Range(0, c.sourceHeight - 1);
    c.width = r.Range(-length / 3, length + length / 2);
    c.height = 1;
    c.x = c.destinationWidth / 2 - c.width / 2 + r.Range(-length, length);
    c.y = r.Range(-1, c.destinationHeight);
    if (k % 2) Transpose(c);
    cases.push_back(c);
  }
  // Whole pictures shrunk or enlarged, as the snapshot and the cycle image.
  for (int k = 0; k < 1000; ++k) {
    BlitCase c{};
    c.sourceWidth = r.Range(1, 40);
    c.sourceHeight = r.Range(1, 30);
    c.destinationWidth = r.Range(1, 40);
    c.destinationHeight = r.Range(1, 30);
    c.sw = c.sourceWidth;
    c.sh = c.sourceHeight;
    c.width = r.Range(1, c.destinationWidth);
    c.height = r.Range(1, c.destinationHeight);
    cases.push_back(c);
  }
  return cases;
}

// The pictures: random colours, so that every AND tells its parts apart.
inline std::uint32_t Mix(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352du;
  v ^= v >> 15;
  v *= 0x846ca68bu;
  v ^= v >> 16;
  return v;
}
inline std::vector<std::uint32_t> SourcePixels(int index, const BlitCase& c) {
  std::vector<std::uint32_t> pixels(std::size_t(c.sourceWidth) *
                                    c.sourceHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] =
        Mix(std::uint32_t(index) * 7919u + std::uint32_t(i)) & 0x00FFFFFFu;
  return pixels;
}
inline std::vector<std::uint32_t> DestinationPixels(int index,
                                                    const BlitCase& c) {
  std::vector<std::uint32_t> pixels(std::size_t(c.destinationWidth) *
                                    c.destinationHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] =
        Mix(~(std::uint32_t(index) * 104729u + std::uint32_t(i))) & 0x00FFFFFFu;
  return pixels;
}

// FNV-1a over the reported result and the destination's colours, case
// after case, one digest per group of kCasesPerGroup cases.
class Digest {
 public:
  void Add(std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
      value_ ^= (word >> (8 * i)) & 0xFF;
      value_ *= 1099511628211ull;
    }
  }
  void AddCase(bool result, const std::vector<std::uint32_t>& pixels) {
    Add(result ? 1 : 0);
    for (std::uint32_t p : pixels) Add(p & 0x00FFFFFFu);
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 14695981039346656037ull;
};

}  // namespace soft_test
