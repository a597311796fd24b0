// A small pool of drawing threads, shared by every flush of recorded
// drawing. The threads are started on first use and never joined: they
// wait on a condition variable between jobs, so ending the process (exit
// or _exit, from anywhere) is never delayed by them.
#pragma once

namespace soft::detail {

// Runs task(context, index, worker) once for every index in [0, count),
// spread over `threads` threads, the caller being worker 0; returns when
// every index is done. Tasks must not call back into the pool.
void RunOnWorkers(int threads, int count,
                  void (*task)(void* context, int index, int worker),
                  void* context);

}  // namespace soft::detail
