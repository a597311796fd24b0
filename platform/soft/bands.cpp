// Banded drawing of recorded commands (see bands.h). Every band is drawn
// by one thread, and no command writes outside the rows of the band being
// drawn, so the threads never touch the same pixel; the sources are only
// read. Each thread keeps, per command, where its vertical walk stopped,
// so a thread that draws consecutive bands never seeks a walk afresh.
// Within a band, a spin's column copies are drawn row by row across all of
// them: down one column at a time, every pixel was a new cache line and,
// at 4K, a new page, and drawing waited on memory.
#include "platform/soft/bands.h"

#include <algorithm>
#include <cstring>

#include "platform/soft/workers.h"

namespace soft::detail {
namespace {

using Int = std::int64_t;

void Fill(std::uint32_t* pixels, std::size_t count, std::uint32_t value) {
  if (value == 0) {
    std::memset(pixels, 0, count * sizeof *pixels);
  } else {
    std::fill_n(pixels, count, value);
  }
}

struct Banding {
  Surface* destination;
  const std::vector<Command>* commands;
  Int rowLo, bandRows, bands, chunks;
  std::vector<std::vector<WalkState>>* states;  // per worker
};

// Draws the bands of one chunk, in order. Consecutive column copies (a
// spin's strips) are drawn together, row by row, as one run; the runs are
// found once for the chunk, not for every band.
void DrawChunk(void* context, int chunk, int worker) {
  const Banding& b = *static_cast<const Banding*>(context);
  std::vector<WalkState>& states = (*b.states)[std::size_t(worker)];
  const Int firstBand = b.bands * chunk / b.chunks;
  const Int endBand = b.bands * (chunk + 1) / b.chunks;
  const Int chunkLo = b.rowLo + firstBand * b.bandRows;
  const Int chunkHi = b.rowLo + endBand * b.bandRows;
  const std::vector<Command>& commands = *b.commands;

  // What the chunk draws, in order: a command (its index) or a run.
  struct Step {
    bool run;
    std::size_t index;  // of the command or of the run
  };
  thread_local std::vector<Step> steps;
  thread_local std::vector<ColumnRun> runs;  // kept for their storage
  thread_local std::vector<ColumnCopy> columns;
  steps.clear();
  columns.clear();
  std::size_t runCount = 0;
  auto endRun = [&] {
    if (columns.empty()) return;
    if (runs.size() <= runCount) runs.emplace_back();
    runs[runCount].Start(columns.data(), columns.size(), chunkLo, chunkHi);
    steps.push_back({true, runCount});
    ++runCount;
    columns.clear();
  };
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command& command = commands[i];
    // A command that writes nothing in the chunk does not part a run.
    if (command.box.bottom <= chunkLo || command.box.top >= chunkHi) continue;
    if (command.kind == Command::Kind::Copy && DrawsAsColumn(command.plan)) {
      columns.push_back({&command.plan, command.source});
      continue;
    }
    endRun();
    steps.push_back({false, i});
  }
  endRun();
  for (std::size_t band = std::size_t(firstBand); band < std::size_t(endBand);
       ++band) {
    const Int lo = b.rowLo + Int(band) * b.bandRows;
    const Int hi = lo + b.bandRows;
    for (const Step& step : steps) {
      if (step.run) {
        runs[step.index].Draw(*b.destination, lo, hi);
        continue;
      }
      const Command& command = commands[step.index];
      if (command.box.bottom <= lo || command.box.top >= hi) continue;
      DrawCommand(command, *b.destination, lo, hi, &states[step.index]);
    }
  }
}

}  // namespace

void DrawCommand(const Command& command, Surface& destination, Int rowLo,
                 Int rowHi, WalkState* state) {
  if (command.kind == Command::Kind::Copy) {
    DrawPlan(command.plan, destination, *command.source, rowLo, rowHi, state);
    return;
  }
  const Box& box = command.box;
  const Int top = std::max(box.top, rowLo),
            bottom = std::min(box.bottom, rowHi);
  // The columns [from, to) of row y.
  auto fill = [&](std::uint32_t* row, Int y, Int from, Int to) {
    if (from >= to) return;
    if (y == command.top || y == command.bottom - 1) {
      Fill(row + from, std::size_t(to - from), command.pen);
      return;
    }
    Fill(row + from, std::size_t(to - from), command.brush);
    if (command.left >= from && command.left < to)
      row[command.left] = command.pen;
    const Int right = command.right - 1;
    if (right >= from && right < to) row[right] = command.pen;
  };
  const Box& hole = command.hole;
  for (Int y = top; y < bottom; ++y) {
    std::uint32_t* row =
        &destination.data()[std::size_t(y) * destination.width];
    if (y >= hole.top && y < hole.bottom) {
      fill(row, y, box.left, hole.left);
      fill(row, y, hole.right, box.right);
    } else {
      fill(row, y, box.left, box.right);
    }
  }
}

