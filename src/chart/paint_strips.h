#pragma once

#include <functional>

class QThreadPool;

// The threads that share the painting thread's work; a pool of their own, so that other work
// queued on the application's pool never holds a paint up.
QThreadPool& paintWorkers();

// Runs work(0) .. work(count - 1) on the calling thread and on the chart's painting workers,
// returning once every call has returned. The calls must be independent of one another: each
// writes only what is its own (such as its own pixel columns).
void forEachStrip(int count, const std::function<void(int)>& work);

// How many strips a pass over `items` candles or line points is worth splitting into: one per
// 32768 items at most, since handing a strip to a worker costs about as much as drawing a few
// thousand, and a few for each thread that takes strips.
int stripCount(long long items);
