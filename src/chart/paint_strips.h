#pragma once

#include <functional>

class QThreadPool;

// The threads that share the painting thread's work; a pool of their own, so that other work
// queued on the application's pool never holds a paint up.
QThreadPool& paintWorkers();

// While one lives, forEachStrip on this thread, and on the threads it hands strips to, shares
// the strips out among `pool` in place of the painting workers: work that runs beside the
// window, such as preparing a long series, takes threads of its own and leaves the painting
// workers and some processors free. Work in the background also runs at a lower priority on
// every thread it takes, so that the window's thread gets a processor first; those threads
// stay lower, and so belong to a pool kept for such work.
class StripWorkers {
public:
    explicit StripWorkers(QThreadPool& pool, bool background = false);
    ~StripWorkers();
    StripWorkers(const StripWorkers&) = delete;
    StripWorkers& operator=(const StripWorkers&) = delete;

private:
    QThreadPool* before;
    bool backgroundBefore;
};

// Runs work(0) .. work(count - 1) on the calling thread and on the chart's painting workers,
// returning once every call has returned. The calls must be independent of one another: each
// writes only what is its own (such as its own pixel columns).
void forEachStrip(int count, const std::function<void(int)>& work);

// How many strips a pass over `items` candles or line points is worth splitting into: one per
// 32768 items at most, since handing a strip to a worker costs about as much as drawing a few
// thousand, and a few for each thread that takes strips.
int stripCount(long long items);