Command Moved(const Command& command, Int dx, Int dy, const Box& clip) {
  // Unmoved and whole within the clip (a canvas at the window's corner):
  // the command as it is, without working its plan out again.
  const Box& box = command.box;
  if (dx == 0 && dy == 0 && clip.left <= box.left && clip.top <= box.top &&
      clip.right >= box.right && clip.bottom >= box.bottom)
    return command;
  Command moved = command;
  auto move = [dx, dy](Box& box) {
    if (box.Empty()) return;
    box.left += dx;
    box.right += dx;
    box.top += dy;
    box.bottom += dy;
  };
  move(moved.box);
  moved.hole = Box{};
  moved.left += dx;
  moved.right += dx;
  moved.top += dy;
  moved.bottom += dy;
  if (command.kind == Command::Kind::Copy) {
    StretchPlan& plan = moved.plan;
    move(plan.box);
    plan.shiftX += dx;
    plan.shiftY += dy;
    plan.h.dst += dx;
    plan.v.dst += dy;
    plan = CutPlan(plan, clip);
    moved.box = plan.box;
  } else {
    moved.box = Intersect(moved.box, clip);
  }
  return moved;
}

namespace {

struct Span {
  Int lo = 0, hi = 0;
  bool Holds(Int from, Int to) const { return lo <= from && to <= hi; }
  void Take(Int from, Int to) {
    if (to - from > hi - lo) *this = {from, to};
  }
};

Int Area(const Box& box) {
  return box.Empty() ? 0 : (box.right - box.left) * (box.bottom - box.top);
}

// The largest box within `box` whose lines (rows or columns, [lo, hi)
// across them) all hold one span between them: walking along the lines,
// the spans held by all lines since a run's first, tried at every line.
Box Across(Int lo, Int hi, Int across, Int acrossEnd,
           const std::vector<Span>& spans, bool rows) {
  Box best;
  Int start = 0;
  Span common{0, 0};
  for (Int line = lo; line < hi; ++line) {
    const Span& span = spans[std::size_t(line)];
    const Span cut{std::max(span.lo, across), std::min(span.hi, acrossEnd)};
    const Span joined{std::max(common.lo, cut.lo), std::min(common.hi, cut.hi)};
    if (cut.lo >= cut.hi) {
      common = {0, 0};
      continue;
    }
    if (common.lo < common.hi && joined.lo < joined.hi) {
      common = joined;
    } else {
      common = cut;
      start = line;
    }
    const Box box = rows ? Box{common.lo, start, common.hi, line + 1}
                         : Box{start, common.lo, line + 1, common.hi};
    if (Area(box) > Area(best)) best = box;
  }
  return best;
}

// A fill's hole: of what the later commands write whole (the largest other
// box; runs of rows or of columns each holding a common span), the
// largest box within the fill.
Box Hole(const Box& box, const Box& largest, const std::vector<Span>& rows,
         const std::vector<Span>& columns) {
  Box best = Intersect(box, largest);
  const Box byRows =
      Across(box.top, box.bottom, box.left, box.right, rows, true);
  if (Area(byRows) > Area(best)) best = byRows;
  const Box byColumns =
      Across(box.left, box.right, box.top, box.bottom, columns, false);
  if (Area(byColumns) > Area(best)) best = byColumns;
  return best;
}

}  // namespace

void DropHidden(std::vector<Command>& commands, int width, int height) {
  // What the later commands cover, walking back from the last: on each
  // column the rows of the longest one-pixel-wide box, on each row the
  // columns of the longest one-pixel-high box, and the largest other box.
  thread_local std::vector<Span> columns, rows;
  columns.assign(std::size_t(std::max(width, 0)), Span{});
  rows.assign(std::size_t(std::max(height, 0)), Span{});
  Box largest;
  std::size_t kept = commands.size();  // [kept, size) are kept, in order
  auto keep = [&](std::size_t i) {
    if (--kept != i) commands[kept] = commands[i];
  };
  for (std::size_t i = commands.size(); i-- > 0;) {
    const Box& box = commands[i].box;
    if (box.Empty() || box.left < 0 || box.top < 0 || box.right > width ||
        box.bottom > height) {
      keep(i);
      continue;
    }
    if (commands[i].kind == Command::Kind::Fill) {
      commands[i].hole = Hole(box, largest, rows, columns);
    }
    const bool column = box.right - box.left == 1;
    const bool row = box.bottom - box.top == 1;
    const bool hidden =
        (largest.left <= box.left && largest.top <= box.top &&
         largest.right >= box.right && largest.bottom >= box.bottom &&
         !largest.Empty()) ||
        (column && columns[std::size_t(box.left)].Holds(box.top, box.bottom)) ||
        (row && rows[std::size_t(box.top)].Holds(box.left, box.right));
    if (hidden) continue;
    if (column) columns[std::size_t(box.left)].Take(box.top, box.bottom);
    if (row) rows[std::size_t(box.top)].Take(box.left, box.right);
    if (!column && !row && Area(box) > Area(largest)) largest = box;
    keep(i);
  }
  commands.erase(commands.begin(), commands.begin() + std::ptrdiff_t(kept));
}

std::int64_t WorkOf(const std::vector<Command>& commands) {
  Int work = 0;
  for (const Command& command : commands) {
    const Box& box = command.box;
    if (box.Empty()) continue;
    const Int pixels = Area(box);
    if (command.kind == Command::Kind::Fill)
      work += (pixels - Area(Intersect(command.hole, box))) / 4;
    else
      work += box.bottom - box.top == 1 ? pixels : 2 * pixels;
  }
  return work;
}

int ThreadsForWork(std::int64_t work, int most) {
  const Int wanted =
      work <= 0 ? 1 : (work + kWorkPerThread - 1) / kWorkPerThread;
  return int(std::clamp<Int>(wanted, 1, std::max(most, 1)));
}

std::int64_t WorkOfCopy(const StretchPlan& plan) {
  const Box& box = plan.box;
  if (box.Empty()) return 0;
  return (box.right - box.left) * (box.bottom - box.top) / 2;
}

namespace {

struct RowShare {
  const StretchPlan* plan;
  Surface* destination;
  const Surface* source;
  int shares;
};

void DrawShare(void* context, int share, int) {
  const RowShare& r = *static_cast<const RowShare*>(context);
  const Box& box = r.plan->box;
  const Int rows = box.bottom - box.top;
  DrawPlan(*r.plan, *r.destination, *r.source,
           box.top + rows * share / r.shares,
           box.top + rows * (share + 1) / r.shares, nullptr);
}

}  // namespace

void DrawPlanInRows(const StretchPlan& plan, Surface& destination,
                    const Surface& source, int threads) {
  const Int rows = plan.box.bottom - plan.box.top;
  const int shares = int(std::clamp<Int>(threads, 1, std::max<Int>(rows, 1)));
  if (shares == 1) {
    DrawPlan(plan, destination, source, plan.box.top, plan.box.bottom, nullptr);
    return;
  }
  RowShare share{&plan, &destination, &source, shares};
  RunOnWorkers(shares, shares, DrawShare, &share);
}

void DrawInBands(Surface& destination, const std::vector<Command>& commands,
                 int bandRows, int threads) {
  if (commands.empty()) return;
  Int rowLo = commands.front().box.top, rowHi = commands.front().box.bottom;
  for (const Command& command : commands) {
    rowLo = std::min(rowLo, command.box.top);
    rowHi = std::max(rowHi, command.box.bottom);
  }
  const Int rows = std::max<Int>(bandRows, 1);
  const Int bands = (rowHi - rowLo + rows - 1) / rows;
  threads = int(std::max<Int>(1, std::min<Int>(threads, bands)));
  // Several chunks a thread, so a thread slowed by the machine holds up
  // no more than a small share of the frame.
  const Int chunks = threads == 1 ? 1 : std::min<Int>(bands, Int(threads) * 4);

  static std::vector<std::vector<WalkState>> states;
  if (states.size() < std::size_t(threads)) states.resize(std::size_t(threads));
  for (int t = 0; t < threads; ++t)
    states[std::size_t(t)].assign(commands.size(), WalkState{});

  Banding banding{&destination, &commands, rowLo, rows, bands, chunks, &states};
  RunOnWorkers(threads, int(chunks), DrawChunk, &banding);
}

}  // namespace soft::detail
